/*
 * Wraps each portrait pulse in an event and adds it to the stream, with gold spending as a preset
 * on top.
 */
#include "vfx/player_portrait_vfx_controller.h"

#include "platform/number_format.h"

namespace zd {

PlayerPortraitVfxController& PlayerPortraitVfxController::instance() {
    static PlayerPortraitVfxController controller;
    return controller;
}

void PlayerPortraitVfxController::pulse(Player player, const QColor& color, const std::optional<std::string>& caption,
                                        int64_t durationMs) {
    m_events.add(PlayerPulseEvent{player, color, durationMs, caption});
}

void PlayerPortraitVfxController::pulseGoldSpent(Player player, int64_t amount) {
    // The minus sign is added here, so amount is passed as a positive number.
    pulse(player, QColor::fromRgba(kGoldColor), "-" + formatNumber(amount) + " Gold", kGoldSpentDurationMs);
}

} // namespace zd
