#pragma once

// The board as one side sees it: five bands of rows from its own base to the enemy's, and the
// worth of moving a unit from one band into another. The bands are fixed rows of the standard
// 15-row board, whatever the size of the board being played.

#include "game/core/models/game_enums.h"
#include "game/core/models/position.h"

#include <cstdint>
#include <string_view>

namespace zd {

// From the side's own edge to the enemy's, in this order.
enum class BoardZone { ownBase, ownTerritory, contested, enemyTerritory, enemyBase };
std::string_view toString(BoardZone zone);

class TerritoryScoring {
public:
    // player1 keeps its base at rows 12 and above, player2 (and any other side) at rows 2 and
    // below; rows 3 to 5 and 9 to 11 are the two territories, 6 to 8 the contested middle.
    static BoardZone zoneOf(int row, Player player);
    // ownBase 0.5, ownTerritory 1, contested 2, enemyTerritory 1.5, enemyBase 2.5: the middle is
    // worth more than the enemy's own territory.
    static double zoneValue(BoardZone zone);
    // 0 within one zone; else the gain in zone value x 10 x weight, doubled up to turn 4 and
    // half as much again up to turn 8.
    static double movementTerritoryBonus(const Position& from, const Position& to, Player player, int64_t turn,
                                         double weight);
};

} // namespace zd
