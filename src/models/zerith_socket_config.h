#pragma once

#include "models/card_json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zd {

// How a card behaves in a socket slot (key "socket_config"): a one-shot trigger socket or a continuous one.
struct ZerithSocketConfig {
    bool one_shot = true;
    int64_t speed = 2;
    std::optional<int64_t> triggers_per_turn; // no value: no limit
    std::optional<int64_t> ignition_cost;

    static ZerithSocketConfig fromJson(const Json& json, const std::string& path = {});
    Json toJson() const;
    bool operator==(const ZerithSocketConfig&) const = default;
};

} // namespace zd
