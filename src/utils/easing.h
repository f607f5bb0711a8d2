#pragma once

namespace zd {

// A standard cubic-Bézier easing curve through (0,0), (x1,y1), (x2,y2), (1,1).
class CubicEasing {
public:
    constexpr CubicEasing(double x1, double y1, double x2, double y2) : m_x1(x1), m_y1(y1), m_x2(x2), m_y2(y2) {}

    // The eased value at progress t; t is clamped to 0 .. 1 and the ends are exact.
    double transform(double t) const;

    static const CubicEasing easeIn;
    static const CubicEasing easeOut;
    static const CubicEasing easeInOut;
    static const CubicEasing easeOutCubic;
    static const CubicEasing easeOutQuart;
    static const CubicEasing easeOutBack;

private:
    double m_x1, m_y1, m_x2, m_y2;
};

// The progress of an animation that runs over the interval a..b of its controller.
double intervalProgress(double t, double a, double b);

} // namespace zd
