/*
 * Exact, case-sensitive comparisons turn a card's suit or karma word into a colour or a symbol,
 * with a neutral answer at the end so that an unknown or empty word still gets one.
 */
#include "utils/card_colors.h"

namespace zd {

QRgb suitColor(std::string_view suit) {
    if (suit == "diamonds") {
        // Written as 0xAARRGGBB: the leading FF is the alpha, without which the colour would be
        // fully transparent.
        return 0xFF00BCD4; // cyan
    }
    if (suit == "clubs") {
        return 0xFF4CAF50; // green
    }
    if (suit == "spades") {
        return 0xFF9575CD; // deep purple 300
    }
    if (suit == "hearts") {
        return 0xFFF44336; // red
    }
    return 0xFF9E9E9E; // grey
}

QRgb karmaColor(std::string_view karma) {
    if (karma == "white") {
        return 0xFFFFC107; // amber
    }
    if (karma == "black") {
        return 0xFF673AB7; // deep purple
    }
    return 0xFF9E9E9E; // grey
}

std::string suitSymbol(std::string_view suit) {
    if (suit == "diamonds") {
        return "♦";
    }
    if (suit == "clubs") {
        return "♣";
    }
    if (suit == "spades") {
        return "♠";
    }
    if (suit == "hearts") {
        return "♥";
    }
    return "?";
}

} // namespace zd
