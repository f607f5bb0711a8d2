#include "screens/world/world_collision.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace zd {

namespace {

// Clamps a whole number held in a double to 0 … count - 1 before it becomes an int: a
// coordinate far outside the world (or not a number at all) must not overflow the conversion.
int gridIndexClamped(double v, int count) {
    if (!(v > 0)) {
        return 0;
    }
    if (v >= static_cast<double>(count - 1)) {
        return count - 1;
    }
    return static_cast<int>(v);
}

// max(1, ⌈length ÷ cellSize⌉), kept in the int range.
int gridCellsAcross(double length, double cellSize) {
    const double cells = std::ceil(length / cellSize);
    if (!(cells > 1)) {
        return 1;
    }
    return cells >= static_cast<double>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                         : static_cast<int>(cells);
}

// The number of samples a segment of that length takes at that spacing: max(1, ⌈length ÷ step⌉),
// bounded by kMaxSegmentSamples.
long segmentSampleCount(double length, double step) {
    const double steps = std::ceil(length / step);
    if (!(steps > 1)) {
        return 1;
    }
    return steps >= static_cast<double>(kMaxSegmentSamples) ? kMaxSegmentSamples : static_cast<long>(steps);
}

double pointDistance(QPointF a, QPointF b) { return std::hypot(b.x() - a.x(), b.y() - a.y()); }

// The point at fraction i ÷ n of the way from a to b.
QPointF segmentSample(QPointF a, QPointF b, long i, long n) {
    const double t = static_cast<double>(i) / static_cast<double>(n);
    return {a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t};
}

// Calls fn(index, first byte) for each character of a UTF-8 text, in order, while it answers
// true: one character per column, whatever its length in bytes.
template <typename Fn> void forEachUtf8Character(const std::string& text, Fn&& fn) {
    int index = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) == 0x80) {
            continue;
        }
        if (!fn(index, byte)) {
            return;
        }
        ++index;
    }
}

constexpr double kPathDiagonalCost = 1.41421356;
constexpr double kPathUnknownCost = 1e18;

} // namespace

// ---- WorldGrid --------------------------------------------------------------------------------

WorldGrid WorldGrid::empty(QSizeF worldSize, double cellSize) {
    WorldGrid grid;
    grid.cellSize = cellSize;
    grid.cols = gridCellsAcross(worldSize.width(), cellSize);
    grid.rows = gridCellsAcross(worldSize.height(), cellSize);
    grid.blocked.assign(static_cast<size_t>(grid.cols) * static_cast<size_t>(grid.rows), false);
    return grid;
}

WorldGrid WorldGrid::fromJson(const nlohmann::ordered_json& json, QSizeF worldSize) {
    if (!json.is_object()) {
        throw ZoneFormatError("collision: the grid must be an object");
    }
    double cellSize = kDefaultCellSize;
    if (const auto it = json.find("cellSize"); it != json.end() && !it->is_null()) {
        if (!it->is_number()) {
            throw ZoneFormatError("collision: \"cellSize\" must be a number");
        }
        cellSize = it->get<double>();
        // A side of zero or less gives no cells to divide the world into.
        if (!(cellSize > 0) || !std::isfinite(cellSize)) {
            throw ZoneFormatError("collision: \"cellSize\" must be greater than 0");
        }
    }
    std::vector<std::string> rows;
    if (const auto it = json.find("grid"); it != json.end() && !it->is_null()) {
        if (!it->is_array()) {
            throw ZoneFormatError("collision: \"grid\" must be a list of strings");
        }
        for (const auto& row : *it) {
            if (!row.is_string()) {
                throw ZoneFormatError("collision: \"grid\" must be a list of strings");
            }
            rows.push_back(row.get<std::string>());
        }
    }
    WorldGrid grid = empty(worldSize, cellSize);
    const size_t rowCount = std::min(rows.size(), static_cast<size_t>(grid.rows));
    for (size_t r = 0; r < rowCount; ++r) {
        forEachUtf8Character(rows[r], [&](int c, unsigned char byte) {
            if (c >= grid.cols) {
                return false;
            }
            const size_t cell = static_cast<size_t>(c) + r * static_cast<size_t>(grid.cols);
            grid.blocked[cell] = byte != '0';
            if (byte == '~') {
                if (grid.water.empty()) {
                    grid.water.assign(grid.blocked.size(), false);
                }
                grid.water[cell] = true;
            }
            return true;
        });
    }
    return grid;
}

int WorldGrid::colOf(double x) const { return gridIndexClamped(std::floor(x / cellSize), cols); }

