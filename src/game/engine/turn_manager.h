#pragma once

#include "game/core/models/game_enums.h"
#include "game/engine/side_player.h"
#include "game/response_manager.h"
#include "platform/async.h"
#include "platform/lifetime.h"

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zd {

class GameState;
class PlayerState;
class UnitOnBoard;

// Raised inside the turn loop to stop it: by reset ("Game reset") or a missing side.
class TurnInterrupted : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs the turns of one match as a single asynchronous loop, from the end of setup until the
// game is over: each game turn every active player's draw, standby, main and end phase, then
// the shared pre-combat, battle and post-combat phases. It owns no match objects; it changes
// the game state it is given and reaches everything else through its hooks, each optional.
//
// A side is played by its side player when one is set (SidePlayer: the computer opponent, the
// remote player, a headless driver), else by the local human, with the computer-player hooks
// (isCurrentPlayerAI, isPlayerAI, onAIMainPhase, onAIBattleUnit) still asked for such a side.
//
// Waits for a local human (main phase, a unit's battle action, a phase response window, the
// standby phase) are one-shot signals made fresh for each wait; reset interrupts every
// pending one. Each loop run has a life of its own (Lifetime): reset, a new run and the
// manager's destruction end it, which ends the run's pauses and interrupts its waits, and every
// step of the run checks its guard after each wait before it touches anything, so a stopped
// run ends quietly even when this manager or its match is gone, and a re-initialised match
// never has two loops running.
class TurnManager {
public:
    using UnitPtr = std::shared_ptr<UnitOnBoard>;

    explicit TurnManager(ResponseManager& responseManager);
    ~TurnManager();
    TurnManager(const TurnManager&) = delete;
    TurnManager& operator=(const TurnManager&) = delete;

    ResponseManager& responseManager;
    GameState* gameState = nullptr;

    // --- Hooks ---
    std::function<void(GamePhase)> onPhaseChanged;
    std::function<void(Player)> onPlayerTurnStart;
    std::function<void(const std::string&)> onLog;
    std::function<QCoro::Task<void>(GamePhase)> onPhaseAnnouncement;
    std::function<void(int64_t, Player)> onBattleTriggerTurnStart;
    std::function<void(const UnitPtr&)> onBattlePhaseUnitTurn;
    std::function<QCoro::Task<void>(const UnitPtr&)> onBattleUnitTurnStart;
    std::function<void()> onWaitingForBattleAction;
    // The loop has started to wait on a local person's answer in a phase response window.
    std::function<void()> onWaitingForResponse;
    // One of the waits for a local human (the isWaitingFor… flags below) began or ended.
    std::function<void()> onWaitStateChanged;
    std::function<QCoro::Task<void>(const UnitPtr&)> onBerserkAction;
    std::function<QCoro::Task<void>(const UnitPtr&)> onAutoNovaAction;
    std::function<QCoro::Task<void>(bool)> onZerithShift;
    std::function<void(Player)> onTurnStartEffects;
    std::function<QCoro::Task<void>(Player)> onEndOfTurn;
    std::function<QCoro::Task<bool>(PlayerState&)> onHandLimitDiscard;
    std::function<void()> onBuffsTicked;
    std::function<QCoro::Task<void>()> onBattlePhaseEnd;
    std::function<void()> onRecalculateAuras;
    std::function<QCoro::Task<void>()> waitForAnimations;
    std::function<std::optional<bool>()> isCurrentPlayerAI;
    std::function<bool(Player)> isPlayerAI;
    std::function<QCoro::Task<void>()> onAIMainPhase;
    std::function<QCoro::Task<void>(const UnitPtr&)> onAIBattleUnit;

    // Fixed wall-clock pauses, never scaled by the animation speed.
    const int64_t aiPhasePauseMs = 400;
    const int64_t aiActionPauseMs = 600;
    static constexpr int64_t kNonLocalDrawBannerPauseMs = 300;
    static constexpr int64_t kCombatPhasePauseMs = 300;
    static constexpr int64_t kUnitTurnPauseMs = 200;
    static constexpr int64_t kBattlePhaseEndPauseMs = 500;

    bool isProcessingTurn = false;
    bool isWaitingForPlayerAction = false;
    bool isWaitingForBattleAction = false;
    // True while a local human's phase response window waits for that human.
    bool isWaitingForResponse = false;
    // A networked match: no message carries a response, so every response window is passed for
    // both sides on both programs, a local person's offered effects included.
    bool passEveryResponseWindow = false;
    // True while a local human's standby phase offers its optional effects in the response
    // window opened at the phase's start (isWaitingForResponse tells whether it waits on the
    // human now).
    bool isWaitingForStandby = false;
    UnitPtr currentBattleUnit;
    int64_t currentBattleIndex = 0;

    // A new match starts the count of missed draws afresh.
    void setGameState(GameState* state);
    // How many draw phases found the side's deck empty in this match; the n-th costs its
    // champion n hit points.
    int64_t missedDraws(Player player) const;
    // Runs the game-turn loop until gameOver or an interruption; returns at once when a loop
    // already runs. Errors other than an interruption reach the caller.
    QCoro::Task<void> processTurn();
    // The next run of the loop enters the first side's turn directly in this phase (draw, standby,
    // main or end): the turn start (its Flow, its start-of-turn effects, cooldowns and damage over
    // time) and the phases before it are taken as done, as a match set up mid-turn needs. Any
    // other phase, or none, lets the turn begin from its start. reset clears it.
    void enterFirstTurnAt(std::optional<GamePhase> phase);
    std::optional<GamePhase> firstTurnEntryPhase() const { return _firstTurnEntry; }
    // Ends the main phase of a local human.
    void endMainPhase();
    // Ends a local human's standby phase, its optional effects unused: the person passes the
    // standby window. Nothing while the loop waits on no such window.
    void endStandbyPhase();
    // The local human passes in the open phase response window.
    void passResponseWindow();
    // The local person's use of an offered effect in the phase response window the loop waits
    // on: its link joins the window's chain and priority moves on. Anything not offered to the
    // side with priority now is ignored.
    void activateResponseEffect(const ActivatableEffectPtr& effect);
    // What the side the loop waits on may use now; empty while the loop waits on no one.
    std::vector<ActivatableEffectPtr> offeredResponseEffects() const;
    bool hasActionCompleter() const { return _actionSignal && !_actionSignal->isCompleted(); }
    // Interrupts every wait with "Game reset" and clears the loop state (the side players stay).
    // A running loop is reported interrupted here; the loop itself then ends without a word.
    void reset();

    // Who decides for the side from now on; null hands the side back to the local human and the
    // computer-player hooks. Takes effect at the side's next phase or unit turn.
    void setSidePlayer(Player side, std::shared_ptr<SidePlayer> player);
    SidePlayer* sidePlayer(Player side) const;

    // --- Battle phase ---
    std::vector<UnitPtr> battleOrder() const { return _battleOrder; }
    void initializeBattlePhase();
    QCoro::Task<void> processBattlePhaseOnly();
    void skipBattleAction();
    void completeBattleAction();
    // Every living unit that takes a battle turn, fastest first.
    std::vector<UnitPtr> buildSharedBattleOrder() const;
    // The battle phase of the turn loop, and the phase after it.
    QCoro::Task<void> processSharedBattlePhase();
    QCoro::Task<void> processPostCombatPhase();

    static constexpr int64_t kHandLimit = 6;

private:
    using Signal = Completer<void>;

    std::map<Player, int64_t> m_missedDraws;
    // Where the next loop run enters its first side's turn; taken by that turn.
    std::optional<GamePhase> _firstTurnEntry;

    // --- Steps of the loop ---
    QCoro::Task<void> _checkForZerithShift();
    void _checkGameOver();
    QCoro::Task<void> _processPlayerTurnPhases(Player player);
    QCoro::Task<void> _processDrawPhase();
    QCoro::Task<void> _processStandbyPhase();
    QCoro::Task<void> _processMainPhase();
    // The main phase of a side that is not local: its player or the computer-player hook plays
    // it, and its hand is then trimmed to the limit.
    QCoro::Task<void> _playNonLocalMainPhase();
    // A local human's main phase: waits for the end of it until the hand is within the limit.
    QCoro::Task<void> _waitForLocalMainPhase();
    QCoro::Task<void> _processEndPhase();
    QCoro::Task<void> _processPreCombatPhase();
    void _processStandbyEffects();
    bool _checkForOptionalPhaseEffects() const;
    void _processDotDamage(Player player);
    void _tickPlayerUnitBuffsDebuffsTurn(Player player);
    void _tickAllUnitShields();
    void _tickAllUnitBuffsDebuffsBattlePhase();
    QCoro::Task<void> _openPhaseResponseWindow(PhaseResponsePoint point);

    // How a battle phase is run: by the turn loop, or as a scenario's battle outside it (no
    // feral or berserk turns for owned units, no end-of-turn buff expiry, quieter console).
    enum class BattleMode { turnLoop, scenario };
    // Gives each unit of the prepared battle order its turn, then ends the phase (animations,
    // pause, the battle-phase-end hook, the order cleared). A loop that stops meanwhile ends
    // nothing.
    QCoro::Task<void> _playBattleOrder(BattleMode mode);
    // The acting unit's buffs that last to the end of its battle turn expire.
    void _expireEndOfTurnBuffs();
    // The shared side player of the side, or null.
    std::shared_ptr<SidePlayer> _sidePlayerOf(Player side) const;

    void _log(const std::string& line) const;
    // Sets a wait flag and tells onWaitStateChanged when it changed.
    void _setWaiting(bool& flag, bool value);
    // Waits for a fresh signal stored in slot; raises the interruption it was completed with.
    // announce (the wait's flag and its listeners) runs once the fresh signal is in place, so a
    // listener that answers at once completes this wait, not the last one.
    QCoro::Task<void> _waitOn(std::optional<Signal>& slot, std::function<void()> announce = {});
    // Raises the interruption when the run the guard was taken of is over; touches nothing else.
    static void _checkRun(const LifeGuard& run);
    enum class RunKind { turnLoop, scenarioBattle };
    // A new run's life; the previous run, if any, is over.
    LifeGuard _beginRun(RunKind kind);
    // The current run has finished by itself.
    void _endOfRun();
    // Ends the current run's life and interrupts its waits for a human.
    void _interruptRun();
    // A pause of the current run: it resumes like any pause, then raises the interruption when
    // the run ended meanwhile.
    class RunPause {
    public:
        RunPause(Pause pause, LifeGuard run) : m_pause(std::move(pause)), m_run(std::move(run)) {}
        bool await_ready() const noexcept { return m_pause.await_ready(); }
        void await_suspend(std::coroutine_handle<> handle) const { m_pause.await_suspend(handle); }
        void await_resume() const { _checkRun(m_run); }

    private:
        Pause m_pause;
        LifeGuard m_run;
    };
    RunPause _pause(int64_t ms);
    QCoro::Task<void> _waitForResponseWindow();
    QCoro::Task<void> _waitForPhaseEnd();
    void _handleResponseWindowOpened(const ResponseWindowPtr& window);
    void _handleResponseWindowClosed();
    void _autoPassResponseWindowIfNeeded();
    QCoro::Task<void> _unitTurn(const UnitPtr& unit, bool scenario);
    bool _isEligible(const UnitOnBoard& unit) const;
    // The acting side becomes the current player, and the console names the unit taking its turn.
    void _beginUnitTurn(const UnitOnBoard& unit);
    bool _isLocalCurrentPlayer() const;
    // Enters a player phase: sets and notifies it, pauses before a non-local side's phase,
    // announces it and logs its banner. True when the current side is local.
    QCoro::Task<bool> _enterPhase(GamePhase phase, const char* banner);
    std::string _playerName(Player player) const;
    void _resetTurnFlags(Player player);

    std::optional<Signal> _responseWindowSignal;
    std::optional<Signal> _actionSignal;
    std::optional<Signal> _battleActionSignal;
    std::vector<UnitPtr> _battleOrder;
    std::optional<bool> _lastSunPhase;
    std::map<Player, std::shared_ptr<SidePlayer>> _sidePlayers;
    // The life of the current loop run; every reset and every new run renews it.
    Lifetime _run;
    std::optional<RunKind> _runKind;
};

} // namespace zd
