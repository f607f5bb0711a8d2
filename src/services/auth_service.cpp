/*
 * Signs the player in and out, keeps the session and sends the calls that need it. Requests go
 * through send, which refuses to start without a base URL or, for authenticated calls, without a
 * token. The token lives in memory and in the SecureStore: saveAuth writes both after a login or
 * registration, initialize reads it back and tries it by fetching the profile, and logout clears
 * both. Failures travel as exceptions, which sendCredentials, initialize and checkActiveGame catch
 * and turn into a result or a signed-out state.
 */
#include "services/auth_service.h"

#include "config/app_mode_config.h"
#include "config/build_config.h"
#include "data/database_helper.h"
#include "platform/json_text.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "services/online_reply.h"

#include <QNetworkAccessManager>
#include <QUrl>

#include <stdexcept>

namespace zd {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kTokenKey = "auth_token";
constexpr const char* kUserIdKey = "auth_user_id";
constexpr const char* kUsernameKey = "auth_username";
constexpr const char* kNoServiceText = "No online service is configured for this build";

std::unique_ptr<AuthService>& slot() {
    static std::unique_ptr<AuthService> service;
    return service;
}

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

// The reply records are read by the same readers as the lobby and matchmaking replies.
using online_reply::optionalText;
using online_reply::optionalWhole;

Json parseObject(const HttpResponse& response, const std::string& what) {
    Json json = parseJsonText(response.body, what);
    online_reply::object(json, what);
    return json;
}

} // namespace

// Only userId and username are required. The other fields may be absent: the rating then starts at
// 1000, the tier at "Bronze" and the match counts at 0, while the peak rating, display name and
// email stay unset.
UserProfile UserProfile::fromJson(const Json& json) {
    const std::string what = "profile";
    online_reply::object(json, what);
    UserProfile profile;
    profile.userId = online_reply::text(json, "userId", what);
    profile.username = online_reply::text(json, "username", what);
    profile.displayName = optionalText(json, "displayName", what);
    profile.email = optionalText(json, "email", what);
    profile.currentElo = optionalWhole(json, "currentElo", what).value_or(1000);
    profile.peakElo = optionalWhole(json, "peakElo", what);
    profile.rankTier = optionalText(json, "rankTier", what).value_or("Bronze");
    profile.totalMatchesPlayed = optionalWhole(json, "totalMatchesPlayed", what).value_or(0);
    profile.totalWins = optionalWhole(json, "totalWins", what).value_or(0);
    profile.totalLosses = optionalWhole(json, "totalLosses", what).value_or(0);
    return profile;
}

std::optional<ActiveGameInfo> ActiveGameInfo::fromReply(const Json& reply) {
    const std::string what = "active game";
    online_reply::object(reply, what);
    auto flag = reply.find("hasActiveGame");
    // Only the boolean counts: a text "true" is no game.
    if (flag == reply.end() || !flag->is_boolean() || !flag->get<bool>())
        return std::nullopt;
    // The values of gameId and matchId are not kept; the two calls are there to refuse a reply
    // that lacks them.
    online_reply::text(reply, "gameId", what);
    online_reply::text(reply, "matchId", what);
    ActiveGameInfo info;
    info.gameServerUrl = online_reply::text(reply, "gameServerUrl", what);
    info.roomId = online_reply::text(reply, "roomId", what);
    auto player = optionalWhole(reply, "playerNumber", what);
    // Without a player number the client cannot tell which side it plays, so its absence is an
    // error and gets no default.
    if (!player)
        fail(what + ": \"playerNumber\" is missing");
    info.playerNumber = *player;
    info.gameToken = optionalText(reply, "gameToken", what);
    return info;
}

AuthService& AuthService::instance() {
    auto& service = slot();
    if (!service)
        service = std::make_unique<AuthService>(resolveBaseUrl());
    return *service;
}

// The old service is destroyed here, so references taken from instance() earlier must not be used
// afterwards. The given URL bypasses resolveBaseUrl, but send still applies its own https check in
// demo and release builds.
void AuthService::resetForTesting(std::string baseUrl) { slot() = std::make_unique<AuthService>(std::move(baseUrl)); }

AuthService::AuthService(std::string baseUrl) : m_baseUrl(std::move(baseUrl)) {
    // Request paths begin with a slash, so trailing ones are removed to keep the joined URL from
    // having two in a row.
    while (!m_baseUrl.empty() && m_baseUrl.back() == '/')
        m_baseUrl.pop_back();
}

