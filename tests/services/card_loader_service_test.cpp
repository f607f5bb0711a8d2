/*
 * Runs the card loader on a temporary database and a temporary copy of the asset fixtures, and
 * checks the card table, the preferences and the log. A load compares the marker
 * assets/cards/.card_version with the stored card_version, clears the table when they differ, then
 * inserts the cards not yet stored. Most tests make such a load first or change one thing before
 * it: the marker, a file, a row or the database itself. Rows written by insertRawCard bypass the
 * loader's reader, which is how unreadable cards get into the table. The expected counts rest on
 * the fixture's seven files.
 */
#include "services/card_loader_service.h"

#include "data/database_test_support.h"
#include "platform/preferences.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zd {
namespace {

using test::runTask;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A test starts with no cards stored, no stored card_version and a marker of v1; the first-start
// test relies on this when it expects "null -> v1".
class CardLoaderTest : public ::testing::Test {
protected:
    // The members are built before this body runs, m_temp ahead of m_loader, which needs its db().
    // So the loader exists before the files do, which works because it reads the assets when a
    // load is asked for.
    CardLoaderTest() { m_assets.copyFixture("card_loader/assets"); }

    // Keeps the order of getAllCards, which is by card name and not by id: soldier is "Ash
    // Soldier" and so comes before meteor. Rows that cannot be parsed are missing from the result.
    std::vector<std::string> storedIds() {
        std::vector<std::string> ids;
        for (const auto& card : runTask(m_loader.getAllCards())) {
            ids.push_back(card->id);
        }
        return ids;
    }
    // Writes straight into the table, so data may hold text that an import would refuse. The name
    // decides where the row sorts; the fixed columns need not agree with the JSON in data, which
    // is what the loader parses into a card.
    void insertRawCard(const std::string& id, const std::string& name, const std::string& data) {
        runTask(m_temp.db().insert("local_card_definitions", {{"card_id", id},
                                                              {"card_name", name},
                                                              {"card_type", "unit"},
                                                              {"karma", "grey"},
                                                              {"flow_cost", 1},
                                                              {"rarity", "common"},
                                                              {"card_data", data},
                                                              {"is_major_arcana", 0},
                                                              {"is_available", 1},
                                                              {"created_at", "t"},
                                                              {"updated_at", "t"}}));
    }

