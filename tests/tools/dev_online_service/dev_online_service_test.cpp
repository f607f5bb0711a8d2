#include "dev_online_service.h"
#include "online_store.h"

#include "services/auth_service.h"
#include "support/dev_online_fixture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>

#include <nlohmann/json.hpp>

namespace zd {
namespace {

using Json = nlohmann::ordered_json;
using test::runTask;

struct RawReply {
    int status = 0;
    std::string contentType;
    Json body;
};

// One request to the service as any HTTP client would send it.
QCoro::Task<RawReply> rawRequest(std::string url, QByteArray method, QByteArray body, std::string bearer = {}) {
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QString::fromStdString(url)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!bearer.empty())
        request.setRawHeader("Authorization", QByteArray::fromStdString("Bearer " + bearer));
    QNetworkReply* reply = network.sendCustomRequest(request, method, body);
    co_await qCoro(reply).waitForFinished();
    RawReply raw;
    raw.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    raw.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString().toStdString();
    raw.body = Json::parse(reply->readAll().toStdString(), nullptr, false);
    reply->deleteLater();
    co_return raw;
}

class DevOnlineServiceTest : public test::DevOnlineFixture {
protected:
    RawReply post(const std::string& path, const Json& body, const std::string& bearer = {}) {
        return runTask(rawRequest(baseUrl() + path, "POST", QByteArray::fromStdString(body.dump()), bearer));
    }
    std::string registerToken(const std::string& name) {
        RawReply reply =
            post("/api/auth/register", Json{{"username", name}, {"email", "x@y"}, {"password", "password1"}});
        EXPECT_EQ(reply.status, 200) << reply.body.dump();
        return reply.body.value("token", "");
    }
    Json validDeck() const {
        Json ids = Json::array();
        for (const auto& id : cards().known) {
            if (ids.size() == 60)
                break;
            ids.push_back(id);
        }
        return Json{{"deckName", "Deck"},
                    {"cardIds", ids},
                    {"kingCardId", *cards().champions.begin()},
                    {"castleCardId", *cards().castles.begin()}};
    }
};

TEST_F(DevOnlineServiceTest, RegistrationRulesRefuseEachBadField) {
    struct Case {
        Json body;
        int status;
        std::vector<std::string> fields;
    };
    const std::vector<Case> cases = {
        {{{"username", "ab"}, {"email", "a@b"}, {"password", "password1"}}, 400, {"username"}},
        {{{"username", std::string(33, 'a')}, {"email", "a@b"}, {"password", "password1"}}, 400, {"username"}},
        {{{"username", "has space"}, {"email", "a@b"}, {"password", "password1"}}, 400, {"username"}},
        {{{"username", "ok_name.-1"}, {"email", "no-at"}, {"password", "short"}}, 400, {"email", "password"}},
        {{{"username", 5}, {"email", "a@b"}, {"password", "password1"}}, 400, {"username"}},
        {{{"username", "abc"}, {"email", "a@b"}, {"password", "12345678"}}, 200, {}},
        {{{"username", "ABC"}, {"email", "a@b"}, {"password", "12345678"}}, 409, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.dump());
        RawReply reply = post("/api/auth/register", c.body);
        EXPECT_EQ(reply.status, c.status) << reply.body.dump();
        EXPECT_EQ(reply.contentType, "application/json");
        for (const auto& field : c.fields)
            EXPECT_TRUE(reply.body["errors"].contains(field)) << field;
        if (c.status != 200)
            EXPECT_TRUE(reply.body["error"].is_string());
    }
    EXPECT_EQ(post("/api/auth/register", Json{{"username", "abd"}}).status, 400);
    RawReply notObject = runTask(rawRequest(baseUrl() + "/api/auth/register", "POST", "[1,2]"));
    EXPECT_EQ(notObject.status, 400);
    EXPECT_EQ(notObject.body["error"], "Body must be a JSON object");
    RawReply tooLarge = runTask(
        rawRequest(baseUrl() + "/api/auth/register", "POST", QByteArray(dev_online::kMaxRequestBytes + 1, ' ')));
    EXPECT_EQ(tooLarge.status, 413);
    EXPECT_EQ(tooLarge.body["error"], "Request too large");
}

TEST_F(DevOnlineServiceTest, PasswordsAreKeptAsDistinctSaltedHashes) {
    registerToken("first");
    registerToken("second");
    auto first = service->store().storedHash(1);
    auto second = service->store().storedHash(2);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->first, second->first);
    EXPECT_NE(first->second, second->second);
    EXPECT_EQ(first->second.size(), 16);
    EXPECT_EQ(first->first.indexOf("password1"), -1);
}

