/*
 * Plays small story episodes through a controller and compares what it did with what was expected.
 * A test builds an episode from JSON, loads it, starts playback and calls settleStory so the
 * playback runs up to its next wait. It then answers that wait and settles again before checking
 * anything. Timed waits are held by HeldStoryController and end when the test says so, which
 * removes real time from the results. StoryTestHost records the callbacks as text in call order,
 * and LogCapture collects the log. The variables catalogue is shared by the tests, so the fixture
 * resets it around each one.
 */
#include "game/story/story_controller.h"
#include "game/story/story_variables.h"
#include "platform/log.h"
#include "support/story_test_host.h"
#include "support/test_support.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::HeldStoryController;
using test::settleStory;
using test::StoryTestHost;

// The catalogue is reached through a static instance and would carry definitions from one test
// into the next. It is therefore reset both before and after a test, so that a test which loads
// its own definitions leaves none behind.
class StoryPlaybackTest : public ::testing::Test {
protected:
    void SetUp() override {
        StoryVariablesCatalog::resetForTesting();
        // An empty variable list gives playback no defaults to seed. Tests that count state
        // changes or compare variables rely on that; those that need defaults reset the catalogue
        // and load their own.
        StoryVariablesCatalog::instance().loadFromMap(Json{{"variables", Json::array()}});
    }
    void TearDown() override { StoryVariablesCatalog::resetForTesting(); }
};

// One answer the test gives the controller at a wait: "advance", "choice 2", "question Alex",
// "soul died", "action placeChampion" or "wait" (the oldest held wait still running ends).
void answerStory(HeldStoryController& controller, const std::string& answer, std::size_t& endedWaits) {
    // Takes everything after the first space, so an answer may itself contain spaces. The branches
    // that call it have already matched a prefix ending in a space, so find succeeds there.
    const auto argument = [&answer]() { return answer.substr(answer.find(' ') + 1); };
    if (answer == "advance") {
        controller.advanceDialogue();
    } else if (answer.rfind("choice ", 0) == 0) {
        // The number is the zero-based position in the beat's choice list. std::stoll throws on
        // text that is not a number, which fails the test instead of choosing option 0.
        controller.selectChoice(std::stoll(argument()));
    } else if (answer.rfind("question ", 0) == 0) {
        controller.submitQuestion(argument());
    } else if (answer.rfind("soul ", 0) == 0) {
        controller.submitSoulAttack(argument());
    } else if (answer.rfind("action ", 0) == 0) {
        controller.onActionPerformed(argument());
    } else if (answer == "wait") {
        // Ended waits stay in the controller's list, so positions are stable and the next wait to
        // end is one further on. The counter is the caller's, passed by reference, and must start
        // at 0 for each controller.
        controller.endWait(endedWaits++);
    }
}

// Rows fill this struct by position and leave out trailing fields, which then take their defaults.
// A new field belongs at the end; inserted earlier, it would shift the values of the existing
// rows.
struct BeatRow {
    const char* name;
    // The beats of a one-scene episode, as JSON.
    std::string beats;
    // True makes the test report an action before playback starts, which is what switches the
    // beats to fast-forward.
    bool fastForward = false;
    // Given in order, one per wait. Too many answers fail the row because playback is already
    // done; too few fail it because playback is still waiting at the end.
    std::vector<std::string> answers{};
    // The complete list of host calls in order, except the closing episodeComplete, which the test
    // appends itself.
    std::vector<std::string> calls{};
    // Log lines that have to appear. Order is not checked and further lines are allowed, unlike
    // the host calls, which must match exactly.
    std::vector<std::string> lines{};
    // What the story state holds afterwards: variable name to its JSON text.
    std::vector<std::pair<std::string, std::string>> variables{};
    // Lengths in milliseconds of the waits the controller asked for, including those already
    // ended. The empty default therefore also asserts that a beat asks for no timed wait.
    std::vector<int64_t> waits{};
    // Removes the soul attack callback after the host is installed, to reach the path where the
    // beat is skipped.
    bool withoutSoulHandler = false;
};

