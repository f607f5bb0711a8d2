#include "widgets/animation_clock.h"

#include "utils/easing.h"

#include <algorithm>
#include <cmath>

namespace zd {

AnimationClock::AnimationClock(std::chrono::milliseconds duration, QObject* parent, Ticker& ticker)
    : QObject(parent), m_duration(std::max(duration, std::chrono::milliseconds(0))), m_ticker(ticker) {}

AnimationClock::~AnimationClock() = default;

bool AnimationClock::isAnimating() const {
    return m_subscription.active() || (m_lookWait != nullptr && m_lookWait->isActive());
}

void AnimationClock::setLook(Look look) {
    m_look = std::move(look);
    m_shownLook.reset();
}

void AnimationClock::forward() { start(Mode::once); }

void AnimationClock::repeat(bool reverse) { start(reverse ? Mode::repeatReverse : Mode::repeat); }

void AnimationClock::start(Mode mode) {
    stopLookWait();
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

void AnimationClock::stop() {
    m_subscription.cancel();
    stopLookWait();
}

void AnimationClock::stopLookWait() {
    if (m_lookWait != nullptr) {
        m_lookWait->stop();
    }
}

void AnimationClock::reset() {
    stop();
    setValue(0.0);
}

double AnimationClock::repeatingValueAt(int64_t timeUs) const {
    const double durationUs = static_cast<double>(m_duration.count()) * 1000.0;
    if (!(durationUs > 0.0)) {
        return m_value;
    }
    const double phase = m_startValue + std::max(static_cast<double>(timeUs - m_startUs) / durationUs, 0.0);
    if (m_mode == Mode::repeat) {
        return std::fmod(phase, 1.0);
    }
    const double leg = std::fmod(phase, 2.0);
    return leg <= 1.0 ? leg : 2.0 - leg;
}

void AnimationClock::awaitLookChange(int64_t frameTimeUs) {
    const int64_t intervalUs = int64_t{m_ticker.frameIntervalMs()} * 1000;
    // The frames to come, one interval apart, over a whole swing forwards and back.
    const int64_t frames = 2 * m_duration.count() * 1000 / intervalUs + 2;
    for (int64_t k = 1; k <= frames; ++k) {
        if (m_look(repeatingValueAt(frameTimeUs + k * intervalUs)) == *m_shownLook) {
            continue;
        }
        if (k == 1) {
            return; // the next frame may show it: stay on the frames
        }
        m_subscription.cancel();
        if (m_lookWait == nullptr) {
            m_lookWait = m_ticker.timers().makeTimer(false, [this] {
                if (!m_subscription.active()) {
                    m_subscription = m_ticker.subscribe([this](int64_t us) { onFrame(us); });
                }
            });
        }
        // Woken a frame interval before that frame, its first frame is that one.
        m_lookWait->start(static_cast<int>((k - 1) * m_ticker.frameIntervalMs()));
        return;
    }
    // The look never changes: nothing to wait for.
    m_subscription.cancel();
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
    case Mode::repeatReverse: {
        if (m_mode == Mode::repeatReverse && !(durationUs > 0.0)) {
            return;
        }
        const double value = repeatingValueAt(frameTimeUs);
        if (!m_look) {
            setValue(value);
            return;
        }
        m_value = value;
        if (const int64_t look = m_look(value); look != m_shownLook) {
            m_shownLook = look;
            emit changed();
        }
        if (durationUs > 0.0) {
            awaitLookChange(frameTimeUs);
        }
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
