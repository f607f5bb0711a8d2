/*
 * Tests how AI personalities are read from JSON text, written back and turned into runtime
 * settings. Reader cases start from one minimal text, lay a patch over it in the current or the
 * older format, and pass the result to the personality manager, whose exceptions become comparable
 * text. Writer cases check key order, time stamps and a round trip through the same record type.
 * The remaining tests exercise the records directly: runtime config, timing phases, stances,
 * archetype names and full names. Tests share only constant text, helpers and fixture files, so
 * they do not depend on the order they run in.
 */
#include "game/ai/ai_personality.h"

#include "data/database_helper.h"
#include "game/ai/ai_personality_manager.h"
#include "game/ai/personality_test_support.h"
#include "platform/files.h"
#include "support/hostile_json.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

// The smallest current-format file: an id and the seven required sections, each empty.
const char* const kMinimalCurrent = R"({"id": "t", "version": 2, "strategy": {}, "targeting": {}, "positioning": {},
    "economy": {}, "cardPreferences": {}, "riskTolerance": {}, "timing": {}})";

// The minimal current file with a merge patch laid over it (a null in the patch removes a key).
std::string current(const std::string& patch) {
    auto json = nlohmann::ordered_json::parse(kMinimalCurrent);
    // Merging goes down into nested objects, so a patch of one strategy key leaves the other
    // sections in place. A list or a plain value in the patch replaces what was there, which is
    // how a case puts a list where a section belongs.
    json.merge_patch(nlohmann::ordered_json::parse(patch));
    return json.dump();
}

// The same without a version: the older format.
std::string legacy(const std::string& patch) {
    auto json = nlohmann::ordered_json::parse(kMinimalCurrent);
    // The version goes before the patch is applied, so a patch may still bring one back. The rush
    // case does so with version 1 and checks that an explicit 1 is treated like no version at all.
    json.erase("version");
    json.merge_patch(nlohmann::ordered_json::parse(patch));
    return json.dump();
}

// Turns the throwing reader into a value: nullopt when the text is accepted, otherwise the
// exception's message. The personality itself is dropped, so a caller that wants to look at it
// must read the text again. The same signature lets the shared hostile-text check use this
// function as its reader.
std::optional<std::string> readError(const std::string& text) {
    try {
        (void)AIPersonalityManager::readPersonality(text, "case.json");
        return std::nullopt;
    } catch (const std::exception& error) {
        // The message is copied into a string because the exception object, and the buffer behind
        // what(), end with this handler.
        return std::string(error.what());
    }
}

// One row of the reader table. Whether refusal holds a value decides the path: with one, only the
// error text is compared; without one, the text must be accepted and check then runs on the
// result.
struct ReaderCase {
    std::string name;
    std::string text;
    // Rejected: the start of the error, which names the field. Accepted: nothing.
    std::optional<std::string> refusal;
    // Does nothing by default, so refused rows can leave it out, and so can an accepted row that
    // only needs the text to be read without error, like the one with unknown keys.
    std::function<void(const AIPersonality&)> check = [](const AIPersonality&) {};
};

