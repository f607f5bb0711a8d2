// The alchemy panel on its own: the materials bar, the two tabs and what is kept across the
// host's rebuilds, the disenchant grid's clicks, the craft cards' buttons and chips, and pictures.

#include "screens/world/world_alchemy_overlay.h"

#include "screens/deck_builder/widgets/card_browser/card_browser_test_support.h"
#include "screens/deck_builder/widgets/card_browser/card_tile.h"
#include "widgets/widget_test_support.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QStyleHints>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zd {
namespace {

// Insertion order is part of the result: the tests pass materials in an order of their own to see
// whether the overlay follows it or the table's.
InsertionOrderedMap<int64_t> alchemyCounts(std::initializer_list<std::pair<std::string, int64_t>> entries) {
    InsertionOrderedMap<int64_t> counts;
    for (const auto& [id, count] : entries) {
        counts.set(id, count);
    }
    return counts;
}

// An empty description and an output icon of nullopt are both meaningful inputs: the first gives a
// recipe card without a description label, the second stands for a card product, which the overlay
// marks with a playing card symbol.
RecipeView alchemyRecipe(const std::string& id, const std::string& name,
                         std::initializer_list<std::pair<std::string, int64_t>> cost, RecipeOutput output,
                         std::string outputName, std::optional<std::string> outputIcon, std::string description = {}) {
    AlchemyRecipe recipe;
    recipe.id = id;
    recipe.name = name;
    recipe.description = std::move(description);
    recipe.cost = alchemyCounts(cost);
    recipe.output = std::move(output);
    return RecipeView{recipe, std::move(outputName), std::move(outputIcon)};
}

RecipeView tonicRecipe() {
    return alchemyRecipe("tonic", "Tonic", {{"arcane_dust", 2}, {"radiant_essence", 1}}, {"item", "tonic", 1},
                         "Healing Tonic", std::string("\U0001F9EA"), "Restores a little health.");
}

RecipeView shardRecipe() {
    return alchemyRecipe("shard", "Condensed Shard", {{"arcane_dust", 5}, {"moon_salt", 1}},
                         {"material", "prismatic_shard", 2}, "Prismatic Shard", std::string("\U0001F48E"));
}

// The overlay is a child of the host, so the host deletes it unless a test did so earlier. The
// destructor's body runs before the members go, so events still queued are handled while the host,
// the overlay and the call list exist.
class WorldAlchemyOverlayTest : public ::testing::Test {
protected:
    WorldAlchemyOverlayTest() { host.resize(1000, 760); }
    ~WorldAlchemyOverlayTest() override { test::settleEvents(); }

    // The four callbacks only write to the call list, so a click changes no cards or materials and
    // a close leaves the overlay in place. The tag goes in front of each entry and tells callbacks
    // handed over in a rebuild from those given at the start.
    WorldAlchemyOverlay::Inputs inputs(std::vector<CollectedCard> cards, InsertionOrderedMap<int64_t> materials,
                                       std::vector<RecipeView> recipes, const std::string& tag = {}) {
        WorldAlchemyOverlay::Inputs in;
        in.cards = std::move(cards);
        in.materials = std::move(materials);
        in.recipes = std::move(recipes);
        in.onDisenchant = [this, tag](const CardModelPtr& card) { calls.push_back(tag + "disenchant " + card->id); };
        in.onInspect = [this, tag](const CardModelPtr& card) { calls.push_back(tag + "inspect " + card->id); };
        in.onCraft = [this, tag](const AlchemyRecipe& recipe) { calls.push_back(tag + "craft " + recipe.id); };
        in.onClose = [this, tag] { calls.push_back(tag + "close"); };
        return in;
    }
    // Each call makes a further overlay on the same host and points the member at it. A test that
    // opens several in turn deletes the old one first, or they would lie on top of each other.
    // Settling the events lets the layout finish before sizes are read or clicks are sent.
    WorldAlchemyOverlay* open(WorldAlchemyOverlay::Inputs in) {
        overlay = new WorldAlchemyOverlay(std::move(in), &host);
        overlay->show();
        host.show();
        test::settleEvents();
        return overlay;
    }
    static std::vector<std::string> chipTexts(const std::vector<WorldAlchemyChip*>& chips) {
        std::vector<std::string> texts;
        for (const WorldAlchemyChip* chip : chips) {
            texts.push_back(chip->fullText().toStdString());
        }
        return texts;
    }

