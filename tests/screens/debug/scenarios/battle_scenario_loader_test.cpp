/*
 * Runs the battle scenario loader and ScenarioLibrary against small asset trees and checks which
 * battles come out, in what order and with which log lines. Most cases write files into a
 * TempAssetRoot, start a LogCapture, run the load to its end with runTask and compare ids. The
 * library's state is static, so its replaced built-in list and loaded battles outlive a test
 * unless the fixture resets them. The last case writes no files of its own and checks the shipped
 * battles against the shipped cards and AI decks.
 */
#include "screens/debug/scenarios/battle_scenario_loader.h"
#include "screens/debug/scenarios/scenario_definitions.h"

#include "data/database_test_support.h"
#include "models/shipped_card_set.h"
#include "platform/asset_bundle.h"
#include "platform/files.h"
#include "platform/log.h"
#include "support/test_support.h"

#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::runTask;

// Order and duplicates are kept, so comparing the result checks the sequence and repeated ids as
// well as membership.
std::vector<std::string> idsOf(const std::vector<ScenarioDefinition>& scenarios) {
    std::vector<std::string> ids;
    for (const auto& scenario : scenarios) {
        ids.push_back(scenario.id);
    }
    return ids;
}

// The "built-in " prefix in the name lets a test tell which of two scenarios sharing an id a
// lookup returned.
ScenarioDefinition builtIn(const std::string& id, const std::string& category) {
    ScenarioDefinition scenario;
    scenario.id = id;
    scenario.name = "built-in " + id;
    scenario.category = category;
    return scenario;
}

class BattleScenarioLoaderTest : public ::testing::Test {
protected:
    void SetUp() override { ScenarioLibrary::resetForTesting(); }
    // Resetting afterwards too keeps a replaced built-in list from reaching later tests in the
    // same process that don't use this fixture.
    void TearDown() override { ScenarioLibrary::resetForTesting(); }
};

TEST_F(BattleScenarioLoaderTest, GoodFilesLoadInPathOrderAndBrokenOnesAreSkipped) {
    test::TempAssetRoot assets;
    assets.write("assets/battles/b_good.json", R"({"id": "good", "category": "Gold"})");
    // The array is cut off, so parsing fails and the whole file is dropped, although its id could
    // already be read. It sorts first, which also shows that a failure doesn't stop the files
    // after it.
    assets.write("assets/battles/a_broken.json", R"({"id": "broken", "boardUnits": [)");
    assets.write("assets/battles/nested/deeper/c_sub.json", R"({"id": "sub"})");
    assets.write("assets/battles/notes.txt", R"({"id": "not a battle file"})");
    // The extension match is case-sensitive. This file and the .txt one are ignored silently: only
    // the broken file may leave a log line.
    assets.write("assets/battles/d_upper.JSON", R"({"id": "upper"})");
    assets.write("assets/other/e_elsewhere.json", R"({"id": "elsewhere"})");
    LogCapture log;
    const auto battles = runTask(loadBattleScenarioCatalog());
    EXPECT_EQ(idsOf(battles), (std::vector<std::string>{"good", "sub"}));
    ASSERT_EQ(log.lines().size(), 1u);
    const std::string prefix =
        "[BattleLoader] skipped malformed battle \"assets/battles/a_broken.json\": not valid JSON";
    // rfind with position 0 can match only at the start, so this is a starts-with test that leaves
    // the parser's own wording after the prefix free.
    EXPECT_EQ(log.lines()[0].rfind(prefix, 0), 0u) << log.lines()[0];
}

TEST_F(BattleScenarioLoaderTest, EveryBrokenFileIsSkippedWithItsReason) {
    test::TempAssetRoot assets;
    const QDir fails(QString::fromStdString(test::fixturePath("battle_scenarios/fail")));
    // Sorted by name because log line i is compared with names[i] below, and the loader reports
    // files in path order.
    const auto names = fails.entryList({"*.json"}, QDir::Files, QDir::Name);
    // With an empty or missing fixture folder the loops below would check nothing and the test
    // would still pass.
    ASSERT_FALSE(names.isEmpty());
    for (const auto& name : names) {
        assets.write("assets/battles/" + name.toStdString(), *readWholeFile(fails.filePath(name).toStdString()));
    }
    // The zz_ prefix places this file late in path order, so it loads only if the loader carries
    // on past the failures.
    assets.write("assets/battles/zz_survivor.json", R"({"id": "survivor"})");
    LogCapture log;
    const auto battles = runTask(loadBattleScenarioCatalog());
    EXPECT_EQ(idsOf(battles), std::vector<std::string>{"survivor"});
    ASSERT_EQ(log.lines().size(), static_cast<std::size_t>(names.size()));
    for (int i = 0; i < names.size(); ++i) {
        const std::string prefix =
            "[BattleLoader] skipped malformed battle \"assets/battles/" + names[i].toStdString() + "\": ";
        EXPECT_EQ(log.lines()[i].rfind(prefix, 0), 0u) << log.lines()[i];
        // The line must be strictly longer than the prefix, or the file was reported without a
        // reason.
        EXPECT_GT(log.lines()[i].size(), prefix.size()) << "no reason given: " << log.lines()[i];
    }
}