TEST(AIPersonalityReader, AcceptsOrRejectsByTheDecidingField) {
    // A null inside a patch removes the key and cannot store a null, so rows about a literal null
    // spell out the whole file. That is why timing appears twice: patched with null it is
    // "missing", written out as null it is "expected a map, found null". Integer fields also
    // differ from each other: goalMaxTurns accepts 4.9 and cuts it to 4, while maxFlowToHold
    // refuses even 3.0.
    const std::vector<ReaderCase> cases = {
        {"an empty current file takes every default", kMinimalCurrent, std::nullopt,
         [](const AIPersonality& p) {
             // Comparing with a default-constructed record covers the fields together, but it
             // would still pass if a default changed on both sides. The literal checks after it
             // pin a few defaults to fixed values.
             AIPersonality expected;
             expected.id = "t";
             EXPECT_EQ(p, expected);
             EXPECT_EQ(p.character.name, "Unknown");
             EXPECT_EQ(p.meta.statAccuracy, 0.6);
             EXPECT_EQ(p.timing.turnThresholds, (std::vector<int64_t>{3, 7}));
         }},
        {"a real version", current(R"({"version": 2.0})"), "version: expected an integer, found a real number"},
        {"a text version", current(R"({"version": "2"})"), "version: expected an integer, found text"},
        {"a later version reads as current", current(R"({"version": 3, "character": {"name": "Three"}})"), std::nullopt,
         [](const AIPersonality& p) {
             // The number is kept as read and not lowered to 2. The name coming from the character
             // section shows that the current layout was used.
             EXPECT_EQ(p.version, 3);
             EXPECT_EQ(p.character.name, "Three");
         }},
        {"a null version is the older format", R"({"id": "n", "version": null, "name": "Old", "strategy": {},
            "targeting": {}, "positioning": {}, "economy": {}, "cardPreferences": {}, "riskTolerance": {},
            "timing": {}})",
         std::nullopt,
         [](const AIPersonality& p) {
             // Null counts as no version, so the record reports 1 and takes its name from the
             // top-level "name" key, where the older format keeps it.
             EXPECT_EQ(p.version, 1);
             EXPECT_EQ(p.character.name, "Old");
         }},
        {"a goal length truncates toward zero", current(R"({"strategy": {"goalMaxTurns": 4.9}})"), std::nullopt,
         [](const AIPersonality& p) { EXPECT_EQ(p.strategy.goalMaxTurns, 4); }},
        {"a negative goal length truncates toward zero", current(R"({"strategy": {"goalMaxTurns": -4.9}})"),
         std::nullopt, [](const AIPersonality& p) { EXPECT_EQ(p.strategy.goalMaxTurns, -4); }},
        {"a goal length past 64 bits", current(R"({"strategy": {"goalMaxTurns": 1e30}})"),
         "strategy.goalMaxTurns: number out of range"},
        {"a real Flow reserve", current(R"({"economy": {"maxFlowToHold": 3.0}})"),
         "economy.maxFlowToHold: expected an integer"},
        {"an integer weight reads as a real", current(R"({"strategy": {"aggressionLevel": 1}})"), std::nullopt,
         [](const AIPersonality& p) { EXPECT_EQ(p.strategy.aggressionLevel, 1.0); }},
        {"a null weight takes its default", R"({"id": "t", "version": 2, "strategy": {"preferredStance": null},
            "targeting": {}, "positioning": {}, "economy": {}, "cardPreferences": {}, "riskTolerance": {},
            "timing": {}})",
         std::nullopt, [](const AIPersonality& p) { EXPECT_EQ(p.strategy.preferredStance, "adaptive"); }},
        {"a text weight", current(R"({"strategy": {"aggressionLevel": "high"}})"),
         "strategy.aggressionLevel: expected a number, found text"},
        {"a number for a flag", current(R"({"economy": {"preferCheapUnits": 1}})"),
         "economy.preferCheapUnits: expected a boolean"},
        {"a flag for a text", current(R"({"strategy": {"preferredStance": true}})"),
         "strategy.preferredStance: expected text"},
        {"the older champion key alone", current(R"({"targeting": {"kingPriority": 2}})"), std::nullopt,
         [](const AIPersonality& p) { EXPECT_EQ(p.targeting.championPriority, 2.0); }},
        {"both champion keys", current(R"({"targeting": {"kingPriority": 2, "championPriority": 1.5}})"), std::nullopt,
         [](const AIPersonality& p) { EXPECT_EQ(p.targeting.championPriority, 1.5); }},
        {"the older champion proximity key alone", current(R"({"positioning": {"kingProximityWeight": 0.4}})"),
         std::nullopt, [](const AIPersonality& p) { EXPECT_EQ(p.positioning.championProximityWeight, 0.4); }},
        {"no timing section", current(R"({"timing": null})"), "timing: required section is missing"},
        {"a null timing section", R"({"id": "t", "version": 2, "strategy": {}, "targeting": {}, "positioning": {},
            "economy": {}, "cardPreferences": {}, "riskTolerance": {}, "timing": null})",
         "timing: expected a map, found null"},
        {"a list for a section", current(R"({"strategy": [0.5]})"), "strategy: expected a map, found a list"},
        {"no territory section", kMinimalCurrent, std::nullopt,
         [](const AIPersonality& p) { EXPECT_EQ(p.territory, TerritoryConfig{}); }},
        {"a text territory", current(R"({"territory": "all"})"), "territory: expected a map, found text"},
        {"a threshold list of one", current(R"({"timing": {"turnThresholds": [5]}})"), std::nullopt,
         [](const AIPersonality& p) { EXPECT_EQ(p.timing.turnThresholds, (std::vector<int64_t>{5})); }},
        {"a real threshold", current(R"({"timing": {"turnThresholds": [3, 7.5]}})"),
         "timing.turnThresholds[1]: expected an integer, found a real number"},
        {"a number in a role list", current(R"({"cardPreferences": {"preferredRoles": ["support", 2]}})"),
         "cardPreferences.preferredRoles[1]: expected text"},
        {"no id", current(R"({"id": null})"), "id: required text is missing"},
        {"a number id", current(R"({"id": 36})"), "id: expected text, found an integer"},
        {"a number update time", current(R"({"updatedAt": 20260105})"), "updatedAt: expected text"},
        {"the creation time is kept, the update time is not", current(R"({"createdAt": "a", "updatedAt": "b"})"),
         std::nullopt, [](const AIPersonality& p) { EXPECT_EQ(p.createdAt, "a"); }},
        {"no meta section", kMinimalCurrent, std::nullopt,
         [](const AIPersonality& p) { EXPECT_EQ(p.meta, AIPersonalityMeta{}); }},
        {"a difficulty without accuracy", current(R"({"meta": {"difficulty": 4}})"), std::nullopt,
         [](const AIPersonality& p) { EXPECT_DOUBLE_EQ(p.meta.statAccuracy, 0.8); }},
        {"an empty meta section", current(R"({"meta": {}})"), std::nullopt,
         [](const AIPersonality& p) {
             // With no difficulty given it is 3 and the accuracy 0.6; the row above gives 4 and
             // expects 0.8. Both pairs fit one fifth per difficulty step, 3 / 5 and 4 / 5. The
             // comparison allows for rounding, so the accuracy may be computed rather than stored
             // as a literal.
             EXPECT_EQ(p.meta.difficulty, 3);
             EXPECT_DOUBLE_EQ(p.meta.statAccuracy, 0.6);
         }},
        {"a real difficulty", current(R"({"meta": {"difficulty": 4.0}})"), "meta.difficulty: expected an integer"},
        {"a chapter and an unlock condition", current(R"({"meta": {"storyChapter": 2, "unlockCondition": "win"}})"),
         std::nullopt,
         [](const AIPersonality& p) {
             // Both fields are optional: the writer test further down expects null for them when
             // they are unset.
             EXPECT_EQ(p.meta.storyChapter, 2);
             EXPECT_EQ(p.meta.unlockCondition, "win");
         }},
        {"a real chapter", current(R"({"meta": {"storyChapter": 1.5}})"), "meta.storyChapter: expected an integer"},
        {"a list character", current(R"({"character": []})"), "character: expected a map, found a list"},
        {"a character with a name only", current(R"({"character": {"name": "Ada"}})"), std::nullopt,
         [](const AIPersonality& p) {
             // Only the name differs from a default character, so the whole-record comparison also
             // shows that a partial section leaves its other fields at their defaults instead of
             // failing.
             AICharacter expected;
             expected.name = "Ada";
             EXPECT_EQ(p.character, expected);
             EXPECT_EQ(p.character.title, "");
             EXPECT_EQ(p.character.appearance.primaryColor, "#808080");
         }},
        {"an empty appearance", current(R"({"character": {"appearance": {}}})"), std::nullopt,
         [](const AIPersonality& p) { EXPECT_EQ(p.character.appearance, CharacterAppearance{}); }},
        {"temporary portrait art", current(R"({"character": {"appearance": {"isTemp": true}}})"), std::nullopt,
         [](const AIPersonality& p) { EXPECT_TRUE(p.character.appearance.isTemp); }},
        {"a list appearance", current(R"({"character": {"appearance": ["#FF0000"]}})"),
         "character.appearance: expected a map, found a list"},
        {"a text portrait flag", current(R"({"character": {"appearance": {"isTemp": "yes"}}})"),
         "character.appearance.isTemp: expected a boolean"},
        {"a number name", current(R"({"character": {"name": 7}})"), "character.name: expected text"},
        {"an archetype in other capitals", current(R"({"character": {"archetype": "Stoic_Guardian"}})"), std::nullopt,
         [](const AIPersonality& p) { EXPECT_EQ(p.character.archetype, CharacterArchetype::coolStrategist); }},
        {"a known archetype", current(R"({"character": {"archetype": "chaotic_wildcard"}})"), std::nullopt,
         [](const AIPersonality& p) { EXPECT_EQ(p.character.archetype, CharacterArchetype::chaoticWildcard); }},
        {"a number archetype", current(R"({"character": {"archetype": 3}})"), "character.archetype: expected text"},
        {"keys nobody reads are ignored", current(R"({"notes": [1, 2], "strategy": {"mood": "calm"}})"), std::nullopt},

        {"no version is the older format even with a character and meta",
         legacy(R"({"id": "old", "name": "Old Guard", "description": "From before.",
             "character": {"name": "Ignored"}, "meta": {"difficulty": 5}, "createdAt": "x"})"),
         std::nullopt,
         [](const AIPersonality& p) {
             // The older format never looks at the character and meta sections, even when they are
             // present: the name given there is ignored, difficulty 5 does not replace the default
             // 3, and the creation time is dropped. Name and short bio come from the top-level
             // "name" and "description".
             EXPECT_EQ(p.version, 1);
             EXPECT_EQ(p.character.name, "Old Guard");
             EXPECT_EQ(p.character.title, "");
             EXPECT_EQ(p.character.lore.shortBio, "From before.");
             // The id "old" has no archetype of its own, so the default applies. The ids
             // castle_siege, aggressive_rush and king_hunter, tested below, each lead to a
             // different one.
             EXPECT_EQ(p.character.archetype, CharacterArchetype::coolStrategist);
             EXPECT_EQ(p.meta.difficulty, 3);
             EXPECT_TRUE(p.meta.tags.empty());
             EXPECT_EQ(p.createdAt, std::nullopt);
         }},
        {"an older siege file", legacy(R"({"id": "castle_siege"})"), std::nullopt,
         [](const AIPersonality& p) {
             // The file holds nothing but its id and empty sections, so difficulty, tags and
             // archetype can only have been chosen from the id.
             EXPECT_EQ(p.meta.difficulty, 4);
             // Accuracy is not derived from difficulty here. A current file with difficulty 4 and
             // no accuracy gets 0.8, but an older one stays at 0.6.
             EXPECT_EQ(p.meta.statAccuracy, 0.6);
             EXPECT_EQ(p.meta.tags, (std::vector<std::string>{"siege", "late_game", "patient"}));
             EXPECT_EQ(p.character.archetype, CharacterArchetype::patientSiegeMaster);
             // Without a top-level name the id stands in for it.
             EXPECT_EQ(p.character.name, "castle_siege");
         }},
        {"an older rush file", legacy(R"({"id": "aggressive_rush", "version": 1})"), std::nullopt,
         [](const AIPersonality& p) {
             // An explicit version 1 takes the same path as a missing version, including the
             // lookup by id.
             EXPECT_EQ(p.meta.difficulty, 2);
             EXPECT_EQ(p.character.archetype, CharacterArchetype::hotBloodedAttacker);
         }},
        {"an older file keeps its sections", legacy(R"({"id": "o", "targeting": {"kingPriority": 1.7},
             "economy": {"preferCheapUnits": true}})"),
         std::nullopt,
         [](const AIPersonality& p) {
             // The sections go through the same key handling in both formats, so the older
             // champion key still fills championPriority here.
             EXPECT_EQ(p.targeting.championPriority, 1.7);
             EXPECT_TRUE(p.economy.preferCheapUnits);
         }},
        {"an older file without timing", legacy(R"({"timing": null})"), "timing: required section is missing"},
        {"an older file with a number name", legacy(R"({"name": 5})"), "name: expected text"},
        {"an older file without an id", legacy(R"({"id": null})"), "id: required text is missing"},
    };
    for (const auto& c : cases) {
        // Adds the row's name to any failure inside this pass, since all rows share the same few
        // assertions.
        SCOPED_TRACE(c.name);
        const auto error = readError(c.text);
        if (c.refusal) {
            // Must stop the test and not merely record a failure, because the next line
            // dereferences the optional. Stopping also means that later rows are not run.
            ASSERT_TRUE(error) << "accepted";
            // Searching backwards from position 0 can only match at the very start, so the result
            // is 0 exactly when the error begins with the expected text. Rows may therefore leave
            // out the tail, as "expected an integer" does before "found a real number".
            EXPECT_EQ(error->rfind(*c.refusal, 0), 0u) << *error;
            continue;
        }
        // Checked before the second read because that one is outside any try block: an exception
        // there would end the test without reaching the rows that follow.
        ASSERT_EQ(error, std::nullopt);
        c.check(AIPersonalityManager::readPersonality(c.text, "case.json"));
    }
}

