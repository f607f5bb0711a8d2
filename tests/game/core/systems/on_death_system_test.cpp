/*
 * Feeds units with hand-made effects to the on-death and on-tribute systems and checks the totals,
 * player messages and log lines that come back. On death, an effect must match the trigger and its
 * condition before its numbers are added to one result, in card order. On tribute, Flow from
 * matching effects is summed in the same way. Neither kind of test applies the result to a board;
 * they look at what the systems report. Unknown effects are logged and skipped.
 */
#include "game/core/systems/on_death_system.h"

#include "game/core/systems/on_tribute_system.h"
#include "game/core/systems/rule_test_units.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>

namespace zd {
namespace {

using test::effectOf;
using test::unitAt;
using test::unitCard;

// The callback keeps a pointer to this object, so a Log has to be declared before the system that
// uses it and must not be copied or moved afterwards. The tests follow that order, which also
// destroys the system first.
struct Log {
    std::vector<std::string> lines;
    RuleLogCallback callback() {
        return [this](const std::string& line) { lines.push_back(line); };
    }
    bool contains(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
};

// The dying unit belongs to player 2 and the killer to player 1, so the two sides stay distinct in
// the combat context.
UnitOnBoard dyingWith(std::vector<CardEffect> effects) {
    return unitAt(unitCard("martyr", "Martyr", std::move(effects)), "unit_2", Player::player2, Position(3, 3));
}

// A static unit lives until the program ends, so a death context built from the returned reference
// can't outlast its killer.
const UnitOnBoard& theKiller() {
    static const UnitOnBoard killer = unitAt(unitCard("reaver", "Reaver"), "unit_1", Player::player1, Position(4, 3));
    return killer;
}

// The condition is raw JSON: a plain name, an object with a "type", or a value that is neither. It
// sits in the effect's condition field, not in the effect_condition used for turn intervals and
// tile types.
CardEffect guarded(std::string name, Json condition, std::optional<Json> value = std::nullopt) {
    auto effect = effectOf("on_death", std::move(name), std::move(value));
    effect.condition = std::move(condition);
    return effect;
}

TEST(OnDeathSystemTest, ConditionsAreJudgedAgainstACombatDeath) {
    struct Case {
        Json condition;
        bool fires;
    };
    // A combat death counts as damage, as combat and as having a killer, but not as a spell or a
    // destroy effect. An object is judged by its "type". An object without one, a number and null
    // carry no readable condition, and the effect then fires as if unguarded.
    const Case cases[] = {
        {"by_damage", true},
        {"by_combat", true},
        {"has_killer", true},
        {"by_spell", false},
        {"by_destroy", false},
        {Json{{"type", "by_combat"}}, true},
        {Json{{"type", "by_spell"}}, false},
        {Json{{"other", 1}}, true},
        {Json(3), true},
        {Json(nullptr), true},
    };
    for (const auto& c : cases) {
        Log log;
        OnDeathSystem system(log.callback());
        const auto unit = dyingWith({guarded("draw_card", c.condition)});
        const auto result = system.processOnDeathEffects(unit, DeathContext::combat(theKiller()));
        EXPECT_EQ(result.cardsToDraw, c.fires ? 1 : 0) << c.condition.dump();
    }

    Log log;
    OnDeathSystem system(log.callback());
    const auto unit = dyingWith({guarded("draw_card", "by_spell")});
    system.processOnDeathEffects(unit, DeathContext::combat(theKiller()));
    // The whole log is compared, so order and indentation count. The effect is announced before
    // its condition is judged, and a failed condition ends that effect with the skip line.
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "[OnDeathSystem] Processing on-death effects for Martyr",
                             "[OnDeathSystem]   Context: byDamage=true, byCombat=true, bySpell=false, byDestroy=false",
                             "[OnDeathSystem]   Processing effect: draw_card",
                             "[OnDeathSystem]     -> Condition \"by_spell\" not met, skipping",
                         }));
}

// An unknown condition name doesn't block the effect. The log line is the only sign of it, so a
// typing error in card data shows up there and not in the result.
TEST(OnDeathSystemTest, AnUnknownConditionIsLoggedAndHolds) {
    Log log;
    OnDeathSystem system(log.callback());
    const auto unit = dyingWith({guarded("return_to_hand", "at_night")});
    const auto result = system.processOnDeathEffects(unit, DeathContext::combat(theKiller()));
    EXPECT_TRUE(result.returnToHand);
    EXPECT_TRUE(log.contains("[OnDeathSystem] Unknown condition: at_night"));
}

