/*
 * Turns linear animation progress into eased progress: transform solves the curve's x for its
 * parameter and reads y there, while intervalProgress cuts one stage's own 0 .. 1 progress out of
 * a longer run.
 */
#include "utils/easing.h"

#include <algorithm>
#include <cmath>

namespace zd {

const CubicEasing CubicEasing::easeIn(0.42, 0.0, 1.0, 1.0);
const CubicEasing CubicEasing::easeOut(0.0, 0.0, 0.58, 1.0);
const CubicEasing CubicEasing::easeInOut(0.42, 0.0, 0.58, 1.0);
const CubicEasing CubicEasing::easeOutCubic(0.215, 0.61, 0.355, 1.0);
const CubicEasing CubicEasing::easeOutQuart(0.165, 0.84, 0.44, 1.0);
// With y2 above 1 the curve overshoots 1 before it settles, so users must bear values beyond the
// end.
const CubicEasing CubicEasing::easeOutBack(0.175, 0.885, 0.32, 1.275);

namespace {
double bezier(double a, double b, double s) {
    // One coordinate of the curve with end points 0 and 1.
    const double inv = 1.0 - s;
    return 3 * a * inv * inv * s + 3 * b * inv * s * s + s * s * s;
}
} // namespace

double CubicEasing::transform(double t) const {
    if (t <= 0.0) {
        return 0.0;
    }
    if (t >= 1.0) {
        return 1.0;
    }
    // x(s) is monotonic for control x values within 0..1; bisection finds s with x(s) = t.
    double lo = 0.0;
    double hi = 1.0;
    double s = t;
    // The cap ends the search even if rounding keeps x from coming within the tolerance.
    for (int i = 0; i < 60; ++i) {
        s = (lo + hi) / 2;
        const double x = bezier(m_x1, m_x2, s);
        if (std::fabs(x - t) < 1e-12) {
            break;
        }
        if (x < t) {
            lo = s;
        } else {
            hi = s;
        }
    }
    return bezier(m_y1, m_y2, s);
}

double intervalProgress(double t, double a, double b) {
    // An empty or reversed interval becomes a step at b, which also avoids dividing by zero.
    if (b <= a) {
        return t >= b ? 1.0 : 0.0;
    }
    // For 0.2 .. 0.6, t = 0.3 gives 0.25.
    return std::clamp((t - a) / (b - a), 0.0, 1.0);
}

} // namespace zd