TEST(AIPersonalityReader, BrokenFilesAndHostileTextsAreRefused) {
    // The shared hostile texts are built around the minimal file, together with the message for
    // JSON whose top level is not an object. The files from the fail folder are then added to the
    // same list, so both kinds get the same check.
    auto cases = test::commonHostileCases(kMinimalCurrent, "the personality is not a JSON object");
    const QDir fails(QString::fromStdString(test::fixturePath("ai_personality/fail")));
    // Sorted by name so that the cases run in the same order on each machine, whatever order the
    // file system returns.
    const auto names = fails.entryList({"*.json"}, QDir::Files, QDir::Name);
    // A missing or misplaced folder also gives an empty list. Without this check the loop would
    // add nothing and the test would pass without having read a single file.
    ASSERT_FALSE(names.isEmpty());
    for (const auto& name : names) {
        const auto text = readWholeFile(fails.filePath(name).toStdString());
        ASSERT_TRUE(text) << name.toStdString();
        cases.push_back({name.toStdString(), *text, ""});
    }
    test::expectHostileCases(cases, readError);
}

// Every key of a written personality in order, nested keys as "section.key".
std::vector<std::string> keyPaths(const nlohmann::ordered_json& json, const std::string& prefix = "") {
    std::vector<std::string> paths;
    for (const auto& [key, value] : json.items()) {
        paths.push_back(prefix + key);
        // The prefix is empty only at the top level, so the walk goes down exactly one step:
        // "meta.tags" is listed, but keys inside a deeper object are not. The character section is
        // listed by name alone, and its key order is checked in the round-trip test instead.
        if (value.is_object() && prefix.empty() && key != "character") {
            // The temporary list lives until the loop ends, so its strings can be moved out of it.
            for (auto& nested : keyPaths(value, key + ".")) {
                paths.push_back(std::move(nested));
            }
        }
    }
    return paths;
}

