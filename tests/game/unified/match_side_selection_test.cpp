/*
 * Checks how both sides of a match get their champion, castle, relic and deck, and how random
 * decks are sized and filled. Small factories build cards in memory, fullPool joins them into one
 * ordered pool, and select runs the selection on it with a freshly seeded generator. The tests
 * then compare the chosen cards by id or by pointer, and read the captured log to see which path
 * was taken. Many expectations rest on the order of the pool and on the order of the random draws,
 * so a change to either can move results in several tests at once.
 */
#include "game/unified/match_side_selection.h"

#include "platform/log.h"
#include "support/test_cards.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::castleUnitCard;
using test::heroUnitCard;
using test::namedCard;

CardModelPtr relicCard(const std::string& id) { return namedCard(id, "relic"); }
CardModelPtr spellCard(const std::string& id) { return namedCard(id, "spell"); }
CardModelPtr socketCard(const std::string& id) { return namedCard(id, "zerith_socket"); }
CardModelPtr trapCard(const std::string& id) { return namedCard(id, "trap"); }

CardModelPtr sideUnitCard(const std::string& id) { return test::movingUnitCard(id); }

// With the flag set the item carries an effect triggered by the equipped unit's kills. That
// trigger is what the deck builder tests rely on to have some items chosen ahead of the plain
// ones.
CardModelPtr itemCard(const std::string& id, bool paysOffOnKills = false) {
    auto card = namedCard(id, "item");
    if (paysOffOnKills) {
        CardEffect effect;
        effect.trigger = "on_equipped_unit_kills";
        card->effects.push_back(effect);
    }
    return card;
}

// Takes the modifiable pointer because the rarity is changed on the card itself. The caller's card
// becomes the token; no copy is made.
CardModelPtr tokenOf(std::shared_ptr<CardModel> card) {
    card->rarity = "token";
    return card;
}

// The maker is a plain function pointer, so only a function of exactly this signature or a lambda
// without captures fits. Makers with further defaulted parameters, such as itemCard, are wrapped
// in lambdas at the call, since a pointer carries no default arguments. Ids count from 0: a count
// of 3 with "castle_" gives castle_0 to castle_2.
std::vector<CardModelPtr> manyOf(int count, const std::string& prefix, CardModelPtr (*make)(const std::string&)) {
    std::vector<CardModelPtr> cards;
    for (int i = 0; i < count; ++i) {
        cards.push_back(make(prefix + std::to_string(i)));
    }
    return cards;
}

