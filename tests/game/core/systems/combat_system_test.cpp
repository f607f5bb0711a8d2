/*
 * Checks the combat arithmetic from a single hit up to the predicted exchange, and the rules for
 * whether an attack is allowed. Helpers build units with either one plain ATK or a list of
 * manifests, each with its own ATK and range. A hit is ATK minus DEF, and the prediction then
 * applies the strike count, damage reduction and shields before working out the counter. The
 * numbers are chosen so that doing these steps in another order would give a different result.
 * Refusals are checked through their log lines.
 */
#include "game/core/systems/combat_system.h"

#include "game/core/models/unit_cards.h"
#include "platform/log.h"

#include <gtest/gtest.h>

namespace zd {
namespace {

using test::effectOf;
using test::modifierNamed;
using test::unitAt;
using test::unitCard;

ManifestAttackConfig reach(int64_t range) {
    ManifestAttackConfig config;
    config.range = range;
    return config;
}

// A plain fighter (no per-type ATK) with the given ATK and DEF.
UnitOnBoard plainFighter(int64_t atk, int64_t def, Position at, const std::string& id, int64_t hp = 10) {
    auto card = unitCard(hp, id);
    card->name = id;
    card->stats->atk = atk;
    card->stats->def = def;
    return unitAt(card, at, {}, id);
}

// A manifest fighter whose manifests each have an ATK and a reach.
struct Manifest {
    std::string name;
    int64_t atk;
    int64_t range;
};
// The config map is created before the loop because the entries are set through it. Names and
// ranges go on the card before the unit is built from it, while ATK per manifest is set on the
// finished unit. The order of the list matters, since it settles ties and which manifest counts as
// first.
UnitOnBoard manifestFighter(const std::vector<Manifest>& manifests, Position at, const std::string& id,
                            int64_t hp = 10) {
    auto card = unitCard(hp, id);
    card->name = id;
    card->stats->manifestAttackConfigs = OrderedStringMap<ManifestAttackConfig>{};
    for (const auto& m : manifests) {
        card->stats->basicAttackManifests.push_back(m.name);
        card->stats->manifestAttackConfigs->set(m.name, reach(m.range));
    }
    UnitOnBoard unit = unitAt(card, at, {}, id);
    for (const auto& m : manifests) {
        unit.setManifestAtk(m.name, m.atk);
    }
    return unit;
}

ShieldInstance fireShield(int64_t value) {
    ShieldOptions options;
    // With this filter the shield answers only to fire damage, which lets a test see which damage
    // type the prediction used.
    options.manifestFilter = std::vector<std::string>{"fire"};
    return createPermanentShield(value, 1, options);
}

// Keywords such as double_strike are read from the unit's status effects, so no card or buff is
// needed to grant one.
void givePassive(UnitOnBoard& unit, const std::string& keyword) { unit.statusEffects.push_back(keyword); }

// 3 - 5 would be -2, and the floor lifts it to 1. Without manifests the damage is filed under
// "physical", and there is no selected manifest to report.
TEST(CombatSystemTest, PlainDamageIsAtLeastOne) {
    auto attacker = plainFighter(3, 0, Position(5, 5), "attacker");
    auto defender = plainFighter(0, 5, Position(5, 6), "defender");
    EXPECT_EQ(calculateBasicAttackDamage(attacker, defender), 1);
    EXPECT_EQ(getBasicAttackDamageBreakdown(attacker, defender), (StatMap{{"physical", 1}}));
    EXPECT_EQ(getAttackDamageOptions(attacker, defender), (StatMap{{"physical", 1}}));
    EXPECT_FALSE(getSelectedManifestForAttack(attacker, defender));

    // Adds to the base ATK rather than replacing it: 3 + 6 - 5 = 4.
    attacker.layer(StatLayerId::item).atk = 6;
    EXPECT_EQ(calculateBasicAttackDamage(attacker, defender), 4) << "every layer counts";
}

// The target is 3 cells away and the only manifest reaches 1. Here the result is a true 0, because
// the floor of 1 applies to a hit that can land, not to one out of range.
TEST(CombatSystemTest, ManifestsOutOfRangeDealNothing) {
    auto attacker = manifestFighter({{"slash", 5, 1}}, Position(5, 5), "attacker");
    auto defender = plainFighter(0, 0, Position(5, 8), "defender");
    EXPECT_EQ(calculateBasicAttackDamage(attacker, defender), 0);
    EXPECT_TRUE(getBasicAttackDamageBreakdown(attacker, defender).empty());
    // When nothing reaches, the options fall back to the full list instead of being empty. If at
    // least one manifest reaches, those out of range are left out.
    EXPECT_EQ(getAttackDamageOptions(attacker, defender), (StatMap{{"slash", 5}})) << "every listed manifest";

    auto fireWard = fireShield(5);
    defender.addShield(fireWard);
    const auto result = predictCombat(attacker, defender);
    EXPECT_EQ(result.toDefender, 0);
    EXPECT_TRUE(result.manifestDamage.empty());
    EXPECT_EQ(result.defenderShielded, 0);

    // Reduction has a floor of 1 for real damage, so this case makes sure that the floor does not
    // turn a miss into 1 point.
    defender.layer(StatLayerId::aura).damageReduction = 2;
    EXPECT_EQ(predictCombat(attacker, defender).toDefender, 0) << "a reduction never raises 0";
    // With no manifest in range the plan falls back to the plain damage type.
    EXPECT_EQ(planAttack(attacker, defender).damageType, "physical");
    defender.shields.clear();
    // An unfiltered shield would soak up any type, so absorbing 0 here shows that there was no
    // damage at all, not merely a type mismatch.
    defender.addShield(createPermanentShield(5, 1));
    const auto shielded = predictCombat(attacker, defender);
    EXPECT_EQ(shielded.defenderShielded, 0);
    EXPECT_EQ(shielded.toDefender, 0);
}

// Slash deals 4 - 0 and fire deals 5 - 1, so both come to 4. The breakdown compares damage and
// keeps the first listed, while the selection compares raw ATK and takes fire with 5.
TEST(CombatSystemTest, BestManifestByDamageWithTheFirstOnATie) {
    auto attacker = manifestFighter({{"slash", 4, 1}, {"fire", 5, 1}}, Position(5, 5), "attacker");
    auto defender = plainFighter(0, 0, Position(5, 6), "defender");
    defender.setManifestDef("fire", 1);
    EXPECT_EQ(calculateBasicAttackDamage(attacker, defender), 4);
    EXPECT_EQ(getBasicAttackDamageBreakdown(attacker, defender), (StatMap{{"slash", 4}})) << "tie: listed first";
    EXPECT_EQ(getSelectedManifestForAttack(attacker, defender), "fire") << "picked by ATK, not by damage";

    defender.setManifestDef("fire", 0);
    EXPECT_EQ(getBasicAttackDamageBreakdown(attacker, defender), (StatMap{{"fire", 5}}));
    // The attacker has no such manifest, so its ATK counts as 0 and the floor gives 1. A caller
    // has to check range and ownership beforehand.
    EXPECT_EQ(calculateSingleManifestDamage(attacker, defender, "void"), 1) << "no range check, at least 1";
}

// The buff adds 3 fire ATK against buildings. The basic attack and its breakdown use it, 2 + 3 =
// 5, but the functions that work on one named manifest or list the options stay at 2. The same
// attack can thus show different numbers depending on the function called.
TEST(CombatSystemTest, ConditionalBuffsCountOnlyForTheBasicAttack) {
    auto attacker = manifestFighter({{"fire", 2, 1}}, Position(5, 5), "attacker");
    auto siege = modifierNamed("Siege");
    siege.manifestAtkModifiers = StatMap{{"fire", 3}};
    CombatCondition vsBuilding;
    vsBuilding.targetType = "building";
    siege.combatCondition = vsBuilding;
    attacker.addBuff(siege);

    auto wall = plainFighter(0, 0, Position(5, 6), "wall");
    wall.category = UnitCategory::building;
    EXPECT_EQ(calculateBasicAttackDamage(attacker, wall), 5);
    EXPECT_EQ(getBasicAttackDamageBreakdown(attacker, wall), (StatMap{{"fire", 5}}));
    EXPECT_EQ(calculateSingleManifestDamage(attacker, wall, "fire"), 2);
    EXPECT_EQ(getAttackDamageOptions(attacker, wall), (StatMap{{"fire", 2}}));
    EXPECT_EQ(predictCombatWithManifest(attacker, wall, "fire").toDefender, 2);

    // Same cell and stats as the wall, but not a building, so the condition fails and the bonus
    // drops out.
    auto soldier = plainFighter(0, 0, Position(5, 6), "soldier");
    EXPECT_EQ(calculateBasicAttackDamage(attacker, soldier), 2);
}

// Two hits of 4 make 8, and one reduction of 3 leaves 5. Reducing each hit instead would give (4 -
// 3) x 2 = 2.
TEST(CombatSystemTest, DoubleStrikeIsReducedOnceAfterMultiplying) {
    auto attacker = plainFighter(4, 0, Position(5, 5), "attacker");
    givePassive(attacker, "double_strike");
    auto defender = plainFighter(0, 0, Position(5, 6), "defender", 20);
    defender.layer(StatLayerId::aura).damageReduction = 3;
    const auto result = predictCombat(attacker, defender);
    EXPECT_EQ(result.toDefender, 5);
    EXPECT_EQ(result.attackCount, 2);
    EXPECT_TRUE(result.doubleStrike);
    EXPECT_EQ(result.manifestDamage, (StatMap{{"physical", 4}})) << "one hit, before count and reduction";

    // Here manifestDamage holds the total, whereas predictCombat above reports one hit. The two
    // results cannot be compared field by field.
    const auto chosen = predictCombatWithManifest(attacker, defender, "slash");
    EXPECT_EQ(chosen.manifestDamage, (StatMap{{"slash", 1}}))
        << "after count and reduction: max(1, 0 - 0) x 2 = 2, minus 3, at least 1";
}

// 6 x 2 = 12, minus 2 gives the reported 10. The shield then takes 3 and 7 reach the defender, so
// the shield share has to be read from defenderShielded.
TEST(CombatSystemTest, ChosenManifestReportsItsTotalBeforeShields) {
    auto attacker = manifestFighter({{"fire", 6, 1}}, Position(5, 5), "attacker");
    givePassive(attacker, "double_strike");
    auto defender = plainFighter(0, 0, Position(5, 6), "defender", 20);
    defender.layer(StatLayerId::aura).damageReduction = 2;
    defender.addShield(createPermanentShield(3, 1));
    const auto result = predictCombatWithManifest(attacker, defender, "fire");
    EXPECT_EQ(result.manifestDamage, (StatMap{{"fire", 10}}));
    EXPECT_EQ(result.defenderShielded, 3);
    EXPECT_EQ(result.toDefender, 7);
}

TEST(CombatSystemTest, CounterDamage) {
    auto attacker = plainFighter(3, 1, Position(5, 5), "attacker");

    auto tower = plainFighter(9, 0, Position(5, 6), "tower");
    // Distance 1 and ATK 9 would allow a strong counter, so the category alone makes it 0.
    tower.category = UnitCategory::building;
    EXPECT_EQ(calculateCounterDamage(tower, attacker), 0) << "a building never strikes back";

    auto archer = plainFighter(4, 0, Position(5, 7), "archer");
    EXPECT_EQ(calculateCounterDamage(archer, attacker), 0) << "range 1 does not reach distance 2";
    archer.attackRange = 2;
    // 4 ATK minus the attacker's DEF of 1.
    EXPECT_EQ(calculateCounterDamage(archer, attacker), 3);
    // Zero ATK means no counter at all; the floor of 1 is not applied to it.
    archer.atk = 0;
    EXPECT_EQ(calculateCounterDamage(archer, attacker), 0) << "no attack power";

    // A counter is allowed at distance 0, unlike an attack, which canAttack refuses for a target
    // on the same cell.
    auto sameCell = plainFighter(2, 0, Position(5, 5), "stacked");
    EXPECT_EQ(calculateCounterDamage(sameCell, attacker), 1) << "distance 0 is within any range";

    // A manifest defender counters with its best in-range attack, not only its retaliate manifest.
    auto duelist = manifestFighter({{"stab", 1, 1}, {"fire", 6, 2}}, Position(5, 6), "duelist");
    // Fire deals its full 6 although the attacker has DEF 1: plain DEF does not count against a
    // manifest, which is measured against DEF of its own type.
    EXPECT_EQ(calculateCounterDamage(duelist, attacker), 6);
    auto far = plainFighter(3, 1, Position(5, 9), "far");
    EXPECT_EQ(calculateCounterDamage(duelist, far), 0) << "nothing reaches";
    // Having ATK for a type is not enough. The manifest must also be in the unit's basic attack
    // list to be used in a counter.
    duelist.basicAttackManifests.clear();
    EXPECT_EQ(calculateCounterDamage(duelist, attacker), 0) << "per-type ATK but no basic attack";
}

// The first blow deals 5 to a defender with 5 HP. With first strike the counter is skipped as a
// whole, so the attacker's shield absorbs nothing. Against 20 HP the defender survives and its
// counter of 3 is split into 2 on the shield and 1 on HP.
TEST(CombatSystemTest, FirstStrikeThatKillsPreventsTheCounter) {
    auto attacker = plainFighter(5, 0, Position(5, 5), "attacker");
    givePassive(attacker, "first_strike");
    attacker.addShield(createPermanentShield(2, 1));
    auto frail = plainFighter(3, 0, Position(5, 6), "frail", 5);
    const auto kill = predictCombat(attacker, frail);
    EXPECT_TRUE(kill.defenderDied);
    EXPECT_TRUE(kill.firstStrike);
    EXPECT_EQ(kill.toAttacker, 0);
    EXPECT_EQ(kill.attackerShielded, 0);

    auto sturdy = plainFighter(3, 0, Position(5, 6), "sturdy", 20);
    const auto exchange = predictCombat(attacker, sturdy);
    EXPECT_FALSE(exchange.defenderDied);
    EXPECT_EQ(exchange.attackerShielded, 2);
    EXPECT_EQ(exchange.toAttacker, 1);
}

TEST(CombatSystemTest, CounterIsReducedThenShieldedWithTheDefendersFirstManifest) {
    auto attacker = plainFighter(1, 0, Position(5, 5), "attacker", 10);
    attacker.layer(StatLayerId::aura).damageReduction = 1;
    auto fireWard = fireShield(2);
    attacker.addShield(fireWard);
    // Slash gives the stronger hit, but fire is listed first. The fire ward absorbing 2 points
    // shows that the amount and the shield type come from different manifests.
    auto defender = manifestFighter({{"fire", 6, 1}, {"slash", 9, 1}}, Position(5, 6), "defender", 30);
    givePassive(defender, "double_strike");
    const auto result = predictCombat(attacker, defender);
    // Counter 9 (slash is the better hit), minus 1, shielded as fire (the first listed): 8 - 2.
    EXPECT_EQ(result.attackerShielded, 2);
    EXPECT_EQ(result.toAttacker, 6) << "a counter is never doubled";
    EXPECT_FALSE(result.attackerDied);
}

TEST(CombatSystemTest, LifestealCountsTowardsSurvival) {
    auto attacker = plainFighter(6, 0, Position(5, 5), "attacker", 10);
    // The counter of 6 would kill at 1 HP. Healing is added before the check for death, so the
    // attacker ends alive with 1.
    attacker.currentHp = 1;
    givePassive(attacker, "lifesteal");
    auto defender = plainFighter(6, 0, Position(5, 6), "defender", 20);
    const auto result = predictCombat(attacker, defender);
    EXPECT_EQ(result.lifesteal, 6) << "not limited by missing HP";
    EXPECT_EQ(result.toAttacker, 6);
    EXPECT_FALSE(result.attackerDied) << "1 + 6 - 6 = 1";
    // Pins the exact text, field order included, so adding or renaming a field in toString() has
    // to be matched here.
    EXPECT_EQ(result.toString(), "CombatResult(toDefender: 6, toAttacker: 6, defenderDied: false, attackerDied: false, "
                                 "defenderShielded: 0, attackerShielded: 0, firstStrike: false, doubleStrike: false, "
                                 "lifesteal: 6)");
}

// A table of setups that each change a valid pair: attacker at (5, 5) with ATK 3 and range 1,
// target beside it. A refusal must log exactly one line, which also shows that checking stops at
// the first failed rule. A permitted attack must log nothing.
TEST(CombatSystemTest, CanAttackRefusalsAreLogged) {
    struct Case {
        const char* what;
        std::function<void(UnitOnBoard&, UnitOnBoard&)> setup;
        bool allowed;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"in range", [](UnitOnBoard&, UnitOnBoard&) {}, true, ""},
        {"already attacked", [](UnitOnBoard& a, UnitOnBoard&) { a.hasAttacked = true; }, false,
         "[CombatSystem] canAttack FAILED: attacker hasAttacked=true"},
        {"same cell",
         [](UnitOnBoard& a, UnitOnBoard& t) {
             // A generous range ensures that distance 0 itself is refused and not a lack of reach.
             a.attackRange = 9;
             t.position = a.position;
         },
         false,
         "[CombatSystem] canAttack FAILED: attacker at Position(5, 5) → target at Position(5, 5), attackDistance=0, "
         "attackRange=9"},
        {"too far", [](UnitOnBoard&, UnitOnBoard& t) { t.position = Position(6, 6); }, false,
         "[CombatSystem] canAttack FAILED: attacker at Position(5, 5) → target at Position(6, 6), attackDistance=2, "
         "attackRange=1"},
        {"no attack", [](UnitOnBoard& a, UnitOnBoard&) { a.layer(StatLayerId::buff).atk = -5; }, false,
         "[CombatSystem] canAttack FAILED: attacker effectiveAtk=-2"},
        {"no power",
         [](UnitOnBoard& a, UnitOnBoard&) {
             // Once a unit has ATK per type, the power check looks at that instead of the plain
             // ATK of 3, and a negative value does not count as power.
             a.setManifestAtk("fire", -1);
             a.basicAttackManifests = {"fire"};
         },
         false, "[CombatSystem] canAttack FAILED: attacker has no attack power"},
        {"far manifest still counts",
         [](UnitOnBoard& a, UnitOnBoard&) {
             a.setManifestAtk("fire", 2);
             // The first manifest has no ATK, so the attack is allowed on the strength of the
             // second one. One usable entry is enough, wherever it is in the list.
             a.basicAttackManifests = {"void", "fire"};
         },
         true, ""},
        {"no manifests", [](UnitOnBoard& a, UnitOnBoard&) { a.setManifestAtk("fire", 2); }, false,
         "[CombatSystem] canAttack FAILED: attacker has no attack manifests"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto attacker = plainFighter(3, 0, Position(5, 5), "attacker");
        auto target = plainFighter(0, 0, Position(5, 6), "target");
        c.setup(attacker, target);
        // Starts capturing after the setup has run, so only lines from canAttack are compared.
        LogCapture log;
        EXPECT_EQ(canAttack(attacker, target), c.allowed);
        if (c.allowed) {
            EXPECT_TRUE(log.lines().empty());
        } else {
            EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
        }
    }
}

// Having several options is a matter of the unit's list and ATK per type, whatever the target's
// distance. The options for a given target are filtered: at distance 3 slash with range 1 drops
// out.
TEST(CombatSystemTest, MultipleAttackOptionsIgnoreRange) {
    auto twoWays = manifestFighter({{"slash", 3, 1}, {"fire", 2, 4}}, Position(5, 5), "attacker");
    auto far = plainFighter(0, 0, Position(5, 8), "far");
    EXPECT_TRUE(hasMultipleAttackOptions(twoWays));
    EXPECT_EQ(getAttackDamageOptions(twoWays, far), (StatMap{{"fire", 2}})) << "only the one in range";
    // Slash has the higher ATK, 3 against 2, so range is applied before the comparison by ATK.
    EXPECT_EQ(getSelectedManifestForAttack(twoWays, far), "fire");

    auto oneWay = manifestFighter({{"slash", 3, 1}}, Position(5, 5), "single");
    EXPECT_FALSE(hasMultipleAttackOptions(oneWay));
    auto plain = plainFighter(3, 0, Position(5, 5), "plain");
    // Two listed names alone do not count as a choice when the unit has only its plain ATK.
    plain.basicAttackManifests = {"slash", "fire"};
    EXPECT_FALSE(hasMultipleAttackOptions(plain)) << "no per-type ATK";
}

} // namespace
} // namespace zd
