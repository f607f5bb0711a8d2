// The splash scene painted into an image at the two common window sizes: the whole scene (all
// nine layers) and each layer on its own (through a glow plane of its own), every clock moving
// between frames as on screen.
#include "screens/splash/constellation_painter.h"
#include "screens/splash/distant_sun_painter.h"
#include "screens/splash/nebula_painter.h"
#include "screens/splash/orbiting_moons_painter.h"
#include "screens/splash/planet_painter.h"
#include "screens/splash/shooting_star_painter.h"
#include "screens/splash/splash_scene_painter.h"
#include "screens/splash/star_cluster_painter.h"
#include "screens/splash/star_field_painter.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <functional>

namespace {

using LayerPaint = std::function<void(QPainter&, QSizeF, const zd::SpaceScene&, const zd::SplashSceneTimes&)>;

void paintFrames(benchmark::State& state, const LayerPaint& paint) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    zd::SeededUniformSource source{zd::SeededRandom(7)};
    const zd::SpaceScene scene = zd::generateSpaceObjects(source);
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    double t = 0.0;
    {
        // The first frame makes the buffers that later frames reuse.
        QPainter painter(&image);
        paint(painter, QSizeF(width, height), scene, {});
    }
    for (auto _ : state) {
        t += 1.0 / 600.0;
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        paint(painter, QSizeF(width, height), scene, {t, t * 3, t * 2, t / 5, t / 40});
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

// The whole scene as the splash screen paints a frame: the renderer keeps its layers and buffers
// from frame to frame, and every clock has moved.
void paintScene(benchmark::State& state) {
    zd::SplashSceneRenderer renderer;
    paintFrames(state, [&renderer](QPainter& p, QSizeF s, const zd::SpaceScene& scene,
                                   const zd::SplashSceneTimes& times) { renderer.paint(p, s.toSize(), scene, times); });
}

void nebulae(benchmark::State& state) {
    paintFrames(state, [](QPainter& p, QSizeF s, const zd::SpaceScene& scene, const zd::SplashSceneTimes& times) {
        zd::NebulaPainter(scene.nebulae, times.nebula).paint(p, s);
    });
}

void distantSun(benchmark::State& state) {
    paintFrames(state, [](QPainter& p, QSizeF s, const zd::SpaceScene&, const zd::SplashSceneTimes& times) {
        zd::DistantSunPainter(times.twinkle).paint(p, s);
    });
}

void starClusters(benchmark::State& state) {
    paintFrames(state, [](QPainter& p, QSizeF s, const zd::SpaceScene& scene, const zd::SplashSceneTimes& times) {
        zd::StarClusterPainter(scene.starClusters, times.twinkle).paint(p, s);
    });
}

void starField(benchmark::State& state) {
    paintFrames(state, [](QPainter& p, QSizeF s, const zd::SpaceScene& scene, const zd::SplashSceneTimes& times) {
        zd::StarFieldPainter(scene.stars, times.twinkle).paint(p, s);
    });
}

void constellations(benchmark::State& state) {
    paintFrames(state, [](QPainter& p, QSizeF s, const zd::SpaceScene& scene, const zd::SplashSceneTimes& times) {
        zd::ConstellationPainter(scene.constellations, times.twinkle, times.planet).paint(p, s);
    });
}

void moonsBehind(benchmark::State& state) {
    paintFrames(state, [](QPainter& p, QSizeF s, const zd::SpaceScene& scene, const zd::SplashSceneTimes& times) {
        zd::OrbitingMoonsPainter(scene.orbitingMoons, times.orbit, times.twinkle, true).paint(p, s);
    });
}

void planet(benchmark::State& state) {
    paintFrames(state, [](QPainter& p, QSizeF s, const zd::SpaceScene&, const zd::SplashSceneTimes& times) {
        zd::PlanetPainter(times.planet).paint(p, s);
    });
}

void moonsInFront(benchmark::State& state) {
    paintFrames(state, [](QPainter& p, QSizeF s, const zd::SpaceScene& scene, const zd::SplashSceneTimes& times) {
        zd::OrbitingMoonsPainter(scene.orbitingMoons, times.orbit, times.twinkle, false).paint(p, s);
    });
}

void shootingStars(benchmark::State& state) {
    paintFrames(state, [](QPainter& p, QSizeF s, const zd::SpaceScene& scene, const zd::SplashSceneTimes& times) {
        zd::ShootingStarPainter(scene.shootingStars, times.shootingStar).paint(p, s);
    });
}

// An empty frame: the image fill and painter set-up that every figure above includes.
void emptyFrame(benchmark::State& state) {
    paintFrames(state, [](QPainter&, QSizeF, const zd::SpaceScene&, const zd::SplashSceneTimes&) {});
}

#define SPLASH_BENCH(name) BENCHMARK(name)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond)
SPLASH_BENCH(paintScene);
SPLASH_BENCH(nebulae);
SPLASH_BENCH(distantSun);
SPLASH_BENCH(starClusters);
SPLASH_BENCH(starField);
SPLASH_BENCH(constellations);
SPLASH_BENCH(moonsBehind);
SPLASH_BENCH(planet);
SPLASH_BENCH(moonsInFront);
SPLASH_BENCH(shootingStars);
SPLASH_BENCH(emptyFrame);

} // namespace