TEST(AIPersonalityWriter, DefaultPersonalityIsWrittenInTheCurrentFormat) {
    // The writer reads the clock itself here, so the stamp cannot be known in advance. Times taken
    // just before and just after the write give bounds that it must lie between.
    const std::string before = currentLocalIsoTime();
    const auto json = AIPersonality::defaultPersonality().toJson();
    const std::string after = currentLocalIsoTime();

    EXPECT_EQ(json["version"], 2);
    ASSERT_TRUE(json["createdAt"].is_string());
    EXPECT_EQ(json["createdAt"], json["updatedAt"]) << "a record without a creation time is stamped now";
    const auto stamp = json["updatedAt"].get<std::string>();
    // These compare text, not times. That works because ISO stamps of the same form put the
    // largest unit first and pad with zeros, so alphabetical order is also time order.
    EXPECT_LE(before, stamp);
    EXPECT_LE(stamp, after);
    // The stamp is local time without a zone mark, the same form currentLocalIsoTime gives. A
    // suffix would break the text comparison with the bounds above.
    EXPECT_EQ(stamp.find('Z'), std::string::npos);
    EXPECT_EQ(stamp.find('+'), std::string::npos);
    // The writer emits the champion weights under the older key as well. The reader prefers the
    // champion key when both are present, so the two must hold the same value for either kind of
    // reader to agree.
    EXPECT_EQ(json["targeting"]["kingPriority"], json["targeting"]["championPriority"]);
    EXPECT_EQ(json["positioning"]["kingProximityWeight"], json["positioning"]["championProximityWeight"]);
    // Unset optional values are written as null and not left out, which keeps the list of keys the
    // same for each record.
    EXPECT_TRUE(json["meta"]["unlockCondition"].is_null());
    EXPECT_TRUE(json["meta"]["storyChapter"].is_null());
    // The kind of number matters as well as its value: a weight must stay a real in the JSON and a
    // turn count an integer, because the reader refuses reals for several of its integer fields.
    EXPECT_TRUE(json["strategy"]["aggressionLevel"].is_number_float());
    EXPECT_TRUE(json["strategy"]["goalMaxTurns"].is_number_integer());

    // Both the names and their order are compared, so a key added to, removed from or moved in the
    // writer needs the same change here. Keys nested in character are absent because keyPaths does
    // not enter that section.
    const std::vector<std::string> expected = {"id",
                                               "version",
                                               "author",
                                               "enabled",
                                               "createdAt",
                                               "updatedAt",
                                               "character",
                                               "meta",
                                               "meta.difficulty",
                                               "meta.recommendedFor",
                                               "meta.counters",
                                               "meta.counteredBy",
                                               "meta.tags",
                                               "meta.unlockCondition",
                                               "meta.isUnlocked",
                                               "meta.storyChapter",
                                               "meta.statAccuracy",
                                               "strategy",
                                               "strategy.aggressionLevel",
                                               "strategy.retreatHealthThreshold",
                                               "strategy.structureHealthThreshold",
                                               "strategy.preferredStance",
                                               "strategy.adaptiveStance",
                                               "strategy.championProtection",
                                               "strategy.threatMapAwareness",
                                               "strategy.stealthPlanningWeight",
                                               "strategy.goalPersistence",
                                               "strategy.goalMaxTurns",
                                               "targeting",
                                               "targeting.championPriority",
                                               "targeting.kingPriority",
                                               "targeting.castlePriority",
                                               "targeting.unitPriority",
                                               "targeting.lowHpBonus",
                                               "targeting.highThreatBonus",
                                               "targeting.killSecureBonus",
                                               "positioning",
                                               "positioning.forwardBias",
                                               "positioning.flankingBonus",
                                               "positioning.clusterPenalty",
                                               "positioning.championProximityWeight",
                                               "positioning.kingProximityWeight",
                                               "positioning.safetyWeight",
                                               "positioning.stealthPositionBonus",
                                               "economy",
                                               "economy.flowEfficiencyTarget",
                                               "economy.saveForBigUnits",
                                               "economy.maxFlowToHold",
                                               "economy.preferCheapUnits",
                                               "cardPreferences",
                                               "cardPreferences.unitPriority",
                                               "cardPreferences.spellPriority",
                                               "cardPreferences.trapPriority",
                                               "cardPreferences.preferredRoles",
                                               "cardPreferences.avoidedRoles",
                                               "riskTolerance",
                                               "riskTolerance.suicideAttackThreshold",
                                               "riskTolerance.tradeWillingness",
                                               "riskTolerance.counterAttackTolerance",
                                               "timing",
                                               "timing.earlyGameAggression",
                                               "timing.midGameAggression",
                                               "timing.lateGameAggression",
                                               "timing.turnThresholds",
                                               "territory",
                                               "territory.territoryWeight",
                                               "territory.visionWeight",
                                               "territory.antiTurtleWeight",
                                               "territory.centerControlWeight",
                                               "territory.earlyDeploymentUrgency",
                                               "territory.minDeploymentRatio",
                                               "territory.stealthAwareness",
                                               "territory.invisibilityAwareness"};
    EXPECT_EQ(keyPaths(json), expected);

    // Read back, it is the same record but for the creation time it now carries.
    auto readBack = AIPersonality::fromJson(json);
    EXPECT_EQ(readBack.createdAt, stamp);
    // The default record has no creation time, but the written one was stamped. Clearing it
    // removes that single expected difference before the whole records are compared. The update
    // time needs no such step, since the reader does not keep it.
    readBack.createdAt.reset();
    EXPECT_EQ(readBack, AIPersonality::defaultPersonality());
}

