#pragma once

#include "room_registry.h"

#include "game/core/models/game_enums.h"
#include "models/card_model.h"
#include "platform/lifetime.h"

#include <QObject>

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWebSocket;
class QWebSocketServer;

namespace zd {
class GameActionMessage;
class GameMessage;
class MatchJournal;
class PlayerReady;
struct RemoteActionOutcome;
class Timer;
class TimerSource;
} // namespace zd

namespace zd::dev_online {

class MatchReplica;
class OnlineStore;
struct CardCatalogue;

// The rating rule of a rated room: the expected score E = 1 / (1 + 10^((opponent - own) / 400))
// and the new rating round(own + 32 × (score - E)), with the score 1 for a win, 0.5 for a draw
// and 0 for a loss.
int64_t ratingAfter(int64_t own, int64_t opponent, double score);

// The game server of the development online service: a WebSocket server on 127.0.0.1 that plays
// the rooms of the registry. Both seats of a room join with their game token; once both have sent
// "player_ready" it deals the match on a replica of its own, the authority of the room, and tells
// both the "game_start". Each side's actions are applied for that side only (its socket decides,
// never the message), answered to both sides with one "action_result", and the replica's phase
// changes are told to both. The room ends with the replica's end (rated), a side's departure
// (rated, the other side wins), silence (unrated) or an abandonment (unrated).
class GameServer {
public:
    // A socket that has not joined a room within this long is closed.
    static constexpr int kJoinTimeoutMs = 10000;
    // A started or waiting room with no frame from either side for this long ends unrated.
    static constexpr int64_t kStaleRoomSeconds = 600;
    // How often the stale rooms are looked for.
    static constexpr int kSweepPeriodMs = 30000;
    static constexpr std::size_t kMaxDeckCards = 100;
    // A peer with more than this written to it and not yet sent (it does not read) is closed.
    static constexpr int64_t kMaxUnsentBytes = 1024 * 1024;
    // How many times a day (the last 24 hours) two accounts' rooms may change their ratings.
    static constexpr int64_t kRatingChangesPerDay = 5;
    static constexpr std::size_t kMaxAvatarBytes = 8 * 1024;

    struct Options {
        // 0 picks a free port.
        uint16_t port = 41236;
        // Seconds since the epoch.
        std::function<int64_t()> clock;
        // The join limit and the sweep; real time unless replaced (tests).
        TimerSource* timers = nullptr;
        // Each room's replica keeps a journal of its match (tests and the end-to-end harness).
        bool keepJournals = false;
        // The shared seed of each match; drawn fresh from the system when empty (tests fix it).
        std::function<uint32_t()> matchSeed;
        // A started room's replica as its room ends, before the replica goes (tests read its journal).
        std::function<void(const std::string& roomId, const MatchReplica& replica)> onReplicaEnding;
        // The unsent bytes past which a peer is closed (tests lower it).
        int64_t maxUnsentBytes = kMaxUnsentBytes;
    };

    GameServer(RoomRegistry& rooms, OnlineStore& store, const CardCatalogue& cards, std::vector<CardModelPtr> cardPool,
               Options options);
    // Closes every connection without ending a room.
    ~GameServer();
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    // Listens on 127.0.0.1; false with the reason in error.
    bool listen(std::string* error = nullptr);
    uint16_t port() const { return m_port; }

    // Ends a room that is not over, unrated: both sides are told "game_over" with winner 0 and
    // the reason. False when the room is unknown.
    bool abandonRoom(const std::string& roomId, const std::string& reason);
    // Ends, unrated, every room that has heard no frame from either side for kStaleRoomSeconds.
    void sweepStaleRooms();
    // The registry ended the room (its lobby closed, or an end here): its connections close.
    void roomEnded(const std::string& roomId);

    // The replica of a started room, or null (tests).
    const MatchReplica* replicaOf(const std::string& roomId) const;
    // With keepJournals: the journal of an ended room's replica, kept for the last
    // kKeptJournals ended rooms; null for none.
    const MatchJournal* endedJournalOf(const std::string& roomId) const;
    static constexpr std::size_t kKeptJournals = 16;
    // The open connections, joined or not (tests).
    std::size_t connectionCount() const { return m_connections.size(); }

private:
    struct Seat {
        QWebSocket* socket = nullptr;
        std::optional<nlohmann::ordered_json> ready;
    };
    struct RoomPlay {
        std::string roomId;
        std::array<Seat, 2> seats;
        std::unique_ptr<MatchReplica> replica;
        int64_t lastFrameAt = 0;
        int64_t startedAt = 0;
        bool ending = false;
        // The actions of each side the replica applied.
        std::array<int64_t, 2> appliedActions{};
    };
    struct Connection {
        std::string roomId;
        // 1 or 2 once joined, else 0.
        int side = 0;
        std::unique_ptr<Timer> joinTimer;
        // Past the unsent cap: nothing more is sent, and it closes on the next step.
        bool dropping = false;
    };

    int64_t now() const;
    void acceptPending();
    void handleFrame(QWebSocket* socket, const std::string& text);
    void handleJoin(QWebSocket* socket, const GameMessage& message);
    void handleReady(RoomPlay& play, int side, const PlayerReady& ready);
    void handleAction(RoomPlay& play, int side, const GameActionMessage& action);
    void handleDisconnect(QWebSocket* socket);
    void startMatch(RoomPlay& play);
    void relaySettled(RoomPlay& play, Player side, const GameActionMessage& action, const RemoteActionOutcome& outcome);
    // Ends the room: the ratings first when rated, then "game_over" to both, then the room is
    // over and its connections close.
    // How an ended room counts: it changes the ratings, its row is written without changes, or
    // neither.
    enum class Rating { rated, recordedOnly, none };
    void endRoom(const std::string& roomId, int winner, const std::string& reason, Rating rating);
    // Closes a peer that has more than the cap written to it and not sent.
    void dropUnreadPeer(QWebSocket* socket, Connection& connection);
    void sendTo(QWebSocket* socket, const GameMessage& message);
    void sendToBoth(RoomPlay& play, const GameMessage& message);
    void closeSocket(QWebSocket* socket, const std::string& why);
    RoomPlay& playOf(const std::string& roomId);
    // The part of "player_ready" checked against the cards, or the server deck's.
    nlohmann::ordered_json resolvedReady(const std::string& roomId, int side, const PlayerReady& ready);

    RoomRegistry& m_rooms;
    OnlineStore& m_store;
    const CardCatalogue& m_cards;
    std::vector<CardModelPtr> m_cardPool;
    Options m_options;
    TimerSource& m_timers;
    std::unique_ptr<QWebSocketServer> m_server;
    uint16_t m_port = 0;
    std::map<QWebSocket*, Connection> m_connections;
    std::map<std::string, RoomPlay> m_plays;
    // The ended rooms' journals, oldest first.
    std::deque<std::pair<std::string, std::unique_ptr<MatchJournal>>> m_endedJournals;
    std::unique_ptr<Timer> m_sweepTimer;
    // Receives the sockets' and the server's signals.
    QObject m_context;
    Lifetime m_life;
};

} // namespace zd::dev_online
