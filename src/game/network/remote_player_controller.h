#pragma once

#include "game/core/models/game_enums.h"
#include "game/core/models/position.h"
#include "game/network/game_message.h"
#include "game/network/remote_player_actions.h"
#include "platform/async.h"
#include "platform/lifetime.h"

#include <QCoroTask>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {

class GameManager;
class Timer;
class TimerSource;
class UnitOnBoard;

// Plays the network peer's side on the local engine. The peer's actions arrive through
// handleGameAction and are applied one after another, in the order they arrived, each checked
// first (see RemoteActionHandlers); the turn loop awaits the peer's main phase and its units'
// battle turns here until the peer's own actions end them. Where this program is the authority
// it answers each action with an "action_result"; where the host or the game server answers,
// the owner sets suppressResults.
//
// The slow kinds (summon, cast_spell, equip_item, cast_from_socket) are shown for the activation
// display time before they resolve; a slow action after another waits 300 ms after the previous
// one finished. Battle actions that arrive while no battle turn of a remote unit is awaited wait
// in the battle queue and are replayed, in order, when the next one begins.
class RemotePlayerController {
public:
    using UnitPtr = std::shared_ptr<UnitOnBoard>;

    // Between two slow actions.
    static constexpr int kSlowActionSpacingMs = 300;
    // How long a battle turn waits before it says so in the log (again every such span).
    static constexpr int kBattleTimeoutMs = 30000;
    // The text of an action the peer sent in its awaited turn that this match refused.
    static constexpr std::string_view kUnappliableAction = "The opponent sent an action this match cannot apply";

    // The timers of the spacing and the battle-turn limit come from timers (real time).
    RemotePlayerController(GameManager& gameManager, Player remotePlayer,
                           std::function<void(const GameMessage&)> sendMessage, TimerSource* timers = nullptr);
    ~RemotePlayerController();
    RemotePlayerController(const RemotePlayerController&) = delete;
    RemotePlayerController& operator=(const RemotePlayerController&) = delete;

    // The side whose actions it replays.
    const Player remotePlayer;
    // While set, no "action_result" is sent.
    bool suppressResults = false;
    // Run after a "mulligan_done" ended the mulligan phase.
    std::function<void()> onMulliganComplete;
    // Called once for every action after it has finished, with its verdict (a refusal, or none).
    std::function<void(const GameActionMessage&, const RemoteActionOutcome&)> onActionSettled;
    // Called once for every action that changed the match (applied, not refused), before
    // onActionSettled: what the screen shows of the match is drawn again at once.
    std::function<void(const GameActionMessage&)> onActionApplied;
    // Walks a unit of the peer (the networked screen shows the walk); empty: GameManager::moveUnit.
    std::function<QCoro::Task<std::optional<std::string>>(UnitPtr, Position)> moveUnitHook;
    // The peer's action in its awaited turn was refused: the two matches differ from here on.
    std::function<void(const std::string&)> onUnappliableAction;
    // The turn loop moved on (a phase or a battle turn began): an action that arrived ahead of
    // it is looked at again.
    void turnMoved();

    // One action of the peer. Returns at once; it is applied once everything before it is.
    void handleGameAction(const GameActionMessage& message);
    // Completes once the peer's "end_phase" has been applied (at once when it already was).
    QCoro::Task<void> processRemoteMainPhase();
    // Completes once the peer's action has ended the unit's battle turn.
    QCoro::Task<void> processRemoteBattleUnit(UnitPtr unit);
    // Ends both waits, empties the battle queue and drops what has not been applied yet.
    void dispose();
    // Something the peer sent is not applied yet: queued, being applied, waiting in the battle
    // queue for its unit's turn, or an "end_phase" kept for the peer's next main phase.
    bool hasUnappliedActions() const;
    // Calls done once nothing the peer sent is left unapplied: at once when nothing is, else in
    // the very step in which the last of it settled, before the turn loop moves on from it. A
    // dispose drops it uncalled.
    void whenArrivedApplied(std::function<void()> done);

