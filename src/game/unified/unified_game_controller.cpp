/*
 * Runs one match for the screen: it chooses or deals the cards, has GameManager build the game,
 * then attaches computer players, scripts, triggers, walks and logs to it. initialize() is the way
 * in and its order matters, since later steps write into the game state and selection state made
 * by earlier ones. Changes reach the screen through notifyListeners(), which also works out afresh
 * which input the person owes. Walks and dialogs are answered through completers, and a life guard
 * lets a suspended coroutine notice that the controller has closed. dispose() and the destructor
 * settle open waits so that no coroutine hangs.
 */
#include "game/unified/unified_game_controller.h"

#include "animation/game_animation_helper.h"
#include "audio/sound_manager.h"
#include "game/ai/ai_personality_manager.h"
#include "game/ai_controller.h"
#include "game/core/models/unit_on_board.h"
#include "game/core/systems/battle_ability_system.h"
#include "game/core/team_colors.h"
#include "game/engine/battle_trigger_controller.h"
#include "game/engine/game_manager.h"
#include "game/engine/setup_executor.h"
#include "game/engine/turn_manager.h"
#include "game/game_state.h"
#include "game/log/game_action_log.h"
#include "game/network/game_message.h"
#include "game/network/remote_player_controller.h"
#include "game/simulation/match_from_game_start.h"
#include "game/unified/controller_text.h"
#include "game/unified/match_side_selection.h"
#include "platform/log.h"
#include "platform/random.h"
#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/scenarios/scenario_ai_controller.h"
#include "screens/debug/widgets/unit_movement_animator.h"
#include "vfx/unit_overlay_controller.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace zd {

namespace {

// The side whose colours are the cool ones on this host: the person's, or player1 when no
// person plays (a computer match shown to a spectator).
Player colourSideOf(const GameModeConfig& config) {
    // A networked match counts as played by a person whatever the two flags say, so the cool
    // colours follow the local side there too.
    const bool personPlays = config.isNetworked() || config.player1IsHuman || config.player2IsHuman;
    return personPlays ? config.localPlayer() : Player::player1;
}

constexpr const char* kControllerTag = "[UnifiedGameController] ";

void sayController(const std::string& text) { logLine(kControllerTag + text); }

// One slot for the whole process, empty until setDefaultEquipmentCatalogLoader() fills it. Being a
// static inside the function, it is constructed on first use, whichever code asks first.
ChampionEquipmentCatalogLoader& installedEquipmentCatalogLoader() {
    static ChampionEquipmentCatalogLoader loader;
    return loader;
}

// The personality a computer side plays without one of its own.
AIPersonalityPtr fallbackPersonality() {
    // Tries the standard personality by id, then the first enabled one. The result is null when
    // neither exists, which is why _setupAIControllers() tests it before reading the character's
    // name.
    AIPersonalityManager& manager = AIPersonalityManager::instance();
    if (AIPersonalityPtr standard = manager.getPersonality("balanced_standard")) {
        return standard;
    }
    const std::vector<AIPersonalityPtr> enabled = manager.enabled();
    return enabled.empty() ? nullptr : enabled.front();
}

} // namespace

// Everything but player1 gives 2, including an empty optional and the sides that battle triggers
// add.
int playerNumber(std::optional<Player> player) { return player == Player::player1 ? 1 : 2; }

// --- Construction and disposal ---

UnifiedGameController::UnifiedGameController(GameModeConfig config)
    : config(std::move(config)), gameManager(std::make_unique<GameManager>()),
      unitOverlayController(std::make_unique<UnitOverlayController>()) {
    // Gives the controller a selection state before any match exists, so that notifications before
    // initialize() find one. initialize() replaces it with one for the local side.
    _wireSelectionState(Player::player1);
    _createCardActivation();
    unitOverlayController->onLog = [](const std::string& line) { logLine(line); };
    // Attached before any match is built, so every executor of the match shows on it.
    gameManager->unitOverlayController = unitOverlayController.get();
    // The engine holds the overlay controller as a raw pointer in two places, here and on the game
    // manager. This class owns the object, so the destructor has to clear both.
    gameManager->chainController().effectResolver.unitOverlayController = unitOverlayController.get();
}

// Ends the life guard first, so that a coroutine resumed by the steps below sees the controller as
// gone and leaves its members alone.
UnifiedGameController::~UnifiedGameController() {
    m_life.end();
    // The turn manager outlives this body for a moment: its waits tell nobody from here on.
    if (gameManager->turnManager) {
        gameManager->turnManager->onWaitStateChanged = nullptr;
    }
    // The overlays go before the engine that points at them.
    gameManager->unitOverlayController = nullptr;
    gameManager->chainController().effectResolver.unitOverlayController = nullptr;
    if (movementAnimator) {
        movementAnimator->cleanup();
    }
    if (moveCompleter) {
        // dispose() empties moveCompleter when it runs, so this answers a walk left open by a
        // controller destroyed without it. Otherwise the coroutine waiting in moveUnitAnimated()
        // would stay suspended.
        moveCompleter->complete(MoveOutcome("Match closed"));
    }
}

// Replaces the whole selection state rather than changing its player. Whatever was taken from the
// old one, such as the action log the game state points to, must be taken anew afterwards.
void UnifiedGameController::_wireSelectionState(Player humanPlayer) {
    state = std::make_unique<DebugGameplayState>(
        *gameManager,
        [this]() {
            // The outside hook runs before the general notification, so what it changes is already
            // in place when the listeners read the controller.
            if (onStateChanged) {
                onStateChanged();
            }
            notifyListeners();
        },
        config.isStoryMode(), humanPlayer);
}

// The order carries meaning: the gambit's answer is recorded and the info panel tidied before any
// listener runs, because a listener may clear pendingPokerGambit or draw the panel at once. After
// disposal the call does nothing.
void UnifiedGameController::notifyListeners() {
    if (!isDisposed) {
        // The screen takes the gambit's request over on this notification: whether the person
        // picks from it is kept for as long as its answer is open.
        if (pendingPokerGambit) {
            // With a person picking, a comparison of 1 records true; 0 or -1 records false, and
            // dismissShownPokerGambit() may then close the dialog.
            m_pokerGambitAwaitsPick = personPicksPokerGambitCards() && pendingPokerGambit->comparison > 0;
        }
        // The info panel never keeps a card that left play, nor a hand index that moved under
        // its card.
        if (state && followsPlayInInfoPanel) {
            state->letGoOfWhatLeftPlay(showActivationOverlay && currentActivation ? currentActivation->card : nullptr);
        }
        if (onNotified) {
            onNotified();
        }
        emit changed();
        // Comes last, so that the awaited input is computed from what the listeners left behind,
        // for example a request the screen has just taken over.
        _refreshAwaitedInput();
    }
}

