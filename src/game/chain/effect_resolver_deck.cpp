/*
 * Carries out the chain effects that move cards between a player's deck, hand and scrap pile, and
 * reports each as an EffectResolutionResult. The card-moving effects read their parameters from
 * the link's effect value, let chooseMatching pick positions, lift the cards out with takeOut and
 * put them back with putOnTop or putAtBottom. Choosing and checking finish before a zone changes,
 * so the positions stay valid and an effect that fizzles has moved nothing. Finding no match is a
 * fizzle when adding to the deck but a success when searching it. Draws, discards and the HP
 * sacrifice stop early when cards or hit points run out, and report what really happened.
 */
#include "game/chain/effect_resolver.h"

#include "game/core/models/unit_on_board.h"
#include "game/core/systems/effect_values.h"
#include "game/game_state.h"
#include "game/hitsplat/hitsplat_controller.h"
#include "platform/number_format.h"
#include "utils/text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace zd {

// Deck and hand. Cards move between the link player's deck (its first card is the top), hand and
// scrap pile, always keeping the order of the cards they move. Lines of these sub-steps begin
// with "  ↘ ".

namespace {

// A text entry compared with a text of the card; a filter entry of another kind matches nothing.
bool textEquals(const Json& expected, const std::optional<std::string>& actual) {
    // A card that lacks the text fails as well, so a karma entry in a filter shuts out every card
    // without karma.
    return expected.is_string() && actual && *actual == expected.get<std::string>();
}

std::vector<std::string> namesOf(const std::vector<CardModelPtr>& cards) {
    std::vector<std::string> names;
    names.reserve(cards.size());
    for (const CardModelPtr& card : cards) {
        names.push_back(card->name);
    }
    return names;
}

// The filter map of a value entry; null when absent or not a map (then nothing restricts).
const Json* filterOf(const Json& value) {
    // The callers read a null differently: adding to the deck then accepts any card of the zone,
    // while a deck search fizzles.
    const Json* filter = entryOf(value, "filter");
    return filter && filter->is_object() ? filter : nullptr;
}

bool flagOr(const Json& value, std::string_view key, bool fallback) {
    // Only a real JSON boolean counts. The number 1 or the text "true" gives the fallback, just
    // like an absent entry.
    const Json* entry = entryOf(value, key);
    return entry && entry->is_boolean() ? entry->get<bool>() : fallback;
}

// Walks the zone from its first card and takes the positions of the matching cards until count
// is reached; at least one when any matches, whatever the count.
std::vector<std::size_t> chooseMatching(const std::vector<CardModelPtr>& zone, int64_t count, const Json* filter,
                                        const std::function<bool(const CardModel&, const Json&)>& matches) {
    std::vector<std::size_t> chosen;
    for (std::size_t i = 0; i < zone.size(); ++i) {
        // The limit is not tested while nothing is chosen, which is what guarantees one card. With
        // count 0 and matches at positions 2 and 5, position 2 is taken and the loop stops at i =
        // 3.
        if (!chosen.empty() && static_cast<int64_t>(chosen.size()) >= count) {
            break;
        }
        if (!filter || matches(*zone[i], *filter)) {
            chosen.push_back(i);
        }
    }
    return chosen;
}

// Takes the chosen positions out of the zone; the cards in their zone order.
std::vector<CardModelPtr> takeOut(std::vector<CardModelPtr>& zone, const std::vector<std::size_t>& positions) {
    std::vector<CardModelPtr> taken;
    // The positions are ascending, so erasing from the last one leaves the earlier ones valid. For
    // positions 1 and 3 of A B C D, D is taken first and then B, and the reverse below turns D, B
    // back into B, D. Going forward, erasing B would move D to position 2 and leave 3 past the
    // end.
    for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
        taken.push_back(zone[*it]);
        zone.erase(zone.begin() + static_cast<std::ptrdiff_t>(*it));
    }
    std::reverse(taken.begin(), taken.end());
    return taken;
}

