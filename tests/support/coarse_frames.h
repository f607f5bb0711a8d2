#pragma once

#include "support/manual_clock.h"
#include "support/ui_driver.h"
#include "widgets/ticker.h"

#include <QWidget>

#include <functional>

namespace zd::test {

// While it lives, the frame ticker's frames come `frameMs` apart on the manual clock, and the
// clock moves on by as much at most between two deliveries of events; at its end both are back
// at the ticker's interval from before. For a road whose clock steps as far as its frames, passing
// a page it does not look at (the splash's animated scene while it gets ready and while it
// closes): the page still gets its frames, its timers and its animations in their order and ends
// where it ends on fine frames, with fewer of its pictures painted on the way, each of which is a
// whole window's under the sanitizers.
class CoarseFrames {
public:
    CoarseFrames(ManualClock& clock, int frameMs)
        : m_clock(clock), m_roadFrameMs(Ticker::instance().frameIntervalMs()) {
        Ticker::instance().setFrameIntervalMs(frameMs);
        m_clock.setLongestStepMs(frameMs);
    }
    ~CoarseFrames() {
        Ticker::instance().setFrameIntervalMs(m_roadFrameMs);
        m_clock.setLongestStepMs(m_roadFrameMs);
    }
    CoarseFrames(const CoarseFrames&) = delete;
    CoarseFrames& operator=(const CoarseFrames&) = delete;

private:
    ManualClock& m_clock;
    int m_roadFrameMs;
};

// The frames a road passes the splash on: the splash takes a click 1.5 s into its scene and
// closes in 0.8 s, so it is ready on the second of them and gone one or two after the click.
constexpr int kSplashFrameMs = 800;

// A road's way past the splash, once it shows: on coarse frames the road's clock moves until the
// splash is ready, the window takes a click in its middle, and the road steps until `atMenu`
// holds (or its own limit ends). Whether it held. The splash's scene is not what a road looks at,
// and each of its frames is a whole window's picture under the sanitizers.
inline bool passSplash(ManualClock& clock, QWidget& window, const std::function<void(int)>& step,
                       const std::function<bool(const std::function<bool()>&)>& stepUntil,
                       const std::function<bool()>& atMenu) {
    const CoarseFrames splashFrames(clock, kSplashFrameMs);
    step(1600);
    clickWindowAt(&window, window.rect().center());
    return stepUntil(atMenu);
}

} // namespace zd::test