// Runs a one-scene episode per row and checks host calls, log, variables and waits together, so an
// unexpected side effect shows up even when the main result is right.
TEST_F(StoryPlaybackTest, EveryBeatTypePlaysAsItsRowSays) {
    // Five characters more than the 40 that the fast-forward log line keeps, so the cut is
    // visible.
    const std::string longText(45, 'a');
    // In UTF-8 this letter takes two bytes, so 45 of them are 90 bytes. The expected lead is 40
    // letters, or 80 bytes; a cut at 40 bytes would leave only 20 letters, and an odd byte limit
    // would split one.
    std::string accented;
    for (int i = 0; i < 45; ++i) {
        accented += "é";
    }
    std::string accentedLead;
    for (int i = 0; i < 40; ++i) {
        accentedLead += "é";
    }
    // Variables are compared as JSON text, so strings carry their quotes, and the integer 1
    // differs from true. In the hidden-option row, "choice 2" picks c although b's condition
    // fails, because positions count the full list; gold has no value yet, so "+= 2" gives 2. A
    // fast-forwarded question stores a value too: the first option's value, an empty string when a
    // choice question has no options, or "Player" for the row that gives no kind.
    const std::vector<BeatRow> rows = {
        {"dialogue with a speaker",
         R"([{"type":"dialogue","speaker":"guide","expression":"happy","text":"Hi"}])",
         false,
         {"advance"},
         {"character(guide, happy, center, true)"}},
        {"dialogue fast-forwarded",
         R"([{"type":"dialogue","speaker":"guide","text":")" + longText + R"("}])",
         true,
         {},
         {},
         {"[StoryController] Fast-forwarding dialogue: " + std::string(40, 'a') + "..."}},
        {"narrator fast-forwarded, cut at a code point",
         R"([{"type":"narrator","text":")" + accented + R"("}])",
         true,
         {},
         {},
         {"[StoryController] Fast-forwarding narrator: " + accentedLead + "..."}},
        {"narrator", R"([{"type":"narrator","speaker":"guide","text":"Once"}])", false, {"advance"}, {}},
        {"choice: an index counts hidden options",
         R"([{"type":"choice","choices":[{"text":"a","setFlag":"took_a"},
              {"text":"b","condition":"flag:never","setFlag":"took_b"},
              {"text":"c","setFlag":"took_c","setVar":"gold += 2"}]}])",
         false,
         {"choice 2"},
         {},
         {},
         {{"gold", "2"}}},
        {"choice fast-forwarded takes the first",
         R"([{"type":"choice","choices":[{"text":"a","setVar":"gold = 7"},{"text":"b","setVar":"gold = 9"}]}])",
         true,
         {},
         {},
         {"[StoryController] Fast-forwarding choice, auto-selecting first"},
         {{"gold", "7"}}},
        {"choice without options",
         R"([{"type":"choice","choices":[]}])",
         false,
         {},
         {},
         {"[StoryController] Choice beat has no choices"}},
        {"choice without options fast-forwarded",
         R"([{"type":"choice"}])",
         true,
         {},
         {},
         {"[StoryController] Fast-forwarding choice, auto-selecting first"}},
        {"action",
         R"([{"type":"action","action":"give","actionParams":{"a":1}}])",
         false,
         {},
         {R"(action(give, {"a":1}))"}},
        {"action without a name", R"([{"type":"action"}])", false, {}, {}},
        {"highlight, then a wait for a game action clears it",
         R"([{"type":"tutorialHighlight","target":"endTurnButton","filter":"glow"},
             {"type":"waitForAction","waitAction":"placeChampion"}])",
         false,
         {"action placeChampion"},
         {"highlight(endTurnButton, glow, true)", "highlight(endTurnButton, null, false)"},
         {"[StoryController] Processing waitForAction: placeChampion"}},
        {"scene transition",
         R"([{"type":"sceneTransition","background":"forest"}])",
         false,
         {},
         {"background(forest)"}},
        {"character enters",
         R"([{"type":"characterEnter","character":"guide","position":"left"}])",
         false,
         {},
         {"character(guide, neutral, left, true)"}},
        {"character never shown leaves",
         R"([{"type":"characterExit","character":"ghost"}])",
         false,
         {},
         {"character(ghost, neutral, center, false)"}},
        {"effect: its parameters' type wins",
         R"([{"type":"effect","effectType":"shake","effectParams":{"type":"flash","power":2}}])",
         false,
         {},
         {R"(action(effect, {"type":"flash","power":2}))"}},
        {"effect", R"([{"type":"effect","effectType":"shake"}])", false, {}, {R"(action(effect, {"type":"shake"}))"}},
        {"illustration",
         R"([{"type":"illustration","illustrationPath":"art/a.png","illustrationCaption":"A view",
              "speaker":"guide","text":"Look","expression":"awed"}])",
         false,
         {"advance"},
         {"illustration(art/a.png, A view, center, 1.0, fade, true)", "character(guide, awed, center, true)",
          "illustration(art/a.png, null, center, 1.0, fade, false)"}},
        {"illustration fast-forwarded",
         R"([{"type":"illustration","illustrationPath":"art/a.png"}])",
         true,
         {},
         {},
         {"[StoryController] Fast-forwarding illustration"}},
        {"camera focus holds 1500 ms",
         R"([{"type":"cameraFocus","focusTarget":"castle"}])",
         false,
         {"wait"},
         {},
         {},
         {},
         {1500}},
        {"camera focus without a target", R"([{"type":"cameraFocus"}])", false, {}, {}},
        {"commentary holds its own time",
         R"([{"type":"battleCommentary","text":"Ouch","displayDurationMs":2500}])",
         false,
         {"wait"},
         {},
         {},
         {},
         {2500}},
        {"commentary holds 2000 ms",
         R"([{"type":"battleCommentary","text":"Ouch"}])",
         false,
         {"wait"},
         {},
         {},
         {},
         {2000}},
        {"emote holds 1500 ms", R"([{"type":"emoteBubble","emoteType":"angry"}])", false, {"wait"}, {}, {}, {}, {1500}},
        {"question",
         R"([{"type":"question","questionVariable":"player_name","questionKind":"text"}])",
         false,
         {"question Alex"},
         {"question(player_name)"},
         {},
         {{"player_name", R"("Alex")"}}},
        {"question of a choice fast-forwarded without options",
         R"([{"type":"question","questionVariable":"pick","questionKind":"choice"}])",
         true,
         {},
         {},
         {},
         {{"pick", R"("")"}}},
        {"question of a choice fast-forwarded",
         R"([{"type":"question","questionVariable":"pick","questionKind":"choice",
              "questionOptions":[{"label":"Red","value":"red"},{"label":"Blue"}]}])",
         true,
         {},
         {},
         {},
         {{"pick", R"("red")"}}},
        {"question fast-forwarded",
         R"([{"type":"question","questionVariable":"player_name"}])",
         true,
         {},
         {},
         {},
         {{"player_name", R"("Player")"}}},
        {"question without a variable",
         R"([{"type":"question"}])",
         false,
         {},
         {},
         {"[StoryController] question beat missing questionVariable — skipping"}},
        {"battle fade-out",
         R"([{"type":"battleFadeOut","background":"ruins"}])",
         false,
         {},
         {"background(ruins)", "fadeOut(ruins, 1200)"}},
        {"battle fade-out without a background",
         R"([{"type":"battleFadeOut","fadeDurationMs":300}])",
         false,
         {},
         {"fadeOut(null, 300)"}},
        {"soul attack died",
         R"([{"type":"soulAttack","soulAttackId":"sa1","soulResultVariable":"won_sa"}])",
         false,
         {"soul died"},
         {"soulAttack(sa1)"},
         {},
         {{"won_sa", "false"}}},
        {"soul attack survived",
         R"([{"type":"soulAttack","soulAttackId":"sa1","soulResultVariable":"won_sa"}])",
         false,
         {"soul survived"},
         {"soulAttack(sa1)"},
         {},
         {{"won_sa", "true"}}},
        {"soul attack fast-forwarded stores the integer 1",
         R"([{"type":"soulAttack","soulAttackId":"sa1","soulResultVariable":"won_sa"}])",
         true,
         {},
         {},
         {},
         {{"won_sa", "1"}}},
        {"soul attack without an id",
         R"([{"type":"soulAttack","soulAttackId":""}])",
         false,
         {},
         {},
         {"[StoryController] soulAttack beat missing soulAttackId — skipping"}},
        {"soul attack without a handler",
         R"([{"type":"soulAttack","soulAttackId":"sa1"}])",
         false,
         {},
         {},
         {"[StoryController] soulAttack beat but no host handler — skipping"},
         {},
         {},
         true},
    };
    for (const BeatRow& row : rows) {
        SCOPED_TRACE(row.name);
        // A new controller and host for each row keep state, calls and waits from leaking into the
        // next one.
        HeldStoryController controller;
        StoryTestHost host;
        host.install(controller);
        if (row.withoutSoulHandler) {
            // This has to follow install, which would otherwise put the handler back.
            controller.onSoulAttack = nullptr;
        }
        // Capturing starts before the load so that lines written while loading are included.
        LogCapture log;
        controller.loadEpisode(test::storyEpisodeOfBeats(row.beats));
        if (row.fastForward) {
            // No beat is waiting for this action yet. Reporting it before the start makes the
            // beats take their fast-forward path, so those rows need no answers.
            controller.onActionPerformed("earlyAction");
        }
        // The returned object records whether playback finished and with which error, so the test
        // can look at it between steps.
        auto run = test::startStory(controller);
        std::size_t endedWaits = 0;
        for (const std::string& answer : row.answers) {
            // Playback has to reach its wait before the answer is given; an answer sent earlier
            // would find nothing pending.
            settleStory();
            // An assertion here leaves the whole test, so the rows after a failing one do not run.
            // The trace names the row.
            ASSERT_FALSE(run->done) << "finished before the answer " << answer;
            answerStory(controller, answer, endedWaits);
        }
        settleStory();
        EXPECT_TRUE(run->done);
        EXPECT_EQ(run->error, std::nullopt);
        std::vector<std::string> expectedCalls = row.calls;
        // Each row's episode is expected to run to its end, even when its beat was skipped for
        // missing data, so this call is added here and not repeated in the table.
        expectedCalls.push_back("episodeComplete(ep_test, true)");
        EXPECT_EQ(host.calls, expectedCalls);
        for (const std::string& line : row.lines) {
            EXPECT_TRUE(std::find(log.lines().begin(), log.lines().end(), line) != log.lines().end()) << line;
        }
        // The reference is const on purpose: operator[] on a non-const object would insert null
        // for a missing name and change the state under test.
        const Json& variables = controller.storyState.variables;
        for (const auto& [name, value] : row.variables) {
            // Reading a missing key through the const operator[] is undefined in the JSON library,
            // so presence is asserted before the value is read.
            ASSERT_TRUE(variables.contains(name)) << name;
            EXPECT_EQ(variables[name].dump(), value) << name;
        }
        EXPECT_EQ(controller.waitLengths(), row.waits);
        EXPECT_FALSE(controller.isWaitingForInput);
        // The one-scene episode has ended.
        EXPECT_EQ(controller.storyState.getEpisodeProgress("ep_test").status, EpisodeStatus::completed);
    }
}

