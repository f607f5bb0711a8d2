#pragma once

#include <cstdint>

namespace zd {

// The seed of a side's mulligan shuffle in a match with a shared seed: (seed × 31 + the side's
// number) mod 2^32. Both programs of a networked match draw the side's new hand from it.
inline uint32_t mulliganSeed(uint32_t matchSeed, int64_t playerNumber) {
    return static_cast<uint32_t>(static_cast<uint64_t>(matchSeed) * 31U + static_cast<uint64_t>(playerNumber));
}

} // namespace zd