void putOnTop(std::vector<CardModelPtr>& deck, const std::vector<CardModelPtr>& cards) {
    // The cards go in as one block, so their first becomes the new top card: B, D put on a deck of
    // A, C gives B, D, A, C. The cards must be held in a vector other than the deck, because a
    // vector may not insert a range of itself.
    deck.insert(deck.begin(), cards.begin(), cards.end());
}

void putAtBottom(std::vector<CardModelPtr>& deck, const std::vector<CardModelPtr>& cards) {
    // The block keeps its order here too, so the last of the cards becomes the bottom card of the
    // deck.
    deck.insert(deck.end(), cards.begin(), cards.end());
}

} // namespace

// Entries combine with "and": each one found in the filter must hold, and one that is absent
// restricts nothing, so an empty map accepts every card. An entry of the wrong kind rejects the
// card instead of being ignored, whereas a key that is not tested below has no influence. For
// example, type "item" with cost_max 3 accepts an equipment card of cost 3 and rejects one of cost
// 4.
bool EffectResolver::_cardMatchesFilter(const CardModel& card, const Json& filter) {
    if (const Json* type = entryOf(filter, "type")) {
        if (!type->is_string()) {
            return false;
        }
        const std::string wanted = type->get<std::string>();
        // These two types form one group in both directions: either word accepts cards of either
        // type.
        if (wanted == "item" || wanted == "equipment") {
            if (card.type != "item" && card.type != "equipment") {
                return false;
            }
        } else if (wanted == "zerith_socket" || wanted == "socket") {
            // Both words ask for the same card type, "zerith_socket"; the short one exists only on
            // the filter side.
            if (card.type != "zerith_socket") {
                return false;
            }
        } else if (card.type != wanted) {
            return false;
        }
    }
    if (const Json* karma = entryOf(filter, "karma"); karma && !textEquals(*karma, card.karma)) {
        return false;
    }
    if (const Json* suit = entryOf(filter, "suit")) {
        // The card's own suit wins, and the one in its stats is read only when the card has none.
        // With neither, a suit entry rejects the card.
        const std::optional<std::string> cardSuit =
            card.suit ? card.suit : (card.stats ? card.stats->suit : std::nullopt);
        if (!textEquals(*suit, cardSuit)) {
            return false;
        }
    }
    if (const Json* rarity = entryOf(filter, "rarity"); rarity && !textEquals(*rarity, card.rarity)) {
        return false;
    }
    if (const Json* exact = entryOf(filter, "cost_exact")) {
        // Compared as a fraction and not cut to a whole number as the two bounds below are, so 2.5
        // does not pass for 2.
        if (!exact->is_number() || exact->get<double>() != static_cast<double>(card.cost)) {
            return false;
        }
    }
    if (const Json* minimum = entryOf(filter, "cost_min")) {
        // Both cost bounds are inclusive: with cost_min 2 a card of cost 2 passes. A bound that
        // yields no integer rejects the card.
        const std::optional<int64_t> value = truncatedInt(*minimum);
        if (!value || card.cost < *value) {
            return false;
        }
    }
    if (const Json* maximum = entryOf(filter, "cost_max")) {
        const std::optional<int64_t> value = truncatedInt(*maximum);
        if (!value || card.cost > *value) {
            return false;
        }
    }
    if (const Json* part = entryOf(filter, "name_contains")) {
        // Both sides are lowered first, so the case of the letters does not matter and the part
        // may stand anywhere in the name.
        if (!part->is_string() || lowerCase(card.name).find(lowerCase(part->get<std::string>())) == std::string::npos) {
            return false;
        }
    }
    if (const Json* subtype = entryOf(filter, "subtype"); subtype && !textEquals(*subtype, card.subtype)) {
        return false;
    }
    if (const Json* structure = entryOf(filter, "is_structure")) {
        // A card without stats counts as no structure, so it passes when the filter asks for
        // false.
        const bool isStructure = card.stats && card.stats->is_structure;
        if (!structure->is_boolean() || structure->get<bool>() != isStructure) {
            return false;
        }
    }
    return true;
}

