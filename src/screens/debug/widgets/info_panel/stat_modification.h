#pragma once

#include <QColor>

#include <cstdint>
#include <optional>
#include <string_view>

namespace zd {

// How a shown value stands against its base value.
enum class StatModification { none, buffed, debuffed };

// The standing of a value: none when either value is absent or the comparison is skipped;
// otherwise buffed above the base, debuffed below it, none when equal.
StatModification statModification(std::optional<int64_t> current, std::optional<int64_t> base,
                                  bool skipComparison = false);

// Green 300 for a raised value, red 300 for a lowered one, the given colour otherwise.
QColor statModificationColor(StatModification standing, QColor unchanged);

// The arrow icon of a standing: arrow_upward, arrow_downward, or none for an unchanged value.
std::optional<std::string_view> statModificationArrow(StatModification standing);

} // namespace zd
