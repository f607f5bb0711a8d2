#pragma once

// The controller of one match of any kind. A screen builds it from a GameModeConfig, sets the
// callbacks it wants, awaits initialize with the card pool, starts turn processing once and
// disposes the controller when it leaves. For the whole match it owns the GameManager, the
// selection state, the unit overlays, the computer and scripted players, the movement animator
// and a scenario's battle-trigger controller. It notifies (changed()) after every change; the
// screen reads its fields then. It holds no reference to a screen.
//
// Its operations are grouped by concern, each group in a source file of its own: the class
// itself (unified_game_controller.cpp), computer turns and the end of a match
// (controller_ai_processing.cpp), the network peer (controller_network_processing.cpp), the
// engine's hooks (controller_callbacks.cpp), the overlays (controller_phase_announcements.cpp,
// controller_draw_notifications.cpp), card play and its targeting (controller_card_targeting.cpp,
// which hosts the activation hooks of controller_card_activation), the sockets
// (controller_socket_operations.cpp) and the battle phase (controller_battle_phase.cpp).
//
// Lifetime: dispose (or destruction) ends the controller's life. Every coroutine of the
// controller checks a guard of that life after each wait and stops there once it is over, and
// every timer of the controller waits through such a guarded pause, so nothing that was pending
// touches a disposed or freed controller.

#include "game/ai/ai_personality.h"
#include "game/card_activation.h"
#include "game/core/models/game_enums.h"
#include "game/core/models/position.h"
#include "game/core/systems/draw_vfx_info.h"
#include "game/engine/card_activation_executor.h"
#include "game/network/game_message.h"
#include "game/unified/champion_equipment.h"
#include "game/unified/controller_card_activation.h"
#include "game/unified/game_mode_config.h"
#include "game/unified/player_notifier.h"
#include "game/unified/scripted_player.h"
#include "game/utils/poker_hand_evaluator.h"
#include "models/card_model.h"
#include "models/json_value.h"
#include "platform/async.h"
#include "platform/lifetime.h"
#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/widgets/visual_position.h"

#include <QObject>
#include <QRectF>

#include <QCoroTask>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {

struct ActivatableEffect;
using ActivatableEffectPtr = std::shared_ptr<const ActivatableEffect>;
class AIController;
struct BattleTriggerAction;
class BattleTriggerController;
class DebugGameplayState;
class GameManager;
class GameMessage;
class PlayerState;
class RemotePlayerController;
class UnitMovementAnimator;
class UnitOnBoard;
class UnitOverlayController;

// The waiting banner over a remote unit's battle turn.
struct RemoteActingBanner {
    // The unit's name (or "Enemy unit") followed by " is acting...".
    std::string title;
    // The owner's name followed by "'s Unit".
    std::string subtitle;
    // The acting unit's cell when this side sees it (none otherwise): the banner stands away from it.
    std::optional<Position> cell = std::nullopt;
    bool operator==(const RemoteActingBanner&) const = default;
};

// What the match waits for its person to do, once it has settled: nothing animating, no overlay
// or card activation on display and no timer of the controller pending.
enum class AwaitedInput {
    // Busy (or loading, or over and not yet presented): the person has nothing to answer now.
    none,
    setupPlacement,
    mulligan,
    responseWindow,
    mainPhase,
    battleAction,
    discard,
    pokerGambit,
    // The result is shown and waits for the person to leave or play again.
    result,
};

std::string_view toString(AwaitedInput input);

class UnifiedGameController : public QObject {
    Q_OBJECT

public:
    using UnitPtr = std::shared_ptr<UnitOnBoard>;
    // The outcome of an animated move: nothing when the unit arrived, else the refusal.
    using MoveOutcome = std::optional<std::string>;

    // Frames per tile of a walking unit.
    static constexpr int kMovementFramesPerTile = 8;
    // Before the result is shown when a champion died or a castle fell.
    static constexpr int64_t kGameOverPresentationDelayMs = 2000;
    static constexpr int kAutoRestartSeconds = 10;
    static constexpr int64_t kAutoRestartTickMs = 1000;
    // Polls of the pause and of the animation wait.
    static constexpr int64_t kPollMs = 100;
    static constexpr int64_t kAnimationWaitLimitMs = 15000;
    // A side nobody plays waits this long before its unit's turn is skipped.
    static constexpr int64_t kUnplayedUnitDelayMs = 100;

