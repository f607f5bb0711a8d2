#include "game/ai_controller.h"

#include "game/core/models/unit_on_board.h"

namespace zd {

// The battle turn: until its choices are written, the unit does nothing and the caller ends
// its battle action.
QCoro::Task<void> AIController::processBattleUnit(std::shared_ptr<UnitOnBoard> unit) {
    (void)unit;
    co_return;
}

} // namespace zd
