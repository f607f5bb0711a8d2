#pragma once

// Header only: the screens library is compiled in batches of its sources, and a source of its own
// would move every later source into another batch.

#include "navigation/nav_ext.h"
#include "widgets/material_icons.h"

#include <QString>
#include <QToolButton>

#include <functional>

namespace zd {

// An icon button of a page's app bar: a Material glyph in white, with its tooltip.
inline QToolButton* appBarButton(char16_t glyph, const QString& tooltip, const QString& name) {
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setText(QString(QChar(glyph)));
    button->setFont(MaterialIcons::font(24));
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    button->setStyleSheet("QToolButton { color: white; border: none; padding: 8px; }");
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The back arrow of an app bar (tooltip "Back"): runs onBack when pressed, and is page's back
// control, so Escape on the page presses it.
inline QToolButton* appBarBackButton(QWidget* page, std::function<void()> onBack) {
    QToolButton* back = appBarButton(MaterialIcons::arrowBack, QStringLiteral("Back"), QStringLiteral("backButton"));
    QObject::connect(back, &QToolButton::clicked, page, [onBack = std::move(onBack)] { onBack(); });
    NavExt::setBackControl(page, back);
    return back;
}

} // namespace zd
