/*
 * Drives the management log client against a fake WebSocket service running in the same thread and
 * event loop. The fake records frames, connections and close codes, and the tests read those
 * records together with the captured console lines. Nothing arrives unless the event loop runs, so
 * tests wait with spinUntil for a condition and use settle to show that something does not happen.
 * Tests about reconnect timing pass a manual clock, so a retry is due only when they advance it;
 * the others use short real delays. The last tests cover the command handler built on top of the
 * client and the process-wide client.
 */
#include "platform/log.h"
#include "services/management_log_client.h"
#include "support/hostile_json.h"
#include "support/manual_clock.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QWebSocket>
#include <QWebSocketServer>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace zd {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// A stand-in for the management service on loopback with an ephemeral port.
class FakeManagementService {
public:
    FakeManagementService() : m_server("fake management service", QWebSocketServer::NonSecureMode) {
        // A constructor cannot use the ASSERT macros, which return from the function, so a failed
        // listen is only recorded here.
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&m_server, &QWebSocketServer::newConnection, [this]() {
            // Takes every connection that is pending, so none is left waiting if several are
            // queued when the signal is handled.
            while (auto* socket = m_server.nextPendingConnection()) {
                ++connections;
                // Only the newest socket is kept; the previous one is deleted here. After a
                // reconnect, send and closeClient therefore act on the new link.
                m_socket.reset(socket);
                // Parsing into ordered_json keeps the keys in the order they were sent, which the
                // comparisons of dumped text rely on. Text that is not JSON would throw inside
                // this handler.
                QObject::connect(socket, &QWebSocket::textMessageReceived,
                                 [this](const QString& text) { frames.push_back(Json::parse(text.toStdString())); });
                QObject::connect(socket, &QWebSocket::disconnected,
                                 [this, socket]() { closeCodes.push_back(static_cast<int>(socket->closeCode())); });
            }
        });
    }

    int port() const { return m_server.serverPort(); }

    // The socket is null until the event loop has delivered the first connection, so a test has to
    // wait for a connection or a frame before it sends or closes.
    void send(const std::string& text) { m_socket->sendTextMessage(QString::fromStdString(text)); }
    void sendBinary(const std::string& bytes) { m_socket->sendBinaryMessage(QByteArray::fromStdString(bytes)); }
    void closeClient() { m_socket->close(); }

    std::vector<Json> framesOfType(const std::string& type) const {
        std::vector<Json> found;
        for (const auto& frame : frames) {
            // A frame without a type counts as having an empty one and is passed over. The matches
            // are returned as copies, so the result does not change when more frames arrive.
            if (frame.value("type", "") == type) {
                found.push_back(frame);
            }
        }
        return found;
    }

    std::vector<Json> frames;
    int connections = 0;
    // The close code the client closed each link with.
    std::vector<int> closeCodes;

private:
    // Declared before m_socket so that it is destroyed after it. The server is the parent of the
    // sockets it hands out and would otherwise delete the one that m_socket also owns.
    QWebSocketServer m_server;
    std::unique_ptr<QWebSocket> m_socket;
};

// The short default reconnect delay keeps real-time tests quick, and the long ping interval keeps
// pings out of tests that do not ask for them.
ManagementLogClient::Options optionsFor(int port, int reconnectDelayMs = 100, int pingIntervalMs = 30000) {
    ManagementLogClient::Options options;
    options.serviceId = "zerith_dromen_client";
    options.serviceName = "Zerith Dromen Client";
    options.managementHost = "127.0.0.1";
    options.managementPort = port;
    options.reconnectDelayMs = reconnectDelayMs;
    options.pingIntervalMs = pingIntervalMs;
    return options;
}

// Waits a little real time so stray frames would have arrived.
void settle(std::chrono::milliseconds time = 150ms) {
    QElapsedTimer clock;
    clock.start();
    // Spinning instead of sleeping keeps the event loop delivering frames and timers. The limit is
    // one second beyond the wanted time, so the clock condition normally ends the wait.
    test::spinUntil([&] { return clock.elapsed() >= time.count(); }, time + 1s);
}

