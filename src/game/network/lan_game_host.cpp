/*
 * Runs a WebSocket server that seats one client and exchanges game messages with it. A new socket
 * waits in m_pending under its own join timer until a valid join request moves it to m_client, and
 * the others waiting are then turned away. Incoming text goes through handleClientMessage to the
 * owner's callbacks; outgoing messages go through sendRawTo, which may itself drop the socket it
 * writes to. Sockets and timers may be inside their own signal or call when they are let go, so
 * they are disconnected at once and destroyed on a later step. Owner callbacks may destroy the
 * host, so they run from copies and come last.
 */
#include "game/network/lan_game_host.h"

#include "game/network/game_connection.h"
#include "game/network/game_message.h"
#include "platform/async.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/retired_later.h"

#include <QHostAddress>
#include <QPointer>
#include <QString>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zd {

namespace {

constexpr const char* kLanHostTag = "[LanGameHost] ";
// How long stopHosting waits for the client to answer the close.
constexpr int kLanHostCloseWaitMs = 2000;

void lanHostLog(const std::string& message) { logLine(kLanHostTag + message); }

// Each character is drawn on its own, so one may occur more than once in an id.
std::string lanGenerateRoomId() {
    SeededRandom random = SeededRandom::unseeded();
    std::string id;
    for (int i = 0; i < 6; ++i) {
        const auto pick = random.nextInt(static_cast<int64_t>(LanGameHost::kRoomIdCharacters.size()));
        id += LanGameHost::kRoomIdCharacters[static_cast<std::size_t>(pick)];
    }
    return id;
}

// Both limits are needed: a message may be split over many frames, so a limit on frames alone
// would not bound it.
void lanCapIncoming(QWebSocket& socket) {
    socket.setMaxAllowedIncomingFrameSize(static_cast<quint64>(GameConnection::kMaxIncomingBytes));
    socket.setMaxAllowedIncomingMessageSize(static_cast<quint64>(GameConnection::kMaxIncomingBytes));
}

} // namespace

// Makes a name fit to show from whatever the client sent. The limit counts UTF-16 units, so the
// returned UTF-8 text may have more bytes than that. Cutting comes before trimming, so spaces left
// at the end by the cut go too.
std::string lanPlayerName(std::string_view requested) {
    QString name = QString::fromUtf8(requested.data(), static_cast<qsizetype>(requested.size()));
    if (name.size() > static_cast<qsizetype>(LanGameHost::kMaxNameUnits)) {
        qsizetype cut = static_cast<qsizetype>(LanGameHost::kMaxNameUnits);
        // Half a pair is no character: the cut stops before it.
        if (name.at(cut - 1).isHighSurrogate()) {
            // With a limit of N, a pair in units N-1 and N has its first half just inside the
            // limit; the cut moves to N-1 and the whole pair goes.
            --cut;
        }
        name.truncate(cut);
    }
    name = name.trimmed();
    // Reached for an empty request and for one of nothing but spaces.
    if (name.isEmpty()) {
        return "Player";
    }
    return name.toStdString();
}

// The room id is drawn here and not in startHosting, so hosting again with the same object does
// not draw a new one.
LanGameHost::LanGameHost(LanEndpoints endpoints, TimerSource& timers)
    : m_endpoints(std::move(endpoints)), m_timers(timers), m_roomId(lanGenerateRoomId()) {}

LanGameHost::~LanGameHost() {
    // Must come before m_closeWait is completed: that lets a waiting stopHosting go on, and it has
    // to find its guard dead and leave the members alone.
    m_life.end();
    if (m_closeWait) {
        m_closeWait->complete();
    }
    for (UnjoinedSocket& pending : m_pending) {
        // The handlers on m_clientContext capture this, so they are cut before the socket is left
        // to be deleted later.
        QObject::disconnect(pending.socket, nullptr, &m_clientContext, nullptr);
        pending.socket->deleteLater();
        retireLater(std::move(pending.timer));
    }
    m_pending.clear();
    if (QWebSocket* socket = std::exchange(m_client, nullptr)) {
        QObject::disconnect(socket, nullptr, &m_clientContext, nullptr);
        socket->deleteLater();
    }
    if (m_server) {
        QObject::disconnect(m_server.get(), nullptr, &m_serverContext, nullptr);
        m_server->close();
        // Gives up ownership instead of deleting, since the host may be destroyed from inside one
        // of the server's own signals.
        m_server.release()->deleteLater();
    }
}

