#pragma once

// Where the figures of a world zone may stand and walk, and how the zone is seen.
//
// World coordinates are world units of the zone: x grows to the right, y downwards (towards the
// viewer), the origin is the world's top-left corner. A zone's walkability joins a coarse grid of
// square cells with exact collider shapes (polygons and circles). Point questions ("may a figure
// stand here?") are answered against the grid as the zone gave it and the exact shapes; path
// planning runs on a second grid, the navigation grid, into which the shapes are stamped cell by
// cell. Nothing here is a widget: the frame loop, the painter and the people of the map share it.

#include <QPointF>
#include <QSizeF>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <stdexcept>
#include <vector>

namespace zd {

// A zone file (or a part of one) that cannot be read; what() says which key is wrong.
class ZoneFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One cell of a grid, by column and row.
struct GridCell {
    int col = 0;
    int row = 0;
    bool operator==(const GridCell&) const = default;
};

// A grid of square cells over the world. The cell in column c, row r covers the square from
// (c × cellSize, r × cellSize) to ((c + 1) × cellSize, (r + 1) × cellSize); when the world is not
// a whole number of cells, the last column and row reach past its edge.
struct WorldGrid {
    static constexpr double kDefaultCellSize = 50;

    double cellSize = kDefaultCellSize;
    int cols = 1;
    int rows = 1;
    // Row-major: the cell (c, r) is entry c + r × cols; true is blocked.
    std::vector<bool> blocked = std::vector<bool>(1, false);
    // The blocked cells an authored grid marks as water ("~"), which the painter draws as water;
    // row-major like `blocked`, empty when the grid marks none.
    std::vector<bool> water;

    // The all-walkable grid over the world: max(1, ⌈side ÷ cellSize⌉) cells on each axis.
    static WorldGrid empty(QSizeF worldSize, double cellSize = kDefaultCellSize);
    // Reads a zone's grid object: "cellSize" (a number, 50 when absent or null) and "grid" (a list
    // of strings, top row first, one character per column). The world size, not the strings, fixes
    // the dimensions; a character other than the digit "0" blocks its cell ("~" marks the blocked
    // cell as water as well), text beyond the grid is ignored and cells no string reaches stay
    // walkable. Throws ZoneFormatError when the
    // object is not an object, "cellSize" is present and not a positive number, or "grid" is
    // present and not a list of strings.
    static WorldGrid fromJson(const nlohmann::ordered_json& json, QSizeF worldSize);

    // The column and row of a world coordinate, clamped to the grid, so that a point outside the
    // world answers for the nearest border cell.
    int colOf(double x) const;
    int rowOf(double y) const;
    QPointF cellCenter(int col, int row) const;

    // True outside the grid.
    bool isBlockedCell(int col, int row) const;
    bool isBlockedWorld(QPointF p) const;
    bool hasAnyBlocked() const;
    // False outside the grid and in a grid that marks no water.
    bool isWaterCell(int col, int row) const;

    // Blocks every cell whose centre lies within the circle (a centre on the rim included).
    void blockCircle(QPointF c, double r);
    // Blocks every cell whose centre lies inside the polygon, and every cell its outline passes
    // through, so that a thin polygon still blocks. Fewer than three points block nothing.
    void blockPolygon(const std::vector<QPointF>& points);

    // The cell itself when it is walkable, else the first walkable cell on the smallest square
    // ring around it (top row left to right, then the sides row by row, left before right, then
    // the bottom row); none when the grid has no walkable cell.
    std::optional<GridCell> nearestWalkable(int col, int row) const;

    bool operator==(const WorldGrid&) const = default;
};

// The even-odd rule; the last point joins the first. Fewer than three points answer false.
bool pointInPolygon(const std::vector<QPointF>& points, QPointF p);

struct CollisionCircle {
    QPointF c;
    double r = 0;
    bool operator==(const CollisionCircle&) const = default;
};

// A zone's walkability, fixed once built.
class CollisionModel {
public:
    // The navigation grid is a copy of the base grid with every circle, then every polygon,
    // stamped into it in list order; the base grid is kept as given.
    CollisionModel(WorldGrid baseGrid, std::vector<std::vector<QPointF>> polygons,
                   std::vector<CollisionCircle> circles);

    const WorldGrid& navGrid() const { return m_navGrid; }
    const WorldGrid& baseGrid() const { return m_baseGrid; }
    const std::vector<std::vector<QPointF>>& polygons() const { return m_polygons; }
    const std::vector<CollisionCircle>& circles() const { return m_circles; }

