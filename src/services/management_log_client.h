#pragma once

#include <QCoroTask>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QObject;
class QTimer;

namespace zd {

// One frame from the other end: text or binary.
struct WebSocketFrame {
    bool isText = true;
    std::string data;
};

// The client's view of an open WebSocket.
class WebSocketWrapper {
public:
    virtual ~WebSocketWrapper() = default;
    // Sends one text frame; throws when the link cannot take it.
    virtual void add(const std::string& text) = 0;
    // Delivers every frame to onMessage; then exactly one of onDone (the link closed) or
    // onError (the first error, which ends the subscription).
    virtual void listen(std::function<void(const WebSocketFrame&)> onMessage, std::function<void()> onDone,
                        std::function<void(const std::string&)> onError) = 0;
    virtual QCoro::Task<void> close() = 0;
};

// Opens a WebSocket to url; throws when the link cannot be opened in time.
QCoro::Task<std::unique_ptr<WebSocketWrapper>> connectWebSocket(std::string url);

// The local machine's time in ISO-8601 extended form without a zone: three fractional
// digits, or six when the microseconds are not zero.
std::string formatLocalTimestamp(std::chrono::system_clock::time_point time);

// True for "localhost" and loopback addresses (127.0.0.0/8, ::1).
bool isLoopbackHost(const std::string& host);

// This program's side of the local management and log service: registers the process,
// reports its status, forwards log lines, pings, and reconnects in the background for as
// long as it lives. Nothing waits on it and nothing fails because of it; lines logged
// while the link is down are dropped.
class ManagementLogClient {
public:
    struct Options {
        std::string serviceId;
        std::string serviceName;
        int64_t reportedPort = 0;
        // Only the local machine is ever contacted; any other host is refused.
        std::string managementHost = "localhost";
        int managementPort = 9000;
        int reconnectDelayMs = 5000;
        int pingIntervalMs = 30000;
    };

    using CommandCallback = std::function<void(const std::string& command)>;
    using Connector = std::function<QCoro::Task<std::unique_ptr<WebSocketWrapper>>(std::string url)>;

    explicit ManagementLogClient(Options options);
    ~ManagementLogClient();
    ManagementLogClient(const ManagementLogClient&) = delete;
    ManagementLogClient& operator=(const ManagementLogClient&) = delete;

    // Receives each command the service sends.
    CommandCallback commandCallback;
    // Opens the link; connectWebSocket unless replaced.
    Connector connector;

    // Never raises: an unreachable service only schedules a retry.
    QCoro::Task<void> connect();
    void log(const std::string& level, const std::string& message);
    void sendStatus(const std::string& status);
    // Ends the link for good: no more retries or pings.
    QCoro::Task<void> disconnect();

    bool isConnected() const { return m_connected; }
    bool reconnectWanted() const { return m_reconnectWanted; }
    const Options& options() const { return m_options; }
    std::string url() const;

private:
    QCoro::Task<void> _register();
    void _handleMessage(const WebSocketFrame& frame);
    void _scheduleReconnect();
    void _startPingTimer();
    void _handleDisconnection();
    void dropSocket();

    Options m_options;
    std::unique_ptr<QObject> m_context;
    std::unique_ptr<WebSocketWrapper> m_socket;
    bool m_connected = false;
    bool m_reconnectWanted = true;
    QTimer* m_reconnectTimer = nullptr;
    QTimer* m_pingTimer = nullptr;
};

// The process-wide client; empty until start-up makes it.
ManagementLogClient* managementLogClient();
void setManagementLogClient(std::unique_ptr<ManagementLogClient> client);

// Sends a line through the process-wide client when there is one.
void managementLog(const std::string& level, const std::string& message);

// The handler of the service's commands: "stop" reports "stopped", disconnects and calls
// exitApp 100 ms later; "hot_reload", "hot_restart" and "restart" are only acknowledged in
// the log; any other text is only logged. exitApp defaults to leaving the event loop with 0.
ManagementLogClient::CommandCallback makeManagementCommandHandler(ManagementLogClient& client,
                                                                  std::function<void()> exitApp = {});

} // namespace zd
