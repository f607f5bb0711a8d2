/*
 * Runs the client's connection against a scripted peer over real local sockets, but on a manual
 * clock. Reconnect pauses, pings and the opening timeout come due only when a test advances that
 * clock, while socket events need the Qt event loop, so tests spin it until a condition holds or a
 * time limit ends the wait. The state table builds each scenario from small steps, run in order on
 * a new peer and connection. Later tests mostly start from an open pair and look at frames, pings,
 * callbacks and logging. Heard records what the owner's callbacks receive.
 */
#include "game/network/game_connection.h"

#include "game/network/game_message.h"
#include "platform/log.h"
#include "support/loopback_port.h"
#include "support/manual_clock.h"
#include "support/scripted_peer.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace peer_connection_test {

using test::ManualClock;
using test::ScriptedPeer;

// Limits each wait on the sockets. It is separate from the manual clock, so advancing that clock
// does not use it up.
constexpr auto kLimit = std::chrono::seconds(5);

// What the owner of a connection hears.
struct Heard {
    std::vector<std::string> messages;
    std::vector<std::string> disconnects;
    std::vector<std::string> errors;

    // The callbacks capture this, so the object must stay where it is once attached. Messages are
    // stored encoded again, which lets a test compare them with the JSON text the peer sent.
    void attach(GameConnection& connection) {
        connection.onMessage = [this](const GameMessage& message) { messages.push_back(message.encode()); };
        connection.onDisconnected = [this](const std::string& reason) { disconnects.push_back(reason); };
        connection.onError = [this](const std::string& error) { errors.push_back(error); };
    }
};

// Lets the steps already posted run: sockets given up, timers retired.
void drainEvents() {
    // Takes several rounds, because handling one event can post another. Deferred deletions are
    // sent explicitly, since processEvents does not carry them out when no event loop is running.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Whether the lines hold the wanted ones in this order (others may lie between).
bool inOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
    // Index of the wanted line still being looked for; it moves on only at a match. Looking for A,
    // B in X, A, Y, B ends at 2, which is a match, while B, A ends at 1. An empty wanted list
    // matches any log.
    std::size_t next = 0;
    for (const std::string& line : lines) {
        if (next < wanted.size() && line == wanted[next]) {
            ++next;
        }
    }
    return next == wanted.size();
}

std::size_t countOf(const std::vector<std::string>& lines, const std::string& wanted) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), wanted));
}

// One run of the state table: a peer, a connection on a manual clock, what the owner heard.
struct PeerRun {
    // Members are destroyed in reverse, so the connection goes before the clock it was built on
    // and before the peer it talks to.
    ScriptedPeer peer;
    ManualClock clock;
    GameConnection connection{clock};
    Heard heard;
    LogCapture log;

    PeerRun() { heard.attach(connection); }
};

using Step = std::function<void(PeerRun&)>;

// This function and those after it only build a step. Nothing happens until the table's loop calls
// it with a run, so rows can be written down before any peer exists.
Step refuse() {
    return [](PeerRun& run) { run.peer.setRefusing(true); };
}
Step acceptAgain() {
    return [](PeerRun& run) { run.peer.setRefusing(false); };
}
// Waits for the result of the first attempt only. With reconnects on and the port refusing,
// connect yields false while the reconnects are still to come, which is why rows pair
// autoReconnect true with opened false.
Step connectExpecting(bool autoReconnect, bool opened) {
    // Captures by value, since the arguments are gone by the time the step runs.
    return [=](PeerRun& run) {
        EXPECT_EQ(test::runTask(run.connection.connect(run.peer.ownUrl(), autoReconnect), kLimit), opened);
    };
}
// Moves the clock past a pause, then waits for the attempt it starts to end.
Step reconnectAfter(int ms, bool opens) {
    return [=](PeerRun& run) {
        // Errors of earlier attempts are still in the list, so a failing attempt is recognised by
        // the count growing past this number. The count is taken before the clock moves, because
        // the attempt starts there.
        const std::size_t errors = run.heard.errors.size();
        run.clock.advance(ms);
        EXPECT_TRUE(test::spinUntil(
            [&] {
                return opens ? run.connection.state() == ConnectionState::connected : run.heard.errors.size() > errors;
            },
            kLimit))
            << "the reconnect after " << ms << " ms";
    };
}
Step peerCloses() {
    return [](PeerRun& run) {
        run.peer.closeAll();
        // The client learns of the close through a socket event, so the step waits for it. It
        // checks only that the state has left connected, because the next one is disconnected or
        // reconnecting depending on autoReconnect.
        EXPECT_TRUE(test::spinUntil([&] { return run.connection.state() != ConnectionState::connected; }, kLimit));
    };
}
Step disconnectNow() {
    return [](PeerRun& run) { run.connection.disconnect(); };
}
Step sendAction() {
    return [](PeerRun& run) { run.connection.send(GameActionMessage::endPhase()); };
}
// Lets anything still scheduled come due. The rows pass 20000 ms, more than all five pauses
// together: 500 + 1000 + 2000 + 4000 + 8000 = 15500. Whatever would wrongly reconnect later has
// its chance before the row is checked.
Step idle(int ms) {
    return [=](PeerRun& run) {
        run.clock.advance(ms);
        drainEvents();
    };
}

