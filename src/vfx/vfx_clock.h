#pragma once

#include "platform/lifetime.h"
#include "platform/timer_source.h"

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>

namespace zd {

// Where visual effects take their time from: the wall-clock time that ages running effects and
// drives the painter, the timer of the periodic cleanup, and the waits for delayed layers and
// between the steps of an ability sequence. The program uses the system clock with the engine's
// pause; a test hands in a clock it moves on itself.
class VfxClock {
public:
    virtual ~VfxClock() = default;

    // Microseconds since the epoch.
    virtual int64_t nowUs() const = 0;
    // A stopped timer calling onTimeout at each timeout.
    virtual std::unique_ptr<Timer> makeTimer(bool repeating, std::function<void()> onTimeout) = 0;
    // Waits ms milliseconds, or ends as soon as guard's life ends. It is not scaled by the
    // animation speed.
    virtual QCoro::Task<void> wait(int64_t ms, LifeGuard guard) = 0;

    // The system's wall clock, Qt's timers and the engine's pause (which follows the process
    // time scale, so headless runs and tests wait for nothing).
    static VfxClock& system();
};

} // namespace zd
