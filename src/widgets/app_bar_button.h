#pragma once

// Header only: the screens library is compiled in batches of its sources, and a source of its own
// would move every later source into another batch.

#include "navigation/nav_ext.h"
#include "widgets/material_icons.h"

#include <QHBoxLayout>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <functional>

namespace zd {

// A page's app bar: a strip 56 high named "AppBar", filled with the background (a CSS colour),
// and the row its controls go in, with the margins given at the left and the right.
struct AppBarStrip {
    QWidget* widget;
    QHBoxLayout* row;
};
inline AppBarStrip appBarStrip(const QString& background, int leftMargin, int rightMargin) {
    auto* appBar = new QWidget;
    appBar->setObjectName("AppBar");
    appBar->setAttribute(Qt::WA_StyledBackground);
    appBar->setFixedHeight(56);
    appBar->setStyleSheet(QStringLiteral("QWidget#AppBar { background: %1; }").arg(background));
    auto* row = new QHBoxLayout(appBar);
    row->setContentsMargins(leftMargin, 0, rightMargin, 0);
    return {appBar, row};
}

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
