/*
 * Checks that a named behaviour preset overwrites a fixed set of personality values and leaves the
 * rest alone. The expected result is built separately: flatten turns a personality into a flat
 * map, withChanges lays one of the tables over it, and the outcome is compared with the flattened
 * result of applyAiBehaviorOverride. A table therefore has to list in full what its preset
 * changes. Two shorter tests cover the mapping from opponent names to personality ids and the
 * matching of role names.
 */
#include "game/ai/ai_behavior_override.h"

#include "game/ai/ai_personality_manager.h"
#include "game/ai/personality_test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

using Json = nlohmann::ordered_json;
using Values = std::map<std::string, Json>;

// A personality's written values as "section.key" (or the top-level key) to value. The older
// twin keys only mirror their current ones and are left out.
Values flatten(const AIPersonality& personality) {
    Values values;
    // The same fixed time is passed on each call, so two personalities cannot differ merely by
    // when they were written.
    const auto written = personality.toJson("2026-01-01T00:00:00.000");
    for (const auto& [key, value] : written.items()) {
        // Sections are opened one level deep, while plain values and lists keep their top-level
        // key. The character block is an object too, but it is compared whole under its one key.
        if (!value.is_object() || key == "character") {
            values[key] = value;
            continue;
        }
        for (const auto& [inner, innerValue] : value.items()) {
            if (inner != "kingPriority" && inner != "kingProximityWeight") {
                values[key + "." + inner] = innerValue;
            }
        }
    }
    return values;
}

// Works on its own copy, so the caller's map stays as it was. A key that the personality does not
// write is reported, which catches a misspelt table entry that would otherwise look like a new
// value.
Values withChanges(Values values, const Values& changes) {
    for (const auto& [key, value] : changes) {
        EXPECT_TRUE(values.count(key)) << "no such value " << key;
        values[key] = value;
    }
    return values;
}

// The only table here that touches the economy section. The numbers are final values, not offsets
// or factors: the same table is expected over the fixture and over the defaults.
const Values kRecklessRush = {
    {"strategy.aggressionLevel", 0.95},
    {"strategy.championProtection", 0.15},
    {"strategy.retreatHealthThreshold", 0.1},
    {"strategy.threatMapAwareness", 0.15},
    {"strategy.structureHealthThreshold", 0.25},
    {"strategy.preferredStance", "aggressive"},
    {"strategy.adaptiveStance", false},
    {"strategy.goalPersistence", 0.2},
    {"targeting.championPriority", 1.8},
    {"targeting.castlePriority", 1.4},
    {"targeting.killSecureBonus", 1.5},
    {"positioning.championProximityWeight", 2.2},
    {"positioning.forwardBias", 1.6},
    {"positioning.safetyWeight", 0.3},
    {"positioning.flankingBonus", 0.4},
    {"riskTolerance.counterAttackTolerance", 0.9},
    {"riskTolerance.suicideAttackThreshold", 0.7},
    {"riskTolerance.tradeWillingness", 1.5},
    {"timing.earlyGameAggression", 1.5},
    {"timing.midGameAggression", 1.3},
    {"timing.lateGameAggression", 1.2},
    {"territory.earlyDeploymentUrgency", 1.8},
    {"territory.antiTurtleWeight", 1.8},
    {"territory.minDeploymentRatio", 0.5},
    {"economy.flowEfficiencyTarget", 0.95},
    {"economy.saveForBigUnits", false},
    {"economy.maxFlowToHold", 1},
    {"economy.preferCheapUnits", true},
};

// Milder than the rush in the values they share, for example 0.8 against 0.95 for aggressionLevel.
// adaptiveStance and lateGameAggression are not listed, so the base must keep its own.
const Values kAggressive = {
    {"strategy.aggressionLevel", 0.8},
    {"strategy.championProtection", 0.4},
    {"strategy.retreatHealthThreshold", 0.2},
    {"strategy.threatMapAwareness", 0.4},
    {"strategy.preferredStance", "aggressive"},
    {"targeting.championPriority", 1.4},
    {"targeting.castlePriority", 1.2},
    {"positioning.championProximityWeight", 1.7},
    {"positioning.forwardBias", 1.35},
    {"positioning.safetyWeight", 0.6},
    {"riskTolerance.counterAttackTolerance", 0.65},
    {"riskTolerance.suicideAttackThreshold", 0.45},
    {"riskTolerance.tradeWillingness", 1.2},
    {"timing.earlyGameAggression", 1.25},
    {"timing.midGameAggression", 1.15},
    {"territory.earlyDeploymentUrgency", 1.4},
    {"territory.antiTurtleWeight", 1.4},
};