// Keeps the order of the parts and of the cards in them. Only pointers are copied, so a card in
// the joined pool is the same object as in its part and can be compared by pointer.
std::vector<CardModelPtr> joined(std::initializer_list<std::vector<CardModelPtr>> parts) {
    std::vector<CardModelPtr> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Accepts a null card, so a side left without a castle or relic shows up as a readable mismatch
// instead of a null access.
std::string idOf(const CardModelPtr& card) { return card ? card->id : "none"; }

// Order and repeats are kept, so two decks match only if they hold the same cards in the same
// places. The cards must not be null.
std::vector<std::string> deckIdsOf(const std::vector<CardModelPtr>& cards) {
    std::vector<std::string> ids;
    for (const auto& card : cards) {
        ids.push_back(card->id);
    }
    return ids;
}

// A local match against the computer: the person on player 1, nothing chosen.
GameModeConfig localMatch() { return GameModeConfig::debugGameplay(nullptr, {}, true, {}); }

// Each call seeds its own generator, so equal seeds start from the same state whatever ran before.
// A reported error fails the test here, and the caller then goes on with empty sides; tests that
// expect an error call selectMatchSides directly.
MatchSides select(const std::vector<CardModelPtr>& pool, const GameModeConfig& config, uint32_t seed = 7) {
    SeededRandom random(seed);
    auto result = selectMatchSides(pool, config, random);
    EXPECT_FALSE(result.error) << *result.error;
    return result.sides.value_or(MatchSides{});
}

// A pool with every kind of card the selection tells apart.
std::vector<CardModelPtr> fullPool() {
    // Tests pick cards from this pool by index: heroes are at 0 to 3, castles at 4 to 6, relics at
    // 7 to 11, and units start at 12. Insert new cards after the ones in use, or correct those
    // indices. The ordinary cards also cover the largest deck's unit, spell and socket targets
    // within the copy limits, for example 20 units at three copies for 60 units.
    return joined(
        {manyOf(4, "hero_", [](const std::string& id) -> CardModelPtr { return heroUnitCard(id); }),
         manyOf(3, "castle_", [](const std::string& id) -> CardModelPtr { return castleUnitCard(id); }),
         manyOf(5, "relic_", relicCard),
         manyOf(20, "unit_", sideUnitCard),
         manyOf(14, "spell_", spellCard),
         manyOf(6, "socket_", socketCard),
         manyOf(5, "item_", [](const std::string& id) { return itemCard(id); }),
         {trapCard("trap_0"), tokenOf(heroUnitCard("token_hero")), tokenOf(test::movingUnitCard("token_0"))}});
}

TEST(MatchSideSelectionTest, PoolsWithoutAHeroFail) {
    // The three pools are empty, without a hero, and with a hero that is only a token. The last
    // one shows that a token does not count as a hero even when nothing else is there.
    for (const auto& pool : std::vector<std::vector<CardModelPtr>>{
             {}, {sideUnitCard("u"), castleUnitCard("c")}, {tokenOf(heroUnitCard("token_hero"))}}) {
        SeededRandom random(1);
        const auto result = selectMatchSides(pool, localMatch(), random);
        EXPECT_FALSE(result.sides);
        EXPECT_EQ(result.error, "No Hero cards found in card pool");
    }
}

TEST(MatchSideSelectionTest, ASingleHeroStandsForBothSides) {
    const auto hero = heroUnitCard("only");
    const auto sides = select({hero, sideUnitCard("u")}, localMatch());
    // The comparison is by pointer, so both sides share the one hero object, and the plain unit in
    // the pool is not used to fill the second side.
    EXPECT_EQ(sides.player1.champion, hero);
    EXPECT_EQ(sides.player2.champion, hero);
}

// Host-given ids, including ids that name no card of the kind: peer input never puts another
// kind of card on the board as a champion, castle or relic.
TEST(MatchSideSelectionTest, HostIdsPickTheirCardOrTheKindsFirstCard) {
    const auto pool = fullPool();
    // Each side is resolved by itself: a bad id on one side falls back to the kind's first card in
    // pool order, while the other side keeps the card it named. With "hero_2" and "nobody" the
    // result is hero_2 and hero_0, whatever the seed.
    struct Case {
        std::string name;
        std::optional<std::string> p1;
        std::optional<std::string> p2;
        std::string expected1;
        std::string expected2;
    };
    const std::vector<Case> champions{{"both known", "hero_2", "hero_3", "hero_2", "hero_3"},
                                      {"one missing", "hero_2", "nobody", "hero_2", "hero_0"},
                                      {"a spell", "spell_0", "hero_1", "hero_0", "hero_1"},
                                      {"a token hero", "token_hero", "hero_1", "hero_0", "hero_1"},
                                      {"a castle", "hero_3", "castle_1", "hero_3", "hero_0"}};
    for (const auto& c : champions) {
        auto config = localMatch();
        config.p1ChampionId = c.p1;
        config.p2ChampionId = c.p2;
        // The capture has to exist before select runs, since the lines checked below are written
        // during the selection.
        LogCapture log;
        const auto sides = select(pool, config);
        EXPECT_EQ(idOf(sides.player1.champion), c.expected1) << c.name;
        EXPECT_EQ(idOf(sides.player2.champion), c.expected2) << c.name;
        // The line reports the ids as the host sent them, not the cards chosen. In the "a spell"
        // case it says P1=spell_0 although player 1 gets hero_0.
        EXPECT_TRUE(log.contains("[UnifiedGameController] Champions from host: P1=" + *c.p1 + ", P2=" + *c.p2));
    }
    // Here "none" is just an id that no card in the pool has, so player 2 falls back to castle_0.
    const std::vector<Case> castles{{"both known", "castle_1", "castle_2", "castle_1", "castle_2"},
                                    {"a hero", "hero_0", "castle_2", "castle_0", "castle_2"},
                                    {"missing", "castle_1", "none", "castle_1", "castle_0"}};
    for (const auto& c : castles) {
        auto config = localMatch();
        config.p1CastleId = c.p1;
        config.p2CastleId = c.p2;
        LogCapture log;
        const auto sides = select(pool, config);
        EXPECT_EQ(idOf(sides.player1.castle), c.expected1) << c.name;
        EXPECT_EQ(idOf(sides.player2.castle), c.expected2) << c.name;
        EXPECT_TRUE(log.contains("[UnifiedGameController] Castles from host: P1=" + *c.p1 + ", P2=" + *c.p2));
    }
    const std::vector<Case> relics{{"both known", "relic_2", "relic_1", "relic_2", "relic_1"},
                                   {"an item", "item_0", "relic_1", "relic_0", "relic_1"}};
    for (const auto& c : relics) {
        auto config = localMatch();
        config.p1RelicId = c.p1;
        config.p2RelicId = c.p2;
        LogCapture log;
        const auto sides = select(pool, config);
        EXPECT_EQ(idOf(sides.player1.relic), c.expected1) << c.name;
        EXPECT_EQ(idOf(sides.player2.relic), c.expected2) << c.name;
        EXPECT_TRUE(log.contains("[UnifiedGameController] Relics from host: P1=" + *c.p1 + ", P2=" + *c.p2));
    }
}

// The fallback to the first card of a kind needs at least one card of that kind. Without any, both
// sides stay null and the selection still succeeds, because only a missing hero is an error.
TEST(MatchSideSelectionTest, HostIdsWithoutCastlesOrRelicsInThePoolGiveNone) {
    auto config = localMatch();
    config.p1CastleId = "castle_0";
    config.p2CastleId = "castle_1";
    config.p1RelicId = "relic_0";
    config.p2RelicId = "relic_1";
    LogCapture log;
    const auto sides = select({heroUnitCard("hero")}, config);
    EXPECT_FALSE(sides.player1.castle);
    EXPECT_FALSE(sides.player2.castle);
    EXPECT_FALSE(sides.player1.relic);
    EXPECT_FALSE(sides.player2.relic);
    EXPECT_TRUE(log.contains("[UnifiedGameController] WARNING: No castle cards found, using defaults"));
    EXPECT_TRUE(log.contains("[UnifiedGameController] No relic cards found in card pool"));
}

TEST(MatchSideSelectionTest, OnlyOneHostIdIsNoHostChoice) {
    auto config = localMatch();
    config.p1ChampionId = "hero_3";
    LogCapture log;
    select(fullPool(), config);
    // The same words end the log line of a host-given deck, so this one check covers champions,
    // castles, relics and decks together.
    EXPECT_FALSE(log.contains("from host"));
}

TEST(MatchSideSelectionTest, SelectionsGoToTheLocalAndOpposingSides) {
    const auto pool = fullPool();
    // The found iterator is dereferenced without a check, so the id must be one that is in the
    // pool.
    const auto byId = [&pool](const std::string& id) {
        return *std::find_if(pool.begin(), pool.end(), [&id](const CardModelPtr& card) { return card->id == id; });
    };
    const auto mine = SideCardSelection{byId("hero_1"), byId("castle_2"), std::nullopt, byId("relic_0")};
    const auto theirs = SideCardSelection{byId("hero_3"), byId("castle_0"), std::nullopt, byId("relic_2")};

    // The opposing selection comes before the person's own one, and the flag between them says
    // whether the person is player 1. With true, the last argument describes player 1; with false,
    // as in the second half, the same argument describes player 2.
    const auto onPlayer1 = select(pool, GameModeConfig::debugGameplay(nullptr, theirs, true, mine));
    EXPECT_EQ(idOf(onPlayer1.player1.champion), "hero_1");
    EXPECT_EQ(idOf(onPlayer1.player2.champion), "hero_3");
    EXPECT_EQ(idOf(onPlayer1.player1.castle), "castle_2");
    EXPECT_EQ(idOf(onPlayer1.player2.castle), "castle_0");
    EXPECT_EQ(idOf(onPlayer1.player1.relic), "relic_0");
    EXPECT_EQ(idOf(onPlayer1.player2.relic), "relic_2");

    // The person on player 2: the selection describes player 2's side, and the forced champion
    // replaces player 2's.
    auto onPlayer2Config = GameModeConfig::debugGameplay(nullptr, theirs, false, mine, {.championCardId = "hero_0"});
    LogCapture log;
    const auto onPlayer2 = select(pool, onPlayer2Config);
    EXPECT_EQ(idOf(onPlayer2.player1.champion), "hero_3");
    EXPECT_EQ(idOf(onPlayer2.player2.champion), "hero_0");
    EXPECT_EQ(idOf(onPlayer2.player1.castle), "castle_0");
    EXPECT_EQ(idOf(onPlayer2.player2.castle), "castle_2");
    EXPECT_TRUE(log.contains("[UnifiedGameController] Forced champion: hero_0 (hero_0)"));
    EXPECT_TRUE(log.contains("[UnifiedGameController] P2 Champion: hero_0 (hero_0)"));
}

TEST(MatchSideSelectionTest, ASideWithoutASelectionTakesAnUnselectedCard) {
    const auto pool = fullPool();
    // The opposing side's cards are drawn at random, so a single seed could avoid the selected
    // hero by luck. Twenty seeds make it likely that a selection which forgot to leave that card
    // out is noticed.
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        // These are hero_0 and castle_0, given as the person's champion and castle on player 1.
        auto config = GameModeConfig::debugGameplay(nullptr, {}, true, {pool[0], pool[4]});
        const auto sides = select(pool, config, seed);
        EXPECT_EQ(sides.player1.champion, pool[0]);
        EXPECT_NE(sides.player2.champion, pool[0]) << "seed " << seed;
        EXPECT_TRUE(sides.player2.champion->stats->isHeroUnit);
        EXPECT_EQ(sides.player1.castle, pool[4]);
        EXPECT_NE(sides.player2.castle, pool[4]) << "seed " << seed;
    }
}

