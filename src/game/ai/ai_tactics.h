#pragma once

#include "game/core/models/game_enums.h"
#include "game/core/models/ordered_hash_map.h"
#include "game/core/models/position.h"

#include <optional>
#include <string>
#include <vector>

namespace zd {

class GameState;

// Positional questions the computer opponent asks of the board, shared with the summon rules.
class AITactics {
public:
    // The cells orthogonally next to the player's builders whose "passive" "builder" effect lists
    // the material under "materials", in the order the builders were placed: on the board square,
    // free of units, visible to the player and holding a tile. With a placement terrain the tile
    // type must be one of it and the tile must carry no wood bridge; without one the tile must
    // not be river, ocean or river ocean. Empty without a material.
    static OrderedHashSet<Position>
    getBuilderPlacementPositions(Player player, const GameState& state, const std::optional<std::string>& material,
                                 const std::optional<std::vector<std::string>>& placementTerrain = std::nullopt);
};

} // namespace zd
