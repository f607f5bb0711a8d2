/*
 * Exercises the saved story progress as a value: built, changed through operations that answer new
 * states, queried for variables, then written to JSON and read back. Most tests start from one
 * state with a fixed timestamp, so whole states can be compared with ==, and loop over a table of
 * rows, each traced by name or input. Reading is tested from both sides: lenient about absent and
 * null keys, strict about wrong kinds, with the path of the refused key checked. The last test
 * covers the date-time text form that the saved timestamps depend on.
 */
#include "game/story/story_json.h"
#include "game/story/story_state.h"
#include "platform/files.h"
#include "support/test_support.h"

#include <nlohmann/json.hpp>

#include <QDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace zd {
namespace {

using namespace std::chrono;

// Adds clock fields to a day count without consulting a time zone, so a result is the same on
// every machine. The last argument is in microseconds: 125000 is .125 of a second. Fields are not
// range-checked, so hour 25 would run into the next day.
LocalDateTime at(int y, unsigned m, unsigned d, int h, int min, int s, int64_t micros = 0) {
    return LocalDateTime(local_days(year(y) / month(m) / day(d)).time_since_epoch()) + hours(h) + minutes(min) +
           seconds(s) + microseconds(micros);
}

// The initial state takes its timestamp from the clock. Overwriting it gives two calls equal
// results, which the tests rely on when they rebuild an expected state.
StoryState fixedState() {
    StoryState state = StoryState::initial();
    state.lastPlayedAt = at(2026, 5, 1, 14, 3, 22, 125000);
    return state;
}

// Works on its own copy, so the caller's state keeps its position. Scene 2, beat 5 and in-battle
// all differ from the 0, 0, false that starting an episode gives, so a reset would show.
StoryState withPosition(StoryState state) {
    state.currentPosition = StoryPosition{"ep_01_awakening", 2, 5, true};
    return state;
}

// Collects ids in iteration order, so comparing two results also checks the order of the records,
// not just which ones exist.
std::vector<std::string> ids(const StoryState& state) {
    std::vector<std::string> out;
    for (const auto& [id, record] : state.episodeProgress) {
        out.push_back(id);
    }
    return out;
}

TEST(StoryStateTest, InitialStateHoldsTheFirstEpisodesUnlocked) {
    // Read before the state is built, so that its timestamp can only be equal or later. The exact
    // time cannot be known here.
    const LocalDateTime before = currentLocalDateTime();
    const StoryState state = StoryState::initial();
    EXPECT_EQ(ids(state), (std::vector<std::string>{"ep_00_test", "ep_01_awakening", "ep_demo_tutorial"}));
    for (const auto& [id, record] : state.episodeProgress) {
        // The id is stored twice, as the key and inside the record, and both must agree in a fresh
        // state.
        EXPECT_EQ(record, (EpisodeProgress{id, EpisodeStatus::unlocked, std::nullopt, std::nullopt, 0, false}));
    }
    EXPECT_FALSE(state.currentPosition);
    EXPECT_TRUE(state.flags.empty() && state.triggeredBattleBeats.empty() && state.unlockedAchievements.empty() &&
                state.unlockedGallery.empty());
    EXPECT_EQ(state.variables.get(), Json::object());
    EXPECT_GE(state.lastPlayedAt, before);
}

// Each row: the state an operation starts from, the operation, and what must hold after it.
TEST(StoryStateTest, OperationsAnswerNewStates) {
    // The check receives the starting state as well as the result, so a row can state what must
    // stay the same without repeating fixture values.
    struct Row {
        const char* name;
        std::function<StoryState(const StoryState&)> operation;
        std::function<void(const StoryState& before, const StoryState& after)> check;
    };
    // Lower bound for the times that operations take from the clock. It is captured by reference
    // in the checks, which run before this function ends.
    const LocalDateTime start = currentLocalDateTime();
    const std::vector<Row> rows = {
        {"copyWith without changes is equal",
         [](const StoryState& s) { return withPosition(s.withFlag("f").withVariable("gold", 2)).copyWith(); },
         [](const StoryState& s, const StoryState& after) {
             // Applies the same steps to the same start again. This works as an expected value
             // because none of these steps reads the clock.
             EXPECT_EQ(after, withPosition(s.withFlag("f").withVariable("gold", 2)));
         }},
        {"copyWith of no position keeps the position",
         [](const StoryState& s) {
             return s.startEpisode("ep_01_awakening").copyWith({.currentPosition = std::nullopt});
         },
         [](const StoryState&, const StoryState& after) {
             // An empty position passed to copyWith means "not given", so it cannot clear the
             // position. Completing an episode does, as a later row shows.
             ASSERT_TRUE(after.currentPosition);
             EXPECT_EQ(after.currentPosition->episodeId, "ep_01_awakening");
         }},
        {"copyWith replaces what it is given",
         [](const StoryState& s) {
             // The flags go in as b, a to show that insertion order is kept and not sorted. Fields
             // not named here, such as the episode records, must carry over.
             return s.copyWith({.flags = InsertionOrderedSet{"b", "a"},
                                .variables = Json{{"gold", 3}},
                                .lastPlayedAt = at(2025, 1, 2, 3, 4, 5)});
         },
         [](const StoryState& s, const StoryState& after) {
             EXPECT_EQ(after.flags.entries(), (std::vector<std::string>{"b", "a"}));
             EXPECT_EQ(after.variables.get(), (Json{{"gold", 3}}));
             EXPECT_EQ(after.lastPlayedAt, at(2025, 1, 2, 3, 4, 5));
             EXPECT_EQ(after.episodeProgress, s.episodeProgress);
         }},
        {"a flag already held keeps its place",
         [](const StoryState& s) { return s.withFlag("a").withFlag("b").withFlag("a"); },
         [](const StoryState&, const StoryState& after) {
             EXPECT_EQ(after.flags.entries(), (std::vector<std::string>{"a", "b"}));
         }},
        {"withVariable replaces the old value",
         [](const StoryState& s) { return s.withVariable("gold", 1).withVariable("gold", "7"); },
         [](const StoryState&, const StoryState& after) {
             // The number 1 gives way to the text "7": a variable has no fixed kind, and the new
             // value replaces the old one whole.
             EXPECT_EQ(after.variables.get(), (Json{{"gold", "7"}}));
         }},
        {"startEpisode twice counts two plays and keeps the first start",
         [](const StoryState& s) {
             StoryState once = s.startEpisode("ep_01_awakening");
             // Gives the second start something to clear. Without this entry the check for an
             // empty set would pass even if starting left the beats alone.
             once.triggeredBattleBeats.insert("beat_a");
             EpisodeProgress first = once.getEpisodeProgress("ep_01_awakening");
             // Swaps the clock time for a date years back. Two starts within one test could
             // otherwise carry nearly the same time, and a start that overwrote the first would be
             // hard to tell apart.
             first.startedAt = at(2020, 2, 29, 23, 59, 59, 1);
             return once.withEpisodeProgress(first).startEpisode("ep_01_awakening");
         },
         [&](const StoryState& s, const StoryState& after) {
             const EpisodeProgress record = after.getEpisodeProgress("ep_01_awakening");
             EXPECT_EQ(record.status, EpisodeStatus::inProgress);
             // The count goes from 0 to 1 at the first start and to 2 at the second. Putting the
             // edited record back in between adds nothing.
             EXPECT_EQ(record.playCount, 2);
             EXPECT_EQ(record.startedAt, at(2020, 2, 29, 23, 59, 59, 1));
             EXPECT_EQ(after.currentPosition, (StoryPosition{"ep_01_awakening", 0, 0, false}));
             EXPECT_TRUE(after.triggeredBattleBeats.empty());
             // Starting an episode leaves the last-played time alone. Completing one renews it, as
             // the row for an earlier victory checks.
             EXPECT_EQ(after.lastPlayedAt, s.lastPlayedAt);
             EXPECT_EQ(ids(after), ids(s)) << "a stored record keeps its place";
         }},
        {"startEpisode of an unknown id adds its record at the end",
         [](const StoryState& s) { return s.startEpisode("ep_02_new"); },
         [&](const StoryState&, const StoryState& after) {
             // An id without a record is accepted rather than refused, and its new record goes
             // behind the three initial ones.
             EXPECT_EQ(ids(after).back(), "ep_02_new");
             const EpisodeProgress record = after.getEpisodeProgress("ep_02_new");
             EXPECT_EQ(record.playCount, 1);
             ASSERT_TRUE(record.startedAt);
             EXPECT_GE(*record.startedAt, start);
         }},
        {"completeEpisode without a victory keeps an earlier one",
         [](const StoryState& s) {
             // Victory is passed as true, then as false. The flag only ever gets set: the second,
             // lost play must not erase the first win.
             return s.startEpisode("ep_01_awakening")
                 .completeEpisode("ep_01_awakening", true)
                 .startEpisode("ep_01_awakening")
                 .completeEpisode("ep_01_awakening", false);
         },
         [&](const StoryState& s, const StoryState& after) {
             const EpisodeProgress record = after.getEpisodeProgress("ep_01_awakening");
             EXPECT_EQ(record.status, EpisodeStatus::completed);
             EXPECT_TRUE(record.victoryAchieved);
             // Two starts and two completions give 2, so plays are counted at the start and not
             // again at the end.
             EXPECT_EQ(record.playCount, 2);
             ASSERT_TRUE(record.completedAt);
             EXPECT_GE(*record.completedAt, start);
             EXPECT_FALSE(after.currentPosition);
             // The starting state carries the fixed timestamp, so any difference means that
             // completing took a new one from the clock.
             EXPECT_NE(after.lastPlayedAt, s.lastPlayedAt);
         }},
        {"completeEpisode of an episode never started",
         [](const StoryState& s) { return s.withFlag("kept").completeEpisode("ep_demo_tutorial", false); },
         [](const StoryState&, const StoryState& after) {
             // Completion does not demand a start. The record becomes completed, yet keeps a play
             // count of 0 and no start time, so code reading a completed record must not assume
             // either is filled.
             const EpisodeProgress record = after.getEpisodeProgress("ep_demo_tutorial");
             EXPECT_EQ(record.status, EpisodeStatus::completed);
             EXPECT_EQ(record.playCount, 0);
             EXPECT_FALSE(record.startedAt);
             EXPECT_FALSE(record.victoryAchieved);
             EXPECT_TRUE(after.flags.contains("kept"));
         }},
        {"an achievement already unlocked gives an equal state",
         [](const StoryState& s) {
             return s.withUnlockedAchievement("first_win").withUnlockedAchievement("first_win");
         },
         [](const StoryState& s, const StoryState& after) {
             // The second unlock of the same id changes nothing, timestamp included, since whole
             // states are compared.
             EXPECT_EQ(after, s.withUnlockedAchievement("first_win"));
             EXPECT_TRUE(after.isAchievementUnlocked("first_win"));
             EXPECT_FALSE(s.isAchievementUnlocked("first_win"));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a new state, so no row depends on what an earlier one did.
        const StoryState before = fixedState();
        // Taken before the operation runs, to have something to compare the original with
        // afterwards.
        const StoryState copy = before;
        const StoryState after = row.operation(before);
        EXPECT_EQ(before, copy) << "the state operated on is unchanged";
        row.check(before, after);
    }
}

// Asking for an unknown episode answers a default record built from the id. The query must not add
// it, or merely looking at an episode would change what is saved.
TEST(StoryStateTest, AnEpisodeWithoutARecordCountsUnlockedAndIsNotStored) {
    const StoryState state = fixedState();
    const EpisodeProgress record = state.getEpisodeProgress("ep_09_far");
    EXPECT_EQ(record, (EpisodeProgress{"ep_09_far", EpisodeStatus::unlocked, std::nullopt, std::nullopt, 0, false}));
    EXPECT_FALSE(state.episodeProgress.contains("ep_09_far"));
}

TEST(StoryStateTest, GetVarReadsNumbersAndNumberTexts) {
    struct Row {
        Json stored;
        StoryNumber expected;
    };
    // Whole-number texts are expected as integers, while a decimal point or exponent gives a
    // decimal: "1e3" is 1000.0. Twenty nines exceed 64 bits and also become a decimal, 1e20.
    // Spaces around a number are ignored. Lists, null and texts that are not numbers fall back.
    const std::vector<Row> rows = {
        {3, int64_t{3}},
        {2.5, 2.5},
        {"2.5", 2.5},
        {"-12", int64_t{-12}},
        {" 7 ", int64_t{7}},
        {"1e3", 1000.0},
        {"99999999999999999999", 1e20},
        {"abc", int64_t{-1}},
        {"", int64_t{-1}},
        {"1.2.3", int64_t{-1}},
        // A soul attack's outcome: survived reads 1, fell reads 0.
        {true, int64_t{1}},
        {false, int64_t{0}},
        {Json::array({1}), int64_t{-1}},
        {nullptr, int64_t{-1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stored.dump());
        const StoryState state = fixedState().withVariable("v", row.stored);
        // The fallback is -1 because no row stores it, and because 0 could not be told apart from
        // a stored false.
        EXPECT_EQ(state.getVar("v", int64_t{-1}), row.expected);
    }
    // With no fallback given, a missing variable reads as 0.
    EXPECT_EQ(fixedState().getVar("missing"), StoryNumber(int64_t{0}));
    const StoryState state = fixedState().withVariable("gold", 4);
    // The lookup is a callable with getVar's arguments, a name and a fallback. The stored 4 must
    // win over the fallback 0.
    EXPECT_EQ(state.varLookup()("gold", int64_t{0}), StoryNumber(int64_t{4}));
}

TEST(StoryStateTest, InitialStateSurvivesARoundTripThroughJson) {
    // Uses the real clock instead of the fixed time, so the round trip is tried with whatever
    // microseconds the moment has.
    const StoryState state = StoryState::initial();
    const Json written = state.toJson();
    EXPECT_EQ(written["schemaVersion"], 2);
    const StoryState read = StoryState::fromJson(written);
    EXPECT_EQ(read, state);
    EXPECT_EQ(read.lastPlayedAt, state.lastPlayedAt) << "microseconds survive";
}

TEST(StoryStateTest, WritesTheKeysInOrder) {
    // Starting an episode fills the position and a start time, so the written object holds both
    // filled and empty optional values.
    StoryState state = fixedState().startEpisode("ep_01_awakening").withFlag("met").withVariable("gold", 3);
    // The value 2.0 must be written with its decimal point. Written as 2, it would come back as an
    // integer and the variable would have changed kind.
    state = state.withVariable("trust", 2.5).withVariable("x", 2.0);
    const Json written = state.toJson();
    std::vector<std::string> keys;
    for (const auto& [key, value] : written.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"schemaVersion", "currentPosition", "episodeProgress", "flags",
                                              "variables", "triggeredBattleBeats", "unlockedAchievements",
                                              "unlockedGallery", "lastPlayedAt"}));
    // The fixed time has no microseconds beyond whole milliseconds, so three digits are written.
    // Starting the episode did not touch it.
    EXPECT_EQ(written["lastPlayedAt"], "2026-05-01T14:03:22.125");
    EXPECT_EQ(written["variables"].dump(), R"({"gold":3,"trust":2.5,"x":2.0})");
    EXPECT_EQ(written["currentPosition"].dump(),
              R"({"episodeId":"ep_01_awakening","sceneIndex":0,"beatIndex":0,"inBattle":false})");
    std::vector<std::string> progressKeys;
    for (const auto& [key, value] : written["episodeProgress"]["ep_01_awakening"].items()) {
        progressKeys.push_back(key);
    }
    EXPECT_EQ(progressKeys, (std::vector<std::string>{"episodeId", "status", "startedAt", "completedAt", "playCount",
                                                      "victoryAchieved"}));
    // An unset time is written as a null value and its key is kept. The key has to exist here,
    // because reading an absent key of a const JSON object with [] is not allowed.
    EXPECT_EQ(written["episodeProgress"]["ep_00_test"]["startedAt"], nullptr);
    EXPECT_EQ(StoryState::fromJson(written), state);
}

// Each row: an object and either a check of the state it reads as, or the path its refusal names.
TEST(StoryStateTest, ReadsObjectsStrictlyAboutKinds) {
    // A row fills in one side: a check when the object must be read, or an error path when it must
    // be refused.
    struct Row {
        const char* json;
        std::function<void(const StoryState&)> check;
        const char* errorPath = nullptr;
    };
    // Null counts as absent for optional keys, and schema version 7 is read although 2 is what
    // gets written. In error paths, keys are joined by dots and list entries shown as [1], counted
    // from 0.
    const std::vector<Row> rows = {
        {R"({})",
         [](const StoryState& s) {
             // An empty object gives a state with no records at all, not the initial state with
             // its three episodes.
             EXPECT_TRUE(s.episodeProgress.empty());
             EXPECT_FALSE(s.currentPosition);
             EXPECT_EQ(s.variables.get(), Json::object());
         }},
        {R"({"schemaVersion": 7, "currentPosition": null, "flags": null, "variables": null, "lastPlayedAt": null})",
         [](const StoryState& s) { EXPECT_TRUE(s.flags.empty()); }},
        {R"({"episodeProgress": {"a": {"episodeId": "a", "status": "finished"}, "b": {"episodeId": "b",
             "status": "inProgress", "playCount": 3, "victoryAchieved": true}, "c": {"episodeId": "c"}}})",
         [](const StoryState& s) {
             // An unknown status word and a missing status both read as locked, while a status
             // that is not text is refused. A missing record is different again: it counts as
             // unlocked.
             EXPECT_EQ(s.getEpisodeProgress("a").status, EpisodeStatus::locked);
             EXPECT_EQ(s.getEpisodeProgress("b"),
                       (EpisodeProgress{"b", EpisodeStatus::inProgress, std::nullopt, std::nullopt, 3, true}));
             EXPECT_EQ(s.getEpisodeProgress("c").status, EpisodeStatus::locked);
         }},
        {R"({"episodeProgress": {"key": {"episodeId": "other"}}})",
         [](const StoryState& s) {
             ASSERT_TRUE(s.episodeProgress.find("key"));
             // The key and the id inside the record may differ. Both are kept as found, and lookup
             // goes by the key.
             EXPECT_EQ(s.episodeProgress.find("key")->episodeId, "other");
         }},
        {R"({"currentPosition": {"episodeId": "e", "sceneIndex": 2, "beatIndex": null, "inBattle": true}})",
         [](const StoryState& s) {
             // A null index reads as 0, but a decimal such as 1.0 is refused further down even
             // though its value is whole.
             EXPECT_EQ(s.currentPosition, (StoryPosition{"e", 2, 0, true}));
         }},
        {R"({"flags": ["b", "a", "b"], "variables": {"n": 3, "d": 2.5, "t": "x"}})",
         [](const StoryState& s) {
             // The repeated "b" is dropped and the first one keeps its place.
             EXPECT_EQ(s.flags.entries(), (std::vector<std::string>{"b", "a"}));
             // The number kinds must survive reading, since they decide whether 3 or 3.0 is
             // written again.
             EXPECT_TRUE(s.variables.get()["n"].is_number_integer());
             EXPECT_TRUE(s.variables.get()["d"].is_number_float());
         }},
        {R"({"lastPlayedAt": "2026-05-01T14:03:22.125042", "episodeProgress": {"e": {"episodeId": "e",
             "startedAt": "2026-05-01", "completedAt": "2026-05-01 14:03"}}})",
         [](const StoryState& s) {
             EXPECT_EQ(s.lastPlayedAt, at(2026, 5, 1, 14, 3, 22, 125042));
             // A date without a time means midnight. The next value has a space instead of the T
             // and no seconds, which then count as 0.
             EXPECT_EQ(s.getEpisodeProgress("e").startedAt, at(2026, 5, 1, 0, 0, 0));
             EXPECT_EQ(s.getEpisodeProgress("e").completedAt, at(2026, 5, 1, 14, 3, 0));
         }},
        {R"({"currentPosition": []})", nullptr, "currentPosition"},
        {R"({"currentPosition": {"episodeId": "e", "sceneIndex": 1.0}})", nullptr, "currentPosition.sceneIndex"},
        {R"({"currentPosition": {"episodeId": "e", "inBattle": 1}})", nullptr, "currentPosition.inBattle"},
        {R"({"episodeProgress": []})", nullptr, "episodeProgress"},
        {R"({"episodeProgress": {"e": null}})", nullptr, "episodeProgress.e"},
        {R"({"episodeProgress": {"e": {"status": "completed"}}})", nullptr, "episodeProgress.e.episodeId"},
        {R"({"episodeProgress": {"e": {"episodeId": "e", "status": 3}}})", nullptr, "episodeProgress.e.status"},
        {R"({"episodeProgress": {"e": {"episodeId": "e", "startedAt": "2026-02-30"}}})", nullptr,
         "episodeProgress.e.startedAt"},
        {R"({"flags": "a"})", nullptr, "flags"},
        {R"({"unlockedGallery": ["a", null]})", nullptr, "unlockedGallery[1]"},
        {R"({"variables": [1]})", nullptr, "variables"},
        {R"({"lastPlayedAt": "2026-05-01T25:00:00"})", nullptr, "lastPlayedAt"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json);
        // Parsed outside the try block, so a typing error in a row's JSON is not mistaken for a
        // refusal by the reader.
        const Json json = Json::parse(row.json);
        try {
            const StoryState state = StoryState::fromJson(json);
            // Reached only when reading succeeded. A row without a check expected a refusal, and
            // stopping here also avoids calling an empty function.
            ASSERT_TRUE(row.check) << "expected a refusal at " << row.errorPath;
            row.check(state);
        } catch (const StoryScriptError& error) {
            // Guards the comparison below: a row that should have been read has no path, and the
            // error text then tells what went wrong.
            ASSERT_TRUE(row.errorPath) << error.what();
            EXPECT_EQ(error.path(), row.errorPath) << error.what();
        }
    }
}