TEST(ManagementLogClient, DefaultsAreTheLocalServiceAndItsTimers) {
    const ManagementLogClient::Options options;
    EXPECT_EQ(options.managementHost, "localhost");
    EXPECT_EQ(options.managementPort, 9000);
    EXPECT_EQ(options.reportedPort, 0);
    EXPECT_EQ(options.reconnectDelayMs, 5000);
    EXPECT_EQ(options.pingIntervalMs, 30000);
    EXPECT_EQ(ManagementLogClient(options).url(), "ws://localhost:9000");
}

TEST(ManagementLogClient, RegistersAcknowledgesAndForwardsLogs) {
    FakeManagementService service;
    ManagementLogClient client(optionsFor(service.port()));
    LogCapture capture;
    // Lines logged without a link are dropped, not kept for later; the count of log frames further
    // down depends on this.
    client.log("info", "before the link");
    test::runTask(client.connect());
    ASSERT_TRUE(client.isConnected());
    EXPECT_TRUE(capture.contains(
        "[ManagementLogClient] Connecting to ws://127.0.0.1:" + std::to_string(service.port()) + "..."));
    EXPECT_TRUE(capture.contains("[ManagementLogClient] ✓ Connected to Management GUI"));
    EXPECT_TRUE(capture.contains("[ManagementLogClient] Registration sent"));
    // The client counts as connected before the service has read anything, so the frame needs more
    // turns of the event loop to arrive.
    ASSERT_TRUE(test::spinUntil([&] { return !service.frames.empty(); }));

    const auto& registerFrame = service.frames.front();
    // Comparing the dumped text checks the order of the keys as well as their values.
    EXPECT_EQ(registerFrame.dump(), Json({{"type", "register"},
                                          {"service_id", "zerith_dromen_client"},
                                          {"service_name", "Zerith Dromen Client"},
                                          {"pid", QCoreApplication::applicationPid()},
                                          {"port", 0}})
                                        .dump());

    // Each acknowledgement is answered with a status, so two of them must give two status frames.
    service.send(R"({"type":"register_ack"})");
    service.send(R"({"type":"register_ack"})");
    ASSERT_TRUE(test::spinUntil([&] { return service.framesOfType("status").size() == 2; }));
    EXPECT_TRUE(capture.contains("[ManagementLogClient] ✓ Registration acknowledged"));
    const auto status = service.framesOfType("status").front();
    EXPECT_EQ(status.dump(), Json({{"type", "status"},
                                   {"service_id", "zerith_dromen_client"},
                                   {"status", "running"},
                                   {"pid", QCoreApplication::applicationPid()}})
                                 .dump());

    client.log("warning", "Map loading failed: x");
    ASSERT_TRUE(test::spinUntil([&] { return !service.framesOfType("log").empty(); }));
    const auto logs = service.framesOfType("log");
    ASSERT_EQ(logs.size(), 1u) << "the line logged before the link is dropped";
    const auto& logFrame = logs.front();
    std::vector<std::string> keys;
    for (const auto& item : logFrame.items()) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"type", "service_id", "level", "message", "timestamp"}));
    EXPECT_EQ(logFrame["level"], "warning");
    EXPECT_EQ(logFrame["message"], "Map loading failed: x");
    // The timestamp may have three or six fractional digits, and it carries no zone suffix.
    EXPECT_TRUE(std::regex_match(logFrame["timestamp"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.(\d{3}|\d{6}))")));
    test::runTask(client.disconnect());
}

TEST(ManagementLogClient, PingsWhileConnected) {
    FakeManagementService service;
    ManagementLogClient client(optionsFor(service.port(), 100, 40));
    test::runTask(client.connect());
    // Waiting for a second ping shows that the timer repeats and does not fire just once.
    ASSERT_TRUE(test::spinUntil([&] { return service.framesOfType("ping").size() >= 2; }));
    EXPECT_EQ(service.framesOfType("ping").front().dump(), R"({"type":"ping"})");
    test::runTask(client.disconnect());
    const auto pings = service.framesOfType("ping").size();
    // The default 150 ms span more than three ping intervals of 40 ms, so a timer still running
    // would show up.
    settle();
    EXPECT_EQ(service.framesOfType("ping").size(), pings) << "no pings after disconnect";
}

TEST(ManagementLogClient, IncomingFrames) {
    FakeManagementService service;
    ManagementLogClient client(optionsFor(service.port()));
    std::vector<std::string> commands;
    client.commandCallback = [&](const std::string& command) { commands.push_back(command); };
    test::runTask(client.connect());
    // connect() can finish on the client's side before the service has picked up its socket, and
    // sending needs that socket.
    ASSERT_TRUE(test::spinUntil([&] { return service.connections == 1; }));

    // Well-formed JSON nested 100000 arrays deep, far beyond the limit of 64 levels. It has to be
    // refused with a message, not exhaust the stack.
    const std::string deep = R"({"type":"command","command":)" + test::nestedArrays(100000) + "}";
    // The expected line is a prefix, because the text after "Failed to handle message: " may come
    // from the JSON library. A command frame without a command is ignored silently, whereas one
    // whose command has the wrong type is reported.
    const struct {
        std::string frame;
        const char* line; // nullptr: no line at all
    } cases[] = {
        {R"({"type":"pong"})", nullptr},
        {R"({"type":"command"})", nullptr},
        {R"({"type":"command","command":"hot_reload"})", "[ManagementLogClient] Received command: hot_reload"},
        {R"({"type":"mystery"})", "[ManagementLogClient] Unknown message type: mystery"},
        {R"({"other":1})", "[ManagementLogClient] Unknown message type: null"},
        {R"([1,2])", "[ManagementLogClient] Failed to handle message: "},
        {R"(not json)", "[ManagementLogClient] Failed to handle message: "},
        {R"({"type":7})", "[ManagementLogClient] Failed to handle message: "},
        {R"({"type":"command","command":5})", "[ManagementLogClient] Failed to handle message: "},
        {deep, "[ManagementLogClient] Failed to handle message: management message: JSON nests deeper than 64 levels"},
    };
    for (const auto& c : cases) {
        // A new capture for each case, so the line count below covers this case alone.
        LogCapture capture;
        service.send(c.frame);
        // A marker frame after each case shows that the case has surely been handled.
        service.send(R"({"type":"mystery_marker"})");
        ASSERT_TRUE(test::spinUntil([&] { return capture.contains("mystery_marker"); })) << c.frame;
        // The marker produces one line of its own, so two lines mean that the case printed one,
        // and one line means that it stayed silent.
        ASSERT_EQ(capture.lines().size(), c.line ? 2u : 1u) << c.frame;
        if (c.line) {
            // rfind with position 0 can match only at the start, which makes this a test for a
            // prefix.
            EXPECT_EQ(capture.lines().front().rfind(c.line, 0), 0u) << capture.lines().front();
        }
    }
    EXPECT_EQ(commands, std::vector<std::string>{"hot_reload"});

    LogCapture binaryCapture;
    // The same text sent as a text frame would be run as a command, so only the frame's kind can
    // be the reason it is ignored.
    service.sendBinary("{\"type\":\"command\",\"command\":\"stop\"}");
    service.send(R"({"type":"mystery_marker"})");
    ASSERT_TRUE(test::spinUntil([&] { return binaryCapture.contains("mystery_marker"); }));
    EXPECT_EQ(binaryCapture.lines().size(), 1u) << "a binary frame is ignored without a line";
    EXPECT_EQ(commands.size(), 1u);
    EXPECT_TRUE(client.isConnected()) << "bad frames leave the link up";
    test::runTask(client.disconnect());
}

// A text frame of exactly size bytes that the client reads as a message of the given type.
std::string frameOfSize(const std::string& type, std::size_t size) {
    const std::string head = R"({"type":")" + type + R"(","pad":")";
    const std::string tail = R"("})";
    // The size must be at least that of head and tail together, or the unsigned subtraction wraps
    // to a huge count. For the type "at_the_limit" the head has 30 bytes and the tail 2, so 32
    // bytes fewer than the size are padding.
    return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