TEST_F(BattleScenarioLoaderTest, NoBattleFolderGivesNothingAndPrintsNothing) {
    // Without built-in scenarios either, the library is empty.
    ScenarioLibrary::setBuiltInScenariosForTesting({});
    // Nothing is written here, so assets/battles doesn't exist. That counts as an ordinary state:
    // both loads below finish empty and silent.
    test::TempAssetRoot assets;
    LogCapture log;
    EXPECT_TRUE(runTask(loadBattleScenarioCatalog()).empty());
    runTask(ScenarioLibrary::loadJsonBattles());
    EXPECT_TRUE(ScenarioLibrary::scenarios()->empty());
    EXPECT_TRUE(ScenarioLibrary::categories().empty());
    EXPECT_FALSE(ScenarioLibrary::getById("anything"));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(BattleScenarioLoaderTest, LibraryJoinsBuiltInScenariosAndJsonBattles) {
    // Ids collide in two ways here: "shared_id" is both built in and in JSON, and "twin" is in two
    // JSON files.
    ScenarioLibrary::setBuiltInScenariosForTesting({builtIn("shared_id", "Abilities"),
                                                    builtIn("first_built_in", "Items"),
                                                    builtIn("second_built_in", "Abilities")});
    test::TempAssetRoot assets;
    assets.write("assets/battles/a.json", R"({"id": "twin", "name": "first twin"})");
    assets.write("assets/battles/b.json", R"({"id": "shared_id", "name": "json copy", "category": "Custom"})");
    assets.write("assets/battles/c.json", R"({"id": "twin", "name": "second twin", "category": "Items"})");
    runTask(ScenarioLibrary::loadJsonBattles());

    // Built-in scenarios come first in their given order, then the JSON battles in path order.
    // Duplicates stay in the list; only getById settles them, by taking the first match, so a
    // built-in scenario hides a JSON battle with its id.
    EXPECT_EQ(
        idsOf(*ScenarioLibrary::scenarios()),
        (std::vector<std::string>{"shared_id", "first_built_in", "second_built_in", "twin", "shared_id", "twin"}));
    // A category appears once, where it first occurs; a battle without one brings "General".
    EXPECT_EQ(ScenarioLibrary::categories(), (std::vector<std::string>{"Abilities", "Items", "General", "Custom"}));
    ASSERT_TRUE(ScenarioLibrary::getById("shared_id"));
    EXPECT_EQ(ScenarioLibrary::getById("shared_id")->name, "built-in shared_id");
    ASSERT_TRUE(ScenarioLibrary::getById("twin"));
    EXPECT_EQ(ScenarioLibrary::getById("twin")->name, "first twin");
    EXPECT_FALSE(ScenarioLibrary::getById("missing"));
}

TEST_F(BattleScenarioLoaderTest, ReloadingReplacesTheJsonBattles) {
    ScenarioLibrary::setBuiltInScenariosForTesting({builtIn("built_in", "Abilities")});
    test::TempAssetRoot assets;
    assets.write("assets/battles/one.json", R"({"id": "one"})");
    assets.write("assets/battles/two.json", R"({"id": "two"})");
    runTask(ScenarioLibrary::loadJsonBattles());
    const ScenarioLibrary::ScenarioList held = ScenarioLibrary::scenarios();
    // Compares the handles, not the contents: without a load in between, a second call must return
    // the same list object.
    EXPECT_EQ(ScenarioLibrary::scenarios(), held) << "the combined list is kept between loads";

    runTask(ScenarioLibrary::loadJsonBattles());
    // The files haven't changed, so ids appearing twice here would mean that a reload appends
    // instead of replacing.
    EXPECT_EQ(idsOf(*ScenarioLibrary::scenarios()), (std::vector<std::string>{"built_in", "one", "two"}));

    assets.remove("assets/battles/two.json");
    assets.write("assets/battles/three.json", R"({"id": "three"})");
    runTask(ScenarioLibrary::loadJsonBattles());
    EXPECT_EQ(idsOf(*ScenarioLibrary::scenarios()), (std::vector<std::string>{"built_in", "one", "three"}));
    EXPECT_FALSE(ScenarioLibrary::getById("two"));
    // A list handed out before the reload keeps what it had.
    EXPECT_EQ(idsOf(*held), (std::vector<std::string>{"built_in", "one", "two"}));
}

// Every card id a shipped battle names, each with where it was found.
std::vector<std::pair<std::string, std::string>> cardIdsNamed(const ScenarioDefinition& battle) {
    std::vector<std::pair<std::string, std::string>> named;
    // Labels each id with battle and field, such as "some_battle aiHandCardIds", for the failure
    // message. A card field that isn't passed through here goes unchecked.
    const auto add = [&](const std::string& where, const std::vector<std::string>& ids) {
        for (const auto& id : ids) {
            named.emplace_back(id, battle.id + " " + where);
        }
    };
    add("playerHandCardIds", battle.playerHandCardIds);
    add("aiHandCardIds", battle.aiHandCardIds);
    add("playerScrapCardIds", battle.playerScrapCardIds);
    add("aiScrapCardIds", battle.aiScrapCardIds);
    add("randomDeckExclude", battle.randomDeckExclude);
    for (const auto& unit : battle.boardUnits) {
        add("boardUnits", {unit.cardId});
        add("equippedItemIds", unit.equippedItemIds);
    }
    for (const auto& card : battle.socketedCards) {
        add("socketedCards", {card.cardId});
    }
    if (battle.playerChampionCardId) {
        add("playerChampionCardId", {*battle.playerChampionCardId});
    }
    if (battle.story) {
        add("forceStartingHand", battle.story->forceStartingHand);
    }
    if (battle.aiSettings) {
        for (const auto* script : {&battle.aiSettings->player1Actions, &battle.aiSettings->player2Actions}) {
            for (const auto& action : *script) {
                // Walks pointers to the three optional ids to avoid copies: *id tests whether one
                // is set, **id is the string. The unit ids count too, as they are looked up among
                // the cards.
                for (const auto* id : {&action.unitId, &action.cardId, &action.targetUnitId}) {
                    if (*id) {
                        add("aiSettings", {**id});
                    }
                }
            }
        }
    }
    return named;
}

// False for a battle without triggers. Two types may be found in different triggers of one battle.
bool hasTriggerAction(const ScenarioDefinition& battle, const std::string& type) {
    return std::any_of(battle.battleTriggers.begin(), battle.battleTriggers.end(), [&](const BattleTrigger& trigger) {
        return std::any_of(trigger.actions.begin(), trigger.actions.end(),
                           [&](const BattleTriggerAction& action) { return action.type == type; });
    });
}

TEST_F(BattleScenarioLoaderTest, ShippedBattlesLoadAndNameShippedCards) {
    LogCapture log;
    const auto battles = runTask(loadBattleScenarioCatalog());
    // The streamed front() is evaluated only when the expectation fails, so it never runs on an
    // empty log.
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
    ASSERT_GE(battles.size(), 3u);

    const auto& cards = test::shippedCardsById();
    ASSERT_FALSE(cards.empty());
    std::set<std::string> battleIds;
    for (const auto& battle : battles) {
        // getById returns the first match, so a second battle with the same id could not be looked
        // up.
        EXPECT_TRUE(battleIds.insert(battle.id).second) << "two shipped battles share the id " << battle.id;
        for (const auto& [id, where] : cardIdsNamed(battle)) {
            EXPECT_TRUE(cards.contains(id)) << where << " names the unknown card " << id;
        }
        // The deck id is a file name without its extension: "x" needs assets/ai_decks/x.json.
        if (battle.story && battle.story->aiDeckId) {
            EXPECT_TRUE(test::shippedAssets().exists("assets/ai_decks/" + *battle.story->aiDeckId + ".json"))
                << battle.id;
        }
    }

    const auto any = [&](auto predicate) { return std::any_of(battles.begin(), battles.end(), predicate); };
    EXPECT_TRUE(any([](const ScenarioDefinition& battle) {
        return battle.aiSettings && battle.aiSettings->useScriptedAI && !battle.aiSettings->player2Actions.empty();
    })) << "a battle with a scripted opponent";
    EXPECT_TRUE(any([](const ScenarioDefinition& battle) { return battle.startPhase == GamePhase::battlePhase; }))
        << "a battle that starts in the battle phase";
    // One battle must have both actions; two battles with one each don't satisfy this.
    EXPECT_TRUE(any([](const ScenarioDefinition& battle) {
        return hasTriggerAction(battle, "add_player") && hasTriggerAction(battle, "remove_player");
    })) << "a battle whose triggers add and remove a player";
}

} // namespace
} // namespace zd
