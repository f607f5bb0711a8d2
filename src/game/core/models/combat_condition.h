#pragma once

#include "game/core/models/stat_map.h"

#include <optional>
#include <string>

namespace zd {

class UnitOnBoard;

// What a defender must be for a conditional buff's per-damage-type attack bonus to count.
// Every field is optional; a condition with none set always holds. The HP bounds are fractions
// of maximum HP (0.5 is half).
struct CombatCondition {
    std::optional<std::string> targetKarma;
    std::optional<std::string> targetType;
    std::optional<std::string> targetSubtype;
    std::optional<double> targetMinHpPercent;
    std::optional<double> targetMaxHpPercent;
    std::optional<std::string> targetHasStatus;
    std::optional<std::string> targetNotStatus;

    // Reads "target_karma", "target_type", "target_subtype", "target_min_hp_percent",
    // "target_max_hp_percent", "target_has_status" and "target_not_status"; absent and null
    // keys leave the field unset. A value of the wrong kind (or a document that is not an
    // object) gives no condition and the reason in error, never an exception.
    static std::optional<CombatCondition> fromJson(const Json& json, std::string* error = nullptr);

    // Only the set fields, under the same keys.
    Json toJson() const;

    // Whether the defender meets every set field (karma, kind, subtype, HP ratio, statuses).
    bool isMet(const UnitOnBoard& target) const;

    // "vs building, target HP >= 50%"; "always" when nothing is set.
    std::string toString() const;

    bool operator==(const CombatCondition&) const = default;
};

// The condition of a buff-applying effect's value map: under "combat_condition", else under
// "combatCondition". A malformed condition is logged ("[CombatCondition] ...") and gives no
// value; malformed, when given, tells the caller so it can leave the effect out.
std::optional<CombatCondition> combatConditionOfEffect(const Json& valueMap, bool* malformed = nullptr);

} // namespace zd
