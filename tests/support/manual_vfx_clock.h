#pragma once

// The effect clock on a manual clock: the wall-clock time is a fixed epoch plus the manual
// clock's time, and the cleanup timer and every wait fire only when the test moves time on.

#include "platform/async.h"
#include "support/manual_clock.h"
#include "vfx/vfx_clock.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace zd::test {

class ManualVfxClock : public VfxClock {
public:
    // 2024-03-01 12:00:00 UTC, in microseconds since the epoch.
    static constexpr int64_t kEpochUs = 1709294400LL * 1000000LL;

    explicit ManualVfxClock(ManualClock& clock) : m_clock(clock) {}

    int64_t nowUs() const override { return kEpochUs + m_clock.now() * 1000; }
    std::unique_ptr<Timer> makeTimer(bool repeating, std::function<void()> onTimeout) override {
        return m_clock.makeTimer(repeating, std::move(onTimeout));
    }
    QCoro::Task<void> wait(int64_t ms, LifeGuard guard) override {
        Completer<void> done;
        m_clock.singleShot(static_cast<int>(ms), nullptr, [done]() mutable { done.complete(); });
        co_await done;
        (void)guard;
    }

    ManualClock& manual() { return m_clock; }

private:
    ManualClock& m_clock;
};

} // namespace zd::test
