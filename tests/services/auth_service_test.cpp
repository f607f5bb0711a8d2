/*
 * Exercises sign-in, stored session keys, deck upload and reply parsing at three depths: against a
 * development online service, against a responder that hands back replies queued by the test, and
 * by calling the parsing functions directly. The service, the secure store, the preferences and
 * the app mode are reached through shared instances or static calls, so the tests reset them
 * before relying on their state. In the scripted tests a reply has to be pushed before the call
 * that consumes it, and the recorded requests are then inspected.
 */
#include "services/auth_service.h"

#include "config/app_mode_config.h"
#include "data/database_helper.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "support/dev_online_fixture.h"
#include "support/scripted_http_responder.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace zd {
namespace {

using Json = nlohmann::ordered_json;
using test::runTask;

// Empty when the key is absent, so EXPECT_FALSE(stored(key)) checks that the key is gone, not that
// its text is empty.
std::optional<std::string> stored(const std::string& key) { return runTask(SecureStore::instance().read(key)); }

// A saved deck of count copies spread over the game's known non-token cards.
SavedDeck deckOf(const dev_online::CardCatalogue& cards, int64_t count, std::string name = "Test Deck") {
    // The catalogue needs at least one champion and one castle, because the first of each is
    // dereferenced without a check.
    SavedDeck deck;
    deck.deckName = std::move(name);
    deck.kingCardId = *cards.champions.begin();
    deck.castleCardId = *cards.castles.begin();
    auto card = cards.known.begin();
    // Each card gets three copies and the last one the rest: 59 gives 19 cards of three and one of
    // two, 100 gives 33 of three and one of one. The iterator is not compared with the end, so the
    // largest count used here, 101, needs 34 known cards.
    for (int64_t left = count; left > 0; left -= 3, ++card)
        deck.cardCounts.emplace_back(*card, std::min<int64_t>(3, left));
    return deck;
}

class AuthServiceOnlineTest : public test::DevOnlineFixture {};

TEST_F(AuthServiceOnlineTest, RegisteringThenLoggingInStoresTheThreeKeysAndNamesAreUniqueIgnoringCase) {
    AuthResult registered = runTask(auth().registerAccount("alice", "alice@example.org", "correct horse"));
    ASSERT_TRUE(registered.success) << registered.error.value_or("");
    // Logging out between the two steps empties the store, so the token found after the login must
    // have been written by the login itself.
    runTask(auth().logout());
    EXPECT_FALSE(stored("auth_token"));

    AuthResult login = runTask(auth().login("alice", "correct horse"));
    ASSERT_TRUE(login.success) << login.error.value_or("");
    EXPECT_TRUE(stored("auth_token"));
    EXPECT_EQ(stored("auth_user_id"), auth().currentUser()->userId);
    EXPECT_EQ(Preferences::instance().getString("auth_username"), "alice");
    EXPECT_EQ(auth().currentUser()->rankTier, "Bronze");
    EXPECT_EQ(auth().currentUser()->currentElo, 1000);

    // Only the name collides, and only when case is ignored; the address and password differ, so
    // neither can be the cause of the refusal.
    AuthResult again = runTask(auth().registerAccount("Alice", "other@example.org", "another password"));
    EXPECT_FALSE(again.success);
    EXPECT_EQ(again.error, "Username already taken");

    AuthResult wrong = runTask(auth().login("alice", "wrong password"));
    EXPECT_EQ(wrong.error, "Invalid username or password");
    // An unknown name must give the same text as a wrong password, so the reply does not reveal
    // which accounts exist.
    AuthResult unknown = runTask(auth().login("nobody", "wrong password"));
    EXPECT_EQ(unknown.error, "Invalid username or password");
}

TEST_F(AuthServiceOnlineTest, DecksOfSixtyAndHundredUploadAndASecondUploadOfTheNameUpdatesTheFirst) {
    ASSERT_TRUE(runTask(auth().registerAccount("deckmaker", "d@example.org", "long enough")).success);
    const std::string first = runTask(auth().syncDeckToServer(deckOf(cards(), 60, "Sixty")));
    const std::string hundred = runTask(auth().syncDeckToServer(deckOf(cards(), 100, "Hundred")));
    EXPECT_NE(first, hundred);
    // Same name but 61 cards and a relic: getting the first id back shows an update, and the
    // changed count shows that the new content was taken.
    SavedDeck withRelic = deckOf(cards(), 61, "Sixty");
    withRelic.relicCardIds = *cards().relics.begin();
    EXPECT_EQ(runTask(auth().syncDeckToServer(withRelic)), first);

    HttpResponse list = runTask(auth().authenticatedGet("/api/decks"));
    Json decks = Json::parse(list.body);
    ASSERT_EQ(decks.size(), 2u);
    // The relic is not counted, so 61 stays 61. The check also relies on the list putting the
    // updated deck first.
    EXPECT_EQ(decks[0]["cardCount"], 61);

    // One card outside each end of the allowed range of 60 to 100. If the upload does not throw,
    // ADD_FAILURE records the failure, as nothing else in the loop would notice.
    for (int64_t count : {59, 101}) {
        try {
            runTask(auth().syncDeckToServer(deckOf(cards(), count)));
            ADD_FAILURE() << count << " cards were uploaded";
        } catch (const std::exception& error) {
            EXPECT_EQ(std::string(error.what()), "Deck must have 60-100 cards (has " + std::to_string(count) + ")");
        }
    }
}

TEST_F(AuthServiceOnlineTest, InitializeKeepsAKnownTokenAndLogsOutAnUnknownOne) {
    ASSERT_TRUE(runTask(auth().registerAccount("bob_1", "b@example.org", "long enough")).success);
    // Resetting the service while leaving the secure store alone imitates a restart: initialize
    // has only the saved token to restore the user from.
    AuthService::resetForTesting(baseUrl());
    runTask(auth().initialize());
    ASSERT_TRUE(auth().isLoggedIn());
    EXPECT_EQ(auth().currentUser()->username, "bob_1");
    EXPECT_FALSE(runTask(auth().checkActiveGame()));

    // Only the token is replaced; the user id and name from the registration are still saved, so
    // the checks below show that initialize removes all three.
    runTask(SecureStore::instance().write("auth_token", "no-longer-known"));
    AuthService::resetForTesting(baseUrl());
    runTask(auth().initialize());
    EXPECT_FALSE(auth().isLoggedIn());
    EXPECT_FALSE(stored("auth_token"));
    EXPECT_FALSE(stored("auth_user_id"));
    EXPECT_FALSE(Preferences::instance().getString("auth_username"));
}

TEST_F(AuthServiceOnlineTest, AuthenticatedRequestsWithoutATokenFailBeforeSending) {
    try {
        runTask(auth().authenticatedGet("/api/decks"));
        ADD_FAILURE() << "sent without a token";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Not authenticated");
    }
}

// Runs the service against queued replies, with a fresh in-memory store for each test. The
// responder is a member and so exists before SetUp asks for its address; TearDown points the
// service away from it before the members are destroyed, and puts back the mode saved in SetUp.
class AuthServiceScriptedTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to be read before initialize changes the mode, or TearDown would restore the test's
        // own setting.
        m_mode = AppModeConfig::current();
        AppModeConfig::initialize("debug");
        SecureStore::setInstance(std::make_unique<MemorySecureStore>());
        AuthService::resetForTesting(responder.baseUrl());
    }
    void TearDown() override {
        AuthService::resetForTesting({});
        AppModeConfig::restore(m_mode);
    }
    AppMode m_mode = AppMode::debug;
    // Asks for the instance on each call, so no reference is held across a resetForTesting.
    AuthService& auth() { return AuthService::instance(); }

    test::TempDataFolder dataFolder;
    test::ScriptedHttpResponder responder;
};