// The online bot test's accounts: made at start with the given password, an account of that name
// already there kept as it is, and no start at all without a password.
TEST_F(DevOnlineServiceTest, TheBotAccountsAreMadeOnlyWhenMissing) {
    registerToken("test");
    const std::string password = "bots-" + std::to_string(clockSeconds);
    service.reset();
    dev_online::DevOnlineService::Options options;
    options.dataDir = m_serviceDir.path().toStdString();
    options.apiPort = 0;
    options.gamePort = 0;
    options.hashIterations = dev_online::kMinHashIterations;
    options.pairingPeriodMs = 0;
    options.botAccountPassword = password;
    service = std::make_unique<dev_online::DevOnlineService>(options, cards());
    std::string error;
    ASSERT_TRUE(service->start(&error)) << error;
    EXPECT_TRUE(service->store().checkLogin("test", "password1")) << "the earlier account keeps its password";
    EXPECT_FALSE(service->store().checkLogin("test", password));
    EXPECT_TRUE(service->store().checkLogin("test2", password));

    service.reset();
    options.botAccountPassword = std::string();
    service = std::make_unique<dev_online::DevOnlineService>(options, cards());
    EXPECT_FALSE(service->start(&error));
    EXPECT_EQ(error, "The test accounts need a password (ZD_BOT_TEST_PASSWORD)");
}

TEST_F(DevOnlineServiceTest, ATokenIsRefusedAfterItsLifetime) {
    const std::string token = registerToken("timed");
    auto profile = [&] { return runTask(rawRequest(baseUrl() + "/api/auth/profile", "GET", {}, token)); };
    RawReply fresh = profile();
    EXPECT_EQ(fresh.status, 200);
    EXPECT_EQ(fresh.body["userId"], "1");
    EXPECT_EQ(fresh.body["rankTier"], "Bronze");
    clockSeconds += 24 * 3600 - 1;
    EXPECT_EQ(profile().status, 200);
    clockSeconds += 1;
    RawReply expired = profile();
    EXPECT_EQ(expired.status, 401);
    EXPECT_EQ(expired.body["error"], "Unauthorized");
    EXPECT_EQ(runTask(rawRequest(baseUrl() + "/api/auth/profile", "GET", {}, "made-up")).status, 401);
    EXPECT_EQ(runTask(rawRequest(baseUrl() + "/api/auth/profile", "GET", {})).status, 401);
}

TEST_F(DevOnlineServiceTest, NamesHoldingQuotesAndSqlAreStoredAsData) {
    const std::string email = "o'brien\"@x'); DROP TABLE accounts; --";
    RawReply registered =
        post("/api/auth/register", Json{{"username", "o.brien"}, {"email", email}, {"password", "password1"}});
    ASSERT_EQ(registered.status, 200) << registered.body.dump();
    const std::string token = registered.body["token"];
    Json deck = validDeck();
    deck["deckName"] = "'); DROP TABLE decks; --";
    RawReply created = post("/api/decks", deck, token);
    ASSERT_EQ(created.status, 201) << created.body.dump();
    RawReply list = runTask(rawRequest(baseUrl() + "/api/decks", "GET", {}, token));
    ASSERT_EQ(list.body.size(), 1u);
    EXPECT_EQ(list.body[0]["deckName"], "'); DROP TABLE decks; --");
    EXPECT_EQ(list.body[0]["cardCount"], 60);
    RawReply profile = runTask(rawRequest(baseUrl() + "/api/auth/profile", "GET", {}, token));
    EXPECT_EQ(profile.body["email"], email);
}