int64_t EffectResolver::_drawCards(PlayerState& side, int64_t count) {
    int64_t drawn = 0;
    // Stops at the first draw that fails, so the result can be lower than count: asked for 3 with
    // only two draws succeeding, it returns 2. A count of 0 or below draws nothing, so callers
    // need not clamp it.
    while (drawn < count && side.drawCard()) {
        ++drawn;
    }
    return drawn;
}

// Returns whether the deck was really shuffled. The shuffle effect turns false into a fizzle,
// while a search ignores it and keeps its own result.
bool EffectResolver::_shuffleDeck(GameState& state, PlayerState& side) const {
    // A generator made up here would be an input that neither a replay nor the peer of a
    // networked match knows: the deck stays as it is and the fault is told.
    if (!state.random) {
        _log("Cannot shuffle " + side.name + "'s deck: the game state has no match generator");
        return false;
    }
    state.random->shuffle(side.deck);
    return true;
}

// Without a filter the first cards of the source zone move. From a hand of A, B, C with count 2
// and toTop set, the hand keeps C and the deck begins with A, B.
EffectResolutionResult EffectResolver::_resolveAddToDeck(const ChainLink& link, GameState& state, bool toTop) {
    const std::optional<Json>& value = link.effect->value;
    if (!value || !value->is_object()) {
        return EffectResolutionResult::fizzled("No parameters for add_to_deck");
    }
    PlayerState& side = _sideOf(state, link.player);
    const Json* sourceEntry = entryOf(*value, "source");
    const std::string source = sourceEntry ? textForm(*sourceEntry) : "scrap_pile";
    const Json* countEntry = entryOf(*value, "count");
    // An absent count and one that gives no integer both mean 1. A count of 0 or below still moves
    // one matching card, because chooseMatching takes at least one.
    const int64_t count = countEntry ? truncatedInt(*countEntry).value_or(1) : 1;

    std::vector<CardModelPtr>* zone = nullptr;
    if (source == "hand") {
        zone = &side.hand;
    } else if (source == "scrap_pile" || source == "graveyard") {
        // Both words name the same pile, which is also the default when the value gives no source.
        zone = &side.discardPile;
    } else {
        return EffectResolutionResult::fizzled("Unknown source zone: " + source);
    }
    const std::vector<std::size_t> chosen = chooseMatching(*zone, count, filterOf(*value), _cardMatchesFilter);
    if (chosen.empty()) {
        return EffectResolutionResult::fizzled("No matching cards found in source zone");
    }
    const std::vector<CardModelPtr> moved = takeOut(*zone, chosen);
    if (toTop) {
        putOnTop(side.deck, moved);
    } else {
        putAtBottom(side.deck, moved);
    }
    const std::string where = toTop ? "top" : "bottom";
    const auto movedCount = static_cast<int64_t>(moved.size());
    const std::vector<std::string> names = namesOf(moved);
    state.messages.push_back("  ↘ Added " + formatNumber(movedCount) + " card(s) to " + where + " of deck");
    return EffectResolutionResult::succeeded("Added " + formatNumber(movedCount) + " card(s) to " + where +
                                                 " of deck: " + joinText(names),
                                             ContextMap{{"moved", movedCount}, {"cards", names}, {"position", where}});
}

EffectResolutionResult EffectResolver::_resolveAddToTopOfDeck(const ChainLink& link, GameState& state) {
    return _resolveAddToDeck(link, state, true);
}

EffectResolutionResult EffectResolver::_resolveAddToBottomOfDeck(const ChainLink& link, GameState& state) {
    return _resolveAddToDeck(link, state, false);
}

