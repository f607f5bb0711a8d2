#include "widgets/material_icons.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zd::MaterialIcons {

QFont font(double pixelSize) {
    QFont font{QString::fromLatin1(kFamily)};
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    // A glyph that the icon font lacks must not turn into a letter of another face.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

void paint(QPainter& painter, char16_t glyph, const QRectF& box, double pixelSize, const QColor& color) {
    painter.save();
    painter.setFont(font(pixelSize));
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, QString(QChar(glyph)));
    painter.restore();
}

QPainterPath path(char16_t glyph, double size, QPointF topLeft) {
    const QFont iconFont = font(size);
    const QFontMetricsF metrics(iconFont);
    const QString text = QString(QChar(glyph));
    QPainterPath outline;
    // The glyphs sit in an em square: centred across, the em box from the top of the square.
    const double advance = metrics.horizontalAdvance(text);
    outline.addText(QPointF(topLeft.x() + (size - advance) / 2.0,
                            topLeft.y() + (size + metrics.ascent() - metrics.descent()) / 2.0),
                    iconFont, text);
    return outline;
}

} // namespace zd::MaterialIcons