std::string_view toString(AwaitedInput input) {
    switch (input) {
    case AwaitedInput::none:
        return "none";
    case AwaitedInput::setupPlacement:
        return "setupPlacement";
    case AwaitedInput::mulligan:
        return "mulligan";
    case AwaitedInput::responseWindow:
        return "responseWindow";
    case AwaitedInput::mainPhase:
        return "mainPhase";
    case AwaitedInput::battleAction:
        return "battleAction";
    case AwaitedInput::discard:
        return "discard";
    case AwaitedInput::pokerGambit:
        return "pokerGambit";
    case AwaitedInput::result:
        return "result";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer. The
    // switch has no default, so a compiler can warn when a new enumerator lacks its case.
    return "none";
}

// Collects one phrase for each thing in progress and joins them with commas, for instance
// "loading, queued end of turn". An empty string means that none of the checked causes holds.
std::string UnifiedGameController::busyWith() const {
    std::vector<std::string> parts;
    if (isLoading) {
        parts.emplace_back("loading");
    }
    if (announcingPhase) {
        parts.emplace_back("phase banner (" + std::string(toString(*announcingPhase)) + ")");
    }
    if (showingZerithShift) {
        parts.emplace_back("Sun/Moon shift");
    }
    if (showingPreBattleIntro) {
        parts.emplace_back("pre-battle intro");
    }
    if (relicActivationActive) {
        parts.emplace_back("relic activation");
    }
    if (activeDrawNotification) {
        parts.emplace_back("draw notification");
    }
    if (showActivationOverlay) {
        parts.emplace_back("card activation on display");
    }
    if (gameManager->animationHelper && gameManager->animationHelper->queue().hasActiveAnimations()) {
        std::string labels;
        // The labels of running animations go into one entry: two labels a and b give "animations
        // (a, b)", so they are not mistaken for separate causes.
        for (const std::string& label : gameManager->animationHelper->queue().activeLabels()) {
            labels += (labels.empty() ? "" : ", ") + label;
        }
        parts.emplace_back("animations (" + labels + ")");
    }
    if (movementAnimator && movementAnimator->isAnimating()) {
        parts.emplace_back("unit walking");
    }
    if (endTurnQueued) {
        parts.emplace_back("queued end of turn");
    }
    if (m_gameOverTimerRunning) {
        parts.emplace_back("game-over presentation delay");
    }
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : ", ") + part;
    }
    return text;
}

// While the request is still pending the answer is computed live. Once the screen has cleared it,
// the value recorded by the last notifyListeners() call that saw the request stands in.
bool UnifiedGameController::_openPokerGambitAwaitsPick() const {
    return pendingPokerGambit ? personPicksPokerGambitCards() && pendingPokerGambit->comparison > 0
                              : m_pokerGambitAwaitsPick;
}

// Closes a gambit that is merely on display by completing it with a dismissed result. It does
// nothing when no gambit is open, when it is already answered, or when the person still has to
// pick, so calling it repeatedly does no harm.
void UnifiedGameController::dismissShownPokerGambit() {
    if (!pokerGambitCompleter || pokerGambitCompleter->isCompleted() || _openPokerGambitAwaitsPick()) {
        return;
    }
    // The local copy keeps the completer usable even if the code resumed by its completion resets
    // the member.
    Completer<PokerGambitDialogResult> open = *pokerGambitCompleter;
    PokerGambitDialogResult closed;
    closed.dismissed = true;
    open.complete(closed);
}

// Works purely from current state, testing causes in falling priority and returning the first that
// holds. Running animations, a queued end of turn and the game-over delay come early: an open
// discard request, for example, counts as none until the animation on screen has finished.
AwaitedInput UnifiedGameController::awaitedHumanInput() const {
    if (isDisposed || isLoading || !gameManager || !gameManager->gameState || !state) {
        return AwaitedInput::none;
    }
    if (isAnyAnimationActive() || endTurnQueued || m_gameOverTimerRunning) {
        return AwaitedInput::none;
    }
    // Tested ahead of the question of who plays, so a finished match reports its result to a
    // spectator as well.
    if (winnerText) {
        return AwaitedInput::result;
    }
    // A request waits for the person while its answer is open, also once the screen has taken
    // it over (and cleared the pending request) to show its dialog.
    if (discardCompleter && !discardCompleter->isCompleted()) {
        return AwaitedInput::discard;
    }
    if (pokerGambitCompleter && !pokerGambitCompleter->isCompleted()) {
        // A gambit the person does not pick from closes by itself.
        return _openPokerGambitAwaitsPick() ? AwaitedInput::pokerGambit : AwaitedInput::none;
    }
    const GameState& game = *gameManager->gameState;
    const Player local = localPlayer();
    const bool personPlaysLocal = _isHumanSide(local) && !m_computerPlaysLocalSide;
    if (!personPlaysLocal) {
        return AwaitedInput::none;
    }
    // The mulligan does not look at the current player: the local side owes its answer until its
    // own hasUsedMulligan is set.
    if (game.phase == GamePhase::mulligan) {
        const PlayerState* own = _getLocalPlayerState();
        return own && !own->hasUsedMulligan ? AwaitedInput::mulligan : AwaitedInput::none;
    }
    if (game.phase == GamePhase::setup) {
        const SetupExecutor* setup = gameManager->setupExecutor();
        if (setup == nullptr || game.currentPlayer != local) {
            return AwaitedInput::none;
        }
        // Each side has its own setup sub-phase. The person is asked just while the champion or
        // the castle is to be placed, and not while the executor waits for the remote side's
        // setup.
        const SetupSubPhase sub = local == Player::player1 ? setup->player1SubPhase : setup->player2SubPhase;
        const bool placing = sub == SetupSubPhase::placeChampion || sub == SetupSubPhase::placeCastle;
        return placing && !setup->isWaitingForRemoteSetup() ? AwaitedInput::setupPlacement : AwaitedInput::none;
    }
    const TurnManager* turns = gameManager->turnManager.get();
    if (turns == nullptr) {
        return AwaitedInput::none;
    }
    // Tested before the main phase, so that a response wins when both waits are flagged at once.
    if (turns->isWaitingForResponse) {
        return AwaitedInput::responseWindow;
    }
    if (turns->isWaitingForPlayerAction && game.phase == GamePhase::mainPhase && game.currentPlayer == local) {
        return AwaitedInput::mainPhase;
    }
    // An open moveCompleter means that a walk has not been answered yet, so the unit asks for no
    // action until _onMovementComplete() has emptied it.
    if (turns->isWaitingForBattleAction && waitingBattleUnit && waitingBattleUnit->owner == local && !moveCompleter) {
        return AwaitedInput::battleAction;
    }
    return AwaitedInput::none;
}

