#pragma once

#include "game/core/models/position.h"

#include <string>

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

    // "VisualPosition(3.0, 4.5)": each number in its plain decimal form.
    std::string toString() const;

    // Numeric equality of both coordinates, so a coordinate that is not a number is never equal.
    bool operator==(const VisualPosition& other) const { return row == other.row && col == other.col; }
};

} // namespace zd
