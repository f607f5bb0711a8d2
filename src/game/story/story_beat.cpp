/*
 * Reads story beats and their options from JSON and writes them back. readBeats walks a list and
 * gives each element, with its path, to StoryBeat::fromJson, which looks up fields by key through
 * StoryFields and hands nested choices and question options to their own fromJson. The toJson
 * methods mirror this under one spelling per key, so a beat read through an alias such as
 * emote_type is written with emoteType. Each key name stands in both directions and must be
 * changed in both, or a saved beat loses that field when it is read again.
 */
#include "game/story/story_beat.h"

#include "game/story/story_json.h"
#include "platform/log.h"

#include <nlohmann/json.hpp>

#include <array>

namespace zd {

namespace {

// The index in this table is the numeric value of BeatType, and both conversions rely on it, so a
// new kind goes at the same place in both lists. If the size is raised without adding a name, the
// last entry is an empty text, which an empty type name would then match.
constexpr std::array<std::string_view, 17> kBeatTypeNames = {
    "dialogue",         "narrator",       "choice",        "action",        "tutorialHighlight", "waitForAction",
    "sceneTransition",  "characterEnter", "characterExit", "effect",        "illustration",      "cameraFocus",
    "battleCommentary", "emoteBubble",    "question",      "battleFadeOut", "soulAttack",
};

// Does for the free-form parameter objects what orNull does for the other optional fields: the key
// is kept and holds null.
Json beatObjectOrNull(const OptionalJson& value) { return value ? *value : Json(nullptr); }

} // namespace

// at throws std::out_of_range for a number cast to BeatType that has no name in the table.
std::string_view toString(BeatType value) { return kBeatTypeNames.at(static_cast<std::size_t>(value)); }

// Only the first piece is exempt from upper-casing, even when it is empty: "_wait__for_" splits
// into "", "wait", "", "for" and "", and gives "WaitFor".
std::string snakeToCamel(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool first = true;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('_', start);
        const std::string_view piece = text.substr(start, end == std::string_view::npos ? end : end - start);
        if (first) {
            out += piece;
            first = false;
        } else if (!piece.empty()) {
            const char head = piece.front();
            // Only a to z are changed, without regard to the locale; a digit or any other byte is
            // joined as it is.
            out += (head >= 'a' && head <= 'z') ? static_cast<char>(head - 'a' + 'A') : head;
            out += piece.substr(1);
        }
        // The end is tested after the piece has been joined, so the last piece is not lost. After
        // a trailing underscore start equals the text's length, which substr accepts and answers
        // with an empty piece.
        if (end == std::string_view::npos) {
            return out;
        }
        start = end + 1;
    }
}

std::optional<BeatType> beatTypeFromName(std::string_view name) {
    // "wait_for_action" becomes "waitForAction", found at index 5, which is
    // BeatType::waitForAction. "Wait_for_action" keeps its capital and finds nothing.
    const std::string camel = snakeToCamel(name);
    for (std::size_t i = 0; i < kBeatTypeNames.size(); ++i) {
        if (kBeatTypeNames[i] == name || kBeatTypeNames[i] == camel) {
            return static_cast<BeatType>(i);
        }
    }
    return std::nullopt;
}

StoryChoice StoryChoice::fromJson(const Json& json, const std::string& path) {
    const storyjson::StoryFields fields(json, path);
    StoryChoice choice;
    // The text is the one field a choice must have; the others stay empty when their keys are
    // absent.
    choice.text = fields.requiredText("text");
    choice.nextBeat = fields.text("nextBeat");
    // The flag is also accepted under the shorter key "flag" and is written back as "setFlag".
    choice.setFlag = fields.text("setFlag", "flag");
    choice.setVar = fields.text("setVar");
    choice.condition = fields.text("condition");
    return choice;
}

Json StoryChoice::toJson() const {
    using storyjson::orNull;
    Json json = Json::object();
    json["text"] = text;
    json["nextBeat"] = orNull(nextBeat);
    json["setFlag"] = orNull(setFlag);
    json["setVar"] = orNull(setVar);
    json["condition"] = orNull(condition);
    return json;
}

QuestionOption QuestionOption::fromJson(const Json& json, const std::string& path) {
    const storyjson::StoryFields fields(json, path);
    const std::optional<std::string> label = fields.text("label");
    const std::optional<std::string> value = fields.text("value");
    // A label "Yes" alone gives "Yes" for both, a value alone does the same the other way round,
    // and with neither both are empty. toJson writes both, so the filled-in one looks like a given
    // one when read again.
    return {label.value_or(value.value_or("")), value.value_or(label.value_or(""))};
}

