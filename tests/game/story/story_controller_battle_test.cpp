/*
 * Drives a StoryController through battle scenes: game events trigger battle beats, the beats play
 * as sequences, and the end of the battle leads to its aftermath, a later scene or the end of the
 * episode. Most tests build a small episode in JSON, load it, mark the battle UI ready and send
 * events. They then alternate settleStory, which lets playback run until it waits, with
 * advanceDialogue or endWait, which release that wait. HeldStoryController leaves the clock and
 * the waits to the test, and StoryTestHost records callbacks as strings, so their order can be
 * compared. A test that leaves playback waiting stops it and settles once more before its objects
 * go away.
 */
#include "game/story/story_controller.h"
#include "game/story/story_variables.h"
#include "platform/files.h"
#include "platform/log.h"
#include "support/story_test_host.h"
#include "support/test_support.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::HeldStoryController;
using test::settleStory;
using test::StoryTestHost;

// The variables catalogue is one instance for the whole process. Each test starts with it reset
// and loaded with an empty list, so results don't depend on declared variables, and it is reset
// again afterwards.
class StoryBattleTest : public ::testing::Test {
protected:
    void SetUp() override {
        StoryVariablesCatalog::resetForTesting();
        StoryVariablesCatalog::instance().loadFromMap(Json{{"variables", Json::array()}});
    }
    void TearDown() override { StoryVariablesCatalog::resetForTesting(); }
};

// A battle beat firing on the trigger type and playing the beats.
Json battleBeatJson(const std::string& id, const std::string& trigger, Json beats, Json extra = Json::object()) {
    // The beat doesn't pause the game unless extra says so. oneShot is left out, and the reader
    // then treats the beat as one-shot, so tests that need it to fire again pass oneShot false.
    Json beat = {{"id", id}, {"trigger", {{"type", trigger}}}, {"beats", std::move(beats)}, {"pausesGameFlow", false}};
    // Runs after the defaults are set, so a key in extra replaces the one above.
    for (const auto& [key, value] : extra.items()) {
        beat[key] = value;
    }
    return beat;
}

// A narrator line holds its sequence until advanceDialogue is called, which gives the tests a
// point to stop and look.
Json lineJson(const std::string& text) { return Json{{"type", "narrator"}, {"text", text}}; }

// One battle scene with its battle beats and, when given, post-battle beats and a later scene.
std::shared_ptr<const StoryEpisode> battleEpisode(Json battleBeats, Json postBattleBeats = nullptr,
                                                  bool laterScene = false) {
    Json scene = {{"id", "fight"}, {"type", "battle"}, {"battleBeats", std::move(battleBeats)}};
    // A JSON null leaves the key out altogether, which differs from post-battle beats whose
    // victory or defeat list is present but empty.
    if (!postBattleBeats.is_null()) {
        scene["postBattleBeats"] = std::move(postBattleBeats);
    }
    // The array takes a copy of the scene, so the post-battle beats must already be in it.
    Json scenes = Json::array({scene});
    if (laterScene) {
        scenes.push_back(Json{{"id", "after"}, {"type", "dialogue"}, {"beats", Json::array({lineJson("later")})}});
    }
    return test::storyEpisodeFrom(Json{{"id", "ep_b"}, {"title", "Battle"}, {"scenes", scenes}}.dump());
}

// The text of the beat being played, or "" when none.
std::string shownText(const StoryController& controller) {
    const StoryBeatPtr beat = controller.currentBeat();
    // A beat without text also gives "", so an empty result does not prove that nothing is
    // playing.
    return beat && beat->text ? *beat->text : std::string();
}

// Loads the episode as the duel host does: ready at once, no playback started.
void loadForBattle(StoryController& controller, std::shared_ptr<const StoryEpisode> episode) {
    // The ready mark has to follow the load: an event sent between the two is buffered instead of
    // played.
    controller.loadEpisode(std::move(episode));
    controller.markBattleUiReady();
}

// The test beats name only a trigger type, without a turn or a player, so this event matches each
// turnStart beat.
const StoryGameEvent kTurnOne = StoryGameEvent::turnStart(Player::player1, 1);

