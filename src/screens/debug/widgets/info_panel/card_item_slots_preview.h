#pragma once

#include "models/card_stats.h"
#include "screens/debug/widgets/info_panel/info_panel_scaling.h"

#include <string>
#include <vector>

namespace zd {

class InfoPanelLabel;

// One slot a unit card will have: a dark square bordered in the type's colour with the type's
// icon; its tooltip is the slot's label ("Weapon", "Any").
class CardSlotIcon final : public InfoPanelSection {
    Q_OBJECT
public:
    CardSlotIcon(std::string slotType, QWidget* parent);

    const std::string& slotType() const { return m_slotType; }

protected:
    void build() override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::string m_slotType;
};

// The item slots a unit card brings onto the board: "Item Slots: " and their number, then one
// slot icon per slot in a wrapping run. A card with no slots shows nothing.
class CardItemSlotsPreview final : public InfoPanelSection {
    Q_OBJECT
public:
    CardItemSlotsPreview(CardStats stats, QWidget* parent);

    const std::vector<std::string>& slotTypes() const { return m_types; }
    bool showsNothing() const { return m_types.empty(); }
    InfoPanelLabel* headerLabel() const { return m_header; }
    const std::vector<CardSlotIcon*>& slotIcons() const { return m_icons; }

protected:
    void build() override;

private:
    std::vector<std::string> m_types;
    InfoPanelLabel* m_header = nullptr;
    std::vector<CardSlotIcon*> m_icons;
};

} // namespace zd
