/*
 * Drives LanDiscovery with real UDP datagrams on loopback, and with direct calls to handleDatagram
 * where no socket is needed, while a manual clock lets expiry and repeated announcements be tested
 * without waiting. A Listener gathers the emitted lists as text; its sendFrom sends a datagram,
 * waits until the discovery has counted it as read, then runs the event loop so that the list
 * reaches the subscriber. Emissions arrive through that loop, so a test drains it before it
 * compares lists. Time stands still unless the test advances the clock.
 */
#include "game/network/lan_discovery.h"

#include "game/network/game_message.h"
#include "platform/log.h"
#include "support/manual_clock.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zd {
namespace lan_discovery_test {

using test::ManualClock;
using test::runTask;
using test::spinUntil;

// Loopback only: nothing a test sends leaves the machine.
LanEndpoints loopbackEndpoints(int discoveryPort = 0) {
    // Discovery port 0 leaves the choice to the system; listenPort() then tells which one was
    // picked. The broadcast test passes that number in here to aim a second discovery at the
    // listener.
    return LanEndpoints{"127.0.0.1", 41235, discoveryPort, "127.0.0.1"};
}

// The port is 64 bits wide so that a case can encode a number no real port has, such as 70000, and
// see the receiver turn it away.
std::string announceText(const std::string& room, const std::string& host = "Ann", int64_t port = 41235) {
    return LanAnnounce(host, port, "0.1.0", 1, 2, room).encode();
}

// A list as "room@address:port" entries joined by ",".
std::string describeGames(const LanGameList& games) {
    // The text keeps the order of the list, so comparing two texts compares places too. A list
    // without games gives an empty string, which is how an emitted empty list shows up in the
    // expected values.
    std::string out;
    for (const LanGameInfo& game : games) {
        out += (out.empty() ? "" : ",") + game.roomId + "@" + game.address + ":" + std::to_string(game.port);
    }
    return out;
}

// That a datagram was read does not yet mean its list was delivered: the delivery may still be
// queued. Several passes give work queued by one handler the chance to run as well.
void drainLanEvents() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

// A listening discovery on 127.0.0.1 (a port the system picks), its clock and what it emitted.
struct Listener {
    // The order of these members matters: the discovery reads the clock through a lambda, and the
    // subscription writes to emitted, so each is declared after what it uses and destroyed before
    // it. The lambdas hold this, so a Listener has to stay where it was built.
    ManualClock clock;
    LanDiscovery discovery{loopbackEndpoints(), clock, [this]() { return clock.now() * 1000; }};
    std::vector<std::string> emitted;
    BroadcastSubscription<LanGameList> subscription = discovery.discoveredGames().listen(
        [this](const LanGameList& games) { emitted.push_back(describeGames(games)); });

    void start() { runTask(discovery.startDiscovery()); }

