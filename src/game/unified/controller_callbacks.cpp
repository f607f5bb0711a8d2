// The engine's hooks into the controller, installed once per match, and the application of a
// scenario to a freshly built match.

#include "animation/game_animation_helper.h"
#include "game/ai_controller.h"
#include "game/core/models/unit_on_board.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/unified/unified_game_controller.h"

namespace zd {

void UnifiedGameController::wireCallbacks() {
    TurnManager& turns = *gameManager->turnManager;
    // Every handler reaches the controller itself, so it always sees the current state and flags.
    turns.onPhaseChanged = [this](GamePhase phase) {
        if (isDisposed) {
            return;
        }
        if (phase == GamePhase::gameOver && !winnerText) {
            handleGameOver();
        }
        notifyListeners();
    };
    turns.isCurrentPlayerAI = [this]() -> std::optional<bool> {
        const GameState* gameState = gameManager->gameState.get();
        return gameState && config.isNonLocalTurn(playerNumber(gameState->currentPlayer));
    };
    turns.isPlayerAI = [this](Player player) {
        const int number = playerNumber(player);
        const bool isAI = number == 1 ? !config.player1IsHuman : !config.player2IsHuman;
        return isAI || config.isPlayerRemote(number);
    };
    turns.onAIMainPhase = [this]() -> QCoro::Task<void> {
        const GameState* gameState = gameManager->gameState.get();
        if (!config.isNetworked() ||
            (gameState && playerNumber(gameState->currentPlayer) == config.localPlayerNumber)) {
            return processAIMainPhase();
        }
        return processRemoteMainPhase();
    };
    turns.onAIBattleUnit = [this](const std::shared_ptr<UnitOnBoard>& unit) -> QCoro::Task<void> {
        if (config.isPlayerRemote(playerNumber(unit->owner))) {
            return processRemoteBattleUnit(unit);
        }
        return processAIBattleUnit(unit);
    };
    turns.onBattleTriggerTurnStart = [this](int64_t turnNumber, Player player) {
        onBattleTriggerTurnStart(turnNumber, player);
    };
    _wireCardActivationHooks();
    // The computer players' battle turns wait for the match's card animations.
    AnimationQueue* queue = gameManager->animationHelper ? &gameManager->animationHelper->queue() : nullptr;
    for (AIController* ai : {player1AI.get(), player2AI.get()}) {
        if (ai) {
            ai->animationQueue = queue;
        }
    }
}

QCoro::Task<void> UnifiedGameController::applyScenario(ScenarioDefinitionPtr scenario,
                                                       std::vector<CardModelPtr> cardPool) {
    // The scenario's board, hands and units are set by the scenario's own application.
    (void)scenario;
    (void)cardPool;
    co_return;
}

} // namespace zd
