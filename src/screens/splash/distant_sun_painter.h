#pragma once

#include <QPointF>
#include <QSizeF>

#include <array>
#include <optional>

class QPainter;

namespace zd {

class SplashCanvas;

// The distant sun high on the right: halo, a wash over the sky, lens flares, turning rays,
// corona, disc and hot spot, all pulsing with the twinkle cycle.
class DistantSunPainter {
public:
    // t: the star twinkle, 1 more every 3 s (it counts on past 1).
    explicit DistantSunPainter(double t) : m_t(t) {}

    // Alone, through a glow plane of its own.
    void paint(QPainter& painter, QSizeF size) const;
    // One pass of a frame (see SplashCanvas).
    void paint(SplashCanvas& canvas, QSizeF size) const;
    bool shouldRepaint(const DistantSunPainter& previous) const { return previous.m_t != m_t; }

    // The pulse, 0.8 .. 1.0.
    static double pulse(double t);
    static QPointF sunCentre(QSizeF size);
    // The radius of the sun's opaque disc.
    static double discRadius(QSizeF size) { return 0.018 * size.width(); }
    // Where the five lens flares fall; a flare that would fall outside the screen has none.
    static std::array<std::optional<QPointF>, 5> lensFlarePoints(QSizeF size);

private:
    double m_t;
};

} // namespace zd
