#pragma once

// What a world duel brought: the records the duel result card shows. Plain records, filled by the
// map's duel runtime.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zd {

// One line of spoils.
struct DuelLoot {
    // A formatted money amount, an item name or a card name.
    std::string label;
    int64_t count = 1;
    // A currency symbol or an item's emoji; none for cards.
    std::optional<std::string> icon;

    bool operator==(const DuelLoot&) const = default;
};

struct DuelResult {
    bool victory = false;
    // The duel experience gained (0 on a defeat).
    int64_t exp = 0;
    // The duel level reached when the duel raised it.
    std::optional<int64_t> newLevel;
    // Money, items, cards, in the order granted; empty on a defeat.
    std::vector<DuelLoot> loot;

    bool operator==(const DuelResult&) const = default;
};

} // namespace zd
