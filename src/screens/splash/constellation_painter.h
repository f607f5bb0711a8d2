#pragma once

#include "screens/splash/constellation_catalogue.h"
#include "screens/splash/space_scene.h"

#include <QColor>
#include <QPointF>
#include <QSizeF>

#include <optional>
#include <span>

class QPainter;

namespace zd {

class SplashCanvas;

// The twelve zodiac constellations. Pisces and Aquarius take turns to glow in accent colours
// over the 30 s planet cycle, and a stream of sparks flows from Pisces to Aquarius.
class ConstellationPainter {
public:
    // t: the star twinkle (3 s); q: the planet cycle (30 s).
    ConstellationPainter(std::span<const ConstellationData> constellations, double t, double q)
        : m_constellations(constellations), m_t(t), m_q(q) {}

    // Alone, through a glow plane of its own.
    void paint(QPainter& painter, QSizeF size) const;
    // One pass of a frame (see SplashCanvas).
    void paint(SplashCanvas& canvas, QSizeF size) const;
    bool shouldRepaint(const ConstellationPainter& previous) const {
        return previous.m_t != m_t || previous.m_q != m_q;
    }

    // Size and opacity of a star by its magnitude (clamped to 0 .. 5.5 first).
    static double magnitudeToSize(double magnitude);
    static double magnitudeToOpacity(double magnitude);

    // A pattern point (px, py) placed in a square of side span centred on centre, turned by rotation.
    static QPointF transformPoint(double px, double py, QPointF centre, double span, double rotation);

    // The accent of a constellation at planet value q: Pisces glows with weight 1 - s, Aquarius
    // with weight s, s = (sin(2π·q) + 1) / 2; the others have none.
    struct Accent {
        QColor color;
        double weight = 0;
    };
    static std::optional<Accent> accentFor(std::string_view id, double q);

    // The white sparkle factor of a star of this magnitude: none from magnitude 2 on.
    static std::optional<double> whiteSparkleFactor(double magnitude);

private:
    void paintConstellation(SplashCanvas& canvas, QSizeF size, const ConstellationData& record,
                            const ConstellationPattern& pattern) const;
    void paintStream(SplashCanvas& canvas, QSizeF size, const std::vector<QPointF>& piscesPoints) const;

    std::span<const ConstellationData> m_constellations;
    double m_t;
    double m_q;
};

} // namespace zd
