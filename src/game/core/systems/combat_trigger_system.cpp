/*
 * Turns the card effects of two fighting units into result records: a cell to be pushed to,
 * debuffs to lay, counter damage and the messages that tell of them. Each process function walks
 * one card's effects in order, selects by trigger and then by effect name, and reads the amount
 * through getIntValue, so an effect without a readable number counts as 1. Units are read through
 * const references and these functions keep no state of their own. Timing still matters to the
 * caller: the on-hit step needs the damage already dealt and judges poison by the debuffs the
 * defender holds at that moment.
 */
#include "game/core/systems/combat_trigger_system.h"

#include "game/core/systems/effect_values.h"
#include "platform/number_format.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace zd {

namespace {

// The curse lowers every damage type by the same amount.
constexpr const char* kCursedManifests[] = {"slash", "stab",   "crush",   "fire", "shock",
                                            "magic", "poison", "psychic", "void"};

// Reduces a difference to a direction of -1, 0 or 1: for -7 the comparisons give 0 - 1 = -1.
int sign(int value) { return (value > 0) - (value < 0); }

// The reference points into the unit's card, so it must not outlive that card. The card pointer is
// followed unchecked here and in the functions below, so both units must have one.
const std::string& cardName(const UnitOnBoard& unit) { return unit.card->name; }

// An absent key, a null and a value that is no list all give an empty result. Inside a list,
// elements that are not texts are skipped, while order and duplicates are kept.
std::vector<std::string> textEntries(const Json& map, const char* key) {
    std::vector<std::string> result;
    const Json* entry = entryOf(map, key);
    if (entry == nullptr || !entry->is_array()) {
        return result;
    }
    for (const auto& element : *entry) {
        if (element.is_string()) {
            result.push_back(element.get<std::string>());
        }
    }
    return result;
}

// Builds a fresh curse with one stack. The amount is stored negated under every name in
// kCursedManifests, so an amount of 2 becomes -2 for each of the nine types.
BuffDebuffInstance curseDebuff(const UnitOnBoard& attacker, const CardEffect& effect, int64_t amount,
                               int64_t battlePhaseNumber, int64_t turnNumber) {
    BuffDebuffInstance curse(generateBuffDebuffId(), BuffDebuffType::debuff, BuffDebuffCategory::curse, "Cursed",
                             DurationMode::turnBased, turnNumber, battlePhaseNumber);
    curse.description = "All ATK manifests reduced by " + formatNumber(amount);
    curse.sourceCardId = attacker.card->id;
    curse.sourceName = cardName(attacker);
    curse.iconId = "debuff_curse";
    // The message in processOnAttackEffects words this length as "until end of next turn", so the
    // number and that text have to change together.
    curse.remainingDuration = 2;
    curse.maxDuration = 2;
    curse.stacks = 1;
    // A card that sets no limit gets a curse of a single stack. poisonDebuff differs here: it
    // passes an absent limit on as absent.
    curse.maxStacks = effect.max_stacks.value_or(1);
    curse.canBeDispelled = true;
    curse.visibleToEnemy = true;
    curse.applyVfxId = "curse_apply";
    for (const char* manifest : kCursedManifests) {
        curse.manifestAtkModifiers.insert_or_assign(manifest, -amount);
    }
    return curse;
}

// Builds one stack of poison, with the damage held per stack in dotDamage. The mode is permanent,
// so no remaining or maximum duration is filled in, unlike for the curse.
BuffDebuffInstance poisonDebuff(const UnitOnBoard& attacker, const CardEffect& effect, int64_t damagePerStack,
                                int64_t battlePhaseNumber, int64_t turnNumber) {
    BuffDebuffInstance poison(generateBuffDebuffId(), BuffDebuffType::debuff, BuffDebuffCategory::poison, "Poisoned",
                              DurationMode::permanent, turnNumber, battlePhaseNumber);
    poison.sourceCardId = attacker.card->id;
    poison.sourceName = cardName(attacker);
    poison.iconId = "debuff_poison";
    poison.stacks = 1;
    // Left absent when the card gives no limit; processOnHitEffects reads an absent limit as a
    // poison that may stack.
    poison.maxStacks = effect.max_stacks;
    poison.canBeDispelled = true;
    poison.dotDamage = damagePerStack;
    poison.visibleToEnemy = true;
    poison.tickVfxId = "poison_tick";
    return poison;
}

} // namespace

// The first pair of actions matches under any trigger, the second only under "on_attack": "curse"
// with "on_hit" gives false. The names must stay in step with those the two attack-time process
// functions handle, or an effect would be settled twice or not at all.
bool CombatTriggerSystem::settlesInCombat(std::string_view trigger, std::string_view action) {
    if (action == "thorns" || action == "counter_damage") {
        return true;
    }
    return trigger == "on_attack" && (action == "push_back" || action == "curse");
}

