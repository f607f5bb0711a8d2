#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace zd {

// A board cell. Row 0 is player2's home edge and the highest row player1's. A position off
// the board is a legal value: neighbour lists are never clipped, callers test bounds.
struct Position {
    int row = 0;
    int col = 0;

    constexpr Position() = default;
    constexpr Position(int row, int col) : row(row), col(col) {}

    friend constexpr bool operator==(const Position&, const Position&) = default;

    // Manhattan distance.
    int distanceTo(const Position& other) const;
    // In line: the aura pass asks it of every unit for every aura on each pass.
    int chebyshevDistanceTo(const Position& other) const {
        return std::max(std::abs(row - other.row), std::abs(col - other.col));
    }
    // Straight steps count 1 and each diagonal step 2, so this always equals distanceTo.
    int attackDistanceTo(const Position& other) const;
    // One of the eight surrounding cells (never the cell itself).
    bool isAdjacentTo(const Position& other) const;

    // Up, down, left, right, then up-left, up-right, down-left, down-right.
    std::vector<Position> allNeighbors() const;
    // Up, down, left, right.
    std::vector<Position> orthogonalNeighbors() const;

    // "Position(7, 13)"
    std::string toString() const;

    std::size_t hashCode() const { return std::hash<int>{}(row) ^ (std::hash<int>{}(col) << 1); }
};

std::ostream& operator<<(std::ostream& out, const Position& position);

} // namespace zd

template <> struct std::hash<zd::Position> {
    std::size_t operator()(const zd::Position& position) const noexcept { return position.hashCode(); }
};
