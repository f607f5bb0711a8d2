#pragma once

#include "models/card_json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zd {

// When the computer opponent wants to play a card (key "conditions" of the AI tags).
struct AIConditions {
    std::optional<int64_t> min_enemies_nearby;
    std::optional<double> max_friendly_hp_percent;
    std::optional<double> enemy_king_hp_percent_below;
    std::optional<bool> has_ally_in_range;
    std::optional<double> own_hp_percent_below;
    std::optional<int64_t> min_flow;
    std::optional<int64_t> min_allies;
    std::optional<int64_t> max_allies;
    std::optional<bool> opponent_has_sockets;

    static AIConditions fromJson(const Json& json, const std::string& path = {});
    Json toJson() const;
    bool operator==(const AIConditions&) const = default;
};

} // namespace zd
