#include "game/day_night_cycle.h"

#include <gtest/gtest.h>

namespace zd {
namespace {

TEST(DayNightCycle, SunMoonAndCycleOfEachTurn) {
    struct Case {
        int64_t turn;
        bool sun;
        int64_t cycle;
    };
    // Turns before the first one count into the cycle before, never a negative day.
    for (const Case& c : {Case{1, true, 1}, Case{3, true, 1}, Case{4, false, 1}, Case{6, false, 1}, Case{7, true, 2},
                          Case{10, false, 2}, Case{13, true, 3}, Case{0, false, 0}, Case{-2, false, 0},
                          Case{-3, true, 0}, Case{-5, true, 0}, Case{-6, false, -1}}) {
        EXPECT_EQ(isSunPhase(c.turn), c.sun) << "turn " << c.turn;
        EXPECT_EQ(cycleNumber(c.turn), c.cycle) << "turn " << c.turn;
        EXPECT_GE(dayOfCycle(c.turn), 0) << "turn " << c.turn;
        EXPECT_LT(dayOfCycle(c.turn), 6) << "turn " << c.turn;
    }
}

} // namespace
} // namespace zd