// The expected lists are compared with different strictness. Errors must agree in number and
// order, each by its start; disconnect reasons must be equal; log lines need only appear in this
// order, with others allowed between. connections counts those the peer took over the whole run,
// including closed ones.
struct StateCase {
    const char* name;
    std::vector<Step> steps;
    ConnectionState finalState;
    std::vector<std::string> errorPrefixes;
    std::vector<std::string> disconnects;
    std::vector<std::string> lines;
    int connections;
};

std::vector<std::string> reconnectLines(int from, int to) {
    std::vector<std::string> lines;
    for (int attempt = from; attempt <= to; ++attempt) {
        // The pause doubles with each attempt: 500 << (attempt - 1) gives 500, 1000, 2000, 4000
        // and 8000 ms for attempts 1 to 5. Both ends of the range are included.
        lines.push_back("[GameConnection] Reconnecting in " + std::to_string(500 << (attempt - 1)) + "ms (attempt " +
                        std::to_string(attempt) + "/5)");
    }
    return lines;
}

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Errors are compared by this start; the reason after it is left open.
const std::string kFailed = "Connection failed: ";

TEST(GameConnection, FollowsTheStateTable) {
    std::vector<std::string> allReconnects = reconnectLines(1, 5);
    allReconnects.push_back("[GameConnection] Max reconnect attempts reached");
    // A first attempt and five reconnects make six failures, and giving up adds a seventh error. A
    // success resets the count: after one on the third reconnect, the next loss waits 500 ms as
    // attempt 1 again. Failed attempts reach the owner as errors, and the loss of an open
    // connection as a disconnect. The owner's own disconnect() is reported as neither and cancels
    // a pause that is running.
    const std::vector<StateCase> cases = {
        {"a refused attempt without reconnects",
         {refuse(), connectExpecting(false, false), idle(20000)},
         ConnectionState::disconnected,
         {kFailed},
         {},
         {"[GameConnection] Connection failed: Connection refused"},
         0},
        {"a lost connection without reconnects",
         {connectExpecting(false, true), peerCloses(), idle(20000)},
         ConnectionState::disconnected,
         {},
         {"Connection closed"},
         {"[GameConnection] Stream closed"},
         1},
        {"a port that refuses every reconnect",
         {refuse(), connectExpecting(true, false), reconnectAfter(500, false), reconnectAfter(1000, false),
          reconnectAfter(2000, false), reconnectAfter(4000, false), reconnectAfter(8000, false), idle(20000)},
         ConnectionState::disconnected,
         {kFailed, kFailed, kFailed, kFailed, kFailed, kFailed, "Max reconnect attempts reached"},
         {},
         allReconnects,
         0},
        {"a success on the third reconnect counts from the start when lost again",
         {refuse(), connectExpecting(true, false), reconnectAfter(500, false), reconnectAfter(1000, false),
          acceptAgain(), reconnectAfter(2000, true), peerCloses()},
         ConnectionState::reconnecting,
         {kFailed, kFailed, kFailed},
         {"Connection closed"},
         concat(reconnectLines(1, 3), {"[GameConnection] Connected to ", "[GameConnection] Stream closed",
                                       "[GameConnection] Reconnecting in 500ms (attempt 1/5)"}),
         1},
        {"a send while reconnecting is dropped",
         {connectExpecting(true, true), refuse(), peerCloses(), sendAction()},
         ConnectionState::reconnecting,
         {},
         {"Connection closed"},
         {"[GameConnection] Reconnecting in 500ms (attempt 1/5)",
          "[GameConnection] Cannot send: not connected (state=ConnectionState.reconnecting, channel=false)"},
         1},
        {"a disconnect during a pause opens nothing later",
         {refuse(), connectExpecting(true, false), reconnectAfter(500, false), reconnectAfter(1000, false),
          acceptAgain(), disconnectNow(), idle(20000)},
         ConnectionState::disconnected,
         {kFailed, kFailed, kFailed},
         {},
         {"[GameConnection] Reconnecting in 2000ms (attempt 3/5)", "[GameConnection] Disconnected"},
         0},
        {"a disconnect calls no callback",
         {connectExpecting(false, true), disconnectNow(), idle(20000)},
         ConnectionState::disconnected,
         {},
         {},
         {"[GameConnection] Disconnected"},
         1},
    };

    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a new run, so clock time, log lines and connection counts start from zero.
        PeerRun run;
        for (const Step& step : c.steps) {
            step(run);
        }
        EXPECT_EQ(run.connection.state(), c.finalState);
        // Must stop here on a mismatch, because the loop below indexes both lists by the same
        // number. It ends the whole test, so later rows do not run.
        ASSERT_EQ(run.heard.errors.size(), c.errorPrefixes.size());
        for (std::size_t i = 0; i < c.errorPrefixes.size(); ++i) {
            // rfind with position 0 can match only at the very start, so this is a prefix check.
            EXPECT_EQ(run.heard.errors[i].rfind(c.errorPrefixes[i], 0), 0u) << run.heard.errors[i];
        }
        EXPECT_EQ(run.heard.disconnects, c.disconnects);
        std::vector<std::string> lines;
        for (const std::string& line : run.log.lines()) {
            // "Connected to" lines carry the peer's port; they are matched up to it.
            lines.push_back(line.rfind("[GameConnection] Connected to ", 0) == 0 ? "[GameConnection] Connected to "
                                                                                 : line);
        }
        EXPECT_TRUE(inOrder(lines, c.lines)) << ::testing::PrintToString(run.log.lines());
        EXPECT_EQ(run.peer.connectionCount(), c.connections);
        // inOrder lets extra lines pass, so the giving-up line is counted on its own: exactly once
        // in the row whose last error is that same text, and not at all in the others.
        EXPECT_EQ(countOf(lines, "[GameConnection] Max reconnect attempts reached"),
                  c.finalState == ConnectionState::disconnected && !c.errorPrefixes.empty() &&
                          c.errorPrefixes.back() == "Max reconnect attempts reached"
                      ? 1u
                      : 0u);
    }
}

