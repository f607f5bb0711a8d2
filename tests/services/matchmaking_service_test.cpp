/*
 * Checks how a matchmaking service turns server replies and clock ticks into a status, an error
 * text and callbacks. Most tests are rows of a table: a fresh client logs in against a scripted
 * responder, the row's replies are queued, its script joins, polls or leaves, and the end state is
 * compared with the row. Time moves only when a test advances the manual clock, and after each
 * advance the test waits for open polls, because replies still arrive asynchronously. The last
 * test runs two clients against a development service to see that real answers lead to the same
 * behaviour.
 */
#include "services/matchmaking_service.h"

#include "config/app_mode_config.h"
#include "platform/log.h"
#include "platform/secure_store.h"
#include "services/auth_service.h"
#include "support/dev_online_fixture.h"
#include "support/loopback_port.h"
#include "support/manual_clock.h"
#include "support/online_player.h"
#include "support/scripted_http_responder.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zd {
namespace matchmaking_service_test {

using test::ManualClock;
using test::runTask;
using test::spinUntil;

// The return after the switch is reached only by a value outside the listed enumerators; it then
// shows up as "status:?" in the event list.
std::string statusName(MatchmakingStatus status) {
    switch (status) {
    case MatchmakingStatus::idle:
        return "idle";
    case MatchmakingStatus::joining:
        return "joining";
    case MatchmakingStatus::searching:
        return "searching";
    case MatchmakingStatus::matched:
        return "matched";
    case MatchmakingStatus::error:
        return "error";
    }
    return "?";
}

// What the owner of a service hears, in order: "status:<name>", "match:<room> as <n>", "error:<text>".
struct MatchmakingHeard {
    std::vector<std::string> events;

    // The callbacks keep a pointer to this object, so it must stay at the same address for as long
    // as the service may call them. Handlers set on the service earlier are replaced.
    void attach(MatchmakingService& service) {
        service.onStatusChanged = [this](MatchmakingStatus status) {
            events.push_back("status:" + statusName(status));
        };
        service.onMatchFound = [this](const MatchFoundInfo& match) {
            events.push_back("match:" + match.roomId + " as " + std::to_string(match.playerNumber));
        };
        service.onError = [this](const std::string& text) { events.push_back("error:" + text); };
    }
};

// The 150 here is the value the scripts expect from currentEloRange() after a poll.
constexpr const char* kSearching =
    R"({"status":"searching","queuePosition":1,"waitTimeSeconds":2,"currentEloRange":150})";
// Room r1 and player number 2 make the recorded event "match:r1 as 2".
constexpr const char* kMatched =
    R"({"status":"matched","match":{"matchId":"r1","gameToken":"t","gameServerUrl":"ws://127.0.0.1:41236",)"
    R"("roomId":"r1","opponentUsername":"bo","playerNumber":2}})";

// A debug build's client (it speaks plain HTTP), an in-memory secure store and a temporary data
// folder for the life of the object.
struct ScriptedOnlineSetting {
    test::TempDataFolder dataFolder;
    // Member initializers run before the constructor's body, so this holds the mode from before
    // the switch to "debug", and the destructor can put it back.
    AppMode mode = AppModeConfig::current();

    ScriptedOnlineSetting() {
        AppModeConfig::initialize("debug");
        SecureStore::setInstance(std::make_unique<MemorySecureStore>());
    }
    ~ScriptedOnlineSetting() {
        // The store from before the run is not brought back; an empty one takes its place, so
        // nothing kept during this run reaches the next test.
        SecureStore::setInstance(std::make_unique<MemorySecureStore>());
        AppModeConfig::restore(mode);
    }
};

// A logged-in client of a scripted responder and a matchmaking service on a manual clock.
struct MatchmakingRun {
    // The order of the members matters. The setting comes first so that debug mode is on before
    // the AuthService is built, and the responder precedes auth, whose constructor asks for its
    // address. Destruction runs in reverse, so the service goes before the clock and the
    // AuthService it was built on.
    ScriptedOnlineSetting setting;
    test::ScriptedHttpResponder responder;
    ManualClock clock;
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<MatchmakingService> service;
    MatchmakingHeard heard;
    LogCapture log;

