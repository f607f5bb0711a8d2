#include "widgets/material_icons.h"

#include <QFontMetricsF>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zd {

QFont materialIconFont(double pixelSize) {
    QFont font(QStringLiteral("Material Icons"));
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

QPainterPath materialIconPath(char16_t glyph, double size, QPointF topLeft) {
    const QFont font = materialIconFont(size);
    const QFontMetricsF metrics(font);
    const QString text = QString(QChar(glyph));
    QPainterPath path;
    // The glyphs sit in an em square: centred across, the em box from the top of the square.
    const double advance = metrics.horizontalAdvance(text);
    path.addText(QPointF(topLeft.x() + (size - advance) / 2.0,
                         topLeft.y() + (size + metrics.ascent() - metrics.descent()) / 2.0),
                 font, text);
    return path;
}

} // namespace zd
