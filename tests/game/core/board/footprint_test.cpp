/*
 * Checks which cells a unit of a given width and height covers when anchored on one cell. Listing
 * the cells and testing a single cell are separate functions, so both are held to the same
 * expected cells.
 */
#include "game/core/board/footprint.h"

#include <gtest/gtest.h>

namespace zd {
namespace {

TEST(FootprintTest, AnchorsInTheMiddleOrUpperLeftOfIt) {
    struct Case {
        int width, height;
        std::vector<Position> cells;
    };
    // An even side extends down or right of the anchor: width 2 at column 5 covers 5 and 6, while
    // width 3 covers 4 to 6. Cells must come row by row, since the vectors are compared in order.
    const Case cases[] = {
        {1, 1, {{5, 5}}},
        {2, 2, {{5, 5}, {5, 6}, {6, 5}, {6, 6}}},
        {3, 3, {{4, 4}, {4, 5}, {4, 6}, {5, 4}, {5, 5}, {5, 6}, {6, 4}, {6, 5}, {6, 6}}},
        {2, 1, {{5, 5}, {5, 6}}},
        {1, 3, {{4, 5}, {5, 5}, {6, 5}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_EQ(computeFootprint({5, 5}, c.width, c.height), c.cells);
        for (const auto& cell : c.cells) {
            EXPECT_TRUE(isInFootprint(cell, {5, 5}, c.width, c.height)) << cell;
        }
        // Every cell around the footprint's bounding box is outside it.
        for (int row = 2; row <= 8; ++row) {
            for (int col = 2; col <= 8; ++col) {
                const Position cell(row, col);
                const bool listed = std::find(c.cells.begin(), c.cells.end(), cell) != c.cells.end();
                EXPECT_EQ(isInFootprint(cell, {5, 5}, c.width, c.height), listed) << cell;
            }
        }
    }
}

TEST(FootprintTest, NeverClipsToTheBoard) {
    EXPECT_EQ(computeFootprint({0, 0}, 3, 3).front(), Position(-1, -1));
    EXPECT_TRUE(isInFootprint({-1, -1}, {0, 0}, 3, 3));
}

} // namespace
} // namespace zd
