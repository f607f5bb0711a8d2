/*
 * Checks the shipped card files as one set. Most of the tests walk the list from shippedCards()
 * and compare ids, folders, types and chosen values with what the loader and the built-in battles
 * expect. One test sends the files through CardLoaderService into a temporary database and
 * compares the returned count, the log and the stored count. The card id ties it together: it must
 * match the file name, be unique, and cover the two id lists below.
 */
#include "models/card_model.h"

#include "data/database_test_support.h"
#include "models/shipped_card_set.h"
#include "platform/log.h"
#include "services/card_loader_service.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::shippedAssets;
using test::ShippedCard;
using test::shippedCards;

// Takes what follows the last slash and cuts a trailing ".json", so "tokens/token_wall.json" gives
// "token_wall". A path without a slash is used from its start, and a name with another ending
// comes back unchanged.
std::string fileStem(const std::string& path) {
    const auto slash = path.find_last_of('/');
    std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    const std::string suffix = ".json";
    // The size test comes first because the sizes are unsigned: for a name shorter than the suffix
    // the subtraction would wrap around. Being strict, it also leaves a file called just ".json"
    // uncut.
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        name.resize(name.size() - suffix.size());
    return name;
}

TEST(CardSet, EveryFileReadsAndIsNamedAfterItsUniqueId) {
    const auto& cards = shippedCards();
    // Stops the test here, since the loop below would pass without checking anything if no card
    // had been found.
    ASSERT_FALSE(cards.empty()) << "no card files beside the test program";
    std::set<std::string> ids;
    for (const ShippedCard& entry : cards) {
        EXPECT_EQ(entry.card.id, fileStem(entry.path)) << entry.path;
        // insert() reports false for an id already in the set, so a duplicate fails at its second
        // file.
        EXPECT_TRUE(ids.insert(entry.card.id).second) << "duplicate id " << entry.card.id;
    }
}

// The checks the card loader reports after an import, which no shipped card may trip.
TEST(CardSet, NoCardWouldBeReportedByTheLoaderChecks) {
    for (const ShippedCard& entry : shippedCards()) {
        const CardModel& card = entry.card;
        // The expectations below don't name the card, so the trace adds its id to their failure
        // messages.
        SCOPED_TRACE(card.id);
        EXPECT_FALSE(card.name.empty());
        EXPECT_GE(card.cost, 0);
        EXPECT_LE(card.cost, 5);
        if (card.isUnit())
            EXPECT_TRUE(card.stats.has_value());
        EXPECT_FALSE(card.effects.empty());
        // An absent flag counts as false, so a special condition is demanded just of cards that
        // are explicitly marked.
        if (card.is_major_arcana.value_or(false))
            EXPECT_TRUE(card.special_condition.has_value());
    }
}

TEST(CardSet, TokensLiveInTheTokenFolderOnly) {
    // The comparison works in both directions: a token outside the folder fails, and so does an
    // ordinary card inside it.
    for (const ShippedCard& entry : shippedCards())
        EXPECT_EQ(entry.card.isToken(), entry.folder == "tokens") << entry.path;
}

TEST(CardSet, EveryCardKindIsPresent) {
    std::set<std::string> types;
    // The kinds are gathered first and then looked up, so one card of a kind is enough. A type
    // missing from the list below would not fail here.
    for (const ShippedCard& entry : shippedCards())
        types.insert(entry.card.type);
    for (const char* type : {"unit", "spell", "item", "trap", "zerith_socket", "relic"})
        EXPECT_TRUE(types.count(type)) << "no card of type " << type;
}

TEST(CardSet, VersionMarkerIsPresentAndNotEmpty) {
    const auto marker = shippedAssets().loadString("assets/cards/.card_version");
    ASSERT_TRUE(marker.has_value());
    // A marker made up of spaces, tabs and line ends counts as empty, because the search then
    // finds no other character.
    EXPECT_NE(marker->find_first_not_of(" \t\r\n"), std::string::npos);
}

