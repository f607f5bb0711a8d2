/*
 * Tests the numbers that pop up over a board's cells, from their curves to the pixels they leave.
 * A test tells the controller what happened, lets the posted steps run with drainPostedSteps so
 * the overlay makes its widgets, and then moves a hand-driven clock. That order matters: a number
 * shows up in the overlay after the drain, and its scale, rise and opacity follow from how much of
 * its display time has passed. Tests then read shownEvents and the widgets, or render the board
 * and count coloured pixels.
 */
#include "widgets/hitsplat_overlay.h"

#include "support/posted_steps.h"
#include "widget_test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace zd {
namespace {

// Strong red with little green and blue. The alpha limit leaves out pixels that are transparent or
// mostly faded.
bool isRed(QColor c) { return c.alpha() > 200 && c.red() > 200 && c.green() < 110 && c.blue() < 110; }

// A 5 × 5 board of 64-pixel cells with the numbers' layer over it.
class HitsplatOverlayTest : public test::ManualFrames {
protected:
    HitsplatOverlayTest() : board(5, 5, 64) {}

    // Kept out of the constructor so that a test can show numbers before any layer exists. The
    // layer takes the board's own rectangle, so cell anchors mean the same point in both.
    HitsplatOverlay& makeOverlay() {
        overlay = std::make_unique<HitsplatOverlay>(
            controller, [this](const Position& at) { return HitsplatOverlay::cellAnchor(board.cellRect(at)); }, &board);
        overlay->setGeometry(board.rect());
        board.show();
        return *overlay;
    }
    // The same mapping that makeOverlay hands to the layer, so expected positions are worked out
    // in the same way.
    QPointF anchor(const Position& at) const { return HitsplatOverlay::cellAnchor(board.cellRect(at)); }

