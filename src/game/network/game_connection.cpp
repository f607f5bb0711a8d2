/*
 * Keeps one WebSocket connection to a peer, hands its decoded messages to the owner and retries
 * lost or failed connections with growing pauses. connect() leads through doConnect() to
 * openChannel(), and whichever comes first of the socket's signals and the timeout settles the
 * attempt in finishAttempt(). Success turns on message handling and pings; a later loss goes
 * through handleDisconnection(), which may schedule another attempt. cleanup() is the shared
 * teardown and leaves the state for its caller to set. Owner callbacks may destroy the connection,
 * so a life guard is checked before members are used after one.
 */
#include "game/network/game_connection.h"

#include "game/network/game_message.h"
#include "platform/json_text.h"
#include "platform/log.h"

#include <QUrl>
#include <QWebSocket>

#include <stdexcept>
#include <utility>

namespace zd {

namespace {

constexpr const char* kTag = "[GameConnection] ";

void log(const std::string& message) { logLine(kTag + message); }

// Lengths in log lines count the frame's characters as the socket's text holds them.
std::string charCount(const QString& text) { return std::to_string(text.size()) + " chars"; }

} // namespace

bool closeIfPeerStoppedReading(QWebSocket& socket, const std::string& tag) {
    // Unsent bytes pile up when the peer does not read. Exactly the limit is still accepted; one
    // byte more closes the socket, and true tells the caller so.
    if (socket.bytesToWrite() <= kMaxUnsentPeerBytes) {
        return false;
    }
    logLine(tag + kPeerStoppedReadingText);
    socket.close(QWebSocketProtocol::CloseCodePolicyViolated, QString::fromUtf8(kPeerStoppedReadingText));
    return true;
}

std::string toString(ConnectionState state) {
    switch (state) {
    case ConnectionState::disconnected:
        return "ConnectionState.disconnected";
    case ConnectionState::connecting:
        return "ConnectionState.connecting";
    case ConnectionState::connected:
        return "ConnectionState.connected";
    case ConnectionState::reconnecting:
        return "ConnectionState.reconnecting";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new state is left out.
    return "ConnectionState.disconnected";
}

// One attempt to open the socket: it ends once, as opened, failed or given up by cleanup.
struct GameConnection::Attempt {
    std::string url;
    // Set before done is completed. The error, close and timeout handlers test it, so a late
    // signal cannot settle the attempt a second time.
    bool finished = false;
    Completer<bool> done;
};

GameConnection::GameConnection(TimerSource& timers) : m_timers(timers) {}

GameConnection::~GameConnection() {
    // Coroutines and timer handlers still waiting find their guard dead and end quietly.
    m_life.end();
    // Comes after the guards are ended because it completes a pending attempt, and the coroutine
    // waiting on that must not take the connection for a living one.
    cleanup();
}

QCoro::Task<bool> GameConnection::connect(std::string url, bool autoReconnect) {
    // A second call opens nothing and ignores its arguments, even a different url. It yields true
    // when connected but false while the first attempt is still under way, which says nothing
    // about how that attempt will end.
    if (m_state == ConnectionState::connected || m_state == ConnectionState::connecting) {
        log("Already connected or connecting");
        co_return m_state == ConnectionState::connected;
    }
    // A fresh attempt made while a reconnect is pending replaces it: the pending one must not open
    // a second socket later.
    cleanup();
    m_serverUrl = url;
    m_autoReconnect = autoReconnect;
    m_reconnectAttempts = 0;
    m_state = ConnectionState::connecting;
    const bool opened = co_await doConnect(std::move(url));
    // No member is touched after the wait, since the connection may have been destroyed meanwhile.
    co_return opened;
}

QCoro::Task<bool> GameConnection::doConnect(std::string url) {
    const LifeGuard guard = m_life.guard();
    log("Connecting to " + url + "...");
    auto attempt = std::make_shared<Attempt>();
    attempt->url = url;
    // This may settle the attempt before it returns, as a malformed address does, so the wait
    // below can begin on a completer that already has its result.
    openChannel(url, attempt);
    Completer<bool> done = attempt->done;
    const bool opened = co_await done;
    co_return guard.isAlive() && opened;
}

void GameConnection::openChannel(const std::string& url, const std::shared_ptr<Attempt>& attempt) {
    m_attempt = attempt;
    const QUrl address(QString::fromStdString(url), QUrl::StrictMode);
    const QString scheme = address.scheme();
    if (!address.isValid() || (scheme != "ws" && scheme != "wss") || address.host().isEmpty()) {
        finishAttempt(attempt, "Invalid address: " + printableForLog(url));
        return;
    }
    // The socket has no parent; m_channel is its only owner and cleanup() disposes of it. An
    // earlier channel must therefore be cleaned up before this runs, or the assignment below would
    // lose it.
    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest);
    socket->setMaxAllowedIncomingFrameSize(static_cast<quint64>(kMaxIncomingBytes));
    // A message can be spread over several frames, so limiting the frame size alone would not
    // bound it.
    socket->setMaxAllowedIncomingMessageSize(static_cast<quint64>(kMaxIncomingBytes));
    m_channel = socket;
    const LifeGuard guard = m_life.guard();

    // m_context is the receiver of all these connections, which lets cleanup() cut them in one
    // call.
    QObject::connect(socket, &QWebSocket::connected, &m_context, [this, guard, attempt]() {
        if (guard.isAlive()) {
            finishAttempt(attempt, std::nullopt);
        }
    });
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), &m_context,
                     [this, guard, attempt, socket](QAbstractSocket::SocketError error) {
                         if (!guard.isAlive()) {
                             return;
                         }
                         const std::string text = socket->errorString().toStdString();
                         if (!attempt->finished) {
                             finishAttempt(attempt, text);
                             return;
                         }
                         // A peer that simply goes away also ends the stream; that is told as a close.
                         if (m_listening && m_channel == socket && error != QAbstractSocket::RemoteHostClosedError) {
                             // Handling the loss clears m_listening and cuts the socket's signals,
                             // so the disconnected signal that may follow does not report the same
                             // loss again.
                             log("Stream error: " + text);
                             handleDisconnection("Stream error: " + text);
                         }
                     });
    QObject::connect(socket, &QWebSocket::disconnected, &m_context, [this, guard, attempt, socket]() {
        if (!guard.isAlive()) {
            return;
        }
        if (!attempt->finished) {
            // A refused connection may end before its error is signalled; the socket holds it.
            const bool failed = socket->error() != QAbstractSocket::UnknownSocketError;
            // UnknownSocketError is what a socket reports when it has recorded no error; a general
            // text is used then.
            finishAttempt(attempt, failed ? socket->errorString().toStdString() : std::string("Connection closed"));
            return;
        }
        if (m_listening && m_channel == socket) {
            log("Stream closed");
            handleDisconnection("Connection closed");
        }
    });
    QObject::connect(socket, &QWebSocket::textMessageReceived, &m_context, [this, guard](const QString& text) {
        if (guard.isAlive() && m_listening) {
            handleTextFrame(text.toStdString());
        }
    });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, &m_context, [this, guard](const QByteArray& bytes) {
        if (guard.isAlive() && m_listening) {
            handleBinaryFrame(bytes.size());
        }
    });

    retire(std::move(m_openTimer));
    m_openTimer = m_timers.makeTimer(false, [this, guard, attempt]() {
        if (guard.isAlive() && !attempt->finished) {
            finishAttempt(attempt, "Connection timed out");
        }
    });
    m_openTimer->start(kOpenTimeoutMs);
    // Opened last, so that the handlers and the timeout are in place before the socket can report
    // anything.
    socket->open(address);
}