int WorldGrid::rowOf(double y) const { return gridIndexClamped(std::floor(y / cellSize), rows); }

QPointF WorldGrid::cellCenter(int col, int row) const { return {(col + 0.5) * cellSize, (row + 0.5) * cellSize}; }

bool WorldGrid::isBlockedCell(int col, int row) const {
    if (col < 0 || row < 0 || col >= cols || row >= rows) {
        return true;
    }
    return blocked[static_cast<size_t>(col) + static_cast<size_t>(row) * static_cast<size_t>(cols)];
}

bool WorldGrid::isBlockedWorld(QPointF p) const { return isBlockedCell(colOf(p.x()), rowOf(p.y())); }

bool WorldGrid::isWaterCell(int col, int row) const {
    if (water.empty() || col < 0 || row < 0 || col >= cols || row >= rows) {
        return false;
    }
    return water[static_cast<size_t>(col) + static_cast<size_t>(row) * static_cast<size_t>(cols)];
}

bool WorldGrid::hasAnyBlocked() const { return std::find(blocked.begin(), blocked.end(), true) != blocked.end(); }

void WorldGrid::blockCircle(QPointF c, double r) {
    const double r2 = r * r;
    const int rowEnd = rowOf(c.y() + r);
    const int colEnd = colOf(c.x() + r);
    for (int row = rowOf(c.y() - r); row <= rowEnd; ++row) {
        for (int col = colOf(c.x() - r); col <= colEnd; ++col) {
            const QPointF centre = cellCenter(col, row);
            const double dx = centre.x() - c.x();
            const double dy = centre.y() - c.y();
            if (dx * dx + dy * dy <= r2) {
                blocked[static_cast<size_t>(col) + static_cast<size_t>(row) * static_cast<size_t>(cols)] = true;
            }
        }
    }
}

void WorldGrid::blockPolygon(const std::vector<QPointF>& points) {
    const size_t n = points.size();
    if (n < 3) {
        return;
    }
    auto block = [&](int col, int row) {
        blocked[static_cast<size_t>(col) + static_cast<size_t>(row) * static_cast<size_t>(cols)] = true;
    };

    // The interior: every cell of the bounding box whose centre lies inside.
    double minX = points[0].x(), maxX = points[0].x(), minY = points[0].y(), maxY = points[0].y();
    for (const QPointF& p : points) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    const int rowEnd = rowOf(maxY);
    const int colEnd = colOf(maxX);
    for (int row = rowOf(minY); row <= rowEnd; ++row) {
        for (int col = colOf(minX); col <= colEnd; ++col) {
            if (pointInPolygon(points, cellCenter(col, row))) {
                block(col, row);
            }
        }
    }

    // The outline, sampled at most half a cell apart with both ends of each edge, so that a thin
    // or small polygon still blocks every cell it passes through.
    for (size_t k = 0; k < n; ++k) {
        const QPointF a = points[k];
        const QPointF b = points[(k + 1) % n];
        const long steps = segmentSampleCount(pointDistance(a, b), 0.5 * cellSize);
        for (long s = 0; s <= steps; ++s) {
            const QPointF q = segmentSample(a, b, s, steps);
            block(colOf(q.x()), rowOf(q.y()));
        }
    }
}

std::optional<GridCell> WorldGrid::nearestWalkable(int col, int row) const {
    if (!isBlockedCell(col, row)) {
        return GridCell{col, row};
    }
    auto walkable = [&](int c, int r) { return c >= 0 && r >= 0 && c < cols && r < rows && !isBlockedCell(c, r); };
    const int maxRing = std::max(cols, rows);
    for (int d = 1; d <= maxRing; ++d) {
        // The ring's top row, then its two sides row by row (left before right), then its bottom
        // row: the order of a scan of the square that counts only its border.
        for (int dx = -d; dx <= d; ++dx) {
            if (walkable(col + dx, row - d)) {
                return GridCell{col + dx, row - d};
            }
        }
        for (int dy = -d + 1; dy <= d - 1; ++dy) {
            if (walkable(col - d, row + dy)) {
                return GridCell{col - d, row + dy};
            }
            if (walkable(col + d, row + dy)) {
                return GridCell{col + d, row + dy};
            }
        }
        for (int dx = -d; dx <= d; ++dx) {
            if (walkable(col + dx, row + d)) {
                return GridCell{col + dx, row + d};
            }
        }
    }
    return std::nullopt;
}

// ---- Shapes -----------------------------------------------------------------------------------

