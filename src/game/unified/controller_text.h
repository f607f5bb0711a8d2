#pragma once

// How the controller's console lines print stat maps and lists.

#include "game/core/models/stat_map.h"

#include <string>
#include <vector>

namespace zd {

// "{atk: 2, hp: 5}"
inline std::string printedStatMap(const StatMap& mods) {
    std::string text = "{";
    bool first = true;
    for (const auto& [stat, amount] : mods) {
        text += (first ? "" : ", ") + stat + ": " + std::to_string(amount);
        first = false;
    }
    return text + "}";
}

// "a, b" (without brackets)
inline std::string printedItems(const std::vector<std::string>& items, const char* separator = ", ") {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        text += (i == 0 ? "" : separator) + items[i];
    }
    return text;
}

} // namespace zd
