#pragma once

#include "models/card_stats.h"
#include "screens/deck_builder/widgets/card_preview/preview_look.h"

namespace zd::card_preview {

// A unit's item slots: "Item Slots: " and the count over one square per slot, each in the colour
// and icon of its type ("any" when the card names none), the match's own slot colours.
class ItemSlotsSection : public TintedBox {
    Q_OBJECT
public:
    explicit ItemSlotsSection(const CardStats& stats, QWidget* parent = nullptr);
};

} // namespace zd::card_preview
