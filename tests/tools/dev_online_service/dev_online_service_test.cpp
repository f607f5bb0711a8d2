/*
 * Drives the development online service over real HTTP and checks status codes, error bodies,
 * stored data and logs. DevOnlineServiceTest cases talk to an in-process service, either through
 * Qt's HTTP client (rawRequest, wrapped by post) or through a plain socket (exchange) where exact
 * bytes, timing or source address matter. State carries over within a test: accounts, tokens and
 * failed logins pile up in the store, and the shared clockSeconds is moved by hand, so steps in a
 * table depend on those before them. The two program tests start the built executable instead and
 * judge it by its output and exit code.
 */
#include "dev_online_service.h"
#include "online_store.h"

#include "services/auth_service.h"
#include "support/dev_online_fixture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QCoroNetworkReply>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpSocket>

#include <SQLiteCpp/SQLiteCpp.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace zd {
namespace {

using Json = nlohmann::ordered_json;
using test::runTask;

struct RawReply {
    // Stays 0 when no HTTP response arrived, since the missing attribute converts to 0, so a
    // failed connection can't be taken for a real status.
    int status = 0;
    std::string contentType;
    Json body;
};

// One request to the service as any HTTP client would send it.
QCoro::Task<RawReply> rawRequest(std::string url, QByteArray method, QByteArray body, std::string bearer = {}) {
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QString::fromStdString(url)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // An empty bearer sends no Authorization header at all, which is how the tests make an
    // anonymous request.
    if (!bearer.empty())
        request.setRawHeader("Authorization", QByteArray::fromStdString("Bearer " + bearer));
    QNetworkReply* reply = network.sendCustomRequest(request, method, body);
    co_await qCoro(reply).waitForFinished();
    RawReply raw;
    raw.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    raw.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString().toStdString();
    // Parsing with exceptions off turns a body that isn't JSON into a discarded value, so a wrong
    // reply shows up as a failed expectation and not as a parse exception.
    raw.body = Json::parse(reply->readAll().toStdString(), nullptr, false);
    reply->deleteLater();
    co_return raw;
}

// What came back on one connection: the replies in order, and whether the service closed it.
struct WireExchange {
    std::vector<std::pair<int, Json>> replies;
    bool closed = false;
};

// Sends the parts one after the other on a new connection from the loopback address given, each
// once the replies to those before have come, and reads the replies until one has come for each
// part or the service closes the connection (at most 10 s).
WireExchange exchange(uint16_t port, const std::vector<QByteArray>& parts, const char* from = "127.0.0.1") {
    WireExchange result;
    QTcpSocket socket;
    // Binding before connecting fixes the source address, which the service takes as the client's
    // address. Without it the per-address login counts could not be told apart.
    if (!socket.bind(QHostAddress(QString::fromLatin1(from)))) {
        ADD_FAILURE() << "cannot bind " << from;
        return result;
    }
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!test::spinUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; })) {
        ADD_FAILURE() << "no connection";
        return result;
    }
    std::size_t sent = 0;
    QByteArray data;
    // Rebuilds the list of replies from the start of the data on each call, because a reply may
    // arrive in pieces. A reply counts only once its whole body is there: with a head ending at
    // offset end and a Content-Length of 26, data must hold at least end + 4 + 26 bytes, the 4
    // being the blank line's CR LF CR LF.
    const auto parse = [&] {
        result.replies.clear();
        qsizetype at = 0;
        for (qsizetype end = data.indexOf("\r\n\r\n", at); end >= 0; end = data.indexOf("\r\n\r\n", at)) {
            const QByteArray head = data.mid(at, end - at);
            qsizetype length = 0;
            for (const QByteArray& line : head.split('\n')) {
                // The name and its colon take 15 characters, hence mid(15); trimming also removes
                // the CR left over from splitting at LF. A head without this line leaves the
                // length at 0.
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
            if (data.size() < end + 4 + length)
                break;
            // The status line starts with "HTTP/1.1 ", which is 9 characters, so the three after
            // it are the status code.
            result.replies.emplace_back(head.mid(9, 3).toInt(),
                                        Json::parse(data.mid(end + 4, length).toStdString(), nullptr, false));
            at = end + 4 + length;
        }
    };
    test::spinUntil([&] {
        data += socket.readAll();
        parse();
        result.closed = socket.state() == QAbstractSocket::UnconnectedState;
        // Equal counts mean that each part sent so far has been answered. At the start 0 == 0
        // sends the first part; the second goes out when one reply is in, so requests are never
        // pipelined.
        if (!result.closed && sent < parts.size() && result.replies.size() == sent)
            socket.write(parts[sent++]);
        return result.replies.size() >= parts.size() || result.closed;
    });
    return result;
}

