/*
 * Runs a LanGameHost on loopback and talks to it through real WebSockets, checking the frames it
 * answers, the callbacks its owner gets and the lines it logs. HostRun holds the host, its manual
 * clock and what the callbacks reported; LanTestClient records the frames a peer receives. Most
 * tests open a client, send a frame with sendAndSettle, which returns once the host has answered a
 * ping sent behind it, and then compare the records. Network waits run in real time, while the
 * join limit and the ping allowance follow the manual clock and move just when a test advances it.
 */
#include "game/network/lan_game_host.h"

#include "game/network/game_message.h"
#include "platform/log.h"
#include "support/manual_clock.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QUrl>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace zd {
namespace lan_game_host_test {

using test::ManualClock;
using test::runTask;
using test::spinUntil;

// Real time, not the manual clock. A wait ends as soon as its condition holds, so this length is
// spent in full just when something fails.
constexpr auto kLanHostLimit = std::chrono::seconds(5);

LanEndpoints loopbackHostEndpoints(int gamePort = 0) { return LanEndpoints{"127.0.0.1", gamePort, 0, "127.0.0.1"}; }

// A client of the host: a plain WebSocket on loopback that records every frame it receives.
struct LanTestClient {
    // The handlers hold this and write to the members below, so a client stays in place for as
    // long as its socket lives.
    QWebSocket socket;
    std::vector<std::string> received;
    bool closed = false;

    // The handlers are connected before the socket can be opened, so that a frame or a close
    // coming right after the handshake is recorded too.
    LanTestClient() {
        QObject::connect(&socket, &QWebSocket::textMessageReceived,
                         [this](const QString& text) { received.push_back(text.toStdString()); });
        QObject::connect(&socket, &QWebSocket::disconnected, [this]() { closed = true; });
    }

    bool open(int port, const std::string& path = "/") {
        socket.open(QUrl(QString::fromStdString("ws://127.0.0.1:" + std::to_string(port) + path)));
        // Also stops waiting when the host closes the connection, and then returns false, as it
        // does when the time runs out. A client that is turned away at once may therefore see
        // false even though its handshake went through.
        return spinUntil([this] { return socket.state() == QAbstractSocket::ConnectedState || closed; },
                         kLanHostLimit) &&
               !closed;
    }
    void send(const std::string& text) { socket.sendTextMessage(QString::fromStdString(text)); }
    // Counts frames of every kind, pongs included, so a caller that used sendAndSettle before has
    // to add the pongs to its number.
    bool waitForReceived(std::size_t count) {
        return spinUntil([&] { return received.size() >= count; }, kLanHostLimit);
    }
    bool waitForClose() {
        return spinUntil([&] { return closed; }, kLanHostLimit);
    }
};

// A running host on 127.0.0.1 (a port the system picks), on a manual clock, with what its owner heard.
struct HostRun {
    // The clock comes before the host, which is built with it and must be destroyed first. The log
    // capture is also in place before the host can write a line.
    ManualClock clock;
    LogCapture log;
    LanGameHost host{loopbackHostEndpoints(), clock};
    std::vector<std::string> joined;
    std::vector<std::string> actions;
    int disconnects = 0;

    // The callbacks are set before hosting starts, so no client can connect while they are still
    // empty.
    HostRun() {
        host.onPlayerJoined = [this](const std::string& name) { joined.push_back(name); };
        host.onClientDisconnected = [this]() { ++disconnects; };
        host.onGameAction = [this](const GameActionMessage& action) { actions.push_back(action.action()); };
        runTask(host.startHosting());
    }

