/*
 * Tests the matchmaking and lobby behaviour of the development online service, first as plain
 * functions and then over HTTP. The queue test calls the pairing rules directly with made-up
 * ratings and seconds, so it needs no server. The other tests register accounts through the
 * fixture, send JSON requests with an account's bearer token and check the status and reply. Two
 * of them are tables of steps run in order, in which a step depends on the lobbies, rooms and
 * queue entries left by the steps before it. Time passes when a test adds to clockSeconds, so
 * waits of a minute take no real time.
 */
#include "dev_online_service.h"
#include "matchmaking_queue.h"

#include "support/dev_online_fixture.h"
#include "support/online_player.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zd {
namespace dev_online_matching_test {

using Json = nlohmann::ordered_json;
using dev_online::QueueEntry;
using test::runTask;

// A status of 0 means no HTTP answer arrived, for example after a refused connection, so it cannot
// be mistaken for a status the tests expect.
struct MatchingReply {
    int status = 0;
    Json body;
};

// One request as any HTTP client would send it, with the account's bearer token.
QCoro::Task<MatchingReply> matchingRequest(std::string url, QByteArray method, Json body, std::string bearer) {
    // The manager lives in the coroutine's frame, as do the parameters taken by value, so all of
    // them outlast the suspension while the reply is pending.
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QString::fromStdString(url)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("Authorization", QByteArray::fromStdString("Bearer " + bearer));
    // A null body sends no bytes at all; dumping it would send the four characters "null" as the
    // content.
    const QByteArray data = body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump());
    QNetworkReply* reply = network.sendCustomRequest(request, method, data);
    co_await qCoro(reply).waitForFinished();
    MatchingReply raw;
    raw.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // With exceptions switched off, an empty or non-JSON answer becomes a discarded value instead
    // of throwing, so a test still gets to compare the status.
    raw.body = Json::parse(reply->readAll().toStdString(), nullptr, false);
    reply->deleteLater();
    co_return raw;
}

TEST(DevOnlineQueue, PairingByRatingsAndWaitingTimes) {
    struct Case {
        std::string name;
        // Rating and second of joining, oldest first.
        std::vector<std::pair<int64_t, int64_t>> entries;
        // The second the pairing runs at, and the pairs it makes as "first-second" indices.
        std::vector<std::pair<int64_t, std::vector<std::string>>> runs;
    };
    // The expected seconds follow a window of 100 rating points that grows by 50 for each full 10
    // seconds waited, up to 1000. Ratings 120 apart fail at 9 s (100) and pair at 10 s (150).
    // Ratings 1000 apart fail at 170 s (950) and pair at 180 s (100 + 18 * 50 = 1000), so a gap
    // equal to the window still counts.
    const std::vector<Case> cases = {
        {"120 apart pair once the window is 150", {{1000, 0}, {1120, 0}}, {{0, {}}, {9, {}}, {10, {"0-1"}}}},
        {"1100 apart never pair: the window stops at 1000", {{1000, 0}, {2100, 0}}, {{180, {}}, {100000, {}}}},
        {"1000 apart pair at the cap", {{1000, 0}, {2000, 0}}, {{170, {}}, {180, {"0-1"}}}},
        {"the smaller window decides", {{1000, 0}, {1250, 60}}, {{60, {}}, {89, {}}, {90, {"0-1"}}}},
        {"the oldest entry takes the oldest partner in its range",
         {{1000, 0}, {1400, 0}, {1050, 5}, {1380, 5}},
         {{5, {"0-2", "1-3"}}}},
        {"an odd one waits", {{1000, 0}, {1000, 1}, {1000, 2}}, {{2, {"0-1"}}}},
        {"nobody pairs alone", {{1000, 0}}, {{1000, {}}}},
    };
    // Both entries of a pair must accept the gap. In the "smaller window" case the ratings are 250
    // apart: at 89 s the older entry allows 500, but the newer one has waited 29 s and allows 200;
    // at 90 s it has waited 30 s and allows 250, so they pair.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<QueueEntry> entries;
        // Ids start at 1 while the expected pairs count from 0, so a pairing that returned ids
        // instead of positions in the vector would fail here.
        for (std::size_t i = 0; i < c.entries.size(); ++i)
            entries.push_back(QueueEntry{int64_t(i + 1), c.entries[i].first, 1, c.entries[i].second});
        for (const auto& [at, wanted] : c.runs) {
            std::vector<std::string> made;
            // The order of the pairs is checked as well as their members: with "0-2" and "1-3" at
            // second 5, entry 0 skips entry 1 (400 apart) for entry 2 (50 apart), and entry 1 then
            // takes entry 3 (20 apart).
            for (const auto& pair : dev_online::pairQueue(entries, at))
                made.push_back(std::to_string(pair.first) + "-" + std::to_string(pair.second));
            EXPECT_EQ(made, wanted) << "at " << at;
        }
    }
    // This entry joined at second 100, so the calls below measure waits of 0, 19, 20 and 99900
    // seconds. Nineteen seconds hold one full step of ten (150), twenty hold two (200), and the
    // last is held at the cap.
    const QueueEntry entry{1, 1000, 1, 100};
    EXPECT_EQ(dev_online::queueWindow(entry, 100), 100);
    EXPECT_EQ(dev_online::queueWindow(entry, 119), 150);
    EXPECT_EQ(dev_online::queueWindow(entry, 120), 200);
    EXPECT_EQ(dev_online::queueWindow(entry, 100000), 1000);
}