TEST(GameConnection, ConnectWhileConnectingYieldsFalseAndWhileConnectedTrue) {
    ScriptedPeer peer;
    ManualClock clock;
    GameConnection connection(clock);
    LogCapture log;

    std::optional<bool> first;
    std::exception_ptr error;
    bool finished = false;
    // Starts the first connect without waiting for it, so that the connecting state can be seen.
    // Its result, error and end are written to the three locals above, which therefore have to
    // outlive the task.
    auto running = test::detail::capture(connection.connect(peer.ownUrl()), &first, &error, &finished);
    EXPECT_EQ(connection.state(), ConnectionState::connecting);
    // A call during the attempt yields false, since nothing is open yet, and leaves that attempt
    // alone. Once the attempt has succeeded the same call yields true. Both log the same line,
    // hence the count of 2 below.
    EXPECT_FALSE(test::runTask(connection.connect(peer.ownUrl()), kLimit));
    ASSERT_TRUE(test::spinUntil([&] { return finished; }, kLimit));
    EXPECT_EQ(first, true);
    EXPECT_TRUE(test::runTask(connection.connect(peer.ownUrl()), kLimit));
    EXPECT_EQ(countOf(log.lines(), "[GameConnection] Already connected or connecting"), 2u);
    EXPECT_TRUE(peer.waitForConnections(1));
    // Gives a surplus connection the chance to show up before the final count.
    drainEvents();
    EXPECT_EQ(peer.connectionCount(), 1);
}

