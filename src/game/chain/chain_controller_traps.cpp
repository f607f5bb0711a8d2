#include "game/chain/chain_controller.h"

namespace zd {

// Traps on cells do not answer match events yet: none is collected for a summon, a death or an
// attack, and no trap link exists to settle after resolution.

ChainController::Effects ChainController::_collectTrapTriggersAtPosition(const Position& /*position*/,
                                                                         TrapTriggerType /*triggerType*/,
                                                                         std::optional<Player> /*triggeringPlayer*/,
                                                                         const UnitPtr& /*triggeringUnit*/) {
    return {};
}

ChainController::Effects ChainController::_collectAttackTrapTriggers(const UnitPtr& /*attacker*/,
                                                                     const UnitPtr& /*defender*/) {
    return {};
}

void ChainController::_handleTrapTriggerResolution(const ChainLink& /*link*/) {}

} // namespace zd
