#pragma once

// Carries out the action of a story beat on the running match through the story game bridge.
// The story controller holds one from the moment a bridge attaches (StoryController::setGameHooks).

#include "game/story/story_action.h"
#include "game/story/story_controller.h"
#include "platform/lifetime.h"

#include <QCoroTask>

namespace zd {

class StoryGameBridge;

class StoryActionExecutor : public StoryBeatActionExecutor {
public:
    explicit StoryActionExecutor(StoryGameBridge& bridge);

    // False at once without an action name; else execute of the parsed action. A parameter of
    // the wrong kind throws StoryActionError.
    QCoro::Task<bool> executeFromBeat(const StoryBeat& beat) override;
    // True when the action was carried out or needs nothing of the match; false when a required
    // parameter is missing or the bridge refused. Once the bridge is gone, false.
    QCoro::Task<bool> execute(StoryAction action);

private:
    StoryGameBridge& m_bridge;
    LifeGuard m_bridgeAlive;
};

} // namespace zd
