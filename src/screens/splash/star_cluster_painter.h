#pragma once

#include "screens/splash/space_scene.h"

#include <QSizeF>

#include <span>

class QPainter;

namespace zd {

class SplashCanvas;

// The star clusters: small crowds of white stars that turn slowly. Each cluster places its stars
// from a generator seeded anew on every paint, so they stand still from frame to frame.
class StarClusterPainter {
public:
    // t: the star twinkle, 0 → 1 every 3 s.
    StarClusterPainter(std::span<const StarClusterData> clusters, double t) : m_clusters(clusters), m_t(t) {}

    // Alone, through a glow plane of its own.
    void paint(QPainter& painter, QSizeF size) const;
    // One pass of a frame (see SplashCanvas).
    void paint(SplashCanvas& canvas, QSizeF size) const;
    bool shouldRepaint(const StarClusterPainter& previous) const { return previous.m_t != m_t; }

private:
    std::span<const StarClusterData> m_clusters;
    double m_t;
};

} // namespace zd
