/*
 * Checks how deck and recipe JSON becomes AiDeck and AlchemyRecipe values, and how folders of such
 * files become catalogues in load order. Table tests feed inline JSON to the readers and then
 * either inspect the value or compare the path carried by the StoryScriptError. Reward rolls run
 * on scripted random numbers, so the number of draws is checked along with the loot. The folder
 * tests point the process-wide AssetBundle at a fixture root before running a loader, then compare
 * keys, contents and log lines; their fixture class restores the root afterwards.
 */
#include "game/story/ai_deck.h"
#include "game/story/alchemy_recipe.h"
#include "game/story/story_json.h"
#include "platform/asset_bundle.h"
#include "platform/files.h"
#include "platform/log.h"
#include "support/test_support.h"

#include <nlohmann/json.hpp>

#include <QDir>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zd {
namespace {

// Copies the map into a vector in iteration order, so a comparison checks the order of the ids as
// well as their counts.
std::vector<std::pair<std::string, int64_t>> entries(const CountMap& map) { return {map.begin(), map.end()}; }

// The same idea for a catalogue: the ids come out in the order they were loaded, which the folder
// tests compare.
template <typename V> std::vector<std::string> keys(const InsertionOrderedMap<V>& map) {
    std::vector<std::string> out;
    for (const auto& [key, value] : map) {
        out.push_back(key);
    }
    return out;
}

// Each row: a deck object and a check of the deck it reads as, or the path its refusal names.
TEST(AiDeckTest, ReadsDecksStrictlyAboutKinds) {
    // A row sets either check or errorPath. An empty check means the reader must throw, a null
    // errorPath means it must not.
    struct Row {
        const char* json;
        std::function<void(const AiDeck&)> check;
        const char* errorPath = nullptr;
    };
    const std::vector<Row> rows = {
        {R"({})",
         [](const AiDeck& d) {
             // An empty object is a legal deck. The placeholder id "?" matters later, because a
             // file without an id is catalogued under it.
             EXPECT_EQ(d.id, "?");
             EXPECT_EQ(d.duelLevel, 1);
             EXPECT_EQ(d.bonusExpModifier, 1.0);
             EXPECT_EQ(d.champion, "");
             EXPECT_EQ(d.castle, "");
             // These four stay unset when absent, while cards and battleBeats are plain containers
             // that are just empty.
             EXPECT_FALSE(d.personality || d.relic || d.postBattleBeats || d.rewards);
             EXPECT_TRUE(d.cards.empty() && d.battleBeats.empty());
         }},
        {R"({"id": "d", "name": null, "cards": [{"id": "a", "count": 2}, {"count": 5}, {"id": "b"},
             {"id": "a", "count": 3}], "duelLevel": 3.9, "bonusExpModifier": 2, "relic": "r"})",
         [](const AiDeck& d) {
             // A repeated id replaces the earlier count but keeps its place: a goes from 2 to 3,
             // not to 5, and still precedes b. The entry without an id is dropped, and b without a
             // count gets 1.
             EXPECT_EQ(entries(d.cards), (std::vector<std::pair<std::string, int64_t>>{{"a", 3}, {"b", 1}}));
             // Fractions are cut, not rounded: 3.9 gives 3.
             EXPECT_EQ(d.duelLevel, 3);
             EXPECT_EQ(d.bonusExpModifier, 2.0);
             EXPECT_EQ(d.relic, "r");
         }},
        {R"({"cards": [{"id": "a", "count": -2.7}]})",
         [](const AiDeck& d) {
             // The cut goes toward zero, so -2.7 gives -2 where rounding down would give -3. A
             // negative count is not refused.
             EXPECT_EQ(entries(d.cards), (std::vector<std::pair<std::string, int64_t>>{{"a", -2}}));
         }},
        {R"({"rewards": null, "postBattleBeats": null, "battleBeats": null, "cards": null})",
         [](const AiDeck& d) { EXPECT_FALSE(d.rewards || d.postBattleBeats); }},
        {R"({"rewards": {}})",
         [](const AiDeck& d) {
             // An empty rewards object is present with default contents, unlike null, which leaves
             // the optional unset.
             ASSERT_TRUE(d.rewards);
             EXPECT_EQ(*d.rewards, DuelRewards{});
         }},
        {R"({"rewards": {"money": 12.5, "items": [{"id": "herb", "count": 2.2, "chance": 0}], "cards": [{}]}})",
         [](const AiDeck& d) {
             ASSERT_TRUE(d.rewards);
             EXPECT_EQ(d.rewards->money, 12);
             EXPECT_EQ(d.rewards->items, (std::vector<DuelDrop>{{"herb", 2, 0.0}}));
             // A drop without an id is kept with an empty id, a count of 1 and a certain chance,
             // whereas a deck card without an id is dropped.
             EXPECT_EQ(d.rewards->cards, (std::vector<DuelDrop>{{"", 1, 1.0}}));
         }},
        {R"({"battleBeats": [{"id": "b", "trigger": {"type": "turn_start", "turn": 2}}],
             "postBattleBeats": {"victory": [{"type": "dialogue", "text": "Won."}]}})",
         [](const AiDeck& d) {
             ASSERT_EQ(d.battleBeats.size(), 1u);
             // The snake_case spelling turn_start is accepted here; the controller tests write the
             // same trigger as turnStart.
             EXPECT_EQ(d.battleBeats[0]->trigger.type, TriggerType::turnStart);
             ASSERT_TRUE(d.postBattleBeats);
             EXPECT_EQ(d.postBattleBeats->victory.size(), 1u);
         }},
        {R"({"id": 3})", nullptr, "id"},
        {R"({"champion": ["x"]})", nullptr, "champion"},
        {R"({"duelLevel": "2"})", nullptr, "duelLevel"},
        {R"({"duelLevel": 9.3e18})", nullptr, "duelLevel"},
        {R"({"bonusExpModifier": true})", nullptr, "bonusExpModifier"},
        {R"({"cards": [{"id": 4}]})", nullptr, "cards[0].id"},
        {R"({"rewards": {"cards": [{"id": "c", "count": 1e300}]}})", nullptr, "rewards.cards[0].count"},
        {R"({"rewards": {"money": "5"}})", nullptr, "rewards.money"},
        {R"({"rewards": {"items": {}}})", nullptr, "rewards.items"},
        {R"({"postBattleBeats": []})", nullptr, "postBattleBeats"},
    };
    // In the refusal rows 9.3e18 lies just above the int64 maximum of about 9.22e18, so it is
    // refused instead of converted. Paths join keys with dots and number list entries from zero,
    // as in rewards.cards[0].count.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json);
        try {
            // Only StoryScriptError is caught below, so the inline text itself must be valid JSON.
            const AiDeck deck = AiDeck::fromJson(Json::parse(row.json));
            // Reached only when the read succeeded. The assert also keeps an empty std::function
            // from being called on the next line.
            ASSERT_TRUE(row.check) << "expected a refusal at " << row.errorPath;
            row.check(deck);
        } catch (const StoryScriptError& error) {
            // A refusal in a row that expected a deck has no path to compare, so the test stops
            // here with the reader's message.
            ASSERT_TRUE(row.errorPath) << error.what();
            EXPECT_EQ(error.path(), row.errorPath) << error.what();
        }
    }
}

