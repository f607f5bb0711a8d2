#pragma once

#include "screens/splash/space_scene.h"

#include <QSizeF>

#include <span>

class QPainter;

namespace zd {

class SplashCanvas;

// The nebulae: soft glows that breathe slowly; their radii follow the width alone.
class NebulaPainter {
public:
    // t: the nebula pulse, 0 → 1 → 0 over 6 + 6 s.
    NebulaPainter(std::span<const NebulaData> nebulae, double t) : m_nebulae(nebulae), m_t(t) {}

    // Alone, through a glow plane of its own.
    void paint(QPainter& painter, QSizeF size) const;
    // One pass of a frame (see SplashCanvas).
    void paint(SplashCanvas& canvas, QSizeF size) const;
    bool shouldRepaint(const NebulaPainter& previous) const { return previous.m_t != m_t; }

private:
    std::span<const NebulaData> m_nebulae;
    double m_t;
};

} // namespace zd