    explicit UnifiedGameController(GameModeConfig config);
    ~UnifiedGameController() override;
    UnifiedGameController(const UnifiedGameController&) = delete;
    UnifiedGameController& operator=(const UnifiedGameController&) = delete;

    // --- The match ---
    const GameModeConfig config;
    const std::unique_ptr<GameManager> gameManager;
    // Replaced in initialize by one whose human player is the local player.
    std::unique_ptr<DebugGameplayState> state;
    const std::unique_ptr<UnitOverlayController> unitOverlayController;
    std::unique_ptr<AIController> player1AI;
    std::unique_ptr<AIController> player2AI;
    // The computer players of sides that battle triggers added.
    std::map<Player, std::unique_ptr<AIController>> addedPlayerAIs;
    // The enemy and allied player whose panels the screen shows.
    PlayerNotifier viewedEnemyPlayer{Player::player2};
    PlayerNotifier viewedAllyPlayer{Player::player1};
    std::unique_ptr<BattleTriggerController> battleTriggerController;
    bool battleTriggersStarted = false;
    std::function<void(const std::string&)> onEmitEvent;
    std::unique_ptr<ScriptedPlayer> player1ScriptedAI;
    std::unique_ptr<ScriptedPlayer> player2ScriptedAI;
    // The peer's player of a networked match, set by the networked screens.
    std::shared_ptr<RemotePlayerController> remoteController;
    std::unique_ptr<UnitMovementAnimator> movementAnimator;
    // The drawn positions of units in motion, by instance id.
    std::map<std::string, VisualPosition> visualPositions;
    // Completes with the outcome of the animated move in progress.
    std::optional<Completer<MoveOutcome>> moveCompleter;

    // --- Loading ---
    bool isLoading = true;
    std::optional<std::string> errorMessage;
    std::string statusMessage = "Initializing...";
    bool turnProcessingStarted = false;

    // --- Overlays ---
    std::optional<GamePhase> announcingPhase;
    std::optional<std::string> announcingPlayerName;
    std::optional<Completer<void>> phaseAnnouncementCompleter;
    // Which half of the cycle the shift overlay announces (true: Sun); none while none is shown.
    std::optional<bool> showingZerithShift;
    std::optional<Completer<void>> shiftCompleter;
    bool showingPreBattleIntro = false;
    std::optional<Completer<void>> preBattleIntroCompleter;
    bool relicActivationActive = false;
    std::optional<Completer<void>> relicActivationCompleter;
    std::optional<DrawVfxInfo> activeDrawNotification;
    std::optional<std::string> drawNotificationPlayerName;
    std::optional<Completer<void>> drawNotificationCompleter;

    // --- Requests the screen answers ---
    PlayerState* pendingDiscardRequest = nullptr;
    std::optional<Completer<bool>> discardCompleter;
    std::optional<PokerGambitState> pendingPokerGambit;
    std::optional<Completer<PokerGambitDialogResult>> pokerGambitCompleter;
    // Closes the open gambit's dialog when the person picks nothing from it.
    void dismissShownPokerGambit();

    // --- Turns ---
    // The unit whose battle turn is in progress, whoever plays it.
    UnitPtr waitingBattleUnit;
    std::optional<RemoteActingBanner> remoteActingBanner;
    // The shared random seed; the networked screens set it before initialize.
    std::optional<uint32_t> gameSeed;
    CardActivationPtr currentActivation;
    std::optional<int64_t> pendingSocketSlotIndex;
    bool showActivationOverlay = false;
    CardModelPtr pendingSummonCard;
    std::optional<QRectF> selectionPopupRect;
    // Computer main phases played here for player 2.
    int aiTurnCount = 0;

