#pragma once

#include "platform/async.h"
#include "platform/lifetime.h"
#include "platform/timer_source.h"

#include <QCoroTask>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWebSocket;

namespace zd {

class GameMessage;

enum class ConnectionState { disconnected, connecting, connected, reconnecting };

// "ConnectionState." followed by the value name, as log lines print it.
std::string toString(ConnectionState state);

// The most a peer may leave unread in what this program sends it: past it the peer has stopped
// reading (its unsent frames would grow without end), and the link is closed.
inline constexpr int64_t kMaxUnsentPeerBytes = 1024 * 1024;
inline constexpr const char* kPeerStoppedReadingText = "Connection closed: the peer stopped reading";
// True, with the link closed (code 1008) and the text logged behind tag, when the socket holds
// more than kMaxUnsentPeerBytes it has not written out.
bool closeIfPeerStoppedReading(QWebSocket& socket, const std::string& tag);

// The client end of the peer protocol: one WebSocket connection to a LAN host or to the online
// game server. It sends messages as one JSON text frame each, hands every frame it can read to
// onMessage, answers the peer's pings, pings the peer every 15 s and, when asked, reconnects after
// a loss with growing pauses (500, 1000, 2000, 4000, 8000 ms; five attempts at most).
//
// Nothing is raised to the owner: trouble reaches it through the result of connect, onError and
// onDisconnected. The callbacks are public and may be replaced at any time (a join screen hands the
// object to the match screen); each is tested before it is called. A callback may destroy the
// connection or hand it over: every handler looks at its liveness guard again after calling out.
//
// What a peer sends is outside input: a message over 64 KiB closes the connection (code 1009), a
// frame that cannot be read is logged with its text quoted and dropped, and the connection stays.
class GameConnection {
public:
    static constexpr int kMaxReconnectAttempts = 5;
    static constexpr int kBaseReconnectDelayMs = 500;
    static constexpr int kPingIntervalMs = 15000;
    // A typed address of a silent machine would otherwise wait for the system's TCP limit.
    static constexpr int kOpenTimeoutMs = 10000;
    // The largest frame and message taken from a peer; a "game_start" with two full decks and
    // both avatars stays under 10 KiB.
    static constexpr int64_t kMaxIncomingBytes = 64 * 1024;

    // The ping and reconnect timers come from timers; a test hands in a manual clock.
    explicit GameConnection(TimerSource& timers = TimerSource::real());
    ~GameConnection();
    GameConnection(const GameConnection&) = delete;
    GameConnection& operator=(const GameConnection&) = delete;

    // Opens a connection to url ("ws://host:port/path" or wss://). While connecting it yields
    // false at once, while connected true, changing nothing. Otherwise it yields whether the first
    // attempt opened; with autoReconnect the reconnects go on in the background after a failure.
    QCoro::Task<bool> connect(std::string url, bool autoReconnect = false);
    // Sends one message as a text frame when connected; logs and drops it otherwise.
    void send(const GameMessage& message);
    // Closes the connection and stops every timer; no callback is called and nothing reconnects.
    void disconnect();
    // Ends the connection for an owner that goes: the callbacks are cut, then it is closed.
    // retireLater(std::move(connection)) stops it so and frees it on a later loop step, since
    // the owner may be going from inside one of the connection's own callbacks.
    void stop();

    ConnectionState state() const { return m_state; }
    const std::optional<std::string>& serverUrl() const { return m_serverUrl; }
    bool autoReconnect() const { return m_autoReconnect; }
    // Reconnects scheduled since the last connection that opened.
    int reconnectAttempts() const { return m_reconnectAttempts; }
    bool hasChannel() const { return m_channel != nullptr; }

    std::function<void(const GameMessage&)> onMessage;
    // An established connection was lost; takes the reason.
    std::function<void(const std::string&)> onDisconnected;
    // An attempt failed, or the reconnects were given up; takes the error.
    std::function<void(const std::string&)> onError;

private:
    struct Attempt;

    QCoro::Task<bool> doConnect(std::string url);
    void openChannel(const std::string& url, const std::shared_ptr<Attempt>& attempt);
    void finishAttempt(const std::shared_ptr<Attempt>& attempt, std::optional<std::string> error);
    void listenForMessages();
    void handleTextFrame(const std::string& text);
    void handleBinaryFrame(int64_t bytes);
    void startPingTimer();
    void handleDisconnection(const std::string& reason);
    void scheduleReconnect();
    void cleanup();
    void retire(std::unique_ptr<Timer> timer);

    TimerSource& m_timers;
    // Receives the socket's signals; they are cut from it when the socket is forgotten.
    QObject m_context;
    QWebSocket* m_channel = nullptr;
    bool m_listening = false;
    std::unique_ptr<Timer> m_pingTimer;
    std::unique_ptr<Timer> m_reconnectTimer;
    std::unique_ptr<Timer> m_openTimer;
    std::shared_ptr<Attempt> m_attempt;
    ConnectionState m_state = ConnectionState::disconnected;
    std::optional<std::string> m_serverUrl;
    bool m_autoReconnect = false;
    int m_reconnectAttempts = 0;
    Lifetime m_life;
};

} // namespace zd
