#pragma once

#include "game/core/models/equipped_item.h"
#include "screens/debug/widgets/info_panel/info_panel_scaling.h"

#include <QColor>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zd {

class InfoPanelLabel;
class UnitOnBoard;

// One of a unit's item slots: a square in the slot type's colour, dark when empty and tinted
// when filled, holding the item's art (or the type's icon) and, when filled, a green dot at the
// bottom right. Its tooltip names the empty slot's type or the item and its description.
class ItemSlotIcon final : public InfoPanelSection {
    Q_OBJECT
public:
    ItemSlotIcon(std::optional<EquippedItem> item, std::string slotType, QWidget* parent);

    bool filled() const { return m_item.has_value(); }
    const std::string& slotType() const { return m_slotType; }
    // "Empty " + label + " slot", or the item's name, a line break and its description.
    QString tooltipText() const;
    // The green dot's rectangle of a filled slot.
    QRectF dotRect() const;

protected:
    void build() override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<EquippedItem> m_item;
    std::string m_slotType;
};

// A unit's item slots with the items in them: a header with the count of equipped items out of
// the slots, then one slot icon per slot (slot 0 first) in a wrapping run.
class ItemSlotsDisplay final : public InfoPanelSection {
    Q_OBJECT
public:
    ItemSlotsDisplay(const UnitOnBoard& unit, QWidget* parent);

    int64_t slotCount() const { return static_cast<int64_t>(m_types.size()); }
    const std::vector<std::string>& slotTypes() const { return m_types; }
    InfoPanelLabel* countLabel() const { return m_countLabel; }
    const std::vector<ItemSlotIcon*>& slotIcons() const { return m_icons; }

protected:
    void build() override;

private:
    std::vector<std::string> m_types;
    std::vector<std::optional<EquippedItem>> m_items;
    std::size_t m_equippedCount;
    InfoPanelLabel* m_countLabel = nullptr;
    std::vector<ItemSlotIcon*> m_icons;
};

} // namespace zd
