/*
 * Exercises how story texts and scripts use variables: references replaced in text, assignments
 * computed, conditions decided, and the catalogue that declares defaults and bounds. The
 * expression functions see variables only through a lookup callable, built here over a real story
 * state so that its number reading applies. The catalogue is one object shared by the whole
 * process and loads once, so its tests run in a fixture that resets it around each case and points
 * the asset root at a sample folder. Exact log lines are compared, because a bad entry is reported
 * there and skipped, not thrown.
 */
#include "game/story/story_variables.h"
#include "platform/asset_bundle.h"
#include "platform/log.h"
#include "support/test_support.h"

#include <nlohmann/json.hpp>

#include "platform/files.h"
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zd {
namespace {

// A lookup over a plain variables object, as the story state's getVar reads it.
StoryVarLookup lookupOver(const Json& variables) {
    // The callable holds its own state, so it remains usable after this function returns. Starting
    // from an empty state means only the given variables can be found.
    return [state = StoryState().copyWith({.variables = variables})](const std::string& name, StoryNumber fallback) {
        return state.getVar(name, fallback);
    };
}

TEST(StoryVariablesTest, SubstitutesReferencesLeftToRight) {
    // Variables differ by row because the result depends on stored kinds and on the case of names,
    // not just on the text.
    struct Row {
        Json variables;
        const char* text;
        const char* expected;
    };
    const Json alex = {{"player_name", "Alex"}};
    // A capital first letter in the reference capitalises the first letter of the value, so {NAME}
    // gives "Alex", not "ALEX". An exact name wins before the lower-case one: {Mood} finds "calm",
    // {MOOD} falls to "tense". Inserted text is not scanned again, so "a {b}" stays. The bare
    // dollar form takes the longest name, so $goldfish is not $gold plus "fish". What cannot be
    // resolved, null included, stays as written.
    const std::vector<Row> rows = {
        {alex, "Hello {name}!", "Hello Alex!"},
        {alex, "$name's turn", "Alex's turn"},
        {alex, "${player_name}", "Alex"},
        {alex, "{playerName} and {PLAYER_NAME}", "Alex and Alex"},
        {{{"player_name", "alex"}}, "{Name}", "Alex"},
        {{{"player_name", "alex"}}, "{NAME}", "Alex"},
        {{{"player_name", "élodie"}}, "{Name} waits.", "Élodie waits."},
        {{{"player_gender", "Female"}}, "{They} smiled at {them}.", "She smiled at her."},
        {{{"player_gender", "male"}}, "{They} smiled at {them}.", "He smiled at him."},
        {Json::object(), "{They} smiled at {them}.", "They smiled at them."},
        {{{"player_gender", "female"}},
         "$their ${Theirs} {themselves} {pronoun} {Gender}",
         "her Hers herself she Female"},
        {Json::object(), "{Themself}", "Themself"},
        {{{"gold", 3}, {"trust", 2.5}, {"x", 2.0}}, "$gold/${trust}/{x}", "3/2.5/2.0"},
        {{{"gold", 3}}, "{Gold} $GOLD", "3 3"},
        {{{"Mood", "calm"}, {"mood", "tense"}}, "{Mood} {mood} {MOOD}", "Calm tense Tense"},
        {{{"won", true}, {"note", "a {b}"}}, "{won}: {note}", "true: a {b}"},
        {{{"gold", 3}}, "$goldfish {gold}", "$goldfish 3"},
        {alex, "$5 {a b} {missing} ${missing} $missing", "$5 {a b} {missing} ${missing} $missing"},
        {alex, "${name", "${name"},
        {alex, "${name}}", "Alex}"},
        {alex, "a } b", "a } b"},
        {{{"player_name", nullptr}}, "{name}", "{name}"},
        {alex, "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(substituteVars(row.text, row.variables), row.expected);
    }
}

TEST(StoryVariablesTest, PronounsFollowTheGender) {
    // The gender is compared without regard to case.
    EXPECT_EQ(pronounsFor({{"player_gender", "MALE"}}), (PronounSet{"he", "him", "his", "his", "himself"}));
    EXPECT_EQ(pronounsFor({{"player_gender", "female"}}), (PronounSet{"she", "her", "her", "hers", "herself"}));
    // No gender, an unknown word and a value that is not text all end at the same neutral set.
    for (const Json& variables : {Json::object(), Json{{"player_gender", "nonbinary"}}, Json{{"player_gender", 3}}}) {
        EXPECT_EQ(pronounsFor(variables), (PronounSet{"they", "them", "their", "theirs", "themself"}));
    }
    // An unknown name answers no value instead of an empty text, which keeps "unknown" distinct
    // from "known but empty".
    EXPECT_EQ(resolveReference("nothing", Json::object()), std::nullopt);
}

TEST(StoryVariablesTest, SetVariableExpressions) {
    struct Row {
        Json variables;
        const char* expression;
        // The name with its new value, or nothing when the expression is malformed. The result is
        // only computed: no variable is stored by parsing.
        std::optional<std::pair<std::string, StoryNumber>> expected;
    };
    using Result = std::pair<std::string, StoryNumber>;
    // Stored texts take part as numbers, so "7" plus 5 is 12, while "abc" counts as 0 and gives 2.
    // One decimal operand makes the result decimal: 7 minus -1.5 is 8.5. The right side must be a
    // literal, so another variable's name is refused, as are "1." and "+1".
    const std::vector<Row> rows = {
        {Json::object(), "gold += 5", Result{"gold", int64_t{5}}},
        {{{"gold", "7"}}, "gold += 5", Result{"gold", int64_t{12}}},
        {{{"gold", 7}}, "  gold-=10 ", Result{"gold", int64_t{-3}}},
        {{{"gold", 7}}, "gold -= -1.5", Result{"gold", 8.5}},
        {{{"gold", 1.5}}, "gold += 1", Result{"gold", 2.5}},
        {{{"x", 9}}, "x = -3.5", Result{"x", -3.5}},
        {{{"x", 9}}, "x = 4", Result{"x", int64_t{4}}},
        {{{"x", "abc"}}, "x += 2", Result{"x", int64_t{2}}},
        {Json::object(), "x += y", std::nullopt},
        {Json::object(), "2x = 1", std::nullopt},
        {Json::object(), "x *= 2", std::nullopt},
        {Json::object(), "x = 1.", std::nullopt},
        {Json::object(), "x = +1", std::nullopt},
        {Json::object(), "", std::nullopt},
        // Beyond the 64-bit range: a longer literal reads as a decimal, an overflowing sum too.
        {Json::object(), "x = 9223372036854775807", Result{"x", int64_t{9223372036854775807}}},
        {Json::object(), "x = 99999999999999999999", Result{"x", 1e20}},
        {Json::object(), "x = -9223372036854775808", Result{"x", std::numeric_limits<int64_t>::min()}},
        {{{"x", 9223372036854775807}}, "x += 1", Result{"x", 9223372036854775808.0}},
        {{{"x", std::numeric_limits<int64_t>::min()}}, "x -= 1", Result{"x", -9223372036854775809.0}},
        {{{"x", 5}}, "x += 99999999999999999999", Result{"x", 1e20 + 5}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expression);
        EXPECT_EQ(parseSetVar(row.expression, lookupOver(row.variables)), row.expected);
    }
}

TEST(StoryVariablesTest, Conditions) {
    struct Row {
        Json variables;
        const char* expression;
        bool expected;
    };
    // A bare name holds when its number is not 0, so -0.5 is true and the text "yes" is false. A
    // comparison without its operator or number falls back to that test: "x >=" is false for 0,
    // although 0 >= 0 would hold. Malformed expressions are false, not errors.
    const std::vector<Row> rows = {
        {Json::object(), "met_mira", false},
        {{{"met_mira", 0}}, "met_mira", false},
        {{{"met_mira", 1}}, "met_mira", true},
        {{{"met_mira", "yes"}}, "met_mira", false},
        {{{"met_mira", -0.5}}, "met_mira", true},
        {Json::object(), "gold == 0", true},
        {{{"x", 1.0}}, "x != 1", false},
        {{{"x", 1}}, "x == 1.0", true},
        {{{"x", 0}}, "x >=", false},
        {{{"x", 2}}, "x >=", true},
        {{{"x", 3}}, "x 3", true},
        {{{"trust", 3}}, "trust >= 3", true},
        {{{"trust", 3}}, "trust > 3", false},
        {{{"trust", 2.5}}, "trust < 3", true},
        {{{"trust", "2"}}, "trust <= 2", true},
        {{{"trust", -1}}, "trust>-2", true},
        {{{"big", 9223372036854775807}}, "big == 9223372036854775806", false},
        {Json::object(), "", false},
        {Json::object(), "x => 1", false},
        {Json::object(), "var:x", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expression);
        // The lookup is built anew for each row, so a variable of one row cannot decide another.
        EXPECT_EQ(evaluateVarExpression(row.expression, lookupOver(row.variables)), row.expected);
    }
}

TEST(StoryVariablesTest, PatternsAreBuiltOnce) {
    // Comparing addresses shows that each call answers the same object, so a pattern is not
    // compiled again for every text.
    EXPECT_EQ(&refRe(), &refRe());
    EXPECT_EQ(&setVarRe(), &setVarRe());
    EXPECT_EQ(&varCondRe(), &varCondRe());
    EXPECT_TRUE(refRe().isValid() && setVarRe().isValid() && varCondRe().isValid());
    // Names are ASCII: a non-ASCII letter ends the bare-dollar form.
    EXPECT_EQ(substituteVars("$goldé", {{"gold", 1}}), "1é");
}

// The catalogue and the asset root are shared by the process, so a test that left either changed
// would affect the ones that run after it.
class StoryVariablesCatalogTest : public ::testing::Test {
protected:
    // Clears the loaded mark as well as the entries; otherwise a catalogue loaded earlier would
    // make the first load do nothing.
    void SetUp() override { StoryVariablesCatalog::resetForTesting(); }
    void TearDown() override {
        StoryVariablesCatalog::resetForTesting();
        // Returns the root to the executable's folder, where tests outside this fixture may look
        // for assets.
        AssetBundle::setInstanceRoot(executableFolder());
    }

    // Loads the catalogue of a fixture root and answers the lines it printed.
    std::vector<std::string> load(const std::string& root) {
        // The root has to be set before loading, since the catalogue file is looked up beneath it.
        AssetBundle::setInstanceRoot(test::fixturePath("story_variables/" + root));
        // Must exist before the load starts, or the lines printed meanwhile would be missed.
        LogCapture log;
        test::runTask(StoryVariablesCatalog::instance().ensureLoaded());
        // Holds for the failing roots too: "loaded" means that the attempt is over, not that
        // entries were found.
        EXPECT_TRUE(StoryVariablesCatalog::instance().isLoaded());
        return log.lines();
    }
};

TEST_F(StoryVariablesCatalogTest, ReadsDefaultsAndBoundsInCatalogueOrder) {
    EXPECT_TRUE(load("good").empty());
    const StoryVariablesCatalog& catalog = StoryVariablesCatalog::instance();
    // The defaults keep the catalogue's order and their kinds, with 25 an integer and 0.5 a
    // decimal.
    EXPECT_EQ(catalog.defaults().dump(), R"({"trust":2,"gold":25,"heat":0.5,"title":"wanderer"})");
    ASSERT_TRUE(catalog.definitions().find("title"));
    EXPECT_EQ(catalog.definitions().find("title")->type, "text");
    EXPECT_EQ(catalog.definitions().find("gold")->type, "integer");

    struct Row {
        const char* id;
        StoryNumber value;
        StoryNumber expected;
    };
    // Trust is held between 0 and 5, so -2 becomes 0 and 12 becomes 5, while 3.5 lies inside and
    // stays a decimal. Gold has a lower bound but lets a million through. An undeclared id and the
    // text variable pass any number unchanged.
    const std::vector<Row> rows = {
        {"undeclared", int64_t{-50}, int64_t{-50}},
        {"title", int64_t{999}, int64_t{999}},
        {"trust", int64_t{-2}, int64_t{0}},
        {"trust", int64_t{12}, int64_t{5}},
        {"trust", 3.5, 3.5},
        {"gold", int64_t{-1}, int64_t{0}},
        {"gold", int64_t{1000000}, int64_t{1000000}},
        {"heat", int64_t{2}, 1.5},
        {"heat", -1.75, -1.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(catalog.clamp(row.id, row.value), row.expected);
    }

    // Read once per process: a second call reads nothing, even from another root.
    EXPECT_TRUE(load("not_a_list").empty());
    // Still the four entries of the first root, which shows that the second load did not replace
    // them.
    EXPECT_EQ(catalog.definitions().size(), 4u);
}

TEST_F(StoryVariablesCatalogTest, ABoundAboveTheOtherFollowsTheOrderOfTheChecks) {
    StoryVariablesCatalog& catalog = StoryVariablesCatalog::instance();
    // Fills the catalogue straight from a parsed object, without touching the asset root or a
    // file.
    catalog.loadFromMap(Json::parse(R"({"variables": [{"id": "odd", "min": 10, "max": 0}]})"));
    // The lower bound is checked first and settles the result: 5 is below 10, so 10 is answered
    // although it exceeds the maximum of 0. The value 20 passes that check and is then cut to 0.
    EXPECT_EQ(catalog.clamp("odd", int64_t{5}), StoryNumber(int64_t{10}));
    EXPECT_EQ(catalog.clamp("odd", int64_t{20}), StoryNumber(int64_t{0}));
}

// A second entry with an id already declared is told, naming both entries of the file, and left
// out: the first keeps its place, its default and its bounds.
TEST_F(StoryVariablesCatalogTest, ADuplicateIdIsToldAndTheFirstEntryIsKept) {
    EXPECT_EQ(
        load("duplicate_ids"),
        (std::vector<std::string>{
            R"([StoryVariables] WARNING: skipping duplicate variable "trust": assets/story/world/variables.json variables[2] has the id of variables[0]; the first is kept)",
            R"([StoryVariables] WARNING: skipping duplicate variable "gold": assets/story/world/variables.json variables[3] has the id of variables[1]; the first is kept)",
        }));
    const StoryVariablesCatalog& catalog = StoryVariablesCatalog::instance();
    EXPECT_EQ(catalog.defaults().dump(), R"({"trust":1,"gold":25})");
    // Clamping 12 to 10 shows that the bound of the first entry is in force.
    EXPECT_EQ(catalog.clamp("trust", int64_t{12}), StoryNumber(int64_t{10}));
    EXPECT_EQ(catalog.definitions().find("gold")->type, "integer");
}

TEST_F(StoryVariablesCatalogTest, AListThatIsNotAListLeavesTheCatalogueEmpty) {
    // A wrong kind for the whole list ends the load with one line, unlike a bad entry, which is
    // skipped on its own.
    EXPECT_EQ(load("not_a_list"),
              (std::vector<std::string>{"[StoryVariables] load failed: variables: expected a list, found an object"}));
    EXPECT_TRUE(StoryVariablesCatalog::instance().definitions().empty());
}

TEST_F(StoryVariablesCatalogTest, AMissingFileIsALoadFailure) {
    const std::vector<std::string> lines = load("missing");
    // Stops the test unless there is exactly one line, so that reading the first one below is
    // valid.
    ASSERT_EQ(lines.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this compares the
    // beginning of the line and leaves the reason after it open.
    EXPECT_EQ(lines[0].rfind("[StoryVariables] load failed: assets/story/world/variables.json", 0), 0u) << lines[0];
    EXPECT_TRUE(StoryVariablesCatalog::instance().defaults().empty());
}

// A bad entry does not stop the ones after it: of five, only variables[1] is kept. An id of the
// wrong kind is still shown in the warning, as "42", while an absent one shows as unknown. The
// summary line counts malformed entries; duplicates do not produce one.
TEST_F(StoryVariablesCatalogTest, EntriesWithoutIdsAreSkippedAndNamed) {
    EXPECT_EQ(
        load("without_ids"),
        (std::vector<std::string>{
            R"([StoryVariables] WARNING: skipping malformed variable "<unknown>": variables[0].id: required key is missing)",
            R"([StoryVariables] WARNING: skipping malformed variable "<unknown>": variables[2]: expected an object, found 7)",
            R"([StoryVariables] WARNING: skipping malformed variable "<unknown>": variables[3].id: required key is missing)",
            R"([StoryVariables] WARNING: skipping malformed variable "42": variables[4].id: expected a string, found 42)",
            "[StoryVariables] loaded 1 variable(s), skipped 4 malformed entries",
        }));
    EXPECT_EQ(StoryVariablesCatalog::instance().defaults().dump(), R"({"gold":0})");
}

TEST_F(StoryVariablesCatalogTest, EntriesWithKeysOfTheWrongKindAreSkipped) {
    EXPECT_EQ(
        load("numeric_name"),
        (std::vector<std::string>{
            R"([StoryVariables] WARNING: skipping malformed variable "gold": variables[0].name: expected a string, found 5)",
            R"([StoryVariables] WARNING: skipping malformed variable "trust": variables[1].max: expected a number, found a string)",
            "[StoryVariables] loaded 1 variable(s), skipped 2 malformed entries",
        }));
    // Only the entry with no faulty key remains. One wrong optional key, such as the name, drops
    // the whole entry, not just that key.
    EXPECT_EQ(StoryVariablesCatalog::instance().defaults().dump(), R"({"luck":3})");

    // The capture inside load ended when it returned, so these direct calls need their own.
    LogCapture log;
    StoryVariablesCatalog::instance().loadFromMap(Json::parse(R"({"variables": [{"id": "a", "icon": []}]})"));
    // A single skipped entry is worded "entry", not "entries".
    EXPECT_EQ(log.lines().back(), "[StoryVariables] loaded 0 variable(s), skipped 1 malformed entry");
    // An object without a variable list is accepted, and no value is answered for it.
    EXPECT_TRUE(StoryVariablesCatalog::instance().loadFromMap(Json::object()) == std::nullopt);
}

} // namespace
} // namespace zd
