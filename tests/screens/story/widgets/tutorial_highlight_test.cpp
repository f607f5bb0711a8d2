/*
 * Checks the glow at two levels: first the static mapping from a pulse value to a shadow, for two
 * styles, then a live box whose value moves with the fixture's clock. The second test is one
 * sequence, so its steps cannot be reordered: each starts from the pulse value the step before
 * left.
 */
#include "screens/story/widgets/tutorial_highlight.h"

#include "widgets/widget_test_support.h"

#include <gtest/gtest.h>

namespace zd {
namespace {

class PulsingGlowBoxTest : public test::ManualFrames {};

TEST_F(PulsingGlowBoxTest, GlowFollowsThePulseValueAlongItsLines) {
    struct Case {
        PulsingGlowStyle style;
        double v;
        double opacity;
        double blur;
        double spread;
    };
    const PulsingGlowStyle tutorial = PulsingGlowStyle::tutorial();
    const PulsingGlowStyle endTurn = PulsingGlowStyle::endTurn();
    // Each quantity runs straight from its value at 0 to its value at 1: tutorial blur at 0.25 is
    // 8 + 0.25 × (22 − 8) = 11.5.
    const std::vector<Case> cases = {
        {tutorial, 0, 0.35, 8, 1}, {tutorial, 0.25, 0.4625, 11.5, 1.75}, {tutorial, 1, 0.8, 22, 4},
        {endTurn, 0, 0.3, 8, 1},   {endTurn, 0.25, 0.425, 11, 1.75},     {endTurn, 1, 0.8, 20, 4},
    };
    for (const Case& c : cases) {
        const BoxShadow glow = PulsingGlowBox::glowAt(c.v, QColor(255, 215, 0), c.style);
        EXPECT_NEAR(glow.color.alphaF(), c.opacity, 0.01) << c.style.pulseMs << " at " << c.v;
        EXPECT_NEAR(glow.blurRadius, c.blur, 1e-6) << c.style.pulseMs << " at " << c.v;
        EXPECT_NEAR(glow.spread, c.spread, 1e-6) << c.style.pulseMs << " at " << c.v;
        // rgb() leaves alpha out, so this holds while the opacity varies.
        EXPECT_EQ(glow.color.rgb(), QColor(255, 215, 0).rgb());
    }
    EXPECT_EQ(tutorial.pulseMs, PulsingGlowBox::kPulseMs);
    EXPECT_EQ(endTurn.pulseMs, 800);
}

TEST_F(PulsingGlowBoxTest, PulsesForthAndBackOnlyWhileOn) {
    auto* child = new QWidget;
    PulsingGlowBox box(child, false, QColor(255, 215, 0), 6);
    EXPECT_EQ(box.child(), child);
    EXPECT_FALSE(box.isPulsing());
    EXPECT_FALSE(box.currentGlow().has_value());

    box.setOn(true);
    EXPECT_TRUE(box.isPulsing());
    // One kPulseMs covers a single direction, so a full cycle takes two.
    clock.advance(PulsingGlowBox::kPulseMs);
    ASSERT_TRUE(box.currentGlow().has_value());
    EXPECT_NEAR(box.currentGlow()->blurRadius, 22, 0.5);
    // And back.
    clock.advance(PulsingGlowBox::kPulseMs);
    EXPECT_NEAR(box.currentGlow()->blurRadius, 8, 0.5);

    // On again while on: the pulse goes on from where it is.
    clock.advance(PulsingGlowBox::kPulseMs / 2);
    // Half a leg in, the value is away from 0, so a restart would show.
    const double midway = box.pulseValue();
    box.setOn(true);
    EXPECT_DOUBLE_EQ(box.pulseValue(), midway);

    box.setOn(false);
    EXPECT_FALSE(box.isPulsing());
    EXPECT_FALSE(box.currentGlow().has_value());
    EXPECT_EQ(box.pulseValue(), 0.0) << "off rests at the faint end";
    box.setOn(true);
    // No time has passed since setOn, so the blur is exactly 8.
    EXPECT_EQ(box.currentGlow()->blurRadius, 8) << "and starts from there";
}

} // namespace
} // namespace zd