    // The login takes the first scripted reply and is the first recorded request, so a test's own
    // replies must be pushed after construction.
    explicit MatchmakingRun(bool loggedIn = true) : auth(std::make_unique<AuthService>(responder.baseUrl())) {
        if (loggedIn) {
            responder.push(200, R"({"token":"scripted-token","user":{"userId":"7","username":"carol"}})");
            EXPECT_TRUE(runTask(auth->login("carol", "password1")).success);
        }
        service = std::make_unique<MatchmakingService>(*auth, clock);
        heard.attach(*service);
    }

    bool join() { return runTask(service->joinQueue("12")); }
    // Moves the clock on and waits for every status request sent meanwhile to be answered.
    void advance(int64_t ms) {
        clock.advance(ms);
        // A match callback may destroy the service during the wait, so the pointer is tested
        // before the poll count is read; a service that is gone counts as done.
        EXPECT_TRUE(spinUntil([&] { return !service || service->pollsInFlight() == 0; }, std::chrono::seconds(5)));
    }
    // The requests after the login, as "METHOD path".
    std::vector<std::string> requests() const {
        std::vector<std::string> sent;
        // Starts at 1 because request 0 is the login made by the constructor.
        for (std::size_t i = 1; i < responder.requests().size(); ++i)
            sent.push_back(responder.requests()[i].method + " " + responder.requests()[i].path);
        return sent;
    }
};

// One row of the table below. The replies are served in order after the login's, the script drives
// the run, and the other fields describe the state once the script has ended. An empty requests
// list means that the requests are not compared.
struct MatchmakingCase {
    std::string name;
    std::vector<std::pair<int, std::string>> replies;
    std::function<void(MatchmakingRun&)> script;
    MatchmakingStatus status;
    std::optional<std::string> error;
    std::vector<std::string> events;
    std::vector<std::string> requests;
    bool polling;
};

TEST(MatchmakingService, EventsGiveTheStatusTheCallbacksAndTheRequests) {
    const std::string post = "POST /api/matchmaking/queue";
    const std::string poll = "GET /api/matchmaking/status";
    const std::string leave = "DELETE /api/matchmaking/queue";
    const std::vector<MatchmakingCase> cases = {
        {"a 200 join searches and polls only after 2 s",
         {{200, R"({"status":"searching"})"}, {200, kSearching}},
         [](MatchmakingRun& run) {
             EXPECT_TRUE(run.join());
             // Tests the edge of the poll interval: at 1999 ms only the join has been sent, and
             // the one further millisecond brings the first poll.
             run.advance(1999);
             EXPECT_EQ(run.requests().size(), 1u);
             run.advance(1);
             // This range comes from the poll, since the join's reply carried none. The second
             // "status:searching" event shows that a searching reply is announced even when the
             // status stays the same.
             EXPECT_EQ(run.service->currentEloRange(), 150);
         },
         MatchmakingStatus::searching,
         std::nullopt,
         {"status:joining", "status:searching", "status:searching"},
         {post, poll},
         true},
        {"a 409 already in queue searches like a 200",
         {{409, R"({"error":"Already in queue"})"}},
         [](MatchmakingRun& run) {
             // The text of a 409 decides the outcome: this one counts as a successful join, while
             // the one about an active game in the next row is an error.
             EXPECT_TRUE(run.join());
             EXPECT_TRUE(run.log.contains("[Matchmaking] Already in queue, resuming search"));
         },
         MatchmakingStatus::searching,
         std::nullopt,
         {"status:joining", "status:searching"},
         {post},
         true},
        {"a 409 for an unfinished game is an error with its text",
         {{409, R"({"error":"You have an active game — finish it or rejoin it first"})"}},
         [](MatchmakingRun& run) { EXPECT_FALSE(run.join()); },
         MatchmakingStatus::error,
         "You have an active game — finish it or rejoin it first",
         {"status:joining", "status:error", "error:You have an active game — finish it or rejoin it first"},
         {post},
         false},
        {"a refusal without an error text",
         {{500, R"({"message":"no"})"}},
         [](MatchmakingRun& run) {
             // The body is JSON but has no "error" key, so the player's text is built from the
             // status code alone and the body goes to the log.
             EXPECT_FALSE(run.join());
             EXPECT_TRUE(run.log.contains(R"([Matchmaking] Join queue failed (500): {"message":"no"})"));
         },
         MatchmakingStatus::error,
         "Failed to join queue (500)",
         {"status:joining", "status:error", "error:Failed to join queue (500)"},
         {post},
         false},
        {"a refusal that is not JSON is cut at 200 characters",
         {{502, std::string(201, 'x')}},
         [](MatchmakingRun& run) { EXPECT_FALSE(run.join()); },
         MatchmakingStatus::error,
         "Server error (502): " + std::string(200, 'x') + "...",
         {"status:joining", "status:error", "error:Server error (502): " + std::string(200, 'x') + "..."},
         {post},
         false},
        {"matched: the match is handed over and polling stops",
         {{200, "{}"}, {200, kMatched}},
         [](MatchmakingRun& run) {
             run.join();
             run.advance(2000);
             // Long enough for three more polls at 2000 ms each, yet the expected requests still
             // hold a single one.
             run.advance(6000);
         },
         MatchmakingStatus::matched,
         std::nullopt,
         {"status:joining", "status:searching", "status:matched", "match:r1 as 2"},
         {post, poll},
         false},
        {"a match that cannot be read is an error and polling stops",
         {{200, "{}"}, {200, R"({"status":"matched","match":{"roomId":"r1"}})"}},
         [](MatchmakingRun& run) {
             run.join();
             run.advance(2000);
             // The match has a room but lacks the other fields. Two further intervals pass here to
             // show that the failed read ended the polling instead of being tried again.
             run.advance(4000);
         },
         MatchmakingStatus::error,
         "Unreadable match from the server",
         {"status:joining", "status:searching", "status:error", "error:Unreadable match from the server"},
         {post, poll},
         false},
        {"not in queue any more: idle and polling stops",
         {{200, "{}"}, {200, R"({"status":"not_in_queue"})"}},
         [](MatchmakingRun& run) {
             run.join();
             run.advance(2000);
             // Dropping out of the queue on the server's side is not a failure: the status returns
             // to idle and no error event is heard.
             run.advance(4000);
         },
         MatchmakingStatus::idle,
         std::nullopt,
         {"status:joining", "status:searching", "status:idle"},
         {post, poll},
         false},
        {"a poll 401 ends the session's search",
         {{200, "{}"}, {401, R"({"error":"Unauthorized"})"}},
         [](MatchmakingRun& run) {
             run.join();
             run.advance(2000);
             // A 401 stops the search for good, unlike the 500 in the next row, after which the
             // polling goes on.
             run.advance(4000);
         },
         MatchmakingStatus::error,
         "Session expired — please log in again",
         {"status:joining", "status:searching", "status:error", "error:Session expired — please log in again"},
         {post, poll},
         false},
        {"other poll answers and unreadable ones change nothing and the polling goes on",
         {{200, "{}"},
          {500, "{}"},
          {200, "not json"},
          {200, R"({"status":"paused"})"},
          {200, R"({"status":"searching","queuePosition":"1"})"}},
         [](MatchmakingRun& run) {
             run.join();
             // Each step takes one reply: a 500, a body that is not JSON, an unknown status, and a
             // queue position given as a string. Waiting for the answer in each step keeps the
             // polls in step with the replies.
             for (int tick = 0; tick < 4; ++tick)
                 run.advance(2000);
             EXPECT_TRUE(run.log.contains("[Matchmaking] Poll error: "));
         },
         MatchmakingStatus::searching,
         std::nullopt,
         {"status:joining", "status:searching"},
         {post, poll, poll, poll, poll},
         true},
        {"a searching reply without a range clears it",
         {{200, "{}"}, {200, kSearching}, {200, R"({"status":"searching"})"}},
         [](MatchmakingRun& run) {
             run.join();
             run.advance(2000);
             EXPECT_EQ(run.service->currentEloRange(), 150);
             run.advance(2000);
             // The range follows the latest searching reply, so the earlier 150 must not linger
             // once a reply comes without one.
             EXPECT_FALSE(run.service->currentEloRange().has_value());
         },
         MatchmakingStatus::searching,
         std::nullopt,
         {"status:joining", "status:searching", "status:searching", "status:searching"},
         {post, poll, poll},
         true},
        {"after leaving no status request goes out, though a tick was due",
         {{200, "{}"}, {200, "{}"}},
         [](MatchmakingRun& run) {
             run.join();
             // Stops one millisecond short of the first poll, so a timer left running after
             // leaveQueue() would show up as a GET in the requests.
             run.advance(1999);
             runTask(run.service->leaveQueue());
             run.advance(10000);
         },
         MatchmakingStatus::idle,
         std::nullopt,
         {"status:joining", "status:searching", "status:idle"},
         {post, leave},
         false},
        {"a status reply that arrives after leaving changes nothing",
         {{200, "{}"}, {200, kMatched}, {200, kMatched}},
         [](MatchmakingRun& run) {
             run.join();
             // The tick sends its request, and nothing is answered before the player leaves.
             run.clock.advanceWithoutEvents(2000);
             // The poll is still unanswered when the leave request is made, so either may take the
             // next reply. Both replies therefore carry the match, and the row's empty requests
             // list leaves the order unchecked.
             runTask(run.service->leaveQueue());
             // Moves no time; it only waits until the open poll has finished, so that the late
             // match has been dealt with before the checks.
             run.advance(0);
         },
         MatchmakingStatus::idle,
         std::nullopt,
         {"status:joining", "status:searching", "status:idle"},
         {},
         false},
    };
    for (const MatchmakingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new run for each row, so neither queued replies nor recorded events carry over.
        MatchmakingRun run;
        for (const auto& [status, body] : c.replies)
            run.responder.push(status, QByteArray::fromStdString(body));
        c.script(run);
        EXPECT_EQ(run.service->status(), c.status);
        EXPECT_EQ(run.service->error(), c.error);
        EXPECT_EQ(run.heard.events, c.events);
        if (!c.requests.empty())
            EXPECT_EQ(run.requests(), c.requests);
        EXPECT_EQ(run.service->isPolling(), c.polling);
        // Holds for every row, failures included: the session token must not appear in the log,
        // even where reply bodies are logged.
        EXPECT_FALSE(run.log.contains("scripted-token"));
    }
}

TEST(MatchmakingService, FailuresBeforeAnyReply) {
    {
        MatchmakingRun run(false);
        EXPECT_FALSE(run.join());
        EXPECT_EQ(run.service->error(), "Not authenticated");
        // No "status:joining" comes first: the missing login is noticed before the join is
        // announced.
        EXPECT_EQ(run.heard.events, (std::vector<std::string>{"status:error", "error:Not authenticated"}));
        EXPECT_TRUE(run.requests().empty());
    }
}

TEST(MatchmakingService, ATransportFailureIsAConnectionError) {
    ScriptedOnlineSetting setting;
    auto responder = std::make_unique<test::ScriptedHttpResponder>();
    // The login has to succeed while the responder still listens; otherwise the join would end
    // with "Not authenticated" and never reach the network.
    AuthService auth(responder->baseUrl());
    responder->push(200, R"({"token":"scripted-token","user":{"userId":"7","username":"carol"}})");
    ASSERT_TRUE(runTask(auth.login("carol", "password1")).success);
    // The service goes away: the next request finds nothing listening.
    responder.reset();
    ManualClock clock;
    MatchmakingService service(auth, clock);
    MatchmakingHeard heard;
    heard.attach(service);
    LogCapture log;
    EXPECT_FALSE(runTask(service.joinQueue("12")));
    EXPECT_EQ(service.status(), MatchmakingStatus::error);
    ASSERT_TRUE(service.error().has_value());
    // Only the prefix is fixed, since the rest describes the transport's own failure.
    EXPECT_EQ(service.error()->rfind("Connection error: ", 0), 0u) << *service.error();
    EXPECT_TRUE(log.contains("[Matchmaking] Connection error: "));
}

TEST(MatchmakingService, AServiceDestroyedFromItsMatchCallbackStopsCleanly) {
    MatchmakingRun run;
    run.responder.push(200, "{}");
    run.responder.push(200, kMatched);
    int matches = 0;
    // Takes the place of the recording handler set in the run's constructor, so this match is
    // counted here and not in heard.
    run.service->onMatchFound = [&](const MatchFoundInfo&) {
        // Counted before the reset, because destroying the service also destroys the function
        // stored in it, and with it the captures this body uses.
        ++matches;
        // The matchmaking screen replaces itself from here.
        run.service.reset();
    };
    ASSERT_TRUE(run.join());
    run.advance(2000);
    EXPECT_EQ(matches, 1);
    EXPECT_FALSE(run.service);
    // Gives a timer that outlived the service the chance to fire. The count stays at 2, the join
    // and the one poll.
    run.clock.advance(10000);
    EXPECT_EQ(run.requests().size(), 2u);
}

// The fixture supplies the development service, its address and the cards, so the replies here are
// not scripted.
class MatchmakingServiceOnlineTest : public test::DevOnlineFixture {};

TEST_F(MatchmakingServiceOnlineTest, TwoQueuedAccountsArePairedIntoOneRoom) {
    test::OnlinePlayer ann = test::onlinePlayer(baseUrl(), cards(), "ann");
    test::OnlinePlayer bo = test::onlinePlayer(baseUrl(), cards(), "bob");
    // Both services share one clock, so a single advance makes both of them poll.
    ManualClock clock;
    MatchmakingService annQueue(*ann.auth, clock);
    MatchmakingService boQueue(*bo.auth, clock);
    std::vector<MatchFoundInfo> found;
    annQueue.onMatchFound = [&](const MatchFoundInfo& match) { found.push_back(match); };
    boQueue.onMatchFound = [&](const MatchFoundInfo& match) { found.push_back(match); };

    ASSERT_TRUE(runTask(annQueue.joinQueue(ann.deckId)));
    // Queued twice: the service's 409 resumes the search.
    ASSERT_TRUE(runTask(annQueue.joinQueue(ann.deckId)));
    ASSERT_TRUE(runTask(boQueue.joinQueue(bo.deckId)));
    // The first poll comes before any pairing, so both players must still be searching, with a
    // range but no match.
    clock.advance(2000);
    ASSERT_TRUE(spinUntil([&] { return annQueue.pollsInFlight() == 0 && boQueue.pollsInFlight() == 0; }));
    EXPECT_EQ(annQueue.currentEloRange(), 100);
    EXPECT_TRUE(found.empty());

    // Pairing happens only when the test asks for it; the next poll of each client then brings the
    // match.
    service->runPairing();
    clock.advance(2000);
    // Waits for both matches, not just the first, because the checks below compare the two.
    ASSERT_TRUE(spinUntil([&] { return found.size() == 2; }));
    // The two replies may come back in either order.
    std::sort(found.begin(), found.end(),
              [](const MatchFoundInfo& a, const MatchFoundInfo& b) { return a.playerNumber < b.playerNumber; });
    EXPECT_EQ(found[0].roomId, found[1].roomId);
    // Sorted by player number, the first entry is the one whose opponent is bob, so ann, who
    // queued first, is player 1.
    EXPECT_EQ(found[0].playerNumber, 1);
    EXPECT_EQ(found[0].opponentUsername, "bob");
    EXPECT_EQ(found[1].playerNumber, 2);
    EXPECT_EQ(found[1].opponentUsername, "ann");
    // The players share a room, but each gets a game token of their own.
    EXPECT_NE(found[0].gameToken, found[1].gameToken);

    // The unfinished game keeps both out of the queue, and says why.
    EXPECT_FALSE(runTask(annQueue.joinQueue(ann.deckId)));
    // The same text as in the scripted 409 row, which ties that row to what the service really
    // answers.
    EXPECT_EQ(annQueue.error(), "You have an active game — finish it or rejoin it first");
}

} // namespace matchmaking_service_test
} // namespace zd
