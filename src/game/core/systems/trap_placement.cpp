/*
 * Decides whether a player may set a trap on a tile, in two independent checks: one for the tile,
 * its occupant and the phase, one for the card's allowed tile types. A placement is legal only
 * when both pass.
 */
#include "game/core/systems/trap_placement.h"

#include <algorithm>

namespace zd {

TrapPlacementResult validateTrapPlacement(GamePhase phase, std::optional<Player> occupantOwner, Player player,
                                          const Tile& tile) {
    if (tile.type == TileType::blocked) {
        return TrapPlacementResult::blockedTile();
    }
    if (occupantOwner && *occupantOwner != player) {
        return TrapPlacementResult::enemyOccupied();
    }
    if (tile.getTrapForPlayer(player)) {
        return TrapPlacementResult::ownTrapPresent();
    }
    // The phase comes last, so outside the main phase a blocked tile is still refused as blocked.
    if (phase != GamePhase::mainPhase) {
        return TrapPlacementResult::wrongPhase();
    }
    return TrapPlacementResult::valid();
}

TrapPlacementResult validateTileTypeRestriction(const std::optional<std::vector<TileType>>& allowedTileTypes,
                                                TileType tileType) {
    if (!allowedTileTypes) {
        return TrapPlacementResult::valid();
    }
    if (std::find(allowedTileTypes->begin(), allowedTileTypes->end(), tileType) != allowedTileTypes->end()) {
        return TrapPlacementResult::valid();
    }
    return TrapPlacementResult::tileTypeNotAllowed();
}

} // namespace zd
