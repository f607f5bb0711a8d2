#include "services/management_log_client.h"
#include "services/plain_web_socket.h"
#include "support/test_support.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

using namespace std::chrono_literals;

// A server on loopback that answers every handshake with the given text, whatever was asked.
class RawAnswerServer {
public:
    explicit RawAnswerServer(QByteArray answer) : m_answer(std::move(answer)) {
        // Port 0 lets the system pick a free port, which url() reads back from the server, so no
        // fixed number can collide with another process.
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this]() {
            // One newConnection signal may stand for several waiting connections, so the queue is
            // drained until it gives null.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket]() {
                    socket->readAll();
                    // With no answer set the connection stays open and silent, so the client meets
                    // its time limit and not a closed socket.
                    if (!m_answer.isEmpty()) {
                        socket->write(m_answer);
                    }
                });
            }
        });
    }
    std::string url() const { return "ws://127.0.0.1:" + std::to_string(m_server.serverPort()) + "/"; }

private:
    // Declared before the server and so destroyed after it: the handlers of the server's sockets
    // read this member.
    QByteArray m_answer;
    QTcpServer m_server;
};

// Gives the text of the exception that a refused open throws. A link that does open is dropped on
// return, since callers compare only the message.
std::string openFailure(const std::string& url, int timeoutMs = 2000) {
    try {
        auto link = test::runTask(connectPlainWebSocket(url, 1024, timeoutMs));
        return "";
    } catch (const std::exception& error) {
        return error.what();
    }
}

TEST(PlainWebSocket, AHandshakeThatIsNotAWebSocketAnswerIsRefused) {
    const struct {
        const char* answer;
        const char* error;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", "the WebSocket handshake was refused: HTTP/1.1 200 OK"},
        {"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Accept: bm90IHRoZSBrZXk=\r\n\r\n",
         "the WebSocket handshake answer does not match the request"},
        {"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n\r\n",
         "the WebSocket handshake answer does not match the request"},
        // Nothing comes back at all: the open gives up at its time limit.
        {"", "the WebSocket handshake got no answer from "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        RawAnswerServer server(c.answer);
        // Searching backwards from index 0 can match only at index 0, so this is a "starts with"
        // test; the last case needs it because its message goes on after "from ". The second open
        // runs only when the expectation fails.
        EXPECT_EQ(openFailure(server.url(), 300).rfind(c.error, 0), 0u) << openFailure(server.url(), 300);
    }
    EXPECT_EQ(openFailure("wss://127.0.0.1:9/"), "not a ws:// link: wss://127.0.0.1:9/");
    EXPECT_EQ(openFailure("http://127.0.0.1:9/"), "not a ws:// link: http://127.0.0.1:9/");
}

// A Qt WebSocket server on loopback, one link at a time.
struct EchoService {
    EchoService() : server("plain web socket test", QWebSocketServer::NonSecureMode) {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server, &QWebSocketServer::newConnection, [this]() {
            while (QWebSocket* next = server.nextPendingConnection()) {
                // The Qt server gives up ownership of the sockets it hands out, so this pointer
                // has to delete them. A second connection destroys the first one's socket.
                socket.reset(next);
                QObject::connect(next, &QWebSocket::textMessageReceived,
                                 [this](const QString& text) { received.push_back(text.toStdString()); });
                QObject::connect(next, &QWebSocket::pong, [this](quint64, const QByteArray& payload) {
                    pongs.push_back(payload.toStdString());
                });
                // The code is read at the moment the link ends; until then the optional is unset,
                // which is what the tests wait on.
                QObject::connect(next, &QWebSocket::disconnected,
                                 [this, next]() { closeCode = static_cast<int>(next->closeCode()); });
            }
        });
    }
    std::string url() const { return "ws://127.0.0.1:" + std::to_string(server.serverPort()) + "/path?x=1"; }

    QWebSocketServer server;
    std::unique_ptr<QWebSocket> socket;
    std::vector<std::string> received;
    std::vector<std::string> pongs;
    std::optional<int> closeCode;
};

