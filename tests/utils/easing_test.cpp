/*
 * Checks easing curves and interval progress mostly by their properties: exact ends, symmetry,
 * lead or lag against linear time, and overshoot. All the listed curves pass the same end checks
 * before single curves are tested for their own shape.
 */
#include "utils/easing.h"

#include <gtest/gtest.h>

namespace zd {
namespace {

TEST(CubicEasing, EndsAreExactAndCurvesHaveTheirShape) {
    for (const CubicEasing* curve :
         {&CubicEasing::easeIn, &CubicEasing::easeOut, &CubicEasing::easeInOut, &CubicEasing::easeOutCubic,
          &CubicEasing::easeOutQuart, &CubicEasing::easeOutBack}) {
        EXPECT_DOUBLE_EQ(curve->transform(0.0), 0.0);
        EXPECT_DOUBLE_EQ(curve->transform(1.0), 1.0);
        // Time outside 0 .. 1 is held to the nearer end instead of extrapolating the curve.
        EXPECT_DOUBLE_EQ(curve->transform(-0.5), 0.0);
        EXPECT_DOUBLE_EQ(curve->transform(1.5), 1.0);
    }
    // Ease-in-out is symmetric about the middle.
    EXPECT_NEAR(CubicEasing::easeInOut.transform(0.5), 0.5, 1e-9);
    EXPECT_NEAR(CubicEasing::easeInOut.transform(0.25) + CubicEasing::easeInOut.transform(0.75), 1.0, 1e-9);
    // Ease-out runs ahead of linear time; ease-out-back overshoots before settling.
    EXPECT_GT(CubicEasing::easeOut.transform(0.3), 0.3);
    EXPECT_GT(CubicEasing::easeOutQuart.transform(0.5), 0.85);
    // Scans 101 evenly spaced times because only the overshoot matters, not when it happens.
    double peak = 0;
    for (int i = 0; i <= 100; ++i) {
        peak = std::max(peak, CubicEasing::easeOutBack.transform(i / 100.0));
    }
    EXPECT_GT(peak, 1.0);
    // Ease-in lags behind linear time and mirrors ease-out: in(t) = 1 - out(1 - t).
    for (double t : {0.1, 0.3, 0.5, 0.8}) {
        EXPECT_LT(CubicEasing::easeIn.transform(t), t) << t;
        EXPECT_NEAR(CubicEasing::easeIn.transform(t), 1.0 - CubicEasing::easeOut.transform(1.0 - t), 1e-9) << t;
    }
}

TEST(IntervalProgress, ClampsToTheInterval) {
    EXPECT_DOUBLE_EQ(intervalProgress(0.1, 0.2, 1.0), 0.0);
    // (0.6 - 0.2) / (1.0 - 0.2) = 0.5.
    EXPECT_DOUBLE_EQ(intervalProgress(0.6, 0.2, 1.0), 0.5);
    EXPECT_DOUBLE_EQ(intervalProgress(1.0, 0.2, 1.0), 1.0);
    // An interval of no length counts as finished once reached; plain division would give 0 / 0.
    EXPECT_DOUBLE_EQ(intervalProgress(0.5, 0.5, 0.5), 1.0);
}

} // namespace
} // namespace zd
