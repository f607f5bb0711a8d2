#include "services/plain_web_socket.h"

#include "services/management_log_client.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <deque>
#include <stdexcept>

namespace zd {

namespace {

// How long close() waits for the socket to disconnect before it aborts the connection.
constexpr auto kCloseTimeout = std::chrono::seconds(2);
// A handshake answer longer than this is not a WebSocket server's.
constexpr int kMaxHandshakeBytes = 16 * 1024;
// Fixed by the WebSocket protocol: the server appends it to the request's key and hashes the two,
// and connectPlainWebSocket does the same to check the answer.
constexpr char kAcceptSuffix[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
constexpr char kTooBigReason[] = "Received message is too big.";
constexpr int kCloseCodeNormal = 1000;
constexpr int kCloseCodeProtocolError = 1002;

// The low four bits of a frame's first byte. The values with bit 0x08 set are the control frames,
// which readFrames tells apart by that bit.
enum Opcode : uint8_t { kContinuation = 0x0, kText = 0x1, kBinary = 0x2, kClose = 0x8, kPing = 0x9, kPong = 0xA };

// One frame from this client: always masked, as the protocol asks of a client.
QByteArray clientFrame(uint8_t opcode, const QByteArray& payload) {
    QByteArray frame;
    // 14 is the longest header: 2 fixed bytes, 8 of extended length and 4 of mask.
    frame.reserve(payload.size() + 14);
    frame.append(static_cast<char>(0x80 | opcode));
    const auto size = static_cast<uint64_t>(payload.size());
    // The length takes the shortest of three forms. A 200-byte text message starts 0x81, 0xFE
    // (mask bit and 126), 0x00, 0xC8, then the mask; a 5-byte one needs only 0x81, 0x85 before the
    // mask.
    if (size < 126) {
        frame.append(static_cast<char>(0x80 | size));
    } else if (size <= 0xFFFF) {
        frame.append(static_cast<char>(0x80 | 126));
        frame.append(static_cast<char>(size >> 8));
        frame.append(static_cast<char>(size & 0xFF));
    } else {
        frame.append(static_cast<char>(0x80 | 127));
        // Highest byte first, as the protocol sends all its numbers.
        for (int shift = 56; shift >= 0; shift -= 8) {
            frame.append(static_cast<char>((size >> shift) & 0xFF));
        }
    }
    // A new mask for each frame, drawn from the system's random source: the protocol wants masks
    // that cannot be foretold from earlier ones.
    const quint32 maskWord = QRandomGenerator::system()->generate();
    const char mask[4] = {static_cast<char>(maskWord >> 24), static_cast<char>(maskWord >> 16),
                          static_cast<char>(maskWord >> 8), static_cast<char>(maskWord)};
    frame.append(mask, 4);
    const qsizetype start = frame.size();
    frame.append(payload);
    for (qsizetype i = 0; i < payload.size(); ++i) {
        // Only the payload is masked. The header and the mask itself stay readable, so the index
        // counts from start and not from the front of the frame.
        frame[start + i] = static_cast<char>(frame[start + i] ^ mask[i % 4]);
    }
    return frame;
}

// The code goes first, high byte first: 1000 becomes 0x03 0xE8. The reason is cut at 123 bytes
// because a control frame holds at most 125 and the code takes two.
QByteArray closePayload(int code, const std::string& reason) {
    QByteArray payload;
    payload.append(static_cast<char>((code >> 8) & 0xFF));
    payload.append(static_cast<char>(code & 0xFF));
    payload.append(reason.data(), static_cast<qsizetype>(std::min<size_t>(reason.size(), 123)));
    return payload;
}

class PlainWebSocket : public WebSocketWrapper {
public:
    // Takes over a socket that is already connected. The socket is also the context of each
    // connection, so the handlers end with it, or earlier when the destructor disconnects it.
    PlainWebSocket(QTcpSocket* socket, int64_t maxMessageBytes) : m_socket(socket), m_maxMessageBytes(maxMessageBytes) {
        QObject::connect(m_socket, &QTcpSocket::readyRead, m_socket, [this]() { readFrames(); });
        QObject::connect(m_socket, &QTcpSocket::errorOccurred, m_socket, [this](QAbstractSocket::SocketError error) {
            // The other end closing the connection is the end of the link, not a fault.
            if (error != QAbstractSocket::RemoteHostClosedError) {
                fail(m_socket->errorString().toStdString());
            }
        });
        QObject::connect(m_socket, &QTcpSocket::disconnected, m_socket, [this]() { finish(); });
    }

    // Clearing the shared flag tells a readFrames or listen still on the call stack that its
    // members are gone. Disconnecting comes before the delayed delete, so no late socket signal
    // reaches a lambda that holds a dead this.
    ~PlainWebSocket() override {
        *m_alive = false;
        if (m_socket) {
            m_socket->disconnect();
            // The socket may be the sender of the signal being handled right now.
            m_socket->deleteLater();
        }
    }

    // Bytes that came after the handshake answer: the first frames.
    void takeEarlyBytes(const QByteArray& bytes) {
        // Read at once: these bytes have already left the socket, so no readyRead may follow to
        // announce them.
        m_buffer = bytes;
        readFrames();
    }

    // Sends the text as one unfragmented frame. The write is only queued in the socket;
    // bytesToWrite() tells how much still waits.
    void add(const std::string& text) override {
        if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState || m_closeSent) {
            throw std::runtime_error("WebSocket is not open");
        }
        m_socket->write(clientFrame(kText, QByteArray(text.data(), static_cast<qsizetype>(text.size()))));
    }

    // Sets the handlers and then replays, in order, what was held: first the early messages, then
    // the end. onDone or onError may therefore run before this returns, and so may the destructor.
    void listen(std::function<void(const WebSocketFrame&)> onMessage, std::function<void()> onDone,
                std::function<void(const std::string&)> onError) override {
        m_onMessage = std::move(onMessage);
        m_onDone = std::move(onDone);
        m_onError = std::move(onError);
        m_listening = true;
        // What came before anyone listened is handed on now, and so is an end that came then.
        const auto alive = m_alive;
        while (!m_early.empty()) {
            WebSocketFrame frame = std::move(m_early.front());
            m_early.pop_front();
            // Called through a copy, because a handler that destroys the wrapper would otherwise
            // destroy the function it is running in.
            auto handler = m_onMessage;
            handler(frame);
            if (!*alive) {
                return;
            }
        }
        if (m_endPending) {
            m_endPending = false;
            report();
        }
    }

    int64_t bytesToWrite() const override { return m_socket ? m_socket->bytesToWrite() : 0; }

    // The connection is made on the socket and the closure holds its own copy of the handler, so
    // nothing of this wrapper is read when bytes go out. A second call adds a handler and does not
    // replace the first.
    void setBytesWrittenHandler(std::function<void()> onWritten) override {
        QObject::connect(m_socket, &QTcpSocket::bytesWritten, m_socket, [onWritten](qint64) {
            auto handler = onWritten;
            handler();
        });
    }

    int closeCode() const override { return m_closeCode; }
    std::string closeReason() const override { return m_closeReason; }

    // Ends the link from this side and waits for the disconnect. After sendClose only the local
    // QPointer is used: disconnecting can run onDone, which may destroy this wrapper.
    QCoro::Task<void> close() override {
        QPointer<QTcpSocket> socket(m_socket);
        if (!socket || socket->state() == QAbstractSocket::UnconnectedState) {
            co_return;
        }
        sendClose(kCloseCodeNormal, "");
        // The socket may have disconnected inside sendClose. Waiting then would last the whole
        // timeout, as the signal has already been sent.
        if (socket && socket->state() != QAbstractSocket::UnconnectedState) {
            co_await qCoro(socket.data(), &QTcpSocket::disconnected, kCloseTimeout);
        }
        if (socket && socket->state() != QAbstractSocket::UnconnectedState) {
            socket->abort();
        }
    }

private:
    // Starts the closing handshake from this side: the other end answers and drops the
    // connection; it is dropped from here when the answer never comes.
    void sendClose(int code, const std::string& reason) {
        // One close frame per link: the first caller's code and reason stand, and later calls do
        // nothing.
        if (m_closeSent || !m_socket) {
            return;
        }
        m_closeSent = true;
        // Stored before the socket is told to disconnect, so that a handler run by the disconnect
        // already reads the final code and reason.
        m_closeCode = code;
        m_closeReason = reason;
        m_socket->write(clientFrame(kClose, closePayload(code, reason)));
        m_socket->flush();
        // Qt holds the connection open until the queued bytes are written, so the close frame
        // still goes out.
        m_socket->disconnectFromHost();
    }

    // Ends the link at once for a message over the limit or a frame the protocol forbids.
    void refuse(int code, const std::string& reason) {
        m_buffer.clear();
        m_message.clear();
        // Stops readFrames for good. What follows a refused frame cannot be trusted to start at a
        // frame boundary.
        m_refused = true;
        sendClose(code, reason);
    }

    // Takes whole frames off the front of m_buffer until too few bytes are left. An incomplete
    // frame stays in the buffer and is parsed again from its first byte on the next call. For 0x81
    // 0x05 "Hello" the header is 2 and the size 5, so nothing is taken before 7 bytes are there.
    void readFrames() {
        if (!m_socket || m_refused) {
            return;
        }
        m_buffer.append(m_socket->readAll());
        // A message handler may drop this link; nothing of it is touched after that.
        const auto alive = m_alive;
        while (!m_refused) {
            const auto available = static_cast<uint64_t>(m_buffer.size());
            if (available < 2) {
                return;
            }
            const auto* bytes = reinterpret_cast<const uint8_t*>(m_buffer.constData());
            const bool final = (bytes[0] & 0x80) != 0;
            const uint8_t opcode = bytes[0] & 0x0F;
            const bool masked = (bytes[1] & 0x80) != 0;
            // Seven bits of length: 0 to 125 is the size itself, while 126 and 127 say that it
            // follows in 2 or 8 bytes. With 126, the bytes 0x01 0x00 give 256.
            uint64_t size = bytes[1] & 0x7F;
            uint64_t header = 2;
            if (size == 126) {
                if (available < 4) {
                    return;
                }
                size = (uint64_t{bytes[2]} << 8) | bytes[3];
                header = 4;
            } else if (size == 127) {
                if (available < 10) {
                    return;
                }
                size = 0;
                for (int i = 0; i < 8; ++i) {
                    size = (size << 8) | bytes[2 + i];
                }
                header = 10;
            }
            // A server must not mask its frames, and the 0x70 bits belong to extensions, of which
            // the handshake asked for none.
            if (masked || (bytes[0] & 0x70) != 0) {
                refuse(kCloseCodeProtocolError, "Invalid frame.");
                return;
            }
            const bool control = (opcode & 0x08) != 0;
            // Control frames may arrive between the fragments of a message, so they must be short
            // and whole; they do not count towards the message limit below.
            if (control && (size > 125 || !final)) {
                refuse(kCloseCodeProtocolError, "Invalid control frame.");
                return;
            }
            // The limit is judged from the header, before the payload is held.
            if (!control &&
                (size > static_cast<uint64_t>(m_maxMessageBytes) ||
                 static_cast<uint64_t>(m_message.size()) + size > static_cast<uint64_t>(m_maxMessageBytes))) {
                // The frame's size is tested alone first, so that a huge value cannot wrap the sum
                // in the second test. With a limit of 1000 and 900 bytes gathered, a 200-byte
                // continuation is refused at 1100.
                refuse(kCloseCodeMessageTooBig, kTooBigReason);
                return;
            }
            if (available < header + size) {
                return;
            }
            // Copied out before the buffer is cut; the bytes pointer is stale from the removal on.
            const QByteArray payload = m_buffer.mid(static_cast<qsizetype>(header), static_cast<qsizetype>(size));
            m_buffer.remove(0, static_cast<qsizetype>(header + size));
            // The flag is read after the frame is handled and before the loop looks at m_refused,
            // which is a member and gone if the handler destroyed the wrapper.
            if (!handleFrame(final, opcode, payload) || !*alive) {
                return;
            }
        }
    }

    // False when the link ends with this frame.
    bool handleFrame(bool final, uint8_t opcode, const QByteArray& payload) {
        switch (opcode) {
        case kPing:
            // A pong returns the ping's own payload. After the close frame nothing more may be
            // sent, so the ping is then left unanswered.
            if (!m_closeSent) {
                const QByteArray pong = clientFrame(kPong, payload);
                m_socket->write(pong);
            }
            return true;
        case kPong:
            return true;
        case kClose:
            // If this side closed first, this frame is the answer to it and needs no reply.
            // Otherwise the other end's code and reason are sent back, and closeCode() and
            // closeReason() report them.
            if (!m_closeSent) {
                int code = kCloseCodeNormal;
                std::string reason;
                if (payload.size() >= 2) {
                    // The casts keep a byte above 0x7F from turning negative where char is signed.
                    // 0x03 0xE8 gives 1000.
                    code = (static_cast<uint8_t>(payload[0]) << 8) | static_cast<uint8_t>(payload[1]);
                    reason = payload.mid(2).toStdString();
                }
                sendClose(code, reason);
            }
            return false;
        case kText:
        case kBinary:
            // While a message is open only continuation frames may carry data, so a new text or
            // binary frame breaks the protocol.
            if (m_inMessage) {
                refuse(kCloseCodeProtocolError, "Invalid frame.");
                return false;
            }
            m_inMessage = true;
            // Kept from the first frame, since continuation frames do not repeat the type.
            m_messageIsText = opcode == kText;
            m_message = payload;
            break;
        case kContinuation:
            if (!m_inMessage) {
                refuse(kCloseCodeProtocolError, "Invalid frame.");
                return false;
            }
            m_message.append(payload);
            break;
        default:
            refuse(kCloseCodeProtocolError, "Invalid frame.");
            return false;
        }
        if (final) {
            // The message state is cleared before delivery, because nothing may be touched once
            // the handler has run.
            m_inMessage = false;
            WebSocketFrame frame{m_messageIsText, m_message.toStdString()};
            m_message.clear();
            // The last thing done with this frame: the handler may drop the link.
            deliver(std::move(frame));
        }
        return true;
    }

    void deliver(WebSocketFrame frame) {
        // Once the end has been reported no message follows it.
        if (m_ended) {
            return;
        }
        if (!m_listening) {
            m_early.push_back(std::move(frame));
            return;
        }
        // A local copy: the handler may drop this wrapper and with it the closure.
        auto handler = m_onMessage;
        handler(frame);
    }

    // fail and finish share m_ended, so the listener hears of one end only. A socket error is
    // followed by disconnected, and finish then finds the end already told.
    void fail(const std::string& error) {
        if (m_ended) {
            return;
        }
        m_ended = true;
        // Must not be empty: report() tells a fault from a normal end by whether m_error holds
        // text.
        m_error = error.empty() ? "WebSocket error" : error;
        if (m_listening) {
            auto handler = m_onError;
            handler(m_error);
        } else {
            m_endPending = true;
        }
    }

    void finish() {
        if (m_ended) {
            return;
        }
        m_ended = true;
        if (m_listening) {
            auto handler = m_onDone;
            handler();
        } else {
            m_endPending = true;
        }
    }

    // The end that came before anyone listened.
    void report() {
        if (!m_error.empty()) {
            auto handler = m_onError;
            handler(m_error);
        } else {
            auto handler = m_onDone;
            handler();
        }
    }

    // Owned by this object, though held by a plain pointer; the destructor hands it to
    // deleteLater.
    QTcpSocket* m_socket;
    // False once the link is gone, for the code that called a handler.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    int64_t m_maxMessageBytes;
    // Bytes received but not yet cut into frames; it starts at a frame boundary.
    QByteArray m_buffer;
    // The payloads so far of the message being put together; its size counts towards the limit.
    QByteArray m_message;
    bool m_inMessage = false;
    bool m_messageIsText = true;
    bool m_closeSent = false;
    bool m_refused = false;
    bool m_listening = false;
    bool m_ended = false;
    // The link ended before listen() was called; m_error tells which kind of end it was.
    bool m_endPending = false;
    std::string m_error;
    // Set once, by sendClose, to this side's own code or the one the other end sent.
    int m_closeCode = kCloseCodeNormal;
    std::string m_closeReason;
    // Whole messages that came before listen(), oldest first.
    std::deque<WebSocketFrame> m_early;
    std::function<void(const WebSocketFrame&)> m_onMessage;
    std::function<void()> m_onDone;
    std::function<void(const std::string&)> m_onError;
};

// Waits until the socket has news (data, a change of state, an error) or ms have passed.
QCoro::Task<void> nextSocketEvent(QTcpSocket* socket, int ms) {
    // Also the context of the three connections below, so they vanish with it when this returns
    // and repeated calls leave nothing behind on the socket.
    QTimer wake;
    wake.setSingleShot(true);
    // Restarts the timer at zero instead of resuming directly, so the waiting coroutine goes on
    // from the event loop and not from inside the socket's signal.
    const auto poke = [&wake]() { wake.start(0); };
    QObject::connect(socket, &QTcpSocket::readyRead, &wake, poke);
    QObject::connect(socket, &QTcpSocket::stateChanged, &wake, poke);
    QObject::connect(socket, &QTcpSocket::errorOccurred, &wake, poke);
    wake.start(ms);
    co_await &wake;
}

// The value of the named header in a handshake answer (names compare without case).
std::string headerValue(const QList<QByteArray>& lines, const QByteArray& name) {
    for (const auto& line : lines) {
        // Lines without a name before a colon are skipped, the status line among them. Trimming
        // also drops the carriage return left by splitting at line feeds.
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
            return line.mid(colon + 1).trimmed().toStdString();
        }
    }
    return {};
}

} // namespace

