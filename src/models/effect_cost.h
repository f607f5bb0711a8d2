#pragma once

#include "models/card_json.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zd {

// One cost component of an effect (activated abilities pay these).
struct EffectCost {
    std::string type;
    int64_t amount = 1;
    bool is_cost = true;
    OptionalJson params;

    static EffectCost fromJson(const Json& json, const std::string& path = {});
    Json toJson() const;
    bool operator==(const EffectCost&) const = default;
};

} // namespace zd
