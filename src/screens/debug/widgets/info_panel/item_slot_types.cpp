/*
 * Turns an item slot's type string into the colour, icon name and label that the panel draws, and
 * expands a card's stats into one type per slot. The lookups are chains of exact comparisons
 * ending in a fallback, so an unknown type still gets a look. The "any" that cardSlotTypes fills
 * in has no branch of its own for colour or icon and takes that fallback; only slotTypeLabel names
 * it.
 */
#include "screens/debug/widgets/info_panel/item_slot_types.h"

#include "screens/debug/widgets/info_panel/info_panel_utils.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

namespace zd {

QColor getSlotTypeColor(std::string_view type) {
    if (type == "weapon") {
        return QColor::fromRgba(MaterialColors::orange.primary());
    }
    if (type == "armor") {
        return QColor::fromRgba(MaterialColors::blue.primary());
    }
    if (type == "accessory") {
        return QColor::fromRgba(MaterialColors::purple.primary());
    }
    if (type == "consumable") {
        return QColor::fromRgba(MaterialColors::green.primary());
    }
    return QColor::fromRgba(MaterialColors::brown.shade(300));
}

std::string_view getSlotTypeIcon(std::string_view type) {
    if (type == "weapon") {
        return "gavel";
    }
    if (type == "armor") {
        return "shield";
    }
    if (type == "accessory") {
        return "diamond";
    }
    if (type == "consumable") {
        return "local_drink";
    }
    return MaterialIcons::kInventory2Outlined;
}

QString slotTypeLabel(std::string_view type) {
    if (type == "any") {
        return QStringLiteral("Any");
    }
    return QString::fromStdString(capitalize(type));
}

std::vector<std::string> cardSlotTypes(const CardStats& stats) {
    std::vector<std::string> types;
    for (int64_t i = 0; i < stats.item_slots; ++i) {
        // The cast cannot wrap, since i starts at 0 and a negative item_slots never enters the
        // loop. With item_slots 3 and the list {"weapon"} the result is weapon, any, any; with
        // item_slots 1 and two listed types the second is dropped.
        const auto at = static_cast<std::size_t>(i);
        types.push_back(at < stats.item_slot_types.size() ? stats.item_slot_types[at] : std::string("any"));
    }
    return types;
}

} // namespace zd
