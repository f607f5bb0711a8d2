// One whole splash scene, all nine layers, painted into an image at the two common window sizes.
#include "screens/splash/splash_scene_painter.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

void paintScene(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    zd::SeededUniformSource source{zd::SeededRandom(7)};
    const zd::SpaceScene scene = zd::generateSpaceObjects(source);
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    double t = 0.0;
    for (auto _ : state) {
        // Every clock moves between frames, as on screen.
        t += 1.0 / 600.0;
        QPainter painter(&image);
        zd::paintSplashScene(painter, QSizeF(width, height), scene, {t, t * 3, t * 2, t / 5, t / 40});
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(paintScene)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
