#include "game/chain/effect_resolver.h"

#include "game/game_state.h"

namespace zd {

// Damage, destruction and negation. Each action is not carried out yet: it fizzles, saying so, and changes nothing.

EffectResolutionResult EffectResolver::_resolveDealDamage(const ChainLink& link, GameState& /*state*/) {
    return _notAvailableYet(link);
}

EffectResolutionResult EffectResolver::_resolveDealDamageAllEnemies(const ChainLink& link, GameState& /*state*/) {
    return _notAvailableYet(link);
}

EffectResolutionResult EffectResolver::_resolveDamageAllVisibleEnemies(const ChainLink& link, GameState& /*state*/) {
    return _notAvailableYet(link);
}

EffectResolutionResult EffectResolver::_resolveDealDamageArea(const ChainLink& link, GameState& /*state*/) {
    return _notAvailableYet(link);
}

EffectResolutionResult EffectResolver::_resolveDamageKiller(const ChainLink& link, GameState& /*state*/) {
    return _notAvailableYet(link);
}

EffectResolutionResult EffectResolver::_resolveDestroyTarget(const ChainLink& link, GameState& /*state*/) {
    return _notAvailableYet(link);
}

EffectResolutionResult EffectResolver::_resolveDestroyIfCondition(const ChainLink& link, GameState& /*state*/) {
    return _notAvailableYet(link);
}

EffectResolutionResult EffectResolver::_resolveDestroySummonedUnit(const ChainLink& link, GameState& /*state*/) {
    return _notAvailableYet(link);
}

EffectResolutionResult EffectResolver::_resolveDestroyAllAttackingUnits(const ChainLink& link, GameState& /*state*/) {
    return _notAvailableYet(link);
}

EffectResolutionResult EffectResolver::_resolveDestroyZerithSocket(const ChainLink& link, GameState& /*state*/) {
    return _notAvailableYet(link);
}

EffectResolutionResult EffectResolver::_resolveReviveCorpse(const ChainLink& link, GameState& /*state*/) {
    return _notAvailableYet(link);
}

EffectResolutionResult EffectResolver::_resolveNegateAttack(const ChainLink& link, GameState& /*state*/) {
    return _notAvailableYet(link);
}

EffectResolutionResult EffectResolver::_resolveNegateEffect(const ChainLink& link, GameState& /*state*/) {
    return _notAvailableYet(link);
}

EffectResolutionResult EffectResolver::_resolveNegateSpell(const ChainLink& link, GameState& /*state*/) {
    return _notAvailableYet(link);
}

EffectResolutionResult EffectResolver::_resolveReduceDamage(const ChainLink& link, GameState& /*state*/) {
    return _notAvailableYet(link);
}

EffectResolutionResult EffectResolver::_resolveDealDamageToEnemiesNearby(const ChainLink& link, GameState& /*state*/) {
    return _notAvailableYet(link);
}

EffectResolutionResult EffectResolver::_resolveSpiritLightBurst(const ChainLink& link, GameState& /*state*/) {
    return _notAvailableYet(link);
}

EffectResolutionResult EffectResolver::_resolvePreventDamageToDefender(const ChainLink& link, GameState& /*state*/) {
    return _notAvailableYet(link);
}

} // namespace zd
