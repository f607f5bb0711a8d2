/*
 * Checks how battle triggers are read from JSON and how a controller turns game events into
 * callback calls. Text goes through the readers into a list of triggers, the list goes to a
 * controller together with a set of callbacks, and onBattleStart or onTurnStart then sets the
 * actions off. A Recorder behind the callbacks keeps their calls as text, so a test can compare
 * the whole sequence at once. The reader tests need no controller and compare parsed fields,
 * written JSON or error texts.
 */
#include "game/engine/battle_trigger_controller.h"

#include "platform/files.h"
#include "support/hostile_json.h"
#include "support/test_support.h"

#include <nlohmann/json.hpp>

#include <QDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zd {
namespace {

// A parse failure is reported with its reason but does not stop the test: the caller gets an empty
// list and goes on. value_or avoids dereferencing an optional without a value, which would be
// undefined behaviour.
std::vector<BattleTrigger> triggersOf(const char* text) {
    std::string error;
    auto triggers = battleTriggersFromJson(Json::parse(text), &error);
    EXPECT_TRUE(triggers.has_value()) << error;
    return triggers.value_or(std::vector<BattleTrigger>{});
}

// Records every callback as one line, in call order.
struct Recorder {
    std::vector<std::string> calls;

    // The returned functions hold this, so the recorder must stay at the same address and outlive
    // the controller that gets them. The tests declare it first, so it is destroyed last.
    BattleTriggerCallbacks callbacks() {
        auto text = [this](const char* name) {
            return [this, name](const std::string& value) { calls.push_back(std::string(name) + ":" + value); };
        };
        auto action = [this](const char* name) {
            return [this, name](const BattleTriggerAction& a) {
                calls.push_back(std::string(name) + ":" + a.str("slot").value_or(a.str("cardId").value_or("")));
            };
        };
        // The members are filled by position. Several share a type, so swapping two of them would
        // still compile and just record calls under the wrong name.
        return {action("add"), action("remove"), action("spawn"), text("emit"), text("var"), text("flag"), text("log")};
    }
};

TEST(BattleTriggerJson, ReadingFillsDefaultsAndWritingLeavesThemOut) {
    auto trigger = BattleTrigger::fromJson(Json::parse(R"({"id": "t1", "do": [{"type": "log", "text": "Hi"}]})"));
    ASSERT_TRUE(trigger);
    EXPECT_TRUE(trigger->once);
    EXPECT_EQ(trigger->when.event, "turn_start");
    EXPECT_EQ(trigger->when.side, "any");
    EXPECT_FALSE(trigger->when.turn);
    // once is true and side is any, both defaults, so neither is written; the default event is
    // written all the same. Comparing dumps also fixes the key order.
    EXPECT_EQ(trigger->toJson().dump(),
              R"({"id":"t1","when":{"event":"turn_start"},"do":[{"type":"log","text":"Hi"}]})");

    const char* full = R"({"id":"wave","once":false,"when":{"event":"turn_start","turn":3,"side":"enemy"},)"
                       R"("do":[{"type":"add_player","slot":"player3","teamId":1,"spawn":{"row":2,"col":5}}]})";
    auto read = BattleTrigger::fromJson(Json::parse(full));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->toJson().dump(), Json::parse(full).dump());
    EXPECT_EQ(BattleTrigger::fromJson(read->toJson()), read);
}

TEST(BattleTriggerJson, ActionParametersReadByKind) {
    auto action = BattleTriggerAction::fromJson(
        Json::parse(R"({"type":"add_player","slot":"player2","teamId":2.9,"flow":"ten","spawn":{"row":1,"col":4}})"));
    ASSERT_TRUE(action);
    EXPECT_EQ(action->str("slot"), "player2");
    EXPECT_EQ(action->integer("teamId"), 2); // the fraction is dropped
    EXPECT_FALSE(action->integer("flow"));   // a text is not a number
    EXPECT_FALSE(action->str("teamId"));
    EXPECT_FALSE(action->str("name"));
    ASSERT_TRUE(action->map("spawn"));
    EXPECT_EQ(action->map("spawn")->at("col"), 4);
    EXPECT_FALSE(action->map("slot"));
    // The type is kept apart from the parameters, so code that walks params will not meet it.
    EXPECT_FALSE(action->params->contains("type"));
}

TEST(BattleTriggerJson, MalformedTriggersAreRefusedWithAReason) {
    // Pairs of a JSON text and a word its error must contain. The last two fail on the list
    // itself: an object in place of an array, and an element that is no object, reported with its
    // index.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {R"([{"id": 7}])", "id"},
        {R"([{"id": "a", "when": [1]}])", "when"},
        {R"([{"id": "a", "when": {"turn": "three"}}])", "turn"},
        {R"([{"id": "a", "do": [{"text": "no type"}]}])", "type"},
        {R"([{"id": "a", "do": {"type": "log"}}])", "do"},
        {R"([{"id": "a", "once": "yes"}])", "once"},
        {R"({"id": "a"})", "battleTriggers"},
        {R"([3])", "battleTriggers[0]"},
    };
    for (const auto& [text, named] : cases) {
        std::string error;
        EXPECT_FALSE(battleTriggersFromJson(Json::parse(text), &error)) << text;
        EXPECT_NE(error.find(named), std::string::npos) << text << " -> " << error;
    }
}