    std::size_t pendingBattleActionCount() const { return _pendingBattleActions.size(); }
    bool isEndPhasePending() const { return _endPhasePending; }
    // The turn loop waits on the peer now: its main phase or a battle turn of one of its units.
    bool isWaitingForPeer() const { return _battleTurnOpen() || _mainPhaseOpen(); }

private:
    struct QueuedAction {
        GameActionMessage message;
        // Replayed from the battle queue: the battle turn waits for it.
        std::optional<Completer<void>> finished;
        // An "end_phase" that arrived behind a slow action.
        bool waitedForActivation = false;
    };

    void _startQueue();
    QCoro::Task<void> _runQueue();
    QCoro::Task<void> _applyQueued(QueuedAction entry);
    // True when it ended the open main phase; false when it is kept for the next one.
    bool _endPhase(const QueuedAction& entry);
    // The outcome: the results, the end of the battle turn, the settle hook. An action judged
    // out of turn belongs to no awaited turn, whatever turn is open.
    void _settle(const GameActionMessage& message, const RemoteActionOutcome& outcome, bool outOfTurn = false);
    void _sendSuccessResult(const GameActionMessage& message);
    void _sendInvalidResult(const GameActionMessage& message, const std::string& reason);
    bool _battleTurnOpen() const { return _battleCompleter && !_battleCompleter->isCompleted(); }
    bool _mainPhaseOpen() const { return _mainPhaseCompleter && !_mainPhaseCompleter->isCompleted(); }
    // The peer acted ahead of this program's turn loop: its action waits until the loop reaches
    // a wait for the peer (then it is applied if it fits) or the own side's turn (then refused).
    bool _arrivedAhead(const GameActionMessage& message) const;
    // The other side plays now: its main phase, or a battle turn of one of its units.
    bool _otherSideActing() const;
    // A main-phase action that came up in the battle phase while a battle turn of the peer's
    // unit is open and nothing that arrived before it can end that turn: the peer sent it
    // before that turn was over, so it was not made in the peer's next main phase.
    bool _cameBeforeTheOpenTurnsEnd(const GameActionMessage& message) const;
    void _wakeAheadAction();
    // Calls what whenArrivedApplied was given once nothing is left unapplied.
    void _noteApplied();
    QCoro::Task<void> _waitMs(int ms);

    GameManager& m_gameManager;
    std::function<void(const GameMessage&)> m_sendMessage;
    TimerSource& m_timers;
    RemoteActionHandlers m_handlers;

    std::optional<Completer<void>> _mainPhaseCompleter;
    std::optional<Completer<void>> _battleCompleter;
    std::deque<GameActionMessage> _pendingBattleActions;
    bool _endPhasePending = false;
    // The kept "end_phase": settled when it ends the next main phase, as the peer's did, not
    // at its arrival, when this program may still be in the phase before.
    std::optional<GameActionMessage> m_keptEndPhase;

    // Everything that arrived and has not been applied, in arrival order.
    std::deque<QueuedAction> m_queue;
    bool m_queueRunning = false;
    // The kind being applied now, or none.
    std::optional<std::string> m_applying;
    // A slow action has finished since the last "end_phase": the next one waits its spacing.
    bool m_slowActionSeen = false;
    // Completed when the turn loop moves on while an action waits for it.
    std::optional<Completer<void>> m_turnMoved;
    // The queue's head waits for the turn loop (an action ahead of it): what the battle queue
    // replays meanwhile arrived before it and is applied beside it.
    bool m_aheadParked = false;
    // The battle queue is being replayed into the open battle turn.
    bool m_replayingBattleQueue = false;
    std::unique_ptr<Timer> m_battleTimer;
    std::vector<std::function<void()>> m_appliedWaits;
    // The queue's runner holds an action it has taken from the queue and not yet finished.
    bool m_actionInFlight = false;
    bool m_disposed = false;
    Lifetime m_life;
};

} // namespace zd
