/*
 * Checks how episodes, scenes, beats, choices, triggers and battle configurations are read from
 * JSON, written back and refused when malformed. Single records are parsed first and passed to a
 * fromJson reader, whose result is either a StoryScriptError with an exact message or a record
 * that toJson turns back into JSON. Whole texts, from sample files and from the shared hostile
 * cases, go through StoryEpisode::fromJsonText instead, which also takes a source name for its
 * errors. The writing tests fix the key order and require that a written record reads back equal.
 * Reads expected to log a warning run under LogSilence or LogCapture.
 */
#include "game/story/story_episode.h"
#include "game/story/story_json.h"

#include "platform/files.h"
#include "platform/log.h"
#include "support/hostile_json.h"
#include "support/test_support.h"

#include <QDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

namespace zd {
namespace {

// Each reader, as a function from a document to the written form of what it read.
enum class ScriptRecord { episode, scene, postBattle, beat, choice, option, battleConfig, trigger, battleBeat };

// A refused document leaves through the StoryScriptError that fromJson throws, so one call serves
// both the rows that expect a refusal and those that expect a record. A new ScriptRecord value
// needs a case here.
Json readAndWrite(ScriptRecord record, const Json& json) {
    switch (record) {
    case ScriptRecord::episode:
        return StoryEpisode::fromJson(json).toJson();
    case ScriptRecord::scene:
        return StoryScene::fromJson(json).toJson();
    case ScriptRecord::postBattle:
        return PostBattleBeats::fromJson(json).toJson();
    case ScriptRecord::beat:
        return StoryBeat::fromJson(json).toJson();
    case ScriptRecord::choice:
        return StoryChoice::fromJson(json).toJson();
    case ScriptRecord::option:
        return QuestionOption::fromJson(json).toJson();
    case ScriptRecord::battleConfig:
        return BattleConfig::fromJson(json).toJson();
    case ScriptRecord::trigger:
        return StoryTrigger::fromJson(json).toJson();
    case ScriptRecord::battleBeat:
        return BattleBeat::fromJson(json).toJson();
    }
    // Reached only when record holds none of the listed values. The switch has no default, so
    // compilers that check enum switches can point out a missing case.
    return nullptr;
}

// One document and the outcome of reading it; name appears in the failure output through
// SCOPED_TRACE.
struct ReadRow {
    const char* name;
    ScriptRecord record;
    const char* json;
    // Either the refusal's whole message, or (starting with "{") keys that the written form of the
    // record holds, with their values.
    std::string expected;
};

// Each row parses its document, reads it and then takes one of two paths: compare the refusal
// message, or compare the listed keys and read the written form once more.
TEST(StoryScriptReadTest, EveryKeyKindAndAliasFollowsTheReadingRules) {
    using R = ScriptRecord;
    // An alias is used only when the first key is absent or null, and an error names the key
    // actually found: {"emote_type": 5} fails as emote_type, not emoteType. For integers the
    // parsed kind decides, not the numeric value: 2.0 and 2e0 both parse as floating point, hence
    // "found 2.0" for either, while 18446744073709551615 parses as an unsigned integer and fails
    // on range. Null counts as missing for a required key, so {"text": null} in a choice gives the
    // same message as no text at all.
    const std::vector<ReadRow> rows = {
        // Texts and their aliases.
        {"alias read when the first key is null", R::beat, R"({"emoteType": null, "emote_type": "angry"})",
         R"({"emoteType": "angry"})"},
        {"first key wins over the alias", R::beat, R"({"emoteType": "calm", "emote_type": "angry"})",
         R"({"emoteType": "calm"})"},
        {"alias of the wrong kind is not looked at behind a first key", R::beat,
         R"({"emoteType": "calm", "emote_type": 5})", R"({"emoteType": "calm"})"},
        {"alias of the wrong kind fails under its own name", R::beat, R"({"emote_type": 5})",
         "emote_type: expected a string, found 5"},
        {"text of the wrong kind", R::beat, R"({"speaker": 3})", "speaker: expected a string, found 3"},
        {"every beat alias comes back under its first-named key", R::beat,
         R"({"emote_unit_id": "u1", "emote_type": "joy", "emote_player": "player2", "questionVar": "answer",
             "soul_attack_id": "sa1", "soul_result_variable": "res", "soul_allow_fail": true,
             "soul_retry_menu": true, "auto_advance_ms": 800, "fade_duration_ms": 900})",
         R"({"emoteUnitId": "u1", "emoteType": "joy", "emotePlayer": "player2", "questionVariable": "answer",
             "soulAttackId": "sa1", "soulResultVariable": "res", "soulAllowFail": true, "soulRetryMenu": true,
             "autoAdvanceMs": 800, "fadeDurationMs": 900})"},
        // Integers: written as integers, nothing else.
        {"integer with a fraction", R::beat, R"({"autoAdvanceMs": 1.5})",
         "autoAdvanceMs: expected an integer, found 1.5"},
        {"integer written as 2.0", R::beat, R"({"focusDurationMs": 2.0})",
         "focusDurationMs: expected an integer, found 2.0"},
        {"integer written with an exponent", R::beat, R"({"displayDurationMs": 2e0})",
         "displayDurationMs: expected an integer, found 2.0"},
        {"integer as a text", R::beat, R"({"fade_duration_ms": "100"})",
         "fade_duration_ms: expected an integer, found a string"},
        {"integer beyond 64 bits", R::beat, R"({"autoAdvanceMs": 18446744073709551615})",
         "autoAdvanceMs: integer 18446744073709551615 is outside the signed 64-bit range"},
        {"negative integer", R::beat, R"({"autoAdvanceMs": -5})", R"({"autoAdvanceMs": -5})"},
        // Numbers take any number.
        {"number written as an integer", R::beat, R"({"illustrationScale": 2, "focusZoom": 1.25})",
         R"({"illustrationScale": 2.0, "focusZoom": 1.25})"},
        {"number as a text", R::beat, R"({"focusZoom": "near"})", "focusZoom: expected a number, found a string"},
        // Flags.
        {"flag as a text", R::beat, R"({"pauseGame": "yes"})", "pauseGame: expected a boolean, found a string"},
        {"flag as a number", R::beat, R"({"soulAllowFail": 1})", "soulAllowFail: expected a boolean, found 1"},
        {"null flag is false, absent illustration keys take their defaults", R::beat,
         R"({"type": "illustration", "pauseGame": null})",
         R"({"pauseGame": false, "soulAllowFail": false, "soulRetryMenu": false,
             "illustrationPosition": "center", "illustrationTransition": "fade", "illustrationScale": null})"},
        // Objects are kept as they stand.
        {"object kept", R::beat, R"({"actionParams": {"b": 1, "a": [2]}})", R"({"actionParams": {"b": 1, "a": [2]}})"},
        {"object as a list", R::beat, R"({"effectParams": [1]})", "effectParams: expected an object, found a list"},
        // Lists of records.
        {"no choices differs from an empty list", R::beat, R"({"choices": []})", R"({"choices": []})"},
        {"null choices are none", R::beat, R"({"choices": null})", R"({"choices": null})"},
        {"choices as an object", R::beat, R"({"choices": {}})", "choices: expected a list, found an object"},
        {"choice that is not an object", R::beat, R"({"choices": [{"text": "a"}, 3]})",
         "choices[1]: expected an object, found 3"},
        {"choice without its text", R::beat, R"({"choices": [{"flag": "brave"}]})",
         "choices[0].text: required key is missing"},
        {"question option of the wrong kind", R::beat, R"({"questionOptions": [{"label": false}]})",
         "questionOptions[0].label: expected a string, found false"},
        // Choices and question options.
        {"choice flag comes back as setFlag", R::choice, R"({"text": "Go", "flag": "brave"})",
         R"({"text": "Go", "nextBeat": null, "setFlag": "brave", "setVar": null, "condition": null})"},
        {"choice with both flag keys", R::choice, R"({"text": "Go", "setFlag": "a", "flag": "b"})",
         R"({"setFlag": "a"})"},
        {"choice text null is missing", R::choice, R"({"text": null})", "text: required key is missing"},
        {"option with only a value shows it", R::option, R"({"value": "yes"})", R"({"label": "yes", "value": "yes"})"},
        {"option with only a label stores it", R::option, R"({"label": "No"})", R"({"label": "No", "value": "No"})"},
        {"option with neither", R::option, R"({})", R"({"label": "", "value": ""})"},
        // Scenes.
        {"scene type is case-sensitive", R::scene, R"({"id": "s", "type": "Battle"})", R"({"type": "dialogue"})"},
        {"scene type has no snake form", R::scene, R"({"id": "s", "type": "battle_"})", R"({"type": "dialogue"})"},
        {"battle scene", R::scene, R"({"id": "s", "type": "battle"})",
         R"({"type": "battle", "battleConfig": null, "postBattleBeats": null, "beats": [], "battleBeats": []})"},
        {"scene type that is not a text", R::scene, R"({"id": "s", "type": 1})", "type: expected a string, found 1"},
        {"scene without an id", R::scene, R"({"type": "battle"})", "id: required key is missing"},
        {"battle configuration as a list", R::scene, R"({"id": "s", "battleConfig": []})",
         "battleConfig: expected an object, found a list"},
        {"broken battle configuration names its path", R::scene, R"({"id": "s", "battleConfig": {"opponent": 1}})",
         "battleConfig.opponent: expected a string, found 1"},
        {"post-battle beats as a list", R::scene, R"({"id": "s", "postBattleBeats": []})",
         "postBattleBeats: expected an object, found a list"},
        {"broken post-battle beat", R::postBattle, R"({"victory": [{"text": 1}]})",
         "victory[0].text: expected a string, found 1"},
        // Episodes.
        {"order written 2.0", R::episode, R"({"id": "e", "title": "T", "order": 2.0})",
         "order: expected an integer, found 2.0"},
        {"episode defaults", R::episode, R"({"id": "e", "title": "T"})",
         R"({"description": "", "order": 1, "unlockCondition": null, "isDemoContent": false, "scenes": []})"},
        {"episode without an id", R::episode, R"({"title": "T"})", "id: required key is missing"},
        {"episode without a title", R::episode, R"({"id": "e", "title": null})", "title: required key is missing"},
        {"demo flag as a number", R::episode, R"({"id": "e", "title": "T", "isDemoContent": 1})",
         "isDemoContent: expected a boolean, found 1"},
        {"scenes as an object", R::episode, R"({"id": "e", "title": "T", "scenes": {}})",
         "scenes: expected a list, found an object"},
        {"deep path", R::episode,
         R"({"id": "e", "title": "T", "scenes": [{"id": "a"},
             {"id": "b", "beats": [{}, {}, {}, {}, {"autoAdvanceMs": 1.5}]}]})",
         "scenes[1].beats[4].autoAdvanceMs: expected an integer, found 1.5"},
        {"deep path through a battle beat", R::episode,
         R"({"id": "e", "title": "T", "scenes": [{"id": "a", "battleBeats": [{"id": "b", "trigger": {},
             "beats": [{"choices": [{"text": "x", "setVar": 2}]}]}]}]})",
         "scenes[0].battleBeats[0].beats[0].choices[0].setVar: expected a string, found 2"},
        // Battle configurations.
        {"configuration without an opponent", R::battleConfig, R"({})", "opponent: required key is missing"},
        {"configuration defaults, no battleId", R::battleConfig, R"({"opponent": "Vex"})",
         R"({"opponent": "Vex", "opponentDeck": null, "playerDeck": null, "disableFeatures": [],
             "forceStartingHand": null, "skipSetup": false, "playerFlow": null, "opponentFlow": null,
             "briefing": false, "singleTileUnits": false})"},
        {"feature that is not a text", R::battleConfig, R"({"opponent": "Vex", "disableFeatures": ["mulligan", 3]})",
         "disableFeatures[1]: expected a string, found 3"},
        {"starting hand as a text", R::battleConfig, R"({"opponent": "Vex", "forceStartingHand": "c1"})",
         "forceStartingHand: expected a list, found a string"},
        {"Flow with a fraction", R::battleConfig, R"({"opponent": "Vex", "playerFlow": 3.5})",
         "playerFlow: expected an integer, found 3.5"},
        // Triggers.
        {"trigger type in snake case", R::trigger, R"({"type": "turn_start"})", R"({"type": "turnStart"})"},
        {"trigger type in the wrong case", R::trigger, R"({"type": "TurnStart"})", R"({"type": "custom"})"},
        {"trigger without a type", R::trigger, R"({})", R"({"type": "custom", "comparison": null})"},
        {"trigger type that is not a text", R::trigger, R"({"type": true})", "type: expected a string, found true"},
        {"trigger aliases", R::trigger,
         R"({"type": "unit_kill", "unit_id": "enemy_any", "card_id": "c", "condition_id": "k",
             "killer_unit_id": "knight", "item_id": "sword"})",
         R"({"type": "unitKill", "unitId": "enemy_any", "cardId": "c", "conditionId": "k", "killerUnitId": "knight",
             "itemId": "sword"})"},
        {"threshold written 1.0", R::trigger, R"({"threshold": 1.0})", "threshold: expected an integer, found 1.0"},
        {"cycle as a text", R::trigger, R"({"cycle": "2"})", "cycle: expected an integer, found a string"},
        // Battle beats.
        {"battle beat without an id", R::battleBeat, R"({"trigger": {}})", "id: required key is missing"},
        {"battle beat without a trigger", R::battleBeat, R"({"id": "b", "trigger": null})",
         "trigger: required key is missing"},
        {"trigger as a text", R::battleBeat, R"({"id": "b", "trigger": "turnStart"})",
         "trigger: expected an object, found a string"},
        {"battle beat defaults", R::battleBeat, R"({"id": "b", "trigger": {}})",
         R"({"beats": [], "oneShot": true, "pausesGameFlow": true, "pausesAI": true, "pausesAnimations": false,
             "delayMs": null, "priority": 0, "forceAdvance": false})"},
        {"broken trigger names its path", R::battleBeat, R"({"id": "b", "trigger": {"turn": 1.5}})",
         "trigger.turn: expected an integer, found 1.5"},
        {"priority with a fraction", R::battleBeat, R"({"id": "b", "trigger": {}, "priority": 0.5})",
         "priority: expected an integer, found 0.5"},
    };
    // Many rows hold beats without a type, and each such read logs the unknown-type warning that
    // the beat type test below checks.
    LogSilence quiet;
    for (const ReadRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Parsed outside the try block, so a typing mistake in a row's JSON fails the test instead
        // of passing for a refusal.
        const Json input = Json::parse(row.json);
        // The first character picks the path, so expected must not be empty: front() on an empty
        // string is undefined. A refusal message starts with a key or path, never with a brace.
        if (row.expected.front() != '{') {
            try {
                readAndWrite(row.record, input);
                // The result is dropped because only the exception matters here; getting past this
                // call means the document was accepted. An exception of another type is not caught
                // below and fails the test as well.
                ADD_FAILURE() << "accepted";
            } catch (const StoryScriptError& error) {
                // The whole message is compared, path included, so a changed wording or a lost
                // path segment such as choices[1] fails the row.
                EXPECT_EQ(std::string(error.what()), row.expected);
            }
            continue;
        }
        const Json written = readAndWrite(row.record, input);
        const Json expected = Json::parse(row.expected);
        // Only the keys named in the row are compared, so a row can state just the ones it is
        // about. Further keys in the written form are ignored.
        for (const auto& [key, value] : expected.items()) {
            // Must stop the test here, since at() on the next line throws for a key that is not
            // there.
            ASSERT_TRUE(written.contains(key)) << key;
            // JSON numbers compare by value, so an illustrationScale read from 2 matches the
            // expected 2.0.
            EXPECT_EQ(written.at(key), value) << key << " in " << written.dump();
        }
        // The written form has to be a fixed point. {"value": "yes"} becomes an option with label
        // and value both "yes", and reading that must change nothing more. This also proves that
        // the nulls written for empty fields are accepted on reading.
        EXPECT_EQ(readAndWrite(row.record, written), written) << "reads back to the same record";
    }
}

