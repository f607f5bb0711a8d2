#pragma once

#include "game/core/models/position.h"
#include "game/core/systems/notification_popup_config.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zd {

// One card-draw notification for the match screen: the visual effect, how many cards the effect
// draws and whose effect it is, with the banner's placement and timing when the effect gives them.
struct DrawVfxInfo {
    std::string vfxId;
    int64_t durationMs = 0;
    int64_t cardsDrawn = 0;
    std::string cardName;
    // Absent when the effect's description is empty.
    std::optional<std::string> description;
    std::optional<NotificationPopupConfig> popupConfig;
    // Filled in by the caller (the castle's cell) when it plays the notification.
    std::optional<Position> position;

    friend bool operator==(const DrawVfxInfo&, const DrawVfxInfo&) = default;
};

} // namespace zd
