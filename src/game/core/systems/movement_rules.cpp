/*
 * Decides whether a tile can be moved onto and how landing there changes the waterlogged status.
 * Neither function alters the unit or the board; the status change is returned as lists for the
 * caller to apply.
 */
#include "game/core/systems/movement_rules.h"

#include "game/core/board/footprint.h"
#include "game/core/models/unit_on_board.h"
#include "game/core/systems/passive_ability_system.h"

namespace zd {

namespace {

const std::string kWaterlogged = "waterlogged";

// One wet cell under a larger unit is enough. Covered cells with no tile in the map count as dry.
bool landsInWater(const UnitOnBoard& unit, const Tile& destinationTile, const TileMap& tiles) {
    if (destinationTile.causesWaterlogged()) {
        return true;
    }
    if (unit.width <= 1 && unit.height <= 1) {
        return false;
    }
    for (const auto& cell :
         computeFootprint(destinationTile.position, static_cast<int>(unit.width), static_cast<int>(unit.height))) {
        const Tile* tile = tiles.get(cell);
        if (tile != nullptr && tile->causesWaterlogged()) {
            return true;
        }
    }
    return false;
}

} // namespace

MoveValidation validateMoveToTile(int boardSize, const Tile& tile, const UnitOnBoard* occupant,
                                  const UnitOnBoard& /*unit*/) {
    const Position& cell = tile.position;
    if (cell.row < 0 || cell.row >= boardSize || cell.col < 0 || cell.col >= boardSize) {
        return MoveValidation::invalid();
    }
    // Any occupant refuses the move, even if it is the moving unit itself.
    if (!tile.canBeEntered() || occupant != nullptr) {
        return MoveValidation::invalid();
    }
    return MoveValidation::valid();
}

StatusUpdate getStatusUpdateAfterMove(const UnitOnBoard& unit, const Tile& destinationTile, const TileMap& tiles) {
    StatusUpdate update;
    if (!landsInWater(unit, destinationTile, tiles)) {
        // Removal is requested without checking that the unit has the status.
        update.statusesToRemove.push_back(kWaterlogged);
        return update;
    }
    // These abilities clear an existing waterlogged status over water, besides preventing a new
    // one.
    if (PassiveAbilitySystem::hasFlying(unit) || PassiveAbilitySystem::hasHover(unit) || unit.hasWaterMovement()) {
        update.statusesToRemove.push_back(kWaterlogged);
    } else {
        update.statusesToAdd.push_back(kWaterlogged);
    }
    return update;
}

} // namespace zd
