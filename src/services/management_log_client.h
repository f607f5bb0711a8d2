#pragma once

#include "platform/timer_source.h"

#include <QCoroTask>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

class QObject;

namespace zd {

// One frame from the other end: text or binary.
struct WebSocketFrame {
    bool isText = true;
    std::string data;
};

// The largest message the management link takes in. A larger one closes the link with the
// WebSocket "message too big" code before it is held in memory.
constexpr int64_t kMaxIncomingMessageBytes = 1 << 20;
// The close code of the WebSocket protocol for a message too big to process.
constexpr int kCloseCodeMessageTooBig = 1009;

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
    // Bytes handed to add that the link has not written out yet.
    virtual int64_t bytesToWrite() const { return 0; }
    // Called each time the link has written some of them out.
    virtual void setBytesWrittenHandler(std::function<void()> onWritten) { (void)onWritten; }
    // After onDone: the close code and reason of the closing handshake (1000 and "" when none).
    virtual int closeCode() const { return 1000; }
    virtual std::string closeReason() const { return {}; }
};

// Opens a WebSocket to url that takes in messages of up to kMaxIncomingMessageBytes; throws
// when the link cannot be opened in time.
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
//
// A slow or stalled service costs bounded memory: log lines wait in a queue of at most
// kMaxQueuedLines while the link already holds kMaxUnsentBytes it has not written out; beyond
// that the oldest waiting lines are dropped, and the next line sent says how many were lost.
class ManagementLogClient {
public:
    static constexpr std::size_t kMaxQueuedLines = 1000;
    static constexpr int64_t kMaxUnsentBytes = 256 * 1024;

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

    // timers: where the reconnect delay and the ping interval are timed.
    explicit ManagementLogClient(Options options, TimerSource& timers = TimerSource::real());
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
    struct PendingLine {
        std::string level;
        std::string message;
        std::string timestamp;
    };

    QCoro::Task<void> _register();
    void _handleMessage(const WebSocketFrame& frame);
    // Hands waiting lines to the link while it has room for them.
    void _flushLogQueue();
    // The waiting lines will never be sent: they count as lost.
    void _abandonLogQueue();
    void _scheduleReconnect();
    void _startPingTimer();
    void _handleDisconnection();
    void dropSocket();

    Options m_options;
    std::unique_ptr<QObject> m_context;
    std::unique_ptr<WebSocketWrapper> m_socket;
    bool m_connected = false;
    bool m_reconnectWanted = true;
    std::unique_ptr<Timer> m_reconnectTimer;
    std::unique_ptr<Timer> m_pingTimer;
    std::deque<PendingLine> m_pendingLines;
    // Lines lost since the last one that got through.
    int64_t m_droppedLines = 0;
    bool m_queueFullReported = false;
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
