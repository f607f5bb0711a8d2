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
// Whoever connects first holds the only slot, so the slot is guarded: a client that has not sent
// "join_request" within 10 s is closed and the slot freed, its game actions before the join are
// dropped, and its frames and messages are capped at 64 KiB.
class LanGameHost {
public:
    static constexpr int kJoinTimeoutMs = 10000;
    static constexpr std::size_t kMaxNameUnits = 32;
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
    bool hasClient() const { return m_client != nullptr; }
    const std::optional<std::string>& clientName() const { return m_clientName; }

    std::function<void(const std::string&)> onPlayerJoined;
    std::function<void()> onClientDisconnected;
    std::function<void(const GameActionMessage&)> onGameAction;

private:
    void acceptPending();
    void handleNewConnection(QWebSocket* socket);
    void handleClientMessage(const std::string& text);
    void handleJoinRequest(const JoinRequest& request);
    void sendRaw(const GameMessage& message);
    void handleClientDisconnect();
    void closeUnjoinedClient();
    void forgetClient();

    LanEndpoints m_endpoints;
    TimerSource& m_timers;
    std::string m_roomId;
    std::unique_ptr<QWebSocketServer> m_server;
    QWebSocket* m_client = nullptr;
    // Receives the client's signals; they are cut when the client is forgotten.
    QObject m_clientContext;
    QObject m_serverContext;
    std::unique_ptr<Timer> m_joinTimer;
    bool m_joined = false;
    bool m_isHosting = false;
    std::optional<std::string> m_clientName;
    // The close stopHosting waits for; the destructor ends the wait.
    std::optional<Completer<void>> m_closeWait;
    Lifetime m_life;
};

} // namespace zd
