#pragma once

// The look the online and LAN pages share: colours as style-sheet text and labels that show their
// text as plain text only, since names, lobby titles and statuses arrive from the network.

#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QString>

#include <initializer_list>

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

// The 56-px app bar of an online page in its colour: the leading button (back or close; none
// leaves a small gap), the title in white, then the actions at the right.
inline QWidget* onlineAppBar(QRgb color, QWidget* leading, const QString& title,
                             std::initializer_list<QWidget*> actions = {}) {
    auto* appBar = new QWidget;
    appBar->setObjectName("AppBar");
    appBar->setAttribute(Qt::WA_StyledBackground);
    appBar->setFixedHeight(56);
    appBar->setStyleSheet(QStringLiteral("QWidget#AppBar { background: %1; }").arg(onlineCss(color)));
    auto* bar = new QHBoxLayout(appBar);
    bar->setContentsMargins(8, 0, 16, 0);
    if (leading != nullptr) {
        bar->addWidget(leading);
    } else {
        bar->addSpacing(8);
    }
    QLabel* label = onlinePlainLabel(title, 20, 0xFFFFFFFF);
    label->setObjectName("title");
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    bar->addWidget(label, 1);
    for (QWidget* action : actions) {
        bar->addWidget(action);
    }
    return appBar;
}

} // namespace zd
