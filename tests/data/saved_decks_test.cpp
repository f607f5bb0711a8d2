/*
 * Checks how decks are saved to the local_decks table, listed, deleted and read back. Most tests
 * open a TempDatabase, get the helper's results through runTask and compare them with what was
 * saved. Damaged rows are inserted through the raw SQL handle instead of saveDeck, so that their
 * stored text can be chosen freely. Two tests leave the database out and hand a row built in
 * memory straight to parseDeckRow.
 */
#include "data/database_helper.h"
#include "data/database_test_support.h"
#include "support/hostile_json.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

namespace zd {
namespace {

using test::runTask;

// Splits the total into entries of at most three copies under distinct ids, so 59 becomes nineteen
// entries of 3 and one of 2. A total of zero or less gives an empty list.
CardCounts countsTotalling(int64_t total) {
    CardCounts counts;
    for (int64_t i = 0; total > 0; ++i) {
        const int64_t n = std::min<int64_t>(3, total);
        counts.emplace_back("card_" + std::to_string(i), n);
        total -= n;
    }
    return counts;
}

TEST(SavedDecks, ValidityFollowsTheCardTotal) {
    test::TempDatabase temp;
    // The totals sit on both sides of the two limits: 60 and 100 still count as valid, 59 and 101
    // do not. An invalid deck is saved and loaded all the same; it differs only in its flag.
    for (const auto& [total, valid] :
         std::vector<std::pair<int64_t, bool>>{{59, false}, {60, true}, {100, true}, {101, false}}) {
        const std::string name = "deck " + std::to_string(total);
        ASSERT_TRUE(
            runTask(temp.db().saveDeck({.deckName = name, .kingCardId = "k", .cardCounts = countsTotalling(total)})));
        const auto deck = runTask(temp.db().loadDeck(name));
        ASSERT_TRUE(deck);
        EXPECT_EQ(deck->totalCards, total);
        EXPECT_EQ(deck->isValid, valid) << total;
    }
}

TEST(SavedDecks, SavingTwiceUnderOneNameKeepsOneRow) {
    test::TempDatabase temp;
    auto& db = temp.db();
    // The optional fields are filled so that the second save has something to clear. Card b is
    // given before a, so a list that came back sorted by id would fail the order check.
    const auto first = runTask(db.saveDeck({.deckName = "Main",
                                            .kingCardId = "king_a",
                                            .castleCardId = "castle_a",
                                            .relicCardIds = "relic_a",
                                            .cardCounts = {{"b", 2}, {"a", 1}},
                                            .socketSlots = std::vector<std::string>{"s1", "s2"}}));
    ASSERT_TRUE(first);
    const auto before = runTask(db.loadDeck("Main"));
    ASSERT_TRUE(before);
    EXPECT_EQ(before->castleCardId, "castle_a");
    EXPECT_EQ(before->relicCardIds, "relic_a");
    EXPECT_EQ(before->socketSlots, (std::vector<std::string>{"s1", "s2"}));
    EXPECT_EQ(before->cardCounts, (CardCounts{{"b", 2}, {"a", 1}})) << "cards keep the deck's order";

    // Getting the same id back shows that the name leads to the existing row. Loading by that
    // first id then proves that it holds the new contents.
    const auto second = runTask(db.saveDeck({.deckName = "Main", .kingCardId = "king_b", .cardCounts = {{"c", 4}}}));
    EXPECT_EQ(second, first);
    const auto after = runTask(db.loadDeckById(*first));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->kingCardId, "king_b");
    EXPECT_EQ(after->createdAt, before->createdAt);
    // Both saves can fall within one step of the clock, so equal times are accepted.
    EXPECT_GE(after->updatedAt, before->updatedAt);
    EXPECT_EQ(after->castleCardId, std::nullopt) << "a null castle is stored empty and read back as null";
    EXPECT_EQ(after->relicCardIds, std::nullopt);
    EXPECT_EQ(after->socketSlots, std::nullopt) << "saving without socket slots clears them";
    EXPECT_EQ(runTask(db.getAllDecks()).size(), 1u);
}

TEST(SavedDecks, ListingGivesRawRowsNewestFirstAndDeleteCounts) {
    test::TempDatabase temp;
    auto& db = temp.db();
    runTask(db.saveDeck({.deckName = "Older", .kingCardId = "k", .cardCounts = countsTotalling(60)}));
    runTask(db.saveDeck({.deckName = "Newer", .kingCardId = "k", .cardCounts = {{"x", 1}}}));
    // Make the order independent of the clock's resolution.
    auto* sql = runTask(db.database());
    sql->exec("UPDATE local_decks SET updated_at = '2020-01-01T00:00:00.000' WHERE deck_name = 'Older'");

    // The rows hold column values as stored: the card list is still JSON text, the flag is an
    // integer and the absent castle is an empty string, where loadDeck gives parsed fields and
    // null.
    const auto rows = runTask(db.getAllDecks());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["deck_name"], "Newer");
    EXPECT_EQ(rows[1]["deck_name"], "Older");
    EXPECT_EQ(rows[0]["deck_contents"], "[{\"card_id\":\"x\",\"quantity\":1}]");
    EXPECT_EQ(rows[1]["is_valid"], 1);
    EXPECT_EQ(rows[0]["castle_card_id"], "");

