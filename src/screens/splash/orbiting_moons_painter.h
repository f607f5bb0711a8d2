#pragma once

#include "screens/splash/space_scene.h"

#include <QColor>
#include <QPointF>
#include <QSizeF>

#include <optional>
#include <span>
#include <string_view>

class QPainter;

namespace zd {

class SplashCanvas;

// The moons of the planet. One painter draws the moons now behind the planet, another those in
// front of it, so each moon is drawn by exactly one of them; front moons show their numeral
// while they twinkle brightest.
class OrbitingMoonsPainter {
public:
    // o: the orbit cycle (120 s); t: the star twinkle (3 s).
    OrbitingMoonsPainter(std::span<const OrbitingMoonData> moons, double o, double t, bool behindPlanet)
        : m_moons(moons), m_o(o), m_t(t), m_behindPlanet(behindPlanet) {}

    // Alone, through a glow plane of its own.
    void paint(QPainter& painter, QSizeF size) const;
    // One pass of a frame (see SplashCanvas).
    void paint(SplashCanvas& canvas, QSizeF size) const;
    bool shouldRepaint(const OrbitingMoonsPainter& previous) const {
        return previous.m_o != m_o || previous.m_t != m_t;
    }

    // Where a moon stands at orbit value o and twinkle t, and how it is drawn.
    struct Placement {
        double angle = 0;
        QPointF position;
        bool behindPlanet = false;
        bool onScreen = false; // within the screen and a margin of 50
        double twinkle = 0;    // 0.4 .. 1
        double opacity = 0;    // 0.5 behind the planet, 1 in front
        double radius = 0;
    };
    static Placement placementOf(const OrbitingMoonData& moon, double o, double t, QSizeF size);

    // The numeral's size as a share of the base size, by its length in characters.
    static double numeralSizeFactor(std::string_view numeral);
    // The numeral's strength at twinkle k: none up to 0.75, then rising to 1.
    static std::optional<double> numeralStrength(double twinkle);
    // The face the numerals are set in.
    static QString numeralFamily();

private:
    void paintMoon(SplashCanvas& canvas, const OrbitingMoonData& moon, const Placement& at) const;
    void paintNumeral(QPainter& painter, const std::string& numeral, const QColor& color, QPointF centre, double radius,
                      double strength) const;
    static void drawDysnomia(SplashCanvas& canvas, QPointF centre, double radius, double twinkle, double opacity);

    std::span<const OrbitingMoonData> m_moons;
    double m_o;
    double m_t;
    bool m_behindPlanet;
};

} // namespace zd
