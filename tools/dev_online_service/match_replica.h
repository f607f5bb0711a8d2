#pragma once

#include "game/core/models/game_enums.h"
#include "game/network/game_message.h"
#include "models/card_model.h"
#include "platform/lifetime.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {
class GameManager;
class MatchJournal;
class RemotePlayerController;
struct RemoteActionOutcome;
class TimerSource;
} // namespace zd

namespace zd::dev_online {

// A headless match whose two sides are both played from the network: each side's actions come
// only through handleAction for that side and are checked and applied by that side's remote
// player, and the turn loop waits on both sides' remote players. The game server keeps one as
// the authority of a room.
class MatchReplica {
public:
    explicit MatchReplica(TimerSource& timers);
    // Stops the turn loop and both remote players; nothing is called back afterwards.
    ~MatchReplica();
    MatchReplica(const MatchReplica&) = delete;
    MatchReplica& operator=(const MatchReplica&) = delete;

    // Sends a message to one side (the side's own waits, such as "unit_turn").
    std::function<void(Player, const GameMessage&)> sendTo;
    // Once for every action of a side after it has been applied or refused.
    std::function<void(Player, const GameActionMessage&, const RemoteActionOutcome&)> onActionSettled;
    // Every phase the turn loop enters, with the player whose turn it is.
    std::function<void(GamePhase, Player)> onPhaseChanged;
    // Once, when the match is over: the winner (none for a draw) and the reason.
    std::function<void(std::optional<Player>, const std::string&)> onGameOver;

    // Deals the match of the "game_start" (see buildMatchFromGameStart); the reason when it
    // cannot. The turn loop starts by itself once both sides have finished the setup. The sides
    // carry the names given (the room's account names), so the end reads as the clients' logs do.
    std::optional<std::string> build(const GameStartMessage& start, const std::vector<CardModelPtr>& cardPool,
                                     bool followDealtLists, std::string player1Name = "Player 1",
                                     std::string player2Name = "Player 2");
    // One action of the side, applied after everything the side sent before it.
    void handleAction(Player side, const GameActionMessage& action);
    // Stops the match: the turn loop is interrupted and nothing more is applied or told.
    void stop();

    // Set before build: the replica keeps a journal of its match (also kept while MatchJournal's
    // file is set).
    bool keepJournal = false;
    const MatchJournal* journal() const { return m_journal.get(); }
    // The journal, taken out: nothing more is written to it.
    std::unique_ptr<MatchJournal> takeJournal();

    GameManager& manager() { return *m_manager; }
    const GameManager& manager() const { return *m_manager; }
    bool isOver() const { return m_overTold; }

private:
    class RemoteSide;
    void checkOver();
    // The side sent, in its awaited turn, an action the replica refused: the room ends.
    void endOnUnappliableAction(Player side, const std::string& text);

    TimerSource& m_timers;
    std::unique_ptr<GameManager> m_manager;
    std::shared_ptr<RemotePlayerController> m_player1;
    std::shared_ptr<RemotePlayerController> m_player2;
    bool m_stopped = false;
    bool m_overTold = false;
    std::unique_ptr<MatchJournal> m_journal;
    Lifetime m_life;
};

} // namespace zd::dev_online
