/*
 * Drives the overlay that lists collected cards, placed on a host page with real mouse events. The
 * callbacks handed to the overlay append a word to one shared log, so a test clicks and then
 * compares the log with the expected order of calls. A test opens the overlay first, which also
 * shows the host and lets pending events run, since clicks and geometry depend on a finished
 * layout. The last test renders the host to an image and checks sizes and colours in it.
 */
#include "screens/world/world_card_inventory.h"

#include "screens/deck_builder/widgets/card_browser/card_browser_test_support.h"
#include "widgets/widget_test_support.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zd {
namespace {

class WorldCardInventoryTest : public ::testing::Test {
protected:
    // A fixed host size keeps the pixel positions used below stable: (8, 8) and (5, 5) must fall
    // on the backdrop, outside the panel.
    WorldCardInventoryTest() { host.resize(1000, 760); }

    WorldCardInventoryOverlay* open(std::vector<CollectedCard> cards) {
        WorldCardInventoryOverlay::Inputs inputs;
        inputs.cards = std::move(cards);
        inputs.onClose = [this] { calls.push_back("close"); };
        inputs.onOpenDeckBuilder = [this] { calls.push_back("deck builder"); };
        inputs.onPreview = [this](const CardModelPtr& card) { calls.push_back("preview " + card->id); };
        // The overlay is created as a child of the host, so Qt deletes it with the host unless a
        // test deletes it earlier.
        overlay = new WorldCardInventoryOverlay(std::move(inputs), &host);
        host.show();
        test::settleEvents();
        return overlay;
    }
    // Builds a second set of inputs whose preview callback logs "again" instead of "preview", so
    // the log tells which set answered a click. The deck builder callback stays unset, as no click
    // reaches it after this set is applied.
    WorldCardInventoryOverlay::Inputs inputsWith(std::vector<CollectedCard> cards) {
        WorldCardInventoryOverlay::Inputs inputs;
        inputs.cards = std::move(cards);
        inputs.onClose = [this] { calls.push_back("close"); };
        inputs.onPreview = [this](const CardModelPtr& card) { calls.push_back("again " + card->id); };
        return inputs;
    }

    test::BrowserPage host;
    WorldCardInventoryOverlay* overlay = nullptr;
    std::vector<std::string> calls;
};

TEST_F(WorldCardInventoryTest, TheHeaderCountsCopiesAndABadgeMarksMoreThanOne) {
    const CardModelPtr titan = test::deckFixtureCard("u_ember_titan");
    struct Case {
        const char* name;
        std::vector<CollectedCard> cards;
        const char* count;
        std::vector<std::string> badges;
        bool empty;
    };
    const std::vector<Case> cases{
        {"one card owned once", {{titan, 1}}, "1 card", {""}, false},
        {"one card owned twice", {{titan, 2}}, "2 cards", {"\u00D72"}, false},
        {"an empty collection", {}, "0 cards", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WorldCardInventoryOverlay::copiesText(c.cards).toStdString(), c.count);
        WorldCardInventoryOverlay* panel = open(c.cards);
        EXPECT_EQ(panel->countLabel()->text().toStdString(), c.count);
        ASSERT_EQ(panel->tiles().size(), c.badges.size());
        for (std::size_t i = 0; i < c.badges.size(); ++i) {
            QLabel* badge = panel->badge(i);
            // A card owned once may have no badge label at all, so a null pointer and an empty
            // text count as the same result.
            EXPECT_EQ(badge ? badge->text().toStdString() : std::string(), c.badges[i]);
            EXPECT_EQ(panel->tiles()[i]->badgeText(), QString()) << "the tile's own copy badge stays off";
        }
        EXPECT_EQ(panel->emptyLabel()->isVisibleTo(panel), c.empty);
        EXPECT_EQ(panel->emptyLabel()->text(), "No cards collected yet.");
        // Removes this case's overlay from the host before the next case opens its own; otherwise
        // they would pile up on one page.
        delete panel;
    }
}

TEST_F(WorldCardInventoryTest, TilesOnlyAskForThePreviewAndTheBackdropCloses) {
    const auto pool = test::deckFixtureCards();
    ASSERT_GE(pool.size(), 3u);
    open({{pool[0], 1}, {pool[1], 3}, {pool[2], 1}});
    ASSERT_EQ(overlay->tiles().size(), 3u);
    CardTile* tile = overlay->tiles()[1];
    // Both buttons must lead to the preview, and the tile with three copies must report the card
    // once for one click.
    QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    QTest::mouseClick(tile, Qt::RightButton, {}, tile->rect().center());
    EXPECT_EQ(calls, (std::vector<std::string>{"preview " + pool[1]->id, "preview " + pool[1]->id}));

    // A press on the panel keeps it open; one on the dimmed backdrop closes it.
    calls.clear();
    const QRect panel = overlay->panelRect();
    // Qt passes a mouse press that a child ignores on to its parent, so a press on the panel could
    // end up at the backdrop and close the overlay. The click goes to the deepest child at that
    // point, which is why the position is mapped into that child's coordinates.
    QWidget* onPanel = overlay->childAt(panel.left() + 6, panel.bottom() - 6);
    ASSERT_NE(onPanel, nullptr);
    QTest::mouseClick(onPanel, Qt::LeftButton, {},
                      onPanel->mapFrom(overlay, QPoint(panel.left() + 6, panel.bottom() - 6)));
    EXPECT_TRUE(calls.empty());
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(8, 8));
    // The callback merely logs, so the overlay stays open and the test can go on using it.
    EXPECT_EQ(calls, std::vector<std::string>{"close"});

