#pragma once

#include "models/card_json.h"
#include "models/ordered_string_map.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zd {

// The stat modification an effect applies (key "stat_mods"). Stat changes are whole
// numbers: a fraction makes the card unreadable.
struct StatModTemplate {
    OrderedStringMap<int64_t> stat_changes;
    std::string duration_type = "turn_based";
    std::optional<int64_t> duration_value;
    bool stackable = false;
    std::string stack_type = "replace";
    std::optional<int64_t> max_stacks;
    std::optional<std::string> category;
    std::optional<std::string> display_name;
    std::optional<std::string> icon_id;

    static StatModTemplate fromJson(const Json& json, const std::string& path = {});
    Json toJson() const;
    bool operator==(const StatModTemplate&) const = default;
};

} // namespace zd
