#pragma once

// How dangerous each cell of the board is for the computer's units this turn: threat, the damage
// the enemies it knows of could bring to the cell with one move and attack, weighted by how sure
// it is of where they are; and suspicion, the same for the stealthed and invisible among them,
// weighted by how much the personality worries about hidden units. Filled once per computer main
// phase and only read afterwards.

#include "game/core/models/game_enums.h"
#include "game/core/models/position.h"

#include <vector>

namespace zd {

class GameState;
class UnitOnBoard;
struct AIPersonality;

class ThreatHeatmap {
public:
    // Both maps empty: every cell reads 0.
    ThreatHeatmap() = default;

    // The maps of a square board of boardSize cells a side, from what the player knows of the
    // enemy (seen now or remembered, each at the cell where it was last seen).
    static ThreatHeatmap compute(int boardSize, Player player, const AIPersonality& personality,
                                 const GameState& state);
    // The same maps made again in this heatmap, in the room of the maps it had: the computer
    // makes them anew every turn, and a board's map is too large for the allocator's quick path.
    void recompute(int boardSize, Player player, const AIPersonality& personality, const GameState& state);

    // The damage a unit could deal in one attack: its effective ATK, or its strongest manifest
    // ATK when that is more.
    static double estimateDamage(const UnitOnBoard& unit);

    // 0 for a cell outside the board or without any contribution.
    double getThreat(const Position& cell) const { return _read(m_threat, cell); }
    double getSuspicion(const Position& cell) const { return _read(m_suspicion, cell); }

    int size() const { return m_size; }

private:
    // A map of size x size cells, row-major, and whether anything contributed to it: one that
    // nothing contributed to reads 0 everywhere, whatever its room still holds.
    struct Layer {
        std::vector<double> values;
        bool filled = false;
    };

    double _read(const Layer& layer, const Position& cell) const;
    // Adds (1 - d / (reach + 1)) x amount to every board cell at Manhattan distance d <= reach of
    // the origin; clears the map on its first contribution.
    void _spread(Layer& layer, const Position& origin, int64_t reach, double amount);

    int m_size = 0;
    Layer m_threat;
    Layer m_suspicion;
};

} // namespace zd
