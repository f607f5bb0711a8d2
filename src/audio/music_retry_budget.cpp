/*
 * Keeps two independent tallies, failed loads by path and retries by context name; a key that
 * exhausts its tally enters a given-up set until a success clears both.
 */
#include "audio/music_retry_budget.h"

namespace zd {

bool MusicRetryBudget::recordLoadFailure(const std::string& path) {
    if (isPathAbandoned(path)) {
        return false;
    }
    // A new path starts from the zero that operator[] inserts, so three failures in a row return
    // false, false, true.
    if (++m_loadAttempts[path] >= kMaxLoadAttempts) {
        m_abandonedPaths.insert(path);
        return true;
    }
    return false;
}

void MusicRetryBudget::recordLoadSuccess(const std::string& path) {
    m_loadAttempts.erase(path);
    m_abandonedPaths.erase(path);
}

int MusicRetryBudget::loadAttempts(const std::string& path) const {
    const auto found = m_loadAttempts.find(path);
    return found == m_loadAttempts.end() ? 0 : found->second;
}

bool MusicRetryBudget::isPathAbandoned(const std::string& path) const { return m_abandonedPaths.count(path) > 0; }

std::optional<int> MusicRetryBudget::consumeContextRetry(const std::string& name) {
    if (isContextAbandoned(name)) {
        return std::nullopt;
    }
    const int retry = (m_contextRetries.count(name) ? m_contextRetries[name] : 0) + 1;
    // The sixth ask computes 6 and returns before the store below, so the saved count stays at 5.
    if (retry > kMaxContextRetries) {
        m_abandonedContexts.insert(name);
        return std::nullopt;
    }
    m_contextRetries[name] = retry;
    return retry;
}

void MusicRetryBudget::recordContextSuccess(const std::string& name) {
    // Both entries must go: with a count of 5 left behind, the next ask would give the context up
    // again at once.
    m_contextRetries.erase(name);
    m_abandonedContexts.erase(name);
}

bool MusicRetryBudget::isContextAbandoned(const std::string& name) const { return m_abandonedContexts.count(name) > 0; }

} // namespace zd
