/*
 * Checks the order in which coroutines, posted steps, pauses and timers run on the Qt event loop.
 * A QCoro task runs at once up to its first wait, so tests make their tasks, then turn the loop
 * with runTask or spinUntil and compare a record of who ran when. Coroutines write to that record
 * through pointers to test locals, so they have to finish before the test returns. Time scale 0
 * makes a pause instant but still costs a step; tests that change the scale set it back to 0.
 */
#include "platform/async.h"
#include "platform/lifetime.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zd {
namespace {

// The completer comes by value, yet completing the caller's object resumes this coroutine, so
// copies share one state.
QCoro::Task<int> awaitValue(Completer<int> completer, std::vector<std::string>* events, std::string name) {
    int value = co_await completer;
    events->push_back(name + " resumed");
    co_return value;
}

TEST(Completer, AwaiterResumesOnlyAfterCompletingFunctionReturned) {
    std::vector<std::string> events;
    Completer<int> completer;
    auto task = awaitValue(completer, &events, "waiter");

    auto completingFunction = [&] {
        events.push_back("complete begins");
        // complete() only schedules the waiter. Resuming it inside the call would run other code
        // in the middle of the completing function, so the record must hold just two entries when
        // that function returns.
        completer.complete(7);
        events.push_back("complete returned");
    };
    completingFunction();
    EXPECT_EQ(events, (std::vector<std::string>{"complete begins", "complete returned"}));

    EXPECT_EQ(test::runTask(std::move(task)), 7);
    EXPECT_EQ(events.back(), "waiter resumed");
}

TEST(Completer, SeveralAwaitersAllGetTheValueInOrder) {
    std::vector<std::string> events;
    Completer<int> completer;
    auto a = awaitValue(completer, &events, "a");
    auto b = awaitValue(completer, &events, "b");
    completer.complete(3);
    EXPECT_EQ(test::runTask(std::move(a)), 3);
    EXPECT_EQ(test::runTask(std::move(b)), 3);
    EXPECT_EQ(events, (std::vector<std::string>{"a resumed", "b resumed"}));
}

TEST(Completer, CompletesOnceAndLaterAwaitersSeeTheFirstValue) {
    Completer<int> completer;
    EXPECT_TRUE(completer.complete(1));
    // The first result wins: later calls, errors included, return false and change nothing, and a
    // waiter that arrives afterwards still gets 1.
    EXPECT_FALSE(completer.complete(2));
    EXPECT_FALSE(completer.completeError(std::make_exception_ptr(std::runtime_error("late"))));
    EXPECT_TRUE(completer.isCompleted());
    std::vector<std::string> events;
    EXPECT_EQ(test::runTask(awaitValue(completer, &events, "late")), 1);
}

TEST(Completer, ErrorIsRaisedInTheAwaiter) {
    Completer<int> completer;
    std::vector<std::string> events;
    auto task = awaitValue(completer, &events, "x");
    completer.completeError(std::make_exception_ptr(std::runtime_error("boom")));
    EXPECT_THROW(test::runTask(std::move(task)), std::runtime_error);
    // The exception leaves awaitValue at its co_await, before the note is written.
    EXPECT_TRUE(events.empty());
}

QCoro::Task<void> awaitVoid(Completer<void> completer, bool* resumed) {
    co_await completer;
    *resumed = true;
}

TEST(Completer, VoidCompleterAndFuture) {
    Completer<void> completer;
    bool resumed = false;
    auto task = awaitVoid(completer, &resumed);
    completer.complete();
    EXPECT_FALSE(resumed);
    test::runTask(std::move(task));
    EXPECT_TRUE(resumed);

    Completer<std::string> named;
    auto future = named.future();
    named.complete("done");
    EXPECT_EQ(test::runTask(std::move(future)), "done");
}

// Both ways of posting keep one common order. When step 1 runs, 2 and 3 are already waiting, so
// the step it posts goes behind them and gives 1, 2, 3, 4.
TEST(Steps, MicrotasksRunLaterInPostingOrder) {
    std::vector<int> order;
    microtask([&] {
        order.push_back(1);
        // Posted while a step runs: waits for a later step, after everything queued before it.
        microtask([&] { order.push_back(4); });
    });
    microtask([&] { order.push_back(2); });
    postToLoop([&] { order.push_back(3); });
    EXPECT_TRUE(order.empty());
    ASSERT_TRUE(test::spinUntil([&] { return order.size() == 4; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

QCoro::Task<void> yieldingWorker(std::vector<std::string>* events, std::string name, int steps) {
    for (int i = 0; i < steps; ++i) {
        events->push_back(name + std::to_string(i));
        co_await yieldNow();
    }
}

TEST(Steps, YieldNowInterleavesCoroutines) {
    std::vector<std::string> events;
    auto a = yieldingWorker(&events, "a", 3);
    auto b = yieldingWorker(&events, "b", 3);
    test::runTask(std::move(a));
    test::runTask(std::move(b));
    // a0 and b0 are noted as the tasks are made. Each worker then has one step queued, a's ahead
    // of b's, and each step notes a round and queues the next, which keeps them alternating.
    EXPECT_EQ(events, (std::vector<std::string>{"a0", "b0", "a1", "b1", "a2", "b2"}));
}

// Yields forever, counting its steps, until told to stop.
QCoro::Task<void> endlessYields(int64_t* steps, const bool* stop) {
    while (!*stop) {
        ++*steps;
        co_await yieldNow();
    }
}

TEST(Steps, AtZeroScaleAChainOfStepsDrainsInOneLoopTurn) {
    ASSERT_EQ(timeScale(), 0.0);
    std::vector<std::string> events;
    auto a = yieldingWorker(&events, "a", 50);
    auto b = yieldingWorker(&events, "b", 50);
    // One turn of the toolkit's loop runs every step the chain posts, in the usual order.
    QCoreApplication::processEvents();
    ASSERT_EQ(events.size(), 100u);
    EXPECT_EQ(events[0], "a0");
    EXPECT_EQ(events[1], "b0");
    EXPECT_EQ(events[99], "b49");
    test::runTask(std::move(a));
    test::runTask(std::move(b));
}

TEST(Steps, AtZeroScaleEndlessYieldsStillLetTheToolkitRun) {
    ASSERT_EQ(timeScale(), 0.0);
    int64_t steps = 0;
    bool stop = false;
    auto loop = endlessYields(&steps, &stop);
    bool timerFired = false;
    // The steps never run dry while stop is false, so the timer fires only if draining them still
    // gives the loop a chance to run. Setting stop lets the coroutine end while the locals it
    // points to are alive.
    QTimer::singleShot(0, QCoreApplication::instance(), [&] {
        timerFired = true;
        stop = true;
    });
    ASSERT_TRUE(test::spinUntil([&] { return timerFired; }, std::chrono::seconds(5)));
    test::runTask(std::move(loop));
    EXPECT_GT(steps, 0);
}

TEST(Steps, AtRealScaleEachStepWaitsForItsOwnLoopTurn) {
    // The scale is shared between tests, and others assert that it is 0. It is set back before the
    // checks below.
    setTimeScale(1.0);
    std::vector<std::string> events;
    auto a = yieldingWorker(&events, "a", 3);
    QCoreApplication::processEvents();
    const size_t afterOneTurn = events.size();
    test::runTask(std::move(a));
    setTimeScale(0.0);
    EXPECT_LT(afterOneTurn, 3u);
    EXPECT_EQ(events.size(), 3u);
}

QCoro::Task<void> pauseChain(std::vector<int>* order, int count) {
    for (int i = 0; i < count; ++i) {
        co_await pause(500);
        order->push_back(i);
    }
}

TEST(Pause, ZeroScaleStillYieldsAndKeepsOrder) {
    ASSERT_EQ(timeScale(), 0.0);
    bool flag = false;
    // The flag is a parameter and not a capture: the lambda object is gone after this statement,
    // while the coroutine keeps its own copy of a parameter.
    auto task = [](bool* f) -> QCoro::Task<void> {
        co_await pause(1000);
        *f = true;
    }(&flag);
    EXPECT_FALSE(flag) << "a pause must yield even when instant";
    test::runTask(std::move(task));
    EXPECT_TRUE(flag);

    // A thousand half-second pauses must not take real time when the scale is 0.
    std::vector<int> order;
    // At scale 1 this chain would take 1000 times 500 ms, or 500 seconds.
    test::runTask(pauseChain(&order, 1000), std::chrono::seconds(1));
    ASSERT_EQ(order.size(), 1000u);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(order[static_cast<size_t>(i)], i);
    }
}

// Pauses `steps` times the way given, noting each round before its pause.
QCoro::Task<void> pausingWorker(std::vector<std::string>* events, std::string name, int steps,
                                std::function<Pause()> wait) {
    for (int i = 0; i < steps; ++i) {
        events->push_back(name + std::to_string(i));
        co_await wait();
    }
}

// A layer that only waits hands its caller the pause itself.
Pause waitOfALayer(const LifeGuard& guard) { return pause(500, guard); }

// Worker b takes one step per round and so measures a. If a pause took two steps, b1 would come
// before a1; if it took none, a would finish its rounds while its task is being made, as the last
// case expects.
TEST(Pause, EveryWayOfPausingTakesExactlyOneStepAndNoneTakesNone) {
    ASSERT_EQ(timeScale(), 0.0);
    Lifetime life;
    Lifetime ended;
    // A pause tied to a life that is over still takes its step and lets the worker go on.
    ended.end();
    const std::vector<std::string> oneStepEach{"a0", "b0", "a1", "b1", "a2", "b2"};
    struct Case {
        const char* name;
        std::function<Pause()> wait;
        std::vector<std::string> events;
    };
    const std::vector<Case> cases{
        {"a plain pause", [] { return pause(500); }, oneStepEach},
        {"a pause of a life", [&] { return pause(500, life.guard()); }, oneStepEach},
        {"a pause of a life that is over", [&] { return pause(500, ended.guard()); }, oneStepEach},
        {"a pause handed up by a layer", [&] { return waitOfALayer(life.guard()); }, oneStepEach},
        {"a single step", [] { return Pause::step(); }, oneStepEach},
        {"the wait of nothing", [] { return Pause::none(); }, {"a0", "a1", "a2", "b0", "b1", "b2"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> events;
        auto a = pausingWorker(&events, "a", 3, c.wait);
        auto b = yieldingWorker(&events, "b", 3);
        test::runTask(std::move(a));
        test::runTask(std::move(b));
        EXPECT_EQ(events, c.events) << c.name;
    }
}

QCoro::Task<void> awaitThenNote(QCoro::Task<void> task, std::vector<std::string>* events) {
    co_await std::move(task);
    events->push_back("pause ended");
}

TEST(Pause, AsATaskItStartsAtOnceAndEndsOnItsOneStep) {
    ASSERT_EQ(timeScale(), 0.0);
    std::vector<std::string> events;
    // The pause's step is posted when the task is made, before b's first yield.
    auto waiting = awaitThenNote(pause(500), &events);
    auto b = yieldingWorker(&events, "b", 2);
    test::runTask(std::move(waiting));
    test::runTask(std::move(b));
    // b0 is written while b is being made, before any step runs. The pause's step is first in the
    // queue and ends the wait without a second step, ahead of b1.
    EXPECT_EQ(events, (std::vector<std::string>{"b0", "pause ended", "b1"}));
}

TEST(Pause, ScaledPauseWaitsForRealTime) {
    setTimeScale(0.5);
    QElapsedTimer clock;
    clock.start();
    // 80 ms at scale 0.5 is 40 ms of real time.
    test::runTask(pause(80));
    // Only a lower bound: a busy machine may wait longer, never shorter.
    EXPECT_GE(clock.elapsed(), 40);
    setTimeScale(0);
}

TEST(OneShotTimer, FiresOnceAfterItsTimeAndIsCountedOnlyWhileArmed) {
    const int before = OneShotTimer::activeCount();
    int fired = 0;
    QElapsedTimer clock;
    clock.start();
    OneShotTimer timer(30, [&fired] { ++fired; });
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(OneShotTimer::activeCount(), before + 1);
    ASSERT_TRUE(test::spinUntil([&] { return fired > 0; }, std::chrono::seconds(5)));
    EXPECT_GE(clock.elapsed(), 30);
    EXPECT_FALSE(timer.isActive());
    EXPECT_EQ(OneShotTimer::activeCount(), before);
    // Stopping a timer that has fired changes nothing, and it never fires again.
    timer.stop();
    // The condition never holds, so this just turns the loop for 60 ms, twice the timer's time, in
    // which a second firing would show.
    test::spinUntil([] { return false; }, std::chrono::milliseconds(60));
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(OneShotTimer::activeCount(), before);
}

TEST(OneShotTimer, CalledOffByStopOrByItsEndItLeavesAtOnceAndNeverRuns) {
    const int before = OneShotTimer::activeCount();
    bool stoppedRan = false;
    bool droppedRan = false;
    OneShotTimer stopped(20, [&stoppedRan] { stoppedRan = true; });
    {
        // This timer is called off by the end of its scope, the other by stop(). Each must leave
        // the count at once, not when its 20 ms are up.
        const OneShotTimer dropped(20, [&droppedRan] { droppedRan = true; });
        EXPECT_EQ(OneShotTimer::activeCount(), before + 2);
    }
    EXPECT_EQ(OneShotTimer::activeCount(), before + 1);
    stopped.stop();
    EXPECT_FALSE(stopped.isActive());
    EXPECT_EQ(OneShotTimer::activeCount(), before);
    test::spinUntil([] { return false; }, std::chrono::milliseconds(60));
    EXPECT_FALSE(stoppedRan);
    EXPECT_FALSE(droppedRan);
}

TEST(OneShotTimer, ACallbackMayEndItsOwnTimer) {
    std::optional<OneShotTimer> timer;
    bool ran = false;
    // reset() destroys the timer while its callback is still running, and the callback then writes
    // ran through its own captures. The timer therefore has to keep the callback alive until it
    // returns.
    timer.emplace(5, [&] {
        timer.reset();
        ran = true;
    });
    ASSERT_TRUE(test::spinUntil([&] { return ran; }, std::chrono::seconds(5)));
    EXPECT_FALSE(timer.has_value());
}

TEST(OneShotTimer, WithoutATimeItRunsOnALaterStepAndArmsNothing) {
    const int before = OneShotTimer::activeCount();
    std::vector<std::string> events;
    postToLoop([&events] { events.push_back("posted first"); });
    // With a time of 0 the callback keeps its place behind what postToLoop queued earlier. Until
    // it runs, isActive() is false although the callback is still to come.
    const OneShotTimer now(0, [&events] { events.push_back("timer"); });
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(now.isActive());
    EXPECT_EQ(OneShotTimer::activeCount(), before);
    ASSERT_TRUE(test::spinUntil([&] { return events.size() == 2; }, std::chrono::seconds(2)));
    EXPECT_EQ(events, (std::vector<std::string>{"posted first", "timer"}));
}

QCoro::Task<int> delayedValue(Completer<int> gate) { co_return co_await gate; }

TEST(WithTimeout, GivesTheValueOrNothing) {
    // The result is an optional: 5 arrives long before the 5000 ms limit, while a gate that is not
    // completed in time gives nullopt after 20 ms.
    Completer<int> quick;
    auto fast = withTimeout(delayedValue(quick), 5000);
    quick.complete(5);
    EXPECT_EQ(test::runTask(std::move(fast)), std::optional<int>(5));

    Completer<int> never;
    auto slow = withTimeout(delayedValue(never), 20);
    EXPECT_EQ(test::runTask(std::move(slow)), std::nullopt);
    // Completing after the time-out is harmless.
    never.complete(9);
    // These 5 ms of loop turns let the late completion reach whatever still waits on it before the
    // test ends.
    test::spinUntil([] { return false; }, std::chrono::milliseconds(5));

    Completer<void> voidGate;
    auto voidTask = withTimeout(voidGate.future(), 20);
    EXPECT_FALSE(test::runTask(std::move(voidTask)));
}

QCoro::Task<void> failingTask() {
    // Yielding first makes the throw happen on a later step, after detach() has returned, when no
    // caller is left to catch it.
    co_await yieldNow();
    throw std::runtime_error("exploded");
}

TEST(Detach, LogsAnEscapedExceptionWithItsTag) {
    LogCapture capture;
    detach(failingTask(), "card-draw");
    ASSERT_TRUE(test::spinUntil([&] { return !capture.lines().empty(); }));
    EXPECT_EQ(capture.lines().front(), "[Async] card-draw failed: exploded");
}

TEST(Detach, SuccessfulTaskLogsNothing) {
    LogCapture capture;
    bool ran = false;
    detach(
        [](bool* r) -> QCoro::Task<void> {
            co_await yieldNow();
            *r = true;
        }(&ran),
        "quiet");
    ASSERT_TRUE(test::spinUntil([&] { return ran; }));
    // ran is set just before the coroutine ends, so a little more time on the loop lets an
    // unwanted log line appear.
    test::spinUntil([] { return false; }, std::chrono::milliseconds(2));
    EXPECT_TRUE(capture.lines().empty());
}

} // namespace
} // namespace zd
