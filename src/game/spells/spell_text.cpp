/*
 * Turns stat keys and amounts into the wording that players read.
 */
#include "game/spells/spell_text.h"

#include "platform/number_format.h"

#include <array>
#include <utility>

namespace zd {

std::string formatStatName(const std::string& key) {
    static const std::array<std::pair<std::string_view, std::string_view>, 10> kLabels{{
        {"slashAtk", "Slash ATK"},
        {"stabAtk", "Stab ATK"},
        {"strikeAtk", "Strike ATK"},
        {"shockAtk", "Shock ATK"},
        {"magicAtk", "Magic ATK"},
        {"slashDef", "Slash DEF"},
        {"stabDef", "Stab DEF"},
        {"strikeDef", "Strike DEF"},
        {"shockDef", "Shock DEF"},
        {"magicDef", "Magic DEF"},
    }};
    // The match is exact and case-sensitive: "slashAtk" is found, while "slashatk" falls through
    // and comes back unchanged.
    for (const auto& [name, label] : kLabels) {
        if (name == key) {
            return std::string(label);
        }
    }
    return key;
}

// Only the plus is added here; a negative value already gets its minus from formatNumber.
std::string signedNumber(int64_t value) { return (value < 0 ? "" : "+") + formatNumber(value); }

} // namespace zd