// With a gamePort of 0 only the listening server knows the port the system picked, so this is the
// port to announce, and it is known once startHosting has succeeded.
int LanGameHost::port() const { return m_server ? static_cast<int>(m_server->serverPort()) : m_endpoints.gamePort; }

QCoro::Task<void> LanGameHost::startHosting() {
    if (m_isHosting) {
        lanHostLog("Already hosting");
        co_return;
    }
    try {
        QHostAddress address;
        if (!address.setAddress(QString::fromStdString(m_endpoints.bindAddress))) {
            throw std::runtime_error("Invalid address: " + printableForLog(m_endpoints.bindAddress));
        }
        auto server =
            std::make_unique<QWebSocketServer>(QStringLiteral("Zerith Dromen"), QWebSocketServer::NonSecureMode);
        if (!server->listen(address, static_cast<quint16>(m_endpoints.gamePort))) {
            throw std::runtime_error(server->errorString().toStdString());
        }
        // The server's address stays the same when ownership moves to m_server below, so the
        // handlers can keep using this pointer.
        QWebSocketServer* raw = server.get();
        // All three connections use m_serverContext, so one disconnect call in stopHosting or the
        // destructor cuts them together.
        QObject::connect(raw, &QWebSocketServer::newConnection, &m_serverContext, [this]() { acceptPending(); });
        QObject::connect(raw, &QWebSocketServer::serverError, &m_serverContext, [raw](QWebSocketProtocol::CloseCode) {
            lanHostLog("Server error: " + raw->errorString().toStdString());
        });
        QObject::connect(raw, &QWebSocketServer::acceptError, &m_serverContext, [raw](QAbstractSocket::SocketError) {
            lanHostLog("Server error: " + raw->errorString().toStdString());
        });
        // Set only once the server listens; a failure above destroys the local server and leaves
        // the member as it was.
        m_server = std::move(server);
    } catch (const std::exception& failure) {
        lanHostLog(std::string("Failed to start hosting: ") + failure.what());
        m_isHosting = false;
        throw;
    }
    m_isHosting = true;
    lanHostLog("Hosting on port " + std::to_string(port()) + " (room: " + m_roomId + ")");
}

void LanGameHost::acceptPending() {
    // One signal may find several connections queued, so the queue is emptied.
    while (m_server && m_server->hasPendingConnections()) {
        if (QWebSocket* socket = m_server->nextPendingConnection()) {
            handleNewConnection(socket);
        }
    }
}

void LanGameHost::handleNewConnection(QWebSocket* socket) {
    lanCapIncoming(*socket);
    // Refuses when the seat is taken or when too many sockets are already waiting. A refused
    // socket never enters m_pending and gets no message handler.
    if (m_client != nullptr || m_pending.size() >= kMaxUnjoinedSockets) {
        lanHostLog("Rejecting connection: already have a client");
        // Connected before close(), so that the signal cannot be missed; this socket is in no
        // member, and the connection is what gets it deleted.
        QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        socket->sendTextMessage(QString::fromStdString(JoinRejected("Game is full").encode()));
        socket->close();
        return;
    }
    lanHostLog("New WebSocket connection");
    QObject::connect(socket, &QWebSocket::textMessageReceived, &m_clientContext, [this, socket](const QString& text) {
        // Only the seated socket and those still waiting are listened to.
        if (m_client == socket || isUnjoined(socket)) {
            handleClientMessage(socket, text.toStdString());
        }
    });
    // QWebSocket has both a getter and a signal named error, so the overload must be picked by its
    // argument.
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), &m_clientContext,
                     [this, socket](QAbstractSocket::SocketError error) {
                         // A client that simply goes away is told by its close.
                         if (error == QAbstractSocket::RemoteHostClosedError) {
                             return;
                         }
                         if (m_client == socket) {
                             lanHostLog("Client error: " + socket->errorString().toStdString());
                             // This cuts the socket's connections to m_clientContext, so the
                             // disconnected signal that may follow does not tell the owner a
                             // second time.
                             handleClientDisconnect();
                         } else {
                             dropUnjoined(socket);
                         }
                     });
    QObject::connect(socket, &QWebSocket::disconnected, &m_clientContext, [this, socket]() {
        if (m_client == socket) {
            lanHostLog("Client disconnected");
            handleClientDisconnect();
        } else {
            dropUnjoined(socket);
        }
    });
    // Each waits for its join on its own clock: one that never sends it keeps nobody out.
    std::unique_ptr<Timer> limit = m_timers.makeTimer(false, [this, socket]() { closeUnjoined(socket); });
    limit->start(kJoinTimeoutMs);
    // The entry owns the timer but not the socket, which is why each way out of m_pending has to
    // deal with both.
    m_pending.push_back(UnjoinedSocket{socket, std::move(limit)});
}

