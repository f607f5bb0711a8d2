#pragma once

// The look the card preview's sections share: plain-text labels (names, descriptions and effect
// texts come from card files, and markup in them is shown as typed), pills and tinted boxes.

#include <QColor>
#include <QFrame>
#include <QRgb>
#include <QString>

class QLabel;
class QWidget;

namespace zd::card_preview {

QColor withAlpha(QRgb color, double opacity);

// A plain-text label; wrapping ones fill the width they are given.
QLabel* textLabel(const QString& text, QColor color, int pixelSize, bool bold = false, bool italic = false,
                  bool wrap = false, QWidget* parent = nullptr);

// A small pill: bold text in the colour on the colour at 20 %, outlined in the colour.
QLabel* pill(const QString& text, QRgb color, QWidget* parent = nullptr);

// A rounded box filled with fill and outlined with outline.
class TintedBox : public QFrame {
public:
    TintedBox(QColor fill, QColor outline, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill;
    QColor m_outline;
};

// A label showing one Material icon.
QLabel* iconLabel(char16_t glyph, int pixelSize, QColor color, QWidget* parent = nullptr);

} // namespace zd::card_preview
