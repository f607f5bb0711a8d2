/*
 * Pairs waiting accounts by rating in one greedy pass over indexes, keeping no state between
 * calls.
 */
#include "matchmaking_queue.h"

#include <algorithm>
#include <cstdlib>

namespace zd::dev_online {

int64_t queueWindow(const QueueEntry& entry, int64_t now) {
    // An entry dated after now counts as no wait, not as a negative one.
    const int64_t waited = std::max<int64_t>(0, now - entry.joinedAt);
    // Waiting 25 s gives 100 + 50 * 2 = 200; the cap is reached at 180 s.
    return std::min<int64_t>(100 + 50 * (waited / 10), 1000);
}

std::vector<QueuePair> pairQueue(const std::vector<QueueEntry>& entries, int64_t now) {
    std::vector<QueuePair> pairs;
    std::vector<bool> paired(entries.size(), false);
    for (std::size_t first = 0; first < entries.size(); ++first) {
        if (paired[first])
            continue;
        for (std::size_t second = first + 1; second < entries.size(); ++second) {
            if (paired[second])
                continue;
            const int64_t distance = std::llabs(entries[first].rating - entries[second].rating);
            const int64_t window = std::min(queueWindow(entries[first], now), queueWindow(entries[second], now));
            if (distance <= window) {
                // Marking both keeps either index out of later pairs.
                paired[first] = paired[second] = true;
                pairs.push_back({first, second});
                break;
            }
        }
    }
    return pairs;
}

} // namespace zd::dev_online
