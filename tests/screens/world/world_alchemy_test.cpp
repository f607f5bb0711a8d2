// The world map's alchemy: what cards break down into, which recipes can be paid for, and the
// hub's disenchanting, crafting and learning over a recording host.

#include "screens/world/world_alchemy.h"

#include "screens/world/world_map_hub_fixture.h"
#include "support/test_cards.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zd {
namespace {

using test::runTask;
using test::WorldHubTest;

using Counts = std::vector<std::pair<std::string, int64_t>>;

// The type matters only for relics, which the hub refuses to disenchant. The default stands for a
// card that can be broken down.
CardModelPtr alchemyCard(const std::string& id, const std::string& name, const std::string& rarity,
                         const std::string& karma, const std::string& type = "spell") {
    auto card = test::namedCard(id, type);
    card->name = name;
    card->rarity = rarity;
    card->karma = karma;
    return card;
}

// The costs keep the order given here, which decides the material named when several are short. An
// amount of 1 is the default.
AlchemyRecipe recipeOf(std::string id, std::string name, Counts cost, std::string kind, std::string outputId,
                       int64_t amount = 1) {
    AlchemyRecipe recipe;
    recipe.id = std::move(id);
    recipe.name = std::move(name);
    for (const auto& [material, need] : cost) {
        recipe.cost.set(material, need);
    }
    recipe.output.kind = std::move(kind);
    recipe.output.id = std::move(outputId);
    recipe.output.amount = amount;
    return recipe;
}

// A recipe id makes the item one that teaches that recipe; without it the item teaches nothing.
ItemDef alchemyItem(std::string id, std::string name, std::string icon,
                    std::optional<std::string> recipe = std::nullopt) {
    ItemDef item;
    item.id = std::move(id);
    item.name = std::move(name);
    item.icon = std::move(icon);
    item.grantsRecipe = std::move(recipe);
    return item;
}

InsertionOrderedMap<int64_t> countsOf(const Counts& counts) {
    InsertionOrderedMap<int64_t> map;
    for (const auto& [id, count] : counts) {
        map.set(id, count);
    }
    return map;
}

// The order of the table is checked along with its contents, because the materials bar shows its
// chips in that order. An id outside the table is no error: its name is the id itself and its icon
// the sparkles.
TEST(WorldAlchemyTest, TheMaterialsTableAndUnknownIds) {
    std::vector<std::string> ids;
    for (const MaterialDef& material : alchemyMaterials()) {
        ids.push_back(material.id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"arcane_dust", "radiant_essence", "void_essence", "gray_essence",
                                             "prismatic_shard"}));
    EXPECT_EQ(alchemyMaterialName("void_essence"), "Void Essence");
    EXPECT_EQ(alchemyMaterialIcon("void_essence"), "🌑");
    EXPECT_EQ(alchemyMaterialIcon("radiant_essence"), "☀️");
    EXPECT_EQ(alchemyMaterialIcon("gray_essence"), "⚖️");
    EXPECT_EQ(alchemyMaterialName("moon_sap"), "moon_sap");
    EXPECT_EQ(alchemyMaterialIcon("moon_sap"), "✨");
}

// Dust depends on rarity: 1 for common, uncommon and unknown rarities, 2 for rare, 3 for epic, 5
// for legendary. Rare and above add one prismatic shard. White karma adds a radiant essence, black
// a void essence, and other values a gray one. A rare black card thus gives 2 dust, 1 void essence
// and 1 shard.
TEST(WorldAlchemyTest, YieldsByRarityAndKarmaWithTheirSummary) {
    struct Case {
        std::string rarity;
        std::string karma;
        Counts yield;
        std::string summary;
    };
    const std::vector<Case> cases = {
        {"common", "white", {{"arcane_dust", 1}, {"radiant_essence", 1}}, "+1 Arcane Dust, +1 Radiant Essence"},
        {"uncommon", "white", {{"arcane_dust", 1}, {"radiant_essence", 1}}, "+1 Arcane Dust, +1 Radiant Essence"},
        {"rare",
         "black",
         {{"arcane_dust", 2}, {"void_essence", 1}, {"prismatic_shard", 1}},
         "+2 Arcane Dust, +1 Void Essence, +1 Prismatic Shard"},
        {"epic", "gray", {{"arcane_dust", 3}, {"gray_essence", 1}, {"prismatic_shard", 1}}, ""},
        {"legendary", "", {{"arcane_dust", 5}, {"gray_essence", 1}, {"prismatic_shard", 1}}, ""},
        {"token", "White", {{"arcane_dust", 1}, {"gray_essence", 1}}, "+1 Arcane Dust, +1 Gray Essence"},
    };
    for (const Case& c : cases) {
        const InsertionOrderedMap<int64_t> yield = disenchantYield(*alchemyCard("x", "X", c.rarity, c.karma));
        // The entries are compared as a list, so their order counts too: dust, then essence, then
        // shard. The summary lists them in the same order.
        EXPECT_EQ(yield.entries(), c.yield) << c.rarity << " " << c.karma;
        // An empty summary in the table means that it is not checked for that case, not that it
        // should be empty.
        if (!c.summary.empty()) {
            EXPECT_EQ(yieldSummary(yield), c.summary) << c.rarity;
        }
    }
    EXPECT_EQ(yieldSummary(countsOf({{"moon_sap", 4}})), "+4 moon_sap");
    EXPECT_EQ(yieldSummary({}), "");
}