AuthService::~AuthService() = default;

std::string AuthService::resolveBaseUrl() {
    // Neither demo nor release means a development build, which talks to a server on the same
    // machine over plain http and ignores the configured URL.
    if (!AppModeConfig::isDemo() && !AppModeConfig::isRelease())
        return "http://127.0.0.1:5000";
    std::string configured = build_config::onlineApiUrl;
    // A demo or release build speaks to its service over https only; anything else counts as
    // no service at all.
    if (configured.rfind("https://", 0) != 0)
        return {};
    while (!configured.empty() && configured.back() == '/')
        configured.pop_back();
    return configured;
}

// Makes a server-supplied id fit as exactly one path segment: "a/b c" becomes "a%2Fb%20c", so its
// slash cannot start a new segment.
std::string AuthService::pathSegment(const std::string& id) {
    // Every byte outside the unreserved set is escaped. The URL parser turns an escaped "." back
    // into a dot, so an id that would be a dot segment ("." or "..") has no safe form at all.
    if (id.empty() || id == "." || id == "..")
        fail("Server id cannot be used in a path: \"" + id + "\"");
    return QUrl::toPercentEncoding(QString::fromStdString(id)).toStdString();
}

// The checks run before any network object exists, and their exceptions reach the caller when it
// awaits the task. Arguments are taken by value because a coroutine can outlive the caller's
// temporaries. A reply of any status is returned as it is; judging the status is left to the
// calling method.
QCoro::Task<HttpResponse> AuthService::send(std::string method, std::string path, std::optional<Json> body,
                                            bool authenticated) {
    if (authenticated && !m_token)
        fail("Not authenticated");
    if (m_baseUrl.empty())
        fail(kNoServiceText);
    if (AppModeConfig::isDemo() || AppModeConfig::isRelease()) {
        if (m_baseUrl.rfind("https://", 0) != 0)
            fail(kNoServiceText);
    }
    HttpRequest request;
    request.method = std::move(method);
    request.url = m_baseUrl + path;
    request.headers.emplace_back("Content-Type", "application/json");
    if (authenticated)
        request.headers.emplace_back("Authorization", "Bearer " + *m_token);
    request.body = std::move(body);
    // Made at the first request, so a client that never sends needs no network stack.
    if (!m_network)
        m_network = std::make_unique<QNetworkAccessManager>();
    HttpResponse response = co_await sendHttpRequest(*m_network, std::move(request));
    co_return response;
}

QCoro::Task<HttpResponse> AuthService::authenticatedGet(std::string path) {
    co_return co_await send("GET", std::move(path), std::nullopt, true);
}

QCoro::Task<HttpResponse> AuthService::authenticatedPost(std::string path, Json body) {
    co_return co_await send("POST", std::move(path), std::move(body), true);
}

QCoro::Task<HttpResponse> AuthService::authenticatedPut(std::string path, Json body) {
    co_return co_await send("PUT", std::move(path), std::move(body), true);
}

QCoro::Task<HttpResponse> AuthService::authenticatedDelete(std::string path) {
    co_return co_await send("DELETE", std::move(path), std::nullopt, true);
}

// The shared path of login and registration. It reports failures in the AuthResult and does not
// throw them, so a build without a service answers "Connection error: " followed by
// kNoServiceText.
QCoro::Task<AuthResult> AuthService::sendCredentials(std::string path, Json body, std::string fallback) {
    try {
        HttpResponse response = co_await send("POST", path, std::move(body), false);
        // Parsed before the status is looked at, so an error page that is not a JSON object is
        // reported as a connection error and not with the fallback text.
        Json reply = parseObject(response, "reply");
        if (response.statusCode != 200) {
            auto error = optionalText(reply, "error", "reply");
            co_return AuthResult{false, error.value_or(fallback)};
        }
        const std::string token = online_reply::text(reply, "token", "reply");
        auto user = reply.find("user");
        if (user == reply.end() || !user->is_object())
            fail("reply: \"user\" is not an object");
        // Everything is read before anything is stored: a reply that cannot be read stores nothing.
        UserProfile profile = UserProfile::fromJson(*user);
        co_await saveAuth(token, profile.userId, profile.username);
        // Moved only now, because the saveAuth call above still copies the id and name out of the
        // profile.
        m_currentUser = std::move(profile);
        co_return AuthResult{true, std::nullopt};
    } catch (const std::exception& error) {
        co_return AuthResult{false, std::string("Connection error: ") + error.what()};
    }
}

