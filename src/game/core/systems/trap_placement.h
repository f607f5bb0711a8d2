#pragma once

#include "game/core/board/board_queries.h"
#include "game/core/models/game_enums.h"
#include "game/core/models/position.h"
#include "game/core/models/tile.h"

#include <optional>
#include <string>
#include <vector>

namespace zd {

// Whether a trap may be set on a cell; the message is the refusal shown to the player.
struct TrapPlacementResult {
    bool isValid = true;
    std::optional<std::string> message;

    static TrapPlacementResult valid() { return {true, std::nullopt}; }
    static TrapPlacementResult blockedTile() { return {false, "Cannot place trap on blocked tile"}; }
    static TrapPlacementResult enemyOccupied() { return {false, "Cannot place trap on tile occupied by enemy unit"}; }
    static TrapPlacementResult ownTrapPresent() { return {false, "You already have a trap on this tile"}; }
    static TrapPlacementResult wrongPhase() { return {false, "Can only place traps during main phase"}; }
    static TrapPlacementResult tileTypeNotAllowed() { return {false, "This trap cannot be placed on this tile type"}; }

    friend bool operator==(const TrapPlacementResult&, const TrapPlacementResult&) = default;
};

// Checks in this order and answers with the first that fails: the tile is not blocked; the
// cell is empty, neutral or held by player's own unit (occupantOwner); player has no trap on
// the tile yet (another side's trap does not matter); the phase is the main phase.
TrapPlacementResult validateTrapPlacement(GamePhase phase, std::optional<Player> occupantOwner, Player player,
                                          const Tile& tile);

// No list means no restriction; otherwise the tile's type must be listed (an empty list
// rejects every tile).
TrapPlacementResult validateTileTypeRestriction(const std::optional<std::vector<TileType>>& allowedTileTypes,
                                                TileType tileType);

// The cells of tiles, in the map's order, where player may set a trap with these allowed tile
// types now. unitsByCell maps a cell to the unit covering it (held by value or by pointer).
template <typename UnitsByCell>
std::vector<Position> getValidTrapPositions(const std::optional<std::vector<TileType>>& allowedTileTypes,
                                            const UnitsByCell& unitsByCell, GamePhase phase, Player player,
                                            const TileMap& tiles) {
    std::vector<Position> positions;
    for (const auto& [position, tile] : tiles) {
        std::optional<Player> occupantOwner;
        if (auto it = unitsByCell.find(position); it != unitsByCell.end()) {
            occupantOwner = unitOwner(it->second);
        }
        if (validateTrapPlacement(phase, occupantOwner, player, tile).isValid &&
            validateTileTypeRestriction(allowedTileTypes, tile.type).isValid) {
            positions.push_back(position);
        }
    }
    return positions;
}

} // namespace zd
