// The battle half of the story controller: the end of a scene and the hand-off of a battle scene
// to the host, the running match's game events and the battle beats they fire, the player's
// input lock, battle rewards, the battle's result and the end of the episode.

#include "game/story/story_controller.h"

#include "game/story/trigger_matcher.h"
#include "platform/log.h"
#include "platform/number_format.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>
#include <utility>

namespace zd {

namespace {

// Prefix that the log lines of the battle half share; the helpers below only shape text or data
// for it and for the code that follows.
void storyBattleLog(const std::string& message) { logLine("[StoryController] " + message); }

std::string storyBattleFlag(bool value) { return value ? "true" : "false"; }

// "[a, b]", each entry as given.
std::string storyBattleList(const std::vector<std::string>& entries) {
    std::string text = "[";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) {
            text += ", ";
        }
        text += entries[i];
    }
    return text + "]";
}

// Cuts blanks at both ends only. The cast to unsigned char keeps bytes above 127 from turning
// negative; a text of nothing but blanks makes begin meet end and gives "", which
// applyBattleRewards skips.
std::string storyBattleTrimmed(const std::string& text) {
    const auto blank = [](unsigned char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && blank(static_cast<unsigned char>(text[begin]))) {
        ++begin;
    }
    while (end > begin && blank(static_cast<unsigned char>(text[end - 1]))) {
        --end;
    }
    return text.substr(begin, end - begin);
}

// Gives JSON null when the event has no data, when its data is not an object or when the key is
// absent, so a caller can copy the entry without testing first.
Json storyBattleDataEntry(const OptionalJson& data, const char* key) {
    if (data && data->is_object() && data->contains(key)) {
        return (*data)[key];
    }
    return Json(nullptr);
}

} // namespace

bool StoryController::inBattleScene() const {
    return playbackState && playbackState->currentScene && playbackState->currentScene->type == SceneType::battle;
}

// The end of a scene, the next scene and the end of the episode.

QCoro::Task<void> StoryController::completeScene() {
    // A battle scene comes to its end twice. The first time m_battleCompleted is false and the
    // scene is handed to the host; onBattleComplete then sets the flag, so after the aftermath the
    // same scene takes the branch that moves on, and the flag is cleared for the next battle.
    if (!playbackState) {
        co_return;
    }
    const StoryScene& scene = *playbackState->currentScene;
    if (scene.type == SceneType::dialogue || m_battleCompleted) {
        m_battleCompleted = false;
        // With three scenes, index 1 gives 2 < 3 and goes on, while index 2 gives 3 < 3 and ends
        // the episode.
        if (playbackState->sceneIndex + 1 < static_cast<int64_t>(playbackState->episode->scenes.size())) {
            co_await advanceToNextScene();
        } else {
            // An episode whose battles have reported no result, such as one of dialogue scenes
            // alone, ends as a victory.
            endEpisode(m_lastBattleVictory.value_or(true));
        }
        co_return;
    }
    // Cleared before the host is called, because queueBattleBeats parks unforced beats while
    // isPlaying is set; a battle event during the battle has to start a sequence of its own.
    isPlaying = false;
    if (onSceneComplete && !m_disposed) {
        // A copy of the pointer: the host may load another episode from inside the call.
        const std::shared_ptr<const StoryScene> shown = playbackState->currentScene;
        onSceneComplete(*shown);
    }
    storyBattleLog("Battle scene - waiting for battle result");
}

QCoro::Task<void> StoryController::advanceToNextScene() {
    if (!playbackState) {
        co_return;
    }
    const int64_t next = playbackState->sceneIndex + 1;
    storyBattleLog("Advancing to scene " + formatNumber(next));
    if (next >= static_cast<int64_t>(playbackState->episode->scenes.size())) {
        endEpisode(m_lastBattleVictory.value_or(true));
        co_return;
    }
    const std::shared_ptr<const StoryScene> scene =
        StoryPlaybackState::sceneOf(playbackState->episode, static_cast<std::size_t>(next));
    storyBattleLog("Next scene: " + scene->id + " (" + std::string(toString(scene->type)) + ")");
    // A new scene catches up with nothing: the player's early action belonged to the last one.
    m_fastForwarding = false;
    m_battleBeatsEnded = false;
    StoryBeatList beats = beatsOfScene(*scene);
    // Scene, index, beat index and queue change in one step, so the background callback and the
    // listeners of notify see the new scene whole and not a mixture of two.
    playbackState = playbackState->copyWith({.currentScene = scene,
                                             .sceneIndex = next,
                                             .beatIndex = 0,
                                             .beatQueue = std::move(beats),
                                             .currentBackground = scene->background});
    if (scene->background && onBackgroundChanged) {
        onBackgroundChanged(*scene->background);
    }
    notify();
    // Awaiting the loop here makes the caller's own completion cover the beats of the new scene as
    // well.
    co_await processBeats();
}

