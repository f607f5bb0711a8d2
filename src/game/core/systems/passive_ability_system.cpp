/*
 * Answers whether a unit has a keyword and builds the attack count and the lifesteal heal on that
 * answer. Every named query goes through hasPassive, so a change there reaches all of them.
 * Nothing is remembered between calls; each one reads the unit as it is now.
 */
#include "game/core/systems/passive_ability_system.h"

#include "game/core/models/unit_on_board.h"

#include <algorithm>

namespace zd {

bool PassiveAbilitySystem::hasPassive(const UnitOnBoard& unit, std::string_view keyword) {
    const auto& effects = unit.card->effects;
    const bool printed = std::any_of(effects.begin(), effects.end(), [keyword](const CardEffect& effect) {
        return effect.trigger == "passive" && effect.effect == keyword;
    });
    return printed || unit.hasAnyAbility(keyword);
}

bool PassiveAbilitySystem::hasFlying(const UnitOnBoard& unit) { return hasPassive(unit, "flying"); }

bool PassiveAbilitySystem::hasHover(const UnitOnBoard& unit) { return hasPassive(unit, "hover"); }

bool PassiveAbilitySystem::hasImmunity(const UnitOnBoard& unit) { return hasPassive(unit, "immunity"); }

bool PassiveAbilitySystem::hasFirstStrike(const UnitOnBoard& unit) { return hasPassive(unit, "first_strike"); }

bool PassiveAbilitySystem::hasDoubleStrike(const UnitOnBoard& unit) { return hasPassive(unit, "double_strike"); }

bool PassiveAbilitySystem::hasLifesteal(const UnitOnBoard& unit) { return hasPassive(unit, "lifesteal"); }

int64_t PassiveAbilitySystem::getAttackCount(const UnitOnBoard& unit) { return hasDoubleStrike(unit) ? 2 : 1; }

int64_t PassiveAbilitySystem::applyLifesteal(UnitOnBoard& attacker, int64_t damageDealt) {
    // Damage of 0 or less stops here, so heal is never called with an amount below 1.
    if (!hasLifesteal(attacker) || damageDealt < 1) {
        return 0;
    }
    // The gain is measured around the heal because the cap can swallow part of it: at 7 of 10 HP,
    // 5 damage dealt regains 3.
    const int64_t before = attacker.currentHp;
    // The capped heal would pull an overhealed attacker down to its maximum; stealing life
    // never costs any.
    if (before >= attacker.maxHp()) {
        return 0;
    }
    attacker.heal(damageDealt);
    return attacker.currentHp - before;
}

} // namespace zd