// A source of scripted uniform numbers that counts its draws.
struct ScriptedDraws {
    // at() throws once the script runs out, so a roll that draws too often fails the test instead
    // of reading past the end.
    std::vector<double> values;
    std::size_t drawn = 0;
    std::function<double()> source() {
        // The lambda holds a pointer to this object, so the object must outlive the roll that uses
        // the source.
        return [this] { return values.at(drawn++); };
    }
};

// A chance below 1 takes one draw and drops when the draw is less than the chance; a chance of 1
// or more drops without drawing. With a chance of 0.5, a draw of 0.4999 drops and 0.5 does not.
TEST(AiDeckTest, RollsDropsItemsFirstDrawingOnlyForUncertainOnes) {
    struct Row {
        const char* name;
        const char* rewards;
        std::vector<double> draws;
        std::size_t expectedDraws;
        // The braces in the rows fill this as cards, items, money.
        DuelRewardRoll expected;
    };
    // Expected loot, named up front for the rows. bothB serves two of them: one reaches 5 by
    // adding drops of 2 and 3, the other by a single drop of 5.
    CountMap herb2;
    herb2.set("herb", 2);
    CountMap sure;
    sure.set("sure", 1);
    CountMap coin;
    coin.set("coin", 5);
    CountMap bothB;
    bothB.set("b", 5);
    // In the first row the sure item takes no draw, so 0.0 goes to the chance of 0.0 and 0.9 to
    // the chance of 0.5. Neither draw is below its chance, which leaves only the sure item.
    const std::vector<Row> rows = {
        {"chances 1.0, 0.0 and 0.5 draw twice; the first always drops",
         R"({"items": [{"id": "sure", "chance": 1.0}, {"id": "never", "chance": 0.0}, {"id": "half", "chance": 0.5}]})",
         {0.0, 0.9},
         2,
         {{}, sure, 0}},
        {"a draw below the chance drops",
         R"({"money": 30, "items": [{"id": "herb", "count": 2, "chance": 0.5}]})",
         {0.4999},
         1,
         {{}, herb2, 30}},
        {"a draw at the chance does not",
         R"({"items": [{"id": "herb", "count": 2, "chance": 0.5}]})",
         {0.5},
         1,
         {{}, {}, 0}},
        {"a negative chance still draws", R"({"cards": [{"id": "x", "chance": -1}]})", {0.0}, 1, {{}, {}, 0}},
        {"a chance above one takes no draw",
         R"({"items": [{"id": "coin", "count": 5, "chance": 7}]})",
         {},
         0,
         {{}, coin, 0}},
        {"two card drops of one id add up",
         R"({"cards": [{"id": "b", "count": 2}, {"id": "b", "count": 3, "chance": 0.25}]})",
         {0.1},
         1,
         {bothB, {}, 0}},
        {"items draw before cards",
         R"({"cards": [{"id": "b", "count": 5, "chance": 0.5}], "items": [{"id": "herb", "count": 2, "chance": 0.5}]})",
         {0.1, 0.2},
         2,
         {bothB, herb2, 0}},
        {"no drops draw nothing", R"({"money": 3})", {}, 0, {{}, {}, 3}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedDraws draws{row.draws};
        const DuelRewardRoll result = DuelRewards::fromJson(Json::parse(row.rewards)).roll(draws.source());
        // The count catches draws that leave no trace in the loot, such as the one taken for a
        // chance of -1.
        EXPECT_EQ(draws.drawn, row.expectedDraws);
        EXPECT_EQ(result, row.expected);
    }
}

TEST(AlchemyRecipeTest, ReadsRecipesStrictlyAboutKinds) {
    struct Row {
        const char* json;
        std::function<void(const AlchemyRecipe&)> check;
        const char* errorPath = nullptr;
    };
    const std::vector<Row> rows = {
        {R"({})",
         [](const AlchemyRecipe& r) {
             EXPECT_EQ(r.id, "?");
             EXPECT_EQ(r.name, "?");
             EXPECT_EQ(r.description, "");
             EXPECT_TRUE(r.cost.empty());
             // The fields are kind, id and amount; an absent output still gives one "?" of kind
             // material.
             EXPECT_EQ(r.output, (RecipeOutput{"material", "?", 1}));
         }},
        {R"({"id": "r", "output": null, "cost": null})",
         [](const AlchemyRecipe& r) {
             EXPECT_EQ(r.output, (RecipeOutput{"material", "?", 1}));
         }},
        {R"({"id": "r", "cost": {"herb": 2, "ash": 1.9, "herb2": -0.5},
             "output": {"kind": "card", "id": "unit_a", "amount": 3.7}})",
         [](const AlchemyRecipe& r) {
             // Costs keep the order in which the JSON lists them and are cut toward zero: 1.9
             // gives 1 and -0.5 gives 0. The zero entry stays in the map.
             EXPECT_EQ(entries(r.cost),
                       (std::vector<std::pair<std::string, int64_t>>{{"herb", 2}, {"ash", 1}, {"herb2", 0}}));
             EXPECT_EQ(r.output, (RecipeOutput{"card", "unit_a", 3}));
         }},
        {R"({"cost": {"herb": "3"}})", nullptr, "cost.herb"},
        {R"({"cost": []})", nullptr, "cost"},
        {R"({"output": "card"})", nullptr, "output"},
        {R"({"output": {"kind": 1}})", nullptr, "output.kind"},
        {R"({"output": {"amount": 1e300}})", nullptr, "output.amount"},
        {R"({"description": 5})", nullptr, "description"},
    };
    // Works like the deck table: a row ends in check or in a compared path, and a bad amount is
    // named by its ingredient, as in cost.herb.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json);
        try {
            const AlchemyRecipe recipe = AlchemyRecipe::fromJson(Json::parse(row.json));
            ASSERT_TRUE(row.check) << "expected a refusal at " << row.errorPath;
            row.check(recipe);
        } catch (const StoryScriptError& error) {
            ASSERT_TRUE(row.errorPath) << error.what();
            EXPECT_EQ(error.path(), row.errorPath) << error.what();
        }
    }
}

