#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;
class QPainterPath;

namespace zd {

// Text wrapped at word boundaries to a width, in at most maxLines lines; text that needs more
// has its last line cut with an ellipsis.
QStringList elidedLines(const QString& text, const QFont& font, double width, int maxLines);

// The height of those lines (one line height each).
double elidedTextHeight(const QString& text, const QFont& font, double width, int maxLines);

// The glyph outlines of the lines, each centred across the width, starting at the top of the
// rectangle.
QPainterPath centredTextPath(const QStringList& lines, const QFont& font, const QRectF& box);

} // namespace zd
