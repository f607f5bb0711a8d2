/*
 * Maps an animation's progress to a value by finding the weighted segment it falls in and
 * interpolating there. The constructor sums the weights once, and valueAt divides by that sum.
 */
#include "utils/tween_sequence.h"

#include "utils/easing.h"

#include <algorithm>
#include <utility>

namespace zd {

TweenSequence::TweenSequence(std::vector<Segment> segments) : m_segments(std::move(segments)) {
    for (const Segment& segment : m_segments) {
        m_totalWeight += std::max(segment.weight, 0.0);
    }
}

double TweenSequence::valueAt(double t) const {
    if (m_segments.empty()) {
        return 0.0;
    }
    // The negated test also catches a NaN total, before it is used as a divisor.
    if (!(m_totalWeight > 0.0)) {
        return m_segments.front().from;
    }
    const double progress = std::clamp(t, 0.0, 1.0);
    double start = 0.0;
    for (std::size_t i = 0; i < m_segments.size(); ++i) {
        const Segment& segment = m_segments[i];
        const double span = std::max(segment.weight, 0.0) / m_totalWeight;
        // The last end is set to exactly 1, so rounding in the summed spans leaves no gap there.
        const double end = i + 1 == m_segments.size() ? 1.0 : start + span;
        if (progress <= end && span > 0.0) {
            // With weights 1 and 3, progress 0.625 lies in the second segment: (0.625 - 0.25) /
            // 0.75 = 0.5.
            const double local = std::clamp((progress - start) / span, 0.0, 1.0);
            const double eased = segment.curve != nullptr ? segment.curve->transform(local) : local;
            return segment.from + (segment.to - segment.from) * eased;
        }
        start = end;
    }
    return m_segments.back().to;
}

} // namespace zd
