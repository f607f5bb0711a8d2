/*
 * Finds visible cells by running the header's line trace against a blocking test supplied by the
 * caller. Vision traces one line from the origin to each cell in range, while setup visibility
 * ignores sight lines and asks only the starting-base test. Both fill insertion-ordered sets, so
 * the row-by-row scan order is part of the result.
 */
#include "game/core/systems/line_of_sight.h"

#include <algorithm>

namespace zd {

bool hasLineOfSight(const Position& from, const Position& to, const SightBlockingTest& isBlocking) {
    // When a == b the second test is skipped, so a cell on the line is tested once; beside a
    // diagonal step, the second cell is tested only if the first blocks.
    return traceLineOfSight(from, to, [&isBlocking](const Position& a, const Position& b) {
        return isBlocking(a) && (a == b || isBlocking(b));
    });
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
        // On a board of 10, centre 1 with range 3 spans -2 to 4, which is cut to 0 to 4.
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