TEST(ManagementLogClient, AnIncomingMessageOverOneMebibyteClosesTheLinkAsTooBig) {
    FakeManagementService service;
    test::ManualClock clock;
    // With the manual clock the retry cannot run until the test advances it, so the closed state
    // can be checked without a race.
    ManagementLogClient client(optionsFor(service.port(), 1000), clock);
    std::vector<std::string> commands;
    client.commandCallback = [&](const std::string& command) { commands.push_back(command); };
    test::runTask(client.connect());
    ASSERT_TRUE(test::spinUntil([&] { return service.connections == 1; }));

    // The limit itself is still taken.
    LogCapture capture;
    service.send(frameOfSize("at_the_limit", kMaxIncomingMessageBytes));
    ASSERT_TRUE(test::spinUntil([&] { return capture.contains("Unknown message type: at_the_limit"); }));
    EXPECT_TRUE(client.isConnected());

    // One size just over the limit and one of 20 MiB. The JSON around the padding adds a few bytes
    // more, so both frames are over.
    for (const std::size_t size : {static_cast<std::size_t>(kMaxIncomingMessageBytes) + 1, std::size_t{20} << 20}) {
        SCOPED_TRACE(size);
        // In the first round the link is already up. In the second this waits for the reconnect
        // started by the advance at the end of the first.
        ASSERT_TRUE(test::spinUntil([&] { return client.isConnected(); }, 5s));
        const auto linksBefore = service.closeCodes.size();
        // Without this, the closing line of the previous round would satisfy the wait below too
        // early.
        capture.clear();
        // A well-formed command, so if it got past the limit the callback would record it and the
        // check after the loop would fail.
        const std::string command = R"({"type":"command","command":")" + std::string(size, 'c') + R"("})";
        service.send(command);
        ASSERT_TRUE(test::spinUntil([&] { return service.closeCodes.size() == linksBefore + 1; }, 10s));
        EXPECT_EQ(service.closeCodes.back(), kCloseCodeMessageTooBig);
        // The service's close record and the client's log line come from separate events, so each
        // has its own wait.
        ASSERT_TRUE(test::spinUntil([&] { return capture.contains("WebSocket connection closed"); }));
        EXPECT_TRUE(capture.contains(
            "[ManagementLogClient] WebSocket closed with code 1009 (message too big): Received message is too big."))
            << "the lines: " << capture.lines().size();
        EXPECT_FALSE(capture.contains("Received command")) << "the message is neither handled nor printed";
        EXPECT_FALSE(client.isConnected());
        // Makes the 1000 ms retry due, which brings the link back for the next round or for the
        // final check.
        clock.advance(1000);
    }
    EXPECT_TRUE(commands.empty());
    // The link comes back for normal traffic.
    ASSERT_TRUE(test::spinUntil([&] { return client.isConnected() && service.connections == 3; }, 5s));
    test::runTask(client.disconnect());
}

