#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>

class QPainter;
class QPainterPath;

namespace zd {

// A soft shadow or glow cast by a shape: its colour, offset, blur radius (a Gaussian of
// standard deviation blur / 2) and spread (the shape grown by that much on every side first).
struct BoxShadow {
    QColor color;
    QPointF offset;
    double blurRadius = 0;
    double spread = 0;
};

// Paints the shadow of a rounded rectangle (corner radius r; the spread grows the radius too).
void paintBoxShadow(QPainter& painter, const QRectF& box, double cornerRadius, const BoxShadow& shadow);
// The same for a circle of the given centre and radius.
void paintCircleShadow(QPainter& painter, QPointF centre, double radius, const BoxShadow& shadow);
// The shadow of any filled shape (no spread): text glyphs, icons.
void paintPathShadow(QPainter& painter, const QPainterPath& shape, const BoxShadow& shadow);

// How far beyond a shape its shadow can reach: spread + 3 sigma + the offset's length.
double shadowReach(const BoxShadow& shadow);

} // namespace zd
