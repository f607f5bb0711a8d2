// The engine's hooks into the controller, installed once per match, and the application of a
// scenario to a freshly built match.

#include "animation/game_animation_helper.h"
#include "game/ai_controller.h"
#include "game/chain/chain_controller.h"
#include "game/chain/continuous_socket_system.h"
#include "game/core/models/unit_on_board.h"
#include "game/core/systems/notification_popup_config.h"
#include "game/engine/game_manager.h"
#include "game/engine/game_start_executor.h"
#include "game/game_state.h"
#include "game/log/game_action_log.h"
#include "game/network/game_message.h"
#include "game/spells/spell_effect_executor.h"
#include "game/unified/unified_game_controller.h"
#include "platform/log.h"
#include "vfx/unit_overlay_controller.h"

#include <sstream>
#include <string>
#include <utility>

namespace zd {

namespace {

std::string boolText(bool value) { return value ? "true" : "false"; }

std::string addressText(const void* pointer) {
    std::ostringstream out;
    out << pointer;
    return out.str();
}

// The phase's sound; nothing for the phases that have none.
std::optional<std::string> phaseSoundSpot(GamePhase phase) {
    switch (phase) {
    case GamePhase::drawPhase:
        return "phase_draw";
    case GamePhase::mainPhase:
        return "phase_main";
    case GamePhase::battlePhase:
        return "phase_battle";
    case GamePhase::endPhase:
        return "phase_end";
    default:
        return std::nullopt;
    }
}

QCoro::Task<void> endOfBattlePhase(GameManager* manager, LifeGuard life) {
    co_await manager->processEndOfBattlePhaseEffects();
    if (!life) {
        co_return;
    }
    co_await manager->processBattlePhaseEndEffects();
}

} // namespace

PokerGambitState UnifiedGameController::pokerGambitForScreen(PokerGambitState state) const {
    // The state puts player 1 first; the dialog shows this program's person's side first.
    if (localPlayer() != Player::player1) {
        std::swap(state.playerCards, state.enemyCards);
        std::swap(state.playerResult, state.enemyResult);
        state.comparison = -state.comparison;
    }
    // The spell reads an answer only on a player-1 win outside a networked match, so the person
    // chooses only then, and only when the person plays player 1; every other dialog closes by itself.
    const bool personChooses =
        !config.isNetworked() && config.player1IsHuman && localPlayer() == Player::player1 && state.comparison > 0;
    if (!personChooses) {
        state.autoDismiss = true;
    }
    return state;
}

void UnifiedGameController::wireCallbacks() {
    TurnManager& turns = *gameManager->turnManager;
    logLine("[UnifiedGameController] wireCallbacks called, tm=" + addressText(&turns));
    logLine("[UnifiedGameController] Setting onBattlePhaseUnitTurn callback");
    // Every handler reaches the controller itself, so it always sees the current state and flags.
    turns.onPhaseAnnouncement = [this](GamePhase phase) { return showPhaseAnnouncement(phase); };
    turns.onPhaseChanged = [this](GamePhase phase) {
        if (isDisposed) {
            return;
        }
        if (phase == GamePhase::gameOver && !winnerText) {
            handleGameOver();
        }
        if (phase == GamePhase::gameOver) {
            stopMusic();
        } else if (const auto spot = phaseSoundSpot(phase)) {
            playSoundSpot(*spot);
        }
        notifyListeners();
        if (config.networkMode == NetworkMode::lanHost) {
            const GameState* gameState = gameManager->gameState.get();
            const int current = gameState ? playerNumber(gameState->currentPlayer) : 1;
            broadcastLocalAction(PhaseChangeMessage(std::string(toString(phase)), current));
        }
    };
    turns.onZerithShift = [this](bool isSun) { return showZerithShift(isSun); };
    turns.onPlayerTurnStart = [this](Player player) {
        if (isDisposed) {
            return;
        }
        followActivePlayer(player);
        playSoundSpot(config.isNonLocalTurn(playerNumber(player)) ? "turn_start_opponent" : "turn_start_player");
        notifyListeners();
    };
    turns.onTurnStartEffects = [this](Player player) {
        if (isDisposed) {
            return;
        }
        gameManager->activatedAbilitySystem.resetTurnUsage();
        if (gameManager->continuousSocketSystem) {
            gameManager->continuousSocketSystem->processStartOfTurnEffects(player);
            gameManager->continuousSocketSystem->applyPassiveModifiers();
        }
        if (GameStartExecutor* start = gameManager->gameStartExecutor()) {
            start->processCastleTurnStartEffects(player);
            start->processUnitTurnStartEffects(player);
        }
        gameManager->processAuraHeals(player);
    };
    turns.onEndOfTurn = [this](Player player) { return gameManager->chainController().onEndOfTurn(player); };
    turns.onHandLimitDiscard = [this](PlayerState& playerState) -> QCoro::Task<bool> {
        Completer<bool> answer;
        discardCompleter = answer;
        pendingDiscardRequest = &playerState;
        notifyListeners();
        return answer.future();
    };
    turns.onBuffsTicked = [this]() {
        if (gameManager->gameState) {
            unitOverlayController->syncWithGameState(gameManager->gameState->allUnits());
        }
    };
    turns.onBattlePhaseEnd = [this]() { return endOfBattlePhase(gameManager.get(), m_life.guard()); };
    turns.isCurrentPlayerAI = [this]() -> std::optional<bool> {
        const GameState* gameState = gameManager->gameState.get();
        return gameState && config.isNonLocalTurn(playerNumber(gameState->currentPlayer));
    };
    turns.isPlayerAI = [this](Player player) {
        const int number = playerNumber(player);
        const bool isAI = number == 1 ? !config.player1IsHuman : !config.player2IsHuman;
        const bool isRemote = config.isPlayerRemote(number);
        const bool result = isAI || isRemote;
        if (config.isNetworked()) {
            logLine("[Callbacks] isPlayerAI(" + std::string(toString(player)) + ") → playerNum=" +
                    std::to_string(number) + ", localPlayerNumber=" + std::to_string(config.localPlayerNumber) +
                    ", isAI=" + boolText(isAI) + ", isRemote=" + boolText(isRemote) + " → " + boolText(result));
        }
        return result;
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
        const int owner = playerNumber(unit->owner);
        const bool isRemote = config.isPlayerRemote(owner);
        logLine("[Callbacks] onAIBattleUnit: " + unit->card->name + " (" + unit->instanceId +
                ") owner=" + std::to_string(owner) + ", localPlayerNumber=" + std::to_string(config.localPlayerNumber) +
                ", isRemote=" + boolText(isRemote) + ", networkMode=" + std::string(toString(config.networkMode)));
        if (isRemote) {
            return processRemoteBattleUnit(unit);
        }
        return processAIBattleUnit(unit);
    };
    turns.onBattleTriggerTurnStart = [this](int64_t turnNumber, Player player) {
        onBattleTriggerTurnStart(turnNumber, player);
    };
    turns.onBattleUnitTurnStart = [this](const std::shared_ptr<UnitOnBoard>& unit) {
        return gameManager->processBattleTurnStartEffects(unit);
    };
    turns.onBattlePhaseUnitTurn = [this](const std::shared_ptr<UnitOnBoard>& unit) { handleBattlePhaseUnitTurn(unit); };
    turns.onWaitingForBattleAction = [this]() { handleWaitingForBattleAction(); };
    logLine("[UnifiedGameController] onBattlePhaseUnitTurn is now: " +
            std::string(turns.onBattlePhaseUnitTurn ? "handleBattlePhaseUnitTurn" : "null"));
    _wireCardActivationHooks();
    if (SpellEffectExecutor* spells = gameManager->spellEffectExecutor()) {
        spells->onStateChanged = [this]() { notifyListeners(); };
        spells->onPokerGambit = [this](PokerGambitState gambit) -> QCoro::Task<PokerGambitDialogResult> {
            const LifeGuard life = m_life.guard();
            Completer<PokerGambitDialogResult> answer;
            pokerGambitCompleter = answer;
            pendingPokerGambit = pokerGambitForScreen(std::move(gambit));
            co_await pause(0);
            if (life) {
                notifyListeners();
            }
            co_return co_await answer;
        };
    }
    turns.waitForAnimations = [this]() -> QCoro::Task<void> {
        if (gameManager->animationHelper) {
            return gameManager->animationHelper->waitForAllAnimations();
        }
        return []() -> QCoro::Task<void> { co_return; }();
    };
    // The computer players' battle turns wait for the match's card animations.
    AnimationQueue* queue = gameManager->animationHelper ? &gameManager->animationHelper->queue() : nullptr;
    for (AIController* ai : {player1AI.get(), player2AI.get()}) {
        if (ai) {
            ai->animationQueue = queue;
        }
    }
    gameManager->onDrawNotification = [this](const DrawVfxInfo& info, Player player) {
        detach(showDrawNotification(info, player), "drawNotification");
    };
    gameManager->chainController().setOnSpecialNotification(
        [this](const CardModelPtr& card, std::optional<Position> position, const std::string& text,
               const Json& popupConfig, Player player) {
            DrawVfxInfo info;
            info.vfxId = "card_draw_gold";
            info.durationMs = 0;
            info.cardsDrawn = 0;
            info.cardName = card ? card->name : std::string();
            info.description = text;
            if (popupConfig.is_object()) {
                info.popupConfig = NotificationPopupConfig::fromJson(popupConfig);
            }
            info.position = position;
            detach(showDrawNotification(std::move(info), player), "specialNotification");
        });
    turns.onLog = [this](const std::string&) {
        // The turn loop's lines are not the match log's; only its cycle follows the turn.
        if (state && gameManager->gameState) {
            state->actionLog().setCycle(gameManager->gameState->cycleNumber());
        }
    };
    gameManager->onGameStarted = [this]() { detach(_startNetworkedTurnProcessing(), "gameStarted"); };
    logLine("[UnifiedGameController] wireCallbacks complete");
}

QCoro::Task<void> UnifiedGameController::_startNetworkedTurnProcessing() {
    if (!config.isNetworked() || turnProcessingStarted) {
        co_return;
    }
    const LifeGuard life = m_life.guard();
    co_await startTurnProcessing();
    if (life) {
        notifyListeners();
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