const Values kDefensiveTurtle = {
    {"strategy.aggressionLevel", 0.2},
    {"strategy.championProtection", 0.85},
    {"strategy.retreatHealthThreshold", 0.45},
    {"strategy.threatMapAwareness", 0.8},
    {"strategy.structureHealthThreshold", 0.65},
    {"strategy.preferredStance", "defensive"},
    {"strategy.adaptiveStance", false},
    {"targeting.championPriority", 0.8},
    {"targeting.castlePriority", 0.7},
    {"targeting.unitPriority", 1.2},
    {"positioning.championProximityWeight", 0.7},
    {"positioning.forwardBias", 0.5},
    {"positioning.safetyWeight", 1.7},
    {"positioning.clusterPenalty", 0.3},
    {"riskTolerance.counterAttackTolerance", 0.3},
    {"riskTolerance.suicideAttackThreshold", 0.15},
    {"riskTolerance.tradeWillingness", 0.7},
    {"timing.earlyGameAggression", 0.6},
    {"timing.midGameAggression", 0.9},
    {"timing.lateGameAggression", 1.1},
    {"territory.earlyDeploymentUrgency", 0.6},
    {"territory.antiTurtleWeight", 0.4},
    {"territory.minDeploymentRatio", 0.15},
    {"territory.territoryWeight", 1.3},
};

// Lists no stance at all, so preferredStance and adaptiveStance must come through from whichever
// personality lies underneath.
const Values kCautious = {
    {"strategy.aggressionLevel", 0.4},
    {"strategy.championProtection", 0.7},
    {"strategy.retreatHealthThreshold", 0.4},
    {"strategy.threatMapAwareness", 0.75},
    {"strategy.goalPersistence", 0.7},
    {"targeting.lowHpBonus", 1.4},
    {"targeting.highThreatBonus", 1.4},
    {"targeting.killSecureBonus", 1.4},
    {"positioning.championProximityWeight", 1.0},
    {"positioning.forwardBias", 0.8},
    {"positioning.safetyWeight", 1.4},
    {"riskTolerance.counterAttackTolerance", 0.35},
    {"riskTolerance.suicideAttackThreshold", 0.2},
    {"riskTolerance.tradeWillingness", 0.8},
    {"timing.earlyGameAggression", 0.8},
    {"territory.earlyDeploymentUrgency", 0.85},
};

TEST(AIBehaviorOverride, PresetsRewriteTheirValuesAndKeepEverythingElse) {
    // Every value of the base differs from the defaults and from the presets, so a value the
    // preset must keep cannot pass by accident.
    const auto base = std::make_shared<const AIPersonality>(test::personalityFixture("full_personality.json"));
    // A preset applied to a null personality is expected to start from these defaults.
    const auto fallback = AIPersonality::defaultPersonality();
    // The last two members are references, so base, fallback and the tables must outlive the list
    // of cases.
    struct Case {
        std::string name;
        AIPersonalityPtr personality;
        std::optional<std::string_view> preset;
        const AIPersonality& expectedBase;
        const Values& changes;
    };
    const std::vector<Case> cases = {
        {"reckless rush", base, "reckless_rush", *base, kRecklessRush},
        {"aggressive", base, "aggressive", *base, kAggressive},
        {"defensive turtle", base, "defensive_turtle", *base, kDefensiveTurtle},
        {"cautious", base, "cautious", *base, kCautious},
        {"cautious without a personality", nullptr, "cautious", fallback, kCautious},
        {"reckless rush without a personality", nullptr, "reckless_rush", fallback, kRecklessRush},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = applyAiBehaviorOverride(c.personality, c.preset);
        ASSERT_TRUE(result);
        // Comparing whole maps catches both a listed value that was not written and an unlisted
        // one that was. With the aggressive preset, timing.midGameAggression must become 1.15
        // while timing.lateGameAggression must still be the base's own.
        EXPECT_EQ(flatten(*result), withChanges(flatten(c.expectedBase), c.changes));
        EXPECT_EQ(result->character, c.expectedBase.character);
        EXPECT_EQ(result->cardPreferences, c.expectedBase.cardPreferences);
    }
    // The comparison uses a fresh read of the fixture. The cases above take their expected values
    // from the shared base, so a write to it would have shifted both sides alike and passed
    // unnoticed.
    EXPECT_EQ(*base, test::personalityFixture("full_personality.json")) << "the base itself is never changed";

    // These checks read typed fields instead of the written JSON. The turn thresholds are in the
    // same section as the changed midGameAggression but are not in the table, so they must still
    // be the fixture's 4 and 9.
    const auto turtle = applyAiBehaviorOverride(base, "defensive_turtle");
    EXPECT_EQ(turtle->timing.midGameAggression, 0.9);
    EXPECT_EQ(turtle->timing.turnThresholds, (std::vector<int64_t>{4, 9}));
    EXPECT_EQ(turtle->strategy.preferredStanceEnum(), StrategicStance::defensive);
    EXPECT_EQ(applyAiBehaviorOverride(base, "reckless_rush")->toAIConfig().maxUnitsPerTurn, 3);
}

