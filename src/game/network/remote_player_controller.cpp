#include "game/network/remote_player_controller.h"

#include "game/network/action_result.h"

#include "game/core/models/unit_on_board.h"
#include "game/engine/game_manager.h"
#include "game/engine/turn_manager.h"
#include "game/game_state.h"
#include "platform/log.h"
#include "platform/timer_source.h"

#include <utility>

namespace zd {

namespace {

constexpr std::string_view kRemoteControllerTag = "[RemotePlayer] ";

void remoteControllerLog(const std::string& line) { logLine(std::string(kRemoteControllerTag) + line); }

template <typename T> std::string remoteControllerPrinted(const std::optional<T>& value) {
    if (!value) {
        return "null";
    }
    if constexpr (std::is_same_v<T, std::string>) {
        return printableForLog(*value);
    } else if constexpr (std::is_same_v<T, bool>) {
        return *value ? "true" : "false";
    } else {
        return std::to_string(*value);
    }
}

std::string remoteUnitName(const UnitOnBoard& unit) { return unit.card ? unit.card->name : unit.instanceId; }

std::string remoteOwnerName(const std::optional<Player>& owner) {
    return owner ? std::string(toString(*owner)) : std::string("none");
}

} // namespace

RemotePlayerController::RemotePlayerController(GameManager& gameManager, Player remotePlayer,
                                               std::function<void(const GameMessage&)> sendMessage, TimerSource* timers)
    : remotePlayer(remotePlayer), m_gameManager(gameManager), m_sendMessage(std::move(sendMessage)),
      m_timers(timers ? *timers : TimerSource::real()), m_handlers(gameManager, remotePlayer) {}

RemotePlayerController::~RemotePlayerController() {
    // Whatever still awaits this controller resumes on a later step, finds it gone and ends.
    dispose();
}

void RemotePlayerController::handleGameAction(const GameActionMessage& message) {
    const std::string& kind = message.action();
    // A card the peer puts down unseen (a socket set face down, a trap) is not named: this side
    // may not know it.
    const bool unseenCard = (kind == "socket" && message.faceUp() != true) || kind == "place_trap";
    remoteControllerLog(
        "Received action: " + printableForLog(kind) + " (slotIndex=" + remoteControllerPrinted(message.slotIndex()) +
        ", faceUp=" + remoteControllerPrinted(message.faceUp()) + ", cardId=" +
        (unseenCard && message.cardId() ? std::string("hidden") : remoteControllerPrinted(message.cardId())) + ")");
    if (!RemoteActionHandlers::isKnownKind(kind)) {
        remoteControllerLog("Unknown action: " + printableForLog(kind));
        return;
    }
    if (m_disposed) {
        return;
    }
    QueuedAction entry{message, std::nullopt, false};
    if (kind == "end_phase") {
        bool slowAhead = m_applying && RemoteActionHandlers::isSlowKind(*m_applying);
        for (const QueuedAction& queued : m_queue) {
            slowAhead = slowAhead || RemoteActionHandlers::isSlowKind(queued.message.action());
        }
        if (slowAhead) {
            remoteControllerLog("end_phase waiting for pending activation to finish...");
            entry.waitedForActivation = true;
        }
    }
    m_queue.push_back(std::move(entry));
    _startQueue();
}

void RemotePlayerController::_startQueue() {
    if (m_queueRunning || m_disposed) {
        return;
    }
    m_queueRunning = true;
    detach(_runQueue(), "RemotePlayerQueue");
}

QCoro::Task<void> RemotePlayerController::_runQueue() {
    const LifeGuard life = m_life.guard();
    while (true) {
        // Each action on a step of its own: a burst never deepens the stack.
        co_await yieldNow();
        if (!life) {
            co_return;
        }
        if (m_disposed || m_queue.empty()) {
            m_queueRunning = false;
            co_return;
        }
        QueuedAction entry = std::move(m_queue.front());
        m_queue.pop_front();
        m_actionInFlight = true;
        QCoro::Task<void> applying = _applyQueued(std::move(entry));
        co_await std::move(applying);
        if (!life) {
            co_return;
        }
        m_actionInFlight = false;
        _noteApplied();
    }
}

QCoro::Task<void> RemotePlayerController::_applyQueued(QueuedAction entry) {
    const LifeGuard life = m_life.guard();
    const GameActionMessage& message = entry.message;
    const std::string kind = message.action();
    const auto finish = [&entry]() {
        if (entry.finished) {
            entry.finished->complete();
        }
    };
    if (kind == "end_phase") {
        if (_endPhase(entry)) {
            RemoteActionOutcome outcome;
            outcome.answered = false;
            if (onActionSettled) {
                onActionSettled(message, outcome);
            }
        } else {
            m_keptEndPhase = message;
        }
        finish();
        co_return;
    }
    // A battle action before its unit's turn waits for that turn; a replayed one is applied.
    if (RemoteActionHandlers::isBattleKind(kind) && !entry.finished && !_battleTurnOpen()) {
        remoteControllerLog("Queuing " + kind + " (battle completer not ready)");
        _pendingBattleActions.push_back(kind == "skip_battle" ? GameActionMessage({.action = "skip_battle"}) : message);
        co_return;
    }
    // Each step of the turn loop may open the wait it belongs to; the queue holds behind it so
    // that nothing overtakes the action.
    while (_arrivedAhead(message)) {
        if (_cameBeforeTheOpenTurnsEnd(message)) {
            remoteControllerLog(printableForLog(kind) + " came before the end of the battle turn of " +
                                printableForLog(m_handlers.awaitedBattleUnitId.value_or("")) + ": out of turn");
            _settle(message, RemoteActionOutcome{std::string(remote_refusal::kNotYourTurn)}, true);
            finish();
            co_return;
        }
        m_turnMoved.emplace();
        const Completer<void> moved = *m_turnMoved;
        m_aheadParked = true;
        co_await moved;
        if (!life) {
            co_return;
        }
        m_aheadParked = false;
        if (m_disposed) {
            finish();
            co_return;
        }
    }
    const bool slow = RemoteActionHandlers::isSlowKind(kind);
    if (slow && m_slowActionSeen) {
        QCoro::Task<void> spacing = _waitMs(kSlowActionSpacingMs);
        co_await std::move(spacing);
        if (!life || m_disposed) {
            finish();
            co_return;
        }
    }
    m_applying = kind;
    m_handlers.moveUnitHook = moveUnitHook;
    m_handlers.onMulliganComplete = onMulliganComplete;
    QCoro::Task<RemoteActionOutcome> applying = m_handlers.apply(message);
    const RemoteActionOutcome outcome = co_await std::move(applying);
    if (!life) {
        co_return;
    }
    m_applying.reset();
    if (m_disposed) {
        finish();
        co_return;
    }
    // Only an applied action was shown: a refused one leaves no activation to space from.
    if (slow && !outcome.refusal) {
        m_slowActionSeen = true;
    }
    _settle(message, outcome);
    finish();
}

bool RemotePlayerController::_endPhase(const QueuedAction& entry) {
    if (entry.waitedForActivation) {
        remoteControllerLog("Pending activation finished, completing end_phase");
    }
    m_slowActionSeen = false;
    if (_mainPhaseOpen()) {
        _mainPhaseCompleter->complete();
        return true;
    }
    _endPhasePending = true;
    remoteControllerLog("end_phase received before main phase active — flagging as pending");
    return false;
}

void RemotePlayerController::_settle(const GameActionMessage& message, const RemoteActionOutcome& outcome,
                                     bool outOfTurn) {
    // Checked before the turn below ends: was this the peer's awaited turn?
    const bool inAwaitedTurn = !outOfTurn && (_battleTurnOpen() || _mainPhaseOpen());
    if (outcome.turnEnd != RemoteTurnEnd::none && _battleTurnOpen()) {
        _battleCompleter->complete();
    }
    if (outcome.refusal) {
        if (outcome.answered) {
            _sendInvalidResult(message, *outcome.refusal);
        } else {
            remoteControllerLog((suppressResults ? "Action error (suppressed): " : "Action rejected: ") +
                                *outcome.refusal);
        }
        // An honest peer is never refused in step: from here on the two matches differ.
        if (outcome.turnEnd == RemoteTurnEnd::none && inAwaitedTurn && onUnappliableAction) {
            onUnappliableAction(std::string(kUnappliableAction));
        }
    } else if (outcome.answered) {
        _sendSuccessResult(message);
    }
    if (!outcome.refusal && onActionApplied) {
        onActionApplied(message);
    }
    if (onActionSettled) {
        onActionSettled(message, outcome);
    }
}

ActionResultMessage actionResultFor(const GameActionMessage& message, Player side,
                                    const std::optional<std::string>& refusal) {
    const int64_t player = side == Player::player1 ? 1 : 2;
    if (refusal) {
        return ActionResultMessage(
            {.player = player, .action = message.action(), .result = "invalid", .reason = *refusal});
    }
    const GameActionFields& f = message.fields();
    return ActionResultMessage({.player = player,
                                .action = f.action,
                                .result = "success",
                                .cardIndex = f.cardIndex,
                                .position = f.position,
                                .unitId = f.unitId,
                                .to = f.to,
                                .attackerId = f.attackerId,
                                .defenderId = f.defenderId,
                                .attackType = f.attackType,
                                .slotIndex = f.slotIndex,
                                .cardId = f.cardId,
                                .targetUnitId2 = f.targetUnitId2,
                                .targetSocketOwner = f.targetSocketOwner,
                                .targetSocketOwner2 = f.targetSocketOwner2,
                                .slotIndex2 = f.slotIndex2,
                                .faceUp = f.faceUp,
                                .discardedCardIndices = f.discardedCardIndices});
}

void RemotePlayerController::_sendSuccessResult(const GameActionMessage& message) {
    if (suppressResults || !m_sendMessage) {
        return;
    }
    m_sendMessage(actionResultFor(message, remotePlayer, std::nullopt));
}

void RemotePlayerController::_sendInvalidResult(const GameActionMessage& message, const std::string& reason) {
    if (suppressResults) {
        remoteControllerLog("Action error (suppressed): " + reason);
        return;
    }
    remoteControllerLog("Action rejected: " + reason);
    if (m_sendMessage) {
        m_sendMessage(actionResultFor(message, remotePlayer, reason));
    }
}

QCoro::Task<void> RemotePlayerController::_waitMs(int ms) {
    Completer<void> done;
    std::unique_ptr<Timer> timer = m_timers.makeTimer(false, [done]() mutable { done.complete(); });
    timer->start(ms);
    co_await done;
}

QCoro::Task<void> RemotePlayerController::processRemoteMainPhase() {
    const LifeGuard life = m_life.guard();
    remoteControllerLog("Waiting for remote player main phase actions...");
    if (m_disposed) {
        co_return;
    }
    if (_endPhasePending) {
        remoteControllerLog("end_phase already received (pending), completing immediately");
        _endPhasePending = false;
        if (std::optional<GameActionMessage> kept = std::exchange(m_keptEndPhase, std::nullopt);
            kept && onActionSettled) {
            RemoteActionOutcome outcome;
            outcome.answered = false;
            onActionSettled(*kept, outcome);
        }
        _noteApplied();
    } else {
        _mainPhaseCompleter.emplace();
        const Completer<void> waiting = *_mainPhaseCompleter;
        _wakeAheadAction();
        co_await waiting;
        if (!life) {
            co_return;
        }
        _mainPhaseCompleter.reset();
    }
    if (m_disposed) {
        // The match closed under the wait: nothing came, so nothing is told.
        co_return;
    }
    remoteControllerLog("Remote player main phase complete");
}

QCoro::Task<void> RemotePlayerController::processRemoteBattleUnit(UnitPtr unit) {
    const LifeGuard life = m_life.guard();
    if (!unit || m_disposed) {
        co_return;
    }
    const std::string name = remoteUnitName(*unit);
    const std::string id = unit->instanceId;
    remoteControllerLog("Waiting for battle action for unit: " + name + " (" + id + "), owner=" +
                        remoteOwnerName(unit->owner) + ", remotePlayer=" + std::string(toString(remotePlayer)));
    _battleCompleter.emplace();
    const Completer<void> waiting = *_battleCompleter;
    m_handlers.awaitedBattleUnitId = id;
    _wakeAheadAction();
    // The limit only says so: skipping the unit here alone would leave the peer waiting for its
    // own player and apply that player's late action to the next unit.
    const std::string owner = remoteOwnerName(unit->owner);
    m_battleTimer = m_timers.makeTimer(true, [this, name, id, owner]() {
        remoteControllerLog(
            "⚠ TIMEOUT: No battle action received for " + name + " (" + id + ") after 30 seconds. unitOwner=" + owner +
            ", remotePlayer=" + std::string(toString(remotePlayer)) +
            ", pendingActions=" + std::to_string(_pendingBattleActions.size()) + ". Still waiting for the opponent.");
    });
    m_battleTimer->start(kBattleTimeoutMs);
    if (_pendingBattleActions.empty()) {
        if (m_sendMessage) {
            m_sendMessage(UnitTurnMessage(id));
        }
    } else {
        m_replayingBattleQueue = true;
        while (!_pendingBattleActions.empty() && !waiting.isCompleted()) {
            QueuedAction replay{_pendingBattleActions.front(), std::nullopt, false};
            _pendingBattleActions.pop_front();
            remoteControllerLog("Processing queued battle action: " + replay.message.action() + " for " + name);
            replay.finished.emplace();
            const Completer<void> replayed = *replay.finished;
            if (m_aheadParked) {
                // The queue's head is a later phase's action waiting for this very turn loop,
                // which waits for this replay: it runs beside the parked one.
                QCoro::Task<void> applying = _applyQueued(std::move(replay));
                co_await std::move(applying);
            } else {
                // Ahead of what arrived after it, in the order it arrived.
                m_queue.push_front(std::move(replay));
                _startQueue();
                co_await replayed;
            }
            if (!life) {
                co_return;
            }
        }
        m_replayingBattleQueue = false;
        // What arrived before the parked action is played out: if the turn is still open, its
        // end comes after that action, which is judged now.
        if (!waiting.isCompleted()) {
            _wakeAheadAction();
        }
    }
    co_await waiting;
    if (!life) {
        co_return;
    }
    m_battleTimer.reset();
    _battleCompleter.reset();
    m_handlers.awaitedBattleUnitId.reset();
    if (m_disposed) {
        co_return;
    }
    remoteControllerLog("Battle action received for " + name);
}

bool RemotePlayerController::_arrivedAhead(const GameActionMessage& message) const {
    const std::string& kind = message.action();
    // The set-up, the mulligan and the phase end keep rules of their own.
    if (m_disposed || _mainPhaseOpen() || RemoteActionHandlers::isBattleKind(kind) || kind == "end_phase" ||
        kind == "mulligan_done" || kind == "place_champion" || kind == "place_castle" || kind == "pass" ||
        kind == "discard") {
        return false;
    }
    const GameState* state = m_gameManager.gameState.get();
    if (!state || state->isGameOver()) {
        return false;
    }
    // An item used in the awaited unit's battle turn belongs to that turn; a main-phase action
    // that comes up then was made in the peer's next main phase, which this program has not
    // reached yet.
    if (_battleTurnOpen() && !RemoteActionHandlers::isMainPhaseKind(kind)) {
        return false;
    }
    // In the own side's main phase the peer has nothing to do: refused at once. In the battle
    // phase the turns of both sides' units interleave, and a peer whose units are done goes on
    // to its main phase while this program still plays its own units: that action waits.
    if (_otherSideActing() && state->phase != GamePhase::battlePhase) {
        return false;
    }
    // Outside the battle queue the peer acts in its own main phase: an action that arrives
    // before this program is there waits for it, one that fits the match as it stands is applied.
    const bool peersMainPhase = state->phase == GamePhase::mainPhase && state->currentPlayer == remotePlayer;
    return !peersMainPhase || m_handlers.check(message).has_value();
}

bool RemotePlayerController::_cameBeforeTheOpenTurnsEnd(const GameActionMessage& message) const {
    // An honest peer ends each battle turn of its units (an attack, a battle ability or a
    // skip) before it leaves the battle phase, and everything it sent before this action has
    // come up in the queue already: into the battle queue, or into the open turn.
    const GameState* state = m_gameManager.gameState.get();
    return state && state->phase == GamePhase::battlePhase && RemoteActionHandlers::isMainPhaseKind(message.action()) &&
           _battleTurnOpen() && _pendingBattleActions.empty() && !m_replayingBattleQueue;
}

bool RemotePlayerController::_otherSideActing() const {
    const GameState* state = m_gameManager.gameState.get();
    if (!state) {
        return false;
    }
    if (state->phase == GamePhase::mainPhase) {
        return state->currentPlayer != remotePlayer;
    }
    if (state->phase == GamePhase::battlePhase && m_gameManager.turnManager) {
        const auto& unit = m_gameManager.turnManager->currentBattleUnit;
        return unit && unit->owner != remotePlayer;
    }
    return false;
}

void RemotePlayerController::_wakeAheadAction() {
    if (m_turnMoved) {
        Completer<void> moved = *m_turnMoved;
        m_turnMoved.reset();
        moved.complete();
    }
}

void RemotePlayerController::turnMoved() { _wakeAheadAction(); }

void RemotePlayerController::dispose() {
    m_disposed = true;
    _wakeAheadAction();
    m_battleTimer.reset();
    if (_mainPhaseCompleter) {
        _mainPhaseCompleter->complete();
    }
    if (_battleCompleter) {
        _battleCompleter->complete();
    }
    _pendingBattleActions.clear();
    m_keptEndPhase.reset();
    for (QueuedAction& entry : m_queue) {
        if (entry.finished) {
            entry.finished->complete();
        }
    }
    m_queue.clear();
    m_handlers.dispose();
    m_appliedWaits.clear();
}

bool RemotePlayerController::hasUnappliedActions() const {
    return !m_disposed && (m_actionInFlight || !m_queue.empty() || m_applying || !_pendingBattleActions.empty() ||
                           m_keptEndPhase || m_replayingBattleQueue);
}

void RemotePlayerController::whenArrivedApplied(std::function<void()> done) {
    if (!hasUnappliedActions()) {
        done();
        return;
    }
    m_appliedWaits.push_back(std::move(done));
}

void RemotePlayerController::_noteApplied() {
    if (m_appliedWaits.empty() || hasUnappliedActions()) {
        return;
    }
    for (const std::function<void()>& done : std::exchange(m_appliedWaits, {})) {
        done();
    }
}

} // namespace zd
