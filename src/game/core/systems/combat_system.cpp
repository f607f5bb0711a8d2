/*
 * Works out what one basic attack and its counter deal, then either forecasts or applies it.
 * planAttack turns the two units into an AttackPlan with hit, attack count and reductions settled;
 * forecastAttack previews shields on top of it and changes nothing, while strikeAsPlanned uses
 * shields up and takes HP. The plan has to be made before the strike, because it reads the units
 * as they stand. Damage follows one of two routes, plain ATK against DEF or the best manifest, and
 * fightsWithManifests makes that choice for the attacker.
 */
#include "game/core/systems/combat_system.h"

#include "game/core/models/unit_on_board.h"
#include "game/core/systems/passive_ability_system.h"
#include "platform/log.h"
#include "platform/number_format.h"

#include <algorithm>

namespace zd {

namespace {

bool fightsWithManifests(const UnitOnBoard& unit) {
    return !unit.manifestAtk.empty() && !unit.basicAttackManifests.empty();
}

int64_t plainDamage(const UnitOnBoard& attacker, const UnitOnBoard& defender) {
    // ATK 9 against DEF 4 gives 5, and ATK 3 against DEF 7 gives 1. The floor applies even to an
    // ATK of 0, so whether a unit can strike at all must be tested elsewhere, as canAttack and
    // calculateCounterDamage do.
    return std::max<int64_t>(1, attacker.effectiveAtkWithItems() - defender.effectiveDefWithItems());
}

struct ManifestHit {
    std::string manifest;
    int64_t damage = 0;
};

// Of the listed manifests, the one with the most damage against this defender; the first listed
// wins a tie.
std::optional<ManifestHit> bestHitOf(const UnitOnBoard& attacker, const UnitOnBoard& defender,
                                     const std::vector<std::string>& manifests) {
    std::optional<ManifestHit> best;
    for (const auto& manifest : manifests) {
        // The conditional ATK depends on this very defender, so it is looked up for each pairing.
        // ATK 4 with a conditional 2 against DEF 3 gives 3.
        const int64_t damage = std::max<int64_t>(1, attacker.getEffectiveManifestAtk(manifest) +
                                                        attacker.getCombatConditionalManifestAtk(manifest, defender) -
                                                        defender.getEffectiveManifestDef(manifest));
        if (!best || damage > best->damage) {
            best = ManifestHit{manifest, damage};
        }
    }
    return best;
}

// The in-range manifest with the most damage against this defender; the first listed wins a tie.
std::optional<ManifestHit> bestManifestHit(const UnitOnBoard& attacker, const UnitOnBoard& defender) {
    // An empty in-range list yields no hit at all, which callers turn into 0 damage, below the
    // usual minimum of 1.
    return bestHitOf(attacker, defender, attacker.getManifestsInRangeOfUnit(defender));
}

const char* boolText(bool value) { return value ? "true" : "false"; }

// A reduction only lowers damage: it never takes a total above 0 below 1, nor raises a total of 0.
int64_t reduced(int64_t damage, int64_t reduction) {
    // Damage 5 with reduction 2 gives 3, and with reduction 9 gives 1. Damage 0 stays 0, and a
    // reduction of 0 or less changes nothing.
    return reduction > 0 && damage > 0 ? std::max<int64_t>(1, damage - reduction) : damage;
}

} // namespace

int64_t strikeAsPlanned(UnitOnBoard& attacker, UnitOnBoard& defender, const AttackPlan& plan) {
    // Shields on both sides are settled before either unit loses HP, so a blow cannot alter what
    // the other side's shields take.
    const int64_t dealt = defender.processShieldedDamage(plan.damage, plan.damageType);
    const std::string counterType = plan.counterType();
    // The attacker's shields take the counter even when first strike cancels it below.
    const int64_t counterDealt = plan.counter >= 1 ? attacker.processShieldedDamage(plan.counter, counterType) : 0;
    // The HP loss must come before the counter test, which reads the defender's remaining HP to
    // decide about first strike. processOnDamaged runs for the defender even when its shields took
    // the whole hit.
    defender.applyDamage(dealt);
    defender.processOnDamaged(plan.damageType);
    // Unlike the defender, the attacker gets processOnDamaged only if some of the counter passed
    // its shields.
    if (counterDealt > 0 && plan.counterLands(defender.currentHp > 0)) {
        attacker.applyDamage(counterDealt);
        attacker.processOnDamaged(counterType);
    }
    // Set whatever the damage was, so even a fully absorbed blow uses up the attack and canAttack
    // refuses the next one. plan.lifesteal is not read here.
    attacker.hasAttacked = true;
    return dealt;
}

CombatResult forecastAttack(const UnitOnBoard& attacker, const UnitOnBoard& defender, const AttackPlan& plan) {
    CombatResult result;
    result.firstStrike = plan.firstStrike;
    result.doubleStrike = plan.doubleStrike;
    result.attackCount = plan.attackCount;

    int64_t damage = plan.damage;
    if (!defender.shields.empty()) {
        // The preview splits the damage into an absorbed and a remaining part: 7 damage with 3
        // absorbed leaves 4 for HP.
        const auto preview = defender.previewShieldedDamage(damage, plan.damageType);
        result.defenderShielded = preview.absorbed;
        damage = preview.remaining;
    }
    result.toDefender = damage;
    // Reaching exactly 0 HP counts as dead: HP 4 with 4 damage gives 0, which is below 1.
    result.defenderDied = defender.currentHp - damage < 1;
    // Lifesteal counts only what got past the shields, so a fully shielded hit heals nothing.
    result.lifesteal = plan.lifesteal && damage > 0 ? damage : 0;

    // The predicted death stands in for the HP that strikeAsPlanned reads. When first strike
    // cancels the counter, toAttacker and attackerShielded both stay 0.
    if (plan.counterLands(!result.defenderDied)) {
        int64_t counter = plan.counter;
        if (!attacker.shields.empty()) {
            const auto preview = attacker.previewShieldedDamage(counter, plan.counterType());
            result.attackerShielded = preview.absorbed;
            counter = preview.remaining;
        }
        result.toAttacker = counter;
    }
    // The heal is counted together with the counter: HP 3, lifesteal 4 and a counter of 6 leave 1,
    // so the attacker lives, though it would die without the heal.
    result.attackerDied = attacker.currentHp + result.lifesteal - result.toAttacker < 1;
    // A basic attack reports its breakdown as it is: one hit, before attack count, reduction and
    // shields; a chosen manifest reports its total after the reduction.
    result.manifestDamage = plan.manifestChosen ? StatMap{{plan.damageType, plan.damage}} : plan.breakdown;
    return result;
}

std::string CombatResult::toString() const {
    return "CombatResult(toDefender: " + formatNumber(toDefender) + ", toAttacker: " + formatNumber(toAttacker) +
           ", defenderDied: " + boolText(defenderDied) + ", attackerDied: " + boolText(attackerDied) +
           ", defenderShielded: " + formatNumber(defenderShielded) +
           ", attackerShielded: " + formatNumber(attackerShielded) + ", firstStrike: " + boolText(firstStrike) +
           ", doubleStrike: " + boolText(doubleStrike) + ", lifesteal: " + formatNumber(lifesteal) + ")";
}

int64_t calculateBasicAttackDamage(const UnitOnBoard& attacker, const UnitOnBoard& defender) {
    if (!fightsWithManifests(attacker)) {
        return plainDamage(attacker, defender);
    }
    const auto best = bestManifestHit(attacker, defender);
    return best ? best->damage : 0;
}

int64_t calculateThreatDamage(const UnitOnBoard& attacker, const UnitOnBoard& defender) {
    if (!fightsWithManifests(attacker)) {
        return plainDamage(attacker, defender);
    }
    // The whole list is used without a range filter. It is not empty for a manifest fighter, so a
    // threat from one is at least 1, where calculateBasicAttackDamage may give 0.
    const auto best = bestHitOf(attacker, defender, attacker.basicAttackManifests);
    return best ? best->damage : 0;
}

StatMap getBasicAttackDamageBreakdown(const UnitOnBoard& attacker, const UnitOnBoard& defender) {
    StatMap breakdown;
    if (!fightsWithManifests(attacker)) {
        breakdown.insert_or_assign(kPhysicalDamage, plainDamage(attacker, defender));
    } else if (const auto best = bestManifestHit(attacker, defender)) {
        breakdown.insert_or_assign(best->manifest, best->damage);
    }
    return breakdown;
}

int64_t calculateSingleManifestDamage(const UnitOnBoard& attacker, const UnitOnBoard& defender,
                                      const std::string& manifest) {
    return std::max<int64_t>(1,
                             attacker.getEffectiveManifestAtk(manifest) - defender.getEffectiveManifestDef(manifest));
}

// The first parameter is the unit striking back, so callers pass the pair in the reverse of the
// attack's order.
int64_t calculateCounterDamage(const UnitOnBoard& defender, const UnitOnBoard& attacker) {
    if (defender.category == UnitCategory::building) {
        return 0;
    }
    if (defender.manifestAtk.empty()) {
        const int64_t distance = defender.position.attackDistanceTo(attacker.position);
        // The ATK test comes before the floor of 1; without it a unit with no attack power would
        // still counter for 1.
        if (defender.attackRange >= distance && defender.effectiveAtkWithItems() > 0) {
            return std::max<int64_t>(1, defender.effectiveAtkWithItems() - attacker.effectiveDefWithItems());
        }
        return 0;
    }
    // The counter is the defender's best basic attack, which need not be the manifest chosen to
    // retaliate with; that one only decides whether anything reaches.
    return defender.selectRetaliateManifest(attacker) ? calculateBasicAttackDamage(defender, attacker) : 0;
}

StatMap getAttackDamageOptions(const UnitOnBoard& attacker, const UnitOnBoard& defender) {
    StatMap options;
    if (!fightsWithManifests(attacker)) {
        options.insert_or_assign(kPhysicalDamage, plainDamage(attacker, defender));
        return options;
    }
    auto candidates = attacker.getManifestsInRangeOfUnit(defender);
    // With nothing in range the player still gets figures to look at, so an entry in the result
    // does not mean that the manifest reaches.
    if (candidates.empty()) {
        candidates = attacker.basicAttackManifests;
    }
    for (const auto& manifest : candidates) {
        // Conditional ATK is left out here, so an option can differ from what
        // calculateBasicAttackDamage reports for the same manifest.
        options.insert_or_assign(manifest, calculateSingleManifestDamage(attacker, defender, manifest));
    }
    return options;
}

bool hasMultipleAttackOptions(const UnitOnBoard& unit) {
    return !unit.manifestAtk.empty() && unit.basicAttackManifests.size() >= 2;
}

std::optional<std::string> getSelectedManifestForAttack(const UnitOnBoard& attacker, const UnitOnBoard& target) {
    if (!fightsWithManifests(attacker)) {
        return std::nullopt;
    }
    return attacker.selectBestManifestForUnit(target);
}

bool canAttack(const UnitOnBoard& attacker, const UnitOnBoard& target) {
    const std::string prefix = "[CombatSystem] canAttack FAILED: " + attacker.card->name;
    if (attacker.hasAttacked) {
        logLine(prefix + " hasAttacked=true");
        return false;
    }
    const int64_t distance = attacker.position.attackDistanceTo(target.position);
    // A distance of 0 is refused along with one beyond range: with attackRange 2, distances 1 and
    // 2 pass, while 0 and 3 fail.
    if (!(attacker.attackRange >= distance && distance != 0)) {
        logLine(prefix + " at " + attacker.position.toString() + " → " + target.card->name + " at " +
                target.position.toString() + ", attackDistance=" + formatNumber(distance) +
                ", attackRange=" + formatNumber(attacker.attackRange));
        return false;
    }
    // A unit with per-type ATK is judged by its manifests alone; its plain ATK plays no part in
    // the answer.
    if (attacker.manifestAtk.empty()) {
        const int64_t atk = attacker.effectiveAtkWithItems();
        if (atk > 0) {
            return true;
        }
        logLine(prefix + " effectiveAtk=" + formatNumber(atk));
        return false;
    }
    if (!attacker.basicAttackManifests.empty()) {
        const auto& manifests = attacker.basicAttackManifests;
        // One listed manifest with ATK above 0 is enough. Whether that one reaches is not asked
        // here, so a permitted attack can still be planned with 0 damage.
        if (std::any_of(manifests.begin(), manifests.end(),
                        [&attacker](const std::string& m) { return attacker.getEffectiveManifestAtk(m) > 0; })) {
            return true;
        }
        logLine(prefix + " has no attack power");
        return false;
    }
    logLine(prefix + " has no attack manifests");
    return false;
}

AttackPlan planAttack(const UnitOnBoard& attacker, const UnitOnBoard& defender,
                      const std::optional<std::string>& manifest) {
    AttackPlan plan;
    // The choice is taken as given, without a range check. The breakdown stays empty, and
    // forecastAttack builds its own from the final damage because manifestChosen is set.
    if (manifest) {
        plan.manifestChosen = true;
        plan.damageType = *manifest;
        plan.hitDamage = calculateSingleManifestDamage(attacker, defender, *manifest);
    } else if (!fightsWithManifests(attacker)) {
        plan.hitDamage = plainDamage(attacker, defender);
        plan.breakdown.insert_or_assign(kPhysicalDamage, plan.hitDamage);
    } else if (const auto best = bestManifestHit(attacker, defender)) {
        // When no manifest reaches, no branch runs: the type stays "physical", the hit stays 0,
        // and the count and reduction below keep it at 0.
        plan.damageType = best->manifest;
        plan.hitDamage = best->damage;
        plan.breakdown.insert_or_assign(best->manifest, best->damage);
    }
    plan.firstStrike = PassiveAbilitySystem::hasFirstStrike(attacker);
    plan.doubleStrike = PassiveAbilitySystem::hasDoubleStrike(attacker);
    plan.lifesteal = PassiveAbilitySystem::hasLifesteal(attacker);
    // The count multiplies the hit before the reduction: a hit of 5 struck twice against a
    // reduction of 3 gives 10 - 3 = 7, where reducing each hit would give 4.
    plan.attackCount = PassiveAbilitySystem::getAttackCount(attacker);
    // The reduction applies once to the total, after the hits are counted.
    plan.damage = reduced(plan.hitDamage * plan.attackCount, defender.auraDamageReduction());
    // The roles swap: the defender strikes and the attacker's aura reduces. No attack count is
    // applied, and a counter of 0 stays 0, which counterLands reads as no counter.
    plan.counter = reduced(calculateCounterDamage(defender, attacker), attacker.auraDamageReduction());
    if (fightsWithManifests(defender)) {
        // front() needs a list that is not empty, which fightsWithManifests has just established.
        plan.counterManifest = defender.basicAttackManifests.front();
    }
    return plan;
}

CombatResult predictCombat(const UnitOnBoard& attacker, const UnitOnBoard& defender) {
    return forecastAttack(attacker, defender, planAttack(attacker, defender));
}

CombatResult predictCombatWithManifest(const UnitOnBoard& attacker, const UnitOnBoard& defender,
                                       const std::string& manifest) {
    // Passing a manifest switches planAttack to the single-manifest figure, so this forecast can
    // differ from predictCombat even for the manifest that the basic attack would pick.
    return forecastAttack(attacker, defender, planAttack(attacker, defender, manifest));
}

} // namespace zd