// Pins the wording of the problem as well as the path, so rewording a message in the reader means
// changing these rows too.
TEST(StoryStateTest, BrokenSamplesAreRefusedNamingThePath) {
    struct Sample {
        const char* file;
        const char* path;
        const char* problem;
    };
    const std::vector<Sample> samples = {
        {"decimal_play_count.json", "episodeProgress.ep_01_awakening.playCount", "expected an integer, found 2.5"},
        {"flag_not_text.json", "flags[1]", "expected a string, found 7"},
        {"last_played_yesterday.json", "lastPlayedAt", "expected a date-time, found \"yesterday\""},
        {"number_for_text.json", "lastPlayedAt", "expected a string, found 20260501"},
        {"position_without_episode.json", "currentPosition.episodeId", "required key is missing"},
    };
    const QDir folder(QString::fromStdString(test::fixturePath("story_state/fail")));
    // Compares the number of JSON files with the number of rows, so a sample added to the folder
    // without a row makes the test fail.
    EXPECT_EQ(folder.entryList({"*.json"}, QDir::Files, QDir::Name).size(), static_cast<int>(samples.size()))
        << "every sample has a row";
    for (const Sample& sample : samples) {
        SCOPED_TRACE(sample.file);
        const std::optional<std::string> text = readWholeFile(folder.filePath(sample.file).toStdString());
        ASSERT_TRUE(text);
        try {
            // The file name is handed to the parser, yet the expected paths hold only the keys
            // within the object.
            StoryState::fromJson(storyjson::parseObjectText(*text, sample.file));
            // Reached when nothing was thrown. Without it, a sample that is wrongly accepted would
            // pass unnoticed.
            ADD_FAILURE() << "read";
        } catch (const StoryScriptError& error) {
            EXPECT_EQ(error.path(), sample.path);
            EXPECT_EQ(error.problem(), sample.problem);
        }
    }
}

