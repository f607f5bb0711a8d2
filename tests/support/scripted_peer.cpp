/*
 * Runs a real WebSocket server on the loopback address and turns its signals into the lists and
 * counters a test reads. listen opens the port, accept takes in each waiting socket and wires its
 * signals, and the wait functions spin the event loop until a count is reached. Nothing is
 * accepted or recorded unless that loop runs.
 */
#include "support/scripted_peer.h"

#include "support/test_support.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <chrono>

namespace zd::test {

ScriptedPeer::ScriptedPeer()
    : m_server(std::make_unique<QWebSocketServer>(QStringLiteral("scripted peer"), QWebSocketServer::NonSecureMode)) {
    QObject::connect(m_server.get(), &QWebSocketServer::newConnection, m_server.get(), [this]() { accept(); });
    listen();
}

ScriptedPeer::~ScriptedPeer() {
    for (QWebSocket* socket : m_sockets) {
        // Disconnected first, so that abort cannot call the disconnected handler, which would
        // erase from m_sockets while this loop walks it.
        QObject::disconnect(socket, nullptr, m_server.get(), nullptr);
        socket->abort();
        socket->deleteLater();
    }
    m_server->close();
}

std::string ScriptedPeer::url() const { return "ws://127.0.0.1:" + std::to_string(m_port); }

std::string ScriptedPeer::ownUrl() {
    const std::string path = "/peer-" + std::to_string(QCoreApplication::applicationPid());
    acceptOnlyPath(path);
    return url() + path;
}

void ScriptedPeer::listen() {
    // Loopback only: a test never listens on another address.
    if (m_server->listen(QHostAddress::LocalHost, static_cast<quint16>(m_port))) {
        // Kept so that a later listen asks for this port again instead of letting the system pick
        // another; a failed listen leaves the old value.
        m_port = m_server->serverPort();
    }
}

void ScriptedPeer::setRefusing(bool refusing) {
    if (refusing) {
        m_server->close();
    } else if (!m_server->isListening()) {
        listen();
    }
}

void ScriptedPeer::accept() {
    while (QWebSocket* socket = m_server->nextPendingConnection()) {
        const QString path = socket->requestUrl().path();
        if (!m_onlyPath.empty() && (path.isEmpty() ? std::string("/") : path.toStdString()) != m_onlyPath) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_connections;
        // One incoming message may hold at most 1024 * 1024 = 1048576 bytes.
        socket->setMaxAllowedIncomingMessageSize(1024 * 1024);
        m_sockets.push_back(socket);
        QObject::connect(socket, &QWebSocket::textMessageReceived, m_server.get(), [this, socket](const QString& text) {
            m_received.push_back(text.toStdString());
            if (m_echo) {
                socket->sendTextMessage(text);
            }
        });
        // The socket leaves the list before it is deleted, so sendText never picks a dead one, and
        // deleteLater lets the signal finish first.
        QObject::connect(socket, &QWebSocket::disconnected, m_server.get(), [this, socket]() {
            m_sockets.erase(std::remove(m_sockets.begin(), m_sockets.end(), socket), m_sockets.end());
            socket->deleteLater();
        });
    }
}

bool ScriptedPeer::sendText(const std::string& text) {
    if (m_sockets.empty()) {
        return false;
    }
    m_sockets.back()->sendTextMessage(QString::fromStdString(text));
    return true;
}

bool ScriptedPeer::sendBinary(const std::string& bytes) {
    if (m_sockets.empty()) {
        return false;
    }
    m_sockets.back()->sendBinaryMessage(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return true;
}

void ScriptedPeer::closeAll() {
    // A copy, because the disconnected handler erases from m_sockets and may run while the sockets
    // are closing.
    const std::vector<QWebSocket*> open = m_sockets;
    for (QWebSocket* socket : open) {
        socket->close();
    }
}

int ScriptedPeer::openConnections() const { return static_cast<int>(m_sockets.size()); }

bool ScriptedPeer::waitForConnections(int count, int limitMs) const {
    // Counts connections accepted so far, so one that has closed again still counts.
    return spinUntil([&]() { return m_connections >= count; }, std::chrono::milliseconds(limitMs));
}

bool ScriptedPeer::waitForReceived(std::size_t count, int limitMs) const {
    return spinUntil([&]() { return m_received.size() >= count; }, std::chrono::milliseconds(limitMs));
}

} // namespace zd::test
