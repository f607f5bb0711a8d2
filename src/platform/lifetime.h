#pragma once

// How a coroutine finds out that the object it works for is gone.
//
// An object whose coroutines can outlive it (a match, the run of a turn loop) owns a Lifetime.
// Each of its coroutines copies a guard of it into its own frame when it starts and, after every
// co_await, goes on only while the guard is alive; it never reaches the object through a pointer
// before that check. Ending the life (end, renew, or the owner's destruction) kills every guard
// taken of it and ends its waits at once: every pause bound to it completes, so its coroutine
// resumes on a later step, finds its guard dead and ends quietly, and the timers of the life
// stop. Nothing is left waiting for a timer of a life that is over.
//
// A life can be part of another: a part of a match that can also be disposed alone (an executor)
// has a life that ends with it or with the match, whichever comes first, so its coroutines check
// one guard for both.

#include "platform/async.h"

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>

namespace zd {

namespace detail {
struct LifeState;
} // namespace detail

class LifeGuard;

// The life of one owner; not copyable, it ends when its owner is destroyed.
class Lifetime {
public:
    Lifetime();
    // A life that also ends when the parent's life ends; born over when the parent's already is.
    explicit Lifetime(const LifeGuard& parent);
    ~Lifetime();
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    // A guard of the life as it is now: it dies with this life (and not with a renewed one).
    LifeGuard guard() const;
    bool isAlive() const;
    // Ends the life for good: every guard is dead, every pause bound to it completes and its
    // timers stop. Guards taken later are dead too.
    void end();
    // Ends the life and begins a fresh one: the guards taken before are dead, new ones alive (a
    // part of a life that is over begins over too).
    void renew();

private:
    void _begin();

    std::shared_ptr<detail::LifeState> m_parent;
    std::shared_ptr<detail::LifeState> m_state;
};

// Says whether the life it was taken of still runs; stays readable after the owner is gone.
// A default guard belongs to no life and is never alive.
class LifeGuard {
public:
    LifeGuard() = default;

    bool isAlive() const;
    explicit operator bool() const { return isAlive(); }

private:
    friend class Lifetime;
    friend Pause pause(int64_t ms, const LifeGuard& guard);
    friend void runAfter(int64_t ms, std::function<void()> fn, const LifeGuard& guard);

    explicit LifeGuard(std::shared_ptr<detail::LifeState> state) : m_state(std::move(state)) {}

    std::shared_ptr<detail::LifeState> m_state;
};

// pause(ms) bound to a life: it also ends as soon as the life ends. Like every pause it yields at
// least one step (also with a dead guard), so events keep their order at time scale 0. The caller
// checks its guard when it resumes.
Pause pause(int64_t ms, const LifeGuard& guard);

// Runs fn after ms of real time, unless the life has ended by then (the timer itself still waits
// out its time in the loop; a wait that is called off early owns a OneShotTimer instead).
void runAfter(int64_t ms, std::function<void()> fn, const LifeGuard& guard);

} // namespace zd
