/*
 * Holds the process-wide speed multiplier, which scales base waits and is turned into a label for
 * display; setting it clamps the value and emits a signal.
 */
#include "animation/animation_config.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zd {

AnimationConfig& AnimationConfig::instance() {
    static AnimationConfig config;
    return config;
}

void AnimationConfig::resetForTests() { instance().m_speedMultiplier = 1.0; }

void AnimationConfig::setSpeedMultiplier(double value) {
    const double clamped = std::clamp(value, kMinMultiplier, kMaxMultiplier);
    // The comparison uses the clamped value, so asking for 5.0 while already at 2.0 emits nothing.
    if (clamped == m_speedMultiplier) {
        return;
    }
    m_speedMultiplier = clamped;
    emit changed();
}

int64_t AnimationConfig::getScaledDuration(int64_t ms) const {
    return std::llround(static_cast<double>(ms) * m_speedMultiplier);
}

std::string AnimationConfig::speedLabel() const {
    const double x = m_speedMultiplier;
    // The first match wins, so these limits must stay in ascending order: 0.2 gives "4x Fast". A
    // value between the steps, such as 0.75, reaches the formatted text as "1.3x Fast".
    if (x <= 0.0625) {
        return "16x Fast";
    }
    if (x <= 0.125) {
        return "8x Fast";
    }
    if (x <= 0.25) {
        return "4x Fast";
    }
    if (x <= 0.5) {
        return "2x Fast";
    }
    if (x >= 2.0) {
        return "0.5x Slow";
    }
    if (x >= 1.5) {
        return "0.67x Slow";
    }
    if (x >= 0.9 && x <= 1.1) {
        return "Normal";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1fx Fast", 1.0 / x);
    return text;
}

} // namespace zd
