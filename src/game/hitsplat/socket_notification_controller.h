#pragma once

#include "game/core/models/position.h"
#include "models/card_model.h"

#include <optional>
#include <string>

namespace zd {

// The pop-ups shown when a socketed card fires. The screen side shows them; without one the
// engine's calls go nowhere.
class SocketNotificationController {
public:
    SocketNotificationController() = default;
    virtual ~SocketNotificationController() = default;
    SocketNotificationController(const SocketNotificationController&) = delete;
    SocketNotificationController& operator=(const SocketNotificationController&) = delete;

    virtual void showNotification(const CardModelPtr& card, const std::string& socketName,
                                  const std::string& effectText, const std::optional<std::string>& karma,
                                  const std::optional<Position>& position) {
        (void)card;
        (void)socketName;
        (void)effectText;
        (void)karma;
        (void)position;
    }
};

} // namespace zd