TEST(MatchSideSelectionTest, AMissingForcedChampionWarnsAndChangesNothing) {
    const auto pool = fullPool();
    auto forced = localMatch();
    forced.championCardId = "x";
    LogCapture log;
    // Both runs use seed 3 and the same pool, so equal champions show that the failed lookup
    // neither replaced a champion nor took an extra draw ahead of the champion shuffle.
    const auto withForced = select(pool, forced, 3);
    const auto without = select(pool, localMatch(), 3);
    EXPECT_TRUE(log.contains("[UnifiedGameController] WARNING: championCardId \"x\" not found in card pool"));
    EXPECT_EQ(withForced.player1.champion, without.player1.champion);
    EXPECT_EQ(withForced.player2.champion, without.player2.champion);
}

TEST(MatchSideSelectionTest, SingleTileMatchesPreferOneCellHeroes) {
    const auto big = heroUnitCard("big", 2, 2);
    const auto wide = heroUnitCard("wide", 2, 1);
    const auto small = heroUnitCard("small");
    auto config = GameModeConfig::storyMode("x", nullptr, true, false);

    // Narrowing leaves a single candidate, and both sides get it: the preference for one cell
    // outweighs having two different champions. The 2 by 1 hero is left out as well as the 2 by 2
    // one.
    const auto withSmall = select({big, small, wide}, config);
    EXPECT_EQ(withSmall.player1.champion, small);
    EXPECT_EQ(withSmall.player2.champion, small);

    // No one-cell hero: the whole hero pool serves.
    for (uint32_t seed = 1; seed <= 10; ++seed) {
        const auto withoutSmall = select({big, wide}, config, seed);
        EXPECT_TRUE(withoutSmall.player1.champion == big || withoutSmall.player1.champion == wide);
        EXPECT_NE(withoutSmall.player1.champion, withoutSmall.player2.champion);
    }
}

