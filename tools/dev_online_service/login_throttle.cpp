/*
 * Keeps the times of each key's attempts and turns their number into a wait. A caller asks waitFor
 * first, calls countAttempt when the attempt goes ahead, and hands the same time to takeBack if it
 * succeeds. New times go to the back, so dropOld can stop at the first one still inside the
 * window.
 */
#include "login_throttle.h"

#include <algorithm>

namespace zd::dev_online {

namespace {

void dropOld(std::deque<int64_t>& failures, int64_t now) {
    while (!failures.empty() && failures.front() <= now - LoginThrottle::kWindowSeconds)
        failures.pop_front();
}

} // namespace

int64_t LoginThrottle::delayAfter(std::size_t failures) {
    if (failures < kFreeFailures)
        return 0;
    // The free failures are returned above, so the unsigned subtraction cannot wrap. Seven
    // failures give 2 << 2 = 8 s; ten give 64, cut to 60.
    const std::size_t doublings = std::min<std::size_t>(failures - kFreeFailures, 6);
    return std::min<int64_t>(kMaxDelaySeconds, int64_t(2) << doublings);
}

int64_t LoginThrottle::waitFor(const std::string& key, int64_t now) {
    const auto found = m_keys.find(key);
    if (found == m_keys.end())
        return 0;
    dropOld(found->second, now);
    if (found->second.size() < kFreeFailures)
        return 0;
    return std::max<int64_t>(0, found->second.back() + delayAfter(found->second.size()) - now);
}

void LoginThrottle::countAttempt(const std::string& key, int64_t now) {
    if (m_keys.size() > kPruneAboveKeys)
        prune(now);
    std::deque<int64_t>& failures = m_keys[key];
    dropOld(failures, now);
    failures.push_back(now);
}

void LoginThrottle::takeBack(const std::string& key, int64_t at) {
    const auto found = m_keys.find(key);
    if (found == m_keys.end())
        return;
    std::deque<int64_t>& failures = found->second;
    const auto counted = std::find(failures.rbegin(), failures.rend(), at);
    // base() points one element past its reverse iterator, hence the std::next to erase the found
    // one.
    if (counted != failures.rend())
        failures.erase(std::next(counted).base());
    if (failures.empty())
        m_keys.erase(found);
}

void LoginThrottle::reset(const std::string& key) { m_keys.erase(key); }

void LoginThrottle::prune(int64_t now) {
    for (auto it = m_keys.begin(); it != m_keys.end();) {
        dropOld(it->second, now);
        it = it->second.empty() ? m_keys.erase(it) : std::next(it);
    }
}

} // namespace zd::dev_online
