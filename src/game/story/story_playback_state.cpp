/*
 * Makes changed copies of playback state and hands out scenes that keep their episode alive; the
 * originals are never modified.
 */
#include "game/story/story_playback_state.h"

namespace zd {

CharacterState CharacterState::copyWith(const std::string& newExpression) const {
    CharacterState copy = *this;
    // A new expression also makes the character visible, even if it was hidden before.
    copy.expression = newExpression;
    copy.isVisible = true;
    return copy;
}

std::shared_ptr<const StoryScene> StoryPlaybackState::sceneOf(const std::shared_ptr<const StoryEpisode>& episode,
                                                              std::size_t index) {
    if (!episode || index >= episode->scenes.size()) {
        return nullptr;
    }
    // This constructor shares ownership of the episode while pointing at one scene inside it, so
    // the scene can't dangle.
    return std::shared_ptr<const StoryScene>(episode, &episode->scenes[index]);
}

// An unset change keeps the old value, so this method can't clear currentScene,
// waitingForActionType or currentBackground. Setting isWaitingForAction to false leaves the old
// waitingForActionType in place.
StoryPlaybackState StoryPlaybackState::copyWith(Changes changes) const {
    StoryPlaybackState copy = *this;
    if (changes.currentScene) {
        copy.currentScene = std::move(changes.currentScene);
    }
    if (changes.sceneIndex) {
        copy.sceneIndex = *changes.sceneIndex;
    }
    if (changes.beatIndex) {
        copy.beatIndex = *changes.beatIndex;
    }
    if (changes.beatQueue) {
        copy.beatQueue = std::move(*changes.beatQueue);
    }
    if (changes.isWaitingForAction) {
        copy.isWaitingForAction = *changes.isWaitingForAction;
    }
    if (changes.waitingForActionType) {
        copy.waitingForActionType = std::move(changes.waitingForActionType);
    }
    if (changes.activeHighlights) {
        copy.activeHighlights = std::move(*changes.activeHighlights);
    }
    if (changes.currentBackground) {
        copy.currentBackground = std::move(changes.currentBackground);
    }
    if (changes.visibleCharacters) {
        copy.visibleCharacters = std::move(*changes.visibleCharacters);
    }
    return copy;
}

} // namespace zd
