/*
 * Casts heal and shield spells on a small match and checks the hit points or shields that result,
 * along with messages, hitsplats and visual effects. Heals are tried on one chosen unit, on the
 * weakest ally and on all allies, since each way differs in what it reports and plays. Shields are
 * tried with a plain number and with a map of settings, then with input that must leave the unit
 * without a shield. Units keep their state between the casts of a test, so a later cast often
 * depends on what an earlier one healed.
 */
#include "game/spells/heal_effect_executor.h"
#include "game/spells/shield_effect_executor.h"

#include "game/spells/spell_test_support.h"

#include <gtest/gtest.h>

namespace zd::test {
namespace {

using Lines = std::vector<std::string>;

class HealAndShieldTest : public SpellTest {};

// A heal of 9 on a unit at 6 of 10 stops at the maximum, and both the message and the hitsplat
// report the 4 that were really healed.
TEST_F(HealAndShieldTest, ASingleHealIsCappedAndAlwaysPlaysItsEffect) {
    auto hurt = unit("Hurt", Player::player1, {5, 5});
    hurt->currentHp = 6;
    castOn({{{"trigger", "on_play"}, {"effect", "heal"}, {"target", "target_unit"}, {"value", 9}}}, hurt);
    EXPECT_EQ(hurt->currentHp, 10);
    EXPECT_EQ(state->messages, Lines{"  → Healed Hurt for 4 HP (6 → 10)"});
    ASSERT_EQ(shown.events().size(), 1u);
    EXPECT_EQ(shown.events()[0].type, HitsplatType::healing);
    EXPECT_EQ(shown.events()[0].value, 4);

    // At full health, and with no number at all: the effect still plays, nothing is healed.
    state->messages.clear();
    // Neither effect names a target word, so the chosen unit is used. A value that is not a number
    // heals nothing and is reported in the same way as a heal at full health.
    castOn({{{"trigger", "on_play"}, {"effect", "heal_target"}, {"value", 3}},
            {{"trigger", "on_play"}, {"effect", "heal"}, {"value", "lots"}}},
           hurt);
    EXPECT_EQ(state->messages, (Lines{"  → Hurt is already at full HP", "  → Hurt is already at full HP"}));
    // The list covers both casts: one burst for the real heal and two for the heals that changed
    // nothing. The hitsplat count stays at 1, because a heal of nothing shows no number.
    EXPECT_EQ(vfx.ids(), (Lines{"heal_burst", "heal_burst", "heal_burst"}));
    EXPECT_EQ(shown.events().size(), 1u);

    state->messages.clear();
    cast({{{"trigger", "on_play"}, {"effect", "heal"}, {"value", 3}}});
    EXPECT_EQ(state->messages, Lines{"  → Heal fizzled: no valid target"});
}

// The choice goes by current hit points, not by how much is missing. Big has lost 15 but still has
// 5, while First and Second tie at 3, and the later one, Second, is taken.
TEST_F(HealAndShieldTest, TheLowestAllyIsTheOneWithFewestHitPointsLaterOnTies) {
    auto big = unit("Big", Player::player1, {5, 5}, 20);
    big->currentHp = 5; // badly wounded, but more hit points than the others
    auto first = unit("First", Player::player1, {5, 6}, 3);
    auto second = unit("Second", Player::player1, {5, 7}, 4);
    second->currentHp = 3;
    // At 1 hit point the enemy would be the lowest on the board, so this unit shows that only
    // allies are compared.
    unit("Enemy", Player::player2, {2, 2}, 5)->currentHp = 1;
    cast({{{"trigger", "on_play"}, {"effect", "heal_lowest_ally"}, {"value", 2}}});
    // A heal of 2 on 3 of 4 hit points is cut to 1.
    EXPECT_EQ(second->currentHp, 4);
    EXPECT_EQ(state->messages, Lines{"  → Healed Second for 1 HP"});

    // The weakest now is First, at full health: nothing is healed and nothing reported.
    state->messages.clear();
    second->currentHp = 4;
    // The target word "lowest_ally" on a plain heal picks in the same way as the effect name used
    // above. First is chosen with 3 against 4, and the heal does not move on to the wounded Big.
    cast({{{"trigger", "on_play"}, {"effect", "heal"}, {"target", "lowest_ally"}, {"value", 2}}});
    EXPECT_EQ(first->currentHp, 3);
    EXPECT_EQ(big->currentHp, 5);
    EXPECT_TRUE(state->messages.empty());
    // Nothing was played by either cast, so the weakest-ally heal shows no burst even when it
    // heals, unlike the heal of a chosen unit.
    EXPECT_TRUE(vfx.played.empty());
}

// The chosen unit is a wounded enemy, so a heal that followed the choice would raise it from 5.
// The target word sends the heal to A, capped at 1, and to B for the full 3.
TEST_F(HealAndShieldTest, AllAlliesBeatsTheChosenTarget) {
    auto a = unit("A", Player::player1, {5, 5});
    auto b = unit("B", Player::player1, {5, 6});
    auto enemy = unit("Enemy", Player::player2, {2, 2});
    a->currentHp = 9;
    b->currentHp = 5;
    enemy->currentHp = 5;
    castOn({{{"trigger", "on_play"}, {"effect", "heal"}, {"target", "all_allies"}, {"value", 3}}}, enemy);
    EXPECT_EQ(a->currentHp, 10);
    EXPECT_EQ(b->currentHp, 8);
    EXPECT_EQ(enemy->currentHp, 5);
    EXPECT_EQ(state->messages, (Lines{"  → Healed A for 1 HP", "  → Healed B for 3 HP"}));
    EXPECT_EQ(shown.events().size(), 2u);
}

// A bare number is enough for a shield: it becomes both the current and the maximum value, the
// kind is permanent and the shield takes its name from the spell card. The word "target_unit" also
// accepts an enemy.
TEST_F(HealAndShieldTest, AnIntegerShieldIsPermanentAndReportedWithoutGrants) {
    auto target = unit("Target", Player::player2, {5, 5});
    castOn({{{"trigger", "on_play"}, {"effect", "apply_shield"}, {"target", "target_unit"}, {"value", 5}}}, target);
    ASSERT_EQ(target->shields.size(), 1u);
    const auto& shield = target->shields[0];
    EXPECT_EQ(shield.type, ShieldType::permanent);
    EXPECT_EQ(shield.currentValue, 5);
    EXPECT_EQ(shield.maxValue, 5);
    EXPECT_EQ(shield.displayName, "Test Spell");
    EXPECT_EQ(state->messages, Lines{"  → Applied 5 shield to Target"});
    EXPECT_EQ(overlays.calls, Lines{"shield 5/5"});
    EXPECT_EQ(vfx.ids(), Lines{"shield_apply"});
    EXPECT_TRUE(logged("[ShieldEffect]   -> Applied 5 permanent shield to Target"));
}

// Grants come from two places, the shield map and the stat changes beside it, and are added up:
// speed 1 + 1 gives 2. Zero amounts and the text value "x" are left out of the message.
TEST_F(HealAndShieldTest, AShieldMapSetsKindFilterAndGrants) {
    auto target = unit("Target", Player::player1, {5, 5});
    castOn({{{"trigger", "on_play"},
             {"effect", "apply_shield"},
             {"target", "target_ally"},
             {"value",
              {{"amount", 6.8},
               {"shield_type", "decaying"},
               {"duration", 3},
               {"manifest_filter", {"fire", "void"}},
               {"granted_stats", {{"speed", 1}, {"def", 0}, {"odd", "x"}}},
               {"granted_manifest_def", {{"fire", -1}}},
               {"granted_abilities", {"damage_immune", "hover"}}}},
             {"stat_mods", {{"stat_changes", {{"slashAtk", 2}, {"speed", 1}, {"voidDef", 0}}}}}}},
           target);
    ASSERT_EQ(target->shields.size(), 1u);
    const auto& shield = target->shields[0];
    EXPECT_EQ(shield.type, ShieldType::decaying);
    // The amount of 6.8 is cut to 6.
    EXPECT_EQ(shield.currentValue, 6);
    // The map asks for a duration of 3, but a decaying shield does not keep it. The timed shield
    // in the next test does.
    EXPECT_EQ(shield.remainingDuration, std::nullopt);
    EXPECT_EQ(shield.manifestFilter, (Lines{"fire", "void"}));
    EXPECT_EQ(statOf(shield.grantedStats, "speed"), 2);
    // A stat change named slashAtk is stored as attack of the type "slash", not among the ordinary
    // stats.
    EXPECT_EQ(statOf(shield.grantedManifestAtk, "slash"), 2);
    // The ability is held by the shield, yet the unit answers for it when asked.
    EXPECT_TRUE(target->hasAnyAbility("damage_immune"));
    EXPECT_EQ(state->messages,
              Lines{"  → Applied 6 shield to Target (+2 speed, +2 Slash ATK, +-1 Fire DEF, damage_immune, hover)"});
}

TEST_F(HealAndShieldTest, ATimedShieldKeepsItsDuration) {
    auto target = unit("Target", Player::player1, {5, 5});
    castOn({{{"trigger", "on_play"},
             {"effect", "apply_shield"},
             {"target", "target_unit"},
             {"value", {{"amount", 3}, {"shield_type", "timed"}, {"duration", 2}}}}},
           target);
    ASSERT_EQ(target->shields.size(), 1u);
    EXPECT_EQ(target->shields[0].type, ShieldType::timed);
    EXPECT_EQ(target->shields[0].remainingDuration, 2);
}

TEST_F(HealAndShieldTest, ShieldsThatCannotApply) {
    auto target = unit("Target", Player::player1, {5, 5});
    struct Case {
        // Holds the complete effect, so that a failed case can print exactly what was cast.
        Json effect;
        bool withTarget;
        Lines messages;
    };
    const Json base = {{"trigger", "on_play"}, {"effect", "apply_shield"}};
    // Works on a copy of the base, so the fields of one case do not leak into the next.
    const auto with = [&base](Json extra) {
        Json json = base;
        json.update(extra);
        return json;
    };
    // An unsuitable target word ends the effect without any message, while a bad amount or a
    // missing unit is reported. A map without an amount counts as a bad amount, whatever kind of
    // shield it asks for.
    const std::vector<Case> cases{
        {with({{"target", "self"}, {"value", 5}}), true, {}},
        {with({{"target", "target_unit"}, {"value", 0}}), true, {"  → Shield fizzled: invalid amount"}},
        {with({{"target", "target_unit"}, {"value", "five"}}), true, {"  → Shield fizzled: invalid amount"}},
        {with({{"target", "target_unit"}, {"value", {{"shield_type", "timed"}}}}),
         true,
         {"  → Shield fizzled: invalid amount"}},
        {with({{"target", "target_ally"}, {"value", 4}}), false, {"  → Shield fizzled: no valid target"}},
    };
    for (const auto& c : cases) {
        state->messages.clear();
        castOn({c.effect}, c.withTarget ? target : nullptr);
        EXPECT_EQ(state->messages, c.messages) << c.effect.dump();
    }
    // All cases share this unit, so one check at the end proves that none of them left a shield.
    EXPECT_TRUE(target->shields.empty());
}

} // namespace
} // namespace zd::test
