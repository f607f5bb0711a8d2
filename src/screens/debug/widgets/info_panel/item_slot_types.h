#pragma once

// How the info panel shows an item slot's type. Types are compared exactly (case-sensitive);
// "any" stands for a slot without a type.

#include "models/card_stats.h"

#include <QColor>
#include <QString>

#include <string>
#include <string_view>
#include <vector>

namespace zd {

// "weapon" orange, "armor" blue, "accessory" purple, "consumable" green, anything else brown 300.
QColor getSlotTypeColor(std::string_view type);

// The icon name: "weapon" gavel, "armor" shield, "accessory" diamond, "consumable" local_drink,
// anything else the outlined box.
std::string_view getSlotTypeIcon(std::string_view type);

// "Any" for "any", else the type with its first character upper-cased ("Weapon"); "" for "".
QString slotTypeLabel(std::string_view type);

// The slots a unit card will have: item_slots entries (none below 1), slot i of the type at
// index i of item_slot_types when the list is that long, else "any".
std::vector<std::string> cardSlotTypes(const CardStats& stats);

} // namespace zd