WireExchange exchange(uint16_t port, const QByteArray& bytes, const char* from = "127.0.0.1") {
    return exchange(port, std::vector<QByteArray>{bytes}, from);
}

// Each line in framing must bring its own CR LF; the CR LF added here is the blank line that ends
// the head. Nothing of a body is added, so a caller can promise a length and send nothing.
QByteArray postHead(const std::string& path, const std::string& framing) {
    return QByteArray::fromStdString(
        "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" + framing + "\r\n");
}

QByteArray postJson(const std::string& path, const Json& body) {
    const std::string text = body.dump();
    return postHead(path, "Content-Length: " + std::to_string(text.size()) + "\r\n") + QByteArray::fromStdString(text);
}

class DevOnlineServiceTest : public test::DevOnlineFixture {
protected:
    // Runs the request to its end before returning, so successive posts in a test reach the
    // service in the order written.
    RawReply post(const std::string& path, const Json& body, const std::string& bearer = {}) {
        return runTask(rawRequest(baseUrl() + path, "POST", QByteArray::fromStdString(body.dump()), bearer));
    }
    // Registers with the fixed password "password1", which later logins in the tests rely on. A
    // refused registration is a non-fatal failure and gives an empty token when the error body is
    // an object without one.
    std::string registerToken(const std::string& name) {
        RawReply reply =
            post("/api/auth/register", Json{{"username", name}, {"email", "x@y"}, {"password", "password1"}});
        EXPECT_EQ(reply.status, 200) << reply.body.dump();
        return reply.body.value("token", "");
    }
    // Builds a deck the service accepts, so a test can change one field and know that a refusal
    // comes from that change. It takes the first 60 known card ids and leaves out relicCardIds,
    // which may be absent. The card lists must not be empty, as their first elements are read
    // unchecked.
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
    // The names fall just outside the length limits (2 and 33 characters) or hold a forbidden
    // space, and "ok_name.-1" shows which punctuation passes, so that only its e-mail and password
    // are reported. The order of the last two matters: "abc" is registered first, which makes
    // "ABC" a conflict (409) because names are compared without regard to case.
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
        // Indexing a missing "errors" key on this non-const body adds a null, and contains() on
        // null is false, so a reply without field errors fails the check and doesn't throw.
        for (const auto& field : c.fields)
            EXPECT_TRUE(reply.body["errors"].contains(field)) << field;
        if (c.status != 200)
            EXPECT_TRUE(reply.body["error"].is_string());
    }
    EXPECT_EQ(post("/api/auth/register", Json{{"username", "abd"}}).status, 400);
    RawReply notObject = runTask(rawRequest(baseUrl() + "/api/auth/register", "POST", "[1,2]"));
    EXPECT_EQ(notObject.status, 400);
    EXPECT_EQ(notObject.body["error"], "Body must be a JSON object");
    // One byte over the cap. The body is nothing but spaces, so a 413 shows that size was judged
    // before content; a body within the cap would be refused with 400 as no JSON object.
    RawReply tooLarge = runTask(
        rawRequest(baseUrl() + "/api/auth/register", "POST", QByteArray(dev_online::kMaxRequestBytes + 1, ' ')));
    EXPECT_EQ(tooLarge.status, 413);
    EXPECT_EQ(tooLarge.body["error"], "Request too large");
}

