// The controller's side of a networked match: local actions go to the peer, and the peer's turn
// parts hold the local turn loop while the remote player replays them.

#include "game/core/models/unit_on_board.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/network/game_message.h"
#include "game/network/remote_player_controller.h"
#include "game/unified/unified_game_controller.h"
#include "platform/log.h"

#include <string>

namespace zd {

namespace {

// An absent side prints as "none", so the log lines below can pass a unit's optional owner without
// testing it first.
std::string sideName(std::optional<Player> player) { return player ? std::string(toString(*player)) : "none"; }

} // namespace

// Passes one local action to onLocalAction and, for a GameActionMessage, queues it for
// onLocalActionApplied. The second hook hears of an action once its local effect is over, which
// can be later than the send.
void UnifiedGameController::broadcastLocalAction(const GameMessage& message) {
    // An offline match has no peer to tell; only a networked match that lost its hook warns.
    if (!config.isNetworked()) {
        return;
    }
    // Returning here also skips the queue below, so an action that was not sent is not reported as
    // applied either.
    if (!onLocalAction) {
        logLine("[Network] WARNING: broadcastLocalAction called but onLocalAction is NULL! Message: " +
                std::string(message.type()));
        return;
    }
    if (const auto* action = message.as<GameActionMessage>()) {
        logLine("[Network] Broadcasting action: " + action->action() +
                " (cardIndex=" + messageFieldText(action->cardIndex()) +
                ", cardId=" + messageFieldText(action->cardId()) + ", pos=" + messageFieldText(action->position()) +
                ", slotIndex=" + messageFieldText(action->slotIndex()) +
                ", faceUp=" + messageFieldText(action->faceUp()) + ")");
    } else {
        logLine("[Network] Broadcasting message: " + std::string(message.type()));
    }
    // Sent as it is: delivery is the connection's concern.
    onLocalAction(message);
    // Other message types do not enter the queue. isDisposed is read after the send, so a
    // controller disposed by the hook queues nothing.
    if (const auto* action = message.as<GameActionMessage>(); action && onLocalActionApplied && !isDisposed) {
        m_unappliedLocalActions.push_back(*action);
        if (action->action() == "socket" && action->faceUp().value_or(false)) {
            // A face-up card's activation starts right after its message, in this same step:
            // the socket is told once that step is over, and so once that activation resolved.
            const LifeGuard life = m_life.guard();
            // The callback runs later and holds a bare this, so the guard is tested before the
            // controller is touched.
            postToLoop([this, life]() {
                if (life) {
                    _tellAppliedLocalActions();
                }
            });
            return;
        }
        _tellAppliedLocalActions();
    }
}

// Reports the queued actions in the order they were sent. With one activation open and two actions
// queued, nothing is told; a later call with the count back at 0 tells both, oldest first.
void UnifiedGameController::_tellAppliedLocalActions() {
    // A card's play leaves when its activation starts and takes effect when it resolves: the
    // actions sent meanwhile are told then, before the side's next action begins.
    if (m_openLocalActivations > 0) {
        return;
    }
    // The conditions are read again on each pass because the hook may dispose the controller or
    // lead to further actions.
    while (!isDisposed && !m_unappliedLocalActions.empty()) {
        // The action leaves the queue before the hook runs. If the hook leads back into this
        // method, the next action is at the front and none is told twice.
        const GameActionMessage action = std::move(m_unappliedLocalActions.front());
        m_unappliedLocalActions.pop_front();
        if (onLocalActionApplied) {
            onLocalActionApplied(action);
        }
    }
}

// The caller's wait for the peer's main phase lasts as long as this task. Each mismatch returns at
// once, because a wait for moves that will not come for this side would hold the turn loop for
// good.
QCoro::Task<void> UnifiedGameController::processRemoteMainPhase() {
    const LifeGuard life = m_life.guard();
    if (isDisposed || !gameManager->gameState) {
        co_return;
    }
    const Player current = gameManager->gameState->currentPlayer;
    const std::string local = std::to_string(config.localPlayerNumber);
    const std::string mode(toString(config.networkMode));
    if (!config.isPlayerRemote(playerNumber(current))) {
        logLine("[NetworkProcessing] WARNING: processRemoteMainPhase called for LOCAL player's turn. "
                "localPlayerNumber=" +
                local + ", currentPlayer=" + std::to_string(playerNumber(current)) + ", networkMode=" + mode +
                ". Skipping to prevent deadlock.");
        co_return;
    }
    // The config has named the current side remote; the replaying controller must stand for that
    // same side before the wait begins.
    if (remoteController && remoteController->remotePlayer != current) {
        logLine("[NetworkProcessing] WARNING: processRemoteMainPhase current player " + sideName(current) +
                " does NOT match remoteController.remotePlayer " + sideName(remoteController->remotePlayer) +
                ". localPlayerNumber=" + local + ", networkMode=" + mode + ". Skipping to prevent deadlock.");
        co_return;
    }
    logLine("[NetworkProcessing] processRemoteMainPhase: currentPlayer=" + sideName(current) + ", localPlayerNumber=" +
            local + ", remotePlayer=" + (remoteController ? sideName(remoteController->remotePlayer) : "null"));
    // Listeners hear of the remote turn before the wait, and again at the end for what the replay
    // changed.
    notifyListeners();
    if (remoteController) {
        // Held here, so the remote player outlives the wait even if the screen drops it.
        const std::shared_ptr<RemotePlayerController> remote = remoteController;
        co_await remote->processRemoteMainPhase();
        // The guard comes first: isDisposed is a member and can be read only while the controller
        // exists.
        if (!life || isDisposed) {
            co_return;
        }
    }
    if (gameManager->gameState && gameManager->gameState->isGameOver()) {
        handleGameOver();
    }
    notifyListeners();
}

// The battle counterpart of processRemoteMainPhase, for one unit. Its mismatch exits also call
// skipBattleAction, since returning alone would leave the unit's action open.
QCoro::Task<void> UnifiedGameController::processRemoteBattleUnit(UnitPtr unit) {
    const LifeGuard life = m_life.guard();
    if (isDisposed || !unit || !gameManager->gameState) {
        co_return;
    }
    GameState& gameState = *gameManager->gameState;
    const std::optional<Player> owner = unit->owner;
    const std::string local = std::to_string(config.localPlayerNumber);
    const std::string mode(toString(config.networkMode));
    // A unit without a card is named by its instanceId, so the log and the banner have a text
    // either way.
    const std::string name = unit->card ? unit->card->name : unit->instanceId;
    if (!config.isPlayerRemote(playerNumber(owner))) {
        logLine("[NetworkProcessing] WARNING: processRemoteBattleUnit called for LOCAL player's unit " + name + " (" +
                unit->instanceId + "). localPlayerNumber=" + local + ", unitOwner=" +
                std::to_string(playerNumber(owner)) + ", networkMode=" + mode + ". Auto-skipping to prevent deadlock.");
        gameManager->skipBattleAction();
        co_return;
    }
    if (remoteController && owner != remoteController->remotePlayer) {
        logLine("[NetworkProcessing] WARNING: processRemoteBattleUnit unit owner " + sideName(owner) +
                " does NOT match remoteController.remotePlayer " + sideName(remoteController->remotePlayer) +
                ". localPlayerNumber=" + local + ", networkMode=" + mode + ". Auto-skipping to prevent deadlock.");
        gameManager->skipBattleAction();
        co_return;
    }
    logLine("[NetworkProcessing] processRemoteBattleUnit: " + name + " (" + unit->instanceId +
            "), owner=" + sideName(owner) + ", localPlayerNumber=" + local +
            ", remotePlayer=" + (remoteController ? sideName(remoteController->remotePlayer) : "null"));

    // Sight is judged from the local side: localPlayerNumber 1 gives player1, any other number
    // player2.
    const Player viewer = config.localPlayerNumber == 1 ? Player::player1 : Player::player2;
    const bool seen = gameState.isUnitSeenBy(*unit, viewer);
    if (config.player1IsHuman || config.player2IsHuman) {
        const PlayerState* ownerState = gameState.playerStateOrNull(owner);
        const std::string ownerName =
            ownerState ? ownerState->name : gameManager->getPlayerName(owner.value_or(Player::player2));
        // A unit the viewer cannot see appears as "Enemy unit" and without a position, so the
        // banner gives away neither its name nor its cell. A seen unit named Archer gives "Archer
        // is acting..." with its position.
        remoteActingBanner =
            RemoteActingBanner{(seen ? name : std::string("Enemy unit")) + " is acting...", ownerName + "'s Unit",
                               seen ? std::optional(unit->position) : std::nullopt};
    }
    notifyListeners();

    if (remoteController) {
        const std::shared_ptr<RemotePlayerController> remote = remoteController;
        co_await remote->processRemoteBattleUnit(unit);
        // This check stands before the banner reset because the banner is a member too and may be
        // gone with the controller.
        if (!life || isDisposed) {
            co_return;
        }
    }
    // Reached with or without a remote controller, so the banner does not outlast the unit's
    // action.
    remoteActingBanner.reset();
    if (gameManager->gameState && gameManager->gameState->isGameOver()) {
        handleGameOver();
    }
    notifyListeners();
}

} // namespace zd
