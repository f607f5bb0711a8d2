/*
 * Drives a ranked queue search from join to match through authenticated HTTP calls. joinQueue
 * posts the deck and, once accepted, starts a repeating timer whose ticks run pollStatus, which
 * turns the reply into a match, a refreshed range, an error or idle. Status changes, errors and
 * stops all raise m_search; a coroutine compares the number it took before its wait with the
 * current one to tell whether its search is still on. Callbacks can destroy the object, so a
 * liveness guard is consulted before members are touched again.
 */
#include "services/matchmaking_service.h"

#include "platform/async.h"
#include "platform/json_text.h"
#include "platform/log.h"
#include "platform/retired_later.h"
#include "services/auth_service.h"
#include "services/online_reply.h"

#include <stdexcept>
#include <utility>

namespace zd {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kQueuePath = "/api/matchmaking/queue";
constexpr const char* kAlreadyQueuedText = "Already in queue";
constexpr const char* kSessionExpiredText = "Session expired — please log in again";
constexpr const char* kUnreadableMatchText = "Unreadable match from the server";

void matchmakingLog(const std::string& message) { logTagged("Matchmaking", message); }

// The reply's "error" text, when the body is an object whose "error" is a text.
std::optional<std::string> matchmakingErrorText(const HttpResponse& response) {
    const std::optional<Json> body = tryParseJsonText(response.body, "queue reply");
    if (!body || !body->is_object())
        return std::nullopt;
    const auto error = body->find("error");
    if (error == body->end() || !error->is_string())
        return std::nullopt;
    return error->get<std::string>();
}

// The failure text of a refused queue join.
std::string queueJoinFailure(const HttpResponse& response) {
    const std::string status = std::to_string(response.statusCode);
    const std::optional<Json> body = tryParseJsonText(response.body, "queue reply");
    if (body && body->is_object()) {
        // A missing or null "error" leaves only the code to show: a 503 with an empty object gives
        // "Failed to join queue (503)". An "error" of another type falls through to the shortened
        // body, as does a body that is not an object.
        const auto error = body->find("error");
        if (error == body->end() || error->is_null())
            return "Failed to join queue (" + status + ")";
        if (error->is_string())
            return error->get<std::string>();
    }
    return "Server error (" + status + "): " + online_reply::shortenedBody(response.body);
}

} // namespace

MatchFoundInfo MatchFoundInfo::fromJson(const Json& json) {
    const std::string what = "match";
    online_reply::object(json, what);
    MatchFoundInfo info;
    // Read only for the check: a match without a "matchId" text throws, though the value is not
    // kept.
    online_reply::text(json, "matchId", what);
    online_reply::readGameSeat(json, what, info);
    return info;
}

MatchmakingService::MatchmakingService(AuthService& auth, TimerSource& timers) : m_auth(auth), m_timers(timers) {}

MatchmakingService::~MatchmakingService() {
    // Ended first, so a later tick or a resumed request finds its guard dead and leaves the
    // members alone.
    m_life.end();
    retireLater(std::move(m_pollTimer));
}

bool MatchmakingService::setStatus(MatchmakingStatus status) {
    m_status = status;
    m_error.reset();
    ++m_search;
    if (onStatusChanged) {
        const LifeGuard guard = m_life.guard();
        // Calls a copy, because the callback may replace onStatusChanged or destroy the service
        // while it runs.
        const auto callback = onStatusChanged;
        callback(status);
        return guard.isAlive();
    }
    return true;
}

bool MatchmakingService::setError(std::string text) {
    // Copied, not moved: onError is handed text further down, from this frame and not from a
    // member that the first callback may have cleared.
    m_error = text;
    m_status = MatchmakingStatus::error;
    ++m_search;
    const LifeGuard guard = m_life.guard();
    if (onStatusChanged) {
        const auto callback = onStatusChanged;
        callback(MatchmakingStatus::error);
        if (!guard.isAlive())
            return false;
    }
    if (onError) {
        const auto callback = onError;
        callback(text);
        if (!guard.isAlive())
            return false;
    }
    return true;
}

void MatchmakingService::startPolling() {
    stopPolling();
    const LifeGuard guard = m_life.guard();
    // Ticks do not wait for the previous request, so several polls of one search can be in flight
    // together; m_pollsInFlight counts them.
    m_pollTimer = m_timers.makeTimer(true, [this, guard]() {
        if (guard.isAlive())
            detach(pollStatus(), "Matchmaking poll");
    });
    m_pollTimer->start(kPollPeriodMs);
}

void MatchmakingService::stopPolling() {
    // Raised even when no timer runs, which is how leaving cancels a join still waiting. On a new
    // service joinQueue takes number 1, leaveQueue raises it to 2 here, and the join reply then
    // sees 1 against 2 and is dropped.
    ++m_search;
    // This can run inside the timer's own callback, by way of pollStatus, so the timer goes to
    // retireLater and is not simply reset.
    retireLater(std::move(m_pollTimer));
}