// A beat whose condition fails is passed over as a whole: it does not wait for the player, and its
// flag and variable stay unset.
TEST_F(StoryPlaybackTest, ConditionsDecideWhetherABeatAndItsSettingsRun) {
    struct Row {
        const char* condition;
        std::vector<std::string> flags;
        int64_t gold;
        bool holds;
    };
    // A leading "!" inverts the condition that follows. Gold of 3 meets ">= 3" and 2 does not,
    // which pins the boundary. A bare "met_guide", with neither "flag:" nor "var:" in front, holds
    // although no such flag is set, so an unrecognised condition lets its beat run.
    const std::vector<Row> rows = {
        {"flag:met_guide", {}, 0, false}, {"flag:met_guide", {"met_guide"}, 0, true},
        {"!flag:met_guide", {}, 0, true}, {"!flag:met_guide", {"met_guide"}, 0, false},
        {"met_guide", {}, 0, true},       {"var:gold >= 3", {}, 3, true},
        {"var:gold >= 3", {}, 2, false},  {"!var:gold >= 3", {}, 2, true},
        {"!var:gold >= 3", {}, 4, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.condition);
        HeldStoryController controller;
        StoryTestHost host;
        host.install(controller);
        StoryState state = StoryState::initial().withVariable("gold", Json(row.gold));
        for (const std::string& flag : row.flags) {
            state = state.withFlag(flag);
        }
        // The state is put in place before the load, and loading keeps these flags and variables;
        // otherwise the conditions would be judged against an empty state.
        controller.storyState = state;
        Json beat = {{"type", "dialogue"}, {"condition", row.condition}, {"setFlag", "ran"}, {"setVar", "marks = 1"}};
        controller.loadEpisode(test::storyEpisodeOfBeats(Json::array({beat}).dump()));
        auto run = test::startStory(controller);
        settleStory();
        // The beat has no text but still waits for an advance when it runs, so a pending advance
        // shows that the condition held.
        EXPECT_EQ(controller.isAdvancePending(), row.holds);
        // When the beat was skipped, playback is already over and there is nothing to advance, so
        // the same steps serve both outcomes.
        controller.advanceDialogue();
        settleStory();
        EXPECT_TRUE(run->done);
        EXPECT_EQ(controller.storyState.flags.contains("ran"), row.holds);
        const Json& variables = controller.storyState.variables;
        EXPECT_EQ(variables.contains("marks"), row.holds);
    }
}