    // Members are destroyed in reverse order, so the overlay goes before the board and the
    // controller it uses. The overlay is also a child of the board: if the board went first it
    // would delete the overlay, and the unique_ptr would do so again.
    HitsplatController controller{clock};
    test::GridBoard board;
    std::unique_ptr<HitsplatOverlay> overlay;
};

TEST(HitsplatCurves, PopHoldRiseAndFadeOverTheDisplayTime) {
    // t is the share of the display time that has passed: 0.15 of 1200 ms is 180 ms and 0.35 is
    // 420 ms. A value of -1 means that the curve is in between two fixed points there and is not
    // compared.
    struct Case {
        double t;
        double scale;
        double rise;
        double opacity;
    };
    // At 1200 ms: 1.3 by 180 ms, 0.9 by 300, 1.0 by 420 and held to 900, 0.8 at the end; no rise
    // until 420, -40 at the end; faded in by 120, full until 780, gone at the end.
    const std::vector<Case> cases{
        {0.0, 0.0, 0.0, 0.0},  {0.10, -1, 0.0, 1.0},  {0.15, 1.3, 0.0, 1.0},
        {0.25, 0.9, 0.0, 1.0}, {0.35, 1.0, 0.0, 1.0}, {0.50, 1.0, -1, 1.0},
        {0.65, 1.0, -1, 1.0},  {0.75, 1.0, -1, -1},   {1.0, 0.8, -40.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        if (c.scale >= 0) {
            EXPECT_NEAR(HitsplatWidget::scaleAt(c.t), c.scale, 1e-9);
        }
        // A real rise is negative, down to -40, so only exactly -1 means "not compared" here,
        // whereas any negative scale or opacity does.
        if (c.rise > -1 || c.rise < -1) {
            EXPECT_NEAR(HitsplatWidget::riseAt(c.t), c.rise, 1e-9);
        }
        if (c.opacity >= 0) {
            EXPECT_NEAR(HitsplatWidget::opacityAt(c.t), c.opacity, 1e-9);
        }
    }
    EXPECT_LT(HitsplatWidget::riseAt(0.36), 0.0) << "the rise starts right after the hold";
    EXPECT_GT(HitsplatWidget::scaleAt(0.1), HitsplatWidget::scaleAt(0.05));
}

TEST_F(HitsplatOverlayTest, ALongerLookStretchesTheSameCurves) {
    // A gold gain lasts 2800 ms: the scale peaks at 420 ms and the rise starts at 980 ms.
    HitsplatWidget widget(HitsplatEvent::goldGain(6, {0, 0}, "u"), 0);
    EXPECT_EQ(widget.style().displayMs, 2800);
    // 420 of 2800 ms is 0.15, the same share at which a 1200 ms number peaks at 180 ms.
    clock.advance(420);
    EXPECT_NEAR(widget.currentScale(), 1.3, 1e-9);
    // 420 + 560 = 980 ms, or 0.35 of 2800: the last moment before the rise. Ten more milliseconds
    // already lift the number.
    clock.advance(560);
    EXPECT_NEAR(widget.progress(), 0.35, 1e-9);
    EXPECT_DOUBLE_EQ(widget.currentRise(), 0.0);
    clock.advance(10);
    EXPECT_LT(widget.currentRise(), 0.0);
    // The clock now stands at 2990 ms, past the 2800, and progress stops at 1 instead of running
    // on.
    clock.advance(2000);
    EXPECT_DOUBLE_EQ(widget.progress(), 1.0);
    EXPECT_DOUBLE_EQ(widget.currentOpacity(), 0.0) << "at its end it stays invisible until it is removed";
}

TEST_F(HitsplatOverlayTest, ShowsEachNumberAboveItsCellLiftedByItsUnitsCount) {
    // Two numbers belong to unit "u" and one to "v", so the stacks of two units can be told apart.
    makeOverlay();
    controller.showDamage(3, {2, 2}, "u");
    controller.showHealing(2, {2, 2}, "u");
    controller.showGoldGain(5, {0, 4}, "v");
    test::drainPostedSteps();

    ASSERT_EQ(overlay->shownEvents().size(), 3u);
    for (const auto& [id, event] : overlay->shownEvents()) {
        SCOPED_TRACE(event.toString());
        HitsplatWidget* widget = overlay->widgetFor(id);
        ASSERT_NE(widget, nullptr);
        // The origin is the label's top left corner, so half its size is taken off the anchor to
        // centre the label on it.
        EXPECT_EQ(widget->targetOrigin(), anchor(event.position) - QPointF(widget->labelSize().width() / 2.0,
                                                                           widget->labelSize().height() / 2.0));
        EXPECT_EQ(widget->stackOffset(), controller.getStackOffset(event.unitId));
        // Neither the numbers nor their layer may take clicks meant for the board below.
        EXPECT_TRUE(widget->testAttribute(Qt::WA_TransparentForMouseEvents));
    }
    // The first number of "u" is lifted by 2, since that unit has two on show, and the single one
    // of "v" by 1.
    EXPECT_EQ(overlay->widgetFor(overlay->shownEvents()[0].first)->stackOffset(), 2);
    EXPECT_EQ(overlay->widgetFor(overlay->shownEvents()[2].first)->stackOffset(), 1);
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));

    // A removal ahead of the clock's end takes its number away at once and lowers the stack.
    const std::string first = overlay->shownEvents()[0].first;
    clock.advance(300);
    controller.removeHitsplat(first);
    test::drainPostedSteps();
    EXPECT_EQ(overlay->widgetFor(first), nullptr);
    EXPECT_EQ(overlay->shownEvents().size(), 2u);
    // The healing number has moved up to the front of the list, and as the only one left for "u"
    // its offset has dropped from 2 to 1.
    EXPECT_EQ(overlay->widgetFor(overlay->shownEvents()[0].first)->stackOffset(), 1);

    // 300 + 2500 = 2800 ms, just the display time of the gold gain, the longest of the three.
    clock.advance(2500);
    EXPECT_TRUE(overlay->shownEvents().empty());
    // The widgets themselves must be gone too, not only their entries in the list.
    EXPECT_TRUE(overlay->findChildren<HitsplatWidget*>().empty());
}