    // Sends one datagram from the given loopback address and waits until it has been read.
    void sendFrom(const std::string& from, const std::string& text) {
        QUdpSocket sender;
        ASSERT_TRUE(sender.bind(QHostAddress(QString::fromStdString(from)), 0)) << from;
        const int64_t before = discovery.datagramsRead();
        const QByteArray bytes = QByteArray::fromStdString(text);
        ASSERT_EQ(sender.writeDatagram(bytes, QHostAddress::LocalHost, static_cast<quint16>(discovery.listenPort())),
                  bytes.size());
        // The counter also rises for datagrams that are then ignored, so this wait works for
        // broken input too. It tells that the datagram was taken in, not that a game was listed.
        ASSERT_TRUE(spinUntil([&] { return discovery.datagramsRead() > before; }, std::chrono::seconds(5)));
        drainLanEvents();
    }
};

// Times are absolute and must not go backwards from step to step, since the test advances the
// clock by the difference to its current time.
struct DatagramStep {
    // Clock time at which the datagram arrives (the clock moves on to it first).
    int64_t atMs;
    std::string from;
    // Empty: only the clock moves on.
    std::string text;
};

// The emitted texts are compared in full and in order, so an unexpected extra list fails a case.
// An empty text among them means an empty list was emitted, unlike having no entry at all.
struct DiscoveryCase {
    std::string name;
    std::vector<DatagramStep> steps;
    std::vector<std::string> emitted;
    std::string listedAtEnd;
};

TEST(LanDiscovery, DatagramSequencesGiveTheEmittedLists) {
    // Lacks just the maximum number of players, so the case shows that one missing field is enough
    // for an announcement to be ignored.
    const std::string noMaxPlayers = R"({"type":"lan_announce","host_name":"Ann","port":41235,"version":"0.1.0",)"
                                     R"("player_count":1,"room_id":"r1"})";
    // Example for the last case: at 12000 ms "old" has been silent for 12000 ms and goes, while
    // "new", heard at 5000, has been silent for 7000 and stays. In the case of broken input, 2049
    // blanks before a valid announcement would still be valid JSON, so it is the length that rules
    // it out; the closing "ok" shows that the listener still works after the bad datagrams.
    const std::vector<DiscoveryCase> cases = {
        {"a new room", {{0, "127.0.0.1", announceText("r1")}}, {"r1@127.0.0.1:41235"}, "r1@127.0.0.1:41235"},
        {"the same room from two addresses keeps the later one",
         {{0, "127.0.0.2", announceText("r1")}, {100, "127.0.0.1", announceText("r1")}},
         {"r1@127.0.0.2:41235", "r1@127.0.0.1:41235"},
         "r1@127.0.0.1:41235"},
        {"a room heard again keeps its place and emits again",
         {{0, "127.0.0.1", announceText("a")},
          {10, "127.0.0.2", announceText("b", "Bo", 5000)},
          {20, "127.0.0.3", announceText("a")}},
         {"a@127.0.0.1:41235", "a@127.0.0.1:41235,b@127.0.0.2:5000", "a@127.0.0.3:41235,b@127.0.0.2:5000"},
         "a@127.0.0.3:41235,b@127.0.0.2:5000"},
        {"other kinds and broken announcements are ignored",
         {{0, "127.0.0.1", JoinRequest("Ann", "0.1.0").encode()},
          {0, "127.0.0.1", noMaxPlayers},
          {0, "127.0.0.1", announceText("p0", "Ann", 0)},
          {0, "127.0.0.1", announceText("p70000", "Ann", 70000)},
          {0, "127.0.0.1", "not json"},
          {0, "127.0.0.1", "[1,2]"},
          {0, "127.0.0.1", "\xff\xfe{}"},
          {0, "127.0.0.1", std::string(2049, ' ') + announceText("big")},
          {0, "127.0.0.1", announceText("ok")}},
         {"ok@127.0.0.1:41235"},
         "ok@127.0.0.1:41235"},
        {"a silent game is listed at 9.9 s and gone after the sweep at 12 s",
         {{0, "127.0.0.1", announceText("r1")}, {9900, "", ""}, {12000, "", ""}},
         {"r1@127.0.0.1:41235", ""},
         ""},
        {"an announcement again keeps the game past the first expiry",
         {{0, "127.0.0.1", announceText("r1")},
          {8000, "127.0.0.1", announceText("r1")},
          {12000, "", ""},
          {20999, "", ""},
          {21000, "", ""}},
         {"r1@127.0.0.1:41235", "r1@127.0.0.1:41235", ""},
         ""},
        {"only the stale game goes, in one list",
         {{0, "127.0.0.1", announceText("old")}, {5000, "127.0.0.2", announceText("new")}, {12000, "", ""}},
         {"old@127.0.0.1:41235", "old@127.0.0.1:41235,new@127.0.0.2:41235", "new@127.0.0.2:41235"},
         "new@127.0.0.2:41235"},
    };
    for (const DiscoveryCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Listener listener;
        listener.start();
        for (const DatagramStep& step : testCase.steps) {
            listener.clock.advance(step.atMs - listener.clock.now());
            if (!step.text.empty()) {
                listener.sendFrom(step.from, step.text);
            }
            // This time occurs in a single case, the silent game, and checks the list between two
            // steps, before the sweep that removes the game.
            if (step.atMs == 9900) {
                EXPECT_EQ(describeGames(listener.discovery.games()), "r1@127.0.0.1:41235");
            }
        }
        // A step that just moves the clock does not run the event loop, so a list emitted by a
        // sweep may still be waiting here.
        drainLanEvents();
        EXPECT_EQ(listener.emitted, testCase.emitted);
        EXPECT_EQ(describeGames(listener.discovery.games()), testCase.listedAtEnd);
    }
}

TEST(LanDiscovery, RestartingStartsFromAnEmptyListAndEmitsNothingUntilAnAnnouncement) {
    Listener listener;
    listener.start();
    listener.sendFrom("127.0.0.1", announceText("r1"));
    ASSERT_EQ(listener.emitted.size(), 1u);
    runTask(listener.discovery.stopDiscovery());
    EXPECT_TRUE(listener.discovery.games().empty());
    listener.start();
    listener.clock.advance(4000);
    drainLanEvents();
    // Still the one list from before: neither the stop that emptied the games, nor the new start,
    // nor the 4000 ms since then emitted anything.
    EXPECT_EQ(listener.emitted.size(), 1u);
    listener.sendFrom("127.0.0.1", announceText("r2"));
    EXPECT_EQ(listener.emitted, (std::vector<std::string>{"r1@127.0.0.1:41235", "r2@127.0.0.1:41235"}));
}

TEST(LanDiscovery, BroadcastingAnnouncesAtOnceAndEveryTwoSecondsUntilStopped) {
    Listener listener;
    LogCapture log;
    listener.start();
    // The sender shares the listener's clock, so one advance moves both the announcements and the
    // expiry of games. Its discovery port is the listener's actual port.
    LanDiscovery host(loopbackEndpoints(listener.discovery.listenPort()), listener.clock);
    runTask(host.startBroadcasting("Ann", "abc123"));
    // The clock has not moved yet, so this first datagram comes from the start itself and not from
    // the timer.
    ASSERT_TRUE(spinUntil([&] { return listener.discovery.datagramsRead() == 1; }, std::chrono::seconds(5)));
    drainLanEvents();
    ASSERT_EQ(listener.discovery.games().size(), 1u);
    const LanGameInfo heard = listener.discovery.games().front();
    EXPECT_EQ(heard.wsUrl(), "ws://127.0.0.1:41235");
    EXPECT_EQ(heard.hostName, "Ann");
    EXPECT_EQ(heard.roomId, "abc123");
    EXPECT_TRUE(log.contains("[LanDiscovery] Broadcasting on UDP " + std::to_string(listener.discovery.listenPort()) +
                             ": Ann"));
    EXPECT_TRUE(log.contains("[LanDiscovery] Discovered game: Ann at 127.0.0.1:41235"));

    listener.clock.advance(2000);
    ASSERT_TRUE(spinUntil([&] { return listener.discovery.datagramsRead() == 2; }, std::chrono::seconds(5)));

    // A second start replaces the first, announcing the port the host listens on.
    runTask(host.startBroadcasting("Ann", "abc123", 50123));
    ASSERT_TRUE(spinUntil([&] { return listener.discovery.datagramsRead() == 3; }, std::chrono::seconds(5)));
    drainLanEvents();
    // The room id is the same, so the new announcement replaced the entry and its port instead of
    // adding a second game.
    EXPECT_EQ(listener.discovery.games().front().wsUrl(), "ws://127.0.0.1:50123");

    runTask(host.stopBroadcasting());
    EXPECT_FALSE(host.isBroadcasting());
    // Three announcement intervals: a timer left running by the first or the second start would
    // raise the count above 3.
    listener.clock.advance(6000);
    drainLanEvents();
    EXPECT_EQ(listener.discovery.datagramsRead(), 3);
}

TEST(LanDiscovery, StartFailuresAreLoggedAndRaised) {
    ManualClock clock;
    LogCapture log;
    LanEndpoints unbindable = loopbackEndpoints();
    // An address of the documentation range: no interface of this machine has it, nothing is sent.
    unbindable.bindAddress = "192.0.2.1";
    LanDiscovery discovery(unbindable, clock);
    EXPECT_THROW(runTask(discovery.startBroadcasting("Ann", "r1")), std::exception);
    EXPECT_THROW(runTask(discovery.startDiscovery()), std::exception);
    EXPECT_FALSE(discovery.isBroadcasting());
    EXPECT_FALSE(discovery.isListening());
    EXPECT_TRUE(log.contains("[LanDiscovery] Failed to start broadcasting: "));
    EXPECT_TRUE(log.contains("[LanDiscovery] Failed to start discovery: "));
}

TEST(LanDiscovery, KeepsAtMostSixtyFourGamesUntilTheSweepFreesPlaces) {
    ManualClock clock;
    LanDiscovery discovery(loopbackEndpoints(), clock, [&clock]() { return clock.now() * 1000; });
    // Calling handleDatagram directly needs no socket. Of the 70 rooms, room0 to room63 fill the
    // 64 places and room64 to room69 are dropped, so a full list refuses newcomers and does not
    // push out older games.
    for (int i = 0; i < 70; ++i) {
        discovery.handleDatagram(announceText("room" + std::to_string(i)), "127.0.0.1");
    }
    ASSERT_EQ(discovery.games().size(), LanDiscovery::kMaxGames);
    EXPECT_EQ(discovery.games().back().roomId, "room63");
    clock.advance(5000);
    // A known game is still heard again while the map is full.
    discovery.handleDatagram(announceText("room0", "Again"), "127.0.0.2");
    EXPECT_EQ(discovery.games().front().hostName, "Again");
    runTask(discovery.startDiscovery());
    // Starting again empties the list; the sweep of a listening object frees stale places.
    for (int i = 0; i < 64; ++i) {
        discovery.handleDatagram(announceText("room" + std::to_string(i)), "127.0.0.1");
    }
    // The 64 games were heard at 5000 ms, so at 17000 they have been silent for 12000 ms and the
    // sweeps have removed them, which makes room for "late".
    clock.advance(12000);
    EXPECT_TRUE(discovery.games().empty());
    discovery.handleDatagram(announceText("late"), "127.0.0.1");
    EXPECT_EQ(describeGames(discovery.games()), "late@127.0.0.1:41235");
}

TEST(LanDiscovery, DisposeClosesTheStream) {
    Listener listener;
    listener.start();
    // The list from this announcement is still queued when dispose closes the stream, so it must
    // not reach the subscriber. A datagram handled after dispose must stay without effect on it
    // too.
    listener.discovery.handleDatagram(announceText("r1"), "127.0.0.1");
    listener.discovery.dispose();
    drainLanEvents();
    EXPECT_TRUE(listener.emitted.empty());
    EXPECT_FALSE(listener.subscription.isActive());
    EXPECT_FALSE(listener.discovery.isListening());
    listener.discovery.handleDatagram(announceText("r2"), "127.0.0.1");
    drainLanEvents();
    EXPECT_TRUE(listener.emitted.empty());
}

TEST(LanDiscovery, LocalAddressesAreIpv4WithoutLoopbackOrLinkLocal) {
    const std::vector<std::string> addresses = runTask(LanDiscovery::getLocalIpAddresses());
    // The result depends on the machine: an empty list passes, as on one without a network.
    for (const std::string& text : addresses) {
        const QHostAddress address(QString::fromStdString(text));
        EXPECT_EQ(address.protocol(), QAbstractSocket::IPv4Protocol) << text;
        EXPECT_FALSE(address.isLoopback()) << text;
        EXPECT_FALSE(address.isLinkLocal()) << text;
    }
}

TEST(LanDiscovery, GameInfoNamesItsAddress) {
    const LanGameInfo info{"Ann", "192.168.1.20", 41235, "abc123", 0};
    EXPECT_EQ(info.wsUrl(), "ws://192.168.1.20:41235");
    EXPECT_EQ(info.toString(), "LanGameInfo(Ann at 192.168.1.20:41235, room abc123)");
}

} // namespace lan_discovery_test
} // namespace zd
