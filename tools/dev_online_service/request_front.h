#pragma once

#include <QTcpServer>

#include <cstdint>
#include <optional>
#include <string>

class QTcpSocket;

namespace zd::dev_online {

// How a request's bytes arrive, followed head by head over one connection, so that a request that
// would pass the caps is refused before its body is read: a body above maxBody bytes (by its
// "Content-Length", or counted chunk by chunk when it has none), a head above kMaxHeadBytes, or
// framing that does not read.
class RequestFraming {
public:
    static constexpr int64_t kMaxHeadBytes = 16 * 1024;

    struct Refusal {
        int status = 0;
        std::string error;
    };

    explicit RequestFraming(int64_t maxBody) : m_maxBody(maxBody) {}
    // Follows the next bytes of the connection; the refusal once they break a rule (and then for good).
    std::optional<Refusal> feed(const char* data, int64_t size);

private:
    enum class State { head, body, chunkLine, chunkData, trailer, refused };
    std::optional<Refusal> endOfHead();
    std::optional<Refusal> endOfChunkLine();
    std::optional<Refusal> refuse(int status, const char* error);

    int64_t m_maxBody;
    State m_state = State::head;
    std::string m_line;
    int64_t m_left = 0;
    int64_t m_bodyBytes = 0;
};

// The API's listening socket. Qt HttpServer 6.4 reads a request's whole body before it routes it
// and gives no earlier hook, so every connection is watched here first: each readyRead reaches
// this front's slot before the server's (it is connected first), which peeks at the new bytes
// and, for a request that breaks the caps, answers it itself, drops what was read and closes the
// connection, so the server never reads the body.
class RequestFront : public QTcpServer {
public:
    explicit RequestFront(int64_t maxBody, QObject* parent = nullptr) : QTcpServer(parent), m_maxBody(maxBody) {}

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    int64_t m_maxBody;
};

} // namespace zd::dev_online