TEST(AIPersonalityWriter, EveryValueReadsBackTheSame) {
    const auto full = test::personalityFixture("full_personality.json");
    // Passing the time in replaces the clock, so the result can be compared exactly. It becomes
    // the update time, while the creation time already in the record wins over it.
    const auto json = full.toJson("2026-09-09T09:09:09.009");
    EXPECT_EQ(json["createdAt"], "2026-02-03T04:05:06.007") << "a creation time is kept";
    EXPECT_EQ(json["updatedAt"], "2026-09-09T09:09:09.009");
    EXPECT_EQ(AIPersonality::fromJson(json), full);

    // The fixture is written as the writer writes, so only the update time differs.
    auto file =
        nlohmann::ordered_json::parse(*readWholeFile(test::fixturePath("ai_personality/full_personality.json")));
    // Only this key is replaced. Any other difference between fixture and writer output is a real
    // change of the format.
    file["updatedAt"] = "2026-09-09T09:09:09.009";
    EXPECT_EQ(json, file);
    // Comparing the dumped text also fixes the key order inside character, which the key list of
    // the default personality leaves out.
    EXPECT_EQ(json["character"].dump(), file["character"].dump()) << "character keys in writing order";

    // A record of the older format is written as current.
    auto old = AIPersonalityManager::readPersonality(legacy(R"({"id": "king_hunter"})"), "old.json");
    const auto rewritten = AIPersonality::fromJson(old.toJson("2026-01-01T00:00:00.000"));
    // The record was read as version 1, but the writer puts out its own format's version, so the
    // rewritten file is no longer taken for an older one.
    EXPECT_EQ(rewritten.version, 2);
    // Older files carry no creation time into the record, so the time passed to the writer serves
    // as both creation and update time.
    EXPECT_EQ(rewritten.createdAt, "2026-01-01T00:00:00.000");
    EXPECT_EQ(rewritten.character, old.character);
    EXPECT_EQ(rewritten.meta, old.meta);
    EXPECT_EQ(rewritten.character.archetype, CharacterArchetype::coldAssassin);
}

