#include "screens/splash/splash_scene_painter.h"

#include "screens/splash/constellation_painter.h"
#include "screens/splash/distant_sun_painter.h"
#include "screens/splash/nebula_painter.h"
#include "screens/splash/orbiting_moons_painter.h"
#include "screens/splash/planet_painter.h"
#include "screens/splash/shooting_star_painter.h"
#include "screens/splash/star_cluster_painter.h"
#include "screens/splash/star_field_painter.h"

#include <QPainter>

namespace zd {

void paintSplashScene(QPainter& painter, QSizeF size, const SpaceScene& scene, const SplashSceneTimes& times) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(QPointF(0, 0), size), QColor::fromRgba(kSplashBackground));
    NebulaPainter(scene.nebulae, times.nebula).paint(painter, size);
    DistantSunPainter(times.twinkle).paint(painter, size);
    StarClusterPainter(scene.starClusters, times.twinkle).paint(painter, size);
    StarFieldPainter(scene.stars, times.twinkle).paint(painter, size);
    ConstellationPainter(scene.constellations, times.twinkle, times.planet).paint(painter, size);
    OrbitingMoonsPainter(scene.orbitingMoons, times.orbit, times.twinkle, true).paint(painter, size);
    PlanetPainter(times.planet).paint(painter, size);
    OrbitingMoonsPainter(scene.orbitingMoons, times.orbit, times.twinkle, false).paint(painter, size);
    ShootingStarPainter(scene.shootingStars, times.shootingStar).paint(painter, size);
    painter.restore();
}

} // namespace zd