    // The result is the number of rows removed, so an unknown name gives 0 and is not an error.
    EXPECT_EQ(runTask(db.deleteDeck("Nobody")), 0);
    EXPECT_EQ(runTask(db.deleteDeck("Older")), 1);
    EXPECT_EQ(runTask(db.loadDeck("Older")), std::nullopt);
    EXPECT_EQ(runTask(db.loadDeckById(999)), std::nullopt);
}

TEST(SavedDecks, NamesAreBoundNotSpliced) {
    test::TempDatabase temp;
    // The quote would end the string literal if the name were pasted into the statement. The
    // delete count of 1 at the end also shows that the table still exists.
    const std::string name = "x'); DROP TABLE local_decks; --";
    ASSERT_TRUE(runTask(temp.db().saveDeck({.deckName = name, .kingCardId = "k"})));
    const auto deck = runTask(temp.db().loadDeck(name));
    ASSERT_TRUE(deck);
    EXPECT_EQ(deck->deckName, name);
    EXPECT_EQ(runTask(temp.db().deleteDeck(name)), 1);
}

TEST(SavedDecks, UnreadableRowsAreReportedAndSkipped) {
    test::TempDatabase temp;
    auto& db = temp.db();
    auto* sql = runTask(db.database());
    // The second member is a complete SQL literal with its own quotes, because it is pasted into
    // the INSERT below. The rows fail for different reasons: broken syntax, an object in place of
    // a list, a count written as text, and very deep nesting.
    const std::vector<std::pair<std::string, std::string>> broken = {
        {"not json", "'[{'"},
        {"not a list", "'{\"card_id\":\"a\"}'"},
        {"quantity text", "'[{\"card_id\":\"a\",\"quantity\":\"2\"}]'"},
        {"too deep", "'" + test::nestedArrays(20000) + "'"},
    };
    for (const auto& [name, contents] : broken) {
        sql->exec("INSERT INTO local_decks (deck_name, king_card_id, deck_contents, created_at, updated_at) "
                  "VALUES ('" +
                  name + "', 'k', " + contents + ", 't', 't')");
    }
    // The card list here is a valid empty one, so the failure comes from the numbers in
    // socket_slots, where strings belong.
    sql->exec("INSERT INTO local_decks (deck_name, king_card_id, deck_contents, socket_slots, created_at, updated_at) "
              "VALUES ('slots', 'k', '[]', '[1, 2]', 't', 't')");
    for (const char* name : {"not json", "not a list", "quantity text", "too deep", "slots"}) {
        // A new capture for each name keeps the message about an earlier row from satisfying the
        // check.
        LogCapture log;
        EXPECT_EQ(runTask(db.loadDeck(name)), std::nullopt) << name;
        EXPECT_TRUE(log.contains(std::string("[DatabaseHelper] ERROR: Skipping unreadable deck \"") + name + "\": "))
            << name;
    }
    EXPECT_EQ(runTask(db.getAllDecks()).size(), 5u) << "nothing is deleted";
}