EffectResolutionResult EffectResolver::_resolveSearchDeck(const ChainLink& link, GameState& state) {
    const std::optional<Json>& value = link.effect->value;
    if (!value || !value->is_object()) {
        return EffectResolutionResult::fizzled("No search parameters");
    }
    const Json* countEntry = entryOf(*value, "count");
    const int64_t count = countEntry ? truncatedInt(*countEntry).value_or(1) : 1;
    const Json* destinationEntry = entryOf(*value, "destination");
    const std::string destination = destinationEntry ? textForm(*destinationEntry) : "hand";
    const bool shuffleAfter = flagOr(*value, "shuffle_after", true);
    // The flag changes nothing in the search itself; it is only passed on in the result data under
    // "revealed".
    const bool reveal = flagOr(*value, "reveal", false);
    const Json* filter = filterOf(*value);
    // The filter map must be there, but it may be empty. An empty one matches every card, so the
    // search then takes cards from the top of the deck.
    if (!filter) {
        return EffectResolutionResult::fizzled("No search filter specified");
    }

    PlayerState& side = _sideOf(state, link.player);
    const std::vector<std::size_t> chosen = chooseMatching(side.deck, count, filter, _cardMatchesFilter);
    if (chosen.empty()) {
        // A search that finds nothing still changes the order of the deck unless shuffle_after is
        // false.
        if (shuffleAfter) {
            _shuffleDeck(state, side);
        }
        return EffectResolutionResult::succeeded("No matching cards found in deck", ContextMap{{"found", int64_t{0}}});
    }
    // Checked before anything leaves the deck, so a bad destination changes nothing.
    if (destination != "hand" && destination != "top_of_deck" && destination != "bottom_of_deck") {
        return EffectResolutionResult::fizzled("Unknown destination: " + destination);
    }
    const std::vector<CardModelPtr> found = takeOut(side.deck, chosen);
    if (destination == "hand") {
        side.hand.insert(side.hand.end(), found.begin(), found.end());
    } else if (destination == "top_of_deck") {
        putOnTop(side.deck, found);
    } else {
        putAtBottom(side.deck, found);
    }
    // The shuffle covers the whole deck, including cards just put on its top or bottom. An effect
    // that wants them to keep that place has to pass shuffle_after as false.
    if (shuffleAfter) {
        _shuffleDeck(state, side);
    }
    const auto foundCount = static_cast<int64_t>(found.size());
    const std::vector<std::string> names = namesOf(found);
    state.messages.push_back("  ↘ Found " + formatNumber(foundCount) + " card(s)");
    return EffectResolutionResult::succeeded(
        "Found " + formatNumber(foundCount) + " card(s): " + joinText(names),
        ContextMap{{"found", foundCount}, {"cards", names}, {"revealed", reveal}, {"destination", destination}});
}

EffectResolutionResult EffectResolver::_resolveShuffleDeck(const ChainLink& link, GameState& state) {
    if (!_shuffleDeck(state, _sideOf(state, link.player))) {
        return EffectResolutionResult::fizzled("No match generator to shuffle with");
    }
    return EffectResolutionResult::succeeded("Deck shuffled");
}

EffectResolutionResult EffectResolver::_resolveForceDiscardOneCard(const ChainLink& link, GameState& state) {
    PlayerState& victim = _opponentSideOf(state, link.player);
    if (victim.hand.empty()) {
        return EffectResolutionResult::succeeded("Opponent has no cards to discard");
    }
    // No choice and no chance: always the first card of the hand.
    const CardModelPtr card = victim.hand.front();
    // The local pointer was copied before this call, so the name and id can still be read once the
    // card has left the hand.
    victim.discardCard(card);
    return EffectResolutionResult::succeeded("Forced opponent to discard " + card->name,
                                             ContextMap{{"discardedCard", card->id}});
}

