#pragma once

#include "platform/timer_source.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace zd::test {

// A clock that stands still until the test moves it: timers made from it fire, and Qt's
// animations (QVariantAnimation and the like) run, only inside advance(). While it lives it
// drives every animation of the process, so a test of a one-second fade takes no second.
class ManualClock : public TimerSource {
public:
    ManualClock();
    ~ManualClock() override;
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    std::unique_ptr<Timer> makeTimer(bool repeating, std::function<void()> onTimeout) override;
    void singleShot(int ms, QObject* context, std::function<void()> fn) override;

    // Moves time on by ms, a frame (16 ms) at most at a time. At each step the posted events are
    // delivered, the animations advance, and every timer that has come due fires, in the order
    // of its deadline (armed first, fired first on a tie).
    void advance(int64_t ms);
    // Moves time on as advance does, firing the clock's timers and the animations, but with the
    // event loop held still: nothing posted is delivered. A picture taken then shows an animation
    // midway while whatever waits on the event loop (a zero-time pause) has not moved on.
    void advanceWithoutEvents(int64_t ms);
    // The longest step advance takes between two deliveries of events (16 ms, a frame, unless
    // set): a test that drives whole pages can take coarser steps, and so fewer repaints.
    void setLongestStepMs(int64_t ms);
    // Milliseconds moved on since the clock was made.
    int64_t now() const;
    // Timers that are armed and have not fired yet.
    int pendingTimers() const;

    struct State;

private:
    void advance(int64_t ms, bool withEvents);

    std::shared_ptr<State> m_state;
};

} // namespace zd::test
