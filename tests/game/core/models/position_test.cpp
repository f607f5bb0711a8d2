/*
 * Checks the grid coordinate type: its printed form, its use as a hash-set key, its distance
 * measures and the neighbour lists built from it. Each test builds positions directly from a row
 * and a column, so no board or shared state is involved.
 */
#include "game/core/models/position.h"

#include <gtest/gtest.h>

#include <sstream>
#include <unordered_set>

namespace zd {
namespace {

TEST(PositionTest, PrintsRowAndColumn) {
    EXPECT_EQ(Position(7, 13).toString(), "Position(7, 13)");
    EXPECT_EQ(Position(-1, 0).toString(), "Position(-1, 0)");
    std::ostringstream out;
    out << Position(2, 3);
    EXPECT_EQ(out.str(), "Position(2, 3)");
}

TEST(PositionTest, EqualityAndHashAgree) {
    // The repeated {1, 2} must collapse, leaving 2 cells, while {2, 1} stays apart: swapping row
    // and column gives a different key.
    std::unordered_set<Position> cells{{1, 2}, {2, 1}, {1, 2}};
    EXPECT_EQ(cells.size(), 2u);
    EXPECT_TRUE(cells.contains(Position(2, 1)));
    EXPECT_NE(Position(1, 2), Position(2, 1));
    EXPECT_EQ(std::hash<Position>{}(Position(4, 9)), std::hash<Position>{}(Position(4, 9)));
}

TEST(PositionTest, Distances) {
    struct Case {
        Position a, b;
        int manhattan, chebyshev;
    };
    // From {10, 2} to {4, 7} the gaps are 6 and 5, so Manhattan gives 6 + 5 = 11 and Chebyshev the
    // larger gap, 6.
    const Case cases[] = {
        {{0, 0}, {2, 1}, 3, 2}, {{5, 5}, {5, 5}, 0, 0}, {{3, 3}, {4, 4}, 2, 1}, {{10, 2}, {4, 7}, 11, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a.toString() + " -> " + c.b.toString());
        EXPECT_EQ(c.a.distanceTo(c.b), c.manhattan);
        EXPECT_EQ(c.a.chebyshevDistanceTo(c.b), c.chebyshev);
        // A diagonal step costs two, so the attack distance never differs from Manhattan.
        EXPECT_EQ(c.a.attackDistanceTo(c.b), c.manhattan);
        EXPECT_EQ(c.b.attackDistanceTo(c.a), c.manhattan);
    }
}

TEST(PositionTest, Adjacency) {
    EXPECT_FALSE(Position(3, 3).isAdjacentTo(Position(3, 3)));
    EXPECT_TRUE(Position(3, 3).isAdjacentTo(Position(4, 4)));
    EXPECT_TRUE(Position(3, 3).isAdjacentTo(Position(2, 3)));
    EXPECT_FALSE(Position(3, 3).isAdjacentTo(Position(5, 3)));
}

TEST(PositionTest, NeighboursInFixedOrderAndUnclipped) {
    // Vectors compare element by element, so a change in neighbour order fails here. Negative
    // coordinates are kept, which leaves the bounds check to the caller.
    const std::vector<Position> all{{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    EXPECT_EQ(Position(0, 0).allNeighbors(), all);
    const std::vector<Position> orthogonal{{4, 5}, {6, 5}, {5, 4}, {5, 6}};
    EXPECT_EQ(Position(5, 5).orthogonalNeighbors(), orthogonal);
}

} // namespace
} // namespace zd
