/*
 * Checks how a random bot deck is built from card pools and turned into a request body. A draw in
 * r gives a size, the size gives one target per card group, and filling takes cards in pool order
 * until each target is met, then tops a short deck up with further unit copies. The pools hold
 * numbered cards, so an id shows its group and its place. Every generator has a fixed seed, and
 * where a result could still hang on the draws the tests check bounds or give a pool a single
 * card.
 */
#include "screens/debug/online_bot_test_deck.h"

#include "support/test_cards.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zd {
namespace {

// Rows below fill this by position, so the order units, spells, items, sockets is part of their
// meaning: {5, 2, 1, 0} is five units and no socket.
struct BotDeckPoolSizes {
    int units = 0;
    int spells = 0;
    int items = 0;
    int sockets = 0;
};

// Ids carry the group and the index, as in "unit_0". The copy limit check further down recognises
// units by that "unit_" prefix, so the two must change together.
BotDeckPools botDeckTestPools(const BotDeckPoolSizes& sizes) {
    BotDeckPools pools;
    for (int i = 0; i < sizes.units; ++i)
        pools.units.push_back(test::plainCard("unit_" + std::to_string(i)));
    pools.spells = test::namedCards(sizes.spells, "spell_", "spell");
    pools.items = test::namedCards(sizes.items, "item_", "item");
    pools.sockets = test::namedCards(sizes.sockets, "socket_", "socket");
    return pools;
}

// The sizes fit 60 + round(40 * r^3): r 0.6 gives 8.64, so 69. Units, spells and items then get
// 60, 25 and 5 percent, rounded, and sockets take the rest: 89 gives 53, 22 and 4, which leaves
// 10, where a rounded tenth would be 9.
TEST(OnlineBotTestDeck, SizeTargetsCopiesAndTopUpFollowTheDrawAndThePools) {
    struct Case {
        const char* name;
        double r;
        BotDeckPoolSizes pools;
        int size;
        BotDeckTargets targets;
        size_t entries;
        size_t length;
        int minTries;
        int maxTries;
    };
    // The entries column counts distinct cards. For 53 units at three copies, 17 cards give 51 and
    // an eighteenth gives the last 2. In the last row 12 units fill the target of 36, and 24 more
    // cards need at least 24 tries; 15 units at 4 copies are exactly 60, so all of them end full.
    const std::vector<Case> cases = {
        {"r 0.2 is 60: the groups meet their targets",
         0.2,
         {20, 10, 5, 5},
         60,
         {36, 15, 3, 6},
         12 + 8 + 3 + 3,
         60,
         0,
         0},
        {"r 0.9 is round(29.16) + 60", 0.9, {20, 12, 5, 5}, 89, {53, 22, 4, 10}, 18 + 11 + 4 + 5, 89, 0, 0},
        {"r near 1 is 100", 0.9999, {30, 20, 10, 10}, 100, {60, 25, 5, 10}, 20 + 13 + 5 + 5, 100, 0, 0},
        {"r 0.6 is round(8.64) + 60", 0.6, {30, 20, 10, 10}, 69, {41, 17, 3, 8}, 14 + 9 + 3 + 4, 69, 0, 0},
        {"small pools: every unit reaches 4 and the 500 tries run out",
         0.0,
         {5, 2, 1, 0},
         60,
         {36, 15, 3, 6},
         5 + 2 + 1,
         5 * 4 + 2 * 2 + 1,
         500,
         500},
        {"no units: no top-up, fewer than 60 cards", 0.0, {0, 3, 2, 1}, 60, {36, 15, 3, 6}, 3 + 2 + 1, 6 + 2 + 2, 0, 0},
        {"a short deck is topped up to exactly 60", 0.1, {15, 0, 0, 0}, 60, {36, 15, 3, 6}, 15, 60, 24, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int size = botDeckSize(c.r);
        EXPECT_EQ(size, c.size);
        const BotDeckTargets targets = botDeckTargets(size);
        EXPECT_EQ(targets.units, c.targets.units);
        EXPECT_EQ(targets.spells, c.targets.spells);
        EXPECT_EQ(targets.items, c.targets.items);
        EXPECT_EQ(targets.sockets, c.targets.sockets);
        SeededRandom random(7);
        const BotDeckPools pools = botDeckTestPools(c.pools);
        const BotDeckFill fill = fillBotDeck(pools, targets, random);
        EXPECT_EQ(fill.copies.size(), c.entries);
        EXPECT_EQ(fill.cardIds.size(), c.length);
        EXPECT_GE(fill.topUpTries, c.minTries);
        EXPECT_LE(fill.topUpTries, c.maxTries);
        int total = 0;
        for (const auto& [id, count] : fill.copies) {
            EXPECT_GE(count, 1) << id;
            // Units may reach 4 copies because the top-up adds to them; the other groups stay at
            // the 2 copies or fewer that the filling gave them.
            EXPECT_LE(count, id.rfind("unit_", 0) == 0 ? 4 : 2) << id;
            total += count;
        }
        EXPECT_EQ(size_t(total), fill.cardIds.size());
    }
}

TEST(OnlineBotTestDeck, CopiesGoGroupByGroupInPoolOrderAndTheListFollowsTheMap) {
    SeededRandom random(1);
    const BotDeckPools pools = botDeckTestPools({20, 10, 5, 5});
    const BotDeckFill fill = fillBotDeck(pools, botDeckTargets(60), random);
    // Units of three, the last spell the one copy left, one of each item, sockets of two.
    EXPECT_EQ(fill.copies.front(), (std::pair<std::string, int>{"unit_0", 3}));
    // Position follows from the targets: 36 units at three copies take entries 0 to 11, 15 spells
    // take 12 to 19, 3 items take 20 to 22, and 6 sockets take 23 to 25.
    EXPECT_EQ(fill.copies[11], (std::pair<std::string, int>{"unit_11", 3}));
    EXPECT_EQ(fill.copies[12], (std::pair<std::string, int>{"spell_0", 2}));
    EXPECT_EQ(fill.copies[19], (std::pair<std::string, int>{"spell_7", 1}));
    EXPECT_EQ(fill.copies[20], (std::pair<std::string, int>{"item_0", 1}));
    EXPECT_EQ(fill.copies[23], (std::pair<std::string, int>{"socket_0", 2}));
    EXPECT_EQ(fill.cardIds[0], "unit_0");
    EXPECT_EQ(fill.cardIds[2], "unit_0");
    EXPECT_EQ(fill.cardIds[3], "unit_1");
    EXPECT_EQ(fill.cardIds.back(), "socket_2");
}

TEST(OnlineBotTestDeck, ACardInTwoGroupsKeepsTheLaterCountInItsFirstPlace) {
    // A Major Arcana spell with stats is a unit as well.
    auto arcana = test::namedCard("arcana", "spell");
    arcana->is_major_arcana = true;
    arcana->stats = CardStats{};
    // With the card put in front, the unit pool has 20 cards. It gets 3 copies as a unit, then the
    // spell group sets it to 2 without moving it from the first entry.
    BotDeckPools pools = botDeckTestPools({19, 10, 5, 5});
    pools.units.insert(pools.units.begin(), arcana);
    pools.spells.insert(pools.spells.begin(), arcana);
    SeededRandom random(3);
    // 33 + 2 + 13 + 3 + 10 = 61: no top-up.
    const BotDeckFill fill = fillBotDeck(pools, BotDeckTargets{36, 15, 3, 10}, random);
    EXPECT_EQ(fill.topUpTries, 0);
    EXPECT_EQ(fill.copies.front(), (std::pair<std::string, int>{"arcana", 2}));
    EXPECT_EQ(std::count(fill.cardIds.begin(), fill.cardIds.end(), "arcana"), 2);
    EXPECT_EQ(fill.cardIds.size(), 61u);
}

TEST(OnlineBotTestDeck, ThePoolsTheChosenCardsAndTheBody) {
    auto tokenCard = test::namedCard("token_fool", "unit");
    // A token with the hero flag is no champion a deck can name.
    tokenCard->stats = CardStats{};
    tokenCard->stats->isHeroUnit = true;
    tokenCard->rarity = "token";
    // One card per group makes the chosen champion, castle and relic independent of the seed. The
    // token has hero stats too, so a filter on the hero flag alone would count two champions.
    std::vector<CardModelPtr> cards = {test::heroUnitCard("hero_a"),
                                       test::castleUnitCard("castle_a"),
                                       test::namedCard("relic_a", "relic"),
                                       tokenCard,
                                       test::plainCard("unit_a"),
                                       test::namedCard("spell_a", "spell"),
                                       test::namedCard("socket_a", "socket"),
                                       test::namedCard("item_a", "item")};
    SeededRandom random(11);
    const RandomBotDeck deck = buildRandomBotDeck(cards, random);
    EXPECT_EQ(botDeckPoolsLine(deck.pools),
              "Card pools: 1 units, 1 spells, 1 items, 1 sockets, 1 champions, 1 castles");
    EXPECT_EQ(deck.championId, "hero_a");
    EXPECT_EQ(deck.castleId, "castle_a");
    EXPECT_EQ(deck.relicId, "relic_a");
    const nlohmann::ordered_json body = botDeckBody(deck);
    std::vector<std::string> keys;
    for (const auto& [key, value] : body.items())
        keys.push_back(key);
    // An ordered_json keeps insertion order, so this compares the order of the keys as well as
    // their presence.
    EXPECT_EQ(keys, (std::vector<std::string>{"deckName", "kingCardId", "castleCardId", "cardIds", "relicCardIds"}));
    EXPECT_EQ(body["deckName"], "Bot Test Deck");
    EXPECT_EQ(body["relicCardIds"], nlohmann::ordered_json::array({"relic_a"}));
    for (const auto& id : body["cardIds"])
        EXPECT_NE(id, "token_fool");

    // Without relics and champions: no "relicCardIds", an empty "kingCardId".
    const std::vector<CardModelPtr> plain = {test::castleUnitCard("castle_a"), test::plainCard("unit_a")};
    SeededRandom again(11);
    const nlohmann::ordered_json bare = botDeckBody(buildRandomBotDeck(plain, again));
    EXPECT_FALSE(bare.contains("relicCardIds"));
    EXPECT_EQ(bare["kingCardId"], "");
    EXPECT_EQ(bare["castleCardId"], "castle_a");
    // One unit, topped up to 4 copies.
    EXPECT_EQ(bare["cardIds"].size(), 4u);
}

} // namespace
} // namespace zd
