/*
 * Checks the world's movement and view geometry: reading a blocked-cell grid, stamping shapes into
 * it, point and line tests, path finding, sliding along walls, and the ground camera. A collision
 * model holds two views of the same obstacles. Point, line and slide tests use the base grid plus
 * the exact shapes, while path finding plans on a copy of the grid in which shapes have blocked
 * whole cells. Many scenes are drawn as strings with cells of 50 units, so cell (c, r) starts at
 * (50c, 50r) and has its centre 25 units further in. The expected numbers below follow from that.
 */
#include "screens/world/world_collision.h"

#include "platform/random.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace zd {
namespace {

using json = nlohmann::ordered_json;
using Polygon = std::vector<QPointF>;

// The blocked cells of a grid, in row-major order.
std::vector<GridCell> blockedCells(const WorldGrid& grid) {
    // The expected lists must be written row by row too, since vectors compare element by element.
    std::vector<GridCell> out;
    for (int r = 0; r < grid.rows; ++r) {
        for (int c = 0; c < grid.cols; ++c) {
            if (grid.isBlockedCell(c, r)) {
                out.push_back({c, r});
            }
        }
    }
    return out;
}

// A grid drawn as strings, "0" walkable and "#" blocked, over a world exactly its size.
WorldGrid drawnGrid(const std::vector<std::string>& rows, double cellSize = 50) {
    // Needs at least one row. The world's width comes from the byte length of the first row, so
    // that row has to be plain ASCII; later rows may contain longer characters because the reader
    // counts characters.
    json grid = json::array();
    for (const std::string& row : rows) {
        grid.push_back(row);
    }
    const QSizeF world(static_cast<double>(rows.front().size()) * cellSize,
                       static_cast<double>(rows.size()) * cellSize);
    return WorldGrid::fromJson(json{{"cellSize", cellSize}, {"grid", grid}}, world);
}

CollisionModel drawnModel(const std::vector<std::string>& rows, std::vector<Polygon> polygons = {},
                          std::vector<CollisionCircle> circles = {}) {
    // Uses the default cell size of 50, which the coordinates in the tests rely on.
    return CollisionModel(drawnGrid(rows), std::move(polygons), std::move(circles));
}

std::string describe(const std::vector<QPointF>& points) {
    std::string out = "[";
    for (const QPointF& p : points) {
        out += " (" + std::to_string(p.x()) + ", " + std::to_string(p.y()) + ")";
    }
    return out + " ]";
}

// ---- The grid reader --------------------------------------------------------------------------

struct GridReadCase {
    std::string name;
    // The object and the world size are the input; the fields after them are what the reader must
    // produce.
    json object;
    QSizeF world;
    double cellSize;
    int cols;
    int rows;
    std::vector<GridCell> blocked;
};

TEST(WorldGridTest, ReadsTheGridObjectWithTheWorldFixingItsDimensions) {
    // Dimensions come from the world and round up: 1000 / 64 is 15.6, giving 16 columns, and 900 /
    // 64 is 14.1, giving 15 rows. The strings only fill cells inside those dimensions, so surplus
    // characters and rows are dropped, and cells they do not reach stay walkable. Even a world of
    // size 0 keeps one cell.
    const std::vector<GridReadCase> cases = {
        {"no keys: cells of 50", json::object(), {1000, 900}, 50, 20, 18, {}},
        {"a cell size of 64: the last column and row reach past the world",
         {{"cellSize", 64}},
         {1000, 900},
         64,
         16,
         15,
         {}},
        {"a null cell size and grid count as absent",
         {{"cellSize", nullptr}, {"grid", nullptr}},
         {100, 100},
         50,
         2,
         2,
         {}},
        {"a part cell still makes a column", json::object(), {1010, 50}, 50, 21, 1, {}},
        {"a world with no size keeps one cell", json::object(), {0, 0}, 50, 1, 1, {}},
        {"only the digit zero is walkable: a space blocks", {{"grid", {"0 1"}}}, {150, 50}, 50, 3, 1, {{1, 0}, {2, 0}}},
        {"a dot and a letter block", {{"grid", {".0", "0x"}}}, {100, 100}, 50, 2, 2, {{0, 0}, {1, 1}}},
        {"a longer row is cut", {{"grid", {"0011111"}}}, {150, 50}, 50, 3, 1, {{2, 0}}},
        {"extra rows are cut", {{"grid", {"0", "0", "1", "1"}}}, {50, 100}, 50, 1, 2, {}},
        {"cells no string reaches stay walkable",
         {{"grid", {"1", "11"}}},
         {100, 150},
         50,
         2,
         3,
         {{0, 0}, {0, 1}, {1, 1}}},
        {"one column per character, whatever its bytes",
         {{"grid",
           {"0\xC3\xA9"
            "0"}}},
         {150, 50},
         50,
         3,
         1,
         {{1, 0}}},
        {"an empty grid list reads the cell size",
         {{"cellSize", 25}, {"grid", json::array()}},
         {100, 50},
         25,
         4,
         2,
         {}},
    };
    for (const GridReadCase& c : cases) {
        const WorldGrid grid = WorldGrid::fromJson(c.object, c.world);
        EXPECT_EQ(grid.cellSize, c.cellSize) << c.name;
        EXPECT_EQ(grid.cols, c.cols) << c.name;
        EXPECT_EQ(grid.rows, c.rows) << c.name;
        // The blocked list has one entry per cell even when the strings cover only part of the
        // grid.
        EXPECT_EQ(grid.blocked.size(), static_cast<size_t>(c.cols * c.rows)) << c.name;
        EXPECT_EQ(blockedCells(grid), c.blocked) << c.name;
    }
    EXPECT_EQ(WorldGrid::fromJson(json::object(), {1000, 900}), WorldGrid::empty({1000, 900}));
}

TEST(WorldGridTest, ATildeBlocksItsCellAndMarksItAsWater) {
    // "~" blocks like any other character and is the only one that marks water; a grid without
    // one marks none, and cells outside the grid are never water.
    const WorldGrid harbour = drawnGrid({"00~", "1~~", "\xC3\xA9~0"});
    EXPECT_EQ(blockedCells(harbour), (std::vector<GridCell>{{2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}}));
    std::vector<GridCell> water;
    // The scan goes one cell past the grid on all four sides, so indices such as -1 and the column
    // count itself are asked as well.
    for (int row = -1; row <= harbour.rows; ++row) {
        for (int col = -1; col <= harbour.cols; ++col) {
            if (harbour.isWaterCell(col, row)) {
                water.push_back({col, row});
            }
        }
    }
    EXPECT_EQ(water, (std::vector<GridCell>{{2, 0}, {1, 1}, {2, 1}, {1, 2}}));

    const WorldGrid walls = drawnGrid({"01", "10"});
    // A grid without water leaves the list empty instead of filling it with false, so the lookup
    // has to cope with an empty list.
    EXPECT_TRUE(walls.water.empty());
    EXPECT_FALSE(walls.isWaterCell(1, 0));
    EXPECT_TRUE(WorldGrid::empty({100, 100}).water.empty());
    // The navigation grid is a copy: it keeps the water beside the stamped shapes.
    const CollisionModel model(harbour, {}, {{{25, 25}, 10}});
    EXPECT_TRUE(model.navGrid().isWaterCell(1, 1));
    // The circle blocks cell (0, 0) in the navigation grid, but a stamped obstacle does not turn
    // the cell into water.
    EXPECT_FALSE(model.navGrid().isWaterCell(0, 0));
}

TEST(WorldGridTest, RefusesAMistypedCellSizeOrGrid) {
    // Each text must appear in the error message, so that a bad zone file can be traced to its
    // key. A cell size of 0 or less is refused like a wrong type. The nested braces in the last
    // row build an object, not an array, because they hold a pair that starts with a string.
    const std::vector<std::pair<json, std::string>> cases = {
        {json::array(), "object"},
        {{{"cellSize", "50"}}, "\"cellSize\""},
        {{{"cellSize", true}}, "\"cellSize\""},
        {{{"cellSize", 0}}, "\"cellSize\""},
        {{{"cellSize", -10}}, "\"cellSize\""},
        {{{"grid", "0000"}}, "\"grid\""},
        {{{"grid", {"00", 1}}}, "\"grid\""},
        {{{"grid", {{"cells", "00"}}}}, "\"grid\""},
    };
    for (const auto& [object, key] : cases) {
        try {
            WorldGrid::fromJson(object, {100, 100});
            // Reached only when nothing was thrown. An exception of another type is not caught
            // here and fails the test as well.
            ADD_FAILURE() << object.dump() << " was read";
        } catch (const ZoneFormatError& e) {
            EXPECT_NE(std::string(e.what()).find(key), std::string::npos) << e.what();
        }
    }
}

TEST(WorldGridTest, CellIndicesClampToTheGridAndCellsOutsideItAreBlocked) {
    WorldGrid grid = drawnGrid({"#00", "000"});
    struct Case {
        double v;
        int col;
        int row;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The same value is asked as x and as y. The grid has 3 columns and 2 rows, so 149.9 is column
    // 2 but would be row 2 and is held at row 1. Not-a-number gives index 0.
    for (const Case& c : std::vector<Case>{{-1e300, 0, 0},
                                           {-0.5, 0, 0},
                                           {0, 0, 0},
                                           {49.99, 0, 0},
                                           {50, 1, 1},
                                           {149.9, 2, 1},
                                           {1e300, 2, 1},
                                           {nan, 0, 0}}) {
        EXPECT_EQ(grid.colOf(c.v), c.col) << c.v;
        EXPECT_EQ(grid.rowOf(c.v), c.row) << c.v;
    }
    // Indices are not clamped here, unlike world positions: a cell outside the grid counts as
    // blocked.
    EXPECT_TRUE(grid.isBlockedCell(-1, 0));
    EXPECT_TRUE(grid.isBlockedCell(grid.cols, 0));
    EXPECT_TRUE(grid.isBlockedCell(0, grid.rows));
    EXPECT_TRUE(grid.isBlockedCell(0, 0));
    EXPECT_FALSE(grid.isBlockedCell(1, 0));
    // Left of the world answers for column 0, right of it for the last column.
    EXPECT_TRUE(grid.isBlockedWorld({-30, 10}));
    // x = 400 is clamped to column 2, which is walkable in the top row, so a position far outside
    // is not blocked as such.
    EXPECT_FALSE(grid.isBlockedWorld({400, 10}));
    EXPECT_TRUE(grid.hasAnyBlocked());
    EXPECT_FALSE(WorldGrid::empty({100, 100}).hasAnyBlocked());
}

// ---- Stamping ---------------------------------------------------------------------------------

struct StampCase {
    std::string name;
    std::vector<CollisionCircle> circles;
    std::vector<Polygon> polygons;
    std::vector<GridCell> blocked;
};

TEST(WorldGridTest, StampsCirclesByCellCentreAndPolygonsByCentreAndOutline) {
    // A circle blocks a cell when it covers the cell's centre, rim included. With radius 50 around
    // (75, 75) the four side neighbours' centres lie exactly 50 away and are blocked, while the
    // diagonal ones at 70.7 are not. A circle of radius 30 on the corner (100, 100) misses the
    // four nearest centres, which are 35.4 away. Polygons also block the cells their outline
    // crosses; otherwise a thin or small one could leave no mark.
    const std::vector<StampCase> cases = {
        {"a circle of radius 0 on a cell centre", {{{75, 75}, 0}}, {}, {{1, 1}}},
        {"a circle of radius 0 off every centre", {{{70, 75}, 0}}, {}, {}},
        {"a centre exactly on the rim is covered", {{{75, 75}, 50}}, {}, {{1, 0}, {0, 1}, {1, 1}, {2, 1}, {1, 2}}},
        {"a circle grazing four cells without a centre", {{{100, 100}, 30}}, {}, {}},
        {"a circle past the world's corner", {{{-40, -40}, 100}}, {}, {{0, 0}}},
        {"a polygon of two points", {}, {{{10, 10}, {240, 240}}}, {}},
        {"a square over three by three cells",
         {},
         {{{10, 10}, {140, 10}, {140, 140}, {10, 140}}},
         {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}}},
        {"a small square inside one cell, covering no centre", {}, {{{5, 5}, {15, 5}, {15, 15}, {5, 15}}}, {{0, 0}}},
        {"a polygon reaching past the world is clamped",
         {},
         {{{-100, -100}, {20, -100}, {20, 20}, {-100, 20}}},
         {{0, 0}}},
        {"a thin diagonal band blocks every cell its outline crosses",
         {},
         {{{0, 19}, {0, 21}, {229, 250}, {231, 250}}},
         {{0, 0}, {0, 1}, {1, 1}, {1, 2}, {2, 2}, {2, 3}, {3, 3}, {3, 4}, {4, 4}}},
    };
    for (const StampCase& c : cases) {
        // Stamping only adds blocked cells, so a fresh grid is needed for each case.
        WorldGrid grid = WorldGrid::empty({250, 250});
        for (const CollisionCircle& circle : c.circles) {
            grid.blockCircle(circle.c, circle.r);
        }
        for (const Polygon& polygon : c.polygons) {
            grid.blockPolygon(polygon);
        }
        EXPECT_EQ(blockedCells(grid), c.blocked) << c.name;
    }
}

TEST(CollisionModelTest, StampsShapesIntoTheNavigationGridOnlyAndKeepsTheBaseGrid) {
    const WorldGrid base = drawnGrid({"#000", "0000"});
    const CollisionModel model(base, {{{110, 10}, {140, 10}, {140, 40}}}, {{{175, 75}, 10}});
    EXPECT_EQ(model.baseGrid(), base);
    // Cell (0, 0) comes from the base grid, (2, 0) from the triangle and (3, 1) from the circle
    // centred on that cell. The stamped grid must keep the cells that were already blocked.
    EXPECT_EQ(blockedCells(model.navGrid()), (std::vector<GridCell>{{0, 0}, {2, 0}, {3, 1}}));
    ASSERT_EQ(model.polygons().size(), 1u);
    ASSERT_EQ(model.circles().size(), 1u);
}

// ---- Point questions --------------------------------------------------------------------------

struct PointCase {
    std::string name;
    std::vector<Polygon> polygons;
    std::vector<CollisionCircle> circles;
    QPointF p;
    bool blocked;
};

TEST(CollisionModelTest, PointInPolygonAndIsBlockedAnswerForTheExactShapes) {
    const Polygon triangle{{100, 100}, {200, 100}, {150, 200}};
    // A U shape open at the top: its notch is outside.
    const Polygon notch{{50, 50}, {100, 50}, {100, 150}, {150, 150}, {150, 50}, {200, 50}, {200, 200}, {50, 200}};
    // In the U shape a ray to the right from the notch point (125, 100) crosses the sides at x =
    // 150 and x = 200, an even number, so it is outside. From (75, 100) it crosses three sides and
    // from (125, 175) one, so both are inside. Fewer than three points enclose nothing, even for a
    // point lying on them. A circle includes its rim, so radius 0 still blocks its own centre.
    const std::vector<PointCase> cases = {
        {"no shapes", {}, {}, {150, 150}, false},
        {"an empty polygon", {{}}, {}, {150, 150}, false},
        {"a one-point polygon on its point", {{{150, 150}}}, {}, {150, 150}, false},
        {"a two-point polygon on its segment", {{{100, 100}, {200, 200}}}, {}, {150, 150}, false},
        {"a two-point polygon at an odd fraction of it", {{{0.1, 0.2}, {300.7, 250.3}}}, {}, {100.3, 83.5}, false},
        {"inside a triangle", {triangle}, {}, {150, 120}, true},
        {"outside a triangle, inside its box", {triangle}, {}, {110, 180}, false},
        {"right of a triangle", {triangle}, {}, {260, 120}, false},
        {"in the notch of a U", {notch}, {}, {125, 100}, false},
        {"in the arm of a U", {notch}, {}, {75, 100}, true},
        {"in the base of a U", {notch}, {}, {125, 175}, true},
        {"the second polygon of two", {triangle, notch}, {}, {175, 180}, true},
        {"a point on a circle's rim", {}, {{{100, 100}, 30}}, {130, 100}, true},
        {"a point just outside a circle", {}, {{{100, 100}, 30}}, {130.001, 100}, false},
        {"the centre of a circle of radius 0", {}, {{{70, 70}, 0}}, {70, 70}, true},
        {"beside a circle of radius 0", {}, {{{70, 70}, 0}}, {70.001, 70}, false},
        {"the base grid's blocked cell", {}, {}, {30, 260}, true},
        {"left of the world beside a blocked border cell", {}, {}, {-500, 260}, true},
    };
    for (const PointCase& c : cases) {
        // The direct call is made only when a single polygon decides the answer. With circles or
        // several polygons the expected value belongs to the whole model.
        if (c.polygons.size() == 1 && c.circles.empty()) {
            EXPECT_EQ(pointInPolygon(c.polygons.front(), c.p), c.blocked) << c.name;
        }
        // The blocked cell in the last row covers x from 0 to 50 and y from 250 to 300, away from
        // the shape cases' points, so it decides only the last two cases.
        const CollisionModel model(drawnGrid({"00000", "00000", "00000", "00000", "00000", "#0000"}), c.polygons,
                                   c.circles);
        EXPECT_EQ(model.isBlocked(c.p), c.blocked) << c.name;
    }
}

TEST(CollisionModelTest, PathPlanningSeesStampedCellsWherePointTestsSeeTheShapes) {
    // A circle covering the centre of cell (1, 1) but not its corner.
    const CollisionModel circle(WorldGrid::empty({250, 250}), {}, {{{75, 75}, 10}});
    // The whole cell from (50, 50) to (100, 100) is blocked for planning, although (55, 55) is 28
    // units from the circle's centre and the radius is 10. A point that planning avoids can
    // therefore still be a legal place to stand.
    EXPECT_TRUE(circle.navGrid().isBlockedWorld({55, 55}));
    EXPECT_FALSE(circle.isBlocked({55, 55}));
    EXPECT_TRUE(circle.isBlocked({80, 75}));

    // A band narrower than a cell, passing no centre.
    const CollisionModel band(WorldGrid::empty({250, 250}), {{{0, 19}, {0, 21}, {229, 250}, {231, 250}}}, {});
    EXPECT_TRUE(band.navGrid().isBlockedWorld({75, 75}));
    // At a given x the band covers y from x + 19 to x + 21. At x = 75 that is 94 to 96, so y = 95
    // hits and y = 75 does not; at x = 70 it is 89 to 91, so y = 95 misses.
    EXPECT_FALSE(band.isBlocked({75, 75}));
    EXPECT_FALSE(band.isBlocked({70, 95}));
    EXPECT_TRUE(band.isBlocked({75, 95}));
}

// ---- Nearest walkable cell --------------------------------------------------------------------

struct NearestCase {
    std::string name;
    std::vector<std::string> rows;
    GridCell from;
    // Empty when no walkable cell exists in the whole grid.
    std::optional<GridCell> expected;
};

TEST(WorldGridTest, NearestWalkableScansRingsTopRowThenSidesThenBottomRow) {
    // Rings are squares of growing radius around the start, and the first walkable cell in scan
    // order wins, not the nearest by distance: in the third case the diagonal (0, 0) is chosen
    // although the direct neighbour (2, 1) is closer. Path finding uses this order to replace a
    // blocked goal, so changing it moves where a figure ends up.
    const std::vector<NearestCase> cases = {
        {"a walkable cell is its own answer", {"000", "000"}, {1, 1}, GridCell{1, 1}},
        {"a full grid has none", {"###", "###", "###"}, {1, 1}, std::nullopt},
        {"the upper-left before the right and the lower neighbours", {"0##", "#(0", "#00"}, {1, 1}, GridCell{0, 0}},
        {"the top row's right end before the left side",
         {"####0", "0####", "##(##", "#####", "#####"},
         {2, 2},
         GridCell{4, 0}},
        {"the sides row by row: the right side's upper row first",
         {"#####", "####0", "##(##", "0####", "#####"},
         {2, 2},
         GridCell{4, 1}},
        {"the sides left before right", {"#####", "#####", "0#(#0", "#####", "#####"}, {2, 2}, GridCell{0, 2}},
        {"the bottom row last", {"#####", "#####", "##(##", "#####", "###00"}, {2, 2}, GridCell{3, 4}},
        {"cells outside the grid are skipped", {"(##", "###", "##0"}, {0, 0}, GridCell{2, 2}},
    };
    for (const NearestCase& c : cases) {
        // "(" marks the blocked cell asked about.
        EXPECT_EQ(drawnGrid(c.rows).nearestWalkable(c.from.col, c.from.row), c.expected) << c.name;
    }
}

// ---- Lines ------------------------------------------------------------------------------------

TEST(LineClearTest, SamplesTheSegmentAtMostFourteenUnitsApart) {
    // 28 units take the samples 0, 14 and 28: a circle of radius 1 between them is missed.
    const CollisionModel model(WorldGrid::empty({500, 500}), {}, {{{207, 100}, 1}});
    // The samples fall at x = 200, 214 and 228, while the circle covers only 206 to 208. Obstacles
    // narrower than the spacing can be missed, and this pins that behaviour.
    EXPECT_TRUE(lineClear(model, {200, 100}, {228, 100}));
    EXPECT_TRUE(lineClear(model, {200, 100}, {200, 100}));
    // Six units need no middle sample, but both ends are tested, and x = 206 lies exactly on the
    // rim. A line of length 0 still tests its one point, as the next check shows.
    EXPECT_FALSE(lineClear(model, {200, 100}, {206, 100}));
    EXPECT_FALSE(lineClear(model, {207, 100}, {207, 100}));
    // Half a cell is the spacing for small cells: 14 units take a middle sample on cells of 20.
    const CollisionModel fine(WorldGrid::empty({500, 500}, 20), {}, {{{207, 100}, 0.5}});
    const CollisionModel coarse(WorldGrid::empty({500, 500}, 50), {}, {{{207, 100}, 0.5}});
    // Cells of 20 give a spacing of 10, so 14 units are cut into two parts with a sample at x =
    // 207, on the circle. Cells of 50 would give 25, which is held at 14, so only the two ends are
    // tested.
    EXPECT_FALSE(lineClear(fine, {200, 100}, {214, 100}));
    EXPECT_TRUE(lineClear(coarse, {200, 100}, {214, 100}));
    // The base grid stops a line too.
    EXPECT_FALSE(lineClear(drawnModel({"00#0"}), {10, 25}, {190, 25}));
}

TEST(LineClearTest, GivesTheAnswerOfTestingEverySampleOnRandomScenes) {
    // The fixed seed makes the scenes the same on each run, so a failing scene and line number can
    // be reproduced.
    SeededRandom random(7);
    // The range starts below 0 and extends beyond the 600 by 600 world, so shapes and line ends
    // also land outside it.
    auto coordinate = [&] { return -50 + random.nextDouble() * 700; };
    for (int scene = 0; scene < 150; ++scene) {
        std::vector<Polygon> polygons;
        for (int k = 0; k < 4; ++k) {
            Polygon polygon;
            const int points = static_cast<int>(random.nextInt(6));
            const QPointF centre(coordinate(), coordinate());
            for (int i = 0; i < points; ++i) {
                polygon.push_back(centre + QPointF(random.nextDouble() * 120 - 60, random.nextDouble() * 120 - 60));
            }
            polygons.push_back(polygon);
        }
        std::vector<CollisionCircle> circles;
        for (int k = 0; k < 3; ++k) {
            circles.push_back({{coordinate(), coordinate()}, random.nextDouble() * 40});
        }
        // Cell sizes start at 20 and reach beyond 28, the size at which half a cell equals 14, so
        // either limit on the spacing gets used.
        const CollisionModel model(WorldGrid::empty({600, 600}, 20 + random.nextDouble() * 60), polygons, circles);
        for (int line = 0; line < 20; ++line) {
            const QPointF a(coordinate(), coordinate());
            const QPointF b(coordinate(), coordinate());
            const double step = std::min(0.5 * model.navGrid().cellSize, 14.0);
            // At least one part is needed, because the fraction below divides by this count and a
            // line of length 0 would otherwise divide by zero.
            const long n = std::max(1L, static_cast<long>(std::ceil(std::hypot(b.x() - a.x(), b.y() - a.y()) / step)));
            bool clear = true;
            for (long i = 0; i <= n && clear; ++i) {
                const double t = static_cast<double>(i) / static_cast<double>(n);
                // This is the plain reference: each sample is tested against the whole model until
                // one is blocked. Any shortcut inside lineClear has to keep the same sample
                // positions, or obstacles narrower than the spacing give a different answer.
                clear = !model.isBlocked({a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t});
            }
            ASSERT_EQ(lineClear(model, a, b), clear) << "scene " << scene << " line " << line;
        }
    }
}

// ---- Path finding -----------------------------------------------------------------------------

struct PathCase {
    std::string name;
    std::vector<std::string> rows;
    QPointF from;
    QPointF to;
    // The points to walk to in order, without the start. An empty list means that no move is made,
    // be it for lack of a route or because the tap is too close.
    std::vector<QPointF> expected;
    std::vector<CollisionCircle> circles = {};
};

TEST(FindPathTest, PlansAroundObstaclesAndKeepsOnlyTheCornersNeeded) {
    const std::vector<std::string> open(6, "00000000");
    const std::vector<std::string> wall = {"00000000", "00000000", "0000#000", "0000#000", "0000#000", "00000000"};
    // A clear tap must be at least 0.4 x 50 = 20 units away, so 10 units give no move and exactly
    // 20 do. In the wall case the ways round the upper end (y = 75) and the lower end (y = 275)
    // are equally long, and the expected path fixes the lower one. For the blocked tap in cell (2,
    // 4) the next ring starts at (1, 3), whose centre is (75, 175). The figure in the stamped cell
    // shows that a blocked start does not stop the search.
    const std::vector<PathCase> cases = {
        {"a clear tap closer than 0.4 of a cell is not worth a move", open, {100, 100}, {110, 100}, {}},
        {"a clear tap 20 units away is walked straight", open, {100, 100}, {120, 100}, {{120, 100}}},
        {"one wall: the two corners to see round its end, then the tap",
         wall,
         {175, 175},
         {325, 175},
         {{175, 275}, {275, 275}, {325, 175}}},
        {"a corner is not cut: two cells meeting at one go round by the free side",
         {"0#", "00"},
         {45, 5},
         {95, 55},
         {{25, 75}, {95, 55}}},
        {"a blocked tap ends on the centre of the first walkable cell of the nearest ring",
         {"00000", "00#00", "00#00", "00#00", "0###0"},
         {25, 125},
         {125, 225},
         {{75, 175}}},
        {"no route: the open list runs dry", {"000#0", "000#0", "000#0"}, {25, 75}, {225, 75}, {}},
        {"the tap in the figure's own cell behind an obstacle", open, {52, 52}, {68, 68}, {}, {{{60, 60}, 5}}},
        {"a figure standing in a stamped cell plans its way out",
         {"00000", "00000", "00#00"},
         {130, 70},
         {225, 125},
         {{175, 75}, {225, 125}},
         {{{125, 75}, 10}}},
    };
    for (const PathCase& c : cases) {
        const CollisionModel model = drawnModel(c.rows, {}, c.circles);
        const std::vector<QPointF> path = findPath(model, c.from, c.to);
        // Points are compared exactly, which works because the corners are cell centres and the
        // last point is either a centre or the unchanged tap.
        EXPECT_EQ(path, c.expected) << c.name << ": " << describe(path);
    }
}

TEST(FindPathTest, EndsOnTheTapWhenItIsFreeAlsoAfterTheGoalMoved) {
    // The goal cell is stamped by a circle that does not reach the tapped corner of the cell, so
    // the search plans to the nearest walkable cell and the last point is the tap itself.
    const CollisionModel model(drawnGrid({"00#00", "00#00", "00000"}), {}, {{{225, 125}, 10}});
    const QPointF tap(205, 105);
    // These two conditions make the case meaningful: the tap's cell is blocked for planning, while
    // the tap itself, 28 units from the centre of a circle of radius 10, is free.
    ASSERT_TRUE(model.navGrid().isBlockedWorld(tap));
    ASSERT_FALSE(model.isBlocked(tap));
    const std::vector<QPointF> path = findPath(model, {25, 25}, tap);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.back(), tap) << describe(path);
}

