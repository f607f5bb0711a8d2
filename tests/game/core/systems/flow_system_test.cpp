/*
 * Pins the Flow arithmetic for a turn start as input and output pairs. Gain and cap grow with the
 * cycle, the gain is added and clipped to the cap, and an empty deck takes another path that
 * shrinks the cap until the player is exhausted.
 */
#include "game/core/systems/flow_system.h"

#include <gtest/gtest.h>

#include <limits>

namespace zd {
namespace {

TEST(FlowSystemTest, GainAndCapByCycle) {
    struct Case {
        int64_t cycle, gain, cap;
    };
    const Case cases[] = {
        {-3, 1, 10}, {0, 1, 10}, {1, 1, 10}, {2, 2, 11}, {3, 3, 12},
        {4, 4, 13},  {5, 5, 14}, {6, 5, 15}, {9, 5, 15}, {std::numeric_limits<int64_t>::max(), 5, 15}};
    // Gain stops growing at cycle 5 and the cap one cycle later, at 6; cycles below 1 count as 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cycle);
        EXPECT_EQ(calculateFlowGain(c.cycle), c.gain);
        EXPECT_EQ(calculateFlowCap(c.cycle), c.cap);
    }
}

TEST(FlowSystemTest, TurnStartWithCardsInTheDeck) {
    EXPECT_EQ(calculateFlowAtTurnStart(9, 10, 1, 20), FlowTurnResult::normal(10, 10));
    // 10 + 2 would be 12, so the cycle 2 cap of 11 cuts it.
    EXPECT_EQ(calculateFlowAtTurnStart(10, 10, 2, 1), FlowTurnResult::normal(11, 11));
    // The cap passed in plays no part; a negative Flow is lifted to at least 0.
    EXPECT_EQ(calculateFlowAtTurnStart(3, 2, 9, 5), FlowTurnResult::normal(8, 15));
    EXPECT_EQ(calculateFlowAtTurnStart(-10, 10, 1, 5), FlowTurnResult::normal(0, 10));
    EXPECT_EQ(calculateFlowAfterTurnStart(14, 1), 10);
}

TEST(FlowSystemTest, EmptyDeckWearsTheCapDown) {
    EXPECT_EQ(calculateFlowAtTurnStart(7, 5, 3, 0), FlowTurnResult::normal(4, 4));
    EXPECT_FALSE(calculateFlowAtTurnStart(7, 5, 3, 0).exhausted);
    EXPECT_EQ(calculateFlowAtTurnStartDeckOut(5, 2), FlowTurnResult::normal(1, 1));
    // Flow stays 0 here, so an empty deck brings no gain.
    EXPECT_EQ(calculateFlowAtTurnStartDeckOut(0, 2), FlowTurnResult::normal(0, 1));

    const auto exhausted = calculateFlowAtTurnStartDeckOut(3, 1);
    EXPECT_TRUE(exhausted.exhausted);
    EXPECT_EQ(exhausted.flow, 0);
    EXPECT_EQ(exhausted.cap, 0);
    EXPECT_EQ(calculateFlowAtTurnStartDeckOut(3, 0), FlowTurnResult::exhaustedResult());
}

} // namespace
} // namespace zd
