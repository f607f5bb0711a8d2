#pragma once

// The story records that a match host builds in code for a world duel: an episode of one battle
// scene that carries the duel opponent's beats. The beats themselves are the story engine's to
// read and play; the host only passes them through, so here they keep the object they were read
// from.

#include "models/json_value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zd {

enum class SceneType { dialogue, battle };

// One step of story playback, as read from its file.
struct StoryBeat {
    OptionalJson data;
};

// A beat that a game event fires during a battle, as read from its file.
struct BattleBeat {
    OptionalJson data;
};

// The beats played after a battle, by its result.
struct PostBattleBeats {
    std::vector<StoryBeat> victory;
    std::vector<StoryBeat> defeat;
};

struct StoryScene {
    std::string id;
    SceneType type = SceneType::dialogue;
    std::vector<StoryBeat> beats;
    std::vector<StoryBeat> preBattleBeats;
    std::vector<BattleBeat> battleBeats;
    std::optional<PostBattleBeats> postBattleBeats;
};

struct StoryEpisode {
    std::string id;
    std::string title;
    std::string description;
    int64_t order = 1;
    bool isDemoContent = false;
    std::vector<StoryScene> scenes;
};

} // namespace zd