QCoro::Task<bool> MatchmakingService::joinQueue(std::string deckId) {
    const LifeGuard guard = m_life.guard();
    if (!m_auth.isLoggedIn()) {
        setError("Not authenticated");
        co_return false;
    }
    if (!setStatus(MatchmakingStatus::joining))
        co_return false;
    // Taken after setStatus, which raises the number itself; an earlier value would never match
    // and every reply would be dropped.
    const int64_t search = m_search;
    matchmakingLog("Joining queue with deck: " + deckId);
    Json body = Json::object();
    body["deckId"] = deckId;
    HttpResponse response;
    std::optional<std::string> transportError;
    try {
        response = co_await m_auth.authenticatedPost(kQueuePath, std::move(body));
    } catch (const std::exception& failure) {
        // Kept for later, so a failed request passes the same liveness and search check as a reply
        // before it is reported.
        transportError = failure.what();
    }
    // Left or destroyed meanwhile: this reply belongs to a search that is over.
    if (!guard.isAlive() || search != m_search)
        co_return false;
    if (transportError) {
        matchmakingLog("Connection error: " + *transportError);
        setError("Connection error: " + *transportError);
        co_return false;
    }
    matchmakingLog("Join queue response: " + std::to_string(response.statusCode));
    bool searching = response.statusCode == 200;
    // A 409 is "already queued" only when the service says so; an unfinished game also answers
    // 409, and that player must see why no search starts.
    if (response.statusCode == 409 && matchmakingErrorText(response) == kAlreadyQueuedText) {
        matchmakingLog("Already in queue, resuming search");
        searching = true;
    }
    if (!searching) {
        matchmakingLog("Join queue failed (" + std::to_string(response.statusCode) + "): " + response.body);
        setError(queueJoinFailure(response));
        co_return false;
    }
    if (!setStatus(MatchmakingStatus::searching))
        co_return false;
    // Started once the status is searching, since pollStatus returns at once in any other status.
    startPolling();
    co_return true;
}

QCoro::Task<void> MatchmakingService::pollStatus() {
    if (m_status != MatchmakingStatus::searching || !m_auth.isLoggedIn())
        co_return;
    const LifeGuard guard = m_life.guard();
    const int64_t search = m_search;
    try {
        ++m_pollsInFlight;
        HttpResponse response;
        // The inner try only keeps the count right. The rethrown failure reaches the outer catch,
        // which logs it and leaves the timer running, so one lost request does not end the search.
        try {
            response = co_await m_auth.authenticatedGet("/api/matchmaking/status");
        } catch (...) {
            if (guard.isAlive())
                --m_pollsInFlight;
            throw;
        }
        if (!guard.isAlive())
            co_return;
        --m_pollsInFlight;
        // A reply of an earlier search, or one after the search ended, changes nothing.
        if (search != m_search || m_status != MatchmakingStatus::searching)
            co_return;
        if (response.statusCode == 401) {
            stopPolling();
            setError(kSessionExpiredText);
            co_return;
        }
        // Codes other than 200 and 401, such as 503, are passed over and the next tick asks again.
        if (response.statusCode != 200)
            co_return;
        const Json reply = parseJsonText(response.body, "queue status");
        online_reply::object(reply, "queue status");
        const std::optional<std::string> status = online_reply::optionalText(reply, "status", "queue status");
        if (status == "matched") {
            // Stopped before the match is read, so other polls in flight become stale and cannot
            // report the match twice. Nothing asks again after this, so an unreadable match has to
            // end as an error.
            stopPolling();
            std::optional<MatchFoundInfo> match;
            try {
                const auto found = reply.find("match");
                // A missing "match" becomes a null value, which fromJson refuses like any
                // malformed one.
                match = MatchFoundInfo::fromJson(found != reply.end() ? *found : Json());
            } catch (const std::exception& failure) {
                matchmakingLog(std::string("Poll error: ") + failure.what());
            }
            if (!match) {
                setError(kUnreadableMatchText);
                co_return;
            }
            if (!setStatus(MatchmakingStatus::matched))
                co_return;
            if (onMatchFound) {
                const auto callback = onMatchFound;
                callback(*match);
            }
        } else if (status == "searching") {
            // Checked for type only. A "queuePosition" sent as a text throws here, so that reply
            // neither changes the range nor calls onStatusChanged.
            online_reply::optionalWhole(reply, "queuePosition", "queue status");
            online_reply::optionalWhole(reply, "waitTimeSeconds", "queue status");
            m_currentEloRange = online_reply::optionalWhole(reply, "currentEloRange", "queue status");
            // The status is unchanged; the owner redraws the range and the wait.
            if (onStatusChanged) {
                // Called directly, because setStatus would raise m_search and make the other polls
                // in flight stale.
                const auto callback = onStatusChanged;
                callback(MatchmakingStatus::searching);
            }
        } else if (status == "not_in_queue") {
            stopPolling();
            setStatus(MatchmakingStatus::idle);
        }
    } catch (const std::exception& failure) {
        if (guard.isAlive())
            matchmakingLog(std::string("Poll error: ") + failure.what());
    }
}

QCoro::Task<void> MatchmakingService::leaveQueue() {
    const LifeGuard guard = m_life.guard();
    stopPolling();
    if (m_auth.isLoggedIn()) {
        try {
            co_await m_auth.authenticatedDelete(kQueuePath);
        } catch (const std::exception& failure) {
            if (guard.isAlive())
                matchmakingLog(std::string("Error leaving queue: ") + failure.what());
        }
        if (!guard.isAlive())
            co_return;
    }
    // Reached after a failed delete as well, so the search ends here even when the service could
    // not be told.
    setStatus(MatchmakingStatus::idle);
}

} // namespace zd
