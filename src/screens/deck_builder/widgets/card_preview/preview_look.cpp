/*
 * Makes the labels, pills, icons and tinted frames from which the preview's sections are
 * assembled. The label functions return a new widget owned by the given parent; with a null parent
 * the caller must place or delete it. TintedBox only keeps two colours and paints them, leaving
 * its layout and children to the code that builds it.
 */
#include "screens/deck_builder/widgets/card_preview/preview_look.h"

#include "widgets/material_icons.h"

#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QPalette>

#include <algorithm>

namespace zd::card_preview {

// The opacity replaces any alpha already in the colour and is not multiplied with it. Clamping
// keeps it in the 0 to 1 range that setAlphaF accepts.
QColor withAlpha(QRgb color, double opacity) {
    QColor result = QColor::fromRgba(color);
    result.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return result;
}

QLabel* textLabel(const QString& text, QColor color, int pixelSize, bool bold, bool italic, bool wrap,
                  QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    QFont font;
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setItalic(italic);
    label->setFont(font);
    // The colour is set through the palette and the size through the font, with no style sheet, so
    // a caller can still change the font afterwards.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setWordWrap(wrap);
    return label;
}

QLabel* pill(const QString& text, QRgb color, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    const QColor c = QColor::fromRgba(color);
    // An arg call replaces every occurrence of the lowest remaining marker, so three calls fill
    // all nine places.
    label->setStyleSheet(QStringLiteral("QLabel { background: rgba(%1, %2, %3, 51); color: rgb(%1, %2, %3); "
                                        "border: 1px solid rgb(%1, %2, %3); border-radius: 4px; padding: 1px 6px; "
                                        "font-size: 11px; font-weight: bold; }")
                             .arg(c.red())
                             .arg(c.green())
                             .arg(c.blue()));
    return label;
}

TintedBox::TintedBox(QColor fill, QColor outline, QWidget* parent)
    : QFrame(parent), m_fill(std::move(fill)), m_outline(std::move(outline)) {}

void TintedBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_outline, 1));
    painter.setBrush(m_fill);
    // The half-pixel inset centres the 1 px pen on the edge pixels: a box 100 wide is outlined
    // from 0.5 to 99.5, so the stroke is not cut off at the widget's edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

QLabel* iconLabel(char16_t glyph, int pixelSize, QColor color, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(MaterialIcons::icon(glyph, pixelSize, color).pixmap(pixelSize, pixelSize));
    label->setFixedSize(pixelSize, pixelSize);
    return label;
}

} // namespace zd::card_preview