TEST(StoryScriptReadTest, BeatTypesMatchByNameOrSnakeCaseAndWarnOtherwise) {
    struct Row {
        const char* json;
        BeatType type;
        // The warning line, or none.
        const char* warning;
    };
    // A type matches by its exact name or after snakeToCamel, and case counts in both.
    // "battle__fade_out_" turns into battleFadeOut, but "Wait_For_Action" turns into
    // WaitForAction, whose capital W matches nothing, so it falls back to dialogue. A missing type
    // and a null type are both reported as "null".
    const std::vector<Row> rows = {
        {R"({"type": "wait_for_action"})", BeatType::waitForAction, nullptr},
        {R"({"type": "waitForAction"})", BeatType::waitForAction, nullptr},
        {R"({"type": "soul_attack"})", BeatType::soulAttack, nullptr},
        {R"({"type": "battle__fade_out_"})", BeatType::battleFadeOut, nullptr},
        {R"({"type": "narrator"})", BeatType::narrator, nullptr},
        {R"({"type": "Wait_For_Action"})", BeatType::dialogue,
         "[StoryBeat] WARNING: Unknown beat type \"Wait_For_Action\", defaulting to dialogue"},
        {R"({"type": "Narrator"})", BeatType::dialogue,
         "[StoryBeat] WARNING: Unknown beat type \"Narrator\", defaulting to dialogue"},
        {R"({})", BeatType::dialogue, "[StoryBeat] WARNING: Unknown beat type \"null\", defaulting to dialogue"},
        {R"({"type": null})", BeatType::dialogue,
         "[StoryBeat] WARNING: Unknown beat type \"null\", defaulting to dialogue"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json);
        // Created anew for each row, so that lines() holds only what this one read logged.
        LogCapture log;
        EXPECT_EQ(StoryBeat::fromJson(Json::parse(row.json)).type, row.type);
        // The full list of lines is compared: a recognised type must log nothing, and an unknown
        // one exactly one line.
        EXPECT_EQ(log.lines(), row.warning ? std::vector<std::string>{row.warning} : std::vector<std::string>{});
    }
    // Walks the enum by number, which relies on soulAttack being the last value and on there being
    // no gaps. A type added after soulAttack needs this bound moved, or its name goes unchecked.
    for (int i = 0; i <= static_cast<int>(BeatType::soulAttack); ++i) {
        const auto type = static_cast<BeatType>(i);
        EXPECT_EQ(beatTypeFromName(toString(type)), type) << toString(type);
    }
    // A type of the wrong kind is refused, unlike an unknown name, which only warns and becomes
    // dialogue.
    EXPECT_THROW(StoryBeat::fromJson(Json::parse(R"({"type": ["dialogue"]})")), StoryScriptError);

    // Underscores are dropped and the character after them is capitalised, so a run of them acts
    // as one ("a__b" gives "aB"), a leading one capitalises the first letter, and a trailing one
    // just disappears. Digits and the non-ASCII é pass through unchanged, and capitals already
    // present stay, which is why "Wait_For_Action" does not come out as waitForAction.
    const std::vector<std::pair<std::string, std::string>> conversions = {
        {"tutorial_highlight", "tutorialHighlight"},
        {"battle_fade_out", "battleFadeOut"},
        {"plain", "plain"},
        {"_lead", "Lead"},
        {"a__b", "aB"},
        {"trail_", "trail"},
        {"", ""},
        {"x_9y", "x9y"},
        {"é_é", "éé"},
        {"Wait_For_Action", "WaitForAction"},
    };
    for (const auto& [text, camel] : conversions) {
        EXPECT_EQ(snakeToCamel(text), camel) << text;
    }
}

