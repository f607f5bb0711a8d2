#pragma once

#include <cstdint>

namespace zd {

// The one day and night rule of a match: six turns make a cycle, the first three of each cycle
// belong to the Sun and the last three to the Moon. Turn numbers below 1 (before the first turn)
// count backwards into the cycle before, so the day of the cycle is never negative.

// The turn's place in its cycle, 0 to 5.
constexpr int64_t dayOfCycle(int64_t turnNumber) { return ((turnNumber - 1) % 6 + 6) % 6; }

// Turns 1 to 3 of every cycle are Sun turns, 4 to 6 Moon turns.
constexpr bool isSunPhase(int64_t turnNumber) { return dayOfCycle(turnNumber) < 3; }

// (turnNumber - 1) divided by 6, rounded down, plus 1: turns 1 to 6 are cycle 1, 7 to 12 cycle 2.
constexpr int64_t cycleNumber(int64_t turnNumber) { return (turnNumber - 1 - dayOfCycle(turnNumber)) / 6 + 1; }

} // namespace zd
