#include "screens/splash/splash_paint.h"

#include "utils/gaussian_blur.h"

#include <QBrush>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace zd {

QColor colorAt(const QColor& c, double a) {
    QColor result = c;
    result.setAlpha(static_cast<int>(std::lround(255.0 * std::clamp(a, 0.0, 1.0))));
    return result;
}

QColor mixColors(const QColor& c1, const QColor& c2, double f) {
    auto lerp = [f](float a, float b) { return static_cast<float>(a + (b - a) * f); };
    return QColor::fromRgbF(lerp(c1.redF(), c2.redF()), lerp(c1.greenF(), c2.greenF()), lerp(c1.blueF(), c2.blueF()),
                            lerp(c1.alphaF(), c2.alphaF()));
}

void paintCircle(QPainter& painter, QPointF centre, double radius, const QColor& color, double blur) {
    fillBlurredCircle(painter, centre, radius, blur, color);
}

QRadialGradient alignedRadialGradient(const QRectF& box, QPointF alignment, double radiusFraction,
                                      const QGradientStops& stops) {
    const QPointF centre(box.center().x() + alignment.x() * box.width() / 2.0,
                         box.center().y() + alignment.y() * box.height() / 2.0);
    QRadialGradient gradient(centre, radiusFraction * std::min(box.width(), box.height()));
    gradient.setStops(stops);
    return gradient;
}

void fillDisc(QPainter& painter, QPointF centre, double radius, const QRadialGradient& gradient) {
    fillGradientDisc(painter, centre, radius, gradient.center(), gradient.radius(), gradient.stops());
}

QLinearGradient leftToRightGradient(QPointF a, QPointF b, const QGradientStops& stops) {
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
        const QRect band(deviceBox.left(), top, deviceBox.width(), std::min(kBandRows, deviceBox.bottom() + 1 - top));
        painter.save();
        painter.setClipRect(fromDevice.mapRect(QRectF(band)), Qt::IntersectClip);
        draw();
        painter.restore();
    }
}

void strokePath(QPainter& painter, const QPainterPath& path, double width, const QBrush& brush, double blur) {
    auto stroke = [&](QPainter& p) {
        QPen pen(brush, width);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    };
    const double half = width / 2.0;
    if (!(blur > 0.0)) {
        const QRectF reach = path.boundingRect().adjusted(-half, -half, half, half);
        drawInBands(painter, painter.combinedTransform().mapRect(reach).toAlignedRect().adjusted(-1, -1, 1, 1), [&] {
            painter.save();
            stroke(painter);
            painter.restore();
        });
        return;
    }
    paintBlurred(painter, blur, path.boundingRect().adjusted(-half, -half, half, half), stroke);
}

} // namespace zd
