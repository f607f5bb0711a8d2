#pragma once

#include "models/card_json.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zd {

// The sound an effect plays (key "sfx" of a card effect).
struct EffectSFXConfig {
    std::string sfx_id;
    double volume = 0.8;
    int64_t delay_ms = 0;
    bool random_pitch = false;
    double pitch_variance = 0.1;
    std::optional<double> pitch;
    bool positional = true;

    static EffectSFXConfig fromJson(const Json& json, const std::string& path = {});
    Json toJson() const;
    bool operator==(const EffectSFXConfig&) const = default;
};

} // namespace zd
