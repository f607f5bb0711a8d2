/*
 * Plays a story episode as a chain of coroutines. loadEpisode fills playbackState with the beats
 * of the first scene, startPlayback adds missing default variables and enters processBeats, and
 * that loop hands one beat after another to playBeat. A beat that needs the player or the host
 * suspends on a completer, which calls such as advanceDialogue or selectChoice complete. Since the
 * controller may be stopped or destroyed during any wait, a resumed coroutine checks its life
 * guard before it touches a member, and m_stopNumber where a stop must end it. Story progress
 * lives in storyState and changes through commit, while the position and the visible scene live in
 * playbackState.
 */
#include "game/story/story_controller.h"

#include "game/story/story_variables.h"
#include "platform/log.h"
#include "platform/number_format.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

namespace zd {

namespace {

void storyControllerLog(const std::string& message) { logLine("[StoryController] " + message); }

// The first count code points of a UTF-8 text; a sequence is never cut.
std::string storyControllerLeadingCodePoints(const std::string& text, std::size_t count) {
    std::size_t end = 0;
    std::size_t taken = 0;
    while (end < text.size() && taken < count) {
        // Plain char may be signed, and a negative lead byte would fail every comparison below and
        // count as one byte long.
        const auto lead = static_cast<unsigned char>(text[end]);
        std::size_t length = 1;
        if (lead >= 0xF0) {
            length = 4;
        } else if (lead >= 0xE0) {
            length = 3;
        } else if (lead >= 0xC0) {
            length = 2;
        }
        // The cap matters when the text ends inside a sequence. For "aéb" and a count of 2, "a"
        // moves end to 1, the lead byte 0xC3 of "é" moves it to 3, and the first three bytes are
        // returned.
        end = std::min(text.size(), end + length);
        ++taken;
    }
    return text.substr(0, end);
}

// Keeps the kind of number: an integer 3 is stored as JSON 3 and a double 3 as 3.0, so
// whole-number variables stay integers.
Json storyControllerNumberJson(const StoryNumber& number) {
    if (const auto* integer = std::get_if<int64_t>(&number)) {
        return Json(*integer);
    }
    return Json(std::get<double>(number));
}

bool storyControllerStartsWith(const std::string& text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

StoryController::StoryController() {
    // The steady clock does not jump when the system time is changed. Its start point is
    // arbitrary, so only differences between two readings mean anything.
    m_nowMs = []() {
        return static_cast<int64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    };
}

StoryController::~StoryController() {
    // Every coroutine still waiting finds its guard dead when it resumes and ends quietly.
    m_life.end();
    // A coroutine whose completer never completes would stay suspended, so each pending one is
    // released here. The values passed for choices, questions and soul attacks are never used,
    // because the guard is checked before the answer.
    if (m_advanceCompleter) {
        m_advanceCompleter->complete();
    }
    if (m_choiceCompleter) {
        m_choiceCompleter->complete(0);
    }
    if (m_actionCompleter) {
        m_actionCompleter->complete();
    }
    if (m_questionCompleter) {
        m_questionCompleter->complete(std::string());
    }
    if (m_soulAttackCompleter) {
        m_soulAttackCompleter->complete(std::string("survived"));
    }
    if (sequenceCompleter) {
        sequenceCompleter->complete();
    }
}

void StoryController::setActionExecutor(std::shared_ptr<StoryBeatActionExecutor> executor) {
    m_actionExecutor = std::move(executor);
}

void StoryController::setMonotonicClock(std::function<int64_t()> nowMs) { m_nowMs = std::move(nowMs); }

int64_t StoryController::nowMs() const { return m_nowMs ? m_nowMs() : 0; }

QCoro::Task<void> StoryController::storyWait(int64_t ms) { return pause(std::min(ms, kLongestWaitMs), m_life.guard()); }

// Notifying and committing.

void StoryController::notify() {
    if (!m_disposed) {
        emit changed();
    }
}

void StoryController::callStateChanged() {
    if (onStateChanged && !m_disposed) {
        onStateChanged();
    }
}

// The new state is in place before the callback runs, so a handler that reads storyState sees the
// change. This does not emit changed(); callers that also alter what is on screen call notify
// themselves.
void StoryController::commit(StoryState state) {
    storyState = std::move(state);
    callStateChanged();
}

// Loading and starting.

StoryBeatList StoryController::beatsOfScene(const StoryScene& scene) const {
    if (scene.type == SceneType::battle) {
        storyControllerLog("Battle scene " + scene.id + ": " +
                           formatNumber(static_cast<int64_t>(scene.preBattleBeats.size())) + " pre-battle beats");
        return scene.preBattleBeats;
    }
    storyControllerLog("Dialogue scene " + scene.id + ": " + formatNumber(static_cast<int64_t>(scene.beats.size())) +
                       " beats");
    return scene.beats;
}

// Copies the episode, so the caller's object need not outlive playback.
void StoryController::loadEpisode(const StoryEpisode& episode) {
    loadEpisode(std::make_shared<const StoryEpisode>(episode));
}

// A null or empty episode is refused before anything is touched, so whatever was loaded earlier
// stays in place.
void StoryController::loadEpisode(std::shared_ptr<const StoryEpisode> episode) {
    if (!episode) {
        return;
    }
    if (episode->scenes.empty()) {
        storyControllerLog("Episode has no scenes: " + episode->id);
        return;
    }
    m_firstBloodEmitted = false;
    clearBattleBeats();
    m_lastBattleVictory.reset();

    StoryPlaybackState state;
    state.episode = episode;
    // Scene 0 exists because an episode without scenes was refused above.
    state.currentScene = StoryPlaybackState::sceneOf(episode, 0);
    state.beatQueue = beatsOfScene(*state.currentScene);
    state.currentBackground = state.currentScene->background;
    playbackState = std::move(state);

    // Builds on the present storyState rather than on a fresh one, so the result depends on the
    // progress made before this episode.
    storyState = storyState.startEpisode(episode->id);
    storyControllerLog("Loaded episode: " + episode->title);
    notify();
    callStateChanged();
}

QCoro::Task<void> StoryController::startPlayback() {
    if (!playbackState) {
        storyControllerLog("No episode loaded");
        co_return;
    }
    const LifeGuard guard = m_life.guard();
    co_await StoryVariablesCatalog::instance().ensureLoaded();
    // The guard comes first: playbackState is a member and must not be read once the controller is
    // gone.
    if (!guard || !playbackState) {
        co_return;
    }
    const Json defaults = StoryVariablesCatalog::instance().defaults();
    StoryState seeded = storyState;
    bool added = false;
    if (defaults.is_object()) {
        for (const auto& [name, value] : defaults.items()) {
            // Fetched anew on each pass, because seeded is replaced whenever a default is added
            // and an older reference would point into the replaced state.
            const Json& variables = seeded.variables;
            // Only missing names are filled in, so a value the player has already earned is not
            // reset to its default.
            if (!variables.is_object() || !variables.contains(name)) {
                seeded = seeded.withVariable(name, value);
                added = true;
            }
        }
    }
    // All defaults go out in one commit, so onStateChanged runs once at most and not once per
    // variable.
    if (added) {
        commit(std::move(seeded));
    }
    isPlaying = true;
    notify();
    if (onBackgroundChanged && playbackState->currentBackground) {
        onBackgroundChanged(*playbackState->currentBackground);
    }
    co_await processBeats();
}

// Gives null when no episode is loaded and also once the index has run past the last beat.
StoryBeatPtr StoryController::currentBeat() const {
    if (!playbackState || playbackState->beatIndex < 0 ||
        playbackState->beatIndex >= static_cast<int64_t>(playbackState->beatQueue.size())) {
        return nullptr;
    }
    return playbackState->beatQueue[static_cast<std::size_t>(playbackState->beatIndex)];
}

// The beat loop.

QCoro::Task<void> StoryController::processBeats() {
    const LifeGuard guard = m_life.guard();
    // isPlaying alone can't reveal a stop that was followed by a new start. If this loop began at
    // stop number 4, a stop makes it 5 and a restart sets isPlaying again; the old loop sees 5
    // instead of 4 and ends, so two loops never share the queue.
    const uint64_t stopNumber = m_stopNumber;
    // Looks at playbackState afresh on each call, since beats replace the whole object while they
    // play.
    const auto beatInside = [this]() {
        return playbackState && playbackState->beatIndex >= 0 &&
               playbackState->beatIndex < static_cast<int64_t>(playbackState->beatQueue.size());
    };
    while (isPlaying && beatInside()) {
        // Held in a local for the whole pass: playBeat and the coroutines below it take the
        // pointer by reference and use it across their waits, when playbackState may already be
        // another object.
        const StoryBeatPtr beat = playbackState->beatQueue[static_cast<std::size_t>(playbackState->beatIndex)];
        // Tested just before the beat plays, so flags and variables set by earlier beats count. A
        // beat that fails is passed over together with its setFlag, setVar and pause, but the
        // index still moves on.
        if (!beat->condition || evaluateCondition(*beat->condition)) {
            if (beat->setFlag) {
                commit(storyState.withFlag(*beat->setFlag));
            }
            if (beat->setVar) {
                commit(applySetVar(storyState, *beat->setVar));
            }
            if (beat->pauseGame && onGamePause) {
                onGamePause(true);
            }
            co_await playBeat(beat);
            // Leaves before the index is raised. A playback stopped while beat 4 waits therefore
            // stays at 4, and a later startPlayback plays that beat again, including its setFlag
            // and setVar.
            if (!guard || m_stopNumber != stopNumber) {
                co_return;
            }
        }
        if (!playbackState) {
            break;
        }
        playbackState = playbackState->copyWith({.beatIndex = playbackState->beatIndex + 1});
    }
    // Reached with isPlaying set only when the queue has run out. An empty queue skips the loop (0
    // < 0 is false) and completes the scene at once.
    if (isPlaying && playbackState && !beatInside()) {
        co_await completeScene();
    }
}

// Highlights, transitions, character changes and fade-outs are applied without suspending, so the
// loop goes straight on to the next beat; the other types may wait. A beat that lacks its main
// field mostly passes without effect.
QCoro::Task<void> StoryController::playBeat(const StoryBeatPtr& beat) {
    const StoryBeat& b = *beat;
    switch (b.type) {
    case BeatType::dialogue:
        co_await playDialogue(beat, true);
        break;
    case BeatType::narrator:
        co_await playDialogue(beat, false);
        break;
    case BeatType::choice:
        co_await playChoice(beat);
        break;
    case BeatType::action:
        co_await playAction(beat);
        break;
    case BeatType::tutorialHighlight:
        if (b.target && playbackState) {
            // The pattern for changes to the visible scene: copy the collection, alter the copy,
            // put it into a new playbackState, then tell the host.
            InsertionOrderedSet highlights = playbackState->activeHighlights;
            highlights.insert(*b.target);
            playbackState = playbackState->copyWith({.activeHighlights = std::move(highlights)});
            if (onHighlight) {
                onHighlight(*b.target, b.filter, true);
            }
            notify();
        }
        break;
    case BeatType::waitForAction:
        co_await playWaitForAction(beat);
        break;
    case BeatType::sceneTransition:
        if (b.background && playbackState) {
            playbackState = playbackState->copyWith({.currentBackground = *b.background});
            if (onBackgroundChanged) {
                onBackgroundChanged(*b.background);
            }
            notify();
        }
        break;
    case BeatType::characterEnter:
        if (b.character && playbackState) {
            const std::string expression = b.expression.value_or("neutral");
            const std::string position = b.position.value_or("center");
            InsertionOrderedMap<CharacterState> characters = playbackState->visibleCharacters;
            characters.set(*b.character, CharacterState{*b.character, expression, position, true});
            playbackState = playbackState->copyWith({.visibleCharacters = std::move(characters)});
            if (onCharacterChanged) {
                onCharacterChanged(*b.character, expression, position, true);
            }
            notify();
        }
        break;
    case BeatType::characterExit:
        if (b.character && playbackState) {
            // Rebuilt without the leaving character, which keeps the others in their order.
            InsertionOrderedMap<CharacterState> remaining;
            for (const auto& [id, character] : playbackState->visibleCharacters) {
                if (id != *b.character) {
                    remaining.set(id, character);
                }
            }
            playbackState = playbackState->copyWith({.visibleCharacters = std::move(remaining)});
            if (onCharacterChanged) {
                onCharacterChanged(*b.character, "neutral", b.position.value_or("center"), false);
            }
            notify();
        }
        break;
    case BeatType::effect:
        co_await playEffect(beat);
        break;
    case BeatType::illustration:
        co_await playIllustration(beat);
        break;
    case BeatType::cameraFocus:
        // The hold only spends time; meanwhile the index does not move, so currentBeat() keeps
        // returning this beat to whoever draws it. The same goes for the commentary and emote
        // beats below.
        if (b.focusTarget) {
            co_await hold(b.focusDurationMs.value_or(1500));
        }
        break;
    case BeatType::battleCommentary:
        if (b.text) {
            co_await hold(b.displayDurationMs.value_or(2000));
        }
        break;
    case BeatType::emoteBubble:
        if (b.emoteType) {
            co_await hold(b.displayDurationMs.value_or(1500));
        }
        break;
    case BeatType::question:
        co_await playQuestion(beat);
        break;
    case BeatType::battleFadeOut:
        if (b.background && playbackState) {
            playbackState = playbackState->copyWith({.currentBackground = *b.background});
            if (onBackgroundChanged) {
                onBackgroundChanged(*b.background);
            }
        }
        // The fade length is only passed on. Nothing here waits for it, so the next beat can start
        // while the host is still fading.
        if (onBattleFadeOut) {
            onBattleFadeOut(b.background, b.fadeDurationMs.value_or(1200));
        }
        notify();
        break;
    case BeatType::soulAttack:
        co_await playSoulAttack(beat);
        break;
    }
}

QCoro::Task<void> StoryController::hold(int64_t ms) { co_await storyWait(std::min(ms, kLongestWaitMs)); }

// Returns true after an advance by the player or the timer, and false if the controller was
// stopped or destroyed meanwhile, in which case the caller must do nothing more.
QCoro::Task<bool> StoryController::waitForAdvance(std::optional<int64_t> autoAdvanceMs) {
    const LifeGuard guard = m_life.guard();
    const uint64_t stopNumber = m_stopNumber;
    m_advanceCompleter.emplace();
    const uint64_t advanceNumber = ++m_advanceNumber;
    // A local handle to the same completion, because the member can be reset or replaced while
    // this coroutine is suspended.
    const Completer<void> advance = *m_advanceCompleter;
    // An absent, zero or negative time means that only the player can advance.
    if (autoAdvanceMs && *autoAdvanceMs > 0) {
        detach(autoAdvanceAfter(*autoAdvanceMs, advanceNumber), "StoryController automatic advance");
    }
    co_await advance;
    if (!guard || m_stopNumber != stopNumber) {
        co_return false;
    }
    // Clears the member only if it still belongs to this wait; a higher number means a later wait
    // has put its own completer there.
    if (m_advanceNumber == advanceNumber) {
        m_advanceCompleter.reset();
    }
    co_return true;
}

// Runs detached beside the wait it was armed for. Say wait 7 is armed with 3000 ms and the player
// advances after 1000: the next wait is number 8, so when the timer ends it finds 8 instead of 7
// and leaves the new line alone. If no new wait has begun, the number still matches and the
// pending check stops it.
QCoro::Task<void> StoryController::autoAdvanceAfter(int64_t ms, uint64_t advanceNumber) {
    const LifeGuard guard = m_life.guard();
    co_await storyWait(std::min(ms, kLongestWaitMs));
    if (!guard) {
        co_return;
    }
    // Only the wait this advance was armed for: the player may have advanced since.
    if (m_advanceNumber != advanceNumber || !isAdvancePending()) {
        co_return;
    }
    isWaitingForInput = false;
    m_advanceCompleter->complete();
    notify();
}

QCoro::Task<void> StoryController::playDialogue(const StoryBeatPtr& beat, bool withSpeaker) {
    if (m_fastForwarding) {
        const std::string lead = withSpeaker ? "Fast-forwarding dialogue: " : "Fast-forwarding narrator: ";
        storyControllerLog(lead + storyControllerLeadingCodePoints(beat->text.value_or(""), 40) + "...");
        co_return;
    }
    isWaitingForInput = true;
    if (withSpeaker && beat->speaker) {
        updateCharacterExpression(*beat->speaker, beat->expression.value_or("neutral"));
    }
    notify();
    // The result can be dropped because nothing follows here, and processBeats makes the same
    // checks itself.
    co_await waitForAdvance(beat->autoAdvanceMs);
}

QCoro::Task<void> StoryController::playChoice(const StoryBeatPtr& beat) {
    const LifeGuard guard = m_life.guard();
    const bool hasChoices = beat->choices && !beat->choices->empty();
    // Fast-forwarding keeps this 0 and so takes the first option, whose flag and variable are
    // applied below just as for a real choice.
    std::size_t taken = 0;
    if (m_fastForwarding) {
        storyControllerLog("Fast-forwarding choice, auto-selecting first");
        if (!hasChoices) {
            co_return;
        }
    } else {
        if (!hasChoices) {
            storyControllerLog("Choice beat has no choices");
            co_return;
        }
        const uint64_t stopNumber = m_stopNumber;
        isWaitingForInput = true;
        notify();
        m_choiceCompleter.emplace();
        // selectChoice checks the player's index against this count, which keeps the lookup in the
        // choices below within range.
        m_pendingChoiceCount = beat->choices->size();
        const Completer<int64_t> choice = *m_choiceCompleter;
        const int64_t index = co_await choice;
        // A stop completes the choice with 0. Without this check that would count as picking the
        // first option and change the story state.
        if (!guard || m_stopNumber != stopNumber) {
            co_return;
        }
        m_choiceCompleter.reset();
        taken = static_cast<std::size_t>(index);
    }
    const StoryChoicePtr option = (*beat->choices)[taken];
    if (option->setFlag) {
        commit(storyState.withFlag(*option->setFlag));
    }
    if (option->setVar) {
        commit(applySetVar(storyState, *option->setVar));
    }
}

// Runs during fast-forwarding too, since later beats may rely on what the action did. The executor
// comes first, then the onAction handler gets the same beat.
QCoro::Task<void> StoryController::playAction(const StoryBeatPtr& beat) {
    if (!beat->action) {
        co_return;
    }
    const LifeGuard guard = m_life.guard();
    // A copy: the bridge may install another executor while this one runs.
    const std::shared_ptr<StoryBeatActionExecutor> executor = m_actionExecutor;
    if (executor) {
        // A failing executor must not end the story: the error is kept as text, logged once the
        // guard has been checked, and playback goes on.
        std::optional<std::string> failure;
        try {
            co_await executor->executeFromBeat(*beat);
        } catch (const std::exception& error) {
            failure = error.what();
        } catch (...) {
            failure = "unknown error";
        }
        if (!guard) {
            co_return;
        }
        if (failure) {
            storyControllerLog("Action execution error: " + *failure);
        }
    }
    if (onAction && !m_disposed) {
        // Stays in this coroutine's frame until the task has finished, so a reference to the name
        // remains valid throughout.
        const std::string name = *beat->action;
        QCoro::Task<void> task = onAction(name, beat->actionParams);
        co_await std::move(task);
    }
}

QCoro::Task<void> StoryController::playWaitForAction(const StoryBeatPtr& beat) {
    if (!beat->waitAction || !playbackState) {
        co_return;
    }
    const LifeGuard guard = m_life.guard();
    const std::string name = *beat->waitAction;
    storyControllerLog("Processing waitForAction: " + name);
    // Fast-forwarding ends at the first beat that needs a real action, even if that action has
    // already been done.
    m_fastForwarding = false;
    // An early action satisfies one wait only. If "move" was done in advance, the first wait for
    // "move" passes and removes it, and a second wait for "move" suspends as usual.
    if (m_preCompletedActions.contains(name)) {
        InsertionOrderedSet remaining;
        for (const std::string& action : m_preCompletedActions) {
            if (action != name) {
                remaining.insert(action);
            }
        }
        m_preCompletedActions = std::move(remaining);
        storyControllerLog("Action already performed, skipping wait: " + name);
        isWaitingForInput = false;
    } else {
        const uint64_t stopNumber = m_stopNumber;
        isWaitingForInput = false;
        playbackState = playbackState->copyWith({.isWaitingForAction = true, .waitingForActionType = name});
        notify();
        m_actionCompleter.emplace();
        const Completer<void> action = *m_actionCompleter;
        co_await action;
        if (!guard) {
            co_return;
        }
        // Lifted before the stop check, so a stopped playback is not left marked as waiting for an
        // action.
        if (playbackState) {
            playbackState = playbackState->copyWith({.isWaitingForAction = false});
        }
        if (m_stopNumber != stopNumber) {
            co_return;
        }
        m_actionCompleter.reset();
    }
    // Both paths end here: highlights from earlier beats stay up until the awaited action is done
    // or found to be done already.
    clearHighlights();
    notify();
}

QCoro::Task<void> StoryController::playEffect(const StoryBeatPtr& beat) {
    if (!beat->effectType || !onAction) {
        co_return;
    }
    Json params = Json::object();
    params["type"] = *beat->effectType;
    if (beat->effectParams && beat->effectParams->is_object()) {
        // Copied after the type was set, so a "type" key among the parameters replaces the beat's
        // effectType.
        for (const auto& [key, value] : beat->effectParams->items()) {
            params[key] = value;
        }
    }
    const std::string name = "effect";
    const OptionalJson effectParams(std::move(params));
    QCoro::Task<void> task = onAction(name, effectParams);
    co_await std::move(task);
}

QCoro::Task<void> StoryController::playIllustration(const StoryBeatPtr& beat) {
    if (!beat->illustrationPath) {
        co_return;
    }
    if (m_fastForwarding) {
        storyControllerLog("Fast-forwarding illustration");
        co_return;
    }
    const LifeGuard guard = m_life.guard();
    const std::string path = *beat->illustrationPath;
    if (onIllustration) {
        std::optional<std::string> caption;
        if (beat->illustrationCaption) {
            // The names in the caption are filled in once, with the variables as they stand when
            // the picture appears.
            caption = substituteVars(*beat->illustrationCaption, storyState.variables);
        }
        onIllustration(path, caption, beat->illustrationPosition.value_or("center"),
                       beat->illustrationScale.value_or(1.0), beat->illustrationTransition.value_or("fade"), true);
    }
    if (beat->text && !beat->text->empty() && beat->speaker) {
        updateCharacterExpression(*beat->speaker, beat->expression.value_or("neutral"));
    }
    isWaitingForInput = true;
    notify();
    // Passes no time, so an illustration stays up until the player advances. Only then does the
    // second onIllustration call, with false as its last argument, take the picture down.
    const bool advanced = co_await waitForAdvance(std::nullopt);
    if (!guard || !advanced) {
        co_return;
    }
    if (onIllustration) {
        onIllustration(path, std::nullopt, "center", 1.0, "fade", false);
    }
}

QCoro::Task<void> StoryController::playQuestion(const StoryBeatPtr& beat) {
    if (!beat->questionVariable) {
        storyControllerLog("question beat missing questionVariable — skipping");
        co_return;
    }
    const std::string variable = *beat->questionVariable;
    if (m_fastForwarding) {
        std::string answer = "Player";
        if (beat->questionKind == "choice") {
            answer = beat->questionOptions && !beat->questionOptions->empty() ? beat->questionOptions->front().value
                                                                              : std::string();
        }
        commit(storyState.withVariable(variable, Json(answer)));
        co_return;
    }
    const LifeGuard guard = m_life.guard();
    const uint64_t stopNumber = m_stopNumber;
    if (onQuestion) {
        onQuestion(*beat);
    }
    notify();
    m_questionCompleter.emplace();
    const Completer<std::string> question = *m_questionCompleter;
    const std::string answer = co_await question;
    // A stop completes the question with an empty text, which must not overwrite the variable.
    if (!guard || m_stopNumber != stopNumber) {
        co_return;
    }
    m_questionCompleter.reset();
    commit(storyState.withVariable(variable, Json(answer)));
    notify();
}

QCoro::Task<void> StoryController::playSoulAttack(const StoryBeatPtr& beat) {
    if (!beat->soulAttackId || beat->soulAttackId->empty()) {
        storyControllerLog("soulAttack beat missing soulAttackId — skipping");
        co_return;
    }
    if (m_fastForwarding) {
        if (beat->soulResultVariable) {
            commit(storyState.withVariable(*beat->soulResultVariable, Json(int64_t{1})));
        }
        co_return;
    }
    // With no handler there would be nobody to report an outcome, so the beat is skipped rather
    // than left waiting.
    if (!onSoulAttack) {
        storyControllerLog("soulAttack beat but no host handler — skipping");
        co_return;
    }
    const LifeGuard guard = m_life.guard();
    const uint64_t stopNumber = m_stopNumber;
    onSoulAttack(*beat);
    notify();
    m_soulAttackCompleter.emplace();
    const Completer<std::string> soulAttack = *m_soulAttackCompleter;
    const std::string outcome = co_await soulAttack;
    if (!guard || m_stopNumber != stopNumber) {
        co_return;
    }
    m_soulAttackCompleter.reset();
    // Only "died" stores false; "survived" and any other non-empty outcome store true. An empty
    // outcome leaves the variable as it was.
    if (beat->soulResultVariable && !outcome.empty()) {
        commit(storyState.withVariable(*beat->soulResultVariable, Json(outcome != "died")));
    }
    notify();
}

// Conditions, variables, characters and highlights.

bool StoryController::evaluateCondition(const std::string& condition) const {
    // Each substr drops exactly the prefix tested before it: "!flag:met" loses six characters and
    // asks whether "met" is absent. No two prefixes can match the same text, so the order of the
    // tests is free.
    if (storyControllerStartsWith(condition, "flag:")) {
        return storyState.flags.contains(condition.substr(5));
    }
    if (storyControllerStartsWith(condition, "!flag:")) {
        return !storyState.flags.contains(condition.substr(6));
    }
    if (storyControllerStartsWith(condition, "!var:")) {
        return !evaluateVarExpression(condition.substr(5), storyState.varLookup());
    }
    if (storyControllerStartsWith(condition, "var:")) {
        return evaluateVarExpression(condition.substr(4), storyState.varLookup());
    }
    // A condition with no known prefix, the empty one included, holds, so its beat plays.
    return true;
}

// Works on the state it is given and returns a new one; nothing changes until the caller commits
// the result. A malformed expression gives the state back unchanged, and the value is clamped by
// the catalog before it is stored.
StoryState StoryController::applySetVar(const StoryState& state, const std::string& expression) const {
    const auto parsed = parseSetVar(expression, state.varLookup());
    if (!parsed) {
        storyControllerLog("Ignoring malformed setVar: \"" + expression + "\"");
        return state;
    }
    const StoryNumber value = StoryVariablesCatalog::instance().clamp(parsed->first, parsed->second);
    return state.withVariable(parsed->first, storyControllerNumberJson(value));
}

void StoryController::updateCharacterExpression(const std::string& characterId, const std::string& expression) {
    if (!playbackState) {
        return;
    }
    InsertionOrderedMap<CharacterState> characters = playbackState->visibleCharacters;
    std::string position = "center";
    if (const CharacterState* shown = characters.find(characterId)) {
        // Copied out before set, which may overwrite the entry that shown points to. A character
        // already standing at "left" keeps that place, while one not yet visible appears in the
        // center.
        position = shown->position;
        characters.set(characterId, shown->copyWith(expression));
    } else {
        characters.set(characterId, CharacterState{characterId, expression, position, true});
    }
    playbackState = playbackState->copyWith({.visibleCharacters = std::move(characters)});
    if (onCharacterChanged) {
        onCharacterChanged(characterId, expression, position, true);
    }
}

void StoryController::clearHighlights() {
    if (!playbackState) {
        return;
    }
    // The loop walks a copy, so a handler that causes playbackState to be replaced does not
    // disturb it.
    const InsertionOrderedSet highlights = playbackState->activeHighlights;
    if (onHighlight) {
        for (const std::string& target : highlights) {
            onHighlight(target, std::nullopt, false);
        }
    }
    playbackState = playbackState->copyWith({.activeHighlights = InsertionOrderedSet{}});
}

// Answers from the host.

void StoryController::advanceDialogue() {
    if (!isAdvancePending()) {
        return;
    }
    // Lowered before completing: should the next beat start at once and raise it again, that newer
    // value must stand.
    isWaitingForInput = false;
    m_advanceCompleter->complete();
    notify();
}

void StoryController::selectChoice(int64_t index) {
    if (!isChoicePending()) {
        return;
    }
    // With three options 0 to 2 are accepted. A 3 or a negative index is logged and ignored, and
    // the choice stays open for another try.
    if (index < 0 || index >= static_cast<int64_t>(m_pendingChoiceCount)) {
        storyControllerLog("Ignoring choice index " + formatNumber(index) + " of " +
                           formatNumber(static_cast<int64_t>(m_pendingChoiceCount)));
        return;
    }
    isWaitingForInput = false;
    m_choiceCompleter->complete(index);
    notify();
}

void StoryController::submitQuestion(const std::string& answer) {
    if (isQuestionPending()) {
        m_questionCompleter->complete(answer);
    }
}

void StoryController::submitSoulAttack(const std::string& outcome) {
    if (isSoulAttackPending()) {
        m_soulAttackCompleter->complete(outcome);
    }
}

void StoryController::stopPlayback() {
    isPlaying = false;
    isWaitingForInput = false;
    // Raised before any completer is completed, so a coroutine finds the new number even if it
    // resumes immediately.
    ++m_stopNumber;
    // The waiting beats see the stop when they resume and commit nothing.
    if (m_advanceCompleter) {
        // The waiting coroutine holds its own handle, so the member can be reset right after
        // completing. The same holds for the action, choice, question and soul attack completers
        // below.
        m_advanceCompleter->complete();
        m_advanceCompleter.reset();
    }
    if (m_actionCompleter) {
        m_actionCompleter->complete();
        m_actionCompleter.reset();
    }
    if (m_choiceCompleter) {
        m_choiceCompleter->complete(0);
        m_choiceCompleter.reset();
    }
    if (m_questionCompleter) {
        m_questionCompleter->complete(std::string());
        m_questionCompleter.reset();
    }
    if (m_soulAttackCompleter) {
        m_soulAttackCompleter->complete(std::string("survived"));
        m_soulAttackCompleter.reset();
    }
    if (sequenceCompleter) {
        sequenceCompleter->complete();
        sequenceCompleter.reset();
    }
    m_sequenceRunning = false;
    m_sequencePausesGame = false;
    clearBattleBeats();
    // Sent on every stop, whether or not a beat had paused the game, so that a pause begun by an
    // interrupted beat does not outlast the story.
    if (onGamePause && !m_disposed) {
        onGamePause(false);
    }
    notify();
}

// Shared by loadEpisode and stopPlayback. It also forgets actions done in advance, fast-forwarding
// and the input lock, so an action recorded before an episode is loaded does not count for a wait
// inside it.
void StoryController::clearBattleBeats() {
    m_battleBeatsEnded = false;
    isBattleBeatActive = false;
    m_battleUiReady = false;
    m_bufferedEvents.clear();
    m_pendingBattleBeats.clear();
    m_preCompletedActions = {};
    m_fastForwarding = false;
    m_inputLockedUntil.reset();
}

void StoryController::dispose() {
    // Stops first, while m_disposed is still false, so that the host gets the final unpause and
    // changed(). After that both are held back, and ending the life makes coroutines that are
    // still suspended finish when they resume.
    stopPlayback();
    m_disposed = true;
    m_life.end();
}

} // namespace zd
