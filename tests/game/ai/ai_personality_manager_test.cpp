/*
 * Tests how the personality files are loaded, stored and reported, and then what the shipped files
 * contain. The manager is a single shared instance, so the fixture resets it around each test; a
 * test puts its files in place, starts capturing the log, runs loadAll and compares both the store
 * and the lines. Altered, missing and duplicate files live in a temporary asset root that is
 * filled from the shipped texts. The last two tests bypass the store and read the shipped texts
 * directly, to check that they survive a round trip, refer to known names and differ enough from
 * one another.
 */
#include "game/ai/ai_personality_manager.h"

#include "data/database_test_support.h"
#include "game/ai/personality_test_support.h"
#include "platform/asset_bundle.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::runTask;

class AIPersonalityManagerTest : public ::testing::Test {
protected:
    // A manager that has loaded once does not read files again, so without this reset a test would
    // see the store of whichever test ran before it.
    void SetUp() override { AIPersonalityManager::resetForTesting(); }
    // Keeps personalities from a temporary asset root out of tests that run later in the same
    // process.
    void TearDown() override { AIPersonalityManager::resetForTesting(); }

    static AIPersonalityManager& manager() { return AIPersonalityManager::instance(); }

    // The text of a shipped personality file (also while a temporary asset root is in place).
    static std::string shippedText(const std::string& id) {
        const auto text = AssetBundle(executableFolder()).loadString(AIPersonalityManager::assetPathFor(id));
        // An ASSERT cannot be used in a function that returns a value, so a missing file is
        // recorded here and the caller goes on with an empty text.
        EXPECT_TRUE(text) << id;
        return text.value_or("");
    }
};

// The lines of one complete load, for the personalities stored in this order.
std::vector<std::string> summaryLines(const std::vector<AIPersonalityPtr>& stored) {
    // The number covers the whole store, disabled personalities included, so it can be higher than
    // the size of enabled().
    std::vector<std::string> lines{"[AIPersonalityManager] Loaded " + std::to_string(stored.size()) +
                                   " personalities:"};
    for (const auto& p : stored) {
        lines.push_back("[AIPersonalityManager]   - " + p->id + ": " + p->character.name + " (" +
                        (p->enabled ? "enabled" : "disabled") + ")");
    }
    return lines;
}

TEST_F(AIPersonalityManagerTest, ShippedPersonalitiesLoadWithoutAReport) {
    LogCapture log;
    runTask(manager().loadAll());

    const auto& ids = AIPersonalityManager::personalityIds();
    ASSERT_EQ(manager().all().size(), ids.size());
    // The list is compared with the complete log, so it also fixes the order: two opening lines,
    // one line per file, then the summary. The count of 24 is written out and has to be changed
    // along with the roster.
    std::vector<std::string> expected{"[AIPersonalityManager] Loading AI personalities...",
                                      "[AIPersonalityManager] Found 24 personality files"};
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const auto& p = manager().all()[i];
        // The store follows the order of the id list, which the positions used in later tests rely
        // on.
        EXPECT_EQ(p->id, ids[i]);
        expected.push_back("[AIPersonalityManager] Loaded: " + p->id + " (" + p->character.name + ")");
    }
    for (auto& line : summaryLines(manager().all())) {
        expected.push_back(std::move(line));
    }
    EXPECT_EQ(log.lines(), expected);
    EXPECT_EQ(manager().enabled().size(), ids.size());
    EXPECT_EQ(ids.front(), "arcana_00_the_fool");
    EXPECT_EQ(ids.back(), "balanced_standard");
    ASSERT_TRUE(manager().getPersonality("balanced_standard"));
    // The opponent name is given in capitals and still leads to the lower-case id.
    EXPECT_EQ(manager().getPersonality(AIPersonalityManager::mapOpponentToPersonalityId("ERIS"))->id, "arcana_eris");
    // An id that is not listed gives null and no substitute personality.
    EXPECT_EQ(manager().getPersonality("castle_siege"), nullptr);
}

