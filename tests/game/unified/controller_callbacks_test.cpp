/*
 * Checks what a match controller does when its engine calls back into it. Most tests build a match
 * with builtMatch and then call a callback by hand (phase change, AI query, hand-limit discard,
 * poker gambit, log line) in place of the engine. They then read the result on the controller's
 * other side: messages sent, sounds, music stops, completers or the action log. Callbacks that
 * wait for a person are coroutines; they stay suspended until a completer held by the controller
 * is completed, so those tests step the event loop before and after answering.
 */
#include "game/engine/turn_manager.h"
#include "game/log/game_action_log.h"
#include "game/spells/spell_effect_executor.h"
#include "game/unified/controller_test_support.h"
#include "platform/log.h"
#include "screens/debug/debug_gameplay_state.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::builtMatch;
using test::HeldTimeController;
using test::personAgainstComputer;
using test::SentActions;

// Takes the config by value, so the case table keeps its own config unchanged and just the copy
// passed to builtMatch has customMap set.
GameModeConfig withBlankMap(GameModeConfig config) {
    config.customMap = true;
    return config;
}

TEST(ControllerCallbacksTest, WiringPrintsItsLinesInOrder) {
    // The capture has to exist before the match is built, because the wiring lines are written
    // while builtMatch runs.
    LogCapture log;
    auto c = builtMatch(personAgainstComputer());
    std::vector<std::string> wiring;
    for (const std::string& line : log.lines()) {
        // rfind with position 0 can match nowhere but at the start, so this is a prefix test.
        // Lines from other parts of the build are dropped, and the kept ones stay in the order
        // they were written.
        if (line.rfind("[UnifiedGameController] wireCallbacks", 0) == 0 ||
            line.rfind("[UnifiedGameController] Setting onBattlePhaseUnitTurn", 0) == 0 ||
            line.rfind("[UnifiedGameController] onBattlePhaseUnitTurn is now: ", 0) == 0) {
            // Text after the first comma is cut off, so details appended there do not affect the
            // comparison. A line without a comma is kept whole, since find then returns npos.
            wiring.push_back(line.substr(0, line.find(',')));
        }
    }
    // A wrong count has to end the test here, because the checks below index four entries.
    ASSERT_EQ(wiring.size(), 4u);
    EXPECT_EQ(wiring[0], "[UnifiedGameController] wireCallbacks called");
    EXPECT_EQ(wiring[1], "[UnifiedGameController] Setting onBattlePhaseUnitTurn callback");
    // Compared by prefix alone, because the value printed after the colon is not part of what the
    // test fixes.
    EXPECT_EQ(wiring[2].rfind("[UnifiedGameController] onBattlePhaseUnitTurn is now: ", 0), 0u);
    EXPECT_EQ(wiring[3], "[UnifiedGameController] wireCallbacks complete");
}

// Runs the same seven phase changes in four match modes. The LAN host must send one message per
// phase, in the order of the changes; the other three modes must send nothing at all.
TEST(ControllerCallbacksTest, OnlyALanHostSendsEveryPhaseChange) {
    struct Case {
        std::string name;
        GameModeConfig config;
        bool sends;
    };
    const std::vector<Case> cases{
        {"lan host", GameModeConfig::lanHost(std::string("Host"), std::string("Guest")), true},
        {"lan client", GameModeConfig::lanClient(std::string("Guest"), std::string("Host")), false},
        {"online", GameModeConfig::online(std::string("Me"), 1, std::nullopt), false},
        {"local", personAgainstComputer(), false},
    };
    const std::vector<GamePhase> phases{GamePhase::drawPhase,      GamePhase::standbyPhase, GamePhase::mainPhase,
                                        GamePhase::preCombatPhase, GamePhase::battlePhase,  GamePhase::postCombatPhase,
                                        GamePhase::endPhase};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto c = builtMatch(withBlankMap(test.config));
        SentActions sent;
        sent.attach(*c);
        // Player 2 is made current so that the message has to carry the number from the game
        // state. The fallback of 0 used when reading the field below differs from the expected 2,
        // so a missing field fails as well.
        c->gameManager->gameState->currentPlayer = Player::player2;
        for (GamePhase phase : phases) {
            c->gameManager->turnManager->onPhaseChanged(phase);
        }
        if (!test.sends) {
            EXPECT_TRUE(sent.bodies.empty());
            continue;
        }
        // The index loop below pairs message i with phase i, which makes sense only when the
        // counts agree.
        ASSERT_EQ(sent.bodies.size(), phases.size());
        for (std::size_t i = 0; i < phases.size(); ++i) {
            const Json& body = sent.bodies[i];
            EXPECT_EQ(body.value("type", std::string()), "phase_change");
            EXPECT_EQ(body.value("phase", std::string()), std::string(toString(phases[i])));
            EXPECT_EQ(body.value("current_player", int64_t{0}), 2) << body.dump();
            // Holds for the battle phase too: in this set-up its message carries no battle order.
            EXPECT_FALSE(body.contains("battle_order"));
        }
    }
}