// A plain number wins at once; a map is searched in the fixed order of the keys below. An entry
// that is not a number does not end the search: {"amount": "x", "value": 2.9} skips "amount" and
// gives 2.
std::optional<int64_t> CombatTriggerSystem::getIntValue(const std::optional<Json>& value) {
    if (!value) {
        return std::nullopt;
    }
    if (auto number = truncatedInt(*value)) {
        return number;
    }
    if (value->is_object()) {
        for (const char* key : {"amount", "value", "damage", "distance"}) {
            const Json* entry = entryOf(*value, key);
            if (entry == nullptr) {
                continue;
            }
            if (auto number = truncatedInt(*entry)) {
                return number;
            }
        }
    }
    return std::nullopt;
}

// Only the signs of the offsets count, so a push runs along one of eight directions whatever the
// gap between the units. With the attacker at row 2, column 2 and the defender at row 3, column 5,
// both signs are 1, and a distance of 2 leads through (4, 6) to (5, 7) if both cells are accepted.
std::optional<Position> CombatTriggerSystem::_calculatePushPosition(const UnitOnBoard& attacker,
                                                                    const UnitOnBoard& defender, int64_t distance,
                                                                    const PushPlacementPredicate& canPlace) {
    if (distance <= 0) {
        return std::nullopt;
    }
    const int dr = sign(defender.position.row - attacker.position.row);
    const int dc = sign(defender.position.col - attacker.position.col);
    // With no offset there is no direction, and the loop would keep testing the defender's own
    // cell.
    if (dr == 0 && dc == 0) {
        return std::nullopt;
    }
    Position current = defender.position;
    for (int64_t step = 0; step < distance; ++step) {
        // A cell past the range of a coordinate is off every board.
        const int64_t nextRow = static_cast<int64_t>(current.row) + dr;
        const int64_t nextCol = static_cast<int64_t>(current.col) + dc;
        // The sums are made in 64 bits because adding 1 to the largest int would be undefined.
        // This check must come before the casts back to int.
        if (nextRow < std::numeric_limits<int>::min() || nextRow > std::numeric_limits<int>::max() ||
            nextCol < std::numeric_limits<int>::min() || nextCol > std::numeric_limits<int>::max()) {
            break;
        }
        const Position next(static_cast<int>(nextRow), static_cast<int>(nextCol));
        // An empty predicate refuses every cell, so nobody is pushed without one. A refused cell
        // ends the push instead of being jumped over: if the second of three cells is refused, the
        // defender moves one.
        if (!canPlace || !canPlace(next)) {
            break;
        }
        current = next;
    }
    return current;
}

// The defender is not moved here, so each push_back effect is measured from the same starting
// cell.
OnAttackResult CombatTriggerSystem::processOnAttackEffects(const UnitOnBoard& attacker,
                                                           const PushPlacementPredicate& canPlace,
                                                           int64_t battlePhaseNumber, int64_t turnNumber,
                                                           const UnitOnBoard& defender) {
    OnAttackResult result;
    for (const auto& effect : attacker.card->effects) {
        if (effect.trigger != "on_attack") {
            continue;
        }
        if (effect.effect == "push_back") {
            const int64_t distance = getIntValue(effect.value).value_or(1);
            const auto target = _calculatePushPosition(attacker, defender, distance, canPlace);
            // No direction and a blocked first step are treated alike: no push is flagged and no
            // message is written.
            if (!target || *target == defender.position) {
                continue;
            }
            result.pushed = true;
            result.pushPosition = *target;
            // A diagonal step changes row and column together, so the larger of the two shifts is
            // the number of steps taken: from (3, 5) to (5, 7) is 2 tiles. The message thus gives
            // the tiles really covered, not the distance asked for.
            const int tiles =
                std::max(std::abs(target->row - defender.position.row), std::abs(target->col - defender.position.col));
            result.messages.push_back(cardName(attacker) + " pushed " + cardName(defender) + " back " +
                                      formatNumber(tiles) + " tile(s)");
        } else if (effect.effect == "curse") {
            const int64_t amount = getIntValue(effect.value).value_or(1);
            result.debuffs.push_back(curseDebuff(attacker, effect, amount, battlePhaseNumber, turnNumber));
            result.messages.push_back(cardName(attacker) + " cursed " + cardName(defender) + " (-" +
                                      formatNumber(amount) + " to all ATK manifests until end of next turn)");
        }
    }
    return result;
}

// Matching effects add up. Against a melee attack from distance 1, thorns of 2 and counter_damage
// of 3 give 5 and two messages; a ranged attack from the same distance gives only the 3, and from
// distance 2 nothing is dealt back.
WhenAttackedResult CombatTriggerSystem::processWhenAttackedEffects(bool isMelee, const UnitOnBoard& attacker,
                                                                   int64_t attackDistance,
                                                                   const UnitOnBoard& defender) {
    WhenAttackedResult result;
    for (const auto& effect : defender.card->effects) {
        if (effect.trigger != "when_attacked") {
            continue;
        }
        const bool thorns = effect.effect == "thorns";
        if (!thorns && effect.effect != "counter_damage") {
            continue;
        }
        // Both answer only a blow from close by; thorns also needs a melee attack.
        if (attackDistance > 1 || (thorns && !isMelee)) {
            continue;
        }
        const int64_t amount = getIntValue(effect.value).value_or(1);
        result.counterDamage += amount;
        result.messages.push_back(cardName(defender) + " dealt " + formatNumber(amount) + " counter damage to " +
                                  cardName(attacker));
    }
    return result;
}