void StoryController::endEpisode(bool victory) {
    if (!playbackState) {
        return;
    }
    // Keeps the episode alive for the log line below, even if the host replaces playbackState from
    // inside onEpisodeComplete.
    const std::shared_ptr<const StoryEpisode> episode = playbackState->episode;
    // Stored before the callback, so the host already finds the episode completed in storyState.
    // This assignment does not go through commit, which is why callStateChanged is called at the
    // end.
    storyState = storyState.completeEpisode(episode->id, victory);
    isPlaying = false;
    if (onEpisodeComplete && !m_disposed) {
        onEpisodeComplete(*episode, victory);
    }
    isWaitingForInput = false;
    storyBattleLog("Episode complete: " + episode->title + " (victory: " + storyBattleFlag(victory) + ")");
    notify();
    callStateChanged();
}

// Game events and battle beats.

void StoryController::onGameEvent(const StoryGameEvent& event) {
    // Events outside a battle scene are dropped, not buffered. Inside one they wait in
    // m_bufferedEvents until the battle screen is ready, in the order they came.
    if (m_disposed || !inBattleScene()) {
        return;
    }
    if (!m_battleUiReady) {
        storyBattleLog("Game event buffered (UI not ready): " + std::string(toString(event.type)));
        m_bufferedEvents.push_back(event);
        return;
    }
    storyBattleLog("Game event: " + std::string(toString(event.type)));
    // The first death is offered twice, as first blood and then as itself: deaths of A and B give
    // firstBlood(A), unitDeath(A), unitDeath(B). A buffered death returns above without touching
    // the flag, so it still counts as the first when it is replayed.
    if (event.type == TriggerType::unitDeath && !m_firstBloodEmitted) {
        m_firstBloodEmitted = true;
        StoryGameEvent firstBlood;
        firstBlood.type = TriggerType::firstBlood;
        firstBlood.player = event.player.value_or(Player::player1);
        firstBlood.unitId = event.unitId.value_or("");
        firstBlood.data = Json{{"killerUnitId", storyBattleDataEntry(event.data, "killerUnitId")},
                               {"killerOwner", storyBattleDataEntry(event.data, "killerOwner")}};
        checkBattleBeatsForEvent(firstBlood);
    }
    checkBattleBeatsForEvent(event);
}

void StoryController::markBattleUiReady() {
    if (m_battleUiReady) {
        return;
    }
    // Set before the replay, since onGameEvent would otherwise put each event straight back into
    // the buffer.
    m_battleUiReady = true;
    // The replay walks a local list because a callback it sets off may reach endBattleBeats, which
    // clears the member and would break the loop.
    std::vector<StoryGameEvent> buffered = std::move(m_bufferedEvents);
    m_bufferedEvents.clear();
    storyBattleLog("Battle UI marked ready — flushing " + formatNumber(static_cast<int64_t>(buffered.size())) +
                   " buffered events");
    for (const StoryGameEvent& event : buffered) {
        onGameEvent(event);
    }
}