TEST(SavedDecks, RepeatedCardIdsKeepTheLastCount) {
    const SqlRow row = {{"deck_id", 1},
                        {"deck_name", "d"},
                        {"king_card_id", "k"},
                        {"castle_card_id", nullptr},
                        {"relic_card_ids", ""},
                        {"deck_contents", R"([{"card_id":"a","quantity":1},{"card_id":"b","quantity":2},)"
                                          R"({"card_id":"a","quantity":3}])"},
                        {"socket_slots", ""},
                        {"total_cards", 6},
                        {"is_valid", 0},
                        {"created_at", "c"},
                        {"updated_at", "u"}};
    // Card a is listed with 1 and later with 3. It keeps its first place ahead of b but takes the
    // later count; the two are not added up to 4.
    const auto deck = DatabaseHelper::parseDeckRow(row);
    EXPECT_EQ(deck.cardCounts, (CardCounts{{"a", 3}, {"b", 2}}));
    EXPECT_EQ(deck.socketSlots, std::nullopt);
    EXPECT_EQ(deck.relicCardIds, std::nullopt);
}

TEST(SavedDecks, CountsOutsideOneToTenThousandAreADamagedRow) {
    // Both ends of the range are accepted. The last three values are the largest signed, largest
    // unsigned and smallest signed 64-bit integers; the unsigned one would become -1 if it were
    // converted to a signed type.
    const struct {
        const char* quantity;
        bool reads;
    } cases[] = {{"1", true},
                 {"10000", true},
                 {"0", false},
                 {"-3", false},
                 {"10001", false},
                 {"9223372036854775807", false},
                 {"18446744073709551615", false},
                 {"-9223372036854775808", false}};
    for (const auto& c : cases) {
        SqlRow row = {{"deck_id", 1},         {"deck_name", "d"},        {"king_card_id", "k"}, {"castle_card_id", ""},
                      {"relic_card_ids", ""}, {"socket_slots", nullptr}, {"total_cards", 0},    {"is_valid", 0},
                      {"created_at", "c"},    {"updated_at", "u"}};
        // The quantity is pasted in as raw JSON text, so the extreme values reach the parser
        // unchanged. Card a is valid, which shows that one bad count rejects the whole row.
        row["deck_contents"] =
            std::string(R"([{"card_id":"a","quantity":2},{"card_id":"b","quantity":)") + c.quantity + "}]";
        if (c.reads) {
            EXPECT_EQ(DatabaseHelper::parseDeckRow(row).cardCounts.back().second, std::stoll(c.quantity));
        } else {
            EXPECT_THROW((void)DatabaseHelper::parseDeckRow(row), std::exception) << c.quantity;
        }
    }
}

TEST(SavedDecks, ReadingADeckThrowsWhereLoadingLogs) {
    test::TempDatabase temp;
    auto& db = temp.db();
    ASSERT_TRUE(runTask(db.saveDeck({.deckName = "Fine", .kingCardId = "k", .cardCounts = {{"a", 2}}})));
    runTask(db.database())
        ->exec("INSERT INTO local_decks (deck_name, king_card_id, deck_contents, created_at, "
               "updated_at) VALUES ('Broken', 'k', '[{\"card_id\":\"a\",\"quantity\":0}]', 't', 't')");
    EXPECT_EQ(runTask(db.readDeck("Fine"))->cardCounts, (CardCounts{{"a", 2}}));
    // A missing deck gives an empty result, not an exception.
    EXPECT_EQ(runTask(db.readDeck("Nobody")), std::nullopt);
    LogCapture log;
    EXPECT_THROW(runTask(db.readDeck("Broken")), std::exception);
    // This has to come before loadDeck, which logs the message expected below.
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(runTask(db.loadDeck("Broken")), std::nullopt);
    EXPECT_TRUE(log.contains("[DatabaseHelper] ERROR: Skipping unreadable deck \"Broken\": "));
}

} // namespace
} // namespace zd
