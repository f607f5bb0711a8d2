/*
 * Checks the live story state: when a change reaches the autosave file, how profiles and save
 * slots swap the state, and which achievements the end of an episode unlocks. The tests share the
 * single StoryProgressService, which the fixture resets on both sides of each test. Its timers run
 * on a manual clock, so the two second save delay passes only when a test advances it. State is
 * looked at in two places, through getState() for memory and by decoding the save file for disk,
 * and the two differ while a change is still waiting to be written.
 */
#include "services/story_progress_service.h"

#include "data/database_test_support.h"
#include "platform/async.h"
#include "platform/log.h"
#include "services/story_save_io.h"
#include "support/manual_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace zd {
namespace {

namespace fs = std::filesystem;
using test::runTask;

class StoryProgressTest : public ::testing::Test {
protected:
    // The reset comes first, so that the clock goes to the instance the test will use. Both
    // members are already built when this body runs.
    StoryProgressTest() {
        StoryProgressService::resetInstance();
        service().setTimerSource(m_clock);
    }
    // This body runs before the members are destroyed, so the service is reset while the clock it
    // was given still exists.
    ~StoryProgressTest() override { StoryProgressService::resetInstance(); }

    static StoryProgressService& service() { return StoryProgressService::instance(); }
    // Reads the file itself and not the service's memory. Unset means there is no such file, which
    // some tests expect.
    static std::optional<StoryState> saved(const std::string& name) {
        const std::optional<std::string> text = readStorySaveNow(name);
        return text ? std::optional(StorySaveService::decodeState(*text)) : std::nullopt;
    }
    static std::optional<StoryState> storyAutosave() { return saved("story_autosave.json"); }
    // Starts from the initial story each time, so passing the result to updateState() drops the
    // flags of earlier changes: after "two" the flag "one" is gone.
    static StoryState flagged(const std::string& flag) { return StoryState::initial().withFlag(flag); }
    // A missing file counts as not having the flag, so a true answer also proves that the file
    // exists.
    static bool hasFlag(const std::optional<StoryState>& state, const std::string& flag) {
        return state && state->flags.contains(flag);
    }
    // Keeps the order of the log, so the comparisons also fix the order in which achievements are
    // unlocked.
    static std::vector<std::string> unlockLines(const LogCapture& log) {
        std::vector<std::string> lines;
        for (const std::string& line : log.lines()) {
            if (line.starts_with("[StoryProgress] Achievement unlocked: ")) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    test::TempDatabase m_db;
    test::ManualClock m_clock;
};

TEST_F(StoryProgressTest, FirstUseLoadsTheAutosaveOnceAndSaysHowManyEpisodes) {
    LogCapture log;
    const StoryState state = runTask(service().getState());
    EXPECT_EQ(state.episodeProgress, StoryState::initial().episodeProgress);
    EXPECT_TRUE(log.contains("[StoryProgress] Initialized: 3 episodes tracked"));
    // The missing file was seeded by the first load.
    ASSERT_TRUE(storyAutosave());

    log.clear();
    // Both calls find the service already loaded; a second "Initialized" line would mean that the
    // autosave had been read again.
    runTask(service().initialize());
    runTask(service().getState());
    EXPECT_FALSE(log.contains("Initialized"));
}

TEST_F(StoryProgressTest, ChangesHalfASecondApartWriteOnceTwoSecondsAfterTheLast) {
    runTask(service().initialize());
    service().updateState(flagged("one"));
    m_clock.advance(500);
    service().updateState(flagged("two"));
    m_clock.advance(500);
    service().updateState(flagged("three"));
    // The current state is the latest at once, long before anything is written.
    EXPECT_TRUE(hasFlag(runTask(service().getState()), "three"));

    // The changes came at 0, 500 and 1000 ms, and each one restarts the two second wait, so the
    // write is due at 3000. This step stops at 2999, where the file still holds the seeded story,
    // and the next millisecond triggers the write.
    m_clock.advance(1999);
    EXPECT_TRUE(storyAutosave()->flags.empty());
    m_clock.advance(1);
    EXPECT_TRUE(hasFlag(storyAutosave(), "three"));
    // The write replaced the seeded file: its backup is the fresh story, not an earlier change.
    const std::optional<std::string> backup = readWholeFile(storySavesDir() + "/.backup/story_autosave.json.bak");
    ASSERT_TRUE(backup);
    EXPECT_TRUE(StorySaveService::decodeState(*backup).flags.empty());
    EXPECT_EQ(m_clock.pendingTimers(), 0);
}

TEST_F(StoryProgressTest, ForcedSaveWritesAtOnceAndTheTimerWritesNothingLater) {
    runTask(service().initialize());
    service().updateState(flagged("forced"));
    runTask(service().forceSave());
    EXPECT_TRUE(hasFlag(storyAutosave(), "forced"));

    // With the file gone, a late write by the timer would create it again. 5000 ms is well past
    // the two second delay of the change made above.
    deleteStorySaveNow("story_autosave.json");
    m_clock.advance(5000);
    EXPECT_FALSE(storyAutosave());
}

TEST_F(StoryProgressTest, FailedTimedSaveIsLoggedAndNotRetriedUntilTheNextChange) {
    runTask(service().initialize());
    // A folder where the autosave goes: the rename of every write fails.
    deleteStorySaveNow("story_autosave.json");
    fs::create_directory(fs::path(storySavesDir()) / "story_autosave.json");

    LogCapture log;
    // Counts afresh from the captured log on every call, so the same helper serves before, at and
    // after the moment of the failure.
    const auto failures = [&log]() {
        return std::count_if(log.lines().begin(), log.lines().end(), [](const std::string& line) {
            return line.starts_with("[Async] [StoryProgress] autosave failed: ");
        });
    };
    service().updateState(flagged("lost"));
    m_clock.advance(1999);
    EXPECT_EQ(failures(), 0);
    m_clock.advance(1);
    EXPECT_EQ(failures(), 1);
    // Five times the save delay passes without a second line, so a failed save does not arm
    // another timer. Once the folder is removed, it takes a new change to get a file written.
    m_clock.advance(10000);
    EXPECT_EQ(failures(), 1);

    fs::remove(fs::path(storySavesDir()) / "story_autosave.json");
    service().updateState(flagged("kept"));
    m_clock.advance(2000);
    EXPECT_TRUE(hasFlag(storyAutosave(), "kept"));
}

TEST_F(StoryProgressTest, ProfilesLoadTheirOwnAutosaveAndSaveTheOldOneOnSwitching) {
    writeStorySaveNow(".demo_split_done", "");
    writeStorySaveNow("demo_autosave.json", StorySaveService::encode(flagged("demo")));

    runTask(service().useProfile(StorySaveProfile::demo));
    EXPECT_EQ(service().activeProfile(), StorySaveProfile::demo);
    EXPECT_TRUE(hasFlag(runTask(service().getState()), "demo"));
    // No story file was touched on the way: the first profile use saves nothing.
    EXPECT_FALSE(storyAutosave());

    // Active and loaded: the file is not read again.
    writeStorySaveNow("demo_autosave.json", StorySaveService::encode(flagged("elsewhere")));
    runTask(service().useProfile(StorySaveProfile::demo));
    EXPECT_TRUE(hasFlag(runTask(service().getState()), "demo"));

    // Switching back writes the demo state to the demo file first, then loads the story file.
    service().updateState(flagged("demo_changed"));
    runTask(service().useProfile(StorySaveProfile::storyMode));
    EXPECT_TRUE(hasFlag(saved("demo_autosave.json"), "demo_changed"));
    EXPECT_TRUE(runTask(service().getState()).flags.empty());
    ASSERT_TRUE(storyAutosave());
    EXPECT_TRUE(storyAutosave()->flags.empty());
    // Time passes after the switch to show that nothing left over from the demo change writes the
    // story state into the demo file.
    m_clock.advance(5000);
    EXPECT_TRUE(hasFlag(saved("demo_autosave.json"), "demo_changed"));
}

TEST_F(StoryProgressTest, TheTutorialVictoryUnlocksTwoAchievementsOnce) {
    LogCapture log;
    const StoryState answered = runTask(service().completeEpisode("ep_01_awakening", true));
    EXPECT_EQ(unlockLines(log), (std::vector<std::string>{"[StoryProgress] Achievement unlocked: first_victory",
                                                          "[StoryProgress] Achievement unlocked: tutorial_complete"}));
    // The answer is the completion itself; the achievements are in the current state.
    EXPECT_TRUE(answered.unlockedAchievements.empty());
    EXPECT_EQ(answered.getEpisodeProgress("ep_01_awakening").status, EpisodeStatus::completed);
    const StoryState current = runTask(service().getState());
    EXPECT_EQ(current.unlockedAchievements.entries(), (std::vector<std::string>{"first_victory", "tutorial_complete"}));

    // Winning the same episode again must neither log an unlock nor alter the stored achievements.
    log.clear();
    runTask(service().completeEpisode("ep_01_awakening", true));
    EXPECT_TRUE(unlockLines(log).empty());
    EXPECT_EQ(runTask(service().getState()).unlockedAchievements, current.unlockedAchievements);
}

// The rows mark out the rules: a defeat unlocks nothing, and any victory here gives first_victory.
// An id that merely begins with ep_01_awakening does not earn tutorial_complete, while both ids
// ending in "fool" earn fool_defeated.
TEST_F(StoryProgressTest, AchievementsFollowTheEpisodeAndTheOutcome) {
    struct Case {
        const char* episode;
        bool victory;
        std::vector<std::string> unlocked;
    };
    const std::vector<Case> cases = {
        {"ep_03_the_fool", false, {}},
        {"ep_03_the_fool", true, {"first_victory", "fool_defeated"}},
        {"ep_01_awakening", false, {}},
        {"ep_02_river", true, {"first_victory"}},
        {"ep_01_awakening_fool", true, {"first_victory", "fool_defeated"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.episode) + (c.victory ? " won" : " lost"));
        // Clears what the previous row unlocked; otherwise first_victory from the second row would
        // still be there in the third, which expects nothing.
        runTask(service().resetAllProgress());
        runTask(service().completeEpisode(c.episode, c.victory));
        EXPECT_EQ(runTask(service().getState()).unlockedAchievements.entries(), c.unlocked);
    }
}

TEST_F(StoryProgressTest, AnOlderCopyHandedInAfterCompletionKeepsTheAchievements) {
    const StoryState older = runTask(service().getState()).startEpisode("ep_02_river").withFlag("older");
    runTask(service().completeEpisode("ep_02_river", true));
    runTask(service().unlockAchievement("hidden"));
    // The controller still holds the state from before the episode ended.
    service().updateState(older.withUnlockedAchievement("from_the_copy"));
    const StoryState current = runTask(service().getState());
    EXPECT_TRUE(current.flags.contains("older"));
    EXPECT_EQ(current.unlockedAchievements.entries(),
              (std::vector<std::string>{"from_the_copy", "first_victory", "hidden"}));
    m_clock.advance(2000);
    EXPECT_EQ(storyAutosave()->unlockedAchievements, current.unlockedAchievements);
}

TEST_F(StoryProgressTest, ResetWritesTheFreshStoryAtOnceToTheActiveProfile) {
    for (const StorySaveProfile profile : {StorySaveProfile::storyMode, StorySaveProfile::demo}) {
        const std::string file = autosaveFileOf(profile);
        SCOPED_TRACE(file);
        runTask(service().useProfile(profile));
        runTask(service().completeEpisode("ep_01_awakening", true));
        // Puts the achievements on disk first, so that their absence after the reset proves a new
        // write.
        runTask(service().forceSave());
        ASSERT_FALSE(saved(file)->unlockedAchievements.empty());

        LogCapture log;
        runTask(service().resetAllProgress());
        EXPECT_TRUE(log.contains("[StoryProgress] All progress reset"));
        // The clock has not moved since the reset, so this file cannot be the work of the delayed
        // save.
        const std::optional<StoryState> written = saved(file);
        ASSERT_TRUE(written);
        EXPECT_EQ(written->episodeProgress, StoryState::initial().episodeProgress);
        EXPECT_EQ(written->episodeProgress.size(), 3u);
        for (const auto& [id, record] : written->episodeProgress) {
            EXPECT_EQ(record.status, EpisodeStatus::unlocked) << id;
        }
        EXPECT_TRUE(written->unlockedAchievements.empty());
    }
}

// "playing" is on disk and "unsaved" only in memory when the load fails. Both must stay as they
// are: the failure may neither replace the state nor write out the waiting change.
TEST_F(StoryProgressTest, MissingSlotFailsAndChangesNothing) {
    runTask(service().initialize());
    service().updateState(flagged("playing"));
    runTask(service().forceSave());
    const std::optional<std::string> before = readStorySaveNow("story_autosave.json");
    service().updateState(flagged("unsaved"));

    try {
        runTask(service().loadSaveSlot(4));
        // Reached only if nothing was thrown; without it a load that wrongly succeeds would skip
        // the message check unnoticed.
        FAIL() << "a missing slot loaded";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Save slot not found: 4");
    }
    EXPECT_TRUE(hasFlag(runTask(service().getState()), "unsaved"));
    EXPECT_EQ(readStorySaveNow("story_autosave.json"), before);
}

TEST_F(StoryProgressTest, SlotsSaveTheCurrentStateAndLoadingOneReplacesItWhole) {
    runTask(service().initialize());
    service().updateState(flagged("in_slot"));
    const SaveSlot slot = runTask(service().createSaveSlot("Before the river"));
    EXPECT_EQ(slot.id, 1);
    EXPECT_EQ(slot.slotName, "Before the river");

    runTask(service().completeEpisode("ep_01_awakening", true));
    // No slot 2 exists yet, so saving to it creates it. It is taken after the victory, which is
    // why it counts one completed episode, while slot 1 was made before.
    runTask(service().saveToSlot(2));
    runTask(service().renameSaveSlot(2, "After"));
    std::vector<SaveSlot> listed = runTask(service().getSaveSlots());
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1].slotName, "After");
    EXPECT_EQ(listed[1].episodesCompleted, 1);