bool pointInPolygon(const std::vector<QPointF>& points, QPointF p) {
    const size_t n = points.size();
    // One or two points enclose nothing; the crossing rule below could still count a point on a
    // two-point segment as inside when its two crossings round apart.
    if (n < 3) {
        return false;
    }
    bool inside = false;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const QPointF& pi = points[i];
        const QPointF& pj = points[j];
        if ((pi.y() > p.y()) != (pj.y() > p.y()) &&
            p.x() < (pj.x() - pi.x()) * (p.y() - pi.y()) / (pj.y() - pi.y()) + pi.x()) {
            inside = !inside;
        }
    }
    return inside;
}

CollisionModel::Box CollisionModel::widened(double minX, double minY, double maxX, double maxY) {
    // One unit and a relative margin: far more than any rounding of the exact tests.
    auto margin = [](double lo, double hi) { return 1 + 1e-9 * std::max(std::abs(lo), std::abs(hi)); };
    const double mx = margin(minX, maxX);
    const double my = margin(minY, maxY);
    return {minX - mx, minY - my, maxX + mx, maxY + my};
}

CollisionModel::CollisionModel(WorldGrid baseGrid, std::vector<std::vector<QPointF>> polygons,
                               std::vector<CollisionCircle> circles)
    : m_navGrid(baseGrid), m_baseGrid(std::move(baseGrid)), m_polygons(std::move(polygons)),
      m_circles(std::move(circles)) {
    for (const CollisionCircle& circle : m_circles) {
        m_navGrid.blockCircle(circle.c, circle.r);
        const double r = std::abs(circle.r);
        m_circleBoxes.push_back(widened(circle.c.x() - r, circle.c.y() - r, circle.c.x() + r, circle.c.y() + r));
    }
    for (const std::vector<QPointF>& polygon : m_polygons) {
        m_navGrid.blockPolygon(polygon);
        if (polygon.empty()) {
            m_polygonBoxes.push_back({1, 1, 0, 0}); // contains nothing
            continue;
        }
        double minX = polygon[0].x(), maxX = polygon[0].x(), minY = polygon[0].y(), maxY = polygon[0].y();
        for (const QPointF& p : polygon) {
            minX = std::min(minX, p.x());
            maxX = std::max(maxX, p.x());
            minY = std::min(minY, p.y());
            maxY = std::max(maxY, p.y());
        }
        m_polygonBoxes.push_back(widened(minX, minY, maxX, maxY));
    }
}

// A point outside a shape's widened box cannot test inside it: the crossing rule sees no edge
// straddling a row outside the box, and every crossing of a row lies right of a point left of
// the box, an even number of them. So the box test only spares the exact one.
bool CollisionModel::polygonBlocks(size_t i, QPointF p) const {
    return m_polygonBoxes[i].contains(p) && pointInPolygon(m_polygons[i], p);
}

bool CollisionModel::circleBlocks(size_t i, QPointF p) const {
    if (!m_circleBoxes[i].contains(p)) {
        return false;
    }
    const CollisionCircle& circle = m_circles[i];
    const double dx = p.x() - circle.c.x();
    const double dy = p.y() - circle.c.y();
    return dx * dx + dy * dy <= circle.r * circle.r;
}

bool CollisionModel::isBlocked(QPointF p) const {
    if (m_baseGrid.isBlockedWorld(p)) {
        return true;
    }
    for (size_t i = 0; i < m_polygons.size(); ++i) {
        if (polygonBlocks(i, p)) {
            return true;
        }
    }
    for (size_t i = 0; i < m_circles.size(); ++i) {
        if (circleBlocks(i, p)) {
            return true;
        }
    }
    return false;
}

// ---- Lines, paths and movement ----------------------------------------------------------------

bool lineClear(const CollisionModel& model, QPointF a, QPointF b) {
    const double step = std::min(0.5 * model.navGrid().cellSize, 14.0);
    const long n = segmentSampleCount(pointDistance(a, b), step);

    // Only the shapes whose box meets the segment's can block one of its samples; the rest are
    // never asked, and each sample asks the grid first.
    const CollisionModel::Box segment = CollisionModel::widened(std::min(a.x(), b.x()), std::min(a.y(), b.y()),
                                                                std::max(a.x(), b.x()), std::max(a.y(), b.y()));
    std::vector<size_t> polygons;
    for (size_t i = 0; i < model.m_polygonBoxes.size(); ++i) {
        if (model.m_polygonBoxes[i].overlaps(segment)) {
            polygons.push_back(i);
        }
    }
    std::vector<size_t> circles;
    for (size_t i = 0; i < model.m_circleBoxes.size(); ++i) {
        if (model.m_circleBoxes[i].overlaps(segment)) {
            circles.push_back(i);
        }
    }

    for (long i = 0; i <= n; ++i) {
        const QPointF q = segmentSample(a, b, i, n);
        if (model.m_baseGrid.isBlockedWorld(q)) {
            return false;
        }
        for (size_t k : polygons) {
            if (model.polygonBlocks(k, q)) {
                return false;
            }
        }
        for (size_t k : circles) {
            if (model.circleBlocks(k, q)) {
                return false;
            }
        }
    }
    return true;
}

