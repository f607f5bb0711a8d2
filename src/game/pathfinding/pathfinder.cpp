#include "game/pathfinding/pathfinder.h"

#include "game/core/board/footprint.h"
#include "game/core/models/tile.h"
#include "game/core/models/unit_on_board.h"
#include "game/core/systems/passive_ability_system.h"
#include "game/game_state.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <deque>
#include <type_traits>
#include <unordered_map>

namespace zd {
namespace {

// A search state: a cell, on land or in water.
struct StateKey {
    Position position;
    bool inWater = false;
    friend bool operator==(const StateKey&, const StateKey&) = default;
};

struct StateKeyHash {
    std::size_t operator()(const StateKey& key) const noexcept {
        return key.position.hashCode() ^ (key.inWater ? 0x9e3779b9u : 0u);
    }
};

using BestCosts = std::unordered_map<StateKey, int64_t, StateKeyHash>;

// A node of the reachability search.
struct BfsNode {
    Position position;
    int64_t cost = 0;
    std::vector<Position> path;
    bool inWater = false;
};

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

} // namespace

std::string PathNode::stateKey() const {
    return std::to_string(position.row) + "," + std::to_string(position.col) + "," + (inWater ? "true" : "false");
}

bool PriorityQueue::comesAfter(const Entry& a, const Entry& b) {
    if (a.node->f() != b.node->f()) {
        return a.node->f() > b.node->f();
    }
    if (a.node->inWater != b.node->inWater) {
        return a.node->inWater;
    }
    return a.sequence > b.sequence;
}

void PriorityQueue::add(std::shared_ptr<const PathNode> node) {
    m_heap.push_back({std::move(node), m_nextSequence++});
    std::push_heap(m_heap.begin(), m_heap.end(), comesAfter);
}

std::shared_ptr<const PathNode> PriorityQueue::removeFirst() {
    std::pop_heap(m_heap.begin(), m_heap.end(), comesAfter);
    auto node = std::move(m_heap.back().node);
    m_heap.pop_back();
    return node;
}

int Pathfinder::boardSize() const { return std::max(m_state.boardWidth, m_state.boardHeight); }

const UnitOnBoard* Pathfinder::unitAt(const Position& cell) const { return unitFrom(m_state.unitsByCell.get(cell)); }

bool Pathfinder::isWaterForMovement(const Position& cell) const {
    const Tile* tile = m_state.tiles.get(cell);
    return tile != nullptr && tile->isWaterForMovement();
}

bool Pathfinder::terrainAllows(const UnitOnBoard& unit, const Position& cell) const {
    const auto terrain = unit.movementTerrain();
    if (!terrain) {
        return true;
    }
    const Tile* tile = m_state.tiles.get(cell);
    if (tile == nullptr || (tile->upgrade && tile->upgrade->type == "wood_bridge")) {
        return false;
    }
    const auto name = toString(tile->type);
    return std::find(terrain->begin(), terrain->end(), name) != terrain->end();
}

bool Pathfinder::_isOnBoard(const Position& cell) const {
    const int size = boardSize();
    return cell.row >= 0 && cell.row < size && cell.col >= 0 && cell.col < size;
}

bool Pathfinder::_isFootprintOnBoard(const Position& anchor, int64_t width, int64_t height) const {
    const auto cells = computeFootprint(anchor, footprintSide(width), footprintSide(height));
    return std::all_of(cells.begin(), cells.end(), [this](const Position& cell) { return _isOnBoard(cell); });
}

bool Pathfinder::_canPassThroughTile(const UnitOnBoard& unit, const Position& cell) const {
    if (!_isOnBoard(cell)) {
        return false;
    }
    const Tile* tile = m_state.tiles.get(cell);
    if (tile == nullptr || !tile->canBeEntered()) {
        return false;
    }
    const UnitOnBoard* other = unitAt(cell);
    if (other == nullptr || other->instanceId == unit.instanceId) {
        return true;
    }
    if (isFlier(unit)) {
        return !isFlier(*other);
    }
    return !other->blocksMovement && other->owner == unit.owner && !isImmobileStructure(*other);
}

bool Pathfinder::_canPassThrough(const UnitOnBoard& unit, const Position& cell) const {
    if (isSingleCell(unit)) {
        return _canPassThroughTile(unit, cell);
    }
    const auto cells = footprintOf(unit, cell);
    return std::all_of(cells.begin(), cells.end(),
                       [&](const Position& each) { return _canPassThroughTile(unit, each); });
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
    if (!_isFootprintOnBoard(target, unit.width, unit.height)) {
        return PathResult::unreachable();
    }
    const auto targetCells = footprintOf(unit, target);
    for (const auto& cell : targetCells) {
        const Tile* tile = m_state.tiles.get(cell);
        if (tile == nullptr || !tile->canBeEntered()) {
            return PathResult::unreachable();
        }
        const UnitOnBoard* other = unitAt(cell);
        if (other != nullptr && (isSingleCell(unit) || other->instanceId != unit.instanceId)) {
            return PathResult::unreachable();
        }
        if (!terrainAllows(unit, cell)) {
            return PathResult::unreachable();
        }
    }

    const bool mayCrossWater = isFlier(unit) || unit.hasWaterMovement();
    const auto manhattan = [&](const Position& from) { return static_cast<int64_t>(from.distanceTo(target)); };

    PriorityQueue open;
    BestCosts best;
    std::unordered_map<StateKey, bool, StateKeyHash> closed;
    auto start = std::make_shared<PathNode>();
    start->position = unit.position;
    start->h = manhattan(unit.position);
    start->inWater = isWaterForMovement(unit.position);
    best[{start->position, start->inWater}] = 0;
    open.add(std::move(start));

    while (!open.isEmpty()) {
        auto current = open.removeFirst();
        if (current->position == target) {
            PathResult result;
            result.found = true;
            result.cost = current->g;
            for (const PathNode* node = current.get(); node != nullptr; node = node->parent.get()) {
                result.path.push_back(node->position);
            }
            std::reverse(result.path.begin(), result.path.end());
            return result;
        }
        if (!closed.emplace(StateKey{current->position, current->inWater}, true).second) {
            continue;
        }
        for (const auto& step : kSteps) {
            const Position next = stepFrom(current->position, step);
            if (!_canPassThrough(unit, next) || !terrainAllows(unit, next)) {
                continue;
            }
            const bool nextInWater = isWaterForMovement(next);
            if (!mayCrossWater && current->inWater) {
                // A walker in water never wades on, and once it has stepped in it may only
                // reach the target; one that starts in water may climb out.
                if (nextInWater || (current->g >= 1 && next != target)) {
                    continue;
                }
            }
            const StateKey key{next, nextInWater};
            if (closed.contains(key)) {
                continue;
            }
            const int64_t g = current->g + 1;
            const auto known = best.find(key);
            if (known != best.end() && g >= known->second) {
                continue;
            }
            best[key] = g;
            auto node = std::make_shared<PathNode>();
            node->position = next;
            node->parent = current;
            node->g = g;
            node->h = manhattan(next);
            node->inWater = nextInWater;
            open.add(std::move(node));
        }
    }
    return PathResult::unreachable();
}

OrderedHashMap<Position, PathResult> Pathfinder::getReachablePositions(const UnitOnBoard& unit) const {
    OrderedHashMap<Position, PathResult> reachable;
    const int64_t budget = unit.effectiveMoveWithItems();
    const bool mayCrossWater = isFlier(unit) || unit.hasWaterMovement();

    BestCosts best;
    std::deque<BfsNode> queue;
    BfsNode start{unit.position, 0, {unit.position}, isWaterForMovement(unit.position)};
    best[{start.position, start.inWater}] = 0;
    queue.push_back(std::move(start));

    while (!queue.empty()) {
        const BfsNode current = std::move(queue.front());
        queue.pop_front();
        for (const auto& step : kSteps) {
            const Position next = stepFrom(current.position, step);
            if (!_canPassThrough(unit, next) || !terrainAllows(unit, next)) {
                continue;
            }
            const bool nextInWater = isWaterForMovement(next);
            if (!mayCrossWater && current.inWater && (nextInWater || current.cost > 0)) {
                continue;
            }
            const int64_t cost = current.cost + 1;
            if (cost > budget) {
                continue;
            }
            const StateKey key{next, nextInWater};
            const auto known = best.find(key);
            if (known != best.end() && known->second <= cost) {
                continue;
            }
            best[key] = cost;
            std::vector<Position> path = current.path;
            path.push_back(next);
            if (_canEndAt(unit, next)) {
                reachable.insert_or_assign(next, PathResult{path, cost, true});
            }
            // A walker may end its move in water but not go on from there.
            if (mayCrossWater || !nextInWater) {
                queue.push_back(BfsNode{next, cost, std::move(path), nextInWater});
            }
        }
    }
    return reachable;
}

} // namespace zd
