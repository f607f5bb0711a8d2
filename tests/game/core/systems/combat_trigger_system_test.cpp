/*
 * Checks what a fight triggers: pushes and curses on attack, counter damage when attacked, poison
 * and custom debuffs on a damaging hit. The tests build an attacker and a defender from small
 * helper cards, pass them to the static functions of the combat trigger system, and read the
 * returned result. That result carries messages, debuffs, a push position or counter damage, and
 * the units passed in are not changed by the checks shown. Push tests also supply a predicate that
 * says which cells may be entered. The last tests call the value readers directly, to pin how
 * amounts and maps are parsed.
 */
#include "game/core/systems/combat_trigger_system.h"

#include "game/core/systems/rule_test_units.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <set>

namespace zd {
namespace {

using test::effectOf;
using test::unitAt;
using test::unitCard;

// A free board of 15 x 15 with some cells taken.
PushPlacementPredicate freeCellsExcept(std::set<std::pair<int, int>> taken) {
    // The lambda owns its set of taken cells, so the predicate stays valid after the caller's
    // temporary set is gone. Rows and columns run from 0 to 14, and a cell outside them is refused
    // whether or not it is in the set.
    return [taken = std::move(taken)](const Position& cell) {
        return cell.row >= 0 && cell.row < 15 && cell.col >= 0 && cell.col < 15 &&
               !taken.contains({cell.row, cell.col});
    };
}

// With the default cell (5,5), a defender at (6,5) stands one row further down, so a push moves it
// towards higher rows and leaves the column alone.
UnitOnBoard attackerWith(std::vector<CardEffect> effects, Position at = Position(5, 5)) {
    return unitAt(unitCard("brute", "Brute", std::move(effects)), "unit_1", Player::player1, at);
}

// The names Target and Brute from these two helpers appear in the message texts the tests compare,
// so renaming either card breaks those checks.
UnitOnBoard defenderAt(Position at, std::vector<CardEffect> effects = {}) {
    return unitAt(unitCard("target", "Target", std::move(effects)), "unit_2", Player::player2, at);
}

// --- On attack ---

TEST(CombatTriggerSystemTest, PushStopsBeforeTheFirstRefusedCell) {
    // The offset from (5,5) to (6,5) is (1,0). Three steps would end on (9,5), but that cell is
    // refused, so the defender stops on (8,5) and the message reports the 2 tiles moved, not the 3
    // asked for.
    const auto attacker = attackerWith({effectOf("on_attack", "push_back", 3)});
    const auto defender = defenderAt(Position(6, 5));
    // Cells (7,5) and (8,5) are free, (9,5) is taken.
    const auto result =
        CombatTriggerSystem::processOnAttackEffects(attacker, freeCellsExcept({{9, 5}}), 4, 4, defender);
    EXPECT_TRUE(result.pushed);
    EXPECT_EQ(result.pushPosition, Position(8, 5));
    ASSERT_EQ(result.messages.size(), 1u);
    EXPECT_EQ(result.messages[0], "Brute pushed Target back 2 tile(s)");
    EXPECT_TRUE(result.hasEffects());
}

// A push that moves nobody must leave no trace: no flag, no position and no message, so that a
// caller asking hasEffects() gets false.
TEST(CombatTriggerSystemTest, PushThatCannotMoveTheDefenderSaysNothing) {
    struct Case {
        const char* what;
        Position attacker;
        Position defender;
        Json value;
        std::set<std::pair<int, int>> taken;
    };
    // The first case has offset (0,0) and therefore no direction to push in. In the second the
    // next cell would be (15,5), one past the last row, and in the third (7,5) is taken at the
    // very first step. The last two ask for no step at all, since a negative distance does not
    // turn into a pull.
    const Case cases[] = {
        {"same anchor cell", Position(5, 5), Position(5, 5), 2, {}},
        {"first cell off the board", Position(13, 5), Position(14, 5), 2, {}},
        {"first cell occupied", Position(5, 5), Position(6, 5), 2, {{7, 5}}},
        {"distance 0", Position(5, 5), Position(6, 5), 0, {}},
        {"negative distance", Position(5, 5), Position(6, 5), -2, {}},
    };
    for (const auto& c : cases) {
        // The amount travels as Json, just as a card effect holds it, so these cases also go
        // through the parsing of the value.
        const auto attacker = attackerWith({effectOf("on_attack", "push_back", c.value)}, c.attacker);
        const auto defender = defenderAt(c.defender);
        const auto result =
            CombatTriggerSystem::processOnAttackEffects(attacker, freeCellsExcept(c.taken), 1, 1, defender);
        EXPECT_FALSE(result.pushed) << c.what;
        EXPECT_FALSE(result.pushPosition) << c.what;
        EXPECT_TRUE(result.messages.empty()) << c.what;
        EXPECT_FALSE(result.hasEffects()) << c.what;
    }
}

TEST(CombatTriggerSystemTest, DiagonalPushAndAmountsReadFromAMap) {
    // Offset (1, 2): both directions are positive, so the push runs diagonally.
    const auto attacker = attackerWith({effectOf("on_attack", "push_back", Json{{"distance", 2}})}, Position(4, 3));
    // The direction comes from the signs of the offset, not its size: (1,2) becomes a step of
    // (1,1), and two steps from (5,5) give (7,7). Stepping by the raw offset would have ended on
    // (7,9).
    const auto defender = defenderAt(Position(5, 5));
    const auto result = CombatTriggerSystem::processOnAttackEffects(attacker, freeCellsExcept({}), 1, 1, defender);
    EXPECT_EQ(result.pushPosition, Position(7, 7));
    ASSERT_EQ(result.messages.size(), 1u);
    EXPECT_EQ(result.messages[0], "Brute pushed Target back 2 tile(s)");

    // The board's edge cuts a diagonal push short.
    const auto edgeAttacker = attackerWith({effectOf("on_attack", "push_back", 5)}, Position(10, 10));
    // From (12,12) the steps (13,13) and (14,14) are on the board and (15,15) is not, so 2 of the
    // 5 tiles are used.
    const auto edgeDefender = defenderAt(Position(12, 12));
    const auto edge =
        CombatTriggerSystem::processOnAttackEffects(edgeAttacker, freeCellsExcept({}), 1, 1, edgeDefender);
    EXPECT_EQ(edge.pushPosition, Position(14, 14));
    EXPECT_EQ(edge.messages.at(0), "Brute pushed Target back 2 tile(s)");
}

TEST(CombatTriggerSystemTest, SeveralPushesAreMeasuredFromTheDefendersCellAndTheLastWins) {
    // The third push has no value and falls back to distance 1. Each push starts again from (6,5):
    // the targets are (7,5), (9,5) and (7,5). Had they added up, the defender would have ended on
    // (11,5).
    const auto attacker = attackerWith({effectOf("on_attack", "push_back", 1), effectOf("on_attack", "push_back", 3),
                                        effectOf("on_attack", "push_back")});
    const auto defender = defenderAt(Position(6, 5));
    const auto result = CombatTriggerSystem::processOnAttackEffects(attacker, freeCellsExcept({}), 1, 1, defender);
    EXPECT_EQ(result.pushPosition, Position(7, 5)) << "the last push, of the default 1";
    // Every push still writes its own line, in the order of the card's effects, although a single
    // position survives. The second line therefore speaks of 3 tiles that the final position does
    // not show.
    EXPECT_EQ(result.messages.size(), 3u);
    EXPECT_EQ(result.messages[1], "Brute pushed Target back 3 tile(s)");
}

TEST(CombatTriggerSystemTest, CurseMakesATwoTurnDebuffOnEveryDamageType) {
    const auto attacker = attackerWith({effectOf("on_attack", "curse", 1)});
    const auto defender = defenderAt(Position(6, 5));
    const auto result = CombatTriggerSystem::processOnAttackEffects(attacker, freeCellsExcept({}), 7, 8, defender);
    // ASSERT ends the test here if the list is empty, so the reference taken below cannot point
    // past its end.
    ASSERT_EQ(result.debuffs.size(), 1u);
    const auto& curse = result.debuffs[0];
    EXPECT_EQ(curse.name, "Cursed");
    EXPECT_EQ(curse.type, BuffDebuffType::debuff);
    EXPECT_EQ(curse.category, BuffDebuffCategory::curse);
    EXPECT_EQ(curse.durationMode, DurationMode::turnBased);
    EXPECT_EQ(curse.remainingDuration, 2);
    EXPECT_EQ(curse.maxDuration, 2);
    EXPECT_EQ(curse.stacks, 1);
    EXPECT_EQ(curse.maxStacks, 1);
    EXPECT_EQ(curse.sourceCardId, "brute");
    EXPECT_EQ(curse.sourceName, "Brute");
    EXPECT_EQ(curse.iconId, "debuff_curse");
    EXPECT_EQ(curse.applyVfxId, "curse_apply");
    EXPECT_EQ(curse.description, "All ATK manifests reduced by 1");
    // The two numbers passed before the defender, 7 and 8, differ so that swapping phase and turn
    // would be noticed.
    EXPECT_EQ(curse.appliedBattlePhase, 7);
    EXPECT_EQ(curse.appliedTurn, 8);
    // rfind with start 0 can match at the front alone, which makes this a test for the prefix. The
    // rest of the id is left open.
    EXPECT_EQ(curse.id.rfind("bd_", 0), 0u);
    EXPECT_TRUE(curse.statModifiers.empty());
    EXPECT_TRUE(curse.manifestDefModifiers.empty());
    // The size of nine together with the nine names looked up below pins the exact set of keys: an
    // extra damage type or a missing one fails one of the two checks.
    ASSERT_EQ(curse.manifestAtkModifiers.size(), 9u);
    for (const char* manifest : {"slash", "stab", "crush", "fire", "shock", "magic", "psychic", "void", "poison"}) {
        // The card gives the strength as a positive 1 and the debuff stores it negated, because
        // modifiers are signed amounts.
        EXPECT_EQ(statOf(curse.manifestAtkModifiers, manifest), -1) << manifest;
    }
    EXPECT_EQ(result.messages.at(0), "Brute cursed Target (-1 to all ATK manifests until end of next turn)");
    EXPECT_FALSE(result.pushed);
    EXPECT_TRUE(result.hasEffects());

    // Cutting 2.7 towards zero gives 2, stored as -2. The effect's own max_stacks of 3 replaces
    // the maximum of 1 that the first curse received.
    auto stacking = effectOf("on_attack", "curse", 2.7);
    stacking.max_stacks = 3;
    const auto strong =
        CombatTriggerSystem::processOnAttackEffects(attackerWith({stacking}), freeCellsExcept({}), 1, 1, defender);
    EXPECT_EQ(strong.debuffs.at(0).maxStacks, 3);
    EXPECT_EQ(statOf(strong.debuffs.at(0).manifestAtkModifiers, "fire"), -2) << "the amount is truncated";
}

// --- When attacked ---

TEST(CombatTriggerSystemTest, CounterDamageNeedsDistanceOneAndThornsAlsoMelee) {
    // The attacker has no effects of its own, so whatever counter damage comes back is due to the
    // defender's card.
    const auto attacker = attackerWith({});
    // Thorns is worth 2 and counter_damage, having no value, counts as 1. The reflect effect is
    // there to show that an effect this step does not handle adds neither damage nor a line, even
    // with a value of 9.
    const auto defender =
        defenderAt(Position(6, 5), {effectOf("when_attacked", "thorns", 2), effectOf("when_attacked", "counter_damage"),
                                    effectOf("when_attacked", "reflect", 9)});
    struct Case {
        bool melee;
        int64_t distance;
        int64_t expected;
        std::size_t lines;
    };
    // Melee at distance 1 adds both effects, 2 + 1 = 3, with one line each. A ranged attack at
    // distance 1 leaves the 1 of counter_damage. At distance 2 nothing answers, while distance 0
    // behaves like 1, so the limit is an upper bound and not an exact match.
    const Case cases[] = {{true, 1, 3, 2}, {false, 1, 1, 1}, {true, 2, 0, 0}, {false, 2, 0, 0}, {true, 0, 3, 2}};
    for (const auto& c : cases) {
        const auto result = CombatTriggerSystem::processWhenAttackedEffects(c.melee, attacker, c.distance, defender);
        EXPECT_EQ(result.counterDamage, c.expected) << "melee " << c.melee << ", distance " << c.distance;
        EXPECT_EQ(result.messages.size(), c.lines) << "melee " << c.melee << ", distance " << c.distance;
    }
    const auto ranged = CombatTriggerSystem::processWhenAttackedEffects(false, attacker, 1, defender);
    EXPECT_EQ(ranged.messages.at(0), "Target dealt 1 counter damage to Brute");
    const auto melee = CombatTriggerSystem::processWhenAttackedEffects(true, attacker, 1, defender);
    EXPECT_EQ(melee.messages.at(0), "Target dealt 2 counter damage to Brute");
}

// --- On hit ---

TEST(CombatTriggerSystemTest, NoDamageMeansNoOnHitEffects) {
    // The poison would apply on a damaging hit, so an empty result below can be put down to the
    // damage amount.
    const auto attacker = attackerWith({effectOf("on_hit", "poison", 2)});
    const auto defender = defenderAt(Position(6, 5));
    for (int64_t damage : {0, -3}) {
        const auto result = CombatTriggerSystem::processOnHitEffects(attacker, 1, 1, damage, defender);
        EXPECT_FALSE(result.hasEffects());
        EXPECT_TRUE(result.debuffs.empty());
        EXPECT_TRUE(result.messages.empty());
    }
}

// An on-hit check must also pick up poison whose trigger is passive. The card here uses that
// trigger, and the next test covers on_hit.
TEST(CombatTriggerSystemTest, PoisonFromOnHitAndPassiveEffects) {
    auto poison = effectOf("passive", "poison", 2);
    poison.max_stacks = 3;
    const auto attacker = attackerWith({poison});
    // Not const, because the debuff made by the first hit is added to this unit before the second
    // one.
    auto defender = defenderAt(Position(6, 5));
    const auto first = CombatTriggerSystem::processOnHitEffects(attacker, 3, 4, 5, defender);
    EXPECT_TRUE(first.poisoned);
    ASSERT_EQ(first.debuffs.size(), 1u);
    const auto& made = first.debuffs[0];
    EXPECT_EQ(made.name, "Poisoned");
    EXPECT_EQ(made.category, BuffDebuffCategory::poison);
    EXPECT_EQ(made.durationMode, DurationMode::permanent);
    // A permanent debuff carries no countdown, so the remaining duration is an empty optional and
    // not 0.
    EXPECT_FALSE(made.remainingDuration);
    EXPECT_EQ(made.dotDamage, 2);
    EXPECT_FALSE(made.dotManifest);
    EXPECT_EQ(made.maxStacks, 3);
    EXPECT_EQ(made.tickVfxId, "poison_tick");
    EXPECT_EQ(made.iconId, "debuff_poison");
    EXPECT_EQ(made.appliedBattlePhase, 3);
    EXPECT_EQ(made.appliedTurn, 4);
    EXPECT_EQ(first.messages.at(0), "Brute poisoned Target");

    // Once this card's stackable poison is on the defender no new one is made, yet the hit
    // still counts as poisoning.
    defender.addDebuff(made);
    const auto again = CombatTriggerSystem::processOnHitEffects(attacker, 3, 4, 5, defender);
    // The poisoned flag and the message do not depend on the debuff list. Code that looks at the
    // list alone would miss a repeated poisoning.
    EXPECT_TRUE(again.poisoned);
    EXPECT_TRUE(again.debuffs.empty());
    EXPECT_EQ(again.messages.at(0), "Brute poisoned Target");
    EXPECT_TRUE(again.hasEffects());
}

TEST(CombatTriggerSystemTest, ExistingPoisonDecidesWhetherANewOneIsMade) {
    const auto attacker = attackerWith({effectOf("on_hit", "poison")});
    // Builds the poison by hand instead of taking it from an earlier hit, so that its source card
    // and its maximum can vary independently.
    auto existingPoison = [](std::optional<int64_t> maxStacks, std::string source) {
        BuffDebuffInstance poison("p", BuffDebuffType::debuff, BuffDebuffCategory::poison, "Poisoned",
                                  DurationMode::permanent, 1, 1);
        poison.sourceCardId = std::move(source);
        poison.maxStacks = maxStacks;
        return poison;
    };
    struct Case {
        const char* what;
        std::optional<int64_t> maxStacks;
        std::string source;
        bool makesNew;
    };
    // An existing poison prevents a new one when two things hold: it comes from the attacker's own
    // card, and it can stack, meaning no maximum or one above 1. A maximum of exactly 1 fails the
    // second condition and the viper's poison fails the first, so both lead to a new debuff.
    const Case cases[] = {
        {"no maximum", std::nullopt, "brute", false},
        {"maximum above 1", 2, "brute", false},
        {"single stack", 1, "brute", true},
        {"another card's poison", std::nullopt, "viper", true},
    };
    for (const auto& c : cases) {
        auto defender = defenderAt(Position(6, 5));
        // Placed straight into the list, so the case sees the debuff exactly as it was built.
        defender.debuffs.push_back(existingPoison(c.maxStacks, c.source));
        const auto result = CombatTriggerSystem::processOnHitEffects(attacker, 1, 1, 1, defender);
        EXPECT_EQ(result.debuffs.size(), c.makesNew ? 1u : 0u) << c.what;
        EXPECT_TRUE(result.poisoned) << c.what;
        if (c.makesNew) {
            // The effect has neither a value nor a maximum: the damage falls back to 1, and the
            // maximum stays empty, which the table above treats as stackable.
            EXPECT_EQ(result.debuffs[0].dotDamage, 1) << c.what;
            EXPECT_FALSE(result.debuffs[0].maxStacks) << c.what;
        }
    }
}

TEST(CombatTriggerSystemTest, ApplyDebuffBuildsTheDebuffItsMapDescribes) {
    // Every key the builder is expected to read appears once, with values unlike its fallbacks.
    // Some entries have the wrong kind on purpose: the text under note, the number among the
    // removed abilities, and the fraction 1.9.
    const Json value = {
        {"name", "Shaken"},
        {"category", "spiritual"},
        {"duration_mode", "battleBased"},
        {"duration", 3},
        {"stat_modifiers", {{"def", -2}, {"speed", 1.9}, {"note", "x"}}},
        {"manifest_atk_modifiers", {{"fire", -1}}},
        {"manifest_def_modifiers", {{"slash", -3}}},
        {"removed_abilities", {"flying", 4, "hover"}},
        {"dot_damage", 2},
        {"dot_manifest", "fire"},
        {"description", "Shaken to the bone"},
        {"icon_id", "debuff_fear"},
        {"stacks", 2},
        {"max_stacks", 4},
        {"apply_vfx", "fear_in"},
        {"tick_vfx", "fear_tick"},
        {"expire_vfx", "fear_out"},
    };
    const auto attacker = attackerWith({effectOf("on_hit", "apply_debuff", value)});
    const auto defender = defenderAt(Position(6, 5));
    const auto result = CombatTriggerSystem::processOnHitEffects(attacker, 5, 6, 2, defender);
    ASSERT_EQ(result.debuffs.size(), 1u);
    const auto& d = result.debuffs[0];
    EXPECT_EQ(d.name, "Shaken");
    EXPECT_EQ(d.type, BuffDebuffType::debuff);
    EXPECT_EQ(d.category, BuffDebuffCategory::spiritual);
    EXPECT_EQ(d.durationMode, DurationMode::battleBased);
    EXPECT_EQ(d.remainingDuration, 3);
    EXPECT_EQ(d.maxDuration, 3);
    // Comparing whole maps also proves that nothing extra got in: speed 1.9 is cut to 1, and note
    // is dropped because it is not a number.
    EXPECT_EQ(d.statModifiers, (StatMap{{"def", -2}, {"speed", 1}}));
    EXPECT_EQ(d.manifestAtkModifiers, (StatMap{{"fire", -1}}));
    EXPECT_EQ(d.manifestDefModifiers, (StatMap{{"slash", -3}}));
    // The 4 between the two names is left out and the order of the remaining names is kept.
    EXPECT_EQ(d.removedAbilities, (std::vector<std::string>{"flying", "hover"}));
    EXPECT_EQ(d.dotDamage, 2);
    EXPECT_EQ(d.dotManifest, "fire");
    EXPECT_EQ(d.description, "Shaken to the bone");
    EXPECT_EQ(d.iconId, "debuff_fear");
    EXPECT_EQ(d.stacks, 2);
    EXPECT_EQ(d.maxStacks, 4);
    EXPECT_EQ(d.applyVfxId, "fear_in");
    EXPECT_EQ(d.tickVfxId, "fear_tick");
    EXPECT_EQ(d.expireVfxId, "fear_out");
    EXPECT_EQ(d.sourceCardId, "brute");
    EXPECT_EQ(d.sourceName, "Brute");
    EXPECT_EQ(d.appliedBattlePhase, 5);
    EXPECT_EQ(d.appliedTurn, 6);
    // The map does not mention this field or the three after it, so these checks pin what a custom
    // debuff gets without being told.
    EXPECT_TRUE(d.canBeDispelled);
    EXPECT_TRUE(d.visibleToEnemy);
    EXPECT_TRUE(d.grantedAbilities.empty());
    EXPECT_FALSE(d.combatCondition);
    EXPECT_EQ(result.messages.at(0), "Brute applied Shaken to Target");
    // The flag belongs to the poison effect, not to damage over time as such: this debuff has a
    // dot damage of 2 and still does not set it.
    EXPECT_FALSE(result.poisoned);
    EXPECT_TRUE(result.hasEffects());
}

TEST(CombatTriggerSystemTest, ApplyDebuffDefaultsAndValuesOfTheWrongKind) {
    // Each bad entry must fall back by itself instead of making the whole map fail. The text long
    // leaves the duration empty, the number 7 gives way to the name Debuff, and the unknown
    // category cursed becomes magical.
    const Json value = {{"duration_mode", "battle_based"},
                        {"category", "cursed"},
                        {"duration", "long"},
                        {"name", 7},
                        {"stacks", 0},
                        {"stat_modifiers", 3}};
    const auto debuff = CombatTriggerSystem::createDebuffFromValue(1, 2, "brute", "Brute", value);
    EXPECT_EQ(debuff.name, "Debuff");
    EXPECT_EQ(debuff.durationMode, DurationMode::turnBased) << "snake case is not a duration mode name";
    EXPECT_EQ(debuff.category, BuffDebuffCategory::magical);
    EXPECT_FALSE(debuff.remainingDuration);
    EXPECT_FALSE(debuff.maxStacks);
    EXPECT_EQ(debuff.stacks, 1) << "a count below 1 would cancel the modifiers";
    EXPECT_TRUE(debuff.statModifiers.empty());

    // A value that is no map does nothing at all.
    const auto attacker =
        attackerWith({effectOf("on_hit", "apply_debuff", "Shaken"), effectOf("on_hit", "apply_debuff")});
    // The damage of 3 is positive, so the empty result comes from the values, a plain text and a
    // missing one, and not from the rule that a hit without damage has no effects.
    const auto result = CombatTriggerSystem::processOnHitEffects(attacker, 1, 1, 3, defenderAt(Position(6, 5)));
    EXPECT_FALSE(result.hasEffects());
    EXPECT_TRUE(result.messages.empty());
}

TEST(CombatTriggerSystemTest, IntegerAmountsOfEffectValues) {
    struct Case {
        std::optional<Json> value;
        std::optional<int64_t> expected;
    };
    // When a map has several known keys, amount is preferred to damage, giving 5 and not 3. An
    // amount that is not a number is passed over and value is read instead, cut from 2.5 to 2.
    // Unknown keys such as range, a number written as text, null and an absent value all yield no
    // result, which stays distinct from 0.
    const Case cases[] = {
        {Json(4), 4},
        {Json(-2.9), -2},
        {Json{{"damage", 3}, {"amount", 5}}, 5},
        {Json{{"amount", "x"}, {"value", 2.5}}, 2},
        {Json{{"distance", 6}}, 6},
        {Json{{"range", 6}}, std::nullopt},
        {Json("3"), std::nullopt},
        {Json(nullptr), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // The absent case has no Json to dump, so the failure text has to test the optional first.
        EXPECT_EQ(CombatTriggerSystem::getIntValue(c.value), c.expected) << (c.value ? c.value->dump() : "absent");
    }
}

} // namespace
} // namespace zd
