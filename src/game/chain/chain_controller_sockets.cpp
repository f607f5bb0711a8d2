#include "game/chain/chain_controller.h"

#include "game/socketed_card.h"

namespace zd {

// Trigger sockets do not answer match events yet: no socket is collected, a socket offers no
// effect of its own, and no socket link exists to settle after resolution.

ChainController::Effects ChainController::_collectSocketTriggers(const ContextMap& /*context*/, Player /*eventPlayer*/,
                                                                 const std::string& /*condition*/,
                                                                 std::optional<Player> /*affectedPlayer*/) {
    return {};
}

ActivatableEffectPtr ChainController::_createSocketActivatableEffect(const SocketedCard& /*socket*/,
                                                                     std::optional<ContextMap> /*contextData*/) {
    return nullptr;
}

void ChainController::_handleSocketTriggerResolution(const ChainLink& /*link*/) {}

} // namespace zd
