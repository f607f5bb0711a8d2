/*
 * Checks how the Flow price of a card is worked out, compared with what a side has, and taken from
 * it. A quote is made from the board, the card, the side and the kind of cost, and afterwards
 * answers for its amount, a shortfall text and the payment. Checking and paying are separate
 * steps, and paying does not repeat the check.
 */
#include "game/core/systems/flow_payment.h"

#include "game/game_state.h"
#include "game/test_board.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zd {
namespace {

CardModelPtr spellOf(int64_t cost) {
    auto card = std::make_shared<CardModel>();
    card->id = "spell";
    card->name = "Spell";
    card->type = "spell";
    card->cost = cost;
    return card;
}

CardEffect spellDiscount(int64_t amount) {
    CardEffect effect;
    effect.trigger = "passive";
    effect.effect = "spell_cost_reduction";
    effect.value = Json(amount);
    return effect;
}

// A board where player1 has a living unit that takes 2 off every spell.
std::unique_ptr<GameState> boardWithDiscount() {
    auto state = test::openBoard(9);
    test::place(*state, {.id = "sage", .owner = Player::player1, .position = Position(4, 4), .card = [](CardModel& c) {
                             c.effects.push_back(spellDiscount(2));
                         }});
    state->player1.maxFlow = 10;
    state->player2.maxFlow = 10;
    return state;
}

TEST(FlowPaymentTest, TheCostThatAppliesIsCheckedAndPaid) {
    struct Case {
        const char* name;
        Player side;
        CardCost cost;
        int64_t surcharge;
        int64_t flow;
        int64_t amount;
        std::optional<std::string> shortfall;
    };
    // The effective price of the 5-cost spell is 5 - 2 = 3 for player1 and 5 for player2. A
    // surcharge is added after the discount, 3 + 2 = 5, and the printed price stays 5 whoever
    // pays.
    const Case cases[] = {
        {"effective: the side's discount counts", Player::player1, CardCost::effective, 0, 3, 3, std::nullopt},
        {"effective: one short", Player::player1, CardCost::effective, 0, 2, 3, "Not enough Flow (need 3, have 2)"},
        {"effective: the other side has no discount", Player::player2, CardCost::effective, 0, 5, 5, std::nullopt},
        {"effective with an equip cost on top", Player::player1, CardCost::effective, 2, 4, 5,
         "Not enough Flow (need 5, have 4)"},
        {"printed: the discount does not count", Player::player1, CardCost::printed, 0, 4, 5,
         "Not enough Flow (need 5, have 4)"},
        {"printed, exactly affordable", Player::player1, CardCost::printed, 0, 5, 5, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = boardWithDiscount();
        PlayerState& side = *state->playerStateOrNull(c.side);
        side.currentFlow = c.flow;
        // The card lives just until the end of this statement, so the payment must have its amount
        // fixed by then and cannot look at the card later.
        const FlowPayment payment = FlowPayment::quote(*state, *spellOf(5), c.side, c.cost, c.surcharge);
        EXPECT_EQ(payment.amount(), c.amount);
        EXPECT_EQ(payment.shortfall(side), c.shortfall);
        EXPECT_EQ(payment.affordableBy(side), !c.shortfall.has_value());
        // A side that falls short is not asked to pay here, since pay would not refuse. The next
        // test covers that case.
        if (!c.shortfall) {
            EXPECT_EQ(payment.pay(side), c.amount);
            EXPECT_EQ(side.currentFlow, c.flow - c.amount);
        }
    }
}

TEST(FlowPaymentTest, PayingTakesWhatThereIsAndReportsIt) {
    auto state = boardWithDiscount();
    PlayerState& side = state->player1;
    const FlowPayment payment = FlowPayment::quote(*state, *spellOf(5), Player::player1, CardCost::printed);

    // With 2 Flow against a price of 5, the payment takes the 2, stops at 0 and reports what was
    // really taken.
    side.currentFlow = 2;
    EXPECT_EQ(payment.pay(side), 2) << "a payment the check let through earlier is not refused";
    EXPECT_EQ(side.currentFlow, 0);

    // After the price, 17 - 5 = 12 is still above the cap of 10, so the side ends on 10 and the
    // reported 7 is the whole drop, not the price.
    side.currentFlow = 17;
    EXPECT_EQ(payment.pay(side), 7) << "Flow above the cap comes down to it as well";
    EXPECT_EQ(side.currentFlow, 10);
}

} // namespace
} // namespace zd
