#pragma once

#include "game/ai/ai_personality.h"
#include "game/core/models/game_enums.h"
#include "game/core/models/ordered_hash_map.h"
#include "game/core/models/position.h"

#include <optional>
#include <string>
#include <vector>

namespace zd {

class GameState;
struct CardModel;

// Positional questions the computer opponent asks of the board, shared with the summon rules.
class AITactics {
public:
    // How a computer unit that has neither attacked nor used its ability moves. Without an
    // adaptive stance, the personality's preferred one. Otherwise defensive while the weaker of
    // the own champion and castle (current hit points over the card's) is below the structure
    // threshold, else aggressive while the weaker of the enemy champion and castle, as seen now
    // or last seen, is below 0.3, else advancing. Anything unknown counts as full health. A null
    // personality stands for the built-in default.
    static StrategicStance evaluateStrategicStance(Player player, const AIPersonality* personality,
                                                   const GameState& state);

    // A support card that only looks after allies: it prefers an allied unit or champion and
    // none of the enemy kinds. Such units spend their battle turn on their ability, never attacking.
    static bool isAllyFocusedSupport(const CardModel& card);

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
