#pragma once

#include <QColor>
#include <QGradientStops>
#include <QPointF>
#include <QRadialGradient>
#include <QRectF>
#include <QRgb>

#include <functional>

#include <numbers>

class QBrush;
class QPainter;
class QPainterPath;

namespace zd {

// Drawing conventions shared by the splash painters.

inline constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Colour c with its opacity replaced by a (255 × a rounded to the nearest integer, a clamped to 0 .. 1).
QColor colorAt(const QColor& c, double a);
inline QColor colorAt(QRgb c, double a) { return colorAt(QColor::fromRgba(c), a); }
// A global colour would silently convert to a QRgb of 2 or 3: name colours by their value instead.
QColor colorAt(Qt::GlobalColor, double) = delete;

inline constexpr QRgb kWhite = 0xFFFFFFFF;
inline constexpr QRgb kBlack = 0xFF000000;

// The component-wise linear interpolation from c1 (f = 0) to c2 (f = 1), alpha included.
QColor mixColors(const QColor& c1, const QColor& c2, double f);
inline QColor mixColors(QRgb c1, QRgb c2, double f) { return mixColors(QColor::fromRgba(c1), QColor::fromRgba(c2), f); }
QColor mixColors(Qt::GlobalColor, Qt::GlobalColor, double) = delete;

// A filled circle, crisp when blur is 0, else through a Gaussian of standard deviation blur.
void paintCircle(QPainter& painter, QPointF centre, double radius, const QColor& color, double blur = 0.0);

// A radial gradient whose centre is an alignment (-1 .. 1 across box) and whose radius is a
// fraction of the box's shorter side.
QRadialGradient alignedRadialGradient(const QRectF& box, QPointF alignment, double radiusFraction,
                                      const QGradientStops& stops);

// A disc of radius about centre filled with a simple radial gradient.
void fillDisc(QPainter& painter, QPointF centre, double radius, const QRadialGradient& gradient);

// The linear gradient over the rectangle spanned by two points, from the middle of its left edge
// to the middle of its right edge.
QLinearGradient leftToRightGradient(QPointF a, QPointF b, const QGradientStops& stops);

// Runs draw once for each band of a few rows of the device rectangle `deviceBox`, with the painter
// clipped to the band (within any clip it has): the picture of one run of draw over the box, but
// for a step or two where a band's edge crosses the rim of a stroke. Qt hands a fill of many spans
// to its thread pool, and on a busy or a single core the hand-over costs more than the fill; a
// band's fill is small enough to stay on this thread. Under a transform that turns or shears, draw
// runs once.
void drawInBands(QPainter& painter, const QRect& deviceBox, const std::function<void()>& draw);

// A ray from `from` to `to`, `width` wide with round caps, in colour (opaque) at an alpha that falls
// across the ray's box from left to right: alphaAtLeft (0 .. 1) at its left edge, alphaAtTwoFifths
// two fifths across, 0 at its right edge, as a pen of leftToRightGradient with those stops strokes
// it. Straight into a plain image (moved and scaled alike both ways, no clip, source-over) each
// pixel's cover is worked out from its distance to the segment, within a step or two of the
// painter's at the rim; otherwise the painter strokes it, in bands (drawInBands).
void strokeRay(QPainter& painter, QPointF from, QPointF to, double width, QRgb colour, double alphaAtLeft,
               double alphaAtTwoFifths);

// Strokes a path with round caps in brush, through a Gaussian of standard deviation blur when it
// is above 0.
void strokePath(QPainter& painter, const QPainterPath& path, double width, const QBrush& brush, double blur = 0.0);

} // namespace zd