// The real import of a first start: every shipped file goes in, none is skipped or fails,
// and the loader's checks find nothing to report.
TEST(CardSet, ImportTakesEveryFileAndValidationReportsNothing) {
    test::TempDatabase temp;
    // Declared after the database it works on, so it is destroyed before it.
    CardLoaderService loader{temp.db()};
    // The capture must exist before the import starts, as the checks below search the lines logged
    // during it.
    LogCapture log;
    const int64_t loaded = test::runTask(loader.loadAllCards(true));
    EXPECT_EQ(loaded, static_cast<int64_t>(shippedCards().size()));
    EXPECT_TRUE(log.contains("[CardLoader] Skipped: 0 cards (already exist)"));
    EXPECT_FALSE(log.contains("[CardLoader] ERROR"));
    EXPECT_FALSE(log.contains("[CardLoader] Errors: "));
    // Comparing with an empty list instead of asking empty() makes a failure print the reported
    // problems.
    EXPECT_EQ(test::runTask(loader.validateCards()), std::vector<std::string>{});
    // Asks the database how many cards it holds, as a check on the number the import itself
    // returned.
    EXPECT_EQ(test::runTask(loader.getCardCount()), loaded);
}

// The cards the built-in test battles place on the board, in hands, scrap piles, sockets
// and item slots; a battle silently leaves out any card the pool lacks.
const std::vector<std::string> kBattleCardIds = {
    "castle_jack_diamonds",
    "hero_jack_clubs",
    "hero_jack_diamonds",
    "hero_jack_spades",
    "hero_jack_spades_akazuken",
    "hero_king_clubs",
    "hero_king_diamonds",
    "hero_king_hearts",
    "hero_queen_hearts",
    "item_counterfeiters_dagger",
    "item_health_potion",
    "item_moonlit_ward_plate",
    "item_shadow_blade",
    "item_spirit_blade",
    "item_sun_knights_blade",
    "item_sword_of_dawn",
    "socket_white_051",
    "socket_white_063",
    "socket_white_067",
    "spell_black_046",
    "spell_black_047",
    "spell_black_048",
    "spell_black_050",
    "spell_neutral_burst_of_speed",
    "spell_neutral_jokers_gambit",
    "spell_neutral_karmic_balance",
    "spell_neutral_mercantile_pact",
    "spell_neutral_planar_swap",
    "spell_neutral_sharpen_blade",
    "spell_neutral_stone_barricade",
    "spell_neutral_zerith_severance",
    "spell_white_041",
    "spell_white_043",
    "spell_white_044",
    "spell_white_045",
    "spell_white_sacred_tithe",
    "token_fire_totem",
    "token_fool",
    "token_sentry_ward",
    "token_stone_barricade",
    "token_wall",
    "token_zombie",
    "unit_black_001",
    "unit_black_009",
    "unit_black_021",
    "unit_black_022",
    "unit_black_023",
    "unit_black_024",
    "unit_black_025",
    "unit_black_026",
    "unit_black_027",
    "unit_black_028",
    "unit_black_029",
    "unit_black_030",
    "unit_black_033",
    "unit_black_036",
    "unit_black_038",
    "unit_black_043",
    "unit_neutral_coin_forge_golem",
    "unit_neutral_greedy_goblin",
    "unit_white_001",
    "unit_white_002",
    "unit_white_003",
    "unit_white_004",
    "unit_white_005",
    "unit_white_007",
    "unit_white_008",
    "unit_white_010",
    "unit_white_011",
    "unit_white_014",
    "unit_white_015",
};

// The campaign's starting collection and the cards the match model falls back to.
const std::vector<std::string> kCollectionAndBuiltInCardIds = {
    "hero_king_hearts", "castle_king_hearts", "relic_zerith_wellspring", "spell_black_046",    "spell_black_049",
    "spell_black_050",  "unit_black_021",     "unit_black_022",          "unit_black_023",     "unit_black_024",
    "unit_black_025",   "unit_black_026",     "unit_black_027",          "unit_black_028",     "unit_black_030",
    "unit_black_031",   "unit_black_032",     "unit_black_033",          "castle_queen_clubs", "token_wall",
};

