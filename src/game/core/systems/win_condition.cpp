/*
 * Judges from the champions and castles of all sides whether the match is over. One pass over the
 * players collects the teams in play, the teams still standing and the first defeat; the sizes of
 * the two sets then give the outcome.
 */
#include "game/core/systems/win_condition.h"

#include "game/core/models/player_state.h"
#include "game/core/models/unit_on_board.h"

#include <set>
#include <utility>

namespace zd {

GameOverResult GameOverResult::victory(Player winner, std::string reason) {
    return GameOverResult{true, winner, std::move(reason)};
}

GameOverResult GameOverResult::draw() {
    return GameOverResult{true, std::nullopt, "All remaining sides were defeated simultaneously!"};
}

namespace {

// A champion taken off the board has fallen whatever its hit points say.
bool championFallen(const PlayerState& side) {
    // A side without a champion unit has not fallen by this test and can lose only through its
    // castle.
    return side.championUnit && (side.championUnit->currentHp <= 0 || side.championUnit->hasLeftBoard);
}

} // namespace

bool sideDefeated(const PlayerState& side) { return championFallen(side) || side.castleDestroyed(); }

GameOverResult checkGameOverForPlayers(const std::vector<const PlayerState*>& players) {
    std::optional<std::string> firstDefeat;
    std::vector<const PlayerState*> standing;
    std::set<int64_t> teamsInPlay;
    std::set<int64_t> teamsStanding;

    for (const PlayerState* state : players) {
        if (state == nullptr) {
            continue;
        }
        // The team is noted before its defeat is judged. Otherwise, with one of two teams beaten,
        // only one would count as in play and the match would never end.
        teamsInPlay.insert(state->teamId);
        std::optional<std::string> defeat;
        if (championFallen(*state)) {
            defeat = state->name + "'s Champion was defeated!";
        } else if (state->castleDestroyed()) {
            defeat = state->name + "'s Castle was destroyed!";
        }
        if (defeat) {
            if (!firstDefeat) {
                firstDefeat = std::move(defeat);
            }
        } else {
            standing.push_back(state);
            teamsStanding.insert(state->teamId);
        }
    }

    if (teamsInPlay.size() <= 1) {
        return GameOverResult::notOver();
    }
    if (teamsStanding.size() == 1) {
        // The winner is the first standing side in list order, so a winning team whose first
        // member fell is represented by the next one.
        const PlayerState* winner = standing.front();
        return GameOverResult::victory(winner->player,
                                       firstDefeat.value_or(winner->name + " is the last side standing!"));
    }
    if (teamsStanding.empty()) {
        return GameOverResult::draw();
    }
    return GameOverResult::notOver();
}

} // namespace zd
