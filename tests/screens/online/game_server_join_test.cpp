/*
 * Drives a game room join over a socket to a scripted peer and checks each way it can end:
 * accepted, rejected, unanswered, refused, or cut short because its owner went. RunningJoin starts
 * the join in its constructor and keeps the outcome, while the test turns the event loop with
 * spinUntil until finished is set. Two kinds of time are in play: socket traffic needs real time
 * in the event loop, and the join's timers need clock.advance, so a check that nothing more
 * happens does both.
 */
#include "screens/online/game_server_join.h"

#include "game/network/game_connection.h"
#include "platform/log.h"
#include "support/manual_clock.h"
#include "support/scripted_peer.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QObject>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace zd::game_server_join_test {
namespace {

using test::spinUntil;

// The join running on the event loop while the test moves the clock and scripts the peer.
struct RunningJoin {
    // The tests read room and error only once finished is true.
    std::optional<GameServerRoom> room;
    std::exception_ptr error;
    bool finished = false;
    // Declared last because members are initialised in this order: the join stores its outcome
    // through pointers to the three fields above, whose own initialisers must have run before it
    // starts.
    QCoro::Task<void> runner;

    // The join holds pointers into this object and a reference to timers, so the object must stay
    // where it was built and the timers must last until the join has finished. With a null owner,
    // no object's end cuts the join short.
    RunningJoin(std::string url, TimerSource& timers, QObject* owner = nullptr)
        : runner(test::detail::capture(
              joinGameServerRoom(std::move(url),
                                 JoinRequestFields{"hostess", "1.0.0", std::string("token-7"), std::string("room-7")},
                                 {.tag = "[LobbyHost]",
                                  .rejectedText = "Game server rejected the connection",
                                  .sendingLine = "[LobbyHost] Sending JoinRequest for room room-7"},
                                 owner, timers),
              &room, &error, &finished)) {}

