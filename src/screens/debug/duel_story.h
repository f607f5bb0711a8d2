#pragma once

// How a world duel's host screen gets the story engine: a factory of the story player, the
// bridge over the running match and the dialogue overlay that shows the beats over the match. A
// host without all three plays its duels without beats.

#include "game/story/duel_story.h"
#include "game/story/story_episode.h"

#include <functional>
#include <memory>

class QWidget;

namespace zd {

class GameManager;
class TurnManager;

struct DuelStoryFactory {
    std::function<std::unique_ptr<DuelStoryPlayer>()> makePlayer;
    std::function<std::unique_ptr<DuelStoryBridge>(GameManager& game, TurnManager& turns)> makeBridge;
    // The dialogue overlay over the match page, without its dimming veil.
    std::function<QWidget*(DuelStoryPlayer& story, QWidget* parent)> makeDialogueOverlay;

    // A duel beat's dialogue waits for an advance that only the overlay gives, so beats are played
    // only with all three; with fewer a duel would wait for ever at its first line.
    bool isComplete() const { return makePlayer && makeBridge && makeDialogueOverlay; }
};

// The one-scene episode that carries a duel's beats to the story player.
StoryEpisode makeDuelEpisode(BattleBeatList battleBeats, std::optional<PostBattleBeats> postBattleBeats);

} // namespace zd