TEST(LocalDateTimeTest, FormatsAndParsesIsoForms) {
    // Whole milliseconds give three fraction digits, anything finer gives six, and years are
    // padded to four digits.
    EXPECT_EQ(formatLocalIsoTime(at(2026, 5, 1, 14, 3, 22, 125000)), "2026-05-01T14:03:22.125");
    EXPECT_EQ(formatLocalIsoTime(at(2026, 5, 1, 14, 3, 22, 125042)), "2026-05-01T14:03:22.125042");
    EXPECT_EQ(formatLocalIsoTime(at(999, 1, 2, 0, 0, 0)), "0999-01-02T00:00:00.000");
    struct Row {
        const char* text;
        std::optional<LocalDateTime> expected;
    };
    // Digits past the sixth are cut, not rounded: .1250429 gives 125042 microseconds. A comma
    // works as the decimal sign, so ",5" is 500000. Dates must exist: 29 February is read for 2024
    // and refused for 2025. A trailing T with no hour is refused.
    const std::vector<Row> rows = {
        {"2026-05-01T14:03:22.125042", at(2026, 5, 1, 14, 3, 22, 125042)},
        {"2026-05-01T14:03:22.1250429", at(2026, 5, 1, 14, 3, 22, 125042)},
        {"2026-05-01T14:03:22,5", at(2026, 5, 1, 14, 3, 22, 500000)},
        {"2026-05-01 14:03:22", at(2026, 5, 1, 14, 3, 22)},
        {"20260501T140322", at(2026, 5, 1, 14, 3, 22)},
        {"2026-05-01T14", at(2026, 5, 1, 14, 0, 0)},
        {"2024-02-29", at(2024, 2, 29, 0, 0, 0)},
        {"2025-02-29", std::nullopt},
        {"2026-13-01", std::nullopt},
        {"2026-05-01T14:60", std::nullopt},
        {"2026-05-01T", std::nullopt},
        {"yesterday", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(parseIsoDateTime(row.text), row.expected);
    }
    // A zone names an instant, which reads as the local time of that instant, whatever the
    // machine's zone: the same instant written in two zones reads the same.
    EXPECT_EQ(parseIsoDateTime("2026-05-01T12:00:00Z"), parseIsoDateTime("2026-05-01T14:30:00+02:30"));
    // Five hours behind, 07:00 is 12:00 in UTC. The offset is also accepted without a colon.
    EXPECT_EQ(parseIsoDateTime("2026-05-01T12:00:00Z"), parseIsoDateTime("2026-05-01T07:00:00-0500"));
    // Checks only that a fraction may stand before the zone, since the local value would depend on
    // the machine.
    EXPECT_TRUE(parseIsoDateTime("2026-05-01T12:00:00.5Z"));
}

} // namespace
} // namespace zd
