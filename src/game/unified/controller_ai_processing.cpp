// Computer turns, the end of a match, the automatic restart and the wait for animations.

#include "animation/animation_queue.h"
#include "animation/game_animation_helper.h"
#include "game/ai_controller.h"
#include "game/core/models/unit_on_board.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/network/game_message.h"
#include "game/network/remote_player_actions.h"
#include "game/unified/unified_game_controller.h"
#include "platform/log.h"
#include "screens/debug/widgets/unit_movement_animator.h"

#include <QElapsedTimer>

#include <exception>
#include <memory>
#include <string>
#include <utility>

namespace zd {

namespace {

std::string boolText(bool value) { return value ? "true" : "false"; }

// Two items give "[a, b]" and an empty list gives "[]".
std::string joined(const std::vector<std::string>& items) {
    std::string text = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        text += (i == 0 ? "" : ", ") + items[i];
    }
    return text + "]";
}

// A side that has no champion does not count as having lost one.
bool championFell(const PlayerState& side) { return side.championUnit && side.championUnit->currentHp <= 0; }

} // namespace

// --- Computer turns ---

QCoro::Task<void> UnifiedGameController::processAIMainPhase() {
    // Taken before the first suspension, because the controller can be destroyed while this
    // coroutine waits. After a co_await the guard must be tested before any member is touched,
    // isDisposed included.
    const LifeGuard life = m_life.guard();
    if (isDisposed) {
        co_return;
    }
    if (isPaused) {
        co_await waitWhilePaused();
    }
    if (!life || isDisposed || !gameManager->gameState) {
        co_return;
    }
    // Read only after the pause has ended, since the state and its current player may have changed
    // during the wait.
    const Player player = gameManager->gameState->currentPlayer;
    ScriptedPlayer* scripted = player == Player::player1 ? player1ScriptedAI.get() : player2ScriptedAI.get();
    if (scripted) {
        // An exception from the script ends only its own work: the turn count, the game-over check
        // and the notification below still follow.
        try {
            co_await scripted->processMainPhase();
        } catch (const std::exception& error) {
            logLine(std::string("[ScenarioAI] processMainPhase failed: ") + error.what());
        }
        if (!life) {
            co_return;
        }
    } else if (AIController* ai = aiFor(player)) {
        // Set before processTurn starts, so that the first action is already forwarded.
        if (config.isNetworked()) {
            // Every action the computer takes here goes to the peer as it is taken.
            ai->onAction = [this](const GameActionMessage& message) { broadcastLocalAction(message); };
        }
        co_await ai->processTurn();
        if (!life) {
            co_return;
        }
        // The player may have been replaced meanwhile; only a player that is still there is touched.
        if (AIController* same = aiFor(player); same == ai) {
            ai->onAction = nullptr;
        }
        // Only the program that owns this side announces the end of the phase. It goes out after
        // processTurn has returned, so it follows the actions that were sent during the turn.
        if (config.isNetworked() && playerNumber(player) == config.localPlayerNumber) {
            broadcastLocalAction(GameActionMessage::endPhase());
        }
    }
    // Only turns of player2 are counted, whether a script or the AI played them.
    if (player == Player::player2) {
        ++aiTurnCount;
    }
    if (gameManager->gameState && gameManager->gameState->isGameOver()) {
        handleGameOver();
    }
    notifyListeners();
}

