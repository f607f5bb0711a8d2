#pragma once

#include "screens/splash/space_scene.h"

#include <QPointF>
#include <QSizeF>

#include <optional>
#include <span>

class QPainter;

namespace zd {

class SplashCanvas;

// The shooting stars, in front of everything else: three stars a third of the cycle apart.
class ShootingStarPainter {
public:
    // t: the shooting-star cycle, 0 → 1 every 8 s.
    ShootingStarPainter(std::span<const ShootingStarData> stars, double t) : m_stars(stars), m_t(t) {}

    // Alone, through a glow plane of its own.
    void paint(QPainter& painter, QSizeF size) const;
    // One pass of a frame (see SplashCanvas).
    void paint(SplashCanvas& canvas, QSizeF size) const;
    bool shouldRepaint(const ShootingStarPainter& previous) const { return previous.m_t != m_t; }

    // Where a star is at t and how bright; nothing while it is not under way.
    struct Flight {
        double progress = 0;
        double opacity = 0;
        QPointF head;
        QPointF tail;
    };
    static std::optional<Flight> flightAt(const ShootingStarData& star, double t, QSizeF size);

private:
    std::span<const ShootingStarData> m_stars;
    double m_t;
};

} // namespace zd