TEST_F(StoryPlaybackTest, SetVarsAreClampedAndAMalformedOneIsReportedAndCommitted) {
    // Replaces the empty catalogue from SetUp with one variable that has bounds, since clamping
    // takes its limits from the catalogue.
    StoryVariablesCatalog::resetForTesting();
    StoryVariablesCatalog::instance().loadFromMap(
        Json{{"variables", Json::array({Json{{"id", "trust"}, {"defaultValue", 1}, {"min", 0}, {"max", 5}}})}});
    HeldStoryController controller;
    StoryTestHost host;
    host.install(controller);
    LogCapture log;
    controller.loadEpisode(test::storyEpisodeOfBeats(
        R"([{"type":"sceneTransition","setVar":"trust += 10"},{"type":"sceneTransition","setVar":"gold +"}])"));
    // Loading changes the state as well, because it marks the episode as in progress. Counting
    // from here leaves that out.
    const int changesAfterLoad = host.stateChanges;
    auto run = test::startStory(controller);
    settleStory();
    EXPECT_TRUE(run->done);
    const Json& variables = controller.storyState.variables;
    // The seeded default is 1, adding 10 gives 11, and the maximum of 5 cuts it back.
    EXPECT_EQ(variables["trust"], 5);
    // The malformed text sets nothing, yet its beat still counts as one state change in the total
    // below.
    EXPECT_TRUE(log.contains("[StoryController] Ignoring malformed setVar: \"gold +\""));
    // Seeding the default, both set-variable beats, and the end of the episode.
    EXPECT_EQ(host.stateChanges - changesAfterLoad, 4);
}