// Every key of a beat set to a value that is not its default.
const char* const kFullBeat = R"({
    "id": "b1", "type": "question", "speaker": "mira", "expression": "smile", "text": "Who goes there?",
    "textEffect": "typewriter",
    "choices": [{"text": "Me", "nextBeat": "b2", "setFlag": "brave", "setVar": "gold += 1", "condition": "flag:x"}],
    "nextBeat": "b9", "action": "give_card", "actionParams": {"cardId": "c7", "count": 2}, "target": "hand",
    "filter": "units", "waitAction": "placeChampion", "dismissOnAction": "move", "background": "forest",
    "character": "mira", "position": "left", "effectType": "shake", "effectParams": {"strength": 0.5},
    "illustrationPath": "story/ill/gate.png", "illustrationCaption": "The gate", "illustrationPosition": "top",
    "illustrationScale": 1.5, "illustrationTransition": "slide", "focusTarget": "champion",
    "focusParams": {"row": 3}, "focusZoom": 2.25, "focusDurationMs": 900, "displayDurationMs": 2500,
    "commentaryStyle": "excited", "emoteUnitId": "u3", "emoteType": "angry", "emotePlayer": "player2",
    "questionKind": "choice", "questionVariable": "answer",
    "questionOptions": [{"label": "Yes", "value": "y"}, {"label": "No", "value": "n"}],
    "questionHint": "Say it", "soulAttackId": "sa_1", "soulResultVariable": "soul_out", "soulAllowFail": true,
    "soulRetryMenu": true, "autoAdvanceMs": 1200, "fadeDurationMs": 600, "pauseGame": true,
    "condition": "gold >= 2", "setFlag": "met_mira", "setVar": "met = 1"
})";

