#include "widgets/animation_clock.h"

#include "utils/easing.h"

#include <algorithm>
#include <cmath>

namespace zd {

AnimationClock::AnimationClock(std::chrono::milliseconds duration, QObject* parent, Ticker& ticker)
    : QObject(parent), m_duration(std::max(duration, std::chrono::milliseconds(0))), m_ticker(ticker) {}

void AnimationClock::forward() { start(Mode::once); }

void AnimationClock::repeat(bool reverse) { start(reverse ? Mode::repeatReverse : Mode::repeat); }

void AnimationClock::start(Mode mode) {
    m_mode = mode;
    m_startValue = m_value;
    m_startUs = m_ticker.nowUs();
    if (mode == Mode::once && m_value >= 1.0) {
        m_subscription.cancel();
        emit completed();
        return;
    }
    if (!m_subscription.active()) {
        m_subscription = m_ticker.subscribe([this](int64_t frameTimeUs) { onFrame(frameTimeUs); });
    }
}

void AnimationClock::stop() { m_subscription.cancel(); }

void AnimationClock::reset() {
    m_subscription.cancel();
    setValue(0.0);
}

void AnimationClock::onFrame(int64_t frameTimeUs) {
    const double durationUs = static_cast<double>(m_duration.count()) * 1000.0;
    // A clock of no duration is at its end at once.
    const double progressed = durationUs > 0.0 ? static_cast<double>(frameTimeUs - m_startUs) / durationUs : 1.0e9;
    const double phase = m_startValue + std::max(progressed, 0.0);
    switch (m_mode) {
    case Mode::once:
        if (phase >= 1.0) {
            m_subscription.cancel();
            setValue(1.0);
            emit completed();
            return;
        }
        setValue(phase);
        return;
    case Mode::repeat:
        setValue(durationUs > 0.0 ? std::fmod(phase, 1.0) : m_value);
        return;
    case Mode::repeatReverse: {
        if (!(durationUs > 0.0)) {
            return;
        }
        const double leg = std::fmod(phase, 2.0);
        setValue(leg <= 1.0 ? leg : 2.0 - leg);
        return;
    }
    }
}

void AnimationClock::setValue(double value) {
    if (value == m_value) {
        return;
    }
    m_value = value;
    emit changed();
}

double IntervalAnimation::value() const {
    const double progress = intervalProgress(m_clock->value(), m_begin, m_end);
    const double eased = m_curve != nullptr ? m_curve->transform(progress) : progress;
    return m_startValue + (m_endValue - m_startValue) * eased;
}

} // namespace zd