// Plays one unit's battle turn through the side's script, else its AI, else nobody. The unit
// pointer is taken by value, so it stays valid in the coroutine across the suspensions.
QCoro::Task<void> UnifiedGameController::processAIBattleUnit(UnitPtr unit) {
    const LifeGuard life = m_life.guard();
    if (isDisposed || !unit) {
        co_return;
    }
    if (isPaused) {
        co_await waitWhilePaused();
    }
    if (!life || isDisposed || !gameManager->gameState) {
        co_return;
    }
    // Copied before the awaits, so the same side is used to look the AI up again afterwards.
    const std::optional<Player> owner = unit->owner;
    followActivePlayer(owner);
    ScriptedPlayer* scripted = owner == Player::player1 ? player1ScriptedAI.get() : player2ScriptedAI.get();
    if (scripted) {
        bool endTurn = false;
        try {
            endTurn = co_await scripted->processBattleUnit(unit);
        } catch (const std::exception& error) {
            logLine(std::string("[ScenarioAI] processBattleUnit failed: ") + error.what());
            // A script that failed cannot say whether the turn is over, so the turn is ended for
            // it; otherwise the battle phase could be left waiting on this unit.
            endTurn = true;
        }
        if (!life) {
            co_return;
        }
        // The skip is left out when the unit has already finished its action, so that one turn is
        // not ended twice.
        if (endTurn && !_hasFinishedBattleAction(*unit)) {
            gameManager->skipBattleAction();
        }
        if (gameManager->gameState->isGameOver()) {
            handleGameOver();
        }
    } else if (AIController* ai = aiFor(owner)) {
        // Whether a message that ends the unit's turn on the peer's program went out: an attack,
        // a battle ability or a skip. A unit that had already attacked this phase (a second
        // turn) may only move, and the peer would wait for the end of that turn for ever.
        const auto turnEndSent = std::make_shared<bool>(false);
        // The callback and this coroutine share ownership of the flag, so it remains valid for
        // whichever of them lasts longer. Once true it stays true: an attack followed by another
        // message still counts as an end that was sent.
        if (config.isNetworked()) {
            ai->onAction = [this, turnEndSent](const GameActionMessage& message) {
                *turnEndSent = *turnEndSent || RemoteActionHandlers::endsBattleTurn(message.action());
                broadcastLocalAction(message);
            };
        }
        co_await ai->processBattleUnit(unit);
        if (!life) {
            co_return;
        }
        // The side is looked up again because the AI may have been replaced during the await, and
        // the old pointer may then no longer be used. It is only compared here, not dereferenced,
        // until the match is confirmed.
        if (AIController* same = aiFor(owner); same == ai) {
            ai->onAction = nullptr;
        }
        // The peer learns that the unit's turn is over when nothing else said so.
        if (config.isNetworked() && !*turnEndSent) {
            broadcastLocalAction(GameActionMessage({.action = "skip_battle", .unitId = unit->instanceId}));
        }
        if (gameManager->gameState->isGameOver()) {
            handleGameOver();
        }
    } else {
        // Nobody plays the side: its unit waits a moment and lets the battle phase go on.
        co_await pause(kUnplayedUnitDelayMs, life);
        // The delay is a suspension like the others, so the controller may be gone or disposed
        // when it ends.
        if (!life || isDisposed) {
            co_return;
        }
        gameManager->skipBattleAction();
    }
    notifyListeners();
}

// Polls every kPollMs instead of being woken by the resume. It also returns when the controller is
// gone, so a caller has to test its own guard before going on.
QCoro::Task<void> UnifiedGameController::waitWhilePaused() {
    const LifeGuard life = m_life.guard();
    // The guard comes first in the condition, since isPaused is a member and may be read only
    // while the controller lives.
    while (life && isPaused) {
        co_await pause(kPollMs, life);
    }
}

// --- The end of a match ---

void UnifiedGameController::handleGameOver() {
    const GameState* gameState = gameManager->gameState.get();
    if (!gameState) {
        return;
    }
    // When a champion or castle has fallen the result is shown after a delay; a match that ended
    // in another way is presented at once.
    const bool somethingDied = championFell(gameState->player1) || championFell(gameState->player2) ||
                               gameState->player1.castleDestroyed() || gameState->player2.castleDestroyed();
    scheduleGameOverPresentation([this]() { _presentGameOver(); }, !somethingDied);
}

// Shows a result decided elsewhere, taking the winner and reason as given instead of reading them
// from the game state. It takes precedence over a presentation that is still waiting on its timer.
void UnifiedGameController::presentResult(std::string winnerName, std::optional<Player> winner, std::string reason) {
    if (isDisposed) {
        return;
    }
    _cancelGameOverTimer();
    // Setting this keeps a later handleGameOver from scheduling its own presentation over this
    // result.
    gameOverScheduled = true;
    // Must be read before winnerText is assigned. A second result replaces the texts but does not
    // play the sound again, and a result without a winner plays none.
    const bool firstResult = !winnerText.has_value();
    winnerText = std::move(winnerName);
    winnerPlayer = winner;
    gameOverReason = std::move(reason);
    // A decided match awaits no unit's battle turn: its turn loop is stopped and its battle order
    // emptied, so the acting unit's chip would otherwise count a turn of an empty order.
    waitingBattleUnit.reset();
    if (state) {
        state->activeBattleUnit.reset();
    }
    if (firstResult && winner) {
        playSoundSpot(config.isNonLocalTurn(*winner == Player::player1 ? 1 : 2) ? "game_defeat" : "game_victory");
    }
    notifyListeners();
}

void UnifiedGameController::scheduleGameOverPresentation(std::function<void()> present, bool immediate) {
    if (gameOverScheduled) {
        return;
    }
    // Set before present runs, so that a nested or repeated call returns at the test above and the
    // result is presented once.
    gameOverScheduled = true;
    if (immediate) {
        present();
        return;
    }
    // Must precede the two lines below: it clears the running flag and raises the generation, and
    // the new timer has to be started with the raised number.
    _cancelGameOverTimer();
    m_gameOverTimerRunning = true;
    detach(_runGameOverTimer(m_life.guard(), m_gameOverTimerGeneration, std::move(present)), "gameOverTimer");
}

