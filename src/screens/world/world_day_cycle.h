#pragma once

// Names of the times of day on the world map.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zd {

// The name of the cycle at `phase` of a day of `cyclesInDay` cycles: the extra cycle of a day
// longer than `baseCycles` (the whole part of the calendar's day length) is `leapPhase`, or
// "Leap Cycle"; the regular cycles share the phase names evenly, and a name that serves more
// than one cycle is numbered ("Dusk II"). An empty name list names nothing.
std::string worldCycleName(const std::vector<std::string>& phases, const std::optional<std::string>& leapPhase,
                           int64_t phase, int64_t cyclesInDay, int64_t baseCycles);

// n in Roman numerals; below 1 or above 3999 its decimal digits.
std::string romanNumeral(int64_t n);

} // namespace zd