TEST(MatchSideSelectionTest, ScenarioExclusionsNarrowHeroesOnlyWhenSomeRemainButAlwaysTheDeck) {
    const auto heroA = heroUnitCard("hero_a");
    const auto heroB = heroUnitCard("hero_b");
    const auto pool = joined({{heroA, heroB}, manyOf(10, "unit_", sideUnitCard)});
    const auto scenarioExcluding = [](std::vector<std::string> ids) {
        ScenarioDefinition scenario;
        scenario.name = "s";
        scenario.randomDeckExclude = std::move(ids);
        return GameModeConfig::scenarioBattle(nullptr, std::make_shared<const ScenarioDefinition>(scenario));
    };

    // Excluding hero_a leaves hero_b as the only candidate, so it serves both sides.
    const auto oneExcluded = select(pool, scenarioExcluding({"hero_a", "unit_0"}));
    EXPECT_EQ(oneExcluded.player1.champion, heroB);
    EXPECT_EQ(oneExcluded.player2.champion, heroB);

    // Excluding both heroes would leave no champion, so the exclusion is dropped for heroes and
    // the two sides get different ones. It still holds for the decks, which must contain neither
    // unit_0 nor unit_1.
    const auto allExcluded = select(pool, scenarioExcluding({"hero_a", "hero_b", "unit_0", "unit_1"}));
    EXPECT_NE(allExcluded.player1.champion, allExcluded.player2.champion);
    for (const auto& deck : {allExcluded.player1.deck, allExcluded.player2.deck, oneExcluded.player1.deck}) {
        // The loop below would pass on an empty deck without checking a card, so the deck must be
        // shown to hold some first.
        ASSERT_FALSE(deck.empty());
        for (const auto& card : deck) {
            EXPECT_NE(card->id, "unit_0");
            EXPECT_NE(card->id, "hero_a");
            EXPECT_NE(card->id, "hero_b");
        }
    }
    for (const auto& card : allExcluded.player1.deck) {
        EXPECT_NE(card->id, "unit_1");
    }
}