TEST(ManagementLogClient, AStalledServiceCostsAFixedQueueAndTheLossIsReported) {
    FakeManagementService service;
    ManagementLogClient client(optionsFor(service.port()));
    test::runTask(client.connect());
    // Lets the registration leave first, so that it takes up no room when the stall begins.
    ASSERT_TRUE(test::spinUntil([&] { return !service.framesOfType("register").empty(); }));

    // No event-loop step runs while the lines are logged, so the link writes nothing out: to
    // the client the service has stopped reading.
    LogCapture capture;
    // The total has to exceed what the link and the queue can hold together, or nothing would be
    // dropped. Each line is longer than 400 bytes, so 5000 of them come to over two million bytes.
    const int total = 5000;
    const std::string padding(400, 'p');
    for (int i = 0; i < total; ++i) {
        client.log("info", std::to_string(i) + " " + padding);
    }
    EXPECT_TRUE(capture.contains("[ManagementLogClient] Outgoing queue full (1000 lines): dropping the oldest lines"));
    // The full line is compared, so the count covers this warning and nothing else. Thousands of
    // lines are dropped, but the warning appears once.
    EXPECT_EQ(std::count(capture.lines().begin(), capture.lines().end(),
                         "[ManagementLogClient] Outgoing queue full (1000 lines): dropping the oldest lines"),
              1)
        << "said once per stall";

    // The service reads again: everything still held arrives, in order.
    client.log("info", "after the stall");
    // Nothing else is sent after that line, so it is the last frame to arrive.
    ASSERT_TRUE(test::spinUntil(
        [&] {
            // Frames without a message, such as the registration, count as having an empty one and
            // do not end the wait.
            return !service.frames.empty() && service.frames.back().value("message", "").ends_with("after the stall");
        },
        30s));
    const auto logs = service.framesOfType("log");
    // The first line after a gap carries the number of lost lines in front of its own text. Group
    // 1 is that number and group 2 the line's own index.
    const std::regex note(R"(\((\d+) earlier log lines were dropped\) (\d+) p+)");
    int64_t dropped = 0;
    int expected = 0;
    // Leaves out the closing line, which has no index. Writing i + 1 < size instead of subtracting
    // from the size avoids wrapping if no log arrived.
    for (std::size_t i = 0; i + 1 < logs.size(); ++i) {
        const auto message = logs[i]["message"].get<std::string>();
        std::smatch match;
        if (std::regex_match(message, match, note)) {
            EXPECT_EQ(dropped, 0) << "one gap, reported once";
            dropped = std::stoll(match[1]);
            expected += static_cast<int>(dropped);
            EXPECT_EQ(std::stoi(match[2]), expected) << "the line right after the lost ones says how many";
        } else {
            EXPECT_EQ(message, std::to_string(expected) + " " + padding);
        }
        ++expected;
    }
    // Reaching the total means that each index was either received in order or counted as lost.
    EXPECT_EQ(expected, total);
    EXPECT_EQ(logs.back()["message"], "after the stall");
    // What was held: what the link took before it counted as full, plus the queue.
    const auto held = static_cast<int64_t>(logs.size()) - 1;
    EXPECT_GT(dropped, 0);
    EXPECT_EQ(held + dropped, total);
    // Each frame is longer than its padding, so dividing the byte limit by the padding gives at
    // least as many lines as the link can hold below it. The extra one stands for the line that
    // crosses the limit.
    EXPECT_LE(held, static_cast<int64_t>(ManagementLogClient::kMaxQueuedLines) +
                        ManagementLogClient::kMaxUnsentBytes / static_cast<int64_t>(padding.size()) + 1);
    test::runTask(client.disconnect());
}

