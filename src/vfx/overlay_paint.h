#pragma once

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPointF>
#include <QString>

#include <initializer_list>
#include <utility>

class QPainter;

namespace zd::overlay_paint {

// The drawing vocabulary of the unit overlays: colours at an opacity, plain, blurred and
// gradient circles, and centred text as paths (which take fractional sizes).

// The colour with its alpha replaced by 255 x opacity (clamped to 0..1), rounded.
QColor atOpacity(const QColor& color, double opacity);
// The channel-by-channel blend t of the way from a to b.
QColor blend(const QColor& a, const QColor& b, double t);

enum class Blend { normal, additive };

void fillCircle(QPainter& p, QPointF centre, double radius, const QColor& color, Blend mode = Blend::normal);
// A circle filled with a radial gradient from its centre (stop 0) to its edge (stop 1).
void fillRadialCircle(QPainter& p, QPointF centre, double radius,
                      std::initializer_list<std::pair<double, QColor>> stops, Blend mode = Blend::normal);
void strokeCircle(QPainter& p, QPointF centre, double radius, double width, const QColor& color);
// A stroked circle through a Gaussian blur of standard deviation sigma.
void strokeBlurredCircle(QPainter& p, QPointF centre, double radius, double width, double sigma, const QColor& color);
// A filled path through a Gaussian blur of standard deviation sigma.
void fillBlurredPath(QPainter& p, const QPainterPath& path, double sigma, const QColor& color);

// The text's outline at a pixel size, laid out left to right and centred on the point (half its
// advance to the left, half its line height up).
QPainterPath centredTextPath(const QString& text, const QFont& layoutFont, double size, QPointF centre);
// The face of the badge numbers.
QFont badgeFont(QFont::Weight weight);

} // namespace zd::overlay_paint