// A peer handed out by its own url hears only the client that dials that url: another program's
// client on the same port, asking for another path, is closed at once and leaves no trace.
TEST(GameConnection, ThePeersOwnUrlIsTheOnlyOneItHears) {
    ScriptedPeer peer;
    const std::string own = peer.ownUrl();
    ASSERT_EQ(own.rfind(peer.url() + "/", 0), 0u) << own;
    // The near misses show that the path must match in full: the bare url with and without a
    // slash, another path, one below the own path, and the own path without its last character.
    for (const std::string& stray :
         {peer.url(), peer.url() + "/", peer.url() + "/elsewhere", own + "/deeper", own.substr(0, own.size() - 1)}) {
        SCOPED_TRACE(stray);
        QWebSocket other;
        bool closed = false;
        // Sends as soon as it is connected, so there is a message the peer could wrongly record.
        QObject::connect(&other, &QWebSocket::connected, [&other] { other.sendTextMessage("{\"type\":\"ping\"}"); });
        QObject::connect(&other, &QWebSocket::disconnected, [&closed] { closed = true; });
        other.open(QUrl(QString::fromStdString(stray)));
        ASSERT_TRUE(test::spinUntil([&] { return closed; }, kLimit)) << "the stray client is closed";
        drainEvents();
        EXPECT_EQ(peer.connectionCount(), 0);
        EXPECT_EQ(peer.openConnections(), 0);
        EXPECT_TRUE(peer.received().empty());
        EXPECT_FALSE(peer.sendText("{}")) << "nothing is sent to it";
    }
    // The same peer still takes its own client after five strays, so turning them away does not
    // use it up.
    ManualClock clock;
    GameConnection connection(clock);
    ASSERT_TRUE(test::runTask(connection.connect(own), kLimit));
    EXPECT_TRUE(peer.waitForConnections(1));
    connection.send(GameActionMessage::endPhase());
    EXPECT_TRUE(peer.waitForReceived(1)) << "what the own client sends is recorded";
    EXPECT_EQ(peer.connectionCount(), 1);
}

TEST(GameConnection, AnAddressThatNeverAnswersTimesOut) {
    // Takes the connection and says nothing: the handshake never completes.
    QTcpServer silent;
    // Port 0 lets the system pick a free port, which serverPort() gives back below.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    ManualClock clock;
    GameConnection connection(clock);
    Heard heard;
    heard.attach(connection);

    std::optional<bool> opened;
    std::exception_ptr error;
    bool finished = false;
    auto running = test::detail::capture(connection.connect("ws://127.0.0.1:" + std::to_string(silent.serverPort())),
                                         &opened, &error, &finished);
    // The clock must not move before the TCP connection has arrived. Only then does the timeout
    // fall into the unfinished handshake and not into the dialling.
    ASSERT_TRUE(test::spinUntil([&] { return silent.hasPendingConnections(); }, kLimit));
    clock.advance(GameConnection::kOpenTimeoutMs);
    ASSERT_TRUE(test::spinUntil([&] { return finished; }, kLimit));
    // A timeout ends like a refused attempt: connect yields false, the owner hears one error, and
    // the state returns to disconnected because no reconnect was asked for.
    EXPECT_EQ(opened, false);
    EXPECT_EQ(heard.errors, std::vector<std::string>{"Connection failed: Connection timed out"});
    EXPECT_EQ(connection.state(), ConnectionState::disconnected);
}

TEST(GameConnection, AnAddressThatIsNoWebSocketFailsAtOnce) {
    ManualClock clock;
    // Covers a scheme that is not WebSocket, a text that is no address, and a WebSocket scheme
    // without a host. The clock never moves in this test, so the failure cannot come from the
    // timeout.
    for (const std::string url : {"http://127.0.0.1:1", "not an address", "ws://"}) {
        GameConnection connection(clock);
        Heard heard;
        heard.attach(connection);
        EXPECT_FALSE(test::runTask(connection.connect(url), kLimit)) << url;
        ASSERT_EQ(heard.errors.size(), 1u);
        EXPECT_EQ(heard.errors[0].rfind("Connection failed: Invalid address: ", 0), 0u);
        EXPECT_EQ(connection.state(), ConnectionState::disconnected);
    }
}

