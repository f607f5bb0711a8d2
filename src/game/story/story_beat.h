#pragma once

// One step of a story script, and the options of its choice and question steps. The same
// records carry the dialogue of people on the world map and the beats of duels. They are
// immutable values, shared through pointers (StoryBeatPtr) by the lists that hold them.

#include "game/story/shared_record_list.h"
#include "models/json_value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zd {

// The kinds of step, in the order of the script format.
enum class BeatType {
    dialogue,
    narrator,
    choice,
    action,
    tutorialHighlight,
    waitForAction,
    sceneTransition,
    characterEnter,
    characterExit,
    effect,
    illustration,
    cameraFocus,
    battleCommentary,
    emoteBubble,
    question,
    battleFadeOut,
    soulAttack,
};

// The value name ("waitForAction").
std::string_view toString(BeatType value);
// The value whose name equals the text, or equals it read from snake case
// ("wait_for_action"); case-sensitive; nothing for any other text.
std::optional<BeatType> beatTypeFromName(std::string_view name);

// Snake case to camel case: the text is split at every underscore, the first piece kept as it
// is and every later piece joined with its first character upper-cased ("soul_attack" gives
// "soulAttack"); an empty piece adds nothing.
std::string snakeToCamel(std::string_view text);

// One option of a choice beat.
struct StoryChoice {
    std::string text;
    // The beat to continue with (the world map's dialogue only).
    std::optional<std::string> nextBeat;
    std::optional<std::string> setFlag;
    std::optional<std::string> setVar;
    std::optional<std::string> condition;

    static StoryChoice fromJson(const Json& json, const std::string& path = {});
    Json toJson() const;
    bool operator==(const StoryChoice&) const = default;
};

// One option of a question beat; each of label and value stands in for the other when missing.
struct QuestionOption {
    std::string label;
    std::string value;

    static QuestionOption fromJson(const Json& json, const std::string& path = {});
    Json toJson() const;
    bool operator==(const QuestionOption&) const = default;
};

using StoryChoicePtr = std::shared_ptr<const StoryChoice>;
using StoryChoiceList = SharedRecordList<StoryChoice>;

// One step of a story script. The fields follow the order of the written keys, except that the
// two durations with snake-case aliases come last. A beat built in code has its type, the three
// flags false and nothing else unless given; one read from JSON has the illustration's position
// and transition filled in.
struct StoryBeat {
    std::optional<std::string> id;
    BeatType type = BeatType::dialogue;
    std::optional<std::string> speaker;
    std::optional<std::string> expression;
    std::optional<std::string> text;
    std::optional<std::string> textEffect;
    // No options at all differs from an empty list.
    std::optional<StoryChoiceList> choices;
    std::optional<std::string> nextBeat;
    std::optional<std::string> action;
    OptionalJson actionParams;
    std::optional<std::string> target;
    std::optional<std::string> filter;
    std::optional<std::string> waitAction;
    std::optional<std::string> dismissOnAction;
    std::optional<std::string> background;
    std::optional<std::string> character;
    std::optional<std::string> position;
    std::optional<std::string> effectType;
    OptionalJson effectParams;
    std::optional<std::string> illustrationPath;
    std::optional<std::string> illustrationCaption;
    std::optional<std::string> illustrationPosition;
    std::optional<double> illustrationScale;
    std::optional<std::string> illustrationTransition;
    std::optional<std::string> focusTarget;
    OptionalJson focusParams;
    std::optional<double> focusZoom;
    std::optional<int64_t> focusDurationMs;
    std::optional<int64_t> displayDurationMs;
    std::optional<std::string> commentaryStyle;
    std::optional<std::string> emoteUnitId;
    std::optional<std::string> emoteType;
    std::optional<std::string> emotePlayer;
    std::optional<std::string> questionKind;
    std::optional<std::string> questionVariable;
    std::optional<std::vector<QuestionOption>> questionOptions;
    std::optional<std::string> questionHint;
    std::optional<std::string> soulAttackId;
    std::optional<std::string> soulResultVariable;
    bool soulAllowFail = false;
    bool soulRetryMenu = false;
    bool pauseGame = false;
    std::optional<std::string> condition;
    std::optional<std::string> setFlag;
    std::optional<std::string> setVar;
    std::optional<int64_t> autoAdvanceMs;
    std::optional<int64_t> fadeDurationMs;

    // An unknown or missing type reads as dialogue, with a warning line.
    static StoryBeat fromJson(const Json& json, const std::string& path = {});
    // All 47 keys, nothing left out: absent values are written as null.
    Json toJson() const;
    bool operator==(const StoryBeat&) const = default;
};

using StoryBeatPtr = std::shared_ptr<const StoryBeat>;
using StoryBeatList = SharedRecordList<StoryBeat>;

namespace storyjson {
class StoryFields;
// The beats under a list key, each read as a StoryBeat; empty when absent.
StoryBeatList readBeats(const StoryFields& fields, std::string_view key);
Json writeBeats(const StoryBeatList& beats);
} // namespace storyjson

} // namespace zd
