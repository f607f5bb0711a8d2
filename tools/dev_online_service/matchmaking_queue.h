#pragma once

#include <cstdint>
#include <vector>

namespace zd::dev_online {

// One account waiting in the ranked queue.
struct QueueEntry {
    int64_t accountId = 0;
    // The account's rating when it joined.
    int64_t rating = 1000;
    int64_t deckId = 0;
    // Seconds since the epoch.
    int64_t joinedAt = 0;
};

// The rating distance an entry accepts after waiting until now: 100, plus 50 for every full 10 s
// waited, at most 1000.
int64_t queueWindow(const QueueEntry& entry, int64_t now);

// Two entries of the queue that play each other; first (queued earlier) is player 1.
struct QueuePair {
    std::size_t first = 0;
    std::size_t second = 0;
};

// The pairs made at now from entries listed oldest first: each entry in turn, oldest first, takes
// the oldest entry after it not yet paired whose rating differs from its own by no more than the
// smaller of their two windows.
std::vector<QueuePair> pairQueue(const std::vector<QueueEntry>& entries, int64_t now);

} // namespace zd::dev_online
