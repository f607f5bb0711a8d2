/*
 * Turns a card's effect records into effects a chain can activate. The trigger word goes through
 * two separate ordered word tests, one for the kind and one for the speed, and _buildEffect joins
 * their answers with the card's id, name and type. The unit and card getters read these parses
 * from one process-wide cache, while parseCardEffect builds its effect without it. Whatever leaves
 * the class is a stamped copy, so callers may change what they receive without touching the cache.
 */
#include "game/chain/effect_parser.h"

#include "game/core/models/unit_on_board.h"

#include <nlohmann/json.hpp>

#include <array>
#include <unordered_map>
#include <utility>

namespace zd {
namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Compared as whole words. Without this list they would end as optional: the "on_" words by their
// prefix, the "end_of_" and "start_of_" words by the last fallback. Keep the array size equal to
// the number of words, since a spare slot would be an empty word that an empty trigger matches.
constexpr std::array<std::string_view, 12> kMandatoryTriggers = {
    "on_summon", "on_death",   "on_attack", "on_hit",      "on_kill",       "on_cast",
    "on_equip",  "on_unequip", "on_play",   "end_of_turn", "start_of_turn", "end_of_battle_phase"};

// One card's parse. The effects hold no card (a strong reference here would keep every card
// ever parsed alive); the card and the caller's owner and source unit are stamped on a copy.
struct CachedCard {
    std::weak_ptr<const CardModel> card;
    std::vector<ActivatableEffect> effects;
};

std::unordered_map<const CardModel*, CachedCard>& parseCache() {
    static std::unordered_map<const CardModel*, CachedCard> cache;
    return cache;
}

// A kept entry belongs to the given record only while that record is alive: a new card built
// at a freed card's address finds the old entry expired. The entry is found by the record's
// address, and two live records never share one, so an entry that has not expired is the
// record's own: no reference is taken to tell (a lookup runs for every unit at every event).
bool isCurrentFor(const CachedCard& entry) { return !entry.card.expired(); }

// Runs only when a card has to be parsed, so a cache hit never pays for the walk over all entries.
void dropExpired(std::unordered_map<const CardModel*, CachedCard>& cache) {
    std::erase_if(cache, [](const auto& item) { return item.second.card.expired(); });
}

ActivatableEffectPtr stamp(const ActivatableEffect& parsed, const CardModelPtr& card, Player owner,
                           const std::shared_ptr<UnitOnBoard>& sourceUnit) {
    auto effect = std::make_shared<ActivatableEffect>(parsed);
    effect->card = card;
    effect->owner = owner;
    effect->sourceUnit = sourceUnit;
    return effect;
}

} // namespace

// The first matching test wins, so the order is part of the rule: "on_quick_cast" is quick and
// never reaches the "on_" test, and "when_destroyed" is mandatory while "when_destroyed_optional"
// falls through to optional.
EffectType EffectParser::_parseEffectType(std::string_view trigger) {
    if (trigger == "passive" || trigger == "continuous") {
        return EffectType::passive;
    }
    if (contains(trigger, "negate") || trigger == "counter") {
        return EffectType::counter;
    }
    if (contains(trigger, "quick") || trigger == "during_either_turn" || trigger == "in_response") {
        return EffectType::quick;
    }
    for (std::string_view word : kMandatoryTriggers) {
        if (trigger == word) {
            return EffectType::triggerMandatory;
        }
    }
    if (trigger.starts_with("when_") && !contains(trigger, "optional")) {
        return EffectType::triggerMandatory;
    }
    // Only "on_" words missing from the mandatory list get this far, so a new one is optional
    // until it is added there.
    if (contains(trigger, "optional") || trigger.starts_with("if_") || trigger.starts_with("on_")) {
        return EffectType::triggerOptional;
    }
    if (trigger == "activated_ability" || trigger == "main_phase" || trigger == "once_per_turn") {
        return EffectType::ignition;
    }
    // An unknown or empty trigger is accepted as an optional one, not rejected.
    return EffectType::triggerOptional;
}

// Tested from fastest to slowest, so a trap whose trigger is "counter" gets speed3 before the trap
// rule could give it speed2. With the trigger "on_attack" a trap gets speed2 and any other card
// speed1.
SpellSpeed EffectParser::_parseSpellSpeed(std::string_view trigger, std::string_view cardType) {
    if (contains(trigger, "counter") || contains(trigger, "negate_activation")) {
        return SpellSpeed::speed3;
    }
    if (cardType == "trap" || contains(trigger, "quick")) {
        return SpellSpeed::speed2;
    }
    // "when_opponent_attacks" is a mandatory trigger by kind, yet it is fast enough to be picked
    // by getFastEffects.
    if (trigger == "during_either_turn" || trigger == "in_response" || trigger == "when_opponent_attacks") {
        return SpellSpeed::speed2;
    }
    return SpellSpeed::speed1;
}

