/*
 * Tests the glow around a selected box: where it is drawn, and how its pulse starts, stops and
 * swings. The pixel test counts coloured pixels outside the child's rectangle, with the glow on
 * and then off. The pulse test reads pulseValue() between steps of the fixture's clock, so the
 * values do not hang on real time.
 */
#include "widgets/selected_glow.h"

#include "widget_test_support.h"

#include <gtest/gtest.h>

namespace zd {
namespace {

// A 40 × 40 dark box in a glow.
class SelectedGlowTest : public test::ManualFrames {
protected:
    static QWidget* box() {
        auto* child = new QWidget;
        child->resize(40, 40);
        child->setAutoFillBackground(true);
        QPalette palette = child->palette();
        palette.setColor(QPalette::Window, QColor(0xFF202020));
        child->setPalette(palette);
        return child;
    }
    // Counts a pixel when both green and blue exceed red and alpha is above 20, so the faintest
    // rim of the glow is left out.
    static int cyanOutside(const QImage& image, const SelectedGlow& glow) {
        const QRect inner = glow.child()->geometry();
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (!inner.contains(x, y) && c.alpha() > 20 && c.blue() > c.red() && c.green() > c.red()) {
                    ++count;
                }
            }
        }
        return count;
    }
    // Stricter than the cyan count: any pixel outside the child that is not fully transparent
    // counts, whatever its colour. This lets the inactive case demand exactly 0.
    static int coloured(const QImage& image, const SelectedGlow& glow) {
        const QRect inner = glow.child()->geometry();
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (!inner.contains(x, y) && qAlpha(image.pixel(x, y)) != 0) {
                    ++count;
                }
            }
        }
        return count;
    }
};

TEST_F(SelectedGlowTest, GlowsCyanAroundTheBoxWhileActiveAndDrawsNothingOtherwise) {
    SelectedGlow glow(box(), true);
    // The rectangle is the child's place in the parent's coordinates. The glow widget itself
    // reaches glowMargin() further on each side, so a layout has to allow for the overlap.
    glow.setChildGeometry(QRect(60, 60, 40, 40));
    EXPECT_EQ(glow.child()->size(), QSize(40, 40));
    EXPECT_EQ(glow.geometry(), QRect(60, 60, 40, 40)
                                   .adjusted(-SelectedGlow::glowMargin(), -SelectedGlow::glowMargin(),
                                             SelectedGlow::glowMargin(), SelectedGlow::glowMargin()));
    // Half of the 1.5 s upward swing, so the glow is drawn well above its weakest.
    clock.advance(750);
    const QImage active = test::renderWidget(glow, false);
    // For a person: the glow over a dark backdrop, as on the board.
    QImage backdrop(active.size(), QImage::Format_ARGB32_Premultiplied);
    backdrop.fill(QColor(0xFF1B1B22));
    // The painter is a temporary and ends with this statement, so the picture is finished before
    // it is saved.
    QPainter(&backdrop).drawImage(0, 0, active);
    test::saveShot(backdrop, "floats_selected_glow_active");
    EXPECT_GT(cyanOutside(active, glow), 500);
    // Just outside the box's left edge, half-way down: the glow's colour.
    const QPoint beside = glow.child()->geometry().topLeft() + QPoint(-3, 20);
    EXPECT_GT(qAlpha(active.pixel(beside)), 100);

    glow.setActive(false);
    const QImage inactive = test::renderWidget(glow, false);
    test::saveShot(inactive, "floats_selected_glow_inactive");
    EXPECT_EQ(coloured(inactive, glow), 0);
}

TEST_F(SelectedGlowTest, ThePulseFollowsTheActiveFlagOnlyWhenItChanges) {
    SelectedGlow glow(box(), false);
    EXPECT_FALSE(glow.isPulsing());
    EXPECT_DOUBLE_EQ(glow.pulseValue(), 0.35);

    // The second round shows that switching on again starts from 0.35, not from where the first
    // round stopped.
    for (int round = 0; round < 2; ++round) {
        glow.setActive(true);
        EXPECT_DOUBLE_EQ(glow.pulseValue(), 0.35) << "the pulse starts from its start";
        clock.advance(400);
        EXPECT_TRUE(glow.isPulsing());
        EXPECT_GT(glow.pulseValue(), 0.35);
        glow.setActive(false);
        EXPECT_FALSE(glow.isPulsing());
        EXPECT_DOUBLE_EQ(glow.pulseValue(), 0.35);
        clock.advance(400);
        EXPECT_DOUBLE_EQ(glow.pulseValue(), 0.35) << "it stands still";
    }

    // The same value again leaves the pulse running where it is.
    glow.setActive(true);
    // The loop left the glow inactive at 0.35, so this runs one whole upward swing.
    clock.advance(1500);
    EXPECT_NEAR(glow.pulseValue(), 1.0, 1e-9) << "the top of the swing after 1.5 s";
    glow.setActive(true);
    clock.advance(750);
    // The swing spans 1.0 − 0.35 = 0.65 in 1500 ms; 750 ms down from the top gives 1.0 − 0.325 =
    // 0.675.
    EXPECT_NEAR(glow.pulseValue(), 0.675, 1e-9) << "half-way back down";

    // Made active, it pulses at once.
    SelectedGlow born(box(), true);
    EXPECT_TRUE(born.isPulsing());
}

} // namespace
} // namespace zd
