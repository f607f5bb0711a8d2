#pragma once

// Plays one story episode beat by beat. It holds no screen code: it keeps the story state and
// where playback stands, calls the callbacks its host installs, and waits on completions that
// the host fulfils (the player advancing a line, picking an option, answering a question,
// finishing a soul attack, performing a game action). Around story battles it takes the running
// match's game events, fires the scene's battle beats into playback, takes the battle's result
// and ends the episode (story_controller_battle.cpp). How the waits work: docs/story_playback.md.

#include "game/story/duel_story.h"
#include "game/story/story_beat.h"
#include "game/story/story_episode.h"
#include "game/story/story_game_event.h"
#include "game/story/story_playback_state.h"
#include "game/story/story_state.h"
#include "models/json_value.h"
#include "platform/async.h"
#include "platform/lifetime.h"

#include <QObject>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {

class StoryGameBridge;

// Runs the action of an action beat on the running match; answers whether it succeeded. An
// error it raises is printed by the controller, and playback goes on.
class StoryBeatActionExecutor {
public:
    virtual ~StoryBeatActionExecutor() = default;
    virtual QCoro::Task<bool> executeFromBeat(const StoryBeat& beat) = 0;
};

// It is also the player of a world duel's beats (DuelStoryPlayer): the duel's host loads a
// one-scene episode, marks the battle ready at once, never starts playback and reports the end.
class StoryController : public QObject, public DuelStoryPlayer {
    Q_OBJECT

public:
    StoryController();
    ~StoryController() override;

    // Scripts may ask for any length of time; a timer takes at most a day.
    static constexpr int64_t kLongestWaitMs = 24LL * 60 * 60 * 1000;
    static constexpr int64_t kInputLockMs = 1500;

    // The story state of the episode; the host may replace it before loadEpisode.
    StoryState storyState = StoryState::initial();
    // None until an episode is loaded.
    std::optional<StoryPlaybackState> playbackState;
    // The beat loop runs only while it is set.
    bool isPlaying = false;
    // Set while a dialogue, narrator, illustration or choice beat waits for the player.
    bool isWaitingForInput = false;
    // Set while a battle beat sequence that pauses the game plays.
    bool isBattleBeatActive = false;
    // The running battle beat sequence's completion, or none; the bridge and onBattleComplete
    // wait on it.
    std::optional<Completer<void>> sequenceCompleter;

    // The host's callbacks; each is tested before it is called.
    std::function<void(const std::string& characterId, const std::string& expression, const std::string& position,
                       bool visible)>
        onCharacterChanged;
    std::function<void(const std::string& background)> onBackgroundChanged;
    std::function<void(const std::string& target, const std::optional<std::string>& filter, bool show)> onHighlight;
    std::function<void(const std::string& path, const std::optional<std::string>& caption, const std::string& position,
                       double scale, const std::string& transition, bool show)>
        onIllustration;
    std::function<QCoro::Task<void>(const std::string& action, const OptionalJson& params)> onAction;
    std::function<void(bool paused)> onGamePause;
    std::function<void(const StoryScene& scene)> onSceneComplete;
    std::function<void(const StoryEpisode& episode, bool victory)> onEpisodeComplete;
    std::function<void()> onStateChanged;
    std::function<void(const StoryBeat& beat)> onQuestion;
    std::function<void(const std::optional<std::string>& background, int64_t durationMs)> onBattleFadeOut;
    std::function<void(const StoryBeat& beat)> onSoulAttack;

    // Prepares the playback of the episode's first scene; does not start it.
    void loadEpisode(std::shared_ptr<const StoryEpisode> episode);
    // The same with a copy of the episode.
    void loadEpisode(const StoryEpisode& episode) override;
    // Runs the beat loop; completes when it stops (at a wait for a battle, at the end of the
    // episode, or on stopPlayback). An error raised by a host callback ends it and is raised here.
    QCoro::Task<void> startPlayback();
    // The beat at the current index, or none.
    StoryBeatPtr currentBeat() const;

    void advanceDialogue();
    // An index into the beat's whole list of options, those the host did not offer included.
    void selectChoice(int64_t index);
    void submitQuestion(const std::string& answer);
    // "survived" or "died".
    void submitSoulAttack(const std::string& outcome);
    // Stops playing and releases every wait; a released wait commits nothing.
    void stopPlayback();
    // stopPlayback, then nothing more: no notification, no callback.
    void dispose() override;

    // Installs the runner of action beats (the story game bridge does, when it attaches).
    void setActionExecutor(std::shared_ptr<StoryBeatActionExecutor> executor);
    // Installs a new story action executor over the bridge, replacing any earlier one.
    void setGameHooks(StoryGameBridge& bridge);

    // What waits for the host now.
    bool isAdvancePending() const { return m_advanceCompleter && !m_advanceCompleter->isCompleted(); }
    bool isChoicePending() const { return m_choiceCompleter && !m_choiceCompleter->isCompleted(); }
    bool isQuestionPending() const { return m_questionCompleter && !m_questionCompleter->isCompleted(); }
    bool isSoulAttackPending() const { return m_soulAttackCompleter && !m_soulAttackCompleter->isCompleted(); }
    bool isActionPending() const { return m_actionCompleter && !m_actionCompleter->isCompleted(); }
    bool isFastForwarding() const { return m_fastForwarding; }
    const InsertionOrderedSet& preCompletedActions() const { return m_preCompletedActions; }

    // The battle half.

