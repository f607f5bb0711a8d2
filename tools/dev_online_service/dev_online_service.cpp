/*
 * Serves a JSON API on the loopback address for accounts, decks, lobbies and matchmaking, next to
 * a game server that shares its rooms. start() opens the store, then the game server, then the
 * HTTP side; the request handlers use the store without testing it, so they need a start() that
 * succeeded. A handler turns the bearer token into an account, checks the body, then changes the
 * store, the lobbies, the queue or the rooms. Registration and login leave the thread for the
 * password hash and answer later through LaterReply. Lobbies and paired queue entries both end as
 * a GameRoom, and a room that ends closes its lobby through onRoomOver.
 */
#include "dev_online_service.h"

#include "game_server.h"
#include "online_store.h"
#include "request_front.h"

#include "game/sim/headless_match.h"

#include "game/network/game_message.h"
#include "models/card_model.h"
#include "platform/asset_bundle.h"
#include "platform/json_text.h"
#include "platform/log.h"
#include "platform/timer_source.h"

#include <QDateTime>
#include <QFutureWatcher>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QPointer>
#include <QPromise>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QThreadPool>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>

namespace zd::dev_online {

namespace {

using Json = nlohmann::ordered_json;
using Status = QHttpServerResponse::StatusCode;

// Keys go out in the order they were inserted, since Json is the ordered variant. Strings in the
// body must be valid UTF-8: dump() throws on anything else.
QHttpServerResponse reply(const Json& body, Status status = Status::Ok) {
    return QHttpServerResponse(QByteArrayLiteral("application/json"), QByteArray::fromStdString(body.dump()), status);
}

// Failures share this shape, so a client can read "error" whatever the status is.
QHttpServerResponse errorReply(const std::string& text, Status status) { return reply(Json{{"error", text}}, status); }

// The same text serves a missing header, an unknown token and an account that no longer exists, so
// the reply does not tell them apart.
QHttpServerResponse unauthorized() { return errorReply("Unauthorized", Status::Unauthorized); }

// The request's body as a JSON object, or the reply that refuses it.
std::optional<QHttpServerResponse> readBody(const QHttpServerRequest& request, Json& body) {
    const QByteArray data = request.body();
    // A body of exactly kMaxRequestBytes still passes. The size is tested before parsing, so an
    // oversized text is never parsed.
    if (data.size() > kMaxRequestBytes)
        return errorReply("Request too large", Status::PayloadTooLarge);
    // The view points into data, which has to stay alive until the parse is done. Valid JSON that
    // is not an object, such as a list or a number, is refused like broken text.
    auto parsed = tryParseJsonText(std::string_view(data.constData(), size_t(data.size())), "request");
    if (!parsed || !parsed->is_object())
        return errorReply("Body must be a JSON object", Status::BadRequest);
    // The caller's body is written on success alone; an empty result means "go on".
    body = std::move(*parsed);
    return std::nullopt;
}

// A missing key and a value of another type both come back as an empty string, so {"deckId": 5} is
// handled like a body without a deckId. This spares callers the exception get() would throw on a
// wrong type.
std::string textOf(const Json& body, const char* key) {
    auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The length of a UTF-8 text in characters (code points), not in UTF-16 units.
int64_t characterCount(const std::string& text) { return QString::fromStdString(text).toUcs4().size(); }

// The Unicode classes let letters and digits of other scripts through, not just ASCII. The pattern
// is static, so it is built once, on the first call.
bool validUsername(const std::string& name) {
    static const QRegularExpression pattern(QStringLiteral("^[\\p{L}\\p{N}_.\\-]{3,32}$"));
    return pattern.match(QString::fromStdString(name)).hasMatch();
}

// A limit belongs to the tier above it: 1099 is Bronze and 1100 Silver, 1299 is Silver and 1300
// Gold, 1499 is Gold and 1500 Platinum.
std::string rankTier(int64_t elo) {
    if (elo < 1100)
        return "Bronze";
    if (elo < 1300)
        return "Silver";
    if (elo < 1500)
        return "Gold";
    return "Platinum";
}

// The id is sent as text, like the deck ids. The tier is worked out from the current Elo at each
// call, so it falls again when the Elo does, whatever the peak was.
Json profileJson(const Account& account) {
    return Json{{"userId", std::to_string(account.id)},     {"username", account.username},
                {"displayName", account.username},          {"email", account.email},
                {"currentElo", account.currentElo},         {"peakElo", account.peakElo},
                {"rankTier", rankTier(account.currentElo)}, {"totalMatchesPlayed", account.totalMatchesPlayed},
                {"totalWins", account.totalWins},           {"totalLosses", account.totalLosses}};
}

// The failures of a body, by field, in the order the fields are checked.
class FieldErrors {
public:
    // Each failure is stored twice, grouped by field and in the order of the calls, and reply()
    // sends both forms. A field can collect several texts.
    void add(const std::string& field, const std::string& text) {
        if (!m_errors.contains(field))
            m_errors[field] = Json::array();
        m_errors[field].push_back(text);
        m_texts.push_back(text);
    }
    bool empty() const { return m_texts.empty(); }
    // Failures "A" on username and "B" on email give "error": "A; B" and "errors": {"username":
    // ["A"], "email": ["B"]}.
    QHttpServerResponse reply() const {
        std::string all;
        for (const auto& text : m_texts)
            all += (all.empty() ? "" : "; ") + text;
        // The namespace is spelled out because this member function hides the free reply().
        return dev_online::reply(Json{{"error", all}, {"errors", m_errors}}, Status::BadRequest);
    }

private:
    // Starts as an object rather than null, so it is sent as {} and never as null.
    Json m_errors = Json::object();
    std::vector<std::string> m_texts;
};

// A reply written later, on the connection of its request, when that is still open.
class LaterReply {
public:
    // The socket has to be read before the responder is moved from. That holds because m_socket is
    // declared above m_responder, and members are initialised in the order of declaration.
    explicit LaterReply(QHttpServerResponder&& responder)
        : m_socket(responder.socket()), m_responder(std::move(responder)) {}
    // Does nothing on a second call or once the client has gone, so callers need not track either
    // case.
    void send(const QHttpServerResponse& response) {
        if (m_sent || !m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
            return;
        // Set before the write, which uses the responder up: a later send() has nothing left to
        // write with.
        m_sent = true;
        response.write(std::move(m_responder));
    }
    // A store that fails after the hash (a full disk) gets a 500, not the end of the service.
    void sendFailure(const std::string& what, const std::exception& failure) {
        // The exception's text goes to the log alone; the client is told no more than "Internal
        // error".
        logTagged("DevOnline", what + " failed: " + failure.what());
        send(errorReply("Internal error", Status::InternalServerError));
    }

private:
    bool m_sent = false;
    // Turns null by itself when the socket is deleted, which can happen while a hash is still
    // running.
    QPointer<QTcpSocket> m_socket;
    QHttpServerResponder m_responder;
};

std::string accountKey(const std::string& username) {
    return "account:" + QString::fromStdString(username).toCaseFolded().toStdString();
}

// The port is left out, so all connections from one host share one count.
std::string addressKey(const QHttpServerRequest& request) {
    return "address:" + request.remoteAddress().toString().toStdString();
}

} // namespace

// Reads each card file once and sorts the ids into sets that checkedDeck later looks up. The sets
// overlap: a hero unit is in both known and champions, so it also passes as one of the deck's
// ordinary cards.
CardCatalogue CardCatalogue::fromAssets() {
    CardCatalogue catalogue;
    const AssetBundle& assets = AssetBundle::instance();
    for (const auto& path : assets.list("assets/cards/")) {
        if (!path.ends_with(".json"))
            continue;
        auto text = assets.loadString(path);
        if (!text)
            continue;
        try {
            const CardModel card = CardModel::fromJsonText(*text, path);
            // Tokens enter none of the sets, so a deck that lists one is refused with "Unknown
            // card".
            if (card.isToken())
                continue;
            catalogue.known.insert(card.id);
            // stats may be absent, so it is tested before its fields are read.
            if (card.stats && card.stats->isHeroUnit)
                catalogue.champions.insert(card.id);
            if (card.stats && card.stats->is_castle)
                catalogue.castles.insert(card.id);
            if (card.isRelic())
                catalogue.relics.insert(card.id);
        } catch (const std::exception& error) {
            // The catch sits inside the loop, so a broken file costs its own card and the rest
            // still load.
            logTagged("DevOnline", std::string("Card file skipped: ") + error.what());
        }
    }
    return catalogue;
}

// Opens nothing yet: the store, the servers and the timers are made by start(). The receiver is a
// bare QObject that owns the watchers of hashes in flight.
DevOnlineService::DevOnlineService(Options options, CardCatalogue cards)
    : m_options(std::move(options)), m_cards(std::move(cards)), m_hashReceiver(std::make_unique<QObject>()),
      m_hashPool(std::make_unique<QThreadPool>()) {}

DevOnlineService::~DevOnlineService() {
    // The hashes in flight finish, and their results go unheard.
    m_hashPool->waitForDone();
    // Deletes the child watchers, and with them the callbacks that captured this. The wait above
    // blocked the event loop, so none of those callbacks can have run in the meantime.
    m_hashReceiver.reset();
    // A room that ends with the service closes no lobby any more.
    m_rooms.onRoomOver = nullptr;
    // The game server was built on m_rooms and the store, so it is taken down here, while both
    // still exist.
    m_game.reset();
}

// Hashes on a pool thread and calls done back on the thread that called this, through the watcher
// and its event loop. Callbacks can therefore use the store and the throttle without a lock, but
// that thread must run an event loop. done gets an empty array when the future ends without a
// result.
void DevOnlineService::hashThen(std::string password, QByteArray salt, int iterations,
                                std::function<void(QByteArray)> done) {
    // Shared because a QPromise cannot be copied, while the task given to the pool must be
    // copyable.
    auto promise = std::make_shared<QPromise<QByteArray>>();
    auto* watcher = new QFutureWatcher<QByteArray>(m_hashReceiver.get());
    // Connected before setFuture(), so the finish cannot be missed. The watcher is also the
    // context object, so the connection ends with it.
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, done = std::move(done)] {
        const QByteArray hash = watcher->future().resultCount() > 0 ? watcher->result() : QByteArray();
        // Deferred, because this code runs inside the watcher's own signal; deleting it at once
        // would destroy the running callback along with done.
        watcher->deleteLater();
        done(hash);
    });
    watcher->setFuture(promise->future());
    promise->start();
    // The task captures copies and no this, so the worker thread never touches the service. The
    // gate is copied too, and runs on the worker before the hash.
    m_hashPool->start([promise, password = std::move(password), salt, iterations, gate = m_options.beforeHash] {
        if (gate)
            gate();
        promise->addResult(hashPassword(password, salt, iterations));
        // The finish is what makes the watcher emit its signal; the result alone would not call
        // done.
        promise->finish();
    });
}

// Runs once in start() and then on a timer. Expired tokens and old throttle entries go together,
// measured by the same clock.
void DevOnlineService::pruneExpired() {
    if (!m_store)
        return;
    const int removed = m_store->pruneExpiredTokens(now());
    m_throttle.prune(now());
    if (removed > 0)
        logTagged("DevOnline", "Deleted " + std::to_string(removed) + " expired tokens");
}

// Seconds since the epoch, from the clock in the options when one is given. Token expiry,
// throttling, lobby idleness and queue waits all use it, so one replaced clock moves them
// together.
int64_t DevOnlineService::now() const {
    return m_options.clock ? m_options.clock() : QDateTime::currentSecsSinceEpoch();
}

// Stops at the first step that fails and returns false; error may be null, in which case the
// reason is dropped. What earlier steps opened stays open until the service is destroyed.
bool DevOnlineService::start(std::string* error) {
    try {
        // The store's constructor reports failure by throwing; it is turned into the false and
        // text that callers of start() expect.
        m_store = std::make_unique<OnlineStore>(m_options.dataDir, m_options.hashIterations);
    } catch (const std::exception& failure) {
        if (error)
            *error = std::string("Cannot open the data folder: ") + failure.what();
        return false;
    }
    pruneExpired();
    // An unset option skips the test accounts, while one that is set but empty fails the start.
    if (m_options.botAccountPassword) {
        if (m_options.botAccountPassword->empty()) {
            if (error)
                *error = "The test accounts need a password (ZD_BOT_TEST_PASSWORD)";
            return false;
        }
        for (const char* name : kBotAccountNames) {
            // An empty result, as for a name already taken, is no error here, so the service can
            // start again on the same data folder.
            if (m_store->createAccount(name, std::string(name) + "@bots.localhost", *m_options.botAccountPassword))
                logTagged("DevOnline", std::string("Created test account ") + name);
        }
    }
    std::string poolError;
    const std::optional<HeadlessCardSet> pool = HeadlessCardSet::load(AssetBundle::instance(), &poolError);
    if (!pool) {
        if (error)
            *error = "Cannot read the card files: " + poolError;
        return false;
    }
    GameServer::Options gameOptions;
    gameOptions.port = m_options.gamePort;
    // Goes through now(), so the game server follows a replaced clock as well. The lambda captures
    // this, and the service owns the game server.
    gameOptions.clock = [this] { return now(); };
    gameOptions.timers = m_options.gameTimers;
    gameOptions.keepJournals = m_options.keepJournals;
    gameOptions.matchSeed = m_options.matchSeed;
    gameOptions.onReplicaEnding = m_options.onReplicaEnding;
    gameOptions.maxUnsentBytes = m_options.gameMaxUnsentBytes;
    // Takes the same m_rooms that the handlers fill, so a room made over HTTP is known to the game
    // server without being passed on.
    m_game = std::make_unique<GameServer>(m_rooms, *m_store, m_cards, pool->all(), gameOptions);
    if (!m_game->listen(error))
        return false;
    m_server = std::make_unique<QHttpServer>();
    // Routes are in place before the port opens, so the first request already finds them.
    addRoutes();
    // Every connection passes the front first, which refuses a body above the cap before it is read.
    auto* front = new RequestFront(kMaxRequestBytes, m_server.get());
    // Bound to the loopback address, so other machines cannot connect.
    if (!front->listen(QHostAddress::LocalHost, m_options.apiPort)) {
        if (error)
            *error = "Cannot listen on 127.0.0.1:" + std::to_string(m_options.apiPort);
        return false;
    }
    m_server->bind(front);
    // Read back from the listener, because a configured port of 0 lets the system choose one.
    m_port = front->serverPort();
    logTagged("DevOnline", "API listening on http://127.0.0.1:" + std::to_string(m_port));
    // Sets the status directly instead of calling closeLobby(), which would try to end a waiting
    // lobby's room a second time while that room is already ending.
    m_rooms.onRoomOver = [this](const GameRoom& room) {
        for (Lobby& lobby : m_lobbies) {
            if (lobby.roomId == room.id && lobby.status != "closed")
                lobby.status = "closed";
        }
        if (m_game)
            m_game->roomEnded(room.id);
    };
    // With a period of 0 or less no timer is made, and pairs come from direct calls to
    // runPairing() alone.
    if (m_options.pairingPeriodMs > 0) {
        m_pairingTimer = TimerSource::real().makeTimer(true, [this] { runPairing(); });
        m_pairingTimer->start(m_options.pairingPeriodMs);
    }
    // Runs on the real timer source, not on m_options.gameTimers, which goes to the game server.
    m_pruneTimer = TimerSource::real().makeTimer(true, [this] { pruneExpired(); });
    m_pruneTimer->start(kPrunePeriodMs);
    return true;
}

// Register and login take the responder itself because they answer after the handler has returned;
// the other routes return their reply at once. The captured this stays valid because the service
// owns m_server.
void DevOnlineService::addRoutes() {
    using Method = QHttpServerRequest::Method;
    m_server->route("/api/auth/register", Method::Post,
                    [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                        registerAccount(request, std::move(responder));
                    });
    m_server->route("/api/auth/login", Method::Post,
                    [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                        login(request, std::move(responder));
                    });
    m_server->route("/api/auth/profile", Method::Get,
                    [this](const QHttpServerRequest& request) { return profile(request); });
    m_server->route("/api/decks", Method::Get | Method::Post,
                    [this](const QHttpServerRequest& request) { return decks(request); });
    // The path part arrives as plain text; putDeck() decides whether it is a number.
    m_server->route("/api/decks/<arg>", Method::Put, [this](const QString& id, const QHttpServerRequest& request) {
        return putDeck(id.toStdString(), request);
    });
    m_server->route("/api/matches/active", Method::Get,
                    [this](const QHttpServerRequest& request) { return activeMatch(request); });
    m_server->route("/api/matches/room-abandoned", Method::Post,
                    [this](const QHttpServerRequest& request) { return roomAbandoned(request); });
    m_server->route("/api/lobbies", Method::Get | Method::Post,
                    [this](const QHttpServerRequest& request) { return lobbies(request); });
    m_server->route(
        "/api/lobbies/<arg>", Method::Get | Method::Delete,
        [this](const QString& id, const QHttpServerRequest& request) { return lobby(id.toStdString(), request); });
    // An <arg> stands for one path segment without a slash, so ".../join" does not fall into the
    // route above.
    m_server->route(
        "/api/lobbies/<arg>/join", Method::Post,
        [this](const QString& id, const QHttpServerRequest& request) { return joinLobby(id.toStdString(), request); });
    m_server->route("/api/matchmaking/queue", Method::Post | Method::Delete,
                    [this](const QHttpServerRequest& request) { return queue(request); });
    m_server->route("/api/matchmaking/status", Method::Get,
                    [this](const QHttpServerRequest& request) { return queueStatus(request); });
    // Any other path or method still answers in JSON.
    m_server->setMissingHandler([](const QHttpServerRequest&, QHttpServerResponder&& responder) {
        responder.write(QByteArray::fromStdString(Json{{"error", "Not found"}}.dump()), "application/json",
                        QHttpServerResponder::StatusCode::NotFound);
    });
}

// Works in two halves. Everything that can be refused cheaply is answered at once; then the hash
// runs on the pool, and the account and its first token are created in the callback.
void DevOnlineService::registerAccount(const QHttpServerRequest& request, QHttpServerResponder&& responder) {
    // Shared, since the callback must be copyable and the responder is not. The responder is moved
    // away here, so each reply below has to go through later.
    auto later = std::make_shared<LaterReply>(std::move(responder));
    Json body;
    if (auto refused = readBody(request, body))
        return later->send(*refused);
    const std::string username = textOf(body, "username");
    const std::string email = textOf(body, "email");
    std::string password = textOf(body, "password");
    // All three fields are checked before anything is sent, so one reply lists everything the user
    // must correct.
    FieldErrors errors;
    if (!validUsername(username))
        errors.add("username", "Username must be 3 to 32 letters, digits, \"_\", \".\" or \"-\"");
    // The length is tested only when there is an "@", so the email adds at most one error.
    if (email.find('@') == std::string::npos)
        errors.add("email", "Email must contain \"@\"");
    else if (characterCount(email) > kMaxEmailCharacters)
        errors.add("email", "Email must be at most 254 characters");
    if (QString::fromStdString(password).size() < 8)
        errors.add("password", "Password must be at least 8 characters");
    if (!errors.empty())
        return later->send(errors.reply());
    // A taken name is told at once; it is asked again once the hash is done.
    if (m_store->usernameTaken(username))
        return later->send(errorReply("Username already taken", Status::Conflict));
    // Carries the salt and the iteration count; its hash field is filled in the callback, before
    // the account is stored.
    PasswordHash hash = m_store->newPasswordHash();
    const QByteArray salt = hash.salt;
    const int iterations = hash.iterations;
    hashThen(std::move(password), salt, iterations,
             [this, later, username, email, hash](const QByteArray& computed) mutable {
                 try {
                     hash.hash = computed;
                     // Another registration may have taken the name while the hash ran, so this
                     // result decides and not the earlier check.
                     auto id = m_store->createAccount(username, email, hash);
                     if (!id)
                         return later->send(errorReply("Username already taken", Status::Conflict));
                     logTagged("DevOnline", "Registered account " + std::to_string(*id));
                     // Hours become seconds: 24 hours put the expiry 86400 s after now. The cast
                     // comes first, so the product is computed in 64 bits.
                     const std::string token = m_store->issueToken(*id, now() + int64_t(m_options.tokenHours) * 3600);
                     later->send(reply(Json{{"token", token}, {"user", profileJson(*m_store->account(*id))}}));
                 } catch (const std::exception& failure) {
                     later->sendFailure("Registration", failure);
                 }
             });
}

// The attempt is throttled and counted before the hash, and the count is undone in the callback if
// the password was right. A refused attempt costs no hash.
void DevOnlineService::login(const QHttpServerRequest& request, QHttpServerResponder&& responder) {
    auto later = std::make_shared<LaterReply>(std::move(responder));
    Json body;
    if (auto refused = readBody(request, body))
        return later->send(*refused);
    const std::string username = textOf(body, "username");
    const std::string account = accountKey(username);
    const std::string address = addressKey(request);
    // Kept for the callback: takeBack() has to name the same time under which the attempt was
    // counted.
    const int64_t at = now();
    // Both limits must be clear, so the longer wait holds: 0 s for the account and 30 s for the
    // address give 30 s.
    const int64_t wait = std::max(m_throttle.waitFor(account, at), m_throttle.waitFor(address, at));
    if (wait > 0) {
        // The name comes straight from the request and has not passed validUsername(), so it goes
        // through printableForLog() first.
        logTagged("DevOnline", "Login refused for account \"" + printableForLog(username) + "\" from " +
                                   request.remoteAddress().toString().toStdString() + ": too many attempts, " +
                                   std::to_string(wait) + " s to wait");
        return later->send(
            errorReply("Too many attempts, try again in " + std::to_string(wait) + " s", Status::TooManyRequests));
    }
    // Counted as failures until the hash says otherwise, so attempts sent side by side are
    // counted before their hashes are done.
    m_throttle.countAttempt(account, at);
    m_throttle.countAttempt(address, at);
    const std::optional<LoginRecord> record = m_store->loginRecord(username);
    // An unknown name costs the same hash as a wrong password.
    const PasswordHash with = record ? record->stored : m_store->unknownNameHash();
    // Salt and iterations come from the stored record, so an account keeps working when the
    // configured iteration count changes.
    hashThen(textOf(body, "password"), with.salt, with.iterations,
             [this, later, record, account, address, at](const QByteArray& computed) {
                 if (!record || !equalInConstantTime(computed, record->stored.hash))
                     return later->send(errorReply("Invalid username or password", Status::Unauthorized));
                 // The account is looked up again because it may have gone while the hash ran; the
                 // client sees the same text as for a wrong password.
                 auto found = m_store->account(record->accountId);
                 if (!found)
                     return later->send(errorReply("Invalid username or password", Status::Unauthorized));
                 // Success clears the account's whole count but takes back just this one attempt
                 // from the address. Otherwise one good login would wipe out the failures that
                 // address made on other accounts.
                 m_throttle.reset(account);
                 m_throttle.takeBack(address, at);
                 try {
                     const std::string token =
                         m_store->issueToken(found->id, now() + int64_t(m_options.tokenHours) * 3600);
                     later->send(reply(Json{{"token", token}, {"user", profileJson(*found)}}));
                 } catch (const std::exception& failure) {
                     later->sendFailure("Login", failure);
                 }
             });
}

namespace {

// Empty for a missing header, another scheme, a blank token, or a token that gives no owner at
// that time; callers answer all of these with unauthorized().
std::optional<int64_t> bearerOwner(OnlineStore& store, const QHttpServerRequest& request, int64_t now) {
    const QByteArray header = request.value("Authorization");
    if (!header.startsWith("Bearer "))
        return std::nullopt;
    // Skips the 7 characters of "Bearer " and trims the rest, so "Bearer  abc " gives "abc".
    const std::string token = header.mid(7).trimmed().toStdString();
    if (token.empty())
        return std::nullopt;
    return store.tokenOwner(token, now);
}

} // namespace

QHttpServerResponse DevOnlineService::profile(const QHttpServerRequest& request) {
    auto owner = bearerOwner(*m_store, request, now());
    if (!owner)
        return unauthorized();
    // A token may outlive its account, so a valid token is not yet proof that there is a profile.
    auto account = m_store->account(*owner);
    if (!account)
        return unauthorized();
    return reply(profileJson(*account));
}

namespace {

// The deck of a request body, checked against the cards; the errors name each field.
std::optional<Json> checkedDeck(const Json& body, const CardCatalogue& cards, FieldErrors& errors) {
    // Built anew from the checked fields, so extra keys in the request never reach the store.
    Json deck = Json::object();
    const auto name = body.find("deckName");
    // A name that is missing or not a string counts as length 0 and fails the range test below.
    const int64_t nameLength = name != body.end() && name->is_string() ? characterCount(name->get<std::string>()) : 0;
    if (nameLength < 1 || nameLength > kMaxNameCharacters)
        errors.add("deckName", "Deck name must be 1 to 100 characters");
    else
        deck["deckName"] = *name;

    const auto ids = body.find("cardIds");
    if (ids == body.end() || !ids->is_array()) {
        errors.add("cardIds", "cardIds must be a list of card ids");
    } else if (ids->size() < 60 || ids->size() > 100) {
        errors.add("cardIds", "A deck needs 60 to 100 cards (has " + std::to_string(ids->size()) + ")");
    } else {
        for (const auto& id : *ids) {
            // The type is tested first, because get() throws on a non-string. The first bad card
            // ends the search, so a wrong list adds one error and not a hundred.
            if (!id.is_string() || !cards.known.contains(id.get<std::string>())) {
                errors.add("cardIds", "Unknown card: " + (id.is_string() ? id.get<std::string>() : id.dump()));
                break;
            }
        }
        // Also reached after a bad card, without effect: the error makes the function return no
        // deck.
        deck["cardIds"] = *ids;
    }
    const std::string king = textOf(body, "kingCardId");
    if (!cards.champions.contains(king))
        errors.add("kingCardId", "Not a champion: " + king);
    else
        deck["kingCardId"] = king;
    const std::string castle = textOf(body, "castleCardId");
    if (!cards.castles.contains(castle))
        errors.add("castleCardId", "Not a castle: " + castle);
    else
        deck["castleCardId"] = castle;
    Json relics = Json::array();
    // Relics are optional: a missing or null list is stored as an empty one.
    if (auto found = body.find("relicCardIds"); found != body.end() && !found->is_null()) {
        if (!found->is_array() || found->size() > 100) {
            errors.add("relicCardIds", "relicCardIds must be a list of relic ids");
        } else {
            for (const auto& id : *found) {
                if (!id.is_string() || !cards.relics.contains(id.get<std::string>())) {
                    errors.add("relicCardIds", "Not a relic: " + (id.is_string() ? id.get<std::string>() : id.dump()));
                    break;
                }
                relics.push_back(id);
            }
        }
    }
    deck["relicCardIds"] = relics;
    // Any error drops the whole deck. The caller has to pass in an empty errors, or a good deck
    // would be refused as well.
    if (!errors.empty())
        return std::nullopt;
    return deck;
}

} // namespace

// GET lists the account's decks and POST adds one. The route allows no other method, so what is
// not GET is treated as POST.
QHttpServerResponse DevOnlineService::decks(const QHttpServerRequest& request) {
    auto owner = bearerOwner(*m_store, request, now());
    if (!owner)
        return unauthorized();
    if (request.method() == QHttpServerRequest::Method::Get) {
        Json list = Json::array();
        for (const auto& deck : m_store->decks(*owner)) {
            list.push_back(
                Json{{"deckId", std::to_string(deck.id)}, {"deckName", deck.name}, {"cardCount", deck.cardCount}});
        }
        return reply(list);
    }
    Json body;
    // Moved out of the optional because a QHttpServerResponse cannot be copied.
    if (auto refused = readBody(request, body))
        return std::move(*refused);
    FieldErrors errors;
    auto deck = checkedDeck(body, m_cards, errors);
    if (!deck)
        return errors.reply();
    const int64_t id = m_store->createDeck(*owner, *deck);
    return reply(Json{{"deckId", std::to_string(id)}}, Status::Created);
}

// Replaces a whole deck under the same checks as a new one; fields left out are not kept from the
// old version.
QHttpServerResponse DevOnlineService::putDeck(const std::string& id, const QHttpServerRequest& request) {
    auto owner = bearerOwner(*m_store, request, now());
    if (!owner)
        return unauthorized();
    int64_t deckId = 0;
    const auto [end, problem] = std::from_chars(id.data(), id.data() + id.size(), deckId);
    // The number must fill the whole text: "12x" stops at the x, an empty text gives no number,
    // and one too large for 64 bits reports a range problem. Zero and negative ids fail too.
    const bool numeric = problem == std::errc() && end == id.data() + id.size() && deckId > 0;
    Json body;
    if (auto refused = readBody(request, body))
        return std::move(*refused);
    FieldErrors errors;
    auto deck = checkedDeck(body, m_cards, errors);
    if (!deck)
        return errors.reply();
    // The owner is passed along with the id. A malformed id and a refused update get the same 404,
    // and a faulty deck is reported before either.
    if (!numeric || !m_store->updateDeck(*owner, deckId, *deck))
        return errorReply("Deck not found", Status::NotFound);
    return reply(Json{{"deckId", id}});
}

// Gives a returning client what it needs to rejoin its room. Having no game is a normal answer
// with status 200, not an error.
QHttpServerResponse DevOnlineService::activeMatch(const QHttpServerRequest& request) {
    auto owner = bearerOwner(*m_store, request, now());
    if (!owner)
        return unauthorized();
    const GameRoom* room = m_rooms.activeRoomOf(*owner);
    if (!room)
        return reply(Json{{"hasActiveGame", false}});
    // The room was found through this account, so the number is 1 or 2, and the seats are indexed
    // one lower.
    const int number = room->playerNumberOf(*owner);
    return reply(Json{{"hasActiveGame", true},
                      {"gameServerUrl", gameServerUrl()},
                      {"roomId", room->id},
                      {"playerNumber", number},
                      {"gameToken", room->seats[number - 1]->gameToken},
                      {"gameId", room->id},
                      {"matchId", room->id}});
}

QHttpServerResponse DevOnlineService::roomAbandoned(const QHttpServerRequest& request) {
    // The key is read from the environment at each request and never logged.
    const QByteArray key = qgetenv("ZD_SERVER_API_KEY");
    // Must come before the comparison: with the variable unset, a request without the header would
    // otherwise compare equal to the empty key.
    if (key.isEmpty())
        return errorReply("Room clean-up is not enabled", Status::Forbidden);
    if (!equalInConstantTime(request.value("X-Server-Api-Key"), key))
        return errorReply("Invalid API key", Status::Unauthorized);
    Json body;
    if (auto refused = readBody(request, body))
        return std::move(*refused);
    const std::string roomId = textOf(body, "roomId");
    // Ended through the game server rather than in m_rooms directly, so a room is not dropped
    // behind the back of the part that runs it.
    if (!m_game || !m_game->abandonRoom(roomId, "Room abandoned"))
        return errorReply("Room not found", Status::NotFound);
    // The room id has just matched an existing room, while the reason is free text and is made
    // printable first.
    logTagged("DevOnline", "Room " + roomId + " abandoned: " + printableForLog(textOf(body, "reason")));
    return reply(Json{{"roomId", roomId}, {"ended", true}});
}

std::string DevOnlineService::gameServerUrl() const {
    // The port really in use wins, which matters when 0 was configured and the system chose one.
    // Before the game server listens, the configured number is given.
    const uint16_t port = m_game && m_game->port() != 0 ? m_game->port() : m_options.gamePort;
    return "ws://127.0.0.1:" + std::to_string(port);
}

namespace {

// 16 random hexadecimal digits.
std::string newLobbyId() {
    // Each digit carries 4 bits, so 16 of them give 64 random bits, drawn from the system's
    // generator.
    static constexpr char kLobbyDigits[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 16; ++i)
        id += kLobbyDigits[QRandomGenerator::system()->bounded(16)];
    return id;
}

// The input has whole seconds, so the milliseconds in the text are always 000.
std::string utcText(int64_t seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODateWithMs).toStdString();
}

// An account that no longer exists gives an empty name instead of a failure.
std::string usernameOf(OnlineStore& store, int64_t accountId) {
    auto account = store.account(accountId);
    return account ? account->username : std::string();
}

} // namespace

