#pragma once

#include "game/core/models/position.h"

namespace zd {

// Where a unit in motion is drawn: a fractional board row and column.
struct VisualPosition {
    double row = 0.0;
    double col = 0.0;

    static VisualPosition fromPosition(const Position& position) {
        return {static_cast<double>(position.row), static_cast<double>(position.col)};
    }
    // The point the fraction t of the way from a to b.
    static VisualPosition lerp(const VisualPosition& a, const VisualPosition& b, double t) {
        return {a.row + (b.row - a.row) * t, a.col + (b.col - a.col) * t};
    }

    bool operator==(const VisualPosition&) const = default;
};

} // namespace zd
