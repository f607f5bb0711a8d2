/*
 * Keeps a WebSocket link to a management service on the local machine, sends it log lines and
 * status reports, and passes received commands to a callback. connect opens the link, registers
 * and installs the handlers; a loss or failure empties the socket and starts the reconnect timer,
 * which calls connect again. Log lines pass through a bounded queue that drains as the socket
 * accepts data, while status frames go out directly. Coroutines hold a QPointer to m_context and
 * test it after waiting, because the client may have been destroyed meanwhile.
 */
#include "services/management_log_client.h"

#include "platform/async.h"
#include "platform/json_text.h"
#include "platform/log.h"
#include "services/plain_web_socket.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QHostAddress>
#include <QObject>
#include <QPointer>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace zd {

namespace {

constexpr auto kOpenTimeout = std::chrono::seconds(10);

using Json = nlohmann::ordered_json;

int64_t processId() { return static_cast<int64_t>(QCoreApplication::applicationPid()); }

} // namespace

// The opening used when no connector is set. The timeout of 10 seconds is passed on as 10000
// milliseconds.
QCoro::Task<std::unique_ptr<WebSocketWrapper>> connectWebSocket(std::string url) {
    co_return co_await connectPlainWebSocket(std::move(url), kMaxIncomingMessageBytes,
                                             static_cast<int>(std::chrono::milliseconds(kOpenTimeout).count()));
}

// Gives local time without a zone offset. The fraction has three digits when the time falls on a
// whole millisecond and six otherwise: half a second is ".500", and 250 microseconds more make it
// ".500250".
std::string formatLocalTimestamp(std::chrono::system_clock::time_point time) {
    const auto sinceEpoch = time.time_since_epoch();
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch - seconds).count();
    // duration_cast rounds toward zero, so times before the epoch leave a negative rest. For -0.25
    // s the parts are 0 s and -250000 µs, which become -1 s and 750000 µs.
    if (micros < 0) {
        seconds -= std::chrono::seconds(1);
        micros += 1000000;
    }
    const std::time_t whole = static_cast<std::time_t>(seconds.count());
    std::tm local{};
    // Fills the caller's own struct, where plain localtime would return a shared one that another
    // thread could overwrite.
    localtime_r(&whole, &local);
    char buffer[48];
    std::snprintf(buffer, sizeof(buffer), "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    std::string text(buffer);
    char fraction[16];
    if (micros % 1000 == 0) {
        std::snprintf(fraction, sizeof(fraction), ".%03d", static_cast<int>(micros / 1000));
    } else {
        std::snprintf(fraction, sizeof(fraction), ".%06d", static_cast<int>(micros));
    }
    return text + fraction;
}

bool isLoopbackHost(const std::string& host) {
    const auto name = QString::fromStdString(host);
    if (name.compare("localhost", Qt::CaseInsensitive) == 0) {
        return true;
    }
    QHostAddress address;
    return address.setAddress(name) && address.isLoopback();
}

// Only prepares the timers and opens nothing. m_context does no work of its own; its lifetime
// stands for the client's, and the coroutines' guards watch it.
ManagementLogClient::ManagementLogClient(Options options, TimerSource& timers)
    : m_options(std::move(options)), m_context(std::make_unique<QObject>()) {
    m_reconnectTimer = timers.makeTimer(false, [this]() {
        // Checked again when the timer fires, since the link may have come up or been given up
        // during the delay.
        if (m_reconnectWanted && !m_connected) {
            logLine("[ManagementLogClient] Attempting to reconnect...");
            detach(connect(), "ManagementLogClient reconnect");
        }
    });
    m_pingTimer = timers.makeTimer(true, [this]() {
        if (!m_connected || !m_socket) {
            return;
        }
        try {
            m_socket->add(Json{{"type", "ping"}}.dump());
        } catch (const std::exception& e) {
            logLine(std::string("[ManagementLogClient] Failed to send ping: ") + e.what());
        }
    });
}

// Sends no "stopped" status and waits for no closing handshake; a caller who wants those must
// finish disconnect() first.
ManagementLogClient::~ManagementLogClient() {
    m_reconnectWanted = false;
    // The timers and the context go first so no timer or guarded coroutine touches the client
    // again.
    m_reconnectTimer.reset();
    m_pingTimer.reset();
    m_context.reset();
    m_socket.reset();
}