TEST(MatchSideSelectionTest, NoCastleSkipsCastlesAndAPoolWithoutCastlesIgnoresSelectedOnes) {
    const auto pool =
        joined({{heroUnitCard("hero")},
                manyOf(2, "castle_", [](const std::string& id) -> CardModelPtr { return castleUnitCard(id); })});
    auto noCastle = GameModeConfig::scenarioBattle(nullptr, std::make_shared<const ScenarioDefinition>([] {
                                                       ScenarioDefinition scenario;
                                                       scenario.noCastle = true;
                                                       return scenario;
                                                   }()));
    {
        LogCapture log;
        const auto sides = select(pool, noCastle);
        EXPECT_FALSE(sides.player1.castle);
        EXPECT_FALSE(sides.player2.castle);
        EXPECT_TRUE(log.contains("[UnifiedGameController] No-castle battle: skipping castle selection"));
        // The skip message itself has no "Castle:" in it, so this fails only if a side's chosen
        // castle is logged.
        EXPECT_FALSE(log.contains("Castle:"));
    }
    {
        // This castle is selected for both sides but is not in the pool. With no castle in the
        // pool at all, even an explicit selection is ignored and both sides stay null.
        const auto keep = castleUnitCard("keep");
        auto selected = GameModeConfig::debugGameplay(nullptr, {nullptr, keep}, true, {nullptr, keep});
        LogCapture log;
        const auto sides = select({heroUnitCard("hero")}, selected);
        EXPECT_FALSE(sides.player1.castle);
        EXPECT_FALSE(sides.player2.castle);
        EXPECT_TRUE(log.contains("[UnifiedGameController] WARNING: No castle cards found, using defaults"));
    }
    {
        LogCapture log;
        const auto sides = select(pool, localMatch());
        EXPECT_TRUE(sides.player1.castle && sides.player2.castle);
        EXPECT_NE(sides.player1.castle, sides.player2.castle);
        EXPECT_TRUE(log.contains("[UnifiedGameController] P1 Castle: " + sides.player1.castle->name + " (" +
                                 sides.player1.castle->id + ")"));
    }
}

