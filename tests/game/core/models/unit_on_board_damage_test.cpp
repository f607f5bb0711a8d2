/*
 * Follows damage and healing through a unit on the board. The entry points differ: takeDamage
 * subtracts the base defence, takeRawDamage reports the full amount even beyond the hit points
 * left, applyDamage also ends hiding statuses, and processShieldedDamage spends shields and
 * returns what is left over. Shields sit newest first in a list, and their grants feed a separate
 * stat layer that has to be rebuilt when the list changes. Healing, damage over time and the
 * shield breakdown work on the same unit state.
 */
#include "game/core/models/unit_cards.h"
#include "game/core/models/unit_on_board.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace zd {
namespace {

using test::modifierNamed;
using test::unitAt;
using test::unitCard;

ShieldInstance fireShield(int64_t value) {
    ShieldOptions options;
    options.manifestFilter = std::vector<std::string>{"fire"};
    return createPermanentShield(value, 1, options);
}

TEST(UnitDamageTest, TakeDamageSubtractsOnlyTheBaseDefence) {
    struct Case {
        int64_t amount, def, buffDef, dealt;
    };
    // Without immunity the result is the larger of 1 and amount - def, so 5 - 7 and 0 - 0 both
    // give 1. The third case adds 10 in the buff layer and still deals 3, so that layer plays no
    // part in takeDamage.
    const Case cases[] = {{5, 7, 0, 1}, {5, 2, 0, 3}, {5, 2, 10, 3}, {0, 0, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.amount << " vs DEF " << c.def << " +" << c.buffDef);
        auto unit = unitAt(unitCard(10));
        unit.def = c.def;
        unit.layer(StatLayerId::buff).def = c.buffDef;
        EXPECT_EQ(unit.takeDamage(c.amount), c.dealt);
        EXPECT_EQ(unit.currentHp, 10 - c.dealt);
    }
}

TEST(UnitDamageTest, RawDamageIsNotCappedByTheHitPointsLeft) {
    auto unit = unitAt(unitCard(4));
    EXPECT_EQ(unit.takeRawDamage(10), 10);
    EXPECT_EQ(unit.currentHp, 0);

    auto other = unitAt(unitCard(4));
    EXPECT_EQ(other.takeRawDamage(-3), -3) << "a negative amount is not rejected";
    EXPECT_EQ(other.currentHp, 7) << "and raises the hit points without a cap";
}

TEST(UnitDamageTest, CombatDamageEndsStealthAndInvisibility) {
    auto unit = unitAt(unitCard(10));
    unit.statusEffects = {"Stealthed", "hover", "Invisible"};
    // Zero damage leaves the statuses alone. The first real point strips Stealthed and Invisible
    // and keeps the unrelated hover.
    EXPECT_EQ(unit.applyDamage(0), 0);
    EXPECT_EQ(unit.statusEffects, (std::vector<std::string>{"Stealthed", "hover", "Invisible"}));
    EXPECT_EQ(unit.applyDamage(1), 1);
    EXPECT_EQ(unit.statusEffects, std::vector<std::string>{"hover"});
    EXPECT_EQ(unit.currentHp, 9);
    EXPECT_EQ(unit.applyDamage(50), 50);
    EXPECT_EQ(unit.currentHp, 0) << "floored at 0";
}

TEST(UnitDamageTest, DamageImmuneUnitKeepsItsHitPointsButSpendsItsShields) {
    auto unit = unitAt(unitCard(10));
    unit.statusEffects = {"damage_immune", "Stealthed"};
    EXPECT_EQ(unit.takeRawDamage(5), 0);
    EXPECT_EQ(unit.takeDamage(5), 0);
    EXPECT_EQ(unit.applyDamage(5), 0);
    EXPECT_EQ(unit.currentHp, 10);
    EXPECT_TRUE(unit.hasStatus("Stealthed")) << "no damage was applied";

    unit.addShield(createPermanentShield(3, 1));
    // Immunity does not stop shields from absorbing: 5 against a shield of 3 uses it up and
    // returns 2, even though those 2 could not hurt the unit.
    EXPECT_EQ(unit.processShieldedDamage(5, "slash"), 2);
    EXPECT_TRUE(unit.shields.empty());

    // Removing the immunity through a debuff makes the unit take damage again.
    auto debuff = modifierNamed("Exposed", BuffDebuffType::debuff);
    debuff.removedAbilities = {"damage_immune"};
    unit.addDebuff(debuff);
    EXPECT_EQ(unit.applyDamage(4), 4);
    EXPECT_EQ(unit.currentHp, 6);
}

TEST(UnitDamageTest, ShieldsAbsorbNewestFirstAndOnlyTheirTypes) {
    // Each scenario needs a fresh unit, since processing spends the shields. The universal shield
    // of 5 carries the grants and ends up at index 1, behind the fire shield added later.
    auto withShields = [] {
        auto unit = unitAt(unitCard(10));
        ShieldOptions grants;
        grants.grantedStats = StatMap{{"atk", 2}};
        grants.grantedAbilities = {"steadfast"};
        unit.addShield(createPermanentShield(5, 1, grants));
        unit.addShield(fireShield(3)); // newest, so first in the list
        return unit;
    };

    auto unit = withShields();
    ASSERT_EQ(unit.shields.size(), 2u);
    EXPECT_EQ(unit.shieldAtkBonus(), 2);
    // Slash skips the fire shield, so the universal one takes 5 of the 6 and 1 is left. The
    // preview and the real call have to agree on that.
    const auto preview = unit.previewShieldedDamage(6, "slash");
    EXPECT_EQ(preview.absorbed, 5);
    EXPECT_EQ(preview.remaining, 1);
    EXPECT_EQ(unit.shields[1].currentValue, 5) << "a preview changes nothing";

    EXPECT_EQ(unit.processShieldedDamage(6, "slash"), 1);
    ASSERT_EQ(unit.shields.size(), 1u) << "the universal shield is used up and removed";
    EXPECT_EQ(unit.shields[0].currentValue, 3) << "the fire shield was skipped";
    EXPECT_EQ(unit.shieldAtkBonus(), 0) << "the removed shield's grants leave at once";
    EXPECT_FALSE(unit.hasAnyAbility("steadfast"));

    auto burned = withShields();
    // Fire drains the newest first: 3 from the fire shield, then 3 of the universal shield's 5,
    // leaving 2. The grants stay because their shield survives.
    const auto firePreview = burned.previewShieldedDamage(6, "fire");
    EXPECT_EQ(firePreview.absorbed, 6);
    EXPECT_EQ(firePreview.remaining, 0);
    EXPECT_EQ(burned.processShieldedDamage(6, "fire"), 0);
    ASSERT_EQ(burned.shields.size(), 1u);
    EXPECT_FALSE(burned.shields[0].manifestFilter) << "the fire shield is gone";
    EXPECT_EQ(burned.shields[0].currentValue, 2);
    EXPECT_EQ(burned.shieldAtkBonus(), 2);

    auto untouched = withShields();
    EXPECT_EQ(untouched.processShieldedDamage(0, "fire"), 0);
    // Zero or negative damage is handed back as it came, and no shield is touched.
    EXPECT_EQ(untouched.processShieldedDamage(-2, "fire"), -2);
    EXPECT_EQ(untouched.previewShieldedDamage(0, "fire").absorbed, 0);
    EXPECT_EQ(untouched.shields.size(), 2u);
}

TEST(UnitDamageTest, HealingCapsAtMaximumUnlessOverhealing) {
    auto unit = unitAt(unitCard(10));
    unit.currentHp = 9;
    unit.heal(5);
    EXPECT_EQ(unit.currentHp, 10);
    unit.currentHp = 9;
    unit.heal(5, true);
    EXPECT_EQ(unit.currentHp, 14);
    // Without the overheal flag even a positive heal can lower the hit points: 14 + 1 is cut to
    // the maximum of 10.
    unit.heal(1);
    EXPECT_EQ(unit.currentHp, 10) << "a normal heal brings an overhealed unit back to its maximum";
    unit.heal(-15);
    EXPECT_EQ(unit.currentHp, 0) << "a negative heal lowers the hit points, floored at 0";
}

TEST(UnitDamageTest, RuneAbsorptionHealsAfterAListedDamageType) {
    auto card = unitCard(10);
    CardEffect rune = test::effectOf("on_damaged", "rune_absorption");
    rune.value_map = Json{{"absorb_types", Json::array({"fire", 7})}, {"heal_amount", 2.9}};
    CardEffect second = test::effectOf("on_damaged", "rune_absorption");
    second.value_map = Json{{"absorb_types", Json::array({"7"})}};
    card->effects = {rune, second};
    auto unit = unitAt(card);

    unit.currentHp = 5;
    unit.processOnDamaged(std::string("fire"));
    EXPECT_EQ(unit.currentHp, 7) << "heal_amount is truncated";
    unit.processOnDamaged(std::string("slash"));
    unit.processOnDamaged(std::nullopt);
    EXPECT_EQ(unit.currentHp, 7);
    // Fire matched only the first effect, 5 + 2 = 7. This type matches both, because the number 7
    // in the first list is compared as text, so 7 + 2 + 1 = 10.
    unit.processOnDamaged(std::string("7"));
    EXPECT_EQ(unit.currentHp, 10) << "both effects list 7 in some form and each heals (2, then 1 by default)";

    // Hit points of 0 stand for a killing blow already applied, so processOnDamaged expects to run
    // after the damage has been subtracted.
    unit.currentHp = 0;
    unit.processOnDamaged(std::string("fire"));
    EXPECT_EQ(unit.currentHp, 0) << "a unit killed by the hit is not healed";
}

TEST(UnitDamageTest, DamageOverTimeComesOnlyFromDebuffs) {
    auto unit = unitAt(unitCard(10));
    auto poison = modifierNamed("Poison", BuffDebuffType::debuff);
    poison.dotDamage = 2;
    // Stacks multiply the damage: 2 for each of 3 stacks gives the 6 checked below, reported as
    // one hit rather than three.
    poison.stacks = 3;
    poison.dotManifest = "poison";
    auto harmless = modifierNamed("Chill", BuffDebuffType::debuff);
    harmless.dotDamage = 0;
    auto regen = modifierNamed("Odd Buff");
    regen.dotDamage = 4;
    unit.debuffs = {poison, harmless};
    unit.buffs = {regen};

    // This only computes the hits. The hit points are still 10 afterwards, so the caller has to
    // apply them, and a debuff with 0 damage yields no entry.
    const auto hits = unit.calculateDoT();
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].damage, 6);
    EXPECT_EQ(hits[0].debuffId, poison.id);
    EXPECT_EQ(hits[0].manifest, "poison");
    EXPECT_EQ(unit.currentHp, 10);
}