// The smallest profile the tests expect to be accepted: both fields are texts, and the rest falls
// back to defaults.
constexpr const char* kProfile = R"({"userId":"7","username":"carol"})";

TEST_F(AuthServiceScriptedTest, LoginRepliesGiveTheirResultAndStoreOnlyWhenEverythingReads) {
    struct Case {
        int status;
        std::string body;
        std::optional<std::string> error; // nothing: success
    };
    // A refusal with a text in "error" shows that text; a missing or null one gives the general
    // login message. A 200 that lacks a field or has the wrong type becomes a connection error,
    // and even a readable token must then not be stored.
    const std::vector<Case> cases = {
        {200, std::string(R"({"token":"t1","user":)") + kProfile + "}", std::nullopt},
        {401, R"({"error":"Invalid username or password"})", "Invalid username or password"},
        {500, R"({"other":1})", "Login failed"},
        {400, R"({"error":null})", "Login failed"},
        {200, R"({"token":"t1","user":{"username":"carol"}})", "Connection error: profile: \"userId\" is missing"},
        {200, R"({"token":"t1","user":{"userId":7,"username":"carol"}})",
         "Connection error: profile: \"userId\" is not a text"},
        {200, R"({"user":{"userId":"7","username":"carol"}})", "Connection error: reply: \"token\" is missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // Clears what the successful first case stored; otherwise the later cases would find its
        // token and name and look as if they had saved them.
        runTask(auth().logout());
        responder.push(c.status, QByteArray::fromStdString(c.body));
        AuthResult result = runTask(auth().login("carol", "secret password"));
        EXPECT_EQ(result.success, !c.error.has_value());
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(stored("auth_token").has_value(), !c.error.has_value());
        EXPECT_EQ(Preferences::instance().getString("auth_username").has_value(), !c.error.has_value());
    }
    // Login sends only the content type, and the body's keys in order.
    const auto& request = responder.requests().front();
    EXPECT_EQ(request.path, "/api/auth/login");
    EXPECT_EQ(request.body, R"({"username":"carol","password":"secret password"})");
    EXPECT_EQ(request.head.find("Authorization"), std::string::npos);

    responder.push(500, "<html>oops</html>", "text/html");
    AuthResult notJson = runTask(auth().login("carol", "x"));
    ASSERT_TRUE(notJson.error);
    // rfind with position 0 matches only at the start, so this is a prefix test; the parser's own
    // wording after it is left open.
    EXPECT_EQ(notJson.error->rfind("Connection error: ", 0), 0u) << *notJson.error;

    // One byte over the limit. Blanks alone are not JSON either, so this exact text shows that the
    // size is checked before parsing.
    responder.push(200, QByteArray(kMaxReplyBytes + 1, ' '));
    EXPECT_EQ(runTask(auth().login("carol", "x")).error, "Connection error: Reply too large");
}

TEST_F(AuthServiceScriptedTest, RegistrationFallsBackToItsOwnText) {
    // Registration does not unfold the "errors" map as a deck upload does; without an "error" text
    // it uses its general message.
    responder.push(400, R"({"errors":{"email":["Email must contain \"@\""]}})");
    EXPECT_EQ(runTask(auth().registerAccount("carol", "x", "y")).error, "Registration failed");
    EXPECT_EQ(responder.requests().front().body, R"({"username":"carol","email":"x","password":"y"})");
}

