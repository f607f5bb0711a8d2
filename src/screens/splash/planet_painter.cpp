#include "screens/splash/planet_painter.h"

#include "screens/splash/splash_canvas.h"
#include "screens/splash/splash_paint.h"
#include "utils/gaussian_blur.h"

#include "platform/random.h"

#include <QPainter>

#include <array>
#include <cmath>
#include <numbers>

namespace zd {

namespace {

// The craters stand in the same places on every paint and in every scene.
constexpr uint32_t kCraterSeed = 42;
constexpr int kCraterCount = 12;

double bandY(QSizeF size, int j) {
    const double r = PlanetPainter::radius(size);
    return PlanetPainter::centre(size).y() - 0.6 * r + 0.25 * r * j;
}

} // namespace

double PlanetPainter::light(double q) { return (std::sin(kTwoPi * q) + 1.0) / 2.0; }

int PlanetPainter::visibleBandCount(QSizeF size) {
    int count = 0;
    for (int j = 0; j < 4; ++j) {
        count += bandY(size, j) < size.height() ? 1 : 0;
    }
    return count;
}

void PlanetPainter::paint(QPainter& painter, QSizeF size) const { paintWithGlowPlane(*this, painter, size); }

void PlanetPainter::paint(SplashCanvas& canvas, QSizeF size) const {
    const double l = m_light;
    const QPointF p = centre(size);
    const double r = radius(size);
    const QColor c1 = mixColors(0xFF2D1B4E, 0xFFF3E5F5, l);
    const QColor c2 = mixColors(0xFF1A0F2E, 0xFFE1BEE7, l);
    const QColor c3 = mixColors(0xFF0D0816, 0xFFCE93D8, l);
    const QColor atmosphere = mixColors(0xFF7C4DFF, kWhite, l);
    const double glow = 0.8 + 0.4 * l;

    // The atmosphere and the rim glow, all about the planet's centre.
    std::array<BlurredRing, 7> air;
    for (int n = 5; n >= 0; --n) {
        const double radius = r * (1.0 + 0.15 * n);
        air[static_cast<size_t>(5 - n)] = {radius, 0.3 * radius,
                                           colorAt(atmosphere, (0.03 + 0.05 * l) * glow / (n + 1))};
    }
    air[6] = {1.05 * r, 0.1 * r, colorAt(atmosphere, (0.15 + 0.15 * l) * glow)};
    canvas.glowRings(p, air);

    // The body, lit from the upper left; with the craters, bands and the light arc on it.
    const QRectF body(p.x() - r, p.y() - r, 2 * r, 2 * r);
    QPainter* painter = canvas.fine(body);
    if (painter == nullptr) {
        return;
    }
    fillDisc(*painter, p, r, alignedRadialGradient(body, {-0.3, -0.3}, 0.5, {{0.0, c1}, {0.5, c2}, {1.0, c3}}));

    SeededRandom random(kCraterSeed);
    const QColor craterColor = colorAt(mixColors(0xFF1A0F2E, 0xFFCE93D8, l), craterAlpha(l));
    for (int i = 0; i < kCraterCount; ++i) {
        const double direction = kTwoPi * random.nextDouble();
        const double distance = 0.8 * r * random.nextDouble();
        const double craterRadius = 0.02 * r + 0.08 * r * random.nextDouble();
        const QPointF at = p + QPointF(std::cos(direction), std::sin(direction)) * distance;
        if (at.y() >= size.height() + craterRadius) {
            continue;
        }
        canvas.circle(at, craterRadius, craterColor, craterRadius / 2.0);
    }

    // The bands, each a shallow curve between two points of the rim that sags by 0.01 r at its
    // middle: the arc of the circle through those three points, which a quadratic curve that
    // shallow follows to within a thousandth of a pixel.
    const QColor bandColor = colorAt(mixColors(0xFF3D2066, 0xFFB39DDB, l), 0.15);
    const QColor arcColor = colorAt(mixColors(0xFFE1BEE7, kWhite, l), lightArcAlpha(l));
    const double blur = 0.02 * r;
    const double sag = 0.01 * r;
    for (int j = 0; j < 4; ++j) {
        const double y = bandY(size, j);
        if (y >= size.height()) {
            continue;
        }
        const double dy = y - p.y();
        const double half = std::sqrt(std::max(0.0, r * r - dy * dy));
        if (!(half > 0.0)) {
            continue;
        }
        const double bend = (half * half + sag * sag) / (2.0 * sag);
        const QPointF middle(p.x(), y + sag - bend);
        const double end = std::atan2(bend - sag, half);
        canvas.fine(QRectF(p.x() - half, y, 2.0 * half, sag).adjusted(-4 * blur, -4 * blur, 4 * blur, 4 * blur));
        fillBlurredArc(*painter, middle, bend, std::numbers::pi - end, 2.0 * end - std::numbers::pi, 0.02 * r, blur,
                       bandColor);
    }
    // The light on the upper rim, from -144° to -36° (angles growing towards +y, as on screen).
    const double degree = std::numbers::pi / 180.0;
    canvas.fine(QRectF(p.x() - r, p.y() - r, 2 * r, r - r * std::sin(36.0 * degree))
                    .adjusted(-4 * blur, -4 * blur, 4 * blur, 4 * blur));
    fillBlurredArc(*painter, p, r, -144.0 * degree, 108.0 * degree, 0.03 * r, blur, arcColor);
}

} // namespace zd
