#pragma once

#include "widgets/ticker.h"

#include <QObject>

#include <chrono>
#include <cstdint>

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

    double value() const { return m_value; }
    std::chrono::milliseconds duration() const { return m_duration; }
    bool isAnimating() const { return m_subscription.active(); }
    Mode mode() const { return m_mode; }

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

    std::chrono::milliseconds m_duration;
    Ticker& m_ticker;
    Mode m_mode = Mode::once;
    double m_value = 0.0;
    double m_startValue = 0.0;
    int64_t m_startUs = 0;
    Ticker::Subscription m_subscription;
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
