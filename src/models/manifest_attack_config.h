#pragma once

#include "models/card_json.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zd {

// Attack settings of one damage type: its reach, and the look and sound it carries for
// the presentation (the rules read only the range).
struct ManifestAttackConfig {
    int64_t range = 1;
    bool is_projectile = false;
    std::string gfx_type;
    std::optional<std::string> sound_type;

    static ManifestAttackConfig fromJson(const Json& json, const std::string& path = {});
    Json toJson() const;
    bool operator==(const ManifestAttackConfig&) const = default;
};

} // namespace zd