// Every broken sample is refused by its reader with a reason, as the catalogue loader would.
TEST(StoryCataloguesTest, BrokenSamplesAreRefused) {
    // An ASSERT inside this lambda returns from the lambda alone, so a failure in one folder does
    // not keep the next one from being checked.
    const auto refusedAll = [](const std::string& folderName, const std::function<void(const Json&)>& read,
                               int expectedCount) {
        const QDir folder(QString::fromStdString(test::fixturePath(folderName)));
        const QStringList files = folder.entryList({"*.json"}, QDir::Files, QDir::Name);
        // Without the count, a missing or empty folder would pass, since the loop would never run.
        EXPECT_EQ(files.size(), expectedCount) << folderName;
        for (const QString& file : files) {
            SCOPED_TRACE(file.toStdString());
            const std::optional<std::string> text = readWholeFile(folder.filePath(file).toStdString());
            ASSERT_TRUE(text);
            try {
                // A refusal may come from parsing the text or from the reader; both throw inside
                // this try.
                read(storyjson::parseObjectText(*text, file.toStdString()));
                ADD_FAILURE() << "read";
            } catch (const StoryScriptError& error) {
                EXPECT_FALSE(error.problem().empty());
            }
        }
    };
    // The numbers are the sample files in each folder and must change when a sample is added or
    // removed.
    refusedAll(
        "ai_deck/fail", [](const Json& json) { AiDeck::fromJson(json); }, 9);
    refusedAll(
        "recipes/fail", [](const Json& json) { AlchemyRecipe::fromJson(json); }, 6);
}

