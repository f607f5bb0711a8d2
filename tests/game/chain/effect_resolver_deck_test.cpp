/*
 * Runs single effect actions against a prepared match state and checks which zone each card ends
 * up in, in what order, and what the result reports. Each call goes through the fixture's run
 * helper and acts for player1 unless a player is given. The front of a deck vector is its top.
 * Within a test the steps build on each other's leftovers, so moving one changes the expected
 * names of the next; the filter table calls SetUp for a fresh state on each row instead.
 */
#include "game/chain/resolver_fixture.h"

#include "game/log/game_action_log.h"

namespace zd::test {
namespace {

using ResolverDeckTest = ResolverFixture;

// Turns a zone into its names, keeping the order, so one comparison covers both content and
// sequence. Each pointer is dereferenced, so a zone passed here must hold no null card.
std::vector<std::string> names(const std::vector<CardModelPtr>& cards) {
    std::vector<std::string> result;
    for (const auto& card : cards) {
        result.push_back(card->name);
    }
    return result;
}

TEST_F(ResolverDeckTest, AddToTopAndBottomMoveMatchingCardsInTheirOrder) {
    PlayerState& side = state->player1;
    side.hand = {namedCard("A"), namedCard("B", "unit"), namedCard("C"), namedCard("D")};
    side.deck = {namedCard("X")};
    side.discardPile = {namedCard("S1"), namedCard("S2")};

    // The filter passes over B, a unit, and the count stops the search after C, so D stays in the
    // hand although it is a spell too.
    EffectResolutionResult result =
        run({.action = "add_to_top_of_deck",
             .value = Json{{"source", "hand"}, {"count", 2}, {"filter", {{"type", "spell"}}}}});
    EXPECT_EQ(result.message, "Added 2 card(s) to top of deck: A, C");
    // The two cards keep their hand order on top. Putting them on the front one at a time would
    // give C, A, X instead.
    EXPECT_EQ(names(side.deck), (std::vector<std::string>{"A", "C", "X"}));
    EXPECT_EQ(names(side.hand), (std::vector<std::string>{"B", "D"}));
    // The line for the match carries the count only; the card names appear just in the result's
    // message.
    EXPECT_EQ(state->messages.back(), "  ↘ Added 2 card(s) to top of deck");
    EXPECT_EQ(*data<std::string>(result, "position"), "top");

    // Every default: one card of the scrap pile, no filter.
    result = run({.action = "add_to_bottom_of_deck", .value = Json::object()});
    EXPECT_EQ(result.message, "Added 1 card(s) to bottom of deck: S1");
    EXPECT_EQ(names(side.deck), (std::vector<std::string>{"A", "C", "X", "S1"}));
    // A count of 0 still moves one matching card.
    result = run({.action = "add_to_bottom_of_deck", .value = Json{{"source", "graveyard"}, {"count", 0}}});
    // "graveyard" reads the discard pile, where S2 was the card left after S1. The pile is now
    // empty, which the "scrap_pile" row below depends on.
    EXPECT_EQ(result.message, "Added 1 card(s) to bottom of deck: S2");

    struct Failure {
        std::optional<Json> value;
        std::string message;
    };
    // A plain number and no value at all end in the same message. "deck" is refused as a source,
    // while "scrap_pile" is accepted and fails only because the pile is empty. The hand still
    // holds B and D, so the trap row fails on its filter.
    const std::vector<Failure> failures = {
        {Json(2), "Effect fizzled: No parameters for add_to_deck"},
        {std::nullopt, "Effect fizzled: No parameters for add_to_deck"},
        {Json{{"source", "deck"}}, "Effect fizzled: Unknown source zone: deck"},
        {Json{{"source", "scrap_pile"}}, "Effect fizzled: No matching cards found in source zone"},
        {Json{{"source", "hand"}, {"filter", {{"type", "trap"}}}},
         "Effect fizzled: No matching cards found in source zone"},
    };
    // Taken after the successful moves, so that a fizzled row which still took or added a card
    // would show up.
    const std::vector<std::string> deckBefore = names(side.deck);
    for (const Failure& f : failures) {
        EXPECT_EQ(run({.action = "add_to_top_of_deck", .value = f.value}).message, f.message);
    }
    EXPECT_EQ(names(side.deck), deckBefore);
    EXPECT_EQ(names(side.hand), (std::vector<std::string>{"B", "D"}));
}

TEST_F(ResolverDeckTest, TheCardFilterTestsEveryKeyItNames) {
    // A copy of the card that namedCard built, so the fields below can be set freely. Its type is
    // "item" and its cost 3, which the cost rows rely on.
    auto card = std::make_shared<CardModel>(*namedCard("Ember Drake", "item", 3));
    card->karma = "black";
    card->rarity = "rare";
    card->subtype = "weapon";
    // The stats need a value before suit and is_structure can be written through them.
    card->stats = CardStats{};
    card->stats->suit = "wands";
    card->stats->is_structure = false;
    struct Case {
        Json filter;
        bool matches;
    };
    // An empty filter accepts the card, and several keys must all hold: the last row matches on
    // type but fails on karma. "equipment" covers an item as well. Cost bounds are inclusive,
    // since 3 passes a cost_max of 3, and a bound of 2.9 is not rounded up to let it in. Name
    // matching ignores case. A value of the wrong kind, such as "no" for is_structure, matches
    // nothing, even though the card's flag is false.
    const std::vector<Case> cases = {
        {Json::object(), true},
        {Json{{"type", "equipment"}}, true},
        {Json{{"type", "item"}}, true},
        {Json{{"type", "spell"}}, false},
        {Json{{"type", "socket"}}, false},
        {Json{{"karma", "black"}}, true},
        {Json{{"karma", "white"}}, false},
        {Json{{"suit", "wands"}}, true},
        {Json{{"rarity", "rare"}}, true},
        {Json{{"cost_exact", 3}}, true},
        {Json{{"cost_exact", 2}}, false},
        {Json{{"cost_min", 2}, {"cost_max", 3}}, true},
        {Json{{"cost_min", 4}}, false},
        {Json{{"cost_max", 2.9}}, false},
        {Json{{"name_contains", "DRAKE"}}, true},
        {Json{{"name_contains", "wyrm"}}, false},
        {Json{{"subtype", "weapon"}}, true},
        {Json{{"is_structure", false}}, true},
        {Json{{"is_structure", true}}, false},
        {Json{{"is_structure", "no"}}, false},
        {Json{{"type", "item"}, {"karma", "white"}}, false},
    };
    for (const Case& c : cases) {
        // A match moves the card to the hand, so every row starts from a new state with the card
        // back in the deck.
        SetUp();
        state->player1.deck = {card};
        // With one card in the deck, the message alone tells whether the filter accepted it. The
        // same card is shared by the rows, which works because the search moves it without the
        // filter's fields changing.
        EffectResolutionResult result =
            run({.action = "search_deck", .value = Json{{"filter", c.filter}, {"shuffle_after", false}}});
        EXPECT_EQ(result.message, c.matches ? "Found 1 card(s): Ember Drake" : "No matching cards found in deck")
            << c.filter.dump();
    }

    SetUp();
    // The card's type is "zerith_socket", yet the shorter filter word "socket" finds it. The table
    // above holds the opposite case, where "socket" rejects an item.
    auto socket = std::make_shared<CardModel>(*namedCard("Ward Socket", "zerith_socket"));
    state->player1.deck = {socket};
    EXPECT_EQ(run({.action = "search_deck", .value = Json{{"filter", {{"type", "socket"}}}}}).message,
              "Found 1 card(s): Ward Socket");
}

TEST_F(ResolverDeckTest, SearchDeckTakesCardsToTheirDestinationAndShufflesWhenAsked) {
    PlayerState& side = state->player1;
    // Refills only the deck. Cards found earlier stay in the hand until a step clears it.
    const auto fill = [&] {
        side.deck = {namedCard("U1", "unit"), namedCard("S1"), namedCard("U2", "unit"), namedCard("S2")};
    };
    fill();
    EffectResolutionResult result =
        run({.action = "search_deck",
             .value = Json{{"count", 2}, {"filter", {{"type", "spell"}}}, {"shuffle_after", false}}});
    EXPECT_EQ(result.message, "Found 2 card(s): S1, S2");
    EXPECT_EQ(names(side.hand), (std::vector<std::string>{"S1", "S2"}));
    // The cards not taken close up in their old order, which can be checked because shuffle_after
    // is off.
    EXPECT_EQ(names(side.deck), (std::vector<std::string>{"U1", "U2"}));
    EXPECT_EQ(state->messages.back(), "  ↘ Found 2 card(s)");
    EXPECT_EQ(*data<std::string>(result, "destination"), "hand");

    side.hand.clear();
    fill();
    run({.action = "search_deck",
         .value = Json{{"filter", {{"type", "spell"}}}, {"destination", "bottom_of_deck"}, {"shuffle_after", false}}});
    // Without a count one card is taken, so only S1 moves, and it lands behind S2, which was never
    // touched.
    EXPECT_EQ(names(side.deck), (std::vector<std::string>{"U1", "U2", "S2", "S1"}));

    // An unknown destination leaves the deck exactly as it was.
    fill();
    // S1 matches this filter and shuffling is on by default, so the unchanged order shows that
    // neither the removal nor the shuffle is left behind.
    result = run({.action = "search_deck", .value = Json{{"filter", {{"type", "spell"}}}, {"destination", "void"}}});
    EXPECT_EQ(result.message, "Effect fizzled: Unknown destination: void");
    EXPECT_EQ(names(side.deck), (std::vector<std::string>{"U1", "S1", "U2", "S2"}));

    // Shuffled by default: the same cards, found ones included, in the generator's order.
    state->random = std::make_shared<SeededRandom>(7);
    result =
        run({.action = "search_deck", .value = Json{{"filter", {{"type", "unit"}}}, {"destination", "top_of_deck"}}});
    EXPECT_TRUE(result.success);
    std::vector<std::string> shuffled = names(side.deck);
    EXPECT_EQ(shuffled.size(), 4u);
    // One unit is found (count 1) and put on top, where it already was.
    std::vector<CardModelPtr> expected = {namedCard("U1"), namedCard("S1"), namedCard("U2"), namedCard("S2")};
    // A second generator with seed 7 repeats the order only while the resolver draws nothing else
    // from the state's generator before shuffling, and hands over the cards in this same starting
    // order.
    SeededRandom same(7);
    same.shuffle(expected);
    EXPECT_EQ(shuffled, names(expected));

    // A value that is not an object and an object without a filter are told apart by their
    // messages.
    EXPECT_EQ(run({.action = "search_deck", .value = Json(1)}).message, "Effect fizzled: No search parameters");
    EXPECT_EQ(run({.action = "search_deck", .value = Json{{"count", 1}}}).message,
              "Effect fizzled: No search filter specified");
    // A search that finds nothing still fills in its data, with 0 as the number found, so a reader
    // of "found" gets a value here too.
    EXPECT_EQ(*data<int64_t>(run({.action = "search_deck", .value = Json{{"filter", {{"type", "trap"}}}}}), "found"),
              0);
}

TEST_F(ResolverDeckTest, DrawAndDiscardActionsMoveRealCards) {
    PlayerState& own = state->player1;
    PlayerState& enemy = state->player2;
    own.deck = {namedCard("D1"), namedCard("D2")};
    // Asking for 3 from a deck of 2 draws what there is. Both the result and the turn's counter
    // record 2, not the number asked for.
    EffectResolutionResult result = run({.action = "draw_cards", .value = Json(3)});
    EXPECT_EQ(result.message, "Drew 2 cards");
    EXPECT_EQ(*data<int64_t>(result, "drawn"), 2);
    EXPECT_EQ(names(own.hand), (std::vector<std::string>{"D1", "D2"}));
    EXPECT_EQ(own.cardsDrawnThisTurn, 2);

    // The link's player discards as many as asked, from the front of the hand.
    own.hand.push_back(namedCard("D3"));
    result = run({.action = "discard_cards", .value = Json(2)});
    EXPECT_EQ(result.message, "Discarded 2 card(s): D1, D2");
    EXPECT_EQ(names(own.hand), (std::vector<std::string>{"D3"}));
    EXPECT_EQ(names(own.discardPile), (std::vector<std::string>{"D1", "D2"}));
    EXPECT_EQ(state->messages.back(), "  ↘ Discarded 2 card(s)");
    // One card is left when five are asked for: discardCount keeps the request of 5, while
    // discarded holds the 1 that really moved.
    result = run({.action = "discard_cards", .value = Json(5)});
    EXPECT_EQ(result.message, "Discarded 1 card(s): D3");
    EXPECT_EQ(*data<int64_t>(result, "discardCount"), 5);
    EXPECT_EQ(*data<int64_t>(result, "discarded"), 1);
    EXPECT_EQ(run({.action = "discard_cards"}).message, "No cards to discard");

    // Unlike discard_cards, which empties the acting player's own hand, this action takes the
    // front card of the opponent's hand.
    enemy.hand = {namedCard("E1"), namedCard("E2")};
    result = run({.action = "discard_one_card"});
    EXPECT_EQ(result.message, "Forced opponent to discard E1");
    EXPECT_EQ(*data<std::string>(result, "discardedCard"), "E1");
    EXPECT_EQ(names(enemy.discardPile), (std::vector<std::string>{"E1"}));
    // E2 is still there after the single discard, so the hand is emptied to reach the message for
    // no cards.
    enemy.hand.clear();
    EXPECT_EQ(run({.action = "discard_one_card"}).message, "Opponent has no cards to discard");

    own.deck = {namedCard("K1"), namedCard("K2"), namedCard("K3")};
    run({.action = "shuffle_deck"});
    // A shuffle may yield any order, the starting one included, so only the number of cards is
    // checked.
    EXPECT_EQ(own.deck.size(), 3u);
}

TEST_F(ResolverDeckTest, AStateWithoutAGeneratorShufflesNothingAndSaysSo) {
    // A generator made up on the spot would be an input that a replay or the peer cannot know.
    state->random.reset();
    PlayerState& own = state->player1;
    own.deck = {namedCard("K1"), namedCard("U1", "unit"), namedCard("K2")};
    EffectResolutionResult result = run({.action = "shuffle_deck"});
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message, "Effect fizzled: No match generator to shuffle with");
    EXPECT_EQ(names(own.deck), (std::vector<std::string>{"K1", "U1", "K2"}));
    EXPECT_TRUE(logged("[EffectResolver] Cannot shuffle One's deck: the game state has no match generator"));
    // The resolver must leave the generator null rather than store one of its own in the state.
    EXPECT_EQ(state->random, nullptr);

