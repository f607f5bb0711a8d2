#include "game/core/systems/push_placement.h"

#include "game/core/board/footprint.h"
#include "game/game_state.h"

namespace zd {

PushPlacementPredicate pushPlacementPredicate(const GameState& state, const UnitOnBoard& defender) {
    return [&state, &defender](const Position& anchor) {
        const int size = state.boardSquareSize();
        const std::vector<Position> cells =
            defender.width <= 1 && defender.height <= 1
                ? std::vector<Position>{anchor}
                : computeFootprint(anchor, static_cast<int>(defender.width), static_cast<int>(defender.height));
        for (const Position& cell : cells) {
            if (cell.row < 0 || cell.col < 0 || cell.row >= size || cell.col >= size) {
                return false;
            }
            // A missing tile (the corner of a board that is not square) or a blocked one stops a
            // push like the edge does.
            const Tile* tile = state.getTile(cell);
            if (tile == nullptr || !tile->canBeEntered()) {
                return false;
            }
            const UnitOnBoardPtr* occupant = state.unitsByCell.get(cell);
            if (occupant != nullptr && *occupant && (*occupant)->instanceId != defender.instanceId) {
                return false;
            }
        }
        return true;
    };
}

} // namespace zd