Json QuestionOption::toJson() const {
    Json json = Json::object();
    json["label"] = label;
    json["value"] = value;
    return json;
}

StoryBeat StoryBeat::fromJson(const Json& json, const std::string& path) {
    const storyjson::StoryFields f(json, path);
    StoryBeat beat;
    beat.id = f.text("id");
    const std::optional<std::string> typeName = f.text("type");
    const std::optional<BeatType> type = typeName ? beatTypeFromName(*typeName) : std::nullopt;
    // A missing type takes the same path as an unknown one and is logged as "null". The beat is
    // kept and its other fields are still read, so the list keeps its length and order.
    if (!type) {
        logLine("[StoryBeat] WARNING: Unknown beat type \"" + typeName.value_or("null") + "\", defaulting to dialogue");
    }
    beat.type = type.value_or(BeatType::dialogue);
    beat.speaker = f.text("speaker");
    beat.expression = f.text("expression");
    beat.text = f.text("text");
    beat.textEffect = f.text("textEffect");
    // An empty array sets an empty list, while an absent key leaves the optional unset; toJson
    // keeps the two apart as [] and null.
    if (auto elements = f.objects("choices")) {
        StoryChoiceList choices;
        choices.reserve(elements->size());
        for (const auto& element : *elements) {
            // The element's own path goes along, so the nested reader knows which choice of which
            // beat it is reading.
            choices.add(StoryChoice::fromJson(*element.value, element.path));
        }
        beat.choices = std::move(choices);
    }
    beat.nextBeat = f.text("nextBeat");
    beat.action = f.text("action");
    beat.actionParams = f.object("actionParams");
    beat.target = f.text("target");
    beat.filter = f.text("filter");
    beat.waitAction = f.text("waitAction");
    beat.dismissOnAction = f.text("dismissOnAction");
    beat.background = f.text("background");
    beat.character = f.text("character");
    beat.position = f.text("position");
    beat.effectType = f.text("effectType");
    beat.effectParams = f.object("effectParams");
    beat.illustrationPath = f.text("illustrationPath");
    beat.illustrationCaption = f.text("illustrationCaption");
    // This default and the transition's below are set for every kind of beat, not only
    // illustrations. A dialogue beat that was read therefore writes "center" and "fade", and
    // differs under == from the same beat built in code without them.
    beat.illustrationPosition = f.text("illustrationPosition").value_or("center");
    beat.illustrationScale = f.number("illustrationScale");
    beat.illustrationTransition = f.text("illustrationTransition").value_or("fade");
    beat.focusTarget = f.text("focusTarget");
    beat.focusParams = f.object("focusParams");
    beat.focusZoom = f.number("focusZoom");
    beat.focusDurationMs = f.integer("focusDurationMs");
    beat.displayDurationMs = f.integer("displayDurationMs");
    beat.commentaryStyle = f.text("commentaryStyle");
    beat.emoteUnitId = f.text("emoteUnitId", "emote_unit_id");
    beat.emoteType = f.text("emoteType", "emote_type");
    beat.emotePlayer = f.text("emotePlayer", "emote_player");
    beat.questionKind = f.text("questionKind");
    // This alias is a shorter name, not the snake-case form that the emote and soul keys accept.
    beat.questionVariable = f.text("questionVariable", "questionVar");
    if (auto elements = f.objects("questionOptions")) {
        std::vector<QuestionOption> options;
        options.reserve(elements->size());
        for (const auto& element : *elements) {
            options.push_back(QuestionOption::fromJson(*element.value, element.path));
        }
        beat.questionOptions = std::move(options);
    }
    beat.questionHint = f.text("questionHint");
    beat.soulAttackId = f.text("soulAttackId", "soul_attack_id");
    beat.soulResultVariable = f.text("soulResultVariable", "soul_result_variable");
    // For this flag and the two other boolean ones an absent key and a written false become the
    // same, and toJson writes false for both.
    beat.soulAllowFail = f.flag("soulAllowFail", "soul_allow_fail").value_or(false);
    beat.soulRetryMenu = f.flag("soulRetryMenu", "soul_retry_menu").value_or(false);
    beat.autoAdvanceMs = f.integer("autoAdvanceMs", "auto_advance_ms");
    beat.fadeDurationMs = f.integer("fadeDurationMs", "fade_duration_ms");
    beat.pauseGame = f.flag("pauseGame").value_or(false);
    beat.condition = f.text("condition");
    beat.setFlag = f.text("setFlag");
    beat.setVar = f.text("setVar");
    return beat;
}