    // A search still finds its card; only the shuffle after it is left out.
    result =
        run({.action = "search_deck", .value = Json{{"filter", {{"type", "unit"}}}, {"destination", "top_of_deck"}}});
    EXPECT_TRUE(result.success);
    // U1 goes from the middle to the top and K1 and K2 keep their order. The search counts as a
    // success even though the shuffle that is on by default did not take place.
    EXPECT_EQ(names(own.deck), (std::vector<std::string>{"U1", "K1", "K2"}));
    EXPECT_EQ(state->random, nullptr);
}

TEST_F(ResolverDeckTest, SacrificeHpDrawPaysHitPointsAndMayKillTheSource) {
    state->player1.deck = {namedCard("D1"), namedCard("D2"), namedCard("D3")};
    UnitOnBoardPtr seer = unit("seer", Position(5, 5), Player::player1, 5);
    // One value sets both the price and the draw: 5 hit points less 2 leaves 3, and two cards come
    // to the hand.
    EffectResolutionResult result = run({.action = "sacrifice_hp_draw", .value = Json(2), .source = seer});
    EXPECT_EQ(result.message, "seer sacrificed 2 HP and drew 2 cards");
    EXPECT_EQ(seer->currentHp, 3);
    EXPECT_EQ(state->player1.hand.size(), 2u);
    EXPECT_TRUE(logged("[SacrificeHpDraw] seer sacrificed 2 HP (5 → 3)"));
    EXPECT_TRUE(logged("[SacrificeHpDraw] seer drew 2 cards"));

    // Paying the last 3 hit points takes the unit to 0, so it dies and leaves the board. The hand
    // stays at 2 although D3 is still in the deck: a unit that dies paying draws nothing.
    result = run({.action = "sacrifice_hp_draw", .value = Json(3), .source = seer});
    EXPECT_EQ(result.message, "seer sacrificed 3 HP and died!");
    EXPECT_TRUE(*data<bool>(result, "died"));
    EXPECT_FALSE(onBoard(seer));
    EXPECT_EQ(state->player1.hand.size(), 2u);

    EXPECT_EQ(run({.action = "sacrifice_hp_draw"}).message, "Effect fizzled: No source unit to sacrifice HP from");
}

// What the other side's effect did to the viewer's own cards and units goes into the match log
// from the viewer's point of view; the viewer's own effects and a neutral log are left as they were.
TEST_F(ResolverDeckTest, TheOtherSidesEffectOnTheViewersCardsAndUnitsIsLoggedForTheViewer) {
    GameActionLog log;
    log.setViewingPlayer(Player::player2);
    state->structuredLog = &log;
    PlayerState& viewer = state->player2;
    viewer.hand = {namedCard("River Priestess", "unit"), namedCard("Lantern Squire", "unit")};
    auto squire = unit("squire", Position(4, 4), Player::player2, 6);

    // Player1 acts by default, so the discard hits player2, who is the viewing side here.
    run({.action = "discard_one_card"});
    run({.action = "deal_damage", .value = Json(2), .target = squire});
    // Stops the test before the entries are read by index, since a shorter log would have no entry
    // 0 or 1.
    ASSERT_EQ(log.actionCount(), 2u);
    EXPECT_EQ(log.actionAt(0).message, "You discarded River Priestess");
    EXPECT_EQ(log.actionAt(0).category, ActionCategory::effect);
    // The entry belongs to the viewer whose card was lost, not to player1, whose effect caused it.
    EXPECT_FALSE(log.actionAt(0).isPlayer1);
    ASSERT_TRUE(log.actionAt(0).card);
    EXPECT_EQ(log.actionAt(0).card->name, "River Priestess");
    EXPECT_EQ(log.actionAt(1).message, "Your " + squire->card->name + " took 2 damage");

    // The viewer's own effect, and a log without a viewing side, tell nothing more.
    run({.action = "discard_cards", .player = Player::player2});
    log.setViewingPlayer(std::nullopt);
    run({.action = "deal_damage", .value = Json(1), .target = squire});
    EXPECT_EQ(log.actionCount(), 2u);
    EXPECT_EQ(names(viewer.discardPile), (std::vector<std::string>{"River Priestess", "Lantern Squire"}));
    // The state holds a bare pointer to the local log, which ends with this test while the
    // fixture's state lives on, so the pointer is dropped first.
    state->structuredLog = nullptr;
}

} // namespace
} // namespace zd::test