    // Whether a figure may not stand at p: the base grid's cell, then each polygon, then each
    // circle (a point on the rim is blocked). The navigation grid plays no part.
    bool isBlocked(QPointF p) const;

private:
    friend bool lineClear(const CollisionModel& model, QPointF a, QPointF b);

    // A shape's bounding box, widened so that no point outside it can test inside the shape
    // however its arithmetic rounds: a point outside it needs no exact test.
    struct Box {
        double minX = 0, minY = 0, maxX = 0, maxY = 0;
        bool contains(QPointF p) const { return p.x() >= minX && p.x() <= maxX && p.y() >= minY && p.y() <= maxY; }
        bool overlaps(const Box& o) const {
            return o.maxX >= minX && o.minX <= maxX && o.maxY >= minY && o.minY <= maxY;
        }
    };
    static Box widened(double minX, double minY, double maxX, double maxY);
    bool polygonBlocks(size_t i, QPointF p) const;
    bool circleBlocks(size_t i, QPointF p) const;

    WorldGrid m_navGrid;
    WorldGrid m_baseGrid;
    std::vector<std::vector<QPointF>> m_polygons;
    std::vector<CollisionCircle> m_circles;
    std::vector<Box> m_polygonBoxes;
    std::vector<Box> m_circleBoxes;
};

// The most samples one line test or one outline edge takes. No segment within a readable zone
// comes near it; it only bounds the work for coordinates far outside any world.
inline constexpr long kMaxSegmentSamples = 1L << 17;

// Whether every sample of the segment from a to b is free for isBlocked; samples lie at most
// min(0.5 × the navigation cell size, 14) units apart, both ends included.
bool lineClear(const CollisionModel& model, QPointF a, QPointF b);

// The way points to walk through after `from` towards a tap at `to`: [to] on a clear straight
// line (nothing when the tap is closer than 0.4 of a cell), else an A* route over the navigation
// grid pulled tight by line tests, ending on `to` when it is free, else on the centre of the
// walkable cell planned to in its place. Empty when there is nothing to do or no way.
std::vector<QPointF> findPath(const CollisionModel& model, QPointF from, QPointF to);

// The position after a small step: the whole step, else its x part alone, else its y part alone,
// the first whose end point is free, each kept 4 units inside the world; else pos unchanged.
QPointF slideMove(const CollisionModel& model, QSizeF worldSize, QPointF pos, QPointF delta);

// The search heuristic between two cells: straight steps cost 1, diagonal ones 1.41421356.
double _octile(GridCell a, GridCell b);
// Keeps a point only where the line from the last kept point runs into an obstacle; a kept leg
// whose line is not clear after all keeps every point between its ends.
std::vector<QPointF> _smooth(const CollisionModel& model, const std::vector<QPointF>& points);

// The low camera over the zone's ground: a pinhole 1100 units behind the focus (the player) with
// a focal length of 1100, so things at the focus are drawn at scale 1. Far rows (smaller y) approach
// the horizon from below; the focus is drawn at 0.64 of the view's height.
class GroundCam {
public:
    static constexpr double kFocal = 1100;
    // The least depth a row is drawn at: rows nearer than this share one screen row.
    static constexpr double kMinDepth = 90;
    // The depth of a tap on or above the horizon: 5500 units beyond the focus.
    static constexpr double kHorizonDepth = 6600;

    GroundCam(QPointF focus, double horizonY, double centerX, double viewWidth, double groundScale);

    QPointF focus() const { return m_focus; }
    double horizonY() const { return m_horizonY; }
    double centerX() const { return m_centerX; }
    double viewWidth() const { return m_viewWidth; }
    double focal() const { return kFocal; }
    double groundScale() const { return m_groundScale; }

    // The distance along the ground from the eye to the world row y: zero or less for rows 1100
    // units or more in front of the focus.
    double rawDepthAt(double y) const;
    // The raw depth, never below kMinDepth.
    double depthAt(double y) const;
    QPointF toScreen(QPointF world) const;
    // The world point under a screen point, clamped to the world. Unlike depthAt it applies no
    // least depth, so rows below the kMinDepth row answer nearer points than they show.
    QPointF toWorld(QPointF screen, QSizeF worldSize) const;

private:
    QPointF m_focus;
    double m_horizonY;
    double m_centerX;
    double m_viewWidth;
    double m_groundScale;
};

GroundCam computeGroundCam(QSizeF view, QPointF focus);

} // namespace zd