    // Offers a game event of the running match to the current battle scene.
    void onGameEvent(const StoryGameEvent& event);
    // Lets the buffered and every later event through.
    void markBattleUiReady() override;
    // The match reports a game action that a waitForAction beat may wait for.
    void onActionPerformed(const std::string& action);
    // The story player reports the kind of each game action of the local player ("move", …).
    void onPlayerActionPerformed(const std::string& action);
    bool isStoryInputLocked() const;
    // Flags first, then set-variable expressions, trimmed; empty entries are skipped.
    void applyBattleRewards(const std::vector<std::string>& vars, const std::vector<std::string>& flags);
    // The match of the current battle scene is over: no battle beat fires from now on, the pending
    // ones are dropped and a running sequence passes its remaining beats without waiting. Called
    // by onBattleComplete, and by a host as soon as it sees the match end.
    void endBattleBeats();
    // The battle of the current battle scene has ended; plays its aftermath.
    QCoro::Task<void> onBattleComplete(bool victory) override;
    const std::vector<BattleBeatPtr>& pendingBattleBeats() const { return m_pendingBattleBeats; }

    // The monotonic clock in milliseconds that the input lock is read on (tests move it by hand).
    void setMonotonicClock(std::function<int64_t()> nowMs);

signals:
    void changed();

protected:
    // Every wait for time of the controller goes through here (the automatic advance and the
    // holds of focus, commentary and emote beats, the delay of a battle beat). The default is a
    // time-scaled pause that ends with the controller.
    virtual QCoro::Task<void> storyWait(int64_t ms);

private:
    QCoro::Task<void> processBeats();
    QCoro::Task<void> playBeat(const StoryBeatPtr& beat);
    QCoro::Task<void> playDialogue(const StoryBeatPtr& beat, bool withSpeaker);
    QCoro::Task<void> playChoice(const StoryBeatPtr& beat);
    QCoro::Task<void> playAction(const StoryBeatPtr& beat);
    QCoro::Task<void> playWaitForAction(const StoryBeatPtr& beat);
    QCoro::Task<void> playEffect(const StoryBeatPtr& beat);
    QCoro::Task<void> playIllustration(const StoryBeatPtr& beat);
    QCoro::Task<void> playQuestion(const StoryBeatPtr& beat);
    QCoro::Task<void> playSoulAttack(const StoryBeatPtr& beat);
    QCoro::Task<void> hold(int64_t ms);
    // Waits for the advance; false when stopPlayback released it.
    QCoro::Task<bool> waitForAdvance(std::optional<int64_t> autoAdvanceMs);
    QCoro::Task<void> autoAdvanceAfter(int64_t ms, uint64_t advanceNumber);

    // Forgets the battle beats in play and waiting, the buffered battle events, the fast forward
    // and the input lock: what a new episode and a stop both start from.
    void clearBattleBeats();

    bool evaluateCondition(const std::string& condition) const;
    StoryState applySetVar(const StoryState& state, const std::string& expression) const;
    void updateCharacterExpression(const std::string& characterId, const std::string& expression);
    void clearHighlights();
    // Stores the state, then tells the host.
    void commit(StoryState state);
    void callStateChanged();
    void notify();
    // The beats a scene plays first, with their line.
    StoryBeatList beatsOfScene(const StoryScene& scene) const;
    bool inBattleScene() const;

    QCoro::Task<void> completeScene();
    QCoro::Task<void> advanceToNextScene();
    void endEpisode(bool victory);
    void checkBattleBeatsForEvent(const StoryGameEvent& event);
    void queueBattleBeats(BattleBeatPtr battleBeat);
    QCoro::Task<void> runBattleSequence(BattleBeatPtr battleBeat, uint64_t stopNumber);
    void finishBattleSequence();
    void startInputLock();
    int64_t nowMs() const;

    bool m_fastForwarding = false;
    InsertionOrderedSet m_preCompletedActions;
    std::shared_ptr<StoryBeatActionExecutor> m_actionExecutor;
    std::optional<Completer<void>> m_advanceCompleter;
    std::optional<Completer<int64_t>> m_choiceCompleter;
    std::optional<Completer<void>> m_actionCompleter;
    std::optional<Completer<std::string>> m_questionCompleter;
    std::optional<Completer<std::string>> m_soulAttackCompleter;
    // Numbers each wait for the advance, so an automatic advance finds out whether its own wait
    // still stands.
    uint64_t m_advanceNumber = 0;
    // Counts the stops, so a wait released by one knows it.
    uint64_t m_stopNumber = 0;
    // The options of the pending choice.
    std::size_t m_pendingChoiceCount = 0;
    bool m_disposed = false;

    bool m_battleCompleted = false;
    // The current battle scene's match is over (endBattleBeats).
    bool m_battleBeatsEnded = false;
    // The result of the episode's last battle, which its end reports.
    std::optional<bool> m_lastBattleVictory;
    // A battle beat sequence's loop runs, and whether one of its beats paused the game.
    bool m_sequenceRunning = false;
    bool m_sequencePausesGame = false;
    std::vector<BattleBeatPtr> m_pendingBattleBeats;
    bool m_firstBloodEmitted = false;
    bool m_battleUiReady = false;
    std::vector<StoryGameEvent> m_bufferedEvents;
    std::optional<int64_t> m_inputLockedUntil;
    std::function<int64_t()> m_nowMs;

    // Declared last, so it ends first when the controller goes.
    Lifetime m_life;
};

} // namespace zd
