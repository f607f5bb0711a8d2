#pragma once

#include "game/core/models/game_enums.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zd {

class GameState;
class PlayerState;
struct CardModel;

// Which of a card's costs a payment charges.
enum class CardCost {
    // Less the passive cost reductions of the side's living units (GameState::getEffectiveCost):
    // a card played through the activation queue (from the hand or a socket), a trap set on a
    // tile, an item equipped from the hand.
    effective,
    // The cost printed on the card, whatever the side's units take off: the early one-step play
    // of a card from the hand, which shares none of the activation queue's cost rules, and a
    // trigger socket, whose Flow the response chain takes when its link resolves, long after the
    // card was socketed and without it being played again.
    printed,
};

// The Flow one card costs one side, worked out by one rule for every path that plays a card or
// fires a socket, and then checked and paid. A path checks where its refusals are ordered and
// pays once everything else has passed; both read the same amount.
class FlowPayment {
public:
    // What the card costs the side now; surcharge is added on top (an item's equip cost).
    static FlowPayment quote(const GameState& state, const CardModel& card, Player side, CardCost cost,
                             int64_t surcharge = 0);

    int64_t amount() const { return m_amount; }
    // The side's current Flow covers the amount.
    bool affordableBy(const PlayerState& side) const;
    // Nothing when affordable, else "Not enough Flow (need 3, have 2)".
    std::optional<std::string> shortfall(const PlayerState& side) const;
    // Takes the amount from the side's Flow, which stays within 0 and its maximum, so a shortfall
    // is not refused here (a payment the check let through earlier is never undone); returns the
    // Flow actually taken.
    int64_t pay(PlayerState& side) const;

private:
    explicit FlowPayment(int64_t amount) : m_amount(amount) {}

    int64_t m_amount = 0;
};

} // namespace zd
