#include "game/chain/effect_resolver.h"

#include "game/game_state.h"

namespace zd {

// Buffs, debuffs, shields and cleansing. Each action is not carried out yet: it fizzles, saying so, and changes
// nothing.

EffectResolutionResult EffectResolver::_resolveDebuffTarget(const ChainLink& link, GameState& /*state*/) {
    return _notAvailableYet(link);
}

EffectResolutionResult EffectResolver::_resolveApplyShield(const ChainLink& link, GameState& /*state*/) {
    return _notAvailableYet(link);
}

EffectResolutionResult EffectResolver::_resolveApplyBuff(const ChainLink& link, GameState& /*state*/) {
    return _notAvailableYet(link);
}

EffectResolutionResult EffectResolver::_resolveApplyDebuff(const ChainLink& link, GameState& /*state*/) {
    return _notAvailableYet(link);
}

EffectResolutionResult EffectResolver::_resolveCleanseDebuffs(const ChainLink& link, GameState& /*state*/) {
    return _notAvailableYet(link);
}

EffectResolutionResult EffectResolver::_resolveDispelBuffs(const ChainLink& link, GameState& /*state*/) {
    return _notAvailableYet(link);
}

EffectResolutionResult EffectResolver::_resolveGrantDamageImmunity(const ChainLink& link, GameState& /*state*/) {
    return _notAvailableYet(link);
}

} // namespace zd