    // --- The result ---
    // The winner's name or "Draw"; set once the result is known.
    std::optional<std::string> winnerText;
    // The winning side, set together with winnerText: none there means a draw. Two players may
    // carry the same name, so victory or defeat is read from the side, never from the name.
    std::optional<Player> winnerPlayer;
    std::optional<std::string> gameOverReason;
    bool resultBannerMinimized = false;
    bool gameOverScheduled = false;
    std::optional<int64_t> eloChange;
    std::optional<int64_t> newElo;
    std::optional<int> autoRestartCountdown;
    // Computer turns wait while set.
    bool isPaused = false;
    bool endTurnQueued = false;
    // The local side ended its main phase over the hand limit: its "end_phase" goes to the peer
    // only after the chosen discard, so the peer applies the discard in that main phase instead
    // of trimming the hand by its own rule.
    bool m_endPhaseAfterDiscard = false;
    std::vector<std::string> capturedLogLines;

    // --- The screen's callbacks, each tested before use ---
    std::function<void()> onStateChanged;
    std::function<void(const std::string&)> onShowMessage;
    // Hands a local action to the network peer; empty in a local match.
    std::function<void(const GameMessage&)> onLocalAction;
    // A local game action that went to the peer, once its effects are over: at once for an
    // action sent after its effects, at the resolution of its card activation for a card's play
    // (which leaves as the activation starts), and at the latest when the phase ends. Actions
    // are told in the order they were sent, each once; none of them after dispose.
    std::function<void(const GameActionMessage&)> onLocalActionApplied;
    // The turn loop entered the phase; told before anything else hears of it.
    std::function<void(GamePhase)> onPhaseEntered;
    std::function<bool()> isInputBlocked;
    std::function<void()> onAutoRestart;
    // The champion equipment catalog; without one the process-wide default is read, and without
    // that every equipment id is unknown.
    ChampionEquipmentCatalogLoader loadEquipmentCatalog;
    // The catalog every controller without a loader of its own reads: the program installs the
    // world's catalog at start-up, so world duels and the developer tools' equipment scenarios
    // dress the champion from the same files. Empty for none; tests set their own.
    static void setDefaultEquipmentCatalogLoader(ChampionEquipmentCatalogLoader loader);

    bool isDisposed = false;
    // Whether each notification lets the info panel's selection go of a card that left play. A
    // match nobody sees (a headless run) shows no panel and turns it off: nothing of the match
    // reads what the panel holds.
    bool followsPlayInInfoPanel = true;
    // Whether the units' walks are shown frame by frame. A match nobody sees turns it off before
    // it is built: each walk then jumps to its last cell in one step, with the same move.
    bool showsWalks = true;

    // --- The class itself (unified_game_controller.cpp) ---
    // Builds the match from the card pool. Never fails to its caller: the outcome is in
    // isLoading, errorMessage and statusMessage.
    QCoro::Task<void> initialize(std::vector<CardModelPtr> cardPool);
    // The computer player of the side, or null.
    AIController* aiFor(std::optional<Player> player) const;
    // Recolours the sides and points the shown ally or enemy panel at the player.
    void followActivePlayer(std::optional<Player> player);
    void notifyListeners();
    // Told of every notification, right before the receivers of changed(): for an owner that
    // reacts to each one (the headless match), without the signal's dispatch.
    std::function<void()> onNotified;
    void dispose();
    // --- Settled: what the match waits for its person to do ---
    // The one notion of a match at rest that a screen, a road's scripted person and a tool read:
    // the turn loop waits on this program's person (its setup placement, its opening hand, a
    // response window, its main phase, its unit's battle turn, the hand-limit discard, the
    // gambit's choice, or the shown result), and nothing is animating, no overlay, card activation
    // or queued end of turn is on display and no presentation timer of the controller runs.
    // awaitedInputChanged is emitted (once the value has changed) from the moment it changed.
    AwaitedInput awaitedHumanInput() const;
    bool awaitingHumanInput() const { return awaitedHumanInput() != AwaitedInput::none; }
    // What keeps the match busy now, for a failure message ("phase banner", "unit walking", ...);
    // empty when it is settled or waits on someone else (the computer, the peer).
    std::string busyWith() const;
    // The walk that the computer players and the automatic battle turns use: waits for a walk in
    // progress, walks the unit and completes when the walk has ended, with the refusal of the
    // animator or of the move at its end, or nothing when the unit arrived.
    QCoro::Task<MoveOutcome> moveUnitAnimated(UnitPtr unit, Position target);
    // A blank board: grass inside width × height, blocked in the rest of the square.
    static Json blankRectMap(int64_t width, int64_t height);
    bool isGameOverTimerRunning() const { return m_gameOverTimerRunning; }
    bool isAutoRestartTimerRunning() const { return m_autoRestartTimerRunning; }
    // The local player: networked, the local player number's side; else player 1 when a person
    // plays it, else player 2.
    Player localPlayer() const { return config.localPlayer(); }

