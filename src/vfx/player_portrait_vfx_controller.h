#pragma once

#include "game/core/models/game_enums.h"
#include "platform/broadcast_stream.h"

#include <QColor>

#include <cstdint>
#include <optional>
#include <string>

namespace zd {

// One flash of a side's portrait in the player panels.
struct PlayerPulseEvent {
    Player player = Player::player1;
    QColor color;
    int64_t durationMs = 900;
    // Shown centred on the portrait; none for a pulse of the border alone.
    std::optional<std::string> caption;
};

// Flashes the players' portraits (gold spent, gold gained, Flow gained). One process-wide
// instance; the engine emits, the player panels listen to events() and each plays the pulses
// of its own side. Listeners hear of an event on a later event-loop step, in the order of the
// calls; an event emitted while nobody listens is lost.
class PlayerPortraitVfxController {
public:
    static constexpr QRgb kGoldColor = 0xFFFFD700;
    static constexpr int64_t kDefaultDurationMs = 900;
    static constexpr int64_t kGoldSpentDurationMs = 700;

    static PlayerPortraitVfxController& instance();

    void pulse(Player player, const QColor& color, const std::optional<std::string>& caption = std::nullopt,
               int64_t durationMs = kDefaultDurationMs);
    // Gold-coloured "-<amount> Gold" for 700 ms.
    void pulseGoldSpent(Player player, int64_t amount);

    // Listen-only: a subscription lasts as long as its handle.
    BroadcastView<PlayerPulseEvent> events() const { return m_events.view(); }

private:
    PlayerPortraitVfxController() = default;

    BroadcastStream<PlayerPulseEvent> m_events;
};

} // namespace zd