TEST(UnitDamageTest, BattlePhaseTickRemovesExpiredShieldsAndRebuildsTheLayer) {
    auto unit = unitAt(unitCard(10));
    ShieldOptions grants;
    grants.grantedStats = StatMap{{"def", 3}};
    grants.grantedManifestDef = StatMap{{"fire", 1}};
    // The last argument before the grants is the duration. At 1 it runs out on the first tick, and
    // the grants have to go with the shield.
    unit.addShield(createTimedShield(4, 1, 1, grants));
    unit.addShield(createPermanentShield(2, 1));
    EXPECT_EQ(unit.shieldDefBonus(), 3);

    const auto expired = unit.tickShieldsBattlePhase();
    ASSERT_EQ(expired.size(), 1u);
    EXPECT_EQ(unit.shields.size(), 1u);
    EXPECT_EQ(unit.shieldDefBonus(), 0);
    EXPECT_TRUE(unit.shieldManifestDefBonus().empty());

    // A decaying shield that does not expire still rebuilds the layer.
    auto decaying = unitAt(unitCard(10));
    decaying.addShield(createDecayingShield(3, 1));
    // Plants a wrong value in the layer. No shield expires in this tick, so only a full rebuild
    // can bring the 99 back to 0.
    decaying.layer(StatLayerId::shield).atk = 99;
    EXPECT_TRUE(decaying.tickShieldsBattlePhase().empty());
    EXPECT_EQ(decaying.shields[0].currentValue, 2);
    EXPECT_EQ(decaying.shieldAtkBonus(), 0);
}

