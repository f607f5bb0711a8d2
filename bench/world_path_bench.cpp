// One tap's path on the world map, and one line-of-sight test. Zones: the 1000 × 900 zone of
// 20 × 18 cells with a few walls; a 4000 × 2800 zone of 80 × 56 open cells with one long wall,
// with forty polygons and twenty circles as well, and with a goal walled in on purpose so the
// search floods every cell before it gives up (the worst tap); a 200 × 200 maze and the same grid
// with a walled-in goal. Each figure is one findPath (or lineClear) call from scratch. And the
// shipped zones as the map reads them from the assets beside the program: the largest (the docks)
// and the one with the most cells and shapes (the woods), each with the hardest walk from its
// spawn to a usable thing, the woods round their ravine, and the docks with a tap far out on the
// harbour's water.

#include "screens/world/world_collision.h"
#include "screens/world/world_map_models.h"
#include "screens/world/world_map_test_screen_state.h"
#include "screens/world/world_map_zones.h"

#include "platform/asset_bundle.h"
#include "platform/files.h"
#include "platform/random.h"

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using zd::CollisionCircle;
using zd::CollisionModel;
using zd::WorldGrid;

void block(WorldGrid& grid, int col, int row) {
    grid.blocked[static_cast<size_t>(col) + static_cast<size_t>(row) * static_cast<size_t>(grid.cols)] = true;
}

// A ring of blocked cells around the free cell (col, row).
void wallIn(WorldGrid& grid, int col, int row) {
    for (int dr = -1; dr <= 1; ++dr) {
        for (int dc = -1; dc <= 1; ++dc) {
            if (dr != 0 || dc != 0) {
                block(grid, col + dc, row + dr);
            }
        }
    }
}

// A wall down column `col` from the top to row `toRow`.
void wallDown(WorldGrid& grid, int col, int toRow) {
    for (int row = 0; row <= toRow; ++row) {
        block(grid, col, row);
    }
}

