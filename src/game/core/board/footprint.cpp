/*
 * Lists the cells a unit covers and tests a single cell against that area. Both functions take the
 * top-left corner from the same helpers, so they agree on where a footprint starts.
 */
#include "game/core/board/footprint.h"

namespace zd {
namespace {

// Sizes are at least 1 in practice; integer division truncates like the rule's "div".
int topRow(const Position& anchor, int height) { return anchor.row - (height - 1) / 2; }
// With the anchor at column 6, width 3 starts at column 5 and covers 5 to 7; width 4 also starts
// at 5 and covers 5 to 8.
int leftCol(const Position& anchor, int width) { return anchor.col - (width - 1) / 2; }

} // namespace

std::vector<Position> computeFootprint(const Position& anchor, int width, int height) {
    if (width == 1 && height == 1) {
        return {anchor};
    }
    const int top = topRow(anchor, height);
    const int left = leftCol(anchor, width);
    std::vector<Position> cells;
    // A negative size cast to size_t would request an enormous reservation. With a size below 1
    // the loops add nothing and the list stays empty.
    if (width > 0 && height > 0) {
        cells.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    }
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            cells.emplace_back(top + r, left + c);
        }
    }
    return cells;
}

bool isInFootprint(const Position& position, const Position& anchor, int width, int height) {
    if (width == 1 && height == 1) {
        return position == anchor;
    }
    const int top = topRow(anchor, height);
    const int left = leftCol(anchor, width);
    return position.row >= top && position.row < top + height && position.col >= left && position.col < left + width;
}

} // namespace zd