TEST_F(AIPersonalityManagerTest, OneBrokenFileCostsOnlyItsOwnPersonality) {
    test::TempAssetRoot assets;
    for (const auto& id : AIPersonalityManager::personalityIds()) {
        assets.write(AIPersonalityManager::assetPathFor(id), shippedText(id));
    }
    auto renamed = nlohmann::ordered_json::parse(shippedText("arcana_05_the_hierophant"));
    // The id inside the file now differs from the one its path was built from, so the checks below
    // can tell which of the two is used as the key.
    renamed["id"] = "x";
    assets.write(AIPersonalityManager::assetPathFor("arcana_05_the_hierophant"), renamed.dump());
    auto disabled = nlohmann::ordered_json::parse(shippedText("arcana_17_the_star"));
    disabled["enabled"] = false;
    assets.write(AIPersonalityManager::assetPathFor("arcana_17_the_star"), disabled.dump());
    const std::string broken = AIPersonalityManager::assetPathFor("arcana_07_the_chariot");
    // 2.0 equals 2 in value but is a real number in JSON, and the reader insists on an integer.
    // The file is also cut short after this field, yet the version is what gets reported.
    assets.write(broken, R"({"id": "arcana_07_the_chariot", "version": 2.0})");
    // A file in the folder under a name of no listed id is never read.
    assets.write("assets/ai_personalities/stray.json", "not even JSON");

    LogCapture log;
    runTask(manager().loadAll());

    const auto& lines = log.lines();
    const auto error = std::find(lines.begin(), lines.end(),
                                 "[AIPersonalityManager] ERROR loading " + broken +
                                     ": version: expected an integer, found a real number");
    ASSERT_NE(error, lines.end());
    // Guards the next line, which reads the log entry after the error.
    ASSERT_NE(error + 1, lines.end());
    EXPECT_EQ(*(error + 1), "[AIPersonalityManager] Stack trace: (not available)");
    // Exactly one error means that the renamed and the disabled file passed without complaint and
    // the failure did not spread.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find("ERROR") != std::string::npos; }),
              1);
    EXPECT_FALSE(log.contains("stray"));

    // 24 files less the broken one. The renamed and the disabled personality are both stored.
    ASSERT_EQ(manager().all().size(), 23u);
    const auto summary = summaryLines(manager().all());
    // Has to hold before the next line steps back from the end by the length of the summary, which
    // would otherwise run past the beginning.
    ASSERT_GE(lines.size(), summary.size());
    EXPECT_EQ(std::vector<std::string>(lines.end() - summary.size(), lines.end()), summary);
    EXPECT_EQ(summary.front(), "[AIPersonalityManager] Loaded 23 personalities:");
    EXPECT_TRUE(log.contains("[AIPersonalityManager]   - arcana_17_the_star: Liora Penhallow (disabled)"));

    // Stored under its own id, in its file's place.
    ASSERT_TRUE(manager().getPersonality("x"));
    // Place 5 belongs to the renamed file. The broken one comes later in the list, so its absence
    // does not shift this position.
    EXPECT_EQ(manager().all()[5]->id, "x");
    EXPECT_EQ(manager().getPersonality("arcana_05_the_hierophant"), nullptr);
    EXPECT_EQ(manager().getPersonality("arcana_07_the_chariot"), nullptr);
    // Disabled: found by id, left out of the menus.
    ASSERT_TRUE(manager().getPersonality("arcana_17_the_star"));
    const auto enabled = manager().enabled();
    // 23 stored less the one that is disabled.
    EXPECT_EQ(enabled.size(), 22u);
    EXPECT_TRUE(std::none_of(enabled.begin(), enabled.end(),
                             [](const AIPersonalityPtr& p) { return p->id == "arcana_17_the_star"; }));

    // A second load reads no file: even with the files gone it only reports the count.
    for (const auto& id : AIPersonalityManager::personalityIds()) {
        assets.remove(AIPersonalityManager::assetPathFor(id));
    }
    // Drops the lines of the first load, so the comparison below sees just what the second one
    // reports.
    log.clear();
    runTask(manager().loadAll());
    EXPECT_EQ(log.lines(), std::vector<std::string>{"[AIPersonalityManager] Already loaded 23 personalities"});
    EXPECT_EQ(manager().all().size(), 23u);
}

TEST_F(AIPersonalityManagerTest, EveryKindOfFailureIsReportedWithItsFile) {
    struct Failure {
        std::string name;
        std::optional<std::string> text; // nothing: the file is missing
        std::string error;
    };
    // The last text is also unclosed and thus not valid JSON, but its 200 levels exceed the limit
    // of 64 and that is the error expected. The texts are fragments of the message, so the wording
    // around them may vary.
    const std::vector<Failure> failures = {
        {"missing file", std::nullopt, "the file cannot be read"},
        {"not JSON", "{\"id\": ", "not valid JSON"},
        {"a list at the top", "[]", "the personality is not a JSON object"},
        {"a section missing", R"({"id": "arcana_00_the_fool", "version": 2})", "strategy: required section is missing"},
        {"too deep", std::string(200, '['), "JSON nests deeper than 64 levels"},
    };
    const std::string path = AIPersonalityManager::assetPathFor("arcana_00_the_fool");
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.name);
        // SetUp runs once for the whole test, not once per case. Without this reset the second
        // case would find a loaded manager and read no file.
        AIPersonalityManager::resetForTesting();
        test::TempAssetRoot assets;
        // This id is the last in the list and the failing one is the first, so finding it in the
        // store shows that loading went on after the failure.
        assets.write(AIPersonalityManager::assetPathFor("balanced_standard"), shippedText("balanced_standard"));
        if (failure.text) {
            assets.write(path, *failure.text);
        }
        LogCapture log;
        runTask(manager().loadAll());
        const std::string prefix = "[AIPersonalityManager] ERROR loading " + path + ": ";
        const auto& lines = log.lines();
        // The other missing files log errors as well, so the line is picked by a prefix that
        // contains the path of the file under test.
        const auto line =
            std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
        ASSERT_NE(line, lines.end());
        // The search starts behind the prefix, so text in the path cannot pass for the error
        // message.
        EXPECT_NE(line->find(failure.error, prefix.size()), std::string::npos) << *line;
        EXPECT_GT(line->size(), prefix.size()) << "the error is named";
        // Every other listed file is missing here; the one present still loads.
        EXPECT_TRUE(manager().isLoaded());
        ASSERT_EQ(manager().all().size(), 1u);
        EXPECT_EQ(manager().all()[0]->id, "balanced_standard");
    }
}