// A connected pair: the peer and a connection to it on a manual clock.
struct Connected {
    ScriptedPeer peer;
    ManualClock clock;
    // Held by pointer so that a test can destroy the connection inside a callback while the peer
    // and the clock live on.
    std::unique_ptr<GameConnection> connection = std::make_unique<GameConnection>(clock);
    Heard heard;

    // The client can be done before the peer has noted the connection, so the peer's side is
    // awaited too; sending right after construction relies on that. The checks are EXPECT because
    // ASSERT expands to a return statement that a constructor does not allow.
    Connected() {
        heard.attach(*connection);
        EXPECT_TRUE(test::runTask(connection->connect(peer.ownUrl()), kLimit));
        EXPECT_TRUE(peer.waitForConnections(1));
        EXPECT_TRUE(test::spinUntil([&] { return peer.openConnections() == 1; }, kLimit));
    }
};

// Tests compare this with the message after decoding and encoding, so it must be written exactly
// as the encoder writes it, key order and spacing included.
constexpr const char* kMarker = R"({"type":"opponent_drew","hand_size":3})";

TEST(GameConnection, ReadsEachFrameOrLogsAndDropsIt) {
    // delivered lists what the owner gets before the marker. line is a piece of text expected in
    // the log, and an empty one means that nothing is looked for.
    struct FrameCase {
        const char* name;
        std::string text;
        bool binary;
        std::vector<std::string> delivered;
        std::string line;
    };
    // Long enough that the logged error has to be cut, which the row recognises by the dots before
    // the closing bracket.
    const std::string longType(300, 'x');
    // An unreadable frame costs only itself: it is logged and dropped, and the connection stays
    // open. Type names are case sensitive, a winner of 1.0 does not pass as a whole number, and a
    // line break is logged as a backslash and n. A pong is valid even with an extra key, but it is
    // neither handed to the owner nor logged as received. The 40 chars in the first row are the
    // length of its JSON text.
    const std::vector<FrameCase> cases = {
        {"a message",
         R"({"type":"card_drawn","card_id":"unit_1"})",
         false,
         {R"({"type":"card_drawn","card_id":"unit_1"})"},
         "[GameConnection] Received message type=card_drawn, 40 chars"},
        {"a pong with an extra key", R"({"type":"pong","x":1})", false, {}, ""},
        {"a text that is no JSON", "hello", false, {}, "[GameConnection] Error parsing message: "},
        {"a binary frame", "abc", true, {}, "[GameConnection] Error parsing message: binary frame (raw: 3 bytes)"},
        {"a type in the wrong case",
         R"({"type":"Ping"})",
         false,
         {},
         R"([GameConnection] Error parsing message: Unknown message type: Ping (raw: {"type":"Ping"}))"},
        {"a decimal winner",
         R"({"type":"game_over","winner":1.0,"reason":"x"})",
         false,
         {},
         "[GameConnection] Error parsing message: "},
        {"an array", "[1,2]", false, {}, "[GameConnection] Error parsing message: "},
        {"a text with a line break", "bad\ninput", false, {}, "(raw: bad\\ninput)"},
        {"a very long type", R"({"type":")" + longType + R"("})", false, {}, "...)"},
    };

    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        Connected pair;
        // Created after the pair is open, so the lines of connecting are not among those checked.
        LogCapture log;
        if (c.binary) {
            ASSERT_TRUE(pair.peer.sendBinary(c.text));
        } else {
            ASSERT_TRUE(pair.peer.sendText(c.text));
        }
        // The marker comes after the frame on the same socket: once it is in, the frame was read.
        ASSERT_TRUE(pair.peer.sendText(kMarker));
        ASSERT_TRUE(test::spinUntil(
            [&] { return !pair.heard.messages.empty() && pair.heard.messages.back() == kMarker; }, kLimit));
        std::vector<std::string> delivered = c.delivered;
        // The marker reaches the owner too, so it closes the expected list; the exact comparison
        // then also catches a message that should have been dropped.
        delivered.push_back(kMarker);
        EXPECT_EQ(pair.heard.messages, delivered);
        EXPECT_EQ(pair.connection->state(), ConnectionState::connected);
        EXPECT_TRUE(pair.heard.disconnects.empty());
        if (!c.line.empty()) {
            EXPECT_TRUE(log.contains(c.line)) << ::testing::PrintToString(log.lines());
        }
        for (const std::string& line : log.lines()) {
            // Nothing the peer sent can break a log line or run past a bounded length.
            EXPECT_EQ(line.find('\n'), std::string::npos);
            EXPECT_LT(line.size(), 700u);
            EXPECT_EQ(line.find("Received message type=pong"), std::string::npos);
        }
    }
}

