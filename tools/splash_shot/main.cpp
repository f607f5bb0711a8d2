// Paints one splash space scene into a PNG, to look at: splash_shot OUT.png [width height seed]
#include "screens/splash/splash_scene_painter.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.png [width height seed]\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int width = argc > 3 ? std::atoi(argv[2]) : 1280;
    const int height = argc > 3 ? std::atoi(argv[3]) : 720;
    const auto seed = static_cast<uint32_t>(argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 7);
    if (width < 1 || height < 1 || width > 8192 || height > 8192) {
        std::fprintf(stderr, "width and height must lie within 1 .. 8192\n");
        return 2;
    }
    zd::SeededUniformSource source{zd::SeededRandom(seed)};
    const zd::SpaceScene scene = zd::generateSpaceObjects(source);
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&image);
        // A moment with numerals showing, the planet half lit and a shooting star under way.
        zd::paintSplashScene(painter, QSizeF(width, height), scene, {0.4, 0.3, 0.1, 0.6, 0.05});
    }
    if (!image.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