TEST_F(AuthServiceScriptedTest, ProfileDefaultsAndCharsetsAreRead) {
    responder.push(200, std::string(R"({"token":"t","user":)").append(kProfile).append("}").c_str());
    ASSERT_TRUE(runTask(auth().login("carol", "x")).success);
    EXPECT_EQ(auth().currentUser()->rankTier, "Bronze");
    EXPECT_EQ(auth().currentUser()->currentElo, 1000);

    struct Case {
        std::string contentType;
        QByteArray name; // the bytes of "displayName" as sent
        std::string read;
    };
    // The expected text is UTF-8 throughout. JSON without a charset is read as UTF-8, while plain
    // text without one, or an unknown charset, is read as Latin-1, where the single byte e9
    // becomes c3 a9. A quoted charset name counts too.
    const std::vector<Case> cases = {
        {"application/json", "Ren\xc3\xa9", "Ren\xc3\xa9"},
        {"application/json; charset=ISO-8859-1", "Ren\xe9", "Ren\xc3\xa9"},
        {"text/plain", "Ren\xe9", "Ren\xc3\xa9"},
        {"application/json; charset=x-no-such-set", "Ren\xe9", "Ren\xc3\xa9"},
        {"application/json; charset=\"utf-8\"", "Ren\xc3\xa9", "Ren\xc3\xa9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contentType);
        // The name is joined in as raw bytes, so the charset under test is not converted
        // beforehand. The fraction is cut off, not rounded: 1234.9 reads as 1234.
        responder.push(200, R"({"userId":"7","username":"carol","currentElo":1234.9,"displayName":")" + c.name + "\"}",
                       c.contentType);
        UserProfile profile = runTask(auth().getProfile());
        EXPECT_EQ(profile.displayName, c.read);
        EXPECT_EQ(profile.currentElo, 1234);
    }
    // The message is built from the status; the "error" text in the body is not used here.
    responder.push(401, R"({"error":"Unauthorized"})");
    try {
        runTask(auth().getProfile());
        ADD_FAILURE() << "a 401 profile was read";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Failed to get profile: 401");
    }
    const std::string head = responder.requests().back().head;
    EXPECT_NE(head.find("Authorization: Bearer t"), std::string::npos);
    EXPECT_NE(head.find("Content-Type: application/json"), std::string::npos);
}