    // Rethrowing is how the text is got out of an exception_ptr. The result is empty when no error
    // was stored.
    std::string errorText() const {
        try {
            if (error) {
                std::rethrow_exception(error);
            }
        } catch (const std::exception& e) {
            return e.what();
        }
        return {};
    }
};

// The size is tested first, so the first message is read only when there is exactly one; a
// repeated request also gives false. The fragments may come in any order but must have no space
// after the colon.
bool sentTheJoin(const test::ScriptedPeer& peer) {
    return peer.received().size() == 1 && peer.received()[0].find("\"join_request\"") != std::string::npos &&
           peer.received()[0].find("\"player_name\":\"hostess\"") != std::string::npos &&
           peer.received()[0].find("\"version\":\"1.0.0\"") != std::string::npos &&
           peer.received()[0].find("\"token\":\"token-7\"") != std::string::npos &&
           peer.received()[0].find("\"room_id\":\"room-7\"") != std::string::npos;
}

TEST(GameServerJoin, TheFirstAnswerSettlesTheJoin) {
    struct Row {
        std::string name;
        std::vector<std::string> answers;
        bool accepted;
        std::string logged;
    };
    // In the first row the late rejection must leave no trace in the log. In the second,
    // state_hash does not answer the request, so the join has to keep waiting for the message
    // after it.
    const std::vector<Row> rows{
        {"accepted",
         {R"({"type":"join_accepted","player_number":2,"room_id":"room-7"})",
          R"({"type":"join_rejected","reason":"too late"})"},
         true,
         "[LobbyHost] Joined room room-7 as Player 2"},
        {"another message first, then accepted",
         {R"({"type":"state_hash","hash":"x","turn":1})",
          R"({"type":"join_accepted","player_number":2,"room_id":"room-7"})"},
         true,
         "[LobbyHost] Joined room room-7 as Player 2"},
        {"rejected",
         {R"({"type":"join_rejected","reason":"Invalid token"})"},
         false,
         "[LobbyHost] Join rejected: Invalid token"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::ScriptedPeer peer;
        test::ManualClock clock;
        LogCapture log;
        RunningJoin join(peer.ownUrl(), clock);
        ASSERT_TRUE(peer.waitForReceived(1));
        EXPECT_TRUE(sentTheJoin(peer)) << peer.received()[0];
        EXPECT_TRUE(log.contains("[LobbyHost] Sending JoinRequest for room room-7"));
        // The answers go out back to back, so the second may already be on its way when the first
        // settles the join.
        for (const std::string& answer : row.answers) {
            peer.sendText(answer);
        }
        ASSERT_TRUE(spinUntil([&join] { return join.finished; }));
        EXPECT_TRUE(log.contains(row.logged));
        if (row.accepted) {
            ASSERT_TRUE(join.room.has_value()) << join.errorText();
            EXPECT_EQ(join.room->accepted.playerNumber(), 2);
            EXPECT_EQ(join.room->accepted.roomId(), "room-7");
            ASSERT_NE(join.room->connection, nullptr);
            EXPECT_EQ(join.room->connection->state(), ConnectionState::connected);
            EXPECT_TRUE(join.room->connection->autoReconnect());
            EXPECT_FALSE(join.room->connection->onMessage) << "the match screen installs its own";
            EXPECT_FALSE(log.contains("too late"));
        } else {
            // The caller's rejectedText becomes the error; the server's own reason, "Invalid
            // token", goes to the log.
            EXPECT_EQ(join.errorText(), "Game server rejected the connection");
            // The server drops the refused socket: nothing comes back for it.
            peer.closeAll();
            clock.advance(20000);
            // A condition that is never true just runs the event loop for the whole 100 ms, giving
            // an unwanted reconnection time to show.
            spinUntil([] { return false; }, std::chrono::milliseconds(100));
            EXPECT_EQ(peer.connectionCount(), 1);
        }
    }
}

TEST(GameServerJoin, ASilentRoomFailsAfterTenSecondsAndALateAnswerFindsItClosed) {
    test::ScriptedPeer peer;
    test::ManualClock clock;
    LogCapture log;
    RunningJoin join(peer.ownUrl(), clock);
    // Without this wait the clock would move while the connection might still be opening, before
    // the wait for an answer had begun.
    ASSERT_TRUE(peer.waitForReceived(1));
    // Stops 100 ms short of the limit, so the next advance of 100 lands exactly on it: with a
    // limit of 10000, 9900 and then 10000.
    clock.advance(kGameServerAnswerWaitMs - 100);
    spinUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_FALSE(join.finished);
    clock.advance(100);
    ASSERT_TRUE(spinUntil([&join] { return join.finished; }));
    EXPECT_EQ(join.errorText(), "Game server rejected the connection");
    ASSERT_TRUE(spinUntil([&peer] { return peer.openConnections() == 0; })) << "the connection was closed";
    EXPECT_FALSE(peer.sendText(R"({"type":"join_accepted","player_number":1,"room_id":"room-7"})"));
    clock.advance(20000);
    spinUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(peer.connectionCount(), 1) << "nothing reconnects";
    EXPECT_FALSE(log.contains("Joined room"));
}

TEST(GameServerJoin, ARefusedConnectionLeavesNoSocketTryingAgain) {
    test::ScriptedPeer peer;
    // Set before the join is built, since its constructor already starts connecting.
    peer.setRefusing(true);
    test::ManualClock clock;
    RunningJoin join(peer.ownUrl(), clock);
    ASSERT_TRUE(spinUntil([&join] { return join.finished; }));
    EXPECT_EQ(join.errorText(), "Failed to connect to game server");
    // The port comes back: a connection still reconnecting would reach it now.
    peer.setRefusing(false);
    clock.advance(40000);
    spinUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(peer.connectionCount(), 0);
}

// The page that asked goes while its join waits, and the clock it lent goes with it: the join ends,
// its connection is closed, and when the server later drops the socket nothing reconnects on the
// clock that is gone (the clock lives on the heap, so a timer asked of it would be caught).
TEST(GameServerJoin, TheOwnerGoingEndsTheJoinAndNothingOfItFiresLater) {
    struct Row {
        std::string name;
        bool whileOpening; // else while the room's answer is awaited
    };
    for (const Row& row : {Row{"while the connection opens", true}, Row{"while the room's answer is awaited", false}}) {
        SCOPED_TRACE(row.name);
        test::ScriptedPeer peer;
        auto clock = std::make_unique<test::ManualClock>();
        auto owner = std::make_unique<QObject>();
        LogCapture log;
        RunningJoin join(peer.ownUrl(), *clock, owner.get());
        // In the opening case the event loop has not been turned since the join was built, so the
        // owner goes before the connection can be up.
        if (!row.whileOpening) {
            ASSERT_TRUE(peer.waitForReceived(1));
        }
        owner.reset();
        ASSERT_TRUE(spinUntil([&join] { return join.finished; }));
        EXPECT_FALSE(join.room.has_value());
        EXPECT_FALSE(join.errorText().empty());
        EXPECT_TRUE(spinUntil([&peer] { return peer.openConnections() == 0; })) << "the connection was closed";
        // Depending on when the owner went, the peer may or may not have counted a connection, so
        // the later check compares with this number and not a fixed one.
        const int seen = peer.connectionCount();
        // The clock may go only now that the join has finished.
        clock.reset();
        peer.closeAll();
        spinUntil([] { return false; }, std::chrono::milliseconds(200));
        EXPECT_EQ(peer.connectionCount(), seen) << "nothing reconnects";
        EXPECT_FALSE(log.contains("Joined room"));
    }
}

} // namespace
} // namespace zd::game_server_join_test
