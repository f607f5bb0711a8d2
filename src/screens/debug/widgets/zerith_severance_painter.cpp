/*
 * Turns a single progress value into one picture of a violet tear. paint works out the shared
 * geometry once and runs seven layer functions from back to front. Most layers skip themselves
 * outside their time window and rescale t to a local u from 0 to 1, which envelope then shapes
 * into opacity or size. The backdrop and frame use t directly and vanish at both ends, so progress
 * 0 and 1 paint nothing. viewOpacity and viewScale are separate curves that paint does not apply.
 */
#include "screens/debug/widgets/zerith_severance_painter.h"

#include "platform/random.h"
#include "utils/gaussian_blur.h"
#include "vfx/overlay_paint.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zd {

namespace {

using overlay_paint::atOpacity;
using overlay_paint::blend;

constexpr double kPi = std::numbers::pi;

double clamp01(double value) { return std::clamp(value, 0.0, 1.0); }

// The progress through a layer's window a..b.
double windowProgress(double t, double begin, double end) { return clamp01((t - begin) / (end - begin)); }

// Both ends are excluded, so a layer is absent at the exact start and end of its window.
bool inside(double t, double begin, double end) { return t > begin && t < end; }

// The colour with its alpha replaced by 255 x opacity, rounded to a whole number.
QColor withAlphaOf(const QColor& color, double opacity) {
    QColor result = color;
    result.setAlpha(static_cast<int>(std::lround(255.0 * clamp01(opacity))));
    return result;
}

// Geometry shared by the layers, in coordinates whose origin is the canvas's top left corner.
struct Canvas {
    double w;
    double h;
    QPointF centre;
    double radius; // min(w, h) / 2
    QRectF bounds;
};

void paintBackdrop(QPainter& painter, const Canvas& canvas, double t) {
    // envelope falls below 0 for progress outside 0 to 1, hence the clamp. At t = 0.075 the
    // backdrop is half risen, giving 0.95 x 0.5 = 0.475.
    const double opacity = 0.95 * clamp01(ZerithSeverancePainter::envelope(t, 0.15, 0.75));
    if (opacity <= 0) {
        return;
    }
    QPainterPath box;
    box.addRoundedRect(canvas.bounds, 4, 4);
    painter.fillPath(box, atOpacity(QColor::fromRgba(0xFF0D0221), opacity));
}

void paintGlowRing(QPainter& painter, const Canvas& canvas, double t) {
    if (!inside(t, 0.05, 0.85)) {
        return;
    }
    const double u = windowProgress(t, 0.05, 0.85);
    // The ring widens while its line thins: at t = 0.45, u is 0.5, the radius 0.7 of the canvas
    // radius and the pen 1.75 wide.
    const double radius = canvas.radius * (0.5 + 0.4 * u);
    const double width = 2.5 - 1.5 * u;
    const QColor color = atOpacity(QColor::fromRgba(0xFF7B2FBE), 0.6 * ZerithSeverancePainter::envelope(u, 0.3, 0.7));
    paintBlurred(painter, 4, canvas.bounds, [&](QPainter& layer) {
        layer.setPen(QPen(color, width));
        layer.setBrush(Qt::NoBrush);
        layer.drawEllipse(canvas.centre, radius, radius);
    });
}

void paintRift(QPainter& painter, const Canvas& canvas, double t) {
    if (!inside(t, 0.08, 0.9)) {
        return;
    }
    const double u = windowProgress(t, 0.08, 0.9);
    // With b = 1 and u at most 1 the falling branch, which would divide by zero, is not reached.
    // The rift gains its full height by u = 0.3 and keeps it.
    const double halfHeight = 0.4 * canvas.h * ZerithSeverancePainter::envelope(u, 0.3, 1);
    // Equal bounds leave no hold, so the width peaks at u = 0.5 and closes again. A quadratic
    // curve reaches half its control point's offset, so the lens extends at most 0.3 of the canvas
    // radius to each side.
    const double bulge = 0.6 * canvas.radius * ZerithSeverancePainter::envelope(u, 0.5, 0.5);
    // With a = 0 there is no rise: the rift starts at full strength, holds until u = 0.8 and is at
    // half by u = 0.9.
    const double fade = clamp01(ZerithSeverancePainter::envelope(u, 0, 0.8));
    const QPointF c = canvas.centre;
    QPainterPath lens;
    lens.moveTo(c.x(), c.y() - halfHeight);
    lens.quadTo(QPointF(c.x() + bulge, c.y()), QPointF(c.x(), c.y() + halfHeight));
    lens.quadTo(QPointF(c.x() - bulge, c.y()), QPointF(c.x(), c.y() - halfHeight));
    lens.closeSubpath();
    painter.fillPath(lens, atOpacity(QColor::fromRgba(0xFF1A0033), 0.9 * fade));
    // The blend weight swings one and a half times over the window: 1 at u = 1/6, 0 at 1/2 and 1
    // again at 5/6, which makes the edge shimmer.
    const QColor edge =
        atOpacity(blend(QColor::fromRgba(0xFFB388FF), QColor::fromRgba(0xFFE0E0E0), std::sin(3 * kPi * u) * 0.5 + 0.5),
                  0.9 * fade);
    paintBlurred(painter, 3, canvas.bounds, [&](QPainter& layer) {
        layer.setPen(QPen(edge, 1.8));
        layer.setBrush(Qt::NoBrush);
        layer.drawPath(lens);
    });
}

void paintCracks(QPainter& painter, const Canvas& canvas, double t) {
    if (!inside(t, 0.12, 0.85)) {
        return;
    }
    const double u = windowProgress(t, 0.12, 0.85);
    const double fade = 0.8 * clamp01(ZerithSeverancePainter::envelope(u, 0.2, 0.6));
    SeededRandom random(42);
    for (int i = 0; i < 8; ++i) {
        // Each crack takes five numbers in this order. One draw more or fewer would reshape the
        // cracks after it.
        const double d1 = random.nextDouble();
        const double d2 = random.nextDouble();
        const double d3 = random.nextDouble();
        const double d4 = random.nextDouble();
        const double d5 = random.nextDouble();
        // The cracks are spread 45 degrees apart, and for draws from 0 to 1 the jitter of up to
        // 0.4 radians, about 23 degrees, keeps their order around the centre.
        const double angle = 2 * kPi * i / 8 + 0.4 * d1;
        const double inner = u * canvas.radius * (0.5 + 0.8 * d3);
        // The crack travels outwards while shrinking to 40 percent of its length. With u, d2 and
        // d3 all 0.5 it runs from 0.45 to 0.765 of the canvas radius.
        const double outer = inner + canvas.radius * (0.3 + 0.3 * d2) * (1 - 0.6 * u);
        const QPointF direction(std::cos(angle), std::sin(angle));
        const QColor color = i % 2 == 1 ? blend(QColor::fromRgba(0xFF9C27B0), QColor::fromRgba(0xFFCE93D8), d4)
                                        : blend(QColor::fromRgba(0xFFB0BEC5), QColor::fromRgba(0xFFE0E0E0), d4);
        QPen pen(withAlphaOf(color, fade), 1.2 + 0.8 * d5);
        pen.setCapStyle(Qt::RoundCap);
        paintBlurred(painter, 1.5, canvas.bounds, [&](QPainter& layer) {
            layer.setPen(pen);
            layer.drawLine(canvas.centre + direction * inner, canvas.centre + direction * outer);
        });
    }
}

void paintShards(QPainter& painter, const Canvas& canvas, double t) {
    if (!inside(t, 0.1, 0.9)) {
        return;
    }
    const double u = windowProgress(t, 0.1, 0.9);
    const double fade = 0.9 * clamp01(ZerithSeverancePainter::envelope(u, 0.15, 0.55));
    SeededRandom random(137);
    for (int i = 0; i < 14; ++i) {
        const double d1 = random.nextDouble();
        const double d2 = random.nextDouble();
        const double d3 = random.nextDouble();
        const double d4 = random.nextDouble();
        const double angle = 2 * kPi * d1;
        // By the end of the window a shard has travelled 0.6 to 1.6 canvas radii, so some leave
        // the canvas and are clipped by paint.
        const double distance = u * canvas.radius * (d2 + 0.6);
        const QPointF p = canvas.centre + QPointF(std::cos(angle), std::sin(angle)) * distance;
        // Each shard shrinks to half its first size. The diamond is z wide and 3z high.
        const double z = (1 + 2 * d3) * (1 - 0.5 * u);
        QPainterPath diamond;
        diamond.moveTo(p.x(), p.y() - 1.5 * z);
        diamond.lineTo(p.x() + 0.5 * z, p.y());
        diamond.lineTo(p.x(), p.y() + 1.5 * z);
        diamond.lineTo(p.x() - 0.5 * z, p.y());
        diamond.closeSubpath();
        const QColor color = withAlphaOf(blend(QColor::fromRgba(0xFFE1BEE7), QColor::fromRgba(0xFFFFFFFF), d4), fade);
        paintBlurred(painter, 1, canvas.bounds, [&](QPainter& layer) { layer.fillPath(diamond, color); });
    }
}

void paintFlash(QPainter& painter, const Canvas& canvas, double t) {
    if (!inside(t, 0.15, 0.45)) {
        return;
    }
    const double u = windowProgress(t, 0.15, 0.45);
    // The flash has no hold: it peaks at u = 0.3, which is t = 0.15 + 0.3 x 0.3 = 0.24, then fades
    // over the rest of the window.
    const double k = clamp01(ZerithSeverancePainter::envelope(u, 0.3, 0.3));
    const double radius = 0.3 * canvas.radius * (1 + 0.5 * u);
    // The negated test also stops a radius that is not a number, which radius <= 0 would let
    // through.
    if (!(radius > 0)) {
        return;
    }
    QRadialGradient gradient(canvas.centre, radius);
    gradient.setColorAt(0, atOpacity(Qt::white, 0.8 * k));
    gradient.setColorAt(0.5, atOpacity(QColor::fromRgba(0xFFB388FF), 0.4 * k));
    gradient.setColorAt(1, Qt::transparent);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(canvas.centre, radius, radius);
}

void paintFrame(QPainter& painter, const Canvas& canvas, double t) {
    const double opacity = 0.7 * clamp01(ZerithSeverancePainter::envelope(t, 0.1, 0.8));
    if (opacity <= 0) {
        return;
    }
    QPainterPath frame;
    // The half unit inset keeps most of the 1.5 wide stroke inside the clip; only its outer
    // quarter unit is cut.
    frame.addRoundedRect(QRectF(0.5, 0.5, canvas.w - 1, canvas.h - 1), 4, 4);
    painter.setPen(QPen(atOpacity(QColor::fromRgba(0xFF7C4DFF), opacity), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(frame);
}

} // namespace

// Expects a <= b. a may be 0 if x is never negative, and b may be 1 if x never exceeds 1, because
// those divisions are then not reached. The result is not clamped. With a = 0.1 and b = 0.7, both
// x = 0.05 and x = 0.85 give 0.5.
double ZerithSeverancePainter::envelope(double x, double a, double b) {
    if (x < a) {
        return x / a;
    }
    if (x > b) {
        return 1 - (x - b) / (1 - b);
    }
    return 1;
}

double ZerithSeverancePainter::viewOpacity(double t) { return clamp01(envelope(t, 0.1, 0.7)); }

// The pieces meet at 1.08 at both joints, so the scale never jumps. At t = 0.8 it is 1.08 - 0.38 x
// 0.5 = 0.89.
double ZerithSeverancePainter::viewScale(double t) {
    if (t < 0.15) {
        return 1 + 0.08 * t / 0.15;
    }
    if (t > 0.6) {
        return 1.08 - 0.38 * (t - 0.6) / 0.4;
    }
    return 1.08;
}

void ZerithSeverancePainter::paint(QPainter& painter, QSizeF size) const {
    if (size.isEmpty()) {
        return;
    }
    const Canvas canvas{size.width(), size.height(), QPointF(size.width() / 2, size.height() / 2),
                        std::min(size.width(), size.height()) / 2, QRectF(QPointF(0, 0), size)};
    const double t = m_progress;
    // The layers change pen, brush, hints and clip; the save and restore pair hides this from the
    // caller. The clip is intersected, so one set by the caller still holds.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(canvas.bounds, Qt::IntersectClip);
    // The order is the stacking order: the flash covers the rift, cracks and shards, and the frame
    // stays visible over everything.
    paintBackdrop(painter, canvas, t);
    paintGlowRing(painter, canvas, t);
    paintRift(painter, canvas, t);
    paintCracks(painter, canvas, t);
    paintShards(painter, canvas, t);
    paintFlash(painter, canvas, t);
    paintFrame(painter, canvas, t);
    painter.restore();
}

} // namespace zd
