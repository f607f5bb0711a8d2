#pragma once

// What a world duel's host screen needs of the story engine: a player for the duel's beats, a
// bridge that turns the running match's events into story events, and the dialogue overlay
// that shows the beats over the match. The story engine provides them through a factory; a
// host without one plays its duels without beats.

#include "game/story/story_episode.h"
#include "platform/async.h"

#include <functional>
#include <memory>

class QWidget;

namespace zd {

class GameManager;
class TurnManager;

class DuelStoryPlayer {
public:
    virtual ~DuelStoryPlayer() = default;
    virtual void loadEpisode(const StoryEpisode& episode) = 0;
    // From now on game events reach the battle beats.
    virtual void markBattleUiReady() = 0;
    // Plays the victory or defeat beats, if any, and completes when they have been played.
    virtual QCoro::Task<void> onBattleComplete(bool victory) = 0;
    virtual void dispose() = 0;
};

class DuelStoryBridge {
public:
    virtual ~DuelStoryBridge() = default;
    virtual void attach(DuelStoryPlayer& story) = 0;
    // Forgets the story player: no more events reach it.
    virtual void detach() = 0;
};

struct DuelStoryFactory {
    std::function<std::unique_ptr<DuelStoryPlayer>()> makePlayer;
    std::function<std::unique_ptr<DuelStoryBridge>(GameManager& game, TurnManager& turns)> makeBridge;
    // The dialogue overlay over the match page, without its dimming veil.
    std::function<QWidget*(DuelStoryPlayer& story, QWidget* parent)> makeDialogueOverlay;

    bool isComplete() const { return makePlayer && makeBridge; }
};

// The one-scene episode that carries a duel's beats to the story player.
StoryEpisode makeDuelEpisode(BattleBeatList battleBeats, std::optional<PostBattleBeats> postBattleBeats);

} // namespace zd
