/*
 * Listens on a loopback port and handles each connection from its socket's signals, so nothing is
 * answered unless the event loop of the owning thread runs. Bytes gather in a per-connection
 * buffer until head and body are complete, then the request is recorded, the front reply is taken
 * from the queue and the connection is closed. Replies are used in the order they were pushed,
 * whatever path is asked for.
 */
#pragma once

// A loopback HTTP responder that answers each request with the next scripted reply, for
// replies the real service never sends. It records what it was sent.

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace zd::test {

class ScriptedHttpResponder {
public:
    struct Reply {
        int status = 200;
        std::string contentType = "application/json";
        QByteArray body;
    };
    struct Request {
        std::string method;
        std::string path;
        std::string head; // the request line and headers as sent
        QByteArray body;
    };

    // Requests larger than this are cut off and answered anyway (the responder stays bounded).
    static constexpr qsizetype kMaxRequestBytes = 256 * 1024;

    ScriptedHttpResponder() {
        // Port 0 lets the system pick a free port; baseUrl() reads the chosen one back.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                accept(socket);
        });
    }

    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(m_server.serverPort()); }
    void push(Reply reply) { m_replies.push_back(std::move(reply)); }
    void push(int status, QByteArray body, std::string contentType = "application/json") {
        m_replies.push_back({status, std::move(contentType), std::move(body)});
    }
    const std::vector<Request>& requests() const { return m_requests; }

private:
    void accept(QTcpSocket* socket) {
        // One request may arrive over several readyRead signals, so the buffer is shared with the
        // handler and outlives this call.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
            if (headEnd < 0 && buffer->size() < kMaxRequestBytes)
                return;
            const QByteArray head = buffer->left(headEnd < 0 ? buffer->size() : headEnd);
            qsizetype length = 0;
            for (const QByteArray& line : head.split('\n')) {
                // The name is matched in any letter case. The 15 skips "content-length:", and
                // trimming drops the "\r" left by splitting at "\n": "Content-Length: 42\r" gives
                // 42.
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
            const qsizetype bodyStart = headEnd < 0 ? buffer->size() : headEnd + 4;
            // With a head of 100 bytes and a length of 42, the body starts at 104 and the handler
            // waits for 146 bytes in all.
            if (buffer->size() - bodyStart < length && buffer->size() < kMaxRequestBytes)
                return;
            Request request;
            const QList<QByteArray> words = head.left(head.indexOf("\r\n")).split(' ');
            request.method = words.value(0).toStdString();
            request.path = words.value(1).toStdString();
            request.head = head.toStdString();
            request.body = buffer->mid(bodyStart, length);
            m_requests.push_back(std::move(request));
            buffer->clear();
            // An empty queue still answers, with a 500, so the client is not left waiting.
            Reply reply = m_replies.empty() ? Reply{500, "text/plain", "no scripted reply"} : m_replies.front();
            if (!m_replies.empty())
                m_replies.pop_front();
            QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\n";
            if (!reply.contentType.empty())
                out += "Content-Type: " + QByteArray::fromStdString(reply.contentType) + "\r\n";
            out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
            out += reply.body;
            socket->write(out);
            // Qt sends the pending bytes before it closes; the disconnected signal then deletes
            // the socket.
            socket->disconnectFromHost();
        });
    }

    QTcpServer m_server;
    std::deque<Reply> m_replies;
    std::vector<Request> m_requests;
};

} // namespace zd::test
