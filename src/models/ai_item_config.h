#pragma once

#include "models/card_json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zd {

// Item hints for the computer opponent (key "item_ai" of the AI tags).
struct AIItemConfig {
    std::optional<std::vector<std::string>> equip_priority_targets;
    OptionalJson use_when;
    std::optional<bool> hold_for_combat;
    std::optional<bool> protect_item;
    std::optional<int64_t> activate_priority;

    static AIItemConfig fromJson(const Json& json, const std::string& path = {});
    Json toJson() const;
    bool operator==(const AIItemConfig&) const = default;
};

} // namespace zd