// Two conditions must hold: each cost is at most the count held, and the product kind is material,
// card or item. A cost equal to the count held is enough.
TEST(WorldAlchemyTest, ARecipeIsAffordableWhenEveryCostIsCovered) {
    const InsertionOrderedMap<int64_t> held = countsOf({{"arcane_dust", 3}, {"void_essence", 1}});
    struct Case {
        Counts cost;
        std::string kind;
        bool affordable;
    };
    const std::vector<Case> cases = {
        {{}, "material", true},
        {{{"arcane_dust", 3}}, "card", true},
        {{{"arcane_dust", 3}, {"void_essence", 1}}, "item", true},
        {{{"arcane_dust", 4}}, "material", false},
        {{{"prismatic_shard", 1}}, "material", false},
        {{{"prismatic_shard", 0}}, "material", true},
        // A product the crafting cannot hand out is never worth its cost.
        {{}, "spell", false},
        {{{"arcane_dust", 1}}, "gold", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(affordable(recipeOf("r", "R", c.cost, c.kind, "p"), held), c.affordable)
            << c.kind << " " << c.cost.size();
    }
}

// The pool holds one card for each path: a rare black spell with a yield of three materials, a
// relic that is refused, and a common spell that gives two. The tests reach into the hub's own
// fields to set up and read the state.
class WorldAlchemyHubTest : public WorldHubTest {
protected:
    WorldAlchemyHubTest() {
        hub->_cardPool = {alchemyCard("rune", "Rune of Dusk", "rare", "black"),
                          alchemyCard("relic", "Old Crown", "legendary", "white", "relic"),
                          alchemyCard("spark", "Spark", "common", "white")};
        hub->_itemCatalog["elixir"] = alchemyItem("elixir", "Elixir", "🧪");
    }
    // Keeps only the texts and drops the time each message is shown for, so expectations need not
    // repeat it.
    std::vector<std::string> messages() const {
        std::vector<std::string> texts;
        for (const auto& [text, ms] : host.messages) {
            texts.push_back(text);
        }
        return texts;
    }
};

// Starts with two copies and 1 dust, and answers no, yes and yes. Each yes takes one copy and adds
// 2 dust, so the dust goes from 1 to 3 to 5.
TEST_F(WorldAlchemyHubTest, DisenchantingAsksThenBreaksOneCopyDown) {
    hub->_collection.setCount("rune", 2);
    hub->_materials.set("arcane_dust", 1);

    // Cancel changes nothing.
    host.confirmAnswer = false;
    runTask(hub->_disenchant(hub->_cardDef("rune")));
    // The size is asserted before the entry is read, since indexing an empty list would be
    // undefined behaviour.
    ASSERT_EQ(host.confirms.size(), 1u);
    EXPECT_EQ(host.confirms[0].title, "Disenchant Rune of Dusk?");
    EXPECT_EQ(host.confirms[0].text,
              "This destroys one copy and yields:\n+2 Arcane Dust, +1 Void Essence, +1 Prismatic Shard");
    EXPECT_EQ(host.confirms[0].cancelLabel, "Cancel");
    EXPECT_EQ(host.confirms[0].confirmLabel, "Disenchant");
    EXPECT_EQ(hub->_collection.countOf("rune"), 2);
    EXPECT_EQ(hub->_materials.entries(), (Counts{{"arcane_dust", 1}}));
    // The sound belongs to the finished act and not to the question, so a refusal stays silent.
    EXPECT_TRUE(spots.empty());

    host.confirmAnswer = true;
    runTask(hub->_disenchant(hub->_cardDef("rune")));
    EXPECT_EQ(hub->_collection.countOf("rune"), 1);
    EXPECT_EQ(hub->_materials.entries(), (Counts{{"arcane_dust", 3}, {"void_essence", 1}, {"prismatic_shard", 1}}));
    EXPECT_EQ(spots, std::vector<std::string>{"card_discard"});
    EXPECT_EQ(messages(), std::vector<std::string>{
                              "Disenchanted Rune of Dusk → +2 Arcane Dust, +1 Void Essence, +1 Prismatic Shard"});

    // The last copy goes from the collection.
    runTask(hub->_disenchant(hub->_cardDef("rune")));
    const auto ids = hub->_collection.ids();
    // Looks for the id itself instead of a count of 0, because an entry left behind with no copies
    // would still be listed among the cards.
    EXPECT_EQ(std::find(ids.begin(), ids.end(), "rune"), ids.end());
    // The lookup yields a null pointer for an absent material. The fallback to 0 turns that into a
    // failed check instead of a crash.
    EXPECT_EQ(hub->_materials.find("arcane_dust") ? *hub->_materials.find("arcane_dust") : 0, 5);
}

// While the question is open the coroutine is suspended and the rest of the hub can change. What
// was checked before the question therefore has to be checked again after the answer, including
// whether the hub still exists.
TEST_F(WorldAlchemyHubTest, TheMapRunsOnWhileTheDialogIsOpen) {
    hub->_collection.setCount("spark", 1);
    // No preset answer leaves the dialog open until answerConfirm is called, which gives the test
    // room to change things in between.
    host.confirmAnswer = std::nullopt;
    // The copy goes while the dialog is open: the yes that follows takes nothing.
    QCoro::Task<void> asking = hub->_disenchant(hub->_cardDef("spark"));
    hub->_collection.setCount("spark", 0);
    host.answerConfirm(true);
    runTask(std::move(asking));
    EXPECT_TRUE(hub->_materials.empty());
    EXPECT_TRUE(spots.empty());

    // The map closes while the dialog is open.
    hub->_collection.setCount("spark", 1);
    QCoro::Task<void> closing = hub->_disenchant(hub->_cardDef("spark"));
    // The hub is destroyed while its coroutine still waits. The answer then resumes it, and from
    // there it may not touch the hub's members. The host belongs to the fixture, outlives the hub
    // and can show that no message came.
    hub.reset();
    host.answerConfirm(true);
    runTask(std::move(closing));
    EXPECT_TRUE(host.messages.empty());
}

// Both refusals come before the question, so no dialog opens. A relic explains itself with a
// message even though a copy is held, while a card with no copies simply ends.
TEST_F(WorldAlchemyHubTest, RelicsAndCardsNotOwnedAreNotDisenchanted) {
    hub->_collection.setCount("relic", 1);
    runTask(hub->_disenchant(hub->_cardDef("relic")));
    EXPECT_EQ(messages(), std::vector<std::string>{"Relics cannot be disenchanted."});
    runTask(hub->_disenchant(hub->_cardDef("spark")));
    EXPECT_TRUE(host.confirms.empty());
    EXPECT_EQ(hub->_collection.countOf("relic"), 1);
    EXPECT_TRUE(hub->_materials.empty());
    EXPECT_EQ(messages().size(), 1u) << "a card not owned ends silently";
}

TEST_F(WorldAlchemyHubTest, MaterialCountsSaturate) {
    hub->_collection.setCount("spark", 1);
    // A common card adds 1 dust to a count already at the largest value. Plain signed addition
    // would overflow, which is undefined behaviour, so the sum has to stop at the limit.
    hub->_materials.set("arcane_dust", std::numeric_limits<int64_t>::max());
    runTask(hub->_disenchant(hub->_cardDef("spark")));
    EXPECT_EQ(*hub->_materials.find("arcane_dust"), std::numeric_limits<int64_t>::max());

    // Replaces the 1 essence gained from the card above. Crafting adds 5 to a count that has room
    // for only 1, so the second way of gaining materials is held to the same limit.
    hub->_materials.set("radiant_essence", std::numeric_limits<int64_t>::max() - 1);
    hub->_craft(recipeOf("r", "Brightening", {}, "material", "radiant_essence", 5));
    EXPECT_EQ(*hub->_materials.find("radiant_essence"), std::numeric_limits<int64_t>::max());
}

// Each case starts from 2 dust, 1 void essence and 1 shard. A material product is reported by a
// message, a card or item by a gain notice, and a refused craft by a message without a sound or a
// change to the materials.
TEST_F(WorldAlchemyHubTest, CraftingSpendsTheCostAndHandsOutTheProduct) {
    struct Case {
        AlchemyRecipe recipe;
        Counts materialsAfter;
        std::vector<std::string> messages;
        // The gain notice's name, or empty when none shows.
        std::string gain;
        std::vector<std::string> spots;
    };
    const std::vector<Case> cases = {
        {recipeOf("dust", "Dust Press", {{"void_essence", 1}}, "material", "arcane_dust", 2),
         {{"arcane_dust", 4}, {"prismatic_shard", 1}},
         {"Crafted 2× Arcane Dust"},
         "",
         {"spell_buff"}},
        {recipeOf("rune", "Rune Forge", {{"arcane_dust", 2}, {"prismatic_shard", 1}}, "card", "rune"),
         {{"void_essence", 1}},
         {},
         "Rune of Dusk",
         {"card_draw", "spell_buff"}},
        {recipeOf("elixir", "Brew", {{"arcane_dust", 1}}, "item", "elixir", 3),
         {{"arcane_dust", 1}, {"void_essence", 1}, {"prismatic_shard", 1}},
         {},
         "Elixir",
         {"item_equip", "spell_buff"}},
        // The first cost that is short is named and nothing is spent.
        {recipeOf("big", "Great Work", {{"void_essence", 1}, {"prismatic_shard", 2}, {"gray_essence", 9}}, "material",
                  "arcane_dust"),
         {{"arcane_dust", 2}, {"void_essence", 1}, {"prismatic_shard", 1}},
         {"Not enough Prismatic Shard."},
         "",
         {}},
        {recipeOf("odd", "Odd Mix", {{"moon_sap", 1}}, "material", "arcane_dust"),
         {{"arcane_dust", 2}, {"void_essence", 1}, {"prismatic_shard", 1}},
         {"Not enough moon_sap."},
         "",
         {}},
        // A product of another kind takes nothing.
        {recipeOf("void", "Hollow Rite", {{"arcane_dust", 1}}, "spell", "x"),
         {{"arcane_dust", 2}, {"void_essence", 1}, {"prismatic_shard", 1}},
         {"Nothing can be crafted from Hollow Rite."},
         "",
         {}},
    };
    for (const Case& c : cases) {
        // A new hub drops the gains and materials of the case before, along with the pool and
        // catalogue entries, which are therefore filled in again. The sounds and messages live in
        // the fixture and have to be cleared by hand.
        makeHub();
        spots.clear();
        host.messages.clear();
        hub->_cardPool = {alchemyCard("rune", "Rune of Dusk", "rare", "black")};
        hub->_itemCatalog["elixir"] = alchemyItem("elixir", "Elixir", "🧪");
        hub->_materials = countsOf({{"arcane_dust", 2}, {"void_essence", 1}, {"prismatic_shard", 1}});
        hub->_craft(c.recipe);
        EXPECT_EQ(hub->_materials.entries(), c.materialsAfter) << c.recipe.id;
        EXPECT_EQ(messages(), c.messages) << c.recipe.id;
        EXPECT_EQ(spots, c.spots) << c.recipe.id;
        if (c.gain.empty()) {
            EXPECT_TRUE(hub->_acquisitions.empty()) << c.recipe.id;
        } else {
            ASSERT_EQ(hub->_acquisitions.size(), 1u) << c.recipe.id;
            EXPECT_EQ(hub->_acquisitions[0].name, c.gain);
            EXPECT_EQ(hub->_acquisitions[0].amount, c.recipe.output.amount);
        }
    }
    // The products landed where they belong.
    makeHub();
    hub->_materials = countsOf({{"arcane_dust", 5}});
    hub->_craft(recipeOf("rune", "Rune Forge", {{"arcane_dust", 2}}, "card", "rune", 2));
    hub->_craft(recipeOf("elixir", "Brew", {{"arcane_dust", 3}}, "item", "elixir", 3));
    EXPECT_EQ(hub->_collection.countOf("rune"), 2);
    EXPECT_EQ(hub->_world.inventory.entries(), (Counts{{"elixir", 3}}));
    EXPECT_TRUE(hub->_materials.empty()) << "costs spent to 0 leave the list";
    ASSERT_EQ(hub->_acquisitions.size(), 2u);
    EXPECT_EQ(hub->_acquisitions[0].name, "rune") << "a card the pool lacks shows its id";
    // An item that the catalogue does not know gets the question mark as its icon, just as its
    // recipe would show it.
    EXPECT_EQ(hub->_acquisitions[1].icon, std::optional<std::string>("❔"));
}

TEST_F(WorldAlchemyHubTest, KnownRecipesInLearningOrderWithTheirProducts) {
    hub->_recipeCatalog.set("a", recipeOf("a", "A", {}, "item", "elixir"));
    hub->_recipeCatalog.set("b", recipeOf("b", "B", {}, "card", "rune"));
    hub->_recipeCatalog.set("c", recipeOf("c", "C", {}, "material", "prismatic_shard"));
    hub->_recipeCatalog.set("d", recipeOf("d", "D", {}, "item", "lost_item"));
    hub->_recipeCatalog.set("e", recipeOf("e", "E", {}, "material", "moon_sap"));
    hub->_recipeCatalog.set("f", recipeOf("f", "F", {}, "spell", "zap"));
    hub->_recipeCatalog.set("g", recipeOf("g", "G", {}, "card", "nobody"));
    // The order differs from the catalogue's so that the result can only come from the order of
    // learning. "gone" has no catalogue entry and is left out, so eight learnt ids give seven
    // views.
    for (const char* id : {"f", "c", "gone", "a", "b", "d", "e", "g"}) {
        hub->_recipes.insert(id);
    }
    struct Shown {
        std::string id;
        std::string name;
        std::optional<std::string> icon;
    };
    // The fallback icon depends on the kind. An unknown material shows the sparkles, an unknown
    // item or kind the question mark, and a card has no icon whether the pool knows it or not. The
    // name falls back to the product's id in each case.
    const std::vector<Shown> expected = {{"f", "zap", "❔"},
                                         {"c", "Prismatic Shard", "💎"},
                                         {"a", "Elixir", "🧪"},
                                         {"b", "Rune of Dusk", std::nullopt},
                                         {"d", "lost_item", "❔"},
                                         {"e", "moon_sap", "✨"},
                                         {"g", "nobody", std::nullopt}};
    const std::vector<RecipeView> views = hub->_knownRecipes();
    // Asserted, because the loop indexes both lists by the same position.
    ASSERT_EQ(views.size(), expected.size());
    for (size_t i = 0; i < views.size(); ++i) {
        EXPECT_EQ(views[i].recipe.id, expected[i].id) << i;
        EXPECT_EQ(views[i].outputName, expected[i].name) << i;
        EXPECT_EQ(views[i].outputIcon, expected[i].icon) << i;
    }
}

// Two different items teach the same recipe. The recipe id decides whether it is already known, so
// the second item adds nothing and its own name appears in the message.
TEST_F(WorldAlchemyHubTest, ARecipeIsLearntOnce) {
    hub->_learnRecipe(alchemyItem("scroll_a", "Fire Scroll", "📜", "fire"));
    hub->_learnRecipe(alchemyItem("scroll_b", "Burnt Page", "📃", "fire"));
    EXPECT_EQ(hub->_recipes.entries(), std::vector<std::string>{"fire"});
    EXPECT_EQ(messages(), std::vector<std::string>{"Recipe already known: Burnt Page"});
    ASSERT_EQ(hub->_acquisitions.size(), 1u);
    EXPECT_EQ(hub->_acquisitions[0].name, "Fire Scroll");
    EXPECT_EQ(hub->_acquisitions[0].label, std::optional<std::string>("RECIPE LEARNED"));
    EXPECT_EQ(hub->_acquisitions[0].icon, std::optional<std::string>("📜"));
    EXPECT_FALSE(hub->_acquisitions[0].showQty);
    // Learning a recipe does not put the item that taught it into the inventory.
    EXPECT_TRUE(hub->_world.inventory.empty());
    EXPECT_GE(changes, 2) << "a rebuild either way";
}

} // namespace
} // namespace zd