// Settles an attempt; an empty error means the socket opened. Later calls for the same attempt do
// nothing.
void GameConnection::finishAttempt(const std::shared_ptr<Attempt>& attempt, std::optional<std::string> error) {
    if (attempt->finished) {
        return;
    }
    attempt->finished = true;
    retire(std::move(m_openTimer));
    if (!error) {
        m_state = ConnectionState::connected;
        m_reconnectAttempts = 0;
        log("Connected to " + attempt->url);
        listenForMessages();
        startPingTimer();
        // Completed last because the waiting caller may resume and send at once, which needs the
        // connected state and the channel.
        attempt->done.complete(true);
        return;
    }

    log("Connection failed: " + *error);
    // Forgets the socket that did not open.
    cleanup();
    m_state = ConnectionState::disconnected;
    attempt->done.complete(false);
    const LifeGuard guard = m_life.guard();
    if (onError) {
        // Called from a copy, since the owner may replace or clear onError while it runs.
        const auto callback = onError;
        callback("Connection failed: " + *error);
        if (!guard.isAlive()) {
            return;
        }
    }
    // Read after the callback, so an owner that calls disconnect() from onError also stops the
    // retries.
    if (m_autoReconnect) {
        scheduleReconnect();
    }
}

void GameConnection::listenForMessages() { m_listening = true; }

