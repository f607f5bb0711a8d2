#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>

namespace zd {

// How often the music may fail before it gives up, for the whole run: a track path is dropped
// at its third failed load in a row, and a context that failed to start is retried five times.
class MusicRetryBudget {
public:
    static constexpr int kMaxLoadAttempts = 3;
    static constexpr int kMaxContextRetries = 5;

    // True only when this failure drops the path; a dropped path changes nothing.
    bool recordLoadFailure(const std::string& path);
    // Clears the path's count and its drop.
    void recordLoadSuccess(const std::string& path);
    int loadAttempts(const std::string& path) const;
    bool isPathAbandoned(const std::string& path) const;

    // The number of this retry (1 .. 5), or nothing: the context is given up (at the sixth ask).
    std::optional<int> consumeContextRetry(const std::string& name);
    // Clears the context's count and its being given up.
    void recordContextSuccess(const std::string& name);
    bool isContextAbandoned(const std::string& name) const;

private:
    std::map<std::string, int> m_loadAttempts;
    std::set<std::string> m_abandonedPaths;
    std::map<std::string, int> m_contextRetries;
    std::set<std::string> m_abandonedContexts;
};

} // namespace zd