TEST(AIPersonality, DefaultPersonalityAndItsRuntimeSettings) {
    const auto p = AIPersonality::defaultPersonality();
    EXPECT_EQ(p.id, "default");
    EXPECT_EQ(p.version, 2);
    EXPECT_EQ(p.author, "system");
    EXPECT_TRUE(p.enabled);
    EXPECT_EQ(p.createdAt, std::nullopt);
    // The full name joins name and title with a comma, and toString puts the id in front of that
    // result.
    EXPECT_EQ(p.character.fullName(), "Default, The Balanced");
    EXPECT_EQ(p.character.lore.shortBio, "Fallback balanced personality");
    EXPECT_EQ(p.toString(), "AIPersonality(default: Default, The Balanced)");
    EXPECT_EQ(p.meta, AIPersonalityMeta{});

    const AIConfig config = p.toAIConfig();
    EXPECT_EQ(config.mode, AIMode::basic);
    EXPECT_EQ(config.stepDelayMs, 500);
    EXPECT_EQ(config.shortDelayMs, 300);
    EXPECT_TRUE(config.holdReactiveSpells);
    EXPECT_EQ(config.maxUnitsPerTurn, 2);

    const auto full = test::personalityFixture("full_personality.json");
    const AIConfig fullConfig = full.toAIConfig();
    // The fixture uses a different value for each setting, so two fields swapped in toAIConfig
    // would show up here.
    EXPECT_EQ(fullConfig.aggression, 0.11);
    EXPECT_EQ(fullConfig.retreatHealthThreshold, 0.12);
    EXPECT_EQ(fullConfig.structureHealthThreshold, 0.13);

    // A copy with one flag changed isolates its effect: preferring cheap units raises the limit
    // per turn from 2 to 3.
    auto cheap = p;
    cheap.economy.preferCheapUnits = true;
    EXPECT_EQ(cheap.toAIConfig().maxUnitsPerTurn, 3);
}