// The asset root is shared by the whole process, so it is put back after each test; otherwise
// later tests would read from a fixture folder.
class StoryCatalogueLoadTest : public ::testing::Test {
protected:
    void TearDown() override { AssetBundle::setInstanceRoot(executableFolder()); }
};

TEST_F(StoryCatalogueLoadTest, LoadsDecksFromEveryJsonFileUnderTheFolder) {
    AssetBundle::setInstanceRoot(test::fixturePath("ai_deck/catalogue"));
    LogCapture log;
    const auto decks = test::runTask(loadAiDeckCatalog());
    // Sorted paths: bandit, broken (skipped), duels/hermit, duels/zz_hermit_again, no_id; not readme.md.
    EXPECT_EQ(keys(decks), (std::vector<std::string>{"bandit", "hermit", "?"}));
    const AiDeck* bandit = decks.find("bandit");
    ASSERT_TRUE(bandit);
    EXPECT_EQ(entries(bandit->cards), (std::vector<std::pair<std::string, int64_t>>{{"unit_a", 3}, {"unit_b", 1}}));
    EXPECT_EQ(bandit->duelLevel, 3);
    EXPECT_EQ(bandit->bonusExpModifier, 1.5);
    EXPECT_EQ(bandit->personality, "arcana_07_chariot");
    EXPECT_EQ(bandit->battleBeats.size(), 1u);
    ASSERT_TRUE(bandit->rewards);
    EXPECT_EQ(bandit->rewards->money, 40);
    EXPECT_EQ(decks.find("hermit")->champion, "hero_queen_hearts") << "the first file of an id";
    EXPECT_EQ(decks.find("?")->champion, "hero_nobody");
    EXPECT_TRUE(log.contains("[Catalogue] Skipped assets/ai_decks/duels/zz_hermit_again.json: its id hermit is "
                             "already used by assets/ai_decks/duels/hermit.json; the first is kept"));
    // Only the start of the line is compared; the reason after the colon is left open.
    EXPECT_TRUE(log.contains("[Catalogue] Skipped assets/ai_decks/broken.json: "));
    log.clear();
    // Skipped files are remembered beyond a single load, so loading the same folder again reports
    // nothing.
    test::runTask(loadAiDeckCatalog());
    EXPECT_TRUE(log.lines().empty()) << "each told once";
}

