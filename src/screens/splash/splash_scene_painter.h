#pragma once

#include "screens/splash/space_scene.h"

#include <QRgb>
#include <QSizeF>

class QPainter;

namespace zd {

// The values of the scene's animation clocks at one moment.
struct SplashSceneTimes {
    double nebula = 0;       // 0 → 1 → 0 over 6 + 6 s
    double twinkle = 0;      // 0 → 1 every 3 s
    double shootingStar = 0; // 0 → 1 every 8 s
    double planet = 0;       // 0 → 1 every 30 s
    double orbit = 0;        // 0 → 1 every 120 s
};

inline constexpr QRgb kSplashBackground = 0xFF030308;

// Paints the whole space scene over the splash background, its nine layers back to front:
// nebulae, distant sun, star clusters, star field, constellations, the moons behind the planet,
// the planet, the moons in front of it and the shooting stars.
void paintSplashScene(QPainter& painter, QSizeF size, const SpaceScene& scene, const SplashSceneTimes& times);

} // namespace zd