TEST(MatchSideSelectionTest, DecksComeFromTheHostTheSelectionOrTheBuilder) {
    const auto pool = fullPool();
    {
        // Ids are looked up in order, an unknown one is dropped and a repeat is kept, so the four
        // ids give spell_1, unit_3, spell_1. An empty host list is still a host choice and gives
        // player 2 an empty deck; it is not replaced by a random one.
        auto config = GameModeConfig::lanClient("b", "a").copyWith(
            {.p1DeckCardIds = std::vector<std::string>{"spell_1", "gone", "unit_3", "spell_1"},
             .p2DeckCardIds = std::vector<std::string>{}});
        LogCapture log;
        const auto sides = select(pool, config);
        EXPECT_EQ(deckIdsOf(sides.player1.deck), (std::vector<std::string>{"spell_1", "unit_3", "spell_1"}));
        EXPECT_TRUE(sides.player2.deck.empty());
        EXPECT_TRUE(log.contains("[UnifiedGameController] P1 deck: 3 cards (from host)"));
        EXPECT_TRUE(log.contains("[UnifiedGameController] P2 deck: 0 cards (from host)"));
        EXPECT_FALSE(log.contains("[DeckBuilder]"));
    }
    {
        // Indices 10 and 11 are relic_3 and relic_4, a kind the random builder leaves out. The
        // saved deck comes back unchanged at two cards, so it is neither filtered by kind nor
        // padded to sixty.
        const std::vector<CardModelPtr> saved{pool[10], pool[11]};
        // The person on player 2 with a saved deck; an empty saved list counts as none.
        auto config = GameModeConfig::debugGameplay(nullptr, {nullptr, nullptr, std::vector<CardModelPtr>{}}, false,
                                                    {nullptr, nullptr, saved});
        LogCapture log;
        const auto sides = select(pool, config);
        EXPECT_EQ(sides.player2.deck, saved);
        EXPECT_GE(sides.player1.deck.size(), 60u);
        EXPECT_TRUE(log.contains("[UnifiedGameController] Local deck: 2 cards (saved)"));
        EXPECT_TRUE(log.contains("[UnifiedGameController] Opponent deck: " + std::to_string(sides.player1.deck.size()) +
                                 " cards (random)"));
    }
}

// The generator is drawn by the champion, castle and relic shuffles and then the local and the
// opposing random deck, in that order and by nothing else.
TEST(MatchSideSelectionTest, DrawsTheChoiceGeneratorInItsFixedOrder) {
    const auto pool = fullPool();
    // The filtered lists keep the pool's order. A shuffle's result depends on the order and length
    // it starts from, so these lists must match the ones the selection shuffles, which is why
    // token heroes are left out here too.
    const auto kind = [&pool](auto keep) {
        std::vector<CardModelPtr> cards;
        std::copy_if(pool.begin(), pool.end(), std::back_inserter(cards), keep);
        return cards;
    };
    const auto allHeroes =
        kind([](const CardModelPtr& c) { return c->stats && c->stats->isHeroUnit && !c->isToken(); });
    const auto allCastles = kind([](const CardModelPtr& c) { return c->stats && c->stats->is_castle; });
    const auto allRelics = kind([](const CardModelPtr& c) { return c->isRelic(); });

    for (uint32_t seed : {1u, 42u, 9001u}) {
        // Shuffling works in place, so every seed starts again from unshuffled copies.
        auto heroes = allHeroes;
        auto castles = allCastles;
        auto relics = allRelics;
        // One generator runs through all five steps, and each step starts where the last one
        // stopped. Swapping two steps or adding a draw to the selection changes everything after
        // it, and the comparisons below then fail.
        SeededRandom replay(seed);
        replay.shuffle(heroes);
        replay.shuffle(castles);
        replay.shuffle(relics);
        const auto localDeck = RandomDeckBuilder::buildDeck(pool, replay);
        const auto opposingDeck = RandomDeckBuilder::buildDeck(pool, replay);

        // The person on player 2, so that the local side's deck is player 2's.
        const auto sides = select(pool, GameModeConfig::debugGameplay(nullptr, {}, false, {}), seed);
        EXPECT_EQ(idOf(sides.player1.champion), idOf(heroes[0])) << "seed " << seed;
        EXPECT_EQ(idOf(sides.player2.champion), idOf(heroes[1]));
        EXPECT_EQ(idOf(sides.player1.castle), idOf(castles[0]));
        EXPECT_EQ(idOf(sides.player2.castle), idOf(castles[1]));
        EXPECT_EQ(idOf(sides.player1.relic), idOf(relics[0]));
        EXPECT_EQ(idOf(sides.player2.relic), idOf(relics[1]));
        // The local deck is built first whichever player the person is. With the person on player
        // 2, the first deck belongs to player 2 and the second to player 1.
        EXPECT_EQ(deckIdsOf(sides.player2.deck), deckIdsOf(localDeck));
        EXPECT_EQ(deckIdsOf(sides.player1.deck), deckIdsOf(opposingDeck));
    }
}

