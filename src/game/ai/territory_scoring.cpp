/*
 * Rates moves by how they carry a unit between five bands of rows, seen from one side. The row
 * gives the band, the band its worth, and the difference in worth the bonus; nothing is stored
 * between calls.
 */
#include "game/ai/territory_scoring.h"

namespace zd {

std::string_view toString(BoardZone zone) {
    switch (zone) {
    case BoardZone::ownBase:
        return "ownBase";
    case BoardZone::ownTerritory:
        return "ownTerritory";
    case BoardZone::contested:
        return "contested";
    case BoardZone::enemyTerritory:
        return "enemyTerritory";
    case BoardZone::enemyBase:
        return "enemyBase";
    }
    return "ownBase";
}

// Each test relies on the ones before it having failed. Row 10 is ownTerritory for player1 and
// enemyTerritory for player2. Rows off the board fall into the end bands and are not rejected.
BoardZone TerritoryScoring::zoneOf(int row, Player player) {
    // Rows counted from the side's own edge: player1's edge is the high rows.
    if (player == Player::player1) {
        if (row >= 12) {
            return BoardZone::ownBase;
        }
        if (row >= 9) {
            return BoardZone::ownTerritory;
        }
        if (row >= 6) {
            return BoardZone::contested;
        }
        if (row >= 3) {
            return BoardZone::enemyTerritory;
        }
        return BoardZone::enemyBase;
    }
    if (row <= 2) {
        return BoardZone::ownBase;
    }
    if (row <= 5) {
        return BoardZone::ownTerritory;
    }
    if (row <= 8) {
        return BoardZone::contested;
    }
    if (row <= 11) {
        return BoardZone::enemyTerritory;
    }
    return BoardZone::enemyBase;
}

double TerritoryScoring::zoneValue(BoardZone zone) {
    switch (zone) {
    case BoardZone::ownBase:
        return 0.5;
    case BoardZone::ownTerritory:
        return 1.0;
    case BoardZone::contested:
        return 2.0;
    case BoardZone::enemyTerritory:
        return 1.5;
    case BoardZone::enemyBase:
        return 2.5;
    }
    return 0.0;
}

double TerritoryScoring::movementTerritoryBonus(const Position& from, const Position& to, Player player, int64_t turn,
                                                double weight) {
    const BoardZone before = zoneOf(from.row, player);
    const BoardZone after = zoneOf(to.row, player);
    if (before == after) {
        return 0.0;
    }
    const double urgency = turn <= 4 ? 2.0 : turn <= 8 ? 1.5 : 1.0;
    // The result is negative when the new band is worth less, and urgency enlarges losses too:
    // from contested to ownTerritory on turn 3 with weight 1 gives (1 - 2) x 10 x 2 = -20.
    return (zoneValue(after) - zoneValue(before)) * 10.0 * weight * urgency;
}

} // namespace zd
