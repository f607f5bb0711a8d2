/*
 * Measures distances between board cells, lists a cell's neighbours and writes a position as text.
 * The distances and neighbour lists come from the coordinates alone, with no look at the board;
 * streaming goes through toString, so both give the same text.
 */
#include "game/core/models/position.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace zd {

int Position::distanceTo(const Position& other) const { return std::abs(row - other.row) + std::abs(col - other.col); }

int Position::attackDistanceTo(const Position& other) const {
    const int dr = std::abs(row - other.row);
    const int dc = std::abs(col - other.col);
    // The shorter offset is walked diagonally and the rest straight: offsets 3 and 1 give 2 + 2 *
    // 1 = 4.
    return std::abs(dr - dc) + 2 * std::min(dr, dc);
}

bool Position::isAdjacentTo(const Position& other) const {
    return std::abs(row - other.row) <= 1 && std::abs(col - other.col) <= 1 && *this != other;
}

std::vector<Position> Position::allNeighbors() const {
    return {{row - 1, col},     {row + 1, col},     {row, col - 1},     {row, col + 1},
            {row - 1, col - 1}, {row - 1, col + 1}, {row + 1, col - 1}, {row + 1, col + 1}};
}

std::vector<Position> Position::orthogonalNeighbors() const {
    return {{row - 1, col}, {row + 1, col}, {row, col - 1}, {row, col + 1}};
}

// "Position(3, 4)": named in every move message and by every candidate cell the computer weighs,
// so it is written into one buffer instead of joined from temporaries.
std::string Position::toString() const {
    // A 32-bit int takes at most 11 characters with its sign, so the longest text fills 34 of the
    // 48.
    char text[48] = "Position(";
    char* at = text + 9;
    at = std::to_chars(at, text + sizeof(text), row).ptr;
    *at++ = ',';
    *at++ = ' ';
    at = std::to_chars(at, text + sizeof(text), col).ptr;
    *at++ = ')';
    return std::string(text, static_cast<std::size_t>(at - text));
}

std::ostream& operator<<(std::ostream& out, const Position& position) { return out << position.toString(); }

} // namespace zd