TEST(MatchSideSelectionTest, TheSameSeedMakesTheSameChoices) {
    const auto pool = fullPool();
    for (const auto& config : {localMatch(), GameModeConfig::debugGameplay(nullptr, {}, true, {pool[1]}),
                               GameModeConfig::aiVsAi(false, nullptr, nullptr, 1.0)}) {
        // Both runs must share one pool, because the champions, castles, relics and decks are
        // compared by pointer; a second fullPool would hold equal cards in different objects.
        const auto first = select(pool, config, 1234);
        const auto second = select(pool, config, 1234);
        EXPECT_EQ(first.player1.champion, second.player1.champion);
        EXPECT_EQ(first.player2.champion, second.player2.champion);
        EXPECT_EQ(first.player1.castle, second.player1.castle);
        EXPECT_EQ(first.player2.castle, second.player2.castle);
        EXPECT_EQ(first.player1.relic, second.player1.relic);
        EXPECT_EQ(first.player2.relic, second.player2.relic);
        EXPECT_EQ(first.player1.deck, second.player1.deck);
        EXPECT_EQ(first.player2.deck, second.player2.deck);
    }
}

TEST(RandomDeckBuilderTest, SizesFavourSixtyWithinSixtyToAHundred) {
    struct Case {
        double roll;
        int64_t size;
    };
    // The listed sizes fit 60 plus 40 times the cube of the roll, rounded. A roll of 0.5 gives
    // 0.125, which adds 5 for 65; 0.9 gives 0.729, which adds 29 for 89. Half of all even rolls
    // therefore stay within 60 to 65.
    for (const auto& c : std::vector<Case>{{0.0, 60}, {0.2, 60}, {0.5, 65}, {0.75, 77}, {0.9, 89}, {0.999999, 100}}) {
        EXPECT_EQ(RandomDeckBuilder::deckSizeForRoll(c.roll), c.size) << c.roll;
    }
    SeededRandom random(5);
    for (int i = 0; i < 200; ++i) {
        const auto size = RandomDeckBuilder::generateBiasedDeckSize(random);
        EXPECT_GE(size, 60);
        EXPECT_LE(size, 100);
    }
}

TEST(RandomDeckBuilderTest, TargetsShareTheSizeWithHalvesRoundedUp) {
    using Targets = RandomDeckBuilder::Targets;
    struct Case {
        int64_t size;
        Targets targets;
    };
    // The targets are units, spells, items and sockets. The first three are 60, 25 and 5 percent
    // of the size, each rounded, and sockets take what is left so that the sum is exact. For 70
    // that is 42, 17.5 rounded to 18, and 3.5 rounded to 4, which leaves 6 sockets rather than a
    // tenth of 70.
    for (const auto& c : std::vector<Case>{{65, {39, 16, 3, 7}},
                                           {60, {36, 15, 3, 6}},
                                           // 15.5 spells and 3.1 items.
                                           {62, {37, 16, 3, 6}},
                                           // 3.5 items.
                                           {70, {42, 18, 4, 6}},
                                           {100, {60, 25, 5, 10}}}) {
        EXPECT_EQ(RandomDeckBuilder::targetsForSize(c.size), c.targets) << c.size;
    }
}

// The kinds a deck is made of, with the copies of each card.
struct DeckCensus {
    std::map<std::string, int> copies;
    int units = 0, spells = 0, items = 0, sockets = 0, other = 0;
};

DeckCensus census(const std::vector<CardModelPtr>& deck) {
    DeckCensus result;
    for (const auto& card : deck) {
        ++result.copies[card->id];
        if (card->isUnit()) {
            ++result.units;
        } else if (card->type == "spell") {
            ++result.spells;
        } else if (card->isItem()) {
            ++result.items;
        } else if (card->isSocket()) {
            ++result.sockets;
        } else {
            // Traps, relics and any unknown kind land here, so a count of zero shows that a deck
            // holds only the four wanted kinds.
            ++result.other;
        }
    }
    return result;
}