bool LanGameHost::isUnjoined(const QWebSocket* socket) const {
    // Compares addresses without looking into the socket, so callers can ask again after a send
    // that may have dropped it.
    return std::any_of(m_pending.begin(), m_pending.end(),
                       [socket](const UnjoinedSocket& pending) { return pending.socket == socket; });
}

void LanGameHost::dropUnjoined(QWebSocket* socket) {
    const auto found = std::find_if(m_pending.begin(), m_pending.end(),
                                    [socket](const UnjoinedSocket& pending) { return pending.socket == socket; });
    if (found == m_pending.end()) {
        // Not an error: a caller may come here after a failed send has already removed the entry.
        return;
    }
    // This may run inside the socket's own signal or its timer's call: both go on a later step.
    retireLater(std::move(found->timer));
    // The timer was moved out first because erasing the entry would destroy it, perhaps during its
    // own call from closeUnjoined.
    m_pending.erase(found);
    QObject::disconnect(socket, nullptr, &m_clientContext, nullptr);
    socket->deleteLater();
}

void LanGameHost::closeUnjoined(QWebSocket* socket) {
    if (!isUnjoined(socket)) {
        return;
    }
    lanHostLog("Closing a client that has not joined within " + std::to_string(kJoinTimeoutMs / 1000) + " s");
    // Cut before close(), so that a disconnected signal from it cannot run dropUnjoined halfway
    // through this method.
    QObject::disconnect(socket, nullptr, &m_clientContext, nullptr);
    socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("No join request"));
    dropUnjoined(socket);
}

// Handles text from the seated client and from sockets still waiting. Pings and join requests are
// answered for both, while game actions and the end of a game count only from the seated client
// after its join.
void LanGameHost::handleClientMessage(QWebSocket* from, const std::string& text) {
    std::string error;
    const std::unique_ptr<GameMessage> message = GameMessage::decode(text, &error);
    if (!message) {
        lanHostLog("Error parsing client message: " + error);
        return;
    }
    const bool joined = from == m_client && m_joined;
    try {
        if (message->as<PingMessage>() != nullptr) {
            // At most kMaxPingsPerSecond answers a second: a peer that pings as fast as the link
            // takes them gets no pile of pongs.
            if (m_pingsInWindow == 0) {
                // The first ping opens a one-second window and the timer closes it by clearing the
                // count. The count belongs to the host, not to a socket.
                m_pingWindow = m_timers.makeTimer(false, [this]() { m_pingsInWindow = 0; });
                m_pingWindow->start(1000);
            }
            // Pings past the limit are counted but not answered. They do not lengthen the window,
            // which runs from its first ping.
            if (++m_pingsInWindow <= kMaxPingsPerSecond) {
                // A failed send may drop the socket, so nothing after this uses it.
                sendRawTo(from, PongMessage());
            }
        } else if (const auto* unitTurn = message->as<UnitTurnMessage>()) {
            lanHostLog("Client sent UnitTurnMessage for " + printableForLog(unitTurn->unitId()) +
                       " (CLIENT waiting for HOST to act with this unit)");
        } else if (const auto* action = message->as<GameActionMessage>()) {
            if (!joined) {
                lanHostLog("Dropping game_action from a client that has not joined");
            } else if (onGameAction) {
                // The callback may replace itself or destroy the host: it runs from a copy and
                // nothing here touches the host after it.
                const auto callback = onGameAction;
                callback(*action);
            }
        } else if (message->as<GameOverMessage>() != nullptr) {
            // Only the host decides a match: a client's end says only that it stopped.
            if (joined && onClientGameOver) {
                // Copied for the same reason as the action callback above.
                const auto callback = onClientGameOver;
                callback();
            }
        } else if (message->as<PlayerReady>() != nullptr) {
            // The LAN host sends its own deck in "game_start"; the client's is not asked for.
        } else if (const auto* join = message->as<JoinRequest>()) {
            // This may run onPlayerJoined, which may destroy the host, so no member is touched
            // after it.
            handleJoinRequest(from, *join);
        } else {
            lanHostLog("Unhandled client message: " +
                       std::string(messageClassName(message->type()).value_or(message->type())));
        }
    } catch (const std::exception& failure) {
        // Exceptions from the owner's callbacks end here too and do not pass into Qt's signal
        // delivery. Only free functions are called, because the host may be gone.
        lanHostLog("Error parsing client message: " + printableForLog(failure.what()));
    } catch (...) {
        lanHostLog("Error parsing client message: unknown error");
    }
}

