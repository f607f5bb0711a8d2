/*
 * Follows a hand card through a built match, from casting to its result. onCastCard either refuses
 * with a message, starts a targeting mode in the controller's state, or plays the card at once; a
 * played card is displayed, then resolved, and a unit card goes on to its placement. Other tests
 * cover the message sent to a LAN peer and the queries that list valid sockets, cells and units.
 * Units are placed straight into the game state, so vision has to be recalculated after placing
 * them and before a query that depends on sight.
 */
#include "game/ai_controller.h"
#include "game/test_board.h"
#include "game/unified/controller_test_support.h"
#include "platform/log.h"
#include "screens/debug/debug_gameplay_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::builtMatch;
using test::HeldTimeController;
using test::personAgainstComputer;
using test::SentActions;
using test::settleSteps;
using test::ShownMessages;

// A card whose one "on_play" effect has the target (and the action).
std::shared_ptr<CardModel> cardTargeting(const std::string& id, const std::string& target,
                                         const std::string& action = "damage", const std::string& type = "spell") {
    // The card is returned non-const so that a test can still add a cost to it before casting.
    auto card = test::namedCard(id, type);
    CardEffect effect;
    effect.trigger = "on_play";
    effect.effect = action;
    effect.target = target;
    card->effects = {effect};
    return card;
}

// A cast cost of the type and count.
CastCost castCost(const std::string& type, int64_t count) {
    CastCost cost;
    cost.type = type;
    cost.count = count;
    return cost;
}

// A unit card with 10 hit points that the test may change.
std::shared_ptr<CardModel> unitCard(const std::string& id) { return std::make_shared<CardModel>(*test::plainCard(id)); }

// The id also serves as the unit's instance id, which is what the tests compare. An owner of
// nullopt makes an ownerless unit, and the optional change adjusts the unit's card.
UnitOnBoardPtr unitAt(GameState& state, const std::string& id, std::optional<Player> owner, Position cell,
                      std::function<void(CardModel&)> change = nullptr) {
    return test::place(state, {id, owner, cell, std::move(change)});
}

// The card in player 1's hand, selected; the hand is topped up to the given size with plain cards.
void selectInHand(HeldTimeController& c, const CardModelPtr& card, std::size_t handSize = 1) {
    PlayerState& one = c.gameManager->gameState->player1;
    one.hand.push_back(card);
    // The names follow the hand size: topping up a single card to 3 adds filler1 and filler2.
    while (one.hand.size() < handSize) {
        one.hand.push_back(test::namedCard("filler" + std::to_string(one.hand.size())));
    }
    // The position is looked up because the hand may already hold other cards. The search compares
    // pointers, so a different card with the same id would not match.
    c.state->selectCard(static_cast<int64_t>(std::find(one.hand.begin(), one.hand.end(), card) - one.hand.begin()));
}

// Sockets a card for the given side by way of its hand: socketCard takes the card from there, so
// the hand ends up as it was. The card is one-shot exactly when it is socketed face down.
void socketInto(PlayerState& side, const std::string& id, int64_t slot, bool faceUp) {
    auto card = test::namedCard(id, "zerith_socket");
    card->socket_config = ZerithSocketConfig{};
    card->socket_config->one_shot = !faceUp;
    side.hand.push_back(card);
    ASSERT_TRUE(side.socketCard(card, slot, 1, faceUp));
}

// Names the targeting mode by the state field that holds a card, or "none" when all seven are
// empty. The first filled field wins, with the cost modes, tribute and discard, ahead of the
// target modes.
std::string targetingMode(const DebugGameplayState& s) {
    if (s.tributeCard)
        return "tribute";
    if (s.discardCostCard)
        return "discard";
    if (s.zerithSocketTargetingCard)
        return "socket";
    if (s.dualZerithSocketTargetingCard)
        return "dual socket";
    if (s.swapTargetingCard)
        return "swap";
    if (s.spellTileTargetingCard)
        return "tile";
    if (s.spellTargetingCard)
        return "unit";
    return "none";
}