// Reads the id as strictly as putDeck(), then looks for it among the account's own decks, so the
// id of someone else's deck gives nothing.
std::optional<int64_t> DevOnlineService::ownDeck(int64_t accountId, const std::string& deckId) {
    int64_t id = 0;
    const auto [end, problem] = std::from_chars(deckId.data(), deckId.data() + deckId.size(), id);
    if (problem != std::errc() || end != deckId.data() + deckId.size() || id <= 0)
        return std::nullopt;
    for (const auto& deck : m_store->decks(accountId)) {
        if (deck.id == id)
            return id;
    }
    return std::nullopt;
}

// Finds closed and running lobbies as well, so callers must test the status. The pointer leads
// into m_lobbies and is meant for use within one request.
DevOnlineService::Lobby* DevOnlineService::findLobby(const std::string& id) {
    for (Lobby& lobby : m_lobbies) {
        if (lobby.id == id)
            return &lobby;
    }
    return nullptr;
}

void DevOnlineService::closeLobby(Lobby& lobby) {
    // Read before the status is overwritten. A lobby in "in_game" keeps its room, where two
    // players are seated.
    const bool waiting = lobby.status == "waiting";
    lobby.status = "closed";
    // A lobby that never found its guest takes its room with it.
    if (waiting)
        m_rooms.end(lobby.roomId);
}

