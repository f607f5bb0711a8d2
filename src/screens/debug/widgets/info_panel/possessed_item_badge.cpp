/*
 * Decides whether a card earns the possessed badge and with which text, and leaves the drawing to
 * the shared badge base.
 */
#include "screens/debug/widgets/info_panel/possessed_item_badge.h"

#include "widgets/material_colors.h"

namespace zd {

PossessedItemBadge::PossessedItemBadge(const CardModel& card, QWidget* parent)
    : CardKindBadge(contentFor(card), parent) {
    rebuild();
}

std::optional<CardKindBadgeContent> PossessedItemBadge::contentFor(const CardModel& card) {
    if (!card.isItem() || !card.item_config || !card.item_config->possessed) {
        return std::nullopt;
    }
    // Hit points below 1 count as absent: 5 gives "HP: 5 - Unique", while 0 or no value gives
    // "Unique equipped item".
    const std::optional<int64_t> hp = card.item_config->possessed_hp;
    const QString line =
        hp && *hp >= 1 ? QStringLiteral("HP: %1 - Unique").arg(*hp) : QStringLiteral("Unique equipped item");
    return CardKindBadgeContent{QColor::fromRgba(MaterialColors::purple.primary()), "auto_awesome",
                                QStringLiteral("POSSESSED"), line};
}

} // namespace zd