// Turns the reader's result round for the table of cases: no value means the text was accepted, a
// value is the error. A scenario without triggers also counts as accepted.
std::optional<std::string> scenarioError(const std::string& text) {
    std::string error;
    if (battleTriggersFromScenarioText(text, "scenario.json", &error)) {
        return std::nullopt;
    }
    return error;
}

TEST(BattleTriggerScenarioText, HostileScenarioTextsAreRefusedWithTheirError) {
    const std::string valid =
        R"({"id": "wave_test", "battleTriggers": [{"id": "t1", "do": [{"type": "log", "text": "Hi"}]}]})";
    auto cases = test::commonHostileCases(valid, "a scenario must be a JSON object");
    // Five hundred triggers of four actions each, far beyond any scripted battle.
    std::string triggers;
    for (int i = 0; i < 500; ++i) {
        triggers += std::string(i == 0 ? "" : ", ") + R"({"id": "t)" + std::to_string(i) +
                    R"(", "once": false, "when": {"event": "turn_start", "turn": 3, "side": "enemy"}, "do": [)" +
                    R"({"type": "add_player", "slot": "player3", "teamId": 1, "spawn": {"row": 2, "col": 5}},)" +
                    R"({"type": "spawn_unit", "cardId": "wisp", "at": {"row": 1, "col": 1}},)" +
                    R"({"type": "set_flag", "flag": "wave"}, {"type": "log", "text": "Wave"}]})";
    }
    cases.push_back({"the largest realistic scenario", R"({"battleTriggers": [)" + triggers + "]}", std::nullopt});
    // The parameter already sits five levels deep: scenario object, trigger list, trigger, action
    // list, action. With 59 arrays inside, the text reaches 64 levels and is accepted; 60 arrays
    // make 65 and are refused.
    cases.push_back(
        {"action parameters at the limit",
         R"({"battleTriggers": [{"id": "a", "do": [{"type": "log", "spawn": )" + test::nestedArrays(59) + "}]}]}",
         std::nullopt});
    cases.push_back(
        {"action parameters past the limit",
         R"({"battleTriggers": [{"id": "a", "do": [{"type": "log", "spawn": )" + test::nestedArrays(60) + "}]}]}",
         "scenario.json: JSON nests deeper than 64 levels"});
    cases.push_back({"no battle triggers at all", R"({"id": "plain"})", std::nullopt});
    const QDir fails(QString::fromStdString(test::fixturePath("battle_triggers/fail")));
    const auto names = fails.entryList({"*.json"}, QDir::Files, QDir::Name);
    // A missing or empty fixture folder would leave the loop without work, and the test could pass
    // without having tried a fixture.
    ASSERT_FALSE(names.isEmpty());
    for (const auto& name : names) {
        cases.push_back({name.toStdString(), *readWholeFile(fails.filePath(name).toStdString()), "scenario.json: "});
    }
    test::expectHostileCases(cases, scenarioError);
}

TEST(BattleTriggerScenarioText, TriggersReadFromTheScenario) {
    std::string error;
    const auto triggers = battleTriggersFromScenarioText(
        R"({"id": "s", "battleTriggers": [{"id": "w", "when": {"turn": 2}, "do": [{"type": "log", "text": "x"}]}]})",
        "scenario.json", &error);
    ASSERT_TRUE(triggers) << error;
    ASSERT_EQ(triggers->size(), 1u);
    EXPECT_EQ(triggers->front().when.turn, 2);
    EXPECT_EQ(scenarioError(R"({"battleTriggers": [{"id": 7}]})"),
              "scenario.json: \"battleTriggers[0].id\": expected string, found number");
}

TEST(BattleTriggerController, OnceOnlyAndRepeatingTriggers) {
    Recorder recorder;
    BattleTriggerController controller(recorder.callbacks(), triggersOf(R"([
        {"id": "first", "do": [{"type": "log", "message": "once"}]},
        {"id": "every", "once": false, "do": [{"type": "log", "message": "again"}]}
    ])"));
    controller.onTurnStart(1, 0);
    controller.onTurnStart(2, 0);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"log:once", "log:again", "log:again"}));
}

