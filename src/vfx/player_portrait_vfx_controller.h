#pragma once

#include "game/core/models/game_enums.h"

#include <QColor>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zd {

// One flash of a side's portrait in the player panels.
struct PortraitPulse {
    Player player = Player::player1;
    QColor color;
    std::optional<std::string> label;
    int64_t durationMs = 900;
};

// Flashes the players' portraits (gold spent, Flow gained). One process-wide instance; the
// player panels listen to it, and the engine only emits.
class PlayerPortraitVfxController {
public:
    using Listener = std::function<void(const PortraitPulse&)>;

    static PlayerPortraitVfxController& instance();

    void pulse(Player player, const QColor& color, const std::optional<std::string>& label = std::nullopt,
               int64_t durationMs = 900);
    // Gold-coloured "-<amount> Gold" for 700 ms.
    void pulseGoldSpent(Player player, int64_t amount);

    // Returns a handle for removeListener.
    int addListener(Listener listener);
    void removeListener(int handle);
    // Drops every listener (tests).
    void reset();

private:
    std::vector<std::pair<int, Listener>> m_listeners;
    int m_nextHandle = 1;
};

} // namespace zd
