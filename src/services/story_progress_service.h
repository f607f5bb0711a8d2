#pragma once

// The player's story progress for the whole process: the current `StoryState` of the active save
// profile, loaded from its autosave on first use, written two seconds after the last change or at
// once when asked, with the episode completions, the achievements and the save-slot operations of
// the story screens. Every file goes through `StorySaveService`.

#include "game/story/story_state.h"
#include "services/story_save_service.h"

#include <QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {

class Timer;
class TimerSource;

// Which autosave the story plays from: the story home and new-game screens use storyMode, the
// episode list demo.
enum class StorySaveProfile { storyMode, demo };

// "story_autosave.json" or "demo_autosave.json".
const char* autosaveFileOf(StorySaveProfile profile);

class StoryProgressService {
public:
    // The quiet time after the last change before the autosave is written.
    static constexpr int kAutosaveDelayMs = 2000;

    static StoryProgressService& instance();
    // Drops the instance (its pending timer with it), so the next instance() starts afresh (tests).
    static void resetInstance();

    ~StoryProgressService();
    StoryProgressService(const StoryProgressService&) = delete;
    StoryProgressService& operator=(const StoryProgressService&) = delete;

    // Where the autosave delay takes its timer from; Qt's timers unless a test hands in its own
    // clock. A pending autosave is dropped with the old source's timer.
    void setTimerSource(TimerSource& timers);

    // Loads the active profile's autosave, once.
    QCoro::Task<void> initialize();
    // The current state, loading it first when nothing was loaded yet.
    QCoro::Task<StoryState> getState();
    // Makes a profile active: the old profile's state is saved to its own file first, then the new
    // profile's autosave is loaded. Nothing happens when it is active and loaded already.
    QCoro::Task<void> useProfile(StorySaveProfile profile);
    StorySaveProfile activeProfile() const { return m_activeProfile; }

    // Makes the state current at once and writes it two seconds after the last such change. An
    // achievement the current state has unlocked stays unlocked, so an older copy of the state
    // handed in after an episode's completion loses none of them.
    void updateState(StoryState state);
    // Makes the state current as it is, then saves at once.
    QCoro::Task<void> replaceState(StoryState state);
    // Drops the pending autosave and writes the current state now, changed or not.
    QCoro::Task<void> forceSave();
    // A fresh story, saved at once.
    QCoro::Task<void> resetAllProgress();
    // Records the end of an episode and grants what it earns; answers the completed state without
    // the achievements granted (those are in the current state).
    QCoro::Task<StoryState> completeEpisode(std::string episodeId, bool victory);
    // Nothing, and nothing printed, when already unlocked.
    QCoro::Task<void> unlockAchievement(std::string id);

    // The save slots, shared by both profiles.
    QCoro::Task<std::vector<SaveSlot>> getSaveSlots();
    QCoro::Task<SaveSlot> createSaveSlot(std::optional<std::string> slotName);
    // The slot keeps its name and creation time.
    QCoro::Task<void> saveToSlot(int64_t n);
    // The slot's state becomes current and is saved as the active profile's autosave. Fails with
    // "Save slot not found: <n>", changing nothing, when the slot does not exist.
    QCoro::Task<StoryState> loadSaveSlot(int64_t n);
    QCoro::Task<void> renameSaveSlot(int64_t n, std::string slotName);
    QCoro::Task<void> deleteSaveSlot(int64_t n);

private:
    StoryProgressService();

    QCoro::Task<void> _checkAchievements(std::string episodeId, bool victory);
    void _queueSave();
    void onAutosaveDue();

    StorySaveService m_saveService;
    std::optional<StoryState> m_currentState;
    bool m_initialized = false;
    StorySaveProfile m_activeProfile = StorySaveProfile::storyMode;
    TimerSource* m_timers = nullptr;
    // Made on the first change and restarted on each later one.
    std::unique_ptr<Timer> m_pendingSave;
    bool m_hasUnsavedChanges = false;
};

} // namespace zd