// Firing is remembered by id, not by trigger. Turn 1 spends dup, so the second dup is skipped on
// turn 2. The repeating shared trigger also records its id on turn 1, which blocks the once-only
// trigger of the same id although that one has not run.
TEST(BattleTriggerController, SharedIdsSpendTheOnceOnlyTrigger) {
    Recorder recorder;
    BattleTriggerController controller(recorder.callbacks(), triggersOf(R"([
        {"id": "dup", "when": {"turn": 1}, "do": [{"type": "log", "text": "a"}]},
        {"id": "dup", "when": {"turn": 2}, "do": [{"type": "log", "text": "b"}]},
        {"id": "shared", "once": false, "when": {"turn": 1}, "do": [{"type": "log", "text": "repeat"}]},
        {"id": "shared", "when": {"turn": 2}, "do": [{"type": "log", "text": "never"}]}
    ])"));
    controller.onTurnStart(1, 0);
    controller.onTurnStart(2, 0);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"log:a", "log:repeat"}));
}

TEST(BattleTriggerController, MatchingByEventTurnAndSide) {
    struct Case {
        const char* condition;
        const char* event;
        std::optional<int64_t> turn;
        std::optional<int64_t> team;
        bool fires;
    };
    // battle_start passes no turn and no team: a condition with a turn then fails, while one with
    // a side still matches. On turn_start team 0 is the player and team 1 the enemy, and an
    // unknown side such as allies matches like any. A condition without an event stands for
    // turn_start.
    const std::vector<Case> cases = {
        {R"({"event":"battle_start"})", "battle_start", std::nullopt, std::nullopt, true},
        {R"({"event":"battle_start","turn":1})", "battle_start", std::nullopt, std::nullopt, false},
        {R"({"event":"battle_start","side":"player"})", "battle_start", std::nullopt, std::nullopt, true},
        {R"({"turn":3})", "turn_start", 3, 0, true},
        {R"({"turn":3})", "turn_start", 4, 0, false},
        {R"({"side":"enemy"})", "turn_start", 1, 1, true},
        {R"({"side":"enemy"})", "turn_start", 1, 0, false},
        {R"({"side":"player"})", "turn_start", 1, 0, true},
        {R"({"side":"player"})", "turn_start", 1, 1, false},
        {R"({"side":"any"})", "turn_start", 1, 1, true},
        {R"({"side":"allies"})", "turn_start", 1, 1, true},
        {R"({"event":"turn_end"})", "turn_start", 1, 0, false},
    };
    for (const auto& c : cases) {
        auto condition = BattleTriggerCondition::fromJson(Json::parse(c.condition));
        ASSERT_TRUE(condition) << c.condition;
        EXPECT_EQ(BattleTriggerController::matches(*condition, c.event, c.turn, c.team), c.fires)
            << c.condition << " on " << c.event;
    }
}

TEST(BattleTriggerController, ActionsRunInOrderThroughTheirCallbacks) {
    Recorder recorder;
    BattleTriggerController controller(recorder.callbacks(), triggersOf(R"([
        {"id": "start", "when": {"event": "battle_start"}, "do": [
            {"type": "add_player", "slot": "player2"},
            {"type": "spawn_units", "cardId": "wolf"},
            {"type": "mystery"},
            {"type": "emit_event", "name": "ambush"},
            {"type": "emit_event"},
            {"type": "set_var", "var": "x", "expr": "x = 1"},
            {"type": "set_var", "var": "y"},
            {"type": "set_flag", "flag": "seen"},
            {"type": "banner", "message": "Wave one", "text": "ignored"},
            {"type": "remove_player", "slot": "player2"}
        ]}
    ])"));
    // Ten actions give nine calls, as emit_event without a name is dropped. set_var without expr
    // passes the variable's name instead, banner goes to log and prefers message over text, and an
    // unknown type is logged without stopping the rest. The trigger is once-only by default, so
    // the second start adds nothing.
    controller.onBattleStart();
    controller.onBattleStart();
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{
                                  "add:player2", "spawn:wolf", "log:[BattleTrigger] unknown action type: mystery",
                                  "emit:ambush", "var:x = 1", "var:y", "flag:seen", "log:Wave one", "remove:player2"}));
}

TEST(BattleTriggerController, TriggersAreChosenBeforeAnyActionRuns) {
    std::vector<BattleTrigger> triggers = triggersOf(R"([
        {"id": "a", "do": [{"type": "log", "text": "a"}]},
        {"id": "b", "do": [{"type": "log", "text": "b"}]}
    ])");
    std::vector<std::string> seen;
    // The callback needs the controller, but the controller takes the callbacks when it is built.
    // The pointer bridges this and must be set before onTurnStart, or the log callback would
    // follow a null pointer.
    BattleTriggerController* self = nullptr;
    BattleTriggerCallbacks callbacks;
    callbacks.log = [&](const std::string& text) {
        // Both triggers are already marked fired when the first action runs.
        seen.push_back(text + std::to_string(self->firedIds().size()));
    };
    BattleTriggerController controller(callbacks, triggers);
    self = &controller;
    controller.onTurnStart(1, 0);
    // The digit is the number of fired ids at that moment. Marking triggers one by one as they ran
    // would give a1 and b2.
    EXPECT_EQ(seen, (std::vector<std::string>{"a2", "b2"}));
}

} // namespace
} // namespace zd
