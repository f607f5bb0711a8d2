/*
 * Holds a card's hints for the computer opponent as they were stored, and translates three of the
 * text fields into enumerations on request. Nothing is cached: each getter parses the current
 * text, so a changed field takes effect at the next call.
 */
#pragma once

#include "models/ai_conditions.h"
#include "models/ai_enums.h"
#include "models/ai_item_config.h"
#include "models/card_json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zd {

// Hints for the computer opponent (key "ai_tags" of a card). The fields stay empty when absent; the getters give the
// enumerations with their fallbacks.
struct AITags {
    std::optional<std::string> role;
    std::optional<int64_t> priority;
    std::optional<std::vector<std::string>> target_preference;
    std::optional<std::string> movement;
    std::optional<int64_t> threat_level;
    std::optional<bool> must_remove;
    std::optional<std::vector<std::string>> synergies;
    std::optional<std::string> combo_with;
    std::optional<std::string> cast_timing;
    std::optional<AIConditions> conditions;
    std::optional<int64_t> set_priority;
    OptionalJson activation_conditions;
    std::optional<AIItemConfig> item_ai;

    // An absent role becomes empty text, which matches no name and so gives attacker. A misspelled
    // role gives the same result, while the field keeps the original word.
    AIRole roleEnum() const { return AIRoleExtension::fromString(role.value_or(std::string())); }
    AIMovementStyle movementEnum() const {
        return AIMovementStyleExtension::fromString(movement.value_or(std::string()));
    }
    AICastTiming castTimingEnum() const {
        return AICastTimingExtension::fromString(cast_timing.value_or(std::string()));
    }

    static AITags fromJson(const Json& json, const std::string& path = {});
    Json toJson() const;
    // Compares the stored fields, not the getters: an absent role and "attacker" differ although
    // roleEnum() is the same for both.
    bool operator==(const AITags&) const = default;
};

} // namespace zd
