#pragma once

#include <QColor>
#include <QImage>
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
// The shadow of any filled shape (no spread): text glyphs, icons. The shadows of the shapes
// painted lately are kept with their transform, so a shape painted again where it was is blurred
// once.
void paintPathShadow(QPainter& painter, const QPainterPath& shape, const BoxShadow& shadow);

// The blurred image of a rounded rectangle's shadow (no offset), in device pixels at the given
// scale, with room for the blur on every side: its top-left lies at the grown box's top-left
// minus shadowImageMargin(shadow, scale) pixels. Images are kept by (size, corner radius,
// spread, blur, colour, scale), so a shadow painted every frame is blurred once.
QImage boxShadowImage(QSizeF size, double cornerRadius, const BoxShadow& shadow, double scale = 1.0);
int shadowImageMargin(const BoxShadow& shadow, double scale);
// How many shadow images have been blurred so far (each a cache miss).
int boxShadowBlurCount();

// How far beyond a shape its shadow can reach: spread + 3 sigma + the offset's length.
double shadowReach(const BoxShadow& shadow);

} // namespace zd
