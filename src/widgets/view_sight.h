#pragma once

#include "game/core/models/position.h"

#include <functional>
#include <string>

namespace zd {

// Asked by the board's effect, number and notice layers as each thing starts: whether the view
// player may see something shown at the cell, about the unit of that id when one is given. The
// board answers it from the game state (GameState::isCellEventSeenBy), so what a side cannot
// make out is never drawn. An empty test shows everything (no view player).
using ViewSightTest = std::function<bool(const Position& cell, const std::string* unitId)>;

inline bool viewSees(const ViewSightTest& test, const Position& cell, const std::string* unitId = nullptr) {
    return !test || test(cell, unitId);
}

} // namespace zd
