/*
 * Builds the widgets that setup forms share: fonts, labels, icons, a scrolling column, a back
 * arrow for the title bar and a start button. The text and icon helpers turn their colour into a
 * style sheet through setupFormCss. A form typically gets its column from setupFormScrollingColumn
 * and adds its own rows to the returned layout; connecting the start button is left to the caller.
 */
#include "screens/debug/widgets/setup_form_look.h"

#include "navigation/nav_ext.h"
#include "screens/debug/widgets/panel_button.h"
#include "widgets/app_bar_button.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

#include <QColor>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

namespace zd {

namespace {

// The alpha is kept and written first, so 0x99FFFFFF becomes "#99ffffff". A colour given without
// alpha bits, such as 0x00FFFFFF, is fully transparent.
QString setupFormCss(QRgb rgb) { return QColor::fromRgba(rgb).name(QColor::HexArgb); }

} // namespace

QFont setupFormFont(int pixels, bool bold) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QLabel* setupFormText(const QString& text, int pixels, QRgb color, QWidget* parent, bool bold) {
    auto* label = new QLabel(text, parent);
    // Plain text stops QLabel from detecting markup, so a string containing tags is shown
    // literally.
    label->setTextFormat(Qt::PlainText);
    label->setFont(setupFormFont(pixels, bold));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(setupFormCss(color)));
    return label;
}

QLabel* setupFormIcon(char16_t glyph, int size, QRgb color, QWidget* parent) {
    auto* icon = new QLabel(QString(QChar(glyph)), parent);
    icon->setFont(MaterialIcons::font(size));
    icon->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(setupFormCss(color)));
    // Clicks pass through the icon to the widget beneath it, so an icon laid over a button does
    // not block it.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    return icon;
}

// Returns the scroll area, the host widget and its layout. The holder name goes into the style
// sheet as an id selector, so it must be a valid one. The alpha of the background is ignored.
SetupFormColumn setupFormScrollingColumn(QWidget* page, QRgb background, const QString& holderName, int spacing) {
    SetupFormColumn made;
    const QString ground = QColor::fromRgb(background).name();
    made.scroll = new QScrollArea(page);
    made.scroll->setFrameShape(QFrame::NoFrame);
    made.scroll->setWidgetResizable(true);
    made.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    made.scroll->setStyleSheet(
        QStringLiteral("QScrollArea { background: %1; border: none; }"
                       "#%2 { background: %1; }"
                       "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }"
                       "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 60); border-radius: 3px; "
                       "min-height: 24px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
            .arg(ground, holderName));
    auto* holder = new QWidget();
    holder->setObjectName(holderName);
    // Makes Qt paint the holder's background from the style sheet, here the rule that selects it
    // by name.
    holder->setAttribute(Qt::WA_StyledBackground);
    made.scroll->setWidget(holder);
    made.scroll->viewport()->setAutoFillBackground(false);
    auto* centring = new QHBoxLayout(holder);
    centring->setContentsMargins(16, 20, 16, 24);
    made.host = new QWidget(holder);
    // Caps the form's width. In a viewport 800 wide the 16 pixel margins leave 768, so the host
    // takes 600 and is centred; in a narrow one it shrinks with the space.
    made.host->setMaximumWidth(600);
    centring->addWidget(made.host);
    made.column = new QVBoxLayout(made.host);
    made.column->setContentsMargins(0, 0, 0, 0);
    made.column->setSpacing(spacing);
    return made;
}

void addTitleBarBackArrow(QLabel* bar, QWidget* screen) {
    if (bar == nullptr) {
        return;
    }
    // The handler keeps the raw screen pointer, so the screen must live as long as the button.
    QToolButton* back = appBarBackButton(screen, [screen] { NavExt::backOrFallback(screen, "/main-menu"); });
    back->setParent(bar);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 0, 0, 0);
    row->addWidget(back, 0, Qt::AlignVCenter);
    // The stretch takes the remaining width and keeps the arrow at the left.
    row->addStretch(1);
    bar->setContentsMargins(60, 0, 20, 0);
}

PanelButton* setupFormStartButton(const QString& text, QRgb fill, const QString& objectName, QWidget* parent) {
    auto* start = new PanelButton(parent);
    start->setObjectName(objectName);
    start->setText(text);
    start->setAccessibleName(text);
    start->setCursor(Qt::PointingHandCursor);
    PanelButton::Look look;
    look.fill = QColor::fromRgba(fill);
    // Set beside the normal fill so that a disabled button is grey whatever fill the caller
    // picked.
    look.disabledFill = QColor::fromRgba(MaterialColors::grey.shade(800));
    look.icon = MaterialIcons::playArrow;
    look.iconSize = 26;
    look.textSize = 18;
    look.radius = 12;
    look.letterSpacing = 1.5;
    look.iconGap = 10;
    start->setLook(look);
    start->setFixedHeight(56);
    return start;
}

} // namespace zd
