/*
 * Checks how battle scenarios are read from JSON and written back. A text goes in through
 * ScenarioDefinition::fromJsonText or, once parsed, fromJson; toJson gives the written form, which
 * is compared as dumped text so that key order counts as well as values. One table of accepted
 * texts feeds two tests: one compares the output with an expected text, the other reads that
 * output again and compares the two scenarios. Texts that must be refused go through readError,
 * which turns the exception into a message to search. More input comes from fixture files and from
 * the battles in the asset bundle.
 */
#include "screens/debug/scenarios/definitions/scenario_base.h"

#include "platform/asset_bundle.h"
#include "platform/files.h"
#include "support/hostile_json.h"
#include "support/test_support.h"

#include <QDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

// Parses the text itself and goes straight to fromJson, so nothing here catches a refusal: an
// exception ends the calling test as a failure. Use it for texts that are expected to read, and
// readError where a refusal is possible.
ScenarioDefinition readScenario(const std::string& text) { return ScenarioDefinition::fromJson(Json::parse(text)); }

// The error of reading the text, or nothing when it reads.
std::optional<std::string> readError(const std::string& text) {
    // Success is told apart from failure by the exception alone, so the scenario is thrown away.
    // Syntax errors from the JSON library and refusals by the reader both end up as a message, as
    // long as they derive from std::exception.
    try {
        (void)ScenarioDefinition::fromJsonText(text, "battle.json");
        return std::nullopt;
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
}

// Pins the default of each field listed here when the text gives nothing but the id. The name is
// the one field that borrows its value: without a name it takes the id, here "x".
TEST(ScenarioDefinitionJson, OnlyAnIdReadsAsTheDefaults) {
    const ScenarioDefinition scenario = readScenario(R"({"id": "x"})");
    EXPECT_EQ(scenario.id, "x");
    EXPECT_EQ(scenario.name, "x");
    EXPECT_EQ(scenario.description, "");
    EXPECT_EQ(scenario.category, "General");
    EXPECT_EQ(scenario.startPhase, GamePhase::mainPhase);
    EXPECT_EQ(scenario.startTurnNumber, 1);
    EXPECT_EQ(scenario.playerFlow, 10);
    EXPECT_EQ(scenario.aiFlow, 10);
    EXPECT_EQ(scenario.playerGold, 0);
    EXPECT_EQ(scenario.aiGold, 0);
    // This flag defaults to true, unlike those checked further down. The writer therefore emits it
    // only when it is false, while the others are emitted only when true.
    EXPECT_TRUE(scenario.skipSetup);
    // Presence is what matters for a cap: the table below has a playerMaxFlow of 0 that is kept
    // and written back, so absent and 0 must stay distinct.
    EXPECT_FALSE(scenario.playerMaxFlow || scenario.aiMaxFlow || scenario.customBoardSize ||
                 scenario.customBoardWidth || scenario.customBoardHeight || scenario.playerChampionCardId);
    EXPECT_FALSE(scenario.playerChampionPos || scenario.playerCastlePos || scenario.aiChampionPos ||
                 scenario.aiCastlePos);
    EXPECT_TRUE(scenario.playerHandCardIds.empty() && scenario.aiHandCardIds.empty() &&
                scenario.playerScrapCardIds.empty() && scenario.aiScrapCardIds.empty() && scenario.boardUnits.empty() &&
                scenario.socketedCards.empty() && scenario.tileOverrides.empty() &&
                scenario.championEquipmentIds.empty() && scenario.randomDeckExclude.empty() &&
                scenario.battleTriggers.empty());
    EXPECT_FALSE(scenario.aiEnabled || scenario.autoAdvancePhase || scenario.neverComplete || scenario.noCastle ||
                 scenario.playerAsChampion || scenario.customMap || scenario.pvpStandard || scenario.randomDeck ||
                 scenario.singleTileUnits || scenario.noEnemyAtStart);
    // Absent settings differ from an empty object. Without the key nothing is written, while
    // "aiSettings":{} is written back with useScriptedAI, loopActions, actionDelayMs and
    // verboseLogging at their defaults.
    EXPECT_FALSE(scenario.aiSettings);
    EXPECT_FALSE(scenario.story);
    // The id, name and description are written even at their defaults; other fields are left out
    // while they hold theirs, so a playerFlow of 10 does not appear. The exact string also fixes
    // the key order.
    EXPECT_EQ(scenario.toJson().dump(), R"({"id":"x","name":"x","description":""})");
}

// A scenario text and what it is written back as: the reader's defaults, fallbacks and
// truncation, and the writer's key orders and left-out defaults, in one table.
struct AcceptedCase {
    // Names the row in failure output. The round-trip test also passes it to fromJsonText in the
    // place where a file name goes.
    const char* what;
    // Long texts are split over several raw string literals, which the compiler joins into one. A
    // comma between two keys must therefore stand inside one of the pieces, while a comma outside
    // them would start the next member.
    const char* text;
    // Parsed and dumped again before the comparison, so its spacing is free but its key order is
    // not.
    const char* written;
};

// Built once on the first call and shared by reference between the write-back test and the
// round-trip test, so a row added here is checked by both. Each row must be a text that the reader
// accepts.
const std::vector<AcceptedCase>& acceptedCases() {
    // Scenario numbers lose their fraction toward zero: a playerFlow of 7.9 becomes 7, an aiFlow
    // of -2.5 becomes -2, and a unit at row 2.7, col -1.5 lands on row 2, col -1. Unknown words
    // fall back instead of failing: the phase "lunchPhase" reads as the main phase and is then
    // left out as the default, the tile "lava" becomes "grass", and the action type "fly" becomes
    // "pass". An unknown targetType becomes "fixed", but a missing one stays absent and is not
    // written.
    static const std::vector<AcceptedCase> cases = {
        {"skipSetup false is written", R"({"id":"x","skipSetup":false})",
         R"({"id":"x","name":"x","description":"","skipSetup":false})"},
        {"skipSetup true is the default", R"({"id":"x","skipSetup":true})",
         R"({"id":"x","name":"x","description":""})"},
        {"unknown start phase reads as the main phase", R"({"id":"x","startPhase":"lunchPhase"})",
         R"({"id":"x","name":"x","description":""})"},
        {"a known start phase", R"({"id":"x","startPhase":"battlePhase"})",
         R"({"id":"x","name":"x","description":"","startPhase":"battlePhase"})"},
        {"numbers truncate toward zero", R"({"id":"x","playerFlow":7.9,"aiFlow":-2.5,"startTurnNumber":4e0})",
         R"({"id":"x","name":"x","description":"","startTurnNumber":4,"playerFlow":7,"aiFlow":-2})"},
        {"a cap of 0 is set, not absent", R"({"id":"x","playerMaxFlow":0,"aiGold":3})",
         R"({"id":"x","name":"x","description":"","playerMaxFlow":0,"aiGold":3})"},
        {"null optional keys read as absent",
         R"({"id":"x","name":null,"category":null,"playerMaxFlow":null,"boardUnits":null,"battleTriggers":null,)"
         R"("playerChampionPos":null,"aiSettings":null,"story":null,"skipSetup":null})",
         R"({"id":"x","name":"x","description":""})"},
        {"unknown keys are ignored", R"({"id":"x","futureKey":{"deep":[1,2]},"boardUnits":[]})",
         R"({"id":"x","name":"x","description":""})"},
        {"category General is left out, others kept", R"({"id":"x","name":"N","category":"General"})",
         R"({"id":"x","name":"N","description":""})"},
        {"owners: only the exact word player2 is player 2",
         R"({"id":"x","boardUnits":[)"
         R"({"cardId":"a","position":{"col":1,"row":2},"owner":"player2"},)"
         R"({"cardId":"b","position":{"col":1,"row":3},"owner":"Player2"},)"
         R"({"cardId":"c","position":{"col":1,"row":4},"owner":"player1"},)"
         R"({"cardId":"d","position":{"col":1,"row":5}}]})",
         R"({"id":"x","name":"x","description":"","boardUnits":[)"
         R"({"position":{"row":2,"col":1},"cardId":"a","owner":"player2"},)"
         R"({"position":{"row":3,"col":1},"cardId":"b","owner":"player1"},)"
         R"({"position":{"row":4,"col":1},"cardId":"c","owner":"player1"},)"
         R"({"position":{"row":5,"col":1},"cardId":"d","owner":"player1"}]})"},
        {"unit overrides and items",
         R"({"id":"x","boardUnits":[{"position":{"row":2.7,"col":-1.5},"cardId":"a","overrideHp":3.5,)"
         R"("overrideLevel":9,"overrideMana":0,"equippedItemIds":["i1","i2"]}]})",
         R"({"id":"x","name":"x","description":"","boardUnits":[{"position":{"row":2,"col":-1},"cardId":"a",)"
         R"("owner":"player1","overrideHp":3,"overrideLevel":9,"overrideMana":0,"equippedItemIds":["i1","i2"]}]})"},
        {"socketed card keeps its flags",
         R"({"id":"x","socketedCards":[{"cardId":"s"},)"
         R"({"cardId":"t","owner":"player2","slotIndex":4.2,"isFaceUp":true,)"
         R"("isEnabled":false}]})",
         R"({"id":"x","name":"x","description":"","socketedCards":[)"
         R"({"cardId":"s","owner":"player1","isFaceUp":false,"isEnabled":true},)"
         R"({"cardId":"t","owner":"player2","slotIndex":4,"isFaceUp":true,"isEnabled":false}]})"},
        {"tile types: known, unknown and missing",
         R"({"id":"x","tileOverrides":[{"position":{"row":1,"col":2},"tileType":"water"},)"
         R"({"position":{"row":1,"col":3},"tileType":"lava"},{"position":{"row":1,"col":4}}]})",
         R"({"id":"x","name":"x","description":"","tileOverrides":[)"
         R"({"position":{"row":1,"col":2},"tileType":"water"},{"position":{"row":1,"col":3},"tileType":"grass"},)"
         R"({"position":{"row":1,"col":4},"tileType":"grass"}]})"},
        {"scenario positions are written row first, script positions col first",
         R"({"id":"x","playerChampionPos":{"col":5,"row":3},"aiSettings":{"player2Actions":[)"
         R"({"type":"attack","unitAtPosition":{"row":3,"col":5},"targetPosition":{"row":0,"col":-1}}]}})",
         R"({"id":"x","name":"x","description":"","playerChampionPos":{"row":3,"col":5},)"
         R"("aiSettings":{"useScriptedAI":false,"player2Actions":[{"type":"attack",)"
         R"("unitAtPosition":{"col":5,"row":3},"targetPosition":{"col":-1,"row":0}}],)"
         R"("loopActions":false,"actionDelayMs":300,"verboseLogging":true}})"},
        {"empty AI settings are written with their defaults", R"({"id":"x","aiSettings":{}})",
         R"({"id":"x","name":"x","description":"","aiSettings":{"useScriptedAI":false,"loopActions":false,)"
         R"("actionDelayMs":300,"verboseLogging":true}})"},
        {"action types and target types with their fallbacks",
         R"({"id":"x","aiSettings":{"player1Actions":[{"type":"fly","targetType":"nowhere"},{"label":"no type"},)"
         R"({"type":"castFromSocket","targetType":"highestThreatEnemy","socketSlot":2},{"type":"wait","waitMs":0}]}})",
         R"({"id":"x","name":"x","description":"","aiSettings":{"useScriptedAI":false,"player1Actions":[)"
         R"({"type":"pass","targetType":"fixed"},{"type":"pass","label":"no type"},)"
         R"({"type":"castFromSocket","targetType":"highestThreatEnemy","socketSlot":2},{"type":"wait","waitMs":0}],)"
         R"("loopActions":false,"actionDelayMs":300,"verboseLogging":true}})"},
        {"every action key, written in its order, with nested fallbacks",
         R"({"id":"x","aiSettings":{"useScriptedAI":true,"player2PersonalityId":"p2","player1PersonalityId":"p1",)"
         R"("loopActions":true,"actionDelayMs":0,"verboseLogging":false,"behaviorOverride":"cautious",)"
         R"("player2Actions":[{"label":"L","fallbackAction":{"type":"move","fallbackAction":{"type":"wait",)"
         R"("waitMs":1000}},"condition":{"minFlow":2,"requiredPhase":"mainPhase","targetExists":{"row":1,"col":1},)"
         R"("maxHp":9,"minHp":1,"unitAtPosition":{"row":2,"col":2}},"waitMs":5,"socketSlot":1,"manifest":"crush",)"
         R"("targetUnitId":"tu","targetType":"closestAlly","targetPosition":{"row":4,"col":4},"cardId":"c",)"
         R"("unitAtPosition":{"row":3,"col":3},"unitInstanceId":"i","unitId":"u","type":"useItem"}]}})",
         R"({"id":"x","name":"x","description":"","aiSettings":{"useScriptedAI":true,"player1PersonalityId":"p1",)"
         R"("player2PersonalityId":"p2","player2Actions":[{"type":"useItem","unitId":"u","unitInstanceId":"i",)"
         R"("unitAtPosition":{"col":3,"row":3},"cardId":"c","targetPosition":{"col":4,"row":4},)"
         R"("targetType":"closestAlly","targetUnitId":"tu","manifest":"crush","socketSlot":1,"waitMs":5,)"
         R"("condition":{"unitAtPosition":{"col":2,"row":2},"minHp":1,"maxHp":9,"targetExists":{"col":1,"row":1},)"
         R"("requiredPhase":"mainPhase","minFlow":2},"fallbackAction":{"type":"move","fallbackAction":)"
         R"({"type":"wait","waitMs":1000}},"label":"L"}],"loopActions":true,"actionDelayMs":0,)"
         R"("verboseLogging":false,"behaviorOverride":"cautious"}})"},
        {"a story block with only a computer deck is written", R"({"id":"x","story":{"aiDeckId":"grave_legion"}})",
         R"({"id":"x","name":"x","description":"","story":{"aiDeckId":"grave_legion"}})"},
        {"an empty story block is left out",
         R"({"id":"x","story":{"onWinFlags":[],"onLoseVars":[],"forceStartingHand":[],"introText":null}})",
         R"({"id":"x","name":"x","description":""})"},
        {"every flag and board key, written in table order",
         R"({"singleTileUnits":true,"randomDeckExclude":["r"],"randomDeck":true,"pvpStandard":true,)"
         R"("championEquipmentIds":["e"],"playerChampionCardId":"hero","customMap":true,"customBoardHeight":9,)"
         R"("customBoardWidth":8.5,"customBoardSize":7,"playerAsChampion":true,"noCastle":true,"neverComplete":true,)"
         R"("autoAdvancePhase":true,"aiEnabled":true,"aiCastlePos":{"row":0,"col":1},"aiChampionPos":{"row":1,"col":1},)"
         R"("playerCastlePos":{"row":14,"col":1},"noEnemyAtStart":true,"aiScrapCardIds":["d"],)"
         R"("playerScrapCardIds":["c"],"aiHandCardIds":["b","b"],"playerHandCardIds":["a"],"id":"x"})",
         R"({"id":"x","name":"x","description":"","playerHandCardIds":["a"],"aiHandCardIds":["b","b"],)"
         R"("playerScrapCardIds":["c"],"aiScrapCardIds":["d"],"playerCastlePos":{"row":14,"col":1},)"
         R"("aiChampionPos":{"row":1,"col":1},"aiCastlePos":{"row":0,"col":1},"aiEnabled":true,)"
         R"("autoAdvancePhase":true,"neverComplete":true,"noCastle":true,"playerAsChampion":true,)"
         R"("customBoardSize":7,"customBoardWidth":8,"customBoardHeight":9,"customMap":true,)"
         R"("playerChampionCardId":"hero","championEquipmentIds":["e"],"pvpStandard":true,"randomDeck":true,)"
         R"("randomDeckExclude":["r"],"singleTileUnits":true,"noEnemyAtStart":true})"},
        {"battle triggers go through their own writer",
         R"({"id":"x","battleTriggers":[{"id":"w","when":{"turn":2,"event":"turn_start"},"once":true,)"
         R"("do":[{"type":"add_player","slot":"player3","spawn":{"row":2,"col":5}}]}]})",
         R"({"id":"x","name":"x","description":"","battleTriggers":[{"id":"w","when":{"event":"turn_start",)"
         R"("turn":2},"do":[{"type":"add_player","slot":"player3","spawn":{"row":2,"col":5}}]}]})"},
    };
    return cases;
}

// Compares the written form of each table row with its expected text. Values and key order are
// both covered, because the two sides are compared as strings.
TEST(ScenarioDefinitionJson, TextsReadAndAreWrittenBack) {
    for (const auto& c : acceptedCases()) {
        SCOPED_TRACE(c.what);
        const auto error = readError(c.text);
        // A refused row stops the whole test here with the reader's message. Going on would call
        // readScenario on the same text and lose that message in an uncaught exception.
        ASSERT_EQ(error, std::nullopt);
        EXPECT_EQ(readScenario(c.text).toJson().dump(), Json::parse(c.written).dump());
    }
}

// Looks at the fields in memory, where the table only sees the written text. This shows that the
// fallbacks are applied while reading and are not just a product of the writer.
TEST(ScenarioDefinitionJson, FieldsReadFromTheText) {
    const ScenarioDefinition scenario =
        readScenario(R"({"id":"x","boardUnits":[)"
                     R"({"cardId":"a","position":{"row":1,"col":1},"owner":"player2"},)"
                     R"({"cardId":"b","position":{"row":1,"col":2},"owner":"Player2"}],)"
                     R"("playerFlow":7.9,"aiSettings":{"player2Actions":[)"
                     R"({"type":"attack","targetType":"nowhere"},{"type":"move"}]}})");
    // The size check is fatal because the next lines index the vector, and an index past its end
    // would be undefined behaviour. The same holds for the actions below.
    ASSERT_EQ(scenario.boardUnits.size(), 2u);
    EXPECT_EQ(scenario.boardUnits[0].owner, Player::player2);
    // The owner "Player2" differs from "player2" only in its capital, and that is enough to make
    // it player 1.
    EXPECT_EQ(scenario.boardUnits[1].owner, Player::player1);
    EXPECT_EQ(scenario.playerFlow, 7);
    // Has to stop the test when the settings are absent, since the next line dereferences them.
    ASSERT_TRUE(scenario.aiSettings);
    const auto& actions = scenario.aiSettings->player2Actions;
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].type, ScenarioActionType::attack);
    // An unknown word and a missing key give different results: "nowhere" becomes fixed, while the
    // second action, which has no targetType, keeps an empty optional.
    EXPECT_EQ(actions[0].targetType, ScenarioTargetType::fixed);
    EXPECT_EQ(actions[1].type, ScenarioActionType::move);
    EXPECT_EQ(actions[1].targetType, std::nullopt);
}

