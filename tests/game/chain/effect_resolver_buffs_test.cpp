/*
 * Runs single effect actions through the shared fixture and checks what they leave on a unit: buff
 * and debuff records, shields, and direct changes to base stats. The tests put a unit on the
 * board, call run with an action word, mostly a JSON value and a target, then read the result
 * message, the result data and the unit itself. The last tests turn to refusals, where the target
 * has left the board or stands at 0 hit points and must gain nothing.
 */
#include "game/chain/resolver_fixture.h"

#include <set>

namespace zd::test {
namespace {

using UnitPtr = UnitOnBoardPtr;
using ResolverBuffsTest = ResolverFixture;

TEST_F(ResolverBuffsTest, ApplyBuffBuildsTheRecordAndMergesASecondOfTheSameName) {
    UnitPtr target = unit("knight", Position(5, 5));
    // The stats map mixes numbers with the text "x" under note; the message below shows that a
    // non-number is passed over while atk and def still count.
    const Json value{{"name", "Valor"},
                     {"category", "physical"},
                     {"duration_mode", "end_of_turn"},
                     {"duration", 2},
                     {"stats", {{"atk", 2}, {"def", 1}, {"note", "x"}}},
                     {"manifestAtk", {{"fire", 1}}},
                     {"icon_id", "valor"}};
    auto card = namedCard("war_banner");
    EffectResolutionResult first = run({.action = "apply_buff", .value = value, .target = target, .card = card});
    EXPECT_EQ(first.message, "Applied Valor to knight (+2 ATK, +1 DEF) for 2 turns");
    ASSERT_EQ(target->buffs.size(), 1u);
    const BuffDebuffInstance& buff = target->buffs.front();
    EXPECT_EQ(buff.category, BuffDebuffCategory::physical);
    EXPECT_EQ(buff.durationMode, DurationMode::endOfTurn);
    EXPECT_EQ(buff.remainingDuration, 2);
    EXPECT_EQ(buff.sourceCardId, "war_banner");
    EXPECT_EQ(statOf(buff.manifestAtkModifiers, "fire"), 1);
    EXPECT_EQ(buff.iconId, "valor");
    EXPECT_TRUE(logged("[EffectResolver] Applied buff \"Valor\" to knight"));
    EXPECT_EQ(*data<std::string>(first, "buffId"), buff.id);
    // The fire modifier sits in its own map and does not add to this figure, which grows by 2 for
    // each stack.
    EXPECT_EQ(target->effectiveAtkWithItems(), 2);

    // Lowered by hand from 2 to 1 so that the second cast can be seen to refresh the duration.
    // That cast also adds a stack to the record already there: two stacks of +2 attack make 4, and
    // the id stays the same.
    target->buffs.edit().front().remainingDuration = 1;
    EffectResolutionResult second = run({.action = "apply_buff", .value = value, .target = target, .card = card});
    ASSERT_EQ(target->buffs.size(), 1u);
    EXPECT_EQ(target->buffs.front().stacks, 2);
    EXPECT_EQ(target->buffs.front().remainingDuration, 2);
    EXPECT_EQ(target->effectiveAtkWithItems(), 4);
    EXPECT_EQ(*data<std::string>(second, "buffId"), *data<std::string>(first, "buffId"));

    // Records of other names made in the same chain each get an id of their own.
    std::set<std::string> ids;
    for (const std::string name : {"Haste", "Ward", "Focus"}) {
        EffectResolutionResult result = run({.action = "apply_buff", .value = Json{{"name", name}}, .target = target});
        ids.insert(*data<std::string>(result, "buffId"));
    }
    // A set drops duplicates, so four entries mean that the three new ids and the id of Valor all
    // differ.
    ids.insert(target->buffs.front().id);
    EXPECT_EQ(ids.size(), 4u);
    EXPECT_EQ(target->buffs.size(), 4u);
}

TEST_F(ResolverBuffsTest, BuffDefaultsAndUnknownNames) {
    struct Case {
        Json value;
        BuffDebuffCategory category;
        DurationMode mode;
    };
    // Category names must match exactly, so "Physical" falls back to magical. A duration mode is
    // split at underscores and joined with raised letters: turn__based_ gives turn and based, thus
    // turnBased. END_OF_TURN keeps its capitals, matches no mode and becomes permanent.
    const std::vector<Case> cases = {
        {Json::object(), BuffDebuffCategory::magical, DurationMode::permanent},
        {Json{{"category", "Physical"}, {"duration_mode", "EndOfTurn"}}, BuffDebuffCategory::magical,
         DurationMode::permanent},
        {Json{{"category", "curse"}, {"duration_mode", "battle_based"}}, BuffDebuffCategory::curse,
         DurationMode::battleBased},
        // snake case is turned into the identifier form; empty pieces drop out, capitals stay
        {Json{{"duration_mode", "until_action"}}, BuffDebuffCategory::magical, DurationMode::untilAction},
        {Json{{"duration_mode", "turn__based_"}}, BuffDebuffCategory::magical, DurationMode::turnBased},
        {Json{{"duration_mode", "turnBased"}}, BuffDebuffCategory::magical, DurationMode::turnBased},
        {Json{{"duration_mode", "END_OF_TURN"}}, BuffDebuffCategory::magical, DurationMode::permanent},
    };
    for (const Case& c : cases) {
        // The rows all place a knight on the same cell, so the fixture is set up anew for each
        // one.
        SetUp();
        UnitPtr target = unit("knight", Position(5, 5));
        EffectResolutionResult result = run({.action = "apply_buff", .value = c.value, .target = target});
        EXPECT_EQ(result.message, "Applied Buff to knight");
        ASSERT_EQ(target->buffs.size(), 1u);
        EXPECT_EQ(target->buffs.front().category, c.category) << c.value.dump();
        EXPECT_EQ(target->buffs.front().durationMode, c.mode) << c.value.dump();
    }
}

TEST_F(ResolverBuffsTest, ApplyDebuffSplitsTypedStatsAndReportsDamageOverTime) {
    UnitPtr target = unit("orc", Position(5, 5), Player::player2);
    // A stat key made of a damage type and Atk or Def is moved to the typed maps: fireAtk lands
    // under fire in the attack map and fireDef under fire in the defence map. The message names
    // just the type, which is why "-1 fire" appears twice.
    EffectResolutionResult result = run({.action = "apply_debuff",
                                         .value = Json{{"name", "Scorch"},
                                                       {"stats", {{"atk", -2}, {"fireAtk", -1}, {"fireDef", -1}}},
                                                       {"dot_damage", 2},
                                                       {"duration", 3}},
                                         .target = target});
    EXPECT_EQ(result.message, "Applied Scorch to orc (-2 ATK, -1 fire, -1 fire, 2 damage/turn) for 3 turns");
    ASSERT_EQ(target->debuffs.size(), 1u);
    const BuffDebuffInstance& debuff = target->debuffs.front();
    EXPECT_EQ(debuff.category, BuffDebuffCategory::curse);
    // No duration_mode was given here. This debuff with a duration of 3 becomes turnBased, while
    // the empty buff value in the test above became permanent.
    EXPECT_EQ(debuff.durationMode, DurationMode::turnBased);
    EXPECT_EQ(statOf(debuff.statModifiers, "atk"), -2);
    EXPECT_FALSE(debuff.statModifiers.contains("fireAtk"));
    EXPECT_EQ(statOf(debuff.manifestAtkModifiers, "fire"), -1);
    EXPECT_EQ(statOf(debuff.manifestDefModifiers, "fire"), -1);
    EXPECT_TRUE(*data<bool>(result, "hasDot"));

    // stat_modifiers is read as another name for stats. A dot_damage of 0 leaves the damage text
    // out of the message, but hasDot is still in the data, as false.
    result = run({.action = "apply_debuff",
                  .value = Json{{"stat_modifiers", {{"speed", -1}}}, {"dot_damage", 0}},
                  .target = target});
    EXPECT_EQ(result.message, "Applied Debuff to orc (-1 SPEED)");
    EXPECT_FALSE(*data<bool>(result, "hasDot"));

    EXPECT_EQ(run({.action = "apply_debuff", .value = Json(2), .target = target}).message,
              "Effect fizzled: Invalid debuff effect value");
    EXPECT_EQ(run({.action = "apply_buff", .value = Json("x"), .target = target}).message,
              "Effect fizzled: Invalid buff effect value");
}

TEST_F(ResolverBuffsTest, ApplyShieldBuildsEachKindOrRefusesBadValues) {
    struct Case {
        Json value;
        std::string message;
        std::optional<ShieldType> type;
    };
    // An unknown type name falls back to permanent, also when just the letter case differs, as
    // with "Timed". A missing amount counts as not positive. A timed shield needs a positive
    // duration too, since 0 phases would leave it no time to work.
    const std::vector<Case> cases = {
        {Json{{"amount", 5}}, "Applied permanent shield (5) to paladin", ShieldType::permanent},
        {Json{{"amount", 4}, {"shield_type", "timed"}, {"duration", 2}},
         "Applied timed shield (4 for 2 phases) to paladin", ShieldType::timed},
        {Json{{"amount", 3}, {"shield_type", "decaying"}, {"manifest_filter", {"fire", "shock"}}},
         "Applied decaying shield (3, -1/phase) to paladin [blocks: fire, shock]", ShieldType::decaying},
        {Json{{"amount", 2}, {"shield_type", "Timed"}}, "Applied permanent shield (2) to paladin",
         ShieldType::permanent},
        {Json{{"amount", 2}, {"granted_stats", {{"def", 2}}}, {"granted_abilities", {"taunt"}}},
         "Applied permanent shield (2) to paladin (+2 def; grants: taunt)", ShieldType::permanent},
        {Json{{"amount", 0}}, "Effect fizzled: Shield amount must be positive", std::nullopt},
        {Json::object(), "Effect fizzled: Shield amount must be positive", std::nullopt},
        {Json{{"amount", 3}, {"shield_type", "timed"}, {"duration", 0}},
         "Effect fizzled: Timed shield requires positive duration", std::nullopt},
        {Json(5), "Effect fizzled: Invalid shield effect value", std::nullopt},
    };
    for (const Case& c : cases) {
        SetUp();
        UnitPtr target = unit("paladin", Position(5, 5));
        EffectResolutionResult result = run({.action = "apply_shield", .value = c.value, .target = target});
        EXPECT_EQ(result.message, c.message) << c.value.dump();
        ASSERT_EQ(target->shields.size(), c.type ? 1u : 0u) << c.value.dump();
        if (c.type) {
            EXPECT_EQ(target->shields.front().type, *c.type);
            EXPECT_EQ(*data<std::string>(result, "shieldType"), std::string(toString(*c.type)));
            EXPECT_EQ(*data<std::string>(result, "shieldId"), target->shields.front().id);
        }
    }
}

TEST_F(ResolverBuffsTest, DispelAndCleanseRemoveOnlyDispellableRecordsOfTheChosenCategories) {
    UnitPtr target = unit("mage", Position(5, 5));
    const auto add = [&](const std::string& name, BuffDebuffCategory category, bool buff, bool dispellable = true) {
        BuffDebuffInstance record(generateBuffDebuffId(), buff ? BuffDebuffType::buff : BuffDebuffType::debuff,
                                  category, name, DurationMode::permanent, 1, 1);
        // Records can be dispelled unless a call says otherwise; Blessed is the one that opts out.
        record.canBeDispelled = dispellable;
        if (buff) {
            target->addBuff(record);
        } else {
            target->addDebuff(record);
        }
    };
    // Order matters: with max_removed 1 the dispel takes the oldest match, Hex A, and leaves Hex B
    // at the front. Both share a category with the debuff Doom, so a dispel that reached past the
    // buffs would show up in the later cleanse count.
    add("Hex A", BuffDebuffCategory::curse, true);
    add("Hex B", BuffDebuffCategory::curse, true);
    add("Arcane", BuffDebuffCategory::magical, true);
    add("Blessed", BuffDebuffCategory::spiritual, true, false);
    add("Poison", BuffDebuffCategory::poison, false);
    add("Doom", BuffDebuffCategory::curse, false);

    EffectResolutionResult result =
        run({.action = "dispel_buffs", .value = Json{{"categories", {"curse"}}, {"max_removed", 1}}, .target = target});
    EXPECT_EQ(result.message, "Dispelled 1 buff(s) from mage");
    EXPECT_EQ(target->buffs.front().name, "Hex B");
    EXPECT_EQ(*data<int64_t>(result, "removed"), 1);

    // An unknown category name searches the default one (magical for buffs).
    EXPECT_EQ(run({.action = "dispel_buffs", .value = Json{{"categories", {"nonsense"}}}, .target = target}).message,
              "Dispelled 1 buff(s) from mage");
    EXPECT_EQ(run({.action = "cleanse_debuffs", .value = Json{{"max_removed", 0}}, .target = target}).message,
              "No debuffs to cleanse from mage");
    // With no value the search is not held to one category, so both Poison and Doom go. The dispel
    // after it works the same way and reaches Hex B although it is a curse; the unknown name above
    // searched magical alone and took Arcane.
    EXPECT_EQ(run({.action = "cleanse_debuffs", .target = target}).message, "Cleansed 2 debuff(s) from mage");
    EXPECT_EQ(run({.action = "dispel_buffs", .target = target}).message, "Dispelled 1 buff(s) from mage");
    // What is left cannot be dispelled.
    EXPECT_EQ(run({.action = "dispel_buffs", .target = target}).message, "No buffs to dispel from mage");
    ASSERT_EQ(target->buffs.size(), 1u);
    EXPECT_EQ(target->buffs.front().name, "Blessed");
}

// Its texts promise immunity to the end of the cycle, and the spell path keeps the same promise:
// cast in turn 5's main phase, it outlasts that battle phase and ends with turn 6's.
TEST_F(ResolverBuffsTest, DivineProtectionMakesTheUnitImmuneUntilTheCycleEnds) {
    // Fixes the point in the cycle from which the two battle phases below are counted.
    state->turnNumber = 5;
    state->phase = GamePhase::mainPhase;
    UnitPtr target = unit("saint", Position(5, 5));
    EffectResolutionResult result = run({.action = "grant_damage_immunity", .target = target});
    EXPECT_EQ(result.message, "Granted Divine Protection to saint (immune to damage until end of cycle)");
    EXPECT_TRUE(*data<bool>(result, "immunity"));
    ASSERT_EQ(target->buffs.size(), 1u);
    const BuffDebuffInstance& buff = target->buffs.front();
    EXPECT_EQ(buff.description, "Cannot take damage until end of cycle");
    EXPECT_EQ(buff.sourceName, "Divine Intervention");
    EXPECT_FALSE(buff.canBeDispelled);
    EXPECT_TRUE(target->isDamageImmune());
    EXPECT_EQ(run({.action = "dispel_buffs", .target = target}).message, "No buffs to dispel from saint");

    // Turns pass without ending it; the battle phases of the cycle do.
    target->tickBuffsDebuffsTurn();
    // Neither the turn tick nor this expiry may end the buff, since it counts battle phases; the
    // first battle tick uses up turn 5's and the second turn 6's.
    target->expireEndOfTurnBuffs();
    target->tickBuffsDebuffsBattlePhase();
    EXPECT_TRUE(target->isDamageImmune()) << "turn 5's battle phase";
    target->tickBuffsDebuffsBattlePhase();
    EXPECT_FALSE(target->isDamageImmune()) << "turn 6's battle phase ends the cycle";
}

TEST_F(ResolverBuffsTest, DebuffTargetLowersBaseStatsWithinBounds) {
    struct Case {
        std::optional<Json> value;
        int64_t atk, def;
        std::string message;
    };
    // The loss stops at 0 but is reported as asked: attack 3 with atk 5 ends at 0, and the message
    // still says -5. A value that is not a map, or none at all, takes nothing and gives the -0/-0
    // message instead of a fizzle.
    const std::vector<Case> cases = {
        {Json{{"atk", 5}}, 0, 4, "Debuffed brute -5/-0"},
        {Json{{"atk", 1}, {"def", 2}}, 2, 2, "Debuffed brute -1/-2"},
        {Json(7), 3, 4, "Debuffed brute -0/-0"},
        {std::nullopt, 3, 4, "Debuffed brute -0/-0"},
    };
    for (const Case& c : cases) {
        SetUp();
        UnitPtr target = unit("brute", Position(5, 5), Player::player2);
        target->atk = 3;
        target->def = 4;
        EffectResolutionResult result = run({.action = "debuff_target", .value = c.value, .target = target});
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(target->atk, c.atk);
        EXPECT_EQ(target->def, c.def);
        // The base stats themselves were lowered and no record was added, so there is nothing here
        // for a cleanse to find.
        EXPECT_TRUE(target->debuffs.empty());
    }
}

TEST_F(ResolverBuffsTest, EveryBuffActionFizzlesWhenItsTargetHasLeft) {
    UnitPtr gone = unit("gone", Position(5, 5));
    state->removeUnit(gone);
    // The value is a valid shield and an acceptable object for a buff, so the missing target is
    // what must stop the action.
    for (const std::string key : {"apply_buff", "apply_debuff", "apply_shield", "dispel_buffs", "cleanse_debuffs",
                                  "grant_damage_immunity", "debuff_target", "buff_target", "buff_stats"}) {
        EXPECT_EQ(run({.action = key, .value = Json{{"amount", 2}}, .target = gone}).message,
                  "Effect fizzled: Target no longer exists")
            << key;
    }
}

// A unit at 0 hit points is still on its cell while its death is dealt with (a "when your unit
// dies" trigger resolves then): nothing that helps may bring it back or dress it up.
TEST_F(ResolverBuffsTest, NoHealShieldOrBuffReachesAUnitThatHasFallen) {
    // targeted separates the actions that are handed a unit from the two heals that look for
    // allies themselves; those have to leave the fallen unit out of their own search.
    struct Case {
        const char* action;
        std::optional<Json> value;
        bool targeted;
    };
    const std::vector<Case> cases = {
        {"heal_target", Json(5), true},
        {"heal_all_allies", Json(5), false},
        {"heal_lowest_ally", Json(5), false},
        {"apply_shield", Json{{"amount", 3}}, true},
        {"apply_buff", Json{{"name", "Might"}, {"atk", 2}}, true},
        {"grant_damage_immunity", std::nullopt, true},
        {"buff_target", Json{{"hp", 4}}, true},
        {"buff_stats", Json{{"atk", 2}, {"def", 2}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        SetUp();
        UnitPtr fallen = unit("fallen", Position(5, 5));
        // Written directly to the field, so no death handling runs and the unit stays on its cell.
        fallen->currentHp = 0;
        const int64_t atk = fallen->atk;
        const EffectResolutionResult result = c.targeted ? run({.action = c.action, .value = c.value, .target = fallen})
                                                         : run({.action = c.action, .value = c.value});
        EXPECT_EQ(fallen->currentHp, 0);
        EXPECT_TRUE(fallen->shields.empty());
        EXPECT_TRUE(fallen->buffs.empty());
        // Attack is compared as well, because an action that raised the base stat would leave
        // buffs empty.
        EXPECT_EQ(fallen->atk, atk);
        if (c.targeted) {
            EXPECT_EQ(result.message, "Effect fizzled: Target no longer exists");
        }
    }
}

} // namespace
} // namespace zd::test
