#include "screens/splash/planet_painter.h"

#include "screens/splash/splash_paint.h"

#include "platform/random.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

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

void PlanetPainter::paint(QPainter& painter, QSizeF size) const {
    const double l = light(m_q);
    const QPointF p = centre(size);
    const double r = radius(size);
    const QColor c1 = mixColors(0xFF2D1B4E, 0xFFF3E5F5, l);
    const QColor c2 = mixColors(0xFF1A0F2E, 0xFFE1BEE7, l);
    const QColor c3 = mixColors(0xFF0D0816, 0xFFCE93D8, l);
    const QColor atmosphere = mixColors(0xFF7C4DFF, kWhite, l);
    const double glow = 0.8 + 0.4 * l;

    for (int n = 5; n >= 0; --n) {
        const double radius = r * (1.0 + 0.15 * n);
        paintCircle(painter, p, radius, colorAt(atmosphere, (0.03 + 0.05 * l) * glow / (n + 1)), 0.3 * radius);
    }
    paintCircle(painter, p, 1.05 * r, colorAt(atmosphere, (0.15 + 0.15 * l) * glow), 0.1 * r);

    // The body, lit from the upper left.
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(alignedRadialGradient(QRectF(p.x() - r, p.y() - r, 2 * r, 2 * r), {-0.3, -0.3}, 0.5,
                                           {{0.0, c1}, {0.5, c2}, {1.0, c3}}));
    painter.drawEllipse(p, r, r);
    painter.restore();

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
        paintCircle(painter, at, craterRadius, craterColor, craterRadius / 2.0);
    }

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
        QPainterPath band(QPointF(p.x() - half, y));
        band.quadTo(QPointF(p.x(), y + 0.02 * r), QPointF(p.x() + half, y));
        strokePath(painter, band, 0.02 * r, colorAt(mixColors(0xFF3D2066, 0xFFB39DDB, l), 0.15), 0.02 * r);
    }

    // The light on the upper rim, from -144° to -36° (angles growing towards +y, as on screen).
    QPainterPath arc;
    const QRectF rim(p.x() - r, p.y() - r, 2 * r, 2 * r);
    arc.arcMoveTo(rim, 144.0);
    arc.arcTo(rim, 144.0, -108.0);
    strokePath(painter, arc, 0.03 * r, colorAt(mixColors(0xFFE1BEE7, kWhite, l), lightArcAlpha(l)), 0.02 * r);
}

} // namespace zd