// Reduces an account to the token and deck id that requests need, so the tests can act as several
// accounts side by side against one service.
class DevOnlineMatchingTest : public test::DevOnlineFixture {
protected:
    struct Account {
        std::string token;
        std::string deckId;
    };

    // The player object ends with this call and just its two strings are kept. A missing token
    // becomes an empty string, so the failure shows up later as an unexpected status.
    Account account(const std::string& name) {
        test::OnlinePlayer player = test::onlinePlayer(baseUrl(), cards(), name);
        return Account{player.auth->token().value_or(""), player.deckId};
    }
    // Blocks until the coroutine has finished, so requests reach the service one after another in
    // the order the test writes them.
    MatchingReply send(const Account& who, const char* method, const std::string& path, Json body = nullptr) {
        return runTask(matchingRequest(baseUrl() + path, method, std::move(body), who.token));
    }
};

// One request of a life-cycle table and what it must answer: the status and, when given, the
// values of some keys of the reply ("error", "status", ...).
struct LobbyStep {
    std::string name;
    // Held as a function because the table is built in full before its first request is sent; the
    // loop calls it when its turn comes.
    std::function<MatchingReply()> request;
    int status;
    // Keys left out are not checked, so an empty map tests the status alone. In the life-cycle
    // test a null value asks just that the key be present, whatever it holds.
    std::map<std::string, Json> reply;
};