// Emits on a change only: ten notifications in a row during one main phase lead to a single
// signal.
void UnifiedGameController::_refreshAwaitedInput() {
    if (isDisposed) {
        return;
    }
    const AwaitedInput now = awaitedHumanInput();
    if (now == m_toldAwaitedInput) {
        return;
    }
    // Stored before the signal goes out. A slot that notifies again comes back into this function
    // and would otherwise emit the same value a second time.
    m_toldAwaitedInput = now;
    emit awaitedInputChanged(now);
}

// Closes the match while the object lives on. A second call returns at once, and the flag is
// raised before any wait is completed, so that code resumed below cannot notify the screen.
void UnifiedGameController::dispose() {
    if (isDisposed) {
        return;
    }
    isDisposed = true;
    endTurnQueued = false;
    m_unappliedLocalActions.clear();
    cancelAutoRestartCountdown();
    _cancelGameOverTimer();
    if (movementAnimator) {
        movementAnimator->cleanup();
    }
    // A walk that will never end is reported as refused, so nobody waits for it.
    if (moveCompleter) {
        // The member is emptied before the completion, so that the resumed code finds no walk in
        // progress.
        auto pending = *moveCompleter;
        moveCompleter.reset();
        pending.complete(MoveOutcome("Match closed"));
    }
    // A gambit only shown closes with the match: its dialog's wait would otherwise never end.
    dismissShownPokerGambit();
    // The turn loop stops here: none of its hooks runs into the disposed controller again.
    if (gameManager->turnManager) {
        gameManager->turnManager->reset();
    }
    // A scenario's script may be waiting to take its next step; it takes none.
    for (ScriptedPlayer* scripted : {player1ScriptedAI.get(), player2ScriptedAI.get()}) {
        if (scripted) {
            scripted->stop();
        }
    }
    // From here the guards handed out by m_life read false. An initialize() still suspended on a
    // load, or a pre-battle intro not yet started, gives up at its next check.
    m_life.end();
    stopMusic();
}

// --- Sound ---

void UnifiedGameController::playSoundSpot(const std::string& name) {
    // The task is handed to detach instead of being awaited, so the caller goes on without waiting
    // for the sound. The other sound methods work the same way.
    detach(SoundManager::instance().playSpot(name), "playSpot");
}

void UnifiedGameController::setMusicContext(const std::string& name) {
    detach(SoundManager::instance().setMusicContext(name), "setMusicContext");
}

void UnifiedGameController::stopMusic() { detach(SoundManager::instance().stopMusic(), "stopMusic"); }

// --- Who plays ---

AIController* UnifiedGameController::aiFor(std::optional<Player> player) const {
    // Returns null for no player and for a side without a computer player, so callers must test
    // the result. The controller keeps ownership, and the pointer becomes invalid once
    // _setupAIControllers() rebuilds the two standard sides or a trigger removes an added one.
    if (!player) {
        return nullptr;
    }
    if (*player == Player::player1) {
        return player1AI.get();
    }
    if (*player == Player::player2) {
        return player2AI.get();
    }
    // Looked up with find because the index operator would insert an empty entry for an unknown
    // side.
    auto it = addedPlayerAIs.find(*player);
    return it == addedPlayerAIs.end() ? nullptr : it->second.get();
}

// Refreshes the team colours and turns one of the two shown-player notifiers to the given side.
// Without a player just the colours are refreshed.
void UnifiedGameController::followActivePlayer(std::optional<Player> player) {
    GameState* gameState = gameManager->gameState.get();
    if (!gameState) {
        return;
    }
    TeamColors::assign(*gameState, colourSideOf(config));
    if (!player) {
        return;
    }
    // Sides are sorted by their alliance with player1, not with the local side, so the two
    // notifiers mean the same on every program of a match.
    if (gameState->areAllied(*player, Player::player1)) {
        viewedAllyPlayer.setValue(*player);
    } else {
        viewedEnemyPlayer.setValue(*player);
    }
}

// Answers whether a person on this configuration may act for the side. An empty optional and the
// sides added by triggers give false, since just player1 and player2 have a flag.
bool UnifiedGameController::_isHumanSide(std::optional<Player> player) const {
    // A side the computer took over is nobody's to tap.
    if (m_computerPlaysLocalSide && player == localPlayer()) {
        return false;
    }
    if (player == Player::player1) {
        return config.player1IsHuman;
    }
    if (player == Player::player2) {
        return config.player2IsHuman;
    }
    return false;
}

// A move alone does not count, which is why _canStillAct() can keep a unit selected after its
// walk.
bool UnifiedGameController::_hasFinishedBattleAction(const UnitOnBoard& unit) {
    // An attack, and a battle ability (which counts as the unit's attack), end the unit's turn.
    return unit.hasAttacked;
}

// --- initialize ---