// A heal number at rest stands over the healed unit's own cell, whatever the cell's size: its
// pixels lie inside that cell and none in the cell above or beside it.
TEST_F(HitsplatOverlayTest, AHealNumberAtRestStandsOverItsOwnCellOnEveryCellSize) {
    const auto isGreen = [](QColor c) { return c.alpha() > 200 && c.green() > 150 && c.red() < 150 && c.blue() < 150; };
    for (const double cell : {40.0, 50.0, 64.0, 96.0}) {
        SCOPED_TRACE(cell);
        // Each round has its own controller, grid and layer and shares just the fixture's clock.
        // The layer is declared after the grid, its parent, and is therefore destroyed before it.
        HitsplatController cells(clock);
        test::GridBoard grid(5, 5, cell);
        HitsplatOverlay overlay(
            cells, [&grid](const Position& at) { return HitsplatOverlay::cellAnchor(grid.cellRect(at)); }, &grid);
        overlay.setGeometry(grid.rect());
        grid.show();
        cells.showHealing(3, {2, 2}, "u");
        test::drainPostedSteps();
        // 420 ms is 0.35 of 1200: scale 1, full opacity and no rise yet, so the only offset left
        // is the stack's.
        clock.advance(420);
        const QImage image = test::renderWidget(grid);
        test::saveShot(image, "floats_heal_at_rest_" + std::to_string(static_cast<int>(cell)));
        const QRect own = grid.cellRect({2, 2}).toAlignedRect();
        EXPECT_GT(test::countPixels(image, own, isGreen), 10);
        // A position gives the row first, so {1, 2} is the cell above {2, 2} and {2, 1} the one to
        // its left.
        EXPECT_EQ(test::countPixels(image, grid.cellRect({1, 2}).toAlignedRect(), isGreen), 0) << "above";
        EXPECT_EQ(test::countPixels(image, grid.cellRect({2, 1}).toAlignedRect(), isGreen), 0) << "left";
    }
}

TEST_F(HitsplatOverlayTest, ALayerMadeLaterShowsNothingOfWhatCameBefore) {
    controller.showDamage(4, {1, 1}, "u");
    test::drainPostedSteps();
    // The damage number is still running in the controller at this point, yet a new layer does not
    // pick it up.
    makeOverlay();
    test::drainPostedSteps();
    EXPECT_TRUE(overlay->shownEvents().empty());
    clock.advance(1300); // its removal arrives
    EXPECT_TRUE(overlay->shownEvents().empty());
    // The removal of a number the layer never showed has done no harm: it still takes in the next
    // one.
    controller.showDamage(1, {1, 1}, "u");
    test::drainPostedSteps();
    EXPECT_EQ(overlay->shownEvents().size(), 1u);
}

TEST_F(HitsplatOverlayTest, ANewCellMappingSlidesTheNumberOver180Ms) {
    makeOverlay();
    controller.showDamage(2, {1, 1}, "u");
    test::drainPostedSteps();
    HitsplatWidget* widget = overlay->widgetFor(overlay->shownEvents().front().first);
    // A fresh number stands at its target from the start; it slides only when the mapping changes
    // later.
    const QPointF from = widget->origin();
    // The target jumps by 100 pixels at once, while the origin stays put and follows with the
    // clock.
    overlay->setAnchorFunction([this](const Position& at) { return anchor(at) + QPointF(100, 0); });
    EXPECT_EQ(widget->targetOrigin(), from + QPointF(100, 0));
    EXPECT_EQ(widget->origin(), from);
    // Half of the 180 ms has passed, where a straight line would have covered 50 of the 100
    // pixels.
    clock.advance(90);
    EXPECT_GT(widget->origin().x(), from.x() + 50) << "ease-out runs ahead of a straight line";
    EXPECT_LT(widget->origin().x(), from.x() + 100);
    clock.advance(90);
    EXPECT_EQ(widget->origin(), from + QPointF(100, 0));
}

