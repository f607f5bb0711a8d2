/*
 * Turns a card's cast cost into a tinted box with an icon, a heading and the cost in words. The
 * cost's type string drives the look: costColor gives the tint, heading and text colour, and
 * costIcon the symbol. A card without a cast cost can still be passed in and gets the fallback
 * look with an empty text, though the preview asks shows() first.
 */
#include "screens/deck_builder/widgets/card_preview/cast_cost_section.h"

#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zd::card_preview {

namespace {

// Tests the same type strings as costColor, so a new kind of cost needs a branch in both. An
// unknown type gets the warning icon here and yellow there.
char16_t costIcon(const std::string& type) {
    if (type == "sacrifice_units") {
        return MaterialIcons::groupRemove;
    }
    if (type == "discard_cards") {
        return MaterialIcons::deleteOutline;
    }
    if (type == "pay_hp") {
        return MaterialIcons::favorite;
    }
    return MaterialIcons::warning;
}

} // namespace

QRgb CastCostSection::costColor(const std::string& type) {
    using namespace MaterialColors;
    if (type == "sacrifice_units") {
        return red.primary();
    }
    if (type == "discard_cards") {
        return orange.primary();
    }
    if (type == "pay_hp") {
        return pink.primary();
    }
    return yellow.primary();
}

// The base class needs its colours before the body runs, so they are worked out from the card in
// the initialiser and the type is looked up again below. Fill and border share one hue at 15 and
// 50 percent opacity.
CastCostSection::CastCostSection(const CardModel& card, QWidget* parent)
    : TintedBox(withAlpha(costColor(card.cast_cost ? card.cast_cost->type : std::string()), 0.15),
                withAlpha(costColor(card.cast_cost ? card.cast_cost->type : std::string()), 0.5), parent) {
    setObjectName(QStringLiteral("castCost"));
    const std::string type = card.cast_cost ? card.cast_cost->type : std::string();
    const QRgb color = costColor(type);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(6);
    auto* row = new QHBoxLayout();
    row->setSpacing(6);
    row->addWidget(iconLabel(costIcon(type), 18, QColor::fromRgba(color), this));
    QLabel* title = textLabel(QStringLiteral("CAST COST"), QColor::fromRgba(color), 12, true, false, false, this);
    // Starts from the label's own font, so that only the letter spacing changes.
    QFont font = title->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    title->setFont(font);
    row->addWidget(title);
    row->addStretch(1);
    column->addLayout(row);
    const QString text = card.cast_cost ? QString::fromStdString(card.cast_cost->displayString()) : QString();
    column->addWidget(textLabel(text, withAlpha(color, 0.9), 13, false, false, true, this));
}

} // namespace zd::card_preview
