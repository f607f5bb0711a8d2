#include "game/core/systems/line_of_sight.h"

#include <gtest/gtest.h>

#include <unordered_set>
#include <vector>

namespace zd {
namespace {

SightBlockingTest blockingAt(std::unordered_set<Position> cells) {
    return [cells = std::move(cells)](const Position& p) { return cells.contains(p); };
}

const SightBlockingTest open = [](const Position&) { return false; };

std::vector<Position> listOf(const OrderedHashSet<Position>& set) { return {set.begin(), set.end()}; }

TEST(LineOfSightTest, BlockingCellHidesWhatLiesBehindButIsItselfSeen) {
    const auto wall = blockingAt({{7, 8}});
    EXPECT_TRUE(hasLineOfSight({7, 7}, {7, 8}, wall));
    EXPECT_FALSE(hasLineOfSight({7, 7}, {7, 9}, wall));
    EXPECT_TRUE(hasLineOfSight({7, 7}, {7, 7}, wall));
    // The viewer's own cell never blinds it.
    EXPECT_TRUE(hasLineOfSight({7, 8}, {7, 10}, wall));
    EXPECT_TRUE(hasLineOfSight({0, 0}, {14, 9}, open));
}

TEST(LineOfSightTest, DiagonalSteps) {
    // A diagonal neighbour is always in sight, even through two blocking side cells.
    EXPECT_TRUE(hasLineOfSight({5, 5}, {6, 6}, blockingAt({{5, 6}, {6, 5}})));
    // Two steps away the squeeze between two blocking cells is closed...
    EXPECT_FALSE(hasLineOfSight({5, 5}, {7, 7}, blockingAt({{5, 6}, {6, 5}})));
    // ...one blocking side cell lets sight pass...
    EXPECT_TRUE(hasLineOfSight({5, 5}, {7, 7}, blockingAt({{5, 6}})));
    EXPECT_TRUE(hasLineOfSight({5, 5}, {7, 7}, blockingAt({{6, 5}})));
    // ...and a blocking cell on the line itself stops it.
    EXPECT_FALSE(hasLineOfSight({5, 5}, {7, 7}, blockingAt({{6, 6}})));
    EXPECT_FALSE(hasLineOfSight({7, 7}, {5, 5}, blockingAt({{6, 6}})));
}

TEST(LineOfSightTest, ShallowLinesWalkTheCellsBetween) {
    // From (0,0) to (1,4) the walk passes (0,1) and (0,2) before dropping a row.
    EXPECT_FALSE(hasLineOfSight({0, 0}, {1, 4}, blockingAt({{0, 1}})));
    EXPECT_FALSE(hasLineOfSight({1, 4}, {0, 0}, blockingAt({{1, 3}})));
    EXPECT_TRUE(hasLineOfSight({0, 0}, {1, 4}, blockingAt({{1, 1}})));
}

TEST(VisionRangeTest, RangeZeroSeesOnlyTheOrigin) {
    EXPECT_EQ(listOf(calculateVisionFromPoint({3, 4}, 0, 15, open)), (std::vector<Position>{{3, 4}}));
}

TEST(VisionRangeTest, OpenBoardRangeTwoIsAFiveByFiveSquare) {
    const auto seen = listOf(calculateVisionFromPoint({7, 7}, 2, 15, open));
    ASSERT_EQ(seen.size(), 25u);
    EXPECT_EQ(seen.front(), Position(7, 7));
    std::vector<Position> rest;
    for (int row = 5; row <= 9; ++row) {
        for (int col = 5; col <= 9; ++col) {
            if (Position(row, col) != Position(7, 7)) {
                rest.emplace_back(row, col);
            }
        }
    }
    EXPECT_EQ(std::vector<Position>(seen.begin() + 1, seen.end()), rest);
}

TEST(VisionRangeTest, ClippedToTheSquareAndToSight) {
    const auto corner = calculateVisionFromPoint({0, 0}, 3, 15, open);
    EXPECT_EQ(corner.size(), 16u);
    EXPECT_FALSE(corner.contains({-1, 0}));

    const auto walled = calculateVisionFromPoint({7, 7}, 3, 15, blockingAt({{7, 8}}));
    EXPECT_TRUE(walled.contains({7, 8}));
    EXPECT_FALSE(walled.contains({7, 9}));
    EXPECT_FALSE(walled.contains({7, 10}));
    EXPECT_TRUE(walled.contains({5, 9}));
    EXPECT_FALSE(walled.contains({6, 9})); // its line runs through (7, 8)

    // An origin off the board is still listed first; a huge range stays within the board.
    const auto outside = listOf(calculateVisionFromPoint({-2, 3}, 2, 15, open));
    EXPECT_EQ(outside.front(), Position(-2, 3));
    EXPECT_EQ(outside.size(), 1u + 5u);
    EXPECT_EQ(calculateVisionFromPoint({1, 1}, 1 << 30, 4, open).size(), 16u);
}

TEST(SetupVisibilityTest, EachSideSeesOnlyItsOwnBase) {
    const StartingBaseTest base = [](int row, int col, Player player) {
        if (col < 5 || col > 9) {
            return false;
        }
        return player == Player::player2 ? row >= 0 && row <= 2 : row >= 12;
    };
    const auto top = listOf(getSetupPhaseVisibility(Player::player2, 15, base));
    ASSERT_EQ(top.size(), 15u);
    EXPECT_EQ(top.front(), Position(0, 5));
    EXPECT_EQ(top[5], Position(1, 5));
    EXPECT_EQ(top.back(), Position(2, 9));
    const auto bottom = listOf(getSetupPhaseVisibility(Player::player1, 15, base));
    ASSERT_EQ(bottom.size(), 15u);
    EXPECT_EQ(bottom.front(), Position(12, 5));
    EXPECT_EQ(bottom.back(), Position(14, 9));
}

} // namespace
} // namespace zd
