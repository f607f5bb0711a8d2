// The engine's hooks into the controller, installed once per match, and the application of a
// scenario to a freshly built match.

#include "animation/game_animation_helper.h"
#include "game/ai_controller.h"
#include "game/chain/chain_controller.h"
#include "game/chain/continuous_socket_system.h"
#include "game/core/models/unit_on_board.h"
#include "game/core/systems/movement_rules.h"
#include "game/core/systems/notification_popup_config.h"
#include "game/engine/game_manager.h"
#include "game/engine/game_start_executor.h"
#include "game/engine/item_system_executor.h"
#include "game/engine/turn_manager.h"
#include "game/game_state.h"
#include "game/log/game_action_log.h"
#include "game/network/game_message.h"
#include "game/network/remote_player_controller.h"
#include "game/socketed_card.h"
#include "game/spells/spell_effect_executor.h"
#include "game/unified/controller_text.h"
#include "game/unified/unified_game_controller.h"
#include "platform/log.h"
#include "platform/number_format.h"
#include "vfx/unit_overlay_controller.h"

#include <algorithm>
#include <exception>
#include <map>
#include <sstream>
#include <string>
#include <utility>

namespace zd {

namespace {

std::string callbackFlagText(bool value) { return value ? "true" : "false"; }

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

} // namespace

bool UnifiedGameController::personPicksPokerGambitCards() const {
    // Only outside a networked match, and only when the person plays player 1.
    return !config.isNetworked() && config.player1IsHuman && localPlayer() == Player::player1;
}

PokerGambitState UnifiedGameController::pokerGambitForScreen(PokerGambitState state) const {
    // The state puts player 1 first; the dialog shows this program's person's side first.
    if (localPlayer() != Player::player1) {
        std::swap(state.playerCards, state.enemyCards);
        std::swap(state.playerResult, state.enemyResult);
        state.comparison = -state.comparison;
    }
    // The spell reads an answer only on a player-1 win that a person here picks from; every other
    // dialog only shows the contest and closes by itself.
    const bool personChooses = personPicksPokerGambitCards() && state.comparison > 0;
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
        // Whatever the side sent in the phase before has taken effect by now.
        m_openLocalActivations = 0;
        _tellAppliedLocalActions();
        if (onPhaseEntered) {
            onPhaseEntered(phase);
        }
        if (remoteController) {
            remoteController->turnMoved();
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
    // The match's rules, as every program of a networked match runs them.
    gameManager->installPlayedMatchTurnRules();
    turns.onTurnStartEffects = [this, rules = turns.onTurnStartEffects](Player player) {
        if (!isDisposed) {
            rules(player);
        }
    };
    turns.onHandLimitDiscard = [this](PlayerState& playerState) { return _askHandLimitDiscard(playerState); };
    turns.onBuffsTicked = [this]() {
        if (gameManager->gameState) {
            unitOverlayController->syncWithGameState(gameManager->gameState->allUnits());
        }
    };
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
            logLine(
                "[Callbacks] isPlayerAI(" + std::string(toString(player)) + ") → playerNum=" + std::to_string(number) +
                ", localPlayerNumber=" + std::to_string(config.localPlayerNumber) + ", isAI=" + callbackFlagText(isAI) +
                ", isRemote=" + callbackFlagText(isRemote) + " → " + callbackFlagText(result));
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
        // Asked for every computer unit's turn: the line is built only when it goes out.
        if (logListening()) {
            logLine("[Callbacks] onAIBattleUnit: " + unit->card->name + " (" + unit->instanceId + ") owner=" +
                    std::to_string(owner) + ", localPlayerNumber=" + std::to_string(config.localPlayerNumber) +
                    ", isRemote=" + callbackFlagText(isRemote) +
                    ", networkMode=" + std::string(toString(config.networkMode)));
        }
        if (isRemote) {
            return processRemoteBattleUnit(unit);
        }
        return processAIBattleUnit(unit);
    };
    turns.onBattleTriggerTurnStart = [this](int64_t turnNumber, Player player) {
        onBattleTriggerTurnStart(turnNumber, player);
    };
    turns.onBattleUnitTurnStart = [this,
                                   rules = turns.onBattleUnitTurnStart](const std::shared_ptr<UnitOnBoard>& unit) {
        if (remoteController) {
            remoteController->turnMoved();
        }
        return rules(unit);
    };
    turns.onBattlePhaseUnitTurn = [this](const std::shared_ptr<UnitOnBoard>& unit) { handleBattlePhaseUnitTurn(unit); };
    turns.onWaitingForBattleAction = [this]() { handleWaitingForBattleAction(); };
    // The screen offers the person's answer once the loop waits on it.
    turns.onWaitingForResponse = [this]() { notifyListeners(); };
    turns.onWaitStateChanged = [this]() { _refreshAwaitedInput(); };
    logLine("[UnifiedGameController] onBattlePhaseUnitTurn is now: " +
            std::string(turns.onBattlePhaseUnitTurn ? "handleBattlePhaseUnitTurn" : "null"));
    _wireCardActivationHooks();
    if (SpellEffectExecutor* spells = gameManager->spellEffectExecutor()) {
        spells->onStateChanged = [this]() { notifyListeners(); };
        spells->onPokerGambit = [this](PokerGambitState gambit) -> QCoro::Task<PokerGambitDialogResult> {
            const LifeGuard life = m_life.guard();
            Completer<PokerGambitDialogResult> answer;
            // A later gambit takes the dialog over from one only shown.
            dismissShownPokerGambit();
            pokerGambitCompleter = answer;
            pendingPokerGambit = pokerGambitForScreen(std::move(gambit));
            co_await pause(0);
            if (!life) {
                // The match closed meanwhile: nobody will answer.
                PokerGambitDialogResult closed;
                closed.dismissed = true;
                co_return closed;
            }
            notifyListeners();
            co_return co_await answer;
        };
        spells->personPicksPokerGambitCards = [this]() { return personPicksPokerGambitCards(); };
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
    // A face-down socket of the person's that could not pay for itself tells the person why it
    // stayed down; the other side's stays a secret.
    gameManager->chainController().onSocketTriggerSkipped = [this](const SocketedCard& socket, int64_t cost,
                                                                   int64_t flow) {
        if (isDisposed || !isLocalActivationPlayer(socket.owner)) {
            return;
        }
        _showMessage(socket.card->name + " did not fire: insufficient Flow (costs " + formatNumber(cost) +
                     ", you have " + formatNumber(flow) + ")");
    };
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

// --- Applying a scenario ---

namespace {

using CardsById = std::map<std::string, CardModelPtr>;

// The known cards of the ids, in order; unknown ids are left out.
std::vector<CardModelPtr> knownCards(const CardsById& byId, const std::vector<std::string>& ids) {
    std::vector<CardModelPtr> cards;
    for (const std::string& id : ids) {
        if (const auto found = byId.find(id); found != byId.end()) {
            cards.push_back(found->second);
        }
    }
    return cards;
}

void append(std::vector<CardModelPtr>& pile, const std::vector<CardModelPtr>& cards) {
    pile.insert(pile.end(), cards.begin(), cards.end());
}

void setFlow(PlayerState& side, int64_t flow, const std::optional<int64_t>& cap) {
    side.currentFlow = flow;
    if (cap) {
        side.maxFlow = *cap;
    }
}

std::string sideName(Player player) { return std::string(toString(player)); }

// A board unit of the scenario, levelled, filled and equipped, not yet on the board.
std::shared_ptr<UnitOnBoard> scenarioUnit(const ScenarioUnit& entry, const CardModelPtr& card, const CardsById& byId,
                                          const GameState& gameState) {
    const bool structure = card->stats && card->stats->is_structure;
    // A structure blocks sight unless its card says otherwise.
    const bool blocksVision = structure && card->stats->blocksVision.value_or(true);
    const Position& at = entry.position;
    // Named by its cell, which one scenario gives to one unit only: the same scenario names its
    // units alike on every run, so a seeded match's digest and order by id are the same too.
    const std::string id =
        sideName(entry.owner) + "_unit_scenario_" + std::to_string(at.row) + "_" + std::to_string(at.col);
    auto unit = std::make_shared<UnitOnBoard>(card, id, entry.owner, at,
                                              UnitOptions{}
                                                  .withCategory(structure ? UnitCategory::building : UnitCategory::unit)
                                                  .withBlocksMovement(structure)
                                                  .withBlocksVision(blocksVision));
    if (entry.overrideLevel) {
        // Only heroes level; any other unit keeps its level.
        const int64_t target = std::clamp<int64_t>(*entry.overrideLevel, 1, 5);
        while (unit->canLevelUp() && unit->level < target) {
            unit->levelUp();
        }
    }
    if (entry.overrideHp) {
        unit->currentHp = *entry.overrideHp;
    }
    if (entry.overrideMana) {
        unit->currentMana = std::max<int64_t>(0, std::min(*entry.overrideMana, unit->maxMana()));
    }
    for (const CardModelPtr& item : knownCards(byId, entry.equippedItemIds)) {
        if (unit->canEquipItem(*item)) {
            if (const int64_t slot = unit->findSlotForItem(*item); slot >= 0) {
                unit->equipItem(item, slot);
            }
        }
        // The item's buffs come with it even when no slot took it.
        for (const CardEffect& effect : item->effects) {
            if (effect.trigger == "on_equip" && effect.effect == "apply_buff") {
                applyItemEquipBuffEffect(effect, item, gameState.turnNumber, *unit);
            }
        }
    }
    if (card->stats && card->stats->autoNova) {
        unit->addStatusEffect("auto_nova");
    }
    unit->recalculateItemBonuses(gameState.isSunPhase());
    return unit;
}

} // namespace

void UnifiedGameController::_placeEnemyChampion(Player player, PlayerState& playerState, const Position& position) {
    if (!playerState.championCard || !gameManager->gameState) {
        return;
    }
    auto unit =
        std::make_shared<UnitOnBoard>(playerState.championCard, sideName(player) + "_champion", player, position,
                                      UnitOptions{}.withCategory(UnitCategory::champion).withZIndex(15));
    // Recorded even when the cell refuses it: the side's champion is this unit either way.
    gameManager->gameState->placeUnit(unit, position);
    playerState.championUnit = unit;
}

void UnifiedGameController::_placeScenarioCastle(Player player, PlayerState& playerState, const Position& position) {
    GameState& gameState = *gameManager->gameState;
    const CardModelPtr card = gameState.getCastleCardForPlayer(player);
    if (!card) {
        return;
    }
    auto unit = std::make_shared<UnitOnBoard>(card, sideName(player) + "_castle", player, position,
                                              UnitOptions{}.withCategory(UnitCategory::building).withZIndex(10));
    gameState.placeUnit(unit, position);
    playerState.castleUnit = unit;
}

QCoro::Task<void> UnifiedGameController::applyScenario(ScenarioDefinitionPtr scenario,
                                                       std::vector<CardModelPtr> cardPool) {
    GameState* current = gameManager->gameState.get();
    if (!scenario || !current) {
        co_return;
    }
    GameState& gameState = *current;
    PlayerState& player1 = gameState.player1;
    PlayerState& player2 = gameState.player2;
    // The whole pool, so that a card kept out of the random decks can still be named; a later
    // card of an id replaces an earlier one.
    CardsById byId;
    for (const CardModelPtr& card : cardPool) {
        if (card) {
            byId.insert_or_assign(card->id, card);
        }
    }

    if (scenario->pvpStandard) {
        // The standard match stands as dealt: only Flow and a forced hand change.
        setFlow(player1, scenario->playerFlow, scenario->playerMaxFlow);
        setFlow(player2, scenario->aiFlow, scenario->aiMaxFlow);
        const std::vector<std::string> forced =
            scenario->story ? scenario->story->forceStartingHand : std::vector<std::string>{};
        if (!forced.empty()) {
            player1.hand = knownCards(byId, forced);
        }
        std::string line = "[applyScenario] pvp-standard: flow=" + std::to_string(player1.currentFlow) + "/" +
                           std::to_string(player1.maxFlow) + " vs " + std::to_string(player2.currentFlow) + "/" +
                           std::to_string(player2.maxFlow);
        if (!forced.empty()) {
            line += ", forced hand " + std::to_string(forced.size());
        }
        logLine(line);
        co_return;
    }

    // The cards: a mulligan would undo the scenario's hands.
    player1.hasUsedMulligan = true;
    player2.hasUsedMulligan = true;
    player1.hand = knownCards(byId, scenario->playerHandCardIds);
    player2.hand = knownCards(byId, scenario->aiHandCardIds);
    append(player1.discardPile, knownCards(byId, scenario->playerScrapCardIds));
    append(player2.discardPile, knownCards(byId, scenario->aiScrapCardIds));
    setFlow(player1, scenario->playerFlow, scenario->playerMaxFlow);
    setFlow(player2, scenario->aiFlow, scenario->aiMaxFlow);
    // Set directly: nobody is told of a change of gold while the match is being set.
    player1.gold = scenario->playerGold;
    player2.gold = scenario->aiGold;
    gameState.turnNumber = scenario->startTurnNumber;

    // The terrain.
    for (const ScenarioTileOverride& change : scenario->tileOverrides) {
        if (Tile* tile = gameState.getTile(change.position)) {
            tile->type = change.tileType;
        }
    }
    gameState.noteTerrainChange();

    // The champions, their stored equipment and start values, and the castles.
    const bool enemyPresent = !scenario->noEnemyAtStart;
    if (scenario->playerChampionPos) {
        _placeEnemyChampion(Player::player1, player1, *scenario->playerChampionPos);
    }
    if (scenario->aiChampionPos && enemyPresent) {
        _placeEnemyChampion(Player::player2, player2, *scenario->aiChampionPos);
    }
    const PlayerState* overrideSide = gameState.playerStateOrNull(gameState.championOverridePlayer);
    const std::shared_ptr<UnitOnBoard> champion = overrideSide ? overrideSide->championUnit : nullptr;
    if (champion && (!gameState.championEquipmentStatMods.empty() || !gameState.championEquipmentAbilities.empty())) {
        champion->applyEquipmentMods(gameState.championEquipmentStatMods, gameState.championEquipmentAbilities);
        logLine("[Scenario] Applied champion equipment to " + champion->card->name +
                ": mods=" + printedStatMap(gameState.championEquipmentStatMods) + " abilities=[" +
                printedItems(gameState.championEquipmentAbilities) + "]");
    }
    if (champion && gameState.championStartHp) {
        // The lower bound wins over a maximum below it.
        champion->currentHp = std::max<int64_t>(1, std::min(*gameState.championStartHp, champion->maxHp()));
        logLine("[Scenario] Champion spawn HP override: " + std::to_string(champion->currentHp) + "/" +
                std::to_string(champion->maxHp()));
    }
    if (champion && gameState.championStartMana) {
        champion->currentMana = std::max<int64_t>(0, std::min(*gameState.championStartMana, champion->maxMana()));
        logLine("[Scenario] Champion spawn mana override: " + std::to_string(champion->currentMana) + "/" +
                std::to_string(champion->maxMana()));
    }
    if (scenario->playerCastlePos) {
        _placeScenarioCastle(Player::player1, player1, *scenario->playerCastlePos);
    }
    if (scenario->aiCastlePos && enemyPresent) {
        _placeScenarioCastle(Player::player2, player2, *scenario->aiCastlePos);
    }

    // The board units; one refused by its cells is simply not on the board.
    for (const ScenarioUnit& entry : scenario->boardUnits) {
        const auto found = byId.find(entry.cardId);
        if (found == byId.end()) {
            continue;
        }
        const auto unit = scenarioUnit(entry, found->second, byId, gameState);
        const Tile* tile = gameState.getTile(entry.position);
        if (gameState.placeUnit(unit, entry.position) && tile) {
            // A unit the scenario stands in water starts waterlogged, as if it had walked in.
            for (const std::string& status : getStatusUpdateAfterMove(*unit, *tile, gameState.tiles).statusesToAdd) {
                unit->addStatusEffect(status);
            }
        }
    }

    // The sockets.
    for (const ScenarioSocketCard& entry : scenario->socketedCards) {
        const auto found = byId.find(entry.cardId);
        if (found == byId.end()) {
            continue;
        }
        PlayerState& owner = entry.owner == Player::player1 ? player1 : player2;
        const int64_t slot = entry.slotIndex.value_or(owner.firstEmptySlotIndex());
        if (slot < 0 || slot >= PlayerState::socketSlotCount || owner.socketSlots[static_cast<std::size_t>(slot)]) {
            continue;
        }
        const std::string id = std::string(toString(entry.owner)) + "_socket_" + std::to_string(slot) + "_" +
                               std::to_string(gameState.turnNumber);
        owner.socketSlots[static_cast<std::size_t>(slot)] =
            SocketedCard(found->second, id, entry.isEnabled, entry.isFaceUp, entry.owner, slot, gameState.turnNumber);
    }

    gameState.calculateVision(Player::player1);
    gameState.calculateVision(Player::player2);
    gameManager->recalculateAuras();
    // A continuous socket laid face up counts from the start, as one turned face up in play does.
    if (!scenario->socketedCards.empty() && gameManager->continuousSocketSystem) {
        gameManager->continuousSocketSystem->applyPassiveModifiers();
    }
    gameState.phase = scenario->startPhase;
    // The match begins in its start phase, the person's (player 1's): nothing of the turn before
    // it is played, neither a draw nor a start of turn nor the part of a side that goes first.
    gameManager->turnManager->enterFirstTurnAt(scenario->startPhase);

    if (gameState.phase == GamePhase::battlePhase) {
        // The battle order is fixed now; the battle itself starts a moment after the host starts
        // the turns, which it does once the match is on screen: the person sees the position as
        // the scenario sets it before its first blow.
        gameManager->turnManager->initializeBattlePhase();
        m_scenarioBattlePending = true;
    }
}

QCoro::Task<void> UnifiedGameController::_startScenarioBattlePhase() {
    const LifeGuard life = m_life.guard();
    co_await presentationPause(kScenarioBattleStartMs);
    if (!life || isDisposed || !gameManager->turnManager) {
        co_return;
    }
    try {
        co_await gameManager->turnManager->processBattlePhaseOnly();
    } catch (const std::exception& error) {
        logLine(std::string("[UnifiedGameController] Scenario battle phase failed: ") + error.what());
    }
    if (!life || isDisposed) {
        co_return;
    }
    m_scenarioBattlePending = false;
    // Turns asked for while the battle ran begin now; the turn loop would have refused them
    // while the battle held it.
    if (turnProcessingStarted && gameManager->gameState && !gameManager->gameState->isGameOver()) {
        detach(gameManager->startTurnProcessing(), "turnProcessing");
    }
}

} // namespace zd