TEST_F(StoryBattleTest, EventsWaitForTheBattleUiAndAreDroppedOutsideABattleScene) {
    HeldStoryController controller;
    StoryTestHost host;
    host.install(controller);
    LogCapture log;
    controller.loadEpisode(test::storyEpisodeOfBeats(R"([{"type":"narrator","text":"a"}])"));
    controller.markBattleUiReady();
    controller.onGameEvent(kTurnOne);
    // In a dialogue scene the event is neither buffered nor logged, even though the UI was marked
    // ready.
    EXPECT_FALSE(log.contains("Game event"));

    controller.loadEpisode(
        battleEpisode(Json::array({battleBeatJson("t", "turnStart", Json::array({lineJson("turn")})),
                                   battleBeatJson("p", "phaseChange", Json::array({lineJson("phase")}))})));
    // Clearing here makes the indexes below count from the first buffered event.
    log.clear();
    controller.onGameEvent(StoryGameEvent::phaseChange(GamePhase::mainPhase, Player::player1));
    controller.onGameEvent(kTurnOne);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "[StoryController] Game event buffered (UI not ready): phaseChange",
                               "[StoryController] Game event buffered (UI not ready): turnStart",
                           }));
    // Buffering alone must not start anything.
    EXPECT_FALSE(controller.isPlaying);
    controller.markBattleUiReady();
    // A second mark is allowed and must not disturb the sequence that the first one started.
    controller.markBattleUiReady();
    EXPECT_EQ(log.lines().at(2), "[StoryController] Battle UI marked ready — flushing 2 buffered events");
    // The buffer is replayed in order of arrival, so phaseChange is matched before turnStart. Beat
    // p starts and t waits behind it, although t is listed first in the episode.
    EXPECT_EQ(log.lines().at(3), "[StoryController] Game event: phaseChange");
    EXPECT_EQ(log.lines().at(4), "[StoryController] Trigger matched: p");
    EXPECT_EQ(log.lines().at(5), "[StoryController] Game event: turnStart");
    EXPECT_EQ(log.lines().at(6), "[StoryController] Trigger matched: t");
    settleStory();
    EXPECT_EQ(shownText(controller), "phase");
    controller.advanceDialogue();
    settleStory();
    EXPECT_EQ(shownText(controller), "turn");
    controller.stopPlayback();
    // Lets the stopped playback unwind while the controller and the host still exist.
    settleStory();
}

// One unitDeath event matches both the unitDeath and the firstBlood triggers. The firstBlood beat
// plays first even though the episode lists it second.
TEST_F(StoryBattleTest, TheFirstDeathIsAlsoFirstBloodAndPlaysFirst) {
    HeldStoryController controller;
    StoryTestHost host;
    host.install(controller);
    loadForBattle(
        controller,
        battleEpisode(Json::array(
            {battleBeatJson("death", "unitDeath", Json::array({lineJson("a death")}), {{"oneShot", false}}),
             battleBeatJson("blood", "firstBlood", Json::array({lineJson("first blood")}), {{"oneShot", false}})})));
    const StoryGameEvent death = StoryGameEvent::unitDeath(Player::player2, std::string("orc"), Player::player1, "elf");
    controller.onGameEvent(death);
    settleStory();
    EXPECT_EQ(shownText(controller), "first blood");
    // The pending list leaves out the sequence that is already playing.
    ASSERT_EQ(controller.pendingBattleBeats().size(), 1u);
    EXPECT_EQ(controller.pendingBattleBeats()[0]->id, "death");
    controller.advanceDialogue();
    settleStory();
    EXPECT_EQ(shownText(controller), "a death");
    controller.advanceDialogue();
    settleStory();
    EXPECT_FALSE(controller.isPlaying);
    LogCapture log;
    // Both beats are repeatable, so blood stays silent because a second death no longer counts as
    // first blood, not because the beat is spent.
    controller.onGameEvent(death);
    EXPECT_FALSE(log.contains("Trigger matched: blood"));
    EXPECT_TRUE(log.contains("Trigger matched: death"));
    controller.stopPlayback();
    settleStory();
}