double _octile(GridCell a, GridCell b) {
    const double dx = std::abs(static_cast<double>(a.col) - static_cast<double>(b.col));
    const double dy = std::abs(static_cast<double>(a.row) - static_cast<double>(b.row));
    return dx + dy + (kPathDiagonalCost - 2) * std::min(dx, dy);
}

std::vector<QPointF> _smooth(const CollisionModel& model, const std::vector<QPointF>& points) {
    if (points.size() < 3) {
        return points;
    }
    // The indices of the points kept, first and last included.
    std::vector<size_t> kept{0};
    size_t anchor = 0;
    for (size_t i = 2; i < points.size(); ++i) {
        if (!lineClear(model, points[anchor], points[i])) {
            kept.push_back(i - 1);
            anchor = i - 1;
        }
    }
    kept.push_back(points.size() - 1);

    // The pull above never tests two neighbouring kept points, and a shape narrower than a cell
    // may stamp no cell at all: a leg that is not clear keeps every point between its ends.
    std::vector<QPointF> out{points.front()};
    for (size_t k = 1; k < kept.size(); ++k) {
        const size_t from = kept[k - 1];
        const size_t to = kept[k];
        if (to - from > 1 && !lineClear(model, points[from], points[to])) {
            for (size_t i = from + 1; i < to; ++i) {
                out.push_back(points[i]);
            }
        }
        out.push_back(points[to]);
    }
    return out;
}

