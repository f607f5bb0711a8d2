#pragma once

#include "platform/lifetime.h"
#include "platform/timer_source.h"

#include <QCoroTask>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zd {

class AuthService;

// The seat the ranked queue found: the "match" of a matched queue status.
struct MatchFoundInfo {
    std::string gameToken;
    std::string gameServerUrl;
    std::string roomId;
    std::string opponentUsername;
    int64_t playerNumber = 0;

    // Throws std::runtime_error when a key is missing or of the wrong type ("matchId" included).
    static MatchFoundInfo fromJson(const nlohmann::ordered_json& json);
};

enum class MatchmakingStatus { idle, joining, searching, matched, error };

// The ranked queue: joins it with a server deck and asks for the queue's status every 2 s until
// the service has paired the player, the player leaves, or the search fails.
//
// Every status change, and every stop of the polling, begins a new search number; a status
// reply of an earlier search, or one that arrives after the search ended, changes nothing.
// A callback may destroy the service (the matchmaking screen replaces itself from
// onMatchFound): every handler checks its liveness guard after calling out and after each wait.
class MatchmakingService {
public:
    static constexpr int kPollPeriodMs = 2000;

    explicit MatchmakingService(AuthService& auth, TimerSource& timers = TimerSource::real());
    ~MatchmakingService();
    MatchmakingService(const MatchmakingService&) = delete;
    MatchmakingService& operator=(const MatchmakingService&) = delete;

    // True when the search runs; false on failure, which status and error tell.
    QCoro::Task<bool> joinQueue(std::string deckId);
    // Stops polling, leaves the queue on the service (a failure is logged) and becomes idle.
    QCoro::Task<void> leaveQueue();
    // Stops polling; the status stays as it is.
    void stopPolling();

    MatchmakingStatus status() const { return m_status; }
    const std::optional<std::string>& error() const { return m_error; }
    const std::optional<int64_t>& currentEloRange() const { return m_currentEloRange; }
    bool isPolling() const { return m_pollTimer != nullptr; }
    // Status requests sent and not answered yet.
    int pollsInFlight() const { return m_pollsInFlight; }

    std::function<void(MatchmakingStatus)> onStatusChanged;
    std::function<void(const MatchFoundInfo&)> onMatchFound;
    std::function<void(const std::string&)> onError;

private:
    void startPolling();
    QCoro::Task<void> pollStatus();
    // Each answers whether the service still lives after its callbacks.
    bool setStatus(MatchmakingStatus status);
    bool setError(std::string text);

    AuthService& m_auth;
    TimerSource& m_timers;
    MatchmakingStatus m_status = MatchmakingStatus::idle;
    std::optional<std::string> m_error;
    std::optional<int64_t> m_currentEloRange;
    std::unique_ptr<Timer> m_pollTimer;
    int64_t m_search = 0;
    int m_pollsInFlight = 0;
    Lifetime m_life;
};

} // namespace zd