Json StoryBeat::toJson() const {
    using storyjson::orNull;
    Json json = Json::object();
    json["id"] = orNull(id);
    json["type"] = std::string(zd::toString(type));
    json["speaker"] = orNull(speaker);
    json["expression"] = orNull(expression);
    json["text"] = orNull(text);
    json["textEffect"] = orNull(textEffect);
    // A null here must not become an empty array, or a beat without choices would come back as one
    // with an empty list.
    if (choices) {
        Json list = Json::array();
        for (const StoryChoicePtr& choice : *choices) {
            list.push_back(choice->toJson());
        }
        json["choices"] = std::move(list);
    } else {
        json["choices"] = nullptr;
    }
    json["nextBeat"] = orNull(nextBeat);
    json["action"] = orNull(action);
    json["actionParams"] = beatObjectOrNull(actionParams);
    json["target"] = orNull(target);
    json["filter"] = orNull(filter);
    json["waitAction"] = orNull(waitAction);
    json["dismissOnAction"] = orNull(dismissOnAction);
    json["background"] = orNull(background);
    json["character"] = orNull(character);
    json["position"] = orNull(position);
    json["effectType"] = orNull(effectType);
    json["effectParams"] = beatObjectOrNull(effectParams);
    json["illustrationPath"] = orNull(illustrationPath);
    json["illustrationCaption"] = orNull(illustrationCaption);
    json["illustrationPosition"] = orNull(illustrationPosition);
    json["illustrationScale"] = orNull(illustrationScale);
    json["illustrationTransition"] = orNull(illustrationTransition);
    json["focusTarget"] = orNull(focusTarget);
    json["focusParams"] = beatObjectOrNull(focusParams);
    json["focusZoom"] = orNull(focusZoom);
    json["focusDurationMs"] = orNull(focusDurationMs);
    json["displayDurationMs"] = orNull(displayDurationMs);
    json["commentaryStyle"] = orNull(commentaryStyle);
    json["emoteUnitId"] = orNull(emoteUnitId);
    json["emoteType"] = orNull(emoteType);
    json["emotePlayer"] = orNull(emotePlayer);
    json["questionKind"] = orNull(questionKind);
    json["questionVariable"] = orNull(questionVariable);
    // The same distinction between null and an empty array is kept for the question options.
    if (questionOptions) {
        Json list = Json::array();
        for (const QuestionOption& option : *questionOptions) {
            list.push_back(option.toJson());
        }
        json["questionOptions"] = std::move(list);
    } else {
        json["questionOptions"] = nullptr;
    }
    json["questionHint"] = orNull(questionHint);
    json["soulAttackId"] = orNull(soulAttackId);
    json["soulResultVariable"] = orNull(soulResultVariable);
    json["soulAllowFail"] = soulAllowFail;
    json["soulRetryMenu"] = soulRetryMenu;
    json["autoAdvanceMs"] = orNull(autoAdvanceMs);
    json["fadeDurationMs"] = orNull(fadeDurationMs);
    json["pauseGame"] = pauseGame;
    json["condition"] = orNull(condition);
    json["setFlag"] = orNull(setFlag);
    json["setVar"] = orNull(setVar);
    return json;
}

namespace storyjson {

// Unlike choices within a beat, an absent list and an empty one give the same result here, so
// callers cannot tell them apart.
StoryBeatList readBeats(const storyjson::StoryFields& fields, std::string_view key) {
    StoryBeatList beats;
    if (auto elements = fields.objects(key)) {
        beats.reserve(elements->size());
        for (const auto& element : *elements) {
            beats.add(StoryBeat::fromJson(*element.value, element.path));
        }
    }
    return beats;
}

// An empty list is written as [], not null, and the order of the beats is kept.
Json writeBeats(const StoryBeatList& beats) {
    Json list = Json::array();
    for (const StoryBeatPtr& beat : beats) {
        list.push_back(beat->toJson());
    }
    return list;
}

} // namespace storyjson

} // namespace zd