    test::TempDatabase m_temp;
    test::TempAssetRoot m_assets;
    CardLoaderService m_loader{m_temp.db()};
};

// The seven files divide into 5 stored cards, 1 skip for d_soldier_copy.json, whose id is taken,
// and 1 error for c_broken.json. A bad file costs only itself.
TEST_F(CardLoaderTest, FirstStartLoadsEveryFileAndTheSecondNothing) {
    {
        LogCapture log;
        EXPECT_EQ(runTask(m_loader.loadAllCards()), 5);
        EXPECT_TRUE(log.contains("[CardLoader] Version changed: null -> v1"));
        EXPECT_TRUE(log.contains("[CardLoader] Card version changed, forcing refresh"));
        EXPECT_TRUE(log.contains("[CardLoader] All cards cleared"));
        EXPECT_TRUE(log.contains("[CardLoader] Discovered 1 Major Arcana files"));
        EXPECT_TRUE(log.contains("[CardLoader] Discovered 4 Minor Arcana files"));
        EXPECT_TRUE(log.contains("[CardLoader] Discovered 2 Token files")) << "tokens_extra shares the prefix";
        EXPECT_TRUE(log.contains("[CardLoader] Discovered: 7 card files"));
        EXPECT_TRUE(log.contains("[CardLoader] Loaded: 5 cards"));
        EXPECT_TRUE(
            log.contains("[CardLoader] Duplicate card id \"soldier\" in assets/cards/minor_arcana/d_soldier_copy.json, "
                         "already read from assets/cards/minor_arcana/a_soldier.json; keeping the first"));
        EXPECT_FALSE(log.contains("[CardLoader] Skipping soldier (already exists)")) << "a clash, not a stored card";
        EXPECT_TRUE(log.contains("[CardLoader] Skipped: 1 cards (already exist)"));
        EXPECT_TRUE(log.contains("[CardLoader] Errors: 1"));
        EXPECT_TRUE(log.contains("[CardLoader] ERROR loading c_broken.json: "));
        EXPECT_TRUE(log.contains("[CardLoader] Stored version updated: v1"));
    }
    EXPECT_EQ(Preferences::instance().getString("card_version"), "v1");
    const auto soldier = runTask(m_loader.getCardById("soldier"));
    ASSERT_TRUE(soldier);
    EXPECT_EQ(soldier->name, "Ash Soldier") << "the file found first wins";

    const auto row = runTask(m_temp.db().getCardById("m00_wanderer"));
    ASSERT_TRUE(row);
    EXPECT_EQ((*row)["is_major_arcana"], 1);
    EXPECT_EQ((*row)["flow_cost"], 5);
    EXPECT_EQ((*row)["card_data"], *AssetBundle::instance().loadString("assets/cards/major_arcana/m00_wanderer.json"))
        << "the file text is stored as read";

    LogCapture log;
    EXPECT_EQ(runTask(m_loader.loadAllCards()), 0);
    EXPECT_FALSE(log.contains("Clearing existing cards"));
    // Six skips are the 5 stored cards plus the duplicate soldier file; the broken file is an
    // error again, not a skip.
    EXPECT_TRUE(log.contains("[CardLoader] Skipped: 6 cards (already exist)"));
}

TEST_F(CardLoaderTest, ChangedMarkerRebuildsTheTable) {
    runTask(m_loader.loadAllCards());
    // No file stands behind this row, so it can only vanish if the load clears the table. Without
    // the clearing the load would also return 0, as the five ids are already stored.
    insertRawCard("stale", "Stale", "{}");
    m_assets.write("assets/cards/.card_version", "  v2 \n");
    LogCapture log;
    EXPECT_EQ(runTask(m_loader.loadAllCards()), 5);
    EXPECT_TRUE(log.contains("[CardLoader] Version changed: v1 -> v2"));
    EXPECT_EQ(Preferences::instance().getString("card_version"), "v2");
    EXPECT_THAT(storedIds(), ElementsAre("soldier", "meteor", "spark", "m00_wanderer", "wisp"))
        << "by name: Ash Soldier, Meteor, Spark, The Wanderer, Wisp";
}

TEST_F(CardLoaderTest, WithoutMarkerTheTableIsOnlyAddedTo) {
    // A missing marker means no refresh, not a change of version. The row without a file therefore
    // survives, 1 kept + 5 loaded = 6, and no card_version is stored.
    m_assets.remove("assets/cards/.card_version");
    insertRawCard("kept", "Kept", R"({"id": "kept"})");
    LogCapture log;
    EXPECT_EQ(runTask(m_loader.needsRefresh()), false);
    EXPECT_EQ(runTask(m_loader.loadAllCards()), 5);
    EXPECT_TRUE(log.contains("[CardLoader] No version file found, skipping version check"));
    EXPECT_FALSE(log.contains("Clearing existing cards"));
    EXPECT_EQ(runTask(m_loader.getCardCount()), 6);
    EXPECT_EQ(Preferences::instance().getString("card_version"), std::nullopt);

    // An added file needs no new marker to be picked up: the ids already stored are skipped, and
    // ember is the one the table lacks.
    m_assets.write("assets/cards/tokens/ember.json",
                   R"({"id": "ember", "name": "Ember", "type": "unit", "karma": "black", "cost": 0, "rarity": "token",
                       "stats": {"hp": 1}, "effects": [], "description": "d", "card_number": "T3"})");
    EXPECT_EQ(runTask(m_loader.loadAllCards()), 1);
}

