#pragma once

#include "game/core/models/game_enums.h"

#include <optional>
#include <string>
#include <vector>

namespace zd {

class PlayerState;

// Whether a match has ended, who won and why.
struct GameOverResult {
    bool isGameOver = false;
    // None for a draw and while the match goes on.
    std::optional<Player> winner;
    // The sentence to show; none while the match goes on.
    std::optional<std::string> reason;

    static GameOverResult victory(Player winner, std::string reason);
    // Every side still in the match fell at once.
    static GameOverResult draw();
    // The match goes on.
    static GameOverResult notOver() { return GameOverResult{}; }

    bool operator==(const GameOverResult&) const = default;
};

// A side is out when its champion has fallen (hp 0 or less, or taken off the board) or its
// castle is destroyed; the
// match ends when one team is left standing (it wins) or none (a draw). A match whose sides
// all share one team never ends by this rule. The reason names the first fallen side in list
// order, its champion before its castle. Null entries are skipped.
GameOverResult checkGameOverForPlayers(const std::vector<const PlayerState*>& players);

// Whether the side is out by that rule: its champion fallen or its castle destroyed.
bool sideDefeated(const PlayerState& side);

} // namespace zd