TEST_F(StoryBattleTest, HigherPriorityPlaysFirstAndOneShotBeatsAreRecorded) {
    HeldStoryController controller;
    StoryTestHost host;
    host.install(controller);
    loadForBattle(controller,
                  battleEpisode(Json::array(
                      {battleBeatJson("low", "turnStart", Json::array({lineJson("low")}), {{"priority", 1}}),
                       battleBeatJson("high", "turnStart", Json::array({lineJson("high")}), {{"priority", 5}}),
                       battleBeatJson("tie", "turnStart", Json::array({lineJson("tie")}),
                                      {{"priority", 1}, {"oneShot", false}})})));
    // Taken after loading, so only changes caused by the event are counted.
    const int changes = host.stateChanges;
    controller.onGameEvent(kTurnOne);
    // One state change for each of the three beats that matched, reported before any of them has
    // finished.
    EXPECT_EQ(host.stateChanges - changes, 3);
    // The record follows the episode's listing, not the playing order, and includes the repeatable
    // beat as well.
    EXPECT_EQ(controller.storyState.triggeredBattleBeats.entries(), (std::vector<std::string>{"low", "high", "tie"}));
    settleStory();
    EXPECT_EQ(shownText(controller), "high");
    ASSERT_EQ(controller.pendingBattleBeats().size(), 2u);
    // low and tie share priority 1, so they keep their listed order behind high with its 5.
    EXPECT_EQ(controller.pendingBattleBeats()[0]->id, "low");
    EXPECT_EQ(controller.pendingBattleBeats()[1]->id, "tie");
    controller.advanceDialogue();
    settleStory();
    EXPECT_EQ(shownText(controller), "low");
    controller.advanceDialogue();
    settleStory();
    EXPECT_EQ(shownText(controller), "tie");
    controller.advanceDialogue();
    settleStory();
    EXPECT_FALSE(controller.isPlaying);

    // The one-shot beats are spent; the other fires on every match.
    LogCapture log;
    controller.onGameEvent(kTurnOne);
    // tie is in the record too, yet it fires again: the record holds back only one-shot beats.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"[StoryController] Game event: turnStart",
                                                     "[StoryController] Trigger matched: tie"}));
    settleStory();
    EXPECT_EQ(shownText(controller), "tie");
    controller.stopPlayback();
    settleStory();

    // A new start of the episode empties the record.
    loadForBattle(controller, controller.playbackState->episode);
    log.clear();
    controller.onGameEvent(kTurnOne);
    // low was spent in the first run, so this match shows that loading cleared the record.
    EXPECT_TRUE(log.contains("Trigger matched: low"));
    controller.stopPlayback();
    settleStory();
}

TEST_F(StoryBattleTest, APausingSequencePausesLocksAndResumes) {
    HeldStoryController controller;
    StoryTestHost host;
    host.install(controller);
    loadForBattle(controller,
                  battleEpisode(Json::array({battleBeatJson("stop", "turnStart", Json::array({lineJson("hold on")}),
                                                            {{"pausesGameFlow", true}, {"delayMs", 400}})})));
    // The clock moves only when the test sets it, so the lock times below can be worked out from
    // 10,000.
    controller.clockMs = 10'000;
    controller.onGameEvent(kTurnOne);
    // The pause is requested inside onGameEvent itself, before playback has had a chance to run,
    // so the game stops ahead of the delay.
    EXPECT_EQ(host.calls, std::vector<std::string>{"pause(true)"});
    EXPECT_TRUE(controller.isBattleBeatActive);
    EXPECT_TRUE(controller.isStoryInputLocked());
    ASSERT_TRUE(controller.sequenceCompleter.has_value());
    settleStory();
    // The delay comes first.
    EXPECT_EQ(controller.waitLengths(), std::vector<int64_t>{400});
    // The delay is a timed wait, not a line waiting for the player, so there is nothing to advance
    // yet.
    EXPECT_FALSE(controller.isAdvancePending());
    // Ends the first recorded wait by its index, standing in for the 400 ms passing.
    controller.endWait(0);
    settleStory();
    EXPECT_EQ(shownText(controller), "hold on");
    // The lock lasts 1,500 ms: it still holds at 11,499 and is gone at 11,500, which is 10,000 +
    // 1,500.
    controller.clockMs = 11'499;
    EXPECT_TRUE(controller.isStoryInputLocked());
    controller.clockMs = 11'500;
    EXPECT_FALSE(controller.isStoryInputLocked());
    // The clock goes back inside the lock, so that the sequence can end while the lock is still
    // running.
    controller.clockMs = 11'000;
    // The controller drops its completer at the end of the sequence. This copy shares the same
    // state, so completion can still be seen through it.
    const Completer<void> sequence = *controller.sequenceCompleter;
    controller.advanceDialogue();
    settleStory();
    EXPECT_EQ(host.calls.back(), "pause(false)");
    EXPECT_FALSE(controller.isBattleBeatActive);
    EXPECT_TRUE(sequence.isCompleted());
    EXPECT_FALSE(controller.sequenceCompleter.has_value());
    // The lock runs out by itself.
    EXPECT_TRUE(controller.isStoryInputLocked());
    // The scene is reported complete before the game is resumed.
    EXPECT_EQ(host.calls.at(host.calls.size() - 2), "sceneComplete(fight)");
}