// The keys of a written beat, in the order they must appear. A new beat key belongs here and in
// kFullBeat at the same position, and the count checked in the test below has to follow.
const std::vector<std::string> kBeatKeys = {
    "id",
    "type",
    "speaker",
    "expression",
    "text",
    "textEffect",
    "choices",
    "nextBeat",
    "action",
    "actionParams",
    "target",
    "filter",
    "waitAction",
    "dismissOnAction",
    "background",
    "character",
    "position",
    "effectType",
    "effectParams",
    "illustrationPath",
    "illustrationCaption",
    "illustrationPosition",
    "illustrationScale",
    "illustrationTransition",
    "focusTarget",
    "focusParams",
    "focusZoom",
    "focusDurationMs",
    "displayDurationMs",
    "commentaryStyle",
    "emoteUnitId",
    "emoteType",
    "emotePlayer",
    "questionKind",
    "questionVariable",
    "questionOptions",
    "questionHint",
    "soulAttackId",
    "soulResultVariable",
    "soulAllowFail",
    "soulRetryMenu",
    "autoAdvanceMs",
    "fadeDurationMs",
    "pauseGame",
    "condition",
    "setFlag",
    "setVar",
};

// Returns the keys in iteration order. It can serve as a check of order because Json keeps keys as
// they were inserted: the sample beat starts with id, type, speaker, expression, which is not
// alphabetical.
std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

