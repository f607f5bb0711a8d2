/*
 * Checks the colour given to a karma word: three exact lower-case words have their own, and the
 * rest of the table falls back to one shared blue.
 */
#include "screens/deck_builder/models/deck_colors.h"

#include <gtest/gtest.h>

#include <utility>

namespace zd {
namespace {

TEST(DeckKarmaColor, ThreeKarmaWordsHaveTheirColoursAndEveryOtherWordIsBlue) {
    const std::pair<const char*, QRgb> cases[] = {
        {"white", 0xFFFFC107},
        {"black", 0xFF9C27B0},
        {"neutral", 0xFF9E9E9E},
        // Exact comparison: no trimming, no case folding.
        {"White", 0xFF2196F3},
        {"white ", 0xFF2196F3},
        {"gold", 0xFF2196F3},
        {"", 0xFF2196F3},
    };
    // The quotes around the word in the failure text make a trailing space, as in "white ",
    // visible.
    for (const auto& [karma, colour] : cases) {
        EXPECT_EQ(deckKarmaColor(karma), colour) << '"' << karma << '"';
    }
}

} // namespace
} // namespace zd
