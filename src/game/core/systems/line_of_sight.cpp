#include "game/core/systems/line_of_sight.h"

#include <algorithm>
#include <cstdlib>

namespace zd {

bool hasLineOfSight(const Position& from, const Position& to, const SightBlockingTest& isBlocking) {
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
            if (isBlocking(current)) {
                return false;
            }
            if (previous.row != current.row && previous.col != current.col) {
                // Sight squeezes through a diagonal gap unless both cells beside it block.
                const bool sideA = isBlocking(Position(previous.row, current.col));
                const bool sideB = isBlocking(Position(current.row, previous.col));
                if (sideA && sideB) {
                    return false;
                }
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

OrderedHashSet<Position> calculateVisionFromPoint(const Position& origin, int range, int boardSize,
                                                  const SightBlockingTest& isBlocking) {
    OrderedHashSet<Position> visible;
    visible.insert(origin);
    if (range < 0) {
        return visible;
    }
    // Only the rows and columns within range can qualify; walking just those keeps the order.
    // (Computed wide, so a huge range cannot overflow.)
    const auto span = [&](int centre, bool low) {
        const long long edge = low ? static_cast<long long>(centre) - range : static_cast<long long>(centre) + range;
        return static_cast<int>(low ? std::max<long long>(0, edge) : std::min<long long>(boardSize - 1LL, edge));
    };
    const int firstRow = span(origin.row, true);
    const int lastRow = span(origin.row, false);
    const int firstCol = span(origin.col, true);
    const int lastCol = span(origin.col, false);
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int col = firstCol; col <= lastCol; ++col) {
            const Position cell(row, col);
            if (cell == origin || visible.contains(cell)) {
                continue;
            }
            if (hasLineOfSight(origin, cell, isBlocking)) {
                visible.insert(cell);
            }
        }
    }
    return visible;
}

OrderedHashSet<Position> getSetupPhaseVisibility(Player player, int boardSize,
                                                 const StartingBaseTest& isInStartingBase) {
    OrderedHashSet<Position> visible;
    for (int row = 0; row < boardSize; ++row) {
        for (int col = 0; col < boardSize; ++col) {
            if (isInStartingBase(row, col, player)) {
                visible.insert(Position(row, col));
            }
        }
    }
    return visible;
}

} // namespace zd