// Covers three cases: a join during a match is refused, a waiting socket takes the seat, and a
// seated client that joins again gets its name replaced, a new acceptance and another
// onPlayerJoined.
void LanGameHost::handleJoinRequest(QWebSocket* from, const JoinRequest& request) {
    // Once the match is under way no join renames the seated player or takes its seat.
    if (matchUnderWay) {
        lanHostLog("Rejecting join request: game already in progress");
        sendRawTo(from, JoinRejected("Game already in progress"));
        // The send may already have dropped the newcomer, so its place is checked again. A seated
        // player who repeats the join gets the refusal but stays connected.
        if (isUnjoined(from)) {
            // A newcomer to a match under way: closed, and no departure of the seated player.
            QObject::disconnect(from, nullptr, &m_clientContext, nullptr);
            from->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Game already in progress"));
            dropUnjoined(from);
        }
        return;
    }
    if (isUnjoined(from)) {
        // The first valid join takes the seat; the others still waiting are told it is taken.
        const auto found = std::find_if(m_pending.begin(), m_pending.end(),
                                        [from](const UnjoinedSocket& pending) { return pending.socket == from; });
        // Without its timer the new client can no longer be closed for joining late.
        retireLater(std::move(found->timer));
        m_pending.erase(found);
        m_client = from;
        // Works on a copy because dropUnjoined erases from m_pending, which would invalidate an
        // iterator over it.
        std::vector<QWebSocket*> others;
        for (const UnjoinedSocket& pending : m_pending) {
            others.push_back(pending.socket);
        }
        for (QWebSocket* other : others) {
            sendRawTo(other, JoinRejected("Game is full"));
            // A send that failed has dropped the socket already, and then there is nothing left to
            // close.
            if (isUnjoined(other)) {
                QObject::disconnect(other, nullptr, &m_clientContext, nullptr);
                other->close();
                dropUnjoined(other);
            }
        }
    }
    const std::string name = lanPlayerName(request.playerName());
    // Name and joined flag are set before the acceptance goes out, so a failed send finds them and
    // clears them like any other departure.
    m_clientName = name;
    m_joined = true;
    // The version, token and room id of the request are not checked: every program of this
    // version sends its own.
    lanHostLog("Player joined: " + printableForLog(name) + " (version: " + printableForLog(request.version()) + ")");
    // Sending may run onClientDisconnected, which may destroy the host. The guard is a local and
    // can still be asked then, and it is asked before m_client is read.
    const LifeGuard guard = m_life.guard();
    QWebSocket* const joined = m_client;
    sendRaw(JoinAccepted(2, m_roomId, m_hostName));
    // A failed send has already told the owner the client left.
    if (!guard.isAlive() || m_client != joined || joined == nullptr) {
        return;
    }
    if (onPlayerJoined) {
        const auto callback = onPlayerJoined;
        callback(name);
    }
}

void LanGameHost::sendToClient(const GameMessage& message) {
    if (m_client == nullptr) {
        lanHostLog("Cannot send: no client connected");
        return;
    }
    sendRaw(message);
}

// Silent when the seat is empty, where sendToClient logs it.
void LanGameHost::sendRaw(const GameMessage& message) {
    if (m_client != nullptr) {
        sendRawTo(m_client, message);
    }
}

