/*
 * Runs the lobby client against two kinds of server. The online tests use the service object that
 * the fixture holds, so one test can follow a lobby from creation through joining to the end of
 * its room and also reach into the service directly. The scripted tests queue canned HTTP replies,
 * which lets them feed the client malformed bodies and inspect the exact requests it sent. In
 * both, each client call is a task driven to its end by runTask, and a refusal surfaces as an
 * exception whose text is compared. A scripted reply has to be pushed before the call that
 * consumes it.
 */
#include "services/lobby_service.h"

#include "config/app_mode_config.h"
#include "platform/log.h"
#include "platform/secure_store.h"
#include "services/auth_service.h"
#include "support/dev_online_fixture.h"
#include "support/online_player.h"
#include "support/scripted_http_responder.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace zd {
namespace lobby_service_test {

using test::OnlinePlayer;
using test::runTask;

// The failure text of a task that must fail.
template <typename T> std::string failureOf(QCoro::Task<T> task) {
    // An exception thrown inside the task comes out of runTask here. One that does not derive from
    // std::exception is not caught and fails the test by itself.
    try {
        runTask(std::move(task));
    } catch (const std::exception& error) {
        return error.what();
    }
    // ADD_FAILURE records the failure without leaving the function, so an empty text is returned
    // and the caller's comparison with the expected text fails as well.
    ADD_FAILURE() << "the request did not fail";
    return {};
}

class LobbyServiceOnlineTest : public test::DevOnlineFixture {
protected:
    OnlinePlayer player(const std::string& name) { return test::onlinePlayer(baseUrl(), cards(), name); }
};

TEST_F(LobbyServiceOnlineTest, AHostedLobbyIsListedJoinedOnceAndFollowedByItsHost) {
    OnlinePlayer host = player("hostess");
    OnlinePlayer guest = player("guest");
    OnlinePlayer late = player("latecomer");
    // The players are declared before the lobby services built on their logins, so they are
    // destroyed after them.
    LobbyService hostLobbies(*host.auth);
    LobbyService guestLobbies(*guest.auth);
    LobbyService lateLobbies(*late.auth);
    LogCapture log;

    const LobbyCreatedInfo created = runTask(hostLobbies.createLobby(host.deckId, "Friday game"));
    EXPECT_EQ(created.playerNumber, 1);
    EXPECT_EQ(created.roomId.size(), 16u);
    EXPECT_EQ(created.gameServerUrl, service->gameServerUrl());
    // Port 0 only asks for a free port. The address handed to players has to carry the port that
    // was really bound.
    EXPECT_NE(service->gameServerUrl(), "ws://127.0.0.1:0");
    EXPECT_FALSE(created.gameToken.empty());
    EXPECT_TRUE(log.contains("[Lobby] Creating lobby \"Friday game\" with deck " + host.deckId));
    EXPECT_TRUE(log.contains("[Lobby] Created lobby " + created.lobbyId + " (room: " + created.roomId + ")"));
    // The token admits a player to the game, so it must not show up in the log lines that creating
    // a lobby writes.
    EXPECT_FALSE(log.contains(created.gameToken));

    // The host does not see its own lobby; the others do.
    EXPECT_TRUE(runTask(hostLobbies.listLobbies()).empty());
    const std::vector<LobbyInfo> listed = runTask(guestLobbies.listLobbies());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].lobbyId, created.lobbyId);
    EXPECT_EQ(listed[0].hostUsername, "hostess");
    EXPECT_EQ(listed[0].hostElo, 1000);
    EXPECT_EQ(listed[0].lobbyName, "Friday game");
    // The creation time is compared exactly with the fixture's clock value, not with a tolerance.
    EXPECT_EQ(listed[0].createdAt.toSecsSinceEpoch(), clockSeconds);
    // Checked apart from the seconds, because the seconds since the epoch are the same whatever
    // zone the value is expressed in.
    EXPECT_EQ(listed[0].createdAt.timeSpec(), Qt::UTC);

    LobbyStatusInfo status = runTask(hostLobbies.getLobbyStatus(created.lobbyId));
    EXPECT_EQ(status.status, "waiting");
    // Before anyone joins, the opponent is an absent optional rather than an empty name.
    EXPECT_FALSE(status.opponentUsername.has_value());

    const LobbyJoinedInfo joined = runTask(guestLobbies.joinLobby(created.lobbyId, guest.deckId));
    EXPECT_EQ(joined.playerNumber, 2);
    EXPECT_EQ(joined.roomId, created.roomId);
    EXPECT_EQ(joined.opponentUsername, "hostess");
    // Both players share one room, but each seat gets its own token.
    EXPECT_NE(joined.gameToken, created.gameToken);
    EXPECT_TRUE(log.contains("[Lobby] Joined lobby, opponent: hostess"));

    status = runTask(hostLobbies.getLobbyStatus(created.lobbyId));
    EXPECT_EQ(status.status, "in_game");
    // An empty optional compares unequal to a text, so this also proves that the name is present.
    EXPECT_EQ(status.opponentUsername, "guest");
    EXPECT_EQ(runTask(guestLobbies.getLobbyStatus(created.lobbyId)).opponentUsername, "hostess");

    // The third player gets three different answers for a taken lobby: joining is refused with a
    // reason, its status is a 404 to an outsider, and the list leaves it out.
    EXPECT_EQ(failureOf(lateLobbies.joinLobby(created.lobbyId, late.deckId)), "Lobby is no longer open");
    EXPECT_TRUE(log.contains("[Lobby] Join failed: Lobby is no longer open"));
    EXPECT_EQ(failureOf(lateLobbies.getLobbyStatus(created.lobbyId)), "Failed to get lobby status (404)");
    EXPECT_TRUE(runTask(lateLobbies.listLobbies()).empty());

    // The room's end closes its lobby.
    ASSERT_TRUE(service->rooms().end(created.roomId));
    EXPECT_EQ(runTask(hostLobbies.getLobbyStatus(created.lobbyId)).status, "closed");
}

