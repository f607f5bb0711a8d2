#pragma once

// What a shop on the world map offers, ready to show, and the one money text every world panel
// writes (the status bar, the shop and the duel spoils), so none of them can disagree.

#include "models/card_model.h"
#include "screens/world/world_map_models.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zd {

// One shop entry prepared for display.
struct ShopOffer {
    ShopEntry entry;
    // The card's or item's name, else the entry's id.
    std::string name;
    // The item's icon, else "❔"; none for a card entry.
    std::optional<std::string> icon;
    // The card of a card entry when the card pool has it.
    CardModelPtr card;
};

// The amount with that many fraction digits, none below 1 (and at most 17: a double has nothing
// more to show).
std::string worldMoneyAmount(int64_t decimals, double amount);
// The currency symbol directly followed by worldMoneyAmount.
std::string worldMoneyText(const std::string& symbol, int64_t decimals, double amount);

} // namespace zd
