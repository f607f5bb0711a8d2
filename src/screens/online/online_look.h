#pragma once

// The look the online and LAN pages share: colours as style-sheet text and labels that show their
// text as plain text only, since names, lobby titles and statuses arrive from the network.

#include <QColor>
#include <QLabel>
#include <QString>

namespace zd {

inline QString onlineCss(QRgb rgb) { return QColor::fromRgba(rgb).name(QColor::HexArgb); }

// A transparent plain-text label in the colour and pixel size; weight is a CSS font weight
// ("bold", "600"), none for the normal one.
inline QLabel* onlinePlainLabel(const QString& text, int size, QRgb color, const QString& weight = {}) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; background: transparent; %3")
                             .arg(onlineCss(color))
                             .arg(size)
                             .arg(weight.isEmpty() ? QString() : QStringLiteral("font-weight: %1;").arg(weight)));
    return label;
}

} // namespace zd
