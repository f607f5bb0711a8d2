/*
 * Supplies the colour, gradient and stroke helpers that the splash layers draw with. Colours and
 * gradients are computed as plain values, while filled discs and blurred strokes are passed on to
 * the blur utilities. Crisp strokes go through drawInBands, which repeats a drawing under a series
 * of narrow clips. strokeRay has a second route that blends pixels straight into the image, taken
 * only when the painter's state is simple enough for that arithmetic to match.
 */
#include "screens/splash/splash_paint.h"

#include "utils/gaussian_blur.h"

#include <QBrush>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace zd {

QColor colorAt(const QColor& c, double a) {
    QColor result = c;
    // The old alpha is discarded, not multiplied: 0.5 gives 127.5, which rounds to 128 whatever
    // c's opacity was.
    result.setAlpha(static_cast<int>(std::lround(255.0 * std::clamp(a, 0.0, 1.0))));
    return result;
}

QColor mixColors(const QColor& c1, const QColor& c2, double f) {
    // f isn't clamped, so callers must keep it within 0 to 1 for the channels to stay in range.
    auto lerp = [f](float a, float b) { return static_cast<float>(a + (b - a) * f); };
    return QColor::fromRgbF(lerp(c1.redF(), c2.redF()), lerp(c1.greenF(), c2.greenF()), lerp(c1.blueF(), c2.blueF()),
                            lerp(c1.alphaF(), c2.alphaF()));
}

void paintCircle(QPainter& painter, QPointF centre, double radius, const QColor& color, double blur) {
    fillBlurredCircle(painter, centre, radius, blur, color);
}

QRadialGradient alignedRadialGradient(const QRectF& box, QPointF alignment, double radiusFraction,
                                      const QGradientStops& stops) {
    // An alignment of 0 is the middle and ±1 an edge. In a box from 0 to 200 across, x = -0.5 puts
    // the centre at 50.
    const QPointF centre(box.center().x() + alignment.x() * box.width() / 2.0,
                         box.center().y() + alignment.y() * box.height() / 2.0);
    QRadialGradient gradient(centre, radiusFraction * std::min(box.width(), box.height()));
    gradient.setStops(stops);
    return gradient;
}

void fillDisc(QPainter& painter, QPointF centre, double radius, const QRadialGradient& gradient) {
    // Only the centre, radius and stops are passed on, so a separate focal point or a spread mode
    // set on the gradient has no effect.
    fillGradientDisc(painter, centre, radius, gradient.center(), gradient.radius(), gradient.stops());
}

QLinearGradient leftToRightGradient(QPointF a, QPointF b, const QGradientStops& stops) {
    // Normalizing makes the first stop sit on the left whichever point comes first, so swapping a
    // and b doesn't reverse the colours.
    const QRectF box = QRectF(a, b).normalized();
    QLinearGradient gradient(QPointF(box.left(), box.center().y()), QPointF(box.right(), box.center().y()));
    gradient.setStops(stops);
    return gradient;
}

void drawInBands(QPainter& painter, const QRect& deviceBox, const std::function<void()>& draw) {
    // Up to three spans a row (a partly covered pixel each side of the covered ones): a band stays
    // below the hundred or so spans from which Qt shares a fill out.
    constexpr int kBandRows = 24;
    const QTransform toDevice = painter.combinedTransform();
    // A band is a rectangle in the painter's coordinates only while they are moved and scaled.
    if (deviceBox.height() <= kBandRows || toDevice.type() > QTransform::TxScale) {
        draw();
        return;
    }
    const QTransform fromDevice = toDevice.inverted();
    for (int top = deviceBox.top(); top <= deviceBox.bottom(); top += kBandRows) {
        // QRect's bottom() is the last row inside, hence the + 1. A box of 60 rows from 0 gives
        // bands of 24, 24 and 12. Bands don't overlap, which keeps translucent strokes from being
        // laid down twice.
        const QRect band(deviceBox.left(), top, deviceBox.width(), std::min(kBandRows, deviceBox.bottom() + 1 - top));
        // Without the save and restore, each band's clip would be intersected with the one before
        // and nothing would be left to draw. The draw callback runs several times, so it must do
        // the same thing each time.
        painter.save();
        painter.setClipRect(fromDevice.mapRect(QRectF(band)), Qt::IntersectClip);
        draw();
        painter.restore();
    }
}