    // Loading slot 1 drops the achievements won since: the slot's state is taken as it is.
    const StoryState loaded = runTask(service().loadSaveSlot(1));
    EXPECT_TRUE(loaded.flags.contains("in_slot"));
    EXPECT_TRUE(runTask(service().getState()).unlockedAchievements.empty());
    // Loading a slot writes the autosave at once, as the clock stands still here. Unlike
    // updateState(), it does not merge in the achievements already won.
    EXPECT_TRUE(hasFlag(storyAutosave(), "in_slot"));
    EXPECT_TRUE(storyAutosave()->unlockedAchievements.empty());

    runTask(service().deleteSaveSlot(2));
    listed = runTask(service().getSaveSlots());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].id, 1);
}

// Neither the clock nor an awaited task runs between starting the save and reading the file, so
// the write has to finish inside the forceSave() call itself. If it were put off, a caller that
// goes away could lose the last change.
TEST_F(StoryProgressTest, ForcedSaveStartedWithoutWaitingHasWrittenBeforeItReturns) {
    runTask(service().initialize());
    service().updateState(flagged("closing"));
    // A closing screen starts the save and goes.
    detach(service().forceSave(), "closing");
    EXPECT_TRUE(hasFlag(storyAutosave(), "closing"));
    m_clock.advance(0);
}

} // namespace
} // namespace zd
