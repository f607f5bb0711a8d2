#pragma once

#include "models/card_json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zd {

// Item and equipment settings of a card (key "item_config").
struct ItemConfig {
    std::optional<int64_t> cooldown_turns;
    bool consumable = false;
    std::optional<int64_t> uses; // no value: unlimited
    int64_t equip_cost = 0;
    std::optional<int64_t> activate_cost; // no value: no activated ability
    std::optional<std::string> slot_type;
    std::optional<std::vector<std::string>> unit_restrictions;
    bool possessed = false;
    std::optional<int64_t> possessed_hp;
    bool destructible = true;
    std::optional<bool> sacrificeable;

    static ItemConfig fromJson(const Json& json, const std::string& path = {});
    Json toJson() const;
    bool operator==(const ItemConfig&) const = default;
};

} // namespace zd
