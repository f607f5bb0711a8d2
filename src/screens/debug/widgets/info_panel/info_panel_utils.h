#pragma once

// The colour and text rules that every inspector of the info panel shares. All comparisons are
// exact and case-sensitive.

#include "game/core/models/buff_debuff_instance.h"

#include <QColor>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zd {

// "white" amber, "black" deep purple, anything else grey (an absent karma is given as "").
QColor getKarmaColor(std::string_view karma);

// "diamonds" cyan, "clubs" green, "spades" deep purple 300, "hearts" red, anything else grey.
QColor getSuitColor(std::string_view suit);

// physical orange, spiritual cyan, magical purple, poison green 700, disease brown, curse deep
// purple.
QColor getCategoryColor(BuffDebuffCategory category);

// The first character upper-cased and the rest unchanged: "on_play" gives "On_play", "" stays "".
std::string capitalize(std::string_view text);

// A vision range for display: "?" when absent, its digits below 99, "∞" from 99 up.
std::string getVisionDisplay(std::optional<int64_t> range);

// The colour with its opacity set to the share (0.3 is "at 30 %").
QColor withOpacity(QColor color, double opacity);

} // namespace zd