// The largest size, 100, needs 60 units, 25 spells, 5 items and 10 sockets. Within the copy limits
// the pool can give 60, 28, 9 and 12, so no target falls short and no padding blurs the counts.
TEST(RandomDeckBuilderTest, FillsEachKindToItsTargetWithLimitedCopies) {
    // Enough of every kind that each target is met; three kill items come before the rest.
    const auto pool = joined(
        {fullPool(),
         {itemCard("kill_0", true), itemCard("kill_1", true), itemCard("kill_2", true), itemCard("kill_3", true)}});
    for (uint32_t seed : {2u, 77u, 31337u}) {
        SeededRandom random(seed);
        LogCapture log;
        const auto deck = RandomDeckBuilder::buildDeck(pool, random);
        const auto c = census(deck);
        ASSERT_EQ(log.lines().size(), 1u);
        const std::string& line = log.lines()[0];
        // Size and targets are worked out from the finished deck, and the log line must then show
        // that same number as both the length and the target. A deck that missed its drawn target
        // would print two different numbers and fail.
        const auto size = static_cast<int64_t>(deck.size());
        const auto targets = RandomDeckBuilder::targetsForSize(size);
        EXPECT_EQ(line, "[DeckBuilder] Built deck with " + std::to_string(size) +
                            " cards (target: " + std::to_string(size) + ", units: " + std::to_string(c.units) +
                            ", spells: " + std::to_string(c.spells) + ", items: " + std::to_string(c.items) +
                            ", sockets: " + std::to_string(c.sockets) + ")");
        EXPECT_EQ(c.units, targets.units);
        EXPECT_EQ(c.spells, targets.spells);
        EXPECT_EQ(c.items, targets.items);
        EXPECT_EQ(c.sockets, targets.sockets);
        EXPECT_EQ(c.other, 0);
        for (const auto& card : deck) {
            EXPECT_FALSE(card->isToken() || card->isRelic() || card->isTrap()) << card->id;
            EXPECT_FALSE(card->stats && (card->stats->isHeroUnit || card->stats->is_castle)) << card->id;
            // Units may appear three times, items once, and spells and sockets twice.
            const int most = card->isUnit() ? 3 : card->isItem() ? 1 : 2;
            EXPECT_LE(c.copies.at(card->id), most) << card->id;
        }
        // At most five items, and the four kill items come first.
        int killItems = 0;
        for (const auto& [id, count] : c.copies) {
            killItems += id.starts_with("kill_") ? count : 0;
        }
        // The item target runs from 3 at size 60 to 5 at size 100. With a target of 3 every item
        // is a kill item; with 5 all four are in and one plain item fills the last place.
        EXPECT_EQ(killItems, std::min<int64_t>(4, targets.items));
    }
}

TEST(RandomDeckBuilderTest, AShortPoolIsPaddedToSixtyWithUnits) {
    const auto pool =
        std::vector<CardModelPtr>{sideUnitCard("u0"), sideUnitCard("u1"), spellCard("s0"), heroUnitCard("h")};
    SeededRandom random(11);
    const auto deck = RandomDeckBuilder::buildDeck(pool, random);
    const auto c = census(deck);
    EXPECT_EQ(deck.size(), 60u);
    EXPECT_EQ(c.spells, 2);
    // Within the copy limits the pool gives only 2 spells and 6 units. The other 52 cards are
    // further copies of the two units, so padding goes past the limit of three, while spells keep
    // theirs and the hero stays out.
    EXPECT_EQ(c.units, 58);
    EXPECT_FALSE(c.copies.contains("h"));

    // Without units nothing pads the deck.
    SeededRandom again(11);
    const auto spellsOnly = RandomDeckBuilder::buildDeck({spellCard("s0"), spellCard("s1"), trapCard("t")}, again);
    // Two spells at two copies each make four cards. The trap is not used, and the deck is left
    // short instead of repeating spells.
    EXPECT_EQ(deckIdsOf(spellsOnly).size(), 4u);
    SeededRandom empty(11);
    // An empty pool is valid input and ends in an empty deck.
    EXPECT_TRUE(RandomDeckBuilder::buildDeck({}, empty).empty());
}

} // namespace
} // namespace zd
