/*
 * Checks the rules that a story battle adds to a normal game, mostly as tables run against free
 * functions. They cover when input is blocked, who won, how flow is limited, and how the
 * opponent's deck, the forced starting hand and the vitals left after a battle are worked out. The
 * deck tests build on one another: a deck is filtered to plain units, cycled up to sixty cards and
 * then shuffled with the match's own generator, so the order of those steps and the number of
 * random draws both matter.
 */
#include "game/story/story_battle_rules.h"

#include "game/core/models/player_state.h"
#include "game/core/models/unit_on_board.h"
#include "game/game_state.h"
#include "game/story/story_controller.h"
#include "game/test_board.h"
#include "platform/log.h"
#include "platform/random.h"
#include "support/test_cards.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zd {
namespace {

using test::namedCard;
using test::plainCard;

TEST(StoryBattleRulesTest, TheInputRuleTakesTheFirstMatchingCase) {
    struct Case {
        const char* name;
        StoryInputFacts facts;
        bool blocked;
    };
    // The facts stand in the order in which the rule asks them: placement, a beat waiting for an
    // action, the lock, a pausing sequence, a line on show. The first two free the input even with
    // everything after them true. The last two block only together.
    const std::vector<Case> cases = {
        {"nothing holds", {}, false},
        {"placement is free even under the lock", {true, false, true, true, true}, false},
        {"a beat that waits for an action is free", {false, true, true, true, true}, false},
        {"the lock blocks", {false, false, true, false, false}, true},
        {"a pausing sequence blocks while its line shows", {false, false, false, true, true}, true},
        {"and not between its lines", {false, false, false, true, false}, false},
        {"a line outside a pausing sequence blocks nothing", {false, false, false, false, true}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isStoryInputBlocked(c.facts), c.blocked) << c.name;
    }

    // Placement counts only while the setup runs.
    StoryController story;
    EXPECT_TRUE(storyInputFacts(GamePhase::setup, SetupSubPhase::placeCastle, story).placingChampionOrCastle);
    EXPECT_FALSE(storyInputFacts(GamePhase::setup, SetupSubPhase::briefing, story).placingChampionOrCastle);
    // The sub-phase still says placeChampion, but outside the setup phase it must be ignored.
    EXPECT_FALSE(storyInputFacts(GamePhase::mainPhase, SetupSubPhase::placeChampion, story).placingChampionOrCastle);
    story.isBattleBeatActive = true;
    story.isWaitingForInput = true;
    // With both flags set on the controller the input is blocked in the main phase, and no
    // sub-phase is needed to decide it.
    EXPECT_TRUE(isStoryInputBlocked(storyInputFacts(GamePhase::mainPhase, std::nullopt, story)));
}

// The hit points are set after construction so that a row can give 0 or a negative number. The
// units are handed straight to a side, so sharing one position does no harm.
std::shared_ptr<UnitOnBoard> storyRulesUnit(const std::string& id, Player owner, int64_t hp) {
    auto unit = std::make_shared<UnitOnBoard>(plainCard(id), id + "#1", owner, Position(0, 0));
    unit->currentHp = hp;
    return unit;
}

TEST(StoryBattleRulesTest, TheEndRuleReadsAForcedResultFirstThenTheFallenSides) {
    struct Case {
        const char* name;
        GamePhase phase;
        // An empty number means that the row sets no such unit, which is not the same as a unit
        // with 0 hit points.
        std::optional<int64_t> p1Champion, p1Castle, p2Champion, p2Castle;
        std::optional<bool> forced;
        std::optional<bool> outcome;
    };
    // An empty outcome means the battle is not over, true that player 1 won. Only the gameOver
    // phase gives a result, so a champion at 0 in the main phase does not end it. Hit points of 0
    // or below count as fallen, as -3 does. Winning takes player 2 fallen and player 1 standing:
    // both fallen, or nobody, is a loss. A forced result overrides all of this, but it too waits
    // for gameOver.
    const std::vector<Case> cases = {
        {"still running", GamePhase::mainPhase, 5, 20, 0, 20, std::nullopt, std::nullopt},
        {"player 2's castle down, player 1 standing", GamePhase::gameOver, 5, 20, 8, 0, std::nullopt, true},
        {"player 2's champion down", GamePhase::gameOver, 5, std::nullopt, 0, std::nullopt, std::nullopt, true},
        {"both fallen", GamePhase::gameOver, 0, 20, 0, 20, std::nullopt, false},
        {"player 1's castle down", GamePhase::gameOver, 5, -3, 8, 20, std::nullopt, false},
        {"nobody fallen", GamePhase::gameOver, 5, 20, 8, 20, std::nullopt, false},
        {"won by the story with everyone standing", GamePhase::gameOver, 5, 20, 8, 20, true, true},
        {"lost by the story though player 2 fell", GamePhase::gameOver, 5, 20, 0, 20, false, false},
        {"a forced result waits for the game's end", GamePhase::mainPhase, 5, 20, 8, 20, true, std::nullopt},
    };
    for (const Case& c : cases) {
        // Each row gets its own board, so units set by an earlier row cannot decide a later one.
        auto game = test::openBoard(5);
        game->phase = c.phase;
        if (c.p1Champion)
            game->player1.championUnit = storyRulesUnit("a", Player::player1, *c.p1Champion);
        if (c.p1Castle)
            game->player1.castleUnit = storyRulesUnit("b", Player::player1, *c.p1Castle);
        if (c.p2Champion)
            game->player2.championUnit = storyRulesUnit("c", Player::player2, *c.p2Champion);
        if (c.p2Castle)
            game->player2.castleUnit = storyRulesUnit("d", Player::player2, *c.p2Castle);
        EXPECT_EQ(storyBattleOutcome(*game, c.forced), c.outcome) << c.name;
    }
}

TEST(StoryBattleRulesTest, TheCapComesFirstSoAFloorAboveItWins) {
    struct Case {
        const char* name;
        int64_t current, max;
        std::optional<int64_t> floor, cap;
        int64_t wantCurrent, wantMax;
    };
    // The cap sets the maximum outright, up or down, and pulls the current flow down to it; the
    // floor then lifts both where they are lower. In the first row 2 of 4 becomes 2 of 3 under the
    // cap, and the floor makes it 5 of 5. In the other order the cap would win and leave 3 of 3.
    const std::vector<Case> cases = {
        {"floor 5 over cap 3", 2, 4, 5, 3, 5, 5},
        {"cap 3 raises a maximum of 2", 2, 2, std::nullopt, 3, 2, 3},
        {"cap 3 lowers a current 4", 4, 10, std::nullopt, 3, 3, 3},
        {"a floor alone lifts both", 1, 2, 4, std::nullopt, 4, 4},
        {"a floor below leaves them", 6, 8, 4, std::nullopt, 6, 8},
        {"neither", 6, 8, std::nullopt, std::nullopt, 6, 8},
    };
    for (const Case& c : cases) {
        PlayerState side(plainCard("champion"), {}, Player::player1, "One");
        side.currentFlow = c.current;
        side.maxFlow = c.max;
        applyFlowFloorAndCap(side, c.floor, c.cap);
        EXPECT_EQ(side.currentFlow, c.wantCurrent) << c.name;
        EXPECT_EQ(side.maxFlow, c.wantMax) << c.name;
    }
    // For each player an absent first number prints as null and an absent second one as nat.
    EXPECT_EQ(storyFlowText(5, 3, 2, std::nullopt), "P1=5/3, P2=2/nat");
    EXPECT_EQ(storyFlowText(std::nullopt, std::nullopt, 10, 10), "P1=null/nat, P2=10/10");
}

// Compares cards by id, which gives readable failures; the checks that need the very same card
// object compare pointers instead.
std::vector<std::string> storyRulesIds(const std::vector<CardModelPtr>& cards) {
    std::vector<std::string> ids;
    for (const CardModelPtr& card : cards) {
        ids.push_back(card->id);
    }
    return ids;
}

TEST(StoryBattleRulesTest, OnlyPlainPlaceableUnitsStayInTheDeck) {
    const auto costOf = [](const char* type) {
        CastCost cost;
        cost.type = type;
        return cost;
    };
    auto costed = plainCard("costed");
    // CardModelPtr gives read-only access, so the cast is needed to alter the card after it has
    // been built.
    std::const_pointer_cast<CardModel>(costed)->cast_cost = costOf("sacrifice_units");
    auto freeCost = std::const_pointer_cast<CardModel>(plainCard("free_cost"));
    // A cost of type none counts as no cost, so this card must stay.
    freeCost->cast_cost = costOf("none");
    auto terrain = std::const_pointer_cast<CardModel>(plainCard("terrain"));
    terrain->stats->placementTerrain = std::vector<std::string>{"water"};
    auto emptyTerrain = std::const_pointer_cast<CardModel>(plainCard("empty_terrain"));
    // An empty list is no restriction, unlike the list naming water above.
    emptyTerrain->stats->placementTerrain = std::vector<std::string>{};
    const auto wide = test::movingUnitCard("wide", 2, 1);
    struct Case {
        CardModelPtr card;
        bool kept;
        bool keptSingleTile;
    };
    // A cast cost or a required terrain rules a unit out in both modes. The wide unit is the one
    // row where the modes differ: it is dropped only when single-tile units are asked for.
    const std::vector<Case> cases = {
        {plainCard("plain"), true, true},
        {namedCard("spell"), false, false},
        {costed, false, false},
        {freeCost, true, true},
        {terrain, false, false},
        {emptyTerrain, true, true},
        {wide, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isPlainPlaceableUnit(*c.card, false), c.kept) << c.card->id;
        EXPECT_EQ(isPlainPlaceableUnit(*c.card, true), c.keptSingleTile) << c.card->id << " single tile";
    }
}

TEST(StoryBattleRulesTest, AShortDeckIsCycledToSixtyInItsOrder) {
    const std::vector<CardModelPtr> units = test::namedCards(25, "u", "unit");
    const std::vector<CardModelPtr> cycled = cycledDeck(units);
    // This must stop the test on failure, since the loop below indexes up to 59.
    ASSERT_EQ(cycled.size(), 60u);
    for (std::size_t i = 0; i < 60; ++i) {
        // Twenty-five cards go round twice and then ten more are taken, so the first ten appear
        // three times. The pointers are equal: the deck repeats the same card objects.
        EXPECT_EQ(cycled[i], units[i % 25]) << i;
    }
    // With nothing to repeat the result has to stay empty, as no amount of cycling reaches sixty.
    EXPECT_TRUE(cycledDeck({}).empty());
    const std::vector<CardModelPtr> full = test::namedCards(61, "f", "unit");
    // Sixty is a minimum and not a limit, so a deck of 61 is returned whole and in order.
    EXPECT_EQ(cycledDeck(full), full);
}

TEST(StoryBattleRulesTest, TheForcedHandFiltersAndRefillsTheDeckShuffledByTheMatchGenerator) {
    // Two cards share the id knight, so the test can tell which of them is picked.
    const std::vector<CardModelPtr> pool = {plainCard("knight"), namedCard("bolt"), plainCard("knight"),
                                            plainCard("archer")};
    const auto sideWith = [](std::vector<CardModelPtr> deck) {
        PlayerState side(plainCard("champion"), deck, Player::player1, "One");
        // The dealt card marks the hand, which shows later whether it was replaced or left alone.
        side.hand = {namedCard("dealt")};
        return side;
    };
    std::vector<CardModelPtr> deck = test::namedCards(25, "u", "unit");
    // These cards have to pass the deck filter, so they are given stats; the two spells added
    // below are not, and they are the two removed.
    for (CardModelPtr& card : deck) {
        std::const_pointer_cast<CardModel>(card)->stats = CardStats{};
    }
    std::vector<CardModelPtr> withSpells = deck;
    withSpells.push_back(namedCard("spell_a"));
    withSpells.push_back(namedCard("spell_b"));

    LogCapture log;
    PlayerState side = sideWith(withSpells);
    SeededRandom random(7);
    applyForcedStartingHand({"knight", "missing", "bolt"}, side, false, pool, random);
    // The hand follows the order of the request and skips the unknown id. The bolt is allowed here
    // although the same kind of card is filtered out of the deck.
    EXPECT_EQ(storyRulesIds(side.hand), (std::vector<std::string>{"knight", "bolt"}));
    EXPECT_EQ(side.hand[0], pool[0]) << "the first card of the id";
    EXPECT_TRUE(log.contains("[StoryGameplay] WARNING: forceStartingHand card not found: missing"));
    EXPECT_TRUE(log.contains("[StoryGameplay] Forced starting hand: knight, bolt"));
    EXPECT_TRUE(log.contains("[StoryGameplay] Removed 2 non-unit cards from deck (25 remaining)"));
    EXPECT_TRUE(log.contains("[StoryGameplay] Backfilled deck to 60 cards"));
    // The same cards as the cycle, in the order the match generator's shuffle gives.
    std::vector<CardModelPtr> expected = cycledDeck(deck);
    // A second generator with the same seed gives the same order only if nothing was drawn from
    // the first one before the shuffle. An extra draw in applyForcedStartingHand would break the
    // comparison below.
    SeededRandom same(7);
    same.shuffle(expected);
    EXPECT_EQ(side.deck, expected);
    EXPECT_NE(side.deck, cycledDeck(deck)) << "shuffled";

    // All ids missing: the dealt hand stays, the deck is still filtered and refilled.
    PlayerState unmatched = sideWith(withSpells);
    applyForcedStartingHand({"nobody"}, unmatched, false, pool, random);
    EXPECT_EQ(storyRulesIds(unmatched.hand), std::vector<std::string>{"dealt"});
    EXPECT_EQ(unmatched.deck.size(), 60u);

    // An empty deck stays empty; sixty or more is not shuffled.
    PlayerState spellsOnly = sideWith({namedCard("s1"), namedCard("s2")});
    // The filter takes out both spells, which leaves nothing to cycle, so the deck ends up empty
    // and not at sixty.
    applyForcedStartingHand({"knight"}, spellsOnly, false, pool, random);
    EXPECT_TRUE(spellsOnly.deck.empty());
    std::vector<CardModelPtr> sixty = cycledDeck(deck);
    PlayerState full = sideWith(sixty);
    // The generator belongs to the match, so a needless draw would change every later random
    // result of a battle replayed from the same seed.
    const uint64_t draws = random.drawCount();
    applyForcedStartingHand({"knight"}, full, false, pool, random);
    EXPECT_EQ(full.deck, sixty);
    EXPECT_EQ(random.drawCount(), draws) << "nothing drawn from the match generator";
}

TEST(StoryBattleRulesTest, TheStoryAiDeckIsResolvedFromTheCatalogAndThePool) {
    AiDeck deck;
    deck.id = "grave";
    deck.champion = "warden";
    deck.castle = "crypt";
    deck.relic = "lost_relic";
    // The phantom is not in the pool, and neither are the castle and the relic, so the one deck
    // covers both found and unfound cards.
    deck.cards.set("ghoul", 3);
    deck.cards.set("phantom", 2);
    deck.cards.set("ghost", 1);
    InsertionOrderedMap<AiDeck> catalog;
    catalog.set("grave", deck);
    auto warden = std::const_pointer_cast<CardModel>(plainCard("warden"));
    // The name differs from the id so that the log line checked at the end shows which of the two
    // is printed.
    warden->name = "Grave Warden";
    const std::vector<CardModelPtr> pool = {warden, plainCard("ghoul"), plainCard("ghost")};

    LogCapture log;
    // No id, an empty id and an unknown id all give no deck, which the warning describes as a
    // random opponent deck being used.
    EXPECT_FALSE(resolveStoryAiDeck(std::nullopt, catalog, pool).has_value());
    EXPECT_FALSE(resolveStoryAiDeck(std::string(), catalog, pool).has_value());
    EXPECT_FALSE(resolveStoryAiDeck(std::string("unknown"), catalog, pool).has_value());
    EXPECT_TRUE(log.contains(
        "[StoryGameplay] WARNING: aiDeckId \"unknown\" not found in assets/ai_decks/ — using a random opponent deck"));

    const std::optional<StoryAiDeckCards> resolved = resolveStoryAiDeck(std::string("grave"), catalog, pool);
    ASSERT_TRUE(resolved.has_value());
    // Three ghouls and one ghost make four cards. The two phantoms are skipped with a warning and
    // do not cause the whole deck to be refused.
    EXPECT_EQ(storyRulesIds(resolved->cards), (std::vector<std::string>{"ghoul", "ghoul", "ghoul", "ghost"}));
    EXPECT_EQ(resolved->champion, pool[0]);
    // A castle or relic that is not in the pool stays null, and the summary line then shows the
    // castle's id where a name would stand.
    EXPECT_EQ(resolved->castle, nullptr);
    EXPECT_EQ(resolved->relic, nullptr);
    EXPECT_TRUE(log.contains("[StoryGameplay] WARNING: AI deck \"grave\" card \"phantom\" not found"));
    EXPECT_TRUE(
        log.contains("[StoryGameplay] AI deck \"grave\" resolved: champion=Grave Warden, castle=crypt, 4 cards"));
}

TEST(StoryBattleRulesTest, BehaviourLabelsAndTheVitalsABattleLeaves) {
    EXPECT_EQ(behaviorOverrideLabel("reckless_rush"), "Reckless Rush");
    EXPECT_EQ(behaviorOverrideLabel("defensive_turtle"), "Defensive Turtle");
    // A text that is not recognised is labelled None rather than shown as it is.
    EXPECT_EQ(behaviorOverrideLabel("Aggressive"), "None");

    struct Case {
        int64_t hp, mana;
        bool keepHp, keepMana, victory;
        int64_t wantHp, wantMana;
    };
    // A lost battle refills what it carried, whatever the champion ended at.
    const std::vector<Case> cases = {
        {0, 3, true, true, true, 1, 3},    {-5, 0, true, false, true, 1, 7},   {35, 40, true, true, true, 20, 10},
        {12, -2, false, true, true, 9, 0}, {12, 4, false, false, true, 9, 7},  {0, 0, true, true, false, 20, 10},
        {3, 1, true, false, false, 20, 7}, {12, 4, false, false, false, 9, 7},
    };
    for (const Case& c : cases) {
        PlayerVitals vitals;
        // The starting 9 and 7 differ from the maxima and from the battle's own numbers, so an
        // untouched value cannot be mistaken for a refilled or a copied one.
        vitals.hp = 9;
        vitals.mana = 7;
        writeBattleVitals(vitals, c.hp, c.mana, c.keepHp, c.keepMana, c.victory);
        EXPECT_EQ(vitals.hp, c.wantHp) << c.hp;
        EXPECT_EQ(vitals.mana, c.wantMana) << c.mana;
    }
}

} // namespace
} // namespace zd