std::string ManagementLogClient::url() const {
    const auto& host = m_options.managementHost;
    const bool ipv6 = host.find(':') != std::string::npos;
    return "ws://" + (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(m_options.managementPort);
}

QCoro::Task<void> ManagementLogClient::connect() {
    if (m_connected) {
        logLine("[ManagementLogClient] Already connected");
        co_return;
    }
    // Ends without scheduling a retry, since the same host would be refused each time.
    if (!isLoopbackHost(m_options.managementHost)) {
        // The service runs beside the program; a link anywhere else is never opened.
        logLine("[ManagementLogClient] Failed to connect: management host " + m_options.managementHost +
                " is not the local machine");
        co_return;
    }
    // After each wait below, this is tested before a member is touched; a null guard means the
    // client is gone.
    QPointer<QObject> guard(m_context.get());
    std::string failure;
    try {
        const auto target = url();
        logLine("[ManagementLogClient] Connecting to " + target + "...");
        auto opening = connector ? connector(target) : connectWebSocket(target);
        auto socket = co_await std::move(opening);
        if (!guard) {
            co_return;
        }
        if (!m_reconnectWanted) {
            // disconnect() ran while the link was opening: it stays closed.
            co_await socket->close();
            co_return;
        }
        m_socket = std::move(socket);
        // Set before registering, because _register sends nothing unless both the flag and the
        // socket are in place.
        m_connected = true;
        logLine("[ManagementLogClient] ✓ Connected to Management GUI");
        co_await _register();
        if (!guard) {
            co_return;
        }
        // An empty socket means the link was dropped in the meantime; throwing leads into the
        // common failure path below.
        if (!m_socket) {
            throw std::runtime_error("link lost during registration");
        }
        // A close and an error may both be reported for one link. The second call of
        // _handleDisconnection finds no socket to drop and merely restarts the reconnect delay.
        m_socket->listen([this](const WebSocketFrame& frame) { _handleMessage(frame); },
                         [this]() {
                             if (m_socket && m_socket->closeCode() == kCloseCodeMessageTooBig) {
                                 const std::string reason = m_socket->closeReason();
                                 logLine("[ManagementLogClient] WebSocket closed with code 1009 (message too big)" +
                                         (reason.empty() ? std::string() : ": " + reason));
                             }
                             logLine("[ManagementLogClient] WebSocket connection closed");
                             _handleDisconnection();
                         },
                         [this](const std::string& error) {
                             logLine("[ManagementLogClient] WebSocket error: " + error);
                             _handleDisconnection();
                         });
        // A dropped link is released a step later and may still report writes then.
        m_socket->setBytesWrittenHandler([this, guard]() {
            if (guard) {
                _flushLogQueue();
            }
        });
        _startPingTimer();
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "unknown error";
    }
    // The handlers above only note the text, and the cleanup happens here once for all failures.
    // The guard is needed because an exception can also arrive after the client was destroyed.
    if (!failure.empty() && guard) {
        logLine("[ManagementLogClient] Failed to connect: " + failure);
        // A half-opened link is not kept: the retry starts from scratch.
        m_connected = false;
        m_pingTimer->stop();
        _abandonLogQueue();
        dropSocket();
        _scheduleReconnect();
    }
}

// Contains no wait, so it finishes as soon as the frame is handed to the socket. A throw from the
// socket passes to connect, which treats it as a failed connection.
QCoro::Task<void> ManagementLogClient::_register() {
    if (m_connected && m_socket) {
        Json frame{{"type", "register"},
                   {"service_id", m_options.serviceId},
                   {"service_name", m_options.serviceName},
                   {"pid", processId()},
                   {"port", m_options.reportedPort}};
        m_socket->add(frame.dump());
        logLine("[ManagementLogClient] Registration sent");
    }
    co_return;
}

// Binary frames are ignored. A malformed message is logged and goes no further, so one bad frame
// does not end the link.
void ManagementLogClient::_handleMessage(const WebSocketFrame& frame) {
    if (!frame.isText) {
        return;
    }
    try {
        const auto message = parseJsonText(frame.data, "management message");
        if (!message.is_object()) {
            throw std::runtime_error("message is not a JSON object");
        }
        // Stays empty for a missing or null type, matches none of the names below and is logged as
        // "null". A type that is not text makes get throw, which the handler at the end catches.
        std::optional<std::string> type;
        if (const auto it = message.find("type"); it != message.end() && !it->is_null()) {
            type = it->get<std::string>();
        }
        if (type == "register_ack") {
            logLine("[ManagementLogClient] ✓ Registration acknowledged");
            // "running" is reported only once the service has acknowledged the registration.
            sendStatus("running");
        } else if (type == "command") {
            const auto it = message.find("command");
            if (it == message.end() || it->is_null()) {
                return;
            }
            const auto command = it->get<std::string>();
            logLine("[ManagementLogClient] Received command: " + command);
            if (commandCallback) {
                // The copy keeps the function alive while it runs, even if it replaces
                // commandCallback.
                auto callback = commandCallback;
                callback(command);
            }
        } else if (type == "pong") {
            // Keep-alive answer: nothing to do.
        } else {
            logLine("[ManagementLogClient] Unknown message type: " + type.value_or("null"));
        }
    } catch (const std::exception& e) {
        logLine(std::string("[ManagementLogClient] Failed to handle message: ") + e.what());
    }
}

void ManagementLogClient::_scheduleReconnect() {
    // Stopping first leaves one pending attempt with a full delay, however many failures are
    // reported in a row.
    m_reconnectTimer->stop();
    m_reconnectTimer->start(m_options.reconnectDelayMs);
}

void ManagementLogClient::_startPingTimer() {
    m_pingTimer->stop();
    m_pingTimer->start(m_options.pingIntervalMs);
}

// Also runs for a link that was closed on purpose; m_reconnectWanted then keeps it from being
// opened again.
void ManagementLogClient::_handleDisconnection() {
    m_connected = false;
    m_pingTimer->stop();
    _abandonLogQueue();
    dropSocket();
    if (m_reconnectWanted) {
        _scheduleReconnect();
    }
}

void ManagementLogClient::dropSocket() {
    if (!m_socket) {
        return;
    }
    // Released on a later step: the socket may be in the middle of delivering a signal.
    std::shared_ptr<WebSocketWrapper> dropped(std::move(m_socket));
    postToLoop([dropped]() mutable { dropped.reset(); });
}

// Bypasses the log queue: without a link the status is lost, and with one it can overtake log
// lines that are still waiting.
void ManagementLogClient::sendStatus(const std::string& status) {
    if (!m_connected || !m_socket) {
        return;
    }
    try {
        Json frame{{"type", "status"}, {"service_id", m_options.serviceId}, {"status", status}, {"pid", processId()}};
        m_socket->add(frame.dump());
    } catch (const std::exception& e) {
        logLine(std::string("[ManagementLogClient] Failed to send status: ") + e.what());
    }
}

// Lines that arrive without a link are discarded and not counted as dropped. The timestamp is
// taken here, so a line that waits in the queue still shows when it was logged.
void ManagementLogClient::log(const std::string& level, const std::string& message) {
    if (!m_connected || !m_socket) {
        return;
    }
    m_pendingLines.push_back({level, message, formatLocalTimestamp(std::chrono::system_clock::now())});
    // Tested after the push, so the newest line is kept and the oldest gives way. The notice is
    // printed once, and again only after a line has gone out in between.
    if (m_pendingLines.size() > kMaxQueuedLines) {
        m_pendingLines.pop_front();
        ++m_droppedLines;
        if (!m_queueFullReported) {
            m_queueFullReported = true;
            logLine("[ManagementLogClient] Outgoing queue full (" + std::to_string(kMaxQueuedLines) +
                    " lines): dropping the oldest lines");
        }
    }
    _flushLogQueue();
}

void ManagementLogClient::_flushLogQueue() {
    // The unsent amount is tested before each line, so the last frame may push it past the limit.
    // What remains waits for the next written-bytes notice or the next log call.
    while (m_connected && m_socket && !m_pendingLines.empty() && m_socket->bytesToWrite() < kMaxUnsentBytes) {
        PendingLine line = std::move(m_pendingLines.front());
        m_pendingLines.pop_front();
        if (m_droppedLines > 0) {
            // With three lines lost, "disk full" goes out as "(3 earlier log lines were dropped)
            // disk full".
            line.message = "(" + std::to_string(m_droppedLines) + " earlier log lines were dropped) " + line.message;
        }
        try {
            Json frame{{"type", "log"},
                       {"service_id", m_options.serviceId},
                       {"level", line.level},
                       {"message", line.message},
                       {"timestamp", line.timestamp}};
            m_socket->add(frame.dump());
            // Cleared only after the socket took the frame, so a count that failed to go out is
            // told again with a later line.
            m_droppedLines = 0;
            m_queueFullReported = false;
        } catch (const std::exception& e) {
            // The line has already left the queue and counts as lost: three dropped lines become
            // four. The loop stops here instead of failing on each remaining line.
            ++m_droppedLines;
            logLine(std::string("[ManagementLogClient] Failed to send log: ") + e.what());
            return;
        }
    }
}

// The waiting lines are not sent over a later link, but their number is kept and told with the
// first line that goes out there.
void ManagementLogClient::_abandonLogQueue() {
    m_droppedLines += static_cast<int64_t>(m_pendingLines.size());
    m_pendingLines.clear();
}

// The flag is cleared before the first wait, so neither the timer nor a connect still in progress
// can bring the link back.
QCoro::Task<void> ManagementLogClient::disconnect() {
    QPointer<QObject> guard(m_context.get());
    m_reconnectWanted = false;
    m_reconnectTimer->stop();
    m_pingTimer->stop();
    if (m_socket) {
        sendStatus("stopped");
        // Held here while it closes; the close notice then finds no socket to drop.
        auto socket = std::move(m_socket);
        try {
            co_await socket->close();
        } catch (const std::exception& e) {
            logLine(std::string("[ManagementLogClient] WebSocket error: ") + e.what());
        }
        if (!guard) {
            co_return;
        }
    }
    m_connected = false;
    _abandonLogQueue();
    logLine("[ManagementLogClient] Disconnected");
}

namespace {
std::unique_ptr<ManagementLogClient>& globalClient() {
    static std::unique_ptr<ManagementLogClient> client;
    return client;
}
} // namespace

// Null until a client is set. The pointer does not own the client and becomes invalid when
// setManagementLogClient replaces it.
ManagementLogClient* managementLogClient() { return globalClient().get(); }

void setManagementLogClient(std::unique_ptr<ManagementLogClient> client) { globalClient() = std::move(client); }

void managementLog(const std::string& level, const std::string& message) {
    if (auto* client = managementLogClient()) {
        client->log(level, message);
    }
}

// The returned handler keeps a reference to the client, which must therefore outlive it. An empty
// exitApp stands for leaving the Qt event loop with code 0.
ManagementLogClient::CommandCallback makeManagementCommandHandler(ManagementLogClient& client,
                                                                  std::function<void()> exitApp) {
    if (!exitApp) {
        exitApp = []() { QCoreApplication::exit(0); };
    }
    return [&client, exitApp](const std::string& command) {
        logLine("[GameClient] Received command from Management GUI: " + command);
        client.log("info", "Received command: " + command);
        if (command == "stop") {
            logLine("[GameClient] Executing stop command...");
            client.log("info", "Shutting down via Management GUI command");
            // Has to come before disconnect, which takes the socket out of the client; nothing
            // could be sent afterwards.
            client.sendStatus("stopped");
            // Not awaited: while the link is still open it reports "stopped" once more.
            detach(client.disconnect(), "ManagementLogClient disconnect");
            // The 100 ms give the event loop time to send the last frames and close the link. The
            // delayed step holds its own copy of exitApp and does not touch the client.
            runAfter(100, [exitApp]() {
                logLine("[GameClient] Exiting gracefully...");
                exitApp();
            });
        } else if (command == "hot_reload") {
            logLine("[GameClient] Hot reload triggered via Management GUI");
            client.log("info", "Hot reload triggered");
        } else if (command == "hot_restart") {
            logLine("[GameClient] Hot restart requested via Management GUI");
            client.log("info", "Hot restart requested");
        } else if (command == "restart") {
            client.log("info", "Full restart requested via Management GUI");
        }
    };
}

} // namespace zd