TEST(PlainWebSocket, CarriesFramesBothWaysAnswersPingsAndClosesCleanly) {
    EchoService service;
    auto link = test::runTask(connectPlainWebSocket(service.url(), 1 << 20, 2000));
    // The client's open can finish before the server's newConnection handler has run, so the
    // pointer must be awaited before it is used.
    ASSERT_TRUE(test::spinUntil([&] { return service.socket != nullptr; }));
    EXPECT_EQ(service.socket->requestUrl().path(), "/path");

    std::vector<WebSocketFrame> frames;
    bool done = false;
    std::string error;
    link->listen([&](const WebSocketFrame& frame) { frames.push_back(frame); }, [&] { done = true; },
                 [&](const std::string& e) { error = e; });

    // Short, 16-bit and 64-bit lengths, each way; the server splits the largest into several
    // frames, which arrive as one message.
    const std::vector<std::string> texts = {"hello", std::string(300, 'a'), std::string(70000, 'b'),
                                            std::string(600 * 1024, 'c')};
    // Nothing is awaited between sends, so both directions are busy together. A length of 5 fits
    // the first length field (up to 125), 300 needs 16 bits, and 70000 is past 65535 and needs 64.
    for (const auto& text : texts) {
        link->add(text);
        service.socket->sendTextMessage(QString::fromStdString(text));
    }
    service.socket->sendBinaryMessage(QByteArray("\x01\x02", 2));
    service.socket->ping("are you there");
    // Four texts and one binary message make five frames. The ping has to come back as a pong and
    // is not counted as a frame.
    ASSERT_TRUE(test::spinUntil([&] { return frames.size() == texts.size() + 1 && !service.pongs.empty(); }));
    ASSERT_TRUE(test::spinUntil([&] { return service.received.size() == texts.size(); }));
    EXPECT_EQ(service.received, texts);
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_TRUE(frames[i].isText);
        EXPECT_EQ(frames[i].data, texts[i]);
    }
    EXPECT_FALSE(frames.back().isText);
    EXPECT_EQ(frames.back().data, std::string("\x01\x02", 2));
    EXPECT_EQ(service.pongs, std::vector<std::string>{"are you there"});

    test::runTask(link->close());
    ASSERT_TRUE(test::spinUntil([&] { return service.closeCode.has_value(); }));
    EXPECT_EQ(*service.closeCode, 1000);
    EXPECT_TRUE(done);
    // An orderly close reaches the listener through the done callback alone, never through the
    // error callback.
    EXPECT_EQ(error, "");
    EXPECT_THROW(link->add("after the end"), std::runtime_error);
}

TEST(PlainWebSocket, FramesThatArriveBeforeAnyoneListensAreKept) {
    EchoService service;
    auto link = test::runTask(connectPlainWebSocket(service.url(), 1 << 20, 2000));
    ASSERT_TRUE(test::spinUntil([&] { return service.socket != nullptr; }));
    service.socket->sendTextMessage("early");
    service.socket->close(QWebSocketProtocol::CloseCodeGoingAway, "bye");
    // Let the frame and the end arrive while nobody listens.
    ASSERT_TRUE(test::spinUntil([&] { return service.closeCode.has_value(); }));
    // The condition is never true, so this is a plain 300 ms wait that keeps events running; its
    // false answer is expected and ignored.
    test::spinUntil([] { return false; }, 300ms);
    std::vector<std::string> texts;
    bool done = false;
    link->listen([&](const WebSocketFrame& frame) { texts.push_back(frame.data); }, [&] { done = true; },
                 [](const std::string&) {});
    // No waiting happens between listen() and this check, so the kept frame must be handed over
    // inside the listen() call.
    EXPECT_EQ(texts, std::vector<std::string>{"early"});
    EXPECT_TRUE(test::spinUntil([&] { return done; }));
    EXPECT_EQ(link->closeCode(), 1001);
    EXPECT_EQ(link->closeReason(), "bye");
}

} // namespace
} // namespace zd
