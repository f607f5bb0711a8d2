#pragma once

// The full-board scenes the board and match screen benchmarks share: units spread around the
// middle of the board for both sides, and one more unit put near the centre.

#include "game/core/models/unit_on_board.h"
#include "game/game_state.h"
#include "models/card_model.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zd::bench {

// Where spreadUnits puts its units: every third cell of each row from firstRow to lastRow, a
// row's first cell at row % 3 + columnShift, up to (not including) endColumn.
struct UnitSpread {
    int count = 0;
    int firstRow = 0;
    int lastRow = 0;
    int columnShift = 0;
    int endColumn = 0;
};

// Puts units made by cardFor(i) on the cells of the spread, alternately for player 1 and player
// 2, until count stand on the board; a cell the state refuses (a wall, a taken cell) is skipped.
// Their instance ids are "soldier_" and the number.
inline std::vector<std::shared_ptr<UnitOnBoard>> spreadUnits(GameState& state, const UnitSpread& spread,
                                                             const std::function<CardModelPtr(int)>& cardFor) {
    std::vector<std::shared_ptr<UnitOnBoard>> placed;
    const int count = spread.count;
    for (int row = spread.firstRow; row <= spread.lastRow && static_cast<int>(placed.size()) < count; ++row) {
        for (int col = row % 3 + spread.columnShift; col < spread.endColumn && static_cast<int>(placed.size()) < count;
             col += 3) {
            const int number = static_cast<int>(placed.size());
            const Player side = number % 2 == 0 ? Player::player1 : Player::player2;
            auto unit = std::make_shared<UnitOnBoard>(cardFor(number), "soldier_" + std::to_string(number), side,
                                                      Position(row, col));
            if (state.placeUnit(unit, Position(row, col))) {
                placed.push_back(std::move(unit));
            }
        }
    }
    return placed;
}

// Puts the unit on the first free cell near the centre of a 15 × 15 board; false when all four
// are taken.
inline bool placeNearMiddle(GameState& state, const std::shared_ptr<UnitOnBoard>& unit) {
    for (const Position cell : {Position(7, 7), Position(7, 8), Position(6, 7), Position(8, 8)}) {
        if (state.placeUnit(unit, cell)) {
            return true;
        }
    }
    return false;
}

} // namespace zd::bench