// A default fills a gap and does not overwrite a value the player already has. With nothing to
// seed, starting reports no state change at all.
TEST_F(StoryPlaybackTest, StartingSeedsOnlyMissingDefaultsAndNotWithAnEmptyCatalogue) {
    {
        HeldStoryController controller;
        StoryTestHost host;
        host.install(controller);
        controller.loadEpisode(test::storyEpisodeOfBeats(R"([{"type":"narrator","text":"a"}])"));
        const int changes = host.stateChanges;
        auto run = test::startStory(controller);
        settleStory();
        // The narrator beat is still waiting for an advance here, so the change made at the end of
        // the episode cannot blur the count.
        EXPECT_EQ(host.stateChanges, changes);
        // Ends the waiting playback, so that it is finished before the controller and host go out
        // of scope.
        controller.stopPlayback();
        settleStory();
        EXPECT_TRUE(run->done);
    }
    StoryVariablesCatalog::resetForTesting();
    StoryVariablesCatalog::instance().loadFromMap(
        Json{{"variables",
              Json::array({Json{{"id", "gold"}, {"defaultValue", 5}}, Json{{"id", "trust"}, {"defaultValue", 1}}})}});
    HeldStoryController controller;
    StoryTestHost host;
    host.install(controller);
    // Trust already holds 4 while gold is absent, so one of the two defaults applies and the other
    // must not.
    controller.storyState = StoryState::initial().withVariable("trust", Json(4));
    controller.loadEpisode(test::storyEpisodeOfBeats(R"([{"type":"narrator","text":"a"}])"));
    const int changes = host.stateChanges;
    auto run = test::startStory(controller);
    settleStory();
    // One report covers the whole seeding step.
    EXPECT_EQ(host.stateChanges, changes + 1);
    const Json& variables = controller.storyState.variables;
    EXPECT_EQ(variables["gold"], 5);
    EXPECT_EQ(variables["trust"], 4);
    controller.stopPlayback();
    settleStory();
}

// Follows one controller from no episode, through an episode without scenes, to a normal one. The
// host's counters run through all three stages.
TEST_F(StoryPlaybackTest, LoadingReportsTheSceneAndStartingWithoutAnEpisodeDoesNothing) {
    LogCapture log;
    HeldStoryController controller;
    StoryTestHost host;
    host.install(controller);
    auto run = test::startStory(controller);
    settleStory();
    EXPECT_TRUE(run->done);
    EXPECT_TRUE(log.contains("[StoryController] No episode loaded"));

    controller.loadEpisode(test::storyEpisodeFrom(R"({"id":"empty","title":"Empty","scenes":[]})"));
    EXPECT_TRUE(log.contains("[StoryController] Episode has no scenes: empty"));
    // An episode without scenes leaves no playback state, so code that reads it has to check for a
    // value first.
    EXPECT_FALSE(controller.playbackState.has_value());

    controller.loadEpisode(test::storyEpisodeFrom(
        R"({"id":"ep","title":"The Road","scenes":[{"id":"gate","type":"dialogue","background":"gate_day",
            "beats":[{"type":"narrator","text":"a"},{"type":"narrator","text":"b"}]}]})"));
    // The scene line comes before the line for the loaded episode, so they are the last two in
    // that order.
    EXPECT_EQ(log.lines().at(log.lines().size() - 2), "[StoryController] Dialogue scene gate: 2 beats");
    EXPECT_EQ(log.lines().back(), "[StoryController] Loaded episode: The Road");
    ASSERT_TRUE(controller.playbackState.has_value());
    // The scene's background is in the playback state as soon as the episode is loaded, before
    // playback starts.
    EXPECT_EQ(controller.playbackState->currentBackground, "gate_day");
    EXPECT_FALSE(controller.isPlaying);
    EXPECT_EQ(controller.storyState.getEpisodeProgress("ep").status, EpisodeStatus::inProgress);
    // These totals count from install. The start without an episode and the load without scenes
    // therefore added nothing, and the normal load added one of each.
    EXPECT_EQ(host.notifications, 1);
    EXPECT_EQ(host.stateChanges, 1);

    run = test::startStory(controller);
    settleStory();
    // The background is reported once across load and start. The narrator beats make no host call,
    // so the list holds nothing else.
    EXPECT_EQ(host.calls, std::vector<std::string>{"background(gate_day)"});
    EXPECT_EQ(controller.currentBeat()->text, "a");
    controller.advanceDialogue();
    settleStory();
    EXPECT_EQ(controller.currentBeat()->text, "b");
    controller.advanceDialogue();
    settleStory();
    EXPECT_TRUE(run->done);
    // currentBeat returns a null pointer once the episode has ended, so callers must check it
    // before using it.
    EXPECT_EQ(controller.currentBeat(), nullptr);
}