TEST_F(HitsplatOverlayTest, TheSourcesSideShowsAsADotBeforeTheText) {
    makeOverlay();
    struct Case {
        const char* source;
        std::optional<QRgb> dot;
    };
    // The start of the source decides the side: the first one also ends in player1 but gets the
    // red dot of player2. A neutral source gets no dot.
    const std::vector<Case> cases{
        {"player2_raider_player1", 0xFFF44336}, {"player1_knight", 0xFF2196F3}, {"neutral_golem", std::nullopt}};
    int column = 0;
    for (const Case& c : cases) {
        // Each number has its own unit, so they do not stack on each other, and an empty column
        // lies between them.
        controller.showHealing(5, {1, column}, "unit" + std::to_string(column), std::string(c.source));
        column += 2;
    }
    test::drainPostedSteps();
    // At 420 ms a 1200 ms number stands at rest: full size, fully shown, not risen.
    clock.advance(420);
    const QImage image = test::renderWidget(board);
    test::saveShot(image, "floats_hitsplat_side_dots");
    column = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // shownEvents keeps the order of showing, so columns 0, 2 and 4 stand for entries 0, 1 and
        // 2.
        const HitsplatWidget* widget =
            overlay->widgetFor(overlay->shownEvents()[static_cast<std::size_t>(column / 2)].first);
        // The point lies 10 pixels in from the label's left edge and half-way down it, raised by
        // the stack lift, which targetOrigin does not include.
        const QPointF dot = widget->targetOrigin() + QPointF(6 + 4, widget->labelSize().height() / 2.0) -
                            QPointF(0, widget->stackLift());
        const QColor seen = image.pixelColor(dot.toPoint());
        if (c.dot) {
            const QColor want = QColor::fromRgba(*c.dot);
            EXPECT_NEAR(seen.red(), want.red(), 24);
            EXPECT_NEAR(seen.green(), want.green(), 24);
            EXPECT_NEAR(seen.blue(), want.blue(), 24);
        } else {
            EXPECT_FALSE(seen.red() > 180 && seen.green() < 120) << "no red dot";
            EXPECT_FALSE(seen.blue() > 180 && seen.red() < 100) << "no blue dot";
        }
        column += 2;
    }
}

TEST_F(HitsplatOverlayTest, ADamageNumberShowsRedAtItsAnchorAndIsGoneAfterItsTime) {
    makeOverlay();
    controller.showDamage(3, {2, 2}, "u");
    test::drainPostedSteps();
    // Half of 1200 ms: the number is at full size and opacity and has begun to rise, so the area
    // searched reaches further above the anchor than below it.
    clock.advance(600);
    const QImage shown = test::renderWidget(board);
    test::saveShot(shown, "floats_hitsplat_600ms");
    const QPoint at = anchor({2, 2}).toPoint();
    EXPECT_GT(test::countPixels(shown, QRect(at - QPoint(40, 50), at + QPoint(20, 10)), isRed), 20);
    // Nowhere else on the board.
    EXPECT_EQ(test::countPixels(shown, QRect(0, 0, board.width(), 100), isRed), 0);

    // 600 + 700 = 1300 ms is past the end at 1200, so both the pixels and the entry must be gone.
    clock.advance(700);
    const QImage gone = test::renderWidget(board);
    test::saveShot(gone, "floats_hitsplat_1300ms");
    EXPECT_EQ(test::countPixels(gone, gone.rect(), isRed), 0);
    EXPECT_TRUE(overlay->shownEvents().empty());
}

TEST_F(HitsplatOverlayTest, EveryLookForAPerson) {
    // One number of each look at rest, for a person to look at.
    makeOverlay();
    // Every call uses another cell and another unit, so no number is lifted by the stack of
    // another.
    controller.showDamage(3, {3, 1}, "u", "fire", "player2_imp");
    controller.showDamage(2, {4, 4}, "w", "ice", "player2_imp");
    controller.showBlocked(std::nullopt, {3, 3}, "x");
    controller.showExpGain(12, {1, 1}, "player1_knight", "y");
    controller.showGoldGain(6, {1, 3}, "v");
    controller.showManaLoss(2, {0, 0}, "z");
    controller.showLevelUp({4, 1}, "player1_knight", "q");
    test::drainPostedSteps();
    // At this moment the gold gain is at 0.15 of its 2800 ms and so appears at its largest, 1.3
    // times its size.
    clock.advance(420);
    const QImage image = test::renderWidget(board);
    test::saveShot(image, "floats_hitsplat_looks");
    // Seven calls above, one widget for each.
    EXPECT_EQ(overlay->findChildren<HitsplatWidget*>().size(), 7u);
    // The fire number is orange, above and left of its cell's anchor.
    const QPoint fire = anchor({3, 1}).toPoint();
    EXPECT_GT(test::countPixels(
                  image, QRect(fire - QPoint(30, 60), fire + QPoint(10, 10)),
                  [](QColor c) { return c.red() > 200 && c.green() > 100 && c.green() < 170 && c.blue() < 60; }),
              5);
}

} // namespace
} // namespace zd
