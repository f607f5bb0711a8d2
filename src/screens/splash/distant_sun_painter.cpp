#include "screens/splash/distant_sun_painter.h"

#include "screens/splash/splash_canvas.h"
#include "screens/splash/splash_paint.h"
#include "utils/gaussian_blur.h"

#include <QPainter>

#include <cmath>

namespace zd {

namespace {

constexpr QRgb kSunColor = 0xFFFFF8E1;

struct Flare {
    double distance; // along the line to the screen centre, as a fraction of 0.4 × width
    double size;
    QRgb color;
};
constexpr std::array<Flare, 5> kFlares{{
    {0.15, 0.4, 0xFFFFEB3B},
    {0.3, 0.25, 0xFFFF9800},
    {0.5, 0.6, 0xFFE1BEE7},
    {0.7, 0.2, 0xFF81D4FA},
    {0.85, 0.35, 0xFFFFCC80},
}};

} // namespace

double DistantSunPainter::pulse(double t) { return 0.9 + 0.1 * std::sin(kTwoPi * t); }

QPointF DistantSunPainter::sunCentre(QSizeF size) { return {0.85 * size.width(), 0.12 * size.height()}; }

std::array<std::optional<QPointF>, 5> DistantSunPainter::lensFlarePoints(QSizeF size) {
    const QPointF sun = sunCentre(size);
    const QPointF toCentre = QPointF(size.width() / 2.0, size.height() / 2.0) - sun;
    const double length = std::hypot(toCentre.x(), toCentre.y());
    // With the sun at the centre every flare would sit on the sun.
    const QPointF direction = length > 0.0 ? toCentre / length : QPointF();
    std::array<std::optional<QPointF>, 5> points;
    for (size_t i = 0; i < kFlares.size(); ++i) {
        const QPointF p = sun + direction * (0.4 * size.width() * kFlares[i].distance);
        if (p.x() >= 0.0 && p.x() <= size.width() && p.y() >= 0.0 && p.y() <= size.height()) {
            points[i] = p;
        }
    }
    return points;
}

void DistantSunPainter::paint(QPainter& painter, QSizeF size) const { paintWithGlowPlane(*this, painter, size); }

void DistantSunPainter::paint(SplashCanvas& canvas, QSizeF size) const {
    const QPointF sun = sunCentre(size);
    const double k = pulse(m_t);
    // Every size of the sun's light is a multiple of its disc's radius.
    const double u = discRadius(size);

    // Outer halo.
    std::array<BlurredRing, 9> halo;
    for (int n = 8; n >= 0; --n) {
        const double radius = (15.0 + 8.0 * n) * u;
        halo[static_cast<size_t>(8 - n)] = {radius, 0.6 * radius, colorAt(kSunColor, 0.012 * k / (n + 1))};
    }
    canvas.glowRings(sun, halo);

    // A faint warm wash over the whole sky.
    const QRectF screen(QPointF(0, 0), size);
    canvas.wash(screen, alignedRadialGradient(screen, {2 * 0.85 - 1, 2 * 0.12 - 1}, 1.2,
                                              {{0.0, colorAt(0xFFFFF3E0, 0.04 * k)},
                                               {0.3, colorAt(0xFFFFE0B2, 0.02 * k)},
                                               {1.0, QColor(Qt::transparent)}}));

    // Lens flares along the line from the sun through the screen centre.
    const auto flarePoints = lensFlarePoints(size);
    for (size_t i = 0; i < kFlares.size(); ++i) {
        if (!flarePoints[i]) {
            continue;
        }
        const double q = kFlares[i].size * u * k;
        canvas.glowRings(*flarePoints[i], {{3.0 * q, 2.0 * q, colorAt(kFlares[i].color, 0.15 * k)},
                                           {q, q, colorAt(kFlares[i].color, 0.25 * k)}});
    }

    // Rays turning slowly, each with its own breathing length; one blur serves all twelve. They
    // are faint, a few steps of alpha at their brightest once blurred, and all in the sun's colour.
    std::array<QPointF, 12> ends;
    QRectF rays(sun, QSizeF(0, 0));
    for (int j = 0; j < 12; ++j) {
        const double theta = kTwoPi * j / 12.0 + 0.3 * m_t;
        const double length = (20.0 + 8.0 * std::sin(3.0 * theta + 4.0 * m_t)) * u;
        ends[static_cast<size_t>(j)] = sun + QPointF(std::cos(theta), std::sin(theta)) * length;
        rays |= QRectF(sun, ends[static_cast<size_t>(j)]).normalized();
    }
    const double rayWidth = 0.3 * u;
    rays.adjust(-rayWidth, -rayWidth, rayWidth, rayWidth);
    const double rayBlur = 0.5 * u;
    canvas.faintGlow(rayBlur, rays, kSunColor, [&](QPainter& p) {
        for (const QPointF& end : ends) {
            strokeRay(p, sun, end, rayWidth, kSunColor, 0.08 * k, 0.02 * k);
        }
    });

    // Corona.
    std::array<BlurredRing, 5> corona;
    for (int n = 4; n >= 0; --n) {
        const double radius = (1.5 + 1.2 * n) * u;
        corona[static_cast<size_t>(4 - n)] = {radius, 0.4 * radius, colorAt(kSunColor, 0.2 * k / (n + 1))};
    }
    canvas.glowRings(sun, corona);

    // Disc and hot spot.
    const QRectF discBox(sun.x() - u, sun.y() - u, 2 * u, 2 * u);
    if (QPainter* painter = canvas.fine(discBox)) {
        fillDisc(*painter, sun, u,
                 alignedRadialGradient(discBox, {0, 0}, 0.5,
                                       {{0.0, QColor(Qt::white)},
                                        {0.3, QColor::fromRgba(0xFFFFFDE7)},
                                        {0.7, QColor::fromRgba(0xFFFFEB3B)},
                                        {1.0, QColor::fromRgba(0xFFFF9800)}}));
    }
    canvas.circle(sun, 0.4 * u, colorAt(kWhite, 0.95 * k), 0.2 * u);
}

} // namespace zd