TEST_F(LobbyServiceOnlineTest, RefusalsCarryTheServicesText) {
    OnlinePlayer host = player("hostess");
    OnlinePlayer other = player("other");
    LobbyService lobbies(*host.auth);
    LobbyService otherLobbies(*other.auth);
    EXPECT_EQ(failureOf(lobbies.createLobby(other.deckId, "Not my deck")), "Deck not found");
    EXPECT_EQ(failureOf(lobbies.createLobby(host.deckId, "")), "Lobby name must be 1 to 100 characters");
    // The limit is tested from both sides: 101 characters are refused here and exactly 100 are
    // accepted below. That accepted lobby then serves the remaining checks.
    EXPECT_EQ(failureOf(lobbies.createLobby(host.deckId, std::string(101, 'n'))),
              "Lobby name must be 1 to 100 characters");
    const LobbyCreatedInfo created = runTask(lobbies.createLobby(host.deckId, std::string(100, 'n')));
    EXPECT_EQ(failureOf(lobbies.joinLobby(created.lobbyId, host.deckId)), "Cannot join your own lobby");
    // Naming another player's deck gives the same text when joining as it did when creating.
    EXPECT_EQ(failureOf(otherLobbies.joinLobby(created.lobbyId, host.deckId)), "Deck not found");
    EXPECT_EQ(failureOf(otherLobbies.joinLobby("unknown", other.deckId)), "Lobby not found");

    // Only its host cancels a lobby; every cancel succeeds.
    runTask(otherLobbies.cancelLobby(created.lobbyId));
    // The outsider's cancel ended without an error, yet the lobby is still waiting. Only the
    // status shows whether a cancel took effect.
    EXPECT_EQ(runTask(lobbies.getLobbyStatus(created.lobbyId)).status, "waiting");
    runTask(lobbies.cancelLobby(created.lobbyId));
    EXPECT_EQ(runTask(lobbies.getLobbyStatus(created.lobbyId)).status, "closed");
    EXPECT_EQ(failureOf(otherLobbies.joinLobby(created.lobbyId, other.deckId)), "Lobby is no longer open");

    // This login object never signs in, so the deck id, valid for its owner, makes no difference
    // to the refusal.
    AuthService noLogin(baseUrl());
    LobbyService loggedOut(noLogin);
    EXPECT_EQ(failureOf(loggedOut.createLobby(host.deckId, "x")), "Not authenticated");
}

