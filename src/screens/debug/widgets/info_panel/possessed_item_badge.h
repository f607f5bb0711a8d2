#pragma once

#include "models/card_model.h"
#include "screens/debug/widgets/info_panel/card_kind_badge.h"

namespace zd {

// A possessed item's badge in purple with sparkles: "POSSESSED" over "Unique equipped item",
// or "HP: " with its hit points and " - Unique" when it has at least one. Any other card shows
// nothing.
class PossessedItemBadge final : public CardKindBadge {
    Q_OBJECT
public:
    PossessedItemBadge(const CardModel& card, QWidget* parent);

    static std::optional<CardKindBadgeContent> contentFor(const CardModel& card);
};

} // namespace zd