TEST_F(DevOnlineMatchingTest, TheLifeCycleOfALobby) {
    const Account host = account("hostess");
    const Account guest = account("guest");
    const Account third = account("third");
    std::map<std::string, std::string> lobbyIds;
    std::map<std::string, std::string> roomIds;
    // Returns the request instead of sending it. The account, key and body are captured by value
    // because the parameters are gone by the time the step runs, while the two id maps are reached
    // by reference and outlive the table.
    auto create = [&](const std::string& key, const Account& who, Json body) {
        return [&, key, body, who]() {
            MatchingReply reply = send(who, "POST", "/api/lobbies", body);
            // Ids are stored on success alone, so the attempts under "x" that must be refused
            // leave nothing behind for later steps.
            if (reply.status == 200) {
                lobbyIds[key] = reply.body["lobbyId"].get<std::string>();
                roomIds[key] = reply.body["roomId"].get<std::string>();
            }
            return reply;
        };
    };
    auto on = [&](const Account& who, const char* method, const std::string& key, std::string suffix = "",
                  Json body = nullptr) {
        return [&, method, key, suffix, body, who]() {
            // The id is looked up when the step runs, not when the table is built, since at that
            // point no lobby exists yet. A key must therefore be created by an earlier step.
            return send(who, method, "/api/lobbies/" + lobbyIds[key] + suffix, body);
        };
    };
    // The listing is a bare array, whereas the loop below looks up keys in an object, so the lobby
    // names are gathered under "names" to fit the same check.
    auto listedFor = [&](const Account& who) {
        return [&, who]() {
            MatchingReply reply = send(who, "GET", "/api/lobbies");
            Json names = Json::array();
            for (const auto& entry : reply.body)
                names.push_back(entry["lobbyName"]);
            reply.body = Json{{"names", names}};
            return reply;
        };
    };
    auto after = [&](int64_t seconds, std::function<MatchingReply()> request) {
        return [&, seconds, request]() {
            // The clock moves before the request goes out, so the reply already reflects the later
            // time.
            clockSeconds += seconds;
            return request();
        };
    };
    const Json guestDeck = Json{{"deckId", guest.deckId}};
    // The last steps trace the 60-second limit of a waiting lobby. It is listed at 59 s, and its
    // host's own status request then restarts the count. At 118 s it is still listed, 59 s after
    // that request, and at 119 s it is closed. The guest's listing at 118 s did not prolong it, so
    // the host has to keep asking.
    const std::vector<LobbyStep> steps = {
        {"another account's deck",
         create("x", host, {{"deckId", guest.deckId}, {"lobbyName", "Mine"}}),
         404,
         {{"error", "Deck not found"}}},
        {"an empty name",
         create("x", host, {{"deckId", host.deckId}, {"lobbyName", ""}}),
         400,
         {{"error", "Lobby name must be 1 to 100 characters"}}},
        {"a first lobby",
         create("first", host, {{"deckId", host.deckId}, {"lobbyName", "First"}}),
         200,
         {{"playerNumber", 1}, {"gameServerUrl", service->gameServerUrl()}}},
        {"a second lobby closes the first",
         create("second", host, {{"deckId", host.deckId}, {"lobbyName", "Second"}}),
         200,
         {{"playerNumber", 1}}},
        {"the first is closed", on(host, "GET", "first"), 200, {{"status", "closed"}, {"lobbyId", Json()}}},
        {"others see the open one", listedFor(guest), 200, {{"names", Json::array({"Second"})}}},
        {"its host does not", listedFor(host), 200, {{"names", Json::array()}}},
        {"only host and guest read its status", on(guest, "GET", "second"), 404, {{"error", "Lobby not found"}}},
        {"the host cannot join",
         on(host, "POST", "second", "/join", Json{{"deckId", host.deckId}}),
         400,
         {{"error", "Cannot join your own lobby"}}},
        {"the guest joins as player 2",
         on(guest, "POST", "second", "/join", guestDeck),
         200,
         {{"playerNumber", 2}, {"opponentUsername", "hostess"}}},
        {"a second joiner is refused",
         on(third, "POST", "second", "/join", Json{{"deckId", third.deckId}}),
         409,
         {{"error", "Lobby is no longer open"}}},
        {"the host sees its guest",
         on(host, "GET", "second"),
         200,
         {{"status", "in_game"}, {"opponentUsername", "guest"}, {"playerNumber", 1}}},
        {"the guest sees its host",
         on(guest, "GET", "second"),
         200,
         {{"status", "in_game"}, {"opponentUsername", "hostess"}, {"playerNumber", 2}}},
        {"a guest's delete changes nothing", on(guest, "DELETE", "second"), 200, {}},
        {"a host's delete of a started lobby changes nothing", on(host, "DELETE", "second"), 200, {}},
        {"still in game", on(host, "GET", "second"), 200, {{"status", "in_game"}}},
        {"seated, the host cannot open another",
         create("x", host, {{"deckId", host.deckId}, {"lobbyName", "Other"}}),
         409,
         {{"error", "Already in a game"}}},
        {"the end of its room closes a started lobby",
         [&]() {
             // Ends the room directly on the service, as no game is played here; the status
             // request after it shows that the lobby follows its room.
             EXPECT_TRUE(service->rooms().end(roomIds["second"]));
             return send(host, "GET", "/api/lobbies/" + lobbyIds["second"]);
         },
         200,
         {{"status", "closed"}}},
        {"a third lobby", create("third", host, {{"deckId", host.deckId}, {"lobbyName", "Third"}}), 200, {}},
        {"listed while its host asks", after(59, listedFor(guest)), 200, {{"names", Json::array({"Third"})}}},
        {"its host asks at 59 s", on(host, "GET", "third"), 200, {{"status", "waiting"}}},
        {"59 s after that still listed", after(59, listedFor(guest)), 200, {{"names", Json::array({"Third"})}}},
        {"60 s after that closed", after(1, listedFor(guest)), 200, {{"names", Json::array()}}},
        {"its host is told", on(host, "GET", "third"), 200, {{"status", "closed"}}},
        {"a closed lobby cannot be joined",
         on(guest, "POST", "third", "/join", guestDeck),
         409,
         {{"error", "Lobby is no longer open"}}},
    };
    for (const LobbyStep& step : steps) {
        SCOPED_TRACE(step.name);
        const MatchingReply reply = step.request();
        EXPECT_EQ(reply.status, step.status) << reply.body.dump();
        for (const auto& [key, value] : step.reply) {
            // Used for the "lobbyId" of the closed first lobby, whose value is not compared here.
            if (value.is_null())
                EXPECT_TRUE(reply.body.contains(key)) << key;
            else
                EXPECT_EQ(reply.body.value(key, Json()), value) << key;
        }
    }
    // The rooms of the closed lobbies are gone with their tokens; the started one ended above.
    EXPECT_EQ(service->rooms().size(), 0u);
}