    test::BrowserPage host;
    WorldAlchemyOverlay* overlay = nullptr;
    std::vector<std::string> calls;
};

TEST_F(WorldAlchemyOverlayTest, TheMaterialsBarListsHeldMaterialsInTableOrder) {
    struct Case {
        const char* name;
        InsertionOrderedMap<int64_t> materials;
        std::vector<std::string> chips;
    };
    // In the last case neither entry gives a chip: one has a count of 0, the other is held four
    // times but has an id the table lacks. The bar must then look the same as with nothing held.
    const std::vector<Case> cases{
        {"nothing held", {}, {}},
        {"the table's order, not the map's",
         alchemyCounts({{"prismatic_shard", 1}, {"arcane_dust", 12}, {"void_essence", 3}}),
         {"\U0001F48E Prismatic Shard \u00D71", "\u2728 Arcane Dust \u00D712", "\U0001F311 Void Essence \u00D73"}},
        {"counts of 0 and unknown ids left out", alchemyCounts({{"gray_essence", 0}, {"moon_salt", 4}}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(inputs({}, c.materials, {}));
        // The bar shows in table order whatever order the map holds.
        std::vector<std::string> expected = c.chips;
        // The case lists its chips in the map's order: shard, dust, void essence. Taking entries
        // 1, 2 and 0 turns that into the table's order: dust, void essence, shard.
        if (expected.size() == 3) {
            expected = {expected[1], expected[2], expected[0]};
        }
        EXPECT_EQ(chipTexts(overlay->materialChips()), expected);
        // isVisibleTo asks whether the label would show along with the overlay, so the answer does
        // not depend on the host's window being visible.
        EXPECT_EQ(overlay->noMaterialsLabel()->isVisibleTo(overlay), expected.empty());
        EXPECT_EQ(overlay->noMaterialsLabel()->text().toStdString(),
                  "No materials yet \u2014 disenchant a card to gather some.");
        // The member dangles from here until the next open() sets it again.
        delete overlay;
    }
}

// The tab is state of the overlay and not of its inputs: setInputs must leave it alone, while
// reopen() sets it back to 0. The count in the second tab's text does come from the inputs and
// falls from 2 to 1 with the recipes.
TEST_F(WorldAlchemyOverlayTest, TheTabStaysOverARebuildAndStartsOnDisenchantWhenReopened) {
    const auto pool = test::deckFixtureCards();
    open(inputs({{pool[0], 1}}, {}, {tonicRecipe(), shardRecipe()}));
    EXPECT_EQ(overlay->tab(), 0);
    EXPECT_EQ(overlay->tabButton(0)->text(), QStringLiteral("Disenchant"));
    EXPECT_EQ(overlay->tabButton(1)->text(), QStringLiteral("Craft (2)"));
    // The tabs share the width equally although their texts differ in length.
    EXPECT_EQ(overlay->tabButton(0)->width(), overlay->tabButton(1)->width());
    EXPECT_TRUE(overlay->tiles()[0]->isVisible());

    QTest::mouseClick(overlay->tabButton(1), Qt::LeftButton);
    EXPECT_EQ(overlay->tab(), 1);
    // Tiles are still there on the Craft tab, only hidden, so the list can be indexed without a
    // rebuild.
    EXPECT_FALSE(overlay->tiles()[0]->isVisible());
    EXPECT_TRUE(overlay->recipeCards()[0].craft->isVisible());
    EXPECT_TRUE(overlay->tabButton(1)->styleSheet().contains("bold"));
    EXPECT_FALSE(overlay->tabButton(0)->styleSheet().contains("bold"));

    // A rebuild with one recipe less keeps the Craft tab.
    overlay->setInputs(inputs({{pool[0], 1}}, {}, {tonicRecipe()}));
    EXPECT_EQ(overlay->tab(), 1);
    EXPECT_EQ(overlay->tabButton(1)->text(), QStringLiteral("Craft (1)"));
    // The cards are fetched again after the rebuild instead of using pointers from before it, and
    // the size is asserted so that the index below is valid.
    ASSERT_EQ(overlay->recipeCards().size(), 1u);
    EXPECT_TRUE(overlay->recipeCards()[0].craft->isVisible());

    overlay->reopen();
    EXPECT_EQ(overlay->tab(), 0);
    EXPECT_TRUE(overlay->tiles()[0]->isVisible());
}

// One overlay goes through the whole sequence, so the order of the steps matters: each setInputs
// builds on the state before it, and the call list is cleared between the parts to keep the
// expected lists short.
TEST_F(WorldAlchemyOverlayTest, AClickDisenchantsARightClickOrLongPressInspectsAndTheBackdropCloses) {
    const auto pool = test::deckFixtureCards();
    ASSERT_GE(pool.size(), 3u);
    open(inputs({{pool[0], 1}, {pool[1], 2}, {pool[2], 1}}, {}, {}));
    ASSERT_EQ(overlay->tiles().size(), 3u);
    EXPECT_EQ(overlay->disenchantHint()->text(), "Tap a card to disenchant one copy. Long-press to inspect.");
    EXPECT_FALSE(overlay->noCardsLabel()->isVisibleTo(overlay));
    // A badge exists only for a card held more than once: one copy gives a null pointer, two give
    // a label with the count.
    EXPECT_EQ(overlay->badge(0), nullptr);
    ASSERT_NE(overlay->badge(1), nullptr);
    EXPECT_EQ(overlay->badge(1)->text(), QStringLiteral("\u00D72"));
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(overlay->banner(i)->text(), QStringLiteral("\u267B Disenchant"));
        EXPECT_EQ(overlay->tiles()[i]->badgeText(), QString()) << "no deck badge on the tiles";
        EXPECT_LE(overlay->tiles()[i]->width(), WorldAlchemyOverlay::kTileMaxWidth);
        EXPECT_NEAR(overlay->tiles()[i]->width() / static_cast<double>(overlay->tiles()[i]->height()),
                    WorldAlchemyOverlay::kTileAspect, 0.02);
    }

    CardTile* tile = overlay->tiles()[1];
    // The middle tile gets both clicks, so the recorded id also proves that the callback receives
    // the clicked tile's card and not the first or last one.
    QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    QTest::mouseClick(tile, Qt::RightButton, {}, tile->rect().center());
    // A long press: held past the press-and-hold interval without moving.
    const int interval = QGuiApplication::styleHints()->mousePressAndHoldInterval();
    // With an interval of 0 the hold is due as soon as events are handled, so the test need not
    // wait. The setting applies to the whole application, which is why the old value is kept and
    // put back.
    QGuiApplication::styleHints()->setMousePressAndHoldInterval(0);
    QTest::mousePress(overlay->tiles()[2], Qt::LeftButton, {}, overlay->tiles()[2]->rect().center());
    // The events must be handled between press and release. Without this the release would come
    // before the hold could fire, and the gesture would count as a click.
    test::settleEvents();
    QTest::mouseRelease(overlay->tiles()[2], Qt::LeftButton, {}, overlay->tiles()[2]->rect().center());
    QGuiApplication::styleHints()->setMousePressAndHoldInterval(interval);
    // Three gestures give exactly three entries. A fourth one, "disenchant" for the last tile,
    // would mean that the release after a long press also counted as a click.
    EXPECT_EQ(calls, (std::vector<std::string>{"disenchant " + pool[1]->id, "inspect " + pool[1]->id,
                                               "inspect " + pool[2]->id}));

    // The last copy gone: the next rebuild drops its tile; the card held twice loses its badge.
    calls.clear();
    overlay->setInputs(inputs({{pool[0], 1}, {pool[1], 1}}, {}, {}, "again "));
    test::settleEvents();
    ASSERT_EQ(overlay->tiles().size(), 2u);
    EXPECT_EQ(overlay->badge(1), nullptr);
    // The tag "again " shows that the rebuilt tile calls the callbacks from the latest inputs and
    // not those it was first made with.
    QTest::mouseClick(overlay->tiles()[0], Qt::LeftButton, {}, overlay->tiles()[0]->rect().center());
    EXPECT_EQ(calls, std::vector<std::string>{"again disenchant " + pool[0]->id});

    // A press on the panel keeps it open; one on the backdrop and the close button close it.
    calls.clear();
    const QRect panel = overlay->panelRect();
    // The point lies 6 pixels inside the panel's lower left corner. A click sent straight to the
    // overlay would skip the widget that covers this point, so the child there is looked up and
    // the point is translated into its coordinates.
    QWidget* onPanel = overlay->childAt(panel.left() + 6, panel.bottom() - 6);
    ASSERT_NE(onPanel, nullptr);
    QTest::mouseClick(onPanel, Qt::LeftButton, {},
                      onPanel->mapFrom(overlay, QPoint(panel.left() + 6, panel.bottom() - 6)));
    EXPECT_TRUE(calls.empty());
    // The point (8, 8) lies outside the centred panel, on the backdrop. Since onClose merely
    // records, the overlay is still there for the click on the close button, and two entries are
    // expected.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(8, 8));
    QTest::mouseClick(overlay->closeButton(), Qt::LeftButton);
    EXPECT_EQ(calls, (std::vector<std::string>{"again close", "again close"}));

    // No cards at all.
    overlay->setInputs(inputs({}, {}, {}));
    test::settleEvents();
    EXPECT_TRUE(overlay->tiles().empty());
    EXPECT_TRUE(overlay->noCardsLabel()->isVisibleTo(overlay));
    EXPECT_EQ(overlay->noCardsLabel()->text(), "No cards to disenchant.");
    // The hint and the text for an empty collection exclude each other.
    EXPECT_FALSE(overlay->disenchantHint()->isVisibleTo(overlay));
}

// Two free recipes show what else decides besides the cost. "gift" makes a card and can be crafted
// with nothing held, while "odd" has a product kind that cannot be made and stays disabled in
// every case.
TEST_F(WorldAlchemyOverlayTest, CraftIsEnabledOnlyWhenEveryCostIsCoveredAndShortChipsAreRed) {
    const RecipeView gift = alchemyRecipe("gift", "Gift", {}, {"card", "moon_hare", 1}, "Moon Hare", std::nullopt);
    const RecipeView odd = alchemyRecipe("odd", "Odd Brew", {}, {"spell", "x", 1}, "x", std::string("\u2754"));
    struct Case {
        const char* name;
        InsertionOrderedMap<int64_t> materials;
        std::vector<bool> enabled; // tonic, shard, gift, odd
        std::vector<std::string> tonicChips;
        std::vector<bool> tonicRed;
    };
    const std::vector<Case> cases{
        {"no materials",
         {},
         {false, false, true, false},
         {"\u2728 Arcane Dust  0/2", "\u2600\uFE0F Radiant Essence  0/1"},
         {true, true}},
        {"exactly enough for the tonic",
         alchemyCounts({{"arcane_dust", 2}, {"radiant_essence", 1}}),
         {true, false, true, false},
         {"\u2728 Arcane Dust  2/2", "\u2600\uFE0F Radiant Essence  1/1"},
         {false, false}},
        {"one short",
         alchemyCounts({{"arcane_dust", 9}, {"moon_salt", 1}}),
         {false, true, true, false},
         {"\u2728 Arcane Dust  9/2", "\u2600\uFE0F Radiant Essence  0/1"},
         {false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(inputs({}, c.materials, {tonicRecipe(), shardRecipe(), gift, odd}));
        // A new overlay starts on the Disenchant tab, so the Craft tab has to be chosen in each
        // round.
        overlay->setTab(1);
        const auto& cards = overlay->recipeCards();
        ASSERT_EQ(cards.size(), 4u);
        for (std::size_t i = 0; i < cards.size(); ++i) {
            EXPECT_EQ(cards[i].craft->isEnabled(), c.enabled[i]) << i;
        }
        EXPECT_EQ(chipTexts(cards[0].costs), c.tonicChips);
        for (std::size_t i = 0; i < cards[0].costs.size(); ++i) {
            // fromRgba keeps the alpha of the colour constant. QColor's plain constructor from
            // such a value would ignore it.
            EXPECT_EQ(cards[0].costs[i]->textColor() == QColor::fromRgba(WorldAlchemyOverlay::kShortColor),
                      c.tonicRed[i])
                << i;
        }
        // An unknown material shows its id and the sparkles.
        EXPECT_EQ(cards[1].costs[1]->fullText().toStdString().substr(0, 15), "\u2728 moon_salt  ");
        delete overlay;
    }

    // The texts of a card and the click on an enabled button.
    open(inputs({}, alchemyCounts({{"arcane_dust", 2}, {"radiant_essence", 1}}), {tonicRecipe(), gift}));
    overlay->setTab(1);
    const auto& cards = overlay->recipeCards();
    EXPECT_EQ(cards[0].name->text(), QStringLiteral("Tonic"));
    ASSERT_NE(cards[0].description, nullptr);
    EXPECT_EQ(cards[0].description->text(), QStringLiteral("Restores a little health."));
    // An empty description makes no label at all, so code that uses the pointer has to check it
    // for null.
    EXPECT_EQ(cards[1].description, nullptr);
    EXPECT_EQ(cards[0].output->fullText().toStdString(), "\U0001F9EA Healing Tonic \u00D71");
    EXPECT_EQ(cards[1].output->fullText().toStdString(), "\U0001F0CF Moon Hare \u00D71");
    // The static function gives the same text as the chip, including the card symbol that stands
    // in when the product has no icon.
    EXPECT_EQ(WorldAlchemyOverlay::outputText(gift).toStdString(), "\U0001F0CF Moon Hare \u00D71");
    EXPECT_TRUE(cards[1].costs.empty());
    // Crafting is only recorded, so the first click spends nothing and the second button is
    // unaffected by it.
    QTest::mouseClick(cards[0].craft, Qt::LeftButton);
    QTest::mouseClick(cards[1].craft, Qt::LeftButton);
    EXPECT_EQ(calls, (std::vector<std::string>{"craft tonic", "craft gift"}));
    delete overlay;

    // No recipes.
    open(inputs({}, {}, {}));
    overlay->setTab(1);
    // isVisible also requires the parents to be shown, so this holds only with the Craft tab
    // selected.
    EXPECT_TRUE(overlay->noRecipesLabel()->isVisible());
    EXPECT_EQ(overlay->noRecipesLabel()->text(), "No recipes learned yet.");
    EXPECT_EQ(overlay->tabButton(1)->text(), QStringLiteral("Craft (0)"));
}

TEST_F(WorldAlchemyOverlayTest, PictureOfTheDisenchantTabWithThreeCardsAndTheMaterialsBar) {
    const auto pool = test::deckFixtureCards();
    open(inputs({{pool[0], 1}, {pool[1], 2}, {pool[2], 3}},
                alchemyCounts({{"arcane_dust", 7}, {"void_essence", 2}, {"prismatic_shard", 1}}), {tonicRecipe()}));
    const QImage shot = test::renderWidget(host);
    test::saveShot(shot, "world_alchemy_disenchant");
    const QRect panel = overlay->panelRect();
    EXPECT_LE(panel.width(), WorldAlchemyOverlay::kMaxWidth);
    EXPECT_LE(panel.height(), WorldAlchemyOverlay::kMaxHeight);
    EXPECT_EQ(panel.center(), host.rect().center());
    // The backdrop dims the page behind it.
    EXPECT_LT(shot.pixelColor(5, 5).lightness(), QColor(0xFF303030).lightness());
    // The chips and the banners are drawn where they sit.
    ASSERT_EQ(overlay->materialChips().size(), 3u);
    QLabel* banner = overlay->banner(0);
    // The picture is of the whole host, so a widget's box has to be mapped to the host's
    // coordinates before its pixels are counted.
    const QRect bannerBox(banner->mapTo(&host, QPoint(0, 0)), banner->size());
    // A third of the box is enough, because the banner's text and smoothed edges cover part of the
    // fill. The tolerance of 40 allows for blending.
    EXPECT_GT(test::countPixels(shot, bannerBox, [](QColor c) { return test::nearColour(c, 0xFF4A148C, 40); }),
              bannerBox.width() * bannerBox.height() / 3);
    // The selected tab's accent underline.
    QPushButton* tab = overlay->tabButton(0);
    // The strip is the tab's lowest 3 pixel rows. More matching pixels than the tab is wide means
    // more than one full row of accent colour, which stray coloured pixels would not reach.
    const QRect underline(tab->mapTo(&host, QPoint(0, tab->height() - 3)), QSize(tab->width(), 3));
    EXPECT_GT(test::countPixels(shot, underline,
                                [](QColor c) { return test::nearColour(c, MaterialColors::purple.shade(300), 30); }),
              underline.width());
}

TEST_F(WorldAlchemyOverlayTest, PictureOfTheCraftTabWithOneAffordableAndOneShortRecipe) {
    // Three dust and one radiant essence cover the tonic's 2 and 1. The shard needs 5 dust and 1
    // moon_salt, so it stands at 3 of 5 and 0 of 1, and both of its chips are short.
    open(inputs({}, alchemyCounts({{"arcane_dust", 3}, {"radiant_essence", 1}}), {tonicRecipe(), shardRecipe()}));
    overlay->setTab(1);
    test::settleEvents();
    const QImage shot = test::renderWidget(host);
    test::saveShot(shot, "world_alchemy_craft");
    const auto& cards = overlay->recipeCards();
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_TRUE(cards[0].craft->isEnabled());
    EXPECT_FALSE(cards[1].craft->isEnabled());
    const auto red = [](QColor c) { return test::nearColour(c, WorldAlchemyOverlay::kShortColor, 40); };
    const auto box = [this](QWidget* widget) { return QRect(widget->mapTo(&host, QPoint(0, 0)), widget->size()); };
    // The shard recipe is short of both: red text and border; the tonic's chips are not red.
    for (WorldAlchemyChip* chip : cards[1].costs) {
        EXPECT_GT(test::countPixels(shot, box(chip), red), 20) << chip->fullText().toStdString();
    }
    for (WorldAlchemyChip* chip : cards[0].costs) {
        // The count must be exactly 0, so nothing drawn inside an affordable chip, its icon
        // included, may come within 40 of the red.
        EXPECT_EQ(test::countPixels(shot, box(chip), red), 0) << chip->fullText().toStdString();
    }
}

} // namespace
} // namespace zd
