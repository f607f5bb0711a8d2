/*
 * Judges a finished duel from the hit points left on both sides and turns the verdict into a line
 * of text.
 */
#include "screens/debug/duel_outcome.h"

#include "game/core/models/player_state.h"
#include "game/core/models/unit_on_board.h"

#include <algorithm>

namespace zd {

namespace {

std::string numberOrNull(const std::optional<int64_t>& value) { return value ? std::to_string(*value) : "null"; }

bool hasFallen(const PlayerState& side) {
    // A missing unit does not count as fallen, so a side with neither champion nor castle has not
    // lost.
    const bool championDown = side.championUnit && side.championUnit->currentHp < 1;
    const bool castleDown = side.castleUnit && side.castleUnit->currentHp < 1;
    return championDown || castleDown;
}

} // namespace

std::string DuelOutcome::toString() const {
    return std::string("DuelOutcome(victory: ") + (victory ? "true" : "false") +
           ", championHp: " + numberOrNull(championHp) + ", championMana: " + numberOrNull(championMana) + ")";
}

DuelOutcome DuelOutcome::of(const PlayerState& player, const PlayerState& opponent) {
    DuelOutcome outcome;
    outcome.victory = hasFallen(opponent) && !hasFallen(player);
    if (const auto& champion = player.championUnit) {
        // A champion left at -3 is reported as 0. The explicit int64_t gives both arguments of
        // std::max one type.
        outcome.championHp = std::max<int64_t>(0, champion->currentHp);
        outcome.championMana = champion->currentMana;
    }
    return outcome;
}

} // namespace zd