// The texts come keyed by file name instead of from the assets, and they replace the table: of 10
// texts the 9 good ones remain.
TEST_F(CardLoaderTest, DeveloperSyncReplacesTheTable) {
    runTask(m_loader.loadAllCards());
    std::map<std::string, std::string> texts;
    for (int i = 0; i < 9; ++i) {
        const std::string id = "dev_" + std::to_string(i);
        texts[id + ".json"] = R"({"id": ")" + id + R"(", "name": "Dev )" + std::to_string(i) +
                              R"(", "type": "spell", "karma": "grey", "cost": 1, "rarity": "common",
                                 "effects": [], "description": "d", "card_number": "D"})";
    }
    // In the map's order "dev_bad" comes after "dev_8", so the nine good cards precede the failure
    // and must survive it.
    texts["dev_bad.json"] = "{ not json";
    LogCapture log;
    EXPECT_EQ(runTask(m_loader.loadCardsFromJsonStrings(texts)), 9);
    EXPECT_TRUE(log.contains("[CardLoader] DEV SYNC - Loading 10 cards from disk"));
    EXPECT_TRUE(log.contains("[CardLoader] ERROR loading dev_bad.json: "));
    EXPECT_TRUE(log.contains("[CardLoader] DEV SYNC complete: 9 cards loaded from disk"));
    EXPECT_EQ(runTask(m_loader.getCardCount()), 9) << "the asset cards are gone";
    // As marker and stored version still agree, the next ordinary load would not clear the table
    // but add the asset cards beside these.
    EXPECT_EQ(Preferences::instance().getString("card_version"), "v1") << "the stored version stays";
}

TEST_F(CardLoaderTest, UnreadableRowsAreReportedAndSkipped) {
    runTask(m_loader.loadAllCards());
    // "Aardvark" sorts ahead of the good cards, so the bad row is met first and the other five
    // must still be returned. Its cost is text where a number is wanted.
    insertRawCard("rotten", "Aardvark", R"({"id": "rotten", "cost": "many"})");
    LogCapture log;
    EXPECT_THAT(storedIds(), ElementsAre("soldier", "meteor", "spark", "m00_wanderer", "wisp"));
    EXPECT_TRUE(log.contains("[CardLoader] ERROR parsing card rotten: "));
    log.clear();
    EXPECT_EQ(runTask(m_loader.getCardById("rotten")), nullptr);
    EXPECT_TRUE(log.contains("[CardLoader] ERROR parsing card rotten: "));
    EXPECT_EQ(runTask(m_loader.getCardById("nobody")), nullptr);
    EXPECT_EQ(runTask(m_loader.getCardCount()), 6) << "rows are counted, not parsed";
}

TEST_F(CardLoaderTest, ValidationReportsAndStatisticsCount) {
    runTask(m_loader.loadAllCards());
    LogCapture log;
    const auto problems = runTask(m_loader.validateCards());
    EXPECT_THAT(problems, ElementsAre("meteor: Invalid cost 6", "meteor: No effects defined"));
    EXPECT_TRUE(log.contains("[CardLoader] ✗ Found 2 validation errors"));
    EXPECT_TRUE(log.contains("[CardLoader]   - meteor: Invalid cost 6"));
    EXPECT_TRUE(runTask(m_loader.getCardById("meteor"))) << "problems are only reported";

    const auto stats = runTask(m_loader.getCardStatistics());
    EXPECT_EQ(stats.totalCards, 5);
    EXPECT_EQ(formatCounts(stats.byType), "{unit: 4, spell: 1}");
    EXPECT_EQ(formatCounts(stats.byKarma), "{grey: 1, black: 1, white: 3}");
    EXPECT_EQ(formatCounts(stats.byRarity), "{common: 1, rare: 1, token: 2, legendary: 1}");
    // The groups are not sorted but stand as the cards, read by name, first bring them: costs 2,
    // 6, 0, 5, 0 give {2, 1}, {6, 1}, {0, 2}, {5, 1}. The comparison depends on that order.
    EXPECT_EQ(stats.byCost, (std::vector<std::pair<int64_t, int64_t>>{{2, 1}, {6, 1}, {0, 2}, {5, 1}}));
}

