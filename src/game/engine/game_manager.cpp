#include "game/engine/game_manager.h"

#include "animation/animation_orchestrator.h"
#include "animation/game_animation_helper.h"
#include "game/ai_controller.h"
#include "game/core/systems/rule_hooks.h"
#include "game/game_state.h"
#include "game/hitsplat/hitsplat_controller.h"
#include "game/hitsplat/socket_notification_controller.h"
#include "game/log/game_action_log.h"
#include "platform/log.h"
#include "vfx/unit_overlay_controller.h"
#include "vfx/vfx_controller.h"

#include <sstream>

namespace zd {

namespace {

void console(const std::string& line) { logLine(line); }

// An automatic battle turn whose failure is printed, so the turn loop goes on.
QCoro::Task<void> runAutomaticTurn(BattleActionExecutor* executor, std::shared_ptr<UnitOnBoard> unit, bool nova) {
    if (!executor || !unit) {
        co_return;
    }
    std::optional<std::string> failure;
    try {
        QCoro::Task<void> turn = nova ? executor->executeAutoNovaAction(unit) : executor->executeBerserkAction(unit);
        co_await turn;
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "unknown error";
    }
    if (failure) {
        // C++ keeps no stack trace of the error; the unit and the message name the failure.
        console(std::string(nova ? "[GameManager] Auto-nova action failed for "
                                 : "[GameManager] Berserk action failed for ") +
                unit->card->name + ": " + *failure);
    }
}

QCoro::Task<std::optional<std::string>> moveAtOnce(GameManager* manager, std::shared_ptr<UnitOnBoard> unit,
                                                   Position cell) {
    co_return manager->moveUnit(std::move(unit), cell);
}

QCoro::Task<void> endBattlePhase(GameManager* manager) {
    QCoro::Task<void> endOfBattlePhase = manager->processEndOfBattlePhaseEffects();
    co_await endOfBattlePhase;
    QCoro::Task<void> triggers = manager->processBattlePhaseEndEffects();
    co_await triggers;
}

std::string flowText(const PlayerState& state) {
    return std::to_string(state.currentFlow) + "/" + std::to_string(state.maxFlow);
}

} // namespace

GameManager::GameManager() {
    // 1. The computer setting that does nothing, and an unseeded generator.
    random = std::make_shared<SeededRandom>(SeededRandom::unseeded());
    // 2. The response windows and the turn loop over them.
    responseManager = std::make_unique<ResponseManager>();
    turnManager = std::make_unique<TurnManager>(*responseManager);
    // 3. The activation queue.
    activationManager = std::make_unique<CardActivationManager>();
    // 4-6. The match's presentation controllers.
    hitsplatController = std::make_unique<HitsplatController>();
    socketNotificationController = std::make_unique<SocketNotificationController>();
    vfxController = std::make_unique<VfxController>();
    vfxController->initialize();
    vfxController->onLog = console;
    animationHelper = std::make_unique<GameAnimationHelper>(vfxController.get());
    animationHelper->onLog = console;
    animationOrchestrator = std::make_unique<AnimationOrchestrator>(vfxController.get(), console);
    AnimationOrchestrator::setCurrent(animationOrchestrator.get());
    // 7. The response chain plays through the match's presentation controllers.
    chainController = std::make_unique<ChainController>();
    continuousSocketSystem = std::make_unique<ContinuousSocketSystem>();
    continuousSocketSystem->onLog = console;
    chainController->effectResolver.hitsplatController = hitsplatController.get();
    chainController->effectResolver.vfxController = vfxController.get();
    chainController->vfxController = vfxController.get();
    chainController->onSocketNotification = [this](const std::string& socketName, const std::string& karma,
                                                   const Position& cell, const std::optional<std::string>& effectText,
                                                   const CardModelPtr& card) {
        socketNotificationController->showNotification(card, socketName, effectText.value_or(""), karma, cell);
    };
    // 8. The rule systems, each printing to the console.
    onKillSystem = std::make_unique<OnKillSystem>(consoleRuleLog());
    onDeathSystem = std::make_unique<OnDeathSystem>(consoleRuleLog());
    auraSystem = std::make_unique<AuraSystem>();
    battleTurnTriggerSystem = std::make_unique<BattleTurnTriggerSystem>(consoleRuleLog());
    buildRandomSystems();
}

void GameManager::buildRandomSystems() {
    berserkSystem = std::make_unique<BerserkSystem>(*random, consoleRuleLog());
    endOfBattlePhaseSystem = std::make_unique<EndOfBattlePhaseSystem>(*random, consoleRuleLog());
    // The executor of a running match must not keep the systems just replaced.
    if (battleActionExecutor) {
        battleActionExecutor->setRuleSystems(*berserkSystem, *endOfBattlePhaseSystem);
    }
}

GameManager::~GameManager() {
    turnManager->reset();
    chainController->setGameState(nullptr);
    if (AnimationOrchestrator::current() == animationOrchestrator.get()) {
        AnimationOrchestrator::setCurrent(nullptr);
    }
}

void GameManager::setRandomSeed(uint32_t value) {
    seed = value;
    random = std::make_shared<SeededRandom>(value);
    buildRandomSystems();
    if (gameState) {
        gameState->random = random;
    }
}

void GameManager::initializeGame(CardModelPtr player1Champion, std::vector<CardModelPtr>& player1Deck,
                                 const std::string& player1Name, CardModelPtr player2Champion,
                                 std::vector<CardModelPtr>& player2Deck, const std::string& player2Name,
                                 InitializeGameOptions options) {
    // 1.
    turnManager->reset();
    activationManager->reset();
    // 2-3.
    random->shuffle(player1Deck);
    random->shuffle(player2Deck);
    PlayerState one(std::move(player1Champion), player1Deck, Player::player1, player1Name,
                    PlayerStateOptions{}.withCastleCard(options.player1Castle));
    PlayerState two(std::move(player2Champion), player2Deck, Player::player2, player2Name,
                    PlayerStateOptions{}.withCastleCard(options.player2Castle));
    // 4-5. The executors of the previous match point at its state: they go first.
    setupExecutor.reset();
    gameStartExecutor.reset();
    combatExecutor.reset();
    cardActivationExecutor.reset();
    summonExecutor.reset();
    itemSystemExecutor.reset();
    specialSpellEffects.reset();
    spellEffectExecutor.reset();
    battleActionExecutor.reset();
    aiController.reset();
    turnManager->setGameState(nullptr);
    chainController->setGameState(nullptr);
    continuousSocketSystem->setGameState(nullptr);
    gameState = std::make_unique<GameState>(std::move(one), std::move(two), options.boardWidth, options.boardHeight,
                                            options.mapJson);
    gameState->random = random;
    // 6.
    if (!options.customMap) {
        gameState->placeStartingWalls(options.wallCard);
    }
    // 7.
    for (int round = 0; round < 4; ++round) {
        gameState->player1.drawCard();
        gameState->player2.drawCard();
    }
    // 8.
    for (PlayerState* state : {&gameState->player1, &gameState->player2}) {
        state->currentFlow = 3;
        state->maxFlow = 10;
    }
    gameState->currentPlayer = Player::player1;
    // 9.
    turnManager->setGameState(gameState.get());
    chainController->setGameState(gameState.get());
    continuousSocketSystem->setGameState(gameState.get());
    // 10.
    setupExecutor = std::make_unique<SetupExecutor>(*gameState);
    setupExecutor->onLog = console;
    setupExecutor->onSetupComplete = [this]() { _startGame(); };
    setupExecutor->onUnitPlaced = [this](const std::shared_ptr<UnitOnBoard>& unit, const CardModelPtr& card) {
        detach(chainController->onUnitSummoned(unit, card), "onUnitSummoned");
    };
    setupExecutor->configure(options.aiPlayer, options.debugMode, options.isMultiplayer, options.player1IsAI,
                             options.player2IsAI);
    // 12.
    console(std::string("[GameManager.initializeGame] Creating SpellEffectExecutor, unitOverlayController=") +
            (unitOverlayController ? "PRESENT" : "NULL"));
    // The match controller attaches its overlays before the match is built.
    chainController->effectResolver.unitOverlayController = unitOverlayController;
    // 13.
    spellEffectExecutor = std::make_unique<SpellEffectExecutor>(*gameState, hitsplatController.get(), console,
                                                                unitOverlayController, vfxController.get());
    spellEffectExecutor->onSocketDestroyed = [this](const CardModelPtr& card, Player owner, Player destroyer) {
        detach(chainController->onZerithSocketDestroyed(card, owner, destroyer), "onZerithSocketDestroyed");
    };
    // The battle action executor, built below, holds the match's token cards.
    spellEffectExecutor->getTokenCard = [this](const std::string& id) { return getTokenCardById(id); };
    specialSpellEffects = std::make_unique<SpecialSpellEffects>(*gameState, *spellEffectExecutor,
                                                                hitsplatController.get(), vfxController.get());
    specialSpellEffects->install();
    // 14.
    itemSystemExecutor = std::make_unique<ItemSystemExecutor>(*gameState, hitsplatController.get(), vfxController.get(),
                                                              unitOverlayController);
    itemSystemExecutor->onLog = console;
    itemSystemExecutor->onCheckGameOver = [this]() { _checkGameOver(); };
    itemSystemExecutor->onClearBuffDebuffOverlays = [this](const UnitOnBoard& unit) { _clearBuffDebuffOverlays(unit); };
    // 15.
    cardActivationExecutor =
        std::make_unique<CardActivationExecutor>(*gameState, *activationManager, chainController.get(),
                                                 vfxController.get(), animationHelper.get(), spellEffectExecutor.get());
    cardActivationExecutor->onLog = console;
    cardActivationExecutor->onRecalculateAuras = [this]() { recalculateAuras(); };
    // 17.
    battleActionExecutor =
        std::make_unique<BattleActionExecutor>(*gameState, *turnManager, hitsplatController.get(), vfxController.get(),
                                               animationHelper.get(), *berserkSystem, *endOfBattlePhaseSystem);
    battleActionExecutor->onLog = console;
    battleActionExecutor->onCheckGameOver = [this]() { _checkGameOver(); };
    battleActionExecutor->onRecalculateAuras = [this]() { recalculateAuras(); };
    battleActionExecutor->onBerserkAttack = [this](std::shared_ptr<UnitOnBoard> unit,
                                                   std::shared_ptr<UnitOnBoard> target) {
        return attackWithUnitAnimated(std::move(unit), std::move(target));
    };
    // The match controller replaces it with its animated walk.
    battleActionExecutor->onBerserkMove = [this](std::shared_ptr<UnitOnBoard> unit, Position cell) {
        return moveAtOnce(this, std::move(unit), cell);
    };
    // 18.
    summonExecutor =
        std::make_unique<SummonExecutor>(*gameState, chainController.get(), vfxController.get(), animationHelper.get());
    summonExecutor->onLog = console;
    summonExecutor->onRecalculateAuras = [this]() { recalculateAuras(); };
    summonExecutor->getPlayerName = [this](Player player) { return getPlayerName(player); };
    cardActivationExecutor->summonExecutor = summonExecutor.get();
    cardActivationExecutor->onExecuteItemEquipEffects = [this](const CardModelPtr& card,
                                                               const std::shared_ptr<UnitOnBoard>& unit) {
        itemSystemExecutor->_executeItemEquipEffects(card, unit);
    };
    // 19.
    gameStartExecutor = std::make_unique<GameStartExecutor>(*gameState, vfxController.get());
    gameStartExecutor->onLog = console;
    gameStartExecutor->onDrawNotification = [this](const DrawVfxInfo& info, Player player) {
        if (onDrawVfx) {
            onDrawVfx(info, player);
        }
    };
    // 20.
    turnManager->onTurnStartEffects = [this](Player player) {
        activatedAbilitySystem.resetTurnUsage();
        continuousSocketSystem->processStartOfTurnEffects(player);
        gameStartExecutor->processCastleTurnStartEffects(player);
        gameStartExecutor->processUnitTurnStartEffects(player);
    };
    turnManager->onRecalculateAuras = [this]() { recalculateAuras(); };
    turnManager->onBerserkAction = [this](const std::shared_ptr<UnitOnBoard>& unit) {
        return runAutomaticTurn(battleActionExecutor.get(), unit, false);
    };
    turnManager->onAutoNovaAction = [this](const std::shared_ptr<UnitOnBoard>& unit) {
        return runAutomaticTurn(battleActionExecutor.get(), unit, true);
    };
    // Until the match controller installs its own, which adds the stealth build-up.
    turnManager->onBattlePhaseEnd = [this]() { return endBattlePhase(this); };
    // 16.
    combatExecutor = std::make_unique<CombatExecutor>(
        *gameState, *turnManager, *chainController, hitsplatController.get(), vfxController.get(),
        animationHelper.get(), *onKillSystem, *onDeathSystem, unitOverlayController);
    combatExecutor->onLog = console;
    combatExecutor->onCheckGameOver = [this]() { _checkGameOver(); };
    combatExecutor->onRecalculateAuras = [this]() { recalculateAuras(); };
    combatExecutor->handleEquippedItemsOnDeath = [this](const std::shared_ptr<UnitOnBoard>& unit) {
        itemSystemExecutor->handleEquippedItemsOnDeath(unit);
    };
    // 21.
    if (options.debugMode) {
        aiController = std::make_unique<AIController>(options.aiPlayer, *this, aiConfig);
    }
    // 22.
    gameState->calculateVision(Player::player1);
    gameState->calculateVision(Player::player2);
    gameStartExecutor->initializeEnemyBuildingFog();
    gameState->messages.push_back("Game started!");
    gameState->messages.push_back("Mulligan phase - review your hand, then place Champion and Castle");
}

std::optional<Player> GameManager::localSide() const {
    if (!setupExecutor) {
        return std::nullopt;
    }
    const bool p1 = setupExecutor->player1IsAI;
    const bool p2 = setupExecutor->player2IsAI;
    if (!p1 && p2) {
        return Player::player1;
    }
    if (p1 && !p2) {
        return Player::player2;
    }
    return std::nullopt;
}

void GameManager::endMulliganPhase() {
    if (!gameState || !setupExecutor || gameState->phase != GamePhase::mulligan) {
        return;
    }
    if (!setupExecutor->isMultiplayer) {
        gameState->player1.hasUsedMulligan = true;
        gameState->player2.hasUsedMulligan = true;
        _transitionToSetupPhase();
        return;
    }
    if (const auto local = localSide()) {
        if (PlayerState* state = gameState->playerStateOrNull(*local)) {
            state->hasUsedMulligan = true;
        }
    }
    if (gameState->player1.hasUsedMulligan && gameState->player2.hasUsedMulligan) {
        _transitionToSetupPhase();
    }
}

void GameManager::_transitionToSetupPhase() {
    if (!gameState || !setupExecutor) {
        return;
    }
    gameState->phase = GamePhase::setup;
    gameState->messages.push_back("Setup Phase: Place your Champion");
    if (setupExecutor->isMultiplayer) {
        if (const auto local = localSide()) {
            gameState->currentPlayer = *local;
        }
    } else if (setupExecutor->debugMode) {
        _aiAutoPlaceSetup();
    }
}

void GameManager::_aiAutoPlaceSetup() {
    if (setupExecutor) {
        setupExecutor->aiAutoPlaceSetup();
    }
}

void GameManager::_startGame() {
    if (!gameState) {
        return;
    }
    std::ostringstream identity;
    identity << static_cast<const void*>(gameState.get());
    console(std::string("[GameManager] _startGame() called, structuredLog=") +
            (gameState->structuredLog ? "PRESENT" : "NULL") + " (gameState hash: " + identity.str() + ")");
    gameState->calculateVision(Player::player1);
    gameState->calculateVision(Player::player2);
    if (gameStartExecutor) {
        gameStartExecutor->processGameStartEffects();
    }
    const PlayerState& p1 = gameState->player1;
    const PlayerState& p2 = gameState->player2;
    console("[GameStart] Pre-bonus flow: P1=" + flowText(p1) + " (bonus=" + std::to_string(p1.startingFlowBonus) +
            "), P2=" + flowText(p2) + " (bonus=" + std::to_string(p2.startingFlowBonus) + ")");
    for (PlayerState* state : {&gameState->player1, &gameState->player2}) {
        // Added in full: the starting bonus may lift Flow above the maximum.
        if (state->startingFlowBonus > 0) {
            state->currentFlow += state->startingFlowBonus;
        }
    }
    console("[GameStart] Post-bonus flow: P1=" + flowText(p1) + ", P2=" + flowText(p2));
    recalculateAuras();
    gameState->phase = GamePhase::drawPhase;
    gameState->messages.push_back(gameState->player1.name + " goes first");
    if (onGameStarted) {
        onGameStarted();
    }
}

QCoro::Task<void> GameManager::startTurnProcessing() { co_await turnManager->processTurn(); }

void GameManager::_checkGameOver() {
    if (!gameState || !gameState->isGameOver()) {
        return;
    }
    const std::optional<Player> winner = gameState->getWinner();
    const std::optional<std::string> reason = gameState->getGameOverReason();
    if (!winner) {
        return;
    }
    const std::string winnerName = *winner == Player::player1 ? gameState->player1.name : gameState->player2.name;
    gameState->messages.push_back(reason.value_or(winnerName + " wins!"));
    if (gameState->structuredLog) {
        gameState->structuredLog->logVictory(winnerName, reason.value_or("Game over"));
    }
    gameState->phase = GamePhase::gameOver;
}

void GameManager::_clearBuffDebuffOverlays(const UnitOnBoard& unit) {
    if (!unitOverlayController) {
        return;
    }
    for (const auto& buff : unit.buffs) {
        unitOverlayController->removeOverlay(unit.instanceId, buff.id, UnitOverlayType::buff);
    }
    for (const auto& debuff : unit.debuffs) {
        unitOverlayController->removeOverlay(unit.instanceId, debuff.id, UnitOverlayType::status);
    }
}

void GameManager::recalculateAuras() {
    if (!gameState) {
        return;
    }
    auraSystem->recalculateAuras(gameState->allUnits(), gameState->turnNumber, gameState->turnNumber);
}

AuraHealResult GameManager::processAuraHeals(Player player) {
    if (!gameState) {
        return {};
    }
    const auto units = gameState->getPlayerUnits(player);
    AuraHealResult result = auraSystem->processAuraHeals(units);
    for (const auto& [unitId, amount] : result.healedAmounts) {
        if (amount <= 0) {
            continue;
        }
        for (const auto& unit : units) {
            if (unit->instanceId == unitId) {
                hitsplatController->addHitsplat(
                    HitsplatEvent::healing(amount, unit->position, std::nullopt, unit->instanceId));
                break;
            }
        }
    }
    for (const auto& line : result.messages) {
        gameState->messages.push_back(line);
    }
    return result;
}

QCoro::Task<void> GameManager::processBattleTurnStartEffects(std::shared_ptr<UnitOnBoard> unit) {
    if (!gameState || !unit) {
        co_return;
    }
    GameState* state = gameState.get();
    const VisibilityQuery visible = [state](const Position& cell, Player player) {
        return state->isVisibleTo(cell, player);
    };
    const BattleTurnTriggerResult result =
        battleTurnTriggerSystem->processBattleTurnStart(*unit, visible, state->turnNumber, state->turnNumber);
    if (!result.hasEffects()) {
        co_return;
    }
    for (const auto& line : result.messages) {
        console("[GameManager] Battle turn trigger: " + line);
    }
    co_await pause(kTriggerDisplayPauseMs);
}

QCoro::Task<void> GameManager::processBattlePhaseEndEffects() {
    if (!gameState) {
        co_return;
    }
    GameState* state = gameState.get();
    const VisibilityQuery visible = [state](const Position& cell, Player player) {
        return state->isVisibleTo(cell, player);
    };
    const auto units = state->allUnits();
    const BattleTurnTriggerResult result = battleTurnTriggerSystem->processBattlePhaseEnd(units, visible);
    if (!result.hasEffects()) {
        co_return;
    }
    for (const auto& line : result.messages) {
        console("[GameManager] Battle phase end trigger: " + line);
    }
    co_await pause(kTriggerDisplayPauseMs);
}

std::string GameManager::getPlayerName(Player player) const {
    if (!gameState) {
        return std::string(toString(player));
    }
    return player == Player::player1 ? gameState->player1.name : gameState->player2.name;
}

std::optional<std::string> GameManager::placeChampionDuringSetup(const Position& position,
                                                                 std::optional<Player> forPlayer) {
    if (!setupExecutor) {
        return "Not in setup phase";
    }
    return setupExecutor->placeChampionDuringSetup(position, forPlayer);
}

std::optional<std::string> GameManager::placeCastleDuringSetup(const Position& position,
                                                               std::optional<Player> forPlayer) {
    if (!setupExecutor) {
        return "Not in setup phase";
    }
    return setupExecutor->placeCastleDuringSetup(position, forPlayer);
}

std::optional<std::string> GameManager::placeKingDuringSetup() {
    if (!setupExecutor) {
        return "Not in setup phase";
    }
    return setupExecutor->placeKingDuringSetup();
}

std::vector<Position> GameManager::getValidChampionPositions() const {
    return setupExecutor ? setupExecutor->getValidChampionPositions() : std::vector<Position>{};
}

std::vector<Position> GameManager::getValidCastlePositions() const {
    return setupExecutor ? setupExecutor->getValidCastlePositions() : std::vector<Position>{};
}

SetupSubPhase GameManager::setupSubPhase() const {
    return setupExecutor ? setupExecutor->subPhase : SetupSubPhase::placeChampion;
}

std::optional<std::string> GameManager::attackWithUnit(std::shared_ptr<UnitOnBoard> attacker,
                                                       std::shared_ptr<UnitOnBoard> target,
                                                       const std::optional<std::string>& manifest) {
    if (!combatExecutor) {
        return "Game not initialized";
    }
    return combatExecutor->attack(std::move(attacker), std::move(target), manifest);
}

QCoro::Task<std::optional<std::string>> GameManager::attackWithUnitAnimated(std::shared_ptr<UnitOnBoard> attacker,
                                                                            std::shared_ptr<UnitOnBoard> target,
                                                                            std::optional<std::string> manifest) {
    if (!combatExecutor) {
        co_return std::string("Game not initialized");
    }
    const std::optional<std::string> refusal = co_await combatExecutor->attackAnimated(attacker, target, manifest);
    co_return refusal;
}

std::optional<std::string> GameManager::startCardActivation(const CardModelPtr& card, StartActivationOptions options) {
    if (!cardActivationExecutor) {
        return "Game not initialized";
    }
    return cardActivationExecutor->startActivation(card, std::move(options));
}

std::optional<std::string> GameManager::resolveCurrentActivation() {
    if (!cardActivationExecutor) {
        return "Game not initialized";
    }
    return cardActivationExecutor->resolve();
}

std::optional<std::string> GameManager::placeUnitAfterCast(const CardModelPtr& card, const Position& position) {
    if (!summonExecutor) {
        return "Game not initialized";
    }
    return summonExecutor->placeUnitAfterCast(card, position);
}

std::optional<std::string> GameManager::equipItemToUnit(const CardModelPtr& card,
                                                        const std::shared_ptr<UnitOnBoard>& unit) {
    if (!itemSystemExecutor) {
        return "Game not started";
    }
    return itemSystemExecutor->equipItemToUnit(card, unit);
}

std::optional<std::string> GameManager::unequipItemFromUnit(const std::shared_ptr<UnitOnBoard>& unit, int64_t slot) {
    if (!itemSystemExecutor) {
        return "Game not started";
    }
    return itemSystemExecutor->unequipItemFromUnit(unit, slot);
}

std::optional<std::string> GameManager::useItemAbility(const std::shared_ptr<UnitOnBoard>& unit, int64_t slot) {
    if (!itemSystemExecutor) {
        return "Game not started";
    }
    return itemSystemExecutor->useItemAbility(unit, slot);
}

QCoro::Task<std::optional<std::string>> GameManager::useBattleAbility(std::shared_ptr<UnitOnBoard> unit,
                                                                      CardModelPtr discardCard,
                                                                      std::optional<Position> target,
                                                                      std::optional<int64_t> chosenCostAmount) {
    if (!battleActionExecutor) {
        co_return "Game not initialized";
    }
    QCoro::Task<std::optional<std::string>> used =
        battleActionExecutor->useBattleAbility(std::move(unit), std::move(discardCard), target, chosenCostAmount);
    co_return co_await used;
}

std::optional<BattleAbility> GameManager::getUnitBattleAbility(const UnitOnBoard& unit) const {
    return BattleAbilitySystem::getBattleAbility(unit);
}

BattleAbilityCheckResult GameManager::canUseBattleAbility(const UnitOnBoard& unit) const {
    if (!battleActionExecutor) {
        return BattleAbilityCheckResult::refused("Game not initialized");
    }
    return battleActionExecutor->canUseBattleAbility(unit);
}

std::vector<std::shared_ptr<UnitOnBoard>> GameManager::getBattleAbilityTargets(const UnitOnBoard& unit) const {
    return battleActionExecutor ? battleActionExecutor->getBattleAbilityTargets(unit)
                                : std::vector<std::shared_ptr<UnitOnBoard>>{};
}

std::vector<std::shared_ptr<UnitOnBoard>> GameManager::getBattleAbilityHealTargets(const UnitOnBoard& unit) const {
    return battleActionExecutor ? battleActionExecutor->getBattleAbilityHealTargets(unit)
                                : std::vector<std::shared_ptr<UnitOnBoard>>{};
}

std::vector<Position> GameManager::getBattleAbilityPlacements(const UnitOnBoard& unit) const {
    return battleActionExecutor ? battleActionExecutor->getBattleAbilityPlacements(unit) : std::vector<Position>{};
}

std::vector<Position> GameManager::getBattleAbilityLinePositions(const UnitOnBoard& unit) const {
    return battleActionExecutor ? battleActionExecutor->getBattleAbilityLinePositions(unit) : std::vector<Position>{};
}

QCoro::Task<void> GameManager::processEndOfBattlePhaseEffects() {
    if (!battleActionExecutor) {
        co_return;
    }
    QCoro::Task<void> processed = battleActionExecutor->processEndOfBattlePhaseEffects();
    co_await processed;
}

void GameManager::registerTokenCards(const std::vector<CardModelPtr>& cards) {
    if (battleActionExecutor) {
        battleActionExecutor->registerTokenCards(cards);
    }
}

CardModelPtr GameManager::getTokenCardById(const std::string& id) const {
    return battleActionExecutor ? battleActionExecutor->getTokenCardById(id) : nullptr;
}

const TokenCardRegistry* GameManager::tokenCardRegistry() const {
    return battleActionExecutor ? &battleActionExecutor->tokenCardRegistry() : nullptr;
}

} // namespace zd