// No timer calls this; the lobby handlers do, so an idle lobby closes when someone next asks about
// lobbies. Closing changes the status and erases nothing, so the loop stays valid.
void DevOnlineService::closeIdleLobbies() {
    const int64_t current = now();
    for (Lobby& lobby : m_lobbies) {
        if (lobby.status == "waiting" && current - lobby.lastHostPoll >= kLobbyIdleSeconds) {
            logTagged("DevOnline", "Lobby " + lobby.id + " closed: its host stopped asking for it");
            closeLobby(lobby);
        }
    }
}

// GET lists the lobbies others have open, POST opens one. Idle ones are closed first, so neither
// works with a lobby whose host has left.
QHttpServerResponse DevOnlineService::lobbies(const QHttpServerRequest& request) {
    auto owner = bearerOwner(*m_store, request, now());
    if (!owner)
        return unauthorized();
    closeIdleLobbies();
    if (request.method() == QHttpServerRequest::Method::Get) {
        Json list = Json::array();
        for (const Lobby& lobby : m_lobbies) {
            // A host does not see its own lobby in the list, as joinLobby() would refuse it
            // anyway.
            if (lobby.status != "waiting" || lobby.hostId == *owner)
                continue;
            auto host = m_store->account(lobby.hostId);
            if (!host)
                continue;
            list.push_back(Json{{"lobbyId", lobby.id},
                                {"hostUsername", host->username},
                                {"hostElo", host->currentElo},
                                {"lobbyName", lobby.name},
                                {"createdAt", utcText(lobby.createdAt)}});
        }
        return reply(list);
    }
    Json body;
    if (auto refused = readBody(request, body))
        return std::move(*refused);
    auto deck = ownDeck(*owner, textOf(body, "deckId"));
    if (!deck)
        return errorReply("Deck not found", Status::NotFound);
    const std::string name = textOf(body, "lobbyName");
    const int64_t nameLength = characterCount(name);
    if (nameLength < 1 || nameLength > kMaxNameCharacters)
        return errorReply("Lobby name must be 1 to 100 characters", Status::BadRequest);
    // The host's own waiting lobby does not count: a new one replaces it (a host screen that
    // retries after a lost connection no longer knows the one before). Any other room does.
    if (const GameRoom* seated = m_rooms.activeRoomOf(*owner)) {
        // The seat must belong to the host's own waiting lobby. A running game, a queue match or a
        // lobby joined as guest finds nothing here and is refused.
        const auto ownWaiting = std::find_if(m_lobbies.begin(), m_lobbies.end(), [&](const Lobby& lobby) {
            return lobby.roomId == seated->id && lobby.hostId == *owner && lobby.status == "waiting";
        });
        if (ownWaiting == m_lobbies.end())
            return errorReply("Already in a game", Status::Conflict);
    }
    // false because the seat was judged just above; what is left to test is the queue.
    if (auto refused = refuseWhenInAGame(*owner, false))
        return std::move(*refused);
    // One open lobby per host: a new one closes the one before.
    for (Lobby& earlier : m_lobbies) {
        // Comes after all checks, so a refused request leaves the earlier lobby open, and before
        // the new room, so the host is not seated in two at once.
        if (earlier.hostId == *owner && earlier.status == "waiting")
            closeLobby(earlier);
    }
    GameRoom& room =
        m_rooms.create(RoomOrigin::lobby, RoomSeat{*owner, usernameOf(*m_store, *owner), *deck, {}}, now());
    Lobby lobby;
    lobby.id = newLobbyId();
    // Draws again until no known lobby, closed ones included, has the id.
    while (findLobby(lobby.id))
        lobby.id = newLobbyId();
    lobby.hostId = *owner;
    lobby.name = name;
    lobby.createdAt = now();
    // Creation counts as the first poll; left at zero, the lobby would look idle at the next
    // check.
    lobby.lastHostPoll = lobby.createdAt;
    lobby.roomId = room.id;
    m_lobbies.push_back(lobby);
    logTagged("DevOnline", "Lobby " + lobby.id + " opened by account " + std::to_string(*owner));
    return reply(Json{{"lobbyId", lobby.id},
                      {"roomId", room.id},
                      {"gameToken", room.seats[0]->gameToken},
                      {"gameServerUrl", gameServerUrl()},
                      {"playerNumber", 1}});
}

