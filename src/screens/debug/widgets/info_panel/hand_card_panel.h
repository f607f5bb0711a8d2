#pragma once

#include "models/card_model.h"
#include "screens/debug/widgets/info_panel/info_panel_scaling.h"

#include <string>
#include <vector>

namespace zd {

class InfoPanelScrollable;

// The inspector of the card selected in the local player's hand: portrait, name with cost,
// type, cast cost, karma and suit, subtypes, socket and possessed badges, and for a unit card
// its level, zodiac sign, statistics and item slots; then the flavour text, and the effects
// or, for a card without effects, its description.
class HandCardPanel final : public InfoPanelSection {
    Q_OBJECT
public:
    HandCardPanel(CardModelPtr card, QWidget* parent);

    InfoPanelScrollable* frame() const { return m_frame; }
    // The object names of the sections that take room, in order ("portrait", "name_with_cost",
    // ...), gaps left out.
    std::vector<std::string> sectionNames() const;

protected:
    void build() override;

private:
    CardModelPtr m_card;
    InfoPanelScrollable* m_frame = nullptr;
};

} // namespace zd
