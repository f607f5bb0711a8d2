#pragma once

#include "game/core/systems/rule_hooks.h"

namespace zd {

class GameState;
class UnitOnBoard;

// The cell test an attack gives the combat triggers for a push of the defender: the defender
// may stand with its anchor on a cell when every cell its footprint would then cover lies on
// the board square, has a tile that can be entered, and holds no other unit. Both the state and
// the defender are borrowed and must outlive the predicate; it changes nothing.
PushPlacementPredicate pushPlacementPredicate(const GameState& state, const UnitOnBoard& defender);

} // namespace zd
