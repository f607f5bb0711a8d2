#pragma once

#include "widgets/ticker.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace zd {

class CubicEasing;

// An animation's clock: a value from 0 to 1 over a duration, driven by the frame ticker. It runs
// once, repeats, or repeats forwards and back; listeners hear of it only when the value changed.
class AnimationClock : public QObject {
    Q_OBJECT
public:
    enum class Mode { once, repeat, repeatReverse };

    explicit AnimationClock(std::chrono::milliseconds duration, QObject* parent = nullptr,
                            Ticker& ticker = Ticker::instance());
    ~AnimationClock() override;

    double value() const { return m_value; }
    std::chrono::milliseconds duration() const { return m_duration; }
    // Running: taking frames, or waiting for the next change of its look.
    bool isAnimating() const;
    Mode mode() const { return m_mode; }

    // What the listeners show of a repeating clock's value (a step of a slow pulse, a colour).
    // With a look, a repeating clock tells of a change only when the look of its value changes,
    // and takes no frames in between: it works out from its course the frame time at which the
    // look will next differ, waits on a timer of the ticker's time line until an interval before it,
    // and takes its value from the frames from then on until the look has changed. The values
    // it tells of are those it would have on those frames. A run once takes every frame.
    using Look = std::function<int64_t(double value)>;
    void setLook(Look look);

    // Runs once from the current value to 1, then stops and reports completed().
    void forward();
    // Runs from the current value to 1 and again from 0, or, with reverse, on to 1 and back to 0
    // and so on, one duration each way, until stopped.
    void repeat(bool reverse = false);
    // Stops where it is.
    void stop();
    // Stops and goes back to 0.
    void reset();

signals:
    void changed();
    void completed();

private:
    void start(Mode mode);
    void onFrame(int64_t frameTimeUs);
    void setValue(double value);
    // The value of a repeating clock at a time of the ticker's time line.
    double repeatingValueAt(int64_t timeUs) const;
    // Under a look: after a frame at frameTimeUs, takes the next frame if the look may change by
    // then, or else waits for the frame before it changes.
    void awaitLookChange(int64_t frameTimeUs);
    void stopLookWait();

    std::chrono::milliseconds m_duration;
    Ticker& m_ticker;
    Mode m_mode = Mode::once;
    double m_value = 0.0;
    double m_startValue = 0.0;
    int64_t m_startUs = 0;
    Ticker::Subscription m_subscription;
    Look m_look;
    // The look of the value last told of, and the timer that waits for its next change.
    std::optional<int64_t> m_shownLook;
    std::unique_ptr<Timer> m_lookWait;
};

// A value that follows an interval a..b of a clock: its start value while the clock is before a,
// its end value from b on, and between them the curve of the clock's progress through the interval.
class IntervalAnimation {
public:
    IntervalAnimation(const AnimationClock& clock, double intervalBegin, double intervalEnd, double startValue,
                      double endValue, const CubicEasing* curve = nullptr)
        : m_clock(&clock), m_begin(intervalBegin), m_end(intervalEnd), m_startValue(startValue), m_endValue(endValue),
          m_curve(curve) {}

    double value() const;

private:
    const AnimationClock* m_clock;
    double m_begin;
    double m_end;
    double m_startValue;
    double m_endValue;
    const CubicEasing* m_curve;
};

} // namespace zd
