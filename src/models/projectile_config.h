/*
 * Holds a projectile's settings as plain values that convert to and from JSON. Members without a
 * natural default are optional, so a value that was not given stays distinct from zero or empty
 * text.
 */
#pragma once

#include "models/card_json.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zd {

// How an effect's projectile looks and flies (key "projectile" of a card effect).
struct ProjectileConfig {
    std::string type;
    int64_t travel_speed = 1000;
    std::optional<std::string> trail_vfx_id;
    bool homing = false;
    double homing_strength = 0.5;
    int64_t arc_height = 0;
    std::optional<std::string> impact_vfx_id;
    std::optional<std::string> impact_sfx_id;
    std::optional<std::string> sprite_id;
    double scale = 1.0;
    std::string rotation = "face_direction";
    std::optional<int64_t> spin_speed;
    bool piercing = false;
    std::optional<int64_t> max_pierce;

    static ProjectileConfig fromJson(const Json& json, const std::string& path = {});
    Json toJson() const;
    // Doubles are compared exactly, so a rounded scale makes two configs differ.
    bool operator==(const ProjectileConfig&) const = default;
};

} // namespace zd