TEST(AIBehaviorOverride, OtherNamesLeaveThePersonalityAsItWas) {
    const auto base = std::make_shared<const AIPersonality>(test::personalityFixture("full_personality.json"));
    // Preset names match only as written: different case, a part of a name, a space for the
    // underscore and a leading space all count as no override, just like an absent or empty name.
    const std::vector<std::optional<std::string_view>> names = {std::nullopt, "",       "none",          "Cautious",
                                                                "AGGRESSIVE", "turtle", "reckless rush", " cautious"};
    for (const auto& name : names) {
        // The quotes make an empty name and a leading space visible in a failure message.
        SCOPED_TRACE(name ? "\"" + std::string(*name) + "\"" : std::string("no override"));
        // This compares pointers, so the very same object must come back, not an equal copy. A
        // null personality stays null here, whereas a known preset would replace it with the
        // defaults.
        EXPECT_EQ(applyAiBehaviorOverride(base, name), base);
        EXPECT_EQ(applyAiBehaviorOverride(nullptr, name), nullptr);
    }
}

TEST(AIPersonalityManager, MapsOpponentNamesToPersonalityIds) {
    // Case is ignored and the leading "the_" may be left out. Names that are not recognised fall
    // back to the fool, among them "the magician" with a space and "arcana_eris", which is an id
    // and not an opponent name.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"the_fool", "arcana_00_the_fool"},
        {"Fool", "arcana_00_the_fool"},
        {"MAGICIAN", "arcana_01_the_magician"},
        {"the_magician", "arcana_01_the_magician"},
        {"The_High_Priestess", "arcana_02_the_high_priestess"},
        {"high_priestess", "arcana_02_the_high_priestess"},
        {"empress", "arcana_03_the_empress"},
        {"the_emperor", "arcana_04_the_emperor"},
        {"ERIS", "arcana_eris"},
        {"eris", "arcana_eris"},
        {"the magician", "arcana_00_the_fool"},
        {"arcana_eris", "arcana_00_the_fool"},
        {"hermit", "arcana_00_the_fool"},
        {"", "arcana_00_the_fool"},
    };
    for (const auto& [name, id] : names) {
        EXPECT_EQ(AIPersonalityManager::mapOpponentToPersonalityId(name), id) << '"' << name << '"';
    }
}

TEST(CardPreferencesConfig, RolesMatchTheRoleNamesExactly) {
    CardPreferencesConfig preferences;
    // "Finisher" differs from the role's name only in its capital letter, which is enough for it
    // not to match. The two lists are separate: a role found in one says nothing about the other.
    preferences.preferredRoles = {"support", "Finisher"};
    preferences.avoidedRoles = {"defender"};
    EXPECT_TRUE(preferences.isPreferredRole(AIRole::support));
    EXPECT_FALSE(preferences.isPreferredRole(AIRole::finisher)) << "names are compared as written";
    EXPECT_FALSE(preferences.isPreferredRole(AIRole::defender));
    EXPECT_TRUE(preferences.isAvoidedRole(AIRole::defender));
    EXPECT_FALSE(preferences.isAvoidedRole(AIRole::support));
}

} // namespace
} // namespace zd
