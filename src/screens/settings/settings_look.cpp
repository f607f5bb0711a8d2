/*
 * Free functions that build the styled widgets of the settings pages and paint their backdrop.
 * Colours travel as QRgb and become style-sheet text through settingsRgba(), for tints after
 * settingsWithOpacity(). The section functions nest: settingsSection() returns the column that
 * settingsSectionBox() takes, and that one returns the column for the rows. The scroll area and
 * the slider row come back without a parent, so the caller must place them.
 */
#include "screens/settings/settings_look.h"

#include "widgets/app_bar_button.h"
#include "widgets/material_colors.h"
#include "widgets/slider_press.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace zd {

QString settingsRgba(QRgb rgb) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(qRed(rgb)).arg(qGreen(rgb)).arg(qBlue(rgb)).arg(qAlpha(rgb));
}

// The given opacity replaces the colour's own alpha and does not multiply it: 0.3 becomes 76.5 and
// rounds to 77.
QRgb settingsWithOpacity(QRgb rgb, double opacity) {
    return qRgba(qRed(rgb), qGreen(rgb), qBlue(rgb), qRound(opacity * 255));
}

QWidget* settingsAppBar(QWidget* back, const QString& title, int rightMargin, std::initializer_list<QWidget*> actions) {
    const auto [appBar, bar] = appBarStrip(settingsRgba(MaterialColors::grey.shade(800)), 4, rightMargin);
    bar->addWidget(back);
    auto* label = new QLabel(title);
    label->setObjectName("AppBarTitle");
    label->setStyleSheet("color: white; font-size: 22px;");
    // Stretch 1 gives the title the spare width, which pushes the actions to the right end.
    bar->addWidget(label, 1);
    for (QWidget* action : actions) {
        bar->addWidget(action);
    }
    return appBar;
}

QScrollArea* settingsScrollArea(int barWidth) {
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The handle's radius is the integer half of the bar's width: 8 gives 4, which rounds its ends
    // fully.
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
                       "QScrollBar:vertical { background: transparent; width: %1px; border: none; }"
                       "QScrollBar::handle:vertical { background: #616161; border-radius: %2px; min-height: 24px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
            .arg(barWidth)
            .arg(barWidth / 2));
    return scroll;
}

void paintSettingsBackdrop(QWidget* page) {
    // A widget can be painted on only while it handles a paint event, so call this from the page's
    // paintEvent().
    QPainter p(page);
    QLinearGradient gradient(0, 0, 0, page->height());
    gradient.setColorAt(0, QColor::fromRgba(MaterialColors::grey.shade(900)));
    gradient.setColorAt(1, Qt::black);
    p.fillRect(page->rect(), gradient);
}

QVBoxLayout* settingsSection(QVBoxLayout* into, const QString& title) {
    auto* section = new QWidget;
    section->setObjectName("section:" + title);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    into->addWidget(section);
    return column;
}

QVBoxLayout* settingsSectionBox(QVBoxLayout* section, int padding, int spacing) {
    auto* box = new QWidget;
    box->setObjectName("box");
    box->setAttribute(Qt::WA_StyledBackground);
    // The selector names the box, so the rows inside do not take on its background and corners.
    box->setStyleSheet(QStringLiteral("QWidget#box { background: %1; border-radius: 8px; }")
                           .arg(settingsRgba(settingsWithOpacity(MaterialColors::grey.shade(800), 0.3))));
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(padding, padding, padding, padding);
    rows->setSpacing(spacing);
    section->addWidget(box);
    return rows;
}

SettingsSliderRow settingsSliderRow(const QString& label, QRgb color, double min, double max,
                                    const SettingsSliderLook& look, QObject* context,
                                    std::function<void(double)> onChanged) {
    auto* row = new QWidget;
    row->setObjectName("row:" + label);
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(look.spacing);
    auto* header = new QHBoxLayout;
    header->setSpacing(0);
    auto* swatch = new QWidget;
    swatch->setFixedSize(look.swatch, look.swatch);
    swatch->setAttribute(Qt::WA_StyledBackground);
    swatch->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(settingsRgba(color)));
    header->addWidget(swatch);
    header->addSpacing(look.nameGap);
    auto* name = new QLabel(label);
    name->setStyleSheet(look.nameCss);
    header->addWidget(name, 1);
    if (look.valueGap > 0) {
        header->addSpacing(look.valueGap);
    }
    // Nothing here writes the value's text; the caller has to set it, at the start and after each
    // move.
    auto* value = new QLabel;
    value->setObjectName("value:" + label);
    value->setStyleSheet(QStringLiteral("color: white; font-weight: bold; font-size: %1; background: %2; "
                                        "border-radius: 4px; padding: 2px 6px;")
                             .arg(look.valueSize, settingsRgba(settingsWithOpacity(color, 0.3))));
    header->addWidget(value);
    column->addLayout(header);

    auto* slider = new QSlider(Qt::Horizontal);
    setPressSetsValue(slider);
    slider->setObjectName("slider:" + label);
    // Rounding matters because decimals are inexact: 0.29 times 100 comes out just under 29, and a
    // plain cast would make it 28.
    slider->setRange(static_cast<int>(std::lround(min * kSettingsSliderScale)),
                     static_cast<int>(std::lround(max * kSettingsSliderScale)));
    // Connected after setRange(), so a start value pushed up to min is not reported as a move.
    // Later setValue() calls do reach onChanged unless the slider's signals are blocked. Position
    // 150 is reported as 1.5.
    QObject::connect(slider, &QSlider::valueChanged, context,
                     [onChanged = std::move(onChanged)](int position) { onChanged(position / kSettingsSliderScale); });
    column->addWidget(slider);
    return {row, slider, value};
}

} // namespace zd