TEST_F(AuthServiceScriptedTest, DeckUploadSendsTheRelicOnlyWhenThereIsOneAndKeepsTheIdInOneSegment) {
    responder.push(200, R"({"token":"t","user":{"userId":"1","username":"u"}})");
    ASSERT_TRUE(runTask(auth().login("u", "x")).success);
    SavedDeck deck;
    deck.kingCardId = "king";
    deck.castleCardId = "castle";
    deck.socketSlots = std::vector<std::string>{"socket_a"};
    // 30 + 0 + 30 makes exactly the minimum of 60, and an entry with no copies must leave no trace
    // in the upload.
    deck.cardCounts = {{"a", 30}, {"zero", 0}, {"b", 30}};

    // Each upload makes two requests, first the deck list and then the deck itself, so two replies
    // are queued in that order. An empty list means the name is new, which leads to a POST.
    responder.push(200, "[]");
    responder.push(201, R"({"deckId":"5"})");
    EXPECT_EQ(runTask(auth().syncDeckToServer(deck)), "5");
    Json sent = Json::parse(responder.requests().back().body.toStdString());
    EXPECT_EQ(responder.requests().back().method, "POST");
    EXPECT_EQ(sent["deckName"], "Unnamed Deck");
    // The counts are written out as one id per copy, so two cards of 30 give 60 entries.
    EXPECT_EQ(sent["cardIds"].size(), 60u);
    EXPECT_FALSE(sent.contains("relicCardIds"));
    EXPECT_EQ(sent.dump().find("zero"), std::string::npos);

    deck.relicCardIds = "relic_one";
    // Two listed decks share the name and the first is taken. Its id holds a slash and a question
    // mark, which unescaped would add a path segment or start a query.
    responder.push(200, R"([{"deckId":"../x?y","deckName":"Unnamed Deck"},{"deckId":"2","deckName":"Unnamed Deck"}])");
    responder.push(200, R"({"deckId":"../x?y"})");
    EXPECT_EQ(runTask(auth().syncDeckToServer(deck)), "../x?y");
    const auto& put = responder.requests().back();
    EXPECT_EQ(put.method, "PUT");
    EXPECT_EQ(put.path.rfind("/api/decks/", 0), 0u);
    // The prefix "/api/decks/" is 11 characters long, so substr(11) is the id part alone.
    EXPECT_EQ(put.path.substr(11).find('/'), std::string::npos) << put.path;
    EXPECT_EQ(put.path.find('?'), std::string::npos) << put.path;
    EXPECT_NE(put.path.substr(11), "..");
    EXPECT_EQ(Json::parse(put.body.toStdString())["relicCardIds"], Json::array({"relic_one"}));

    // Escaping does not help with an id of two dots, since dots are left as they are and the
    // segment would mean the parent path; the upload has to stop instead.
    responder.push(200, R"([{"deckId":"..","deckName":"Unnamed Deck"}])");
    const std::size_t before = responder.requests().size();
    try {
        runTask(auth().syncDeckToServer(deck));
        ADD_FAILURE() << "a dot segment went into the path";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Server id cannot be used in a path: \"..\"");
    }
    EXPECT_EQ(responder.requests().size(), before + 1); // the listing only

    responder.push(500, "");
    // The list fails with 500, yet the upload goes on; this second reply answers the POST, and its
    // field errors become the exception text.
    responder.push(400, R"({"errors":{"cardIds":["Unknown card: a"]}})");
    try {
        runTask(auth().syncDeckToServer(deck));
        ADD_FAILURE() << "a refused deck was reported as uploaded";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "cardIds: Unknown card: a");
    }
    EXPECT_EQ(responder.requests().back().method, "POST"); // an unreadable list counts as a new deck

    // Both the champion and the castle are now missing, and the champion is the one reported.
    deck.kingCardId.clear();
    deck.castleCardId.reset();
    try {
        runTask(auth().syncDeckToServer(deck));
        ADD_FAILURE();
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Deck has no champion selected");
    }
}