// The match is exact, with no trimming and no folding of case. Whatever is not the word player2,
// an absent owner included, belongs to player 1, and so does "player3".
TEST(ScenarioDefinitionJson, OwnerStrings) {
    EXPECT_EQ(scenarioPlayerFromJson("player2"), Player::player2);
    const std::vector<std::optional<std::string>> playerOne = {"Player2", "PLAYER2", "player2 ",  "player1",
                                                               "player3", "",        std::nullopt};
    for (const auto& owner : playerOne) {
        EXPECT_EQ(scenarioPlayerFromJson(owner), Player::player1) << owner.value_or("<none>");
    }
}

// A value of the wrong type is refused, even where an unknown word would fall back: startPhase
// "lunchPhase" is accepted, startPhase 4 is not. Null counts as missing, so a null id gives the
// same message as no id, but null as an element of boardUnits is refused because an object is
// expected there. The message gives the path to the key with dots and zero-based indexes: in
// ["a",1] the number is the second element, hence playerHandCardIds[1].
TEST(ScenarioDefinitionJson, BrokenTextsFailNamingTheKey) {
    // Each pair holds a text and a fragment its error must contain. The quotes around the path
    // belong to the fragment, so an error about boardUnits[0].position.col cannot pass for one
    // about boardUnits[0].position. Numbers under aiSettings follow a stricter rule than the rest
    // of the scenario: 300.0, 2.0 and 1e3 are refused although they are whole, and so is a script
    // position with row 1.0. Positions outside aiSettings do truncate, yet a row of 1e10 is still
    // refused.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {R"({})", "\"id\": required key is missing"},
        {R"({"id": null})", "\"id\": required key is missing"},
        {R"({"id": 3})", "\"id\": expected string"},
        {R"({"id":"x","name":7})", "\"name\""},
        {R"({"id":"x","startPhase":4})", "\"startPhase\""},
        {R"({"id":"x","playerFlow":"7"})", "\"playerFlow\""},
        {R"({"id":"x","skipSetup":"false"})", "\"skipSetup\""},
        {R"({"id":"x","playerHandCardIds":["a",1]})", "\"playerHandCardIds[1]\""},
        {R"({"id":"x","boardUnits":{}})", "\"boardUnits\": expected array"},
        {R"({"id":"x","boardUnits":[null]})", "\"boardUnits[0]\": expected object"},
        {R"({"id":"x","boardUnits":[{"cardId":"u"}]})", "\"boardUnits[0].position\": required key is missing"},
        {R"({"id":"x","boardUnits":[{"position":{"row":1},"cardId":"u"}]})", "\"boardUnits[0].position.col\""},
        {R"({"id":"x","boardUnits":[{"position":{"row":1,"col":2}}]})", "\"boardUnits[0].cardId\""},
        {R"({"id":"x","boardUnits":[{"position":{"row":1,"col":2},"cardId":"u","owner":2}]})",
         "\"boardUnits[0].owner\""},
        {R"({"id":"x","socketedCards":[{"owner":"player2"}]})", "\"socketedCards[0].cardId\""},
        {R"({"id":"x","socketedCards":[{"cardId":"s","isFaceUp":1}]})", "\"socketedCards[0].isFaceUp\""},
        {R"({"id":"x","tileOverrides":[{"tileType":"water"}]})", "\"tileOverrides[0].position\""},
        {R"({"id":"x","tileOverrides":[{"position":{"row":1,"col":1},"tileType":3}]})",
         "\"tileOverrides[0].tileType\""},
        {R"({"id":"x","playerChampionPos":{"row":3}})", "\"playerChampionPos.col\": required key is missing"},
        {R"({"id":"x","aiChampionPos":[3,5]})", "\"aiChampionPos\": expected object"},
        {R"({"id":"x","playerCastlePos":{"row":1e10,"col":0}})", "\"playerCastlePos.row\": cell index"},
        {R"({"id":"x","aiSettings":[]})", "\"aiSettings\": expected object"},
        {R"({"id":"x","aiSettings":{"actionDelayMs":300.0}})", "\"aiSettings.actionDelayMs\": expected an integer"},
        {R"({"id":"x","aiSettings":{"player2Actions":[{"type":"socketCard","socketSlot":2.0}]}})",
         "\"aiSettings.player2Actions[0].socketSlot\": expected an integer, found 2.0"},
        {R"({"id":"x","aiSettings":{"player2Actions":[{"type":"wait","waitMs":1e3}]}})",
         "\"aiSettings.player2Actions[0].waitMs\": expected an integer"},
        {R"({"id":"x","aiSettings":{"player2Actions":[{"targetPosition":{"row":1.0,"col":2}}]}})",
         "\"aiSettings.player2Actions[0].targetPosition.row\": expected an integer"},
        {R"({"id":"x","aiSettings":{"player2Actions":[{"unitAtPosition":{"row":1}}]}})",
         "\"aiSettings.player2Actions[0].unitAtPosition.col\": required key is missing"},
        {R"({"id":"x","aiSettings":{"player2Actions":[{"type":"wait","targetType":7}]}})",
         "\"aiSettings.player2Actions[0].targetType\""},
        {R"({"id":"x","aiSettings":{"player2Actions":[{"type":1}]}})", "\"aiSettings.player2Actions[0].type\""},
        {R"({"id":"x","aiSettings":{"player2Actions":[{"condition":{"minHp":"3"}}]}})",
         "\"aiSettings.player2Actions[0].condition.minHp\""},
        {R"({"id":"x","aiSettings":{"player2Actions":[{"condition":{"targetExists":{"row":1,"col":2.5}}}]}})",
         "\"aiSettings.player2Actions[0].condition.targetExists.col\""},
        {R"({"id":"x","aiSettings":{"player1Actions":[{"fallbackAction":{"fallbackAction":{"waitMs":0.5}}}]}})",
         "\"aiSettings.player1Actions[0].fallbackAction.fallbackAction.waitMs\""},
        {R"({"id":"x","aiSettings":{"player1Actions":[{"fallbackAction":"pass"}]}})",
         "\"aiSettings.player1Actions[0].fallbackAction\": expected object"},
        {R"({"id":"x","story":{"onWinFlags":"won"}})", "\"story.onWinFlags\": expected array"},
        {R"({"id":"x","story":{"aiDeckId":5}})", "\"story.aiDeckId\""},
        {R"({"id":"x","battleTriggers":{}})", "\"battleTriggers\": expected array"},
        {R"({"id":"x","battleTriggers":[{"id":"t","do":[{"text":"no type"}]}]})",
         "\"battleTriggers[0].do[0].type\": required key is missing"},
    };
    for (const auto& [text, named] : cases) {
        const auto error = readError(text);
        // Fatal because the next line reads the message through the optional, which is empty when
        // the text was accepted.
        ASSERT_TRUE(error) << text << " was accepted";
        // Only a part of the message is matched, so the wording around it can change without
        // breaking the row.
        EXPECT_NE(error->find(named), std::string::npos) << text << " -> " << *error;
    }
}

