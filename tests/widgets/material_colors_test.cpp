/*
 * Looks up Material swatches by a side's main colour. The first test goes through a table of
 * colours and recognises the swatch found by its 900 shade, with null for a colour outside the
 * palette; the second sends the default side colours through the same lookup.
 */
#include "game/core/team_colors.h"
#include "widgets/material_colors.h"

#include <gtest/gtest.h>

namespace zd {
namespace {

TEST(MaterialColorsSwatch, EachSideColourLeadsToItsSwatch) {
    struct Case {
        QRgb primary;
        QRgb shade900; // 0: outside the palette
    };
    const Case cases[] = {
        // The cool and warm side colours, their alpha ignored.
        {0xFF2196F3, 0xFF0D47A1},
        {0xFF009688, 0xFF004D40},
        {0x8000BCD4, 0xFF006064},
        {0xFF4CAF50, 0xFF1B5E20},
        {0xFF03A9F4, 0xFF01579B},
        {0xFF3F51B5, 0xFF1A237E},
        {0xFF8BC34A, 0xFF33691E},
        {0xFF607D8B, 0xFF263238},
        {0xFFF44336, 0xFFB71C1C},
        {0xFFFF9800, 0xFFE65100},
        {0xFFFF5722, 0xFFBF360C},
        {0xFFE91E63, 0xFF880E4F},
        {0xFFFFC107, 0xFFFF6F00},
        {0xFF795548, 0xFF3E2723},
        {0xFFFFEB3B, 0xFFF57F17},
        {0xFF673AB7, 0xFF311B92},
        // No side.
        {0xFF9E9E9E, 0xFF212121},
        // Not a hue's 500 shade.
        {0xFF1976D2, 0},
        {0xFF123456, 0},
    };
    for (const Case& c : cases) {
        // The trace prints the colour as a decimal number: 0xFF2196F3 shows as 4280391411.
        SCOPED_TRACE(c.primary);
        const MaterialSwatch* swatch = MaterialColors::swatchOf(c.primary);
        if (c.shade900 == 0) {
            EXPECT_EQ(swatch, nullptr);
            continue;
        }
        ASSERT_NE(swatch, nullptr);
        EXPECT_EQ(swatch->shade(900), c.shade900);
    }
    // Holds at compile time, so the lookup must stay constexpr and return the address of the
    // palette's own amber, not of a copy.
    static_assert(MaterialColors::swatchOf(0xFFFFC107) == &MaterialColors::amber);
}

TEST(MaterialColorsSwatch, TheDefaultSideColoursAreInThePalette) {
    TeamColors::resetForTesting();
    for (const auto player :
         {std::optional<Player>(Player::player1), std::optional<Player>(Player::player2), std::optional<Player>()}) {
        EXPECT_NE(MaterialColors::swatchOf(TeamColors::of(player).rgba()), nullptr);
    }
}

} // namespace
} // namespace zd