TEST(StoryScriptWriteTest, FullAndMinimalBeatsAreWrittenInKeyOrderAndReadBackEqual) {
    // The literal count forces a deliberate edit when keys are added or removed. Without it,
    // dropping a key from both the list and the sample would go unnoticed by the comparison that
    // follows.
    ASSERT_EQ(kBeatKeys.size(), 47u);
    const Json full = Json::parse(kFullBeat);
    ASSERT_EQ(keysOf(full), kBeatKeys) << "the sample lists every key in the written order";

    const StoryBeat beat = StoryBeat::fromJson(full);
    // A round trip alone would also succeed if reader and writer mixed up the same two fields, so
    // several fields are checked directly against the sample.
    EXPECT_EQ(beat.type, BeatType::question);
    // Stops the test when the optional list is empty, because the next line dereferences it.
    ASSERT_TRUE(beat.choices);
    EXPECT_EQ((*beat.choices)[0]->setFlag, "brave");
    EXPECT_EQ(beat.emoteType, "angry");
    EXPECT_EQ(beat.illustrationScale, 1.5);
    EXPECT_EQ(beat.fadeDurationMs, 600);
    const Json written = beat.toJson();
    EXPECT_EQ(keysOf(written), kBeatKeys);
    // Possible only because the sample uses first-named keys, camel-case types and a value for
    // each key, so reading has nothing to rename or fill in.
    EXPECT_EQ(written, full) << "nothing is lost or changed";
    EXPECT_EQ(StoryBeat::fromJson(written), beat);

    // An empty object has no type, so reading it warns and falls back to dialogue. The full beat
    // above has a known type and needs no silence.
    LogSilence quiet;
    // No beat key is required, so an empty object is a valid beat.
    const StoryBeat minimal = StoryBeat::fromJson(Json::object());
    const Json minimalWritten = minimal.toJson();
    EXPECT_EQ(keysOf(minimalWritten), kBeatKeys);
    // Starts with null under each key, in written order, then replaces the six that have another
    // default. Overwriting an existing key keeps its position, so the order of these assignments
    // does not matter.
    const Json expectedMinimal = [] {
        Json json = Json::object();
        for (const std::string& key : kBeatKeys) {
            json[key] = nullptr;
        }
        json["type"] = "dialogue";
        json["illustrationPosition"] = "center";
        json["illustrationTransition"] = "fade";
        json["soulAllowFail"] = false;
        json["soulRetryMenu"] = false;
        json["pauseGame"] = false;
        return json;
    }();
    EXPECT_EQ(minimalWritten, expectedMinimal);
    // Covers the nulls on the way in: reading an explicit null must give the same beat as leaving
    // the key out.
    EXPECT_EQ(StoryBeat::fromJson(minimalWritten), minimal);
    // Guards the equality checks above, which would prove nothing if the comparison called any two
    // beats equal.
    EXPECT_NE(minimal, beat);
}