QCoro::Task<void> UnifiedGameController::initialize(std::vector<CardModelPtr> cardPool) {
    // Taken before the first suspension. After each wait in this coroutine the guard is tested
    // before a member is touched, because the controller may have been destroyed meanwhile.
    const LifeGuard life = m_life.guard();
    sayController("initialize() called");
    isLoading = true;
    errorMessage.reset();
    statusMessage = "Initializing game...";
    turnProcessingStarted = false;
    announcingPhase.reset();
    showingZerithShift.reset();
    relicActivationActive = false;
    remoteActingBanner.reset();
    selectionPopupRect.reset();
    endTurnQueued = false;
    m_endPhaseAfterDiscard = false;
    aiTurnCount = 0;
    // The previous match's result goes before the first notification. awaitedHumanInput() would
    // otherwise report a result again as soon as loading ends.
    winnerText.reset();
    winnerPlayer.reset();
    gameOverReason.reset();
    resultBannerMinimized = false;
    gameOverScheduled = false;
    m_scenarioBattlePending = false;
    _cancelGameOverTimer();
    cancelAutoRestartCountdown();
    notifyListeners();

    // Where a failure happened, for the report of the failure.
    std::string step = "choosing the sides";
    // The handlers only record the text. The report after them then serves known and unknown
    // exceptions alike, and step tells how far the work got.
    std::optional<std::string> failure;
    try {
        // A networked match with both sides' ids is dealt the one way every program of it deals.
        const bool dealtFromIds = config.isNetworked() && config.p1DeckCardIds && config.p2DeckCardIds;
        // The choice generator: the shared seed makes both programs of a networked match choose
        // the same cards.
        MatchSides sides;
        // When both id lists are given, sides stays empty and no choice is drawn;
        // dealNetworkedMatch() below works from the ids in the configuration instead.
        if (!dealtFromIds) {
            // A generator separate from the match's own, so the choices made here do not advance
            // the sequence the game later draws from. Without a shared seed the choice differs
            // from match to match.
            SeededRandom choiceRandom = gameSeed ? SeededRandom(*gameSeed) : SeededRandom::unseeded();
            MatchSideSelection selection = selectMatchSides(cardPool, config, choiceRandom);
            if (!selection.sides) {
                throw std::runtime_error(selection.error.value_or(kNoHeroCardsError));
            }
            sides = std::move(*selection.sides);
        }

        step = "loading the personalities";
        statusMessage = "Loading AI personalities...";
        notifyListeners();
        co_await AIPersonalityManager::instance().loadAll();
        // The guard lives in the coroutine's own frame, so it can be read even when the controller
        // is gone. Returning here skips the failure report too, which would write to members.
        if (!life) {
            co_return;
        }
        gameManager->setAIConfig();

        step = "naming the players";
        std::string player1Name;
        std::string player2Name;
        if (config.isNetworked()) {
            // The local name goes to the side with the local number: with localPlayerNumber 2,
            // username names player 2 and remotePlayerName names player 1. Both programs can thus
            // agree on who is who.
            const std::string localName = config.username.value_or("Player");
            const std::string remoteName = config.remotePlayerName.value_or("Player");
            player1Name = config.localPlayerNumber == 1 ? localName : remoteName;
            player2Name = config.localPlayerNumber == 1 ? remoteName : localName;
        } else {
            player1Name = config.player1IsHuman       ? "Player"
                          : config.player1Personality ? config.player1Personality->character.name
                                                      : "AI Alpha";
            // For a computer side this name may be replaced later: _setupAIControllers() writes
            // the name of the personality really used, which can be the fallback.
            player2Name = config.player2IsHuman       ? "Player 2"
                          : config.player2Personality ? config.player2Personality->character.name
                                                      : "AI Opponent";
        }

        step = "building the match";
        if (dealtFromIds) {
            // The lists a LAN host or the game server sent are the hands and piles it dealt: a
            // client lays them out as they are, so that its match is the dealer's.
            const bool followsDealer =
                config.networkMode == NetworkMode::lanClient || config.networkMode == NetworkMode::online;
            dealNetworkedMatch(*gameManager, config, gameSeed, cardPool,
                               NetworkedMatchDeal{player1Name, player2Name, followsDealer});
        } else {
            // Seeded before initializeGame(), so that whatever is drawn while the match is built
            // already follows the shared seed.
            if (gameSeed) {
                gameManager->setRandomSeed(*gameSeed);
            }
            gameManager->initializeGame(sides.player1.champion, sides.player1.deck, player1Name, sides.player2.champion,
                                        sides.player2.deck, player2Name,
                                        matchInitializeOptions(config, sides, cardPool));
            GameState& built = *gameManager->gameState;
            // Written into the finished state after the build. A side for which no relic was
            // chosen keeps what initializeGame() left there.
            if (sides.player1.relic) {
                built.player1.relicCard = sides.player1.relic;
            }
            if (sides.player2.relic) {
                built.player2.relicCard = sides.player2.relic;
            }
        }
        GameState& gameState = *gameManager->gameState;

        step = "the relics and the champion overrides";
        gameState.noCastle = config.noCastle;
        // Either value is enough to enter. Both are copied, and the one not given goes over just
        // as the configuration holds it.
        if (config.championStartHp || config.championStartMana) {
            gameState.championStartHp = config.championStartHp;
            gameState.championStartMana = config.championStartMana;
            // The overrides belong to the side this program's person plays.
            gameState.championOverridePlayer = localPlayer();
        }

        if (!config.championEquipmentIds.empty()) {
            step = "the champion equipment";
            ChampionEquipmentCatalog catalog;
            // The controller's own loader wins over the installed default. It is copied into a
            // local so that it stays alive while its task is awaited. With neither, the catalog
            // stays empty and each configured id is merely reported as not found.
            const ChampionEquipmentCatalogLoader loader =
                loadEquipmentCatalog ? loadEquipmentCatalog : installedEquipmentCatalogLoader();
            if (loader) {
                catalog = co_await loader();
                if (!life) {
                    co_return;
                }
            }
            _resolveChampionEquipment(catalog);
        }

        step = "the token cards";
        std::vector<CardModelPtr> tokens;
        std::vector<std::string> tokenIds;
        // Tokens are gathered from the whole pool, not from the decks, and empty entries are
        // skipped. The ids are collected for the log line alone.
        for (const CardModelPtr& card : cardPool) {
            if (card && card->isToken()) {
                tokens.push_back(card);
                tokenIds.push_back(card->id);
            }
        }
        gameManager->registerTokenCards(tokens);
        if (!tokens.empty()) {
            sayController("Registered " + std::to_string(tokens.size()) + " token cards: " + printedItems(tokenIds));
        }

        step = "the computer players";
        // Needs the built match: it writes player 2's name into the game state and sets a hook on
        // the battle executor.
        _setupAIControllers();

        step = "the battle triggers";
        _buildBattleTriggers();

        step = "the movement animator";
        _initMovementAnimator();

        step = "the engine's hooks";
        wireCallbacks();

        step = "the selection state";
        _wireSelectionState(localPlayer());

        // Gold gains are shown to the side whose view the screen shows; to all without one.
        gameManager->combatExecutor->getViewingPlayer = [this]() -> std::optional<Player> {
            // Evaluated at each call, not now, so the viewer follows later changes of spectator
            // mode, vision mode and even a replaced selection state.
            if (!state->isSpectatorMode && !config.spectatorMode) {
                return state->humanPlayer;
            }
            return spectatorViewer(state->visionMode);
        };

        step = "the action log";
        // Fetched after the selection state was replaced above. Taken earlier, it would be the log
        // of the state the constructor made.
        GameActionLog& actionLog = state->actionLog();
        // The game state keeps a bare pointer, so the selection state that supplies the log must
        // stay in place for as long as the engine writes to it.
        gameState.structuredLog = &actionLog;
        std::ostringstream identity;
        identity << static_cast<const void*>(&gameState);
        sayController(std::string("structuredLog wired: ") + (gameState.structuredLog ? "true" : "false") +
                      " (gameState hash: " + identity.str() + ")");
        actionLog.setViewingPlayer(localPlayer());
        if (config.isNetworked()) {
            actionLog.setPlayer1Name(gameState.player1.name);
            actionLog.setPlayer2Name(gameState.player2.name);
        }
        actionLog.setCycle(gameState.cycleNumber());

        // Set on the state just wired; a mode switched on before the replacement would have been
        // lost with the old object.
        if (config.spectatorMode) {
            state->enableSpectatorMode();
        }

        if (config.scenario) {
            step = "applying the scenario";
            // Comes last, so the scenario meets a match whose computer players, triggers, hooks
            // and log are already attached.
            co_await applyScenario(config.scenario, cardPool);
            if (!life) {
                co_return;
            }
        }
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "unknown error";
    }

    if (failure) {
        sayController("ERROR: " + *failure);
        // Names the step that was under way when the exception came; despite its label the line
        // holds no call stack.
        sayController("Stack: while " + step);
        errorMessage = "Failed to initialize: " + *failure;
        isLoading = false;
        notifyListeners();
        co_return;
    }

    isLoading = false;
    statusMessage = "Game ready!";
    notifyListeners();
    setMusicContext("gameplay_battle");
    if (config.showPreBattleIntro) {
        // Starts after initialize has returned to its caller.
        microtask([this, life]() {
            // The match may be closed between queuing and running. The copied guard is tested
            // first, because isDisposed is a member and can be read only while the controller
            // exists.
            if (life && !isDisposed) {
                detach(showPreBattleIntro(), "showPreBattleIntro");
            }
        });
    }
}

