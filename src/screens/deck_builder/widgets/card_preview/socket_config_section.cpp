/*
 * Shows a socket card's kind as an icon beside a title and a line of explanation, inside the cyan
 * box that TintedBox paints. The constructor asks isTrigger once and lets that answer pick the
 * icon, the title and the explanation, so the three cannot disagree. The contents are fixed at
 * construction.
 */
#include "screens/deck_builder/widgets/card_preview/socket_config_section.h"

#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zd::card_preview {

SocketConfigSection::SocketConfigSection(const CardModel& card, QWidget* parent)
    : TintedBox(withAlpha(MaterialColors::cyan.shade(900), 0.2), QColor::fromRgba(MaterialColors::cyan.shade(700)),
                parent) {
    using namespace MaterialColors;
    setObjectName(QStringLiteral("socketConfig"));
    const bool trigger = isTrigger(card);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    row->addWidget(
        iconLabel(trigger ? MaterialIcons::flashOn : MaterialIcons::loop, 20, QColor::fromRgba(cyan.shade(400)), this),
        0, Qt::AlignTop);
    // This layout has no parent until addLayout hands it to the row, which then owns it.
    auto* column = new QVBoxLayout();
    column->setSpacing(2);
    QLabel* title = textLabel(trigger ? QStringLiteral("Trigger Socket") : QStringLiteral("Continuous Socket"),
                              QColor::fromRgba(cyan.shade(200)), 13, true, false, false, this);
    title->setObjectName(QStringLiteral("socketKind"));
    column->addWidget(title);
    column->addWidget(textLabel(trigger ? QStringLiteral("Activates once when condition is met")
                                        : QStringLiteral("Provides ongoing effect while socketed"),
                                QColor::fromRgba(grey.shade(400)), 12, false, false, true, this));
    // The icon has stretch 0, so the column takes the spare width that the wrapping explanation
    // needs.
    row->addLayout(column, 1);
}

} // namespace zd::card_preview
