#include "support/manual_clock.h"
#include "utils/easing.h"
#include "widgets/animation_clock.h"
#include "widgets/ticker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <utility>
#include <vector>

namespace zd {
namespace {

using std::chrono::milliseconds;

// The process's ticker on a manual clock, with frames every 10 ms so the examples land on frames.
class ManualTicker : public ::testing::Test {
protected:
    void SetUp() override {
        ticker().useTimeSource(clock, [this] { return clock.now(); });
        ticker().setFrameIntervalMs(10);
    }
    void TearDown() override { ticker().useRealTime(); }
    static Ticker& ticker() { return Ticker::instance(); }

    test::ManualClock clock;
};

TEST_F(ManualTicker, TicksOnlyWhileSomethingListens) {
    EXPECT_FALSE(ticker().isTicking());
    std::vector<int64_t> frames;
    {
        auto subscription = ticker().subscribe([&](int64_t us) { frames.push_back(us); });
        EXPECT_TRUE(ticker().isTicking());
        clock.advance(30);
        EXPECT_EQ(frames, (std::vector<int64_t>{10000, 20000, 30000}));
    }
    EXPECT_FALSE(ticker().isTicking());
    clock.advance(30);
    EXPECT_EQ(frames.size(), 3u);
}

TEST_F(ManualTicker, AListenerCancelledDuringAFrameIsNotCalled) {
    int firstCalls = 0;
    int secondCalls = 0;
    Ticker::Subscription second;
    auto first = ticker().subscribe([&](int64_t) {
        ++firstCalls;
        second.cancel();
    });
    second = ticker().subscribe([&](int64_t) { ++secondCalls; });
    clock.advance(20);
    EXPECT_EQ(firstCalls, 2);
    EXPECT_EQ(secondCalls, 0);
    EXPECT_EQ(ticker().listenerCount(), 1);
}

// Paced frames are the first frame of each two-interval stretch of the time line: every other
// frame while frames come on time, the first after a pause, and the first on a new time line.
TEST_F(ManualTicker, PacedFramesAreTheFirstOfEachStretchOfTwoIntervals) {
    std::vector<std::pair<int64_t, bool>> frames;
    auto listen = [&] {
        return ticker().subscribe([&](int64_t us) { frames.emplace_back(us, ticker().isPacedFrame()); });
    };
    {
        auto subscription = listen();
        clock.advance(60);
    }
    EXPECT_EQ(frames, (std::vector<std::pair<int64_t, bool>>{
                          {10000, true}, {20000, true}, {30000, false}, {40000, true}, {50000, false}, {60000, true}}));
    // Nothing listens for 35 ms: the frames start again at 105 ms, in a stretch of their own.
    frames.clear();
    clock.advance(35);
    {
        auto subscription = listen();
        clock.advance(30);
    }
    EXPECT_EQ(frames, (std::vector<std::pair<int64_t, bool>>{{105000, true}, {115000, false}, {125000, true}}));
    // A new time line whose time lies before the last frame's starts afresh.
    test::ManualClock other;
    ticker().useTimeSource(other, [&] { return other.now(); });
    ticker().setFrameIntervalMs(10);
    frames.clear();
    {
        auto subscription = listen();
        other.advance(20);
    }
    EXPECT_EQ(frames, (std::vector<std::pair<int64_t, bool>>{{10000, true}, {20000, true}}));
    // Back on the fixture's clock before the other one goes.
    ticker().useTimeSource(clock, [this] { return clock.now(); });
}

TEST_F(ManualTicker, ARunOnceClimbsToOneThenStopsAndFallsSilent) {
    AnimationClock animation(milliseconds(1000));
    int changes = 0;
    int completions = 0;
    QObject::connect(&animation, &AnimationClock::changed, [&] { ++changes; });
    QObject::connect(&animation, &AnimationClock::completed, [&] { ++completions; });
    animation.forward();
    clock.advance(500);
    EXPECT_DOUBLE_EQ(animation.value(), 0.5);
    clock.advance(600);
    EXPECT_DOUBLE_EQ(animation.value(), 1.0);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(animation.isAnimating());
    EXPECT_FALSE(ticker().isTicking());
    EXPECT_EQ(changes, 100); // one per frame up to the end, none after
    // Running it again from its end completes at once without a change.
    animation.forward();
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(changes, 100);
}

TEST_F(ManualTicker, RepeatingClocksWrapOrSwingBack) {
    AnimationClock wrapping(milliseconds(1000));
    AnimationClock swinging(milliseconds(2000));
    wrapping.repeat();
    swinging.repeat(true);
    clock.advance(500);
    EXPECT_DOUBLE_EQ(swinging.value(), 0.25);
    EXPECT_DOUBLE_EQ(wrapping.value(), 0.5);
    clock.advance(750);
    EXPECT_DOUBLE_EQ(wrapping.value(), 0.25);
    clock.advance(1250);
    EXPECT_DOUBLE_EQ(swinging.value(), 0.75); // 2500 ms: half a second on the way back
    clock.advance(2000);
    EXPECT_DOUBLE_EQ(swinging.value(), 0.25); // 4500 ms: forwards again
}

TEST_F(ManualTicker, StopHoldsTheValueAndResetReturnsToZero) {
    AnimationClock animation(milliseconds(1000));
    int changes = 0;
    QObject::connect(&animation, &AnimationClock::changed, [&] { ++changes; });
    animation.repeat();
    clock.advance(300);
    animation.stop();
    const int before = changes;
    // Another listener keeps the ticker going; the stopped clock hears nothing.
    auto other = ticker().subscribe([](int64_t) {});
    clock.advance(300);
    EXPECT_DOUBLE_EQ(animation.value(), 0.3);
    EXPECT_EQ(changes, before);
    animation.reset();
    EXPECT_EQ(animation.value(), 0.0);
    EXPECT_EQ(changes, before + 1);
    animation.reset();
    EXPECT_EQ(changes, before + 1);
    // Started again, it runs from where it stands.
    animation.forward();
    clock.advance(200);
    EXPECT_DOUBLE_EQ(animation.value(), 0.2);
}

// Under a look, a repeating clock tells of the changes of its look on the frames a clock without
// one shows them on, with the values of those frames, sleeps between them and wakes no more
// once stopped.
TEST_F(ManualTicker, AClockUnderALookTellsOfItsChangesOnTheirFramesAndSleepsBetweenThem) {
    const AnimationClock::Look look = [](double value) { return std::lround(value * 4); };
    struct Told {
        int64_t atMs;
        double value;
        bool operator==(const Told&) const = default;
    };
    for (const bool reverse : {false, true}) {
        SCOPED_TRACE(reverse ? "forwards and back" : "wrapping");
        // The clock without a look, frame by frame; its frames where the look changes.
        std::vector<Told> expected;
        {
            AnimationClock plain(milliseconds(400));
            int64_t shown = -1;
            const int64_t start = clock.now();
            QObject::connect(&plain, &AnimationClock::changed, [&] {
                if (look(plain.value()) != shown) {
                    shown = look(plain.value());
                    expected.push_back({clock.now() - start, plain.value()});
                }
            });
            plain.repeat(reverse);
            clock.advance(1000);
        }
        ASSERT_GE(expected.size(), 8u);

        AnimationClock looked(milliseconds(400));
        looked.setLook(look);
        std::vector<Told> told;
        const int64_t start = clock.now();
        QObject::connect(&looked, &AnimationClock::changed, [&] {
            told.push_back({clock.now() - start, looked.value()});
        });
        looked.repeat(reverse);
        int tickingMs = 0;
        for (int ms = 0; ms < 1000; ++ms) {
            clock.advance(1);
            tickingMs += ticker().isTicking() ? 1 : 0;
            ASSERT_TRUE(looked.isAnimating()) << ms;
        }
        EXPECT_EQ(told, expected);
        // About a frame for each change: the ticker sleeps in between.
        EXPECT_LE(tickingMs, 2 * 10 * static_cast<int>(told.size() + 1));

        looked.stop();
        EXPECT_FALSE(looked.isAnimating());
        const size_t changes = told.size();
        clock.advance(1000);
        EXPECT_EQ(told.size(), changes);
        EXPECT_FALSE(ticker().isTicking());
    }
}

TEST_F(ManualTicker, IntervalAnimationsHoldTheirEndsOutsideTheirInterval) {
    AnimationClock exit(milliseconds(1000));
    const IntervalAnimation fade(exit, 0.0, 0.3, 1.0, 0.0, &CubicEasing::easeOut);
    const IntervalAnimation zoom(exit, 0.2, 0.8, 1.0, 1.08, &CubicEasing::easeIn);
    const IntervalAnimation linear(exit, 0.0, 0.5, 0.0, 10.0);
    EXPECT_EQ(fade.value(), 1.0);
    EXPECT_EQ(zoom.value(), 1.0);
    exit.forward();
    clock.advance(150);
    EXPECT_DOUBLE_EQ(fade.value(), 1.0 - CubicEasing::easeOut.transform(0.5));
    EXPECT_EQ(zoom.value(), 1.0);
    EXPECT_DOUBLE_EQ(linear.value(), 3.0);
    clock.advance(150);
    EXPECT_EQ(fade.value(), 0.0);
    clock.advance(200);
    EXPECT_DOUBLE_EQ(zoom.value(), 1.0 + 0.08 * CubicEasing::easeIn.transform(0.5));
    clock.advance(500);
    EXPECT_EQ(fade.value(), 0.0);
    EXPECT_DOUBLE_EQ(zoom.value(), 1.08);
    EXPECT_DOUBLE_EQ(linear.value(), 10.0);
}

} // namespace
} // namespace zd