OnHitResult CombatTriggerSystem::processOnHitEffects(const UnitOnBoard& attacker, int64_t battlePhaseNumber,
                                                     int64_t turnNumber, int64_t damageDealt,
                                                     const UnitOnBoard& defender) {
    static const OnHitResult kNothing;
    if (damageDealt < 1) {
        return kNothing;
    }
    OnHitResult result;
    for (const auto& effect : attacker.card->effects) {
        if (effect.trigger != "on_hit" && effect.trigger != "passive") {
            continue;
        }
        if (effect.effect == "apply_debuff") {
            // A debuff needs a map to describe it, so a bare number or a missing value is passed
            // over without a message.
            if (!effect.value || !effect.value->is_object()) {
                continue;
            }
            BuffDebuffInstance debuff = createDebuffFromValue(battlePhaseNumber, turnNumber, attacker.card->id,
                                                              cardName(attacker), *effect.value);
            // The message has to be built before the move below, after which debuff.name can no
            // longer be relied on.
            result.messages.push_back(cardName(attacker) + " applied " + debuff.name + " to " + cardName(defender));
            result.debuffs.push_back(std::move(debuff));
        } else if (effect.effect == "poison") {
            const int64_t damagePerStack = getIntValue(effect.value).value_or(1);
            // Both category and source card must match, so poison laid by another card does not
            // count. The pointer stays valid because the defender's list is not changed here.
            const BuffDebuffInstance* existing = nullptr;
            for (const auto& debuff : defender.debuffs) {
                if (debuff.category == BuffDebuffCategory::poison && debuff.sourceCardId == attacker.card->id) {
                    existing = &debuff;
                    break;
                }
            }
            // Against this card's poison already on the defender only a single-stack one is laid
            // again (the merge on the unit refreshes it); one that may stack is left as it is.
            if (existing == nullptr || (existing->maxStacks && *existing->maxStacks <= 1)) {
                result.debuffs.push_back(poisonDebuff(attacker, effect, damagePerStack, battlePhaseNumber, turnNumber));
            }
            // Reported even when no new debuff was added, so hasEffects can be true while the
            // debuff list is empty.
            result.messages.push_back(cardName(attacker) + " poisoned " + cardName(defender));
            result.poisoned = true;
        }
    }
    return result;
}

BuffDebuffInstance CombatTriggerSystem::createDebuffFromValue(int64_t battlePhaseNumber, int64_t turnNumber,
                                                              const std::string& sourceCardId,
                                                              const std::string& sourceName, const Json& value) {
    const auto categoryName = optionalString(value, "category");
    const auto modeName = optionalString(value, "duration_mode");
    // An unknown name ends in the same default as a missing one: magical here, turnBased for the
    // mode below.
    const BuffDebuffCategory category =
        (categoryName ? buffCategoryFromName(*categoryName) : std::nullopt).value_or(BuffDebuffCategory::magical);
    const DurationMode mode =
        (modeName ? durationModeFromName(*modeName) : std::nullopt).value_or(DurationMode::turnBased);

    BuffDebuffInstance debuff(generateBuffDebuffId(), BuffDebuffType::debuff, category,
                              optionalString(value, "name").value_or("Debuff"), mode, turnNumber, battlePhaseNumber);
    // Without a numeric "duration" both the remaining and the maximum duration stay absent;
    // otherwise they start out equal.
    debuff.remainingDuration = optionalInt(value, "duration");
    debuff.maxDuration = debuff.remainingDuration;
    debuff.statModifiers = numericEntries(entryOf(value, "stat_modifiers"));
    debuff.manifestAtkModifiers = numericEntries(entryOf(value, "manifest_atk_modifiers"));
    debuff.manifestDefModifiers = numericEntries(entryOf(value, "manifest_def_modifiers"));
    debuff.removedAbilities = textEntries(value, "removed_abilities");
    debuff.dotDamage = optionalInt(value, "dot_damage");
    debuff.dotManifest = optionalString(value, "dot_manifest");
    debuff.description = optionalString(value, "description");
    debuff.iconId = optionalString(value, "icon_id");
    // A count below 1 would cancel or invert the modifiers it multiplies.
    debuff.stacks = std::max<int64_t>(1, optionalInt(value, "stacks").value_or(1));
    debuff.maxStacks = optionalInt(value, "max_stacks");
    debuff.applyVfxId = optionalString(value, "apply_vfx");
    debuff.tickVfxId = optionalString(value, "tick_vfx");
    debuff.expireVfxId = optionalString(value, "expire_vfx");
    // The source comes from the parameters and the two flags are fixed, so nothing in the map can
    // change them.
    debuff.sourceCardId = sourceCardId;
    debuff.sourceName = sourceName;
    debuff.canBeDispelled = true;
    debuff.visibleToEnemy = true;
    return debuff;
}

} // namespace zd
