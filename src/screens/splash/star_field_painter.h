#pragma once

#include "screens/splash/space_scene.h"

#include <QSizeF>

#include <span>

class QPainter;

namespace zd {

class SplashCanvas;

// The star field: a hundred twinkling stars, white to faintly violet.
class StarFieldPainter {
public:
    // t: the star twinkle, 0 → 1 every 3 s.
    StarFieldPainter(std::span<const StarData> stars, double t) : m_stars(stars), m_t(t) {}

    // Alone, through a glow plane of its own.
    void paint(QPainter& painter, QSizeF size) const;
    // One pass of a frame (see SplashCanvas).
    void paint(SplashCanvas& canvas, QSizeF size) const;
    bool shouldRepaint(const StarFieldPainter& previous) const { return previous.m_t != m_t; }

    // The star's opacity at t.
    static double starAlpha(const StarData& star, double t);

private:
    std::span<const StarData> m_stars;
    double m_t;
};

} // namespace zd