TEST(GameConnection, AnswersAPingWithAPongAndKeepsItFromTheOwner) {
    Connected pair;
    LogCapture log;
    ASSERT_TRUE(pair.peer.sendText(R"({"type":"ping"})"));
    ASSERT_TRUE(pair.peer.waitForReceived(1));
    EXPECT_EQ(pair.peer.received(), std::vector<std::string>{R"({"type":"pong"})"});
    EXPECT_TRUE(pair.heard.messages.empty());
    // 15 is the length of {"type":"pong"}, the whole text of the reply.
    EXPECT_TRUE(log.contains("[GameConnection] Sending pong: 15 chars"));
    EXPECT_FALSE(log.contains("Received message"));
}

TEST(GameConnection, AnOversizedMessageClosesTheConnection) {
    Connected pair;
    LogCapture log;
    // The id alone has 65 * 1024 = 66560 characters, which makes the frame too large to be taken.
    // Unlike an unreadable frame, this ends the connection: the owner hears an ordinary close and
    // no message.
    ASSERT_TRUE(pair.peer.sendText(R"({"type":"card_drawn","card_id":")" + std::string(65 * 1024, 'a') + R"("})"));
    ASSERT_TRUE(test::spinUntil([&] { return !pair.heard.disconnects.empty(); }, kLimit));
    EXPECT_EQ(pair.heard.disconnects, std::vector<std::string>{"Connection closed"});
    EXPECT_TRUE(pair.heard.messages.empty());
    EXPECT_EQ(pair.connection->state(), ConnectionState::disconnected);
}

TEST(GameConnection, PingsEveryFifteenSecondsOnlyWhileConnected) {
    Connected pair;
    for (int tick = 0; tick < 3; ++tick) {
        pair.clock.advance(GameConnection::kPingIntervalMs);
    }
    ASSERT_TRUE(pair.peer.waitForReceived(3));
    // Lets a surplus ping arrive before the list is compared with exactly three.
    drainEvents();
    EXPECT_EQ(pair.peer.received(), std::vector<std::string>(3, R"({"type":"ping"})"));

    // Lost, with every reconnect refused: no ping goes out while it is reconnecting.
    pair.connection->disconnect();
    pair.peer.setRefusing(true);
    LogCapture log;
    // The refused first attempt yields false while the state is already reconnecting. The
    // disconnect above is needed because connect on an open connection yields true without
    // dialling.
    EXPECT_TRUE(test::runTask(pair.connection->connect(pair.peer.ownUrl(), true), kLimit) == false);
    EXPECT_EQ(pair.connection->state(), ConnectionState::reconnecting);
    // Three ping intervals also cover the first pause of 500 ms, so the first reconnect runs and
    // is refused. That is why the log reaches attempt 2/5 below.
    pair.clock.advance(GameConnection::kPingIntervalMs * 3);
    drainEvents();
    EXPECT_EQ(pair.peer.received().size(), 3u);
    EXPECT_FALSE(log.contains("Sending ping"));
    // This line would mean that a ping was tried and dropped by send. Its absence shows that
    // pinging itself has stopped.
    EXPECT_FALSE(log.contains("Cannot send"));
    EXPECT_TRUE(log.contains("[GameConnection] Reconnecting in 1000ms (attempt 2/5)"));
}

TEST(GameConnection, AnErrorInTheOwnersCallbackIsLoggedAndTheConnectionStays) {
    Connected pair;
    LogCapture log;
    // Whatever the owner's callback throws is caught and logged in the same form as a parse error,
    // with the raw message behind it. The line break in the text must come out as a backslash and
    // n, so the entry stays on one line.
    pair.connection->onMessage = [](const GameMessage&) { throw std::runtime_error("the router broke\nhere"); };
    ASSERT_TRUE(pair.peer.sendText(kMarker));
    ASSERT_TRUE(test::spinUntil([&] { return log.contains("the router broke"); }, kLimit));
    EXPECT_TRUE(log.contains(std::string("[GameConnection] Error parsing message: the router broke\\nhere (raw: ") +
                             kMarker + ")"));
    EXPECT_EQ(pair.connection->state(), ConnectionState::connected);
}

