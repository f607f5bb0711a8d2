/*
 * Decides whether a cell lies in a side's deployment zone, testing the shared columns before that
 * side's rows.
 */
#include "game/core/board/board_queries.h"

namespace zd {

bool isInDeploymentZone(const Position& position, Player player) {
    if (position.col < 5 || position.col > 9) {
        return false;
    }
    if (player == Player::player2) {
        return position.row >= 0 && position.row <= 2;
    }
    return position.row >= 12;
}

} // namespace zd