// Used by both sides to follow a lobby, and by the host to withdraw it. Only GET refreshes the
// idle limit.
QHttpServerResponse DevOnlineService::lobby(const std::string& id, const QHttpServerRequest& request) {
    auto owner = bearerOwner(*m_store, request, now());
    if (!owner)
        return unauthorized();
    if (request.method() == QHttpServerRequest::Method::Delete) {
        Lobby* found = findLobby(id);
        // Only the host can close, and only while waiting. The reply is the same when nothing was
        // closed, so a repeated DELETE does no harm.
        if (found && found->hostId == *owner && found->status == "waiting")
            closeLobby(*found);
        closeIdleLobbies();
        return reply(Json{{"lobbyId", id}});
    }
    // Runs before the host's poll is noted, so a host that comes back too late finds its lobby
    // closed instead of reviving it.
    closeIdleLobbies();
    Lobby* found = findLobby(id);
    // An empty guestId differs from any account id, so outsiders are turned away and cannot tell a
    // foreign lobby from an unknown one.
    if (!found || (found->hostId != *owner && found->guestId != *owner))
        return errorReply("Lobby not found", Status::NotFound);
    const bool isHost = found->hostId == *owner;
    // The guest's polls do not count: the lobby waits for as long as the host asks.
    if (isHost)
        found->lastHostPoll = now();
    Json status = Json{{"lobbyId", found->id}, {"status", found->status}};
    if (found->guestId) {
        status["opponentUsername"] = usernameOf(*m_store, isHost ? *found->guestId : found->hostId);
        status["guestUsername"] = usernameOf(*m_store, *found->guestId);
    }
    // The room can be gone while its lobby is still listed; the status then goes out without the
    // connection fields.
    if (GameRoom* room = m_rooms.find(found->roomId)) {
        const int number = room->playerNumberOf(*owner);
        if (number != 0) {
            status["roomId"] = room->id;
            status["gameServerUrl"] = gameServerUrl();
            status["gameToken"] = room->seats[number - 1]->gameToken;
            status["playerNumber"] = number;
        }
    }
    return reply(status);
}