TEST(ManagementLogClient, ReconnectsAfterTheServiceClosesTheLink) {
    FakeManagementService service;
    test::ManualClock clock;
    ManagementLogClient client(optionsFor(service.port(), 1000), clock);
    LogCapture capture;
    test::runTask(client.connect());
    ASSERT_TRUE(test::spinUntil([&] { return service.connections == 1; }));
    service.closeClient();
    // The client has to notice the close first, since the retry delay starts from there and
    // advancing the clock earlier would have no effect on it.
    ASSERT_TRUE(test::spinUntil([&] { return capture.contains("[ManagementLogClient] WebSocket connection closed"); }));
    EXPECT_FALSE(client.isConnected());
    clock.advance(1000);
    // No spin is needed before this check: a timer that is due runs within advance().
    EXPECT_TRUE(capture.contains("[ManagementLogClient] Attempting to reconnect..."));
    ASSERT_TRUE(test::spinUntil([&] { return service.connections == 2; }));
    ASSERT_TRUE(test::spinUntil([&] { return service.framesOfType("register").size() == 2; }));
    service.send(R"({"type":"register_ack"})");
    // The first link was never acknowledged, so the single status belongs to the second. It shows
    // that a new link goes through registration and acknowledgement again.
    ASSERT_TRUE(test::spinUntil([&] { return service.framesOfType("status").size() == 1; }));
    EXPECT_EQ(service.framesOfType("status").front()["status"], "running");
    test::runTask(client.disconnect());
}