// Logs in once against a scripted server, so that each test starts with an authenticated client
// and an empty reply queue. The login is therefore the first recorded request of every test here.
class LobbyServiceScriptedTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The mode belongs to the whole process, so the earlier one is kept and put back in
        // TearDown for the tests that follow.
        m_mode = AppModeConfig::current();
        AppModeConfig::initialize("debug");
        // Replaced before the login, and again in TearDown, so that nothing stored by one test
        // reaches the next.
        SecureStore::setInstance(std::make_unique<MemorySecureStore>());
        auth = std::make_unique<AuthService>(responder.baseUrl());
        responder.push(200, R"({"token":"scripted-token","user":{"userId":"7","username":"carol"}})");
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs without
        // a login.
        ASSERT_TRUE(runTask(auth->login("carol", "password1")).success);
    }
    void TearDown() override {
        SecureStore::setInstance(std::make_unique<MemorySecureStore>());
        AppModeConfig::restore(m_mode);
    }

    test::TempDataFolder dataFolder;
    test::ScriptedHttpResponder responder;
    // Declared after the responder and therefore destroyed before it.
    std::unique_ptr<AuthService> auth;
    AppMode m_mode = AppMode::debug;
};

TEST_F(LobbyServiceScriptedTest, RepliesTheServiceNeverSendsAreRefusedOrReadByTheirRules) {
    LobbyService lobbies(*auth);
    // Left open after the last comma. Each case adds its own createdAt value and the closing
    // brace.
    const std::string entry = R"({"lobbyId":"l1","hostUsername":"h","hostElo":1200.7,"lobbyName":"n",)";
    responder.push(200, QByteArray::fromStdString("[" + entry + R"("createdAt":"2027-01-15T08:00:00.250+02:00"}])"));
    const std::vector<LobbyInfo> listed = runTask(lobbies.listLobbies());
    ASSERT_EQ(listed.size(), 1u);
    // The fraction is cut off, not rounded: 1200.7 becomes 1200.
    EXPECT_EQ(listed[0].hostElo, 1200);
    // 08:00 at offset +02:00 is 06:00 UTC, and the 250 milliseconds survive the conversion.
    EXPECT_EQ(listed[0].createdAt.toUTC().toString(Qt::ISODateWithMs), "2027-01-15T06:00:00.250Z");

    struct Refused {
        std::string name;
        int status;
        std::string body;
        std::string failure;
    };
    // One bad entry refuses the whole list, even after a good one. In the mistyped case the date
    // is unreadable too, but the lobbyId is what gets reported. The 503 carries a valid empty
    // list, which shows that the status code decides before the body does.
    const std::vector<Refused> lists = {
        {"an object instead of a list", 200, "{" + entry.substr(1) + R"("createdAt":"2027-01-15T08:00:00Z"})",
         "lobby list is not a JSON list"},
        {"one unreadable date", 200,
         "[" + entry + R"("createdAt":"2027-01-15T08:00:00Z"},)" + entry + R"("createdAt":"yesterday"}])",
         "lobby: \"createdAt\" is not a date: \"yesterday\""},
        {"a mistyped key", 200, R"([{"lobbyId":1,"hostUsername":"h","hostElo":1,"lobbyName":"n","createdAt":"x"}])",
         "lobby: \"lobbyId\" is not a text"},
        {"not answered 200", 503, "[]", "Failed to list lobbies (503)"},
    };
    for (const Refused& refused : lists) {
        SCOPED_TRACE(refused.name);
        responder.push(refused.status, QByteArray::fromStdString(refused.body));
        EXPECT_EQ(failureOf(lobbies.listLobbies()), refused.failure);
    }

    const std::vector<Refused> statuses = {
        {"no lobby id", 200, R"({"status":"waiting"})", "lobby status reply: \"lobbyId\" is missing"},
        {"a player number that is text", 200, R"({"lobbyId":"l1","status":"waiting","playerNumber":"2"})",
         "lobby status reply: \"playerNumber\" is not a number"},
    };
    for (const Refused& refused : statuses) {
        SCOPED_TRACE(refused.name);
        responder.push(refused.status, QByteArray::fromStdString(refused.body));
        EXPECT_EQ(failureOf(lobbies.getLobbyStatus("l1")), refused.failure);
    }
    // 1.0 is accepted as a player number, whereas the text "2" above was refused.
    responder.push(200, R"({"lobbyId":"l1","status":"in_game","opponentUsername":"bo","playerNumber":1.0})");
    const LobbyStatusInfo status = runTask(lobbies.getLobbyStatus("l1"));
    EXPECT_EQ(status.status, "in_game");
    EXPECT_EQ(status.opponentUsername, "bo");

    responder.push(200, R"({"gameToken":"t","gameServerUrl":"ws://x","roomId":"r","opponentUsername":"o",)"
                        R"("playerNumber":2})");
    EXPECT_EQ(failureOf(lobbies.joinLobby("l1", "3")), "lobby joined reply: \"lobbyId\" is missing");
}