// The check and the count after an import take the cards the import has just read: they must be
// the cards the stored rows hold, as another loader reads them, and follow a row whose text
// changes; a row the reader refuses is reported by every reading.
TEST_F(CardLoaderTest, TheCardsAnImportReadAreTheOnesItsRowsHold) {
    runTask(m_loader.loadAllCards());
    // This loader has imported nothing, so it has to parse the stored rows; a difference would
    // mean that the cards m_loader took from the import are not those in the table.
    CardLoaderService fresh(m_temp.db());
    EXPECT_EQ(runTask(m_loader.validateCards()), runTask(fresh.validateCards()));
    const auto counted = runTask(m_loader.getCardStatistics());
    const auto recounted = runTask(fresh.getCardStatistics());
    EXPECT_EQ(counted.totalCards, recounted.totalCards);
    EXPECT_EQ(formatCounts(counted.byType), formatCounts(recounted.byType));
    EXPECT_EQ(formatCounts(counted.byRarity), formatCounts(recounted.byRarity));
    EXPECT_EQ(counted.byCost, recounted.byCost);

    const auto row = runTask(m_temp.db().getCardById("spark"));
    ASSERT_TRUE(row);
    auto changed = nlohmann::ordered_json::parse((*row)["card_data"].get<std::string>());
    changed["name"] = "Renamed Spark";
    // The id is already stored. The checks below hold only if the new row takes the place of the
    // old one and m_loader notices that the text is no longer the one it imported.
    insertRawCard("spark", "Renamed Spark", changed.dump());
    insertRawCard("rotten", "Aardvark", R"({"id": "rotten", "cost": "many"})");
    const auto spark = runTask(m_loader.getCardById("spark"));
    ASSERT_TRUE(spark);
    EXPECT_EQ(spark->name, "Renamed Spark");
    const auto all = runTask(m_loader.getAllCards());
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const auto& card) { return card->name == "Renamed Spark"; }), 1);
    for (int reading = 0; reading < 2; ++reading) {
        LogCapture log;
        const auto problems = runTask(m_loader.validateCards());
        ASSERT_FALSE(problems.empty());
        // "Aardvark" sorts first by name, yet its problem stands last: unreadable rows are listed
        // after the problems of the readable cards.
        EXPECT_THAT(problems.back(), HasSubstr("rotten: Unreadable card: ")) << "reading " << reading;
        EXPECT_TRUE(log.contains("[CardLoader] ERROR parsing card rotten: ")) << "reading " << reading;
    }

    // The check after an import reads the rows once for both: the same problems and counts, and
    // the refused row logged by each, as two readings give.
    const auto problems = runTask(m_loader.validateCards());
    const auto stats = runTask(m_loader.getCardStatistics());
    LogCapture log;
    const auto rows = runTask(m_loader.readAllRows());
    EXPECT_EQ(m_loader.validateCards(rows), problems);
    const auto countedOnce = m_loader.getCardStatistics(rows);
    EXPECT_EQ(countedOnce.totalCards, stats.totalCards);
    EXPECT_EQ(formatCounts(countedOnce.byRarity), formatCounts(stats.byRarity));
    EXPECT_EQ(countedOnce.byCost, stats.byCost);
    const auto lines = log.lines();
    EXPECT_EQ(std::count_if(
                  lines.begin(), lines.end(),
                  [](const std::string& line) { return line.starts_with("[CardLoader] ERROR parsing card rotten: "); }),
              2);
}

TEST_F(CardLoaderTest, ValidationReportsAStoredCardTheReaderRefuses) {
    runTask(m_loader.loadAllCards());
    // Stored by a build that still took a footprint below one cell.
    insertRawCard("flat", "Flat", R"({"id": "flat", "name": "Flat", "type": "unit", "karma": "grey", "cost": 1,
                                      "rarity": "common", "stats": {"hp": 3, "width": 0},
                                      "effects": [{"trigger": "passive", "effect": "flying"}],
                                      "description": "d", "card_number": "F1"})");
    LogCapture log;
    const auto problems = runTask(m_loader.validateCards());
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_EQ(problems[0], "meteor: Invalid cost 6");
    EXPECT_EQ(problems[1], "meteor: No effects defined");
    EXPECT_THAT(problems[2], HasSubstr("flat: Unreadable card: "));
    EXPECT_THAT(problems[2], HasSubstr("stats.width\": must be at least 1, not 0"));
    EXPECT_TRUE(log.contains("[CardLoader] ✗ Found 3 validation errors"));
    EXPECT_EQ(runTask(m_loader.getCardById("flat")), nullptr) << "the game never gets the card";
    EXPECT_EQ(runTask(m_loader.getCardCount()), 6) << "the row stays";
}