TEST_F(AIPersonalityManagerTest, NoReadableFileLeavesTheStoreEmpty) {
    test::TempAssetRoot assets;
    LogCapture log;
    runTask(manager().loadAll());
    // Loaded means that an attempt has been completed, not that it found something.
    EXPECT_TRUE(manager().isLoaded());
    EXPECT_TRUE(manager().all().empty());
    EXPECT_TRUE(manager().enabled().empty());
    // No built-in personality steps in when the store is empty.
    EXPECT_EQ(manager().getPersonality("default"), nullptr);
    EXPECT_EQ(log.lines().back(), "[AIPersonalityManager] Loaded 0 personalities:");
}

TEST_F(AIPersonalityManagerTest, ALaterFileWithTheSameIdIsReportedWithBothFilesAndTheFirstIsKept) {
    test::TempAssetRoot assets;
    assets.write(AIPersonalityManager::assetPathFor("arcana_00_the_fool"), shippedText("arcana_00_the_fool"));
    assets.write(AIPersonalityManager::assetPathFor("arcana_01_the_magician"), shippedText("arcana_01_the_magician"));
    // Apart from the id the twin keeps its own content, so the character name reveals which of the
    // two files was stored.
    auto twin = nlohmann::ordered_json::parse(shippedText("arcana_02_the_high_priestess"));
    twin["id"] = "arcana_00_the_fool";
    assets.write(AIPersonalityManager::assetPathFor("arcana_02_the_high_priestess"), twin.dump());

    LogCapture log;
    runTask(manager().loadAll());
    // Three files are present but two are stored; the magician between the twins keeps its place
    // at index 1.
    ASSERT_EQ(manager().all().size(), 2u);
    EXPECT_EQ(manager().all()[0]->id, "arcana_00_the_fool");
    EXPECT_EQ(manager().all()[0]->character.name,
              nlohmann::json::parse(shippedText("arcana_00_the_fool"))["character"]["name"].get<std::string>());
    EXPECT_NE(manager().all()[0]->character.name, "Sefa Inlorn");
    EXPECT_EQ(manager().all()[1]->id, "arcana_01_the_magician");
    EXPECT_TRUE(log.contains("[AIPersonalityManager] ERROR skipping duplicate personality \"arcana_00_the_fool\": " +
                             AIPersonalityManager::assetPathFor("arcana_02_the_high_priestess") + " has the id of " +
                             AIPersonalityManager::assetPathFor("arcana_00_the_fool") + "; the first is kept"));
}

