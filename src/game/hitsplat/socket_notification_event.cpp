/*
 * Supplies the data of a socket pop-up: its colours by karma, and an event stamped with a time and
 * an id when constructed.
 */
#include "game/hitsplat/socket_notification_event.h"

#include "game/hitsplat/hitsplat_event.h"

#include <utility>

namespace zd {

namespace {

// Counts separately from the floating numbers; the "_socket_" part marks these ids as a different
// kind.
uint64_t nextSocketEventId() {
    static uint64_t counter = 0;
    return counter++;
}

} // namespace

// Matches exactly, with one shared look for any other karma. Values follow the field order:
// background, accent, text, glow. The glow is the accent with its alpha lowered from 0xFF to 0xAA.
SocketNotificationStyle SocketNotificationStyle::forKarma(const std::string& karma) {
    if (karma == "white") {
        return {0xE6FFFFFF, 0xFFFFD700, 0xFF2C1810, 0xAAFFD700};
    }
    if (karma == "black") {
        return {0xE61A0A2E, 0xFF8B00FF, 0xFFE6E6FA, 0xAA8B00FF};
    }
    return {0xE62C2C3C, 0xFF6B8E9F, 0xFFE0E8F0, 0xAA6B8E9F};
}

SocketNotificationEvent::SocketNotificationEvent(CardModelPtr card, std::string socketName,
                                                 std::optional<std::string> effectText, std::string karma,
                                                 const Position& position, std::optional<int64_t> createdAtMs)
    : socketName(std::move(socketName)), karma(std::move(karma)), position(position), effectText(std::move(effectText)),
      card(std::move(card)), timestamp(createdAtMs.value_or(epochMsNow())) {
    // Reads the member, as the socketName parameter has already been moved from.
    id = std::to_string(timestamp) + "_" + std::to_string(nextSocketEventId()) + "_socket_" + this->socketName;
}

std::string SocketNotificationEvent::toString() const {
    return "SocketNotificationEvent(" + socketName + " at " + position.toString() + ")";
}

} // namespace zd
