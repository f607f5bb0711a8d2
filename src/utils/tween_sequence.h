#pragma once

#include <vector>

namespace zd {

class CubicEasing;

// A value made of segments that follow each other over an animation's progress 0 .. 1: each
// segment takes its weight's share of the progress and runs from its start value to its end
// value along its curve (straight without one; a segment whose two values are equal holds).
class TweenSequence {
public:
    struct Segment {
        double weight = 1;
        double from = 0;
        double to = 0;
        const CubicEasing* curve = nullptr;
    };

    explicit TweenSequence(std::vector<Segment> segments);

    // The value at progress t (clamped to 0 .. 1): a segment owns its share up to and including
    // its end, so the last segment gives the value at 1.
    double valueAt(double t) const;

private:
    std::vector<Segment> m_segments;
    double m_totalWeight = 0;
};

} // namespace zd