TEST(ManagementLogClient, ReconnectWaitsTheFullDefaultDelay) {
    FakeManagementService service;
    test::ManualClock clock;
    auto options = optionsFor(service.port());
    // Undoes the short delay set by optionsFor, so the real default is what gets timed.
    options.reconnectDelayMs = ManagementLogClient::Options{}.reconnectDelayMs;
    ManagementLogClient client(options, clock);
    LogCapture capture;
    test::runTask(client.connect());
    ASSERT_TRUE(test::spinUntil([&] { return service.connections == 1; }));
    service.closeClient();
    ASSERT_TRUE(test::spinUntil([&] { return capture.contains("WebSocket connection closed"); }));
    // One millisecond short of the 5000 ms delay. The next advance by 1 lands exactly on it, which
    // pins the delay from both sides.
    clock.advance(4999);
    EXPECT_FALSE(capture.contains("Attempting to reconnect...")) << "no retry before 5 s";
    clock.advance(1);
    EXPECT_TRUE(capture.contains("[ManagementLogClient] Attempting to reconnect..."));
    ASSERT_TRUE(test::spinUntil([&] { return service.connections == 2 && client.isConnected(); }));
    test::runTask(client.disconnect());
    // disconnect() has to cancel the ping timer of the live link as well as any retry, so the
    // manual clock holds nothing afterwards.
    EXPECT_EQ(clock.pendingTimers(), 0) << "no retry or ping after disconnect";
}

TEST(ManagementLogClient, AbsentServiceRetriesInTheBackgroundUntilDisconnect) {
    int port = 0;
    {
        // The inner scope destroys the probe and closes its port before the client tries it, so
        // the connection is refused.
        FakeManagementService probe; // a port that was free a moment ago and is closed now
        port = probe.port();
    }
    ManagementLogClient client(optionsFor(port, 50));
    LogCapture capture;
    // A failed connection does not throw out of connect(). It is logged, and the retry goes on in
    // the background.
    test::runTask(client.connect());
    EXPECT_FALSE(client.isConnected());
    EXPECT_TRUE(capture.contains("[ManagementLogClient] Failed to connect: "));
    // With no link, both calls must return without an error, and the callers need not check the
    // connection first.
    client.log("info", "nobody listens");
    client.sendStatus("running");

    ASSERT_TRUE(test::spinUntil([&] { return capture.contains("[ManagementLogClient] Attempting to reconnect..."); }));
    test::runTask(client.disconnect());
    EXPECT_TRUE(capture.contains("[ManagementLogClient] Disconnected"));
    capture.clear();
    // Four times the 50 ms retry delay, so a retry that outlived disconnect() would have printed
    // its line by now.
    settle(200ms);
    EXPECT_FALSE(capture.contains("Attempting to reconnect")) << "a pending retry never runs after disconnect";
}

TEST(ManagementLogClient, DisconnectReportsStoppedAndEndsForGood) {
    FakeManagementService service;
    ManagementLogClient client(optionsFor(service.port(), 50));
    test::runTask(client.connect());
    test::runTask(client.disconnect());
    EXPECT_FALSE(client.isConnected());
    // With the wish to reconnect cleared, the closing of the link that follows does not start a
    // retry.
    EXPECT_FALSE(client.reconnectWanted());
    // The status is sent before the link closes, but it reaches the service only when the event
    // loop runs again.
    ASSERT_TRUE(test::spinUntil([&] { return service.framesOfType("status").size() == 1; }));
    EXPECT_EQ(service.framesOfType("status").front()["status"], "stopped");
    settle(200ms);
    EXPECT_EQ(service.connections, 1);
}

