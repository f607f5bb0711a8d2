#pragma once

#include "game/core/models/position.h"
#include "game/hitsplat/removal_timers.h"
#include "game/hitsplat/socket_notification_event.h"
#include "models/card_model.h"
#include "platform/broadcast_stream.h"
#include "platform/timer_source.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zd {

// The pop-ups shown when a socketed card fires. It keeps at most three showing (the earliest
// goes when a fourth comes), removes each after 1500 ms, and announces additions and removals
// on its two streams, which the board's pop-up layer follows. Its timers are its own: a
// controller that is destroyed leaves none running.
class SocketNotificationController {
public:
    static constexpr int kMaxShowing = 3;
    static constexpr int kDisplayMs = 1500;

    using Notifications = std::vector<std::pair<std::string, SocketNotificationEvent>>;

    explicit SocketNotificationController(TimerSource& timers = TimerSource::real());
    virtual ~SocketNotificationController() = default;
    SocketNotificationController(const SocketNotificationController&) = delete;
    SocketNotificationController& operator=(const SocketNotificationController&) = delete;

    // Shows a pop-up for the card; an empty effect text counts as none.
    virtual void showNotification(const CardModelPtr& card, const std::string& socketName,
                                  const std::optional<std::string>& effectText, const std::string& karma,
                                  const Position& position);
    // Takes a pop-up off and announces its id; an id that is not showing does nothing.
    void removeNotification(const std::string& id);

    // A copy of the pop-ups showing, in the order they were added; later changes do not reach it.
    Notifications activeNotifications() const { return m_showing; }
    std::size_t pendingTimers() const { return m_timers.size(); }

    BroadcastView<SocketNotificationEvent> notificationStream() const { return m_added.view(); }
    BroadcastView<std::string> removalStream() const { return m_removed.view(); }

private:
    // Removes the pop-up with the earliest timestamp (the first added among equals).
    void removeOldest();

    BroadcastStream<SocketNotificationEvent> m_added;
    BroadcastStream<std::string> m_removed;
    Notifications m_showing;
    RemovalTimers m_timers;
};

} // namespace zd
