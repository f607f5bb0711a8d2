#pragma once

#include "models/card_json.h"
#include "models/ordered_string_map.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zd {

// The visual effect an effect plays (key "vfx" of a card effect).
struct EffectVFXConfig {
    std::string vfx_id;
    int64_t duration_ms = 0;
    std::string spawn_point = "target";
    double scale = 1.0;
    std::optional<OrderedStringMap<double>> custom_position;
    int64_t delay_ms = 0;
    bool follow_target = false;
    OptionalJson params;

    static EffectVFXConfig fromJson(const Json& json, const std::string& path = {});
    Json toJson() const;
    bool operator==(const EffectVFXConfig&) const = default;
};

} // namespace zd
