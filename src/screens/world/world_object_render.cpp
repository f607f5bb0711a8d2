/*
 * Paints map objects as a few filled shapes, chosen by comparing the kind's text down one chain of
 * branches. The small helpers set a colour and fill one shape, and paintObject places them by
 * fractions of w and h around the foot point. Screen y grows downward, so heights are subtracted
 * from y. Later shapes cover earlier ones, which makes the order of calls part of each picture.
 * paintObject has no branch for "transparent" and would draw it as the fallback box, so a caller
 * asks isTransparentObject first.
 */
#include "screens/world/world_object_render.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace zd {

namespace {

// fillRect takes its colour directly and leaves the painter's brush as it was, unlike the helpers
// below.
void fillObjectRect(QPainter& painter, const QRectF& rect, const QColor& color) { painter.fillRect(rect, color); }

void fillObjectRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& color) {
    painter.setBrush(color);
    painter.drawRoundedRect(rect, radius, radius);
}

void fillObjectDisc(QPainter& painter, QPointF centre, double radius, const QColor& color) {
    painter.setBrush(color);
    painter.drawEllipse(centre, radius, radius);
}

// Takes full width and height, while drawEllipse wants radii, hence the halving.
void fillObjectEllipse(QPainter& painter, QPointF centre, double width, double height, const QColor& color) {
    painter.setBrush(color);
    painter.drawEllipse(centre, width / 2.0, height / 2.0);
}

QRectF objectCentredRect(QPointF centre, double width, double height) {
    return QRectF(centre.x() - width / 2.0, centre.y() - height / 2.0, width, height);
}

QRectF objectCorners(double left, double top, double right, double bottom) {
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// fromRgba keeps the alpha byte, which the barrel's see-through bands depend on; the plain QColor
// constructor from a QRgb would make them opaque.
QColor objectArgb(unsigned int argb) { return QColor::fromRgba(argb); }

} // namespace

bool isTransparentObject(const std::string& kind) { return kind == "transparent"; }

