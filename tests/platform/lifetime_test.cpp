/*
 * Checks that work bound to an owner's life stops when that life ends. A Lifetime hands out
 * guards; pauses and timers take a guard, and ending, renewing or destroying the Lifetime turns
 * its earlier guards off. A pause cut short still resumes its coroutine, on a later step, so the
 * coroutine has to ask its guard whether to go on. Most tests run at real time and wait for the
 * events the coroutines record.
 */
#include "platform/lifetime.h"

#include "platform/async.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

using namespace std::chrono_literals;

// Pauses of real length for the life of the object.
class RealTime {
public:
    RealTime() { setTimeScale(1); }
    // Sets the scale to zero whatever it was before, so two of these must not overlap: the first
    // to go would end real time for the other.
    ~RealTime() { setTimeScale(0); }
    RealTime(const RealTime&) = delete;
    RealTime& operator=(const RealTime&) = delete;
};

// What a coroutine of an owner does after its pause: goes on only while its guard lives.
QCoro::Task<void> pauseThenReport(int64_t ms, LifeGuard guard, std::vector<std::string>* events, std::string name) {
    // The guard and the name are taken by value, so they live in the coroutine and may come from
    // temporaries. The vector is only pointed to and has to outlive the wait. The pause returns in
    // both cases, so the guard is asked afterwards.
    co_await pause(ms, guard);
    events->push_back(name + (guard ? " went on" : " ended"));
}

QCoro::Task<void> yieldThenReport(std::vector<std::string>* events, std::string name) {
    co_await yieldNow();
    events->push_back(name);
}

TEST(Lifetime, EndingALifeEndsItsPausesAtOnceButOnALaterStep) {
    RealTime realTime;
    std::vector<std::string> events;
    Lifetime life;
    const LifeGuard guard = life.guard();
    EXPECT_TRUE(guard.isAlive());
    // The pause is a minute and the wait below gives up after 5 seconds, so only the end of the
    // life can let the event arrive in time.
    auto waiting = pauseThenReport(60000, guard, &events, "owner");

    life.end();
    EXPECT_FALSE(guard.isAlive());
    EXPECT_FALSE(life.isAlive());
    EXPECT_TRUE(events.empty()) << "the waiter resumes only after end() has returned";
    EXPECT_TRUE(test::spinUntil([&] { return !events.empty(); }, 5s)) << "a minute's pause ends with its life";
    EXPECT_EQ(events, std::vector<std::string>{"owner ended"});
    EXPECT_FALSE(life.guard().isAlive()) << "an ended life stays over";
}

TEST(Lifetime, AnOwnersDestructionEndsItsLife) {
    RealTime realTime;
    std::vector<std::string> events;
    auto owner = std::make_unique<Lifetime>();
    auto waiting = pauseThenReport(60000, owner->guard(), &events, "owner");
    owner.reset();
    EXPECT_TRUE(test::spinUntil([&] { return !events.empty(); }, 5s));
    EXPECT_EQ(events, std::vector<std::string>{"owner ended"});
}

TEST(Lifetime, ARenewedLifeEndsTheOldOneOnly) {
    RealTime realTime;
    std::vector<std::string> events;
    Lifetime life;
    const LifeGuard before = life.guard();
    auto oldWait = pauseThenReport(60000, before, &events, "old");
    // Renewing ends the guards given out so far and starts a new life in the same object. The old
    // waiter resumes on a coming step while the new one sleeps its 30 ms, which fixes the order of
    // the two events.
    life.renew();
    const LifeGuard after = life.guard();
    EXPECT_FALSE(before.isAlive());
    EXPECT_TRUE(after.isAlive());
    auto newWait = pauseThenReport(30, after, &events, "new");
    EXPECT_TRUE(test::spinUntil([&] { return events.size() == 2; }, 5s));
    EXPECT_EQ(events, (std::vector<std::string>{"old ended", "new went on"}))
        << "the new life's pause runs its own time";
}

TEST(Lifetime, APartEndsWithItsWholeOrAlone) {
    std::optional<Lifetime> whole;
    whole.emplace();
    Lifetime first(whole->guard());
    auto second = std::make_unique<Lifetime>(whole->guard());
    const LifeGuard firstGuard = first.guard();
    const LifeGuard secondGuard = second->guard();
    EXPECT_TRUE(firstGuard && secondGuard);

    // Ending goes down from the whole to its parts, not up or across: the whole and the other part
    // stay alive.
    second.reset();
    EXPECT_FALSE(secondGuard.isAlive()) << "a part disposed alone";
    EXPECT_TRUE(whole->isAlive()) << "its whole lives on";
    EXPECT_TRUE(firstGuard.isAlive());

    whole->end();
    EXPECT_FALSE(firstGuard.isAlive()) << "the parts end with the whole";
    Lifetime late(whole->guard());
    EXPECT_FALSE(late.isAlive()) << "a part of an ended life is born over";
    // Renewing a part cannot bring it back while the life it belongs to is over.
    late.renew();
    EXPECT_FALSE(late.isAlive());
    Lifetime orphan{LifeGuard{}};
    EXPECT_FALSE(orphan.isAlive()) << "a guard of no life stands for one that is over";
    EXPECT_FALSE(LifeGuard{}.isAlive());
}

TEST(Lifetime, TimersOfALifeStopWithIt) {
    RealTime realTime;
    std::vector<std::string> ran;
    Lifetime life;
    runAfter(
        0, [&] { ran.push_back("next step"); }, life.guard());
    runAfter(
        20, [&] { ran.push_back("timer"); }, life.guard());
    // This timer's life is over before it is even set. It would be due ahead of the 20 ms one, so
    // waiting for that one also gives it time to run wrongly.
    Lifetime ended;
    ended.end();
    runAfter(
        0, [&] { ran.push_back("after the end"); }, ended.guard());
    EXPECT_TRUE(test::spinUntil([&] { return ran.size() == 2; }, 5s));
    EXPECT_EQ(ran, (std::vector<std::string>{"next step", "timer"}));

    runAfter(
        0, [&] { ran.push_back("ended before its step"); }, life.guard());
    runAfter(
        20, [&] { ran.push_back("ended before its time"); }, life.guard());
    life.end();
    // The condition is never true, so this just runs the loop for 80 ms, well past the 20 ms
    // timer. The count of 2 then shows that neither new callback ran.
    test::spinUntil([] { return false; }, 80ms);
    EXPECT_EQ(ran.size(), 2u);
}

TEST(Lifetime, AtZeroScaleABoundPauseTakesOneStepLikeAnyPause) {
    // The order of events must not depend on whether a pause is bound to a life.
    std::vector<std::string> events;
    // No RealTime here: at scale zero the 500 ms pauses take one step each. The three therefore
    // finish in the order they were started, whether bound, plain or already over.
    Lifetime life;
    auto bound = pauseThenReport(500, life.guard(), &events, "bound");
    auto plain = yieldThenReport(&events, "plain");
    Lifetime ended;
    ended.end();
    auto dead = pauseThenReport(500, ended.guard(), &events, "dead");
    EXPECT_TRUE(events.empty()) << "even a pause of a life that is over yields first";
    EXPECT_TRUE(test::spinUntil([&] { return events.size() == 3; }, 5s));
    EXPECT_EQ(events, (std::vector<std::string>{"bound went on", "plain", "dead ended"}));
}

} // namespace
} // namespace zd
