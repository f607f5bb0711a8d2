#include "vfx/player_portrait_vfx_controller.h"

#include "platform/number_format.h"

#include <algorithm>

namespace zd {

PlayerPortraitVfxController& PlayerPortraitVfxController::instance() {
    static PlayerPortraitVfxController controller;
    return controller;
}

void PlayerPortraitVfxController::pulse(Player player, const QColor& color, const std::optional<std::string>& label,
                                        int64_t durationMs) {
    const PortraitPulse event{player, color, label, durationMs};
    // A listener may remove itself while it runs.
    const auto listeners = m_listeners;
    for (const auto& [handle, listener] : listeners) {
        if (listener) {
            listener(event);
        }
    }
}

void PlayerPortraitVfxController::pulseGoldSpent(Player player, int64_t amount) {
    pulse(player, QColor::fromRgba(0xFFFFD700), "-" + formatNumber(amount) + " Gold", 700);
}

int PlayerPortraitVfxController::addListener(Listener listener) {
    const int handle = m_nextHandle++;
    m_listeners.emplace_back(handle, std::move(listener));
    return handle;
}

void PlayerPortraitVfxController::removeListener(int handle) {
    std::erase_if(m_listeners, [handle](const auto& entry) { return entry.first == handle; });
}

void PlayerPortraitVfxController::reset() { m_listeners.clear(); }

} // namespace zd