// The lines of the log that begin with prefix.
std::size_t linesStartingWith(const LogCapture& log, const std::string& prefix) {
    // rfind from position 0 can match only at the very start, so a line that merely contains the
    // prefix is not counted.
    return static_cast<std::size_t>(std::count_if(log.lines().begin(), log.lines().end(),
                                                  [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
}

TEST_F(CardLoaderTest, DeepDuplicateAndOutsideFilesAreEachReportedOnceAndEveryGoodCardImports) {
    // Each pass opens an object and an array inside it, and the second loop closes them innermost
    // first. The result is balanced JSON some 4000 levels deep, so it is refused for passing the
    // limit of 64 and not for its syntax.
    std::string deep;
    for (int i = 0; i < 2000; ++i) {
        deep += R"({"trigger": "on_play", "effect": "deal_damage", "chained_effects": [)";
    }
    deep += R"({"trigger": "on_play", "effect": "deal_damage"})";
    for (int i = 0; i < 2000; ++i) {
        deep += "]}";
    }
    m_assets.write("assets/cards/minor_arcana/e_deep.json",
                   R"({"id": "deep", "name": "Deep", "type": "spell", "karma": "grey", "cost": 1, "rarity": "common",
                       "description": "d", "card_number": "D1", "effects": [)" +
                       deep + "]}");
    // A link inside the cards folder to a card that lies outside the assets folder.
    QTemporaryDir outside;
    const QString target = outside.filePath("outsider.json");
    ASSERT_EQ(writeFileAtomically(target.toStdString(),
                                  R"({"id": "outsider", "name": "Outsider", "type": "spell", "karma": "grey", "cost": 1,
                                      "rarity": "common", "effects": [], "description": "d", "card_number": "O1"})"),
              std::nullopt);
    ASSERT_TRUE(QFile::link(target, m_assets.path() + "/assets/cards/tokens/linked.json"));
    AssetBundle::instance().refresh();

    LogCapture log;
    // There are nine files now: 5 stored, 1 duplicate and 3 errors.
    EXPECT_EQ(runTask(m_loader.loadAllCards()), 5);
    EXPECT_THAT(storedIds(), ElementsAre("soldier", "meteor", "spark", "m00_wanderer", "wisp"));
    EXPECT_EQ(linesStartingWith(log, "[CardLoader] ERROR loading e_deep.json: JSON nests deeper than 64 levels"), 1u);
    EXPECT_EQ(linesStartingWith(log, "[CardLoader] ERROR loading linked.json: the file's real path lies outside the "
                                     "assets folder"),
              1u);
    EXPECT_EQ(linesStartingWith(log, "[CardLoader] Duplicate card id \"soldier\" in "
                                     "assets/cards/minor_arcana/d_soldier_copy.json, already read from "
                                     "assets/cards/minor_arcana/a_soldier.json"),
              1u);
    EXPECT_EQ(linesStartingWith(log, "[CardLoader] ERROR loading "), 3u) << "the broken sample, the deep and the link";
    EXPECT_TRUE(log.contains("[CardLoader] Errors: 3"));

    // The next start tells the clash apart from cards that are merely stored already.
    log.clear();
    // a_soldier.json is now skipped as stored, while d_soldier_copy.json still clashes with a file
    // of the same run. The three unusable files left no row, so they are read and reported again.
    EXPECT_EQ(runTask(m_loader.loadAllCards()), 0);
    EXPECT_EQ(linesStartingWith(log, "[CardLoader] Duplicate card id \"soldier\""), 1u);
    EXPECT_EQ(linesStartingWith(log, "[CardLoader] Skipping soldier (already exists)"), 1u);
    EXPECT_EQ(linesStartingWith(log, "[CardLoader] ERROR loading "), 3u);
}

// Counts the transactions the connection commits while it lives.
class CommitCounter {
public:
    explicit CommitCounter(SQLite::Database& db) : m_db(db) {
        // SQLite keeps one commit hook per connection, so two counters on the same connection must
        // not overlap: the later would replace the hook of the earlier. The hook holds the address
        // of m_commits, so this object must not move while it is set.
        sqlite3_commit_hook(m_db.getHandle(), &count, &m_commits);
    }
    // Removes the hook before m_commits goes away; a later commit would otherwise write through a
    // dangling pointer.
    ~CommitCounter() { sqlite3_commit_hook(m_db.getHandle(), nullptr, nullptr); }
    int commits() const { return m_commits; }

private:
    static int count(void* commits) {
        ++*static_cast<int*>(commits);
        // Zero lets the commit go on; another value would turn it into a rollback.
        return 0;
    }
    SQLite::Database& m_db;
    int m_commits = 0;
};

TEST_F(CardLoaderTest, AnImportReachesTheFileInOneCommitAndALaterStartWritesNothing) {
    // This must be the connection the loader writes through, because a commit hook sees only its
    // own connection's commits.
    auto* db = runTask(m_temp.db().database());
    {
        CommitCounter counter(*db);
        EXPECT_EQ(runTask(m_loader.loadAllCards()), 5);
        EXPECT_EQ(counter.commits(), 1) << "the clearing and every card, in one sync";
    }
    {
        CommitCounter counter(*db);
        EXPECT_EQ(runTask(m_loader.loadAllCards()), 0);
        EXPECT_EQ(counter.commits(), 0);
    }
    m_assets.write("assets/cards/tokens/ember.json",
                   R"({"id": "ember", "name": "Ember", "type": "unit", "karma": "black", "cost": 0, "rarity": "token",
                       "stats": {"hp": 1}, "effects": [], "description": "d", "card_number": "T3"})");
    CommitCounter counter(*db);
    EXPECT_EQ(runTask(m_loader.loadAllCards()), 1) << "a new file is still added";
    EXPECT_EQ(counter.commits(), 1);
    SQLite::Database reader(DatabaseHelper::mainDatabasePath(), SQLite::OPEN_READONLY);
    EXPECT_EQ(reader.execAndGet("SELECT COUNT(*) FROM local_card_definitions").getInt(), 6)
        << "committed: another connection sees every card";
}

TEST_F(CardLoaderTest, ACardTheDatabaseRefusesSkipsOnlyItself) {
    // RAISE(ABORT) undoes the failing statement but leaves the surrounding transaction open, so
    // the import can log meteor and go on with the next card. A full disk, as in the next test,
    // ends the whole transaction.
    runTask(m_temp.db().database())
        ->exec("CREATE TRIGGER refuse_meteor BEFORE INSERT ON local_card_definitions WHEN NEW.card_id = 'meteor' "
               "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
    LogCapture log;
    EXPECT_EQ(runTask(m_loader.loadAllCards()), 4);
    EXPECT_TRUE(log.contains("[CardLoader] ERROR loading b_meteor.json: refused by the test"));
    EXPECT_TRUE(log.contains("[CardLoader] Errors: 2")) << "the refused card and the broken sample";
    // One refused card does not hold back the version, so the next start does not rebuild the
    // table for it; meteor is then just an id not yet stored.
    EXPECT_EQ(Preferences::instance().getString("card_version"), "v1");
    SQLite::Database reader(DatabaseHelper::mainDatabasePath(), SQLite::OPEN_READONLY);
    EXPECT_EQ(reader.execAndGet("SELECT COUNT(*) FROM local_card_definitions").getInt(), 4);
}

TEST_F(CardLoaderTest, AFullDiskFailsTheRebuildAndKeepsTheOldCards) {
    runTask(m_loader.loadAllCards());
    m_assets.write("assets/cards/.card_version", "v2");
    // The description alone has 200000 characters. With pages of 4096 bytes that is about 49
    // pages, far more than the 4 allowed below.
    m_assets.write("assets/cards/minor_arcana/b_large.json",
                   R"({"id": "large", "name": "Large", "type": "spell", "karma": "grey", "cost": 1, "rarity": "common",
                       "effects": [], "card_number": "L1", "description": ")" +
                       std::string(200000, 'x') + R"("})");
    // The file may grow by a few pages only: the large card does not fit, and SQLite then
    // throws away the whole batch, the clearing and the cards before it included.
    auto* db = runTask(m_temp.db().database());
    const int pages = db->execAndGet("PRAGMA page_count").getInt();
    db->exec("PRAGMA max_page_count = " + std::to_string(pages + 4));
    LogCapture log;
    try {
        runTask(m_loader.loadAllCards());
        ADD_FAILURE() << "the load reported success";
    } catch (const std::exception& error) {
        EXPECT_THAT(error.what(), HasSubstr("the database rolled back the card import: "));
    }
    EXPECT_TRUE(log.contains("[CardLoader] ERROR loading b_large.json: "));
    EXPECT_FALSE(log.contains("Card loading complete!"));
    EXPECT_EQ(Preferences::instance().getString("card_version"), "v1") << "the next start tries again";
    // The rollback also undid the clearing, so the five cards of v1 are back.
    EXPECT_THAT(storedIds(), ElementsAre("soldier", "meteor", "spark", "m00_wanderer", "wisp"));

    // With the limit lifted the same load goes through. The stored version is still v1, so the
    // table is cleared again and 5 + 1 = 6 cards are counted.
    db->exec("PRAGMA max_page_count = 1073741823");
    EXPECT_EQ(runTask(m_loader.loadAllCards()), 6);
    EXPECT_EQ(Preferences::instance().getString("card_version"), "v2");
}

TEST_F(CardLoaderTest, AFileStoredUnchangedIsNotReadAgain) {
    // A row stored by a build whose reader still took a footprint below one cell, from the very
    // text the file holds: the stored row already says which card the file is.
    const std::string flat = R"({"id": "flat", "name": "Flat", "type": "unit", "karma": "grey", "cost": 1,
                                 "rarity": "common", "stats": {"hp": 3, "width": 0}, "effects": [],
                                 "description": "d", "card_number": "F1"})";
    runTask(m_loader.loadAllCards());
    m_assets.write("assets/cards/tokens/flat.json", flat);
    // Row and file hold the same text, which lets the loader skip the file before its width of 0
    // is refused. The 7 skips below are the 5 stored cards, the duplicate soldier file and flat.
    insertRawCard("flat", "Flat", flat);
    LogCapture log;
    EXPECT_EQ(runTask(m_loader.loadAllCards()), 0);
    EXPECT_TRUE(log.contains("[CardLoader] Skipping flat (already exists)"));
    EXPECT_TRUE(log.contains("[CardLoader] Skipped: 7 cards (already exist)"));
    EXPECT_FALSE(log.contains("ERROR loading flat.json"));

    // A changed file is read as a card again, and refused.
    m_assets.write("assets/cards/tokens/flat.json", flat + " ");
    log.clear();
    // One added space is enough: the JSON means the same, but the text no longer equals the stored
    // one, so the width of 0 reaches the reader.
    EXPECT_EQ(runTask(m_loader.loadAllCards()), 0);
    EXPECT_TRUE(log.contains("[CardLoader] ERROR loading flat.json: "));
}

// The folder is the list of cases: a JSON file added there is covered without a change here,
// provided the loader refuses it. The check for an empty folder keeps the test from passing
// without having tried a file.
TEST_F(CardLoaderTest, BrokenCardFilesAreRejectedOneByOne) {
    const QDir fails(QString::fromStdString(test::fixturePath("card_loader/fail")));
    const auto names = fails.entryList({"*.json"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(names.isEmpty());
    std::map<std::string, std::string> texts;
    for (const auto& name : names) {
        texts[name.toStdString()] = *readWholeFile(fails.filePath(name).toStdString());
    }
    LogCapture log;
    EXPECT_EQ(runTask(m_loader.loadCardsFromJsonStrings(texts)), 0);
    for (const auto& name : names) {
        EXPECT_TRUE(log.contains("[CardLoader] ERROR loading " + name.toStdString() + ": ")) << name.toStdString();
    }
}

} // namespace
} // namespace zd