// A timed advance may end the beat that started it and no later one. No host is installed, which
// also shows playback working without callbacks.
TEST_F(StoryPlaybackTest, TheAutomaticAdvanceBelongsToItsOwnBeat) {
    // Zero and negative lengths start no timer; the beat then waits for the player like one
    // without the setting.
    for (const int64_t ms : {0, -5}) {
        HeldStoryController controller;
        controller.loadEpisode(test::storyEpisodeOfBeats(
            Json::array({Json{{"type", "dialogue"}, {"text", "a"}, {"autoAdvanceMs", ms}}}).dump()));
        auto run = test::startStory(controller);
        settleStory();
        EXPECT_TRUE(controller.waits.empty());
        EXPECT_TRUE(controller.isAdvancePending());
        controller.stopPlayback();
        settleStory();
    }
    {
        HeldStoryController controller;
        controller.loadEpisode(test::storyEpisodeOfBeats(
            R"([{"type":"dialogue","text":"a","autoAdvanceMs":1500},{"type":"dialogue","text":"b"}])"));
        auto run = test::startStory(controller);
        settleStory();
        // Asserted because ending wait 0 below needs it to exist. The timer runs beside the normal
        // wait for input and does not replace it.
        ASSERT_EQ(controller.waitLengths(), std::vector<int64_t>{1500});
        EXPECT_TRUE(controller.isWaitingForInput);
        controller.endWait(0);
        settleStory();
        EXPECT_EQ(controller.currentBeat()->text, "b");
        EXPECT_TRUE(controller.isAdvancePending());
        controller.stopPlayback();
        settleStory();
    }
    {
        // The player advances first; the timer then finds a later beat waiting and leaves it.
        HeldStoryController controller;
        controller.loadEpisode(test::storyEpisodeOfBeats(
            R"([{"type":"dialogue","text":"a","autoAdvanceMs":1500},{"type":"dialogue","text":"b"}])"));
        auto run = test::startStory(controller);
        settleStory();
        controller.advanceDialogue();
        settleStory();
        ASSERT_EQ(controller.currentBeat()->text, "b");
        // This timer belongs to beat a, which the player has already left. If it merely advanced
        // whatever was pending, b would be skipped unread.
        controller.endWait(0);
        settleStory();
        EXPECT_EQ(controller.currentBeat()->text, "b");
        EXPECT_TRUE(controller.isAdvancePending());
        EXPECT_TRUE(controller.isWaitingForInput);
        controller.stopPlayback();
        settleStory();
        EXPECT_TRUE(run->done);
    }
}

// Beats that hold time block the ones after them, so host calls may appear only as each wait ends.
TEST_F(StoryPlaybackTest, HeldWaitsKeepTheOrderOfEvents) {
    HeldStoryController controller;
    StoryTestHost host;
    host.install(controller);
    // The focus length of 99999999999 ms is about 1157 days, far over the cap, while the emote
    // brings its own default length. The two character beats around each wait show where playback
    // stands.
    controller.loadEpisode(test::storyEpisodeOfBeats(
        R"([{"type":"characterEnter","character":"a"},{"type":"cameraFocus","focusTarget":"x","focusDurationMs":99999999999},
            {"type":"characterEnter","character":"b"},{"type":"emoteBubble","emoteType":"joy"},
            {"type":"characterExit","character":"a"}])"));
    auto run = test::startStory(controller);
    settleStory();
    // A script's length is capped at a day: a longer timer would never fire.
    EXPECT_EQ(controller.waitLengths(), std::vector<int64_t>{StoryController::kLongestWaitMs});
    // The camera focus is still holding, so b has not entered yet.
    EXPECT_EQ(host.calls, std::vector<std::string>{"character(a, neutral, center, true)"});
    controller.endWait(0);
    settleStory();
    EXPECT_EQ(host.calls.size(), 2u);
    // The ended wait stays in the list beside the emote's new one, which is why the next call ends
    // index 1.
    EXPECT_EQ(controller.waits.size(), 2u);
    controller.endWait(1);
    settleStory();
    EXPECT_EQ(host.calls.at(host.calls.size() - 2), "character(a, neutral, center, false)");
    EXPECT_EQ(host.calls.back(), "episodeComplete(ep_test, true)");
    ASSERT_TRUE(controller.playbackState.has_value());
    // Character a entered and left again, so b alone remains visible.
    EXPECT_EQ(controller.playbackState->visibleCharacters.size(), 1u);
    EXPECT_TRUE(controller.playbackState->visibleCharacters.contains("b"));
    EXPECT_TRUE(run->done);
}

