#pragma once

#include "game/core/models/game_enums.h"
#include "game/core/models/ordered_hash_map.h"
#include "game/core/models/position.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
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

// Every cell a unit may end its move on this turn, in the order the search reached them, with
// the route the search took to each. The routes are kept as a tree of steps (each step knows the
// step it came from), so a search copies no route; a route is spelled out only when asked for.
class Reachability {
public:
    bool empty() const { return m_cells.empty(); }
    std::size_t size() const { return m_cells.size(); }
    bool contains(const Position& cell) const { return indexOf(cell) >= 0; }
    // In the order the search reached them; the unit's own cell is never one of them.
    const std::vector<Position>& cells() const { return m_cells; }
    // The route to a listed cell, its start first; unreachable for any other cell.
    PathResult pathTo(const Position& cell) const;
    // Each listed cell with its route, in the same order.
    OrderedHashMap<Position, PathResult> toMap() const;

private:
    friend class Pathfinder;

    struct Step {
        Position position;
        // The step before this one; -1 for the start.
        int32_t parent = -1;
        int32_t cost = 0;
    };

    int64_t indexOf(const Position& cell) const;
    PathResult routeFrom(int32_t step) const;

    std::vector<Step> m_steps;
    std::vector<Position> m_cells;
    // The step that ends at each listed cell.
    std::vector<int32_t> m_cellSteps;
};

// The reachability searches made on one board since it last changed, one per unit. A search is
// looked up by everything of the unit it reads (anchor, footprint, owner, move, flying, water
// and terrain rules) and by the board's revision, so a unit whose move or statuses changed is
// searched again even when the board did not change.
class ReachabilityCache {
public:
    // What a search reads of the unit that moves, and, for a flier, which units it may not pass.
    struct Key {
        std::string instanceId;
        Position position;
        int64_t width = 1;
        int64_t height = 1;
        std::optional<Player> owner;
        int64_t budget = 0;
        bool flier = false;
        bool swimmer = false;
        std::optional<std::vector<std::string>> terrain;
        int boardSize = 0;
        std::vector<const UnitOnBoard*> fliersOnBoard;
        // The cells a sighted search takes for free (units its side cannot make out); empty for
        // the plain search.
        std::vector<Position> unseenCells;

        friend bool operator==(const Key&, const Key&) = default;
    };

    std::shared_ptr<const Reachability> find(uint64_t boardRevision, const Key& key) const;
    void store(uint64_t boardRevision, Key key, std::shared_ptr<const Reachability> result);
    std::size_t size() const { return m_entries.size(); }
    // How many searches were stored since the cache was made.
    uint64_t searchCount() const { return m_searches; }

private:
    // More units than move in one battle phase; past it the searches of this revision start over.
    static constexpr std::size_t kMaxEntries = 64;

    uint64_t m_revision = 0;
    uint64_t m_searches = 0;
    std::vector<std::pair<Key, std::shared_ptr<const Reachability>>> m_entries;
};

// Finds the cheapest route for a unit to a cell (A*) and every cell it can reach this turn
// (breadth-first). Reads the game state and never changes it, except for the state's cache of
// reachability searches: a second query of the same unit on an unchanged board is answered from
// it. Moves are orthogonal steps of cost 1 inside the board square.
class Pathfinder {
public:
    explicit Pathfinder(const GameState& state) : m_state(state) {}
    // A search as the side sees the board: a unit the side cannot make out
    // (GameState::isUnitSeenBy: fogged, stealthed, invisible or hidden in a bush) counts as
    // absent, so its cells look free. The person's move highlights and taps use it; the
    // engine's move is held to the plain search, which sees every unit.
    Pathfinder(const GameState& state, Player sightOf);

    PathResult findPath(const UnitOnBoard& unit, const Position& target) const;
    // Every cell the unit may end its move on within its effective move, with the route found to
    // it. The unit's own cell is not listed. Shared with the state's cache; it never changes.
    std::shared_ptr<const Reachability> reachable(const UnitOnBoard& unit) const;
    // The same as a map of routes.
    OrderedHashMap<Position, PathResult> getReachablePositions(const UnitOnBoard& unit) const;

private:
    // The breadth-first search itself, without the cache; key holds what it reads of the unit.
    Reachability searchReachable(const UnitOnBoard& unit, const ReachabilityCache::Key& key) const;
    ReachabilityCache::Key cacheKey(const UnitOnBoard& unit) const;

    // The tests the searches make at every cell they look at: inline, and defined in
    // pathfinder.cpp, the only place that calls them, so that they are worked out in line there.

    // Whether the unit anchored at cell could pass over every cell of its footprint there; flier
    // is whether the unit flies, asked once by the search instead of at every unit it meets.
    inline bool _canPassThrough(const UnitOnBoard& unit, bool flier, const Position& cell) const;
    inline bool _canPassThroughTile(const UnitOnBoard& unit, bool flier, const Position& cell) const;
    // Whether the unit may stop with its anchor on cell.
    inline bool _canEndAt(const UnitOnBoard& unit, const Position& cell) const;
    inline bool _isOnBoard(const Position& cell) const;
    bool _isFootprintOnBoard(const Position& anchor, int64_t width, int64_t height) const;
    inline int boardSize() const;
    inline const UnitOnBoard* unitAt(const Position& cell) const;
    inline bool isWaterForMovement(const Position& cell) const;
    // With a movement terrain list (the unit's, read once by the search), whether the cell's tile
    // is one of its kinds and carries no wood bridge; always true without a list.
    inline bool terrainAllows(const std::optional<std::vector<std::string>>& terrain, const Position& cell) const;

    const GameState& m_state;
    // The cells of the units the sighted search's side cannot make out, in board order.
    std::vector<Position> m_unseenCells;
};

} // namespace zd
