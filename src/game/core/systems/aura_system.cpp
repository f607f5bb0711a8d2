#include "game/core/systems/aura_system.h"

#include "game/core/systems/effect_values.h"
#include "game/core/systems/rule_hooks.h"
#include "platform/log.h"
#include "platform/number_format.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>
#include <functional>
#include <limits>

namespace zd {

namespace {

bool isAuraEffect(const CardEffect& effect) {
    if (effect.trigger != "passive") {
        return false;
    }
    const std::string& name = effect.effect;
    return name.rfind("aura_", 0) == 0 || name == "enemy_def_reduction" || name == "enemy_atk_reduction";
}

// The effect's radius as a whole number or a text holding one; 1 otherwise.
int64_t rangeOf(const CardEffect& effect) {
    if (!effect.radius) {
        return 1;
    }
    if (auto whole = wholeInt(*effect.radius)) {
        return *whole;
    }
    if (effect.radius->is_string()) {
        return parseIntText(effect.radius->get<std::string>()).value_or(1);
    }
    return 1;
}

int64_t negated(int64_t value) {
    return value == std::numeric_limits<int64_t>::min() ? std::numeric_limits<int64_t>::max() : -value;
}

bool endsWith(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Entries of the map whose key ends in suffix and whose value is a number, under the key
// without the suffix.
StatMap suffixedEntries(const Json& map, std::string_view suffix) {
    StatMap result;
    for (const auto& [key, amount] : map.items()) {
        if (!endsWith(key, suffix)) {
            continue;
        }
        if (auto number = truncatedInt(amount)) {
            result.insert_or_assign(key.substr(0, key.size() - suffix.size()), *number);
        }
    }
    return result;
}

int64_t numberOr(const Json& map, const char* key, int64_t fallback) {
    return optionalInt(map, key).value_or(fallback);
}

// What one aura effect makes on a target.
struct AuraRecord {
    std::string name;
    bool isDebuff = false;
    StatMap statModifiers;
    StatMap manifestAtkModifiers;
    StatMap manifestDefModifiers;
};

} // namespace

int64_t AuraSystem::_parseIntValue(const Json& value) {
    if (auto number = truncatedInt(value)) {
        return *number;
    }
    if (value.is_object()) {
        auto it = value.find("amount");
        if (it != value.end()) {
            return _parseIntValue(*it);
        }
    }
    return 0;
}

int64_t AuraSystem::_parseIntValue(const std::optional<Json>& value) { return value ? _parseIntValue(*value) : 0; }

std::vector<UnitOnBoard*> AuraSystem::getAuraTargets(const UnitOnBoard& source, const std::vector<UnitOnBoard*>& units,
                                                     const std::string& targetType, int64_t range) {
    // Allies share the owning side exactly: two ownerless units are allies, team-mates on
    // another side are not.
    auto sameOwner = [&source](const UnitOnBoard& unit) { return unit.owner == source.owner; };
    auto notSource = [&source](const UnitOnBoard& unit) { return unit.instanceId != source.instanceId; };
    auto within = [&source](const UnitOnBoard& unit, int64_t limit) {
        return source.position.chebyshevDistanceTo(unit.position) <= limit;
    };
    auto karmaIs = [](const UnitOnBoard& unit, const char* karma) { return unit.card->karma == karma; };

    std::function<bool(const UnitOnBoard&)> accepts;
    if (targetType == "adjacent_allies" || targetType == "allies_in_range") {
        accepts = [&](const UnitOnBoard& u) { return sameOwner(u) && notSource(u) && within(u, range); };
    } else if (targetType == "nearby_allies_range_2") {
        accepts = [&](const UnitOnBoard& u) { return sameOwner(u) && notSource(u) && within(u, 2); };
    } else if (targetType == "adjacent_units") {
        accepts = [&](const UnitOnBoard& u) { return notSource(u) && within(u, 1); };
    } else if (targetType == "all_allies") {
        accepts = [&](const UnitOnBoard& u) { return sameOwner(u) && notSource(u); };
    } else if (targetType == "all_allies_including_self") {
        accepts = [&](const UnitOnBoard& u) { return sameOwner(u); };
    } else if (targetType == "all_non_structure_allies") {
        accepts = [&](const UnitOnBoard& u) { return sameOwner(u) && notSource(u) && u.isNonStructure(); };
    } else if (targetType == "all_white_units") {
        accepts = [&](const UnitOnBoard& u) { return sameOwner(u) && karmaIs(u, "white"); };
    } else if (targetType == "all_black_units") {
        accepts = [&](const UnitOnBoard& u) { return sameOwner(u) && karmaIs(u, "black"); };
    } else if (targetType == "all_enemies") {
        accepts = [&](const UnitOnBoard& u) { return !sameOwner(u); };
    } else if (targetType == "adjacent_enemies") {
        accepts = [&](const UnitOnBoard& u) { return !sameOwner(u) && within(u, 1); };
    } else {
        return {};
    }

    std::vector<UnitOnBoard*> targets;
    for (UnitOnBoard* unit : units) {
        if (unit != nullptr && accepts(*unit)) {
            targets.push_back(unit);
        }
    }
    return targets;
}

void AuraSystem::_applyAuraEffect(const UnitOnBoard& source, UnitOnBoard& target, const CardEffect& effect,
                                  int64_t battlePhaseNumber, int64_t turnNumber) {
    const std::string& kind = effect.effect;
    const int64_t v = _parseIntValue(effect.value);
    const Json* map = effect.value && effect.value->is_object() ? &*effect.value : nullptr;
    const std::string& sourceName = source.card->name;

    AuraRecord record;
    std::string id = "aura_" + kind + "_" + source.instanceId + "_" + target.instanceId;
    std::string description = "From " + sourceName;
    BuffDebuffCategory category = BuffDebuffCategory::physical;
    std::string iconId = "buff_power";

    if (kind == "aura_heal") {
        target.layer(StatLayerId::aura).healPerTurn += v;
        record.name = "Healing Aura";
        id = "aura_heal_" + source.instanceId + "_" + target.instanceId;
        description = "+" + formatNumber(v) + " HP per turn from " + sourceName;
        category = BuffDebuffCategory::spiritual;
        iconId = "buff_regen";
    } else if (kind == "aura_def_boost" || kind == "aura_def") {
        record.name = "Defensive Aura";
        record.statModifiers.insert_or_assign("def", v);
    } else if (kind == "aura_atk_boost" || kind == "aura_atk") {
        record.name = "Offensive Aura";
        record.statModifiers.insert_or_assign("atk", v);
    } else if (kind == "aura_manifest_def") {
        if (map == nullptr) {
            return;
        }
        record.name = "Protective Aura";
        record.manifestDefModifiers = suffixedEntries(*map, "Def");
    } else if (kind == "aura_manifest_atk") {
        if (map == nullptr) {
            return;
        }
        record.name = "War Banner";
        record.manifestAtkModifiers = suffixedEntries(*map, "Atk");
    } else if (kind == "aura_speed_boost" || kind == "aura_speed") {
        record.name = "Haste Aura";
        record.statModifiers.insert_or_assign("speed", v);
    } else if (kind == "aura_manifest_all") {
        if (map == nullptr) {
            return;
        }
        record.name = "Commander Aura";
        record.manifestAtkModifiers = numericEntries(entryOf(*map, "manifest_atk"));
        record.manifestDefModifiers = numericEntries(entryOf(*map, "manifest_def"));
    } else if (kind == "aura_buff_all" || kind == "aura_buff_all_white" || kind == "aura_buff_all_black") {
        record.name = "Commander Aura";
        record.statModifiers.insert_or_assign("atk", map ? numberOr(*map, "atk", 0) : v);
        record.statModifiers.insert_or_assign("def", map ? numberOr(*map, "def", 0) : v);
    } else if (kind == "aura_damage_reduction") {
        target.layer(StatLayerId::aura).damageReduction += v;
        record.name = "Protection Aura";
        id = "aura_dr_" + source.instanceId + "_" + target.instanceId;
        description = "-" + formatNumber(v) + " damage taken from " + sourceName;
        iconId = "buff_shield";
    } else if (kind == "enemy_def_reduction") {
        record.name = "Weakening Aura";
        record.isDebuff = true;
        record.statModifiers.insert_or_assign("def", negated(v));
    } else if (kind == "enemy_atk_reduction") {
        record.name = "Suppression Aura";
        record.isDebuff = true;
        record.statModifiers.insert_or_assign("atk", negated(v));
    } else {
        return;
    }
    if (record.isDebuff) {
        category = BuffDebuffCategory::curse;
        iconId = "debuff_weak";
    }

    BuffDebuffInstance instance(std::move(id), record.isDebuff ? BuffDebuffType::debuff : BuffDebuffType::buff,
                                category, record.name, DurationMode::permanent, turnNumber, battlePhaseNumber);
    instance.description = std::move(description);
    // The "aura:" prefix is what marks a record as aura-made for the next clear.
    instance.sourceCardId = "aura:" + source.card->id;
    instance.sourceName = sourceName;
    instance.iconId = std::move(iconId);
    instance.stacks = 1;
    instance.canBeDispelled = true;
    instance.visibleToEnemy = true;
    instance.statModifiers = std::move(record.statModifiers);
    instance.manifestAtkModifiers = std::move(record.manifestAtkModifiers);
    instance.manifestDefModifiers = std::move(record.manifestDefModifiers);
    // Appended as they are, never merged by name: two sources give two records that add up.
    if (record.isDebuff) {
        target.debuffs.push_back(std::move(instance));
    } else {
        target.buffs.push_back(std::move(instance));
    }
    target.recalculateBuffDebuffBonuses();
}

void AuraSystem::_processAurasFromUnit(const UnitOnBoard& source, const std::vector<UnitOnBoard*>& units,
                                       int64_t battlePhaseNumber, int64_t turnNumber) {
    for (const auto& effect : source.card->effects) {
        if (!isAuraEffect(effect)) {
            continue;
        }
        const std::string targetType = effect.target.value_or("adjacent_allies");
        for (UnitOnBoard* target : getAuraTargets(source, units, targetType, rangeOf(effect))) {
            _applyAuraEffect(source, *target, effect, battlePhaseNumber, turnNumber);
        }
    }
}

void AuraSystem::_recalculate(const std::vector<UnitOnBoard*>& units, int64_t battlePhaseNumber, int64_t turnNumber) {
    // Every unit is cleared before any aura is applied, so no source sees a stale bonus.
    for (UnitOnBoard* unit : units) {
        if (unit != nullptr) {
            unit->clearAuraBonuses();
        }
    }
    for (UnitOnBoard* unit : units) {
        if (unit != nullptr) {
            _processAurasFromUnit(*unit, units, battlePhaseNumber, turnNumber);
        }
    }
    for (UnitOnBoard* unit : units) {
        if (unit != nullptr) {
            unit->recalculateBuffDebuffBonuses();
        }
    }
}

void AuraSystem::recalculateAuras(const std::vector<UnitOnBoard*>& units, int64_t battlePhaseNumber,
                                  int64_t turnNumber) {
    if (m_recalculating) {
        return;
    }
    m_recalculating = true;
    struct GuardReset {
        bool& flag;
        ~GuardReset() { flag = false; }
    } reset{m_recalculating};

    std::string failure;
    try {
        _recalculate(units, battlePhaseNumber, turnNumber);
        return;
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "unknown error";
    }
    // The turn goes on with whatever auras were applied; the layers at least agree with the
    // lists the units hold.
    try {
        logLine("[AuraSystem] Aura recalculation failed: " + failure);
        for (UnitOnBoard* unit : units) {
            if (unit != nullptr) {
                unit->recalculateBuffDebuffBonuses();
            }
        }
    } catch (...) {
        // Nothing more can be done here, and the caller must never see it.
    }
}

void AuraSystem::recalculateAuras(const std::vector<std::shared_ptr<UnitOnBoard>>& units, int64_t battlePhaseNumber,
                                  int64_t turnNumber) {
    recalculateAuras(unitPointers(units), battlePhaseNumber, turnNumber);
}

AuraHealResult AuraSystem::processAuraHeals(const std::vector<std::shared_ptr<UnitOnBoard>>& units) const {
    return processAuraHeals(unitPointers(units));
}

AuraHealResult AuraSystem::processAuraHeals(const std::vector<UnitOnBoard*>& units) const {
    AuraHealResult result;
    for (UnitOnBoard* unit : units) {
        if (unit == nullptr) {
            continue;
        }
        const int64_t heal = unit->auraHealPerTurn();
        const int64_t maxHp = unit->maxHp();
        if (heal <= 0 || unit->currentHp >= maxHp) {
            continue;
        }
        const int64_t before = unit->currentHp;
        const int64_t sum = heal > maxHp - before ? maxHp : before + heal;
        unit->currentHp = std::min(std::max<int64_t>(sum, 0), maxHp);
        const int64_t gained = unit->currentHp - before;
        if (gained > 0) {
            result.healedAmounts.insert_or_assign(unit->instanceId, gained);
            result.messages.push_back(unit->card->name + " healed " + formatNumber(gained) + " HP from aura");
        }
    }
    return result;
}

} // namespace zd