TEST(ControllerCallbacksTest, PhaseChangesPlayTheirSoundsAndGameOverStopsTheMusicOnce) {
    auto c = builtMatch(personAgainstComputer());
    // Six changes must give four sounds, because standbyPhase and setup are silent. The full list
    // is compared, so a sound for either of them, or a changed order, fails.
    for (GamePhase phase : {GamePhase::drawPhase, GamePhase::standbyPhase, GamePhase::mainPhase, GamePhase::battlePhase,
                            GamePhase::endPhase, GamePhase::setup}) {
        c->gameManager->turnManager->onPhaseChanged(phase);
    }
    EXPECT_EQ(c->sounds, (std::vector<std::string>{"phase_draw", "phase_main", "phase_battle", "phase_end"}));

    // The result is already known: nothing is presented again, but the music still stops.
    c->winnerText = "Someone";
    c->gameManager->turnManager->onPhaseChanged(GamePhase::gameOver);
    EXPECT_FALSE(c->gameOverScheduled);
    EXPECT_EQ(c->musicStops, 1);
}

// The answer depends on which side this program plays. As LAN host, players 2 and 3 count as AI;
// as LAN client the picture flips, so player 1 (the host) counts while player 2 does not, and
// player 3 does not either.
TEST(ControllerCallbacksTest, IsPlayerAICountsRemoteAndComputerSides) {
    struct Case {
        std::string name;
        GameModeConfig config;
        std::vector<bool> expected; // player1, player2, player3
    };
    GameModeConfig client = GameModeConfig::lanClient(std::string("Guest"), std::string("Host"));
    const std::vector<Case> cases{
        {"person against computer", personAgainstComputer(), {false, true, true}},
        // Both sides are people in a LAN match; the other program's side still counts.
        {"lan host", GameModeConfig::lanHost(std::string("Host"), std::string("Guest")), {false, true, true}},
        {"lan client", client, {true, false, false}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto c = builtMatch(withBlankMap(test.config));
        TurnManager& turns = *c->gameManager->turnManager;
        EXPECT_EQ(turns.isPlayerAI(Player::player1), test.expected[0]);
        EXPECT_EQ(turns.isPlayerAI(Player::player2), test.expected[1]);
        EXPECT_EQ(turns.isPlayerAI(Player::player3), test.expected[2]);
    }
}

// pokerGambitForScreen turns a contest stored from player 1's view into the view of the person at
// the screen. When the sides are swapped, cards and results change places and the comparison
// changes sign. For example, a comparison of -1 with the person on player 2 is shown as 1, with
// the rank 9 card as the person's own.
TEST(ControllerCallbacksTest, PokerGambitReachesTheScreenFromThePersonsSide) {
    PokerGambitState contest;
    contest.playerCards = {PokerCard{2, "spades", nullptr}};
    contest.enemyCards = {PokerCard{9, "hearts", nullptr}};
    contest.playerResult.description = "one";
    contest.enemyResult.description = "two";
    struct Case {
        std::string name;
        GameModeConfig config;
        int comparison;
        bool swapped;
        // False in one case alone, a win for the person on player 1 with no peer, where the dialog
        // has to stay open for a pick.
        bool autoDismiss;
    };
    GameModeConfig personOnTwo = GameModeConfig::debugGameplay(nullptr, {}, false, {});
    const std::vector<Case> cases{
        {"person on player 1 wins", personAgainstComputer(), 1, false, false},
        {"person on player 1 loses", personAgainstComputer(), -1, false, true},
        {"person on player 1 ties", personAgainstComputer(), 0, false, true},
        // Player 2's win is never read by the spell, so nobody chooses.
        {"person on player 2 wins", personOnTwo, -1, true, true},
        {"person on player 2 loses", personOnTwo, 1, true, true},
        {"two computers", GameModeConfig::aiVsAi(false, nullptr, nullptr, 1.0), 1, true, true},
        {"lan host wins", GameModeConfig::lanHost(std::string("H"), std::string("G")), 1, false, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        HeldTimeController c(test.config);
        // Each case works on a fresh copy of the contest. The cards stay the same while the
        // comparison varies, so the shown comparison must come from the given value and not from
        // the ranks.
        PokerGambitState given = contest;
        given.comparison = test.comparison;
        const PokerGambitState shown = c.pokerGambitForScreen(given);
        ASSERT_EQ(shown.playerCards.size(), 1u);
        // Ranks 2 and 9 differ, so the rank alone tells whose hand ended up on the person's side.
        EXPECT_EQ(shown.playerCards[0].rank, test.swapped ? 9 : 2);
        EXPECT_EQ(shown.enemyResult.description, test.swapped ? "one" : "two");
        EXPECT_EQ(shown.comparison, test.swapped ? -test.comparison : test.comparison);
        EXPECT_EQ(shown.autoDismiss, test.autoDismiss);
    }
}

TEST(ControllerCallbacksTest, RequestsWaitForTheScreensAnswer) {
    auto c = builtMatch(personAgainstComputer());
    PlayerState& side = c->gameManager->gameState->player1;
    bool discarded = false;
    bool done = false;
    // The coroutine reaches its captures through the lambda object, not through its own frame, so
    // the lambda is kept in a named variable that outlives the task.
    auto discard = [&]() -> QCoro::Task<void> {
        discarded = co_await c->gameManager->turnManager->onHandLimitDiscard(side);
        done = true;
    };
    auto task = discard();
    // Gives the callback time to reach its wait; the request and the completer are examined while
    // it is suspended.
    test::settleSteps();
    EXPECT_EQ(c->pendingDiscardRequest, &side);
    ASSERT_TRUE(c->discardCompleter);
    EXPECT_FALSE(done);
    // The answer given here becomes the value of the co_await. Since discarded starts as false, a
    // true at the end can have come from nowhere else.
    c->discardCompleter->complete(true);
    test::runTask(std::move(task));
    EXPECT_TRUE(discarded);
}

// A gambit the person picks nothing from is only shown: its dialog's wait ends when a later
// gambit takes the dialog over and when the match closes, never left open for good (the waiting
// coroutine would never be freed). One the person picks from stays open for the pick.
TEST(ControllerCallbacksTest, AShownGambitsWaitEndsWithTheNextGambitOrTheMatch) {
    auto c = builtMatch(personAgainstComputer());
    SpellEffectExecutor& spells = *c->gameManager->spellEffectExecutor();
    // The callback is called from inside a coroutine further down, so an unset one must stop the
    // test first.
    ASSERT_TRUE(spells.onPokerGambit);
    PokerGambitState contest;
    contest.playerCards = {PokerCard{2, "spades", nullptr}};
    contest.enemyCards = {PokerCard{9, "hearts", nullptr}};
    // The result stays empty while the dialog's wait is open, which lets a test tell an unfinished
    // wait from a dismissed one.
    struct Wait {
        std::optional<PokerGambitDialogResult> result;
    };
    auto show = [&](int comparison, Wait& wait) -> QCoro::Task<void> {
        PokerGambitState given = contest;
        given.comparison = comparison;
        wait.result = co_await spells.onPokerGambit(given);
    };
    // The three results are declared before the tasks that write to them by reference, so they are
    // destroyed after those tasks.
    Wait lost;
    Wait won;
    Wait tied;
    auto first = show(-1, lost);
    test::settleSteps();
    ASSERT_FALSE(lost.result);
    // Showing a second gambit is what ends the first wait, with a dismissed result. This one is a
    // win, so its own wait must stay open for the pick.
    auto second = show(1, won);
    test::settleSteps();
    ASSERT_TRUE(lost.result);
    EXPECT_TRUE(lost.result->dismissed);
    EXPECT_EQ(c->awaitedHumanInput(), AwaitedInput::pokerGambit);
    // The person's pick is not taken from them by the next gambit's arrival, nor by the close.
    c->dismissShownPokerGambit();
    test::settleSteps();
    // Still empty after the dismissal above, which applies to shown-only gambits and not to one
    // that waits for a pick.
    EXPECT_FALSE(won.result);
    PokerGambitDialogResult picked;
    picked.keptIndices = std::vector<int>{0};
    c->pokerGambitCompleter->complete(picked);
    test::runTask(std::move(second));
    ASSERT_TRUE(won.result);
    EXPECT_FALSE(won.result->dismissed);

    // A tie offers no pick, so this wait is of the shown-only kind and disposing of the controller
    // must end it as dismissed.
    auto third = show(0, tied);
    test::settleSteps();
    ASSERT_FALSE(tied.result);
    c->dispose();
    test::runTask(std::move(third));
    ASSERT_TRUE(tied.result);
    EXPECT_TRUE(tied.result->dismissed);
    test::runTask(std::move(first));
}

TEST(ControllerCallbacksTest, TurnLoopLinesOnlyMoveTheLogsCycle) {
    auto c = builtMatch(personAgainstComputer());
    GameActionLog& log = c->state->actionLog();
    // The count is taken after the build and compared with itself later, so actions logged during
    // set-up do not matter.
    const std::size_t before = log.actions().size();
    // With the turn number at 13, a turn manager line must move the log to cycle 3, while the text
    // of the line adds no action.
    c->gameManager->gameState->turnNumber = 13;
    c->gameManager->turnManager->onLog("[TurnManager] something");
    EXPECT_EQ(log.cycle(), 3);
    EXPECT_EQ(log.actions().size(), before);
}

} // namespace
} // namespace zd
