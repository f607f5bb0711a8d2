/*
 * Pins down the behaviour of a single buff or debuff record and of the combat condition it may
 * carry. The record tests follow its life: creation with defaults and a unique id, stacking, turn
 * ticks and refresh, then display text, the copy made for fog and the JSON form. The condition
 * tests cover reading from JSON, writing back, the lookup inside an effect's value, and the
 * readable text. JSON is often compared as dumped text, so key order and number format are part of
 * what is checked.
 */
#include "game/core/models/buff_debuff_instance.h"

#include "platform/log.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <set>

namespace zd {
namespace {

// Builds a magical buff applied in turn 1, battle phase 1. Only the remaining duration is set,
// never maxDuration, which the refresh test depends on; leaving it out gives a record with no
// countdown.
BuffDebuffInstance makeBuff(DurationMode mode, std::optional<int64_t> remaining = std::nullopt) {
    BuffDebuffInstance buff(generateBuffDebuffId(), BuffDebuffType::buff, BuffDebuffCategory::magical, "Rally", mode, 1,
                            1);
    buff.remainingDuration = remaining;
    return buff;
}

TEST(BuffDebuffInstanceTest, NewInstanceHasTheDocumentedDefaults) {
    auto buff = makeBuff(DurationMode::permanent);
    EXPECT_EQ(buff.stacks, 1);
    EXPECT_TRUE(buff.canBeDispelled);
    EXPECT_TRUE(buff.visibleToEnemy);
    EXPECT_FALSE(buff.maxStacks);
    EXPECT_FALSE(buff.combatCondition);
    EXPECT_TRUE(buff.statModifiers.empty());
}

TEST(BuffDebuffInstanceTest, IdsAreUniqueEvenWhenMadeTogether) {
    // The set drops duplicates, so it reaches 500 entries only if all 500 ids differ, even though
    // they are made in a tight loop.
    std::set<std::string> ids;
    for (int i = 0; i < 500; ++i) {
        ids.insert(generateBuffDebuffId());
    }
    EXPECT_EQ(ids.size(), 500u);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(generateBuffDebuffId().rfind("bd_", 0), 0u);
}

TEST(BuffDebuffInstanceTest, AddStacksRespectsTheCapAndRejectsNonPositiveCounts) {
    auto buff = makeBuff(DurationMode::permanent);
    EXPECT_FALSE(buff.addStacks(0));
    EXPECT_FALSE(buff.addStacks(-2));
    EXPECT_EQ(buff.stacks, 1);

    EXPECT_TRUE(buff.addStacks(10));
    EXPECT_EQ(buff.stacks, 11) << "no cap grows without bound";

    auto capped = makeBuff(DurationMode::permanent);
    capped.maxStacks = 3;
    // A partial gain still counts as success: 1 + 5 would be 6, the cap cuts it to 3, and the
    // result is true because the count rose. Once at the cap, nothing can change and the result is
    // false.
    EXPECT_TRUE(capped.addStacks(5));
    EXPECT_EQ(capped.stacks, 3) << "clamped to the cap";
    EXPECT_FALSE(capped.addStacks(1));
    EXPECT_EQ(capped.stacks, 3);
}

TEST(BuffDebuffInstanceTest, RefreshDurationRestoresTheAppliedDuration) {
    auto buff = makeBuff(DurationMode::turnBased, 1);
    buff.refreshDuration();
    EXPECT_EQ(buff.remainingDuration, 1) << "no maxDuration, nothing happens";
    buff.maxDuration = 3;
    buff.refreshDuration();
    EXPECT_EQ(buff.remainingDuration, 3);
}

// The result tells the caller that the record ran out on this very tick. From 2 the first tick
// leaves 1 and returns false, the second reaches 0 and returns true, and later ticks return false
// without going below 0, so an expiry is reported once.
TEST(BuffDebuffInstanceTest, TickTurnCountsDownOnlyTurnCountedModes) {
    auto turn = makeBuff(DurationMode::turnBased, 2);
    EXPECT_FALSE(turn.tickTurn());
    EXPECT_TRUE(turn.tickTurn());
    EXPECT_EQ(turn.remainingDuration, 0);
    EXPECT_FALSE(turn.tickTurn()) << "already at 0";
    EXPECT_EQ(turn.remainingDuration, 0);

    auto stacking = makeBuff(DurationMode::stacking, 1);
    EXPECT_TRUE(stacking.tickTurn());

    // These modes keep their count even when one is set; with 1 remaining, a wrongly counted mode
    // would return true and drop to 0.
    for (auto mode :
         {DurationMode::battleBased, DurationMode::endOfTurn, DurationMode::permanent, DurationMode::untilAction}) {
        auto other = makeBuff(mode, 1);
        EXPECT_FALSE(other.tickTurn()) << toString(mode);
        EXPECT_EQ(other.remainingDuration, 1) << toString(mode);
    }
    // A turn-based record with no remaining duration does not expire by ticking, and the tick must
    // not invent a count for it.
    auto uncounted = makeBuff(DurationMode::turnBased);
    EXPECT_FALSE(uncounted.tickTurn());
    EXPECT_FALSE(uncounted.remainingDuration);
}

TEST(BuffDebuffInstanceTest, EffectiveModifiersAreMultipliedByStacksInSourceOrder) {
    auto buff = makeBuff(DurationMode::permanent);
    buff.stacks = 3;
    // The keys are deliberately not in alphabetical order: a sorted map would put atk first, and
    // the check on the first key would fail. With 3 stacks, -1 becomes -3 and 2 becomes 6.
    buff.statModifiers = {{"def", -1}, {"atk", 2}};
    buff.manifestAtkModifiers = {{"fire", 1}};
    buff.manifestDefModifiers = {{"slash", 2}};
    auto stats = buff.getEffectiveStatModifiers();
    ASSERT_EQ(stats.size(), 2u);
    EXPECT_EQ(stats.begin()->first, "def");
    EXPECT_EQ(stats.at("def"), -3);
    EXPECT_EQ(stats.at("atk"), 6);
    EXPECT_EQ(buff.getEffectiveManifestAtkModifiers().at("fire"), 3);
    EXPECT_EQ(buff.getEffectiveManifestDefModifiers().at("slash"), 6);
    EXPECT_EQ(buff.statModifiers.at("atk"), 2) << "the record's own map is untouched";
}

TEST(BuffDebuffInstanceTest, DurationDisplayAndToString) {
    struct Case {
        DurationMode mode;
        std::optional<int64_t> remaining;
        std::string display;
    };
    // A permanent record ignores its remaining count, here 4, and a missing count shows as a
    // question mark. Stacking records share the turn suffix because they count down by turns too.
    const Case cases[] = {
        {DurationMode::permanent, 4, "∞"},
        {DurationMode::turnBased, 3, "3T"},
        {DurationMode::turnBased, std::nullopt, "?T"},
        {DurationMode::battleBased, 2, "2B"},
        {DurationMode::endOfTurn, 0, "EOT"},
        {DurationMode::untilAction, std::nullopt, "Act"},
        {DurationMode::stacking, 5, "5T"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(makeBuff(c.mode, c.remaining).durationDisplay(), c.display) << toString(c.mode);
    }

    // The stack count appears only above 1, and a permanent record leaves out the duration part
    // altogether.
    auto buff = makeBuff(DurationMode::turnBased, 3);
    EXPECT_EQ(buff.toString(), "BuffDebuff(Rally (3T))");
    buff.stacks = 2;
    EXPECT_EQ(buff.toString(), "BuffDebuff(Rally x2 (3T))");
    EXPECT_EQ(makeBuff(DurationMode::permanent).toString(), "BuffDebuff(Rally)");
}

TEST(BuffDebuffInstanceTest, FogCopyIsIndependent) {
    auto buff = makeBuff(DurationMode::turnBased, 2);
    buff.statModifiers = {{"atk", 1}};
    buff.grantedAbilities = {"flying"};
    buff.combatCondition = CombatCondition{};
    buff.combatCondition->targetType = "building";
    // Set to false so that the copy's true value below can only come from the fog copy itself, not
    // from the source.
    buff.visibleToEnemy = false;
    auto copy = buff.copyForFog();
    // The original is changed after the copy was taken; maps or lists shared between the two would
    // show these new values in the copy.
    buff.stacks = 4;
    buff.remainingDuration = 1;
    buff.statModifiers["atk"] = 9;
    buff.grantedAbilities.push_back("hover");
    EXPECT_EQ(copy.stacks, 1);
    EXPECT_EQ(copy.remainingDuration, 2);
    EXPECT_EQ(copy.statModifiers.at("atk"), 1);
    EXPECT_EQ(copy.grantedAbilities.size(), 1u);
    EXPECT_EQ(copy.combatCondition, buff.combatCondition);
    EXPECT_TRUE(copy.visibleToEnemy);
    EXPECT_EQ(copy.id, buff.id);
}

TEST(BuffDebuffInstanceTest, ToJsonWritesFixedKeysAlwaysAndTheRestWhenSet) {
    auto plain = makeBuff(DurationMode::turnBased);
    // Generated ids differ on every call, so a fixed one is needed to compare the whole text.
    plain.id = "bd_1";
    auto json = plain.toJson();
    EXPECT_EQ(json.dump(), R"({"id":"bd_1","type":"buff","category":"magical","name":"Rally",)"
                           R"("durationMode":"turnBased","stacks":1,"canBeDispelled":true,)"
                           R"("visibleToEnemy":true,"appliedTurn":1,"appliedBattlePhase":1})");

    // Starts from the plain record and sets many optional fields, so the expected list shows where
    // each optional key falls among the fixed ones.
    auto full = plain;
    full.type = BuffDebuffType::debuff;
    full.category = BuffDebuffCategory::poison;
    full.description = "Hurts";
    full.remainingDuration = 2;
    full.maxStacks = 3;
    full.statModifiers = {{"atk", -1}};
    full.removedAbilities = {"flying"};
    full.dotDamage = 2;
    full.dotManifest = "poison";
    full.combatCondition = CombatCondition{};
    full.combatCondition->targetMinHpPercent = 0.5;
    full.tickVfxId = "poison_tick";
    json = full.toJson();
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it) {
        keys.push_back(it.key());
    }
    const std::vector<std::string> expected = {"id",
                                               "type",
                                               "category",
                                               "name",
                                               "description",
                                               "durationMode",
                                               "remainingDuration",
                                               "stacks",
                                               "maxStacks",
                                               "canBeDispelled",
                                               "statModifiers",
                                               "removedAbilities",
                                               "dotDamage",
                                               "dotManifest",
                                               "visibleToEnemy",
                                               "combatCondition",
                                               "appliedTurn",
                                               "appliedBattlePhase",
                                               "tickVfxId"};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(json["type"], "debuff");
    EXPECT_EQ(json["statModifiers"]["atk"], -1);
    // The nested condition uses snake case keys, unlike the camel case of the record around it.
    EXPECT_EQ(json["combatCondition"].dump(), R"({"target_min_hp_percent":0.5})");
}

TEST(CombatConditionTest, ReadsEveryKeyAndWritesOnlyTheSetOnes) {
    auto json = Json::parse(R"({"target_karma":"light","target_type":"building","target_subtype":"golem",
        "target_min_hp_percent":1,"target_max_hp_percent":0.75,"target_has_status":"burning",
        "target_not_status":"Stealthed","other":3})");
    // The whole number 1 is accepted as a percentage and written back as 1.0, and the unknown key
    // is dropped without an error.
    auto condition = CombatCondition::fromJson(json);
    ASSERT_TRUE(condition);
    EXPECT_EQ(condition->targetKarma, "light");
    EXPECT_EQ(condition->targetSubtype, "golem");
    EXPECT_EQ(condition->targetMinHpPercent, 1.0);
    EXPECT_EQ(condition->targetMaxHpPercent, 0.75);
    EXPECT_EQ(condition->toJson().dump(),
              R"({"target_karma":"light","target_type":"building","target_subtype":"golem",)"
              R"("target_min_hp_percent":1.0,"target_max_hp_percent":0.75,"target_has_status":"burning",)"
              R"("target_not_status":"Stealthed"})");