TEST(AIPersonality, TimingPhasesAndStances) {
    struct TurnCase {
        std::vector<int64_t> thresholds;
        int64_t turn;
        AITimingPhase phase;
    };
    // Thresholds are the last turn of their phase: with {3, 7}, turn 3 is still early, 4 to 7 are
    // mid and 8 is late. Fewer than two thresholds give mid for each turn tried, even turn 40.
    // Values past the second are ignored: with {2, 4, 1}, turn 5 is late because it exceeds 4.
    const std::vector<TurnCase> turns = {
        {{3, 7}, 1, AITimingPhase::early},   {{3, 7}, 3, AITimingPhase::early},    {{3, 7}, 4, AITimingPhase::mid},
        {{3, 7}, 7, AITimingPhase::mid},     {{3, 7}, 8, AITimingPhase::late},     {{5}, 1, AITimingPhase::mid},
        {{5}, 5, AITimingPhase::mid},        {{5}, 40, AITimingPhase::mid},        {{}, 1, AITimingPhase::mid},
        {{2, 4, 1}, 5, AITimingPhase::late}, {{2, 4, 1}, 2, AITimingPhase::early},
    };
    // One object serves all rows and only its thresholds are replaced, so the three aggression
    // factors stay at their defaults of 0.9, 1.0 and 1.1.
    TimingConfig timing;
    for (const auto& c : turns) {
        SCOPED_TRACE("turn " + std::to_string(c.turn) + " of " + std::to_string(c.thresholds.size()) + " thresholds");
        timing.turnThresholds = c.thresholds;
        EXPECT_EQ(timing.getPhaseForTurn(c.turn), c.phase);
        const double expected = c.phase == AITimingPhase::early ? 0.9 : c.phase == AITimingPhase::late ? 1.1 : 1.0;
        EXPECT_EQ(timing.getAggressionForTurn(c.turn), expected);
    }
    EXPECT_EQ(toString(AITimingPhase::mid), "mid");

    // Letter case is ignored but spaces are not: "AGGRESSIVE" matches, while "defensive " with its
    // trailing space does not and falls back to advancing. The words "balanced" and "adaptive"
    // also give advancing.
    const std::vector<std::pair<std::string, StrategicStance>> stances = {
        {"Defensive", StrategicStance::defensive}, {"AGGRESSIVE", StrategicStance::aggressive},
        {"balanced", StrategicStance::advancing},  {"adaptive", StrategicStance::advancing},
        {"", StrategicStance::advancing},          {"defensive ", StrategicStance::advancing},
    };
    StrategyConfig strategy;
    for (const auto& [text, stance] : stances) {
        strategy.preferredStance = text;
        // Quotes around the text make a trailing space visible in a failure message.
        EXPECT_EQ(strategy.preferredStanceEnum(), stance) << '"' << text << '"';
    }
}