TEST(CardSet, HoldsEveryCardTheBuiltInBattlesAndTheCollectionName) {
    std::set<std::string> ids;
    for (const ShippedCard& entry : shippedCards())
        ids.insert(entry.card.id);
    // Pointers keep the two lists from being copied into the initializer list. An id found in
    // both, such as token_wall, is simply looked up twice.
    for (const auto* list : {&kBattleCardIds, &kCollectionAndBuiltInCardIds})
        for (const std::string& id : *list)
            EXPECT_TRUE(ids.count(id)) << "missing card " << id;
}

// A few cards whose numbers the built-in battles rely on.
TEST(CardSet, CardsKeepTheValuesTheBattlesRelyOn) {
    // Holds pointers into the shared card list instead of copies, so the loop has to bind its
    // entries by reference.
    std::map<std::string, const CardModel*> byId;
    for (const ShippedCard& entry : shippedCards())
        byId[entry.card.id] = &entry.card;
    // The lookup returns a reference and so has nothing to give back for an unknown id; a fatal
    // assertion can't be used in a function that returns a value. Throwing ends the test with the
    // missing id in the message.
    auto card = [&](const std::string& id) -> const CardModel& {
        const auto it = byId.find(id);
        if (it == byId.end())
            throw std::runtime_error("missing card " + id);
        return *it->second;
    };

    const CardStats& kingOfClubs = *card("hero_king_clubs").stats;
    EXPECT_EQ(kingOfClubs.crushAtk, 6);
    EXPECT_EQ(kingOfClubs.slashAtk, 4);
    const CardStats& templeGuard = *card("unit_white_005").stats;
    EXPECT_EQ(templeGuard.crushDef, 5);
    EXPECT_EQ(templeGuard.slashDef, 2);
    EXPECT_EQ(card("unit_white_014").stats->maximumMana, 6);
    EXPECT_EQ(card("unit_white_011").stats->move, 3);
    EXPECT_EQ(card("unit_black_038").stats->width, 2);
    EXPECT_EQ(card("unit_black_038").stats->height, 2);
    EXPECT_EQ(card("unit_black_036").cost, 5);
    // The tribute is checked from both sides: the question the rules ask, and on the next line the
    // number of units in the cost behind it.
    EXPECT_TRUE(card("unit_black_036").requiresTribute());
    EXPECT_EQ(card("unit_black_036").cast_cost->count, 2);
    EXPECT_EQ(card("token_stone_barricade").stats->hp, 6);
    EXPECT_TRUE(card("token_fire_totem").stats->autoNova);
    EXPECT_TRUE(card("token_wall").stats->is_structure);
    EXPECT_EQ(card("spell_white_041").cost, 2);
    EXPECT_EQ(card("spell_black_048").cost, 4);
    EXPECT_TRUE(card("spell_neutral_planar_swap").requiresSwapTarget());
    EXPECT_TRUE(card("spell_neutral_zerith_severance").requiresZerithSocketTarget());
    EXPECT_TRUE(card("spell_neutral_stone_barricade").requiresTilePlacement());
    EXPECT_FALSE(card("socket_white_067").socket_config->one_shot);
    EXPECT_TRUE(card("item_shadow_blade").item_config->possessed);
    EXPECT_TRUE(card("item_health_potion").item_config->consumable);

    std::map<std::string, int64_t> bounties = {
        {"unit_white_007", 1}, {"unit_black_038", 6},   {"unit_black_027", 1},
        {"unit_black_025", 2}, {"unit_black_028", 3},   {"token_sentry_ward", 0},
        {"token_zombie", 1},   {"token_fire_totem", 2}, {"unit_neutral_greedy_goblin", 2}};
    // The rows share this one expectation, so the id is added to tell which card's bounty differs.
    for (const auto& [id, gold] : bounties)
        EXPECT_EQ(card(id).stats->gold_on_kill, gold) << id;
}

} // namespace
} // namespace zd
