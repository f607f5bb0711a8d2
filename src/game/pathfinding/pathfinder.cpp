#include "game/pathfinding/pathfinder.h"

#include "game/core/board/footprint.h"
#include "game/core/models/tile.h"
#include "game/core/models/unit_on_board.h"
#include "game/core/systems/passive_ability_system.h"
#include "game/game_state.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <type_traits>

namespace zd {
namespace {

// Up, down, left, right: the order the searches try their steps in.
constexpr Position kSteps[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};

Position stepFrom(const Position& from, const Position& step) { return {from.row + step.row, from.col + step.col}; }

bool isFlier(const UnitOnBoard& unit) { return PassiveAbilitySystem::hasFlying(unit); }

bool isImmobileStructure(const UnitOnBoard& unit) {
    const auto* stats = unit.card && unit.card->stats ? &*unit.card->stats : nullptr;
    return stats != nullptr && stats->is_structure && !stats->canMove;
}

std::vector<Position> footprintOf(const UnitOnBoard& unit, const Position& anchor) {
    return computeFootprint(anchor, footprintSide(unit.width), footprintSide(unit.height));
}

bool isSingleCell(const UnitOnBoard& unit) { return unit.width <= 1 && unit.height <= 1; }

// Whether the unit may pass over a cell of its footprint where other stands (null: nobody): itself
// and a free cell always; a flier any but another flier; a walker only its own side's units that
// neither block movement nor are immobile structures.
bool passesUnit(const UnitOnBoard& unit, bool flier, const UnitOnBoard* other) {
    if (other == nullptr || other == &unit || other->instanceId == unit.instanceId) {
        return true;
    }
    if (flier) {
        return !isFlier(*other);
    }
    return !other->blocksMovement && other->owner == unit.owner && !isImmobileStructure(*other);
}

// Whether the tile is one of the kinds of a movement terrain list and carries no wood bridge.
bool terrainAllowsTile(const std::vector<std::string>& terrain, const Tile& tile) {
    if (tile.upgrade && tile.upgrade->type == "wood_bridge") {
        return false;
    }
    const auto name = toString(tile.type);
    return std::find(terrain.begin(), terrain.end(), name) != terrain.end();
}

// The unit an entry of the units-by-cell map stands for, whatever holder the map uses.
template <typename V> const UnitOnBoard* unitFrom(const V* stored) {
    if (stored == nullptr) {
        return nullptr;
    }
    if constexpr (std::is_same_v<std::decay_t<V>, UnitOnBoard>) {
        return stored;
    } else if constexpr (std::is_pointer_v<std::decay_t<V>>) {
        return *stored;
    } else {
        return stored->get();
    }
}

// The tables of a route search over the board square, kept from one search to the next so that a
// search neither allocates them nor clears them: an entry counts only when it carries the stamp
// of the search that runs, else it reads as never reached. The engine runs on one thread, and a
// search calls nothing that searches again, so one set of tables serves every search.
struct RouteTables {
    struct Entry {
        uint32_t stamp = 0;
        // The lowest cost the state was queued at; -1: never.
        int32_t best = -1;
        bool closed = false;
    };
    // Every node the search made, in the order it made them; a node knows the node it came from.
    struct Node {
        Position position;
        int32_t parent = -1;
        int32_t g = 0;
        int32_t h = 0;
        bool inWater = false;
    };

    std::vector<Entry> entries;
    uint32_t stamp = 0;
    std::vector<Node> nodes;
    std::vector<int32_t> open;