// A forced beat doesn't wait its turn in the pending list. Its lines are put in directly after the
// current beat, the interrupted sequence then carries on, and both finish as one.
TEST_F(StoryBattleTest, AForcedBeatJoinsTheRunningSequenceRightAfterTheCurrentBeat) {
    struct Row {
        const char* name;
        Json runningBeats;
        // One entry for each held wait the test has to end before the forced lines can show.
        std::vector<std::string> answers;
    };
    const std::vector<Row> rows = {
        {"during a dialogue wait", Json::array({lineJson("interrupted"), lineJson("next")}), {}},
        {"during a hold",
         Json::array(
             {Json{{"type", "cameraFocus"}, {"focusTarget", "castle"}, {"text", "interrupted"}}, lineJson("next")}),
         {"wait"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HeldStoryController controller;
        StoryTestHost host;
        host.install(controller);
        loadForBattle(controller, battleEpisode(Json::array(
                                      {battleBeatJson("running", "turnStart", row.runningBeats),
                                       battleBeatJson("forced", "unitDeath",
                                                      Json::array({lineJson("forced 1"), lineJson("forced 2")}),
                                                      {{"forceAdvance", true}, {"pausesGameFlow", true}})})));
        controller.onGameEvent(kTurnOne);
        settleStory();
        EXPECT_EQ(shownText(controller), "interrupted");
        // Kept from before the forced beat arrives, to show that the sequence that goes on is
        // still the same one.
        const Completer<void> running = *controller.sequenceCompleter;
        controller.onGameEvent(StoryGameEvent::unitDeath(std::nullopt, std::nullopt, Player::player2, "orc"));
        // The running beat doesn't pause the game, so this pause comes from the forced beat
        // joining it.
        EXPECT_EQ(host.calls, std::vector<std::string>{"pause(true)"});
        EXPECT_TRUE(controller.isBattleBeatActive);
        // The dialogue row skips this loop, because forcing already releases a line that waits for
        // the player. A camera hold runs its course and has to be ended first.
        for (std::size_t i = 0; i < row.answers.size(); ++i) {
            settleStory();
            controller.endWait(i);
        }
        settleStory();
        EXPECT_EQ(shownText(controller), "forced 1");
        controller.advanceDialogue();
        settleStory();
        EXPECT_EQ(shownText(controller), "forced 2");
        controller.advanceDialogue();
        settleStory();
        EXPECT_EQ(shownText(controller), "next");
        // The forced lines are over, but the original sequence still has a line to play, so its
        // completer stays open.
        EXPECT_FALSE(running.isCompleted());
        controller.advanceDialogue();
        settleStory();
        EXPECT_TRUE(running.isCompleted());
        EXPECT_FALSE(controller.isBattleBeatActive);
        // There is one pause and one resume. The resume comes when the joined sequence ends, not
        // straight after the forced lines.
        EXPECT_EQ(host.calls, (std::vector<std::string>{"pause(true)", "sceneComplete(fight)", "pause(false)"}));
        EXPECT_FALSE(controller.isPlaying);
    }
}

// With no sequence to join, a forced beat opens one with its own completer and closes it like an
// ordinary beat.
TEST_F(StoryBattleTest, AForcedBeatWithNothingPlayingStartsItsOwnSequence) {
    HeldStoryController controller;
    StoryTestHost host;
    host.install(controller);
    loadForBattle(controller,
                  battleEpisode(Json::array({battleBeatJson("forced", "turnStart", Json::array({lineJson("forced")}),
                                                            {{"forceAdvance", true}})})));
    controller.onGameEvent(kTurnOne);
    settleStory();
    EXPECT_TRUE(controller.sequenceCompleter.has_value());
    EXPECT_EQ(shownText(controller), "forced");
    controller.advanceDialogue();
    settleStory();
    EXPECT_FALSE(controller.sequenceCompleter.has_value());
    EXPECT_FALSE(controller.isPlaying);
}

TEST_F(StoryBattleTest, ASequenceWhoseLoopFailsStillFinishes) {
    HeldStoryController controller;
    StoryTestHost host;
    host.install(controller);
    // Makes the host's action callback fail with this text, which the log line below repeats.
    host.actionError = "screen gone";
    LogCapture log;
    // The opening line holds playback before the failing action, so the completer can be copied
    // while the sequence is still alive.
    loadForBattle(controller, battleEpisode(Json::array({battleBeatJson(
                                  "act", "turnStart",
                                  Json::array({lineJson("look"), Json{{"type", "action"}, {"action", "showMessage"}}}),
                                  {{"pausesGameFlow", true}})})));
    controller.onGameEvent(kTurnOne);
    settleStory();
    ASSERT_TRUE(controller.sequenceCompleter.has_value());
    const Completer<void> sequence = *controller.sequenceCompleter;
    // Leaving the line runs the action beat, and its error ends the loop.
    controller.advanceDialogue();
    settleStory();
    EXPECT_TRUE(log.contains("[StoryController] Battle beat sequence failed: screen gone"));
    // The failure is logged and the usual ending still happens: the completer completes, so code
    // waiting for the sequence is not left hanging, and the game is resumed once.
    EXPECT_TRUE(sequence.isCompleted());
    EXPECT_FALSE(controller.isBattleBeatActive);
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "pause(false)"), 1);
    // The battle's end finds nothing left waiting.
    auto done = std::make_shared<test::StoryRun>();
    // The result sits behind a shared pointer, since the detached task may still be writing to it
    // after this statement.
    detach(test::runStoryTask(controller.onBattleComplete(true), done), "battle end");
    settleStory();
    EXPECT_TRUE(done->done);
    EXPECT_EQ(host.calls.back(), "episodeComplete(ep_b, true)");
}