TEST(UnitDamageTest, ShieldBreakdownDescribesEachShieldInListOrder) {
    auto unit = unitAt(unitCard(10));
    unit.addShield(createTimedShield(4, 1, 2));
    ShieldOptions named;
    named.displayName = "Ember Ward";
    named.manifestFilter = std::vector<std::string>{"fire", "shock"};
    unit.addShield(createPermanentShield(3, 1, named));

    const auto breakdown = unit.getShieldBreakdown();
    ASSERT_EQ(breakdown.size(), 2u);
    EXPECT_EQ(breakdown[0].dump(), Json({{"id", unit.shields[0].id},
                                         {"type", "permanent"},
                                         {"value", 3},
                                         {"maxValue", 3},
                                         {"isUniversal", false},
                                         {"manifestFilter", Json::array({"fire", "shock"})},
                                         {"duration", "Permanent"},
                                         {"displayName", "Ember Ward"}})
                                       .dump());
    // The shield added first comes last in the list. Its missing filter shows up twice, as
    // isUniversal true and as a null manifestFilter.
    EXPECT_EQ(breakdown[1]["type"], "timed");
    EXPECT_EQ(breakdown[1]["isUniversal"], true);
    EXPECT_TRUE(breakdown[1]["manifestFilter"].is_null());
    EXPECT_TRUE(breakdown[1]["displayName"].is_null());
    EXPECT_EQ(breakdown[1]["duration"], "2 phases");
}

} // namespace
} // namespace zd