// Sets the loader for controllers that have no loadEquipmentCatalog of their own. It is read
// during initialize(), so a later call does not affect a match already built.
void UnifiedGameController::setDefaultEquipmentCatalogLoader(ChampionEquipmentCatalogLoader loader) {
    installedEquipmentCatalogLoader() = std::move(loader);
}

// Adds up the modifiers of the listed equipment and joins their abilities without repeats. Two
// pieces giving 2 and 3 to one stat make 5, while an ability granted by both is listed once. An
// unknown id is logged and skipped, leaving the rest in effect.
void UnifiedGameController::_resolveChampionEquipment(const ChampionEquipmentCatalog& catalog) {
    GameState& gameState = *gameManager->gameState;
    for (const std::string& id : config.championEquipmentIds) {
        const auto found = catalog.find(id);
        if (found == catalog.end()) {
            sayController("WARNING: equipment \"" + id + "\" not found");
            continue;
        }
        for (const auto& [stat, amount] : found->second.statMods) {
            gameState.championEquipmentStatMods[stat] += amount;
        }
        for (const std::string& ability : found->second.grantedAbilities) {
            std::vector<std::string>& abilities = gameState.championEquipmentAbilities;
            if (std::find(abilities.begin(), abilities.end(), ability) == abilities.end()) {
                abilities.push_back(ability);
            }
        }
    }
    // Writes the same field as the start value overrides in initialize(). Both use the local side,
    // so the order of the two does not matter.
    gameState.championOverridePlayer = localPlayer();
    sayController("Champion equipment resolved: mods=" + printedStatMap(gameState.championEquipmentStatMods) +
                  " abilities=[" + printedItems(gameState.championEquipmentAbilities) + "]");
}

// Builds a square map in row order and blocks what lies outside the wanted rectangle. Width 3 and
// height 2 give nine tiles: rows 0 and 1 are grass, row 2 is blocked. If neither measure is above
// zero, the tile list is empty.
Json UnifiedGameController::blankRectMap(int64_t width, int64_t height) {
    const int64_t size = std::max(width, height);
    Json tiles = Json::array();
    for (int64_t row = 0; row < size; ++row) {
        for (int64_t col = 0; col < size; ++col) {
            tiles.push_back(
                Json{{"row", row}, {"col", col}, {"type", row < height && col < width ? "grass" : "blocked"}});
        }
    }
    return Json{{"tiles", std::move(tiles)}};
}

// --- Computer players ---

std::unique_ptr<AIController> UnifiedGameController::_buildComputerPlayer(Player player, AIPersonalityPtr personality) {
    // Its own generator, derived from the shared seed and the side: a seeded match between
    // computers repeats, and its rolls never draw from the match generator.
    auto ai = std::make_unique<AIController>(player, *gameManager, AIController::randomFor(gameSeed, player),
                                             AIConfig::matchBasic(), std::move(personality));
    ai->networked = config.isNetworked();
    // Computer moves take the same animated path as the others, so they wait for a walk in
    // progress. The hook captures this, which holds because the controller owns its computer
    // players.
    ai->onMoveUnitAnimated = [this](std::shared_ptr<UnitOnBoard> unit, Position target) {
        return moveUnitAnimated(std::move(unit), target);
    };
    ai->onPlayFaceUpSocket = [this](CardModelPtr card, Player owner) {
        return playFaceUpContinuousSocketActivation(std::move(card), owner);
    };
    return ai;
}

// Hands the local side to the computer in a running match. The flag set here makes _isHumanSide()
// false for that side, which ends its taps and its awaited input. Before a match is built the call
// does nothing.
void UnifiedGameController::letComputerPlayLocalSide() {
    if (!gameManager->gameState) {
        return;
    }
    const Player local = localPlayer();
    // A reference to the owning member, so the assignment below fills player1AI or player2AI
    // itself. A computer player already there is kept.
    std::unique_ptr<AIController>& slot = local == Player::player1 ? player1AI : player2AI;
    if (!slot) {
        AIPersonalityPtr personality = local == Player::player1 ? config.player1Personality : config.player2Personality;
        slot = _buildComputerPlayer(local, personality ? std::move(personality) : fallbackPersonality());
        // _buildComputerPlayer() leaves the queue unset, so it is attached here; without an
        // animation helper it stays null.
        slot->animationQueue = gameManager->animationHelper ? &gameManager->animationHelper->queue() : nullptr;
    }
    m_computerPlaysLocalSide = true;
    // Nobody waits for a person: every side is played by a computer here or by the peer.
    TurnManager& turns = *gameManager->turnManager;
    turns.isCurrentPlayerAI = []() -> std::optional<bool> { return true; };
    turns.isPlayerAI = [](Player) { return true; };
}

