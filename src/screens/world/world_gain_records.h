#pragma once

// The world map's records of what the player gains and owns, as its heads-up display shows them.
// Plain records: the world's engine side builds them, the screen components only read them.

#include "models/card_model.h"
#include "models/sprite_anim.h"
#include "screens/world/world_state.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zd {

// One gain, shown as one toast: an item, a card, money, mana or a recipe.
struct Acquisition {
    // Unique among the screen's toasts (the host's running counter): the toast's identity.
    int64_t id = 0;
    // What was gained: an item's or card's name, a formatted amount of money, ...
    std::string name;
    int64_t amount = 1;
    // Usually one emoji; shown when there is no card.
    std::optional<std::string> icon;
    // Given for card gains.
    CardModelPtr card;
    // The small caption above the name; none gives "CARD OBTAINED" or "OBTAINED".
    std::optional<std::string> label;
    bool showQty = true;
};

// One owned card of the campaign and its copies (at least 1).
struct CollectedCard {
    CardModelPtr card;
    int64_t count = 1;
};

// One row of the inventory: an item carried, as its type describes it.
struct InvItem {
    std::string id;
    // The item's name, or its id when the catalog does not know it.
    std::string name;
    std::string icon = "❔";
    std::string description;
    std::vector<ItemAction> actions;
    std::optional<SpriteAnim> sprite;
    int64_t count = 1;
};

} // namespace zd