TEST_F(DevOnlineServiceTest, PasswordsAreKeptAsDistinctSaltedHashes) {
    registerToken("first");
    registerToken("second");
    // The ids follow the order of registration in a new store. Both accounts have the same
    // password, so their hashes can differ only through the salt, the second half of each pair,
    // which is 16 bytes long.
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
    // The old service is destroyed before another is made on the same data directory, so the two
    // never share the store, and the new one finds the account "test" registered above.
    service.reset();
    dev_online::DevOnlineService::Options options;
    options.dataDir = m_serviceDir.path().toStdString();
    // Port 0 lets the system choose a free port, so test runs don't collide; the lowest permitted
    // iteration count keeps the hashing quick.
    options.apiPort = 0;
    options.gamePort = 0;
    options.hashIterations = dev_online::kMinHashIterations;
    options.pairingPeriodMs = 0;
    options.botAccountPassword = password;
    service = std::make_unique<dev_online::DevOnlineService>(options, cards());
    std::string error;
    ASSERT_TRUE(service->start(&error)) << error;
    // Both checks are needed: the first shows that the old password still works, the second that
    // the bot password was not added to an account that already existed. "test2" was missing, so
    // it gets the bot password.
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
    // A token lives 86400 s. At 86399 s after its issue it is still accepted, and one second
    // later, at exactly 86400, it is refused, so the end of the lifetime is exclusive.
    clockSeconds += 24 * 3600 - 1;
    EXPECT_EQ(profile().status, 200);
    clockSeconds += 1;
    RawReply expired = profile();
    EXPECT_EQ(expired.status, 401);
    EXPECT_EQ(expired.body["error"], "Unauthorized");
    // An invented token and no token at all get the same 401 as an expired one.
    EXPECT_EQ(runTask(rawRequest(baseUrl() + "/api/auth/profile", "GET", {}, "made-up")).status, 401);
    EXPECT_EQ(runTask(rawRequest(baseUrl() + "/api/auth/profile", "GET", {})).status, 401);
}

TEST_F(DevOnlineServiceTest, NamesHoldingQuotesAndSqlAreStoredAsData) {
    // The address holds both kinds of quote and text that would close a value list and start a new
    // statement if it were pasted into SQL. Reading the same text back through the profile, and
    // the deck's name through the list, shows that it was bound as a value and that both tables
    // are still there.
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
    // Each change breaks one rule of an otherwise valid deck: 59 cards, an unknown id, a castle as
    // king, a champion as castle, a champion as relic, and names of 0 and 101 characters. The
    // service must name that very field in "errors".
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
    // Another user's deck is answered exactly like one that doesn't exist (404, as for id 999
    // below), so the reply doesn't reveal that the id is taken.
    RawReply stolen = runTask(rawRequest(baseUrl() + "/api/decks/" + id, "PUT", body, other));
    EXPECT_EQ(stolen.status, 404);
    EXPECT_EQ(stolen.body["error"], "Deck not found");
    EXPECT_EQ(runTask(rawRequest(baseUrl() + "/api/decks/999", "PUT", body, owner)).status, 404);
    EXPECT_EQ(runTask(rawRequest(baseUrl() + "/api/decks", "GET", {}, other)).body.size(), 0u);
    EXPECT_EQ(runTask(rawRequest(baseUrl() + "/api/decks", "POST", body)).status, 401);
    // DELETE on a deck path is not served, even for its owner; the 404 must still come as JSON
    // like the service's other replies.
    RawReply unknown = runTask(rawRequest(baseUrl() + "/api/decks/" + id, "DELETE", {}, owner));
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.contentType, "application/json");
    RawReply active = runTask(rawRequest(baseUrl() + "/api/matches/active", "GET", {}, owner));
    EXPECT_EQ(active.body, Json::parse(R"({"hasActiveGame":false})"));
}