QHttpServerResponse DevOnlineService::joinLobby(const std::string& id, const QHttpServerRequest& request) {
    auto owner = bearerOwner(*m_store, request, now());
    if (!owner)
        return unauthorized();
    closeIdleLobbies();
    Lobby* found = findLobby(id);
    if (!found)
        return errorReply("Lobby not found", Status::NotFound);
    if (found->hostId == *owner)
        return errorReply("Cannot join your own lobby", Status::BadRequest);
    // true: a guest must hold no seat at all, not even in a waiting lobby of its own.
    if (auto refused = refuseWhenInAGame(*owner, true))
        return std::move(*refused);
    GameRoom* room = m_rooms.find(found->roomId);
    if (found->status != "waiting" || !room)
        return errorReply("Lobby is no longer open", Status::Conflict);
    Json body;
    if (auto refused = readBody(request, body))
        return std::move(*refused);
    auto deck = ownDeck(*owner, textOf(body, "deckId"));
    if (!deck)
        return errorReply("Deck not found", Status::NotFound);
    // The handler does not return to the event loop between the status test and this line, so two
    // guests cannot both take the seat.
    const RoomSeat& seat = m_rooms.seatSecond(*room, RoomSeat{*owner, usernameOf(*m_store, *owner), *deck, {}});
    // From here on the lobby is neither listed nor closed as idle, and the host's next poll shows
    // the guest.
    found->guestId = *owner;
    found->status = "in_game";
    logTagged("DevOnline", "Lobby " + found->id + " joined by account " + std::to_string(*owner));
    return reply(Json{{"lobbyId", found->id},
                      {"gameToken", seat.gameToken},
                      {"gameServerUrl", gameServerUrl()},
                      {"roomId", room->id},
                      {"opponentUsername", room->seats[0]->username},
                      {"playerNumber", 2}});
}

