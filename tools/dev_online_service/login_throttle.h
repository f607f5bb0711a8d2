#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>

namespace zd::dev_online {

// The failed logins of each key (an account's name, a client's address) over the last ten
// minutes. After kFreeFailures of them the key waits before its next attempt: 2 s after the fifth,
// doubling with each further failure, at most kMaxDelaySeconds. An attempt counts as a failure
// from the moment it is let through, so attempts sent side by side are counted before their
// hashes are done; a success takes its own back.
class LoginThrottle {
public:
    static constexpr int64_t kWindowSeconds = 600;
    static constexpr std::size_t kFreeFailures = 5;
    static constexpr int64_t kMaxDelaySeconds = 60;
    // Past this many keys the stale ones are dropped at the next attempt.
    static constexpr std::size_t kPruneAboveKeys = 10000;

    // The seconds the key must still wait; 0 when it may try now.
    int64_t waitFor(const std::string& key, int64_t now);
    // Counts an attempt let through at now as a failure.
    void countAttempt(const std::string& key, int64_t now);
    // Takes back the attempt counted at the time.
    void takeBack(const std::string& key, int64_t at);
    // Forgets every failure of the key.
    void reset(const std::string& key);
    // Drops the keys with no failure inside the window.
    void prune(int64_t now);
    std::size_t size() const { return m_keys.size(); }

    // The wait after the last of this many failures inside the window.
    static int64_t delayAfter(std::size_t failures);

private:
    std::unordered_map<std::string, std::deque<int64_t>> m_keys;
};

} // namespace zd::dev_online
