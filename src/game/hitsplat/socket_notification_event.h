#pragma once

#include "game/core/models/position.h"
#include "models/card_model.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zd {

// The colours of a socket pop-up by the card's karma ("white", "black", anything else), as
// 0xAARRGGBB: the description bar's background, border and text, and the frame's accent and glow.
struct SocketNotificationStyle {
    uint32_t backgroundColor = 0;
    // The accent: the bar's border, the banner and the card preview's frame.
    uint32_t accentColor = 0;
    uint32_t textColor = 0;
    uint32_t glowColor = 0;

    static SocketNotificationStyle forKarma(const std::string& karma);

    bool operator==(const SocketNotificationStyle&) const = default;
};

// One socket trigger pop-up: the socketed card that fired, where, and the text of its effect.
// Immutable once made.
struct SocketNotificationEvent {
    // The creation time in milliseconds since the epoch, a per-process counter (two triggers of
    // one socket in the same millisecond stay two), "_socket_" and the socket name.
    std::string id;
    std::string socketName;
    std::string karma;
    Position position;
    std::optional<std::string> effectText;
    CardModelPtr card;
    // When it was made, in milliseconds since the epoch.
    int64_t timestamp = 0;

    SocketNotificationEvent() = default;
    // Stamps the time (now unless createdAtMs is given) and builds the id.
    SocketNotificationEvent(CardModelPtr card, std::string socketName, std::optional<std::string> effectText,
                            std::string karma, const Position& position,
                            std::optional<int64_t> createdAtMs = std::nullopt);

    SocketNotificationStyle style() const { return SocketNotificationStyle::forKarma(karma); }
    // "SocketNotificationEvent(Ember Ward at Position(3, 4))"
    std::string toString() const;
};

} // namespace zd