// Runs two groups of texts through the same check: the common hostile cases made from a small
// valid scenario, and the broken battle files kept as fixtures. A new broken file is picked up
// just by being placed in that folder with a .json ending.
TEST(ScenarioDefinitionJson, HostileAndBrokenFilesAreRefused) {
    auto cases =
        test::commonHostileCases(R"({"id": "hostile", "boardUnits": []})", "a battle scenario must be a JSON object");
    const QDir fails(QString::fromStdString(test::fixturePath("battle_scenarios/fail")));
    // Sorting by name keeps the order of the cases the same on every machine. The entries are bare
    // file names, so the folder has to be put in front again before a file is read.
    const auto names = fails.entryList({"*.json"}, QDir::Files, QDir::Name);
    // A wrong or empty folder would otherwise add no cases and let the test pass without trying a
    // single broken file.
    ASSERT_FALSE(names.isEmpty());
    for (const auto& name : names) {
        // Each broken file fails on its own key or on its syntax; any refusal with a reason passes.
        cases.push_back({name.toStdString(), *readWholeFile(fails.filePath(name).toStdString()), ""});
    }
    test::expectHostileCases(cases, readError);
}

// The same scenario after a write and a read, for the table's texts and every shipped battle.
void expectRoundTrip(const std::string& what, const std::string& text) {
    // Labels the failures below with the row or file, since this helper runs many times within one
    // test.
    SCOPED_TRACE(what);
    // Declared ahead of the assertion because the macro runs its statement in a scope of its own,
    // and the scenario is needed after it.
    ScenarioDefinition first;
    // A fatal failure returns only from this helper, so the caller's loop still goes on to the
    // next scenario.
    ASSERT_NO_THROW(first = ScenarioDefinition::fromJsonText(text, what));
    const Json written = first.toJson();
    const ScenarioDefinition second = ScenarioDefinition::fromJson(written);
    // Writing must settle after one pass: fractions, unknown words and null keys are already
    // resolved in the first output, so the second output has to be identical to it.
    EXPECT_EQ(second.toJson().dump(), written.dump());
    ScenarioDefinition expected = first;
    // When the first scenario holds a story with nothing set, the second has no story at all,
    // because the block never reached the output. The expectation is adjusted on a copy; otherwise
    // the table's empty story row would count as a difference.
    if (expected.story && expected.story->isEmpty()) {
        expected.story.reset(); // an empty story block is not written
    }
    // Compares the scenarios themselves. A field that the writer forgets would be missing from
    // both outputs, so comparing the texts could not reveal it, while equality can for the fields
    // it covers.
    EXPECT_TRUE(second == expected) << written.dump();
}