// Every message to a client in m_client or m_pending passes here. A failure removes the socket,
// and for the seated client it runs the owner's callback before returning, so callers must not
// assume that the socket or the host is still there.
void LanGameHost::sendRawTo(QWebSocket* socket, const GameMessage& message) {
    const QString frame = QString::fromStdString(message.encode());
    const qint64 written = socket->sendTextMessage(frame);
    const bool stoppedReading = closeIfPeerStoppedReading(*socket, kLanHostTag);
    // An empty frame may write 0 bytes without having failed, so it is left out. A peer that
    // stopped reading is handled on its own and does not get the send error logged as well.
    const bool failed = !stoppedReading && written <= 0 && !frame.isEmpty();
    if (failed) {
        lanHostLog(std::string("Send error: ") +
                   (socket->isValid() ? "the socket took no bytes" : "the socket is closed"));
    }
    if (!stoppedReading && !failed) {
        return;
    }
    // Losing the seated client is reported to the owner; losing a waiting one is not, since the
    // owner was never told of it.
    if (socket == m_client) {
        QObject::disconnect(socket, nullptr, &m_clientContext, nullptr);
        handleClientDisconnect();
    } else {
        dropUnjoined(socket);
    }
}

void LanGameHost::forgetClient() {
    m_joined = false;
    // The seat is emptied before the socket is touched, so code that runs during the disconnect
    // already sees no client. m_clientName is left for handleClientDisconnect to log.
    if (QWebSocket* socket = std::exchange(m_client, nullptr)) {
        QObject::disconnect(socket, nullptr, &m_clientContext, nullptr);
        // This may run inside one of the socket's own signals: it goes on a later step.
        socket->deleteLater();
    }
}

// The seat is free by the time the owner hears of it, and the server keeps listening, so another
// client can join.
void LanGameHost::handleClientDisconnect() {
    forgetClient();
    // Taking the name out while reading it keeps it from being logged for a later client.
    if (const std::optional<std::string> name = std::exchange(m_clientName, std::nullopt)) {
        lanHostLog("Client \"" + printableForLog(*name) + "\" disconnected");
    }
    if (onClientDisconnected) {
        const auto callback = onClientDisconnected;
        callback();
    }
}

void LanGameHost::closeAllUnjoined() {
    // Copied because dropUnjoined shortens m_pending on each pass.
    std::vector<QWebSocket*> sockets;
    for (const UnjoinedSocket& pending : m_pending) {
        sockets.push_back(pending.socket);
    }
    for (QWebSocket* socket : sockets) {
        QObject::disconnect(socket, nullptr, &m_clientContext, nullptr);
        socket->close();
        dropUnjoined(socket);
    }
}

// Turns away the waiting sockets, gives the seated client a limited time to answer the close, then
// shuts the server. The owner asked for this, so onClientDisconnected is not called. The host may
// be destroyed during the wait.
QCoro::Task<void> LanGameHost::stopHosting() {
    const LifeGuard guard = m_life.guard();
    m_isHosting = false;
    closeAllUnjoined();
    m_joined = false;
    m_clientName.reset();
    if (QWebSocket* socket = std::exchange(m_client, nullptr)) {
        QObject::disconnect(socket, nullptr, &m_clientContext, nullptr);
        const QPointer<QWebSocket> held(socket);
        // A socket that is already unconnected would not emit disconnected again, and the wait
        // would run to its full limit.
        if (socket->state() != QAbstractSocket::UnconnectedState) {
            Completer<void> closed;
            // Kept in a member so that the destructor can end the wait.
            m_closeWait = closed;
            // Uses the socket itself as context, apart from the m_clientContext connections cut
            // above. This and the timer are in place before close(), so an immediate answer is not
            // missed.
            QObject::connect(socket, &QWebSocket::disconnected, socket, [closed]() mutable { closed.complete(); });
            std::unique_ptr<Timer> limit = m_timers.makeTimer(false, [closed]() mutable { closed.complete(); });
            limit->start(kLanHostCloseWaitMs);
            socket->close();
            co_await closed;
            // After the wait a dead guard means the members are gone; the locals belong to the
            // coroutine and are still valid.
            if (!guard.isAlive()) {
                co_return;
            }
            m_closeWait.reset();
            // The timer's own call may be what ended the wait, so it is not destroyed here.
            retireLater(std::move(limit));
        }
        // The QPointer is null if the socket was destroyed during the wait.
        if (held) {
            held->deleteLater();
        }
    }
    // Comes after the wait because accepted sockets are children of the server and would be
    // deleted with it. With m_server empty, port() gives the configured port again.
    if (m_server) {
        QObject::disconnect(m_server.get(), nullptr, &m_serverContext, nullptr);
        m_server->close();
        m_server.release()->deleteLater();
    }
    lanHostLog("Stopped hosting");
}

} // namespace zd
