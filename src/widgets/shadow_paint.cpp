#include "widgets/shadow_paint.h"

#include "utils/gaussian_blur.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zd {

namespace {

void paintBlurredShape(QPainter& painter, const QPainterPath& shape, const BoxShadow& shadow) {
    if (shadow.color.alpha() == 0 || shape.isEmpty()) {
        return;
    }
    const QPainterPath moved = shape.translated(shadow.offset);
    const double sigma = sigmaForBlurRadius(shadow.blurRadius);
    paintBlurred(painter, sigma, moved.boundingRect(), [&](QPainter& layer) {
        layer.setPen(Qt::NoPen);
        layer.setBrush(shadow.color);
        layer.drawPath(moved);
    });
}

} // namespace

void paintBoxShadow(QPainter& painter, const QRectF& box, double cornerRadius, const BoxShadow& shadow) {
    const QRectF grown = box.adjusted(-shadow.spread, -shadow.spread, shadow.spread, shadow.spread);
    if (grown.width() <= 0 || grown.height() <= 0) {
        return;
    }
    const double radius = std::max(cornerRadius + shadow.spread, 0.0);
    QPainterPath shape;
    if (radius > 0) {
        shape.addRoundedRect(grown, radius, radius);
    } else {
        shape.addRect(grown);
    }
    paintBlurredShape(painter, shape, shadow);
}

void paintCircleShadow(QPainter& painter, QPointF centre, double radius, const BoxShadow& shadow) {
    const double grown = radius + shadow.spread;
    if (grown <= 0 || shadow.color.alpha() == 0) {
        return;
    }
    painter.save();
    fillBlurredCircle(painter, centre + shadow.offset, grown, sigmaForBlurRadius(shadow.blurRadius), shadow.color);
    painter.restore();
}

void paintPathShadow(QPainter& painter, const QPainterPath& shape, const BoxShadow& shadow) {
    paintBlurredShape(painter, shape, shadow);
}

double shadowReach(const BoxShadow& shadow) {
    return std::max(shadow.spread, 0.0) + 3.0 * sigmaForBlurRadius(shadow.blurRadius) +
           std::hypot(shadow.offset.x(), shadow.offset.y());
}

} // namespace zd
