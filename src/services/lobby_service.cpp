/*
 * Lists, creates, polls, joins and cancels lobbies by sending JSON requests through AuthService
 * and turning the replies into typed structs. Each call except the cancel follows the same path:
 * send, insist on status 200, parse the body, then let the struct's fromJson check every key it
 * reads. A refusal or a malformed reply leaves the coroutine as a std::runtime_error, so a caller
 * gets either a complete result or an exception.
 */
#include "services/lobby_service.h"

#include "platform/json_text.h"
#include "platform/log.h"
#include "services/auth_service.h"
#include "services/online_reply.h"

#include <stdexcept>

namespace zd {

namespace {

using Json = nlohmann::ordered_json;

[[noreturn]] void lobbyFail(const std::string& message) { throw std::runtime_error(message); }

void lobbyLog(const std::string& message) { logTagged("Lobby", message); }

// The second argument names the reply for the parser's messages; it is not looked up in the body.
Json lobbyReply(const HttpResponse& response, const std::string& what) { return parseJsonText(response.body, what); }

} // namespace

LobbyInfo LobbyInfo::fromJson(const Json& json) {
    const std::string what = "lobby";
    // The object check comes before the first key is read, and the other fromJson functions keep
    // this order too.
    online_reply::object(json, what);
    LobbyInfo info;
    info.lobbyId = online_reply::text(json, "lobbyId", what);
    info.hostUsername = online_reply::text(json, "hostUsername", what);
    info.hostElo = online_reply::whole(json, "hostElo", what);
    info.lobbyName = online_reply::text(json, "lobbyName", what);
    const std::string created = online_reply::text(json, "createdAt", what);
    info.createdAt = QDateTime::fromString(QString::fromStdString(created), Qt::ISODateWithMs);
    // QDateTime reports unreadable text through an invalid value, not an exception, so it has to
    // be tested here. A value of "yesterday" fails with: lobby: "createdAt" is not a date:
    // "yesterday".
    if (!info.createdAt.isValid())
        lobbyFail(what + ": \"createdAt\" is not a date: \"" + created + "\"");
    return info;
}

// All five values are required: the struct has no optional field, so a reply lacking one of them
// is refused as a whole.
LobbyCreatedInfo LobbyCreatedInfo::fromJson(const Json& json) {
    const std::string what = "lobby created reply";
    online_reply::object(json, what);
    LobbyCreatedInfo info;
    info.lobbyId = online_reply::text(json, "lobbyId", what);
    info.roomId = online_reply::text(json, "roomId", what);
    info.gameToken = online_reply::text(json, "gameToken", what);
    info.gameServerUrl = online_reply::text(json, "gameServerUrl", what);
    info.playerNumber = online_reply::whole(json, "playerNumber", what);
    return info;
}

LobbyStatusInfo LobbyStatusInfo::fromJson(const Json& json) {
    const std::string what = "lobby status reply";
    online_reply::object(json, what);
    LobbyStatusInfo info;
    // The result is dropped, but the call still refuses a reply whose lobbyId is missing or not
    // text.
    online_reply::text(json, "lobbyId", what);
    info.status = online_reply::text(json, "status", what);
    info.opponentUsername = online_reply::optionalText(json, "opponentUsername", what);
    // Read for their types only.
    online_reply::optionalText(json, "guestUsername", what);
    online_reply::optionalText(json, "gameToken", what);
    online_reply::optionalText(json, "gameServerUrl", what);
    online_reply::optionalText(json, "roomId", what);
    online_reply::optionalWhole(json, "playerNumber", what);
    return info;
}

LobbyJoinedInfo LobbyJoinedInfo::fromJson(const Json& json) {
    const std::string what = "lobby joined reply";
    online_reply::object(json, what);
    LobbyJoinedInfo info;
    online_reply::text(json, "lobbyId", what);
    // Fills the seat fields of info directly. The lobbyId above is only checked, as the struct has
    // no place for it.
    online_reply::readGameSeat(json, what, info);
    return info;
}

// Only a reference is kept, so the AuthService must outlive this object and its running requests.
LobbyService::LobbyService(AuthService& auth) : m_auth(auth) {}

// Never throws over a body that is not JSON, such as an HTML error page, because the parse is the
// trying kind. For status 409, {"error":"Lobby full"} gives "Lobby full", {} gives "Unknown error
// (409)", and {"error":5} falls through to "Server error (409): " with the shortened body.
std::string LobbyService::parseError(const HttpResponse& response) {
    const std::string status = std::to_string(response.statusCode);
    const std::optional<Json> body = tryParseJsonText(response.body, "error reply");
    if (body && body->is_object()) {
        const auto error = body->find("error");
        if (error == body->end() || error->is_null())
            return "Unknown error (" + status + ")";
        if (error->is_string())
            return error->get<std::string>();
    }
    return "Server error (" + status + "): " + online_reply::shortenedBody(response.body);
}

QCoro::Task<std::vector<LobbyInfo>> LobbyService::listLobbies() {
    const HttpResponse response = co_await m_auth.authenticatedGet("/api/lobbies");
    if (response.statusCode != 200)
        lobbyFail("Failed to list lobbies (" + std::to_string(response.statusCode) + ")");
    const Json list = lobbyReply(response, "lobby list");
    // Needed before the loop: a JSON object can be iterated as well, and an empty one would pass
    // for an empty list.
    if (!list.is_array())
        lobbyFail("lobby list is not a JSON list");
    std::vector<LobbyInfo> lobbies;
    lobbies.reserve(list.size());
    // The first bad entry throws and the entries read so far are lost with the vector. An empty
    // array gives an empty result, not an error.
    for (const Json& entry : list)
        lobbies.push_back(LobbyInfo::fromJson(entry));
    co_return lobbies;
}

// The strings are taken by value, so they stay alive in the coroutine while the request is under
// way.
QCoro::Task<LobbyCreatedInfo> LobbyService::createLobby(std::string deckId, std::string lobbyName) {
    lobbyLog("Creating lobby \"" + lobbyName + "\" with deck " + deckId);
    Json body = Json::object();
    body["deckId"] = deckId;
    body["lobbyName"] = lobbyName;
    const HttpResponse response = co_await m_auth.authenticatedPost("/api/lobbies", std::move(body));
    // Only 200 counts as success; another 2xx status such as 201 is treated as a refusal. The text
    // is logged here because the caller sees it only as an exception.
    if (response.statusCode != 200) {
        const std::string error = parseError(response);
        lobbyLog("Create failed: " + error);
        lobbyFail(error);
    }
    LobbyCreatedInfo created = LobbyCreatedInfo::fromJson(lobbyReply(response, "lobby created reply"));
    // Names the lobby and the room but leaves gameToken out of the log.
    lobbyLog("Created lobby " + created.lobbyId + " (room: " + created.roomId + ")");
    co_return created;
}

// Writes no log line itself, unlike create and join, so a host may poll it repeatedly without
// filling the log.
QCoro::Task<LobbyStatusInfo> LobbyService::getLobbyStatus(std::string lobbyId) {
    const HttpResponse response = co_await m_auth.authenticatedGet("/api/lobbies/" + AuthService::pathSegment(lobbyId));
    if (response.statusCode != 200)
        lobbyFail("Failed to get lobby status (" + std::to_string(response.statusCode) + ")");
    co_return LobbyStatusInfo::fromJson(lobbyReply(response, "lobby status reply"));
}

// The lobby is named in the path and the deck in the body. Refusals are handled as in createLobby,
// with the service's own error text passed on.
QCoro::Task<LobbyJoinedInfo> LobbyService::joinLobby(std::string lobbyId, std::string deckId) {
    lobbyLog("Joining lobby " + lobbyId + " with deck " + deckId);
    Json body = Json::object();
    body["deckId"] = deckId;
    const HttpResponse response = co_await m_auth.authenticatedPost(
        "/api/lobbies/" + AuthService::pathSegment(lobbyId) + "/join", std::move(body));
    if (response.statusCode != 200) {
        const std::string error = parseError(response);
        lobbyLog("Join failed: " + error);
        lobbyFail(error);
    }
    LobbyJoinedInfo joined = LobbyJoinedInfo::fromJson(lobbyReply(response, "lobby joined reply"));
    lobbyLog("Joined lobby, opponent: " + joined.opponentUsername);
    co_return joined;
}

QCoro::Task<void> LobbyService::cancelLobby(std::string lobbyId) {
    lobbyLog("Cancelling lobby " + lobbyId);
    // The reply is not looked at, so cancelling a lobby that is already gone and answers 404
    // counts as done.
    co_await m_auth.authenticatedDelete("/api/lobbies/" + AuthService::pathSegment(lobbyId));
}

} // namespace zd