// Works in three steps: collect the matching battle beats and record their ids, order them by
// priority, then queue them. The id is recorded when the trigger matches, not when the beat plays,
// so a one-shot beat that is still pending, or later dropped, does not match again.
void StoryController::checkBattleBeatsForEvent(const StoryGameEvent& event) {
    // A lesson of the battle never fires once its match is over.
    if (!playbackState || m_battleBeatsEnded) {
        return;
    }
    // The scene stays alive through this pointer even if playback moves on meanwhile.
    const std::shared_ptr<const StoryScene> scene = playbackState->currentScene;
    std::vector<BattleBeatPtr> matched;
    for (const BattleBeatPtr& battleBeat : scene->battleBeats) {
        if (battleBeat->oneShot && storyState.triggeredBattleBeats.contains(battleBeat->id)) {
            continue;
        }
        if (!TriggerMatcher::matches(battleBeat->trigger, event)) {
            continue;
        }
        storyBattleLog("Trigger matched: " + battleBeat->id);
        InsertionOrderedSet triggered = storyState.triggeredBattleBeats;
        triggered.insert(battleBeat->id);
        StoryState::Changes changes;
        changes.triggeredBattleBeats = std::move(triggered);
        commit(storyState.copyWith(std::move(changes)));
        matched.push_back(battleBeat);
    }
    // Highest priority first, and the stable sort keeps the scene's order among equals: priorities
    // 1, 5, 5 become the first 5, the second 5, then 1. With nothing playing and no forced beats,
    // the first one starts a sequence and the others are parked in this order.
    std::stable_sort(matched.begin(), matched.end(),
                     [](const BattleBeatPtr& a, const BattleBeatPtr& b) { return a->priority > b->priority; });
    for (const BattleBeatPtr& battleBeat : matched) {
        queueBattleBeats(battleBeat);
    }
}

void StoryController::startInputLock() { m_inputLockedUntil = nowMs() + kInputLockMs; }

// One of three things happens to a beat that has lines: it is parked while a loop runs, it is
// spliced into the running loop when forced, or it starts a sequence when nothing plays. Parked
// beats have passed the test for empty ones, and finishBattleSequence takes them up one at a time.
void StoryController::queueBattleBeats(BattleBeatPtr battleBeat) {
    if (!playbackState || !battleBeat || battleBeat->beats.empty()) {
        return;
    }
    if (isPlaying && !battleBeat->forceAdvance) {
        m_pendingBattleBeats.push_back(std::move(battleBeat));
        return;
    }
    if (battleBeat->forceAdvance && isAdvancePending()) {
        // The line on screen is dismissed.
        isWaitingForInput = false;
        m_advanceCompleter->complete();
    }
    if (isPlaying) {
        // A forced beat while a loop runs plays right after the current beat and joins the
        // running sequence, whose one finishing step ends its pause too.
        if (battleBeat->pausesGameFlow && m_sequenceRunning) {
            isBattleBeatActive = true;
            m_sequencePausesGame = true;
            if (onGamePause) {
                onGamePause(true);
            }
            startInputLock();
        }
        StoryBeatList queue = playbackState->beatQueue;
        // Inserted after the beat now playing: with index 2 in a queue of 5 the new beats start at
        // 3 and the old beat 3 follows them. The minimum keeps the position within the queue when
        // the index stands at its end.
        const auto at = std::min<std::size_t>(queue.size(), static_cast<std::size_t>(playbackState->beatIndex + 1));
        queue.insert(queue.begin() + static_cast<std::ptrdiff_t>(at), battleBeat->beats.begin(),
                     battleBeat->beats.end());
        playbackState = playbackState->copyWith({.beatQueue = std::move(queue)});
        notify();
        return;
    }
    if (battleBeat->pausesGameFlow) {
        isBattleBeatActive = true;
        if (onGamePause) {
            onGamePause(true);
        }
    }
    if (sequenceCompleter) {
        // Nothing may be left waiting on a completion that no sequence will finish.
        sequenceCompleter->complete();
    }
    sequenceCompleter.emplace();
    if (battleBeat->pausesGameFlow) {
        startInputLock();
    }
    StoryBeatList queue = playbackState->beatQueue;
    // No beat is under way here, so the insertion is at the index itself, not after it, and the
    // first new beat becomes the current one. For a queue of 4 played to its end, index 4 appends
    // them.
    const auto at =
        std::min<std::size_t>(queue.size(), static_cast<std::size_t>(std::max<int64_t>(0, playbackState->beatIndex)));
    queue.insert(queue.begin() + static_cast<std::ptrdiff_t>(at), battleBeat->beats.begin(), battleBeat->beats.end());
    playbackState = playbackState->copyWith({.beatQueue = std::move(queue)});
    // Set before the sequence is launched, so a beat that fires during this one's delay already
    // finds a loop running and is parked, not started beside it.
    isPlaying = true;
    m_sequenceRunning = true;
    m_sequencePausesGame = battleBeat->pausesGameFlow;
    // The story catches up with the player only until a sequence of battle lines begins.
    m_fastForwarding = false;
    detach(runBattleSequence(std::move(battleBeat), m_stopNumber), "StoryController battle beat sequence");
}