TEST_F(DevOnlineServiceTest, DeckRulesAndOwnership) {
    const std::string owner = registerToken("owner");
    const std::string other = registerToken("other");
    struct Case {
        std::function<void(Json&)> change;
        std::string field;
    };
    const std::vector<Case> cases = {
        {[](Json& d) { d["cardIds"].erase(d["cardIds"].begin()); }, "cardIds"},
        {[](Json& d) { d["cardIds"][0] = "no_such_card"; }, "cardIds"},
        {[](Json& d) { d["kingCardId"] = *cards().castles.begin(); }, "kingCardId"},
        {[](Json& d) { d["castleCardId"] = *cards().champions.begin(); }, "castleCardId"},
        {[](Json& d) { d["relicCardIds"] = Json::array({*cards().champions.begin()}); }, "relicCardIds"},
        {[](Json& d) { d["deckName"] = ""; }, "deckName"},
        {[](Json& d) { d["deckName"] = std::string(101, 'n'); }, "deckName"},
    };
    for (const auto& c : cases) {
        Json deck = validDeck();
        c.change(deck);
        RawReply reply = post("/api/decks", deck, owner);
        EXPECT_EQ(reply.status, 400) << c.field;
        EXPECT_TRUE(reply.body["errors"].contains(c.field)) << reply.body.dump();
    }
    Json deck = validDeck();
    deck["relicCardIds"] = Json::array({*cards().relics.begin()});
    RawReply created = post("/api/decks", deck, owner);
    ASSERT_EQ(created.status, 201);
    const std::string id = created.body["deckId"];
    const QByteArray body = QByteArray::fromStdString(deck.dump());
    EXPECT_EQ(runTask(rawRequest(baseUrl() + "/api/decks/" + id, "PUT", body, owner)).status, 200);
    RawReply stolen = runTask(rawRequest(baseUrl() + "/api/decks/" + id, "PUT", body, other));
    EXPECT_EQ(stolen.status, 404);
    EXPECT_EQ(stolen.body["error"], "Deck not found");
    EXPECT_EQ(runTask(rawRequest(baseUrl() + "/api/decks/999", "PUT", body, owner)).status, 404);
    EXPECT_EQ(runTask(rawRequest(baseUrl() + "/api/decks", "GET", {}, other)).body.size(), 0u);
    EXPECT_EQ(runTask(rawRequest(baseUrl() + "/api/decks", "POST", body)).status, 401);
    RawReply unknown = runTask(rawRequest(baseUrl() + "/api/decks/" + id, "DELETE", {}, owner));
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.contentType, "application/json");
    RawReply active = runTask(rawRequest(baseUrl() + "/api/matches/active", "GET", {}, owner));
    EXPECT_EQ(active.body, Json::parse(R"({"hasActiveGame":false})"));
}

TEST(DevOnlineServiceProgramTest, TheProgramPrintsItsPortAndAnswersARegistration) {
    QTemporaryDir dataDir;
    QProcess program;
    program.start(ZD_DEV_ONLINE_SERVICE,
                  {"--data-dir", dataDir.path(), "--api-port", "0", "--hash-iterations", "1000"});
    ASSERT_TRUE(program.waitForStarted(10000));
    const QByteArray prefix = "[DevOnline] API listening on http://127.0.0.1:";
    QByteArray output;
    ASSERT_TRUE(test::spinUntil([&] {
        output += program.readAllStandardOutput();
        return output.contains(prefix) && output.indexOf('\n', output.indexOf(prefix)) > 0;
    })) << output.toStdString();
    const qsizetype start = output.indexOf(prefix) + prefix.size();
    const int port = output.mid(start, output.indexOf('\n', start) - start).trimmed().toInt();
    ASSERT_GT(port, 0);
    RawReply reply = runTask(rawRequest("http://127.0.0.1:" + std::to_string(port) + "/api/auth/register", "POST",
                                        R"({"username":"proc","email":"p@q","password":"password1"})"));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body["user"]["username"], "proc");
    program.kill();
    program.waitForFinished(10000);
    EXPECT_EQ(output.indexOf("password1"), -1);
}

TEST(DevOnlineServiceProgramTest, AMatchSeedThatIsNoNumberIsRefusedBeforeAnythingListens) {
    QTemporaryDir dataDir;
    for (const char* seed : {"seven", "-1", "4294967296"}) {
        SCOPED_TRACE(seed);
        QProcess program;
        program.start(ZD_DEV_ONLINE_SERVICE, {"--data-dir", dataDir.path(), "--api-port", "0", "--game-port", "0",
                                              "--match-seed", seed});
        ASSERT_TRUE(program.waitForFinished(10000));
        EXPECT_EQ(program.exitCode(), 2);
        EXPECT_TRUE(program.readAllStandardError().contains("--match-seed must be a number"));
        EXPECT_FALSE(program.readAllStandardOutput().contains("listening"));
    }
}

} // namespace
} // namespace zd