    // Starts a search over the given number of states.
    void begin(std::size_t states) {
        if (entries.size() < states) {
            entries.resize(states);
        }
        if (++stamp == 0) {
            // After four billion searches the stamps start over from a cleared table.
            for (Entry& entry : entries) {
                entry.stamp = 0;
            }
            stamp = 1;
        }
        nodes.clear();
        open.clear();
    }
    Entry& at(std::size_t index) {
        Entry& entry = entries[index];
        if (entry.stamp != stamp) {
            entry = {stamp, -1, false};
        }
        return entry;
    }
};

RouteTables& routeTables() {
    thread_local RouteTables tables;
    return tables;
}

// The working tables of a reachability search, kept the same way.
struct ReachTables {
    std::vector<uint8_t> kind;
    std::vector<int32_t> best;
    std::vector<std::pair<int32_t, bool>> queue;
};

ReachTables& reachTables() {
    thread_local ReachTables tables;
    return tables;
}

} // namespace

Pathfinder::Pathfinder(const GameState& state, Player sightOf) : m_state(state) {
    state.forEachUnit([&](const UnitOnBoardPtr& unit) {
        if (unit && !state.isUnitSeenBy(*unit, sightOf)) {
            const auto cells = unit->getOccupiedPositions();
            m_unseenCells.insert(m_unseenCells.end(), cells.begin(), cells.end());
        }
    });
}

int Pathfinder::boardSize() const { return std::max(m_state.boardWidth, m_state.boardHeight); }

const UnitOnBoard* Pathfinder::unitAt(const Position& cell) const {
    if (!m_unseenCells.empty() && std::find(m_unseenCells.begin(), m_unseenCells.end(), cell) != m_unseenCells.end()) {
        return nullptr;
    }
    return unitFrom(m_state.unitsByCell.get(cell));
}

bool Pathfinder::isWaterForMovement(const Position& cell) const {
    const Tile* tile = m_state.tiles.get(cell);
    return tile != nullptr && tile->isWaterForMovement();
}

bool Pathfinder::terrainAllows(const std::optional<std::vector<std::string>>& terrain, const Position& cell) const {
    if (!terrain) {
        return true;
    }
    const Tile* tile = m_state.tiles.get(cell);
    return tile != nullptr && terrainAllowsTile(*terrain, *tile);
}

bool Pathfinder::_isOnBoard(const Position& cell) const {
    const int size = boardSize();
    return cell.row >= 0 && cell.row < size && cell.col >= 0 && cell.col < size;
}

bool Pathfinder::_isFootprintOnBoard(const Position& anchor, int64_t width, int64_t height) const {
    const auto cells = computeFootprint(anchor, footprintSide(width), footprintSide(height));
    return std::all_of(cells.begin(), cells.end(), [this](const Position& cell) { return _isOnBoard(cell); });
}

bool Pathfinder::_canPassThroughTile(const UnitOnBoard& unit, bool flier, const Position& cell) const {
    if (!_isOnBoard(cell)) {
        return false;
    }
    const Tile* tile = m_state.tiles.get(cell);
    if (tile == nullptr || !tile->canBeEntered()) {
        return false;
    }
    return passesUnit(unit, flier, unitAt(cell));
}

bool Pathfinder::_canPassThrough(const UnitOnBoard& unit, bool flier, const Position& cell) const {
    if (isSingleCell(unit)) {
        return _canPassThroughTile(unit, flier, cell);
    }
    const auto cells = footprintOf(unit, cell);
    return std::all_of(cells.begin(), cells.end(),
                       [&](const Position& each) { return _canPassThroughTile(unit, flier, each); });
}

bool Pathfinder::_canEndAt(const UnitOnBoard& unit, const Position& cell) const {
    if (isSingleCell(unit)) {
        return unitAt(cell) == nullptr;
    }
    for (const auto& each : footprintOf(unit, cell)) {
        if (!_isOnBoard(each)) {
            return false;
        }
        const UnitOnBoard* other = unitAt(each);
        if (other != nullptr && other->instanceId != unit.instanceId) {
            return false;
        }
    }
    return true;
}

PathResult Pathfinder::findPath(const UnitOnBoard& unit, const Position& target) const {
    if (target == unit.position) {
        return PathResult::alreadyThere();
    }
    // What the search reads of the unit, asked once.
    const bool flier = isFlier(unit);
    const std::optional<std::vector<std::string>> terrain = unit.movementTerrain();
    const auto mayEndOn = [&](const Position& cell) {
        const Tile* tile = m_state.tiles.get(cell);
        if (tile == nullptr || !tile->canBeEntered()) {
            return false;
        }
        const UnitOnBoard* other = unitAt(cell);
        if (other != nullptr && (isSingleCell(unit) || (other != &unit && other->instanceId != unit.instanceId))) {
            return false;
        }
        return terrainAllows(terrain, cell);
    };
    if (isSingleCell(unit)) {
        if (!_isOnBoard(target) || !mayEndOn(target)) {
            return PathResult::unreachable();
        }
    } else {
        if (!_isFootprintOnBoard(target, unit.width, unit.height)) {
            return PathResult::unreachable();
        }
        const auto targetCells = footprintOf(unit, target);
        if (!std::all_of(targetCells.begin(), targetCells.end(), mayEndOn)) {
            return PathResult::unreachable();
        }
    }

    const bool mayCrossWater = flier || unit.hasWaterMovement();
    const auto manhattan = [&](const Position& from) { return static_cast<int32_t>(from.distanceTo(target)); };

    // The search states (a cell on land or in water) of the board square in flat tables; a start
    // off the board has no entry, and no step leads back onto it.
    const int size = boardSize();
    const auto stateIndex = [size](const Position& cell, bool inWater) -> std::ptrdiff_t {
        if (cell.row < 0 || cell.row >= size || cell.col < 0 || cell.col >= size) {
            return -1;
        }
        return (static_cast<std::ptrdiff_t>(cell.row) * size + cell.col) * 2 + (inWater ? 1 : 0);
    };
    RouteTables& tables = routeTables();
    tables.begin(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 2);
    std::vector<RouteTables::Node>& nodes = tables.nodes;
    // The open list: lower f first; at equal f a node on land before one in water; among nodes
    // that tie on both, the one made first.
    std::vector<int32_t>& open = tables.open;
    const auto comesAfter = [&nodes](int32_t a, int32_t b) {
        const RouteTables::Node& x = nodes[static_cast<std::size_t>(a)];
        const RouteTables::Node& y = nodes[static_cast<std::size_t>(b)];
        if (x.g + x.h != y.g + y.h) {
            return x.g + x.h > y.g + y.h;
        }
        if (x.inWater != y.inWater) {
            return x.inWater;
        }
        return a > b;
    };
    const auto addOpen = [&](const RouteTables::Node& node) {
        nodes.push_back(node);
        open.push_back(static_cast<int32_t>(nodes.size() - 1));
        std::push_heap(open.begin(), open.end(), comesAfter);
    };

    const RouteTables::Node start{unit.position, -1, 0, manhattan(unit.position), isWaterForMovement(unit.position)};
    if (const auto index = stateIndex(start.position, start.inWater); index >= 0) {
        tables.at(static_cast<std::size_t>(index)).best = 0;
    }
    addOpen(start);

    while (!open.empty()) {
        std::pop_heap(open.begin(), open.end(), comesAfter);
        const int32_t currentIndex = open.back();
        open.pop_back();
        const RouteTables::Node current = nodes[static_cast<std::size_t>(currentIndex)];
        if (current.position == target) {
            // Each node is one step further than the node it came from, so the route fills from
            // its end.
            PathResult result;
            result.found = true;
            result.cost = current.g;
            result.path.resize(static_cast<std::size_t>(current.g) + 1);
            std::size_t slot = result.path.size();
            for (int32_t at = currentIndex; at >= 0 && slot > 0; at = nodes[static_cast<std::size_t>(at)].parent) {
                result.path[--slot] = nodes[static_cast<std::size_t>(at)].position;
            }
            return result;
        }
        if (const auto index = stateIndex(current.position, current.inWater); index >= 0) {
            RouteTables::Entry& entry = tables.at(static_cast<std::size_t>(index));
            if (entry.closed) {
                continue;
            }
            entry.closed = true;
        }
        for (const auto& step : kSteps) {
            const Position next = stepFrom(current.position, step);
            if (!_canPassThrough(unit, flier, next) || !terrainAllows(terrain, next)) {
                continue;
            }
            const bool nextInWater = isWaterForMovement(next);
            if (!mayCrossWater && current.inWater) {
                // A walker in water never wades on, and once it has stepped in it may only
                // reach the target; one that starts in water may climb out.
                if (nextInWater || (current.g >= 1 && next != target)) {
                    continue;
                }
            }
            // A cell a unit may pass through is on the board, so it has an entry.
            RouteTables::Entry& entry = tables.at(static_cast<std::size_t>(stateIndex(next, nextInWater)));
            if (entry.closed) {
                continue;
            }
            const int32_t g = current.g + 1;
            if (entry.best >= 0 && g >= entry.best) {
                continue;
            }
            entry.best = g;
            addOpen({next, currentIndex, g, manhattan(next), nextInWater});
        }
    }
    return PathResult::unreachable();
}

// --- Reachable cells ---

int64_t Reachability::indexOf(const Position& cell) const {
    for (std::size_t i = 0; i < m_cells.size(); ++i) {
        if (m_cells[i] == cell) {
            return static_cast<int64_t>(i);
        }
    }
    return -1;
}

PathResult Reachability::routeFrom(int32_t step) const {
    PathResult result;
    result.found = true;
    result.cost = m_steps[static_cast<std::size_t>(step)].cost;
    result.path.resize(static_cast<std::size_t>(result.cost) + 1);
    // Each step is one cell further than its parent, so the route fills from its end.
    std::size_t slot = result.path.size();
    for (int32_t at = step; at >= 0 && slot > 0; at = m_steps[static_cast<std::size_t>(at)].parent) {
        result.path[--slot] = m_steps[static_cast<std::size_t>(at)].position;
    }
    return result;
}

PathResult Reachability::pathTo(const Position& cell) const {
    const int64_t index = indexOf(cell);
    return index < 0 ? PathResult::unreachable() : routeFrom(m_cellSteps[static_cast<std::size_t>(index)]);
}

OrderedHashMap<Position, PathResult> Reachability::toMap() const {
    OrderedHashMap<Position, PathResult> map;
    for (std::size_t i = 0; i < m_cells.size(); ++i) {
        map.insert_or_assign(m_cells[i], routeFrom(m_cellSteps[i]));
    }
    return map;
}

std::shared_ptr<const Reachability> ReachabilityCache::find(uint64_t boardRevision, const Key& key) const {
    if (boardRevision != m_revision) {
        return nullptr;
    }
    for (const auto& [stored, result] : m_entries) {
        if (stored == key) {
            return result;
        }
    }
    return nullptr;
}

void ReachabilityCache::store(uint64_t boardRevision, Key key, std::shared_ptr<const Reachability> result) {
    if (boardRevision != m_revision || m_entries.size() >= kMaxEntries) {
        m_entries.clear();
        m_revision = boardRevision;
    }
    // A unit has one entry: the one of its earlier move or statuses can no longer be asked for.
    std::erase_if(m_entries, [&key](const auto& entry) { return entry.first.instanceId == key.instanceId; });
    m_entries.emplace_back(std::move(key), std::move(result));
    ++m_searches;
}

ReachabilityCache::Key Pathfinder::cacheKey(const UnitOnBoard& unit) const {
    ReachabilityCache::Key key;
    key.instanceId = unit.instanceId;
    key.position = unit.position;
    key.width = unit.width;
    key.height = unit.height;
    key.owner = unit.owner;
    key.budget = unit.effectiveMoveWithItems();
    key.flier = isFlier(unit);
    key.swimmer = unit.hasWaterMovement();
    key.terrain = unit.movementTerrain();
    key.boardSize = boardSize();
    key.unseenCells = m_unseenCells;
    if (key.flier) {
        // A flier is stopped only by other fliers, whose flying may come and go with any buff.
        for (const auto& [id, other] : m_state.unitsById) {
            if (other && isFlier(*other)) {
                key.fliersOnBoard.push_back(other.get());
            }
        }
    }
    return key;
}

std::shared_ptr<const Reachability> Pathfinder::reachable(const UnitOnBoard& unit) const {
    if (!m_state.reachabilityCache) {
        m_state.reachabilityCache = std::make_shared<ReachabilityCache>();
    }
    ReachabilityCache& cache = *m_state.reachabilityCache;
    ReachabilityCache::Key key = cacheKey(unit);
    if (auto known = cache.find(m_state.boardRevision, key)) {
        return known;
    }
    auto result = std::make_shared<const Reachability>(searchReachable(unit, key));
    cache.store(m_state.boardRevision, std::move(key), result);
    return result;
}

OrderedHashMap<Position, PathResult> Pathfinder::getReachablePositions(const UnitOnBoard& unit) const {
    return reachable(unit)->toMap();
}

Reachability Pathfinder::searchReachable(const UnitOnBoard& unit, const ReachabilityCache::Key& key) const {
    Reachability result;
    const int64_t budget = key.budget;
    const bool flier = key.flier;
    const bool mayCrossWater = flier || key.swimmer;
    if (budget < 1) {
        return result;
    }
    // Every cell the search looks at is at most budget steps from the start, so its tables cover
    // that square of the board and no more.
    const int size = boardSize();
    const int64_t reach = std::min<int64_t>(budget, size) + 1;
    const auto clip = [size](int64_t value) { return std::clamp<int64_t>(value, 0, std::max(size - 1, 0)); };
    const int64_t top = clip(unit.position.row - reach);
    const int64_t left = clip(unit.position.col - reach);
    const int64_t rows = clip(unit.position.row + reach) - top + 1;
    const int64_t cols = clip(unit.position.col + reach) - left + 1;
    const auto inTables = [&](const Position& cell) {
        return cell.row >= top && cell.row < top + rows && cell.col >= left && cell.col < left + cols;
    };
    const auto cellIndex = [&](const Position& cell) {
        return static_cast<std::size_t>((cell.row - top) * cols + (cell.col - left));
    };

    // What each anchor cell is for this unit, worked out once however many neighbours ask. The
    // tables are kept from one search to the next (see RouteTables).
    enum : uint8_t { unknown, closed, land, water };
    // Set beside land or water when a one-cell unit finds someone on the cell: it may pass but
    // not stop there.
    constexpr uint8_t taken = 0x80;
    ReachTables& tables = reachTables();
    std::vector<uint8_t>& kind = tables.kind;
    kind.assign(static_cast<std::size_t>(rows * cols), unknown);
    const bool singleCell = isSingleCell(unit);
    // A one-cell unit's cell is told from one look at its tile and one at who stands there: the
    // same tests as _canPassThrough, terrainAllows, isWaterForMovement and _canEndAt make.
    const auto classifyOneCell = [&](const Position& cell) -> uint8_t {
        const Tile* tile = m_state.tiles.get(cell);
        if (tile == nullptr || !tile->canBeEntered()) {
            return closed;
        }
        const UnitOnBoard* other = unitAt(cell);
        if (!passesUnit(unit, flier, other) || (key.terrain && !terrainAllowsTile(*key.terrain, *tile))) {
            return closed;
        }
        return static_cast<uint8_t>((tile->isWaterForMovement() ? water : land) | (other != nullptr ? taken : 0));
    };
    const auto kindOf = [&](const Position& cell) -> uint8_t {
        if (!_isOnBoard(cell) || !inTables(cell)) {
            return closed;
        }
        uint8_t& known = kind[cellIndex(cell)];
        if (known == unknown) {
            if (singleCell) {
                known = classifyOneCell(cell);
            } else {
                known = !_canPassThrough(unit, flier, cell) || !terrainAllows(key.terrain, cell) ? closed
                        : isWaterForMovement(cell)                                               ? water
                                                                                                 : land;
            }
        }
        return known;
    };
    // The cost each cell was first reached at; land and water are separate search states, but a
    // cell is always the one or the other, so one entry a cell holds both.
    std::vector<int32_t>& best = tables.best;
    best.assign(kind.size(), -1);

    const bool startInWater = isWaterForMovement(unit.position);
    if (_isOnBoard(unit.position) && inTables(unit.position)) {
        best[cellIndex(unit.position)] = 0;
    }
    // A cell is entered once at most, so no list outgrows the tables: room is made once.
    result.m_steps.reserve(kind.size() + 1);
    result.m_cells.reserve(kind.size());
    result.m_cellSteps.reserve(kind.size());
    result.m_steps.push_back({unit.position, -1, 0});
    // The steps a search goes on from, in the order they were found.
    std::vector<std::pair<int32_t, bool>>& queue = tables.queue;
    queue.clear();
    queue.emplace_back(0, startInWater);

    for (std::size_t next = 0; next < queue.size(); ++next) {
        const auto [index, inWater] = queue[next];
        const Reachability::Step current = result.m_steps[static_cast<std::size_t>(index)];
        const int64_t cost = static_cast<int64_t>(current.cost) + 1;
        if (cost > budget) {
            continue;
        }
        for (const auto& step : kSteps) {
            const Position cell = stepFrom(current.position, step);
            const uint8_t cellFlags = kindOf(cell);
            const uint8_t cellKind = cellFlags & static_cast<uint8_t>(~taken);
            if (cellKind == closed) {
                continue;
            }
            const bool cellInWater = cellKind == water;
            if (!mayCrossWater && inWater && (cellInWater || current.cost > 0)) {
                continue;
            }
            int32_t& known = best[cellIndex(cell)];
            if (known >= 0 && known <= cost) {
                continue;
            }
            known = static_cast<int32_t>(cost);
            const auto stepIndex = static_cast<int32_t>(result.m_steps.size());
            result.m_steps.push_back({cell, index, static_cast<int32_t>(cost)});
            if (singleCell ? (cellFlags & taken) == 0 : _canEndAt(unit, cell)) {
                result.m_cells.push_back(cell);
                result.m_cellSteps.push_back(stepIndex);
            }
            // A walker may end its move in water but not go on from there.
            if (mayCrossWater || !cellInWater) {
                queue.emplace_back(stepIndex, cellInWater);
            }
        }
    }
    return result;
}

} // namespace zd
