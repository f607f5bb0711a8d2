#include "widgets/material_icons.h"

#include <QPainter>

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

} // namespace zd::MaterialIcons
