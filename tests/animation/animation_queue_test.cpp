// The queue of running animations: its entries and lines, a wait over what is open, the time
// limit that completes a stuck animation, and a failure that does not fail the wait.

#include "animation/animation_queue.h"
#include "platform/async.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace zd::test {
namespace {

class AnimationQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        queue.onLog = [this](const std::string& line) { log.push_back(line); };
    }
    void TearDown() override { setTimeScale(0); }

    // Lets the completions be seen by the queue (a later step).
    void settle() {
        spinUntil([] { return false; }, std::chrono::milliseconds(20));
    }

    AnimationQueue queue;
    std::vector<std::string> log;
};

QCoro::Task<void> finishLater(AnimationQueue::Handle handle, std::exception_ptr error = nullptr) {
    co_await yieldNow();
    co_await yieldNow();
    if (error) {
        handle.completeError(error);
    } else {
        handle.complete();
    }
}

TEST_F(AnimationQueueTest, EntriesAreListedUntilTheirHandlesComplete) {
    auto first = queue.registerAnimation("summon_vfx_Wisp_1_2");
    auto second = queue.registerAnimation("attack_Wisp_to_Golem");
    auto twin = queue.registerAnimation("attack_Wisp_to_Golem");
    EXPECT_TRUE(queue.hasActiveAnimations());
    EXPECT_EQ(queue.activeLabels(),
              (std::vector<std::string>{"summon_vfx_Wisp_1_2", "attack_Wisp_to_Golem", "attack_Wisp_to_Golem"}));
    second.complete();
    twin.completeError(std::make_exception_ptr(std::runtime_error("bad frame")));
    settle();
    EXPECT_EQ(queue.activeLabels(), std::vector<std::string>{"summon_vfx_Wisp_1_2"});
    first.complete();
    settle();
    EXPECT_FALSE(queue.hasActiveAnimations());
    EXPECT_EQ(log, (std::vector<std::string>{
                       "[AnimationQueue] Animation registered: summon_vfx_Wisp_1_2 (active: 1)",
                       "[AnimationQueue] Animation registered: attack_Wisp_to_Golem (active: 2)",
                       "[AnimationQueue] Animation registered: attack_Wisp_to_Golem (active: 3)",
                       "[AnimationQueue] Animation completed: attack_Wisp_to_Golem (remaining: 2)",
                       "[AnimationQueue] Animation error: attack_Wisp_to_Golem - bad frame (remaining: 1)",
                       "[AnimationQueue] Animation completed: summon_vfx_Wisp_1_2 (remaining: 0)",
                   }));
}

TEST_F(AnimationQueueTest, AnEmptyQueueReturnsAtOnce) {
    runTask(queue.waitForAllAnimations());
    EXPECT_EQ(log, std::vector<std::string>{"[AnimationQueue] waitForAllAnimations: No active animations"});
}

TEST_F(AnimationQueueTest, AWaitEndsWhenTheOpenAnimationsEndAndNotForLaterOnes) {
    // Real time, so the limit is far off.
    setTimeScale(1.0);
    auto a = queue.registerAnimation("a");
    auto b = queue.registerAnimation("b");
    finishLater(a);
    finishLater(b);
    bool later = false;
    auto waiting = [&]() -> QCoro::Task<void> {
        auto wait = queue.waitForAllAnimations();
        // Registered after the wait began: not waited for.
        queue.registerAnimation("late");
        later = true;
        co_await std::move(wait);
    };
    runTask(waiting());
    EXPECT_TRUE(later);
    EXPECT_EQ(queue.activeLabels(), std::vector<std::string>{"late"});
    const std::vector<std::string> expectedStart = {
        "[AnimationQueue] waitForAllAnimations: Waiting for 2 animations...", "[AnimationQueue]   Active: a, b"};
    EXPECT_EQ(std::vector<std::string>(log.begin() + 2, log.begin() + 4), expectedStart);
    EXPECT_EQ(log.back(), "[AnimationQueue] waitForAllAnimations: Complete");
    for (const auto& line : log) {
        EXPECT_EQ(line.find("WARNING"), std::string::npos) << line;
    }
}