QCoro::Task<void> UnifiedGameController::_runGameOverTimer(LifeGuard life, uint64_t generation,
                                                           std::function<void()> present) {
    co_await pause(kGameOverPresentationDelayMs, life);
    // The guard protects the members and also present, which may capture the controller. A
    // generation that differs means the timer was cancelled during the pause.
    if (!life || isDisposed || generation != m_gameOverTimerGeneration) {
        co_return;
    }
    m_gameOverTimerRunning = false;
    present();
}

// The sleeping coroutine is not stopped. It wakes as usual, finds that its number is out of date
// and leaves: a timer started with generation 4 does nothing once the counter is 5.
void UnifiedGameController::_cancelGameOverTimer() {
    ++m_gameOverTimerGeneration;
    m_gameOverTimerRunning = false;
}

void UnifiedGameController::_presentGameOver() {
    GameState* gameState = gameManager->gameState.get();
    if (!gameState || isDisposed) {
        return;
    }
    const PlayerState& one = gameState->player1;
    const PlayerState& two = gameState->player2;
    const GameOverResult result = gameState->checkGameOver();
    // The rules' own verdict comes first. The branches after it infer a winner from the units when
    // checkGameOver reports no end, testing player one's champion before player two's.
    if (result.isGameOver) {
        winnerPlayer = result.winner;
        if (!result.winner) {
            winnerText = "Draw";
        } else if (const PlayerState* winner = gameState->playerStateOrNull(*result.winner)) {
            winnerText = winner->name;
        } else {
            winnerText = *result.winner == Player::player1 ? one.name : two.name;
        }
        gameOverReason = result.reason;
    } else if (championFell(one)) {
        winnerText = two.name;
        winnerPlayer = Player::player2;
        gameOverReason = one.name + "'s Champion was defeated!";
    } else if (championFell(two)) {
        winnerText = one.name;
        winnerPlayer = Player::player1;
        gameOverReason = two.name + "'s Champion was defeated!";
    } else if (one.castleUnit && one.castleUnit->currentHp <= 0) {
        winnerText = two.name;
        winnerPlayer = Player::player2;
        gameOverReason = one.name + "'s Castle was destroyed!";
    } else {
        winnerText = one.name;
        winnerPlayer = Player::player1;
        gameOverReason = "Game over";
    }

    if (winnerText) {
        // By the side: two players of one name must not both hear the victory.
        const int winningNumber = winnerPlayer == Player::player1 ? 1 : 2;
        playSoundSpot(config.isNonLocalTurn(winningNumber) ? "game_defeat" : "game_victory");
    }

    // Only the LAN host sends the result to its peer.
    if (config.networkMode == NetworkMode::lanHost) {
        int64_t winner = 0;
        if (result.isGameOver) {
            // The message carries the winner as a number: 0 for a draw, 1 for player1, 2 for
            // player2.
            winner = !result.winner ? 0 : (*result.winner == Player::player1 ? 1 : 2);
        } else {
            winner = !one.championUnit || one.championUnit->currentHp > 0 ? 1 : 2;
        }
        // An absent or empty reason is replaced, so the peer receives a text to show.
        const std::string reason = gameOverReason && !gameOverReason->empty() ? *gameOverReason : "Game over";
        broadcastLocalAction(GameOverMessage(winner, reason));
    }

    if (config.autoRestart) {
        startAutoRestartCountdown();
    }
    notifyListeners();
}

// --- Automatic restart ---

void UnifiedGameController::startAutoRestartCountdown() {
    // Retires a countdown that is still running, so two timers cannot both count down. It also
    // empties autoRestartCountdown, which is why the start value is set after it.
    cancelAutoRestartCountdown();
    autoRestartCountdown = kAutoRestartSeconds;
    notifyListeners();
    m_autoRestartTimerRunning = true;
    detach(_runAutoRestartTimer(m_life.guard(), m_autoRestartGeneration), "autoRestartTimer");
}

// Works like the game-over timer: the raised generation makes the waiting coroutine leave at its
// next check.
void UnifiedGameController::cancelAutoRestartCountdown() {
    ++m_autoRestartGeneration;
    m_autoRestartTimerRunning = false;
    autoRestartCountdown.reset();
}

