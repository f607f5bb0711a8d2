#pragma once

#include "game/core/models/game_enums.h"
#include "game/core/models/ordered_hash_map.h"
#include "game/core/models/position.h"
#include "game/core/models/tile.h"
#include "game/core/models/unit_on_board.h"
#include "game/core/systems/draw_vfx_info.h"
#include "models/card_model.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {

struct GameStartResult {
    // Starting Flow granted.
    int64_t flowBonus = 0;
    // Extra cards to draw.
    int64_t cardsToDraw = 0;
    std::vector<std::string> messages;
    std::vector<DrawVfxInfo> drawVfx;
};

struct TurnStartResult {
    int64_t cardsToDraw = 0;
    std::vector<std::string> messages;
    std::vector<DrawVfxInfo> drawVfx;
};

struct UnitTurnStartResult {
    int64_t flowGained = 0;
    // One entry per granting effect, in the order found; a unit with two such effects is
    // listed twice.
    std::vector<std::shared_ptr<UnitOnBoard>> units;
    std::vector<std::string> messages;
};

struct SummonBonusResult {
    int64_t amount = 0;
    // The castle card that granted the bonus (the last one found); absent when amount is 0.
    std::optional<std::string> sourceName;
    std::optional<std::string> message;

    // The shared result of no bonus.
    static const SummonBonusResult& none();
};

// Reads what castles, relics and units give when the game starts, when a turn starts and when a
// unit is summoned next to a castle. Changes nothing: the callers apply the results.
class GameStartSystem {
public:
    using UnitsByCell = CellMap<std::shared_ptr<UnitOnBoard>>;

    // The castle's "on_game_start" Flow and card draws.
    static GameStartResult processGameStartEffects(const UnitOnBoard& castle, const std::string& playerName);
    // The same over a relic card's effects.
    static GameStartResult processRelicGameStartEffects(const std::string& playerName, const CardModel& relic);
    // The castle's "on_turn_start" card draws whose turn condition holds.
    static TurnStartResult processTurnStartEffects(const UnitOnBoard& castle, int64_t turnNumber,
                                                   const std::string& playerName);
    // The "on_turn_start" "flow_gain" effects of the player's units. Each unit is counted once,
    // whatever its size; a terrain condition holds when any cell it covers is of a listed kind.
    static UnitTurnStartResult processUnitTurnStartEffects(const UnitsByCell& unitsByCell, Player player,
                                                           const std::string& playerName, const TileMap& tiles);
    // The "summon_bonus_hp" of the player's castles next to the cell, each castle counted once.
    static SummonBonusResult getSummonBonusHp(const UnitsByCell& unitsByCell, const Position& cell, Player player);

    // A "turn_interval" condition: from "min_turn" on, every "interval" turns. An interval below
    // 1 counts as 1; a parameter that is not a whole number takes its default of 1.
    static bool checkEffectCondition(const CardEffect& effect, int64_t turnNumber);

private:
    // An "on_tile_type" condition with a list of tile kinds (value names such as "stoneFloor").
    static bool _checkTileCondition(const CardEffect& effect, const Position& cell, const TileMap& tiles);
    static GameStartResult gameStartFrom(const CardModel& card, const std::string& playerName, bool relic);
};

} // namespace zd