void strokeRay(QPainter& painter, QPointF from, QPointF to, double width, QRgb colour, double alphaAtLeft,
               double alphaAtTwoFifths) {
    const QColor left = colorAt(colour, alphaAtLeft);
    const QColor middle = colorAt(colour, alphaAtTwoFifths);
    const QTransform toDevice = painter.combinedTransform();
    QPaintDevice* device = painter.device();
    auto* image = device != nullptr && device->devType() == QInternal::Image ? static_cast<QImage*>(device) : nullptr;
    // Each condition rules out something the pixel loop doesn't handle: it reads and writes 32-bit
    // premultiplied words, ignores clip, opacity and other blend modes, and uses a single scale
    // for the width. A negative or NaN scale fails the m11 test too.
    if (image == nullptr || image->format() != QImage::Format_ARGB32_Premultiplied ||
        image->devicePixelRatio() != 1.0 || painter.hasClipping() ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() < 1.0 ||
        toDevice.type() > QTransform::TxScale || !(toDevice.m11() > 0.0) || toDevice.m11() != toDevice.m22()) {
        QPen pen(leftToRightGradient(from, to, {{0.0, left}, {0.4, middle}, {1.0, QColor(Qt::transparent)}}), width);
        pen.setCapStyle(Qt::RoundCap);
        // Widened by the full width, twice what the round caps need, so that the bands can't cut
        // the stroke.
        const QRectF reach = QRectF(from, to).normalized().adjusted(-width, -width, width, width);
        drawInBands(painter, toDevice.mapRect(reach).toAlignedRect().adjusted(-1, -1, 1, 1), [&] {
            painter.save();
            painter.setPen(pen);
            painter.drawLine(from, to);
            painter.restore();
        });
        return;
    }
    // In device pixels: the segment, the half width, and the box the gradient runs across.
    const QPointF a = toDevice.map(from);
    const QPointF b = toDevice.map(to);
    const QPointF d = b - a;
    const double length2 = QPointF::dotProduct(d, d);
    // The projection below divides by length2, so a segment of no length has to leave first.
    if (!(length2 > 0.0)) {
        // The painter strokes nothing for a line of no length.
        return;
    }
    // For a width of 4 at scale 1 this is 2.5: a pixel centre up to 1.5 from the segment is fully
    // covered, one at 2 is half covered.
    const double reach = width * toDevice.m11() / 2.0 + 0.5; // where a pixel's cover falls to 0
    const double boxLeft = std::min(a.x(), b.x());
    const double boxWidth = std::fabs(d.x());
    const double alpha0 = left.alpha();
    const double alpha1 = middle.alpha();
    const uint32_t rgb = colour & 0x00FFFFFFu;
    // Clamping to the image keeps scanLine in range. A ray wholly above or below leaves top
    // greater than bottom, and the loop doesn't run.
    const int top = std::max(0, static_cast<int>(std::floor(std::min(a.y(), b.y()) - reach)));
    const int bottom = std::min(image->height() - 1, static_cast<int>(std::ceil(std::max(a.y(), b.y()) + reach)));
    for (int y = top; y <= bottom; ++y) {
        const double cy = y + 0.5;
        // The columns within reach of the line on this row, and of the segment's ends.
        double first = boxLeft - reach;
        double last = boxLeft + boxWidth + reach;
        // Narrows the row to where the slanted stroke crosses it, so a long diagonal doesn't test
        // its whole box. At 45 degrees half is about 1.41 × reach. A nearly level line skips this
        // to avoid dividing by almost zero and keeps the full range.
        if (std::fabs(d.y()) > 1e-9) {
            const double across = a.x() + d.x() * (cy - a.y()) / d.y();
            const double half = reach * std::sqrt(length2) / std::fabs(d.y());
            first = std::max(first, across - half);
            last = std::min(last, across + half);
        }
        const int x0 = std::max(0, static_cast<int>(std::floor(first)));
        const int x1 = std::min(image->width() - 1, static_cast<int>(std::ceil(last)));
        auto* line = reinterpret_cast<uint32_t*>(image->scanLine(y));
        for (int x = x0; x <= x1; ++x) {
            const QPointF c(x + 0.5, cy);
            // The nearest point of the segment, as a fraction of its length. Clamping makes pixels
            // beyond an end measure their distance to that end, which rounds the caps.
            const double along = std::clamp(QPointF::dotProduct(c - a, d) / length2, 0.0, 1.0);
            const QPointF off = c - (a + d * along);
            const double cover = std::clamp(reach - std::hypot(off.x(), off.y()), 0.0, 1.0);
            if (cover <= 0.0) {
                continue;
            }
            // The gradient across the box, read at the pixel's centre and padded beyond it.
            const double t = boxWidth > 0.0 ? std::clamp((c.x() - boxLeft) / boxWidth, 0.0, 1.0) : 0.0;
            // Both pieces meet at alpha1 when t is 0.4. At 0.2 the value is halfway between alpha0
            // and alpha1, and at 0.7 it is half of alpha1.
            const double alpha = t < 0.4 ? alpha0 + (alpha1 - alpha0) * t / 0.4 : alpha1 * (1.0 - (t - 0.4) / 0.6);
            const auto source = static_cast<uint32_t>(std::lround(cover * alpha));
            if (source == 0) {
                continue;
            }
            // Laid over what is there (source-over, premultiplied).
            const QRgb paint = qPremultiply((source << 24) | rgb);
            const uint32_t keep = 255 - source;
            const QRgb under = line[x];
            auto channel = [&](int shift) {
                // Adding 127 makes the integer division round to nearest. With source 128, keep is
                // 127, and an old channel of 200 keeps 25527 / 255 = 100.
                const uint32_t kept = ((under >> shift & 0xFFu) * keep + 127) / 255;
                // The two terms are rounded separately, so the sum is capped to stop a carry into
                // the next channel.
                return std::min<uint32_t>(255, (paint >> shift & 0xFFu) + kept) << shift;
            };
            line[x] = channel(24) | channel(16) | channel(8) | channel(0);
        }
    }
}

void strokePath(QPainter& painter, const QPainterPath& path, double width, const QBrush& brush, double blur) {
    // Takes the painter as a parameter because the blurred route calls it with one of
    // paintBlurred's choosing. The pen and brush are therefore set inside, not beforehand.
    auto stroke = [&](QPainter& p) {
        QPen pen(brush, width);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    };
    const double half = width / 2.0;
    if (!(blur > 0.0)) {
        // Half the width is enough on every side: round caps and the pen's default bevel joins
        // reach no further from the path.
        const QRectF reach = path.boundingRect().adjusted(-half, -half, half, half);
        drawInBands(painter, painter.combinedTransform().mapRect(reach).toAlignedRect().adjusted(-1, -1, 1, 1), [&] {
            painter.save();
            stroke(painter);
            painter.restore();
        });
        return;
    }
    // These bounds cover the sharp stroke only; the blur is passed separately.
    paintBlurred(painter, blur, path.boundingRect().adjusted(-half, -half, half, half), stroke);
}

} // namespace zd
