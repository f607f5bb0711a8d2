#pragma once

// What a world duel's host needs of the story engine: a player for the duel's beats and a bridge
// that turns the running match's events into story events. The story controller is the player
// and the story game bridge the bridge; the host only sees these two faces of them, so it can be
// built and tested without the engine behind them.

#include "game/story/story_episode.h"
#include "platform/async.h"

namespace zd {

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

} // namespace zd