TEST(StoryScriptWriteTest, AnEpisodeIsWrittenWithEveryKeyAndReadsBackEqual) {
    // Leaves out many optional keys and spells two types in snake case, unit_hp_below and
    // battle_commentary. The written form therefore differs from this source, and the test
    // compares key lists and the reread episode instead of the two documents.
    const Json source = Json::parse(R"({
        "id": "ep_02", "title": "The Gate", "description": "Where it starts", "order": 2,
        "unlockCondition": "completed:ep_01", "isDemoContent": true,
        "scenes": [
            {"id": "talk", "background": "forest", "beats": [{"type": "narrator", "text": "Dawn."}]},
            {"id": "fight", "type": "battle",
             "battleConfig": {"opponent": "Vex", "disableFeatures": ["mulligan"], "forceStartingHand": ["c1"],
                              "skipSetup": true, "playerFlow": 3, "battleId": "gate_battle"},
             "preBattleBeats": [{"type": "dialogue", "speaker": "vex", "text": "Come."}],
             "battleBeats": [{"id": "low", "trigger": {"type": "unit_hp_below", "threshold": 3},
                              "beats": [{"type": "battle_commentary", "text": "Careful!"}],
                              "oneShot": false, "delayMs": 250, "priority": 2}],
             "postBattleBeats": {"victory": [{"type": "narrator", "text": "Won."}]}}
        ]
    })");
    const StoryEpisode episode = StoryEpisode::fromJson(source);
    // The references and indexes below reach into scenes[1], so a wrong count has to end the test
    // here.
    ASSERT_EQ(episode.scenes.size(), 2u);
    const StoryScene& fight = episode.scenes[1];
    EXPECT_EQ(fight.type, SceneType::battle);
    ASSERT_TRUE(fight.battleConfig);
    EXPECT_EQ(fight.battleConfig->battleId, "gate_battle");
    ASSERT_EQ(fight.battleBeats.size(), 1u);
    // The snake-case unit_hp_below has to arrive as the enum value, not as the custom fallback for
    // unknown trigger types.
    EXPECT_EQ(fight.battleBeats[0]->trigger.type, TriggerType::unitHpBelow);
    ASSERT_TRUE(fight.postBattleBeats);
    // The source names only victory; the other outcome must come out as an empty list.
    EXPECT_TRUE(fight.postBattleBeats->defeat.empty());

    const Json written = episode.toJson();
    EXPECT_EQ(keysOf(written), (std::vector<std::string>{"id", "title", "description", "order", "unlockCondition",
                                                         "isDemoContent", "scenes"}));
    // Both scenes must have the same keys in the same order: the dialogue scene writes its battle
    // keys too, although the source gives it none.
    const std::vector<std::string> sceneKeys = {"id",           "type",           "background",  "beats",
                                                "battleConfig", "preBattleBeats", "battleBeats", "postBattleBeats"};
    EXPECT_EQ(keysOf(written["scenes"][0]), sceneKeys);
    EXPECT_EQ(keysOf(written["scenes"][1]), sceneKeys);
    EXPECT_EQ(keysOf(written["scenes"][1]["battleConfig"]),
              (std::vector<std::string>{"opponent", "opponentDeck", "playerDeck", "disableFeatures",
                                        "forceStartingHand", "skipSetup", "playerFlow", "opponentFlow", "briefing",
                                        "singleTileUnits", "battleId"}));
    const Json& battleBeat = written["scenes"][1]["battleBeats"][0];
    EXPECT_EQ(keysOf(battleBeat),
              (std::vector<std::string>{"id", "trigger", "beats", "oneShot", "pausesGameFlow", "pausesAI",
                                        "pausesAnimations", "delayMs", "priority", "forceAdvance"}));
    // The source sets only type and threshold, yet the other keys must be written as well.
    EXPECT_EQ(keysOf(battleBeat["trigger"]),
              (std::vector<std::string>{"type", "turn", "player", "phase", "unitId", "cardId", "threshold",
                                        "conditionId", "killerUnitId", "cycle", "comparison", "itemId"}));
    EXPECT_EQ(keysOf(written["scenes"][1]["postBattleBeats"]), (std::vector<std::string>{"victory", "defeat"}));
    // An absent configuration has to be written as null. An empty object would be refused on the
    // next read, because opponent is a required key.
    EXPECT_EQ(written["scenes"][0]["battleConfig"], nullptr);
    EXPECT_EQ(written["scenes"][0]["postBattleBeats"], nullptr);

    const StoryEpisode reread = StoryEpisode::fromJson(written);
    // Compares records, not texts: the defaults filled in by the first read are now spelled out in
    // the document and must lead to the same episode.
    EXPECT_EQ(reread, episode);
    EXPECT_EQ(reread.toJson(), written);

    // A copy shares its beats: the playback queues and the screens hold the same records.
    const StoryEpisode copy = episode;
    // get() compares addresses, so this holds only if copying an episode copies the pointers and
    // not the beats behind them.
    EXPECT_EQ(copy.scenes[1].preBattleBeats[0].get(), episode.scenes[1].preBattleBeats[0].get());
    EXPECT_EQ(copy.scenes[1].battleBeats[0].get(), episode.scenes[1].battleBeats[0].get());
    // Equal records in different objects are still equal; a changed one is not.
    EXPECT_NE(reread.scenes[1].preBattleBeats[0].get(), episode.scenes[1].preBattleBeats[0].get());
    // The copy has its own lists but shares the records in them. Beats are held as pointers to
    // const, so altering a line takes three steps: copy the record, edit the copy, and put a new
    // pointer into this episode's list. The original episode keeps its "Dawn." beat.
    StoryEpisode changed = episode;
    StoryBeat line = *changed.scenes[0].beats[0];
    line.text = "Dusk.";
    changed.scenes[0].beats[0] = std::make_shared<const StoryBeat>(line);
    // The only difference is one text inside a beat of the first scene, so the comparison has to
    // follow the pointers down to the content.
    EXPECT_NE(changed, episode);
}