void GameConnection::handleTextFrame(const std::string& text) {
    try {
        std::string parseError;
        const std::optional<Json> json = tryParseJsonText(text, "peer message", &parseError);
        if (!json) {
            // Unreadable input is thrown to the handler at the end of this function: the frame is
            // logged and dropped, and the connection stays open.
            throw std::runtime_error(parseError);
        }
        // The type is taken from the raw JSON first, so that a message which cannot be built still
        // leaves its type in the log. Anything but an object with a text "type" is logged as null.
        std::optional<std::string> type;
        if (json->is_object()) {
            const auto found = json->find("type");
            if (found != json->end() && found->is_string()) {
                type = found->get<std::string>();
            }
        }
        if (type != "ping" && type != "pong") {
            log("Received message type=" + (type ? printableForLog(*type) : std::string("null")) + ", " +
                charCount(QString::fromStdString(text)));
        }
        std::string readError;
        const std::unique_ptr<GameMessage> message = GameMessage::tryFromJson(*json, &readError);
        if (!message) {
            throw std::runtime_error(readError);
        }
        if (message->as<PingMessage>() != nullptr) {
            // Pings are answered here and pongs dropped below, so neither reaches the owner.
            send(PongMessage());
            return;
        }
        if (message->as<PongMessage>() != nullptr) {
            return;
        }
        if (!onMessage) {
            log("WARNING: onMessage is null! Dropping " + std::string(message->type()));
            return;
        }
        // The callback may replace itself or destroy this connection: it runs from a copy, and
        // nothing here touches the connection after it returns.
        const auto callback = onMessage;
        callback(*message);
    } catch (const std::exception& failure) {
        // An exception from the owner's callback also ends here and is logged as a parsing error.
        // Only local values are used, because that callback may have destroyed the connection.
        logLine(std::string(kTag) + "Error parsing message: " + printableForLog(failure.what()) +
                " (raw: " + printableForLog(text) + ")");
    } catch (...) {
        logLine(std::string(kTag) + "Error parsing message: unknown error (raw: " + printableForLog(text) + ")");
    }
}

void GameConnection::handleBinaryFrame(int64_t bytes) {
    // A binary frame has no text to show; its size is all that is logged.
    log("Error parsing message: binary frame (raw: " + std::to_string(bytes) + " bytes)");
}

void GameConnection::startPingTimer() {
    retire(std::move(m_pingTimer));
    const LifeGuard guard = m_life.guard();
    m_pingTimer = m_timers.makeTimer(true, [this, guard]() {
        // A tick outside the connected state is skipped, which spares the log a refusal from
        // send().
        if (guard.isAlive() && m_state == ConnectionState::connected) {
            send(PingMessage());
        }
    });
    m_pingTimer->start(kPingIntervalMs);
}

void GameConnection::send(const GameMessage& message) {
    // Messages are not queued: one sent while connecting or waiting to reconnect is logged and
    // dropped.
    if (m_state != ConnectionState::connected || m_channel == nullptr) {
        log("Cannot send: not connected (state=" + toString(m_state) +
            ", channel=" + (m_channel != nullptr ? "true" : "false") + ")");
        return;
    }
    const QString frame = QString::fromStdString(message.encode());
    // Type and length only: a join request carries the player's token.
    log("Sending " + std::string(message.type()) + ": " + charCount(frame));
    const qint64 written = m_channel->sendTextMessage(frame);
    // A result of zero is a failure only for a frame that had content.
    if (written <= 0 && !frame.isEmpty()) {
        const std::string error = m_channel->isValid() ? "the socket took no bytes" : "the socket is closed";
        log("Send error: " + error);
        // The caller learns of a failure only through this path, so onDisconnected may run before
        // send() returns.
        handleDisconnection("Send failed: " + error);
    }
}

