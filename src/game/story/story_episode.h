#pragma once

// A story episode: a script of scenes, each a list of beats or a battle with the beats around
// it. Immutable values, read from the episode files and written back in the same form.

#include "game/story/battle_config.h"
#include "game/story/story_beat.h"
#include "game/story/story_trigger.h"
#include "models/json_value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zd {

enum class SceneType { dialogue, battle };

// The value name ("battle").
std::string_view toString(SceneType value);
// The value whose name equals the text exactly (no snake-case form); nothing for any other text.
std::optional<SceneType> sceneTypeFromName(std::string_view name);

// The beats played after a battle, by its result.
struct PostBattleBeats {
    StoryBeatList victory;
    StoryBeatList defeat;

    static PostBattleBeats fromJson(const Json& json, const std::string& path = {});
    Json toJson() const;
    bool operator==(const PostBattleBeats&) const = default;
};

struct StoryScene {
    std::string id;
    // A dialogue scene plays its beats; a battle scene its pre-battle beats, a battle and then
    // the post-battle beats.
    SceneType type = SceneType::dialogue;
    // Shown when the scene begins; none keeps the current background.
    std::optional<std::string> background;
    StoryBeatList beats;
    std::optional<BattleConfig> battleConfig;
    StoryBeatList preBattleBeats;
    BattleBeatList battleBeats;
    std::optional<PostBattleBeats> postBattleBeats;

    // An absent or unknown type reads as dialogue, silently.
    static StoryScene fromJson(const Json& json, const std::string& path = {});
    // All eight keys; the battle configuration and the post-battle beats as objects or null.
    Json toJson() const;
    bool operator==(const StoryScene&) const = default;
};

struct StoryEpisode {
    std::string id;
    std::string title;
    std::string description;
    // The episode list sorts on it, ascending.
    int64_t order = 1;
    // Carried for the episode list; the story engine does not evaluate it.
    std::optional<std::string> unlockCondition;
    bool isDemoContent = false;
    std::vector<StoryScene> scenes;

    static StoryEpisode fromJson(const Json& json, const std::string& path = {});
    // An episode file's text; every refusal is a StoryScriptError naming the key's path, or the
    // source when the text itself is refused.
    static StoryEpisode fromJsonText(std::string_view text, const std::string& source);
    // All seven keys.
    Json toJson() const;
    bool operator==(const StoryEpisode&) const = default;
};

} // namespace zd