// Three options make 0 to 2 valid. A refused index is logged and the choice stays open, so a later
// valid index still works.
TEST_F(StoryPlaybackTest, ChoiceIndicesOutsideTheOptionsAreRefused) {
    HeldStoryController controller;
    StoryTestHost host;
    host.install(controller);
    LogCapture log;
    controller.loadEpisode(test::storyEpisodeOfBeats(
        R"([{"type":"choice","choices":[{"text":"a","setFlag":"a"},{"text":"b","setFlag":"b"},{"text":"c","setFlag":"c"}]}])"));
    auto run = test::startStory(controller);
    settleStory();
    // The whole state is copied, so any flag, variable or progress set by a refused index would
    // show as a difference.
    const StoryState before = controller.storyState;
    controller.selectChoice(7);
    controller.selectChoice(-1);
    // The first position past the end, which a check with "<=" would let through.
    controller.selectChoice(3);
    settleStory();
    EXPECT_TRUE(log.contains("[StoryController] Ignoring choice index 7 of 3"));
    EXPECT_TRUE(log.contains("[StoryController] Ignoring choice index -1 of 3"));
    EXPECT_TRUE(log.contains("[StoryController] Ignoring choice index 3 of 3"));
    EXPECT_TRUE(controller.isChoicePending());
    EXPECT_TRUE(controller.isWaitingForInput);
    EXPECT_EQ(controller.storyState, before);
    controller.selectChoice(1);
    settleStory();
    EXPECT_TRUE(run->done);
    EXPECT_TRUE(controller.storyState.flags.contains("b"));
}

// Stopping must release the wait without treating the release as an answer. Each row parks
// playback at one kind of wait, and stopPlayback and dispose are both tried on it.
TEST_F(StoryPlaybackTest, AStopReleasesEveryWaitWithoutCommittingAnything) {
    struct Row {
        const char* name;
        std::string beats;
        // Tests for the row's own kind of wait, before the stop to prove playback got there and
        // afterwards to prove it was released.
        std::function<bool(const StoryController&)> pending;
    };
    // The beats carry flags or variables that an accidental answer would set. In the dialogue row
    // the flag sits on the following beat, so it would show playback running on after the stop.
    const std::vector<Row> rows = {
        {"choice", R"([{"type":"choice","choices":[{"text":"a","setFlag":"a","setVar":"gold = 3"}]}])",
         [](const StoryController& c) { return c.isChoicePending(); }},
        {"question", R"([{"type":"question","questionVariable":"name"}])",
         [](const StoryController& c) { return c.isQuestionPending(); }},
        {"soul attack", R"([{"type":"soulAttack","soulAttackId":"s","soulResultVariable":"won"}])",
         [](const StoryController& c) { return c.isSoulAttackPending(); }},
        {"dialogue", R"([{"type":"dialogue","text":"x"},{"type":"narrator","setFlag":"later"}])",
         [](const StoryController& c) { return c.isAdvancePending(); }},
        {"illustration", R"([{"type":"illustration","illustrationPath":"p"}])",
         [](const StoryController& c) { return c.isAdvancePending(); }},
        {"game action", R"([{"type":"tutorialHighlight","target":"t"},{"type":"waitForAction","waitAction":"move"}])",
         [](const StoryController& c) { return c.isActionPending(); }},
    };
    for (const bool dispose : {false, true}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (dispose ? " disposed" : " stopped"));
            HeldStoryController controller;
            StoryTestHost host;
            host.install(controller);
            controller.loadEpisode(test::storyEpisodeOfBeats(row.beats));
            auto run = test::startStory(controller);
            settleStory();
            ASSERT_TRUE(row.pending(controller));
            const StoryState before = controller.storyState;
            const int changes = host.stateChanges;
            if (dispose) {
                controller.dispose();
            } else {
                controller.stopPlayback();
            }
            // Counted after the stop but before settling, so a callback made while the playback
            // unwinds would raise the number.
            const std::size_t calls = host.calls.size();
            const int notifications = host.notifications;
            settleStory();
            EXPECT_TRUE(run->done);
            EXPECT_EQ(run->error, std::nullopt);
            EXPECT_EQ(controller.storyState, before);
            EXPECT_EQ(host.stateChanges, changes);
            EXPECT_FALSE(controller.isPlaying);
            EXPECT_FALSE(row.pending(controller));
            if (dispose) {
                // Nothing after the dispose: no callback, no notification.
                EXPECT_EQ(host.calls.size(), calls);
                EXPECT_EQ(host.notifications, notifications);
            }
            // With dispose the count did not grow while settling, so this call must have been made
            // before dispose returned.
            EXPECT_EQ(host.calls.back(), "pause(false)");
        }
    }
}