TEST(FindPathTest, TheSameTapGivesTheSamePathOnAMazeWithManyEqualRoutes) {
    const std::vector<std::string> rows = {"0000000000", "0#0#0#0#00", "0000000000", "0#0#0#0#00",
                                           "0000000000", "0#0#0#0#00", "0000000000"};
    const CollisionModel model = drawnModel(rows);
    const std::vector<QPointF> path = findPath(model, {25, 25}, {475, 325});
    // Many routes cost the same here, so the search has to break ties by a fixed rule and not by
    // anything that differs between runs.
    EXPECT_EQ(path, findPath(model, {25, 25}, {475, 325}));
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.back(), QPointF(475, 325));
    // The path leaves out the start, so the first leg is checked from there. Each leg has to be
    // clear by itself, because dropping corners must not lead a leg through a blocked cell.
    QPointF at(25, 25);
    for (const QPointF& p : path) {
        EXPECT_TRUE(lineClear(model, at, p)) << describe(path);
        at = p;
    }
}

// ---- Sliding ----------------------------------------------------------------------------------

struct SlideCase {
    std::string name;
    QPointF pos;
    QPointF delta;
    QPointF expected;
};

TEST(SlideMoveTest, SlidesAlongWallsAndKeepsFourUnitsFromTheEdge) {
    // A wall along the y axis in column 3 and one along the x axis in row 3, meeting at (3, 3).
    const CollisionModel model = drawnModel({"000#00", "000#00", "000#00", "######", "000000"});
    const QSizeF world(300, 250);
    // When the full step is blocked, one part of it is kept if that part alone is free. From (148,
    // 100) the step (4, 3) would reach x = 152 in the wall column, so only y moves, to 103. In the
    // corner both single parts are blocked as well, and the point stays. The result is held 4
    // units inside the world, so 295 + 10 ends at 296, and a start outside is pulled in even with
    // no step.
    const std::vector<SlideCase> cases = {
        {"a free step", {100, 100}, {3, -2}, {103, 98}},
        {"a diagonal step into a wall along the y axis keeps its y part", {148, 100}, {4, 3}, {148, 103}},
        {"a diagonal step into a wall along the x axis keeps its x part", {100, 148}, {3, 4}, {103, 148}},
        {"into the corner of both walls the point stays", {148, 148}, {4, 4}, {148, 148}},
        {"a step towards the top-left edge stops 4 units inside", {6, 5}, {-5, -5}, {4, 4}},
        {"a step past the right edge stops 4 units inside", {295, 20}, {10, 0}, {296, 20}},
        {"a point outside the world is brought in", {-50, 400}, {0, 0}, {4, 246}},
    };
    for (const SlideCase& c : cases) {
        EXPECT_EQ(slideMove(model, world, c.pos, c.delta), c.expected) << c.name;
    }
}

