/*
 * Tests the glow's look at given points of its swing through the static glowAt(), then the running
 * pulse, which moves only as the test advances the fixture's clock.
 */
#include "widgets/pulsing_glow_box.h"

#include "widgets/widget_test_support.h"

#include <gtest/gtest.h>

namespace zd {
namespace {

class PulsingGlowBoxTest : public test::ManualFrames {};

TEST_F(PulsingGlowBoxTest, GlowSwingsBetweenItsBounds) {
    struct Case {
        double t;
        double opacity;
        double blur;
        double spread;
    };
    // The middle row fixes a linear blend between the bounds: opacity 0.35 + 0.45 / 2 = 0.575,
    // blur 8 + 14 / 2 = 15, spread 1 + 3 / 2 = 2.5.
    for (const Case& c : std::vector<Case>{{0, 0.35, 8, 1}, {0.5, 0.575, 15, 2.5}, {1, 0.8, 22, 4}}) {
        const BoxShadow glow = PulsingGlowBox::glowAt(c.t, QColor(255, 215, 0));
        EXPECT_NEAR(glow.color.alphaF(), c.opacity, 0.01) << c.t;
        EXPECT_NEAR(glow.blurRadius, c.blur, 1e-6) << c.t;
        EXPECT_NEAR(glow.spread, c.spread, 1e-6) << c.t;
        EXPECT_EQ(glow.color.rgb(), QColor(255, 215, 0).rgb());
    }
}

TEST_F(PulsingGlowBoxTest, PulsesForthAndBackOnlyWhileOn) {
    auto* child = new QWidget;
    PulsingGlowBox box(child, false, QColor(255, 215, 0), 6);
    EXPECT_EQ(box.child(), child);
    EXPECT_FALSE(box.isPulsing());
    EXPECT_FALSE(box.currentGlow().has_value());

    box.setOn(true);
    EXPECT_TRUE(box.isPulsing());
    // kPulseMs is one way of the swing, from blur 8 to 22; a full round takes twice as long.
    clock.advance(PulsingGlowBox::kPulseMs);
    ASSERT_TRUE(box.currentGlow().has_value());
    EXPECT_NEAR(box.currentGlow()->blurRadius, 22, 0.5);
    // And back.
    clock.advance(PulsingGlowBox::kPulseMs);
    EXPECT_NEAR(box.currentGlow()->blurRadius, 8, 0.5);

    box.setOn(false);
    EXPECT_FALSE(box.isPulsing());
    EXPECT_FALSE(box.currentGlow().has_value());
}

} // namespace
} // namespace zd
