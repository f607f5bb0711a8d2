#pragma once

// Cards as they sit in a socket slot: socket cards of either kind and the slot entry holding a
// card, for the tests of the socket slot tile and its look.

#include "game/socketed_card.h"
#include "support/test_cards.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zd::test {

// A socket card with a configuration, one-shot (a trigger) or continuous, of the given cost.
inline std::shared_ptr<CardModel> socketCard(const std::string& id, bool oneShot, int64_t cost = 2) {
    auto card = namedCard(id, "zerith_socket");
    card->cost = cost;
    card->socket_config = ZerithSocketConfig{};
    card->socket_config->one_shot = oneShot;
    return card;
}

// A card of any type with a cost, for the cards that can be cast from a socket.
inline std::shared_ptr<CardModel> costedCard(const std::string& id, const std::string& type, int64_t cost) {
    auto card = type == "unit" ? std::make_shared<CardModel>(*plainCard(id)) : namedCard(id, type);
    card->cost = cost;
    return card;
}

// How a card lies in its slot.
struct SlotEntry {
    bool faceUp = false;
    bool enabled = true;
    bool inCooldown = false;
    int64_t slotIndex = 0;
};

// The card socketed into slot entry.slotIndex of player 1, its instance id the card's id.
inline SocketedCard socketed(CardModelPtr card, SlotEntry entry = {}) {
    const std::string id = card->id;
    SocketedCard slot(std::move(card), id, entry.enabled, entry.faceUp, Player::player1, entry.slotIndex, 1);
    slot.isInCooldown = entry.inCooldown;
    return slot;
}

} // namespace zd::test
