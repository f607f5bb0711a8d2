#pragma once

#include "game/core/models/tile.h"

#include <string>
#include <vector>

namespace zd {

class UnitOnBoard;

// Whether a single cell can be entered.
struct MoveValidation {
    bool isValid = false;

    static constexpr MoveValidation valid() { return MoveValidation{true}; }
    static constexpr MoveValidation invalid() { return MoveValidation{false}; }
};

// The statuses a move gives a unit and those it takes away; the caller applies them.
struct StatusUpdate {
    std::vector<std::string> statusesToAdd;
    std::vector<std::string> statusesToRemove;

    bool operator==(const StatusUpdate&) const = default;
};

// Valid when the tile lies on the board square of side boardSize, is not blocked and has no
// occupant (null for an empty cell). Water does not stop a move: the unit is waterlogged after
// it. Larger units have their whole footprint checked by the caller instead.
MoveValidation validateMoveToTile(int boardSize, const Tile& tile, const UnitOnBoard* occupant,
                                  const UnitOnBoard& unit);

// "waterlogged" after a move onto destinationTile: a water cell without a wood bridge (for a
// unit larger than 1 x 1, any such cell of its footprint there) waterlogs a unit that neither
// flies, hovers nor moves through water; every other landing dries it.
StatusUpdate getStatusUpdateAfterMove(const UnitOnBoard& unit, const Tile& destinationTile, const TileMap& tiles);

} // namespace zd
