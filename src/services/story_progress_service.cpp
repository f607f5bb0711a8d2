/*
 * Keeps one story state in memory and decides when it reaches the disk. Changes come in through
 * updateState, which replaces m_currentState and restarts a timer; when that fires, a copy of the
 * state is written by a detached task. forceSave is the direct route: it stops the timer and
 * awaits the write, and profile switches, slot loads and resets go through it. Readers get copies
 * from getState, so a changed state counts only once it is handed back. The file name set on
 * m_saveService must follow m_activeProfile, since it decides which autosave a write lands in.
 */
#include "services/story_progress_service.h"

#include "platform/async.h"
#include "platform/log.h"
#include "platform/timer_source.h"

#include <stdexcept>

namespace zd {

namespace {

void logProgress(const std::string& message) { logLine("[StoryProgress] " + message); }

// The slot outlives the service it holds, so resetInstance can destroy the service and a later
// instance() can fill the slot again. References taken before a reset must not be used after it.
std::unique_ptr<StoryProgressService>& progressServiceSlot() {
    static std::unique_ptr<StoryProgressService> service;
    return service;
}

// The autosave the timer starts: the service and the state are copied into the task, which then
// needs nothing of the service while its write finishes.
QCoro::Task<void> writeAutosaveDetached(StorySaveService saves, StoryState state) {
    co_await saves.saveAutosave(std::move(state));
}

// The given state with every achievement of the current one that it lacks added after its own.
StoryState keepingAchievementsOf(const StoryState& current, StoryState given) {
    InsertionOrderedSet merged = given.unlockedAchievements;
    bool added = false;
    for (const std::string& id : current.unlockedAchievements) {
        // The insert stands left of the || so that it runs for each id; the other way round,
        // merging would stop after the first addition. A given {a} and a current {a, b, c} end as
        // {a, b, c}.
        added = merged.insert(id) || added;
    }
    if (!added) {
        return given;
    }
    StoryState::Changes changes;
    changes.unlockedAchievements = std::move(merged);
    return given.copyWith(std::move(changes));
}

} // namespace

const char* autosaveFileOf(StorySaveProfile profile) {
    return profile == StorySaveProfile::demo ? StorySaveService::kDemoAutosave : StorySaveService::kStoryAutosave;
}

StoryProgressService::StoryProgressService() : m_timers(&TimerSource::real()) {
    // Set before the first load, because initialize reads whichever file the save service points
    // at.
    m_saveService.setAutosaveFile(autosaveFileOf(m_activeProfile));
}

// Defined here because the header only forward-declares Timer, and destroying m_pendingSave needs
// the full type.
StoryProgressService::~StoryProgressService() = default;

StoryProgressService& StoryProgressService::instance() {
    auto& service = progressServiceSlot();
    if (!service) {
        service.reset(new StoryProgressService());
    }
    return *service;
}

void StoryProgressService::resetInstance() { progressServiceSlot().reset(); }

void StoryProgressService::setTimerSource(TimerSource& timers) {
    // _queueSave makes the next timer from the new source. The source is kept by address, so it
    // must outlive its use here.
    m_pendingSave.reset();
    m_timers = &timers;
}

QCoro::Task<void> StoryProgressService::initialize() {
    if (m_initialized) {
        co_return;
    }
    StoryState loaded = co_await m_saveService.loadAutosave();
    const std::size_t tracked = loaded.episodeProgress.size();
    m_currentState = std::move(loaded);
    // Set only after the load has finished, so a load that throws leaves the service uninitialized
    // and the next getState tries again.
    m_initialized = true;
    logProgress("Initialized: " + std::to_string(tracked) + " episodes tracked");
}

QCoro::Task<StoryState> StoryProgressService::getState() {
    if (!m_initialized) {
        co_await initialize();
    }
    co_return m_currentState ? *m_currentState : StoryState::initial();
}

QCoro::Task<void> StoryProgressService::useProfile(StorySaveProfile profile) {
    if (m_initialized && m_activeProfile == profile) {
        co_return;
    }
    if (m_initialized) {
        // The old profile's state goes to the old profile's file.
        co_await forceSave();
    }
    // The name may change only now: set before forceSave, it would send the old profile's state
    // into the new profile's autosave.
    m_activeProfile = profile;
    m_saveService.setAutosaveFile(autosaveFileOf(profile));
    StoryState loaded = co_await m_saveService.loadAutosave();
    // Assigned directly, since updateState would carry the old profile's achievements into this
    // one.
    m_currentState = std::move(loaded);
    m_initialized = true;
}

void StoryProgressService::updateState(StoryState state) {
    m_currentState = m_currentState ? keepingAchievementsOf(*m_currentState, std::move(state)) : std::move(state);
    _queueSave();
}

void StoryProgressService::_queueSave() {
    m_hasUnsavedChanges = true;
    if (!m_pendingSave) {
        // The callback holds a bare this; the service owns the timer, so both go together. Changes
        // at 0, 1 and 2.5 seconds lead to one write, at 4.5 seconds.
        m_pendingSave = m_timers->makeTimer(false, [this]() { onAutosaveDue(); });
    }
    // Starting a running timer again counts its delay from now.
    m_pendingSave->start(kAutosaveDelayMs);
}

void StoryProgressService::onAutosaveDue() {
    if (!m_hasUnsavedChanges || !m_currentState) {
        return;
    }
    // Cleared before the write: a failed autosave waits for the next change or forced save.
    m_hasUnsavedChanges = false;
    detach(writeAutosaveDetached(m_saveService, *m_currentState), "[StoryProgress] autosave");
}

QCoro::Task<void> StoryProgressService::forceSave() {
    if (m_pendingSave) {
        m_pendingSave->stop();
    }
    // Timer and flag are settled before the await, so a change made while the write is suspended
    // queues its own autosave.
    m_hasUnsavedChanges = false;
    if (m_currentState) {
        co_await m_saveService.saveAutosave(*m_currentState);
    }
}

QCoro::Task<void> StoryProgressService::replaceState(StoryState state) {
    m_currentState = std::move(state);
    co_await forceSave();
}

QCoro::Task<void> StoryProgressService::resetAllProgress() {
    // replaceState does no merging, so the old achievements really go.
    co_await replaceState(StoryState::initial());
    logProgress("All progress reset");
}

QCoro::Task<StoryState> StoryProgressService::completeEpisode(std::string episodeId, bool victory) {
    const StoryState current = co_await getState();
    StoryState completed = current.completeEpisode(episodeId, victory);
    // Must come before the achievements: each unlock builds on getState, so the completion has to
    // be current by then or the unlock would be added to a state without it.
    updateState(completed);
    co_await _checkAchievements(episodeId, victory);
    co_return completed;
}

// The checks are independent, so one victory can grant several achievements; a defeat grants none.
QCoro::Task<void> StoryProgressService::_checkAchievements(std::string episodeId, bool victory) {
    if (!victory) {
        co_return;
    }
    co_await unlockAchievement("first_victory");
    if (episodeId == "ep_01_awakening") {
        co_await unlockAchievement("tutorial_complete");
    }
    if (episodeId.find("fool") != std::string::npos) {
        co_await unlockAchievement("fool_defeated");
    }
}

QCoro::Task<void> StoryProgressService::unlockAchievement(std::string id) {
    const StoryState state = co_await getState();
    // Leaving here keeps a repeated victory from queuing another save for the same achievement.
    if (state.isAchievementUnlocked(id)) {
        co_return;
    }
    updateState(state.withUnlockedAchievement(id));
    logProgress("Achievement unlocked: " + id);
}

QCoro::Task<std::vector<SaveSlot>> StoryProgressService::getSaveSlots() {
    std::vector<SaveSlot> listed = co_await m_saveService.listSlots();
    co_return listed;
}

QCoro::Task<SaveSlot> StoryProgressService::createSaveSlot(std::optional<std::string> slotName) {
    StoryState state = co_await getState();
    SaveSlot slot = co_await m_saveService.createSlot(std::move(slotName), std::move(state));
    co_return slot;
}

QCoro::Task<void> StoryProgressService::saveToSlot(int64_t n) {
    StoryState state = co_await getState();
    co_await m_saveService.saveToSlot(n, std::move(state), std::nullopt);
}

QCoro::Task<StoryState> StoryProgressService::loadSaveSlot(int64_t n) {
    std::optional<StoryState> loaded = co_await m_saveService.loadSlot(n);
    if (!loaded) {
        throw std::runtime_error("Save slot not found: " + std::to_string(n));
    }
    // A copy is handed over because the loaded state is still needed for the answer.
    co_await replaceState(*loaded);
    co_return std::move(*loaded);
}

QCoro::Task<void> StoryProgressService::renameSaveSlot(int64_t n, std::string slotName) {
    co_await m_saveService.renameSlot(n, std::move(slotName));
}

QCoro::Task<void> StoryProgressService::deleteSaveSlot(int64_t n) { co_await m_saveService.deleteSlot(n); }

} // namespace zd
