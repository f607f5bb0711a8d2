#include "game/chain/effect_resolver.h"

#include "game/game_state.h"

namespace zd {

// Stat and area buffs. Each action is not carried out yet: it fizzles, saying so, and changes nothing.

EffectResolutionResult EffectResolver::_resolveBuffStats(const ChainLink& link, GameState& /*state*/) {
    return _notAvailableYet(link);
}

EffectResolutionResult EffectResolver::_resolveBuffTarget(const ChainLink& link, GameState& /*state*/) {
    return _notAvailableYet(link);
}

EffectResolutionResult EffectResolver::_resolveBuffAdjacent(const ChainLink& link, GameState& /*state*/) {
    return _notAvailableYet(link);
}

EffectResolutionResult EffectResolver::_resolveBuffStartingChampionHp(const ChainLink& link, GameState& /*state*/) {
    return _notAvailableYet(link);
}

EffectResolutionResult EffectResolver::_resolveRally(const ChainLink& link, GameState& /*state*/) {
    return _notAvailableYet(link);
}

} // namespace zd