    // --- Battle triggers of a scenario ---
    // The engine's turn-start hook: fires the battle-start triggers once, then the turn's.
    void onBattleTriggerTurnStart(int64_t turnNumber, Player player);
    void triggerAddPlayer(const BattleTriggerAction& action);
    void triggerRemovePlayer(const BattleTriggerAction& action);
    void triggerSpawnUnit(const BattleTriggerAction& action);
    void triggerLog(const std::string& text);
    // The player whose name ("player1" ... "player8") the text is exactly; none for any other.
    static std::optional<Player> playerFromString(const std::optional<std::string>& text);
    // The cell of a map with numeric "row" and "col" (fractions dropped); none when either is
    // missing or not a number.
    static std::optional<Position> positionFromMap(const std::optional<Json>& map);

    // --- Computer turns, game over and auto-restart (controller_ai_processing.cpp) ---
    QCoro::Task<void> processAIMainPhase();
    QCoro::Task<void> processAIBattleUnit(UnitPtr unit);
    QCoro::Task<void> waitWhilePaused();
    // Shows the result once per match: at once when nothing died, else after a delay that lets
    // the death animations finish.
    void handleGameOver();
    // The result as someone else decided it (the host's or the server's "game_over", an opponent
    // who left): it wins over this program's own, whose pending presentation is cancelled and
    // which is not presented later. winner is none for a draw.
    void presentResult(std::string winnerName, std::optional<Player> winner, std::string reason);
    void scheduleGameOverPresentation(std::function<void()> present, bool immediate);
    void startAutoRestartCountdown();
    void cancelAutoRestartCountdown();
    QCoro::Task<void> waitForAllAnimationsAndOverlays();
    bool isAnyAnimationActive() const;

    // --- The network peer (controller_network_processing.cpp) ---
    void broadcastLocalAction(const GameMessage& message);
    // The computer plays the local side from now on (tests, the online bot test and the story's
    // headless runs): its own computer player for that side, and a turn loop that waits for no
    // person. The sides keep the cards they were dealt; mulligan and set-up stay the caller's.
    void letComputerPlayLocalSide();
    void broadcastDiscard(const std::vector<std::string>& cardIds);
    QCoro::Task<void> processRemoteMainPhase();
    QCoro::Task<void> processRemoteBattleUnit(UnitPtr unit);

    // --- The engine's hooks (controller_callbacks.cpp) ---
    void wireCallbacks();
    // The poker gambit as this program's person sees it: the person's side first, and a choice
    // only where the spell reads one; every other dialog closes by itself.
    PokerGambitState pokerGambitForScreen(PokerGambitState state) const;
    // Whether the person of this program picks the cards player 1 keeps from a won poker gambit.
    bool personPicksPokerGambitCards() const;
    // Sets the scenario's board, hands, units and phase on the freshly built match, directly:
    // no response window, log entry or peer message comes of it. A scenario that starts in the
    // battle phase builds its battle order at once and starts that phase this long after the
    // turns are started (`startTurnProcessing`, which its host calls once the match is on
    // screen), without being awaited.
    static constexpr int64_t kScenarioBattleStartMs = 100;
    QCoro::Task<void> applyScenario(ScenarioDefinitionPtr scenario, std::vector<CardModelPtr> cardPool);