TEST(ManagementLogClient, OnlyTheLocalMachineIsContacted) {
    for (const char* host : {"localhost", "127.0.0.1", "127.3.4.5", "::1"}) {
        EXPECT_TRUE(isLoopbackHost(host)) << host;
    }
    for (const char* host : {"example.org", "10.0.0.1", "192.168.1.2", "", "0.0.0.0"}) {
        EXPECT_FALSE(isLoopbackHost(host)) << host;
    }
    auto options = optionsFor(9000, 50);
    options.managementHost = "192.168.1.2";
    ManagementLogClient client(options);
    int attempts = 0;
    // Takes the place of the real connection step, so an attempt is counted without any network
    // traffic.
    client.connector = [&](std::string) -> QCoro::Task<std::unique_ptr<WebSocketWrapper>> {
        ++attempts;
        throw std::runtime_error("must not be reached");
        // Never reached, but a co_return in the body is what makes the lambda a coroutine. Without
        // it, the lambda would be a plain function with no task to return.
        co_return std::unique_ptr<WebSocketWrapper>();
    };
    LogCapture capture;
    test::runTask(client.connect());
    settle(200ms);
    EXPECT_EQ(attempts, 0);
    EXPECT_TRUE(capture.contains("is not the local machine"));
    // A refused host is final. The retry used for an absent service must not start, because the
    // address would be just as wrong the next time.
    EXPECT_FALSE(capture.contains("Attempting to reconnect"));
}

TEST(ManagementLogClient, TimestampsHaveThreeOrSixFractionalDigits) {
    // The time falls on second 7 of its minute. Zone offsets in use at that time are whole
    // minutes, so the seconds can be fixed in the patterns while date, hour and minute depend on
    // the machine.
    const auto base = std::chrono::system_clock::from_time_t(1714571107);
    const auto millis = formatLocalTimestamp(base + 123ms);
    EXPECT_TRUE(std::regex_match(millis, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:07\.123)"))) << millis;
    // Three digits are written when the time is a whole number of milliseconds, otherwise six. A
    // whole second therefore ends in .000.
    const auto micros = formatLocalTimestamp(base + 123456us);
    EXPECT_TRUE(std::regex_match(micros, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:07\.123456)"))) << micros;
    const auto whole = formatLocalTimestamp(base);
    EXPECT_TRUE(std::regex_match(whole, std::regex(R"(.*T\d\d:\d\d:07\.000)"))) << whole;
}

TEST(ManagementCommandHandler, StopReportsTwiceDisconnectsAndExitsLater) {
    FakeManagementService service;
    ManagementLogClient client(optionsFor(service.port(), 50));
    int exits = 0;
    // The handler works on the same client that calls it, so it disconnects the link on which the
    // command arrived.
    client.commandCallback = makeManagementCommandHandler(client, [&] { ++exits; });
    LogCapture capture;
    test::runTask(client.connect());
    ASSERT_TRUE(test::spinUntil([&] { return service.connections == 1; }));
    service.send(R"({"type":"command","command":"stop"})");
    ASSERT_TRUE(test::spinUntil([&] { return capture.contains("[ManagementLogClient] Disconnected"); }));
    // The exit callback runs from a later timer, not within the handler, so the final frames have
    // time to leave before the program would end.
    EXPECT_EQ(exits, 0) << "the exit waits 100 ms";
    ASSERT_TRUE(test::spinUntil([&] { return exits == 1; }));
    EXPECT_TRUE(capture.contains("[GameClient] Received command from Management GUI: stop"));
    EXPECT_TRUE(capture.contains("[GameClient] Executing stop command..."));
    EXPECT_TRUE(capture.contains("[GameClient] Exiting gracefully..."));
    // One "stopped" comes from the handler and one from disconnect(), which reports it on its own
    // too.
    ASSERT_TRUE(test::spinUntil([&] { return service.framesOfType("status").size() == 2; }));
    for (const auto& status : service.framesOfType("status")) {
        EXPECT_EQ(status["status"], "stopped");
    }
    const auto logs = service.framesOfType("log");
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0]["message"], "Received command: stop");
    EXPECT_EQ(logs[1]["message"], "Shutting down via Management GUI command");
    // The wait is longer than the 50 ms reconnect delay and the 100 ms exit delay, so a reconnect
    // or a second exit would show.
    settle(200ms);
    EXPECT_EQ(service.connections, 1) << "no reconnect after stop";
    EXPECT_EQ(exits, 1);
}

