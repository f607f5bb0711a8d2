#pragma once

// The deck a computer personality plays when its side brings none of its own: the computer deck
// of the catalogue (assets/ai_decks/opponents) that bears the personality's id and names it. The
// gentlest opponents play loose decks and the hardest ones strong, coherent ones, so that an
// opponent's stars hold whatever cards a random deck would have dealt it. A personality without a
// deck of its own plays a random deck.

#include "game/story/ai_deck.h"
#include "game/unified/game_mode_config.h"
#include "models/card_model.h"

#include <optional>
#include <string>
#include <vector>

namespace zd {

// The catalogue's deck of the personality's id when that deck names the personality: its
// champion, castle, relic and cards (each entry its count of times) from the pool, the first card
// of an id there; an id the pool lacks is left out. None without such a deck, or when the pool
// lacks the deck's champion or every one of its cards.
std::optional<SideCardSelection> personalityDeck(const std::string& personalityId,
                                                 const InsertionOrderedMap<AiDeck>& catalog,
                                                 const std::vector<CardModelPtr>& pool);

// The configuration with the deck of its personality given to every computer-played side that
// brings no champion and no deck of its own, where the catalogue has one. A networked
// configuration is returned unchanged.
GameModeConfig withPersonalityDecks(GameModeConfig config, const InsertionOrderedMap<AiDeck>& catalog,
                                    const std::vector<CardModelPtr>& pool);

} // namespace zd