    // --- Turn commands of the local player (controller_turn_control.cpp) ---
    // Starts the turn loop once per match, after the relic activation.
    QCoro::Task<void> startTurnProcessing();
    void endMulliganPhase();
    void doMulligan();
    // Ends the local main phase now, or once the overlays and animations on screen have ended.
    void endTurn();
    void togglePause();
    // The person's answer in a phase response window that waits on them: the offered effects
    // (empty when no window waits on the person), using one, or passing.
    std::vector<ActivatableEffectPtr> offeredResponseEffects() const;
    void activateResponseEffect(const ActivatableEffectPtr& effect);
    void passResponseWindow();
    // Developer shortcuts of debug builds, for the human player; nothing in a networked match.
    void debugAddFlow();
    void debugDrawCard();
    void onDemolishWall(UnitPtr wall);
    void onUseUnitAbility(UnitPtr unit, int64_t index, CardModelPtr discardCard);
    void executeActivatedAbilityPlacement(Position position);
    void onUnequipItem(UnitPtr unit, int64_t slot);
    void onUseItem(UnitPtr unit, int64_t slot);

    // --- Board taps (controller_cell_tap.cpp) ---
    // A primary tap on a cell, with the unit drawn there or null; one fixed order of tests over
    // the overlays and the targeting modes decides what it means.
    QCoro::Task<void> onCellTap(Position position, UnitPtr unit);
    // Selects the cell for the info panel and leaves every targeting mode as it is.
    void onCellSecondaryTap(Position position);
    // Stores the selected element's screen rectangle when it moved by more than a pixel.
    void onSelectedElementPositionChanged(QRectF rect);
    void handleUnitSelection(UnitPtr unit);
    QCoro::Task<void> handleSetupTap(Position position);
    // The anchor of the champion or castle whose footprint covers the tapped cell.
    Position _resolveSetupAnchor(Position tapped, const std::vector<Position>& anchors, Player player,
                                 bool champion) const;
    void onEquipItem(CardModelPtr card, UnitPtr unit);

    // --- Overlays (controller_phase_announcements.cpp, controller_draw_notifications.cpp) ---
    // Each overlay is shown data that the screen draws while it is set. A show operation sets it,
    // notifies, waits its time (divided by the match speed) or until its completion command,
    // clears it and notifies again. Requests of one kind are shown one after another, each for
    // its full time; different kinds are independent.
    static constexpr int64_t kPhaseBannerMs = 2000;
    static constexpr int64_t kZerithShiftMs = 1500;
    static constexpr int64_t kRelicActivationMs = 2000;
    static constexpr int64_t kPreBattleIntroMs = 6800;
    // Added to a draw notification's fade-in, hold and fade-out.
    static constexpr int64_t kDrawNotificationTailMs = 200;
    // baseMs divided by the match speed, to the nearest millisecond (halves away from zero); a
    // speed that is not a positive number counts as 1.
    int64_t overlayDurationMs(int64_t baseMs) const;
    // Fade-in + hold + fade-out of the notification's popup (400, 1200 and 300 without one) + 200.
    static int64_t drawNotificationBaseMs(const DrawVfxInfo& info);
    // No banner for the draw, standby, end and combat-step phases, nor for the phase on screen.
    QCoro::Task<void> showPhaseAnnouncement(GamePhase phase);
    QCoro::Task<void> showZerithShift(bool isSun);
    // Only when a side has a relic; it cannot be ended early.
    QCoro::Task<void> showRelicActivation();
    QCoro::Task<void> showPreBattleIntro();
    // Ends the phase banner and the Sun/Moon shift on screen early.
    void onAnnouncementComplete();
    void onPreBattleIntroComplete();
    QCoro::Task<void> showDrawNotification(DrawVfxInfo info, Player player);
    void onDrawNotificationComplete();

