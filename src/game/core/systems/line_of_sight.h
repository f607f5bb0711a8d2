#pragma once

#include "game/core/models/game_enums.h"
#include "game/core/models/ordered_hash_map.h"
#include "game/core/models/position.h"

#include <cstdlib>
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

// The walk of hasLineOfSight with its tests handed out: cutsSight(a, b) answers whether a and b
// both block, and is asked with a == b for each cell the line passes through and with the two
// cells beside each diagonal step. False as soon as one answer cuts the line. The walk depends
// only on the offset from from to to, so vision can record it once per offset and replay it.
template <typename CutsSight> bool traceLineOfSight(const Position& from, const Position& to, CutsSight&& cutsSight) {
    if (from == to) {
        return true;
    }
    const int dx = std::abs(to.col - from.col);
    const int dy = std::abs(to.row - from.row);
    const int sx = from.col < to.col ? 1 : -1;
    const int sy = from.row < to.row ? 1 : -1;
    int err = dx - dy;
    Position current = from;
    Position previous = from;
    while (true) {
        if (current != from) {
            if (current == to) {
                return true;
            }
            if (cutsSight(current, current)) {
                return false;
            }
            // Sight squeezes through a diagonal gap unless both cells beside it block.
            if (previous.row != current.row && previous.col != current.col &&
                cutsSight(Position(previous.row, current.col), Position(current.row, previous.col))) {
                return false;
            }
        }
        previous = current;
        const int e2 = 2 * err;
        if (e2 > -dy) {
            err -= dy;
            current.col += sx;
        }
        if (e2 < dx) {
            err += dx;
            current.row += sy;
        }
    }
}

// The cells a viewer on origin sees: origin first, then, row by row, every cell of the square
// board 0..boardSize-1 within range (Chebyshev distance) that is in line of sight.
OrderedHashSet<Position> calculateVisionFromPoint(const Position& origin, int range, int boardSize,
                                                  const SightBlockingTest& isBlocking);

// What a side sees while the match is being set up: the cells of its own starting base, row by
// row over the square board 0..boardSize-1.
OrderedHashSet<Position> getSetupPhaseVisibility(Player player, int boardSize,
                                                 const StartingBaseTest& isInStartingBase);

} // namespace zd