// The broken episode samples, each with the path its refusal names and the start of the problem.
TEST(StoryScriptReadTest, BrokenEpisodeFilesAreRefusedNamingThePath) {
    struct Sample {
        const char* file;
        // Empty: the file itself is named.
        const char* path;
        // Matched as a prefix, so a message may go on after it, as a parser's own details might
        // after "not valid JSON".
        const char* problem;
    };
    // The path goes down to the offending key or list element, with indexes counted from zero:
    // scenes[1].beats[4] is the fifth beat of the second scene. Where the text cannot be parsed,
    // nests too deeply or is not an object at the top, there is no key to name.
    const std::vector<Sample> samples = {
        {"beat_list_number.json", "scenes[0].beats[1]", "expected an object, found 7"},
        {"choice_without_text.json", "scenes[0].beats[0].choices[1].text", "required key is missing"},
        {"fraction_in_integer.json", "scenes[1].beats[4].autoAdvanceMs", "expected an integer, found 1.5"},
        {"invalid_utf8.json", "", "not valid JSON"},
        {"nesting_200.json", "", "JSON nests deeper than 64 levels"},
        {"order_decimal.json", "order", "expected an integer, found 2.0"},
        {"scenes_object.json", "scenes", "expected a list, found an object"},
        {"trigger_missing.json", "scenes[0].battleBeats[0].trigger", "required key is missing"},
        {"top_level_list.json", "", "expected an object, found a list"},
    };
    const QDir folder(QString::fromStdString(test::fixturePath("story_episode/fail")));
    // Together with the read check in the loop, which fails for a file that is not there, equal
    // counts mean that each sample in the folder is tested.
    EXPECT_EQ(folder.entryList({"*.json"}, QDir::Files, QDir::Name).size(), static_cast<int>(samples.size()))
        << "every sample has a row";
    LogSilence quiet;
    for (const Sample& sample : samples) {
        SCOPED_TRACE(sample.file);
        // Only a label for error messages; the text itself is read from the fixture folder.
        const std::string source = "story/episodes/" + std::string(sample.file);
        const std::optional<std::string> text = readWholeFile(folder.filePath(sample.file).toStdString());
        ASSERT_TRUE(text);
        // Stays empty when the reader throws. The try block has no failure of its own for an
        // accepted sample, so the check after it is what catches that case.
        std::optional<StoryEpisode> read;
        try {
            read = StoryEpisode::fromJsonText(*text, source);
        } catch (const StoryScriptError& error) {
            // The first character tells whether a path was given. For an empty one, the error has
            // to name the source label instead.
            EXPECT_EQ(error.path(), *sample.path ? std::string(sample.path) : source);
            // rfind with start position 0 can match only at the very beginning, so a result of 0
            // means that the problem starts with the sample's text.
            EXPECT_EQ(error.problem().rfind(sample.problem, 0), 0u) << error.what();
        }
        EXPECT_FALSE(read) << "nothing is returned";
    }
}

TEST(StoryScriptReadTest, HostileTextsAreRefusedWithTheirReason) {
    // A small episode that reads without error: id and title are required, and a scene needs only
    // its id.
    const std::string valid = R"({"id": "e", "title": "T", "scenes": [{"id": "s"}]})";
    // The second argument is this reader's wording for a top-level value that is not an object, as
    // in the top_level_list.json row above. The callback reports an accepted text as nullopt and a
    // refused one as its message.
    test::expectHostileCases(test::commonHostileCases(valid, "expected an object, found"),
                             [](const std::string& text) -> std::optional<std::string> {
                                 // Only StoryScriptError counts as a refusal. Any other exception,
                                 // such as one straight from the JSON parser, passes through the
                                 // callback and is not turned into a reason.
                                 try {
                                     StoryEpisode::fromJsonText(text, "hostile.json");
                                     return std::nullopt;
                                 } catch (const StoryScriptError& error) {
                                     return error.what();
                                 }
                             });
}

} // namespace
} // namespace zd