// A request is refused by what its head says, or once its chunks pass the cap, before the server
// reads what follows: the replies come while nothing beyond the bytes below has been sent.
TEST_F(DevOnlineServiceTest, RequestsAboveTheCapsAreRefusedBeforeTheirBodiesAreRead) {
    const std::string register_ = "/api/auth/register";
    // Writes only a chunk's size line, in hex: 65537 becomes "10001" and 32768 becomes "8000".
    // With no data after it, a refusal can rest on nothing but the announced size. The buffer is
    // large enough, as 16 hex digits, CR LF and the terminator take 19 characters.
    const auto chunk = [](int64_t size) {
        char line[32];
        std::snprintf(line, sizeof line, "%llx\r\n", static_cast<unsigned long long>(size));
        return QByteArray(line);
    };
    struct Case {
        std::string name;
        QByteArray bytes;
        int status;
        std::string error;
    };
    // The cap is 65536 bytes, tested from both sides: 65537 is refused by its head, while 65536
    // spaces are read and fail later, as no JSON object. The two chunks add up to 32768 + 32769 =
    // 65537, so each is under the cap and only the running sum passes it. Lengths that contradict
    // each other, or a length beside chunked framing, are malformed (400), not too large (413).
    const std::vector<Case> cases = {
        {"a 300 MB Content-Length", postHead(register_, "Content-Length: 300000000\r\n"), 413, "Request too large"},
        {"one byte over", postHead(register_, "Content-Length: 65537\r\n"), 413, "Request too large"},
        {"a length past any number", postHead(register_, "Content-Length: 99999999999999999999999\r\n"), 413,
         "Request too large"},
        {"a length that is no number", postHead(register_, "Content-Length: 12ab\r\n"), 400, "Malformed request"},
        {"two lengths that differ", postHead(register_, "Content-Length: 2\r\nContent-Length: 3\r\n"), 400,
         "Malformed request"},
        {"a chunk over the cap", postHead(register_, "Transfer-Encoding: chunked\r\n") + chunk(65537), 413,
         "Request too large"},
        {"chunks that add up past the cap",
         postHead(register_, "Transfer-Encoding: chunked\r\n") + chunk(32768) + QByteArray(32768, ' ') + "\r\n" +
             chunk(32769),
         413, "Request too large"},
        {"both framings at once", postHead(register_, "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n"), 400,
         "Malformed request"},
        {"a head over 16 KiB", postHead(register_, "X-Filler: " + std::string(17 * 1024, 'a') + "\r\n"), 431,
         "Request too large"},
        {"exactly the cap is read and judged",
         postHead(register_, "Content-Length: 65536\r\n") + QByteArray(65536, ' '), 400, "Body must be a JSON object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WireExchange wire = exchange(service->apiPort(), c.bytes);
        ASSERT_EQ(wire.replies.size(), 1u);
        EXPECT_EQ(wire.replies[0].first, c.status);
        // The extra parentheses keep the commas inside the braces from being read as separate
        // macro arguments.
        EXPECT_EQ(wire.replies[0].second, (Json{{"error", c.error}}));
    }
    // The framing is followed from request to request on one connection.
    const QByteArray first = postJson("/api/auth/login", Json{{"username", "nobody"}, {"password", "password1"}});
    const WireExchange kept =
        exchange(service->apiPort(), {first, postHead(register_, "Content-Length: 300000000\r\n")});
    ASSERT_EQ(kept.replies.size(), 2u);
    EXPECT_EQ(kept.replies[0].first, 401);
    EXPECT_EQ(kept.replies[1].first, 413);
    // The service still answers.
    EXPECT_EQ(
        post("/api/auth/register", Json{{"username", "after"}, {"email", "a@b"}, {"password", "password1"}}).status,
        200);
}

// Failed logins are counted per account and per client address (each test address is a
// loopback address of its own); the clock is the service's.
TEST_F(DevOnlineServiceTest, FailedLoginsAreThrottledPerAccountAndPerAddress) {
    registerToken("victim");
    registerToken("other");
    LogCapture log;
    struct Step {
        // Steps run in order on one service, and advance is added to the clock before the step's
        // request, so moving or removing a step changes what the later ones should get.
        std::string name;
        const char* from;
        std::string username;
        std::string password;
        int64_t advance;
        int status;
        std::string error;
    };
    const std::string tooMany = "Too many attempts, try again in ";
    std::vector<Step> steps;
    for (int i = 1; i <= 5; ++i) {
        steps.push_back({"wrong password " + std::to_string(i), "127.0.0.1", "victim", "guess-" + std::to_string(i), 0,
                         401, "Invalid username or password"});
    }
    const std::vector<Step> rest = {
        {"the sixth attempt waits, the right password too", "127.0.0.1", "victim", "password1", 0, 429,
         tooMany + "2 s"},
        {"the account waits from another address", "127.0.0.2", "VICTIM", "password1", 1, 429, tooMany + "1 s"},
        {"the address waits for another account", "127.0.0.1", "other", "password1", 0, 429, tooMany + "1 s"},
        {"another account from another address", "127.0.0.2", "other", "password1", 0, 200, ""},
        {"after the wait one more try", "127.0.0.3", "victim", "guess-6", 1, 401, "Invalid username or password"},
        {"and the wait doubles", "127.0.0.3", "victim", "password1", 0, 429, tooMany + "4 s"},
        {"a success after the wait", "127.0.0.4", "victim", "password1", 4, 200, ""},
        {"which forgets the account's failures", "127.0.0.4", "victim", "guess-7", 0, 401,
         "Invalid username or password"},
        {"the first address may try again after its wait", "127.0.0.1", "other", "password1", 0, 200, ""},
        {"but its failures still count", "127.0.0.1", "other", "guess-8", 0, 401, "Invalid username or password"},
        {"so its wait doubles", "127.0.0.1", "other", "password1", 0, 429, tooMany + "4 s"},
        {"failures older than ten minutes are forgotten", "127.0.0.1", "other", "password1", 600, 200, ""},
    };
    steps.insert(steps.end(), rest.begin(), rest.end());
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        clockSeconds += step.advance;
        const WireExchange wire = exchange(
            service->apiPort(),
            postJson("/api/auth/login", Json{{"username", step.username}, {"password", step.password}}), step.from);
        // This has to be fatal, because the lines below index the first reply.
        ASSERT_EQ(wire.replies.size(), 1u);
        EXPECT_EQ(wire.replies[0].first, step.status) << wire.replies[0].second.dump();
        if (step.status == 200) {
            EXPECT_TRUE(wire.replies[0].second["token"].is_string());
        } else {
            EXPECT_EQ(wire.replies[0].second, (Json{{"error", step.error}}));
        }
    }
    // Five steps expect 429, and each must leave exactly one log line. The same loop makes sure
    // that neither the right password nor a guess ever reaches the log.
    std::size_t refusals = 0;
    for (const std::string& line : log.lines()) {
        refusals += line.find("Login refused for account") != std::string::npos ? 1 : 0;
        EXPECT_EQ(line.find("password1"), std::string::npos) << line;
        EXPECT_EQ(line.find("guess-"), std::string::npos) << line;
    }
    EXPECT_EQ(refusals, 5u) << "each refusal is logged once";
    // The log shows the name as the client typed it, although the failures are counted under
    // "victim".
    EXPECT_TRUE(log.contains("Login refused for account \"VICTIM\" from 127.0.0.2"));
}