QCoro::Task<AuthResult> AuthService::login(std::string username, std::string password) {
    Json body = {{"username", std::move(username)}, {"password", std::move(password)}};
    co_return co_await sendCredentials("/api/auth/login", std::move(body), "Login failed");
}

QCoro::Task<AuthResult> AuthService::registerAccount(std::string username, std::string email, std::string password) {
    Json body = {{"username", std::move(username)}, {"email", std::move(email)}, {"password", std::move(password)}};
    co_return co_await sendCredentials("/api/auth/register", std::move(body), "Registration failed");
}

// Memory is set before the first await, so authenticated calls can already use the token while the
// stores are being written. The token and user id go to the SecureStore, the username to the
// Preferences; initialize and logout rely on the same three keys.
QCoro::Task<void> AuthService::saveAuth(std::string token, std::string userId, std::string username) {
    m_token = token;
    m_username = username;
    co_await SecureStore::instance().write(kTokenKey, token);
    co_await SecureStore::instance().write(kUserIdKey, userId);
    Preferences::instance().setString(kUsernameKey, username);
}

QCoro::Task<void> AuthService::initialize() {
    try {
        auto token = co_await SecureStore::instance().read(kTokenKey);
        co_await SecureStore::instance().read(kUserIdKey);
        auto username = Preferences::instance().getString(kUsernameKey);
        m_token = token;
        m_username = username;
        // Without a stored token the player is signed out, and no request is made.
        if (!token)
            co_return;
        // C++ does not allow co_await inside a catch block, so the failure is carried out in this
        // flag and the logout is awaited afterwards.
        bool profileRead = false;
        try {
            co_await getProfile();
            profileRead = true;
        } catch (const std::exception&) {
        }
        // Whatever kept the profile from being read, a refused token or a failed request, ends in
        // a logout that clears the stored keys too.
        if (!profileRead)
            co_await logout();
    } catch (const std::exception&) {
        // The service stays as far as it got.
    }
}

QCoro::Task<UserProfile> AuthService::getProfile() {
    HttpResponse response = co_await authenticatedGet("/api/auth/profile");
    if (response.statusCode != 200)
        fail("Failed to get profile: " + std::to_string(response.statusCode));
    // The reply is read in full before m_currentUser changes, so an unreadable one leaves the
    // previous profile in place.
    UserProfile profile = UserProfile::fromJson(parseObject(response, "profile reply"));
    m_currentUser = profile;
    co_return profile;
}

QCoro::Task<void> AuthService::logout() {
    // Memory is cleared before the first await: a call made while the stores are still being
    // emptied already fails with "Not authenticated". The server is not told.
    m_token.reset();
    m_username.reset();
    m_currentUser.reset();
    co_await SecureStore::instance().remove(kTokenKey);
    co_await SecureStore::instance().remove(kUserIdKey);
    Preferences::instance().remove(kUsernameKey);
}

// Checks a saved deck and builds the request body from it, throwing a readable message for the
// first rule broken. Card counts are expanded into one id per copy, so a count of 3 puts the same
// id into the list three times.
Json AuthService::serverDeckBody(const SavedDeck& deck) {
    if (deck.kingCardId.empty())
        fail("Deck has no champion selected");
    if (!deck.castleCardId || deck.castleCardId->empty())
        fail("Deck has no castle selected");
    Json cardIds = Json::array();
    for (const auto& [cardId, count] : deck.cardCounts) {
        // The limit spans the whole deck: with 70 copies of one card and 50 of the next, the
        // second loop stops after 31, at 101 ids. A negative count adds nothing.
        for (int64_t copy = 0; copy < count && cardIds.size() <= 100; ++copy)
            cardIds.push_back(cardId);
    }
    // A deck of more than 100 cards is refused whatever its real count; the copies past 101
    // are not expanded, so the message counts them without building them.
    int64_t total = 0;
    // Negative counts are taken as 0, as in the loop above; otherwise counts of 62 and -5 would
    // total 57 while 62 ids were listed.
    for (const auto& entry : deck.cardCounts)
        total += std::max<int64_t>(entry.second, 0);
    // A deck that passes has at most 100 cards, so the limit in the loop has cut nothing from its
    // list.
    if (total < 60 || total > 100)
        fail("Deck must have 60-100 cards (has " + std::to_string(total) + ")");
    Json body = Json::object();
    body["deckName"] = deck.deckName.empty() ? std::string("Unnamed Deck") : deck.deckName;
    body["cardIds"] = std::move(cardIds);
    body["kingCardId"] = deck.kingCardId;
    body["castleCardId"] = *deck.castleCardId;
    if (deck.relicCardIds && !deck.relicCardIds->empty())
        body["relicCardIds"] = Json::array({*deck.relicCardIds});
    return body;
}