// Copies byte by byte with a flag that is set at the start and after each "_". A piece that begins
// with a digit keeps its letters: "2x_damage" gives "2x Damage".
std::string EffectParser::_formatEffectName(std::string_view action) {
    std::string name;
    name.reserve(action.size());
    bool pieceStart = true;
    for (char c : action) {
        if (c == '_') {
            name += ' ';
            pieceStart = true;
            continue;
        }
        // Only ASCII letters change case; other bytes (UTF-8 included) stay as written.
        name += (pieceStart && c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        pieceStart = false;
    }
    return name;
}

// An empty answer means the effect has no place in a chain; both callers test for it before using
// the result.
std::optional<ActivatableEffect> EffectParser::_buildEffect(const CardEffect& cardEffect, const CardModel& card) {
    const EffectType type = _parseEffectType(cardEffect.trigger);
    if (type == EffectType::passive || type == EffectType::continuous) {
        return std::nullopt;
    }
    ActivatableEffect effect;
    // Card "c7" with trigger "on_hit" and action "damage" gives "c7_on_hit_damage". The id names
    // neither owner nor unit, so two copies of a card on the board share it.
    effect.id = card.id + "_" + cardEffect.trigger + "_" + cardEffect.effect;
    effect.name = card.name + " - " + _formatEffectName(cardEffect.effect);
    effect.description = cardEffect.description;
    effect.speed = _parseSpellSpeed(cardEffect.trigger, card.type);
    effect.type = type;
    effect.trigger = cardEffect.trigger;
    effect.target = cardEffect.target;
    effect.action = cardEffect.effect;
    effect.value = cardEffect.value;
    effect.overheal = cardEffect.overheal;
    return effect;
}

ActivatableEffectPtr EffectParser::parseCardEffect(const CardEffect& effect, Player owner, const CardModelPtr& card,
                                                   const std::shared_ptr<UnitOnBoard>& sourceUnit) {
    if (!card) {
        return nullptr;
    }
    std::optional<ActivatableEffect> parsed = _buildEffect(effect, *card);
    return parsed ? stamp(*parsed, card, owner, sourceUnit) : nullptr;
}

// The card must not be null. The returned reference stays good while the caller holds the card and
// nobody calls clearCache: the sweep erases only expired entries, and adding to an unordered_map
// moves no element.
const std::vector<ActivatableEffect>& EffectParser::_parsedEffects(const CardModelPtr& card) {
    auto& cache = parseCache();
    auto found = cache.find(card.get());
    if (found == cache.end() || !isCurrentFor(found->second)) {
        // The sweep may erase the very entry that found points to, when a freed card had the same
        // address, so found must not be read again until it is set anew below.
        dropExpired(cache);
        CachedCard entry;
        entry.card = card;
        for (const CardEffect& cardEffect : card->effects) {
            if (std::optional<ActivatableEffect> parsed = _buildEffect(cardEffect, *card)) {
                entry.effects.push_back(std::move(*parsed));
            }
        }
        // A card with nothing but passive effects is kept too, with an empty list, so it is not
        // parsed again at every event.
        found = cache.insert_or_assign(card.get(), std::move(entry)).first;
    }
    return found->second.effects;
}

std::vector<ActivatableEffectPtr> EffectParser::getCardEffects(const CardModelPtr& card, Player owner,
                                                               const std::shared_ptr<UnitOnBoard>& sourceUnit) {
    if (!card) {
        return {};
    }
    const std::vector<ActivatableEffect>& parsed = _parsedEffects(card);
    std::vector<ActivatableEffectPtr> effects;
    effects.reserve(parsed.size());
    for (const ActivatableEffect& effect : parsed) {
        effects.push_back(stamp(effect, card, owner, sourceUnit));
    }
    return effects;
}

// The kept parses are walked in place while keep runs, so keep must not clear the cache or release
// the unit's card.
std::vector<ActivatableEffectPtr>
EffectParser::getUnitEffectsWhere(const std::shared_ptr<UnitOnBoard>& unit,
                                  const std::function<bool(const ActivatableEffect&)>& keep) {
    if (!unit || !unit->owner || !unit->card) {
        return {};
    }
    std::vector<ActivatableEffectPtr> effects;
    for (const ActivatableEffect& effect : _parsedEffects(unit->card)) {
        if (keep(effect)) {
            effects.push_back(stamp(effect, unit->card, *unit->owner, unit));
        }
    }
    return effects;
}

// A null card is left to getCardEffects, which answers an empty list.
std::vector<ActivatableEffectPtr> EffectParser::getUnitEffects(const std::shared_ptr<UnitOnBoard>& unit) {
    if (!unit || !unit->owner) {
        return {};
    }
    return getCardEffects(unit->card, *unit->owner, unit);
}

// Null entries are skipped. The result shares the effect objects with the input and makes no
// copies.
std::vector<ActivatableEffectPtr> EffectParser::getFastEffects(const std::vector<ActivatableEffectPtr>& effects) {
    std::vector<ActivatableEffectPtr> fast;
    for (const auto& effect : effects) {
        if (effect && isFast(effect->speed)) {
            fast.push_back(effect);
        }
    }
    return fast;
}

// Effects handed out earlier are copies and outlive this; references from _parsedEffects do not.
void EffectParser::clearCache() { parseCache().clear(); }

// Expired entries stay in the map until the next parse sweeps them out, so the map's own size
// could be too high.
std::size_t EffectParser::cachedCardCount() {
    std::size_t count = 0;
    for (const auto& [key, entry] : parseCache()) {
        if (!entry.card.expired()) {
            ++count;
        }
    }
    return count;
}

} // namespace zd