    // --- Playing cards from the hand (controller_card_targeting.cpp) ---
    // Plays the selected hand card: starts the targeting mode its needs call for, or its
    // activation at once. Refusals go to onShowMessage and change nothing.
    void onCastCard();
    // Starts the activation with the unit as target (or none); as a cast from the socket while
    // one is under way.
    void castSpellWithTarget(CardModelPtr card, UnitPtr target);
    void confirmTributeSelection();
    void cancelTributeSelection();
    void confirmDiscardCostAndCast();
    // The local player throws a hand card away (the hand strip's card view offers it): through
    // the game manager, and in a networked match the peer is told the card's id so that its copy
    // of the hand changes too. The refusal text, or nothing on success.
    std::optional<std::string> discardFromHand(CardModelPtr card);
    void confirmSpellTilePlacement(Position position);
    void confirmSwapSelection();
    void confirmZerithSocketTarget(Player owner, int64_t slotIndex);
    // Toggles a slot of a two-socket cast; the second chosen slot confirms it.
    void handleDualZerithSocketSelection(Player owner, int64_t slotIndex);
    void confirmDualZerithSocketTarget();
    // The units the card may target, for the current player.
    std::vector<UnitPtr> getValidSpellTargets(const CardModel& card) const;
    // The cells the card may be put on, for the current player; without duplicates.
    std::vector<Position> getValidSpellPlacementPositions(const CardModel& card) const;
    static std::vector<Position> _getValidVisibleEmptyTilePositions(const GameState& gameState, Player player);
    static std::vector<Position> _getValidBridgePlacementPositions(const GameState& gameState, Player player);
    static std::vector<Position> _getValidBushPlacementPositions(const GameState& gameState, Player player);
    // Every cell the current player sees.
    std::vector<Position> getValidVisibleTilePositions() const;
    // The local player's units and the enemies it sees, without champions, buildings and
    // structures.
    std::vector<UnitPtr> getValidSwapTargets() const;
    // Filled slots, slot by slot: player 1's, then player 2's.
    std::vector<ZerithSocketTarget> getValidZerithSocketTargets() const;
    std::vector<ZerithSocketTarget> getValidFaceUpZerithSocketTargets() const;

    // --- Card activations on display (controller_card_targeting.cpp) ---
    // The hooks of the game manager's activation queue.
    void handleActivationStarted(const CardActivationPtr& activation);
    void handleActivationResolved(const CardActivationPtr& activation);
    // Shows the played card: selected in the local hand, or in the info panel.
    void selectActivatedCard(const CardActivationPtr& activation);
    // Carries out the activation on display through the game manager.
    void resolveActivation();
    // Whether this machine's person plays the side.
    bool isLocalActivationPlayer(Player player) const;
    ControllerCardActivation& cardActivation() { return *m_cardActivation; }

    // --- Sockets (controller_socket_operations.cpp) ---
    // Slot codes of onSocketCard: 0 to 4 socket face down into that slot, 100 to 104 face up
    // into the code less 100.
    static constexpr int64_t kFaceUpSlotCode = 100;
    void onSocketSlotTap(int64_t slot);
    void onSocketCard(int64_t slotCode);
    void onSelectSocketForCast(int64_t slot);
    void onCastFromSocket(int64_t slot);
    // The local player uses the ignition of the face-up socket card in the slot on a unit; a
    // refusal goes to the message line. Not offered in a networked match.
    void onUseSocketIgnition(int64_t slot, UnitPtr target);
    void onToggleSocketEnabled(int64_t slot);
    void onSocketCardTap(CardModelPtr card, std::string ownerName);
    // The face-up activation of a continuous socket card; the computer players play it too.
    QCoro::Task<void> playFaceUpContinuousSocketActivation(CardModelPtr card, Player player);
    void showFaceUpSocketBanner(CardModelPtr card, Player player);

