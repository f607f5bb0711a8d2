/*
 * Names a cycle of the day for display. worldCycleName spreads the base cycles evenly over the
 * listed phases, finds the phase a cycle falls in and, where that phase covers several cycles, has
 * romanNumeral number them. Cycles beyond the base count of a longer day take the leap name
 * instead.
 */
#include "screens/world/world_day_cycle.h"

#include <algorithm>
#include <array>
#include <utility>

namespace zd {

std::string worldCycleName(const std::vector<std::string>& phases, const std::optional<std::string>& leapPhase,
                           int64_t phase, int64_t cyclesInDay, int64_t baseCycles) {
    // With 8 base cycles in a day of 9, phase 8 is the leap cycle; in a day of 8 this branch is
    // never taken.
    if (baseCycles < cyclesInDay && phase >= baseCycles) {
        return leapPhase.value_or("Leap Cycle");
    }
    if (phases.empty()) {
        return {};
    }
    // Keeps the division below from dividing by zero when baseCycles is 0.
    const int64_t b = std::max<int64_t>(baseCycles, 1);
    const auto n = static_cast<int64_t>(phases.size());
    const int64_t i = std::clamp<int64_t>(phase * n / b, 0, n - 1);
    // The cycles phase i covers: from ⌈b × i ÷ n⌉ up to, not including, ⌈b × (i + 1) ÷ n⌉.
    const int64_t first = (n + b * i - 1) / n;
    const int64_t next = (n + b * (i + 1) - 1) / n;
    const std::string& name = phases[static_cast<size_t>(i)];
    if (next - first > 1) {
        return name + " " + romanNumeral(phase - first + 1);
    }
    return name;
}

std::string romanNumeral(int64_t n) {
    // Zero and negatives have no numeral and 4000 would need a fourth M, so these come out as
    // decimal digits.
    if (n < 1 || n > 3999) {
        return std::to_string(n);
    }
    static constexpr std::array<std::pair<int64_t, const char*>, 13> kNumerals = {{{1000, "M"},
                                                                                   {900, "CM"},
                                                                                   {500, "D"},
                                                                                   {400, "CD"},
                                                                                   {100, "C"},
                                                                                   {90, "XC"},
                                                                                   {50, "L"},
                                                                                   {40, "XL"},
                                                                                   {10, "X"},
                                                                                   {9, "IX"},
                                                                                   {5, "V"},
                                                                                   {4, "IV"},
                                                                                   {1, "I"}}};
    std::string out;
    // Works greedily and needs the table in falling order, with pairs such as CM and IV as entries
    // of their own: 1994 gives M, CM, XC, IV.
    for (const auto& [value, symbol] : kNumerals) {
        while (n >= value) {
            out += symbol;
            n -= value;
        }
    }
    return out;
}

} // namespace zd
