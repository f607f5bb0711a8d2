/*
 * Each nebula becomes four concentric blurred rings, handed to the canvas in one call. A sine of
 * the cycle value plus the nebula's own phase drives both size and alpha, so nebulae with
 * different phases swell at different times.
 */
#include "screens/splash/nebula_painter.h"

#include "screens/splash/splash_canvas.h"
#include "screens/splash/splash_paint.h"

#include <array>
#include <cmath>

namespace zd {

void NebulaPainter::paint(QPainter& painter, QSizeF size) const { paintWithGlowPlane(*this, painter, size); }

void NebulaPainter::paint(SplashCanvas& canvas, QSizeF size) const {
    const double width = size.width();
    for (const auto& nebula : m_nebulae) {
        const double pulse = std::sin(nebula.phase + kTwoPi * m_t);
        const QPointF centre(nebula.x * width, nebula.y * size.height());
        // Four glows, the largest and faintest first.
        std::array<BlurredRing, 4> glows;
        for (int n = 3; n >= 0; --n) {
            // At pulse 1 the outermost ring (n = 3) has 1.9 times the base radius at alpha 0.03.
            const double radius = nebula.radius * width * (0.9 + 0.1 * pulse) * (1.0 + 0.3 * n);
            glows[static_cast<size_t>(3 - n)] = {radius, radius / 2.0,
                                                 colorAt(nebula.color, (0.08 + 0.04 * pulse) / (n + 1))};
        }
        canvas.glowRings(centre, glows);
    }
}

} // namespace zd
