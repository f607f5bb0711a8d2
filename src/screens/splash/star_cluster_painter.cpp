/*
 * Draws each cluster star as one small circle whose place comes from seeded draws and whose angle
 * and opacity follow the clock.
 */
#include "screens/splash/star_cluster_painter.h"

#include "screens/splash/splash_canvas.h"
#include "screens/splash/splash_paint.h"

#include <cmath>

namespace zd {

void StarClusterPainter::paint(QPainter& painter, QSizeF size) const { paintWithGlowPlane(*this, painter, size); }

void StarClusterPainter::paint(SplashCanvas& canvas, QSizeF size) const {
    for (const auto& cluster : m_clusters) {
        // Each star takes five draws in a fixed order, so one draw more or less per star would
        // shift the values of the stars after it.
        SeededRandom random(static_cast<uint32_t>(cluster.seed));
        const QPointF centre(cluster.x * size.width(), cluster.y * size.height());
        for (int64_t j = 0; j < cluster.starCount; ++j) {
            // The product of two draws crowds the stars towards the centre.
            const double distance = random.nextDouble() * random.nextDouble() * cluster.radius * size.width();
            const double direction = kTwoPi * random.nextDouble() + cluster.rotationSpeed * kTwoPi * m_t;
            const double radius = random.nextDouble() + 0.3;
            const double twinkle = std::sin(kTwoPi * m_t * (random.nextDouble() + 1.0) + static_cast<double>(j));
            const QPointF at = centre + QPointF(std::cos(direction), std::sin(direction)) * distance;
            // The sine's -1 to 1 becomes 0 to 1 before scaling, so at brightness 0.5 a star swings
            // between 0 and 0.3.
            canvas.circle(at, radius, colorAt(kWhite, (0.5 + 0.5 * twinkle) * cluster.brightness * 0.6), 1.0);
        }
    }
}

} // namespace zd
