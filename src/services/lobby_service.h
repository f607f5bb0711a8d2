#pragma once

#include <QCoroTask>
#include <QDateTime>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zd {

class AuthService;
struct HttpResponse;

// One open lobby of the list.
struct LobbyInfo {
    std::string lobbyId;
    std::string hostUsername;
    int64_t hostElo = 0;
    std::string lobbyName;
    QDateTime createdAt;

    // Throws std::runtime_error when a key is missing or of the wrong type, or the date is unreadable.
    static LobbyInfo fromJson(const nlohmann::ordered_json& json);
};

// The reply to creating a lobby: the host's seat in the new room.
struct LobbyCreatedInfo {
    std::string lobbyId;
    std::string roomId;
    std::string gameToken;
    std::string gameServerUrl;
    int64_t playerNumber = 0;

    static LobbyCreatedInfo fromJson(const nlohmann::ordered_json& json);
};

// The reply to a lobby status request; the host acts on "in_game" and "closed".
struct LobbyStatusInfo {
    std::string status;
    std::optional<std::string> opponentUsername;

    static LobbyStatusInfo fromJson(const nlohmann::ordered_json& json);
};

// The reply to joining a lobby: the guest's seat in the lobby's room.
struct LobbyJoinedInfo {
    std::string gameToken;
    std::string gameServerUrl;
    std::string roomId;
    std::string opponentUsername;
    int64_t playerNumber = 0;

    static LobbyJoinedInfo fromJson(const nlohmann::ordered_json& json);
};

// The named lobbies of the online service: a host creates one and waits, polling its status;
// another player lists the open ones and joins one. It keeps no state of its own; every request
// goes through the AuthService given (its base address, bearer and reply limits), so without a
// login each fails "Not authenticated" before anything is sent.
class LobbyService {
public:
    explicit LobbyService(AuthService& auth);

    // Fails "Failed to list lobbies (<status>)" unless answered 200; one unreadable entry fails all.
    QCoro::Task<std::vector<LobbyInfo>> listLobbies();
    // Fails with the reply's error text (logged first) unless answered 200.
    QCoro::Task<LobbyCreatedInfo> createLobby(std::string deckId, std::string lobbyName);
    // Fails "Failed to get lobby status (<status>)" unless answered 200.
    QCoro::Task<LobbyStatusInfo> getLobbyStatus(std::string lobbyId);
    QCoro::Task<LobbyJoinedInfo> joinLobby(std::string lobbyId, std::string deckId);
    // Succeeds whatever the service answers; only a failure to send reaches the caller.
    QCoro::Task<void> cancelLobby(std::string lobbyId);

    // The text of a refused create or join: the reply's "error", else "Unknown error (<status>)";
    // a body that is no such object gives "Server error (<status>): " and the shortened body.
    static std::string parseError(const HttpResponse& response);

private:
    AuthService& m_auth;
};

} // namespace zd
