/*
 * Draws each star as concentric rings around a point stored as fractions of the size, with one
 * sine of the clock dimming them together.
 */
#include "screens/splash/star_field_painter.h"

#include "screens/splash/splash_canvas.h"
#include "screens/splash/splash_paint.h"

#include <cmath>

namespace zd {

double StarFieldPainter::starAlpha(const StarData& star, double t) {
    const double twinkle = std::sin(star.twinkleSpeed * kTwoPi * t + star.twinklePhase);
    // The sine maps to 0.3 to 1 times the brightness, so a star of brightness 0.8 runs from 0.24
    // to 0.8.
    return star.brightness * (0.3 + 0.7 * (twinkle + 1.0) / 2.0);
}

void StarFieldPainter::paint(QPainter& painter, QSizeF size) const { paintWithGlowPlane(*this, painter, size); }

void StarFieldPainter::paint(SplashCanvas& canvas, QSizeF size) const {
    for (const auto& star : m_stars) {
        const QColor color = mixColors(kWhite, 0xFFB388FF, star.colorShift);
        const double alpha = starAlpha(star, m_t);
        const QPointF centre(star.x * size.width(), star.y * size.height());
        const double s = star.size;
        // Size 2 gives radii 6 to 4, 3 to 2 and 1 to 0, more opaque inwards.
        canvas.rings(centre, {{3.0 * s, 2.0 * s, colorAt(color, 0.2 * alpha)},
                              {1.5 * s, s, colorAt(color, 0.5 * alpha)},
                              {0.5 * s, 0.0, colorAt(color, alpha)}});
    }
}

} // namespace zd
