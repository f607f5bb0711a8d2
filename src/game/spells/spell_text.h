#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zd {

// What the spell executors write before every line that reports a step of a spell.
inline constexpr std::string_view kSpellStepPrefix = "  \u2192 ";
// The same as a string, for building the lines.
inline const std::string kSpellArrow(kSpellStepPrefix);

// The player-facing label of a stat key: "slashAtk" reads "Slash ATK"; keys without a label
// stay as they are.
std::string formatStatName(const std::string& key);

// "+2" for 2, "-1" for -1, "+0" for 0.
std::string signedNumber(int64_t value);

} // namespace zd
