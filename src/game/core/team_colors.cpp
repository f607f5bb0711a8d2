#include "game/core/team_colors.h"

#include "game/core/models/ordered_hash_map.h"
#include "game/core/models/unit_on_board.h"
#include "game/game_state.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace zd {

namespace {

// Material Design colours at shade 500.
const std::array<QColor, 8> kAlliedPalette = {
    QColor(0x21, 0x96, 0xF3), // blue
    QColor(0x00, 0x96, 0x88), // teal
    QColor(0x00, 0xBC, 0xD4), // cyan
    QColor(0x4C, 0xAF, 0x50), // green
    QColor(0x03, 0xA9, 0xF4), // light blue
    QColor(0x3F, 0x51, 0xB5), // indigo
    QColor(0x8B, 0xC3, 0x4A), // light green
    QColor(0x60, 0x7D, 0x8B), // blue grey
};
const std::array<QColor, 8> kOpposingPalette = {
    QColor(0xF4, 0x43, 0x36), // red
    QColor(0xFF, 0x98, 0x00), // orange
    QColor(0xFF, 0x57, 0x22), // deep orange
    QColor(0xE9, 0x1E, 0x63), // pink
    QColor(0xFF, 0xC1, 0x07), // amber
    QColor(0x79, 0x55, 0x48), // brown
    QColor(0xFF, 0xEB, 0x3B), // yellow
    QColor(0x67, 0x3A, 0xB7), // deep purple
};
const QColor kGrey(0x9E, 0x9E, 0x9E);

// What assign reads: the own side and its team id, then each active side in order and its
// team id (none for a side without a state).
struct ColourInputs {
    Player own = Player::player1;
    std::optional<int64_t> ownTeam;
    std::vector<std::pair<Player, std::optional<int64_t>>> sides;

    bool operator==(const ColourInputs&) const = default;
};

struct Colours {
    OrderedHashMap<Player, QColor> assigned;
    OrderedHashMap<int64_t, QColor> teamColor;
    // The inputs of the last assign, when the colours are still the ones it made: the match
    // controller assigns on every change of the match, and the sides seldom change.
    std::optional<ColourInputs> madeFrom;
    ColourInputs inputs;
    // The side the cool colours start from.
    Player own = Player::player1;
};

Colours& colours() {
    static Colours instance;
    return instance;
}

} // namespace

void TeamColors::assign(const GameState& state, Player own) {
    Colours& c = colours();
    const std::vector<Player> players = state.activePlayers();
    const PlayerState* ownState = state.playerStateOrNull(own);
    const auto teamOf = [](const PlayerState* side) {
        return side != nullptr ? std::optional<int64_t>(side->teamId) : std::nullopt;
    };
    c.inputs.own = own;
    c.inputs.ownTeam = teamOf(ownState);
    c.inputs.sides.clear();
    for (Player player : players) {
        c.inputs.sides.emplace_back(player, teamOf(state.playerStateOrNull(player)));
    }
    if (c.madeFrom == c.inputs) {
        return;
    }
    c.madeFrom = c.inputs;
    c.assigned.clear();
    c.own = own;
    // activePlayers is already in side order, so both lists come out sorted.
    std::vector<Player> allied;
    std::vector<Player> opposing;
    for (Player player : players) {
        if (player == own) {
            allied.push_back(player);
            continue;
        }
        const PlayerState* playerState = state.playerStateOrNull(player);
        if (playerState != nullptr && ownState != nullptr && playerState->teamId == ownState->teamId) {
            allied.push_back(player);
        } else {
            opposing.push_back(player);
        }
    }
    for (std::size_t i = 0; i < allied.size(); ++i) {
        c.assigned.insert_or_assign(allied[i], kAlliedPalette[i % kAlliedPalette.size()]);
    }
    for (std::size_t i = 0; i < opposing.size(); ++i) {
        c.assigned.insert_or_assign(opposing[i], kOpposingPalette[i % kOpposingPalette.size()]);
    }

    c.teamColor.clear();
    for (Player player : players) {
        const PlayerState* playerState = state.playerStateOrNull(player);
        const QColor* colour = c.assigned.get(player);
        if (playerState != nullptr && colour != nullptr) {
            c.teamColor.insert(playerState->teamId, *colour);
        }
    }
}

QColor TeamColors::of(std::optional<Player> player) {
    if (!player) {
        return kGrey;
    }
    if (const QColor* colour = colours().assigned.get(*player)) {
        return *colour;
    }
    return *player == colours().own ? kAlliedPalette[0] : kOpposingPalette[0];
}

bool TeamColors::isOwnTeam(Player player) {
    const QColor colour = of(player);
    return std::find(kAlliedPalette.begin(), kAlliedPalette.end(), colour) != kAlliedPalette.end();
}

QColor TeamColors::ofUnit(const UnitOnBoard& unit) {
    if (unit.owner) {
        return of(unit.owner);
    }
    if (unit.detachedTeamId) {
        if (const QColor* colour = colours().teamColor.get(*unit.detachedTeamId)) {
            return *colour;
        }
    }
    return kGrey;
}

QColor TeamColors::grey() { return kGrey; }

void TeamColors::resetForTesting() {
    colours().madeFrom.reset();
    colours().assigned.clear();
    colours().teamColor.clear();
    colours().own = Player::player1;
}

} // namespace zd