// ---- The ground camera ------------------------------------------------------------------------

TEST(GroundCamTest, PlacesTheHorizonAndTheFocusByTheViewSize) {
    struct Case {
        QSizeF view;
        double horizonY;
        double groundScale;
    };
    // The horizon lies at 0.3 of the view's height and the ground scale is height x 0.34 x 1100.
    // For a height of 800 that gives 240 and 299200.
    for (const Case& c : std::vector<Case>{{{1200, 800}, 240, 299200},
                                           {{1920, 1080}, 324, 1080 * 0.34 * 1100},
                                           {{640, 480}, 144, 480 * 0.34 * 1100}}) {
        const QPointF focus(321, 987);
        const GroundCam cam = computeGroundCam(c.view, focus);
        EXPECT_DOUBLE_EQ(cam.horizonY(), c.horizonY);
        EXPECT_DOUBLE_EQ(cam.centerX(), c.view.width() / 2);
        EXPECT_DOUBLE_EQ(cam.viewWidth(), c.view.width());
        EXPECT_DOUBLE_EQ(cam.focal(), 1100);
        EXPECT_NEAR(cam.groundScale(), c.groundScale, 1e-6);
        EXPECT_EQ(cam.focus(), focus);
        const QPointF atFocus = cam.toScreen(focus);
        EXPECT_DOUBLE_EQ(atFocus.x(), c.view.width() / 2);
        // A point at the focus has depth 1100, so its row is 0.3 h + 0.34 h x 1100 / 1100 = 0.64
        // h, whatever the view's size.
        EXPECT_NEAR(atFocus.y(), 0.64 * c.view.height(), 1e-9);
    }
}

