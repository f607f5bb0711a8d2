/*
 * Tests the deck draft as a plain value: its validation issues, copy limits, lookups,
 * distributions, JSON form and the contents taken from a saved deck. Most tests build a draft over
 * the shared fixture pool, change or query it, and compare whole results, so the order of issues,
 * cards and keys matters as well as their content. Padding with ids that the pool lacks lets a
 * test reach a deck size without touching unit counts, spells or copy limits. Tests that need a
 * special card copy the pool first, which leaves the fixture's own list unchanged.
 */
#include "screens/deck_builder/models/deck_draft.h"

#include "support/deck_builder_pool.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <utility>
#include <vector>

namespace zd {

// Failures name the issue instead of its bytes.
void PrintTo(const ValidationIssue& issue, std::ostream* out) {
    *out << (issue.severity == ValidationSeverity::error ? "error " : "warning ") << issue.code << " \""
         << issue.message << "\"" << (issue.cardId ? " (" + *issue.cardId + ")" : std::string());
}

namespace {

using test::deckFixtureCard;
using test::deckFixturePool;

// Keeps the order and any repeats, so comparing the codes also checks the sequence in which the
// issues are reported.
std::vector<std::string> codesOf(const std::vector<ValidationIssue>& issues) {
    std::vector<std::string> codes;
    for (const auto& issue : issues) {
        codes.push_back(issue.code);
    }
    return codes;
}

// A draft over the fixture pool with the three choices made, so only the cards speak.
DeckDraft chosenDraft(CardCounts counts) {
    return DeckDraft(deckFixturePool(), {.deckName = "Test",
                                         .selectedChampionId = "h_sun_queen",
                                         .selectedCastleId = "c_stone_keep",
                                         .selectedRelicId = "r_old_crown",
                                         .cardCounts = std::move(counts)});
}

// Copies of ids the pool lacks: they count toward the size and nothing else.
CardCounts unknownCards(int64_t total) {
    CardCounts counts;
    // Each id gets at most four copies and the last one takes the remainder: 59 becomes fourteen
    // ids with 4 and "missing_14" with 3. A total of zero or less gives an empty list.
    for (int64_t i = 0; total > 0; ++i) {
        const int64_t n = std::min<int64_t>(4, total);
        counts.emplace_back("missing_" + std::to_string(i), n);
        total -= n;
    }
    return counts;
}

// Joins the lists end to end without merging equal ids, so callers pass lists that have no id in
// common.
CardCounts plus(CardCounts counts, const CardCounts& more) {
    counts.insert(counts.end(), more.begin(), more.end());
    return counts;
}

TEST(DeckDraftValidation, EmptyDraftReportsSizeChoicesAndRelicInOrder) {
    const DeckDraft draft(deckFixturePool());
    EXPECT_EQ(draft.deckName, "New Deck");
    // Full issues are compared here, with message and order: size first, then champion, castle and
    // relic. The missing relic is a warning, so it must turn up in warnings() and stay out of
    // errors().
    const std::vector<ValidationIssue> expected = {
        {ValidationSeverity::error, "DECK_TOO_SMALL", "Deck needs at least 60 cards (currently 0)", std::nullopt},
        {ValidationSeverity::error, "NO_CHAMPION_SELECTED", "You must select a starting Hero (Champion) for your deck",
         std::nullopt},
        {ValidationSeverity::error, "NO_CASTLE_SELECTED", "You must select a Castle for your deck", std::nullopt},
        {ValidationSeverity::warning, "NO_RELIC_SELECTED", "No relic selected - relics provide passive bonuses",
         std::nullopt},
    };
    EXPECT_EQ(draft.validationIssues(), expected);
    EXPECT_EQ(codesOf(draft.errors()),
              (std::vector<std::string>{"DECK_TOO_SMALL", "NO_CHAMPION_SELECTED", "NO_CASTLE_SELECTED"}));
    EXPECT_EQ(codesOf(draft.warnings()), (std::vector<std::string>{"NO_RELIC_SELECTED"}));
    EXPECT_FALSE(draft.isValid());
}

TEST(DeckDraftValidation, SizeLimitsAreInclusive) {
    const struct {
        int64_t total;
        std::vector<ValidationIssue> sizeIssues;
    } cases[] = {
        {59,
         {{ValidationSeverity::error, "DECK_TOO_SMALL", "Deck needs at least 60 cards (currently 59)", std::nullopt}}},
        {60, {}},
        {100, {}},
        {101,
         {{ValidationSeverity::error, "DECK_TOO_LARGE", "Deck cannot exceed 100 cards (currently 101)", std::nullopt}}},
    };
    // The named cards make up 21 of the total (five units with 4 copies each and one spell), and
    // the padding supplies the rest: 38 for the 59 case, 80 for the 101 case.
    for (const auto& c : cases) {
        // Twenty units and a spell keep the warnings quiet from 60 on.
        const DeckDraft draft = chosenDraft(plus({{"u_ash_guard", 4},
                                                  {"u_bramble_wolf", 4},
                                                  {"u_cinder_mage", 4},
                                                  {"u_eclair_hawk", 4},
                                                  {"u_ember_titan", 4},
                                                  {"s_arc_bolt", 1}},
                                                 unknownCards(c.total - 21)));
        // The expected issues only make sense at this exact size, so a wrong sum stops the test
        // before they are compared.
        ASSERT_EQ(draft.totalCards(), c.total);
        EXPECT_EQ(draft.validationIssues(), c.sizeIssues) << c.total;
        EXPECT_EQ(draft.isValid(), c.sizeIssues.empty()) << c.total;
    }
}

// The first three cases hold exactly 60 cards, which rules out a size error and leaves just the
// warning under test: 19 + 1 + 40, 20 + 1 + 39 and 20 + 0 + 40. The second shows that 20 units and
// a single spell are already enough for no warning at all.
TEST(DeckDraftValidation, UnitAndSpellWarningsStartAtSixtyCards) {
    const struct {
        CardCounts counts;
        std::vector<std::string> codes;
        std::string firstMessage;
    } cases[] = {
        {plus({{"u_ash_guard", 4},
               {"u_bramble_wolf", 4},
               {"u_cinder_mage", 4},
               {"u_eclair_hawk", 4},
               {"u_frost_sprite", 3},
               {"s_arc_bolt", 1}},
              unknownCards(40)),
         {"LOW_UNIT_COUNT"},
         "Low unit count (19) - consider adding more units"},
        {plus({{"u_ash_guard", 4},
               {"u_bramble_wolf", 4},
               {"u_cinder_mage", 4},
               {"u_eclair_hawk", 4},
               {"u_frost_sprite", 4},
               {"s_arc_bolt", 1}},
              unknownCards(39)),
         {},
         ""},
        {plus({{"u_ash_guard", 4},
               {"u_bramble_wolf", 4},
               {"u_cinder_mage", 4},
               {"u_eclair_hawk", 4},
               {"u_frost_sprite", 4}},
              unknownCards(40)),
         {"NO_SPELLS"},
         "No spells in deck - spells provide tactical flexibility"},
        // Below 60 neither warning is given, however few units and spells.
        {unknownCards(59), {"DECK_TOO_SMALL"}, "Deck needs at least 60 cards (currently 59)"},
    };
    for (const auto& c : cases) {
        const DeckDraft draft = chosenDraft(c.counts);
        const auto issues = draft.validationIssues();
        EXPECT_EQ(codesOf(issues), c.codes) << draft.totalCards();
        // A case without issues has no first message to read, and calling front() on an empty
        // vector is undefined behaviour.
        if (!issues.empty()) {
            EXPECT_EQ(issues.front().message, c.firstMessage);
        }
    }
}

// Builds a 60-card deck from 19 cards of type "unit", one arcana card, one spell and 39 unknown
// copies. If the arcana card counted as a unit, the total would be 20 and the expected warning
// would vanish.
TEST(DeckDraftValidation, OnlyTheTypeWordUnitCountsAsUnits) {
    // A Major Arcana card with stats plays as a unit, but its type text is not "unit".
    auto arcana = std::make_shared<CardModel>(*deckFixtureCard("m_the_tower"));
    // The copy needs an id of its own, because lookups return the first card in the pool with a
    // given id and would otherwise find the original Tower.
    arcana->id = "m_the_star";
    arcana->type = "major_arcana";
    auto pool = std::make_shared<std::vector<CardModelPtr>>(*deckFixturePool());
    pool->push_back(arcana);
    const DeckDraft draft(pool, {.selectedChampionId = "h_sun_queen",
                                 .selectedCastleId = "c_stone_keep",
                                 .selectedRelicId = "r_old_crown",
                                 .cardCounts = plus({{"u_ash_guard", 4},
                                                     {"u_bramble_wolf", 4},
                                                     {"u_cinder_mage", 4},
                                                     {"u_eclair_hawk", 4},
                                                     {"u_frost_sprite", 3},
                                                     {"m_the_star", 1},
                                                     {"s_arc_bolt", 1}},
                                                    unknownCards(39))});
    // Without this precondition the test would prove nothing: the card has to pass isUnit() and
    // still be left out of the unit count, which goes by the type text.
    ASSERT_TRUE(arcana->isUnit());
    EXPECT_EQ(codesOf(draft.validationIssues()), std::vector<std::string>{"LOW_UNIT_COUNT"});
    // The distribution uses the type text itself as key, so a type outside the usual ones gets its
    // own entry.
    EXPECT_EQ(draft.typeDistribution().find("major_arcana") != nullptr, true);
}

// The 50 copies of the unknown id count toward the size, 50 + 3 + 3 = 56, yet raise no copy-limit
// error, as there is no card to take a limit from. The two real offenders are reported in the
// order of the card list, after the size error.
TEST(DeckDraftValidation, OverLimitNamesTheCardAndSkipsUnknownIds) {
    const DeckDraft draft = chosenDraft({{"missing_card", 50}, {"m_the_tower", 3}, {"u_dune_rider", 3}});
    const std::vector<ValidationIssue> expected = {
        {ValidationSeverity::error, "DECK_TOO_SMALL", "Deck needs at least 60 cards (currently 56)", std::nullopt},
        {ValidationSeverity::error, "CARD_OVER_LIMIT", "The Tower exceeds copy limit (1 max)", "m_the_tower"},
        {ValidationSeverity::error, "CARD_OVER_LIMIT", "Dune Rider exceeds copy limit (2 max)", "u_dune_rider"},
    };
    EXPECT_EQ(draft.validationIssues(), expected);
}

// Starts from a deck of exactly 60 cards without issues, then swaps the champion and castle ids
// for ones that match no card. Validation still accepts them, while the lookups return null, so
// code that uses selectedChampion() or selectedCastle() has to handle null even on a valid deck.
TEST(DeckDraftValidation, ChoicesCountByPresenceOfTheirIdsAlone) {
    DeckDraft draft = chosenDraft(plus({{"u_ash_guard", 4},
                                        {"u_bramble_wolf", 4},
                                        {"u_cinder_mage", 4},
                                        {"u_eclair_hawk", 4},
                                        {"u_frost_sprite", 4},
                                        {"s_arc_bolt", 1}},
                                       unknownCards(39)));
    draft.selectedChampionId = "nobody";
    draft.selectedCastleId = "";
    EXPECT_TRUE(draft.isValid());
    EXPECT_EQ(draft.selectedChampion(), nullptr);
    EXPECT_EQ(draft.selectedCastle(), nullptr);
    EXPECT_EQ(draft.selectedRelic()->id, "r_old_crown");

    // Resetting the optional is what counts as having no choice, in contrast to an id that matches
    // no card.
    draft.selectedRelicId.reset();
    EXPECT_EQ(codesOf(draft.validationIssues()), std::vector<std::string>{"NO_RELIC_SELECTED"});
    EXPECT_TRUE(draft.isValid()) << "warnings alone leave the deck valid";
}

// The four cards cover the cases in turn: a Major Arcana card allows 1 copy, a card with its own
// deck limit allows that number, and a card with neither allows 4. A deck limit of 0 is honoured
// too and does not fall back to 4.
TEST(DeckDraftCopies, LimitsFollowArcanaThenDeckLimitThenFour) {
    const struct {
        const char* id;
        int64_t limit;
    } cases[] = {{"m_the_tower", 1}, {"u_dune_rider", 2}, {"u_ash_guard", 4}, {"u_gloom_knight", 0}};
    for (const auto& c : cases) {
        const CardModelPtr card = deckFixtureCard(c.id);
        DeckDraft draft(deckFixturePool());
        EXPECT_EQ(DeckDraft::getMaxCopies(*card), c.limit) << c.id;
        // Fills the draft up to the limit, so the checks after the loop test the first copy too
        // many. With a limit of 0 the loop does not run and the very first copy is refused.
        for (int64_t i = 0; i < c.limit; ++i) {
            EXPECT_TRUE(draft.addCard(*card)) << c.id << " copy " << i + 1;
        }
        EXPECT_FALSE(draft.canAddCard(*card)) << c.id;
        EXPECT_FALSE(draft.addCard(*card)) << c.id;
        EXPECT_EQ(draft.getCardCount(c.id), c.limit) << c.id;
    }
}

// Follows one draft through a chain of additions and removals, each step relying on the state left
// by the one before.
TEST(DeckDraftCopies, AddingKeepsFirstAddedOrderAndRemovingTakesTheLastCopyAway) {
    DeckDraft draft(deckFixturePool());
    const CardModelPtr wolf = deckFixtureCard("u_bramble_wolf");
    const CardModelPtr bolt = deckFixtureCard("s_arc_bolt");
    ASSERT_TRUE(draft.addCard(*wolf));
    ASSERT_TRUE(draft.addCard(*bolt));
    ASSERT_TRUE(draft.addCard(*wolf));
    // The second wolf raises the count of its existing entry, so the wolf stays ahead of the bolt
    // although it was also the last card added.
    EXPECT_EQ(draft.cardCounts, (CardCounts{{"u_bramble_wolf", 2}, {"s_arc_bolt", 1}}));
    // addCard checks only the limit: a card the pool lacks or a token goes in too.
    EXPECT_TRUE(draft.addCard(*deckFixtureCard("t_wisp")));

    // Removing the only copy drops the whole entry, so the JSON no longer mentions the id, and a
    // further removal reports false.
    EXPECT_TRUE(draft.removeCard("s_arc_bolt"));
    EXPECT_EQ(draft.getCardCount("s_arc_bolt"), 0);
    EXPECT_FALSE(draft.toJson().dump().find("s_arc_bolt") != std::string::npos);
    EXPECT_FALSE(draft.removeCard("s_arc_bolt"));
    EXPECT_TRUE(draft.removeCard("u_bramble_wolf"));
    EXPECT_EQ(draft.getCardCount("u_bramble_wolf"), 1);
    draft.removeAllCopies("u_bramble_wolf");
    // The repeated call shows that removing an id that is no longer in the deck changes nothing.
    draft.removeAllCopies("u_bramble_wolf");
    EXPECT_EQ(draft.cardCounts, (CardCounts{{"t_wisp", 1}}));

    // A handed-in map is used as it is: a count below 1 is no copy to remove.
    DeckDraft handed(deckFixturePool(), {.cardCounts = {{"u_ash_guard", 0}}});
    // The refused removal also leaves the zero entry in place; it is not tidied away.
    EXPECT_FALSE(handed.removeCard("u_ash_guard"));
    EXPECT_EQ(handed.cardCounts, (CardCounts{{"u_ash_guard", 0}}));
}

TEST(DeckDraftCopies, ClearingKeepsTheName) {
    DeckDraft draft = chosenDraft({{"u_ash_guard", 2}});
    draft.clearAllCards();
    EXPECT_TRUE(draft.cardCounts.empty());
    EXPECT_EQ(draft.selectedChampionId, "h_sun_queen");
    // Puts cards back so that clear() has something to remove. It drops the three choices as well,
    // whereas clearAllCards() left the champion selected.
    draft.cardCounts = {{"u_ash_guard", 2}};
    draft.clear();
    EXPECT_TRUE(draft.cardCounts.empty());
    EXPECT_EQ(draft.selectedChampionId, std::nullopt);
    EXPECT_EQ(draft.selectedCastleId, std::nullopt);
    EXPECT_EQ(draft.selectedRelicId, std::nullopt);
    EXPECT_EQ(draft.deckName, "Test");
}

// The drafts hold no cards at all, so the " a " case also shows that a deck can be saved while it
// is still invalid: canSave() looks at the name, not at the validation issues.
TEST(DeckDraftQueries, CanSaveNeedsMoreThanWhiteSpace) {
    const std::pair<const char*, bool> cases[] = {{"", false}, {"   ", false}, {"\t\n ", false}, {" a ", true}};
    for (const auto& [name, expected] : cases) {
        DeckDraft draft(deckFixturePool());
        draft.deckName = name;
        EXPECT_EQ(draft.canSave(), expected) << '"' << name << '"';
    }
}

// The expected ids are not in alphabetical order (the sun queen comes before the moon king, the
// stone keep before the glass spire), so a sorted result would fail.
TEST(DeckDraftQueries, CandidatesComeInPoolOrderWithoutTokens) {
    const DeckDraft draft(deckFixturePool());
    const auto ids = [](const std::vector<CardModelPtr>& cards) {
        std::vector<std::string> out;
        for (const auto& card : cards) {
            out.push_back(card->id);
        }
        return out;
    };
    EXPECT_EQ(ids(draft.availableHeroes()), (std::vector<std::string>{"h_sun_queen", "h_moon_king"}));
    EXPECT_EQ(ids(draft.availableCastles()), (std::vector<std::string>{"c_stone_keep", "c_glass_spire"}));
    EXPECT_EQ(ids(draft.availableRelics()), (std::vector<std::string>{"r_old_crown"}));
}

// Puts a second card with an already used id at the end of the pool. The reprint differs in name
// and in its arcana flag, so the name and the copy limit both reveal which of the two was found.
TEST(DeckDraftQueries, LookupsFindTheFirstCardOfAnIdAndShareTheIndex) {
    auto reprint = std::make_shared<CardModel>(*deckFixtureCard("u_ash_guard"));
    reprint->name = "Ash Guard (reprint)";
    reprint->is_major_arcana = true;
    auto pool = std::make_shared<std::vector<CardModelPtr>>(*deckFixturePool());
    pool->push_back(reprint);
    const DeckDraft draft(pool, {.cardCounts = {{"u_ash_guard", 4}}});
    EXPECT_EQ(draft.getCard("u_ash_guard")->name, "Ash Guard");
    EXPECT_EQ(draft.getCard("nothing"), nullptr);
    // The three errors are size, champion and castle. Had the reprint's limit applied, the 4
    // copies would add a fourth.
    EXPECT_TRUE(draft.errors().size() == 3) << "the first card's limit of 4 holds, not the reprint's 1";

    // Only the pool is carried over: cards and name come from the contents passed in, not from the
    // draft it is called on.
    const DeckDraft next = draft.overSamePool({.deckName = "Next"});
    EXPECT_EQ(next.sharedCardPool(), draft.sharedCardPool());
    EXPECT_EQ(next.getCard("u_ash_guard")->name, "Ash Guard");
    EXPECT_TRUE(next.cardCounts.empty());
    EXPECT_EQ(next.deckName, "Next");

    // A null pool behaves as an empty one, so lookups return null instead of failing.
    const DeckDraft none(nullptr);
    EXPECT_TRUE(none.cardPool().empty());
    EXPECT_EQ(none.getCard("u_ash_guard"), nullptr);
}

// The list adds up to 22 copies, 9 of them under an unknown id. Those 9 appear in totalCards()
// alone, so the type, karma and cost figures each add up to 13, while the suits add up to 8, the
// number of unit copies.
TEST(DeckDraftQueries, DistributionsKeepTheirStartingKeysAndSkipUnknownIds) {
    const DeckDraft draft = chosenDraft({{"u_ember_titan", 2},
                                         {"s_healing_rain", 3},
                                         {"missing_card", 9},
                                         {"u_frost_sprite", 1},
                                         {"u_gloom_knight", 1},
                                         {"i_leather_cap", 2},
                                         {"u_ash_guard", 4}});
    EXPECT_EQ(draft.typeDistribution(), (DeckCountMap{{"unit", 8}, {"spell", 3}, {"equipment", 2}}));
    // Spells and equipment have no stats block; the titan's stats name no suit.
    EXPECT_EQ(draft.suitDistribution(),
              (DeckCountMap{{"diamonds", 5}, {"clubs", 0}, {"spades", 0}, {"hearts", 0}, {"none", 2}, {"stars", 1}}));
    EXPECT_EQ(draft.karmaDistribution(), (DeckCountMap{{"white", 7}, {"black", 2}, {"neutral", 3}, {"gold", 1}}));
    // The titan's 7 counts as 5, the rain's -1 as 0.
    EXPECT_EQ(draft.costCurve(), (DeckCostCurve{4, 6, 0, 0, 0, 3}));
    EXPECT_EQ(draft.totalCards(), 22);

    const DeckDraft empty(deckFixturePool());
    // An empty draft shows which keys exist from the start: none for types, five for suits and
    // three for karma. Others, such as "stars" or "gold" above, are added when a card brings them.
    EXPECT_TRUE(empty.typeDistribution().empty());
    EXPECT_EQ(empty.suitDistribution().size(), 5u);
    EXPECT_EQ(empty.karmaDistribution(), (DeckCountMap{{"white", 0}, {"black", 0}, {"neutral", 0}}));
    EXPECT_EQ(empty.costCurve(), (DeckCostCurve{}));
}

// Compares the dumped text, so key order is fixed along with the values. The champion's id goes
// under both championCardId and kingCardId, and the cards form an array in the order of the
// draft's list.
TEST(DeckDraftQueries, JsonWritesTheChampionTwiceAndNullsForNone) {
    DeckDraft draft(deckFixturePool(), {.deckName = "Mine",
                                        .selectedChampionId = "h_moon_king",
                                        .cardCounts = {{"u_cinder_mage", 2}, {"s_void_tide", 1}}});
    EXPECT_EQ(draft.toJson().dump(), R"({"deckName":"Mine","championCardId":"h_moon_king","kingCardId":"h_moon_king",)"
                                     R"("castleCardId":null,"relicCardId":null,"cards":[{"cardId":"u_cinder_mage",)"
                                     R"("count":2},{"cardId":"s_void_tide","count":1}]})");
    draft.selectedChampionId.reset();
    draft.selectedRelicId = "r_old_crown";
    // An empty card list is written as an empty array, not as null like a missing choice.
    draft.cardCounts.clear();
    EXPECT_EQ(draft.toJson().dump(), R"({"deckName":"Mine","championCardId":null,"kingCardId":null,)"
                                     R"("castleCardId":null,"relicCardId":"r_old_crown","cards":[]})");
}

// The draft's champion is read from the saved deck's kingCardId. The castle is carried over and
// the relic, not set here, stays unselected, so size and champion are the only errors.
TEST(DeckDraftQueries, SavedDeckWithAnEmptyChampionHasNone) {
    SavedDeck saved;
    saved.deckName = "Stored";
    saved.kingCardId = "";
    saved.castleCardId = "c_glass_spire";
    saved.cardCounts = {{"u_ash_guard", 3}};
    DeckDraft draft(deckFixturePool(), savedDeckContents(saved));
    EXPECT_EQ(draft.selectedChampionId, std::nullopt);
    EXPECT_EQ(draft.selectedCastleId, "c_glass_spire");
    EXPECT_EQ(draft.selectedRelicId, std::nullopt);
    EXPECT_EQ(draft.cardCounts, saved.cardCounts);
    EXPECT_EQ(codesOf(draft.errors()), (std::vector<std::string>{"DECK_TOO_SMALL", "NO_CHAMPION_SELECTED"}));

    saved.kingCardId = "h_sun_queen";
    EXPECT_EQ(savedDeckContents(saved).selectedChampionId, "h_sun_queen");
}

} // namespace
} // namespace zd
