#pragma once

#include "services/http_request.h"

#include <QCoroTask>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QNetworkAccessManager;

namespace zd {

struct SavedDeck;

// The outcome of a login or a registration: the text to show when it failed.
struct AuthResult {
    bool success = false;
    std::optional<std::string> error;
};

// The player's account as the online service describes it.
struct UserProfile {
    std::string userId;
    std::string username;
    std::optional<std::string> displayName;
    std::optional<std::string> email;
    int64_t currentElo = 1000;
    std::optional<int64_t> peakElo;
    std::string rankTier = "Bronze";
    int64_t totalMatchesPlayed = 0;
    int64_t totalWins = 0;
    int64_t totalLosses = 0;

    // Throws std::runtime_error when a required key is missing or a key has the wrong type.
    static UserProfile fromJson(const nlohmann::ordered_json& json);
};

// An unfinished online game the player can rejoin.
struct ActiveGameInfo {
    std::string gameServerUrl;
    std::string roomId;
    int64_t playerNumber = 0;
    std::optional<std::string> gameToken;

    // The game of an active-game reply, or nothing when the reply names none. Throws
    // std::runtime_error when it names one with a key missing or of the wrong type.
    static std::optional<ActiveGameInfo> fromReply(const nlohmann::ordered_json& reply);
};

// The program's one client of the online service's account API: login, registration, the
// profile, deck upload and the active game, and the authenticated requests the lobby and
// matchmaking clients send through it. The token and user id live in the secure store, the
// account name in the preferences. No line it logs holds a token, a password or a header.
class AuthService {
public:
    // The process-wide client, created at first use with the build's base address.
    static AuthService& instance();
    // Replaces the process-wide client by one that talks to baseUrl (tests, the end-to-end harness).
    static void resetForTesting(std::string baseUrl);

    explicit AuthService(std::string baseUrl);
    ~AuthService();
    AuthService(const AuthService&) = delete;
    AuthService& operator=(const AuthService&) = delete;

    // The base address of this build: the local development service in debug builds, the
    // configured https:// address in demo and release builds (empty when there is none).
    static std::string resolveBaseUrl();

    const std::string& baseUrl() const { return m_baseUrl; }
    const std::optional<std::string>& token() const { return m_token; }
    const std::optional<std::string>& username() const { return m_username; }
    const std::optional<UserProfile>& currentUser() const { return m_currentUser; }
    bool isLoggedIn() const { return m_token.has_value(); }

    // Restores a stored login and drops it when the service no longer accepts it; never fails.
    QCoro::Task<void> initialize();
    QCoro::Task<AuthResult> login(std::string username, std::string password);
    QCoro::Task<AuthResult> registerAccount(std::string username, std::string email, std::string password);
    QCoro::Task<UserProfile> getProfile();
    QCoro::Task<void> logout();
    // Uploads a saved local deck record; answers the server deck id, or throws with the message.
    QCoro::Task<std::string> syncDeckToServer(SavedDeck deck);
    QCoro::Task<std::optional<ActiveGameInfo>> checkActiveGame();

    // The server deck body of a local deck record, after its checks (throws their message).
    static nlohmann::ordered_json serverDeckBody(const SavedDeck& deck);
    // The failure text of a reply that was not a success.
    static std::string parseServerError(const HttpResponse& response);

    QCoro::Task<HttpResponse> authenticatedGet(std::string path);
    QCoro::Task<HttpResponse> authenticatedPost(std::string path, nlohmann::ordered_json body);
    QCoro::Task<HttpResponse> authenticatedPut(std::string path, nlohmann::ordered_json body);
    QCoro::Task<HttpResponse> authenticatedDelete(std::string path);

    // The text of a server id as one path segment: "/", "?" and "%" are escaped; an empty id,
    // "." and ".." are refused (throws std::runtime_error).
    static std::string pathSegment(const std::string& id);

private:
    QCoro::Task<AuthResult> sendCredentials(std::string path, nlohmann::ordered_json body, std::string fallback);
    QCoro::Task<HttpResponse> send(std::string method, std::string path, std::optional<nlohmann::ordered_json> body,
                                   bool authenticated);
    QCoro::Task<void> saveAuth(std::string token, std::string userId, std::string username);

    std::string m_baseUrl;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::optional<std::string> m_token;
    std::optional<std::string> m_username;
    std::optional<UserProfile> m_currentUser;
};

} // namespace zd
