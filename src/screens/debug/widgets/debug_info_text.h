#pragma once

// The texts of the developer block in the action panel: the hand and deck count of both sides
// and the description of what the pointer rests on. Pure functions of the match's selection
// state, so they are worked out and tested without a widget.

#include "game/core/models/game_enums.h"
#include "game/core/models/position.h"
#include "models/card_model.h"

#include <optional>
#include <string>

namespace zd {

class DebugGameplayState;
class GameState;

// "You: 5h 34d | AI: 6h 33d": player 1 first; a side is "You" when the local person plays it,
// so in a watched match both read "AI".
std::string buildPlayerStatsText(const DebugGameplayState& state);

// The hovered hand card's text, else the hovered cell's text with the unit that covers it, else
// "Hover over a tile or card". The cell shows only what the viewer may know: the traps of the
// viewer's side and its allies and revealed traps, and a unit only when the viewer sees it
// (everything for a spectator who sees both sides).
std::string buildDebugInfo(const DebugGameplayState& state);

// The parts of the description.
std::string debugCardText(const CardModel& card);
std::string debugTileText(const GameState& game, const Position& position, std::optional<Player> viewer);

} // namespace zd