TEST_F(AnimationQueueTest, AStuckAnimationIsCompletedAtTheLimit) {
    // The limit is a pause: at this scale the 10 s last 10 ms.
    setTimeScale(0.001);
    auto stuck = queue.registerAnimation("death_Golem_3_4");
    runTask(queue.waitForAllAnimations());
    settle();
    EXPECT_TRUE(stuck.isCompleted());
    EXPECT_FALSE(queue.hasActiveAnimations());
    const std::vector<std::string> expected = {
        "[AnimationQueue] Animation registered: death_Golem_3_4 (active: 1)",
        "[AnimationQueue] waitForAllAnimations: Waiting for 1 animations...",
        "[AnimationQueue]   Active: death_Golem_3_4",
        "[AnimationQueue] WARNING: Animation wait timed out! Remaining: death_Golem_3_4",
        "[AnimationQueue] waitForAllAnimations: Complete",
        "[AnimationQueue] Animation completed: death_Golem_3_4 (remaining: 0)",
    };
    EXPECT_EQ(log, expected);
}

// At time scale 0 every pause is one step: the limit must still come after an animation that
// takes a few steps, as it does in real time, and still end one that never does.
TEST_F(AnimationQueueTest, AtTimeScaleZeroTheLimitOutlastsAnAnimationOfAFewSteps) {
    setTimeScale(0);
    struct Case {
        const char* name;
        int steps; // the animation's length in steps; -1 never ends
        bool timesOut;
    };
    for (const Case& test : {Case{"one step", 1, false}, Case{"twelve steps", 12, false}, Case{"stuck", -1, true}}) {
        log.clear();
        auto handle = queue.registerAnimation("summon_vfx_Wisp_1_2");
        auto finishAfter = [](AnimationQueue::Handle animation, int steps) -> QCoro::Task<void> {
            for (int i = 0; i < steps; ++i) {
                co_await yieldNow();
            }
            animation.complete();
        };
        if (test.steps >= 0) {
            finishAfter(handle, test.steps);
        }
        runTask(queue.waitForAllAnimations());
        settle();
        EXPECT_TRUE(handle.isCompleted()) << test.name;
        EXPECT_FALSE(queue.hasActiveAnimations()) << test.name;
        bool warned = false;
        for (const auto& line : log) {
            warned = warned || line.find("WARNING: Animation wait timed out!") != std::string::npos;
        }
        EXPECT_EQ(warned, test.timesOut) << test.name;
    }
}

TEST_F(AnimationQueueTest, AFailingAnimationIsLoggedAndForcesNothing) {
    setTimeScale(1.0);
    auto ok = queue.registerAnimation("ok");
    auto bad = queue.registerAnimation("bad");
    auto slow = queue.registerAnimation("slow");
    finishLater(ok);
    finishLater(bad, std::make_exception_ptr(std::runtime_error("no such frame")));
    auto finishSlow = [](AnimationQueue::Handle handle) -> QCoro::Task<void> {
        for (int i = 0; i < 5; ++i) {
            co_await yieldNow();
        }
        handle.complete();
    };
    finishSlow(slow);
    runTask(queue.waitForAllAnimations());
    std::vector<std::string> tail(log.end() - 2, log.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"[AnimationQueue] Animation wait error: no such frame",
                                              "[AnimationQueue] waitForAllAnimations: Complete"}));
    for (const auto& line : log) {
        EXPECT_EQ(line.find("WARNING"), std::string::npos) << line;
    }
}

// While the sink says it drops every line, the queue gives it none, and registers, completes,
// fails and times out as it does with lines; once it listens again the lines come back.
TEST_F(AnimationQueueTest, NoLineGoesOutWhileNoOneListens) {
    bool listening = false;
    queue.listening = [&listening] { return listening; };
    setTimeScale(0.001);
    auto ok = queue.registerAnimation("ok");
    auto bad = queue.registerAnimation("bad");
    auto stuck = queue.registerAnimation("stuck");
    finishLater(ok);
    finishLater(bad, std::make_exception_ptr(std::runtime_error("no such frame")));
    runTask(queue.waitForAllAnimations());
    settle();
    EXPECT_TRUE(stuck.isCompleted()) << "the limit still ends a stuck animation";
    EXPECT_FALSE(queue.hasActiveAnimations());
    runTask(queue.waitForAllAnimations());
    EXPECT_TRUE(log.empty()) << log.front();

    listening = true;
    queue.registerAnimation("again").complete();
    settle();
    EXPECT_EQ(log, (std::vector<std::string>{"[AnimationQueue] Animation registered: again (active: 1)",
                                             "[AnimationQueue] Animation completed: again (remaining: 0)"}));
}

} // namespace
} // namespace zd::test
