/*
 * Works out the column's state from the game state and one set of inputs, with no widget involved.
 * derive() settles the viewer first, then sorts the active players into foes and allies, picks the
 * shown pair from those lists, and last tests the height. The list helpers serve the switchers and
 * keep no state, so the caller stores the player that stepFrom() returns.
 */
#include "screens/debug/widgets/player_panel_column_model.h"

#include "game/game_state.h"

#include <algorithm>

namespace zd {

namespace {

bool contains(const std::vector<Player>& players, Player player) {
    return std::find(players.begin(), players.end(), player) != players.end();
}

} // namespace

PlayerPanelColumnModel PlayerPanelColumnModel::derive(const GameState& gameState,
                                                      const PlayerPanelColumnInputs& inputs) {
    PlayerPanelColumnModel model;

    if (inputs.isSpectator) {
        switch (inputs.visionMode) {
        case SpectatorVisionMode::player1Vision:
            model.viewer = Player::player1;
            break;
        case SpectatorVisionMode::player2Vision:
            model.viewer = Player::player2;
            break;
        case SpectatorVisionMode::showAll:
            model.viewer = std::nullopt;
            break;
        }
        // An empty viewer equals no player, so with showAll neither half is opposed.
        model.foeOpposed = model.viewer == Player::player1;
        model.allyOpposed = model.viewer == Player::player2;
    } else {
        model.viewer = inputs.humanPlayer;
        model.foeOpposed = inputs.humanPlayer == Player::player1;
        model.allyOpposed = inputs.humanPlayer != Player::player1;
    }

    for (Player player : gameState.activePlayers()) {
        (gameState.areAllied(player, Player::player1) ? model.allies : model.foes).push_back(player);
    }
    // A kept view that is no longer in the list gives way to the first foe. With no foes player2
    // is a placeholder, so indexOf() on the list then gives -1.
    model.shownFoe = contains(model.foes, inputs.enemyView) ? inputs.enemyView
                     : model.foes.empty()                   ? Player::player2
                                                            : model.foes.front();
    model.shownAlly = contains(model.allies, inputs.allyView) ? inputs.allyView : Player::player1;

    // At height 220 the sockets show but the flow does not, and cardFlex is 3.
    model.showFlow = inputs.height >= kFlowMinHeight;
    model.showSockets = inputs.height >= kSocketsMinHeight;
    model.cardFlex = model.showSockets ? 3 : 1;
    model.spacerHeight = inputs.height >= kWideSpacerMinHeight ? 4 : 1;
    return model;
}

int PlayerPanelColumnModel::indexOf(const std::vector<Player>& players, Player shown) {
    const auto it = std::find(players.begin(), players.end(), shown);
    return it == players.end() ? -1 : static_cast<int>(it - players.begin());
}

std::optional<Player> PlayerPanelColumnModel::stepFrom(const std::vector<Player>& players, Player shown, int step) {
    const int n = static_cast<int>(players.size());
    if (n == 0) {
        return std::nullopt;
    }
    // With three players, a left step from index 0 gives (0 + 3 - 1) % 3 = 2, the last player.
    const int i = indexOf(players, shown);
    // i + n keeps the sum positive for the left step; from -1 that lands on the last but one.
    const int next = (((i + n + step) % n) + n) % n;
    return players[static_cast<std::size_t>(next)];
}

std::vector<int64_t> slotsOwnedBy(const std::vector<ZerithSocketTarget>& targets, Player owner) {
    std::vector<int64_t> owned;
    for (const ZerithSocketTarget& target : targets) {
        if (target.owner == owner) {
            owned.push_back(target.slotIndex);
        }
    }
    return owned;
}

} // namespace zd