void paintObject(QPainter& painter, const std::string& kind, QPointF p, const QColor& c, double w, double h) {
    const double x = p.x();
    const double y = p.y();
    // The foot point is the middle of the bottom edge: p (100, 200) with w 40 and h 60 gives a box
    // from (80, 140) to (120, 200).
    const QRectF box = objectCorners(x - w / 2.0, y - h, x + w / 2.0, y);
    painter.save();
    // Without this each shape would get an outline in the caller's pen; save and restore keep the
    // change from leaking out.
    painter.setPen(Qt::NoPen);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (kind == "tree") {
        fillObjectRounded(painter, objectCentredRect({x, y - 0.25 * h}, 0.28 * w, 0.5 * h), 4, c);
        // Disc radii follow w alone: at w 40 this crown has radius 28 and is 56 across, wider than
        // the object's nominal box.
        fillObjectDisc(painter, {x, y - 0.62 * h}, 0.7 * w, objectArgb(0xFF2F5A32));
        fillObjectDisc(painter, {x - 0.35 * w, y - 0.5 * h}, 0.5 * w, objectArgb(0xFF386B3A));
        fillObjectDisc(painter, {x + 0.35 * w, y - 0.5 * h}, 0.5 * w, objectArgb(0xFF356837));
    } else if (kind == "bush") {
        fillObjectDisc(painter, {x, y - 0.4 * h}, 0.5 * w, objectArgb(0xFF356837));
        fillObjectDisc(painter, {x - 0.3 * w, y - 0.3 * h}, 0.36 * w, objectArgb(0xFF2F5A32));
        fillObjectDisc(painter, {x + 0.3 * w, y - 0.3 * h}, 0.36 * w, objectArgb(0xFF3C6E3E));
    } else if (kind == "house") {
        fillObjectRect(painter, objectCorners(x - 0.5 * w, y - 0.6 * h, x + 0.5 * w, y), c);
        // The wall's fillRect set no brush, so the roof polygon needs its own here.
        painter.setBrush(objectArgb(0xFF7A3B2A));
        painter.drawPolygon(
            QPolygonF({QPointF(x - 0.58 * w, y - 0.6 * h), QPointF(x, y - h), QPointF(x + 0.58 * w, y - 0.6 * h)}));
        fillObjectRounded(painter, objectCorners(x - 0.13 * w, y - 0.4 * h, x + 0.13 * w, y), 3,
                          objectArgb(0xFF3A2418));
    } else if (kind == "chest") {
        fillObjectRounded(painter, objectCorners(x - 0.5 * w, y - 0.6 * h, x + 0.5 * w, y), 4, c);
        // The lid ends at 0.55 h, below the body's top at 0.6 h, so the two overlap and no gap
        // shows.
        fillObjectRect(painter, objectCorners(x - 0.5 * w, y - h, x + 0.5 * w, y - 0.55 * h), objectArgb(0xFF6A4A2A));
        fillObjectRect(painter, objectCentredRect({x, y - 0.45 * h}, 0.16 * w, 0.22 * h), objectArgb(0xFFE8C860));
    } else if (kind == "chest_open") {
        fillObjectRounded(painter, objectCorners(x - 0.5 * w, y - 0.55 * h, x + 0.5 * w, y), 4, c);
        fillObjectRect(painter, QRectF(x - 0.42 * w, y - 0.5 * h, 0.84 * w, 0.18 * h), objectArgb(0xFF2A1C10));
        fillObjectRect(painter, objectCorners(x - 0.5 * w, y - h, x + 0.5 * w, y - 0.72 * h), objectArgb(0xFF5A3A1A));
    } else if (kind == "sign") {
        fillObjectRect(painter, objectCentredRect({x, y - 0.25 * h}, 0.16 * w, 0.5 * h), objectArgb(0xFF5A3A1A));
        fillObjectRounded(painter, objectCorners(x - 0.5 * w, y - h, x + 0.5 * w, y - 0.55 * h), 4, c);
    } else if (kind == "fountain") {
        // Centred on the foot point itself, so the basin reaches 0.25 h below y.
        fillObjectEllipse(painter, {x, y}, 1.1 * w, 0.5 * h, objectArgb(0xFF8A8A90));
        fillObjectEllipse(painter, {x, y - 0.08 * h}, 0.8 * w, 0.32 * h, objectArgb(0xFF5AA0D0));
        fillObjectRect(painter, objectCentredRect({x, y - 0.45 * h}, 0.18 * w, 0.55 * h), objectArgb(0xFF9A9AA0));
    } else if (kind == "barrel") {
        fillObjectRounded(painter, box, 0.2 * w, c);
        // With h 50 the bands start 15 and 30 above the foot and are 3 high; their alpha of 0x55
        // darkens the barrel's colour by a third.
        for (const double v : {0.3, 0.6}) {
            fillObjectRect(painter, objectCorners(x - 0.5 * w, y - v * h, x + 0.5 * w, y - v * h + 0.06 * h),
                           objectArgb(0x55000000));
        }
    } else if (kind == "lamp") {
        fillObjectRect(painter, objectCentredRect({x, y - 0.4 * h}, 0.14 * w, 0.8 * h), objectArgb(0xFF3A3A3A));
        fillObjectDisc(painter, {x, y - 0.85 * h}, 0.3 * w, objectArgb(0xFFFFE7A0));
    } else if (kind == "statue") {
        fillObjectRect(painter, objectCorners(x - 0.4 * w, y - 0.2 * h, x + 0.4 * w, y), objectArgb(0xFF7A7A80));
        fillObjectRounded(painter, QRectF(x - 0.25 * w, y - h, 0.5 * w, 0.8 * h), 0.2 * w, c);
    } else if (kind == "door") {
        fillObjectRounded(painter, box, 6, c);
        // Ends 0.02 h above the foot, so a thin strip of the frame stays visible underneath.
        fillObjectRounded(painter, QRectF(x - 0.32 * w, y - 0.86 * h, 0.64 * w, 0.84 * h), 4, objectArgb(0xFF2A1C12));
        fillObjectDisc(painter, {x + 0.2 * w, y - 0.45 * h}, 0.06 * w, objectArgb(0xFFE8C860));
    } else {
        fillObjectRounded(painter, box, 0.25 * w, c);
    }
    painter.restore();
}

} // namespace zd
