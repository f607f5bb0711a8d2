/*
 * Lists a card's effects under a heading, one box for each in the order given. A box has its
 * trigger as a pill at the left, the cost at the right when costText returns one, and the
 * description below. The cost is free-form JSON, and costText is where its possible shapes are
 * turned into display text.
 */
#include "screens/deck_builder/widgets/card_preview/effects_section.h"

#include "models/key_words.h"
#include "platform/number_format.h"
#include "screens/deck_builder/widgets/card_preview/preview_look.h"
#include "widgets/material_colors.h"

#include <nlohmann/json.hpp>

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zd::card_preview {

std::optional<QString> EffectsSection::costText(const CardEffect& effect) {
    // A JSON null counts as no cost, just like a missing value, so neither produces a "Cost:"
    // label.
    if (!effect.cost || effect.cost->is_null()) {
        return std::nullopt;
    }
    const auto& cost = *effect.cost;
    // Strings are taken out directly because dump() would keep the JSON quotes around them.
    if (cost.is_string()) {
        return QString::fromStdString(cost.get<std::string>());
    }
    // Has to come before is_number, which is true for integers as well. Read as a double, an
    // integer beyond 2^53 could lose its last digits.
    if (cost.is_number_integer()) {
        return QString::fromStdString(formatNumber(cost.get<int64_t>()));
    }
    if (cost.is_number()) {
        return QString::fromStdString(formatNumber(cost.get<double>()));
    }
    // Objects, lists and booleans end here. An object with hp set to 2 becomes {"hp":2}, without
    // spaces.
    return QString::fromStdString(cost.dump());
}

// The heading is added even for an empty list; the preview avoids a bare heading by making this
// section only when there are effects.
EffectsSection::EffectsSection(const std::vector<CardEffect>& effects, QWidget* parent) : QWidget(parent) {
    using namespace MaterialColors;
    setObjectName(QStringLiteral("effects"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(
        textLabel(QStringLiteral("EFFECTS"), QColor::fromRgba(grey.shade(400)), 12, true, false, false, this));
    for (const CardEffect& effect : effects) {
        auto* box = new TintedBox(QColor::fromRgba(grey.shade(850)), QColor::fromRgba(grey.shade(700)), this);
        box->setObjectName(QStringLiteral("effect"));
        auto* inner = new QVBoxLayout(box);
        inner->setContentsMargins(10, 8, 10, 8);
        inner->setSpacing(6);
        auto* row = new QHBoxLayout();
        QLabel* trigger = new QLabel(box);
        // Plain text keeps QLabel from detecting markup in the trigger and rendering it as rich
        // text.
        trigger->setTextFormat(Qt::PlainText);
        trigger->setText(QString::fromStdString(keyWords(effect.trigger)).toUpper());
        trigger->setStyleSheet(QStringLiteral("QLabel { background: #7B1FA2; color: white; border-radius: 4px; "
                                              "padding: 1px 6px; font-size: 10px; font-weight: bold; }"));
        row->addWidget(trigger);
        // Pushes the cost label to the right edge; without a cost it simply keeps the pill at its
        // own width on the left.
        row->addStretch(1);
        if (const auto cost = costText(effect)) {
            QLabel* costLabel = textLabel(QStringLiteral("Cost: ") + *cost, QColor::fromRgba(amber.shade(300)), 12,
                                          true, false, false, box);
            costLabel->setObjectName(QStringLiteral("effectCost"));
            row->addWidget(costLabel);
        }
        inner->addLayout(row);
        inner->addWidget(textLabel(QString::fromStdString(effect.description), QColor::fromRgba(grey.shade(300)), 13,
                                   false, false, true, box));
        column->addWidget(box);
    }
}

} // namespace zd::card_preview