TEST(AuthServiceParseTest, ServerErrorTexts) {
    struct Case {
        int status;
        std::string body;
        std::string text;
    };
    // The order of choice is "error", then "errors", then "title", then the status with the raw
    // body. An empty list still prints its field name, an empty object adds no body, and an array
    // or an "errors" entry that is not a list falls through to the raw form.
    const std::vector<Case> cases = {
        {400, R"({"error":"Deck not found"})", "Deck not found"},
        {400, R"({"errors":{"name":["a","b"],"cardIds":[]}})", "name: a, b; cardIds: "},
        {400, R"({"title":"Bad Request"})", "Bad Request"},
        {418, R"({})", "Server error (418)"},
        {500, "not json", "Server error (500): not json"},
        {500, "[1]", "Server error (500): [1]"},
        {400, R"({"errors":{"name":"a"}})", R"(Server error (400): {"errors":{"name":"a"}})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AuthService::parseServerError({c.status, c.body, "application/json"}), c.text) << c.body;
    }
}

TEST(AuthServiceParseTest, OnlyTheBooleanTrueIsAnActiveGame) {
    const Json game =
        Json::parse(R"({"hasActiveGame":true,"gameId":"g","matchId":"m","gameServerUrl":"ws://127.0.0.1:1",
                                      "roomId":"r","playerNumber":2.7})");
    auto info = ActiveGameInfo::fromReply(game);
    ASSERT_TRUE(info);
    // The fraction is dropped, so 2.7 reads as player 2; the token is optional and stays empty
    // when the reply has none.
    EXPECT_EQ(info->playerNumber, 2);
    EXPECT_FALSE(info->gameToken);
    Json text = game;
    text["hasActiveGame"] = "true";
    EXPECT_FALSE(ActiveGameInfo::fromReply(text));
    // Once the flag is true, a missing match id throws instead of passing for "no active game".
    Json noMatch = game;
    noMatch.erase("matchId");
    EXPECT_THROW(ActiveGameInfo::fromReply(noMatch), std::runtime_error);
}

TEST(AuthServiceBaseTest, NoConfiguredServiceFailsBeforeSending) {
    SecureStore::setInstance(std::make_unique<MemorySecureStore>());
    // With an empty base address the login does not throw; the failure comes back in the result
    // like other connection errors.
    AuthService::resetForTesting({});
    AuthResult result = runTask(AuthService::instance().login("a", "b"));
    EXPECT_EQ(result.error, "Connection error: No online service is configured for this build");
    AppModeConfig::initialize("debug");
    EXPECT_EQ(AuthService::resolveBaseUrl(), "http://127.0.0.1:5000");
}

} // namespace
} // namespace zd