EffectResolutionResult EffectResolver::_resolveDiscardCards(const ChainLink& link, GameState& state) {
    // The link's player discards from the front of the hand, as many as asked and as the hand
    // holds; there is no choice to make here.
    const int64_t count = std::max<int64_t>(0, _amountOf(link.effect->value, 1));
    PlayerState& side = _sideOf(state, link.player);
    std::vector<CardModelPtr> discarded;
    while (static_cast<int64_t>(discarded.size()) < count && !side.hand.empty()) {
        // A copy: discardCard erases the hand entry it is given.
        const CardModelPtr card = side.hand.front();
        discarded.push_back(card);
        side.discardCard(card);
    }
    const auto discardedCount = static_cast<int64_t>(discarded.size());
    // Asked and achieved numbers are kept apart: told to discard 3 from a hand of 2, the data
    // holds discardCount 3 and discarded 2.
    const ContextMap data{{"discardCount", count}, {"discarded", discardedCount}};
    if (discarded.empty()) {
        return EffectResolutionResult::succeeded("No cards to discard", data);
    }
    state.messages.push_back("  ↘ Discarded " + formatNumber(discardedCount) + " card(s)");
    return EffectResolutionResult::succeeded(
        "Discarded " + formatNumber(discardedCount) + " card(s): " + joinText(namesOf(discarded)), data);
}

// One number is both the price in hit points and the cards to draw, and the price is paid first.
// With amount 2 a unit at 3 HP drops to 1 and up to two cards are drawn; with amount 3 it reaches
// 0, leaves the board and draws nothing.
EffectResolutionResult EffectResolver::_resolveSacrificeHpDraw(const ChainLink& link, GameState& state) {
    const ActivatableEffect& effect = *link.effect;
    const int64_t count = std::max<int64_t>(0, _amountOf(effect.value, 1));
    if (!effect.sourceUnit) {
        return EffectResolutionResult::fizzled("No source unit to sacrifice HP from");
    }
    // The unit is looked up again at resolution, so one that has left the board since neither pays
    // nor draws.
    const std::shared_ptr<UnitOnBoard> unit = getCurrentUnit(effect.sourceUnit, state);
    if (!unit) {
        return EffectResolutionResult::fizzled("Source unit no longer on board");
    }
    const auto log = [this](const std::string& line) {
        if (onLog) {
            onLog("[SacrificeHpDraw] " + line);
        }
    };
    const std::string name = _nameOf(*unit);
    const int64_t before = unit->currentHp;
    // Written straight to the hit points, with no step that could reduce the loss. The result may
    // fall below 0, as 2 HP minus 5 gives -3, which is why survival is tested with "greater than
    // 0" below.
    unit->currentHp -= count;
    log(name + " sacrificed " + formatNumber(count) + " HP (" + formatNumber(before) + " → " +
        formatNumber(unit->currentHp) + ")");
    if (hitsplatController) {
        hitsplatController->showDamage(count, unit->position, unit->instanceId);
    }
    // Only a survivor reaches the draw. The cards drawn may be fewer than the hit points paid, and
    // the result lists both numbers.
    if (unit->currentHp > 0) {
        const int64_t drawn = _drawCards(_sideOf(state, link.player), count);
        log(name + " drew " + formatNumber(drawn) + " cards");
        return EffectResolutionResult::succeeded(name + " sacrificed " + formatNumber(count) + " HP and drew " +
                                                     formatNumber(drawn) + " cards",
                                                 ContextMap{{"sacrificed", count}, {"drawn", drawn}});
    }
    state.removeUnit(unit);
    log(name + " died from sacrifice!");
    return EffectResolutionResult::succeeded(name + " sacrificed " + formatNumber(count) + " HP and died!",
                                             ContextMap{{"sacrificed", count}, {"drawn", int64_t{0}}, {"died", true}});
}

EffectResolutionResult EffectResolver::_resolveDrawCards(const ChainLink& link, GameState& state) {
    const int64_t drawn = _drawCards(_sideOf(state, link.player), _amountOf(link.effect->value, 1));
    return EffectResolutionResult::succeeded("Drew " + formatNumber(drawn) + " cards", ContextMap{{"drawn", drawn}});
}

} // namespace zd
