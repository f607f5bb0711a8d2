#pragma once

// Whether a story game event satisfies a battle beat's trigger.

#include "game/core/models/game_enums.h"

#include <optional>
#include <string_view>

namespace zd {

struct StoryGameEvent;
struct StoryTrigger;

class TriggerMatcher {
public:
    // The trigger's tests in a fixed order (type, turn, player, phase, unit, card, threshold,
    // cycle, killer, item); the first that fails answers false.
    static bool matches(const StoryTrigger& trigger, const StoryGameEvent& event);
    // "player" is player1, "opponent" player2, "any" anyone or no one; any other text no one.
    static bool matchesPlayer(std::string_view player, std::optional<Player> eventPlayer);
};

} // namespace zd
