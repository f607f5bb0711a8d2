#pragma once

// The online bot test's headless bot: a second game client inside the program, with no screen.
// Its match is a bare GameManager dealt from the game server's "game_start" the way every
// networked program deals it (buildMatchFromGameStart); a computer player plays its own side
// and sends every action through the bot's connection, and a remote player replays the other
// side's actions as the game server confirms them. It keeps the mulligan and places champion
// and castle by itself, so it plays in lockstep with the viewer and the server's replica.
//
// Lifetime: stop() (or destruction) ends the bot: the turn loop is interrupted, the remote
// player and the computer player are released and the connection is closed; nothing it set up
// is called back afterwards.

#include "game/ai/ai_personality.h"
#include "game/core/models/game_enums.h"
#include "game/core/models/position.h"
#include "models/card_model.h"
#include "platform/lifetime.h"
#include "platform/random.h"

#include <QCoroTask>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {

class AIController;
class GameActionMessage;
class GameConnection;
class GameManager;
class GameMessage;
class GameStartMessage;
class MatchJournal;
class RemotePlayerController;
class UnitOnBoard;

class OnlineBotClient {
public:
    // Placements refused by the engine are drawn again this many times in all.
    static constexpr int kPlacementTries = 5;

    explicit OnlineBotClient(std::string name);
    ~OnlineBotClient();
    OnlineBotClient(const OnlineBotClient&) = delete;
    OnlineBotClient& operator=(const OnlineBotClient&) = delete;

    const std::string name;
    // Every line of the bot, as printed.
    std::function<void(const std::string&)> onLog;
    // Every message the bot sends, before it leaves (tests).
    std::function<void(const GameMessage&)> onSent;
    // Where the placements are drawn from; a fresh unseeded generator when empty.
    std::function<SeededRandom()> placementRandom;
    // Chooses the cell of a placement among the valid ones (tests); a uniform draw when empty.
    std::function<Position(const std::vector<Position>& valid, SeededRandom& random)> chooseCell;
    // Set before initialize: the bot keeps a journal of its match.
    bool keepJournal = false;

    // Logs "Bot stopped" and ends the bot (see the lifetime above). Later calls only log.
    void stop();
    // "[Bot:" + name + "] " + text, printed and handed to onLog.
    void log(const std::string& text);
    // A line of the headless bot as it is, printed and handed to onLog.
    void say(const std::string& line);

    // The bot's connection to the game server; its messages reach handleMessage once the bot is
    // initialized. Owned by the bot from here on.
    void setConnection(std::unique_ptr<GameConnection> connection);
    GameConnection* connection() const { return m_connection.get(); }
    // Sends through the connection (and onSent).
    void send(const GameMessage& message);

    // Builds the bot's match from its "game_start" and starts its set-up; playerNumber is the
    // bot's side as its match reply gave it. False (with the reason logged) leaves the bot idle.
    bool initialize(const GameStartMessage& start, int playerNumber, const std::vector<CardModelPtr>& cards,
                    AIPersonalityPtr personality);
    // A message of the game server after the set-up.
    void handleMessage(const GameMessage& message);
    // A message that came after the bot's "game_start" and before its match was built: kept, in
    // order, and handled once initialize has built the match (at most kMaxHeldMessages).
    void holdUntilInitialized(const GameMessage& message);
    static constexpr std::size_t kMaxHeldMessages = 256;

    bool isStopped() const { return m_stopped; }
    bool isInitialized() const { return m_manager != nullptr; }
    GameManager* manager() const { return m_manager.get(); }
    std::optional<Player> side() const { return m_side; }
    RemotePlayerController* remote() const { return m_remote.get(); }
    const MatchJournal* journal() const { return m_journal.get(); }

    // Places the side's champion (or castle) on a cell drawn from its valid cells. A refusal is
    // logged as refusalPrefix + its text and a new cell is drawn, kPlacementTries times at most;
    // the cell that held, or none. With no valid cell at all, noCellLine is logged instead.
    static std::optional<Position>
    placeDuringSetup(GameManager& manager, Player side, bool castle, SeededRandom& random,
                     const std::function<Position(const std::vector<Position>&, SeededRandom&)>& choose,
                     const std::function<void(const std::string&)>& log, const std::string& refusalPrefix,
                     const std::string& noCellLine);

private:
    void _wireTurnLoop();
    QCoro::Task<void> _playMainPhase();
    QCoro::Task<void> _playBattleUnit(std::shared_ptr<UnitOnBoard> unit);
    void _setUp();
    void _sendAction(const GameActionMessage& action);
    // The own actions whose effects are over get their journal entries.
    void _journalOwnActions();
    void _dispose();

    std::unique_ptr<GameConnection> m_connection;
    std::unique_ptr<GameManager> m_manager;
    std::unique_ptr<AIController> m_ai;
    std::shared_ptr<RemotePlayerController> m_remote;
    std::optional<Player> m_side;
    std::unique_ptr<MatchJournal> m_journal;
    // Own actions sent while a card of the own side was still being played.
    std::deque<std::string> m_unjournaled;
    std::vector<std::unique_ptr<GameMessage>> m_held;
    int m_openActivations = 0;
    // Whether the own unit's battle turn under way has sent an action that ends it.
    bool m_battleTurnEndSent = false;
    bool m_stopped = false;
    Lifetime m_life;
};

} // namespace zd