// Runs detached, so it takes its beat by value and the stop count as it stood at launch. A
// different count after a wait means a stop came in between; the sequence then leaves without
// finishing, since the flags and the completer may belong to a newer one.
QCoro::Task<void> StoryController::runBattleSequence(BattleBeatPtr battleBeat, uint64_t stopNumber) {
    const LifeGuard guard = m_life.guard();
    if (battleBeat->delayMs && *battleBeat->delayMs > 0) {
        co_await storyWait(std::min(*battleBeat->delayMs, kLongestWaitMs));
        // The guard is tested first: once the controller is gone, even reading m_stopNumber would
        // touch freed memory.
        if (!guard || m_stopNumber != stopNumber) {
            co_return;
        }
    }
    std::optional<std::string> failure;
    try {
        co_await processBeats();
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "unknown error";
    }
    if (!guard || m_stopNumber != stopNumber) {
        co_return;
    }
    if (failure) {
        // The loop left early; its sequence still finishes, so no one waits for it for ever.
        storyBattleLog("Battle beat sequence failed: " + *failure);
        // Nothing plays any more; a later battle beat starts a sequence of its own.
        isPlaying = false;
    }
    finishBattleSequence();
}

// The order matters: the pause is lifted and the sequence's flags are cleared before waiters are
// released, and the next pending beat comes last, because it sets the same flags and completer
// anew.
void StoryController::finishBattleSequence() {
    if (m_sequencePausesGame) {
        isBattleBeatActive = false;
        if (onGamePause && !m_disposed) {
            onGamePause(false);
        }
    }
    m_sequenceRunning = false;
    m_sequencePausesGame = false;
    if (sequenceCompleter) {
        sequenceCompleter->complete();
        sequenceCompleter.reset();
    }
    notify();
    if (!m_pendingBattleBeats.empty()) {
        // Copied out before the erase, which would leave a reference to the front element pointing
        // at something else.
        BattleBeatPtr next = m_pendingBattleBeats.front();
        m_pendingBattleBeats.erase(m_pendingBattleBeats.begin());
        queueBattleBeats(std::move(next));
    }
}

// The end is exclusive: a lock started at 10000 ms holds up to 11499 and is open at 11500. A later
// lock replaces the earlier end.
bool StoryController::isStoryInputLocked() const { return m_inputLockedUntil && nowMs() < *m_inputLockedUntil; }

// Actions reported by the match and by the player.

void StoryController::onActionPerformed(const std::string& action) {
    const bool waiting = playbackState && playbackState->isWaitingForAction;
    const std::optional<std::string> waitType = playbackState ? playbackState->waitingForActionType : std::nullopt;
    storyBattleLog("onActionPerformed: " + action + " (waiting=" + storyBattleFlag(waiting) +
                   ", waitType=" + waitType.value_or("null") + ")");
    // An action that is not being waited for takes the path below: it is remembered and the story
    // fast-forwards. If the player acts while a line before the waiting beat is on screen, that
    // line is dismissed at once.
    if (waiting && waitType == action) {
        storyBattleLog("Completing active waitForAction: " + action);
        if (isActionPending()) {
            m_actionCompleter->complete();
        }
        return;
    }
    storyBattleLog("Pre-completing action (beat not waiting yet): " + action);
    m_preCompletedActions.insert(action);
    m_fastForwarding = true;
    if (isAdvancePending()) {
        storyBattleLog("Force-advancing dialogue to reach waitForAction");
        isWaitingForInput = false;
        m_advanceCompleter->complete();
        notify();
    }
}

void StoryController::onPlayerActionPerformed(const std::string& action) {
    const StoryBeatPtr beat = currentBeat();
    // Both tests are needed, as isWaitingForInput is also set for a choice, which has no advance
    // to complete. A beat without dismissOnAction matches no action. Unlike onActionPerformed,
    // this records nothing and starts no fast forward.
    if (!beat || beat->dismissOnAction != action || !isWaitingForInput || !isAdvancePending()) {
        return;
    }
    storyBattleLog("Dismissing dialogue on player action: " + action);
    isWaitingForInput = false;
    m_advanceCompleter->complete();
    notify();
}

// Rewards and the battle's end.

