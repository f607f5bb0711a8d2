/*
 * Draws the deck builder page into an image and checks its layout and colours there. Each test
 * prepares a draft, lets pending events settle so that the layout is final, renders the whole
 * navigator once and then looks at widget rectangles mapped into that image. Colours are mostly
 * checked by counting matching pixels against a generous limit, which leaves room for smoothed
 * text and small shifts. The images are also saved so that a person can look at them.
 */
#include "screens/story/story_deck_builder_test_support.h"

namespace zd::test {
namespace {

using StoryDeckBuilderRendered = StoryDeckBuilderFixture;

// The image covers the navigator from its own origin, so a widget's rectangle in navigator
// coordinates is also its rectangle in the image. The widget must be a descendant of the
// navigator, as mapTo requires.
QRect storyOnNavigator(QWidget* widget, QWidget* navigator) {
    return QRect(widget->mapTo(navigator, QPoint(0, 0)), widget->size());
}

// Green must lead both other channels by more than 40, so white and grey text edges do not count.
bool storyGreen(QColor c) { return c.green() > 110 && c.green() > c.red() + 40 && c.green() > c.blue() + 40; }

TEST_F(StoryDeckBuilderRendered, TheWideLayoutWithALegalDeck) {
    storeDeck("Dawn Host", "h_sun_queen", {{"u_dune_rider", 1}});
    storeDeck("Night Watch", "h_moon_king", {{"u_dune_rider", 1}});
    storeList({"Dawn Host", "Night Watch"}, "Night Watch");
    open(storyAllFixtureIds(), QSize(1280, 720));
    fillLegalDeck();
    settleEvents();
    ASSERT_TRUE(screen->isSideBySide());
    const QImage image = renderWidget(*navigator);
    saveShot(image, "story_deck_builder_wide");

    // The green count in the app bar and the green band.
    EXPECT_GT(countPixels(image, storyOnNavigator(screen->countLabel(), navigator.get()), storyGreen), 10);
    const QRect band = storyOnNavigator(screen->statusBand(), navigator.get());
    EXPECT_TRUE(nearColour(image.pixelColor(band.left() + 4, band.center().y()), 0xFF2E7D32, 10));
    // The active chip's light green, and none on the other chip.
    const auto lightGreen = [](QColor c) { return nearColour(c, 0xFFDCEDC8, 12); };
    EXPECT_GT(countPixels(image, storyOnNavigator(chip("Night Watch"), navigator.get()), lightGreen), 200);
    EXPECT_EQ(countPixels(image, storyOnNavigator(chip("Dawn Host"), navigator.get()), lightGreen), 0);
    // The panel on the right, 300 wide, beside the browser, holding rows; the browser shows faces.
    const QRect panel = storyOnNavigator(screen->deckPanel(), navigator.get());
    const QRect browser = storyOnNavigator(screen->browser(), navigator.get());
    EXPECT_EQ(panel.width(), 300);
    // QRect's right is the last column inside the rectangle, so >= accepts a panel that starts
    // directly beside the browser.
    EXPECT_GE(panel.left(), browser.right());
    // The top is compared with the browser's parent, not the browser: the panel runs beside the
    // whole column, including what stands above the grid.
    EXPECT_EQ(panel.top(), storyOnNavigator(screen->browser()->parentWidget(), navigator.get()).top());
    EXPECT_GT(countPixels(image, browser, [](QColor c) { return c.lightness() > 90; }), 5000);
    // The first row's pale-gold badge (Healing Rain, white karma, cost -1 first).
    QWidget* row = screen->deckPanel()->row(0);
    ASSERT_NE(row, nullptr);
    // Cuts the row to its left end: the left edge moves in by 6 and the right edge back to 28 from
    // the row's start, which leaves a strip 22 wide, with 6 taken off above and below.
    const QRect badge = storyOnNavigator(row, navigator.get()).adjusted(6, 6, -row->width() + 28, -6);
    EXPECT_GT(countPixels(image, badge, [](QColor c) { return nearColour(c, 0xFFFFE08A, 14); }), 100);
    // Tiles no wider than 132, at 0.66.
    CardTile* tile = screen->tiles().front();
    EXPECT_LE(tile->width(), 132);
    // At the full width of 132 the height is 200. The tolerance absorbs rounding to whole pixels.
    EXPECT_NEAR(tile->width() / double(tile->height()), 0.66, 0.02);
}

TEST_F(StoryDeckBuilderRendered, TheNarrowLayoutPutsThePanelAboveTheGrid) {
    open(storyAllFixtureIds(), QSize(700, 900));
    // Three cards of two kinds: enough for two rows in the panel, and far too few for a legal
    // deck.
    addCopies("u_ember_titan", 2);
    addCopies("s_void_tide", 1);
    settleEvents();
    ASSERT_FALSE(screen->isSideBySide());
    const QImage image = renderWidget(*navigator);
    saveShot(image, "story_deck_builder_narrow");
    const QRect panel = storyOnNavigator(screen->deckPanel(), navigator.get());
    const QRect browser = storyOnNavigator(screen->browser(), navigator.get());
    EXPECT_EQ(panel.height(), 190);
    EXPECT_EQ(panel.width(), 700);
    EXPECT_LT(panel.bottom(), browser.top());
    // The amber band: the deck is short.
    const QRect band = storyOnNavigator(screen->statusBand(), navigator.get());
    EXPECT_TRUE(nearColour(image.pixelColor(band.left() + 4, band.center().y()), 0xFFFF8F00, 10));
    EXPECT_GT(countPixels(image, storyOnNavigator(screen->countLabel(), navigator.get()),
                          [](QColor c) { return c.red() > 200 && c.green() > 130 && c.blue() < 80; }),
              10);
    // Two violet rows (black karma).
    int violet = 0;
    // Copies of a card share one row, so the two titans fill one row and the tide the other.
    for (size_t i = 0; i < 2; ++i) {
        violet += countPixels(image, storyOnNavigator(screen->deckPanel()->row(i), navigator.get()),
                              [](QColor c) { return nearColour(c, 0xFFB388FF, 14); });
    }
    EXPECT_GT(violet, 200);
    EXPECT_GT(countPixels(image, browser, [](QColor c) { return c.lightness() > 90; }), 5000);
}

TEST_F(StoryDeckBuilderRendered, ThePreviewOverThePage) {
    open(storyAllFixtureIds(), QSize(1280, 720));
    addCopies("u_cinder_mage", 2);
    QTest::mouseClick(tileOf("u_cinder_mage"), Qt::RightButton);
    settleEvents();
    ASSERT_NE(screen->previewOverlay(), nullptr);
    const QImage image = renderWidget(*navigator);
    saveShot(image, "story_deck_builder_preview");
    // The barrier darkens the page around the panel, the panel is drawn.
    const QRect panel = screen->previewOverlay()->panelRect().translated(
        screen->previewOverlay()->mapTo(navigator.get(), QPoint(0, 0)));
    // The point (10, 10) lies outside the panel, where only the darkened page shows.
    EXPECT_LT(image.pixelColor(10, 10).lightness(), 40);
    EXPECT_GT(countPixels(image, panel, [](QColor c) { return c.lightness() > 90; }), 2000);
}

} // namespace
} // namespace zd::test
