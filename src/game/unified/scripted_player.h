#pragma once

#include <QCoroTask>

#include <memory>

namespace zd {

class UnitOnBoard;

// A side played by a battle scenario's script instead of the computer opponent. The match
// controller hands it the side's main phase and its units' battle turns.
class ScriptedPlayer {
public:
    virtual ~ScriptedPlayer() = default;

    virtual QCoro::Task<void> processMainPhase() = 0;
    // True when the script acted for the unit (the controller then ends its turn); false when it
    // left the unit's turn as it is.
    virtual QCoro::Task<bool> processBattleUnit(std::shared_ptr<UnitOnBoard> unit) = 0;
    // Its match is closed: nothing of the script runs afterwards, not even a step it is waiting
    // to take.
    virtual void stop() {}
};

} // namespace zd
