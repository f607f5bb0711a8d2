#pragma once

// Where the playback of a story episode stands: the scene, the beats being played and the
// position among them, the characters on the stage, the highlights and the background. Immutable
// values; the controller replaces them whenever something changes.

#include "game/story/insertion_ordered.h"
#include "game/story/story_beat.h"
#include "game/story/story_episode.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zd {

// One character on the stage.
struct CharacterState {
    std::string characterId;
    // The expression key.
    std::string expression;
    // "left", "center" or "right".
    std::string position;
    // Always true for a character on the stage.
    bool isVisible = true;

    // The same character with a new expression, still visible.
    CharacterState copyWith(const std::string& newExpression) const;
    bool operator==(const CharacterState&) const = default;
};

struct StoryPlaybackState {
    std::shared_ptr<const StoryEpisode> episode;
    // A scene of the episode, sharing the episode's ownership.
    std::shared_ptr<const StoryScene> currentScene;
    int64_t sceneIndex = 0;
    int64_t beatIndex = 0;
    // The beats being played; replaced by a new list whenever beats are inserted, never edited.
    StoryBeatList beatQueue;
    bool isWaitingForAction = false;
    std::optional<std::string> waitingForActionType;
    InsertionOrderedSet activeHighlights;
    std::optional<std::string> currentBackground;
    InsertionOrderedMap<CharacterState> visibleCharacters;

    // The scene of the episode at the index, sharing the episode.
    static std::shared_ptr<const StoryScene> sceneOf(const std::shared_ptr<const StoryEpisode>& episode,
                                                     std::size_t index);

    // What copyWith replaces; a field left empty keeps its old value, and the episode stays.
    struct Changes {
        std::shared_ptr<const StoryScene> currentScene{};
        std::optional<int64_t> sceneIndex{};
        std::optional<int64_t> beatIndex{};
        std::optional<StoryBeatList> beatQueue{};
        std::optional<bool> isWaitingForAction{};
        std::optional<std::string> waitingForActionType{};
        std::optional<InsertionOrderedSet> activeHighlights{};
        std::optional<std::string> currentBackground{};
        std::optional<InsertionOrderedMap<CharacterState>> visibleCharacters{};
    };
    StoryPlaybackState copyWith(Changes changes) const;
};

} // namespace zd