    // The header's buttons.
    calls.clear();
    auto* builder = overlay->findChild<QAbstractButton*>("CardInventoryDeckBuilder");
    auto* close = overlay->findChild<QAbstractButton*>("CardInventoryClose");
    // Stops the test here if a button's object name changed, because the clicks below would use a
    // null pointer.
    ASSERT_TRUE(builder && close);
    QTest::mouseClick(builder, Qt::LeftButton);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(calls, (std::vector<std::string>{"deck builder", "close"}));

    // The host's rebuild keeps the tiles and hands them the new callbacks.
    const std::vector<CardTile*> before = overlay->tiles();
    overlay->setInputs(inputsWith({{pool[0], 1}, {pool[1], 4}, {pool[2], 1}}));
    // Comparing pointers proves that the tiles were reused and not rebuilt with equal content. The
    // second card's count went from 3 to 4, so its badge must change on the kept tile.
    EXPECT_EQ(overlay->tiles(), before);
    ASSERT_NE(overlay->badge(1), nullptr);
    EXPECT_EQ(overlay->badge(1)->text(), QStringLiteral("\u00D74"));
    calls.clear();
    QTest::mouseClick(before[0], Qt::LeftButton, {}, before[0]->rect().center());
    EXPECT_EQ(calls, std::vector<std::string>{"again " + pool[0]->id});
}

TEST_F(WorldCardInventoryTest, ThePanelWithThreeCardsShowsTheDarkGreenBadge) {
    const auto pool = test::deckFixtureCards();
    open({{pool[0], 1}, {pool[1], 2}, {pool[2], 1}});
    const QImage shot = test::renderWidget(host);
    test::saveShot(shot, "world_card_inventory");
    const QRect panel = overlay->panelRect();
    EXPECT_LE(panel.width(), WorldCardInventoryOverlay::kMaxWidth);
    EXPECT_LE(panel.height(), WorldCardInventoryOverlay::kMaxHeight);
    for (CardTile* tile : overlay->tiles()) {
        EXPECT_LE(tile->width(), WorldCardInventoryOverlay::kTileMaxWidth);
        // Width and height are whole pixels, so the ratio can miss the exact aspect slightly; the
        // tolerance of 0.02 absorbs that.
        EXPECT_NEAR(tile->width() / static_cast<double>(tile->height()), WorldCardInventoryOverlay::kTileAspect, 0.02);
    }
    QLabel* badge = overlay->badge(1);
    ASSERT_NE(badge, nullptr);
    // The image shows the whole host, so the badge's box has to be mapped from its own coordinates
    // to the host's. Its text and smoothed edges have other colours, which is why a count of near
    // matches is compared.
    const QRect badgeBox(badge->mapTo(&host, QPoint(0, 0)), badge->size());
    EXPECT_GT(test::countPixels(shot, badgeBox,
                                [](QColor c) { return test::nearColour(c, MaterialColors::green.shade(900), 20); }),
              10);
    // The backdrop dims the page behind it.
    EXPECT_LT(shot.pixelColor(5, 5).lightness(), QColor(0xFF303030).lightness());
    // The amber border.
    EXPECT_TRUE(
        test::nearColour(shot.pixelColor(panel.center().x(), panel.top() + 1), MaterialColors::amber.shade(600), 60));
}

} // namespace
} // namespace zd
