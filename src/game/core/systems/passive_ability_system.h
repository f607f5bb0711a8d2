#pragma once

#include <cstdint>
#include <string_view>

namespace zd {

class UnitOnBoard;

// The passive keywords that change how combat, movement and damage work. A keyword counts when
// the unit's card prints it as a "passive" effect, or when the unit has it as an ability from
// any other source. A buff that removes an ability hides only the keywords from other sources,
// never one printed on the card.
class PassiveAbilitySystem {
public:
    PassiveAbilitySystem() = delete;

    static bool hasPassive(const UnitOnBoard& unit, std::string_view keyword);
    static bool hasFlying(const UnitOnBoard& unit);
    static bool hasHover(const UnitOnBoard& unit);
    static bool hasImmunity(const UnitOnBoard& unit);
    static bool hasFirstStrike(const UnitOnBoard& unit);
    static bool hasDoubleStrike(const UnitOnBoard& unit);
    static bool hasLifesteal(const UnitOnBoard& unit);
    // 2 with double strike, else 1.
    static int64_t getAttackCount(const UnitOnBoard& unit);
    // Heals a lifestealing attacker by the damage it dealt (capped at its maximum HP); the HP
    // actually regained.
    static int64_t applyLifesteal(UnitOnBoard& attacker, int64_t damageDealt);
};

} // namespace zd
