#include "game/core/models/cell_set.h"

#include <gtest/gtest.h>

#include <vector>

namespace zd {
namespace {

std::vector<Position> listOf(const CellSet& set) { return {set.begin(), set.end()}; }

TEST(CellSetTest, KeepsInsertionOrderInsideAndOutsideTheSquare) {
    CellSet set;
    set.reset(5);
    // (7, 1) and (-1, 0) lie outside the 5 x 5 square, kept all the same.
    for (const Position cell : {Position(3, 3), Position(7, 1), Position(0, 4), Position(-1, 0), Position(3, 3)}) {
        set.insert(cell);
    }
    EXPECT_FALSE(set.insert(Position(7, 1))) << "a cell outside is held once too";
    EXPECT_EQ(listOf(set), (std::vector<Position>{{3, 3}, {7, 1}, {0, 4}, {-1, 0}}));
    EXPECT_EQ(set.indexOf({0, 4}), 2);
    EXPECT_EQ(set.indexOf({-1, 0}), 3);
    EXPECT_EQ(set.indexOf({4, 4}), -1);
    EXPECT_TRUE(set.contains({7, 1}));
    EXPECT_FALSE(set.contains({1, 7}));

    // A set never sized holds every cell by the scan.
    CellSet unsized{{2, 2}, {0, 0}, {2, 2}};
    EXPECT_EQ(listOf(unsized), (std::vector<Position>{{2, 2}, {0, 0}}));
    EXPECT_TRUE(unsized.contains({0, 0}));
}

TEST(CellSetTest, EraseKeepsTheRestInOrderAndFindable) {
    CellSet set;
    set.reset(4);
    for (const Position cell : {Position(0, 0), Position(1, 1), Position(9, 9), Position(2, 2), Position(3, 3)}) {
        set.insert(cell);
    }
    EXPECT_EQ(set.erase({1, 1}), 1u);
    EXPECT_EQ(set.erase({1, 1}), 0u);
    EXPECT_EQ(set.erase({9, 9}), 1u);
    EXPECT_EQ(listOf(set), (std::vector<Position>{{0, 0}, {2, 2}, {3, 3}}));
    EXPECT_EQ(set.indexOf({2, 2}), 1) << "the places after an erased cell move up";
    EXPECT_EQ(set.indexOf({3, 3}), 2);
    EXPECT_TRUE(set.insert({1, 1})) << "an erased cell can come back, at the end";
    EXPECT_EQ(set.indexOf({1, 1}), 3);
}

TEST(CellSetTest, ResetEmptiesForTheSameOrAnotherSquare) {
    CellSet set;
    set.reset(3);
    set.insert({1, 1});
    set.insert({5, 5});
    set.reset(3);
    EXPECT_TRUE(set.empty());
    EXPECT_FALSE(set.contains({1, 1}));
    EXPECT_FALSE(set.contains({5, 5}));
    set.reset(8);
    EXPECT_TRUE(set.insert({5, 5}));
    EXPECT_EQ(set.indexOf({5, 5}), 0);
    set.clear();
    EXPECT_TRUE(set.empty());
    EXPECT_TRUE(set.insert({7, 7})) << "clear keeps the square";

    // Equal sets hold the same cells, whatever their order or square.
    CellSet other{{7, 7}};
    EXPECT_EQ(set, other);
    other.insert({0, 0});
    EXPECT_NE(set, other);
}

// Emptying a set of the same square clears either the slots of the cells held or every slot,
// by how much of the square the set holds: after either, no cell of before is held and the order
// starts again from 0.
TEST(CellSetTest, ResetForgetsEveryCellWhateverShareOfTheSquareItHeld) {
    for (const int held : {1, 3, 4, 5, 60, 225}) {
        CellSet set;
        set.reset(15);
        std::vector<Position> cells;
        for (int i = 0; i < held; ++i) {
            // Spread over the square, not only its first rows.
            cells.emplace_back((i * 7) % 15, (i * 11 + i / 15) % 15);
        }
        for (const auto& cell : cells) {
            set.insert(cell);
        }
        set.insert({20, 20});
        set.reset(15);
        EXPECT_TRUE(set.empty()) << held << " cells";
        for (const auto& cell : cells) {
            ASSERT_FALSE(set.contains(cell)) << held << " cells: " << cell.row << ", " << cell.col;
        }
        EXPECT_FALSE(set.contains({20, 20})) << held << " cells";
        EXPECT_TRUE(set.insert(cells.back())) << held << " cells";
        EXPECT_EQ(set.indexOf(cells.back()), 0) << held << " cells";
    }
}

} // namespace
} // namespace zd
