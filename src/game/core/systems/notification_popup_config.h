#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>

namespace zd {

// Where and for how long the match screen shows a notification banner: an anchor as fractions of
// the screen (or of the unit), an offset in pixels, and the fade and hold times. Card effects carry
// it as JSON under "notification_popup".
struct NotificationPopupConfig {
    bool anchorOnUnit = false;
    double anchorX = 0.5;
    double anchorY = 0.0;
    double offsetX = 0.0;
    double offsetY = 60.0;
    int64_t fadeInMs = 400;
    int64_t holdMs = 1200;
    int64_t fadeOutMs = 300;

    // Every key is optional; an absent or null key, or one whose value is not of the field's
    // kind, keeps the default. Numbers of either kind are accepted, integers truncated.
    static NotificationPopupConfig fromJson(const nlohmann::ordered_json& json);
    // All eight keys, in declaration order.
    nlohmann::ordered_json toJson() const;

    friend bool operator==(const NotificationPopupConfig&, const NotificationPopupConfig&) = default;
};

} // namespace zd
