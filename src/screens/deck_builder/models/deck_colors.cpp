/*
 * Turns a karma word into a fixed colour by case-sensitive comparison, so "White" falls through to
 * blue.
 */
#include "screens/deck_builder/models/deck_colors.h"

namespace zd {

QRgb deckKarmaColor(std::string_view karma) {
    if (karma == "white") {
        return 0xFFFFC107; // amber
    }
    if (karma == "black") {
        return 0xFF9C27B0; // purple
    }
    if (karma == "neutral") {
        return 0xFF9E9E9E; // grey
    }
    return 0xFF2196F3; // blue
}

} // namespace zd