TEST(OnDeathSystemTest, EffectsAddUpInCardOrder) {
    Log log;
    OnDeathSystem system(log.callback());
    auto explode = effectOf("on_death", "explode", 3);
    // The radius is checked through the log line below; the result is compared for its damage.
    explode.radius = 2;
    const auto unit = dyingWith({
        effectOf("on_death", "damage_all_enemies"),
        effectOf("on_death", "damage_all_enemies", 2.5),
        effectOf("on_death", "damage_visible_non_structure_enemies", 2),
        effectOf("on_death", "damage_killer"),
        effectOf("on_death", "damage_killer", 4),
        effectOf("on_death", "draw_cards", 2),
        effectOf("on_death", "summon_token", "token_imp"),
        effectOf("on_death", "summon_token"),
        explode,
        effectOf("on_death", "return_to_hand"),
        effectOf("on_death", "haunt"),
        effectOf("on_kill", "draw_card", 5),
    });
    const auto result = system.processOnDeathEffects(unit, DeathContext::combat(theKiller()));
    // The first effect has no value and counts as 1, and 2.5 is cut to 2, which makes 3. Rounding
    // up would give 4.
    EXPECT_EQ(result.damageAllEnemies, 3);
    EXPECT_EQ(result.damageVisibleEnemies, 2);
    EXPECT_EQ(result.damageToKiller, 4) << "a killer damage without a value does nothing";
    EXPECT_EQ(result.cardsToDraw, 2);
    // The second summon_token names no token, so it adds neither an entry nor a message.
    EXPECT_EQ(result.tokensToSummon, (std::vector<std::string>{"token_imp"}));
    EXPECT_EQ(result.explodeDamage, 3);
    EXPECT_TRUE(result.returnToHand);
    // There is one message for each effect that did something, in card order. The damage_killer
    // and summon_token without values, the unknown "haunt" and the on_kill draw leave no trace
    // here.
    EXPECT_EQ(result.messages, (std::vector<std::string>{
                                   "Martyr deals 1 damage to all enemies on death",
                                   "Martyr deals 2 damage to all enemies on death",
                                   "Martyr deals 2 damage to all visible enemy units on death",
                                   "Martyr deals 4 damage to Reaver",
                                   "Owner draws 2 card(s) from Martyr's death",
                                   "Martyr summons a token on death",
                                   "Martyr explodes for 3 damage",
                                   "Martyr returns to hand instead of being destroyed",
                               }));
    EXPECT_TRUE(log.contains("[OnDeathSystem]     -> Summon token: token_imp"));
    EXPECT_TRUE(log.contains("[OnDeathSystem]     -> Explode: 3 damage, radius 2"));
    EXPECT_TRUE(log.contains("[OnDeathSystem]     -> Unknown on_death effect: haunt"));
}

// Runs the system without a log callback, which must work as well. An explosion without a value
// deals 1, and that alone must make hasEffects true. A negative killer damage is dropped, so the
// result counts as empty rather than healing the killer.
TEST(OnDeathSystemTest, ExplodeAloneHasEffects) {
    OnDeathSystem system;
    const auto result =
        system.processOnDeathEffects(dyingWith({effectOf("on_death", "explode")}), DeathContext::combat(theKiller()));
    EXPECT_TRUE(result.hasEffects());
    EXPECT_EQ(result.explodeDamage, 1);
    EXPECT_EQ(result.messages.size(), 1u);

    const auto nothing = system.processOnDeathEffects(dyingWith({effectOf("on_death", "damage_killer", -2)}),
                                                      DeathContext::combat(theKiller()));
    EXPECT_FALSE(nothing.hasEffects());
}