TEST_F(DevOnlineMatchingTest, TheQueueTellsItsSearchThenTheSameMatchToBothAccounts) {
    const Account ann = account("ann");
    const Account bo = account("bob");
    EXPECT_EQ(send(ann, "POST", "/api/matchmaking/queue", Json{{"deckId", bo.deckId}}).status, 404);
    EXPECT_EQ(send(ann, "POST", "/api/matchmaking/queue", Json{{"deckId", ann.deckId}}).status, 200);
    MatchingReply again = send(ann, "POST", "/api/matchmaking/queue", Json{{"deckId", ann.deckId}});
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(again.body["error"], "Already in queue");

    // Twenty-five seconds hold two full steps of ten, which gives the range of 200 expected below
    // (100 + 2 * 50).
    clockSeconds += 25;
    MatchingReply searching = send(ann, "GET", "/api/matchmaking/status");
    // Compares the whole body, so an extra or missing key fails too; with ordered_json the order
    // of the keys counts as well.
    EXPECT_EQ(searching.body,
              (Json{{"status", "searching"}, {"queuePosition", 1}, {"waitTimeSeconds", 25}, {"currentEloRange", 200}}));
    EXPECT_EQ(send(ann, "DELETE", "/api/matchmaking/queue").status, 200);
    // Leaving a queue the account is no longer in also answers 200, so a client may repeat the
    // request without harm.
    EXPECT_EQ(send(ann, "DELETE", "/api/matchmaking/queue").status, 200);
    EXPECT_EQ(send(ann, "GET", "/api/matchmaking/status").body, (Json{{"status", "not_in_queue"}}));

    EXPECT_EQ(send(ann, "POST", "/api/matchmaking/queue", Json{{"deckId", ann.deckId}}).status, 200);
    // One second apart, ann is clearly the older entry, which fixes bob's queue position at 2 and
    // the player numbers of the match.
    clockSeconds += 1;
    EXPECT_EQ(send(bo, "POST", "/api/matchmaking/queue", Json{{"deckId", bo.deckId}}).status, 200);
    EXPECT_EQ(send(bo, "GET", "/api/matchmaking/status").body["queuePosition"], 2);
    // Bob's status above still shows him queued; the test starts the pairing itself, so the moment
    // of the match is under its control.
    service->runPairing();
    const Json annMatch = send(ann, "GET", "/api/matchmaking/status").body;
    const Json boMatch = send(bo, "GET", "/api/matchmaking/status").body;
    // These must stop the test on failure: the objects are const, and reading a missing "match"
    // key from a const Json is undefined behaviour.
    ASSERT_EQ(annMatch["status"], "matched");
    ASSERT_EQ(boMatch["status"], "matched");
    EXPECT_EQ(annMatch["match"]["roomId"], boMatch["match"]["roomId"]);
    EXPECT_EQ(annMatch["match"]["matchId"], annMatch["match"]["roomId"]);
    EXPECT_EQ(annMatch["match"]["playerNumber"], 1);
    EXPECT_EQ(boMatch["match"]["playerNumber"], 2);
    EXPECT_EQ(annMatch["match"]["opponentUsername"], "bob");
    EXPECT_EQ(annMatch["match"]["roomId"].get<std::string>().size(), 16u);
    // The same answer until the room is over.
    EXPECT_EQ(send(ann, "GET", "/api/matchmaking/status").body, annMatch);
    // A matched account has left the search but is still refused a new one while its room is
    // running. The text is searched for a phrase, so the rest of the message may change.
    MatchingReply busy = send(ann, "POST", "/api/matchmaking/queue", Json{{"deckId", ann.deckId}});
    EXPECT_EQ(busy.status, 409);
    EXPECT_NE(busy.body["error"].get<std::string>().find("active game"), std::string::npos);

    // Ending the room releases both accounts: bob's status no longer reports the match, and ann
    // can queue again.
    ASSERT_TRUE(service->rooms().end(annMatch["match"]["roomId"].get<std::string>()));
    EXPECT_EQ(send(bo, "GET", "/api/matchmaking/status").body, (Json{{"status", "not_in_queue"}}));
    EXPECT_EQ(send(ann, "POST", "/api/matchmaking/queue", Json{{"deckId", ann.deckId}}).status, 200);
}

