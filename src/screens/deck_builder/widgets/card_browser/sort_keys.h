#pragma once

// The browser's sort keys in the order every sort control lists them, with their labels.

namespace zd {

struct SortKey {
    const char* key;
    const char* label;
};

inline constexpr SortKey kSortKeys[] = {{"cost", "Cost"}, {"name", "Name"}, {"type", "Type"}, {"rarity", "Rarity"}};

} // namespace zd