    // --- Battle phase (controller_battle_phase.cpp) ---
    // The engine's hook at the start of each unit's battle turn.
    void handleBattlePhaseUnitTurn(UnitPtr unit);
    // The engine waits for the local player's unit: one with nothing it could do passes by itself.
    void handleWaitingForBattleAction();
    void onWaitBattleAction();
    void onAttackTypeSelected(const std::string& attackType);
    QCoro::Task<void> onUseBattleAbility(UnitPtr unit);
    void onAbilityCostSelected(int64_t amount);
    void onAbilityCostCancelled();
    // The targeting tap of a battle ability lands here.
    QCoro::Task<void> executeBattleAbility(Position position);

signals:
    void changed();
    // awaitedHumanInput() changed; told with the new value.
    void awaitedInputChanged(zd::AwaitedInput input);

protected:
    // Every timed wait of the overlays, of the face-up socket activation and of a scenario's
    // battle start: ms of the match's time, ended at once by the end of the controller's life.
    virtual QCoro::Task<void> presentationPause(int64_t ms);
    // Sound and music; the match plays them through the sound facade.
    virtual void playSoundSpot(const std::string& name);
    virtual void setMusicContext(const std::string& name);
    virtual void stopMusic();

private:
    // The steps of initialize that the computer players and the animator need.
    void _setupAIControllers();
    std::unique_ptr<AIController> _buildComputerPlayer(Player player, AIPersonalityPtr personality);
    void _initMovementAnimator();
    void _onMovementComplete(bool success, const std::optional<std::string>& error, const UnitPtr& unit,
                             const std::optional<Position>& target);
    // A person plays the side here or on the peer.
    bool _isHumanSide(std::optional<Player> player) const;
    // A unit whose walk has ended may still attack, use its battle ability or an item.
    bool _canStillAct(const UnitPtr& unit) const;
    // At the start of its battle turn: a move, an attack target, a usable battle ability or an
    // item to activate.
    bool _hasPossibleBattleAction(const UnitPtr& unit) const;
    // WAIT for the acting unit: tells the peer, ends the turn and clears the selection.
    void _passBattleTurn();
    // Called once a tapped move of a person's unit has been committed.
    void _afterHumanMoveCommitted(const UnitPtr& unit, const Position& target);
    void _resolveChampionEquipment(const ChampionEquipmentCatalog& catalog);
    void _buildBattleTriggers();
    // The side's champion card as a unit on the cell, recorded as its champion even when the
    // cell refuses it. Battle triggers place an added side's champion with it, a scenario both.
    void _placeEnemyChampion(Player player, PlayerState& playerState, const Position& position);
    void _placeScenarioCastle(Player player, PlayerState& playerState, const Position& position);
    // The computer player of a side a battle trigger added, with the personality of that id
    // or the fallback one.
    std::unique_ptr<AIController> _buildEnemyAi(Player player, const std::optional<std::string>& personalityId);
    QCoro::Task<void> _startScenarioBattlePhase();
    // A new selection state whose human player is the given side.
    void _wireSelectionState(Player humanPlayer);
    void _cancelGameOverTimer();
    bool _openPokerGambitAwaitsPick() const;
    // Turn processing of a networked match, once the game has started.
    QCoro::Task<void> _startNetworkedTurnProcessing();
    // The mulligan commands' side.
    PlayerState* _getLocalPlayerState() const;
    void _executeEndTurn();
    // The hand-limit request the screen answers; in a networked match a made discard then tells
    // the peer the main phase is over (after the "discard" the dialog sent), as the end-turn
    // command held that back.
    QCoro::Task<bool> _askHandLimitDiscard(PlayerState& playerState);
    // The taps' parts.
    void _inspectUnit(const UnitPtr& unit);
    bool _mayInspect(const UnitOnBoard& unit) const;
    // True when the tap was refused because another unit's battle turn is in progress.
    bool _refuseOffTurn(const UnitPtr& unit);
    void _clearSelectionAndNotify();
    // True when a move started.
    bool _tryTapMove(const UnitPtr& unit, const Position& tapped);
    // True when the tap ended with the attack (done or refused as out of range).
    QCoro::Task<bool> _tryTapAttack(UnitPtr attacker, Position tapped, UnitPtr defender);
    void _placePendingSummon(const Position& tapped);
    QCoro::Task<void> _runQueuedEndTurn(LifeGuard life);
    // Tells onLocalActionApplied of the sent actions, in order, once no card activation of the
    // local side is unresolved.
    void _tellAppliedLocalActions();
    // The game-over presentation: the result, its sound, the LAN message and the restart.
    void _presentGameOver();
    QCoro::Task<void> _runGameOverTimer(LifeGuard life, uint64_t generation, std::function<void()> present);
    QCoro::Task<void> _runAutoRestartTimer(LifeGuard life, uint64_t generation);
    // Whether the unit's battle turn is over: it has attacked, or spent its turn on an ability.
    static bool _hasFinishedBattleAction(const UnitOnBoard& unit);