// A queue entry always counts. seatedCounts adds a seat in an active room, which a host replacing
// its own lobby must be allowed to have.
std::optional<QHttpServerResponse> DevOnlineService::refuseWhenInAGame(int64_t accountId, bool seatedCounts) {
    const bool queued = std::any_of(m_queue.begin(), m_queue.end(),
                                    [&](const QueueEntry& entry) { return entry.accountId == accountId; });
    if (queued || (seatedCounts && m_rooms.activeRoomOf(accountId)))
        return errorReply("Already in a game", Status::Conflict);
    return std::nullopt;
}

QHttpServerResponse DevOnlineService::queue(const QHttpServerRequest& request) {
    auto owner = bearerOwner(*m_store, request, now());
    if (!owner)
        return unauthorized();
    const auto queued = std::find_if(m_queue.begin(), m_queue.end(),
                                     [&](const QueueEntry& entry) { return entry.accountId == *owner; });
    // Leaving gives the same answer whether or not the account was queued. The iterator is used
    // before anything else changes m_queue.
    if (request.method() == QHttpServerRequest::Method::Delete) {
        if (queued != m_queue.end())
            m_queue.erase(queued);
        return reply(Json{{"status", "not_in_queue"}});
    }
    Json body;
    if (auto refused = readBody(request, body))
        return std::move(*refused);
    if (queued != m_queue.end())
        return errorReply("Already in queue", Status::Conflict);
    // An account is in the queue or in a room, never both, so pairing cannot seat it twice.
    if (m_rooms.activeRoomOf(*owner))
        return errorReply("You have an active game — finish it or rejoin it first", Status::Conflict);
    auto deck = ownDeck(*owner, textOf(body, "deckId"));
    if (!deck)
        return errorReply("Deck not found", Status::NotFound);
    auto account = m_store->account(*owner);
    if (!account)
        return unauthorized();
    // The Elo is copied at this moment; a change while waiting does not alter the entry.
    m_queue.push_back(QueueEntry{*owner, account->currentElo, *deck, now()});
    logTagged("DevOnline", "Account " + std::to_string(*owner) + " queued");
    // The size after the push is the new entry's place: with two waiting, the third is told 3.
    return reply(Json{{"status", "searching"}, {"queuePosition", m_queue.size()}});
}