TEST_F(AIPersonalityManagerTest, ShippedFilesAreInTheWritersFormatAndReadBackTheSame) {
    std::set<std::string> names;
    for (const auto& id : AIPersonalityManager::personalityIds()) {
        SCOPED_TRACE(id);
        const std::string text = shippedText(id);
        const auto personality = AIPersonalityManager::readPersonality(text, id);
        // The ordered JSON type keeps the keys as they stand in the file, so the text comparison
        // below also catches a changed key order.
        const auto file = nlohmann::ordered_json::parse(text);
        ASSERT_TRUE(file["updatedAt"].is_string());

        // Written again at the file's own update time, the file comes back key for key.
        const auto written = personality.toJson(file["updatedAt"].get<std::string>());
        EXPECT_EQ(written.dump(), file.dump());
        // Reading the written form again guards against a field that is written in a way the
        // reader does not take back.
        EXPECT_EQ(AIPersonality::fromJson(written), personality);

        EXPECT_EQ(personality.id, id);
        EXPECT_EQ(personality.version, 2);
        EXPECT_TRUE(personality.enabled);
        // The set lives across the whole loop, so the insertion fails as soon as a name repeats
        // one from an earlier file.
        EXPECT_TRUE(names.insert(personality.character.name).second) << "names are unique";
        EXPECT_FALSE(personality.character.title.empty());
        EXPECT_FALSE(personality.character.lore.shortBio.empty());
        EXPECT_EQ(file["character"]["archetype"],
                  std::string(CharacterArchetypeJson::toJson(personality.character.archetype)))
            << "the archetype is a known name, not a fallback";
        EXPECT_GE(personality.meta.difficulty, 1);
        EXPECT_LE(personality.meta.difficulty, 5);
        EXPECT_GE(personality.meta.statAccuracy, 0.0);
        EXPECT_LE(personality.meta.statAccuracy, 1.0);
        EXPECT_GE(personality.timing.turnThresholds.size(), 2u);
        for (const auto& roles :
             {personality.cardPreferences.preferredRoles, personality.cardPreferences.avoidedRoles}) {
            for (const auto& role : roles) {
                // A role goes from text to value and back to text. A name the reader does not know
                // cannot come back as itself, so a misspelled role fails here.
                EXPECT_EQ(AIRoleExtension::name(AIRoleExtension::fromString(role)), role) << "a role name";
            }
        }
        for (const auto& other : {personality.meta.counters, personality.meta.counteredBy}) {
            for (const auto& otherId : other) {
                const auto& ids = AIPersonalityManager::personalityIds();
                // Both lists must refer to ids on the roster; an empty list passes.
                EXPECT_NE(std::find(ids.begin(), ids.end(), otherId), ids.end()) << otherId;
            }
        }
    }
}

// The weights a decision reads, written out, so that two personalities can be compared value by value.
std::vector<nlohmann::ordered_json> weights(const AIPersonality& p) {
    // The keys are dropped and just the values are kept in writing order. Comparing by position
    // therefore relies on the sections writing the same keys in the same order for both
    // personalities.
    std::vector<nlohmann::ordered_json> values;
    for (const auto& section :
         {p.strategy.toJson(), p.targeting.toJson(), p.positioning.toJson(), p.economy.toJson(),
          p.cardPreferences.toJson(), p.riskTolerance.toJson(), p.timing.toJson(), p.territory.toJson()}) {
        for (const auto& [key, value] : section.items()) {
            // A value that is itself a list counts once, however many of its entries differ.
            values.push_back(value);
        }
    }
    return values;
}

TEST_F(AIPersonalityManagerTest, ShippedPersonalitiesPlayClearlyDifferently) {
    std::vector<AIPersonality> all;
    for (const auto& id : AIPersonalityManager::personalityIds()) {
        all.push_back(AIPersonalityManager::readPersonality(shippedText(id), id));
    }
    for (std::size_t a = 0; a < all.size(); ++a) {
        const auto first = weights(all[a]);
        // Starting behind a compares each pair once and no personality with itself: 24
        // personalities make 276 pairs.
        for (std::size_t b = a + 1; b < all.size(); ++b) {
            const auto second = weights(all[b]);
            std::size_t differing = 0;
            // The length of the first list bounds the loop, which relies on the second one being
            // just as long.
            for (std::size_t i = 0; i < first.size(); ++i) {
                differing += first[i] != second[i] ? 1 : 0;
            }
            EXPECT_GE(differing, 8u) << all[a].id << " and " << all[b].id << " play almost alike";
        }
    }
    // The styles the roster promises are there.
    const auto byId = [&](const std::string& id) {
        // Returns a copy, so the fields read from it below belong to a temporary that lives until
        // the end of the statement. The id must be on the roster, since the search result is used
        // without a check.
        return *std::find_if(all.begin(), all.end(), [&](const AIPersonality& p) { return p.id == id; });
    };
    EXPECT_TRUE(byId("arcana_07_the_chariot").economy.preferCheapUnits) << "rush";
    // The numeric styles are lower bounds, so a weight can be tuned further in its direction
    // without touching this test; dropping below the bound fails.
    EXPECT_GE(byId("arcana_07_the_chariot").positioning.forwardBias, 1.8);
    EXPECT_GE(byId("arcana_16_the_tower").targeting.castlePriority, 2.0) << "siege";
    EXPECT_EQ(byId("arcana_05_the_hierophant").strategy.preferredStanceEnum(), StrategicStance::defensive) << "turtle";
    EXPECT_FALSE(byId("arcana_05_the_hierophant").strategy.adaptiveStance);
    EXPECT_GE(byId("arcana_18_the_moon").positioning.stealthPositionBonus, 1.5) << "stealth";
    EXPECT_GE(byId("arcana_10_wheel_of_fortune").riskTolerance.suicideAttackThreshold, 0.75) << "gambler";
    EXPECT_GE(byId("arcana_13_death").targeting.championPriority, 2.0) << "champion hunter";
}

} // namespace
} // namespace zd
