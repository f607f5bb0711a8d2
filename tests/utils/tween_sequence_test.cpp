/*
 * Checks how a tween sequence splits progress between its weighted segments.
 */
#include "utils/tween_sequence.h"

#include "utils/easing.h"

#include <gtest/gtest.h>

namespace zd {
namespace {

TEST(TweenSequence, EachSegmentOwnsItsShareOfTheProgress) {
    // Weights 1, 2 and 1 sum to 4, so the boundaries lie at 0.25 and 0.75; 0.125 is halfway
    // through the first segment and gives 5.
    const TweenSequence sequence(
        {{1, 0.0, 10.0, nullptr}, {2, 10.0, 10.0, nullptr}, {1, 10.0, 0.0, &CubicEasing::easeIn}});
    struct Case {
        double t;
        double value;
    };
    for (const Case& c : {Case{-1, 0}, Case{0, 0}, Case{0.125, 5}, Case{0.25, 10}, Case{0.5, 10}, Case{0.75, 10},
                          Case{1, 0}, Case{2, 0}}) {
        EXPECT_NEAR(sequence.valueAt(c.t), c.value, 1e-9) << c.t;
    }
    // The last segment follows its curve: ease-in lags behind a straight line.
    EXPECT_GT(sequence.valueAt(0.875), 5.0);
    EXPECT_DOUBLE_EQ(TweenSequence({}).valueAt(0.5), 0.0);
    // A lone segment of weight 0 yields its start value.
    EXPECT_DOUBLE_EQ(TweenSequence({{0, 3.0, 4.0, nullptr}}).valueAt(0.5), 3.0);
}

} // namespace
} // namespace zd