TEST(GroundCamTest, MapsDepthsAndScreenPoints) {
    const GroundCam cam = computeGroundCam({1200, 800}, {1000, 3000});
    const QSizeF world(2000, 8000);
    EXPECT_NEAR(cam.toScreen({1000, 3000}).x(), 600, 1e-9);
    EXPECT_NEAR(cam.toScreen({1000, 3000}).y(), 512, 1e-9);
    // 1050 units in front of the focus.
    EXPECT_DOUBLE_EQ(cam.rawDepthAt(4050), 50);
    // Drawing uses a depth of at least 90, which keeps the division by depth away from zero and
    // negative values.
    EXPECT_DOUBLE_EQ(cam.depthAt(4050), 90);
    EXPECT_DOUBLE_EQ(cam.rawDepthAt(2000), 2100);
    EXPECT_DOUBLE_EQ(cam.depthAt(2000), 2100);
    // Rows 1010 units or more in front share one screen row.
    EXPECT_EQ(cam.toScreen({1000, 4010}).y(), cam.toScreen({1000, 6000}).y());
    // Twice as far is drawn at half the scale.
    EXPECT_DOUBLE_EQ(cam.toScreen({1100, 1900}).x(), 600 + 50);
    struct TapCase {
        std::string name;
        QPointF screen;
        QPointF world;
    };
    // Below the horizon the depth is 299200 divided by the pixels under it. For row 5000 that is
    // 299200 / 4760 = 62.86, giving y = 3000 + 1100 - 62.86 = 4037.14; the least drawing depth of
    // 90 is not applied on the way back. In the first two cases the row lies 5500 units beyond a
    // focus at 3000, which is y = -2500 and is held at 0.
    const std::vector<TapCase> taps = {
        {"one pixel below the horizon: 5500 units beyond the focus", {600, 241}, {1000, 0}},
        {"above the horizon: the same row", {600, 100}, {1000, 0}},
        {"off to the side at the horizon row: clamped to the world", {0, 100}, {0, 0}},
        {"the focus row", {600, 512}, {1000, 3000}},
        {"below the view: nearer than the least depth shows, clamped", {600, 5000}, {1000, 4037.142857142857}},
    };
    for (const TapCase& c : taps) {
        const QPointF w = cam.toWorld(c.screen, world);
        EXPECT_NEAR(w.x(), c.world.x(), 1e-6) << c.name;
        EXPECT_NEAR(w.y(), c.world.y(), 1e-6) << c.name;
    }
    // With the focus 6000 units in, one pixel below the horizon lands 5500 units beyond it.
    const GroundCam deep = computeGroundCam({1200, 800}, {1000, 6000});
    // Dividing 299200 by one pixel would land far beyond the world and be held at 0. The result of
    // 500 shows that this close to the horizon a fixed distance of 5500 beyond the focus is used
    // instead.
    EXPECT_NEAR(deep.toWorld({600, 241}, world).y(), 500, 1e-9);
}

