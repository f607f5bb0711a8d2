#include "game/chain/effect_resolver.h"

#include "game/game_state.h"

namespace zd {

// Deck and hand. Each action is not carried out yet: it fizzles, saying so, and changes nothing.

EffectResolutionResult EffectResolver::_resolveDrawCards(const ChainLink& link, GameState& /*state*/) {
    return _notAvailableYet(link);
}

EffectResolutionResult EffectResolver::_resolveSacrificeHpDraw(const ChainLink& link, GameState& /*state*/) {
    return _notAvailableYet(link);
}

EffectResolutionResult EffectResolver::_resolveDiscardCards(const ChainLink& link, GameState& /*state*/) {
    return _notAvailableYet(link);
}

EffectResolutionResult EffectResolver::_resolveForceDiscardOneCard(const ChainLink& link, GameState& /*state*/) {
    return _notAvailableYet(link);
}

EffectResolutionResult EffectResolver::_resolveShuffleDeck(const ChainLink& link, GameState& /*state*/) {
    return _notAvailableYet(link);
}

EffectResolutionResult EffectResolver::_resolveSearchDeck(const ChainLink& link, GameState& /*state*/) {
    return _notAvailableYet(link);
}

EffectResolutionResult EffectResolver::_resolveAddToTopOfDeck(const ChainLink& link, GameState& /*state*/) {
    return _notAvailableYet(link);
}

EffectResolutionResult EffectResolver::_resolveAddToBottomOfDeck(const ChainLink& link, GameState& /*state*/) {
    return _notAvailableYet(link);
}

} // namespace zd
