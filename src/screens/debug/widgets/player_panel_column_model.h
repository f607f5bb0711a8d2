#pragma once

// What the player panel column shows, worked out without a widget: whose halves the two ends
// belong to, which foe and which ally are shown, what the viewer may use of each half, and which
// parts fit the column's height. The column widget lays these values out; the tests read them.

#include "game/core/models/game_enums.h"
#include "screens/debug/debug_gameplay_state.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace zd {

class GameState;

// The inputs of one build of the column.
struct PlayerPanelColumnInputs {
    // The viewed foe and ally the switchers and the controller keep.
    Player enemyView = Player::player2;
    Player allyView = Player::player1;
    bool isSpectator = false;
    SpectatorVisionMode visionMode = SpectatorVisionMode::showAll;
    Player humanPlayer = Player::player1;
    // The column's height.
    double height = 0;
};

struct PlayerPanelColumnModel {
    // Whose sight the viewer has: none for a spectator who sees everything.
    std::optional<Player> viewer;
    // A half is opposed when it belongs to the viewer's opponent: opponent colours, no gold,
    // read-only sockets.
    bool foeOpposed = false;
    bool allyOpposed = false;
    // The active sides not allied with side 1, and those allied with it (side 1 included), in
    // player order.
    std::vector<Player> foes;
    std::vector<Player> allies;
    Player shownFoe = Player::player2;
    Player shownAlly = Player::player1;
    bool showFlow = false;
    bool showSockets = false;
    // The share of each player card: 3 beside the socket blocks, else 1.
    int cardFlex = 1;
    // The gap between the two socket blocks.
    int spacerHeight = 1;

    bool hasFoe() const { return !foes.empty(); }
    bool showFoeSwitcher() const { return foes.size() >= 2; }
    bool showAllySwitcher() const { return allies.size() >= 2; }
    // The share the blank space takes in place of a missing foe half: 6, 5 or 1.
    int blankFlex() const { return (showFlow ? 1 : 0) + (showSockets ? 3 : 1) + (showSockets ? 2 : 0); }

    // The height rules.
    static constexpr double kFlowMinHeight = 250;
    static constexpr double kSocketsMinHeight = 200;
    static constexpr double kWideSpacerMinHeight = 400;

    static PlayerPanelColumnModel derive(const GameState& gameState, const PlayerPanelColumnInputs& inputs);

    // The switcher's arithmetic: the shown player's place in the list (-1 when absent), and the
    // player a step of -1 (left) or +1 (right) goes to. From an absent player the right arrow goes
    // to the first player and the left arrow to the last but one. None for an empty list.
    static int indexOf(const std::vector<Player>& players, Player shown);
    static std::optional<Player> stepFrom(const std::vector<Player>& players, Player shown, int step);
};

// The slot indices of the targets that belong to the owner, in their order.
std::vector<int64_t> slotsOwnedBy(const std::vector<ZerithSocketTarget>& targets, Player owner);

} // namespace zd