    // A null value counts as absent: it is no error, and the key is not written back.
    auto partial = CombatCondition::fromJson(Json::parse(R"({"target_type":"unit","target_karma":null})"));
    ASSERT_TRUE(partial);
    EXPECT_FALSE(partial->targetKarma);
    EXPECT_EQ(partial->toJson().dump(), R"({"target_type":"unit"})");
}

TEST(CombatConditionTest, WrongKindsAreReportedNotThrown) {
    // Covers a number for a string, a string, an array and a boolean in the wrong places, and a
    // top level that is not an object.
    const char* broken[] = {R"({"target_type":3})", R"({"target_min_hp_percent":"half"})",
                            R"({"target_has_status":["a"]})", R"({"target_max_hp_percent":true})", R"([1,2])"};
    for (const char* text : broken) {
        // Declared inside the loop so that a message from an earlier case cannot satisfy the check
        // for this one.
        std::string error;
        EXPECT_FALSE(CombatCondition::fromJson(Json::parse(text), &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    std::string error;
    CombatCondition::fromJson(Json::parse(R"({"target_type":3})"), &error);
    EXPECT_NE(error.find("target_type"), std::string::npos) << error;
}

TEST(CombatConditionTest, EffectValueMapLookup) {
    // Both spellings are present with different values, which shows that the snake case key wins.
    auto snake = combatConditionOfEffect(
        Json::parse(R"({"combat_condition":{"target_type":"building"},"combatCondition":{"target_type":"unit"}})"));
    ASSERT_TRUE(snake);
    EXPECT_EQ(snake->targetType, "building");

    auto camel = combatConditionOfEffect(Json::parse(R"({"combatCondition":{"target_type":"unit"}})"));
    ASSERT_TRUE(camel);
    EXPECT_EQ(camel->targetType, "unit");

    // Starts as true so that the check passes only if the call itself resets it. An effect without
    // a condition gives the same empty result as a malformed one, and this flag is what tells them
    // apart.
    bool malformed = true;
    EXPECT_FALSE(combatConditionOfEffect(Json::parse(R"({"amount":2})"), &malformed));
    EXPECT_FALSE(malformed);

    // Must exist before the call, since it has to be in place when the warning is logged.
    LogCapture capture;
    EXPECT_FALSE(combatConditionOfEffect(Json::parse(R"({"combat_condition":{"target_type":1}})"), &malformed));
    EXPECT_TRUE(malformed);
    EXPECT_TRUE(capture.contains("[CombatCondition] Ignoring malformed combat condition: target_type"));
}

TEST(CombatConditionTest, ToStringListsTheSetParts) {
    EXPECT_EQ(CombatCondition{}.toString(), "always");
    CombatCondition all;
    all.targetKarma = "dark";
    all.targetType = "building";
    all.targetSubtype = "golem";
    // The two values pin the percent conversion from both sides. In binary floating point 0.29
    // times 100 falls just below 29, so bare truncation would show 28, while 0.755 gives 75.5 and
    // rounding to nearest would show 76 instead of 75.
    all.targetMinHpPercent = 0.29;
    all.targetMaxHpPercent = 0.755;
    all.targetHasStatus = "burning";
    all.targetNotStatus = "flying";
    EXPECT_EQ(all.toString(), "vs dark karma, vs building, vs golem, target HP >= 29%, target HP <= 75%, "
                              "target has burning, target not flying");
}

} // namespace
} // namespace zd