// Takes url by value, because a coroutine may outlive the caller's string. Failures are thrown to
// whoever awaits the task.
QCoro::Task<std::unique_ptr<WebSocketWrapper>> connectPlainWebSocket(std::string url, int64_t maxMessageBytes,
                                                                     int timeoutMs) {
    const QUrl parsed(QString::fromStdString(url));
    if (!parsed.isValid() || parsed.scheme() != QLatin1String("ws") || parsed.host().isEmpty()) {
        throw std::runtime_error("not a ws:// link: " + url);
    }
    QElapsedTimer clock;
    clock.start();
    // One budget for connecting and handshake together: with 5000 ms allowed and 1200 spent
    // connecting, 3800 are left. It is held at 0, so a late call does not start a timer with a
    // negative time.
    const auto remaining = [&]() { return std::max<int>(0, timeoutMs - static_cast<int>(clock.elapsed())); };

    auto* socket = new QTcpSocket();
    // Owned from here on, so that every way out releases it.
    std::unique_ptr<QTcpSocket, void (*)(QTcpSocket*)> owned(socket, [](QTcpSocket* s) { s->deleteLater(); });
    socket->connectToHost(parsed.host(), static_cast<quint16>(parsed.port(80)));
    while (socket->state() != QAbstractSocket::ConnectedState) {
        // connectToHost has already left the unconnected state, so being back in it means the
        // attempt failed.
        if (socket->state() == QAbstractSocket::UnconnectedState || remaining() == 0) {
            const std::string error = socket->errorString().toStdString();
            throw std::runtime_error(error.empty() ? "could not open " + url : error);
        }
        co_await nextSocketEvent(socket, remaining());
    }

    // Sixteen random bytes, as the protocol asks; their base64 form is the key the server has to
    // answer.
    QByteArray nonce(16, '\0');
    for (auto& byte : nonce) {
        byte = static_cast<char>(QRandomGenerator::system()->bounded(256));
    }
    const QByteArray key = nonce.toBase64();
    QString path = parsed.path(QUrl::FullyEncoded);
    if (path.isEmpty()) {
        path = QStringLiteral("/");
    }
    if (parsed.hasQuery()) {
        path += QLatin1Char('?') + parsed.query(QUrl::FullyEncoded);
    }
    // QUrl gives an IPv6 host without brackets, but the Host header needs them to set the address
    // apart from the port: "::1" becomes "[::1]".
    const QString host =
        parsed.host().contains(QLatin1Char(':')) ? QLatin1Char('[') + parsed.host() + QLatin1Char(']') : parsed.host();
    QByteArray request;
    request += "GET " + path.toUtf8() + " HTTP/1.1\r\n";
    request += "Host: " + host.toUtf8() + ":" + QByteArray::number(parsed.port(80)) + "\r\n";
    request += "Upgrade: websocket\r\nConnection: Upgrade\r\n";
    request += "Sec-WebSocket-Key: " + key + "\r\nSec-WebSocket-Version: 13\r\n\r\n";
    socket->write(request);

    QByteArray answer;
    qsizetype end = -1;
    // The answer ends at the first empty line. The size test runs only while that is not found, so
    // a peer that sends on without one is cut off.
    while ((end = answer.indexOf("\r\n\r\n")) < 0) {
        if (answer.size() > kMaxHandshakeBytes) {
            throw std::runtime_error("the WebSocket handshake answer is too long");
        }
        // Bytes are looked for before the state, so an answer from a server that has already
        // closed is still read.
        if (socket->bytesAvailable() == 0) {
            if (socket->state() != QAbstractSocket::ConnectedState) {
                throw std::runtime_error("the link closed during the WebSocket handshake with " + url);
            }
            if (remaining() == 0) {
                throw std::runtime_error("the WebSocket handshake got no answer from " + url);
            }
            co_await nextSocketEvent(socket, remaining());
            continue;
        }
        answer.append(socket->readAll());
    }
    const QList<QByteArray> lines = answer.left(end).split('\n');
    // "HTTP/1.1 101 Switching Protocols" splits into the version, the code and the words; only 101
    // means that the server changed protocol.
    const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
    if (status.size() < 2 || !status[0].startsWith("HTTP/1.1") || status[1] != "101") {
        throw std::runtime_error("the WebSocket handshake was refused: " + lines.value(0).trimmed().toStdString());
    }
    // The server proves that it read this request by returning the base64 SHA-1 of the key and the
    // suffix.
    const QByteArray expected = QCryptographicHash::hash(key + kAcceptSuffix, QCryptographicHash::Sha1).toBase64();
    if (headerValue(lines, "Sec-WebSocket-Accept") != expected.toStdString()) {
        throw std::runtime_error("the WebSocket handshake answer does not match the request");
    }

    // The wrapper takes over the socket here; until now owned released it on each throw.
    auto link = std::make_unique<PlainWebSocket>(owned.release(), maxMessageBytes);
    // Skips the four bytes of the empty line. Nobody listens yet, so messages found here wait in
    // m_early.
    link->takeEarlyBytes(answer.mid(end + 4));
    co_return link;
}

} // namespace zd
