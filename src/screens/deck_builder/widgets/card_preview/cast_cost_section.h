#pragma once

#include "models/card_model.h"
#include "screens/deck_builder/widgets/card_preview/preview_look.h"

namespace zd::card_preview {

// What the card asks besides its Flow: a box tinted by the kind of cost with "CAST COST" and the
// cost in words. Made only for a card whose cast cost is not free.
class CastCostSection : public TintedBox {
    Q_OBJECT
public:
    explicit CastCostSection(const CardModel& card, QWidget* parent = nullptr);

    // Whether the card gets the section at all.
    static bool shows(const CardModel& card) { return card.hasCastCost(); }
    // Red for tributes, orange for discards, pink for hit points, else yellow.
    static QRgb costColor(const std::string& type);
};

} // namespace zd::card_preview