// Looks in the queue first, then for a room that came from it, and otherwise says "not_in_queue".
// A room from a lobby is not reported as a match.
QHttpServerResponse DevOnlineService::queueStatus(const QHttpServerRequest& request) {
    auto owner = bearerOwner(*m_store, request, now());
    if (!owner)
        return unauthorized();
    for (std::size_t at = 0; at < m_queue.size(); ++at) {
        const QueueEntry& entry = m_queue[at];
        if (entry.accountId != *owner)
            continue;
        // Positions count from 1. The wait is held at 0 or more, in case the clock was set back
        // after joining.
        return reply(Json{{"status", "searching"},
                          {"queuePosition", at + 1},
                          {"waitTimeSeconds", std::max<int64_t>(0, now() - entry.joinedAt)},
                          {"currentEloRange", queueWindow(entry, now())}});
    }
    // Told until the room is over, so both accounts see it whoever asks first.
    if (GameRoom* room = m_rooms.activeRoomOf(*owner); room && room->origin == RoomOrigin::queue) {
        const int number = room->playerNumberOf(*owner);
        const RoomSeat& seat = *room->seats[number - 1];
        // 2 - number is the other seat: player 1 has index 0 and gets 1, player 2 has index 1 and
        // gets 0.
        const RoomSeat& opponent = *room->seats[2 - number];
        return reply(Json{{"status", "matched"},
                          {"match", Json{{"matchId", room->id},
                                         {"gameToken", seat.gameToken},
                                         {"gameServerUrl", gameServerUrl()},
                                         {"roomId", room->id},
                                         {"opponentUsername", opponent.username},
                                         {"playerNumber", number}}}});
    }
    return reply(Json{{"status", "not_in_queue"}});
}