// The service's hashes run on a pool of their own: while hashes are held there, another request
// is answered; with the hash on the event loop it would wait for them.
class DevOnlineServiceHashTest : public DevOnlineServiceTest {
protected:
    // Puts a gate in front of each hash: the hook counts itself as held, then blocks until the
    // gate is open. It starts open, so registrations pass straight through. The hook runs on a
    // hashing thread while the test reads the count, hence the mutex around both fields.
    void adjustOptions(dev_online::DevOnlineService::Options& options) override {
        options.beforeHash = [this] {
            std::unique_lock<std::mutex> lock(m_mutex);
            ++m_held;
            m_opened.wait(lock, [this] { return m_open; });
            --m_held;
        };
    }
    // The gate has to open before the service is torn down. If an assertion ended the test early,
    // a hashing thread would otherwise still be blocked in the hook, using this fixture's mutex
    // and condition.
    void TearDown() override {
        setOpen(true);
        DevOnlineServiceTest::TearDown();
    }
    void setOpen(bool open) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = open;
        m_opened.notify_all();
    }
    int held() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_held;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = true;
    int m_held = 0;
};

TEST_F(DevOnlineServiceHashTest, ARequestIsAnsweredWhileFourLoginsHash) {
    // Registering hashes a password too, so the accounts must exist before the gate closes;
    // otherwise these calls would block.
    const std::string bystander = registerToken("bystander");
    for (const char* name : {"one", "two", "three", "four"})
        registerToken(name);
    setOpen(false);
    QNetworkAccessManager network;
    std::vector<QNetworkReply*> guesses;
    for (const char* name : {"one", "two", "three", "four"}) {
        QNetworkRequest request(QUrl(QString::fromStdString(baseUrl() + "/api/auth/login")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        // The logins are posted without waiting for them, since none can finish while the gate is
        // closed.
        guesses.push_back(network.post(
            request, QByteArray::fromStdString(Json{{"username", name}, {"password", "wrong-guess"}}.dump())));
    }
    // One held hash is enough to go on. How many of the four run at once depends on the size of
    // the pool, so asking for four here would tie the test to it.
    ASSERT_TRUE(test::spinUntil([&] { return held() >= 1; })) << "no hash started";
    // This request uses a network manager of its own and so its own connection; it can't be queued
    // on the client side behind the logins.
    RawReply profile = runTask(rawRequest(baseUrl() + "/api/auth/profile", "GET", {}, bystander));
    EXPECT_EQ(profile.status, 200);
    EXPECT_GE(held(), 1) << "the hashes were still held when the answer came";
    for (QNetworkReply* guess : guesses)
        EXPECT_FALSE(guess->isFinished());
    // Once the gate opens, the four wrong passwords must each give 401. They are four failures
    // from one address, one fewer than the five that start a wait, so no 429 mixes in.
    setOpen(true);
    ASSERT_TRUE(test::spinUntil([&] {
        return std::all_of(guesses.begin(), guesses.end(), [](QNetworkReply* guess) { return guess->isFinished(); });
    }));
    for (QNetworkReply* guess : guesses) {
        EXPECT_EQ(guess->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 401);
        guess->deleteLater();
    }
}

TEST_F(DevOnlineServiceTest, ExpiredTokensAreDeletedAtStartAndByThePrune) {
    registerToken("keeper");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(post("/api/auth/login", Json{{"username", "keeper"}, {"password", "password1"}}).status, 200);
        clockSeconds += 1;
    }
    // With the registration at second 0, the four tokens date from seconds 0, 0, 1 and 2, and the
    // clock now stands at 3.
    EXPECT_EQ(service->store().tokenCount(), 4);
    struct Step {
        std::string name;
        int64_t advance;
        std::function<void()> prune;
        int64_t left;
    };
    // A token expires 86400 s after its issue. The first step brings the clock to 86399, where
    // none has expired; the second to 86400, which ends the two from second 0; the third to 86402,
    // which ends those from 1 and 2. The login made then is 3600 s old at the restart and is the
    // one token left.
    const std::vector<Step> steps = {
        {"none expired yet", 24 * 3600 - 4, [&] { service->pruneExpired(); }, 4},
        {"the first two expired", 1, [&] { service->pruneExpired(); }, 2},
        {"a fresh one is kept at start", 2,
         [&] {
             EXPECT_EQ(post("/api/auth/login", Json{{"username", "keeper"}, {"password", "password1"}}).status, 200);
             clockSeconds += 3600;
             service.reset();
             // The new service gets the same directory, so it sees the old tokens, and the same
             // clock, as the seconds added by hand would mean nothing to it otherwise.
             dev_online::DevOnlineService::Options options;
             options.dataDir = m_serviceDir.path().toStdString();
             options.apiPort = 0;
             options.gamePort = 0;
             options.hashIterations = dev_online::kMinHashIterations;
             options.pairingPeriodMs = 0;
             options.clock = [this] { return clockSeconds; };
             service = std::make_unique<dev_online::DevOnlineService>(options, cards());
             // A failed ASSERT here leaves just this lambda; the step's token count is still
             // checked afterwards.
             ASSERT_TRUE(service->start());
         },
         1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        clockSeconds += step.advance;
        step.prune();
        EXPECT_EQ(service->store().tokenCount(), step.left);
    }
}

// Names are counted in characters, so a name of emoji is as long as it looks.
TEST_F(DevOnlineServiceTest, NamesAndAddressesAreCountedInCharacters) {
    const std::string token = registerToken("counter");
    // Each emoji is 4 bytes in UTF-8 and two units in UTF-16, so 100 of them are 400 bytes or 200
    // units. A limit of 100 counted in either would refuse this name.
    std::string emoji100;
    for (int i = 0; i < 100; ++i)
        emoji100 += "\xF0\x9F\x98\x80";
    struct Case {
        std::string name;
        std::string path;
        Json body;
        int status;
        std::string field;
    };
    Json deck100 = validDeck();
    deck100["deckName"] = emoji100;
    Json deck101 = validDeck();
    deck101["deckName"] = emoji100 + "\xF0\x9F\x98\x80";
    // 250 letters and the 4 characters of "@a.b" make 254, the longest address accepted; the last
    // case adds one more letter.
    const std::string local = std::string(254 - 4, 'e');
    const std::vector<Case> cases = {
        {"100 emoji as a deck name", "/api/decks", deck100, 201, ""},
        {"101 emoji", "/api/decks", deck101, 400, "deckName"},
        {"an e-mail of 254 characters", "/api/auth/register",
         Json{{"username", "mail254"}, {"email", local + "@a.b"}, {"password", "password1"}}, 200, ""},
        {"an e-mail of 255", "/api/auth/register",
         Json{{"username", "mail255"}, {"email", local + "e@a.b"}, {"password", "password1"}}, 400, "email"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawReply reply = post(c.path, c.body, token);
        EXPECT_EQ(reply.status, c.status) << reply.body.dump();
        if (!c.field.empty()) {
            EXPECT_TRUE(reply.body["errors"].contains(c.field)) << reply.body.dump();
        }
    }
    // One deck in the list shows that the refused name of 101 emoji left nothing behind, and the
    // accepted one comes back unshortened.
    RawReply listed = runTask(rawRequest(baseUrl() + "/api/decks", "GET", {}, token));
    ASSERT_EQ(listed.body.size(), 1u);
    EXPECT_EQ(listed.body[0]["deckName"], emoji100);
}

// A store that fails once the hash is done (here its tokens table is gone) answers 500, and the
// service goes on answering.
TEST_F(DevOnlineServiceTest, AStoreThatFailsAfterTheHashAnswersAnError) {
    registerToken("writer");
    {
        // A second connection removes the table while the service is running. The inner block
        // closes it before the requests, so no lock of its own can be the cause of the errors.
        SQLite::Database db(m_serviceDir.path().toStdString() + "/dev_online_service.sqlite", SQLite::OPEN_READWRITE);
        db.exec("DROP TABLE tokens");
    }
    const Json login = Json{{"username", "writer"}, {"password", "password1"}};
    const Json account = Json{{"username", "writer2"}, {"email", "w@x"}, {"password", "password1"}};
    for (const auto& [path, body] : {std::pair{"/api/auth/login", login}, std::pair{"/api/auth/register", account}}) {
        SCOPED_TRACE(path);
        RawReply reply = post(path, body);
        EXPECT_EQ(reply.status, 500);
        EXPECT_EQ(reply.body, (Json{{"error", "Internal error"}}));
    }
    // Asked without a token on purpose: a 401 can be given without the dropped table, so it shows
    // that the service is still up after two failed requests.
    EXPECT_EQ(runTask(rawRequest(baseUrl() + "/api/auth/profile", "GET", {})).status, 401);
}

TEST(DevOnlineServiceProgramTest, TheProgramPrintsItsPortAndAnswersARegistration) {
    // Declared before the process, so it is destroyed after it, and the directory isn't removed
    // while the program may still be using it.
    QTemporaryDir dataDir;
    QProcess program;
    program.start(ZD_DEV_ONLINE_SERVICE,
                  {"--data-dir", dataDir.path(), "--api-port", "0", "--game-port", "0", "--hash-iterations", "1000"});
    ASSERT_TRUE(program.waitForStarted(10000));
    const QByteArray prefix = "[DevOnline] API listening on http://127.0.0.1:";
    QByteArray output;
    // Output can arrive in pieces, so the wait ends only when a newline follows the prefix.
    // Stopping at the prefix alone could cut the port number short.
    ASSERT_TRUE(test::spinUntil([&] {
        output += program.readAllStandardOutput();
        return output.contains(prefix) && output.indexOf('\n', output.indexOf(prefix)) > 0;
    })) << output.toStdString() << program.readAllStandardError().toStdString();
    // The port was asked for as 0, so the real number is known only from this line: the text
    // between the prefix and the next newline. Text that is no number converts to 0 and fails the
    // assertion below.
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
    // A word, a negative number and 4294967296, which is one more than the largest unsigned 32-bit
    // value, 4294967295.
    for (const char* seed : {"seven", "-1", "4294967296"}) {
        SCOPED_TRACE(seed);
        QProcess program;
        program.start(ZD_DEV_ONLINE_SERVICE,
                      {"--data-dir", dataDir.path(), "--api-port", "0", "--game-port", "0", "--match-seed", seed});
        // A refused program ends by itself. One that accepted the seed would go on serving, and
        // the wait would fail after 10 s.
        ASSERT_TRUE(program.waitForFinished(10000));
        EXPECT_EQ(program.exitCode(), 2);
        EXPECT_TRUE(program.readAllStandardError().contains("--match-seed must be a number"));
        EXPECT_FALSE(program.readAllStandardOutput().contains("listening"));
    }
}

} // namespace
} // namespace zd