// Sends the discarded ids as one action, joined by commas: a and b travel as "a,b". An id must
// therefore contain no comma if the receiver is to split them again. An empty list sends nothing.
void UnifiedGameController::broadcastDiscard(const std::vector<std::string>& cardIds) {
    if (cardIds.empty()) {
        return;
    }
    std::string joined;
    for (std::size_t i = 0; i < cardIds.size(); ++i) {
        joined += (i == 0 ? "" : ",") + cardIds[i];
    }
    broadcastLocalAction(GameActionMessage({.action = "discard", .cardId = joined}));
}

// Rebuilds the two standard computer players from the configuration. In a networked match only the
// local side can get one, because the other side's moves come from the peer.
void UnifiedGameController::_setupAIControllers() {
    player1AI.reset();
    player2AI.reset();
    if (!config.player1IsHuman && (!config.isNetworked() || config.localPlayerNumber == 1)) {
        AIPersonalityPtr personality = config.player1Personality ? config.player1Personality : fallbackPersonality();
        player1AI = _buildComputerPlayer(Player::player1, std::move(personality));
    }
    if (!config.player2IsHuman && (!config.isNetworked() || config.localPlayerNumber == 2)) {
        AIPersonalityPtr personality = config.player2Personality ? config.player2Personality : fallbackPersonality();
        if (gameManager->aiController) {
            gameManager->aiController->setPersonality(personality);
        }
        if (personality) {
            gameManager->gameState->player2.name = personality->character.name;
        }
        // The personality is moved away here, so the lines that read it have to stay above.
        player2AI = _buildComputerPlayer(Player::player2, std::move(personality));
    }
    // A scenario's script plays every side this program's computer plays.
    player1ScriptedAI.reset();
    player2ScriptedAI.reset();
    if (config.scenario && config.scenario->aiSettings && config.scenario->aiSettings->useScriptedAI) {
        // A script is created beside the plain computer player, not in its place: aiFor() still
        // returns the plain one for that side. A side played by a person gets no script.
        const ScenarioAISettings& settings = *config.scenario->aiSettings;
        if (player1AI) {
            player1ScriptedAI = std::make_unique<ScenarioAIController>(*gameManager, settings, Player::player1, 0);
        }
        if (player2AI) {
            player2ScriptedAI = std::make_unique<ScenarioAIController>(*gameManager, settings, Player::player2, 0);
        }
    }
    gameManager->battleActionExecutor->onBerserkMove = [this](std::shared_ptr<UnitOnBoard> unit, Position target) {
        return moveUnitAnimated(std::move(unit), target);
    };
}

// --- The movement animator and the animated move ---

void UnifiedGameController::_initMovementAnimator() {
    // The old animator is cleaned up before it is replaced, so a walk still running from an
    // earlier match does not carry on.
    if (movementAnimator) {
        movementAnimator->cleanup();
    }
    movementAnimator = std::make_unique<UnitMovementAnimator>(
        *gameManager, kMovementFramesPerTile,
        [this](const VisualPosition& position) {
            // During a walk the drawn position is kept apart from the engine's, under the unit's
            // instance id. _onMovementComplete() erases it, after which the unit is no longer
            // drawn at a point along its way.
            if (const UnitPtr& unit = movementAnimator->animatingUnit()) {
                visualPositions[unit->instanceId] = position;
            }
            notifyListeners();
        },
        [this]() { notifyListeners(); },
        [this](bool success, const std::optional<std::string>& error, const UnitPtr& unit,
               const std::optional<Position>& target) { _onMovementComplete(success, error, unit, target); });
    movementAnimator->setShown(showsWalks);
}

// Every walk of the animator ends here, whether begun by a tap, a computer player or a berserk
// move. It answers the waiting coroutine first, then decides for a person's unit whether it stays
// selected or its battle action is skipped.
void UnifiedGameController::_onMovementComplete(bool success, const std::optional<std::string>& error,
                                                const UnitPtr& unit, const std::optional<Position>& target) {
    if (unit) {
        visualPositions.erase(unit->instanceId);
    }
    // Only a walk started by a tap goes to the peer from here.
    const std::optional<std::string> tappedMove = std::exchange(m_tappedMoveUnitId, std::nullopt);
    if (moveCompleter) {
        // Moved out of the member before completing: a coroutine resumed by it may start the next
        // walk and store a new completer, which a later reset would wipe out.
        auto pending = *moveCompleter;
        moveCompleter.reset();
        pending.complete(success ? MoveOutcome() : MoveOutcome(error.value_or("Move failed")));
    }
    if (isDisposed) {
        return;
    }
    // With the completer gone, a battle action may be awaited again, and this path can reach
    // listeners much later.
    _refreshAwaitedInput();
    GameState* gameState = gameManager->gameState.get();
    // A failure without a text also enters here. It has no arrived unit, so it falls through to
    // clearing the selection and shows no message, whereas a failure with a text is shown to the
    // person who owns the unit.
    if ((success || !error) && gameState) {
        UnitPtr arrived;
        if (success && target) {
            // The unit is looked up on the target cell instead of trusting the one passed in, so
            // the steps below act on what the engine really placed there.
            if (UnitPtr* onCell = gameState->unitsByCell.get(*target)) {
                arrived = *onCell;
            }
        }
        if (arrived && _isHumanSide(arrived->owner)) {
            // The id matches only for a walk that a tap began. Another walk of a person's unit,
            // such as a berserk move, sends no move message from here.
            if (tappedMove == arrived->instanceId) {
                _afterHumanMoveCommitted(arrived, *target);
            }
            // Returns before the clearing below, so waitingBattleUnit and the active unit remain
            // and the person can go on to attack, use an ability or use an item.
            if (_canStillAct(arrived)) {
                state->selectUnit(arrived, false);
                notifyListeners();
                return;
            }
            // Nothing is left for the unit to do, so its turn is given up without asking. The peer
            // hears of the skip after the move, in the order in which they happened here.
            gameManager->skipBattleAction();
            broadcastLocalAction(GameActionMessage({.action = "skip_battle"}));
        }
    } else if (error && unit && unit->owner == state->humanPlayer && onShowMessage) {
        onShowMessage(*error);
    }
    state->clearSelection(true);
    waitingBattleUnit.reset();
    state->activeBattleUnit.reset();
    selectionPopupRect.reset();
    notifyListeners();
}