TEST(GroundCamTest, ToWorldUndoesToScreenBetweenTheLeastDepthAndTheGroundScale) {
    const QSizeF world(3000, 9000);
    for (const QSizeF view : {QSizeF(1200, 800), QSizeF(1920, 1080)}) {
        const QPointF focus(1400, 6000);
        const GroundCam cam = computeGroundCam(view, focus);
        // The points stay inside the world, so the clamping in toWorld does not alter them and a
        // mismatch can only come from the projection.
        for (double x = 0; x <= world.width(); x += 125) {
            // Raw depths from 90 (1010 units in front) to far behind the focus.
            for (double y = focus.y() + 1010; y >= 0; y -= 97) {
                const QPointF p(x, y);
                const QPointF back = cam.toWorld(cam.toScreen(p), world);
                // The tolerance grows with the coordinate but does not drop below 1e-6, so that
                // points at or near 0 are not held to an impossibly small error.
                EXPECT_NEAR(back.x(), p.x(), 1e-6 * std::max(1.0, std::abs(p.x()))) << x << ", " << y;
                EXPECT_NEAR(back.y(), p.y(), 1e-6 * std::max(1.0, std::abs(p.y()))) << x << ", " << y;
            }
        }
    }
}

// ---- Far coordinates --------------------------------------------------------------------------