    // Sends a frame and waits until the host has taken it: a ping after it is answered in order.
    void sendAndSettle(LanTestClient& client, const std::string& text) {
        // Pongs received earlier must not count, so the search begins at the frames that arrive
        // after this point. WebSocket frames keep their order, so the pong to the ping behind the
        // text shows that the text was handled. Each call uses up one of the ten pings answered in
        // a second of the manual clock, so a client can settle at most ten times before the test
        // has to advance it.
        const std::size_t before = client.received.size();
        client.send(text);
        client.send(PingMessage().encode());
        ASSERT_TRUE(spinUntil(
            [&] {
                for (std::size_t i = before; i < client.received.size(); ++i) {
                    if (client.received[i] == R"({"type":"pong"})") {
                        return true;
                    }
                }
                // A host that refuses the frame may close the connection without a pong; returning
                // here saves waiting for the whole limit.
                return client.closed;
            },
            kLanHostLimit));
    }
};

std::string joinText(const std::string& name) { return JoinRequest(name, "0.1.0").encode(); }

// Takes out the answers to the pings that sendAndSettle adds, so that a test can compare just the
// replies to its own frames.
std::vector<std::string> withoutPongs(const std::vector<std::string>& frames) {
    std::vector<std::string> out;
    for (const std::string& frame : frames) {
        if (frame != R"({"type":"pong"})") {
            out.push_back(frame);
        }
    }
    return out;
}

// The room id is made by the host at run time and can't be written into a table, hence the mark in
// the replies. logLine is looked for as a part of the log, and an empty one skips that check.
struct FrameCase {
    std::string name;
    std::vector<std::string> frames;
    // The frames the client receives, pongs left out ("<room>" stands for the room id).
    std::vector<std::string> replies;
    std::vector<std::string> joined;
    std::vector<std::string> actions;
    std::string logLine;
    // The hosting player's name, told in the acceptance; none: the host was given none.
    std::string hostName = "";
};

TEST(LanGameHost, ClientFramesGiveRepliesCallbacksAndLogLines) {
    // The joining client is told that it is player 2. The text is compared literally, so the order
    // of the keys counts.
    const std::string accepted = R"({"type":"join_accepted","player_number":2,"room_id":"<room>"})";
    const std::string summon = GameActionMessage({.action = "summon", .cardIndex = 0}).encode();
    // The first case sends 40 letters and expects the callback and the log line to carry 32.
    // Frames sent before a join give no reply and no callback, whatever their kind, and a second
    // join is accepted again as long as no match is under way. For the unknown type, the raw
    // string passes the escape on as it stands, so that the JSON parser turns it into a control
    // character; the expected line stops before the type, as the parse error line stops before the
    // parser's own words.
    const std::vector<FrameCase> cases = {
        {"a 40-character name is taken as its first 32",
         {joinText(std::string(40, 'n'))},
         {accepted},
         {std::string(32, 'n')},
         {},
         "[LanGameHost] Player joined: " + std::string(32, 'n') + " (version: 0.1.0)"},
        {"a name of blanks is taken as Player",
         {joinText("    ")},
         {accepted},
         {"Player"},
         {},
         "Player joined: Player"},
        {"any version is accepted",
         {JoinRequest("Ann", "9.9.9-other").encode()},
         {accepted},
         {"Ann"},
         {},
         "(version: 9.9.9-other)"},
        {"a repeated join is accepted again",
         {joinText("Ann"), joinText("Bo")},
         {accepted, accepted},
         {"Ann", "Bo"},
         {},
         "Player joined: Bo"},
        {"an action before the join is dropped",
         {summon},
         {},
         {},
         {},
         "[LanGameHost] Dropping game_action from a client that has not joined"},
        {"an action after the join reaches the match", {joinText("Ann"), summon}, {accepted}, {"Ann"}, {"summon"}, ""},
        {"a unit turn is only logged",
         {UnitTurnMessage("u7").encode()},
         {},
         {},
         {},
         "[LanGameHost] Client sent UnitTurnMessage for u7 (CLIENT waiting for HOST to act with this unit)"},
        {"a player ready is ignored", {PlayerReady("c1", "", {}).encode()}, {}, {}, {}, ""},
        {"another kind is named",
         {PhaseChangeMessage("mainPhase", 1).encode()},
         {},
         {},
         {},
         "[LanGameHost] Unhandled client message: PhaseChangeMessage"},
        {"a game over before the join ends nothing",
         {GameOverMessage(1, "Champion defeated").encode()},
         {},
         {},
         {},
         ""},
        {"a frame that is not JSON is logged",
         {"not json"},
         {},
         {},
         {},
         "[LanGameHost] Error parsing client message: "},
        {"an unknown type is logged", {R"({"type":"\u0007bell"})"}, {}, {}, {}, "Unknown message type: "},
        {"the host's name goes with the acceptance",
         {joinText("Ann")},
         {R"({"type":"join_accepted","player_number":2,"room_id":"<room>","host_name":"Aster"})"},
         {"Ann"},
         {},
         "",
         "Aster"},
    };
    for (const FrameCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        HostRun run;
        // Hosting has already begun here, so a name given later than the start, but before the
        // join, still goes out with the acceptance.
        if (!testCase.hostName.empty()) {
            run.host.setHostName(testCase.hostName);
        }
        LanTestClient client;
        ASSERT_TRUE(client.open(run.host.port()));
        for (const std::string& frame : testCase.frames) {
            run.sendAndSettle(client, frame);
        }
        std::vector<std::string> replies;
        for (const std::string& reply : testCase.replies) {
            std::string text = reply;
            // The six characters of the mark give way to the id that this host picked.
            text.replace(text.find("<room>") == std::string::npos ? text.size() : text.find("<room>"),
                         text.find("<room>") == std::string::npos ? 0 : 6, run.host.roomId());
            replies.push_back(text);
        }
        EXPECT_EQ(withoutPongs(client.received), replies);
        EXPECT_EQ(run.joined, testCase.joined);
        EXPECT_EQ(run.actions, testCase.actions);
        if (!testCase.logLine.empty()) {
            EXPECT_TRUE(run.log.contains(testCase.logLine)) << testCase.logLine;
        }
        // Nothing a client sends closes the connection.
        EXPECT_FALSE(client.closed);
        // A connected socket counts as a client even before it joins, so this holds for the cases
        // without a join as well.
        EXPECT_TRUE(run.host.hasClient());
    }
}

TEST(LanGameHost, ASecondClientIsToldTheGameIsFullWhileTheFirstPlaysOn) {
    HostRun run;
    LanTestClient first;
    ASSERT_TRUE(first.open(run.host.port()));
    // The join has to be settled first: it takes the seat, and with the seat taken the host
    // refuses the next socket without waiting for a frame from it.
    run.sendAndSettle(first, joinText("Ann"));
    LanTestClient second;
    // Any request path becomes a WebSocket; this one is closed as soon as it opens.
    second.open(run.host.port(), "/some/path");
    ASSERT_TRUE(second.waitForClose());
    EXPECT_EQ(second.received, (std::vector<std::string>{R"({"type":"join_rejected","reason":"Game is full"})"}));
    EXPECT_TRUE(run.log.contains("[LanGameHost] Rejecting connection: already have a client"));
    run.sendAndSettle(first, GameActionMessage({.action = "end_phase"}).encode());
    EXPECT_EQ(run.actions, (std::vector<std::string>{"end_phase"}));
    EXPECT_FALSE(first.closed);
    // The refused socket was no player, so its closing must not look to the owner like the
    // opponent leaving.
    EXPECT_EQ(run.disconnects, 0);
}

TEST(LanGameHost, AtMostTenPingsASecondAreAnswered) {
    HostRun run;
    LanTestClient client;
    ASSERT_TRUE(client.open(run.host.port()));
    const auto pongs = [&client] {
        return std::count(client.received.begin(), client.received.end(), std::string(R"({"type":"pong"})"));
    };
    // The clock stands still, so the 50 pings fall into the same second and 40 of them go
    // unanswered.
    for (int i = 0; i < 50; ++i) {
        client.send(PingMessage().encode());
    }
    // Marks the end of the pings: frames are handled in order, so once the join is reported the
    // host has seen all 50.
    client.send(joinText("Ann"));
    ASSERT_TRUE(
        spinUntil([&] { return run.joined.size() == 1 && pongs() >= LanGameHost::kMaxPingsPerSecond; }, kLanHostLimit));
    // The condition can't come true, so this just runs the event loop for 50 ms and gives surplus
    // pongs time to arrive before they are counted.
    spinUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(pongs(), LanGameHost::kMaxPingsPerSecond);
    // A second later the peer is answered again.
    run.clock.advance(1000);
    client.send(PingMessage().encode());
    EXPECT_TRUE(spinUntil([&] { return pongs() == LanGameHost::kMaxPingsPerSecond + 1; }, kLanHostLimit));
    EXPECT_FALSE(client.closed);
}

TEST(LanGameHost, APeerThatStopsReadingIsClosedOnceAMebibyteWaitsUnsent) {
    HostRun run;
    // A joined peer that then takes one byte at a time into its program, as good as reading
    // nothing.
    LanTestClient reader;
    ASSERT_TRUE(reader.open(run.host.port()));
    run.sendAndSettle(reader, joinText("Ann"));
    // Set after the join has settled, because settling needs the client to read its pong. From
    // here on the unread data backs up to the host.
    reader.socket.setReadBufferSize(1);
    // Frames of 60 KiB, at most 24 MiB in all: the system's buffers fill, then the host's own.
    const GameOverMessage frame(1, std::string(60 * 1024, 'x'));
    // A mebibyte is 1024 KiB, so once the system's buffers are full, 18 frames of 60 KiB, 1080 KiB
    // in all, are enough to pass it. The loop ends as soon as the host has dropped the client, and
    // the short pause lets the sockets move data between sends.
    for (int i = 0; i < 400 && run.host.hasClient(); ++i) {
        run.host.sendToClient(frame);
        spinUntil([] { return false; }, std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(run.host.hasClient());
    EXPECT_TRUE(run.log.contains("[LanGameHost] Connection closed: the peer stopped reading"));
    // This peer had joined, so its loss is reported to the owner, and just once.
    EXPECT_EQ(run.disconnects, 1);
}

TEST(LanGameHost, OnceTheMatchIsUnderWayNoJoinTakesOrRenamesTheSeat) {
    HostRun run;
    LanTestClient seated;
    ASSERT_TRUE(seated.open(run.host.port()));
    run.sendAndSettle(seated, joinText("Ann"));
    // Set by the owner of the host. Before this point a second join would have been accepted and
    // would have changed the name.
    run.host.matchUnderWay = true;
    const std::string rejected = R"({"type":"join_rejected","reason":"Game already in progress"})";
    // The seated client asking again keeps its seat and its name.
    run.sendAndSettle(seated, joinText("Bo"));
    EXPECT_EQ(withoutPongs(seated.received).back(), rejected);
    EXPECT_EQ(run.joined, std::vector<std::string>{"Ann"});
    EXPECT_EQ(run.host.clientName(), std::optional<std::string>("Ann"));
    EXPECT_FALSE(seated.closed);
    // After the seated client left, a newcomer is turned away and closed, and no second
    // departure is told.
    seated.socket.close();
    ASSERT_TRUE(spinUntil([&] { return run.disconnects == 1; }, kLanHostLimit));
    LanTestClient late;
    // The seat is empty, so the socket may open; the refusal comes in answer to its join and not
    // to the connection.
    ASSERT_TRUE(late.open(run.host.port()));
    late.send(joinText("Cy"));
    ASSERT_TRUE(late.waitForClose());
    EXPECT_EQ(withoutPongs(late.received), std::vector<std::string>{rejected});
    EXPECT_EQ(run.joined, std::vector<std::string>{"Ann"});
    EXPECT_EQ(run.disconnects, 1);
    EXPECT_FALSE(run.host.hasClient());
}

TEST(LanGameHost, SocketsThatNeverJoinKeepNoHonestClientOut) {
    HostRun run;
    // Two sockets that never join, opened first.
    LanTestClient silent;
    LanTestClient quiet;
    ASSERT_TRUE(silent.open(run.host.port()));
    ASSERT_TRUE(quiet.open(run.host.port()));
    // Opens although two sockets are already waiting: it is a join that takes the seat, not a
    // connection.
    LanTestClient honest;
    ASSERT_TRUE(honest.open(run.host.port()));
    run.sendAndSettle(honest, joinText("Ann"));
    EXPECT_EQ(run.joined, std::vector<std::string>{"Ann"});
    EXPECT_EQ(withoutPongs(honest.received).front().find("join_accepted") != std::string::npos, true);
    // The seat is taken: the sockets still waiting hear so and are closed.
    ASSERT_TRUE(silent.waitForClose());
    ASSERT_TRUE(quiet.waitForClose());
    EXPECT_EQ(silent.received, (std::vector<std::string>{R"({"type":"join_rejected","reason":"Game is full"})"}));
    // Neither of the two closed sockets had joined, so no player has left.
    EXPECT_EQ(run.disconnects, 0);
    run.sendAndSettle(honest, GameActionMessage({.action = "end_phase"}).encode());
    EXPECT_EQ(run.actions, std::vector<std::string>{"end_phase"});
    EXPECT_FALSE(honest.closed);
}

TEST(LanGameHost, AClientThatNeverJoinsIsClosedAfterTenSeconds) {
    HostRun run;
    LanTestClient silent;
    ASSERT_TRUE(silent.open(run.host.port()));
    // The client's side may be open before the host has taken the connection in. Waiting for the
    // host makes sure the ten seconds have begun before the clock moves.
    ASSERT_TRUE(spinUntil([&] { return run.host.hasClient(); }, kLanHostLimit));
    // A ping does not count as joining.
    run.sendAndSettle(silent, PingMessage().encode());
    run.clock.advance(9990);
    EXPECT_FALSE(silent.closed);
    // Completes 10000 ms since the connection, as the clock did not move before the 9990.
    run.clock.advance(10);
    ASSERT_TRUE(silent.waitForClose());
    EXPECT_FALSE(run.host.hasClient());
    // A socket that never joined leaves no player: no departure is told.
    EXPECT_EQ(run.disconnects, 0);
    EXPECT_FALSE(run.log.contains("[LanGameHost] Client \""));

    LanTestClient next;
    ASSERT_TRUE(next.open(run.host.port()));
    run.sendAndSettle(next, joinText("Bo"));
    EXPECT_EQ(run.joined, (std::vector<std::string>{"Bo"}));
    // A joined client stays, however long it is silent.
    run.clock.advance(20000);
    run.sendAndSettle(next, PingMessage().encode());
    EXPECT_FALSE(next.closed);
}

TEST(LanGameHost, ALeavingClientIsForgottenAndSendsAfterwardsAreDropped) {
    HostRun run;
    {
        // Leaving this block destroys the socket, which ends the connection without a call to
        // close.
        LanTestClient unjoined;
        ASSERT_TRUE(unjoined.open(run.host.port()));
        // Without this wait the check after the block could pass before the host had noticed the
        // socket at all.
        ASSERT_TRUE(spinUntil([&] { return run.host.hasClient(); }, kLanHostLimit));
    }
    // A socket that never joined leaves no player behind: no departure is told.
    ASSERT_TRUE(spinUntil([&] { return !run.host.hasClient(); }, kLanHostLimit));
    EXPECT_EQ(run.disconnects, 0);
    EXPECT_FALSE(run.log.contains("[LanGameHost] Client \""));

    {
        LanTestClient joined;
        ASSERT_TRUE(joined.open(run.host.port()));
        run.sendAndSettle(joined, joinText("Ann"));
        run.host.sendToClient(PhaseChangeMessage("battle", 1));
        // The three frames are the acceptance, the pong from sendAndSettle and the phase change.
        ASSERT_TRUE(joined.waitForReceived(3));
        EXPECT_EQ(joined.received.back(), PhaseChangeMessage("battle", 1).encode());
        joined.socket.close();
        ASSERT_TRUE(spinUntil([&] { return run.disconnects == 1; }, kLanHostLimit));
    }
    EXPECT_TRUE(run.log.contains("[LanGameHost] Client disconnected"));
    EXPECT_TRUE(run.log.contains("[LanGameHost] Client \"Ann\" disconnected"));
    EXPECT_FALSE(run.host.clientName().has_value());
    // With nobody connected the message is dropped and logged, so callers need not check for a
    // client before they send.
    run.host.sendToClient(PingMessage());
    EXPECT_TRUE(run.log.contains("[LanGameHost] Cannot send: no client connected"));
}

TEST(LanGameHost, StopHostingClosesTheClientWithoutACallback) {
    HostRun run;
    LanTestClient client;
    ASSERT_TRUE(client.open(run.host.port()));
    run.sendAndSettle(client, joinText("Ann"));
    runTask(run.host.stopHosting());
    ASSERT_TRUE(client.waitForClose());
    // The owner ended the game itself, so the closing of a joined client is not reported as a
    // departure, unlike when the client leaves.
    EXPECT_EQ(run.disconnects, 0);
    EXPECT_FALSE(run.host.isHosting());
    EXPECT_FALSE(run.host.hasClient());
    EXPECT_TRUE(run.log.contains("[LanGameHost] Stopped hosting"));
}

TEST(LanGameHost, StartingTwiceKeepsTheFirstServerAndTheRoomIdStays) {
    HostRun run;
    const int port = run.host.port();
    const std::string room = run.host.roomId();
    ASSERT_EQ(room.size(), 6u);
    // Finding no character outside the set means that all six come from it.
    EXPECT_EQ(room.find_first_not_of(LanGameHost::kRoomIdCharacters), std::string::npos);
    runTask(run.host.startHosting());
    EXPECT_TRUE(run.log.contains("[LanGameHost] Already hosting"));
    EXPECT_EQ(run.host.port(), port);
    EXPECT_TRUE(run.log.contains("[LanGameHost] Hosting on port " + std::to_string(port) + " (room: " + room + ")"));
    runTask(run.host.stopHosting());
    runTask(run.host.startHosting());
    // The port is not compared after the restart, since the system may pick another; the room id
    // has to stay the same.
    EXPECT_TRUE(run.host.isHosting());
    EXPECT_EQ(run.host.roomId(), room);
}

TEST(LanGameHost, APortInUseFailsTheStartWithTheBindError) {
    // Holds the port for the whole test, on the same address the host will try to bind, so the
    // host's start has to fail.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    ManualClock clock;
    LogCapture log;
    LanGameHost host(loopbackHostEndpoints(taken.serverPort()), clock);
    EXPECT_THROW(runTask(host.startHosting()), std::exception);
    EXPECT_FALSE(host.isHosting());
    EXPECT_TRUE(log.contains("[LanGameHost] Failed to start hosting: "));
}

TEST(LanGameHost, PlayerNamesAreCutOnWholeCharacters) {
    const std::string face = "\xF0\x9F\x98\x80"; // one character, two UTF-16 code units
    // The limit is 32 UTF-16 code units. With 31 letters the face would take units 32 and 33, so
    // it is left out whole instead of being cut in half; with 30 letters it ends at unit 32 and
    // stays, and the "b" goes. Cutting comes before trimming: two blanks and 35 letters are cut to
    // two blanks and 30 letters, then lose the blanks, and 32 blanks before "late" leave nothing,
    // which gives "Player".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {std::string(40, 'a'), std::string(32, 'a')},
        {std::string(32, 'a'), std::string(32, 'a')},
        {std::string(31, 'a') + face, std::string(31, 'a')},
        {std::string(30, 'a') + face + "b", std::string(30, 'a') + face},
        {"  Ann  ", "Ann"},
        {"  " + std::string(35, 'b'), std::string(30, 'b')},
        {"    ", "Player"},
        {"", "Player"},
        {std::string(32, ' ') + "late", "Player"},
    };
    for (const auto& [requested, kept] : cases) {
        EXPECT_EQ(lanPlayerName(requested), kept) << requested;
    }
}

} // namespace lan_game_host_test
} // namespace zd
