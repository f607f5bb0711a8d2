/*
 * Sets up and runs one match at a time and is the single entry point through which the rest of the
 * program acts on it. Controllers, the turn loop and the response chain live as long as the
 * manager, while the state, the context and the executors are built anew by initializeGame, which
 * first takes the previous match apart. From there the match goes from mulligan to setup to
 * _startGame, and startTurnProcessing runs the turns. Executors reach back through hooks that
 * capture the manager. Calls that can be refused return the refusal text, or nothing on success.
 */
#include "game/engine/game_manager.h"

#include "animation/animation_orchestrator.h"
#include "animation/game_animation_helper.h"
#include "game/ai/ai_tactics.h"
#include "game/ai_controller.h"
#include "game/core/systems/rule_hooks.h"
#include "game/game_state.h"
#include "game/hitsplat/hitsplat_controller.h"
#include "game/hitsplat/socket_notification_controller.h"
#include "game/log/game_action_log.h"
#include "platform/log.h"
#include "vfx/unit_overlay_controller.h"
#include "vfx/vfx_controller.h"

#include <nlohmann/json.hpp>

#include <random>
#include <sstream>

namespace zd {

namespace {

void console(const std::string& line) { logLine(line); }

// The rules walk the units in the order they were placed. In a networked match both sides place
// their champion and castle at once, so each program placed them in the order it heard of them;
// before the first turn both put them in one order: player 1's champion and castle, then player
// 2's, after every unit the map itself placed.
void settleSetupUnitOrder(GameState& state) {
    std::vector<std::shared_ptr<UnitOnBoard>> placed;
    // Player 1 before player 2, and champion before castle within a side. A unit that was not
    // placed, or is no longer registered, is left out.
    for (const PlayerState* side : {&state.player1, &state.player2}) {
        for (const auto& unit : {side->championUnit, side->castleUnit}) {
            if (unit && state.unitsById.contains(unit->instanceId)) {
                placed.push_back(unit);
            }
        }
    }
    // Runs parallel to placed: entry i holds the cells of unit i. A unit may cover several cells,
    // and all of them must be put back.
    std::vector<std::vector<Position>> cellsOf;
    for (const auto& unit : placed) {
        std::vector<Position> cells;
        // The cells are collected first and erased afterwards, because erasing from the map during
        // the walk over it would upset the walk.
        for (const auto& [cell, onCell] : state.unitsByCell) {
            if (onCell == unit) {
                cells.push_back(cell);
            }
        }
        for (const Position& cell : cells) {
            state.unitsByCell.erase(cell);
        }
        state.unitsById.erase(unit->instanceId);
        cellsOf.push_back(std::move(cells));
    }
    // What is inserted again goes to the end, and that gives the new order. With map units M and
    // N, an order of M, N, champion 2, castle 2, champion 1, castle 1 becomes M, N, champion 1,
    // castle 1, champion 2, castle 2. The maps are edited directly, not through removeUnit, since
    // nothing really leaves the board.
    for (std::size_t i = 0; i < placed.size(); ++i) {
        state.unitsById.insert(placed[i]->instanceId, placed[i]);
        for (const Position& cell : cellsOf[i]) {
            state.unitsByCell.insert(cell, placed[i]);
        }
    }
}

// An automatic battle turn whose failure is printed, so the turn loop goes on; a match closed
// meanwhile hears nothing of it.
QCoro::Task<void> runAutomaticTurn(BattleActionExecutor* executor, LifeGuard match, std::shared_ptr<UnitOnBoard> unit,
                                   bool nova) {
    if (!executor || !unit) {
        co_return;
    }
    // The text is kept beyond the handlers, so both kinds of error pass through the one question
    // below, whether the match is still there to hear of it.
    std::optional<std::string> failure;
    try {
        QCoro::Task<void> turn = nova ? executor->executeAutoNovaAction(unit) : executor->executeBerserkAction(unit);
        co_await turn;
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "unknown error";
    }
    if (failure && match) {
        // C++ keeps no stack trace of the error; the unit and the message name the failure.
        console(std::string(nova ? "[GameManager] Auto-nova action failed for "
                                 : "[GameManager] Berserk action failed for ") +
                unit->card->name + ": " + *failure);
    }
}

// Gives the immediate move the coroutine form that onBerserkMove has to return. It never waits, so
// it is complete as soon as moveUnit has answered.
QCoro::Task<std::optional<std::string>> moveAtOnce(GameManager* manager, std::shared_ptr<UnitOnBoard> unit,
                                                   Position cell) {
    co_return manager->moveUnit(std::move(unit), cell);
}

// The executor's end-of-phase effects come first and must be finished before the units' own
// triggers run. The guard is passed by value because the manager may be destroyed during the first
// wait; it has to be asked before the manager pointer is used again.
QCoro::Task<void> endBattlePhase(GameManager* manager, LifeGuard match) {
    QCoro::Task<void> endOfBattlePhase = manager->processEndOfBattlePhaseEffects();
    co_await endOfBattlePhase;
    if (!match) {
        co_return;
    }
    QCoro::Task<void> triggers = manager->processBattlePhaseEndEffects();
    co_await triggers;
}

std::string flowText(const PlayerState& state) {
    return std::to_string(state.currentFlow) + "/" + std::to_string(state.maxFlow);
}

} // namespace

GameManager::GameManager() {
    // The response windows and the turn loop over them, and the activation queue.
    m_responseManager = std::make_unique<ResponseManager>();
    // The turn loop keeps a link to the response manager, so that one has to exist first.
    turnManager = std::make_unique<TurnManager>(*m_responseManager);
    activationManager = std::make_unique<CardActivationManager>();

    // The match's presentation controllers.
    m_hitsplatController = std::make_unique<HitsplatController>();
    m_socketNotificationController = std::make_unique<SocketNotificationController>();
    m_vfxController = std::make_unique<VfxController>();
    m_vfxController->initialize();
    m_vfxController->onLog = console;
    // The helper, the orchestrator and the chain below get plain pointers to controllers that this
    // manager owns, so the controllers are built before them and not replaced between matches.
    animationHelper = std::make_unique<GameAnimationHelper>(m_vfxController.get());
    animationHelper->onLog = console;
    // The queue's lines reach the console through the helper: none is built while it drops them.
    animationHelper->queue().listening = [] { return logListening(); };
    m_animationOrchestrator = std::make_unique<AnimationOrchestrator>(m_vfxController.get(), console);
    // The current orchestrator is shared by the whole program, so the manager built last takes the
    // place of an earlier one.
    AnimationOrchestrator::setCurrent(m_animationOrchestrator.get());

    // The response chain plays through the match's presentation controllers.
    m_chainController = std::make_unique<ChainController>();
    continuousSocketSystem = std::make_unique<ContinuousSocketSystem>();
    continuousSocketSystem->onLog = console;
    continuousSocketSystem->listening = [] { return logListening(); };
    m_chainController->effectResolver.hitsplatController = m_hitsplatController.get();
    m_chainController->effectResolver.vfxController = m_vfxController.get();
    m_chainController->vfxController = m_vfxController.get();
    // The chain reports a socket in one order of arguments and the notification takes them in
    // another: the card moves to the front, and the effect text comes before the karma.
    m_chainController->onSocketNotification = [this](const std::string& socketName, const std::string& karma,
                                                     const Position& cell, const std::optional<std::string>& effectText,
                                                     const CardModelPtr& card) {
        m_socketNotificationController->showNotification(card, socketName, effectText, karma, cell);
    };

    // The rule systems GameManager runs itself, printing to the console. The executors hold
    // their own, and the random ones draw from the match generator when they run.
    m_auraSystem = std::make_unique<AuraSystem>();
    m_battleTurnTriggerSystem = std::make_unique<BattleTurnTriggerSystem>(consoleRuleLog());
}

GameManager::~GameManager() {
    // A finished match leaves no effect cleanup ticking.
    m_vfxController->stopCleanup();
    // The turn loop is reset before the match is taken apart, the same order that initializeGame
    // keeps.
    turnManager->reset();
    _discardPreviousMatch();
    // Another manager may have registered its own orchestrator since; only this one's entry is
    // cleared, so the other stays in use.
    if (AnimationOrchestrator::current() == m_animationOrchestrator.get()) {
        AnimationOrchestrator::setCurrent(nullptr);
    }
}

void GameManager::setRandomSeed(uint32_t value) {
    // The seed is kept beside the generator because the computer player's own generator is derived
    // from the seed, not from how far the match generator has run.
    m_seed = value;
    m_random = std::make_shared<SeededRandom>(value);
    // A running match draws from the state's generator, and its rules read it from there.
    if (gameState) {
        gameState->random = m_random;
    }
}

void GameManager::setSidePlayer(Player side, std::shared_ptr<SidePlayer> player) {
    turnManager->setSidePlayer(side, std::move(player));
}

SidePlayer* GameManager::sidePlayer(Player side) const { return turnManager->sidePlayer(side); }

// The order of the steps matters throughout: the old match goes first, then come the state, the
// pointers to it, the context, the executors and the hooks, each resting on the one before. The
// two deck lists belong to the caller and come back shuffled.
void GameManager::initializeGame(CardModelPtr player1Champion, std::vector<CardModelPtr>& player1Deck,
                                 const std::string& player1Name, CardModelPtr player2Champion,
                                 std::vector<CardModelPtr>& player2Deck, const std::string& player2Name,
                                 InitializeGameOptions options) {
    turnManager->reset();
    activationManager->reset();
    _discardPreviousMatch();

    // Both sides, with their decks shuffled in place by the match generator.
    SeededRandom& random = _matchGenerator();
    // Both shuffles draw from the one generator, player 1 first. Swapping them would deal other
    // hands from the same seed.
    random.shuffle(player1Deck);
    random.shuffle(player2Deck);
    PlayerState one(std::move(player1Champion), player1Deck, Player::player1, player1Name,
                    PlayerStateOptions{}.withCastleCard(options.player1Castle));
    PlayerState two(std::move(player2Champion), player2Deck, Player::player2, player2Name,
                    PlayerStateOptions{}.withCastleCard(options.player2Castle));
    // Cleared for the new match; otherwise a result told in the last one would keep this one's
    // from being announced.
    m_gameOverReported = false;
    // The state shares the generator instead of copying it, so the draws of the match go on from
    // where the shuffles stopped. Assigning it here also frees the previous state, to which
    // nothing may point any more.
    gameState = std::make_unique<GameState>(std::move(one), std::move(two), m_random, options.boardWidth,
                                            options.boardHeight, options.mapJson);
    // Whatever takes a unit off the board (combat, a spell, an effect, a sacrifice, a bounce),
    // the auras follow at once.
    gameState->onUnitLeftBoard = [this]() { recalculateAuras(); };
    _dealOpening(options);

    // These three outlive the match, and _discardPreviousMatch had set their state to null, so
    // each has to be given the new one before play begins.
    turnManager->setGameState(gameState.get());
    m_chainController->setGameState(gameState.get());
    continuousSocketSystem->setGameState(gameState.get());
    _buildContext();
    _buildExecutors(options);
    _wireTurnLoop();
    if (options.debugMode) {
        // Its own generator, derived from the match seed: its rolls never draw from the match's.
        aiController = std::make_unique<AIController>(options.aiPlayer, *this,
                                                      AIController::randomFor(m_seed, options.aiPlayer), m_aiConfig);
    }

    // Both sides see the board, and the buildings on it are remembered from the start.
    gameState->calculateVisionForBothSides();
    m_gameStartExecutor->initializeEnemyBuildingFog();
    gameState->messages.push_back("Game started!");
    gameState->messages.push_back("Mulligan phase - review your hand, then place Champion and Castle");
}

// Also runs before the first match and from the destructor, so it must cope with parts that do not
// exist. The state stays in place: initializeGame replaces it afterwards, or it goes with the
// manager.
void GameManager::_discardPreviousMatch() {
    // Its coroutines learn first that the match is over, so none of them goes on, here or
    // later, into what is freed below; their pauses end now.
    if (m_context) {
        m_context->end();
    }
    // The executors point at the previous match's context and state: they go first.
    m_setupExecutor.reset();
    m_gameStartExecutor.reset();
    combatExecutor.reset();
    cardActivationExecutor.reset();
    m_summonExecutor.reset();
    itemSystemExecutor.reset();
    m_specialSpellEffects.reset();
    m_spellEffectExecutor.reset();
    battleActionExecutor.reset();
    aiController.reset();
    // The context goes after the executors, because they hold references into it.
    m_context.reset();
    // The turn loop, the chain and the sockets live on, so their pointers are cleared before the
    // state behind them is freed.
    turnManager->setGameState(nullptr);
    m_chainController->setGameState(nullptr);
    continuousSocketSystem->setGameState(nullptr);
}

// Makes a seed only when none was set. The generator then stays: a second match without a new call
// of setRandomSeed continues the sequence instead of starting again from the seed.
SeededRandom& GameManager::_matchGenerator() {
    if (!m_random) {
        // A match always has a seed, so it can be replayed or sent to a peer.
        std::random_device device;
        const uint32_t chosen = device();
        console("[GameManager] No seed set, the match uses seed " + std::to_string(chosen));
        setRandomSeed(chosen);
    }
    return *m_random;
}

void GameManager::_dealOpening(const InitializeGameOptions& options) {
    // A custom map brings its own layout, so the standard walls are placed only without one.
    if (!options.customMap) {
        gameState->placeStartingWalls(options.wallCard);
    }
    // Four cards for each side, drawn in turn. This happens before the turn loop and the chain
    // know the state.
    for (int round = 0; round < 4; ++round) {
        gameState->player1.drawCard();
        gameState->player2.drawCard();
    }
    for (PlayerState* state : {&gameState->player1, &gameState->player2}) {
        // Each side starts with 3 flow of at most 10. The starting bonus is not counted here;
        // _startGame adds it once the start effects have run.
        state->currentFlow = 3;
        state->maxFlow = 10;
    }
    gameState->currentPlayer = Player::player1;
}

// Needs the state and must come before the executors, each of which is built on this context.
void GameManager::_buildContext() {
    m_context = std::make_unique<MatchContext>(*gameState, *turnManager, *m_chainController, *activationManager);
    m_context->hitsplatController = m_hitsplatController.get();
    m_context->vfxController = m_vfxController.get();
    // Taken as it stands at this moment, and it may be null. _buildExecutors hands the same
    // pointer to the chain, so both draw on one set of overlays.
    m_context->unitOverlayController = unitOverlayController;
    m_context->animationHelper = animationHelper.get();
    MatchHooks& hooks = m_context->hooks;
    hooks.onLog = console;
    // The hooks lead back into this manager, so an executor can ask for the game-over check or new
    // auras without knowing it.
    hooks.onCheckGameOver = [this]() { checkGameOver(); };
    hooks.onRecalculateAuras = [this]() { recalculateAuras(); };
    hooks.onClearBuffDebuffOverlays = [this](const UnitOnBoard& unit) { _clearBuffDebuffOverlays(unit); };
    hooks.getPlayerName = [this](Player player) { return getPlayerName(player); };
}

// Objects passed directly must exist already: the special spells need the spell executor, and card
// plays need both summons and spells. The lambdas look up their members only when called, which is
// why the spell executor can ask for token cards although their owner, the battle action executor,
// is built further down.
void GameManager::_buildExecutors(const InitializeGameOptions& options) {
    MatchContext& context = *m_context;

    // Setup: the champion and castle placements, then the game's start.
    m_setupExecutor = std::make_unique<SetupExecutor>(context);
    // The setup executor decides when the placements are complete, and this hook is the step from
    // setup to play.
    m_setupExecutor->onSetupComplete = [this]() { _startGame(); };
    m_setupExecutor->onUnitPlaced = [this](const std::shared_ptr<UnitOnBoard>& unit, const CardModelPtr& card) {
        // The chain's answer to a placed unit is started but not awaited, because the hook itself
        // cannot wait.
        detach(m_chainController->onUnitSummoned(unit, card), "onUnitSummoned");
    };
    m_setupExecutor->configure(options.aiPlayer, options.debugMode, options.isMultiplayer, options.player1IsAI,
                               options.player2IsAI);
    // Set for every match, also to false: the turn manager outlives the match, and the value of a
    // networked one would otherwise carry over into a local one.
    turnManager->passEveryResponseWindow = options.isMultiplayer;

    console(std::string("[GameManager.initializeGame] Creating SpellEffectExecutor, unitOverlayController=") +
            (unitOverlayController ? "PRESENT" : "NULL"));
    // The chain's effects show on the same overlays as the executors'.
    m_chainController->effectResolver.unitOverlayController = unitOverlayController;

    // Spells, with the special ones; their tokens are the battle action executor's.
    m_spellEffectExecutor = std::make_unique<SpellEffectExecutor>(context);
    m_spellEffectExecutor->onSocketDestroyed = [this](const CardModelPtr& card, Player owner, Player destroyer) {
        detach(m_chainController->onZerithSocketDestroyed(card, owner, destroyer), "onZerithSocketDestroyed");
    };
    m_spellEffectExecutor->getTokenCard = [this](const std::string& id) { return getTokenCardById(id); };
    m_specialSpellEffects = std::make_unique<SpecialSpellEffects>(context, *m_spellEffectExecutor);
    // The special effects are tied into the spell executor here, before the executor is handed to
    // the card plays below.
    m_specialSpellEffects->install();

    // Items, summons and card plays.
    itemSystemExecutor = std::make_unique<ItemSystemExecutor>(context);
    m_summonExecutor = std::make_unique<SummonExecutor>(context);
    cardActivationExecutor = std::make_unique<CardActivationExecutor>(context);
    cardActivationExecutor->summonExecutor = m_summonExecutor.get();
    cardActivationExecutor->spellEffectExecutor = m_spellEffectExecutor.get();
    cardActivationExecutor->onExecuteItemEquipEffects = [this](const CardModelPtr& card,
                                                               const std::shared_ptr<UnitOnBoard>& unit) {
        itemSystemExecutor->executeItemEquipEffects(card, unit);
    };

    // Battle: abilities and automatic turns, and attacks.
    battleActionExecutor = std::make_unique<BattleActionExecutor>(context);
    // An automatic attack goes through the animated form, so the unit's turn waits until the blow,
    // the deaths and the rewards are done.
    battleActionExecutor->onBerserkAttack = [this](std::shared_ptr<UnitOnBoard> unit,
                                                   std::shared_ptr<UnitOnBoard> target) {
        return attackWithUnitAnimated(std::move(unit), std::move(target));
    };
    // The match controller replaces it with its animated walk.
    battleActionExecutor->onBerserkMove = [this](std::shared_ptr<UnitOnBoard> unit, Position cell) {
        return moveAtOnce(this, std::move(unit), cell);
    };
    // No viewer is installed here. Until one is, the combat executor shows the gains of both
    // sides.
    combatExecutor = std::make_unique<CombatExecutor>(context);
    combatExecutor->handleEquippedItemsOnDeath = [this](const std::shared_ptr<UnitOnBoard>& unit) {
        itemSystemExecutor->handleEquippedItemsOnDeath(unit);
    };
    combatExecutor->tokenLookup = [this](const std::string& id) { return getTokenCardById(id); };

    // The game's start and the turn-start effects of castles and units.
    m_gameStartExecutor = std::make_unique<GameStartExecutor>(context);
    // The public hook is looked up at each draw, so it may be installed after the match was set
    // up, or not at all.
    m_gameStartExecutor->onDrawNotification = [this](const DrawVfxInfo& info, Player player) {
        if (onDrawNotification) {
            onDrawNotification(info, player);
        }
    };
}

// Installs the basic rules of the loop. It runs in every initializeGame and overwrites these hooks
// on the turn manager, including any that were put there for the match before.
void GameManager::_wireTurnLoop() {
    turnManager->onTurnStartEffects = [this](Player player) {
        // The usage counts are reset first, so that anything the following steps set off already
        // belongs to the new turn.
        activatedAbilitySystem.resetTurnUsage();
        continuousSocketSystem->processStartOfTurnEffects(player);
        m_gameStartExecutor->processCastleTurnStartEffects(player);
        m_gameStartExecutor->processUnitTurnStartEffects(player);
    };
    turnManager->onRecalculateAuras = [this]() { recalculateAuras(); };
    turnManager->onBerserkAction = [this](const std::shared_ptr<UnitOnBoard>& unit) {
        // The guard is taken when the unit's turn begins, so it belongs to the match being played
        // at that moment. The executor goes in as a plain pointer, which runAutomaticTurn tests
        // for null.
        return runAutomaticTurn(battleActionExecutor.get(), m_context->guard(), unit, false);
    };
    turnManager->onAutoNovaAction = [this](const std::shared_ptr<UnitOnBoard>& unit) {
        return runAutomaticTurn(battleActionExecutor.get(), m_context->guard(), unit, true);
    };
    // Until the match controller installs its own, which adds the stealth build-up.
    turnManager->onBattlePhaseEnd = [this]() { return endBattlePhase(this, m_context->guard()); };
}

// Exchanges the basic hooks for the full rules: passive socket modifiers, aura heals, the chain's
// end of turn and the units' own battle triggers. It must be called after initializeGame, since
// _wireTurnLoop would replace the turn-start and phase-end hooks again.
void GameManager::installPlayedMatchTurnRules() {
    turnManager->onTurnStartEffects = [this](Player player) {
        activatedAbilitySystem.resetTurnUsage();
        if (continuousSocketSystem) {
            continuousSocketSystem->processStartOfTurnEffects(player);
            continuousSocketSystem->applyPassiveModifiers();
        }
        if (m_gameStartExecutor) {
            m_gameStartExecutor->processCastleTurnStartEffects(player);
            m_gameStartExecutor->processUnitTurnStartEffects(player);
        }
        // Heals come last, so they work on the hit points that the sockets, the castle and the
        // units' turn-start effects have left.
        processAuraHeals(player);
    };
    turnManager->onEndOfTurn = [this](Player player) { return m_chainController->onEndOfTurn(player); };
    turnManager->onBattleUnitTurnStart = [this](const std::shared_ptr<UnitOnBoard>& unit) {
        return processBattleTurnStartEffects(unit);
    };
    turnManager->onBattlePhaseEnd = [this]() { return endBattlePhase(this, m_context->guard()); };
}

// Answers only when exactly one side is not marked as AI: with player 1 unmarked and player 2
// marked it is player 1. Two unmarked or two marked sides give nothing, and callers must then do
// without a local side.
std::optional<Player> GameManager::localSide() const {
    if (!m_setupExecutor) {
        return std::nullopt;
    }
    const bool p1 = m_setupExecutor->player1IsAI;
    const bool p2 = m_setupExecutor->player2IsAI;
    if (!p1 && p2) {
        return Player::player1;
    }
    if (p1 && !p2) {
        return Player::player2;
    }
    return std::nullopt;
}

void GameManager::endMulliganPhase() {
    // Acts only during the mulligan, so a repeated or late call cannot send a running match back
    // to setup.
    if (!gameState || !m_setupExecutor || gameState->phase != GamePhase::mulligan) {
        return;
    }
    // In a local match one call settles both sides, whoever ended the mulligan.
    if (!m_setupExecutor->isMultiplayer) {
        gameState->player1.hasUsedMulligan = true;
        gameState->player2.hasUsedMulligan = true;
        _transitionToSetupPhase();
        return;
    }
    // In a networked match a call marks only the local side. If player 1 is local and player 2 has
    // not finished, the first call leaves the phase as it is; setup begins with a call that finds
    // both marks set.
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
    if (!gameState || !m_setupExecutor) {
        return;
    }
    gameState->phase = GamePhase::setup;
    gameState->messages.push_back("Setup Phase: Place your Champion");
    // In a networked match each program sets its own side as the current player, so during setup
    // the two programs can differ here. The automatic placement belongs to the local debug match
    // alone.
    if (m_setupExecutor->isMultiplayer) {
        if (const auto local = localSide()) {
            gameState->currentPlayer = *local;
        }
    } else if (m_setupExecutor->debugMode) {
        _aiAutoPlaceSetup();
    }
}

void GameManager::_aiAutoPlaceSetup() {
    if (m_setupExecutor) {
        m_setupExecutor->aiAutoPlaceSetup();
    }
}

// Reached from the setup executor's hook. The unit order is settled before any effect runs,
// because the rules walk the units in that order and two programs would otherwise apply the
// effects differently. Turns do not start here: onGameStarted comes last, when the phase, flow and
// auras are ready.
void GameManager::_startGame() {
    if (!gameState) {
        return;
    }
    std::ostringstream identity;
    // Prints the address of the state, so the log shows which state object the match started with.
    identity << static_cast<const void*>(gameState.get());
    console(std::string("[GameManager] _startGame() called, structuredLog=") +
            (gameState->structuredLog ? "PRESENT" : "NULL") + " (gameState hash: " + identity.str() + ")");
    if (m_setupExecutor && m_setupExecutor->isMultiplayer) {
        settleSetupUnitOrder(*gameState);
    }
    gameState->calculateVisionForBothSides();
    if (m_gameStartExecutor) {
        m_gameStartExecutor->processGameStartEffects();
    }
    const PlayerState& p1 = gameState->player1;
    const PlayerState& p2 = gameState->player2;
    console("[GameStart] Pre-bonus flow: P1=" + flowText(p1) + " (bonus=" + std::to_string(p1.startingFlowBonus) +
            "), P2=" + flowText(p2) + " (bonus=" + std::to_string(p2.startingFlowBonus) + ")");
    // Read after the game-start effects, so a bonus they have set is included. A side at 3/10 with
    // a bonus of 8 starts at 11/10.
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

// May be called after any action and as often as wanted. As long as the match is over, each call
// sets the phase again, in case the action that asked had moved it on, but only the first adds a
// message and a log entry.
void GameManager::checkGameOver() {
    if (!gameState || !gameState->isGameOver()) {
        return;
    }
    const std::optional<Player> winner = gameState->getWinner();
    const std::optional<std::string> reason = gameState->getGameOverReason();
    // A draw ends the match too: an action that fells both sides must not leave play running.
    gameState->phase = GamePhase::gameOver;
    // Every action that may end the match asks; the result is told once.
    if (m_gameOverReported) {
        return;
    }
    m_gameOverReported = true;
    // A result without a winner is a draw: it gets a message but no victory entry in the log.
    if (!winner) {
        gameState->messages.push_back(reason.value_or("Game over"));
        return;
    }
    const std::string winnerName = *winner == Player::player1 ? gameState->player1.name : gameState->player2.name;
    // The state's own reason is preferred; the plain winner line is used only when it gives none.
    gameState->messages.push_back(reason.value_or(winnerName + " wins!"));
    if (gameState->structuredLog) {
        gameState->structuredLog->logVictory(winnerName, reason.value_or("Game over"));
    }
    gameState->phase = GamePhase::gameOver;
}

// Overlays are found by unit id and buff id, so this has to run while the unit still lists its
// buffs and debuffs. The two kinds are kept under different overlay types, and the wrong type
// would not name the same overlay.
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
    // The pass runs after every move and summon: plain pointers to the units, in the order
    // placed, instead of a new list of shared ones.
    std::vector<UnitOnBoard*> units;
    // The plain pointers are good for this one pass only; the state holds the units meanwhile, and
    // the list ends with the call.
    units.reserve(gameState->unitsById.size());
    gameState->forEachUnit([&units](const UnitOnBoardPtr& unit) { units.push_back(unit.get()); });
    m_auraSystem->recalculateAuras(units, gameState->turnNumber, gameState->turnNumber);
}

// Heals the units of one side and shows what came of it. The system reports amounts by unit id, so
// each is matched to its unit again to find the cell for the number; amounts of 0 or less show
// none. The messages are added in any case.
AuraHealResult GameManager::processAuraHeals(Player player) {
    if (!gameState) {
        return {};
    }
    const auto units = gameState->getPlayerUnits(player);
    AuraHealResult result = m_auraSystem->processAuraHeals(units);
    for (const auto& [unitId, amount] : result.healedAmounts) {
        if (amount <= 0) {
            continue;
        }
        for (const auto& unit : units) {
            if (unit->instanceId == unitId) {
                m_hitsplatController->addHitsplat(HitsplatEvent::healing(amount, unit->position, unit->instanceId));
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
    // The query keeps a plain pointer to the state. That holds because it is used only in the call
    // below, before the pause, and nothing of the state is read afterwards.
    GameState* state = gameState.get();
    const VisibilityQuery visible = [state](const Position& cell, Player player) {
        return state->isVisibleTo(cell, player);
    };
    const BattleTurnTriggerResult result =
        m_battleTurnTriggerSystem->processBattleTurnStart(*unit, visible, state->turnNumber, state->turnNumber);
    // A turn without triggers ends here, so the pause is spent only when there is something to
    // notice.
    if (!result.hasEffects()) {
        co_return;
    }
    for (const auto& line : result.messages) {
        console("[GameManager] Battle turn trigger: " + line);
    }
    // Named apart from its co_await: g++ 12 mishandles argument temporaries inside one.
    const LifeGuard match = m_context->guard();
    co_await pause(kTriggerDisplayPauseMs, match);
}

// The counterpart for the end of the phase, run over all units of both sides in one call.
// endBattlePhase waits for it, so its pause also holds back the end of the phase.
QCoro::Task<void> GameManager::processBattlePhaseEndEffects() {
    if (!gameState) {
        co_return;
    }
    GameState* state = gameState.get();
    const VisibilityQuery visible = [state](const Position& cell, Player player) {
        return state->isVisibleTo(cell, player);
    };
    const auto units = state->allUnits();
    const BattleTurnTriggerResult result = m_battleTurnTriggerSystem->processBattlePhaseEnd(units, visible);
    if (!result.hasEffects()) {
        co_return;
    }
    for (const auto& line : result.messages) {
        console("[GameManager] Battle phase end trigger: " + line);
    }
    // Named apart from its co_await: g++ 12 mishandles argument temporaries inside one.
    const LifeGuard match = m_context->guard();
    co_await pause(kTriggerDisplayPauseMs, match);
}

// Before a match exists there are no names, so the side's own text is used.
std::string GameManager::getPlayerName(Player player) const {
    if (!gameState) {
        return std::string(toString(player));
    }
    return player == Player::player1 ? gameState->player1.name : gameState->player2.name;
}

std::optional<std::string> GameManager::placeChampionDuringSetup(const Position& position,
                                                                 std::optional<Player> forPlayer) {
    // No setup executor means no match has been set up. Here and in the calls below this gives a
    // refusal text or an empty answer, so the interface may ask at any time.
    if (!m_setupExecutor) {
        return "Not in setup phase";
    }
    return m_setupExecutor->placeChampionDuringSetup(position, forPlayer);
}

std::optional<std::string> GameManager::placeCastleDuringSetup(const Position& position,
                                                               std::optional<Player> forPlayer) {
    if (!m_setupExecutor) {
        return "Not in setup phase";
    }
    return m_setupExecutor->placeCastleDuringSetup(position, forPlayer);
}

std::optional<std::string> GameManager::placeKingDuringSetup() {
    if (!m_setupExecutor) {
        return "Not in setup phase";
    }
    return m_setupExecutor->placeKingDuringSetup();
}

std::vector<Position> GameManager::getValidChampionPositions() const {
    return m_setupExecutor ? m_setupExecutor->getValidChampionPositions() : std::vector<Position>{};
}

std::vector<Position> GameManager::getValidCastlePositions() const {
    return m_setupExecutor ? m_setupExecutor->getValidCastlePositions() : std::vector<Position>{};
}

SetupSubPhase GameManager::setupSubPhase() const {
    // Without a match the answer is the first step of setup, the one a new match would begin with.
    return m_setupExecutor ? m_setupExecutor->subPhase : SetupSubPhase::placeChampion;
}

// The immediate form: when it returns, damage and deaths are settled, while the killer's reward
// still follows on a timer.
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
    // The coroutine owns its copies of both units and of the manifest for the whole attack. After
    // the wait it touches only its own result, so it may end safely even if the manager's match
    // was replaced meanwhile.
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
    if (!m_summonExecutor || !gameState) {
        return "Game not initialized";
    }
    // Only a unit whose cast waits for its cell, for the side that cast it.
    const Player side = gameState->currentPlayer;
    if (!cardActivationExecutor || !cardActivationExecutor->hasCastAwaitingCell(card, side)) {
        return "No cast waits for this unit's placement";
    }
    std::optional<std::string> refusal = m_summonExecutor->placeUnitAfterCast(card, position);
    // The cast is settled only after a successful placement. A refused cell leaves it waiting, and
    // the player can choose another.
    if (!refusal) {
        cardActivationExecutor->settleCastAwaitingCell(card, side);
    }
    return refusal;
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

// Unit and card are taken by value, because a coroutine may go on long after the caller's own
// references have ended.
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
    // Reads the unit alone, so it answers without a match, unlike the calls around it that need
    // the executor.
    return BattleAbilitySystem::getBattleAbility(unit);
}

BattleAbilityCheckResult GameManager::canUseBattleAbility(const UnitOnBoard& unit) const {
    if (!battleActionExecutor) {
        // The refusal is wrapped in the check's own result type, so callers read it like any other
        // reason the ability cannot be used.
        return BattleAbilityCheckResult::refused("Game not initialized");
    }
    return battleActionExecutor->canUseBattleAbility(unit);
}

std::vector<std::shared_ptr<UnitOnBoard>> GameManager::getBattleAbilityTargets(const UnitOnBoard& unit) const {
    // An empty list can mean no valid target or no match; canUseBattleAbility tells the two apart.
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

// The first half of endBattlePhase, passed on to the executor as a step that can be awaited.
QCoro::Task<void> GameManager::processEndOfBattlePhaseEffects() {
    if (!battleActionExecutor) {
        co_return;
    }
    QCoro::Task<void> processed = battleActionExecutor->processEndOfBattlePhaseEffects();
    co_await processed;
}

// The cards are kept by the battle action executor, which each initializeGame builds anew. A call
// before the first match has no effect, and the cards must be registered again for every match.
void GameManager::registerTokenCards(const std::vector<CardModelPtr>& cards) {
    if (battleActionExecutor) {
        battleActionExecutor->registerTokenCards(cards);
    }
}

// The single source of token cards for spells, fallen units and structure spells. Null can mean an
// unknown id or no match, and callers treat both as no token.
CardModelPtr GameManager::getTokenCardById(const std::string& id) const {
    return battleActionExecutor ? battleActionExecutor->getTokenCardById(id) : nullptr;
}

// The pointer leads into the executor and ends with it, so it must not be kept across a new
// initializeGame.
const TokenCardRegistry* GameManager::tokenCardRegistry() const {
    return battleActionExecutor ? &battleActionExecutor->tokenCardRegistry() : nullptr;
}

// Needs a running match: the state is used without a test here, so both callers below ask for it
// first.
LegalTargets GameManager::legalTargets(Player side) const { return LegalTargets(*gameState, side); }

namespace {
// The structure a tile spell raises, when it raises one.
CardModelPtr structureTokenOf(const GameManager& manager, const CardModel& card) {
    // Null covers two cases: the card raises no structure, or it names one whose token card is not
    // registered.
    const std::optional<std::string> id = AITactics::getTokenIdFromStructureSpell(card);
    return id ? manager.getTokenCardById(*id) : nullptr;
}
} // namespace

std::vector<Position> GameManager::legalSpellPlacementCells(const CardModel& card, Player side) const {
    if (!gameState) {
        return {};
    }
    // The token is looked up here because LegalTargets is given the state and the side, but not
    // the token cards.
    return legalTargets(side).spellPlacementCells(card, structureTokenOf(*this, card));
}

std::optional<std::string> GameManager::checkCardTargets(const CardModel& card, const CardActivationTargets& targets,
                                                         Player side) const {
    if (!gameState) {
        return "Game not initialized";
    }
    // Uses the same rules and the same token as the list of cells above, so the offered cells and
    // the later check rest on one source.
    return legalTargets(side).check(card, targets, structureTokenOf(*this, card));
}

} // namespace zd