void StoryController::applyBattleRewards(const std::vector<std::string>& vars, const std::vector<std::string>& flags) {
    if (vars.empty() && flags.empty()) {
        return;
    }
    // The rewards build up on a local copy and are committed once, so the host hears of one change
    // and the expressions are applied to a state that already holds the flags.
    StoryState state = storyState;
    for (const std::string& flag : flags) {
        const std::string name = storyBattleTrimmed(flag);
        if (!name.empty()) {
            state = state.withFlag(name);
        }
    }
    for (const std::string& expression : vars) {
        const std::string trimmed = storyBattleTrimmed(expression);
        if (!trimmed.empty()) {
            state = applySetVar(state, trimmed);
        }
    }
    commit(std::move(state));
    storyBattleLog("Applied battle rewards: flags=" + storyBattleList(flags) + " vars=" + storyBattleList(vars));
}

void StoryController::endBattleBeats() {
    // A second call for the same scene does nothing, so a host may call this early and
    // onBattleComplete may call it again. advanceToNextScene clears the flag.
    if (m_battleBeatsEnded || !inBattleScene()) {
        return;
    }
    m_battleBeatsEnded = true;
    m_pendingBattleBeats.clear();
    m_bufferedEvents.clear();
    // With no sequence running, the queue and any pending wait are left as they are.
    if (!m_sequenceRunning) {
        return;
    }
    storyBattleLog("Match over: the running battle beats end");
    // The running sequence ends with its current beat, and that beat waits for no one: a lesson's
    // line must not stand over the match's result.
    StoryBeatList queue = playbackState->beatQueue;
    // Keeps everything up to and including the current beat: index 2 in a queue of 6 keeps three
    // beats and drops the other three.
    const auto kept = std::min<std::size_t>(
        queue.size(), static_cast<std::size_t>(std::max<int64_t>(0, playbackState->beatIndex) + 1));
    queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(kept), queue.end());
    playbackState = playbackState->copyWith({.beatQueue = std::move(queue)});
    m_fastForwarding = true;
    if (isAdvancePending()) {
        isWaitingForInput = false;
        m_advanceCompleter->complete();
    }
    if (isActionPending()) {
        m_actionCompleter->complete();
    }
    notify();
}

QCoro::Task<void> StoryController::onBattleComplete(bool victory) {
    if (!inBattleScene()) {
        co_return;
    }
    endBattleBeats();
    const LifeGuard guard = m_life.guard();
    // Tested afresh after each wait, because the end of one sequence may have put another
    // completer in its place.
    while (sequenceCompleter && !sequenceCompleter->isCompleted()) {
        // A copy is awaited because finishBattleSequence empties the member as soon as it has
        // completed it.
        const Completer<void> running = *sequenceCompleter;
        co_await running;
        if (!guard) {
            co_return;
        }
    }
    // Checked again because playback may have been stopped or moved to another scene during the
    // wait, and the code below reads the current scene without a test.
    if (!inBattleScene()) {
        co_return;
    }
    // endBattleBeats may have switched this on to hurry a sequence out; the aftermath has to wait
    // for the player again.
    m_fastForwarding = false;
    m_battleCompleted = true;
    m_lastBattleVictory = victory;
    const std::shared_ptr<const StoryScene> scene = playbackState->currentScene;
    storyBattleLog("onBattleComplete: victory=" + storyBattleFlag(victory) +
                   ", postBeats exists=" + storyBattleFlag(scene->postBattleBeats.has_value()));
    if (scene->postBattleBeats) {
        const StoryBeatList& beats = victory ? scene->postBattleBeats->victory : scene->postBattleBeats->defeat;
        storyBattleLog("Post-battle beats count: " + formatNumber(static_cast<int64_t>(beats.size())));
        if (!beats.empty()) {
            // The aftermath replaces the queue and starts from its first beat. Nothing here moves
            // to the next scene afterwards: that is left to completeScene, which m_battleCompleted
            // lets past the hand-off.
            playbackState = playbackState->copyWith({.beatIndex = 0, .beatQueue = beats});
            isPlaying = true;
            co_await processBeats();
            co_return;
        }
    }
    // With no aftermath to play, the flag is taken back here; left set, it would make the next
    // battle scene skip its hand-off to the host.
    m_battleCompleted = false;
    if (playbackState->sceneIndex + 1 < static_cast<int64_t>(playbackState->episode->scenes.size())) {
        isPlaying = true;
        co_await advanceToNextScene();
    } else {
        endEpisode(victory);
    }
}

} // namespace zd
