#pragma once

#include <QPointF>
#include <QSizeF>

#include <cmath>

class QPainter;

namespace zd {

class SplashCanvas;

// The planet rising from the lower left corner, lit from the upper left; its light waxes and
// wanes over the 30 s planet cycle.
class PlanetPainter {
public:
    // q: the planet cycle, 0 → 1 every 30 s.
    explicit PlanetPainter(double q) : m_light(light(q)) {}
    // The planet at a light of its own, 0 (darkest) .. 1, whatever the cycle.
    static PlanetPainter withLight(double light) {
        PlanetPainter painter(0.0);
        painter.m_light = light;
        return painter;
    }

    // Alone, through a glow plane of its own.
    void paint(QPainter& painter, QSizeF size) const;
    // One pass of a frame (see SplashCanvas).
    void paint(SplashCanvas& canvas, QSizeF size) const;
    bool shouldRepaint(const PlanetPainter& previous) const { return previous.m_light != m_light; }

    // Shared with the moons: the planet's centre lies below the bottom edge.
    static QPointF centre(QSizeF size) { return {0.1 * size.width(), size.height() + 0.1 * size.width()}; }
    static double radius(QSizeF size) { return 0.25 * size.width(); }

    // The light, 0 (darkest) .. 1, at planet value q.
    static double light(double q);
    // The light rounded to a whole number of steps of kLightStep: no colour of the planet moves by
    // a whole level between two steps, so a planet kept at one step looks the same as one painted
    // at the light between it and the next.
    static double steppedLight(double q) { return std::round(light(q) / kLightStep) * kLightStep; }
    static constexpr double kLightStep = 1.0 / 256.0;
    static double craterAlpha(double light) { return 0.3 - 0.15 * light; }
    static double lightArcAlpha(double light) { return 0.08 + 0.15 * light; }
    // How many of the four surface bands lie above the bottom edge and are drawn.
    static int visibleBandCount(QSizeF size);

private:
    double m_light;
};

} // namespace zd
