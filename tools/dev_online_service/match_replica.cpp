/*
 * Plays one match without a screen, from the actions that its two sides send. build sets up the
 * match, gives each side a RemotePlayerController and wires the callbacks; after that handleAction
 * feeds the controllers, while the turn loop waits on the same controllers through RemoteSide.
 * Settled actions and phase changes go to the journal first, then to the owner's callbacks, and
 * then to checkOver. The match's end is told at most once, which m_overTold ensures, and stop cuts
 * off the owner's callbacks for good.
 */
#include "match_replica.h"

#include "game/engine/game_manager.h"
#include "game/engine/side_player.h"
#include "game/engine/turn_manager.h"
#include "game/game_state.h"
#include "game/network/remote_player_controller.h"
#include "game/sim/match_journal.h"
#include "game/simulation/match_from_game_start.h"
#include "platform/async.h"
#include "platform/log.h"
#include "platform/timer_source.h"

#include <utility>

namespace zd::dev_online {

// The turn loop's player of one side: it waits on that side's remote player.
class MatchReplica::RemoteSide : public SidePlayer {
public:
    explicit RemoteSide(std::shared_ptr<RemotePlayerController> remote) : m_remote(std::move(remote)) {}
    QCoro::Task<void> playMainPhase() override {
        // The coroutine holds its own reference, so the controller outlives the wait even if this
        // object is destroyed meanwhile.
        const std::shared_ptr<RemotePlayerController> remote = m_remote;
        co_await remote->processRemoteMainPhase();
    }
    QCoro::Task<void> playBattleUnit(std::shared_ptr<UnitOnBoard> unit) override {
        const std::shared_ptr<RemotePlayerController> remote = m_remote;
        co_await remote->processRemoteBattleUnit(std::move(unit));
    }

private:
    std::shared_ptr<RemotePlayerController> m_remote;
};

MatchReplica::MatchReplica(TimerSource& timers) : m_timers(timers), m_manager(std::make_unique<GameManager>()) {}

MatchReplica::~MatchReplica() { stop(); }

void MatchReplica::stop() {
    if (m_stopped) {
        return;
    }
    // Set before the teardown, so a call that comes back in from dispose or reset finds the
    // replica already stopped.
    m_stopped = true;
    m_life.end();
    sendTo = nullptr;
    onActionSettled = nullptr;
    onPhaseChanged = nullptr;
    onGameOver = nullptr;
    // Their callbacks stay: one of them may be running now; the life guard silences them.
    for (const auto& remote : {m_player1, m_player2}) {
        if (remote) {
            remote->dispose();
        }
    }
    if (m_manager->turnManager) {
        m_manager->turnManager->reset();
    }
    m_manager->onGameStarted = nullptr;
}

// Leaves m_journal null, so later actions and phases go unrecorded.
std::unique_ptr<MatchJournal> MatchReplica::takeJournal() { return std::move(m_journal); }

std::optional<std::string> MatchReplica::build(const GameStartMessage& start, const std::vector<CardModelPtr>& cardPool,
                                               bool followDealtLists, std::string player1Name,
                                               std::string player2Name) {
    MatchFromGameStartOptions options;
    options.followDealtLists = followDealtLists;
    options.player1Name = std::move(player1Name);
    options.player2Name = std::move(player2Name);
    // Returns the reason when the match cannot be built. No controllers exist then, so
    // handleAction does nothing.
    if (std::optional<std::string> refusal = buildMatchFromGameStart(*m_manager, start, cardPool, options)) {
        return refusal;
    }
    if (keepJournal || MatchJournal::fileForTesting()) {
        m_journal = std::make_unique<MatchJournal>();
    }
    // Each callback below keeps a copy and tests it before touching this, since a controller or a
    // waiting coroutine may call after stop.
    const LifeGuard life = m_life.guard();
    const auto makeSide = [this, life](Player side) {
        auto remote = std::make_shared<RemotePlayerController>(
            *m_manager, side,
            [this, life, side](const GameMessage& message) {
                if (life && sendTo) {
                    sendTo(side, message);
                }
            },
            &m_timers);
        // The room answers every action to both sides itself.
        remote->suppressResults = true;
        remote->onActionSettled = [this, life, side](const GameActionMessage& action,
                                                     const RemoteActionOutcome& outcome) {
            if (!life) {
                return;
            }
            // A refused action changed nothing here.
            if (m_journal && !outcome.refusal && m_manager->gameState && MatchJournal::journals(action.action())) {
                m_journal->recordAction(side, action.action(), *m_manager->gameState);
            }
            if (onActionSettled) {
                // Called through a copy because the owner may stop the replica from inside the
                // call, which clears onActionSettled while it would still be running. The life
                // test after it covers the same case.
                const auto told = onActionSettled;
                told(side, action, outcome);
            }
            if (life) {
                checkOver();
            }
        };
        // The side's action in its awaited turn was refused: the replica and that side's program
        // hold different matches from here on, so the room ends, won by the other side.
        remote->onUnappliableAction = [this, life, side](const std::string& text) {
            if (!life) {
                return;
            }
            // Put off to a later step of the loop, because ending the match disposes the
            // controller that is making this call. The replica may stop in between, hence the
            // second test.
            postToLoop([this, life, side, text]() {
                if (life) {
                    endOnUnappliableAction(side, text);
                }
            });
        };
        m_manager->setSidePlayer(side, std::make_shared<RemoteSide>(remote));
        return remote;
    };
    m_player1 = makeSide(Player::player1);
    m_player2 = makeSide(Player::player2);
    // The match's rules, as the clients' programs run them; a battle turn that opens may be the
    // one an action a side sent ahead waits for.
    m_manager->installPlayedMatchTurnRules();
    // The capture takes the handler installed just before and the assignment then replaces it, so
    // this must follow installPlayedMatchTurnRules. The sides are notified first, and the
    // handler's own result is returned.
    m_manager->turnManager->onBattleUnitTurnStart = [this, life, rules = m_manager->turnManager->onBattleUnitTurnStart](
                                                        const std::shared_ptr<UnitOnBoard>& unit) {
        if (life) {
            for (const auto& side : {m_player1, m_player2}) {
                if (side) {
                    side->turnMoved();
                }
            }
        }
        return rules(unit);
    };
    m_manager->turnManager->onPhaseChanged = [this, life](GamePhase phase) {
        if (!life) {
            return;
        }
        if (m_journal && m_manager->gameState) {
            m_journal->recordPhase(phase, *m_manager->gameState);
        }
        // An action a side sent ahead of this turn loop is looked at again.
        for (const auto& side : {m_player1, m_player2}) {
            if (side) {
                side->turnMoved();
            }
        }
        if (onPhaseChanged && m_manager->gameState) {
            const auto told = onPhaseChanged;
            told(phase, m_manager->gameState->currentPlayer);
        }
        if (life) {
            checkOver();
        }
    };
    m_manager->onGameStarted = [this, life]() {
        if (!life) {
            return;
        }
        // The manager and the guard are parameters, not captures: a coroutine's frame keeps its
        // parameters, while the lambda object is gone once this statement ends.
        detach(
            [](GameManager* manager, LifeGuard guard) -> QCoro::Task<void> {
                // Started on a step of its own, after the placement that ended the setup.
                co_await yieldNow();
                // The replica may have stopped during the yield, and the manager is only a raw
                // pointer here.
                if (guard) {
                    co_await manager->startTurnProcessing();
                }
            }(m_manager.get(), life),
            "MatchReplicaTurns");
    };
    return std::nullopt;
}

void MatchReplica::handleAction(Player side, const GameActionMessage& action) {
    // Actions that arrive after the end was told are dropped without an answer.
    if (m_stopped || m_overTold) {
        return;
    }
    const std::shared_ptr<RemotePlayerController>& remote = side == Player::player1 ? m_player1 : m_player2;
    if (remote) {
        remote->handleGameAction(action);
    }
}

void MatchReplica::checkOver() {
    if (m_overTold || m_stopped || !m_manager->gameState || !m_manager->gameState->isGameOver()) {
        return;
    }
    // Set before the owner is told, so an action or phase change set off by that call cannot tell
    // the end twice.
    m_overTold = true;
    const GameState& state = *m_manager->gameState;
    const std::optional<Player> winner = state.getWinner();
    // Winner and reason are copies, so they stay valid if the owner tears the match down during
    // the call.
    const std::string reason = state.getGameOverReason().value_or("Game over");
    if (onGameOver) {
        const auto told = onGameOver;
        told(winner, reason);
    }
}

void MatchReplica::endOnUnappliableAction(Player side, const std::string& text) {
    if (m_overTold || m_stopped) {
        return;
    }
    // From here checkOver returns early, so the result told below stands.
    m_overTold = true;
    logLine("[MatchReplica] " + std::string(toString(side)) + ": " + text);
    for (const auto& remote : {m_player1, m_player2}) {
        if (remote) {
            remote->dispose();
        }
    }
    if (m_manager->turnManager) {
        m_manager->turnManager->reset();
    }
    if (onGameOver) {
        const auto told = onGameOver;
        // The side whose action failed loses: player1's failure makes player2 the winner, with the
        // text as the reason.
        told(side == Player::player1 ? Player::player2 : Player::player1, text);
    }
}

} // namespace zd::dev_online
