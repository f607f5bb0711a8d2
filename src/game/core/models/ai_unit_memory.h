#pragma once

#include "game/core/models/position.h"
#include "game/core/models/unit_on_board.h"

#include <memory>

namespace zd {

// One enemy or ownerless unit as the computer opponent knows it: the live unit while it is in
// sight, else the snapshot taken when it was last seen, with a confidence that fades with the
// age of that sighting.
struct AIUnitMemory {
    std::shared_ptr<UnitOnBoard> unit;
    bool isVisible = false;
    // The current cell when visible, else the last known one.
    Position position;
    // 1.0 when visible.
    double confidence = 0.0;
};

// The same as AIUnitMemory without a hold on the unit, for a caller that reads the list at once:
// the unit (live or snapshot) stays owned by the game state, so the entry is good only while the
// state is not changed.
struct AIUnitSighting {
    const UnitOnBoard* unit = nullptr;
    bool isVisible = false;
    Position position;
    double confidence = 0.0;
};

} // namespace zd
