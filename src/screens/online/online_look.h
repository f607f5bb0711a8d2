#pragma once

// The look the online and LAN pages share: colours as style-sheet text and labels that show their
// text as plain text only, since names, lobby titles and statuses arrive from the network.

#include "navigation/nav_ext.h"
#include "screens/online/pulsing_icon.h"
#include "widgets/app_bar_button.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/progress_spinner.h"

#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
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

// A named plain-text label; onlineCentredText centres it in its cell.
inline QLabel* onlineText(const QString& text, const QString& name, int size, QRgb color, const QString& weight = {}) {
    QLabel* label = onlinePlainLabel(text, size, color, weight);
    label->setObjectName(name);
    return label;
}

inline QLabel* onlineCentredText(const QString& text, const QString& name, int size, QRgb color,
                                 const QString& weight = {}) {
    QLabel* label = onlineText(text, name, size, color, weight);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// A Material glyph as a centred label in the colour.
inline QLabel* onlineIcon(char16_t glyph, int size, QRgb color, const QString& name) {
    auto* icon = new QLabel(QString(QChar(glyph)));
    icon->setObjectName(name);
    icon->setFont(MaterialIcons::font(size));
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(onlineCss(color)));
    return icon;
}

// The pages' two kinds of button: filled (white bold text on the colour) and outlined (text and
// border in the colour, a light wash under the pointer). The padding is CSS ("12px 40px"); extra
// rules follow the button's own.
inline QString onlineFilledButtonCss(QRgb color, const QString& padding) {
    return QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 10px;"
                          " font-size: 16px; font-weight: bold; padding: %2; }")
        .arg(onlineCss(color), padding);
}

inline QString onlineOutlinedButtonCss(QRgb color, const QString& padding) {
    return QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %1;"
                          " border-radius: 10px; font-size: 16px; padding: %2; }"
                          "QPushButton:hover { background: rgba(255,255,255,20); }")
        .arg(onlineCss(color), padding);
}

inline QPushButton* onlineButton(const QString& text, const QString& name, const QString& css) {
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(css);
    return button;
}

// The body of a status page: a column with the pages' margins.
inline QVBoxLayout* onlineBodyColumn(QWidget* body, int spacing) {
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(32, 24, 32, 24);
    column->setSpacing(spacing);
    return column;
}

// The busy row: the spinner over a centred status line.
inline void onlineAddBusyRow(QVBoxLayout* column, const QString& text) {
    column->addWidget(new ProgressSpinner(40, 4.0, QColor::fromRgba(MaterialColors::lightBlue.shade(300))), 0,
                      Qt::AlignHCenter);
    column->addWidget(onlineCentredText(text, "statusText", 15, MaterialColors::grey.shade(300)));
}

// A page rebuilt whole on every change of state. begin() hides the content before, which goes on a
// later event-loop step (the click that asked for the rebuild may still be running in it), and gives
// the new page's column; show() lays the new page over the whole screen.
struct OnlinePage {
    QWidget* page;
    QVBoxLayout* column;

    static OnlinePage begin(QWidget* screen, QPointer<QWidget>& content) {
        if (content) {
            QWidget* old = content;
            content = nullptr;
            old->hide();
            old->deleteLater();
        }
        auto* page = new QWidget(screen);
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        return {page, column};
    }

    void show(QWidget* screen, QPointer<QWidget>& content) const {
        content = page;
        page->setGeometry(screen->rect());
        page->show();
    }

    // The content kept over the whole screen as the screen's size changes.
    static void fit(QWidget* screen, const QPointer<QWidget>& content) {
        if (content) {
            content->setGeometry(screen->rect());
        }
    }
};

// The cloud waiting pages' buttons, at least 180 px wide: Cancel outlined, Retry filled.
inline QPushButton* onlineCloudButton(const QString& text, const QString& name, bool outlined) {
    QPushButton* button = onlineButton(
        text, name,
        outlined ? onlineOutlinedButtonCss(MaterialColors::deepPurple.shade(100), QStringLiteral("10px 36px"))
                 : onlineFilledButtonCss(MaterialColors::deepPurple.shade(500), QStringLiteral("11px 36px")));
    button->setMinimumWidth(180);
    return button;
}

// The pulsing status icon of a waiting page outlives its rebuilds, so that the pulse goes on:
// parkIcon takes it out of the old page before OnlinePage::begin, addIcon puts it, in its glyph and
// colour now, into the new column (made on first use).
inline void onlineParkIcon(QWidget* screen, PulsingIcon* icon) {
    if (icon) {
        icon->setParent(screen);
        icon->hide();
    }
}

inline void onlineAddIcon(QVBoxLayout* column, QPointer<PulsingIcon>& icon, char16_t glyph, QColor color) {
    if (!icon) {
        icon = new PulsingIcon(glyph, color, 88);
    }
    icon->setGlyph(glyph, color);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    icon->show();
}

// The 56-px app bar of an online page in its colour: the leading button (back or close; none
// leaves a small gap), the title in white, then the actions at the right.
inline QWidget* onlineAppBar(QRgb color, QWidget* leading, const QString& title,
                             std::initializer_list<QWidget*> actions = {}) {
    const auto [appBar, bar] = appBarStrip(onlineCss(color), 8, 16);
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

// The app bar of a cloud waiting page: a Close button, the page's back control too, that calls
// onClose in the screen's context.
inline QWidget* onlineCloseBar(QWidget* screen, QWidget* page, const QString& title, std::function<void()> onClose) {
    QToolButton* close = appBarButton(MaterialIcons::close, QStringLiteral("Close"), QStringLiteral("closeButton"));
    QObject::connect(close, &QToolButton::clicked, screen, std::move(onClose));
    NavExt::setBackControl(page, close);
    return onlineAppBar(MaterialColors::deepPurple.shade(900), close, title);
}

// A cloud waiting page rebuilt: its pulsing icon kept for the new page, which begins under its
// Close bar.
inline OnlinePage onlineBeginWaitingPage(QWidget* screen, QPointer<QWidget>& content, PulsingIcon* icon,
                                         const QString& title, std::function<void()> onClose) {
    onlineParkIcon(screen, icon);
    const OnlinePage next = OnlinePage::begin(screen, content);
    next.column->addWidget(onlineCloseBar(screen, next.page, title, std::move(onClose)));
    return next;
}

} // namespace zd
