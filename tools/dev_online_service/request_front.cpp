/*
 * Follows the HTTP framing of each connection and refuses malformed or oversized requests before
 * the HTTP server reads them. A read is peeked at and fed to the connection's own RequestFraming,
 * which moves from head to body or chunks and back to the next head. While nothing is wrong, the
 * bytes stay in the socket for the server. After a refusal the front answers by itself, drops
 * further input and closes the connection after a delay or a byte limit.
 */
#include "request_front.h"

#include "platform/log.h"

#include <QTcpSocket>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>

namespace zd::dev_online {

namespace {

constexpr int64_t kMaxChunkLineBytes = 256;
// After a refusal the connection stays open this long, or until this much more has come, and what
// comes is dropped unread: closing a socket with unread bytes sends a reset, which can make the
// client lose the refusal it was sent.
constexpr int kLingerMs = 2000;
constexpr int64_t kLingerBytes = 1024 * 1024;

// Drops what the socket has read: the server's slot finds nothing, and nothing is kept for it.
int64_t dropRead(QTcpSocket& socket) {
    // Inside a transaction the socket keeps bytes that were already read so they can be rolled
    // back; committing lets them go.
    if (socket.isTransactionStarted())
        socket.commitTransaction();
    const int64_t dropped = socket.bytesAvailable();
    socket.skip(dropped);
    return dropped;
}

std::string lowered(std::string text) {
    // The unsigned char parameter matters: std::tolower is undefined for the negative values a
    // plain char can hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string trimmed(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return {};
    // Cannot miss, since a character other than space or tab was found above.
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

const char* reasonPhrase(int status) {
    switch (status) {
    case 413:
        return "Payload Too Large";
    case 431:
        return "Request Header Fields Too Large";
    default:
        return "Bad Request";
    }
}

} // namespace

// The state is final: later bytes of this connection are not parsed as a new request.
std::optional<RequestFraming::Refusal> RequestFraming::refuse(int status, const char* error) {
    m_state = State::refused;
    m_line.clear();
    return Refusal{status, error};
}

// Takes the stream in pieces of any size, since the state, the partial line and the bytes left
// carry over between calls. One piece may also hold several requests, and the loop goes on until
// all of it is used.
std::optional<RequestFraming::Refusal> RequestFraming::feed(const char* data, int64_t size) {
    int64_t at = 0;
    while (at < size) {
        switch (m_state) {
        case State::refused:
            return Refusal{400, "Malformed request"};
        case State::head:
        case State::chunkLine:
        case State::trailer: {
            const char* end = std::find(data + at, data + size, '\n');
            const int64_t taken = end - (data + at);
            m_line.append(data + at, size_t(taken));
            at += taken;
            // m_line gathers a whole head, so its cap counts all header fields together, whereas a
            // chunk line is measured alone.
            const int64_t cap = m_state == State::chunkLine ? kMaxChunkLineBytes : kMaxHeadBytes;
            // Tested before the line feed has been found, so a line that never ends is refused too
            // instead of growing without limit.
            if (int64_t(m_line.size()) > cap) {
                return m_state == State::chunkLine ? refuse(400, "Malformed request")
                                                   : refuse(431, "Request too large");
            }
            // No line feed yet: the part stays in m_line and the next call continues it. The break
            // leaves the switch, and the loop ends because at has reached size.
            if (end == data + size)
                break;
            // The line feed itself.
            m_line.push_back('\n');
            ++at;
            if (m_state == State::chunkLine) {
                if (auto refusal = endOfChunkLine())
                    return refusal;
            } else if (m_line.ends_with("\r\n\r\n") || m_line == "\r\n" || m_line == "\n" || m_line.ends_with("\n\n")) {
                // The empty line after the trailer ends the chunked request, and the next byte
                // starts a new head.
                if (m_state == State::trailer) {
                    m_line.clear();
                    m_state = State::head;
                } else if (auto refusal = endOfHead()) {
                    return refusal;
                }
            } else if (m_state == State::trailer) {
                // A trailer field: only the empty line ends the trailer.
                m_line.clear();
            }
            break;
        }
        case State::body:
        case State::chunkData: {
            // Body bytes are counted, not stored: with 10 left and 4 arriving, 6 remain for the
            // next call. Anything past the end is left to the next state.
            const int64_t taken = std::min(m_left, size - at);
            m_left -= taken;
            at += taken;
            if (m_left == 0)
                m_state = m_state == State::body ? State::head : State::chunkLine;
            break;
        }
        }
    }
    return std::nullopt;
}

std::optional<RequestFraming::Refusal> RequestFraming::endOfHead() {
    // Blank lines before a request line are allowed and skipped.
    if (m_line == "\r\n" || m_line == "\n") {
        m_line.clear();
        return std::nullopt;
    }
    std::optional<int64_t> length;
    bool chunked = false;
    bool otherCoding = false;
    // Skips the request line; only the header fields decide the framing.
    std::size_t start = m_line.find('\n') + 1;
    while (start < m_line.size()) {
        // Finds a line feed each time, because a head is handed over only once it ends with one.
        std::size_t end = m_line.find('\n', start);
        std::string field = m_line.substr(start, end - start);
        start = end + 1;
        if (!field.empty() && field.back() == '\r')
            field.pop_back();
        const auto colon = field.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string name = lowered(trimmed(field.substr(0, colon)));
        const std::string value = trimmed(field.substr(colon + 1));
        if (name == "content-length") {
            int64_t parsed = 0;
            const auto [rest, problem] = std::from_chars(value.data(), value.data() + value.size(), parsed);
            // Digits beyond int64_t mean a body that is too large, hence 413, while an empty value
            // is malformed.
            if (value.empty() || problem == std::errc::result_out_of_range)
                return refuse(value.empty() ? 400 : 413, value.empty() ? "Malformed request" : "Request too large");
            // The whole value must be a number, so "12abc" is refused. A repeated field is
            // accepted only with the same value: 5 and 5 pass, 5 and 6 do not.
            if (problem != std::errc() || rest != value.data() + value.size() || parsed < 0 ||
                (length && *length != parsed))
                return refuse(400, "Malformed request");
            length = parsed;
        } else if (name == "transfer-encoding") {
            // "gzip, chunked" still ends in chunks and can be followed; "gzip" alone gives no
            // length to count by.
            if (lowered(value).ends_with("chunked"))
                chunked = true;
            else
                otherCoding = true;
        }
    }
    m_line.clear();
    // Both framings at once, or a coding that cannot be followed, is how requests are smuggled.
    if (otherCoding || (chunked && length))
        return refuse(400, "Malformed request");
    m_bodyBytes = 0;
    // With no length, or a length of 0, none of the branches changes the state, and the next byte
    // belongs to a new head.
    if (chunked) {
        m_state = State::chunkLine;
    } else if (length && *length > m_maxBody) {
        return refuse(413, "Request too large");
    } else if (length && *length > 0) {
        m_left = *length;
        m_state = State::body;
    }
    return std::nullopt;
}

std::optional<RequestFraming::Refusal> RequestFraming::endOfChunkLine() {
    std::string line = m_line;
    m_line.clear();
    // Cuts off chunk extensions and the line break: "1a;x=1" becomes "1a", which is read as
    // hexadecimal 26.
    line = trimmed(line.substr(0, line.find_first_of(";\r\n")));
    int64_t size = 0;
    const auto [rest, problem] = std::from_chars(line.data(), line.data() + line.size(), size, 16);
    if (problem == std::errc::result_out_of_range)
        return refuse(413, "Request too large");
    if (line.empty() || problem != std::errc() || rest != line.data() + line.size() || size < 0)
        return refuse(400, "Malformed request");
    // The zero chunk ends the data; only trailer fields and an empty line may follow.
    if (size == 0) {
        m_state = State::trailer;
        return std::nullopt;
    }
    // Added up over all chunks, so many small ones cannot exceed the body limit together.
    m_bodyBytes += size;
    if (m_bodyBytes > m_maxBody)
        return refuse(413, "Request too large");
    // The chunk and the line break after it.
    m_left = size + 2;
    m_state = State::chunkData;
    return std::nullopt;
}

void RequestFront::incomingConnection(qintptr descriptor) {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    auto framing = std::make_shared<RequestFraming>(m_maxBody);
    // -1 until a refusal, then the bytes dropped since.
    auto dropped = std::make_shared<int64_t>(-1);
    // Connected before the HTTP server's own slot, so it sees each read first.
    connect(socket, &QTcpSocket::readyRead, socket, [socket, framing, dropped] {
        // The first drop lifts the count from -1 to 0 or more, so every later read takes this
        // branch as well.
        if (*dropped >= 0 || socket->state() != QAbstractSocket::ConnectedState) {
            *dropped = std::max<int64_t>(*dropped, 0) + dropRead(*socket);
            if (*dropped > kLingerBytes && socket->state() == QAbstractSocket::ConnectedState)
                socket->disconnectFromHost();
            return;
        }
        // Peeking leaves the bytes in place for the HTTP server's slot, which runs next.
        const QByteArray fresh = socket->peek(socket->bytesAvailable());
        const auto refusal = framing->feed(fresh.constData(), fresh.size());
        if (!refusal)
            return;
        logTagged("DevOnline",
                  "Request from " + socket->peerAddress().toString().toStdString() + " refused: " + refusal->error);
        *dropped = dropRead(*socket);
        const std::string body = nlohmann::ordered_json{{"error", refusal->error}}.dump();
        const std::string head =
            "HTTP/1.1 " + std::to_string(refusal->status) + " " + reasonPhrase(refusal->status) +
            "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\nConnection: close\r\n\r\n";
        socket->write(QByteArray::fromStdString(head + body));
        // The socket is the timer's context, so the call is dropped if the socket is destroyed
        // first.
        QTimer::singleShot(kLingerMs, socket, [socket] {
            if (socket->state() == QAbstractSocket::ConnectedState)
                socket->disconnectFromHost();
        });
    });
    // Handed over only after the connect above, because Qt calls slots in the order they were
    // connected.
    addPendingConnection(socket);
}

} // namespace zd::dev_online
