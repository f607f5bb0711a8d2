/*
 * Lays out one stat as a line of icon, caption and value, fixed at construction; the caller
 * formats the value beforehand.
 */
#include "screens/deck_builder/widgets/card_preview/stat_item.h"

#include "screens/deck_builder/widgets/card_preview/preview_look.h"
#include "widgets/material_colors.h"

#include <QHBoxLayout>
#include <QLabel>

namespace zd::card_preview {

StatItem::StatItem(char16_t icon, const QString& label, const QString& value, QWidget* parent) : QWidget(parent) {
    using namespace MaterialColors;
    // The caption is part of the name, so "HP" gives "statHP", while the value label is called
    // "value" in every item.
    setObjectName(QStringLiteral("stat") + label);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 12, 0);
    row->setSpacing(4);
    row->addWidget(iconLabel(icon, 16, QColor::fromRgba(grey.shade(400)), this));
    row->addWidget(textLabel(label + ':', QColor::fromRgba(grey.shade(400)), 12, false, false, false, this));
    QLabel* shown = textLabel(value, Qt::white, 13, true, false, false, this);
    shown->setObjectName(QStringLiteral("value"));
    row->addWidget(shown);
}

} // namespace zd::card_preview
