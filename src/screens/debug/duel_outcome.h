#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zd {

class PlayerState;

// The result of a duel fought on the world map: whether the player's side won, and what the
// player's champion has left (the world keeps it as the player's vitals). Both values are
// absent when the player's side has no champion unit.
struct DuelOutcome {
    bool victory = false;
    // Never below 0.
    std::optional<int64_t> championHp;
    std::optional<int64_t> championMana;

    // "DuelOutcome(victory: true, championHp: 7, championMana: 3)", "null" for an absent value.
    std::string toString() const;

    bool operator==(const DuelOutcome&) const = default;

    // The outcome of a finished match as the player sees it. A side has fallen when its
    // champion or its castle stands with less than 1 hit point; the player wins only when the
    // opponent has fallen and the player has not.
    static DuelOutcome of(const PlayerState& player, const PlayerState& opponent);
};

} // namespace zd