TEST(OnDeathSystemTest, GoldTransferSharesStayWithinAHundred) {
    // The share is read from "percent" in the value map, not from the effect's value, which stays
    // unset here.
    auto transfer = [](std::optional<Json> valueMap) {
        auto effect = effectOf("on_death", "transfer_owner_gold_to_killer");
        effect.value_map = std::move(valueMap);
        return effect;
    };
    struct Case {
        const char* what;
        std::vector<CardEffect> effects;
        int64_t expected;
    };
    // Shares are added and held between 0 and 100, so 60 + 70 gives 100 and -20 gives 0. A missing
    // map or a percent that is no number falls back to 50, and 33.9 is cut to 33. The huge case
    // puts 1e30, far beyond a 64-bit integer, before another 10, so the limit has to be applied
    // before the conversion and the sum.
    const Case cases[] = {
        {"60 and 70", {transfer(Json{{"percent", 60}}), transfer(Json{{"percent", 70}})}, 100},
        {"no value map", {transfer(std::nullopt)}, 50},
        {"percent not a number", {transfer(Json{{"percent", "all"}})}, 50},
        {"a fraction", {transfer(Json{{"percent", 33.9}})}, 33},
        {"below nothing", {transfer(Json{{"percent", -20}})}, 0},
        {"huge", {transfer(Json{{"percent", 1e30}}), transfer(Json{{"percent", 10}})}, 100},
    };
    for (const auto& c : cases) {
        Log log;
        OnDeathSystem system(log.callback());
        const auto result = system.processOnDeathEffects(dyingWith(c.effects), DeathContext::combat(theKiller()));
        EXPECT_EQ(result.goldTransferPercent, c.expected) << c.what;
        // The transfer writes to the log but gives no player message, unlike the other effects
        // that take hold.
        EXPECT_TRUE(result.messages.empty()) << c.what;
    }
    Log log;
    OnDeathSystem system(log.callback());
    system.processOnDeathEffects(dyingWith({transfer(Json{{"percent", 60}})}), DeathContext::combat(theKiller()));
    EXPECT_TRUE(log.contains("[OnDeathSystem]     -> Transfer owner gold to killer: 60%"));
}

TEST(OnTributeSystemTest, FlowFromTheSacrificedUnit) {
    struct Case {
        std::optional<Json> value;
        int64_t expected;
    };
    // Numbers are cut to whole ones and texts must be a number from the first character: "3" gives
    // 3, but " 3" with its leading blank falls back to 1, as do "three" and a missing value. A
    // negative amount is kept, so a tribute can cost Flow.
    const Case cases[] = {
        {Json(2), 2},       {Json(2.9), 2},  {Json("3"), 3},    {Json("-1"), -1},
        {Json("three"), 1}, {Json(" 3"), 1}, {std::nullopt, 1},
    };
    for (const auto& c : cases) {
        Log log;
        OnTributeSystem system(log.callback());
        auto unit = unitAt(unitCard("acolyte", "Acolyte", {effectOf("on_tribute", "gain_flow", c.value)}), "unit_4",
                           Player::player1, Position(9, 9));
        const auto result = system.processOnTributeEffects(unit);
        EXPECT_EQ(result.flowGained, c.expected) << (c.value ? c.value->dump() : "absent");
        ASSERT_EQ(result.messages.size(), 1u);
        // The amount is printed as it is, so the negative case reads "grants -1 Flow".
        EXPECT_EQ(result.messages[0], "Acolyte grants " + std::to_string(c.expected) + " Flow on tribute");
    }

    Log log;
    OnTributeSystem system(log.callback());
    auto unit = unitAt(unitCard("acolyte", "Acolyte",
                                {effectOf("on_tribute", "gain_flow", 2), effectOf("on_tribute", "bless"),
                                 effectOf("on_tribute", "gain_flow")}),
                       "unit_4", Player::player1, Position(9, 9));
    // The sum is 2 plus the default 1. The unknown "bless" between them is logged and must not
    // stop the effect after it.
    EXPECT_EQ(system.processOnTributeEffects(unit).flowGained, 3);
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "[OnTributeSystem] Processing on-tribute effects for Acolyte",
                             "[OnTributeSystem]   Processing effect: gain_flow",
                             "[OnTributeSystem]     -> Gain flow: +2",
                             "[OnTributeSystem]   Processing effect: bless",
                             "[OnTributeSystem]     -> Unknown on_tribute effect: bless",
                             "[OnTributeSystem]   Processing effect: gain_flow",
                             "[OnTributeSystem]     -> Gain flow: +1",
                         }));
}

} // namespace
} // namespace zd
