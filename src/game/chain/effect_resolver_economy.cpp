#include "game/chain/effect_resolver.h"

#include "game/game_state.h"

namespace zd {

// Healing, gold, Flow, immobilizing and trap disarming. Each action is not carried out yet: it fizzles, saying so, and
// changes nothing.

EffectResolutionResult EffectResolver::_resolveHealAdjacent(const ChainLink& link, GameState& /*state*/) {
    return _notAvailableYet(link);
}

EffectResolutionResult EffectResolver::_resolveHealSelfAndAdjacent(const ChainLink& link, GameState& /*state*/) {
    return _notAvailableYet(link);
}

EffectResolutionResult EffectResolver::_resolveHealTarget(const ChainLink& link, GameState& /*state*/) {
    return _notAvailableYet(link);
}

EffectResolutionResult EffectResolver::_resolveHealAllAllies(const ChainLink& link, GameState& /*state*/) {
    return _notAvailableYet(link);
}

EffectResolutionResult EffectResolver::_resolveHealLowestAlly(const ChainLink& link, GameState& /*state*/) {
    return _notAvailableYet(link);
}

EffectResolutionResult EffectResolver::_resolveHealEquippedUnit(const ChainLink& link, GameState& /*state*/) {
    return _notAvailableYet(link);
}

EffectResolutionResult EffectResolver::_resolveRefundFlow(const ChainLink& link, GameState& /*state*/) {
    return _notAvailableYet(link);
}

EffectResolutionResult EffectResolver::_resolveGainGold(const ChainLink& link, GameState& /*state*/) {
    return _notAvailableYet(link);
}

EffectResolutionResult EffectResolver::_resolveDrainGold(const ChainLink& link, GameState& /*state*/) {
    return _notAvailableYet(link);
}

EffectResolutionResult EffectResolver::_resolveStealGold(const ChainLink& link, GameState& /*state*/) {
    return _notAvailableYet(link);
}

EffectResolutionResult EffectResolver::_resolveDisarmTrap(const ChainLink& link, GameState& /*state*/) {
    return _notAvailableYet(link);
}

EffectResolutionResult EffectResolver::_resolveImmobilize(const ChainLink& link, GameState& /*state*/) {
    return _notAvailableYet(link);
}

} // namespace zd