TEST_F(LobbyServiceScriptedTest, ErrorTextsOfRefusedRequests) {
    LobbyService lobbies(*auth);
    // One character that takes four bytes in UTF-8.
    const std::string face = "\xF0\x9F\x98\x80";
    struct Case {
        int status;
        std::string body;
        std::string text;
    };
    // A text under "error" is passed on as it is; a missing or null one gives "Unknown error", and
    // one of another type falls back to the raw body. Raw bodies are cut after 200 characters,
    // with dots only if something was cut. The case with two four-byte characters has 201
    // characters, so it keeps 199 letters and the first of the two.
    const std::vector<Case> cases = {
        {400, R"({"error":"Lobby name must be 1 to 100 characters"})", "Lobby name must be 1 to 100 characters"},
        {409, R"({"message":"no"})", "Unknown error (409)"},
        {409, R"({"error":null})", "Unknown error (409)"},
        {400, R"({"error":5})", R"(Server error (400): {"error":5})"},
        {500, std::string(200, 'x'), "Server error (500): " + std::string(200, 'x')},
        {500, std::string(201, 'x'), "Server error (500): " + std::string(200, 'x') + "..."},
        // Characters are counted whole: a four-byte one is one character and is never cut in two.
        {500, std::string(199, 'x') + face + face, "Server error (500): " + std::string(199, 'x') + face + "..."},
        {502, "", "Server error (502): "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(LobbyService::parseError({c.status, c.body, "application/json"}), c.text);
    }
    responder.push(400, R"({"error":"Deck not found"})");
    LogCapture log;
    EXPECT_EQ(failureOf(lobbies.createLobby("3", "n")), "Deck not found");
    EXPECT_TRUE(log.contains("[Lobby] Create failed: Deck not found"));
}

TEST_F(LobbyServiceScriptedTest, CancelSucceedsWhateverTheAnswerAndIdsStayOneSegment) {
    LobbyService lobbies(*auth);
    responder.push(500, "not json", "text/plain");
    // Neither the 500 nor the unreadable body may throw, since an exception from runTask would
    // fail the test here.
    runTask(lobbies.cancelLobby("../decks"));
    responder.push(200, R"({"lobbyId":"a/b","status":"waiting"})");
    runTask(lobbies.getLobbyStatus("a/b?x"));
    responder.push(200, R"({"lobbyId":"l","gameToken":"t","gameServerUrl":"u","roomId":"r","opponentUsername":"o",)"
                        R"("playerNumber":2})");
    runTask(lobbies.joinLobby("x%y", "3"));
    const auto& requests = responder.requests();
    // The login from SetUp is request 0, so the three calls above are requests 1 to 3.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[1].method, "DELETE");
    EXPECT_EQ(requests[1].path, "/api/lobbies/..%2Fdecks");
    EXPECT_EQ(requests[2].path, "/api/lobbies/a%2Fb%3Fx");
    EXPECT_EQ(requests[3].path, "/api/lobbies/x%25y/join");
    EXPECT_EQ(requests[3].body, R"({"deckId":"3"})");
    EXPECT_NE(requests[3].head.find("Authorization: Bearer scripted-token"), std::string::npos);
    // ".." holds no character that gets percent-encoded and would still mean the parent path, so
    // the call has to throw. In "../decks" the encoded slash keeps the id a single segment.
    EXPECT_THROW(runTask(lobbies.getLobbyStatus("..")), std::runtime_error);
}

} // namespace lobby_service_test
} // namespace zd