TEST(ManagementCommandHandler, OtherCommandsOnlyLog) {
    FakeManagementService service;
    ManagementLogClient client(optionsFor(service.port(), 50));
    int exits = 0;
    // Called directly and not installed as the client's callback, so the capture holds just the
    // handler's own lines and not the client's line about a received command.
    const auto handler = makeManagementCommandHandler(client, [&] { ++exits; });
    test::runTask(client.connect());
    ASSERT_TRUE(test::spinUntil([&] { return service.connections == 1; }));

    // Commands are matched exactly, including case, so "STOP" is unknown and does not stop
    // anything. An unknown command is logged as received and has no other effect. "restart"
    // reports to the service but prints no second console line.
    const struct {
        const char* command;
        const char* consoleLine; // besides the received line; nullptr for none
        std::vector<std::string> logs;
    } cases[] = {
        {"hot_reload",
         "[GameClient] Hot reload triggered via Management GUI",
         {"Received command: hot_reload", "Hot reload triggered"}},
        {"hot_restart",
         "[GameClient] Hot restart requested via Management GUI",
         {"Received command: hot_restart", "Hot restart requested"}},
        {"restart", nullptr, {"Received command: restart", "Full restart requested via Management GUI"}},
        {"STOP", nullptr, {"Received command: STOP"}},
        {"rm -rf /", nullptr, {"Received command: rm -rf /"}},
    };
    for (const auto& c : cases) {
        // Removes the frames of the previous case, so the log count below starts from zero.
        service.frames.clear();
        LogCapture capture;
        handler(c.command);
        ASSERT_TRUE(test::spinUntil([&] { return service.framesOfType("log").size() == c.logs.size(); })) << c.command;
        std::vector<std::string> messages;
        for (const auto& frame : service.framesOfType("log")) {
            messages.push_back(frame["message"]);
        }
        EXPECT_EQ(messages, c.logs);
        ASSERT_EQ(capture.lines().size(), c.consoleLine ? 2u : 1u) << c.command;
        EXPECT_EQ(capture.lines()[0], std::string("[GameClient] Received command from Management GUI: ") + c.command);
        if (c.consoleLine) {
            EXPECT_EQ(capture.lines()[1], c.consoleLine);
        }
    }
    // Longer than the 100 ms that a stop waits before it exits, so a pending exit would have run.
    settle(200ms);
    EXPECT_EQ(exits, 0);
    EXPECT_TRUE(client.isConnected());
    EXPECT_TRUE(service.framesOfType("status").empty());
    test::runTask(client.disconnect());
}

TEST(ManagementLogClient, ProcessWideClientIsEmptyUntilSet) {
    // The client is shared by the whole process, so this holds only if no earlier test leaves one
    // set. For the same reason the test clears it again at the end.
    EXPECT_EQ(managementLogClient(), nullptr);
    managementLog("info", "dropped without a client");
    setManagementLogClient(std::make_unique<ManagementLogClient>(optionsFor(9000)));
    EXPECT_NE(managementLogClient(), nullptr);
    // The client exists but was never connected, so the line is dropped and no service is needed
    // on that port.
    managementLog("info", "dropped while not connected");
    setManagementLogClient(nullptr);
    EXPECT_EQ(managementLogClient(), nullptr);
}

} // namespace
} // namespace zd