// An account is in one game at a time: queued, or seated in a room that is not over, it can
// neither host a lobby nor join one. Its own waiting lobby is replaced by a new one.
TEST_F(DevOnlineMatchingTest, LobbiesRefuseAnAccountThatIsAlreadyInAGame) {
    const Account ann = account("ann");
    const Account bo = account("bob");
    const Account cy = account("cyd");
    std::map<std::string, std::string> lobbyOf;
    // As in the life-cycle test, these helpers return requests to be sent later and capture the
    // account and key by value. The key serves both as the lobby's name and as the way to find its
    // id.
    const auto host = [&](const Account& who, const std::string& key) {
        return [&, key, who]() {
            MatchingReply reply = send(who, "POST", "/api/lobbies", Json{{"deckId", who.deckId}, {"lobbyName", key}});
            if (reply.status == 200)
                lobbyOf[key] = reply.body["lobbyId"].get<std::string>();
            return reply;
        };
    };
    const auto join = [&](const Account& who, const std::string& key) {
        return [&, key, who]() {
            return send(who, "POST", "/api/lobbies/" + lobbyOf[key] + "/join", Json{{"deckId", who.deckId}});
        };
    };
    const auto queue = [&](const Account& who, const char* method) {
        return [&, who, method]() { return send(who, method, "/api/matchmaking/queue", Json{{"deckId", who.deckId}}); };
    };
    const Json busy = "Already in a game";
    // Bob's lobby stays open throughout as the target for joins that must be refused. A waiting
    // lobby counts differently for the two actions: ann may host again, which replaces it, but may
    // not join bob's. Once cyd has joined and the room has started, hosting is refused to her as
    // well.
    const std::vector<LobbyStep> steps = {
        {"bob hosts", host(bo, "bob's"), 200, {}},
        {"ann queues", queue(ann, "POST"), 200, {}},
        {"queued, ann cannot host", host(ann, "ann's"), 409, {{"error", busy}}},
        {"nor join", join(ann, "bob's"), 409, {{"error", busy}}},
        {"ann leaves the queue", queue(ann, "DELETE"), 200, {}},
        {"ann hosts", host(ann, "ann's"), 200, {}},
        {"a second lobby of ann's replaces the first", host(ann, "ann's again"), 200, {}},
        {"hosting, ann cannot join", join(ann, "bob's"), 409, {{"error", busy}}},
        {"cyd joins ann", join(cy, "ann's again"), 200, {{"playerNumber", 2}}},
        {"seated, cyd cannot join another", join(cy, "bob's"), 409, {{"error", busy}}},
        {"nor host", host(cy, "cyd's"), 409, {{"error", busy}}},
        {"nor can ann host beside her started room", host(ann, "ann's third"), 409, {{"error", busy}}},
        {"once the room is over cyd hosts",
         [&]() {
             // The room found must be the one ann and cyd share, because cyd's hosting right after
             // it has to succeed. If none is found, the null check makes the expectation fail
             // without reading through the pointer.
             dev_online::GameRoom* room = service->rooms().activeRoomOf(1);
             EXPECT_TRUE(room && service->rooms().end(room->id));
             return host(cy, "cyd's")();
         },
         200,
         {}},
    };
    // A failed expectation does not stop the loop, so later steps may fail as a consequence; the
    // first step named in the output is the one to look at.
    for (const LobbyStep& step : steps) {
        SCOPED_TRACE(step.name);
        const MatchingReply reply = step.request();
        EXPECT_EQ(reply.status, step.status) << reply.body.dump();
        for (const auto& [key, value] : step.reply)
            EXPECT_EQ(reply.body.value(key, Json()), value) << key;
    }
}

} // namespace dev_online_matching_test
} // namespace zd
