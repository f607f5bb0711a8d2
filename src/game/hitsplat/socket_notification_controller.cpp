/*
 * Keeps the short list of socket pop-ups and pairs each entry with a removal timer. Showing one
 * makes room, records it, announces it and starts its timer; expiry and eviction both end in
 * removeNotification, so list, timers and removal stream stay in step.
 */
#include "game/hitsplat/socket_notification_controller.h"

#include <algorithm>

namespace zd {

SocketNotificationController::SocketNotificationController(TimerSource& timers) : m_timers(timers) {}

void SocketNotificationController::showNotification(const CardModelPtr& card, const std::string& socketName,
                                                    const std::optional<std::string>& effectText,
                                                    const std::string& karma, const Position& position) {
    if (static_cast<int>(m_showing.size()) >= kMaxShowing) {
        removeOldest();
    }
    std::optional<std::string> text = effectText;
    // An empty text becomes no text, so followers of the stream have one case to test for.
    if (text && text->empty()) {
        text.reset();
    }
    SocketNotificationEvent event(card, socketName, std::move(text), karma, position);
    // Copied before the event is moved into the stream, since the timer still needs the id.
    const std::string id = event.id;
    m_showing.emplace_back(id, event);
    m_added.add(std::move(event));

    m_timers.start(id, kDisplayMs, [this](const std::string& due) { removeNotification(due); });
}

void SocketNotificationController::removeNotification(const std::string& id) {
    const auto found =
        std::find_if(m_showing.begin(), m_showing.end(), [&](const auto& entry) { return entry.first == id; });
    if (found == m_showing.end()) {
        return;
    }
    m_showing.erase(found);
    // Needed when a pop-up leaves early; on expiry the timer is already forgotten and this does
    // nothing.
    m_timers.cancel(id);
    m_removed.add(id);
}

void SocketNotificationController::removeOldest() {
    const SocketNotificationEvent* oldest = nullptr;
    for (const auto& [id, event] : m_showing) {
        if (oldest == nullptr || event.timestamp < oldest->timestamp) {
            oldest = &event;
        }
    }
    if (oldest != nullptr) {
        // A copy, because removeNotification erases the entry that owns this string and uses the
        // id afterwards.
        const std::string id = oldest->id;
        removeNotification(id);
    }
}

} // namespace zd
