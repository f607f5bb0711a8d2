/*
 * Sorts a unit's buffs and debuffs into aura and other effects, and builds buff entries for
 * bonuses the unit computes rather than stores. The split rests on the prefix of the effect's
 * source id alone. getDisplayBuffs joins the stored non-aura buffs with the derived ones; the
 * results are copies, so changing them leaves the unit as it was.
 */
#include "utils/unit_effect_lists.h"

#include "game/core/models/unit_on_board.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace zd {

namespace {

constexpr std::string_view kAuraPrefix = "aura:";

// Keeps the entries whose aura test equals the flag, in their original order, so calls with true
// and false split a list without loss or overlap.
std::vector<BuffDebuffInstance> filtered(const std::vector<BuffDebuffInstance>& list, bool aura) {
    std::vector<BuffDebuffInstance> result;
    for (const auto& effect : list) {
        if (isAuraEffect(effect) == aura) {
            result.push_back(effect);
        }
    }
    return result;
}

bool anyAura(const std::vector<BuffDebuffInstance>& list) {
    for (const auto& effect : list) {
        if (isAuraEffect(effect)) {
            return true;
        }
    }
    return false;
}

// The "max_atk_bonus" of the card's first passive gold-scaling effect on the damage type, as a
// whole number; none when no effect matches or the value is no number.
std::optional<int64_t> goldScalingMaximum(const CardModel& card, const std::string& manifest) {
    for (const auto& effect : card.effects) {
        if (effect.trigger != "passive" || effect.effect != "gold_scaling_atk" || !effect.value_map) {
            continue;
        }
        const Json& values = *effect.value_map;
        if (!values.is_object()) {
            continue;
        }
        const auto named = values.find("manifest");
        if (named == values.end() || !named->is_string() || named->get<std::string>() != manifest) {
            // An effect for another damage type is passed over and the search goes on, whereas a
            // matching one without a numeric maximum ends it below.
            continue;
        }
        const auto maximum = values.find("max_atk_bonus");
        if (maximum == values.end() || !maximum->is_number()) {
            return std::nullopt;
        }
        if (maximum->is_number_integer()) {
            return maximum->get<int64_t>();
        }
        // The cast drops the fraction: 2.9 gives 2.
        return static_cast<int64_t>(maximum->get<double>());
    }
    return std::nullopt;
}

} // namespace

bool isAuraEffect(const BuffDebuffInstance& effect) {
    // An effect without a source id counts as non-aura.
    return effect.sourceCardId && effect.sourceCardId->starts_with(kAuraPrefix);
}

std::vector<BuffDebuffInstance> getNonAuraBuffs(const UnitOnBoard& unit) { return filtered(unit.buffs, false); }
std::vector<BuffDebuffInstance> getNonAuraDebuffs(const UnitOnBoard& unit) { return filtered(unit.debuffs, false); }
std::vector<BuffDebuffInstance> getAuraBuffs(const UnitOnBoard& unit) { return filtered(unit.buffs, true); }
std::vector<BuffDebuffInstance> getAuraDebuffs(const UnitOnBoard& unit) { return filtered(unit.debuffs, true); }

bool hasAuraEffects(const UnitOnBoard& unit) {
    // The unit's aura healing and damage reduction are asked for separately, so either one at 1 or
    // more counts even when neither list holds an aura entry.
    return anyAura(unit.buffs) || anyAura(unit.debuffs) || unit.auraHealPerTurn() >= 1 ||
           unit.auraDamageReduction() >= 1;
}

std::vector<BuffDebuffInstance> synthesizeDerivedBuffs(const UnitOnBoard& unit) {
    std::vector<BuffDebuffInstance> result;
    for (const auto& [manifest, bonus] : unit.goldScalingManifestAtkBonus()) {
        if (bonus <= 0) {
            continue;
        }
        // The id is built from the unit's instance id and the damage type, so it is the same on
        // each call and differs between the types of one unit.
        BuffDebuffInstance buff("derived_gold_scaling_" + unit.instanceId + "_" + manifest, BuffDebuffType::buff,
                                BuffDebuffCategory::physical, "Hoarder's Greed", DurationMode::permanent, 0, 0);
        // The gold step in the text is fixed, whatever the card's own step is.
        buff.description = "+1 " + manifest + " ATK per stack (1 stack per 3 Gold).";
        // This does not begin with the aura prefix, so isAuraEffect is false for derived buffs.
        buff.sourceCardId = "passive:gold_scaling";
        // The card is dereferenced here and below, so a unit with a positive bonus must have one.
        buff.sourceName = unit.card->name;
        // The whole bonus goes into the stack count and the modifier below is 1 per stack: a bonus
        // of 4 becomes 4 stacks of +1.
        buff.stacks = bonus;
        // Stays unset when the card names no usable maximum.
        buff.maxStacks = goldScalingMaximum(*unit.card, manifest);
        buff.canBeDispelled = false;
        buff.visibleToEnemy = true;
        buff.manifestAtkModifiers.insert_or_assign(manifest, 1);
        result.push_back(std::move(buff));
    }
    return result;
}

std::vector<BuffDebuffInstance> getDisplayBuffs(const UnitOnBoard& unit) {
    std::vector<BuffDebuffInstance> result = getNonAuraBuffs(unit);
    // Derived entries follow the stored ones; they belong to a temporary list, so they can be
    // moved out.
    for (auto& derived : synthesizeDerivedBuffs(unit)) {
        result.push_back(std::move(derived));
    }
    return result;
}

} // namespace zd