// One tick per pass: a countdown of 2 becomes 1 on the first tick and 0 on the second, and the
// restart is called on that second tick. Listeners are notified of each new value, 0 included.
QCoro::Task<void> UnifiedGameController::_runAutoRestartTimer(LifeGuard life, uint64_t generation) {
    while (true) {
        co_await pause(kAutoRestartTickMs, life);
        if (!life || isDisposed || generation != m_autoRestartGeneration) {
            co_return;
        }
        if (!autoRestartCountdown || *autoRestartCountdown <= 0) {
            m_autoRestartTimerRunning = false;
            co_return;
        }
        --*autoRestartCountdown;
        notifyListeners();
        // A listener may have cancelled the countdown or destroyed the controller. After a cancel
        // the optional is empty and must not be dereferenced below.
        if (!life || generation != m_autoRestartGeneration) {
            co_return;
        }
        if (*autoRestartCountdown == 0) {
            // Cleared before the callback, since no member may be written once it has run.
            m_autoRestartTimerRunning = false;
            // The screen may replace this controller here: nothing of it is touched after.
            if (onAutoRestart) {
                onAutoRestart();
            }
            co_return;
        }
    }
}

// --- Waiting for animations ---

bool UnifiedGameController::isAnyAnimationActive() const {
    GameAnimationHelper* helper = gameManager->animationHelper.get();
    // The optional members count as active as soon as they hold a value. For showingZerithShift
    // this means that a held false also keeps the wait going.
    return announcingPhase || showActivationOverlay || showingZerithShift || showingPreBattleIntro ||
           relicActivationActive || activeDrawNotification || (helper && helper->queue().hasActiveAnimations()) ||
           (movementAnimator && movementAnimator->isAnimating());
}

QCoro::Task<void> UnifiedGameController::waitForAllAnimationsAndOverlays() {
    const LifeGuard life = m_life.guard();
    // The limit counts the polls (each one pause long) and, when time runs, the time itself
    // scaled like every pause: at time scale 0 a stuck overlay gives up after its polls, at once
    // in time, with the same order of events.
    constexpr int64_t kMaxPolls = kAnimationWaitLimitMs / kPollMs;
    QElapsedTimer clock;
    clock.start();
    // At time scale 0.5 the clock's limit is half of kAnimationWaitLimitMs; at 0 the clock is
    // ignored and only the polls count.
    const auto pastDeadline = [&clock](int64_t polls) {
        const double scale = timeScale();
        return polls >= kMaxPolls || (scale > 0 && static_cast<double>(clock.elapsed()) >=
                                                       static_cast<double>(kAnimationWaitLimitMs) * scale);
    };
    int64_t polls = 0;
    // The deadline is tested between waits, not during them. Time spent in waitForAllAnimations
    // counts on the clock but does not add a poll.
    while (life && isAnyAnimationActive() && !pastDeadline(polls)) {
        if (gameManager->animationHelper) {
            co_await gameManager->animationHelper->waitForAllAnimations();
            if (!life) {
                co_return;
            }
        }
        // Tested again because the queue may have been the last thing active, in which case no
        // further pause is spent. Overlays are not covered by the helper's wait and are polled
        // here.
        if (isAnyAnimationActive()) {
            co_await pause(kPollMs, life);
            ++polls;
        }
    }
    if (!life) {
        co_return;
    }
    // Runs after a normal finish and after a timeout alike, before the method decides whether to
    // log.
    _refreshAwaitedInput();
    if (!isAnyAnimationActive()) {
        co_return;
    }
    // Reached only when something is still active after the limit. Without a helper the list stays
    // empty and is logged as "[]".
    std::vector<std::string> labels;
    if (gameManager->animationHelper) {
        labels = gameManager->animationHelper->queue().activeLabels();
    }
    // Lists the same sources that isAnyAnimationActive tests; a source added there has to be added
    // here too, or a timeout it causes cannot be traced from the log.
    logLine("[UnifiedGameController] WARNING: Animation wait timed out after 15s, proceeding with phase transition "
            "anyway. Active: announcingPhase=" +
            (announcingPhase ? std::string(toString(*announcingPhase)) : std::string("null")) +
            ", showActivationOverlay=" + boolText(showActivationOverlay) +
            ", showingZerithShift=" + (showingZerithShift ? boolText(*showingZerithShift) : std::string("null")) +
            ", showingPreBattleIntro=" + boolText(showingPreBattleIntro) +
            ", relicActivationActive=" + boolText(relicActivationActive) + ", activeDrawNotification=" +
            boolText(activeDrawNotification.has_value()) + ", animationQueue=" + joined(labels) +
            ", movementAnimating=" + boolText(movementAnimator && movementAnimator->isAnimating()));
}

} // namespace zd