    // --- Overlays ---
    enum class OverlayKind { phaseBanner, zerithShift, relicActivation, preBattleIntro, drawNotification };
    static constexpr std::size_t kOverlayKinds = 5;
    std::optional<Completer<void>>& _overlayCompleter(OverlayKind kind);
    QCoro::Task<void> _runOverlay(OverlayKind kind, int64_t durationMs, std::function<void()> show,
                                  std::function<void()> clear);
    QCoro::Task<void> _runOverlayTimer(Completer<void> done, int64_t ms);
    void _completeOverlay(OverlayKind kind);
    std::optional<std::string> _currentPlayerDisplayName() const;

    // --- Card play ---
    // Starts an activation of the card for the current player, as a cast from the socket while
    // one is under way; the pending socket slot describes only that start.
    std::optional<std::string> _startActivation(const CardModelPtr& card, StartActivationOptions options);
    void _showMessage(const std::string& text) const;
    // No card is played while an activation is on display, nor while a summoned unit waits for its
    // cell (the person is told to place it first).
    bool _cardPlayBlocked() const;
    void _sendActivationToPeer(const CardActivation& activation);
    void _beginSummonPlacement(const CardActivation& activation);

    // Compares awaitedHumanInput() with the value last told and emits awaitedInputChanged when
    // it moved; called at every change the controller hears of (notifyListeners, the turn
    // manager's waits, the end of a walk or of an animation wait).
    void _refreshAwaitedInput();
    AwaitedInput m_toldAwaitedInput = AwaitedInput::none;

    // Ends with dispose or destruction.
    // Sent local actions not yet told to onLocalActionApplied, in sending order.
    std::deque<GameActionMessage> m_unappliedLocalActions;
    // Card activations of the local side started and not yet resolved.
    int m_openLocalActivations = 0;
    bool m_computerPlaysLocalSide = false;
    // The open gambit's request asks the person to pick cards (kept once the screen took it over).
    bool m_pokerGambitAwaitsPick = false;
    Lifetime m_life;
    // The end of the last request of each overlay kind, and the count of items shown.
    std::array<std::optional<Completer<void>>, kOverlayKinds> m_overlayQueueTail;
    std::array<uint64_t, kOverlayKinds> m_overlayGeneration{};
    // What the activation hooks need of the controller.
    class ActivationHost final : public ControllerCardActivation::Host {
    public:
        explicit ActivationHost(UnifiedGameController& owner) : controller(owner) {}
        CardActivationManager& activationManager() override;
        void selectActivatedCard(const CardActivationPtr& activation) override;
        bool isLocalPlayer(Player player) const override;
        bool isNetworked() const override;
        double animationSpeedMultiplier() const override;
        void playSound(const std::string& spot) override;
        void sendActivationToPeer(const CardActivation& activation) override;
        void resolveActivationThroughGameManager() override;
        void beginSummonPlacement(const CardActivation& activation) override;
        void notifyListeners() override;

    private:
        UnifiedGameController& controller;
    };
    void _createCardActivation();
    void _wireCardActivationHooks();
    std::unique_ptr<ActivationHost> m_activationHost;
    std::unique_ptr<ControllerCardActivation> m_cardActivation;
    // The unit card started last without a cell and the Flow it paid.
    struct UnplacedSummonPayment {
        CardModelPtr card;
        int64_t flowPaid = 0;
    };
    std::optional<UnplacedSummonPayment> m_unplacedSummonPayment;
    // The unit whose tapped move is walking; its move goes to the peer once it has arrived.
    std::optional<std::string> m_tappedMoveUnitId;
    // A scenario's battle phase is yet to run or running; the turn loop waits for its end.
    bool m_scenarioBattlePending = false;
    bool m_gameOverTimerRunning = false;
    bool m_autoRestartTimerRunning = false;
    // Each start or cancel of a timer moves its generation on; a timer of an older one stops.
    uint64_t m_gameOverTimerGeneration = 0;
    uint64_t m_autoRestartGeneration = 0;
};

// Player 1 is number 1; every other player counts as number 2.
int playerNumber(std::optional<Player> player);

} // namespace zd