void GameConnection::disconnect() {
    // Cleared so that nothing schedules another attempt. The owner gets no onDisconnected for its
    // own disconnect, because cleanup() cuts the socket's signals before closing it.
    m_autoReconnect = false;
    cleanup();
    m_state = ConnectionState::disconnected;
    log("Disconnected");
}

void GameConnection::stop() {
    // The callbacks go first, so the owner hears nothing from the teardown. One that is running
    // now is unaffected, as it runs from a copy.
    onMessage = nullptr;
    onDisconnected = nullptr;
    onError = nullptr;
    disconnect();
}

void GameConnection::handleDisconnection(const std::string& reason) {
    // Remembered before the state is overwritten: onDisconnected is meant only for the loss of a
    // connection that was open.
    const ConnectionState was = m_state;
    cleanup();
    // The connection is gone before the owner hears of it, so a state read in the callback agrees.
    m_state = ConnectionState::disconnected;
    const LifeGuard guard = m_life.guard();
    if (was == ConnectionState::connected && onDisconnected) {
        const auto callback = onDisconnected;
        callback(reason);
        if (!guard.isAlive()) {
            return;
        }
    }
    // Read after the callback, so a disconnect() made inside it prevents the retry.
    if (m_autoReconnect) {
        scheduleReconnect();
    }
}

void GameConnection::scheduleReconnect() {
    // The count goes back to zero on a successful open and on a new connect(), so the limit
    // applies to consecutive failures.
    if (m_reconnectAttempts >= kMaxReconnectAttempts) {
        log("Max reconnect attempts reached");
        m_state = ConnectionState::disconnected;
        if (onError) {
            const auto callback = onError;
            callback("Max reconnect attempts reached");
        }
        return;
    }
    m_state = ConnectionState::reconnecting;
    const int n = m_reconnectAttempts++;
    // Each pause doubles the one before: the base delay for n = 0, twice that for n = 1, four
    // times for n = 2.
    const int pauseMs = kBaseReconnectDelayMs << n;
    log("Reconnecting in " + std::to_string(pauseMs) + "ms (attempt " + std::to_string(m_reconnectAttempts) + "/" +
        std::to_string(kMaxReconnectAttempts) + ")");
    retire(std::move(m_reconnectTimer));
    const LifeGuard guard = m_life.guard();
    m_reconnectTimer = m_timers.makeTimer(false, [this, guard]() {
        if (guard.isAlive() && m_serverUrl && m_autoReconnect) {
            // Nobody waits for this result. A failure returns through finishAttempt() to
            // scheduleReconnect(), which makes the retry loop; the state stays reconnecting until
            // the attempt is settled.
            detach(doConnect(*m_serverUrl), "GameConnection reconnect");
        }
    });
    m_reconnectTimer->start(pauseMs);
}

void GameConnection::cleanup() {
    retire(std::move(m_pingTimer));
    retire(std::move(m_reconnectTimer));
    retire(std::move(m_openTimer));
    m_listening = false;
    // The member is emptied before the attempt is completed, so a cleanup() entered again from
    // there finds nothing left to settle.
    if (const std::shared_ptr<Attempt> attempt = std::exchange(m_attempt, nullptr); attempt && !attempt->finished) {
        // Given up: its connect yields false and no callback hears of it.
        attempt->finished = true;
        attempt->done.complete(false);
    }
    if (QWebSocket* socket = std::exchange(m_channel, nullptr)) {
        // Cut before close(), whose disconnected signal would otherwise be taken for a lost
        // connection.
        QObject::disconnect(socket, nullptr, &m_context, nullptr);
        // Closing a socket that never opened only aborts it; nothing from it is wanted any more.
        socket->close();
        // This may run inside one of the socket's own signals: it goes on a later step.
        socket->deleteLater();
    }
}

// Takes over a timer and stops it now; the member it was moved from is left empty. An empty
// pointer is accepted, so callers need not check.
void GameConnection::retire(std::unique_ptr<Timer> timer) {
    if (!timer) {
        return;
    }
    timer->stop();
    // Destroyed on a later step: this may run inside the timer's own callback.
    std::shared_ptr<Timer> held(std::move(timer));
    // The empty function exists only for its capture: the timer is destroyed when the loop lets go
    // of it. Shared ownership keeps the lambda copyable.
    postToLoop([held]() {});
}

} // namespace zd
