/*
 * Supplies the program's clock by forwarding to the standard system clock, the real timer source
 * and the engine's pause.
 */
#include "vfx/vfx_clock.h"

#include "platform/async.h"

#include <chrono>

namespace zd {

namespace {

class SystemVfxClock : public VfxClock {
public:
    int64_t nowUs() const override {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
    std::unique_ptr<Timer> makeTimer(bool repeating, std::function<void()> onTimeout) override {
        return TimerSource::real().makeTimer(repeating, std::move(onTimeout));
    }
    QCoro::Task<void> wait(int64_t ms, LifeGuard guard) override { return pause(ms, std::move(guard)); }
};

} // namespace

VfxClock& VfxClock::system() {
    // Created on the first call and shared by later ones; it holds no state of its own.
    static SystemVfxClock clock;
    return clock;
}

} // namespace zd
