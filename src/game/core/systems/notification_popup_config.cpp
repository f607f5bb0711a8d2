/*
 * Converts the settings of a notification banner between JSON and a struct. Reading starts from a
 * struct that holds the member defaults and overwrites a field only when its key gives a usable
 * value, so a partial map is enough. Writing puts out the fields that still hold their defaults
 * too.
 */
#include "game/core/systems/notification_popup_config.h"

#include "game/core/systems/effect_values.h"

#include <nlohmann/json.hpp>

namespace zd {

namespace {

// The kind is tested before get, which throws on a text. An integer passes as well: 60 is read as
// 60.0.
double realOf(const nlohmann::ordered_json& json, const char* key, double fallback) {
    const auto* entry = entryOf(json, key);
    return entry != nullptr && entry->is_number() ? entry->get<double>() : fallback;
}

} // namespace

NotificationPopupConfig NotificationPopupConfig::fromJson(const nlohmann::ordered_json& json) {
    NotificationPopupConfig config;
    config.anchorOnUnit = optionalBool(json, "anchor_on_unit").value_or(config.anchorOnUnit);
    config.anchorX = realOf(json, "anchor_x", config.anchorX);
    config.anchorY = realOf(json, "anchor_y", config.anchorY);
    config.offsetX = realOf(json, "offset_x", config.offsetX);
    config.offsetY = realOf(json, "offset_y", config.offsetY);
    config.fadeInMs = optionalInt(json, "fade_in_ms").value_or(config.fadeInMs);
    config.holdMs = optionalInt(json, "hold_ms").value_or(config.holdMs);
    config.fadeOutMs = optionalInt(json, "fade_out_ms").value_or(config.fadeOutMs);
    return config;
}

nlohmann::ordered_json NotificationPopupConfig::toJson() const {
    return {{"anchor_on_unit", anchorOnUnit},
            {"anchor_x", anchorX},
            {"anchor_y", anchorY},
            {"offset_x", offsetX},
            {"offset_y", offsetY},
            {"fade_in_ms", fadeInMs},
            {"hold_ms", holdMs},
            {"fade_out_ms", fadeOutMs}};
}

} // namespace zd