// Turns pairs of waiting accounts into rooms. Nobody is notified; the clients learn of it at their
// next queueStatus() request.
void DevOnlineService::runPairing() {
    if (!m_store)
        return;
    const int64_t current = now();
    // The pairs are positions in m_queue, so the queue must stay unchanged until the loop below is
    // done; used entries are just marked.
    const std::vector<QueuePair> pairs = pairQueue(m_queue, current);
    std::vector<bool> taken(m_queue.size(), false);
    for (const QueuePair& pair : pairs) {
        const QueueEntry& first = m_queue[pair.first];
        const QueueEntry& second = m_queue[pair.second];
        // The first of the pair becomes player 1, the second player 2.
        GameRoom& room =
            m_rooms.create(RoomOrigin::queue,
                           RoomSeat{first.accountId, usernameOf(*m_store, first.accountId), first.deckId, {}}, current);
        m_rooms.seatSecond(room, RoomSeat{second.accountId, usernameOf(*m_store, second.accountId), second.deckId, {}});
        taken[pair.first] = taken[pair.second] = true;
        logTagged("DevOnline", "Paired accounts " + std::to_string(first.accountId) + " and " +
                                   std::to_string(second.accountId) + " in room " + room.id);
    }
    // Those left over keep their order and joining time: from A, B, C, D with A and C paired, the
    // queue becomes B, D.
    std::vector<QueueEntry> waiting;
    for (std::size_t at = 0; at < m_queue.size(); ++at) {
        if (!taken[at])
            waiting.push_back(m_queue[at]);
    }
    m_queue = std::move(waiting);
}

} // namespace zd::dev_online