void UnifiedGameController::_afterHumanMoveCommitted(const UnitPtr& unit, const Position& target) {
    // The point where a tapped move is told to the peer: once the walk and the engine's move have
    // succeeded, before any skip that follows.
    broadcastLocalAction(GameActionMessage::move(unit->instanceId, target.row, target.col));
}

// Decides after a walk whether the unit has anything left: an attack with at least one valid
// target, a usable battle ability, or an item to activate. Any one is enough, so a unit that has
// attacked can still qualify through its items.
bool UnifiedGameController::_canStillAct(const UnitPtr& unit) const {
    const GameState* gameState = gameManager->gameState.get();
    if (!gameState) {
        return false;
    }
    // The search for targets stands last, so it is skipped for a unit that has attacked or may not
    // declare attacks.
    const bool canAttack = !_hasFinishedBattleAction(*unit) && unit->canDeclareAttacks() &&
                           !gameManager->getValidAttackTargets(unit).empty();
    if (canAttack) {
        return true;
    }
    if (BattleAbilitySystem::hasBattleAbility(*unit) &&
        BattleAbilitySystem::canUseBattleAbility(*unit, *gameState).canUse) {
        return true;
    }
    return unit->hasActivatableItems();
}

QCoro::Task<UnifiedGameController::MoveOutcome> UnifiedGameController::moveUnitAnimated(UnitPtr unit, Position target) {
    // The unit and the target are taken by value, so they outlive the caller's variables across
    // the waits. A refusal comes back as a MoveOutcome with a text, not as an exception.
    const LifeGuard life = m_life.guard();
    if (!movementAnimator) {
        co_return MoveOutcome("Movement animator not initialized");
    }
    // One walk at a time: wait for the one in progress, and for any that started meanwhile.
    while (life && movementAnimator->isAnimating() && moveCompleter) {
        // Copied because _onMovementComplete() empties the member while this wait is still going
        // on.
        const Completer<MoveOutcome> inProgress = *moveCompleter;
        co_await inProgress;
    }
    // The guard comes first: after the wait the controller may be gone, and isDisposed must not be
    // read then.
    if (!life || isDisposed) {
        co_return MoveOutcome("Match closed");
    }
    const Completer<MoveOutcome> done;
    // Stored before the walk starts. Should startMovement() end the walk within its own call,
    // _onMovementComplete() already finds the completer to answer.
    moveCompleter = done;
    movementAnimator->startMovement(std::move(unit), target);
    // The completer is copied: the wait reads nothing of the controller.
    co_return co_await done;
}

// --- Battle triggers ---

void UnifiedGameController::_buildBattleTriggers() {
    // Drops the previous match's triggers and clears the started mark, so the battle start can
    // fire again. A controller is built when the scenario has triggers or begins without an enemy;
    // otherwise it stays null and onBattleTriggerTurnStart() does nothing.
    battleTriggerController.reset();
    battleTriggersStarted = false;
    const ScenarioDefinitionPtr& scenario = config.scenario;
    if (!scenario || (scenario->battleTriggers.empty() && !scenario->noEnemyAtStart)) {
        return;
    }
    BattleTriggerCallbacks callbacks;
    callbacks.addPlayer = [this](const BattleTriggerAction& action) { triggerAddPlayer(action); };
    callbacks.removePlayer = [this](const BattleTriggerAction& action) { triggerRemovePlayer(action); };
    callbacks.spawnUnit = [this](const BattleTriggerAction& action) { triggerSpawnUnit(action); };
    callbacks.emitEvent = [this](const std::string& name) {
        if (onEmitEvent) {
            onEmitEvent(name);
        }
        triggerLog("emit_event: " + name);
    };
    callbacks.setVariable = [this](const std::string& text) { triggerLog("set_var: " + text); };
    callbacks.setFlag = [this](const std::string& text) { triggerLog("set_flag: " + text); };
    callbacks.log = [this](const std::string& text) { triggerLog(text); };
    battleTriggerController = std::make_unique<BattleTriggerController>(std::move(callbacks), scenario->battleTriggers);
    if (scenario->noEnemyAtStart) {
        GameState& gameState = *gameManager->gameState;
        // Removes the side but leaves player2AI alone. If a trigger later adds player 2, aiFor()
        // finds that computer player and no new one is built.
        gameState.removePlayer(Player::player2, true);
        addedPlayerAIs.erase(Player::player2);
        sayController("noEnemyAtStart: player2 removed (" + std::to_string(gameState.activePlayers().size()) +
                      " active)");
    }
}

// Fires the battle start once, ahead of the first turn start, so that triggers for both run in
// that order on turn one. A side without a state is reported as team 1.
void UnifiedGameController::onBattleTriggerTurnStart(int64_t turnNumber, Player player) {
    if (!battleTriggerController) {
        return;
    }
    if (!battleTriggersStarted) {
        battleTriggersStarted = true;
        battleTriggerController->onBattleStart();
    }
    const PlayerState* side = gameManager->gameState ? gameManager->gameState->playerStateOrNull(player) : nullptr;
    battleTriggerController->onTurnStart(turnNumber, side ? side->teamId : 1);
    notifyListeners();
}

std::optional<Player> UnifiedGameController::playerFromString(const std::optional<std::string>& text) {
    return text ? playerFromName(*text) : std::nullopt;
}

