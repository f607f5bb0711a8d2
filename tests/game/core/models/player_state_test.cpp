/*
 * Exercises the state of one side of a match: its deck, hand and discard pile, the mulligan, flow
 * and gold, the start of a turn and the socket slots. Small helpers build the cards and the side,
 * and the tests then write the public fields directly to reach a starting point. They check what a
 * call returns together with what it leaves behind, including that refused actions change nothing.
 * Cards are compared by pointer, so an equal hand means the very same card objects in the same
 * order.
 */
#include "game/core/models/player_state.h"

#include "game/core/systems/flow_system.h"
#include "platform/random.h"
#include "support/test_cards.h"

#include <gtest/gtest.h>

#include <utility>

namespace zd {
namespace {

// The deck and hand cards of these tests are units unless a test says otherwise.
CardModelPtr card(const std::string& id, const std::string& type = "unit") { return test::namedCard(id, type); }
std::vector<CardModelPtr> cards(int count, const std::string& prefix = "c") {
    return test::namedCards(count, prefix, "unit");
}

// The one_shot flag decides how the later tests see the card: one-shot sockets act as triggers
// that go face down and can be toggled, the others as continuous sockets.
CardModelPtr socketCardWith(bool oneShot) {
    auto model = std::make_shared<CardModel>();
    model->id = oneShot ? "trap_socket" : "aura_socket";
    model->name = model->id;
    model->type = "zerith_socket";
    ZerithSocketConfig config;
    config.one_shot = oneShot;
    model->socket_config = config;
    return model;
}

// The effect without a cost comes first, so a cost check that stopped at the first effect would
// miss the one that matters.
CardModelPtr goldCostCard(const std::string& trigger, const std::string& costType, int64_t amount) {
    auto model = std::make_shared<CardModel>();
    model->id = "gold_card";
    CardEffect free;
    free.trigger = "on_play";
    free.effect = "draw_card";
    CardEffect effect;
    effect.trigger = trigger;
    effect.effect = "deal_damage";
    EffectCost cost;
    cost.type = costType;
    cost.amount = amount;
    effect.cost_config = cost;
    model->effects = {free, effect};
    return model;
}

// The deck is moved into the state, so a test that needs its top card has to keep a pointer to it
// beforehand or read it back from the state.
PlayerState side(std::vector<CardModelPtr> deck, Player player = Player::player1, PlayerStateOptions options = {}) {
    return PlayerState(card("champion"), std::move(deck), player, "Blue", std::move(options));
}

TEST(PlayerStateTest, ConstructionDefaults) {
    const auto castle = card("castle");
    auto deck = cards(3);
    const auto top = deck.front();
    const PlayerState first = side(std::move(deck), Player::player1,
                                   PlayerStateOptions().withCastleCard(castle).withCurrentFlow(3).withMaxFlow(10));
    EXPECT_EQ(first.teamId, 0);
    EXPECT_EQ(first.name, "Blue");
    EXPECT_EQ(first.castleCard, castle);
    EXPECT_EQ(first.deck.front(), top);
    EXPECT_EQ(first.currentFlow, 3);
    EXPECT_EQ(first.maxFlow, 10);
    EXPECT_TRUE(first.isFirstTurn);
    EXPECT_FALSE(first.hasUsedMulligan);
    EXPECT_EQ(first.emptySocketCount(), 5);
    EXPECT_EQ(first.championUnit, nullptr);

    // Player 5 is on team 1 like player 2, so the default team does not simply alternate by seat.
    // An explicit team id is taken as given.
    EXPECT_EQ(side({}, Player::player2).teamId, 1);
    EXPECT_EQ(side({}, Player::player5).teamId, 1);
    EXPECT_EQ(side({}, Player::player3, PlayerStateOptions().withTeamId(0)).teamId, 0);
    EXPECT_EQ(side({}).castleCard, nullptr);
}

TEST(PlayerStateTest, DrawAndDiscard) {
    auto state = side(cards(2));
    const auto top = state.deck.front();
    EXPECT_EQ(state.drawCard(), top);
    EXPECT_EQ(state.hand, std::vector{top});
    EXPECT_EQ(state.deck.size(), 1u);
    state.drawCard();
    // The third draw finds the deck empty: it returns null, adds nothing to the hand and leaves
    // the counter at 2, which counts cards really drawn.
    EXPECT_EQ(state.drawCard(), nullptr);
    EXPECT_EQ(state.cardsDrawnThisTurn, 2);
    EXPECT_EQ(state.hand.size(), 2u);

    // The first occurrence leaves the hand; a card that was not in hand still reaches the pile.
    state.hand.push_back(top);
    state.discardCard(top);
    // The hand was top, the second card, top. Removing one occurrence leaves two cards with top at
    // the back; removing both would leave one.
    ASSERT_EQ(state.hand.size(), 2u);
    EXPECT_EQ(state.hand.back(), top);
    const auto stranger = card("stranger");
    state.discardCard(stranger);
    EXPECT_EQ(state.discardPile, (std::vector{top, stranger}));
    EXPECT_EQ(state.hand.size(), 2u);
}

TEST(PlayerStateTest, CardsToDiscardAboveTheHandLimit) {
    auto state = side({});
    state.hand = cards(8);
    // Eight cards with two to discard puts the limit at six. Five cards give 0, not -1.
    EXPECT_EQ(state.cardsToDiscard(), 2);
    state.hand = cards(5);
    EXPECT_EQ(state.cardsToDiscard(), 0);
}

TEST(PlayerStateTest, MulliganRefusalsChangeNothing) {
    SeededRandom random(7);
    auto state = side(cards(10));
    state.hand = cards(3, "h");
    const auto hand = state.hand;
    const auto deck = state.deck;

    // A refusal is reported as its reason, a success as an empty optional. The copies taken above
    // show that the hand and deck were not touched before the flow check failed.
    EXPECT_EQ(state.mulligan(random), "Not enough Flow (need 1)");
    EXPECT_EQ(state.hand, hand);
    EXPECT_EQ(state.deck, deck);
    EXPECT_FALSE(state.hasUsedMulligan);

    state.currentFlow = 2;
    state.maxFlow = 10;
    EXPECT_EQ(state.mulligan(random), std::nullopt);
    EXPECT_EQ(state.currentFlow, 1);
    EXPECT_TRUE(state.hasUsedMulligan);
    // The old hand goes back into the deck before four cards are drawn: 10 + 3 = 13 cards, 4 in
    // hand and 9 left. Those four also count as drawn this turn.
    EXPECT_EQ(state.hand.size(), 4u);
    EXPECT_EQ(state.deck.size(), 9u);
    EXPECT_EQ(state.cardsDrawnThisTurn, 4);

    const auto afterHand = state.hand;
    // One flow is left, enough to pay again, so this refusal comes from the used flag alone.
    EXPECT_EQ(state.mulligan(random), "Already used mulligan");
    EXPECT_EQ(state.hand, afterHand);
    EXPECT_EQ(state.currentFlow, 1);
}

TEST(PlayerStateTest, MulliganDrawsFourWhateverTheOldHandAndIsSeeded) {
    // Each run builds its own card objects, so the hands are compared by id; pointers would differ
    // even for the same seed. A hand of seven still yields four cards, leaving 6 + 7 - 4 = 9 in
    // the deck.
    auto run = [](uint32_t seed) {
        SeededRandom random(seed);
        auto state = side(cards(6));
        state.hand = cards(7, "h");
        state.currentFlow = 1;
        EXPECT_EQ(state.mulligan(random), std::nullopt);
        EXPECT_EQ(state.hand.size(), 4u);
        EXPECT_EQ(state.deck.size(), 9u);
        EXPECT_EQ(state.currentFlow, 0);
        std::vector<std::string> ids;
        for (const auto& c : state.hand) {
            ids.push_back(c->id);
        }
        return ids;
    };
    EXPECT_EQ(run(42), run(42));

    // A short deck gives what it has.
    SeededRandom random(1);
    // One card in the deck and one in hand make two in all, so both are drawn and the mulligan
    // still succeeds.
    auto state = side(cards(1));
    state.hand = cards(1, "h");
    state.currentFlow = 1;
    EXPECT_EQ(state.mulligan(random), std::nullopt);
    EXPECT_EQ(state.hand.size(), 2u);
    EXPECT_TRUE(state.deck.empty());
}

TEST(PlayerStateTest, SpendFlowAndGoldAreClamped) {
    struct Case {
        int64_t flow, cap, spend, expected;
    };
    // The result is held between 0 and the cap: 3 - 5 gives 0, and 4 + 20 gives 10. Spending
    // nothing still brings 12 down to a cap of 10. With a cap of -1 the lower bound wins, giving
    // 0.
    const Case cases[] = {{3, 10, 5, 0}, {12, 10, 0, 10}, {7, 10, 2, 5}, {4, 10, -20, 10}, {5, -1, 1, 0}};
    for (const auto& c : cases) {
        auto state = side({});
        state.currentFlow = c.flow;
        state.maxFlow = c.cap;
        state.spendFlow(c.spend);
        EXPECT_EQ(state.currentFlow, c.expected) << c.flow << "/" << c.cap << " - " << c.spend;
    }

    auto state = side({});
    int notified = 0;
    state.onGoldChanged = [&] { ++notified; };
    state.gold = 5;
    state.spendGold(7);
    EXPECT_EQ(state.gold, 0);
    EXPECT_EQ(notified, 1);
    state.addGold(4);
    EXPECT_EQ(state.gold, 4);
    state.spendGold(-3); // never raises gold
    EXPECT_EQ(state.gold, 4);
    state.spendGold(1);
    EXPECT_EQ(state.gold, 3);
    // Four calls, four notices: the listener also hears the spend of -3 that left gold at 4.
    // Writing the field directly, as in the setup, notifies nobody.
    EXPECT_EQ(notified, 4);

    // Without a listener nothing breaks.
    auto quiet = side({});
    quiet.addGold(2);
    quiet.spendGold(1);
    EXPECT_EQ(quiet.gold, 1);
}

TEST(PlayerStateTest, GoldCostsOfPlayEffects) {
    auto state = side({});
    state.gold = 2;
    // With 2 gold, a price of 3 is refused and a price of exactly 2 is met. Costs on another
    // trigger, or paid in something other than gold, do not count here, so even 30 flow passes.
    EXPECT_FALSE(state.canPayEffectCosts(*goldCostCard("on_play", "pay_gold", 3)));
    EXPECT_TRUE(state.canPayEffectCosts(*goldCostCard("on_play", "pay_gold", 2)));
    EXPECT_TRUE(state.canPayEffectCosts(*goldCostCard("on_activate", "pay_gold", 3)));
    EXPECT_TRUE(state.canPayEffectCosts(*goldCostCard("on_play", "pay_flow", 30)));
    EXPECT_TRUE(state.canPayEffectCosts(*card("plain")));
}

TEST(PlayerStateTest, TurnStartFlow) {
    auto state = side(cards(5), Player::player1, PlayerStateOptions().withCurrentFlow(3).withMaxFlow(10));
    state.cardsDrawnThisTurn = 2;
    // The first call clears isFirstTurn and leaves flow at 3; the next one adds one, giving 4.
    // Both reset the count of drawn cards.
    EXPECT_FALSE(state.startZerithTurn(2).exhausted);
    EXPECT_FALSE(state.isFirstTurn);
    EXPECT_EQ(state.currentFlow, 3);
    EXPECT_EQ(state.maxFlow, calculateFlowCap(2));
    EXPECT_EQ(state.cardsDrawnThisTurn, 0);

    state.cardsDrawnThisTurn = 1;
    EXPECT_FALSE(state.startZerithTurn(1).exhausted);
    EXPECT_EQ(state.currentFlow, 4);
    EXPECT_EQ(state.maxFlow, 10);
    EXPECT_EQ(state.cardsDrawnThisTurn, 0);

    // An empty deck wears the cap down until the side is exhausted.
    state.deck.clear();
    // The cap is set to 1 so that a single turn on the empty deck takes it to 0. The 4 flow still
    // held falls with it, since flow may not exceed the cap.
    state.maxFlow = 1;
    const auto result = state.startZerithTurn(3);
    EXPECT_TRUE(result.exhausted);
    EXPECT_EQ(state.currentFlow, 0);
    EXPECT_EQ(state.maxFlow, 0);
}

TEST(PlayerStateTest, SocketingACardFromTheHand) {
    auto state = side({});
    const auto continuousCard = socketCardWith(false);
    const auto triggerCard = socketCardWith(true);
    state.hand = {continuousCard, triggerCard};

    // The arguments are the card, the slot, the turn and whether it goes face up. Slot and turn
    // return in the instance id, as in 2 and 5 below. A new socket starts enabled but in cooldown.
    EXPECT_TRUE(state.socketCard(continuousCard, 2, 5, true));
    ASSERT_TRUE(state.socketSlots[2]);
    const SocketedCard& placed = *state.socketSlots[2];
    // Named by the side, never by the display name: the programs of a networked match may
    // show the side under different names.
    EXPECT_EQ(placed.instanceId, "player1_socket_2_5");
    EXPECT_EQ(placed.card, continuousCard);
    EXPECT_EQ(placed.owner, Player::player1);
    EXPECT_EQ(placed.socketedOnTurn, 5);
    EXPECT_TRUE(placed.isFaceUp);
    EXPECT_TRUE(placed.isEnabled);
    EXPECT_TRUE(placed.isInCooldown);
    EXPECT_EQ(state.hand, std::vector{triggerCard});

    // One-shot sockets go face down even when face up is asked for.
    EXPECT_TRUE(state.socketCard(triggerCard, 0, 5, true));
    EXPECT_FALSE(state.socketSlots[0]->isFaceUp);
    EXPECT_TRUE(state.hand.empty());

    auto faceDown = side({});
    const auto other = socketCardWith(false);
    faceDown.hand = {other};
    // Without the last argument even a continuous socket goes face down.
    EXPECT_TRUE(faceDown.socketCard(other, 4, 1));
    EXPECT_FALSE(faceDown.socketSlots[4]->isFaceUp);

    PlayerState renamed(card("champion"), {}, Player::player2, "Someone else");
    const auto same = socketCardWith(false);
    renamed.hand = {same};
    ASSERT_TRUE(renamed.socketCard(same, 2, 5));
    EXPECT_EQ(renamed.socketSlots[2]->instanceId, "player2_socket_2_5");
}

TEST(PlayerStateTest, SocketingRefusalsLeaveTheCardInHand) {
    auto state = side({});
    const auto first = socketCardWith(true);
    const auto second = socketCardWith(true);
    state.hand = {first, second};
    ASSERT_TRUE(state.socketCard(first, 1, 3));

    // Slots run from 0 to 4, so 5 and -1 are out of range, and slot 1 is taken. Slot 2 is free, so
    // the last two refusals are due to the card itself.
    EXPECT_FALSE(state.socketCard(second, 5, 3));
    EXPECT_FALSE(state.socketCard(second, -1, 3));
    EXPECT_FALSE(state.socketCard(second, 1, 3));
    EXPECT_FALSE(state.socketCard(first, 2, 3)); // no longer in hand
    EXPECT_FALSE(state.socketCard(nullptr, 2, 3));
    EXPECT_EQ(state.hand, std::vector{second});
    EXPECT_EQ(state.occupiedSocketCount(), 1);
    EXPECT_EQ(state.socketSlots[1]->card, first);
}

// Callers often hand over the hand's own element; the card must survive its removal from the hand.
TEST(PlayerStateTest, CardsPassedAsTheHandsOwnElementMoveIntact) {
    auto state = side({});
    const auto aura = socketCardWith(false);
    const auto unit = card("kept");
    state.hand = {aura, unit};
    // Once the aura is removed, hand[0] is the unit. Reading the argument through a reference
    // after the removal would put the wrong card in the slot.
    ASSERT_TRUE(state.socketCard(state.hand[0], 0, 2, true));
    EXPECT_EQ(state.socketSlots[0]->card, aura);
    EXPECT_TRUE(state.socketSlots[0]->isFaceUp);

    // This is the last card in hand, so after its removal a reference to hand[0] would point at
    // nothing valid.
    state.discardCard(state.hand[0]);
    EXPECT_TRUE(state.hand.empty());
    EXPECT_EQ(state.discardPile, std::vector{unit});
}

TEST(PlayerStateTest, SlotQueriesAndTurnBookkeeping) {
    auto state = side({});
    EXPECT_EQ(state.firstEmptySlotIndex(), 0);
    const auto trigger = socketCardWith(true);
    const auto aura = socketCardWith(false);
    const auto hiddenAura = socketCardWith(false);
    state.hand = {trigger, aura, hiddenAura};
    // The slots are filled in the order 0, 3, 1, to show that the queries below go by slot index
    // and not by time of placement. The gap at 2 is the first empty slot.
    ASSERT_TRUE(state.socketCard(aura, 0, 1, true));
    ASSERT_TRUE(state.socketCard(trigger, 3, 1));
    ASSERT_TRUE(state.socketCard(hiddenAura, 1, 1, false));
    EXPECT_EQ(state.firstEmptySlotIndex(), 2);
    EXPECT_EQ(state.occupiedSocketCount(), 3);
    EXPECT_EQ(state.emptySocketCount(), 2);

    const auto socketed = state.getSocketedCards();
    ASSERT_EQ(socketed.size(), 3u);
    EXPECT_EQ(socketed[0]->card, aura);
    EXPECT_EQ(socketed[1]->card, hiddenAura);
    EXPECT_EQ(socketed[2]->card, trigger);

    const auto continuous = state.getActiveContinuousSockets();
    // The hidden aura is continuous too but lies face down, so it is left out; the trigger is left
    // out as a one-shot socket.
    ASSERT_EQ(continuous.size(), 1u);
    EXPECT_EQ(continuous[0]->card, aura);

    // The turn passed in stays the same, so it is the cooldown that holds the trigger back until
    // exitAllSocketCooldowns is called.
    EXPECT_TRUE(state.getReadyTriggers(1).empty());
    state.exitAllSocketCooldowns();
    ASSERT_EQ(state.getReadyTriggers(1).size(), 1u);
    EXPECT_EQ(state.getReadyTriggers(1)[0]->card, trigger);

    EXPECT_FALSE(state.toggleSocketEnabled(2)); // empty
    EXPECT_FALSE(state.toggleSocketEnabled(7));
    EXPECT_FALSE(state.toggleSocketEnabled(0)); // continuous
    // The return value says that the toggle took place, not the new state: it is true both when
    // this call disables the trigger and when the next one enables it again.
    EXPECT_TRUE(state.toggleSocketEnabled(3));
    EXPECT_TRUE(state.getReadyTriggers(1).empty());
    EXPECT_TRUE(state.toggleSocketEnabled(3));

    // The pointers lead to the sockets inside the state, so these writes are what the reset has to
    // undo. The check afterwards reads through the const overload.
    for (SocketedCard* card : state.getSocketedCards()) {
        card->triggersThisTurn = 2;
        card->hasUsedIgnitionThisTurn = true;
    }
    state.resetSocketsTurnState();
    for (const SocketedCard* card : std::as_const(state).getSocketedCards()) {
        EXPECT_EQ(card->triggersThisTurn, 0);
        EXPECT_FALSE(card->hasUsedIgnitionThisTurn);
    }

    for (int i = 0; i < 5; ++i) {
        // All five slots are filled directly, replacing the sockets already there and passing by
        // the hand and the checks of socketCard. With no slot free, the index is -1.
        state.socketSlots[static_cast<size_t>(i)].emplace(trigger, "x", true, false, Player::player1, i, 1);
    }
    EXPECT_EQ(state.firstEmptySlotIndex(), -1);
    EXPECT_EQ(state.emptySocketCount(), 0);
}

} // namespace
} // namespace zd
