#include "screens/debug/widgets/info_panel/socket_type_badge.h"

#include "widgets/material_colors.h"

namespace zd {

SocketTypeBadge::SocketTypeBadge(const CardModel& card, QWidget* parent) : CardKindBadge(contentFor(card), parent) {
    rebuild();
}

std::optional<CardKindBadgeContent> SocketTypeBadge::contentFor(const CardModel& card) {
    if (!card.isSocket()) {
        return std::nullopt;
    }
    // The same rule as a socketed card's: continuous only when a config says it is not one-shot.
    const bool continuous = card.socket_config && !card.socket_config->one_shot;
    if (continuous) {
        return CardKindBadgeContent{QColor::fromRgba(MaterialColors::cyan.primary()), "all_inclusive",
                                    QStringLiteral("CONTINUOUS"), QStringLiteral("Passive effect while socketed")};
    }
    return CardKindBadgeContent{QColor::fromRgba(MaterialColors::amber.primary()), "bolt", QStringLiteral("TRIGGER"),
                                QStringLiteral("One-shot activation")};
}

} // namespace zd
