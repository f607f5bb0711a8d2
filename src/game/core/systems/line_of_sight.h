#pragma once

#include "game/core/models/game_enums.h"
#include "game/core/models/ordered_hash_map.h"
#include "game/core/models/position.h"

#include <functional>

namespace zd {

// Tells whether a cell blocks sight; supplied by the caller, who knows the tiles and units.
using SightBlockingTest = std::function<bool(const Position&)>;
// The starting-base test of the game state: (row, col, player).
using StartingBaseTest = std::function<bool(int, int, Player)>;

// Whether a viewer on from sees to, walking the straight line between them. The two end cells
// are never tested, so a blocking cell is itself visible and a viewer is never blinded by its
// own cell. A diagonal step is blocked only when both cells beside it block, and a diagonal
// step onto the target is never blocked.
bool hasLineOfSight(const Position& from, const Position& to, const SightBlockingTest& isBlocking);

// The cells a viewer on origin sees: origin first, then, row by row, every cell of the square
// board 0..boardSize-1 within range (Chebyshev distance) that is in line of sight.
OrderedHashSet<Position> calculateVisionFromPoint(const Position& origin, int range, int boardSize,
                                                  const SightBlockingTest& isBlocking);

// What a side sees while the match is being set up: the cells of its own starting base, row by
// row over the square board 0..boardSize-1.
OrderedHashSet<Position> getSetupPhaseVisibility(Player player, int boardSize,
                                                 const StartingBaseTest& isInStartingBase);

} // namespace zd