TEST_F(StoryCatalogueLoadTest, LoadsRecipesKeepingTheFirstFileOfAnId) {
    AssetBundle::setInstanceRoot(test::fixturePath("recipes/catalogue"));
    LogCapture log;
    const auto recipes = test::runTask(loadRecipeCatalog());
    // The order follows the file paths, not the ids, which is why elixir comes before dust.
    EXPECT_EQ(keys(recipes), (std::vector<std::string>{"elixir", "dust"}));
    const AlchemyRecipe* elixir = recipes.find("elixir");
    ASSERT_TRUE(elixir);
    EXPECT_EQ(elixir->name, "Elixir");
    EXPECT_EQ(entries(elixir->cost), (std::vector<std::pair<std::string, int64_t>>{{"herb", 2}}));
    EXPECT_EQ(elixir->output, (RecipeOutput{"item", "elixir_small", 1}));
    EXPECT_TRUE(log.contains("[Catalogue] Skipped assets/recipes/b_elixir_again.json: its id elixir is already used "
                             "by assets/recipes/a_elixir.json; the first is kept"));
    EXPECT_TRUE(log.contains("[Catalogue] Skipped assets/recipes/d_broken.json: "));
    // This is the same value the reader gives for an absent or null output.
    EXPECT_EQ(recipes.find("dust")->output, (RecipeOutput{"material", "?", 1}));
}

// Finding no decks or recipes is not an error: both loaders must still finish and return an empty
// catalogue.
TEST_F(StoryCatalogueLoadTest, AnEmptyOrMissingFolderGivesAnEmptyCatalogue) {
    AssetBundle::setInstanceRoot(test::fixturePath("story_loader/no_manifest"));
    EXPECT_TRUE(test::runTask(loadAiDeckCatalog()).empty());
    EXPECT_TRUE(test::runTask(loadRecipeCatalog()).empty());
}

// Every shipped deck and recipe reads with these readers (their legality is checked elsewhere).
TEST_F(StoryCatalogueLoadTest, EveryShippedFileReads) {
    AssetBundle::setInstanceRoot(executableFolder());
    const AssetBundle& bundle = AssetBundle::instance();
    std::size_t decks = 0;
    for (const std::string folder : {"assets/ai_decks/", "assets/recipes/"}) {
        for (const std::string& path : bundle.list(folder)) {
            if (!path.ends_with(".json")) {
                continue;
            }
            SCOPED_TRACE(path);
            const std::optional<std::string> text = bundle.loadString(path);
            ASSERT_TRUE(text);
            try {
                const Json root = storyjson::parseObjectText(*text, path);
                if (folder == std::string("assets/ai_decks/")) {
                    const AiDeck deck = AiDeck::fromJson(root);
                    // The reader accepts a missing id and fills in "?", so a shipped file without
                    // one has to be caught here. The champion and card checks below are likewise
                    // stricter than the reader.
                    EXPECT_NE(deck.id, "?");
                    EXPECT_FALSE(deck.champion.empty());
                    EXPECT_FALSE(deck.cards.empty());
                    ++decks;
                } else {
                    EXPECT_NE(AlchemyRecipe::fromJson(root).id, "?");
                }
            } catch (const StoryScriptError& error) {
                // Caught per file, so one unreadable file does not hide the results of the others.
                ADD_FAILURE() << error.what();
            }
        }
    }
    // Guards against a listing that comes back empty, with which the loop would check nothing and
    // pass.
    EXPECT_GE(decks, 2u);
    // The loader drops broken files and repeated ids, so equal sizes show that it kept each deck
    // read above. Two decks sharing an id would make the catalogue one smaller.
    EXPECT_EQ(test::runTask(loadAiDeckCatalog()).size(), decks);
}

} // namespace
} // namespace zd