// The table brings the odd inputs and the bundle brings the real ones, so a shipped battle that no
// longer reads, or that loses data when written, fails here under its path.
TEST(ScenarioDefinitionJson, ReadingWhatWasWrittenGivesTheSameScenario) {
    for (const auto& c : acceptedCases()) {
        expectRoundTrip(c.what, c.text);
    }
    const auto battles = AssetBundle::instance().list("assets/battles/");
    // An empty listing would skip the loop and hide that no battle was tested.
    ASSERT_FALSE(battles.empty());
    for (const auto& path : battles) {
        const auto text = AssetBundle::instance().loadString(path);
        // Stops before the dereference below if a listed path cannot be loaded.
        ASSERT_TRUE(text) << path;
        expectRoundTrip(path, *text);
    }
}

// Matters because the scenario writer leaves out an empty story. If isEmpty overlooked a key, a
// story that sets only that key would vanish on writing, as could happen to one holding just
// "aiDeckId":"grave_legion".
TEST(ScenarioDefinitionJson, StoryBlockEmptiness) {
    EXPECT_TRUE(ScenarioStoryMeta{}.isEmpty());
    // One key per row, so that no other key can make the story count as set and hide the one being
    // tested. A new story key needs its own row here.
    const std::vector<const char*> oneKeySet = {
        R"({"opponentCharacterId":"a"})",
        R"({"background":"a"})",
        R"({"music":"a"})",
        R"({"introText":""})",
        R"({"onWinFlags":["a"]})",
        R"({"onLoseFlags":["a"]})",
        R"({"onWinVars":["a"]})",
        R"({"onLoseVars":["a"]})",
        R"({"requiredCondition":"a"})",
        R"({"forceStartingHand":["a"]})",
        R"({"aiDeckId":"a"})",
    };
    for (const char* text : oneKeySet) {
        const ScenarioStoryMeta story = ScenarioStoryMeta::fromJson(Json::parse(text));
        EXPECT_FALSE(story.isEmpty()) << text;
        // The written story must hold that one key and nothing else, which also shows that unset
        // keys are left out rather than written as null or as empty lists.
        EXPECT_EQ(story.toJson(), Json::parse(text));
    }
}

} // namespace
} // namespace zd