TEST(WorldCollisionTest, CoordinatesFarOutsideTheWorldAreAnsweredWithoutFault) {
    const double far = 1e300;
    WorldGrid grid = drawnGrid({"0000", "0#00", "0000"});
    // Converting a double outside the int range to int is undefined in C++, so an index has to be
    // limited before the conversion.
    EXPECT_EQ(grid.colOf(far), 3);
    EXPECT_EQ(grid.rowOf(-far), 0);
    EXPECT_FALSE(grid.isBlockedWorld({far, -far}));
    // Squares of 1e300 overflow to infinity, and a loop over all the cells such a shape spans
    // would not end. These four calls check that stamping stays within the grid and returns.
    grid.blockCircle({far, far}, 10);
    grid.blockCircle({-far, 10}, far);
    grid.blockPolygon({{far, far}, {-far, far}, {0, -far}});
    grid.blockPolygon({{0, 0}, {far, 0}, {far, 10}});
    EXPECT_TRUE(grid.hasAnyBlocked());

    EXPECT_FALSE(pointInPolygon({{0, 0}, {100, 0}, {100, 100}}, {far, far}));
    const CollisionModel model(drawnGrid({"0000", "0#00", "0000"}), {{{far, 0}, {far, far}, {0, far}}},
                               {{{far, -far}, 5}});
    // The position is clamped to cell (0, 0), which is walkable, and the huge triangle lies on the
    // positive side.
    EXPECT_FALSE(model.isBlocked({-far, -far}));
    // The diagonal from (25, 25) enters the blocked cell (1, 1) at (50, 50).
    EXPECT_FALSE(lineClear(model, {25, 25}, {far, far}));
    // A tap far outside still leads somewhere: the goal is taken from the border cell that the
    // clamped position falls in. The next call does the same with the start.
    EXPECT_FALSE(findPath(model, {25, 75}, {far, far}).empty());
    EXPECT_FALSE(findPath(model, {-far, far}, {125, 25}).empty());
    // The world is 200 by 150, so 4 units inside its edges means x up to 196 and y from 4 to 146.
    EXPECT_EQ(slideMove(model, {200, 150}, {25, 25}, {far, -far}), QPointF(196, 4));
    EXPECT_EQ(slideMove(model, {200, 150}, {far, far}, {0, 0}), QPointF(196, 146));

    const GroundCam cam = computeGroundCam({1200, 800}, {far, far});
    // Differences between far coordinates reach 2e300, still below the largest double of about
    // 1.8e308, so the projected value must stay finite.
    EXPECT_TRUE(std::isfinite(cam.toScreen({-far, far}).x()));
    // The point lies 5e299 units in front of the focus, so its raw depth is hugely negative and
    // the least depth of 90 applies.
    EXPECT_DOUBLE_EQ(cam.depthAt(far * 1.5), 90);
    const QPointF tap = cam.toWorld({0, 700}, {200, 150});
    // The focus lies beyond the world on both axes, so the tapped point is held at the corner with
    // the largest coordinates.
    EXPECT_EQ(tap, QPointF(200, 150));
}

} // namespace
} // namespace zd
