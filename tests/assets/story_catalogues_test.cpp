// The computer decks and alchemy recipes as they ship, read through the game's own catalogue
// loaders: each names what exists (personalities, cards, the materials a player can hold), the
// story battles find their decks, and a won story battle pays out within the variables' bounds.

#include "game/sim/headless_match.h"
#include "game/story/ai_deck.h"
#include "game/story/alchemy_recipe.h"
#include "game/story/story_controller.h"
#include "game/story/story_variables.h"
#include "platform/asset_bundle.h"
#include "platform/files.h"
#include "screens/debug/scenarios/scenario_definitions.h"
#include "support/test_support.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace zd {
namespace {

// The materials a player can hold: disenchanting yields them and the materials bar shows them.
const std::set<std::string> kCatalogueMaterials = {"arcane_dust", "radiant_essence", "void_essence", "gray_essence",
                                                   "prismatic_shard"};

// Points the asset bundle at the test executable's folder before each test and gives the tests one
// shared set of card ids to check drops and recipe outputs against.
class ShippedStoryCataloguesTest : public ::testing::Test {
protected:
    void SetUp() override { AssetBundle::setInstanceRoot(executableFolder()); }

    // The set is built once per process, on the first call, so that call has to come after SetUp
    // has set the bundle's root. If the cards do not load, the failure is recorded in the test
    // that called first and the set stays empty, so later lookups in it fail as well.
    static const std::set<std::string>& cardIds() {
        static const std::set<std::string> ids = [] {
            std::string error;
            const auto cards = HeadlessCardSet::load(AssetBundle::instance(), &error);
            EXPECT_TRUE(cards) << error;
            std::set<std::string> out;
            if (cards) {
                for (const auto& card : cards->all()) {
                    out.insert(card->id);
                }
            }
            return out;
        }();
        return ids;
    }
};

TEST_F(ShippedStoryCataloguesTest, EveryDeckIsPlayedByAShippedPersonalityAndRewardsShippedCards) {
    const auto decks = test::runTask(loadAiDeckCatalog());
    for (const char* id :
         {"grave_legion", "greywater_dead", "gilded_tricksters", "fools_gambit_deck", "cipher_arcanum"}) {
        EXPECT_TRUE(decks.find(id)) << id;
    }
    EXPECT_FALSE(decks.find("?")) << "a deck file without its id";
    // The fixed seed repeats the same rolls on each run, so a failing drop can be reproduced. All
    // decks draw from this one sequence, so adding a deck shifts the rolls of those after it.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const auto& [id, deck] : decks) {
        SCOPED_TRACE(id);
        // Asserted rather than expected, because the next check dereferences the optional; the
        // same goes for the rewards below.
        ASSERT_TRUE(deck.personality);
        EXPECT_TRUE(AssetBundle::instance().exists("assets/ai_personalities/" + *deck.personality + ".json"))
            << *deck.personality;
        ASSERT_TRUE(deck.rewards);
        EXPECT_GT(deck.rewards->money, 0);
        for (const DuelDrop& drop : deck.rewards->cards) {
            EXPECT_TRUE(cardIds().count(drop.id)) << drop.id;
            EXPECT_GE(drop.count, 1) << drop.id;
        }
        // Many wins, each rolled as the world map rolls one: only cards of the set ever drop.
        for (int win = 0; win < 40; ++win) {
            const DuelRewardRoll roll = deck.rewards->roll([&] { return unit(random); });
            for (const auto& [card, copies] : roll.cards) {
                EXPECT_TRUE(cardIds().count(card)) << card;
                EXPECT_GE(copies, 1);
            }
            // Money is not left to chance: a win pays the deck's full sum whichever cards drop.
            EXPECT_EQ(roll.money, deck.rewards->money);
        }
    }
    // The two story decks' sure, even and long-shot drops.
    for (const char* id : {"fools_gambit_deck", "cipher_arcanum"}) {
        const AiDeck* deck = decks.find(id);
        ASSERT_TRUE(deck && deck->rewards) << id;
        std::vector<double> chances;
        for (const DuelDrop& drop : deck->rewards->cards) {
            chances.push_back(drop.chance);
        }
        // Comparing whole vectors fixes the number of drops and their order in the file as well as
        // the chances. The three values are exact in binary, so comparing doubles with equality
        // works here.
        EXPECT_EQ(chances, (std::vector<double>{1.0, 0.5, 0.25})) << id;
        EXPECT_FALSE(deck->battleBeats.empty()) << id;
        EXPECT_TRUE(deck->postBattleBeats) << id;
    }
}