std::vector<QPointF> hexagon(QPointF centre, double radius) {
    std::vector<QPointF> points;
    for (int k = 0; k < 6; ++k) {
        const double angle = k * 3.14159265358979 / 3;
        points.emplace_back(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
    }
    return points;
}

// Distance from p to the line through a and b.
double offLine(QPointF p, QPointF a, QPointF b) {
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    return std::abs(dy * (p.x() - a.x()) - dx * (p.y() - a.y())) / std::hypot(dx, dy);
}

// The 4000 × 2800 zone's props: forty hexagons and twenty circles, none within 80 units of the
// diagonal from (20, 20) to (3980, 2780), so that line stays clear.
struct Props {
    std::vector<std::vector<QPointF>> polygons;
    std::vector<CollisionCircle> circles;
};

Props openZoneProps() {
    zd::SeededRandom random(11);
    Props props;
    const QPointF a(20, 20), b(3980, 2780);
    while (props.polygons.size() < 40 || props.circles.size() < 20) {
        const QPointF c(100 + random.nextDouble() * 3800, 100 + random.nextDouble() * 2600);
        if (offLine(c, a, b) < 160) {
            continue;
        }
        if (props.polygons.size() < 40) {
            props.polygons.push_back(hexagon(c, 40 + random.nextDouble() * 30));
        } else {
            props.circles.push_back({c, 20 + random.nextDouble() * 20});
        }
    }
    return props;
}

struct Tap {
    QPointF from;
    QPointF to;
};

void runPath(benchmark::State& state, const CollisionModel& model, Tap tap) {
    size_t points = 0;
    for (auto _ : state) {
        const std::vector<QPointF> path = zd::findPath(model, tap.from, tap.to);
        points = path.size();
        benchmark::DoNotOptimize(path.data());
    }
    state.counters["points"] = static_cast<double>(points);
    state.counters["cells"] = static_cast<double>(model.navGrid().cols * model.navGrid().rows);
}

// ---- 1000 × 900: 20 × 18 cells ----------------------------------------------------------------

WorldGrid smallZone() {
    WorldGrid grid = WorldGrid::empty({1000, 900});
    wallDown(grid, 6, 13);
    for (int row = 4; row < 18; ++row) {
        block(grid, 13, row);
    }
    return grid;
}

void BM_SmallZoneAcrossTwoWalls(benchmark::State& state) {
    const CollisionModel model(smallZone(), {}, {});
    runPath(state, model, {{60, 80}, {940, 80}});
}
BENCHMARK(BM_SmallZoneAcrossTwoWalls)->Unit(benchmark::kMicrosecond);

void BM_SmallZoneUnreachable(benchmark::State& state) {
    WorldGrid grid = smallZone();
    wallIn(grid, 17, 9);
    const CollisionModel model(grid, {}, {});
    runPath(state, model, {{60, 80}, {875, 475}});
}
BENCHMARK(BM_SmallZoneUnreachable)->Unit(benchmark::kMicrosecond);

// ---- 4000 × 2800: 80 × 56 cells ---------------------------------------------------------------

WorldGrid openZone() {
    WorldGrid grid = WorldGrid::empty({4000, 2800});
    wallDown(grid, 40, 50);
    return grid;
}

void BM_OpenZoneAroundOneWall(benchmark::State& state) {
    const CollisionModel model(openZone(), {}, {});
    runPath(state, model, {{500, 300}, {3500, 300}});
}
BENCHMARK(BM_OpenZoneAroundOneWall)->Unit(benchmark::kMicrosecond);

void BM_OpenZoneAroundOneWallAmongProps(benchmark::State& state) {
    Props props = openZoneProps();
    const CollisionModel model(openZone(), std::move(props.polygons), std::move(props.circles));
    runPath(state, model, {{500, 300}, {3500, 300}});
}
BENCHMARK(BM_OpenZoneAroundOneWallAmongProps)->Unit(benchmark::kMicrosecond);

void BM_OpenZoneUnreachable(benchmark::State& state) {
    WorldGrid grid = openZone();
    wallIn(grid, 70, 28);
    Props props = openZoneProps();
    const CollisionModel model(grid, std::move(props.polygons), std::move(props.circles));
    runPath(state, model, {{500, 300}, {3525, 1425}});
}
BENCHMARK(BM_OpenZoneUnreachable)->Unit(benchmark::kMicrosecond);

// ---- 200 × 200 --------------------------------------------------------------------------------

// Walls down every fourth column, open at the bottom and the top in turn: one long winding way.
WorldGrid maze() {
    WorldGrid grid = WorldGrid::empty({10000, 10000});
    for (int col = 2; col < grid.cols; col += 4) {
        const bool openAtBottom = (col / 4) % 2 == 0;
        for (int row = 0; row < grid.rows; ++row) {
            if (openAtBottom ? row < grid.rows - 2 : row >= 2) {
                block(grid, col, row);
            }
        }
    }
    return grid;
}

void BM_MazeCornerToCorner(benchmark::State& state) {
    const CollisionModel model(maze(), {}, {});
    runPath(state, model, {{25, 25}, {9975, 9975}});
}
BENCHMARK(BM_MazeCornerToCorner)->Unit(benchmark::kMillisecond);

void BM_LargeGridUnreachable(benchmark::State& state) {
    WorldGrid grid = WorldGrid::empty({10000, 10000});
    wallIn(grid, 150, 150);
    const CollisionModel model(grid, {}, {});
    runPath(state, model, {{25, 25}, {7525, 7525}});
}
BENCHMARK(BM_LargeGridUnreachable)->Unit(benchmark::kMillisecond);

// ---- Line of sight ----------------------------------------------------------------------------

void BM_LineClearAcrossFortyPolygons(benchmark::State& state) {
    Props props = openZoneProps();
    const CollisionModel model(WorldGrid::empty({4000, 2800}), std::move(props.polygons), std::move(props.circles));
    bool clear = false;
    for (auto _ : state) {
        clear = zd::lineClear(model, {20, 20}, {3980, 2780});
        benchmark::DoNotOptimize(clear);
    }
    state.counters["clear"] = clear ? 1 : 0;
}
BENCHMARK(BM_LineClearAcrossFortyPolygons)->Unit(benchmark::kMicrosecond);

// ---- Shipped zones ----------------------------------------------------------------------------

// A shipped zone read as the map reads it, against the shipped object types.
std::optional<zd::Zone> shippedPathZone(const std::string& id) {
    zd::AssetBundle::setInstanceRoot(zd::executableFolder());
    const std::string path = "assets/world_maps/" + id + ".json";
    const std::optional<std::string> text = zd::AssetBundle::instance().loadString(path);
    if (!text) {
        return std::nullopt;
    }
    const zd::ObjectCatalog objects = QCoro::waitFor(zd::loadObjectCatalog());
    return zd::Zone::fromJsonText(*text, path, objects);
}

double shippedPathLength(QPointF from, const std::vector<QPointF>& path) {
    double length = 0;
    for (const QPointF& point : path) {
        length += std::hypot(point.x() - from.x(), point.y() - from.y());
        from = point;
    }
    return length;
}

// The tap a player makes to walk to a usable thing: the point just outside its reach on the side
// of the spawn, as the map walks to it.
QPointF shippedApproach(const zd::Zone& zone, const zd::Interactable& thing) {
    const QPointF away = zone.spawn - thing.pos;
    const double length = std::hypot(away.x(), away.y());
    const QPointF side = length >= 1 ? away / length : QPointF(0, 1);
    return thing.pos + side * (thing.r + zd::WorldMapTestScreenState::kApproachSlack);
}

// The free point nearest to p on rings 10 units apart, or p when none lies within 300 units.
QPointF shippedFreePoint(const zd::CollisionModel& model, QPointF p) {
    for (int ring = 0; ring <= 30; ++ring) {
        for (int step = 0; step < std::max(1, 8 * ring); ++step) {
            const double angle = 2 * 3.14159265358979 * step / std::max(1, 8 * ring);
            const QPointF at = p + QPointF(std::cos(angle), std::sin(angle)) * (10.0 * ring);
            if (!model.isBlocked(at)) {
                return at;
            }
        }
    }
    return p;
}

// From the spawn to the usable thing whose walk needs the most way points (the longest among
// those): the hardest of the taps a player makes there.
void BM_ShippedZoneHardestWalk(benchmark::State& state, const std::string& id) {
    const std::optional<zd::Zone> zone = shippedPathZone(id);
    if (!zone || !zone->collision || zone->interactables.empty()) {
        state.SkipWithError("the zone is not shipped beside the program");
        return;
    }
    Tap hardest{zone->spawn, zone->spawn};
    std::pair<size_t, double> most{0, -1};
    for (const auto& thing : zone->interactables) {
        const QPointF to = shippedApproach(*zone, *thing);
        const std::vector<QPointF> path = zd::findPath(*zone->collision, zone->spawn, to);
        const std::pair<size_t, double> measure{path.size(), shippedPathLength(zone->spawn, path)};
        if (measure > most) {
            most = measure;
            hardest.to = to;
        }
    }
    state.counters["walk"] = most.second;
    runPath(state, *zone->collision, hardest);
}
BENCHMARK_CAPTURE(BM_ShippedZoneHardestWalk, glasswater_docks, std::string("glasswater_docks"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ShippedZoneHardestWalk, whisperwood, std::string("whisperwood"))->Unit(benchmark::kMicrosecond);

// In the woods, from west of the ravine to east of it, both in its northern half: the walk goes
// round the ravine's southern end among the trees.
void BM_ShippedWoodsAroundTheRavine(benchmark::State& state) {
    const std::optional<zd::Zone> zone = shippedPathZone("whisperwood");
    if (!zone || !zone->collision) {
        state.SkipWithError("the zone is not shipped beside the program");
        return;
    }
    const zd::CollisionModel& model = *zone->collision;
    runPath(state, model, {shippedFreePoint(model, {1350, 600}), shippedFreePoint(model, {2250, 600})});
}
BENCHMARK(BM_ShippedWoodsAroundTheRavine)->Unit(benchmark::kMicrosecond);

// From the road door in the docks' west to a tap far out on the water in the south-east corner:
// the goal is blocked, so the walk ends on the nearest walkable cell.
void BM_ShippedDocksTapOnTheWater(benchmark::State& state) {
    const std::optional<zd::Zone> zone = shippedPathZone("glasswater_docks");
    if (!zone || !zone->collision) {
        state.SkipWithError("the zone is not shipped beside the program");
        return;
    }
    runPath(state, *zone->collision, {{250, 1200}, {3900, 2550}});
}
BENCHMARK(BM_ShippedDocksTapOnTheWater)->Unit(benchmark::kMicrosecond);

} // namespace
