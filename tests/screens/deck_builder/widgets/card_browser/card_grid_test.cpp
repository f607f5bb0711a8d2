/*
 * Checks how the card grid lays out, reuses and paints its tiles, and what clicks on them do to
 * the deck, the snack bar and the preview. The column rule is tested through a static function
 * without any window; the other tests open the whole panel through the fixture. Tiles exist for
 * the rows in view and are handed on to other cards while scrolling, so tests look them up by card
 * id after each step. Clicks travel from the tile to the controller, and the results are read back
 * from the controller, the tiles or the navigator.
 */
#include "screens/deck_builder/widgets/card_browser/card_grid.h"

#include "card_browser_test_support.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleHints>

#include <set>
#include <stdexcept>
#include <string>

namespace zd {
namespace {

using MaterialColors::green;
using MaterialColors::red;

TEST(CardGridColumns, FollowTheWidthWithinTwoToSix) {
    // The cases fit one column per full 160 px, held between 2 and 6. 479 / 160 gives 2 and 480 /
    // 160 gives 3; 959 gives 5 and 960 gives 6; 1200 would give 7 and is cut to 6. The pairs one
    // pixel apart pin the steps.
    const struct {
        int width;
        int columns;
    } cases[] = {{0, 2}, {300, 2}, {479, 2}, {480, 3}, {800, 5}, {959, 5}, {960, 6}, {1000, 6}, {1200, 6}, {4000, 6}};
    for (const auto& c : cases) {
        EXPECT_EQ(CardGrid::columnsForWidth(c.width), c.columns) << c.width;
    }
}

class CardGridTest : public test::CardBrowserFixture {
public:
    // Tall enough for every card of the fixture pool to be in view.
    void openTall(std::vector<CardModelPtr> cards) { open(std::move(cards), QSize(1280, 2000)); }
    CardTile& tile(const std::string& id) {
        CardTile* found = grid().tileFor(id);
        if (found == nullptr) {
            // Throwing ends the test with the missing id in the message, where a null reference
            // would crash the whole run. openTall() keeps this from happening merely because a
            // card is scrolled out of view.
            throw std::runtime_error("no tile in view for " + id);
        }
        return *found;
    }
    int snackBars() const {
        // Settling first runs deferred deletes and queued calls, so a bar that has just been
        // replaced isn't counted along with its successor.
        settle();
        int shown = 0;
        for (QLabel* bar : navigator->findChildren<QLabel*>("SnackBar")) {
            shown += bar->isVisible() ? 1 : 0;
        }
        return shown;
    }
};

TEST_F(CardGridTest, TheGridLaysOutItsColumnsAtEachWidth) {
    open(test::deckFixtureCardsUpTo(40));
    for (const int width : {300, 800, 1000, 1200}) {
        grid().resize(width, 700);
        settle();
        // Tiles of one column share their x, so the number of distinct values is the number of
        // columns in use. Forty cards fill at least one row at up to six columns.
        std::set<int> columns;
        for (CardTile* t : grid().liveTiles()) {
            columns.insert(t->x());
        }
        EXPECT_EQ(grid().columns(), CardGrid::columnsForWidth(width)) << width;
        EXPECT_EQ(static_cast<int>(columns.size()), grid().columns()) << width;
        const QSizeF cell = grid().cellSize();
        EXPECT_NEAR(cell.width() / cell.height(), 0.72, 0.001);
        // 12 px in from the left, 10 px between columns.
        EXPECT_EQ(*columns.begin(), 12) << width;
        // The cell width can be fractional while tiles stand on whole pixels, hence the tolerance
        // of one pixel.
        EXPECT_NEAR(*std::next(columns.begin()) - *columns.begin(), cell.width() + 10, 1.0) << width;
    }
}

TEST_F(CardGridTest, OnlyTheRowsInViewHaveTilesAndThePoolIsReused) {
    open(test::deckFixtureCardsUpTo(500));
    // At this width a cell is roughly 185 px wide and, at the 0.72 ratio, about 257 px high. 900
    // px can then touch at most five rows, counting those cut off at the top and bottom.
    grid().resize(1200, 900);
    settle();
    // Six columns and the rows that show, however large the list.
    EXPECT_LE(grid().tilePoolSize(), 6 * 5);
    QScrollBar* bar = grid().verticalScrollBar();
    for (int step = 0; step < 20; ++step) {
        // The added 1 makes up for the integer division. With a maximum of 1990, twenty steps of
        // 99 would stop at 1980; twenty of 100 pass the end, and the scroll bar clamps the value
        // to its maximum.
        bar->setValue(bar->value() + bar->maximum() / 20 + 1);
    }
    settle();
    EXPECT_LE(grid().tilePoolSize(), 6 * 5);
    // The last card has a tile and the first has lost its own, so the pool stayed small by handing
    // tiles on and not because the scrolling did nothing.
    EXPECT_NE(grid().tileFor(controller->filteredCards().back()->id), nullptr);
    EXPECT_EQ(grid().tileFor(controller->filteredCards().front()->id), nullptr);
}

// The tiles copy faces laid on the grid's ground: the grid paints that very colour under them.
TEST_F(CardGridTest, TheTilesStandOnTheColourTheGridPaints) {
    open(test::deckFixtureCardsUpTo(12));
    const QImage shot = test::renderWidget(grid());
    // The image is of the whole grid, so the viewport is mapped into the grid's coordinates.
    // Points outside it could fall on a frame, a scroll bar or beyond the image, and are skipped
    // below.
    const QRect inView(grid().viewport()->mapTo(&grid(), QPoint(0, 0)), grid().viewport()->size());
    int looked = 0;
    ASSERT_FALSE(grid().liveTiles().empty());
    for (CardTile* t : grid().liveTiles()) {
        ASSERT_TRUE(t->backdrop().isValid());
        // The backdrop must be opaque, since a tile blends its face when given a translucent one.
        EXPECT_EQ(t->backdrop().alpha(), 255);
        // The padding left of each tile and the gap above it show the ground.
        const QPoint at = t->mapTo(&grid(), QPoint(0, 0));
        for (const QPoint ground : {at + QPoint(-2, t->height() / 2), at + QPoint(t->width() / 2, -2)}) {
            if (inView.contains(ground)) {
                EXPECT_EQ(shot.pixelColor(ground), t->backdrop());
                ++looked;
            }
        }
    }
    // Guards against a pass in which no sample point lay inside the viewport.
    EXPECT_GT(looked, 0);
}

TEST_F(CardGridTest, BadgesFollowTheDraftAndTheCardLimit) {
    openTall(test::deckFixtureCards());
    EXPECT_EQ(tile("u_ash_guard").badgeText(), QString()); // not in the deck: no badge
    click(tile("u_ash_guard"));
    click(tile("u_ash_guard"));
    click(tile("m_the_tower"));
    EXPECT_EQ(tile("u_ash_guard").badgeText(), QStringLiteral("2/4"));
    EXPECT_FALSE(tile("u_ash_guard").isAtLimit());
    EXPECT_EQ(tile("m_the_tower").badgeText(), QStringLiteral("1/1")); // Major Arcana
    EXPECT_TRUE(tile("m_the_tower").isAtLimit());
    EXPECT_EQ(tile("u_dune_rider").inputs().limit, 2); // its own deck limit
    // A card without a limit takes four, the fifth tap adds nothing.
    click(tile("u_ash_guard"));
    click(tile("u_ash_guard"));
    click(tile("u_ash_guard"));
    EXPECT_EQ(controller->currentDeck()->getCardCount("u_ash_guard"), 4);
    EXPECT_EQ(tile("u_ash_guard").badgeText(), QStringLiteral("4/4"));
    hover(tile("m_the_tower"));
    EXPECT_EQ(tile("m_the_tower").stripText(), QStringLiteral("Max copies"));
    // This tile is not hovered: the strip's text depends on the copies and the limit, not on
    // whether the strip is showing.
    EXPECT_EQ(tile("u_bramble_wolf").stripText(), QStringLiteral("Click to add"));
    EXPECT_EQ(tile("m_the_tower").accessibleName(), QStringLiteral("The Tower"));
}

TEST_F(CardGridTest, ATapAtTheLimitShowsOneOrangeSnackBarThatTheNextReplaces) {
    std::vector<CardModelPtr> cards = test::deckFixtureCards();
    // Markup in a card name is shown as typed.
    auto marked = std::make_shared<CardModel>(*test::deckFixtureCard("m_the_tower"));
    // The copy keeps the original's limit of one, so its second tap is refused too. Its own id
    // makes the deck count it apart from The Tower.
    marked->id = "m_marked";
    marked->name = "<b>Bold</b> Tower";
    cards.push_back(marked);
    openTall(cards);
    // The first tap adds the single allowed copy and must stay silent; the second is the one
    // refused.
    click(tile("m_the_tower"));
    EXPECT_EQ(snackBars(), 0);
    click(tile("m_the_tower"));
    EXPECT_EQ(controller->currentDeck()->getCardCount("m_the_tower"), 1);
    EXPECT_EQ(navigator->snackBarText(), QStringLiteral("Maximum copies of The Tower reached"));
    EXPECT_EQ(navigator->snackBarColor(), QColor::fromRgba(MaterialColors::orange.primary()));
    EXPECT_EQ(snackBars(), 1);
    click(tile("m_the_tower"));
    EXPECT_EQ(snackBars(), 1);
    click(tile("m_marked"));
    click(tile("m_marked"));
    EXPECT_EQ(snackBars(), 1);
    auto* bar = navigator->findChild<QLabel*>("SnackBar");
    ASSERT_NE(bar, nullptr);
    // A QLabel left on its default format would detect the tags and show the name in bold.
    EXPECT_EQ(bar->textFormat(), Qt::PlainText);
    EXPECT_EQ(navigator->snackBarText(), QStringLiteral("Maximum copies of <b>Bold</b> Tower reached"));
}

TEST_F(CardGridTest, ARightClickOrALongPressOpensThePreview) {
    openTall(test::deckFixtureCards());
    click(tile("u_cinder_mage"), Qt::RightButton);
    EXPECT_TRUE(controller->isPreviewVisible());
    EXPECT_EQ(controller->previewCard()->id, "u_cinder_mage");
    EXPECT_EQ(controller->currentDeck()->getCardCount("u_cinder_mage"), 0);
    // Hides the first preview so that the check after the long press can't pass on what the right
    // click left open.
    controller->hideCardPreview();
    QStyleHints* hints = QGuiApplication::styleHints();
    // The interval belongs to the whole application, so it is saved here and put back before the
    // next test can depend on it.
    const int interval = hints->mousePressAndHoldInterval();
    // With an interval of 0 the hold is due as soon as events run, which happens in the settle()
    // between press and release.
    hints->setMousePressAndHoldInterval(0);
    QTest::mousePress(&tile("s_arc_bolt"), Qt::LeftButton);
    settle();
    QTest::mouseRelease(&tile("s_arc_bolt"), Qt::LeftButton);
    hints->setMousePressAndHoldInterval(interval);
    EXPECT_TRUE(controller->isPreviewVisible());
    EXPECT_EQ(controller->previewCard()->id, "s_arc_bolt");
    EXPECT_EQ(controller->currentDeck()->getCardCount("s_arc_bolt"), 0);
}

TEST_F(CardGridTest, WithNothingListedItSaysWhyAndOffersToClearFilters) {
    open(test::deckFixtureCards());
    choose(dropdown(0), 2); // Spell
    choose(dropdown(3), 4); // 3
    ASSERT_TRUE(grid().isShowingEmptyState());
    EXPECT_TRUE(grid().liveTiles().empty());
    EXPECT_EQ(grid().emptyMessage()->text(), QStringLiteral("No cards match your filters"));
    ASSERT_TRUE(grid().emptyClearButton()->isVisibleTo(&grid()));
    const QImage shot = test::renderWidget(*navigator);
    test::saveShot(shot, "card_browser_no_match");
    click(*grid().emptyClearButton());
    // The button has to empty the controller's filters, not just hide the message; the tiles then
    // return because the list is full again.
    EXPECT_FALSE(controller->filters().hasActiveFilters());
    EXPECT_FALSE(grid().isShowingEmptyState());
    EXPECT_FALSE(grid().liveTiles().empty());
}

TEST_F(CardGridTest, AnEmptyPoolWithoutFiltersOffersNoButton) {
    // No filter is set here, so clearing could bring nothing back: the message differs and the
    // button stays hidden.
    open({});
    ASSERT_TRUE(grid().isShowingEmptyState());
    EXPECT_EQ(grid().emptyMessage()->text(), QStringLiteral("No cards available"));
    EXPECT_FALSE(grid().emptyClearButton()->isVisibleTo(&grid()));
    const QImage shot = test::renderWidget(*navigator);
    test::saveShot(shot, "card_browser_empty_pool");
    // The search-off icon stands in the middle of the grid, grey 600 on the page.
    const QRect middle(grid().mapTo(navigator.get(), QPoint(grid().width() / 2 - 32, grid().height() / 2 - 60)),
                       QSize(64, 64));
    // Counts pixels in a 64 x 64 box in place of probing one, since an icon's thin, smoothed
    // strokes may miss a given point. More than 50 of the 4096 must be near the grey.
    EXPECT_GT(test::countPixels(shot, middle,
                                [](QColor c) { return test::nearColour(c, MaterialColors::grey.shade(600), 30); }),
              50);
}

} // namespace
} // namespace zd
