#pragma once

#include "models/ability_vfx_config.h"
#include "models/card_json.h"
#include "models/conditional_value.h"
#include "models/effect_condition.h"
#include "models/effect_cost.h"
#include "models/effect_sfx_config.h"
#include "models/effect_vfx_config.h"
#include "models/projectile_config.h"
#include "models/stat_mod_template.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zd {

// One entry of a card's effect list: when (trigger), what (effect, the action key), on whom
// (target) and the values, conditions, costs and presentation that go with it. Fields of
// any JSON type (radius, value, condition, cost) are kept as parsed JSON.
struct CardEffect {
    std::string trigger;
    std::string effect;
    std::string description;
    std::optional<std::string> target;
    OptionalJson target_filter;
    OptionalJson radius;
    OptionalJson value;
    std::optional<int64_t> int_value;
    OptionalJson value_map;
    std::optional<StatModTemplate> stat_mods;
    std::optional<std::vector<ConditionalValue>> conditional_values;
    OptionalJson condition;
    std::optional<EffectCondition> effect_condition;
    std::optional<std::string> phase_condition;
    std::optional<std::string> duration;
    std::optional<std::string> frequency;
    std::optional<int64_t> max_stacks;
    OptionalJson cost;
    std::optional<EffectCost> cost_config;
    std::optional<std::vector<EffectCost>> costs;
    std::optional<EffectVFXConfig> vfx;
    std::optional<EffectSFXConfig> sfx;
    std::optional<ProjectileConfig> projectile;
    std::optional<AbilityVFXConfig> abilityVfxConfig;
    OptionalJson notification_popup;
    OptionalJson player_vfx;
    std::optional<std::vector<CardEffect>> chained_effects;
    std::optional<std::string> chain_condition;
    OptionalJson action_log;
    std::optional<std::vector<std::string>> tags;
    std::optional<std::string> icon_id;
    std::optional<std::string> dev_notes;
    OptionalJson ai_hint;
    bool overheal = false;
    std::optional<std::vector<std::string>> abilities;
    std::optional<std::string> stat;

    // The effect's cost as one list, from "costs", else "cost_config", else the short form
    // "cost" (an object {type, count/amount/value} or a bare type word). Never throws: an
    // amount that is not a number is logged and skipped.
    std::vector<EffectCost> effectiveCosts() const;
    // int_value; else an integer value; else a text value holding a decimal integer.
    std::optional<int64_t> effectiveIntValue() const;
    // The first present of int_value, value_map, stat_mods and value.
    using Value = std::variant<int64_t, Json, StatModTemplate>;
    std::optional<Value> effectiveValue() const;
    // target_filter["require_manifest"] when it is a list of texts (other elements skipped).
    std::vector<std::string> filterRequiredManifests() const;
    bool filterExcludesStructures() const;

    static CardEffect fromJson(const Json& json, const std::string& path = {});
    Json toJson() const;
    bool operator==(const CardEffect&) const = default;
};

} // namespace zd
