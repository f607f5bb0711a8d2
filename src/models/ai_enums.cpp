/*
 * Translates between the enumerations for the computer opponent and their names. Each enumeration
 * has one table of value and name, which parse searches by name and nameOf by value, so both
 * directions agree. Unknown text never fails; it gives the fallback that the caller passes in.
 */
#include "models/ai_enums.h"

#include <array>
#include <utility>

namespace zd {

namespace {

// A linear search for an exact match: "defender" gives defender, but "Defender" matches no row and
// gives the fallback.
template <typename E, std::size_t N>
E parse(const std::array<std::pair<E, std::string_view>, N>& names, std::string_view text, E fallback) {
    for (const auto& [value, name] : names) {
        if (name == text) {
            return value;
        }
    }
    return fallback;
}

// The views point to string literals, so they stay valid for the whole run of the program.
template <typename E, std::size_t N>
std::string_view nameOf(const std::array<std::pair<E, std::string_view>, N>& names, E value) {
    for (const auto& [candidate, name] : names) {
        if (candidate == value) {
            return name;
        }
    }
    // Reached only by a value that has no row, such as an enumerator added without extending its
    // table.
    return {};
}

// The array size must equal the number of rows. A spare row would be zero-filled, and its empty
// name would then match empty text ahead of the fallback.
constexpr std::array<std::pair<AIRole, std::string_view>, 8> kRoles{{
    {AIRole::attacker, "attacker"},
    {AIRole::defender, "defender"},
    {AIRole::support, "support"},
    {AIRole::control, "control"},
    {AIRole::finisher, "finisher"},
    {AIRole::utility, "utility"},
    {AIRole::equipment, "equipment"},
    {AIRole::consumable, "consumable"},
}};

constexpr std::array<std::pair<AIMovementStyle, std::string_view>, 5> kMovementStyles{{
    {AIMovementStyle::aggressive, "aggressive"},
    {AIMovementStyle::defensive, "defensive"},
    {AIMovementStyle::cautious, "cautious"},
    {AIMovementStyle::flanking, "flanking"},
    {AIMovementStyle::stationary, "stationary"},
}};

constexpr std::array<std::pair<AICastTiming, std::string_view>, 7> kCastTimings{{
    {AICastTiming::early, "early"},
    {AICastTiming::midgame, "midgame"},
    {AICastTiming::late, "late"},
    {AICastTiming::emergency, "emergency"},
    {AICastTiming::reactive, "reactive"},
    {AICastTiming::proactive, "proactive"},
    {AICastTiming::any, "any"},
}};

constexpr std::array<std::pair<AITargetPreference, std::string_view>, 7> kTargetPreferences{{
    {AITargetPreference::any, "any"},
    {AITargetPreference::unit, "unit"},
    {AITargetPreference::champion, "champion"},
    {AITargetPreference::building, "building"},
    {AITargetPreference::castle, "castle"},
    {AITargetPreference::allyUnit, "allyUnit"},
    {AITargetPreference::allyChampion, "allyChampion"},
}};

} // namespace

AIRole AIRoleExtension::fromString(std::string_view text) { return parse(kRoles, text, AIRole::attacker); }
std::string_view AIRoleExtension::name(AIRole value) { return nameOf(kRoles, value); }

AIMovementStyle AIMovementStyleExtension::fromString(std::string_view text) {
    return parse(kMovementStyles, text, AIMovementStyle::aggressive);
}
std::string_view AIMovementStyleExtension::name(AIMovementStyle value) { return nameOf(kMovementStyles, value); }

// The fallback is the last enumerator here, not the one with value zero, so it cannot be replaced
// by a default-constructed value.
AICastTiming AICastTimingExtension::fromString(std::string_view text) {
    return parse(kCastTimings, text, AICastTiming::any);
}
std::string_view AICastTimingExtension::name(AICastTiming value) { return nameOf(kCastTimings, value); }

// This enumeration is translated only from value to name; it has no parsing counterpart here.
std::string_view aiTargetPreferenceName(AITargetPreference value) { return nameOf(kTargetPreferences, value); }

} // namespace zd
