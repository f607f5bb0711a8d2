#pragma once

#include "game/core/models/ordered_hash_map.h"
#include "game/core/models/position.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zd {

class GameState;
class UnitOnBoard;

// A route found for a unit: the start cell first and the target last; cost is the number of
// steps. "Already there" is found with an empty path and cost 0.
struct PathResult {
    std::vector<Position> path;
    int64_t cost = 0;
    bool found = false;

    static PathResult alreadyThere() { return {{}, 0, true}; }
    static PathResult unreachable() { return {{}, 0, false}; }

    friend bool operator==(const PathResult&, const PathResult&) = default;
};

// One node of the route search. The same cell reached on land and in water are different
// states: a walking unit that has stepped into water may only take one more step, onto the
// target, so the two must not share a closed entry.
struct PathNode {
    Position position;
    std::shared_ptr<const PathNode> parent;
    int64_t g = 0;
    // Manhattan distance to the target.
    int64_t h = 0;
    bool inWater = false;

    int64_t f() const { return g + h; }
    // "7,2,true"
    std::string stateKey() const;

    friend bool operator==(const PathNode& a, const PathNode& b) {
        return a.position == b.position && a.inWater == b.inWater;
    }
};

// The open list of the route search: lower f first; at equal f a node on land before one in
// water; among nodes that tie on both, the one added first.
class PriorityQueue {
public:
    void add(std::shared_ptr<const PathNode> node);
    // The first node, removed; the queue must not be empty.
    std::shared_ptr<const PathNode> removeFirst();
    bool isEmpty() const { return m_heap.empty(); }

private:
    struct Entry {
        std::shared_ptr<const PathNode> node;
        uint64_t sequence = 0;
    };
    static bool comesAfter(const Entry& a, const Entry& b);

    std::vector<Entry> m_heap;
    uint64_t m_nextSequence = 0;
};

// Finds the cheapest route for a unit to a cell (A*) and every cell it can reach this turn
// (breadth-first). Reads the game state and never changes it; one search does not affect the
// next. Moves are orthogonal steps of cost 1 inside the board square.
class Pathfinder {
public:
    explicit Pathfinder(const GameState& state) : m_state(state) {}

    PathResult findPath(const UnitOnBoard& unit, const Position& target) const;
    // Every cell the unit may end its move on within its effective move, with the route found to
    // it. The unit's own cell is not listed.
    OrderedHashMap<Position, PathResult> getReachablePositions(const UnitOnBoard& unit) const;

private:
    // Whether the unit anchored at cell could pass over every cell of its footprint there.
    bool _canPassThrough(const UnitOnBoard& unit, const Position& cell) const;
    bool _canPassThroughTile(const UnitOnBoard& unit, const Position& cell) const;
    // Whether the unit may stop with its anchor on cell.
    bool _canEndAt(const UnitOnBoard& unit, const Position& cell) const;
    bool _isOnBoard(const Position& cell) const;
    bool _isFootprintOnBoard(const Position& anchor, int64_t width, int64_t height) const;
    int boardSize() const;
    const UnitOnBoard* unitAt(const Position& cell) const;
    bool isWaterForMovement(const Position& cell) const;
    // With a movement terrain list, whether the cell's tile is one of its kinds and carries no
    // wood bridge; always true without a list.
    bool terrainAllows(const UnitOnBoard& unit, const Position& cell) const;

    const GameState& m_state;
};

} // namespace zd