// Gives a cell only if row and col are both present and numeric. Row 2.7 with col 3 gives row 2,
// col 3; a missing col or one written as text gives none.
std::optional<Position> UnifiedGameController::positionFromMap(const std::optional<Json>& map) {
    if (!map || !map->is_object()) {
        return std::nullopt;
    }
    const auto cellIndex = [&](const char* key) -> std::optional<int> {
        const auto found = map->find(key);
        if (found == map->end() || !found->is_number()) {
            return std::nullopt;
        }
        // A fraction is dropped; a number no cell can have is no cell.
        const double value = found->get<double>();
        // Written as a negation so that NaN, which fails both comparisons, is refused too. The
        // bounds lie one beyond the range of int because the cast cuts off the fraction:
        // 2147483647.5 still becomes 2147483647, while 2147483648 is refused.
        if (!(value > std::numeric_limits<int>::min() - 1.0 && value < std::numeric_limits<int>::max() + 1.0)) {
            return std::nullopt;
        }
        return found->is_number_integer() ? static_cast<int>(found->get<int64_t>()) : static_cast<int>(value);
    };
    const std::optional<int> row = cellIndex("row");
    const std::optional<int> col = cellIndex("col");
    if (!row || !col) {
        return std::nullopt;
    }
    return Position{*row, *col};
}

// An unknown personality id is treated like a missing one: both end in the fallback.
std::unique_ptr<AIController> UnifiedGameController::_buildEnemyAi(Player player,
                                                                   const std::optional<std::string>& personalityId) {
    AIPersonalityPtr personality =
        personalityId ? AIPersonalityManager::instance().getPersonality(*personalityId) : nullptr;
    if (!personality) {
        personality = fallbackPersonality();
    }
    auto ai = _buildComputerPlayer(player, std::move(personality));
    // Like the two standard sides, its battle turns wait for the match's card animations.
    if (gameManager->animationHelper) {
        ai->animationQueue = &gameManager->animationHelper->queue();
    }
    return ai;
}

// Adds a side in mid-match or brings one back: state first, then the champion, the computer
// player, the shown side and the colours. An unknown slot name is ignored, and so is player1,
// which triggers cannot add or remove.
void UnifiedGameController::triggerAddPlayer(const BattleTriggerAction& action) {
    GameState* gameState = gameManager->gameState.get();
    const std::optional<Player> slot = playerFromString(action.str("slot"));
    if (!gameState || !slot || *slot == Player::player1) {
        return;
    }
    const int64_t teamId = action.integer("teamId").value_or(1);
    const std::optional<Position> spawn = positionFromMap(action.map("spawn"));

    if (PlayerState* existing = gameState->playerStateOrNull(*slot)) {
        // A side that was here before comes back with its own cards.
        existing->teamId = teamId;
        // A full copy is passed, so addPlayer() does not receive a reference into the very entry
        // it may be replacing.
        gameState->addPlayer(*slot, PlayerState(*existing));
    } else {
        // The default name counts from one: the enumerator with value 2 becomes "Vantor 3".
        const std::string name = action.str("name").value_or("Vantor " + std::to_string(static_cast<int>(*slot) + 1));
        // A new side uses player 2's champion card and starts with a flow of 10 unless the action
        // names another amount.
        PlayerState joining(gameState->player2.championCard, {}, *slot, name,
                            PlayerStateOptions{}
                                .withCurrentFlow(action.integer("flow").value_or(10))
                                .withMaxFlow(10)
                                .withTeamId(teamId));
        gameState->addPlayer(*slot, std::move(joining));
    }
    // Fetched again after addPlayer(), since the stored state need not be the object that existing
    // pointed to.
    PlayerState& state = *gameState->playerStateOrNull(*slot);

    if (spawn) {
        const std::shared_ptr<UnitOnBoard>& champion = state.championUnit;
        const UnitPtr* onBoard = champion ? gameState->unitsById.get(champion->instanceId) : nullptr;
        // A champion counts as standing if the board's register holds this very object and it has
        // health left. A pointer kept from before its death or removal does not count, and a new
        // champion is placed.
        const bool standing = champion && onBoard && *onBoard == champion && champion->currentHp > 0;
        if (!standing) {
            _placeEnemyChampion(*slot, state, *spawn);
        }
    }
    // A side that already has a computer player keeps it, together with its personality. For a new
    // one the personality key goes before characterId.
    if (!aiFor(*slot)) {
        std::optional<std::string> personality = action.str("personality");
        if (!personality) {
            personality = action.str("characterId");
        }
        addedPlayerAIs.insert_or_assign(*slot, _buildEnemyAi(*slot, personality));
    }
    if (gameState->areAllied(*slot, Player::player1)) {
        viewedAllyPlayer.setValue(*slot);
    } else {
        viewedEnemyPlayer.setValue(*slot);
    }
    // Assigned once the side is among the players, so that it receives a colour as well.
    TeamColors::assign(*gameState, colourSideOf(config));
    triggerLog("added player " + std::string(toString(*slot)) + " (team " + std::to_string(teamId) + ", " +
               std::to_string(gameState->activePlayers().size()) + " active)");
    notifyListeners();
}

// Takes a side out and moves the screen's view off it. Player1 is refused, which makes it a
// dependable fallback for the ally view below.
void UnifiedGameController::triggerRemovePlayer(const BattleTriggerAction& action) {
    GameState* gameState = gameManager->gameState.get();
    const std::optional<Player> slot = playerFromString(action.str("slot"));
    if (!gameState || !slot || *slot == Player::player1) {
        return;
    }
    // Its units stay on the board without an owner.
    gameState->removePlayer(*slot);
    // Only an added side's computer player goes; player 2's own stays for a later return.
    addedPlayerAIs.erase(*slot);
    // The view moves to the first remaining side not allied with player1. If no such side is left,
    // it stays on the one just removed.
    if (viewedEnemyPlayer.value() == *slot) {
        for (Player active : gameState->activePlayers()) {
            if (!gameState->areAllied(active, Player::player1)) {
                viewedEnemyPlayer.setValue(active);
                break;
            }
        }
    }
    if (viewedAllyPlayer.value() == *slot) {
        viewedAllyPlayer.setValue(Player::player1);
    }
    TeamColors::assign(*gameState, colourSideOf(config));
    triggerLog("removed player " + std::string(toString(*slot)) + " (" +
               std::to_string(gameState->activePlayers().size()) + " active)");
    notifyListeners();
}

void UnifiedGameController::triggerSpawnUnit(const BattleTriggerAction& action) {
    triggerLog("spawn_unit " + action.str("cardId").value_or("") + " (card-by-id lookup pending)");
}

// The text goes to the match's messages when a game exists, and to the program log in either case.
void UnifiedGameController::triggerLog(const std::string& text) {
    if (gameManager->gameState) {
        gameManager->gameState->messages.push_back(text);
    }
    logLine("[BattleTrigger] " + text);
}

} // namespace zd
