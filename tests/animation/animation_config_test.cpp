// The animation speed: scaled waits, the clamped setter that notifies only on a change, and the
// label shown for each speed.

#include "animation/animation_config.h"

#include <gtest/gtest.h>

#include <string>

namespace zd::test {
namespace {

// Tests work on the one shared instance, so the speed is reset on both sides of each test, and
// config is a reference, not a copy.
class AnimationConfigTest : public ::testing::Test {
protected:
    void SetUp() override { AnimationConfig::resetForTests(); }
    void TearDown() override { AnimationConfig::resetForTests(); }
    AnimationConfig& config = AnimationConfig::instance();
};

TEST_F(AnimationConfigTest, ScaledDurationsRoundHalvesAwayFromZero) {
    struct Case {
        double multiplier;
        int64_t base;
        int64_t expected;
    };
    // Traced values: 300 * 0.0625 = 18.75 gives 19, 4 * 0.0625 = 0.25 gives 0, and the halves 62.5
    // and -62.5 give 63 and -63, away from zero on both sides.
    const Case cases[] = {{0.0625, 300, 19}, {0.0625, 4, 0},   {0.0625, 200, 13}, {0.0625, 3000, 188},
                          {0.5, 125, 63},    {0.5, 1152, 576}, {1.0, 250, 250},   {2.0, 3000, 6000},
                          {1.5, 1, 2},       {0.5, -125, -63}, {0.75, 0, 0}};
    for (const auto& c : cases) {
        config.setSpeedMultiplier(c.multiplier);
        EXPECT_EQ(config.getScaledDuration(c.base), c.expected) << c.multiplier << " x " << c.base;
    }
    config.setSpeedMultiplier(0.0625);
    // The 13 and 188 match the rows for 200 and 3000 in the table above.
    EXPECT_EQ(config.movementStepDuration(), 13);
    EXPECT_EQ(config.activationDisplayDuration(), 188);
    EXPECT_EQ(config.phaseAnnouncementDuration(), 75);
    config.setSpeedMultiplier(2.0);
    EXPECT_EQ(config.activationDisplayDuration(), 6000);
}

TEST_F(AnimationConfigTest, SetterClampsAndNotifiesOnlyOnAChange) {
    int notified = 0;
    QObject::connect(&config, &AnimationConfig::changed, [&] { ++notified; });
    // The reset speed is already 1.0, so setting it again is no change.
    config.setSpeedMultiplier(1.0);
    EXPECT_EQ(notified, 0);
    config.setSpeedMultiplier(5.0);
    EXPECT_EQ(config.speedMultiplier(), 2.0);
    // The comparison comes after the clamp: 5.0 was stored as 2.0, and 3.0 clamps to 2.0 as well,
    // so nothing is notified.
    config.setSpeedMultiplier(3.0);
    EXPECT_EQ(notified, 1);
    config.setSpeedMultiplier(0.5);
    config.setSpeedMultiplier(0.5);
    EXPECT_EQ(notified, 2);
    config.setSpeedMultiplier(0.0);
    EXPECT_EQ(config.speedMultiplier(), 0.0625);
    EXPECT_EQ(notified, 3);
    // The connected lambda refers to the local counter, while the shared configuration outlives
    // this test; left connected, a later change would write to a dead variable.
    config.disconnect();
}

TEST_F(AnimationConfigTest, SpeedLabels) {
    // Labels go by ranges rather than exact values: 0.1 shares the 8x label, 0.9 to 1.05 read
    // "Normal", and 1.9 still reads as 1.5 does. Between them the inverse is shown, as 1 / 0.6 =
    // 1.67 gives "1.7x".
    const std::pair<double, const char*> cases[] = {
        {0.0625, "16x Fast"}, {0.1, "8x Fast"},    {0.25, "4x Fast"},  {0.5, "2x Fast"}, {0.6, "1.7x Fast"},
        {0.75, "1.3x Fast"},  {1.0, "Normal"},     {1.05, "Normal"},   {0.9, "Normal"},  {1.25, "0.8x Fast"},
        {1.5, "0.67x Slow"},  {1.9, "0.67x Slow"}, {2.0, "0.5x Slow"},
    };
    for (const auto& [multiplier, label] : cases) {
        config.setSpeedMultiplier(multiplier);
        EXPECT_EQ(config.speedLabel(), label) << multiplier;
    }
}

} // namespace
} // namespace zd::test