TEST(GameConnection, WarnsWhenNoOneTakesTheMessages) {
    Connected pair;
    LogCapture log;
    // Clears the callback that the pair has attached. Calling an empty std::function would throw,
    // so the connection has to check for it; the log then names the type of the dropped message.
    pair.connection->onMessage = nullptr;
    ASSERT_TRUE(pair.peer.sendText(kMarker));
    ASSERT_TRUE(test::spinUntil(
        [&] { return log.contains("[GameConnection] WARNING: onMessage is null! Dropping opponent_drew"); }, kLimit));
}

TEST(GameConnection, CanBeDestroyedFromInsideItsCallbacks) {
    {
        Connected pair;
        // The first marker destroys the connection while its own callback is running, so the
        // second may arrive when the object is gone. The lambda uses nothing after the reset.
        // Moving the clock by a ping interval afterwards gives a leftover timer the chance to
        // fire.
        pair.connection->onMessage = [&](const GameMessage&) { pair.connection.reset(); };
        ASSERT_TRUE(pair.peer.sendText(kMarker));
        ASSERT_TRUE(pair.peer.sendText(kMarker));
        ASSERT_TRUE(test::spinUntil([&] { return pair.connection == nullptr; }, kLimit));
        pair.clock.advance(GameConnection::kPingIntervalMs);
        drainEvents();
    }
    {
        Connected pair;
        // The pair was opened without reconnects, so it is closed and connected again with them
        // on. Otherwise the loss below would schedule nothing, and the case would show nothing.
        pair.connection->disconnect();
        EXPECT_TRUE(test::runTask(pair.connection->connect(pair.peer.ownUrl(), true), kLimit));
        pair.connection->onDisconnected = [&](const std::string&) { pair.connection.reset(); };
        pair.peer.closeAll();
        ASSERT_TRUE(test::spinUntil([&] { return pair.connection == nullptr; }, kLimit));
        // Nothing reconnects for an object that is gone.
        pair.clock.advance(20000);
        drainEvents();
        // One connection was made by the pair and one in this block; a reconnect after the object
        // was destroyed would make it three.
        EXPECT_EQ(pair.peer.connectionCount(), 2);
    }
}

TEST(GameConnection, SendsOneTextFrameAndNamesOnlyItsTypeAndLength) {
    Connected pair;
    LogCapture log;
    // The token is there to be searched for: the log may give the type and length of a sent
    // message but not its contents.
    pair.connection->send(JoinRequest("Ada", "1.0.0", std::string("secret-token"), std::string("room")));
    ASSERT_TRUE(pair.peer.waitForReceived(1));
    ASSERT_EQ(pair.peer.received().size(), 1u);
    const auto back = GameMessage::decode(pair.peer.received()[0]);
    ASSERT_NE(back, nullptr);
    // Compares decoded messages and not text, so the key order in the frame does not matter.
    EXPECT_TRUE(back->sameAs(JoinRequest("Ada", "1.0.0", std::string("secret-token"), std::string("room"))));
    // Taken from the frame that arrived. The message is plain ASCII, so its size in bytes equals
    // the logged number of characters.
    const std::string length = std::to_string(pair.peer.received()[0].size());
    EXPECT_TRUE(log.contains("[GameConnection] Sending join_request: " + length + " chars"));
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.find("secret-token"), std::string::npos) << line;
    }
}

TEST(GameConnection, PrintsItsStates) {
    // These texts appear in log lines, such as the one for a send dropped while reconnecting, so
    // changing one changes the log as well.
    EXPECT_EQ(toString(ConnectionState::disconnected), "ConnectionState.disconnected");
    EXPECT_EQ(toString(ConnectionState::connecting), "ConnectionState.connecting");
    EXPECT_EQ(toString(ConnectionState::connected), "ConnectionState.connected");
    EXPECT_EQ(toString(ConnectionState::reconnecting), "ConnectionState.reconnecting");
}

} // namespace peer_connection_test
} // namespace zd