TEST(AICharacter, ArchetypesAndNames) {
    for (const auto archetype : {CharacterArchetype::hotBloodedAttacker, CharacterArchetype::coolStrategist,
                                 CharacterArchetype::patientSiegeMaster, CharacterArchetype::stoicGuardian,
                                 CharacterArchetype::coldAssassin, CharacterArchetype::cunningTrickster,
                                 CharacterArchetype::nobleCommander, CharacterArchetype::chaoticWildcard}) {
        const std::string json(CharacterArchetypeJson::toJson(archetype));
        // Reading falls back to coolStrategist for unknown text, so a misspelt JSON name shows up
        // here as the wrong archetype, not as an error.
        EXPECT_EQ(CharacterArchetypeJson::fromJson(json), archetype) << json;
    }
    // Two spellings exist for each archetype: the JSON one with underscores, used in files, and
    // the one that matches the enumerator.
    EXPECT_EQ(CharacterArchetypeJson::toJson(CharacterArchetype::patientSiegeMaster), "patient_siege_master");
    EXPECT_EQ(CharacterArchetypeJson::name(CharacterArchetype::patientSiegeMaster), "patientSiegeMaster");
    // Unlike stances, archetypes are matched with their exact letter case. This result is the
    // fallback, which happens to be the same archetype; the reader case with "Stoic_Guardian"
    // shows the difference, since it also ends up as coolStrategist.
    EXPECT_EQ(CharacterArchetypeJson::fromJson("Cool_Strategist"), CharacterArchetype::coolStrategist);
    EXPECT_EQ(CharacterArchetypeJson::fromJson(std::nullopt), CharacterArchetype::coolStrategist);

    AICharacter character;
    character.name = "Wren";
    // Without a title the name stands alone, with no comma after it.
    EXPECT_EQ(character.fullName(), "Wren");
    character.title = "Tester";
    EXPECT_EQ(character.fullName(), "Wren, Tester");
    // A null section gives the default character instead of an error, whereas the reader cases
    // above refuse a list in the same place.
    EXPECT_EQ(AICharacter::fromJson(nlohmann::ordered_json(nullptr)), AICharacter{});
}

} // namespace
} // namespace zd
