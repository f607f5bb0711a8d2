/*
 * Drives a GameManager through the stages of a match and checks the state it leaves behind:
 * dealing, mulligan, setup, the start of play and the end of the game. A test sets what must be
 * known early (seed, overlays, side player, options), initialises the match, then calls
 * endMulliganPhase, the placement calls or checkGameOver and reads manager.gameState. Phases run
 * from mulligan through setup to drawPhase, and setup passes by itself when the engine places both
 * sides. Randomness comes from one generator that the manager and the state share, so a seed fixes
 * the whole deal.
 */
#include "engine_test_support.h"

#include "animation/animation_orchestrator.h"
#include "game/ai_controller.h"
#include "platform/log.h"
#include "vfx/unit_overlay_controller.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zd {
namespace {

using test::cardIds;
using test::engineCard;
using test::engineDeck;
using test::initializeEngine;

// Card ids copied out in pile order, so two deals can be compared after the managers that made
// them are gone.
struct Dealt {
    std::vector<std::string> hand1, hand2, deck1, deck2;
};

// Plays only the deal. The decks are locals because initializeGame shuffles the caller's vectors
// in place. The ids must be collected before the return, since the state reference dies with the
// manager.
Dealt dealWithSeed(uint32_t seed) {
    GameManager manager;
    manager.setRandomSeed(seed);
    auto deck1 = engineDeck("a");
    auto deck2 = engineDeck("b");
    manager.initializeGame(engineCard("c1"), deck1, "Alice", engineCard("c2"), deck2, "Bob");
    const GameState& state = *manager.gameState;
    return {cardIds(state.player1.hand), cardIds(state.player2.hand), cardIds(state.player1.deck),
            cardIds(state.player2.deck)};
}

// Each deal uses a fresh manager, so equal piles can only come from the seed and not from state
// left over by the first run.
TEST(GameManagerTest, SameSeedDealsTheSameMatchTwice) {
    const Dealt first = dealWithSeed(1234);
    const Dealt second = dealWithSeed(1234);
    EXPECT_EQ(first.hand1, second.hand1);
    EXPECT_EQ(first.hand2, second.hand2);
    EXPECT_EQ(first.deck1, second.deck1);
    EXPECT_EQ(first.deck2, second.deck2);
    // Four cards in hand and 16 left in the deck account for a deck of 20, so dealing moves cards
    // and does not copy them.
    EXPECT_EQ(first.hand1.size(), 4u);
    EXPECT_EQ(first.deck1.size(), 16u);

    // A second seed must give another order; without this check a shuffle that ignored the seed
    // would pass everything above.
    const Dealt other = dealWithSeed(99);
    EXPECT_NE(first.deck1, other.deck1);
}

TEST(GameManagerTest, InitializeGameLeavesTheMatchInTheMulligan) {
    // The capture has to exist before initializeGame runs, because the line checked at the end is
    // written during that call.
    LogCapture log;
    GameManager manager;
    manager.setRandomSeed(7);
    auto deck1 = engineDeck("a");
    auto deck2 = engineDeck("b");
    // Taken before the call, as the shuffle overwrites the order in deck1 itself.
    const auto original = cardIds(deck1);
    manager.initializeGame(engineCard("c1"), deck1, "Alice", engineCard("c2"), deck2, "Bob");
    const GameState& state = *manager.gameState;

    // The caller's deck is shuffled in place and the hand holds its first four cards.
    const auto shuffled = cardIds(deck1);
    // The seed is fixed at 7, so this inequality gives the same answer on every run and does not
    // depend on a lucky shuffle.
    EXPECT_NE(shuffled, original);
    EXPECT_EQ(cardIds(state.player1.hand), std::vector<std::string>(shuffled.begin(), shuffled.begin() + 4));
    EXPECT_EQ(state.phase, GamePhase::mulligan);
    EXPECT_EQ(state.turnNumber, 1);
    EXPECT_EQ(state.currentPlayer, Player::player1);
    // The state must draw from the manager's own generator; a second one would let the match drift
    // away from the recorded seed.
    EXPECT_EQ(state.random, manager.random());
    for (const PlayerState* side : {&state.player1, &state.player2}) {
        EXPECT_EQ(side->hand.size(), 4u);
        EXPECT_EQ(side->currentFlow, 3);
        EXPECT_EQ(side->maxFlow, 10);
    }
    // The starting walls stand and are remembered by the fog from the start.
    EXPECT_FALSE(state.getWallPositions(Player::player1).empty());
    const Position wall = state.getWallPositions(Player::player1).front();
    EXPECT_NE(state.getLastKnownBuilding(wall), nullptr);
    EXPECT_EQ(state.messages.back(), "Mulligan phase - review your hand, then place Champion and Castle");
    EXPECT_TRUE(log.contains("[GameManager.initializeGame] Creating SpellEffectExecutor, unitOverlayController=NULL"));
    // Initialising also makes this manager's orchestrator the current one, which code without a
    // manager at hand reaches through the static accessor.
    EXPECT_EQ(AnimationOrchestrator::current(), manager.animationOrchestrator());
}

// The overlay pointer is handed over before initialisation, because the spell executor is created
// there and reports whether it got one. It must arrive unchanged at the effect resolver inside the
// chain controller. The controller is declared before the manager and so outlives it.
TEST(GameManagerTest, TheOverlaysHandedInReachTheChain) {
    UnitOverlayController overlays;
    GameManager manager;
    manager.unitOverlayController = &overlays;
    LogCapture log;
    initializeEngine(manager);
    EXPECT_TRUE(
        log.contains("[GameManager.initializeGame] Creating SpellEffectExecutor, unitOverlayController=PRESENT"));
    EXPECT_EQ(manager.chainController().effectResolver.unitOverlayController, &overlays);
}

// A match started through initializeEngine has no units at all, unlike the direct initializeGame
// call above, which puts up walls. Tests that use the helper can therefore count on an empty
// board.
TEST(GameManagerTest, CustomMapPlacesNoWalls) {
    GameManager manager;
    initializeEngine(manager);
    EXPECT_TRUE(manager.gameState->unitsById.empty());
}

// Reseeding a running match must swap the generator in the state as well as in the manager. If
// only the manager changed, play would go on drawing from the old sequence.
TEST(GameManagerTest, SeedSetAfterInitializeReplacesTheStateGenerator) {
    GameManager manager;
    initializeEngine(manager);
    manager.setRandomSeed(5);
    EXPECT_EQ(manager.seed(), 5u);
    EXPECT_EQ(manager.gameState->random, manager.random());
}

TEST(GameManagerTest, AMatchWithoutASeedChoosesOneAndRecordsIt) {
    GameManager manager;
    EXPECT_EQ(manager.seed(), std::nullopt);
    EXPECT_EQ(manager.random(), nullptr);
    LogCapture log;
    initializeEngine(manager);
    // These two stop the test on failure, because the lines below dereference both the seed and
    // the generator.
    ASSERT_TRUE(manager.seed().has_value());
    ASSERT_NE(manager.random(), nullptr);
    EXPECT_EQ(manager.random()->seed(), *manager.seed());
    EXPECT_EQ(manager.gameState->random, manager.random());
    EXPECT_TRUE(log.contains("[GameManager] No seed set, the match uses seed " + std::to_string(*manager.seed())));

    // The recorded seed is the whole of the match's chance: it deals the same match again.
    GameManager replay;
    // The seed goes in before initialisation, since the shuffle and the deal happen there.
    // Comparing one side's hand and the other side's deck covers both shuffles.
    replay.setRandomSeed(*manager.seed());
    initializeEngine(replay);
    EXPECT_EQ(cardIds(replay.gameState->player1.hand), cardIds(manager.gameState->player1.hand));
    EXPECT_EQ(cardIds(replay.gameState->player2.deck), cardIds(manager.gameState->player2.deck));
}

// A side player registered before the match must also be found through the turn manager, and as
// the same object. A side without one answers null, and passing null removes a registration.
TEST(GameManagerTest, SidePlayersAreTheTurnLoopsAndOutliveAMatch) {
    struct Idle : SidePlayer {
        QCoro::Task<void> playMainPhase() override { co_return; }
        QCoro::Task<void> playBattleUnit(std::shared_ptr<UnitOnBoard>) override { co_return; }
    };
    GameManager manager;
    auto player = std::make_shared<Idle>();
    manager.setSidePlayer(Player::player2, player);
    initializeEngine(manager);
    EXPECT_EQ(manager.sidePlayer(Player::player2), player.get());
    EXPECT_EQ(manager.turnManager->sidePlayer(Player::player2), player.get());
    EXPECT_EQ(manager.sidePlayer(Player::player1), nullptr);
    manager.setSidePlayer(Player::player2, nullptr);
    EXPECT_EQ(manager.sidePlayer(Player::player2), nullptr);
}

// The phase is forced to mainPhase to imitate a late or repeated call. The call must return before
// it marks the mulligan as used, not merely leave the phase alone.
TEST(GameManagerTest, EndMulliganOutsideTheMulliganChangesNothing) {
    GameManager manager;
    initializeEngine(manager);
    manager.gameState->phase = GamePhase::mainPhase;
    manager.endMulliganPhase();
    EXPECT_EQ(manager.gameState->phase, GamePhase::mainPhase);
    EXPECT_FALSE(manager.gameState->player1.hasUsedMulligan);
}

// Follows a local match with one computer side from the mulligan to the first draw phase. A single
// endMulliganPhase call settles the mulligan for both sides and places the computer's champion and
// castle, but it leaves the turn with player 1.
TEST(GameManagerTest, LocalMatchEntersSetupAndPlacesTheComputerSide) {
    GameManager manager;
    InitializeGameOptions options;
    options.debugMode = true;
    initializeEngine(manager, options);
    ASSERT_NE(manager.aiController, nullptr);
    EXPECT_EQ(manager.aiController->aiPlayer, Player::player2);

    manager.endMulliganPhase();
    const GameState& state = *manager.gameState;
    EXPECT_EQ(state.phase, GamePhase::setup);
    EXPECT_TRUE(state.player1.hasUsedMulligan && state.player2.hasUsedMulligan);
    ASSERT_NE(state.player2.championUnit, nullptr);
    EXPECT_EQ(state.player2.championUnit->position, Position(1, 7));
    EXPECT_EQ(state.player2.castleUnit->position, Position(0, 7));
    EXPECT_EQ(state.currentPlayer, Player::player1);

    // The human side places; the first castle completes setup and starts the game.
    bool started = false;
    // Set before the castle is placed, because that placement is what fires the callback. The
    // placement calls return nullopt on success and a refusal text otherwise.
    manager.onGameStarted = [&] { started = true; };
    EXPECT_EQ(manager.placeKingDuringSetup(), std::nullopt);
    EXPECT_EQ(manager.placeCastleDuringSetup(Position(14, 7)), std::nullopt);
    EXPECT_TRUE(started);
    EXPECT_EQ(state.phase, GamePhase::drawPhase);
    EXPECT_EQ(state.messages.back(), "Alice goes first");
}

// In a networked match the local call marks only the local side, and the phase holds until both
// flags are set.
TEST(GameManagerTest, NetworkedMulliganWaitsForBothSides) {
    GameManager manager;
    InitializeGameOptions options;
    options.isMultiplayer = true;
    options.player1IsAI = false;
    options.player2IsAI = true;
    initializeEngine(manager, options);

    manager.endMulliganPhase();
    EXPECT_EQ(manager.gameState->phase, GamePhase::mulligan);
    EXPECT_TRUE(manager.gameState->player1.hasUsedMulligan);
    EXPECT_FALSE(manager.gameState->player2.hasUsedMulligan);

    // The peer's "mulligan_done" sets the remote flag and calls again.
    manager.gameState->player2.hasUsedMulligan = true;
    // The current player is moved to player 2 on purpose, so the last check proves that entering
    // setup hands the turn back to player 1.
    manager.gameState->currentPlayer = Player::player2;
    manager.endMulliganPhase();
    EXPECT_EQ(manager.gameState->phase, GamePhase::setup);
    EXPECT_EQ(manager.gameState->currentPlayer, Player::player1);
}

// The bonus is added to the starting flow of 3 when the game starts: 3 + 2 = 5 and 3 + 9 = 12. The
// second result passes the usual maximum of 10, so the bonus must not be clamped.
TEST(GameManagerTest, StartingFlowBonusIsAddedInFull) {
    GameManager manager;
    InitializeGameOptions options;
    options.debugMode = true;
    options.player1IsAI = true;
    initializeEngine(manager, options);
    // Written after initialisation, which builds a new state, and before the mulligan ends, which
    // is when the bonus is read.
    manager.gameState->player1.startingFlowBonus = 2;
    manager.gameState->player2.startingFlowBonus = 9;
    // Both sides are placed by the engine, so the end of the mulligan starts the game.
    manager.endMulliganPhase();
    EXPECT_EQ(manager.gameState->player1.currentFlow, 5);
    EXPECT_EQ(manager.gameState->player2.currentFlow, 12);
    EXPECT_EQ(manager.gameState->phase, GamePhase::drawPhase);
}

// A rematch on the same manager gets a new GameState while the turn manager object stays. The turn
// manager must then be pointed at the new state, or it would go on working with the replaced one.
// The generator also carries over, so it is not restarted from the seed.
TEST(GameManagerTest, ReinitializingReplacesTheStateAndKeepsTheSystems) {
    GameManager manager;
    manager.setRandomSeed(3);
    initializeEngine(manager);
    // Kept only to compare addresses; it must not be dereferenced after the second initialisation
    // has replaced the state.
    const GameState* first = manager.gameState.get();
    const TurnManager* turns = manager.turnManager.get();
    const auto firstRandom = manager.random();
    initializeEngine(manager);
    EXPECT_NE(manager.gameState.get(), first);
    EXPECT_EQ(manager.turnManager.get(), turns);
    EXPECT_EQ(manager.turnManager->gameState, manager.gameState.get());
    EXPECT_EQ(manager.random(), firstRandom);
    EXPECT_EQ(manager.gameState->phase, GamePhase::mulligan);
}

// A fresh manager starts with the computer side in skip mode and no delay. Calling setAIConfig
// without arguments switches to the basic preset with its own delays and retreat threshold.
TEST(GameManagerTest, AiConfigPresets) {
    GameManager manager;
    EXPECT_EQ(manager.aiConfig().mode, AIMode::skip);
    EXPECT_EQ(manager.aiConfig().stepDelayMs, 0);
    manager.setAIConfig();
    EXPECT_EQ(manager.aiConfig().mode, AIMode::basic);
    EXPECT_EQ(manager.aiConfig().stepDelayMs, 600);
    EXPECT_EQ(manager.aiConfig().shortDelayMs, 300);
    EXPECT_DOUBLE_EQ(manager.aiConfig().retreatHealthThreshold, 0.35);
}

// A fallen side ends the match with a winner; both sides falling at once ends it as a draw,
// never leaving play running. Nothing fallen changes nothing.
TEST(GameManagerTest, GameOverEndsTheMatchWithAWinnerOrADraw) {
    // An empty winner occurs both while play goes on and in a draw, so a case needs the phase as
    // well to tell the two apart.
    struct Case {
        const char* name;
        int64_t player1Hp;
        int64_t player2Hp;
        GamePhase phase;
        std::optional<Player> winner;
    };
    const Case cases[] = {
        {"nobody falls", 10, 10, GamePhase::drawPhase, std::nullopt},
        {"player 2 falls", 10, 0, GamePhase::gameOver, Player::player1},
        {"both fall", 0, 0, GamePhase::gameOver, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameManager manager;
        InitializeGameOptions options;
        options.debugMode = true;
        // With both sides run by the engine, endMulliganPhase places both champions and goes
        // straight to the draw phase, so the pointers used below are set.
        options.player1IsAI = true;
        initializeEngine(manager, options);
        manager.endMulliganPhase();
        ASSERT_EQ(manager.gameState->phase, GamePhase::drawPhase);

        // Hit points are written directly, so no damage or death handling runs and checkGameOver
        // alone has to notice the fallen champion.
        manager.gameState->player1.championUnit->currentHp = c.player1Hp;
        manager.gameState->player2.championUnit->currentHp = c.player2Hp;
        // Counted after setup, so that only messages added by the two checks below make a
        // difference.
        const std::size_t messages = manager.gameState->messages.size();
        manager.checkGameOver();
        manager.checkGameOver();
        EXPECT_EQ(manager.gameState->phase, c.phase);
        EXPECT_EQ(manager.gameState->getWinner(), c.winner);
        // The result is told once, however often the check runs.
        EXPECT_EQ(manager.gameState->messages.size(), messages + (c.phase == GamePhase::gameOver ? 1 : 0));
    }
    GameManager manager;
    InitializeGameOptions options;
    options.debugMode = true;
    initializeEngine(manager, options);
    // A player value outside the two sides still resolves to a name, here "Bob", instead of an
    // empty text.
    EXPECT_EQ(manager.getPlayerName(Player::player3), "Bob");
}

} // namespace
} // namespace zd
