/*
 * Checks the debug strip that shows which half is running, both its flash and its fixed look. The
 * flash test feeds inputs in sequence and moves the fixture's clock by hand, so opacity and
 * rendered pixels are read at known moments of the fade. The look test needs neither a widget nor
 * a clock, since it asks the static lookup directly.
 */
#include "screens/debug/widgets/zerith_phase_indicator.h"

#include "widgets/widget_test_support.h"

#include <gtest/gtest.h>

namespace zd::zerith_phase_indicator_test {
namespace {

// The dark ground the match screen puts its panels on.
void onPhaseDarkGround(QWidget& widget) {
    QPalette dark = widget.palette();
    dark.setColor(QPalette::Window, QColor(0xFF16161D));
    widget.setPalette(dark);
    // Auto fill makes Qt paint the Window colour set above before the widget draws its own
    // content.
    widget.setAutoFillBackground(true);
}

class ZerithPhaseIndicatorTest : public test::ManualFrames {};

TEST_F(ZerithPhaseIndicatorTest, FlashesOnlyWhenTheHalfChanges) {
    ZerithPhaseIndicator strip;
    onPhaseDarkGround(strip);
    strip.resize(200, ZerithPhaseIndicator::heightFor(1.0));
    strip.show();
    strip.setInputs(true, 1.0);
    EXPECT_FALSE(strip.flashController().isAnimating()) << "the first inputs only record the half";
    for (int i = 0; i < 5; ++i) {
        strip.setInputs(true, 1.0);
    }
    EXPECT_FALSE(strip.flashController().isAnimating());
    EXPECT_EQ(strip.flashOpacity(), 0);

    strip.setInputs(false, 1.0);
    EXPECT_TRUE(strip.flashController().isAnimating());
    EXPECT_NEAR(strip.flashOpacity(), 0.7, 1e-9) << "brightest right after the change";
    // Render before the clock moves, because the pixel comparison below needs the flash at its
    // peak.
    const QImage lit = test::renderWidget(strip);
    clock.advance(300);
    EXPECT_GT(strip.flashOpacity(), 0);
    EXPECT_LT(strip.flashOpacity(), 0.7);
    // The total is now 610 ms: the flash was still fading at 300 and must be over here.
    clock.advance(310);
    EXPECT_FALSE(strip.flashController().isAnimating());
    EXPECT_EQ(strip.flashOpacity(), 0);
    const QImage plain = test::renderWidget(strip);
    test::saveShot(lit, "zerith_phase_indicator_flash");
    test::saveShot(plain, "zerith_phase_indicator_moon");
    // The lit strip is far brighter at its left end than the plain indigo one.
    EXPECT_GT(lit.pixelColor(4, lit.height() / 2).lightness(),
              plain.pixelColor(4, plain.height() / 2).lightness() + 40);
    const QColor indigo = plain.pixelColor(4, plain.height() / 2);
    EXPECT_GT(indigo.blue(), indigo.red() + 40);

    strip.setInputs(false, 1.0);
    EXPECT_FALSE(strip.flashController().isAnimating()) << "a repeat of the new half does not flash";
}

TEST(ZerithPhaseIndicatorLook, SunIsAmberAndMoonIndigo) {
    const auto sun = ZerithPhaseIndicator::lookFor(true);
    EXPECT_EQ(sun.label, "SUN");
    // U+FE0F after the sun asks for its emoji form.
    EXPECT_EQ(sun.symbol, QString::fromUtf8("\u2600\uFE0F"));
    EXPECT_EQ(sun.base.rgba(), 0xFFFF6F00u);
    const auto moon = ZerithPhaseIndicator::lookFor(false);
    EXPECT_EQ(moon.label, "MOON");
    EXPECT_EQ(moon.symbol, QString::fromUtf8("\U0001F319"));
    EXPECT_EQ(moon.accent.rgba(), 0xFF64B5F6u);
}

} // namespace
} // namespace zd::zerith_phase_indicator_test
