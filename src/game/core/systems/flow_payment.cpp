/*
 * Fixes the price of a card once, so the check, the refusal text and the charge all work from the
 * same number. Nothing records that a payment was made, so calling pay twice charges twice.
 */
#include "game/core/systems/flow_payment.h"

#include "game/core/models/player_state.h"
#include "game/game_state.h"
#include "models/card_model.h"
#include "platform/number_format.h"

#include <nlohmann/json.hpp>

namespace zd {

FlowPayment FlowPayment::quote(const GameState& state, const CardModel& card, Player side, CardCost cost,
                               int64_t surcharge) {
    const int64_t base = cost == CardCost::effective ? state.getEffectiveCost(card, side) : card.cost;
    return FlowPayment(base + surcharge);
}

bool FlowPayment::affordableBy(const PlayerState& side) const { return side.currentFlow >= m_amount; }

std::optional<std::string> FlowPayment::shortfall(const PlayerState& side) const {
    if (affordableBy(side)) {
        return std::nullopt;
    }
    return "Not enough Flow (need " + formatNumber(m_amount) + ", have " + formatNumber(side.currentFlow) + ")";
}

int64_t FlowPayment::pay(PlayerState& side) const {
    // The result is measured from the change in Flow rather than assumed: with 2 Flow and a price
    // of 3, it returns 2.
    const int64_t before = side.currentFlow;
    side.spendFlow(m_amount);
    return before - side.currentFlow;
}

} // namespace zd
