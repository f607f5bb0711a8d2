#pragma once

#include "game/core/models/game_enums.h"

#include <QColor>

#include <optional>

namespace zd {

class GameState;
class UnitOnBoard;

// The colours the match screen gives every side and unit: sides allied with player1 get cool
// colours, the others warm ones, and each team id the colour of its first member. One match
// at a time: the colours are process-wide and change only through assign.
class TeamColors {
public:
    // Rebuilds every colour from the game state's active sides and their team ids. The own side
    // (the person's on this host; player1 when no person plays) and the sides of its team take
    // the cool colours, so the person is blue on every host.
    static void assign(const GameState& state, Player own = Player::player1);
    // Grey for no side; a side without an assigned colour is blue when it is player1, else red.
    static QColor of(std::optional<Player> player);
    // The side takes the cool colours: it is the own side or of its team. What a side's colour
    // does not carry (the socket block's slot palette) follows this.
    static bool isOwnTeam(Player player);
    // The owner's colour; for an ownerless unit the colour of the team id it kept when its side
    // left, else grey.
    static QColor ofUnit(const UnitOnBoard& unit);
    // The colour of no side.
    static QColor grey();

    // Forgets every colour, as before the first assign (tests).
    static void resetForTesting();
};

} // namespace zd