// Saves a deck under its name: a server deck of the same name is overwritten, otherwise a new one
// is created. The answer is the server's deck id. The body is built first, so a deck that breaks
// the rules is refused before any request is sent.
QCoro::Task<std::string> AuthService::syncDeckToServer(SavedDeck deck) {
    if (!m_token)
        fail("Not authenticated");
    Json body = serverDeckBody(deck);
    // Taken from the body and not from the deck, so that a nameless deck is looked up as "Unnamed
    // Deck", the name it is stored under. It must be read before the body is moved into the
    // request.
    const std::string deckName = body["deckName"].get<std::string>();
    std::optional<std::string> serverId;
    HttpResponse list = co_await authenticatedGet("/api/decks");
    // With any other status serverId stays empty and the deck is posted as a new one.
    if (list.statusCode == 200) {
        Json decks = parseJsonText(list.body, "deck list");
        if (!decks.is_array())
            fail("deck list is not a JSON list");
        for (const auto& entry : decks) {
            if (!entry.is_object())
                fail("deck list: an entry is not a JSON object");
            auto name = entry.find("deckName");
            // The comparison is exact and the first match wins. An entry without a text name is
            // passed over, while one that is not an object stops the sync.
            if (name != entry.end() && name->is_string() && name->get<std::string>() == deckName) {
                serverId = online_reply::text(entry, "deckId", "deck list");
                break;
            }
        }
    }
    // One co_await per statement: GCC 12 destroys the result of a co_await inside ?: twice.
    HttpResponse reply;
    if (serverId) {
        reply = co_await authenticatedPut("/api/decks/" + pathSegment(*serverId), std::move(body));
    } else {
        reply = co_await authenticatedPost("/api/decks", std::move(body));
    }
    if (reply.statusCode != 200 && reply.statusCode != 201)
        fail(parseServerError(reply));
    co_return online_reply::text(parseObject(reply, "deck reply"), "deckId", "deck reply");
}

// Picks the most specific message the reply offers: "error", then the "errors" lists, then
// "title", then the bare status. A field of the wrong kind throws to the catch below, which
// answers with the status and the raw body, so a bad reply does not hide the original failure.
std::string AuthService::parseServerError(const HttpResponse& response) {
    const std::string status = std::to_string(response.statusCode);
    try {
        Json body = parseObject(response, "error reply");
        if (body.contains("error")) {
            if (!body["error"].is_string())
                fail("\"error\" is not a text");
            return body["error"].get<std::string>();
        }
        if (body.contains("errors")) {
            const Json& errors = body["errors"];
            if (!errors.is_object())
                fail("\"errors\" is not an object");
            std::string text;
            bool first = true;
            // Fields are joined with "; " and their texts with ", ": Name with "too short" and
            // "taken", then Email with "invalid", gives "Name: too short, taken; Email: invalid".
            for (const auto& [field, texts] : errors.items()) {
                if (!texts.is_array())
                    fail("an error list is not a list");
                if (!first)
                    text += "; ";
                first = false;
                text += field + ": ";
                bool firstText = true;
                for (const auto& entry : texts) {
                    if (!entry.is_string())
                        fail("an error is not a text");
                    if (!firstText)
                        text += ", ";
                    firstText = false;
                    text += entry.get<std::string>();
                }
            }
            return text;
        }
        if (body.contains("title")) {
            if (!body["title"].is_string())
                fail("\"title\" is not a text");
            return body["title"].get<std::string>();
        }
        return "Server error (" + status + ")";
    } catch (const std::exception&) {
        return "Server error (" + status + "): " + response.body;
    }
}

// Answers none for a failed request or an unreadable reply just as for no running game, so callers
// cannot tell these cases apart.
QCoro::Task<std::optional<ActiveGameInfo>> AuthService::checkActiveGame() {
    if (!m_token)
        co_return std::nullopt;
    try {
        HttpResponse response = co_await authenticatedGet("/api/matches/active");
        if (response.statusCode != 200)
            co_return std::nullopt;
        co_return ActiveGameInfo::fromReply(parseObject(response, "active game reply"));
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

} // namespace zd