// Post-battle lines for the result play first, then a later scene if there is one, then the
// episode is reported complete with the battle's result. A defeat therefore stays a defeat even
// after the later scene has played to its end.
TEST_F(StoryBattleTest, EveryPathOfTheBattlesEnd) {
    struct Row {
        const char* name;
        bool battleScene;
        Json post;
        bool laterScene;
        bool victory;
        std::vector<std::string> lines;
        // Unset for the row in which no episode end may be reported.
        std::optional<bool> episodeResult;
    };
    const Json both = {{"victory", Json::array({lineJson("won")})}, {"defeat", Json::array({lineJson("lost")})}};
    // An empty defeat list is not an ending of its own: playback goes straight on to the next
    // scene.
    const Json noDefeat = {{"victory", Json::array({lineJson("won")})}, {"defeat", Json::array()}};
    const std::vector<Row> rows = {
        {"victory lines, last scene", true, both, false, true, {"won"}, true},
        {"defeat lines, last scene: the battle's result", true, both, false, false, {"lost"}, false},
        {"defeat lines, then a scene: still the battle's result", true, both, true, false, {"lost", "later"}, false},
        {"empty defeat list goes on to the next scene", true, noDefeat, true, false, {"later"}, false},
        {"no post-battle beats, next scene", true, nullptr, true, true, {"later"}, true},
        {"no post-battle beats, last scene", true, nullptr, false, false, {}, false},
        {"a dialogue scene does nothing", false, nullptr, false, true, {}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HeldStoryController controller;
        StoryTestHost host;
        host.install(controller);
        if (row.battleScene) {
            loadForBattle(controller, battleEpisode(Json::array(), row.post, row.laterScene));
        } else {
            controller.loadEpisode(test::storyEpisodeOfBeats("[]"));
        }
        // Starts after loading, so the dialogue row can demand an empty log.
        LogCapture log;
        auto done = std::make_shared<test::StoryRun>();
        detach(test::runStoryTask(controller.onBattleComplete(row.victory), done), "battle end");
        std::vector<std::string> played;
        // The cap turns a run that never finishes into a failed check below instead of an endless
        // loop.
        for (int guard = 0; guard < 10 && !done->done; ++guard) {
            settleStory();
            // A line is noted only while it waits for the player, so text that is still set at
            // another moment isn't counted twice.
            if (!shownText(controller).empty() && controller.isAdvancePending()) {
                played.push_back(shownText(controller));
                controller.advanceDialogue();
            }
        }
        EXPECT_TRUE(done->done);
        EXPECT_EQ(played, row.lines);
        // For a defeat followed by a scene, played is lost, later, and the final call is
        // episodeComplete(ep_b, false).
        if (row.episodeResult) {
            const std::string result = *row.episodeResult ? "true" : "false";
            EXPECT_EQ(host.calls.back(), "episodeComplete(ep_b, " + result + ")");
            EXPECT_TRUE(log.contains("[StoryController] Episode complete: Battle (victory: " + result + ")"));
            EXPECT_TRUE(log.contains(std::string("[StoryController] onBattleComplete: victory=") +
                                     (row.victory ? "true" : "false") +
                                     ", postBeats exists=" + (row.post.is_null() ? "false" : "true")));
        } else {
            // Outside a battle scene the call finishes without logging anything.
            EXPECT_TRUE(log.lines().empty());
        }
    }
}

// The match is over once its end is reported: the line on screen goes, the rest of its sequence
// and the sequences still pending are dropped, no event fires a lesson, and the aftermath plays.
TEST_F(StoryBattleTest, TheBattlesEndEndsItsLessonsAndPlaysTheAftermath) {
    HeldStoryController controller;
    StoryTestHost host;
    host.install(controller);
    loadForBattle(
        controller,
        battleEpisode(Json::array({battleBeatJson("a", "turnStart", Json::array({lineJson("a"), lineJson("a, again")})),
                                   battleBeatJson("b", "turnStart", Json::array({lineJson("b")})),
                                   battleBeatJson("hurt", "unitDeath", Json::array({lineJson("hurt")}),
                                                  {{"forceAdvance", true}})}),
                      Json{{"victory", Json::array({lineJson("won")})}}));
    // Both turnStart beats match: a starts playing and b stays pending.
    controller.onGameEvent(kTurnOne);
    settleStory();
    EXPECT_EQ(shownText(controller), "a");
    ASSERT_EQ(controller.pendingBattleBeats().size(), 1u);
    auto done = std::make_shared<test::StoryRun>();
    LogCapture log;
    detach(test::runStoryTask(controller.onBattleComplete(true), done), "battle end");
    // Checked before settling: onBattleComplete empties the pending list as soon as it starts, not
    // when the aftermath begins.
    EXPECT_TRUE(controller.pendingBattleBeats().empty());
    // A death reported after the end fires nothing, a forced lesson included.
    controller.onGameEvent(StoryGameEvent::unitDeath(Player::player2, std::string("orc"), Player::player1, "elf"));
    settleStory();
    // Neither the second line of a nor the line of b comes in between.
    EXPECT_EQ(shownText(controller), "won");
    // The aftermath waits for its own advance; ending the interrupted line does not use it up.
    EXPECT_TRUE(controller.isAdvancePending());
    EXPECT_TRUE(log.contains("[StoryController] Match over: the running battle beats end"));
    EXPECT_FALSE(log.contains("[StoryController] Trigger matched: hurt"));
    controller.advanceDialogue();
    settleStory();
    EXPECT_TRUE(done->done);
    EXPECT_EQ(host.calls.back(), "episodeComplete(ep_b, true)");
}

// With nothing running the end only closes the battle to new lessons; the next episode's battle
// opens to them again.
TEST_F(StoryBattleTest, AfterTheEndNoLessonFiresUntilTheNextBattleScene) {
    HeldStoryController controller;
    StoryTestHost host;
    host.install(controller);
    loadForBattle(controller,
                  battleEpisode(Json::array({battleBeatJson("a", "turnStart", Json::array({lineJson("a")}))})));
    // Called directly, without a battle result, so that only the closing of the battle is tested.
    controller.endBattleBeats();
    controller.onGameEvent(kTurnOne);
    settleStory();
    // The UI is ready and the trigger would match, so it is the closed battle that keeps the beat
    // from starting.
    EXPECT_FALSE(controller.isPlaying);
    EXPECT_EQ(shownText(controller), "");
    // A new episode starts with its battles open.
    loadForBattle(controller,
                  battleEpisode(Json::array({battleBeatJson("c", "turnStart", Json::array({lineJson("c")}))})));
    controller.onGameEvent(kTurnOne);
    settleStory();
    EXPECT_EQ(shownText(controller), "c");
    controller.stopPlayback();
    settleStory();
}

TEST_F(StoryBattleTest, ActionReportsCompleteWaitsOrFastForwardToThem) {
    {
        // A wait for the action stands: it ends.
        HeldStoryController controller;
        LogCapture log;
        controller.loadEpisode(test::storyEpisodeOfBeats(R"([{"type":"waitForAction","waitAction":"placeChampion"}])"));
        auto run = test::startStory(controller);
        settleStory();
        // The name matches the wait's own action, so the wait ends and the run finishes with it.
        controller.onActionPerformed("placeChampion");
        settleStory();
        EXPECT_TRUE(run->done);
        EXPECT_TRUE(
            log.contains("[StoryController] onActionPerformed: placeChampion (waiting=true, waitType=placeChampion)"));
        EXPECT_TRUE(log.contains("[StoryController] Completing active waitForAction: placeChampion"));
    }
    {
        // Before the beat: the lines on the way are passed over and the wait is skipped.
        HeldStoryController controller;
        LogCapture log;
        controller.loadEpisode(test::storyEpisodeOfBeats(
            R"([{"type":"dialogue","text":"Place your champion now, please"},{"type":"narrator","text":"still talking"},
                {"type":"waitForAction","waitAction":"placeChampion"},{"type":"narrator","text":"after"}])"));
        auto run = test::startStory(controller);
        settleStory();
        // The action comes while the first line is still up. It is remembered, the line is
        // released at once, and the lines that follow are passed over until the wait is reached.
        controller.onActionPerformed("placeChampion");
        EXPECT_TRUE(log.contains("[StoryController] onActionPerformed: placeChampion (waiting=false, waitType=null)"));
        EXPECT_TRUE(log.contains("[StoryController] Pre-completing action (beat not waiting yet): placeChampion"));
        EXPECT_TRUE(log.contains("[StoryController] Force-advancing dialogue to reach waitForAction"));
        settleStory();
        EXPECT_TRUE(log.contains("[StoryController] Fast-forwarding narrator: still talking..."));
        EXPECT_TRUE(log.contains("[StoryController] Action already performed, skipping wait: placeChampion"));
        // Fast-forward ended at the wait: the next line waits for the player.
        EXPECT_EQ(shownText(controller), "after");
        EXPECT_TRUE(controller.isAdvancePending());
        EXPECT_FALSE(controller.isFastForwarding());
        // Skipping the wait uses up the remembered action, so it can't skip a second wait for the
        // same action.
        EXPECT_TRUE(controller.preCompletedActions().empty());
        controller.stopPlayback();
        settleStory();
    }
    {
        // No wait ahead: fast-forward ends when the next scene begins.
        HeldStoryController controller;
        controller.loadEpisode(battleEpisode(Json::array(), nullptr, true));
        // Nothing is playing here, yet the report still switches fast-forward on.
        controller.onActionPerformed("placeCastle");
        EXPECT_TRUE(controller.isFastForwarding());
        auto done = std::make_shared<test::StoryRun>();
        detach(test::runStoryTask(controller.onBattleComplete(true), done), "battle end");
        settleStory();
        // Had the mode survived the change of scene, the line "later" would have been passed over
        // instead of waiting.
        EXPECT_FALSE(controller.isFastForwarding());
        EXPECT_EQ(shownText(controller), "later");
        EXPECT_TRUE(controller.isAdvancePending());
        controller.stopPlayback();
        settleStory();
    }
    {
        // The player's own action dismisses a line that asks for it, and only that one.
        HeldStoryController controller;
        LogCapture log;
        controller.loadEpisode(test::storyEpisodeOfBeats(
            R"([{"type":"dialogue","text":"Move a unit","dismissOnAction":"move"},{"type":"narrator","text":"next"}])"));
        auto run = test::startStory(controller);
        settleStory();
        // The line names move, so another action leaves it on screen.
        controller.onPlayerActionPerformed("end_phase");
        settleStory();
        EXPECT_EQ(shownText(controller), "Move a unit");
        controller.onPlayerActionPerformed("move");
        settleStory();
        EXPECT_TRUE(log.contains("[StoryController] Dismissing dialogue on player action: move"));
        EXPECT_EQ(shownText(controller), "next");
        // The second line names no action, so repeating the move does not dismiss it.
        controller.onPlayerActionPerformed("move");
        settleStory();
        EXPECT_EQ(shownText(controller), "next");
        controller.stopPlayback();
        settleStory();
    }
}

TEST_F(StoryBattleTest, RewardsAddTrimmedFlagsThenVariablesInOneCommit) {
    HeldStoryController controller;
    StoryTestHost host;
    host.install(controller);
    LogCapture log;
    // Two empty lists change nothing, so there is neither a commit nor a log line.
    controller.applyBattleRewards({}, {});
    EXPECT_EQ(host.stateChanges, 0);
    EXPECT_TRUE(log.lines().empty());

    // Entries are trimmed before use, blank ones are skipped, and the malformed one is reported
    // without stopping the rest.
    controller.applyBattleRewards({" gold += 5 ", "", "bad +"}, {" won_duel ", "", "  "});
    EXPECT_EQ(host.stateChanges, 1);
    EXPECT_TRUE(controller.storyState.flags.contains("won_duel"));
    // Counted against the initial state, which may hold flags of its own: three entries add one
    // flag, because the other two are blank.
    EXPECT_EQ(controller.storyState.flags.size(), StoryState::initial().flags.size() + 1);
    const Json& variables = controller.storyState.variables;
    // gold had no value before, so adding 5 leaves 5.
    EXPECT_EQ(variables["gold"], 5);
    EXPECT_TRUE(log.contains("[StoryController] Ignoring malformed setVar: \"bad +\""));
    // The summary prints the entries as they were passed in, with their spaces and blanks, not as
    // they were applied.
    EXPECT_EQ(log.lines().back(),
              "[StoryController] Applied battle rewards: flags=[ won_duel , ,   ] vars=[ gold += 5 , , bad +]");
}

TEST_F(StoryBattleTest, TheFixtureEpisodePlaysFromStartToEnd) {
    const std::optional<std::string> text = readWholeFile(test::fixturePath("story/battle_episode.json"));
    ASSERT_TRUE(text.has_value());
    HeldStoryController controller;
    StoryTestHost host;
    host.install(controller);
    controller.loadEpisode(std::make_shared<const StoryEpisode>(StoryEpisode::fromJsonText(*text, "battle_episode")));
    auto run = test::startStory(controller);
    settleStory();
    EXPECT_EQ(shownText(controller), "They hold the ford.");
    controller.advanceDialogue();
    settleStory();
    EXPECT_EQ(shownText(controller), "Steel rings on the water.");
    controller.advanceDialogue();
    settleStory();
    // The run ends on reaching the battle scene. It doesn't wait for the battle, whose end is
    // reported separately further down.
    EXPECT_TRUE(run->done);
    EXPECT_EQ(host.calls.back(), "sceneComplete(ford_battle)");

    // The host starts the battle; events come before its intro is over.
    controller.onGameEvent(StoryGameEvent::turnStart(Player::player1, 1));
    controller.onGameEvent(StoryGameEvent::unitDeath(Player::player1, std::string("knight"), Player::player2, "orc"));
    // Both events were buffered until now, so the opening lesson can't appear before this call.
    controller.markBattleUiReady();
    settleStory();
    EXPECT_EQ(shownText(controller), "Place your champion.");
    EXPECT_TRUE(controller.isBattleBeatActive);
    controller.advanceDialogue();
    settleStory();
    // Dismissing the line leads to a timed wait of 2,000 ms, which the test ends by hand.
    ASSERT_EQ(controller.waitLengths(), std::vector<int64_t>{2000});
    controller.endWait(0);
    settleStory();
    EXPECT_FALSE(controller.isPlaying);

    // Rewards go in before the end is reported; the flag must still be there once the aftermath
    // has played.
    controller.applyBattleRewards({"renown += 1"}, {"ford_taken"});
    auto done = std::make_shared<test::StoryRun>();
    detach(test::runStoryTask(controller.onBattleComplete(true), done), "battle end");
    settleStory();
    EXPECT_EQ(shownText(controller), "The ford is ours.");
    controller.advanceDialogue();
    settleStory();
    EXPECT_EQ(shownText(controller), "Night falls over the camp.");
    // Counting the calls shows that the new background is asked for once, not again with later
    // beats.
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "background(camp_night)"), 1);
    controller.advanceDialogue();
    settleStory();
    EXPECT_TRUE(done->done);
    EXPECT_EQ(host.calls.back(), "episodeComplete(ep_fixture_battle, true)");
    EXPECT_EQ(controller.storyState.getEpisodeProgress("ep_fixture_battle").status, EpisodeStatus::completed);
    EXPECT_TRUE(controller.storyState.flags.contains("ford_taken"));
    // The guide came on in the first scene and is still on the stage.
    EXPECT_TRUE(controller.playbackState->visibleCharacters.contains("guide"));
}

// The controller runs without a host here, so no callbacks are set. A pausing beat and the
// battle's end must both get through without anyone to call.
TEST_F(StoryBattleTest, TheDuelUseNeedsNoCallbacks) {
    HeldStoryController controller;
    loadForBattle(controller,
                  battleEpisode(Json::array({battleBeatJson("t", "turnStart", Json::array({lineJson("duel line")}),
                                                            {{"pausesGameFlow", true}})}),
                                Json{{"victory", Json::array({lineJson("well fought")})}, {"defeat", Json::array()}}));
    controller.onGameEvent(kTurnOne);
    settleStory();
    EXPECT_EQ(shownText(controller), "duel line");
    controller.advanceDialogue();
    settleStory();
    auto done = std::make_shared<test::StoryRun>();
    detach(test::runStoryTask(controller.onBattleComplete(true), done), "duel end");
    settleStory();
    EXPECT_EQ(shownText(controller), "well fought");
    controller.advanceDialogue();
    settleStory();
    EXPECT_TRUE(done->done);
    // The run records a failure instead of throwing it here, so being done isn't enough: the error
    // has to be checked as well.
    EXPECT_EQ(done->error, std::nullopt);
    controller.dispose();
}

} // namespace
} // namespace zd
