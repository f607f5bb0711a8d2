#pragma once

#include "models/card_json.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zd {

// The visual sequence of a battle ability (key "abilityVfxConfig" of a card effect).
struct AbilityVFXConfig {
    std::optional<std::string> castEffectId;
    std::optional<std::string> targetEffectId;
    bool useProjectile = false;
    std::optional<int64_t> delayMs;
    std::optional<double> scale;
    std::optional<std::string> colorTint;

    // The settings for the visual-effects controller: only the values present, with
    // "useProjectile" always.
    Json toVfxConfigMap() const;
    // Nothing set: the battle-ability executor then plays its standard sequence.
    bool isEmpty() const;

    static AbilityVFXConfig fromJson(const Json& json, const std::string& path = {});
    Json toJson() const;
    bool operator==(const AbilityVFXConfig&) const = default;
};

} // namespace zd