// Each case builds its own match, casts the selected card and compares three things: the messages
// shown, the mode started and, where given, the units offered.
TEST(ControllerCardTargetingTest, CastingTheSelectedCardStartsItsModeOrRefuses) {
    struct Case {
        std::string name;
        // Arranges the match and returns the card to be selected. It returns null when it has
        // selected the card itself, as the discard cases do to control the hand size.
        std::function<CardModelPtr(HeldTimeController&, GameState&)> setUp;
        // One of the strings returned by targetingMode; "none" also means that the popup must stay
        // open.
        std::string mode;
        std::vector<std::string> messages;
        // The units offered, by instance id, when a unit mode starts.
        std::vector<std::string> offered{};
    };
    // A unit card with both a tribute cost and an enemy target, so that two modes compete and the
    // test can tell which comes first.
    const auto tribute = [](int64_t count) {
        auto card = unitCard("tribute_beast");
        card->cast_cost = castCost("sacrifice_units", count);
        CardEffect effect;
        effect.trigger = "on_play";
        effect.target = "enemy_unit";
        card->effects = {effect};
        return card;
    };
    const auto discard = [](int64_t count) {
        auto card = test::namedCard("greed");
        card->cast_cost = castCost("discard_cards", count);
        return card;
    };
    const std::vector<Case> cases{
        {"the overlay is up",
         [](HeldTimeController& c, GameState&) {
             // While an activation is on display a cast is ignored without a message, unlike the
             // other refusals in this table.
             c.showActivationOverlay = true;
             return test::namedCard("bolt");
         },
         "none",
         {}},
        {"a summon waits for its cell",
         [](HeldTimeController& c, GameState&) {
             c.pendingSummonCard = test::plainCard("waiting");
             return test::namedCard("bolt");
         },
         "none",
         {"Place summoned unit first"}},
        {"too few units to tribute",
         [&](HeldTimeController&, GameState& s) {
             // One unit against a cost of two, so the refusal must report both numbers.
             unitAt(s, "mine", Player::player1, {13, 6});
             return tribute(2);
         },
         "none",
         {"Not enough units to tribute (need 2, have 1)"}},
        {"a tribute comes before the card's targets",
         [&](HeldTimeController&, GameState& s) {
             unitAt(s, "mine", Player::player1, {13, 6});
             // This enemy would be a valid target for the card's effect, yet the tribute is asked
             // first and offers the person's own unit.
             unitAt(s, "foe", Player::player2, {12, 6});
             return tribute(1);
         },
         "tribute",
         {},
         {"mine"}},
        {"a hand of 3 cannot pay a discard of 3",
         [&](HeldTimeController& c, GameState&) {
             // The card being cast cannot pay for itself: of 3 cards in hand, 2 are left for a
             // cost of 3.
             auto card = discard(3);
             selectInHand(c, card, 3);
             return nullptr;
         },
         "none",
         {"Need 3 card(s) to discard (have 2)"}},
        {"a hand of 3 pays a discard of 2",
         [&](HeldTimeController& c, GameState&) {
             // The limit from the other side: 3 cards in hand leave 2, which is just enough.
             auto card = discard(2);
             selectInHand(c, card, 3);
             return nullptr;
         },
         "discard",
         {}},
        {"an item offers every local unit that can hold it, never a wall",
         [](HeldTimeController&, GameState& s) {
             // Three units for three reasons: mine has item slots, wall is the person's own but a
             // structure, and foe has slots but belongs to the other player. Only the first may be
             // offered.
             unitAt(s, "mine", Player::player1, {13, 6}, [](CardModel& card) { card.stats->item_slots = 2; });
             unitAt(s, "wall", Player::player1, {13, 7}, [](CardModel& card) { card.stats->is_structure = true; });
             unitAt(s, "foe", Player::player2, {12, 6}, [](CardModel& card) { card.stats->item_slots = 2; });
             return test::namedCard("sword", "item");
         },
         "unit",
         {},
         {"mine"}},
        {"an item without units",
         [](HeldTimeController&, GameState&) { return test::namedCard("sword", "item"); },
         "none",
         {"No valid targets for sword"}},
        {"no face-up socket",
         [](HeldTimeController&, GameState& s) {
             // The one socketed card is face down, so the board is not empty of sockets but has
             // none of the kind asked for.
             socketInto(s.player2, "hidden", 0, false);
             return cardTargeting("peek", "target_face_up_zerith_socket");
         },
         "none",
         {"No face-up zerith socket targets"}},
        {"a socket to target",
         [](HeldTimeController&, GameState& s) {
             // The same face-down card does count here, as this target kind does not ask for a
             // face-up one.
             socketInto(s.player2, "hidden", 0, false);
             return cardTargeting("shatter", "target_zerith_socket");
         },
         "socket",
         {}},
        {"no socket to target",
         [](HeldTimeController&, GameState&) { return cardTargeting("shatter", "target_zerith_socket"); },
         "none",
         {"No valid zerith socket targets"}},
        {"one socket for a two-socket card",
         [](HeldTimeController&, GameState& s) {
             socketInto(s.player1, "mine", 2, true);
             return cardTargeting("exchange", "target_two_zerith_sockets");
         },
         "none",
         {"Need at least 2 socketed cards to cast"}},
        {"one unit to swap",
         [](HeldTimeController&, GameState& s) {
             unitAt(s, "mine", Player::player1, {13, 6});
             return cardTargeting("swap", "target_two_non_champion_units");
         },
         "none",
         {"Not enough valid units to swap (need at least 2)"}},
        {"a visible cell to target",
         [](HeldTimeController&, GameState& s) {
             unitAt(s, "mine", Player::player1, {13, 6});
             return cardTargeting("flare", "target_visible_tile");
         },
         "tile",
         {}},
        {"no river for a bridge",
         [](HeldTimeController&, GameState& s) {
             unitAt(s, "mine", Player::player1, {13, 6});
             return cardTargeting("bridge", "river_tile_unit_adjacent");
         },
         "none",
         {"No valid placement positions"}},
        {"karmic balance with both scrap piles empty",
         [](HeldTimeController&, GameState& s) {
             // A valid ally stands on the board, so the refusal can come from nothing but the
             // empty scrap piles.
             unitAt(s, "mine", Player::player1, {13, 6});
             return cardTargeting("balance", "ally_unit", "karmic_balance");
         },
         "none",
         {"Both scrap piles are empty"}},
        {"karmic balance with a card on a scrap pile",
         [](HeldTimeController&, GameState& s) {
             unitAt(s, "mine", Player::player1, {13, 6});
             // One card on the opponent's pile is enough; the caster's own pile may stay empty.
             s.player2.discardPile.push_back(test::namedCard("old"));
             return cardTargeting("balance", "ally_unit", "karmic_balance");
         },
         "unit",
         {},
         {"mine"}},
        {"a heal on allies offers only the damaged",
         [](HeldTimeController&, GameState& s) {
             // Lowered to 4 hit points so that it counts as damaged, while the unit beside it
             // keeps its full hit points and must be left out.
             unitAt(s, "hurt", Player::player1, {13, 6})->currentHp = 4;
             unitAt(s, "whole", Player::player1, {13, 7});
             return cardTargeting("mend", "ally_unit", "heal_target");
         },
         "unit",
         {},
         {"hurt"}},
        {"an enemy out of sight is no target",
         [](HeldTimeController&, GameState& s) {
             unitAt(s, "mine", Player::player1, {13, 6});
             unitAt(s, "near", Player::player2, {12, 6});
             // Far from the person's only unit and so outside its sight, while near stands in the
             // next row and is seen.
             unitAt(s, "far", Player::player2, {1, 1});
             return cardTargeting("bolt", "enemy_unit");
         },
         "unit",
         {},
         {"near"}},
        {"a heal on any unit asks for its unit: own units and the enemies in sight",
         [](HeldTimeController&, GameState& s) {
             unitAt(s, "hurt", Player::player1, {13, 6})->currentHp = 4;
             // Undamaged but still offered: this heal does not filter by damage, unlike the heal
             // on allies above.
             unitAt(s, "near", Player::player2, {12, 6});
             unitAt(s, "far", Player::player2, {1, 1});
             return cardTargeting("mending", "target_unit", "heal");
         },
         "unit",
         {},
         {"hurt", "near"}},
        {"a spell on any unit with no unit at all is not cast",
         [](HeldTimeController&, GameState&) { return cardTargeting("mending", "any_unit", "heal"); },
         "none",
         {"No valid targets for mending"}},
        {"a unit-target kind without candidates",
         [](HeldTimeController&, GameState& s) {
             // The unit carries no item, so it does not qualify as an equipped unit.
             unitAt(s, "mine", Player::player1, {13, 6});
             return cardTargeting("odd", "equipped_unit");
         },
         "none",
         {"No valid targets for odd"}},
        {"a unit card with nowhere to stand",
         [](HeldTimeController&, GameState&) {
             auto card = unitCard("river_troll");
             // Limits the card to river cells, of which this match offers none to stand on.
             card->stats->placementTerrain = std::vector<std::string>{"river"};
             return card;
         },
         "none",
         {"No valid placement positions for river_troll"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Every case gets a new match, because the set-ups leave units, sockets and pending cards
        // behind.
        auto c = builtMatch(personAgainstComputer());
        GameState& s = *c->gameManager->gameState;
        ShownMessages shown;
        shown.attach(*c);
        if (CardModelPtr card = test.setUp(*c, s)) {
            selectInHand(*c, card);
        }
        // Must come after the set-up, as the units it placed decide which enemies and cells are in
        // sight.
        s.calculateVisionForBothSides();
        // The popup is opened by hand so that its closing can be observed.
        c->selectionPopupRect = QRectF(0, 0, 10, 10);
        c->onCastCard();
        EXPECT_EQ(shown.texts, test.messages);
        EXPECT_EQ(targetingMode(*c->state), test.mode);
        // A started mode closes the popup; a refusal leaves it.
        EXPECT_EQ(c->selectionPopupRect.has_value(), test.mode == "none");
        if (!test.offered.empty()) {
            // Tribute candidates and spell targets are kept in separate lists, so the mode decides
            // which one to read. The order of the units is compared too.
            const auto& units = test.mode == "tribute" ? c->state->validTributeTargets : c->state->validSpellTargets;
            std::vector<std::string> ids;
            for (const auto& unit : units) {
                ids.push_back(unit->instanceId);
            }
            EXPECT_EQ(ids, test.offered);
        }
        // Starting a mode must not play the card yet. The overlay may be up only in the case that
        // raised it in its own set-up.
        EXPECT_FALSE(c->showActivationOverlay && test.name != "the overlay is up");
    }
}

// With no cost and no target to ask for, the cast goes straight to an activation and no targeting
// mode lies between.
TEST(ControllerCardTargetingTest, ACardThatNeedsNothingIsPlayedAtOnceAndResolvedAfterItsDisplay) {
    auto c = builtMatch(personAgainstComputer());
    GameState& s = *c->gameManager->gameState;
    auto spell = test::namedCard("spark");
    selectInHand(*c, spell);
    c->onCastCard();
    EXPECT_TRUE(c->showActivationOverlay);
    ASSERT_NE(c->currentActivation, nullptr);
    EXPECT_EQ(c->currentActivation->card, spell);
    EXPECT_EQ(c->sounds, std::vector<std::string>{"card_play"});

    ASSERT_TRUE(test::spinUntil([&] { return !c->showActivationOverlay; }));
    EXPECT_EQ(c->currentActivation, nullptr);
    // Once resolved, the card has left the hand and is the single card on the discard pile.
    EXPECT_TRUE(s.player1.hand.empty());
    ASSERT_EQ(s.player1.discardPile.size(), 1u);
    EXPECT_EQ(s.player1.discardPile[0], spell);
    EXPECT_FALSE(c->gameManager->activationManager->isDisplayPending());
}

TEST(ControllerCardTargetingTest, AResolvedLocalUnitCardWaitsForItsCellOrGoesBackToTheHand) {
    LogCapture log;
    {
        auto c = builtMatch(personAgainstComputer());
        auto imp = unitCard("imp");
        selectInHand(*c, imp);
        c->onCastCard();
        ASSERT_TRUE(test::spinUntil([&] { return !c->showActivationOverlay; }));
        // The resolved unit card is not on the board yet. The controller remembers it as pending,
        // and the screen state is put into placement with the same card and its valid cells.
        EXPECT_EQ(c->pendingSummonCard, imp);
        EXPECT_TRUE(c->state->isPlacingSummon);
        EXPECT_EQ(c->state->summonPlacementCard, imp);
        EXPECT_FALSE(c->state->validSummonPositions.empty());
        EXPECT_TRUE(log.contains("[Placement] Valid positions for imp"));
        // Casting again is refused until it is placed.
        ShownMessages shown;
        shown.attach(*c);
        selectInHand(*c, test::namedCard("spark"));
        c->onCastCard();
        EXPECT_EQ(shown.texts, std::vector<std::string>{"Place summoned unit first"});
    }
    {
        // Every cell is taken by the time the card resolves: the summon is dropped and the card
        // comes back with its Flow.
        auto c = builtMatch(personAgainstComputer());
        GameState& s = *c->gameManager->gameState;
        SentActions sent;
        sent.attach(*c);
        ShownMessages shown;
        shown.attach(*c);
        auto troll = unitCard("troll");
        // A cost of 3 lowers the Flow from 10 to 7 when the card is cast; when the card comes
        // back, the 3 are returned and the Flow is 10 again.
        troll->cost = 3;
        selectInHand(*c, troll);
        c->onCastCard();
        EXPECT_EQ(s.player1.currentFlow, 7);
        // The played card and this pointer share one object, so changing the terrain now takes
        // away every valid cell between the cast and the resolve.
        troll->stats->placementTerrain = std::vector<std::string>{"river"};
        ASSERT_TRUE(test::spinUntil([&] { return !c->showActivationOverlay; }));
        settleSteps();
        EXPECT_EQ(c->pendingSummonCard, nullptr);
        EXPECT_FALSE(c->state->isPlacingSummon);
        EXPECT_EQ(shown.texts, std::vector<std::string>{"No valid placement positions for troll"});
        EXPECT_EQ(s.player1.hand, std::vector<CardModelPtr>{troll});
        EXPECT_EQ(s.player1.currentFlow, 10);
        EXPECT_TRUE(sent.bodies.empty());
    }
}

TEST(ControllerCardTargetingTest, AComputerPlayIsShownButLeftToItsDriverAndItsDisplayIsSignalled) {
    LogCapture log;
    auto c = builtMatch(personAgainstComputer());
    GameState& s = *c->gameManager->gameState;
    // The activation below is started for the player whose turn it is, so the turn has to be the
    // computer's.
    s.currentPlayer = Player::player2;
    auto hex = test::namedCard("hex");
    s.player2.hand.push_back(hex);
    // An empty result means the start was accepted; otherwise the game manager returns a reason.
    ASSERT_EQ(c->gameManager->startCardActivation(hex), std::nullopt);
    EXPECT_EQ(c->sounds, std::vector<std::string>{"card_play"});
    // The overlay announces it; the info panel keeps what the person chose.
    EXPECT_EQ(c->state->viewingCard, nullptr);
    EXPECT_TRUE(c->showActivationOverlay);

    // The computer waits for the display, which ends with the display time, well before the
    // time-out of the queue.
    bool shown = false;
    // The task is kept in a variable so that it lives until the display signal sets the flag.
    auto wait = test::markWhenDone(c->gameManager->activationManager->waitForDisplayComplete(), &shown);
    // The limit of 2 seconds lies below the queue's own time-out of 5 seconds, so passing here
    // means that the wait was ended by the display and not by the time-out.
    ASSERT_TRUE(test::spinUntil([&] { return shown; }, std::chrono::seconds(2)));
    EXPECT_FALSE(log.contains("[CardActivationManager] waitForDisplayComplete timed out after 5s"));
    // Not resolved by the pause.
    settleSteps();
    EXPECT_TRUE(c->showActivationOverlay);
    EXPECT_EQ(c->gameManager->activationManager->currentActivation()->card, hex);
    // The card is still in the computer's hand, since a start alone does not move it; that is left
    // to the resolve.
    EXPECT_EQ(s.player2.hand, std::vector<CardModelPtr>{hex});

    // Its driver resolves it.
    EXPECT_EQ(c->gameManager->resolveCurrentActivation(), std::nullopt);
    EXPECT_FALSE(c->showActivationOverlay);
    EXPECT_EQ(c->currentActivation, nullptr);
}

// Targets are listed by slot, with player 1 before player 2 within a slot, and empty slots are
// skipped. The face-up query keeps that order and leaves out the face-down cards, here b and c.
TEST(ControllerCardTargetingTest, SocketTargetsAlternateBetweenThePlayersSlotBySlot) {
    auto c = builtMatch(personAgainstComputer());
    GameState& s = *c->gameManager->gameState;
    socketInto(s.player1, "a", 0, true);
    socketInto(s.player2, "b", 0, false);
    socketInto(s.player1, "c", 1, false);
    socketInto(s.player2, "d", 3, true);
    using T = ZerithSocketTarget;
    EXPECT_EQ(c->getValidZerithSocketTargets(),
              (std::vector<T>{{Player::player1, 0}, {Player::player2, 0}, {Player::player1, 1}, {Player::player2, 3}}));
    EXPECT_EQ(c->getValidFaceUpZerithSocketTargets(), (std::vector<T>{{Player::player1, 0}, {Player::player2, 3}}));
}

TEST(ControllerCardTargetingTest, ATwoSocketCastConfirmsOnTheSecondSlotAndToggles) {
    // A LAN host is used because the test also reads the message that the finished cast sends to
    // the peer.
    GameModeConfig config = GameModeConfig::lanHost(std::string("Host"), std::string("Guest"));
    config.customMap = true;
    auto c = builtMatch(config);
    GameState& s = *c->gameManager->gameState;
    SentActions sent;
    sent.attach(*c);
    socketInto(s.player1, "a", 1, true);
    socketInto(s.player2, "b", 2, false);
    socketInto(s.player2, "c", 4, false);
    auto exchange = cardTargeting("exchange", "target_two_zerith_sockets", "swap_sockets");
    selectInHand(*c, exchange);
    c->onCastCard();
    ASSERT_EQ(c->state->dualZerithSocketTargetingCard, exchange);

    // Not a valid slot: nothing.
    c->handleDualZerithSocketSelection(Player::player1, 3);
    EXPECT_TRUE(c->state->selectedDualSockets.empty());
    // Chosen twice: removed again.
    c->handleDualZerithSocketSelection(Player::player2, 4);
    // The second choice of the same slot takes it out again and so does not count as the second
    // socket, which is why no cast starts.
    c->handleDualZerithSocketSelection(Player::player2, 4);
    EXPECT_TRUE(c->state->selectedDualSockets.empty());
    EXPECT_FALSE(c->showActivationOverlay);

    // Player 2's slot is chosen first on purpose. The message must follow the order of choice, so
    // this one fills the plain fields and player 1's slot fills those ending in _2.
    c->handleDualZerithSocketSelection(Player::player2, 2);
    c->handleDualZerithSocketSelection(Player::player1, 1);
    // The second valid slot casts the card right away, with no further confirmation, and ends the
    // targeting mode.
    EXPECT_TRUE(c->showActivationOverlay);
    EXPECT_EQ(c->state->dualZerithSocketTargetingCard, nullptr);
    ASSERT_EQ(sent.bodies.size(), 1u);
    const Json& body = sent.bodies[0];
    EXPECT_EQ(body.at("action"), "cast_spell");
    EXPECT_EQ(body.at("card_id"), "exchange");
    EXPECT_EQ(body.at("card_index"), 0);
    EXPECT_EQ(body.at("target_socket_owner"), "player2");
    EXPECT_EQ(body.at("slot_index"), 2);
    EXPECT_EQ(body.at("target_socket_owner_2"), "player1");
    EXPECT_EQ(body.at("slot_index_2"), 1);
    EXPECT_FALSE(body.contains("unit_id"));
}

// Each case performs one local play as LAN host and compares the single message sent with the
// expected JSON.
TEST(ControllerCardTargetingTest, EachKindOfLocalPlayGoesToThePeerInItsOwnMessage) {
    struct Case {
        std::string name;
        std::function<void(HeldTimeController&, GameState&)> play;
        // A null value means that nothing may have been sent.
        Json expected;
    };
    const std::vector<Case> cases{
        {"a spell with a unit target",
         [](HeldTimeController& c, GameState& s) {
             auto foe = unitAt(s, "foe", Player::player2, {12, 6});
             auto bolt = test::namedCard("bolt");
             // The card sits behind another one, so card_index must be 1; a play that reported the
             // first place by default would fail.
             s.player1.hand = {test::namedCard("x"), bolt};
             c.castSpellWithTarget(bolt, foe);
         },
         Json{{"type", "game_action"},
              {"action", "cast_spell"},
              {"card_index", 1},
              {"unit_id", "foe"},
              {"card_id", "bolt"}}},
        {"a summon with its cell",
         [](HeldTimeController& c, GameState& s) {
             auto imp = unitCard("imp");
             s.player1.hand = {imp};
             StartActivationOptions options;
             // The cell is known when the summon starts, so its message can go out at once. The
             // next case leaves it out, and then nothing is sent.
             options.targetPosition = Position(13, 7);
             ASSERT_EQ(c.gameManager->startCardActivation(imp, options), std::nullopt);
         },
         Json{{"type", "game_action"},
              {"action", "summon"},
              {"card_index", 0},
              {"position", {{"row", 13}, {"col", 7}}},
              {"card_id", "imp"}}},
        {"a summon without its cell sends nothing yet",
         [](HeldTimeController& c, GameState& s) {
             auto imp = unitCard("imp");
             s.player1.hand = {imp};
             ASSERT_EQ(c.gameManager->startCardActivation(imp), std::nullopt);
         },
         Json()},
        {"a cell spell with its discards",
         [](HeldTimeController& c, GameState& s) {
             auto flare = cardTargeting("flare", "target_visible_tile");
             flare->cast_cost = castCost("discard_cards", 1);
             s.player1.hand = {test::namedCard("x"), flare};
             StartActivationOptions options;
             options.targetPosition = Position(12, 6);
             // Both indices refer to the hand as it was before paying: the discarded card is at 0
             // and the spell itself is still reported at 1.
             options.discardedCardIndices = std::vector<int64_t>{0};
             ASSERT_EQ(c.gameManager->startCardActivation(flare, options), std::nullopt);
         },
         Json{{"type", "game_action"},
              {"action", "cast_spell"},
              {"card_index", 1},
              {"position", {{"row", 12}, {"col", 6}}},
              {"card_id", "flare"},
              {"discarded_card_indices", {0}}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        GameModeConfig config = GameModeConfig::lanHost(std::string("Host"), std::string("Guest"));
        config.customMap = true;
        auto c = builtMatch(config);
        GameState& s = *c->gameManager->gameState;
        // Stands next to the cells and the enemy used by the cases, so that they are in sight.
        unitAt(s, "mine", Player::player1, {13, 6});
        s.calculateVisionForBothSides();
        SentActions sent;
        sent.attach(*c);
        test.play(*c, s);
        if (test.expected.is_null()) {
            EXPECT_TRUE(sent.bodies.empty());
        } else {
            ASSERT_EQ(sent.bodies.size(), 1u);
            EXPECT_TRUE(test::sameJson(sent.bodies[0], test.expected)) << sent.bodies[0].dump();
        }
    }
}

TEST(ControllerCardTargetingTest, CellQueriesScanTheBoardSquareForTheirTerrain) {
    auto c = builtMatch(personAgainstComputer());
    // A board of its own: rivers, a bridge, bushes and water around two units.
    std::unique_ptr<GameState> board = test::makeState({
        ".~=.",
        "~..h",
        ".o..",
        "....",
    });
    // Cells are given as row and column from the top left. The rivers are at (0,1) and (1,0), the
    // bridge at (0,2), the ocean at (2,1) and the cell marked h at (1,3).
    GameState& s = *board;
    // For the bush query, a at (1,1) gives (1,2) as its one orthogonal grass cell, then the
    // diagonals (0,0) and (2,0). From b at (2,2) come (3,2) and (2,3), then (3,1); (1,2) is
    // already listed. The bridge, the ocean, the marked cell and the cells with units drop out.
    unitAt(s, "a", Player::player1, {1, 1});
    unitAt(s, "b", Player::player1, {2, 2});
    unitAt(s, "other", Player::player2, {3, 3});
    // The query for empty cells depends on what player 1 sees, so vision must be computed once the
    // units stand.
    s.calculateVisionForBothSides();

    using P = Position;
    // Orthogonal neighbours on river without a bridge: (0,1) and (1,0) from a; none new from b.
    EXPECT_EQ(UnifiedGameController::_getValidBridgePlacementPositions(s, Player::player1),
              (std::vector<P>{{0, 1}, {1, 0}}));
    // Grass neighbours without an upgrade or a unit, the orthogonal ones first: around a, then
    // the new ones around b.
    EXPECT_EQ(UnifiedGameController::_getValidBushPlacementPositions(s, Player::player1),
              (std::vector<P>{{1, 2}, {0, 0}, {2, 0}, {3, 2}, {2, 3}, {3, 1}}));
    // Every seen land cell without a unit, row by row.
    const auto empty = UnifiedGameController::_getValidVisibleEmptyTilePositions(s, Player::player1);
    EXPECT_EQ(std::count(empty.begin(), empty.end(), P{0, 1}), 0) << "river";
    EXPECT_EQ(std::count(empty.begin(), empty.end(), P{2, 1}), 0) << "ocean";
    EXPECT_EQ(std::count(empty.begin(), empty.end(), P{1, 1}), 0) << "a unit";
    EXPECT_EQ(std::count(empty.begin(), empty.end(), P{3, 3}), 0) << "a unit";
    // Checks the scan order: rows from the top, and columns from the left within a row.
    EXPECT_TRUE(std::is_sorted(empty.begin(), empty.end(),
                               [](const P& x, const P& y) { return x.row != y.row ? x.row < y.row : x.col < y.col; }));
    // A positive check beside the exclusions above, which an empty list would also pass.
    EXPECT_EQ(std::count(empty.begin(), empty.end(), P{0, 0}), 1);
}

TEST(ControllerCardTargetingTest, SwapTargetsAreTheLocalUnitsThenTheSeenEnemiesWithoutChampionsOrStructures) {
    auto c = builtMatch(personAgainstComputer());
    GameState& s = *c->gameManager->gameState;
    unitAt(s, "mine", Player::player1, {13, 6});
    unitAt(s, "wall", Player::player1, {13, 7}, [](CardModel& card) { card.stats->is_structure = true; });
    // Made a champion after it was placed; it stands beside a valid unit and must be left out for
    // its category alone.
    unitAt(s, "hero", Player::player1, {13, 8})->category = UnitCategory::champion;
    unitAt(s, "foe", Player::player2, {12, 6});
    // An ownerless unit in sight counts among the enemies for a swap.
    unitAt(s, "stray", std::nullopt, {12, 7});
    unitAt(s, "hidden", Player::player2, {1, 1});
    s.calculateVisionForBothSides();
    std::vector<std::string> ids;
    for (const auto& unit : c->getValidSwapTargets()) {
        ids.push_back(unit->instanceId);
    }
    // The local unit must come first, but the order among the others is not fixed, so they are
    // sorted before the comparison.
    std::vector<std::string> enemies(ids.begin() + 1, ids.end());
    std::sort(enemies.begin(), enemies.end());
    EXPECT_EQ(ids.front(), "mine");
    EXPECT_EQ(enemies, (std::vector<std::string>{"foe", "stray"}));

    // Ownerless units are never spell targets.
    auto anyUnit = cardTargeting("any", "any_unit");
    std::vector<std::string> spellIds;
    for (const auto& unit : c->getValidSpellTargets(*anyUnit)) {
        spellIds.push_back(unit->instanceId);
    }
    // The swap list above contains stray, so it is in sight; its absence here comes from having no
    // owner. The enemy next to it is offered as usual.
    EXPECT_EQ(std::count(spellIds.begin(), spellIds.end(), "stray"), 0);
    EXPECT_EQ(std::count(spellIds.begin(), spellIds.end(), "foe"), 1);
}

TEST(ControllerCardTargetingTest, AUnitSpellNeverCountsWallsOrCastles) {
    auto c = builtMatch(personAgainstComputer());
    GameState& s = *c->gameManager->gameState;
    unitAt(s, "mine", Player::player1, {13, 6});
    // The buildings come in two forms, walls by unit category and the keep by the castle flag on
    // its card. Both must be kept out of the spell targets.
    test::place(s, {"my_wall", Player::player1, {13, 7}, nullptr, UnitOptions{}.withCategory(UnitCategory::building)});
    unitAt(s, "my_keep", Player::player1, {13, 8}, [](CardModel& card) { card.stats->is_castle = true; });
    unitAt(s, "foe", Player::player2, {12, 6});
    test::place(s, {"foe_wall", Player::player2, {12, 7}, nullptr, UnitOptions{}.withCategory(UnitCategory::building)});
    s.calculateVisionForBothSides();
    // Four target kinds run over the same board, so a building that slips through for one of them
    // is reported under that kind's name.
    for (const char* target : {"ally_unit", "enemy_unit", "any_unit", "any_non_champion_unit"}) {
        SCOPED_TRACE(target);
        std::vector<std::string> ids;
        for (const auto& unit : c->getValidSpellTargets(*cardTargeting("spell", target, "apply_buff"))) {
            ids.push_back(unit->instanceId);
        }
        for (const char* building : {"my_wall", "my_keep", "foe_wall"}) {
            EXPECT_EQ(std::count(ids.begin(), ids.end(), building), 0) << building;
        }
        // The ordinary units are checked as well, so that an empty list cannot pass: mine is
        // expected for every kind except enemy_unit, and foe for every kind except ally_unit.
        const bool allies = std::string(target) != "enemy_unit";
        EXPECT_EQ(std::count(ids.begin(), ids.end(), "mine"), allies ? 1 : 0);
        EXPECT_EQ(std::count(ids.begin(), ids.end(), "foe"), std::string(target) == "ally_unit" ? 0 : 1);
    }
}

} // namespace
} // namespace zd
