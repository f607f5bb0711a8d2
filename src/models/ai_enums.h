#pragma once

#include <string_view>

namespace zd {

// How the computer opponent treats a card. fromString matches the value name exactly
// (case-sensitive) and falls back to the first-named default of each enumeration.

enum class AIRole { attacker, defender, support, control, finisher, utility, equipment, consumable };
enum class AIMovementStyle { aggressive, defensive, cautious, flanking, stationary };
enum class AICastTiming { early, midgame, late, emergency, reactive, proactive, any };
enum class AITargetPreference { any, unit, champion, building, castle, allyUnit, allyChampion };

struct AIRoleExtension {
    static AIRole fromString(std::string_view text); // attacker when unrecognised
    static std::string_view name(AIRole value);
};

struct AIMovementStyleExtension {
    static AIMovementStyle fromString(std::string_view text); // aggressive when unrecognised
    static std::string_view name(AIMovementStyle value);
};

struct AICastTimingExtension {
    static AICastTiming fromString(std::string_view text); // any when unrecognised
    static std::string_view name(AICastTiming value);
};

std::string_view aiTargetPreferenceName(AITargetPreference value);

} // namespace zd