// Deleting the controller must let its playback finish, even when a timer it asked for ends
// afterwards. The three scripts park it at a blocking wait, at a dialogue with a timer beside it,
// and at a choice without a timer.
TEST_F(StoryPlaybackTest, AControllerDeletedWhileItWaitsLeavesNothingBehind) {
    for (const char* beats : {R"([{"type":"cameraFocus","focusTarget":"x"},{"type":"narrator"}])",
                              R"([{"type":"dialogue","text":"a","autoAdvanceMs":500},{"type":"narrator"}])",
                              R"([{"type":"choice","choices":[{"text":"a","setFlag":"a"}]}])"}) {
        SCOPED_TRACE(beats);
        auto controller = std::make_unique<HeldStoryController>();
        StoryTestHost host;
        host.install(*controller);
        controller->loadEpisode(test::storyEpisodeOfBeats(beats));
        auto run = test::startStory(*controller);
        settleStory();
        // The controller's list of waits dies with it, so the completers are copied out first. For
        // the choice script this list stays empty.
        std::vector<Completer<void>> held;
        for (const auto& wait : controller->waits) {
            held.push_back(wait.end);
        }
        // Taken before the delete, so a host call made by the destructor itself would fail the
        // check too, unlike dispose, which does report the pause.
        const std::size_t calls = host.calls.size();
        controller.reset();
        for (const Completer<void>& wait : held) {
            // Ends the timers after their controller is gone; a continuation that still touched it
            // would use freed memory.
            test::endHeldWait(wait);
        }
        settleStory();
        EXPECT_TRUE(run->done);
        EXPECT_EQ(host.calls.size(), calls);
    }
}

// Fails for the action named "bad" and succeeds for others, so one script can show that playback
// goes on after a failure.
class ThrowingStoryExecutor : public StoryBeatActionExecutor {
public:
    int runs = 0;
    QCoro::Task<bool> executeFromBeat(const StoryBeat& beat) override {
        // Counted before the throw, so a failing run is included in the total.
        ++runs;
        if (beat.action == "bad") {
            // The co_return below makes this function a coroutine, so the exception is kept in the
            // task and thrown again where the task is awaited, not at the call.
            throw std::runtime_error("no such unit");
        }
        co_return true;
    }
};

// The two error sources are treated differently: a failure in the executor is logged and the
// script goes on, while one from a host callback ends playback and is handed to whoever awaits it.
TEST_F(StoryPlaybackTest, ExecutorErrorsAreLoggedWhileHostErrorsEndThePlayback) {
    HeldStoryController controller;
    StoryTestHost host;
    host.install(controller);
    auto executor = std::make_shared<ThrowingStoryExecutor>();
    // The test keeps its own shared pointer so that it can read the run count afterwards.
    controller.setActionExecutor(executor);
    LogCapture log;
    controller.loadEpisode(test::storyEpisodeOfBeats(
        R"([{"type":"action","action":"bad"},{"type":"action","action":"good"},{"type":"sceneTransition","background":"b"}])"));
    auto run = test::startStory(controller);
    settleStory();
    EXPECT_TRUE(run->done);
    EXPECT_EQ(executor->runs, 2);
    EXPECT_TRUE(log.contains("[StoryController] Action execution error: no such unit"));
    // The host still gets the action whose executor failed, and the beats after it play. The
    // parameters show as null because the beats give none.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"action(bad, null)", "action(good, null)", "background(b)",
                                                    "episodeComplete(ep_test, true)"}));

    HeldStoryController failing;
    StoryTestHost failingHost;
    failingHost.install(failing);
    // Set before the start, so the first action callback already fails.
    failingHost.actionError = "host broke";
    failing.loadEpisode(test::storyEpisodeOfBeats(
        R"([{"type":"action","action":"good"},{"type":"sceneTransition","background":"b"}])"));
    auto failed = test::startStory(failing);
    settleStory();
    EXPECT_TRUE(failed->done);
    EXPECT_EQ(failed->error, "host broke");
    // The failing call is recorded, but neither the background change nor episodeComplete follows,
    // so an error does not count as completing the episode.
    EXPECT_EQ(failingHost.calls, std::vector<std::string>{"action(good, null)"});
}

// Here the host answers the question and the soul attack itself, so the test submits nothing for
// them and one settle carries playback to the illustration.
TEST_F(StoryPlaybackTest, HostAnswersFromTheRecordingHostReachTheirBeats) {
    HeldStoryController controller;
    StoryTestHost host;
    host.install(controller);
    // Both answers have to be set before playback starts, because the beats ask for them during
    // that settle.
    host.questionAnswer = "Robin";
    host.soulOutcome = "died";
    controller.loadEpisode(test::storyEpisodeOfBeats(
        R"([{"type":"question","questionVariable":"player_name"},
            {"type":"soulAttack","soulAttackId":"boss","soulResultVariable":"beat_boss"},
            {"type":"illustration","illustrationPath":"p","illustrationCaption":"Well done, {name}"}])"));
    auto run = test::startStory(controller);
    settleStory();
    // The answer stored in player_name replaces {name} in the caption, so the question's result
    // has to be committed before the illustration is shown.
    EXPECT_EQ(host.calls.back(), "illustration(p, Well done, Robin, center, 1.0, fade, true)");
    const Json& variables = controller.storyState.variables;
    // The outcome "died" is stored as false.
    EXPECT_EQ(variables["beat_boss"], false);
    // The illustration is the one beat here that waits for the player, and this ends it.
    controller.advanceDialogue();
    settleStory();
    EXPECT_TRUE(run->done);
}

} // namespace
} // namespace zd