namespace {

// The A* search over the navigation grid from start to goal, both inside it: the cells of the
// route, start first, or empty when the open list runs dry. The open list is an ordered list
// scanned for its smallest score, the earliest entry winning ties, so that a tap gives the same
// route on every machine; costs and scores live in arrays indexed by cell.
std::vector<GridCell> searchGridRoute(const WorldGrid& grid, GridCell start, GridCell goal) {
    const size_t cells = static_cast<size_t>(grid.cols) * static_cast<size_t>(grid.rows);
    auto keyOf = [&](int col, int row) {
        return static_cast<size_t>(col) + static_cast<size_t>(row) * static_cast<size_t>(grid.cols);
    };
    std::vector<double> g(cells, kPathUnknownCost);
    std::vector<double> f(cells, kPathUnknownCost);
    std::vector<size_t> cameFrom(cells, std::numeric_limits<size_t>::max());
    std::vector<bool> inOpen(cells, false);
    std::vector<size_t> open;

    const size_t startKey = keyOf(start.col, start.row);
    const size_t goalKey = keyOf(goal.col, goal.row);
    g[startKey] = 0;
    f[startKey] = _octile(start, goal);
    open.push_back(startKey);
    inOpen[startKey] = true;

    static constexpr int kSteps[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    auto walkable = [&](int col, int row) {
        return col >= 0 && row >= 0 && col < grid.cols && row < grid.rows && !grid.blocked[keyOf(col, row)];
    };

    while (true) {
        if (open.empty()) {
            return {};
        }
        size_t bestIndex = 0;
        for (size_t i = 1; i < open.size(); ++i) {
            if (f[open[i]] < f[open[bestIndex]]) {
                bestIndex = i;
            }
        }
        const size_t current = open[bestIndex];
        open.erase(open.begin() + static_cast<std::ptrdiff_t>(bestIndex));
        inOpen[current] = false;
        if (current == goalKey) {
            break;
        }
        const int col = static_cast<int>(current % static_cast<size_t>(grid.cols));
        const int row = static_cast<int>(current / static_cast<size_t>(grid.cols));
        for (const auto& step : kSteps) {
            const int nc = col + step[0];
            const int nr = row + step[1];
            if (!walkable(nc, nr)) {
                continue;
            }
            const bool diagonal = step[0] != 0 && step[1] != 0;
            // No corner is cut: both cells a diagonal step passes by must be walkable.
            if (diagonal && (!walkable(col + step[0], row) || !walkable(col, row + step[1]))) {
                continue;
            }
            const size_t next = keyOf(nc, nr);
            const double tentative = g[current] + (diagonal ? kPathDiagonalCost : 1.0);
            if (tentative < g[next]) {
                cameFrom[next] = current;
                g[next] = tentative;
                f[next] = tentative + _octile({nc, nr}, goal);
                if (!inOpen[next]) {
                    open.push_back(next);
                    inOpen[next] = true;
                }
            }
        }
    }

    std::vector<GridCell> route;
    for (size_t key = goalKey; key != startKey; key = cameFrom[key]) {
        route.push_back({static_cast<int>(key % static_cast<size_t>(grid.cols)),
                         static_cast<int>(key / static_cast<size_t>(grid.cols))});
    }
    route.push_back(start);
    std::reverse(route.begin(), route.end());
    return route;
}

} // namespace

std::vector<QPointF> findPath(const CollisionModel& model, QPointF from, QPointF to) {
    const WorldGrid& grid = model.navGrid();
    if (lineClear(model, from, to)) {
        // A tap closer than this is not worth a move.
        if (pointDistance(from, to) >= 0.4 * grid.cellSize) {
            return {to};
        }
        return {};
    }

    const GridCell start{grid.colOf(from.x()), grid.rowOf(from.y())};
    GridCell goal{grid.colOf(to.x()), grid.rowOf(to.y())};
    if (grid.isBlockedCell(goal.col, goal.row)) {
        const std::optional<GridCell> nearest = grid.nearestWalkable(goal.col, goal.row);
        if (!nearest) {
            return {};
        }
        goal = *nearest;
    }
    if (start == goal) {
        return {};
    }

    // The start cell is never tested, so a figure standing in a stamped cell can plan its way out.
    const std::vector<GridCell> route = searchGridRoute(grid, start, goal);
    if (route.empty()) {
        return {};
    }
    std::vector<QPointF> points;
    points.reserve(route.size());
    for (const GridCell& cell : route) {
        points.push_back(grid.cellCenter(cell.col, cell.row));
    }
    if (!model.isBlocked(to)) {
        points.back() = to;
    }
    std::vector<QPointF> smoothed = _smooth(model, points);
    smoothed.erase(smoothed.begin());
    return smoothed;
}

QPointF slideMove(const CollisionModel& model, QSizeF worldSize, QPointF pos, QPointF delta) {
    // Figures keep 4 units from the world's edge.
    auto keep = [&](QPointF q) {
        return QPointF(std::max(4.0, std::min(q.x(), worldSize.width() - 4)),
                       std::max(4.0, std::min(q.y(), worldSize.height() - 4)));
    };
    for (const QPointF& tryDelta : {delta, QPointF(delta.x(), 0), QPointF(0, delta.y())}) {
        const QPointF next = keep(pos + tryDelta);
        if (!model.isBlocked(next)) {
            return next;
        }
    }
    return pos;
}

// ---- GroundCam --------------------------------------------------------------------------------

GroundCam::GroundCam(QPointF focus, double horizonY, double centerX, double viewWidth, double groundScale)
    : m_focus(focus), m_horizonY(horizonY), m_centerX(centerX), m_viewWidth(viewWidth), m_groundScale(groundScale) {}

double GroundCam::rawDepthAt(double y) const { return kFocal - (y - m_focus.y()); }

double GroundCam::depthAt(double y) const { return std::max(rawDepthAt(y), kMinDepth); }

QPointF GroundCam::toScreen(QPointF world) const {
    const double d = depthAt(world.y());
    return {m_centerX + (world.x() - m_focus.x()) * kFocal / d, m_horizonY + m_groundScale / d};
}

QPointF GroundCam::toWorld(QPointF screen, QSizeF worldSize) const {
    const double dy = screen.y() - m_horizonY;
    // A tap on or just below the horizon, or above it, lands at a fixed far row.
    const double d = dy > 1 ? m_groundScale / dy : kHorizonDepth;
    const double x = m_focus.x() + (screen.x() - m_centerX) / (kFocal / d);
    const double y = kFocal - d + m_focus.y();
    return {std::max(0.0, std::min(x, worldSize.width())), std::max(0.0, std::min(y, worldSize.height()))};
}

GroundCam computeGroundCam(QSizeF view, QPointF focus) {
    const double horizonY = 0.3 * view.height();
    // Puts the focus on the screen row 0.64 of the view's height.
    const double groundScale = (0.64 * view.height() - horizonY) * GroundCam::kFocal;
    return GroundCam(focus, horizonY, view.width() / 2, view.width(), groundScale);
}

} // namespace zd
