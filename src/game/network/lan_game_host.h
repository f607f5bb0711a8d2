#pragma once

#include "game/network/lan_discovery.h"
#include "platform/async.h"
#include "platform/lifetime.h"
#include "platform/timer_source.h"

#include <QCoroTask>
#include <QObject>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QWebSocket;
class QWebSocketServer;

namespace zd {

class GameMessage;
class GameActionMessage;
class JoinRequest;

// A joining player's name as the host keeps it: its first 32 UTF-16 code units (never half of a
// surrogate pair), trimmed; "Player" when nothing is left.
std::string lanPlayerName(std::string_view requested);

// The hosting end of a LAN match: a WebSocket server (any request path) that takes one client,
// answers its join request, hands its game actions to the match and sends it the host's messages.
// The host screen starts it and waits for a player; the match screen then takes it over by
// replacing the callbacks, which are public and tested before each call.
//
// One client takes the seat: the first socket to send a valid "join_request". Until then several
// sockets may wait (at most kMaxUnjoinedSockets), each closed 10 s after it opened unless it
// joins, so a socket that never joins keeps no one out; once the seat is taken the others are
// told "Game is full". Game actions before the join are dropped, frames and messages are capped
// at 64 KiB, at most kMaxPingsPerSecond pings a second are answered, and a peer that leaves more
// than 1 MiB unsent is closed. Once the match is under way a join is answered "Game already in
// progress".
class LanGameHost {
public:
    static constexpr int kJoinTimeoutMs = 10000;
    static constexpr std::size_t kMaxUnjoinedSockets = 8;
    static constexpr std::size_t kMaxNameUnits = 32;
    // The pings of one client answered in one second; more are dropped.
    static constexpr int kMaxPingsPerSecond = 10;
    static constexpr std::string_view kRoomIdCharacters = "abcdefghijklmnopqrstuvwxyz0123456789";

    // Makes the room id; no network activity.
    explicit LanGameHost(LanEndpoints endpoints = LanEndpoints::current(), TimerSource& timers = TimerSource::real());
    // Closes everything without calling back.
    ~LanGameHost();
    LanGameHost(const LanGameHost&) = delete;
    LanGameHost& operator=(const LanGameHost&) = delete;

    // Listens on the endpoints' address and game port. Logs and raises a bind failure.
    QCoro::Task<void> startHosting();
    // Sends to the connected client; logs and drops the message when there is none.
    void sendToClient(const GameMessage& message);
    // Closes the client and the server; no callback is called.
    QCoro::Task<void> stopHosting();

    const std::string& roomId() const { return m_roomId; }
    bool isHosting() const { return m_isHosting; }
    // The port listened on once hosting (the system's pick for port 0), else the endpoints' port.
    int port() const;
    // A socket is connected: the seated client, or one that has not joined yet.
    bool hasClient() const { return m_client != nullptr || !m_pending.empty(); }
    const std::optional<std::string>& clientName() const { return m_clientName; }
    // The hosting player's name, told to the client in its acceptance.
    void setHostName(std::string name) { m_hostName = std::move(name); }
    const std::optional<std::string>& hostName() const { return m_hostName; }
    // Set by the match once it is dealt: a join from then on is answered "Game already in
    // progress", so no socket joins a match that is decided or played.
    bool matchUnderWay = false;

    std::function<void(const std::string&)> onPlayerJoined;
    std::function<void()> onClientDisconnected;
    std::function<void(const GameActionMessage&)> onGameAction;
    // The joined client ended its match: it could not apply an action of this side.
    std::function<void()> onClientGameOver;

private:
    // A socket that has not joined yet, with the clock of its wait.
    struct UnjoinedSocket {
        QWebSocket* socket = nullptr;
        std::unique_ptr<Timer> timer;
    };

    void acceptPending();
    void handleNewConnection(QWebSocket* socket);
    void handleClientMessage(QWebSocket* from, const std::string& text);
    void handleJoinRequest(QWebSocket* from, const JoinRequest& request);
    void sendRaw(const GameMessage& message);
    void sendRawTo(QWebSocket* socket, const GameMessage& message);
    void handleClientDisconnect();
    bool isUnjoined(const QWebSocket* socket) const;
    // Forgets an unjoined socket (freed on a later step); closeUnjoined closes it first.
    void dropUnjoined(QWebSocket* socket);
    void closeUnjoined(QWebSocket* socket);
    void closeAllUnjoined();
    void forgetClient();

    LanEndpoints m_endpoints;
    TimerSource& m_timers;
    std::string m_roomId;
    std::unique_ptr<QWebSocketServer> m_server;
    QWebSocket* m_client = nullptr;
    // Receives the client's signals; they are cut when the client is forgotten.
    QObject m_clientContext;
    QObject m_serverContext;
    std::vector<UnjoinedSocket> m_pending;
    // The pings answered since the one-second window began (at the first of them).
    int m_pingsInWindow = 0;
    std::unique_ptr<Timer> m_pingWindow;
    bool m_joined = false;
    bool m_isHosting = false;
    std::optional<std::string> m_clientName;
    std::optional<std::string> m_hostName;
    // The close stopHosting waits for; the destructor ends the wait.
    std::optional<Completer<void>> m_closeWait;
    Lifetime m_life;
};

} // namespace zd
