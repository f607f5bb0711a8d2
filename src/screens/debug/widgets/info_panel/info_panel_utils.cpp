/*
 * Turns game values into the colours and short texts shown by the inspectors. The functions keep
 * no state and give unknown or absent values a fallback.
 */
#include "screens/debug/widgets/info_panel/info_panel_utils.h"

#include "utils/card_colors.h"
#include "utils/text.h"
#include "widgets/material_colors.h"

#include <algorithm>
#include <cmath>

namespace zd {

// fromRgba() keeps the alpha bits of the value, which the plain QColor constructor from a QRgb
// would ignore.
QColor getKarmaColor(std::string_view karma) { return QColor::fromRgba(karmaColor(karma)); }

QColor getSuitColor(std::string_view suit) { return QColor::fromRgba(suitColor(suit)); }

QColor getCategoryColor(BuffDebuffCategory category) {
    switch (category) {
    case BuffDebuffCategory::physical:
        return QColor::fromRgba(MaterialColors::orange.primary());
    case BuffDebuffCategory::spiritual:
        return QColor::fromRgba(MaterialColors::cyan.primary());
    case BuffDebuffCategory::magical:
        return QColor::fromRgba(MaterialColors::purple.primary());
    case BuffDebuffCategory::poison:
        return QColor::fromRgba(MaterialColors::green.shade(700));
    case BuffDebuffCategory::disease:
        return QColor::fromRgba(MaterialColors::brown.primary());
    case BuffDebuffCategory::curse:
        return QColor::fromRgba(MaterialColors::deepPurple.primary());
    }
    // Reached when the value matches none of the cases above.
    return QColor::fromRgba(MaterialColors::grey.primary());
}

std::string capitalize(std::string_view text) { return capitalizeFirst(text); }

std::string getVisionDisplay(std::optional<int64_t> range) {
    if (!range) {
        return "?";
    }
    // 98 is shown as "98" and 99 as the infinity sign; a negative range keeps its minus sign.
    if (*range >= 99) {
        return "\u221E";
    }
    return std::to_string(*range);
}

QColor withOpacity(QColor color, double opacity) {
    // The new alpha replaces the old one instead of multiplying it. An opacity of 0.5 gives 127.5,
    // rounded to 128, and values outside 0 to 1 are clamped.
    color.setAlpha(static_cast<int>(std::lround(255.0 * std::clamp(opacity, 0.0, 1.0))));
    return color;
}

} // namespace zd