TEST_F(ShippedStoryCataloguesTest, EveryScenarioDeckIsInTheCatalogue) {
    const auto decks = test::runTask(loadAiDeckCatalog());
    // The scenario library is static state filled by this load, so it must run before scenarios()
    // is read, and the reset at the end keeps the battles out of the tests that follow.
    test::runTask(ScenarioLibrary::loadJsonBattles());
    std::size_t named = 0;
    for (const ScenarioDefinition& scenario : *ScenarioLibrary::scenarios()) {
        if (scenario.story && scenario.story->aiDeckId) {
            ++named;
            EXPECT_TRUE(decks.find(*scenario.story->aiDeckId)) << scenario.id << ": " << *scenario.story->aiDeckId;
        }
    }
    // Without this count the loop would pass even if no scenario named a deck at all.
    EXPECT_GE(named, 3u);
    ScenarioLibrary::resetForTesting();
}

TEST_F(ShippedStoryCataloguesTest, EveryRecipeCostsHeldMaterialsAndMakesSomethingThatExists) {
    const auto recipes = test::runTask(loadRecipeCatalog());
    EXPECT_EQ(recipes.size(), 8u);
    EXPECT_FALSE(recipes.find("?")) << "a recipe file without its id";
    std::map<std::string, int> kinds;
    int cheap = 0;
    for (const auto& [id, recipe] : recipes) {
        SCOPED_TRACE(id);
        EXPECT_NE(recipe.name, "?");
        EXPECT_FALSE(recipe.description.empty());
        EXPECT_FALSE(recipe.cost.empty());
        int64_t total = 0;
        for (const auto& [material, amount] : recipe.cost) {
            EXPECT_TRUE(kCatalogueMaterials.count(material)) << material;
            EXPECT_GE(amount, 1) << material;
            total += amount;
        }
        // The bounds apply to the sum over all materials: 3 arcane dust and 3 void essence give 6,
        // the most a recipe may cost.
        EXPECT_GE(total, 2);
        EXPECT_LE(total, 6);
        EXPECT_GE(recipe.output.amount, 1);
        ++kinds[recipe.output.kind];
        if (recipe.output.kind == "card") {
            EXPECT_TRUE(cardIds().count(recipe.output.id)) << recipe.output.id;
        } else if (recipe.output.kind == "material") {
            EXPECT_TRUE(kCatalogueMaterials.count(recipe.output.id)) << recipe.output.id;
            EXPECT_FALSE(recipe.cost.contains(recipe.output.id)) << "a material made from itself";
        } else {
            EXPECT_EQ(recipe.output.kind, "item");
        }
        // Three common cards of one karma disenchant into 3 arcane dust and 3 of that karma's
        // essence: what a new player can pay for at once.
        for (const char* essence : {"radiant_essence", "void_essence", "gray_essence"}) {
            // Starts true and is cleared by the first material that is neither dust nor this
            // essence, or that costs more than 3. A cost of 2 arcane dust and 1 void essence fails
            // for radiant essence, then passes for void essence.
            bool payable = true;
            for (const auto& [material, amount] : recipe.cost) {
                payable = payable && (material == "arcane_dust" || material == essence) && amount <= 3;
            }
            // Leaving the loop at the first match counts a recipe once; one that costs only dust
            // would otherwise count for all three essences.
            if (payable) {
                ++cheap;
                break;
            }
        }
    }
    // The comparison is exact, so a new recipe changes a count here as well as the total of 8
    // above.
    EXPECT_EQ(kinds, (std::map<std::string, int>{{"card", 3}, {"item", 3}, {"material", 2}}));
    EXPECT_GE(cheap, 2);
}

// Winning the Fool's wager pays what its scenario promises, and the trust it adds stops at its
// bound.
TEST_F(ShippedStoryCataloguesTest, WinningTheFoolsWagerSetsItsFlagAndRaisesTrustWithinItsBound) {
    // The bounds come from the variable catalogue and the rewards from the scenario, so both are
    // loaded before a controller pays anything out.
    StoryVariablesCatalog::resetForTesting();
    test::runTask(StoryVariablesCatalog::instance().ensureLoaded());
    test::runTask(ScenarioLibrary::loadJsonBattles());
    const auto scenario = ScenarioLibrary::getById("battle_story_fools_gambit");
    ASSERT_TRUE(scenario && scenario->story);
    for (const auto& [before, after] : std::vector<std::pair<int64_t, int64_t>>{{0, 2}, {9, 10}}) {
        StoryController controller;
        // The two rows show the raise and the bound: from 0 the win adds 2, while from 9 the same
        // 2 would give 11 and stops at 10.
        controller.storyState = StoryState::initial().withVariable("trust_zephyr", before);
        controller.applyBattleRewards(scenario->story->onWinVars, scenario->story->onWinFlags);
        EXPECT_TRUE(controller.storyState.flags.contains("fools_gambit_won"));
        EXPECT_FALSE(controller.storyState.flags.contains("fools_gambit_lost"));
        // Read as a double, so the check does not depend on which number type the state stores.
        EXPECT_EQ(toDouble(controller.storyState.getVar("trust_zephyr")), static_cast<double>(after)) << before;
        controller.dispose();
    }
    ScenarioLibrary::resetForTesting();
    StoryVariablesCatalog::resetForTesting();
}

} // namespace
} // namespace zd
