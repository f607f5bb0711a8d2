/*
 * Drives the match controller's socket commands and checks what they change: the slots, the hand,
 * Flow, the pending cast, the messages shown and the actions sent. A test builds a match with
 * builtMatch, attaches recorders where it needs them, fills hand or slots, issues the command and
 * then compares state with recordings. Recorders have to be attached before the command, since
 * they only collect what is reported afterwards. Networked matches are used where outgoing actions
 * matter, while local ones cover the enable switch and the computer players. Timed overlay waits
 * are recorded by HeldTimeController, so display lengths can be checked without waiting for them.
 */
#include "animation/animation_config.h"
#include "game/ai_controller.h"
#include "game/test_board.h"
#include "game/unified/controller_test_support.h"
#include "screens/debug/debug_gameplay_state.h"

#include <gtest/gtest.h>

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

// Builds a card that can go in a slot. Continuous is stored as its opposite, one_shot, and the
// cost defaults to 0 so that tests not about Flow leave the starting 10 untouched.
std::shared_ptr<CardModel> socketCard(const std::string& id, bool continuous, int64_t cost = 0) {
    auto card = test::namedCard(id, "zerith_socket");
    card->socket_config = ZerithSocketConfig{};
    card->socket_config->one_shot = !continuous;
    card->cost = cost;
    return card;
}

// A one-shot card cast like a spell: on a unit target, or on nothing.
std::shared_ptr<CardModel> oneShot(const std::string& id, std::optional<std::string> target = std::nullopt,
                                   int64_t cost = 0) {
    auto card = socketCard(id, false, cost);
    card->type = "spell";
    // Without a target the card has no effects at all, so a cast has nothing to aim and can start
    // at once. With one, a single on_play damage effect makes the cast look for a target first.
    if (target) {
        CardEffect effect;
        effect.trigger = "on_play";
        effect.effect = "damage";
        effect.target = *target;
        card->effects = {effect};
    }
    return card;
}

// A networked match, so that what goes to the peer is seen.
std::unique_ptr<HeldTimeController> networkedMatch() {
    GameModeConfig config = GameModeConfig::lanHost(std::string("Host"), std::string("Guest"));
    config.customMap = true;
    return builtMatch(config);
}

// Sockets the card face down by way of the hand, using the player's own method instead of writing
// the slot. The ASSERT leaves only this helper when it fails; the calling test runs on with the
// failure recorded.
void putInSlot(PlayerState& side, const CardModelPtr& card, int64_t slot) {
    side.hand.push_back(card);
    ASSERT_TRUE(side.socketCard(card, slot, 1, false));
}

TEST(ControllerSocketOperationsTest, TappingASlotSocketsTheSelectedCardFaceUpOnlyWhenContinuous) {
    // Halves the display time, which is why the wait expected below is 1500 where the computer
    // players' test, without this setting, expects 3000.
    AnimationConfig::instance().setSpeedMultiplier(0.5);
    struct Case {
        std::string name;
        bool continuous;
        int64_t code;
        bool faceUp;
    };
    for (const Case& test : std::vector<Case>{{"continuous", true, 103, true}, {"one-shot", false, 3, false}}) {
        SCOPED_TRACE(test.name);
        auto c = networkedMatch();
        GameState& s = *c->gameManager->gameState;
        SentActions sent;
        sent.attach(*c);
        auto card = socketCard("ward", test.continuous);
        // The card sits at index 1 behind another one, so a message that always said 0, or that
        // took the index after the hand had shrunk, would be caught by the card_index check.
        s.player1.hand = {test::namedCard("x"), card};
        c->state->selectCard(1);
        c->onSocketSlotTap(3);

        ASSERT_TRUE(s.player1.socketSlots[3]);
        EXPECT_EQ(s.player1.socketSlots[3]->card, card);
        EXPECT_EQ(s.player1.socketSlots[3]->isFaceUp, test.faceUp);
        EXPECT_EQ(s.player1.hand.size(), 1u);
        EXPECT_EQ(s.player1.currentFlow, 10) << "socketing costs nothing";
        ASSERT_EQ(sent.bodies.size(), 1u);
        EXPECT_TRUE(test::sameJson(sent.bodies[0], Json{{"type", "game_action"},
                                                        {"action", "socket"},
                                                        {"card_index", 1},
                                                        {"slot_index", 3},
                                                        {"card_id", "ward"},
                                                        {"face_up", test.faceUp}}))
            << sent.bodies[0].dump();
        EXPECT_EQ(c->state->selectedCard(), nullptr);
        if (test.continuous) {
            // Announced on the activation overlay, then the animation after the display time.
            ASSERT_NE(c->gameManager->activationManager->currentActivation(), nullptr);
            // The display wait is still held at this point, so the activation is current and can
            // be examined. A face-down card must not be announced, as that would reveal it; the
            // other branch therefore expects no activation and no wait.
            EXPECT_EQ(c->gameManager->activationManager->currentActivation()->type, CardActivationType::socket);
            EXPECT_EQ(c->waitLengths(), std::vector<int64_t>{1500});
        } else {
            EXPECT_EQ(c->gameManager->activationManager->currentActivation(), nullptr);
            EXPECT_TRUE(c->waits.empty());
        }
    }
    // The animation configuration is a single shared instance, so the speed has to be put back for
    // tests that run later in the same process.
    AnimationConfig::resetForTests();
}

// Each case blocks the tap on slot 2 for one reason. Whatever the reason, nothing may be sent, or
// the peer would apply a move that did not happen here.
TEST(ControllerSocketOperationsTest, SocketingRefusals) {
    struct Case {
        std::string name;
        std::function<void(HeldTimeController&, GameState&)> setUp;
        // An empty list means the tap is refused silently, as when the overlay is already up.
        std::vector<std::string> messages;
    };
    const std::vector<Case> cases{
        {"nothing selected", [](HeldTimeController&, GameState&) {}, {"Select a card from your hand first"}},
        {"a summon waits",
         [](HeldTimeController& c, GameState&) { c.pendingSummonCard = test::plainCard("imp"); },
         {"Place summoned unit first"}},
        {"the overlay is up", [](HeldTimeController& c, GameState&) { c.showActivationOverlay = true; }, {}},
        {"not the main phase",
         [](HeldTimeController&, GameState& s) { s.phase = GamePhase::battlePhase; },
         {"Can only socket cards during Main Phase"}},
        {"not the player's turn",
         [](HeldTimeController&, GameState& s) { s.currentPlayer = Player::player2; },
         {"Not your turn"}},
        {"the slot is taken",
         [](HeldTimeController&, GameState& s) { putInSlot(s.player1, socketCard("old", false), 2); },
         {"Failed to socket card"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto c = networkedMatch();
        GameState& s = *c->gameManager->gameState;
        SentActions sent;
        sent.attach(*c);
        ShownMessages shown;
        shown.attach(*c);
        auto card = socketCard("ward", false);
        // The case is recognised by its name: renaming it in the table without changing this line
        // would give it a selected card and defeat it.
        if (test.name != "nothing selected") {
            s.player1.hand.push_back(card);
            // builtMatch empties the hand, so the card lands at index 0 and is selected there.
            c->state->selectCard(static_cast<int64_t>(s.player1.hand.size()) - 1);
        }
        // Runs after the selection, so the obstacle is the only thing in the way. The taken-slot
        // case appends its card behind this one, which leaves the selected index 0 pointing at the
        // right card.
        test.setUp(*c, s);
        c->onSocketSlotTap(2);
        EXPECT_EQ(shown.texts, test.messages);
        EXPECT_TRUE(sent.bodies.empty());
    }
}

// Code 101 is read as slot 1 with face up requested. The one-shot card still goes in face down,
// but the message repeats the request: face_up is true there while the slot's isFaceUp is false.
// No activation is announced either.
TEST(ControllerSocketOperationsTest, AOneShotCardSentWithAFaceUpCodeGoesInFaceDownAsRequestedInTheMessage) {
    auto c = networkedMatch();
    GameState& s = *c->gameManager->gameState;
    SentActions sent;
    sent.attach(*c);
    auto card = socketCard("trap_socket", false);
    s.player1.hand = {card};
    c->state->selectCard(0);
    c->onSocketCard(101);
    ASSERT_TRUE(s.player1.socketSlots[1]);
    EXPECT_FALSE(s.player1.socketSlots[1]->isFaceUp);
    ASSERT_EQ(sent.bodies.size(), 1u);
    EXPECT_EQ(sent.bodies[0].at("face_up"), true);
    EXPECT_EQ(sent.bodies[0].at("slot_index"), 1);
    EXPECT_EQ(c->gameManager->activationManager->currentActivation(), nullptr);
}

// Every way a cast from a slot can go: the slot, the pile, the messages shown and sent.
TEST(ControllerSocketOperationsTest, CastingFromASlot) {
    struct Case {
        std::string name;
        // Prepares the match and returns the card to put face down in slot 4. Null means the loop
        // sockets nothing, because the slot is to stay empty or was already filled here.
        std::function<CardModelPtr(HeldTimeController&, GameState&)> setUp;
        std::vector<std::string> shown;
        std::vector<std::string> sent;
        // Still in the slot once the cast is over (a spell targeting may still be under way).
        bool inSlot;
        // Checked right after the command, before the activation has resolved. The card cast at
        // once is therefore expected outside both slot and pile here, and reaches the pile only in
        // its follow-up step.
        bool inDiscardPile;
        // Flow right after the command. The default is the 10 that builtMatch gives, so a refused
        // cast has to leave it alone; a cast costing 2 leaves 8.
        int64_t flowAfter = 10;
        // Optional follow-up, run after the shared checks, for what happens once the overlay
        // closes or a target is tapped.
        std::function<void(HeldTimeController&, GameState&)> then = nullptr;
    };
    const std::vector<Case> cases{
        {"an empty slot",
         [](HeldTimeController&, GameState&) { return nullptr; },
         {"No card in that socket"},
         {},
         false,
         false},
        {"not the main phase",
         [](HeldTimeController&, GameState& s) {
             s.phase = GamePhase::battlePhase;
             return oneShot("blast");
         },
         {"Can only cast from socket during Main Phase"},
         {},
         true,
         false},
        {"another player's turn",
         [](HeldTimeController&, GameState& s) {
             s.currentPlayer = Player::player2;
             return oneShot("blast");
         },
         {"Not your turn"},
         {},
         true,
         false},
        {"too little Flow",
         [](HeldTimeController&, GameState& s) {
             // One short of the cost of 3, so the message names the cost and the Flow stays at 2.
             s.player1.currentFlow = 2;
             return oneShot("blast", std::nullopt, 3);
         },
         {"Not enough Flow (need 3)"},
         {},
         true,
         false,
         2},
        {"a one-shot card cast at once",
         [](HeldTimeController&, GameState&) { return oneShot("blast", {}, 2); },
         {},
         {"cast_from_socket"},
         false,
         false,
         8,
         [](HeldTimeController& c, GameState& s) {
             // Resolved after its display: the card is cast and ends in the pile.
             ASSERT_TRUE(test::spinUntil([&] { return !c.showActivationOverlay; }));
             EXPECT_EQ(s.player1.discardPile.size(), 1u);
         }},
        {"a one-shot card whose start is refused",
         [](HeldTimeController&, GameState&) {
             auto card = oneShot("blast");
             CardEffect effect;
             effect.trigger = "on_play";
             // This effect needs a visible enemy, and the board holds only the player's own unit.
             // The refusal comes when the activation starts, so the card has to remain in its slot
             // with no Flow spent.
             effect.effect = "damage_all_visible_enemies";
             card->effects = {effect};
             return card;
         },
         {"No visible enemy units to target"},
         {},
         true,
         false},
        {"a one-shot card without a target",
         [](HeldTimeController&, GameState&) { return oneShot("blast", std::string("enemy_unit")); },
         {"No valid targets for blast"},
         {},
         true,
         false},
        {"a one-shot card waiting for its target tap",
         [](HeldTimeController&, GameState& s) {
             // Placed next to the player's unit at (13, 6). Vision was worked out before this unit
             // existed, so it must be calculated again or the unit would not count as a visible
             // target.
             test::place(s, {"foe", Player::player2, {12, 6}});
             s.calculateVisionForBothSides();
             return oneShot("blast", std::string("enemy_unit"));
         },
         {},
         {},
         true,
         false,
         10,
         [](HeldTimeController& c, GameState& s) {
             ASSERT_NE(c.state->spellTargetingCard, nullptr);
             // The slot number is remembered while the player chooses, because the later tap names
             // only the card and the target. Until then the card stays in its slot and nothing is
             // sent.
             EXPECT_EQ(c.pendingSocketSlotIndex, 4);
             // The tap on the target goes on with the cast from the slot.
             c.castSpellWithTarget(c.state->spellTargetingCard, *s.unitsByCell.get(Position(12, 6)));
             EXPECT_EQ(c.pendingSocketSlotIndex, std::nullopt);
             EXPECT_FALSE(s.player1.socketSlots[4]);
         }},
        {"a continuous card turned face up",
         [](HeldTimeController&, GameState&) { return socketCard("aura", true, 4); },
         {},
         {"socket"},
         true,
         false,
         6,
         [](HeldTimeController& c, GameState& s) {
             // Turning the card face up costs its 4 Flow, 10 down to 6, and unlike a one-shot cast
             // leaves it in the slot.
             EXPECT_TRUE(s.player1.socketSlots[4]->isFaceUp);
             EXPECT_EQ(c.gameManager->activationManager->currentActivation()->type, CardActivationType::socket);
         }},
        {"a continuous card already face up",
         [](HeldTimeController&, GameState& s) {
             auto card = socketCard("aura", true, 4);
             s.player1.hand.push_back(card);
             // Socketed face up here, which putInSlot cannot do, so null is returned to keep the
             // loop from socketing it again. EXPECT is used because ASSERT cannot return from a
             // lambda that yields a value.
             EXPECT_TRUE(s.player1.socketCard(card, 4, 1, true));
             return nullptr;
         },
         {"aura is already active"},
         {},
         true,
         false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto c = networkedMatch();
        // Lets each timed wait end by itself, so that the follow-up steps can run an activation to
        // its end.
        c->holdWaits = false;
        GameState& s = *c->gameManager->gameState;
        test::place(s, {"mine", Player::player1, {13, 6}});
        s.calculateVisionForBothSides();
        SentActions sent;
        sent.attach(*c);
        ShownMessages shown;
        shown.attach(*c);
        if (CardModelPtr card = test.setUp(*c, s)) {
            putInSlot(s.player1, card, 4);
        }
        // Taken before the command, since a successful cast empties the slot and the card's id is
        // still needed for the message check.
        const CardModelPtr socketed = s.player1.socketSlots[4] ? s.player1.socketSlots[4]->card : nullptr;
        c->onCastFromSocket(4);
        EXPECT_EQ(shown.texts, test.shown);
        EXPECT_EQ(sent.actions(), test.sent);
        EXPECT_EQ(s.player1.socketSlots[4].has_value(), test.inSlot);
        EXPECT_EQ(!s.player1.discardPile.empty(), test.inDiscardPile);
        EXPECT_EQ(s.player1.currentFlow, test.flowAfter);
        // The exempted case is matched by name, so the table entry and this text must change
        // together. Its slot number is still needed for the coming tap.
        if (test.name != "a one-shot card waiting for its target tap") {
            // The slot describes only the cast that set it.
            EXPECT_EQ(c->pendingSocketSlotIndex, std::nullopt);
        }
        if (!test.sent.empty() && test.sent[0] == "cast_from_socket") {
            EXPECT_EQ(sent.bodies[0].at("slot_index"), 4);
            EXPECT_EQ(sent.bodies[0].at("card_id"), socketed->id);
            // The card does not come from the hand, so a cast from a slot carries no hand index.
            // Turning a card face up reuses the socket action, which does have that field, and
            // fills it with -1.
            EXPECT_FALSE(sent.bodies[0].contains("card_index"));
        }
        if (!test.sent.empty() && test.sent[0] == "socket") {
            EXPECT_TRUE(test::sameJson(sent.bodies[0], Json{{"type", "game_action"},
                                                            {"action", "socket"},
                                                            {"card_index", -1},
                                                            {"slot_index", 4},
                                                            {"card_id", "aura"},
                                                            {"face_up", true}}))
                << sent.bodies[0].dump();
        }
        if (test.then) {
            test.then(*c, s);
        }
    }
}

TEST(ControllerSocketOperationsTest, ACastFromASlotToldToThePeerCarriesBothSocketTargets) {
    auto c = networkedMatch();
    GameState& s = *c->gameManager->gameState;
    SentActions sent;
    sent.attach(*c);
    auto card = oneShot("rewire");
    putInSlot(s.player1, card, 0);
    putInSlot(s.player2, socketCard("x", false), 1);
    putInSlot(s.player2, socketCard("y", false), 2);
    // Set by hand because the activation is started directly on the game manager, without
    // onCastFromSocket. The message takes its slot_index of 0 from the slot cast from, and the
    // number must be cleared once the cast is told to the peer.
    c->pendingSocketSlotIndex = 0;
    StartActivationOptions options;
    options.withTargetSocket(Player::player2, 1).withTargetSocket2(Player::player2, 2);
    options.fromSocket = true;
    // An empty result means the start was not refused; otherwise it would hold the reason.
    ASSERT_EQ(c->gameManager->startCardActivation(card, options), std::nullopt);
    ASSERT_EQ(sent.bodies.size(), 1u);
    EXPECT_TRUE(test::sameJson(sent.bodies[0], Json{{"type", "game_action"},
                                                    {"action", "cast_from_socket"},
                                                    {"slot_index", 0},
                                                    {"card_id", "rewire"},
                                                    {"target_socket_owner", "player2"},
                                                    {"target_socket_owner_2", "player2"},
                                                    {"slot_index_2", 2}}))
        << sent.bodies[0].dump();
    EXPECT_EQ(c->pendingSocketSlotIndex, std::nullopt);
}

TEST(ControllerSocketOperationsTest, TogglingAndViewingSockets) {
    // A match against the computer, since a networked one refuses the switch.
    auto c = builtMatch(personAgainstComputer());
    GameState& s = *c->gameManager->gameState;
    putInSlot(s.player1, socketCard("snare", false), 0);
    ASSERT_TRUE(s.player1.socketSlots[0]->isEnabled);

    // Silently nothing while a summon waits for its cell.
    c->pendingSummonCard = test::plainCard("imp");
    c->onToggleSocketEnabled(0);
    EXPECT_TRUE(s.player1.socketSlots[0]->isEnabled);
    c->pendingSummonCard = nullptr;

    c->onToggleSocketEnabled(0);
    EXPECT_FALSE(s.player1.socketSlots[0]->isEnabled);
    // Slot 1 is empty and 9 lies beyond the slots used in these tests. Both calls only have to
    // return without failing.
    c->onToggleSocketEnabled(1);
    c->onToggleSocketEnabled(9);

    auto shownCard = test::namedCard("aura");
    // Given a value first, so that the check below can tell that viewing a card closes the popup.
    c->selectionPopupRect = QRectF(0, 0, 1, 1);
    c->onSocketCardTap(shownCard, "Guest");
    EXPECT_EQ(c->state->viewingCard, shownCard);
    EXPECT_EQ(c->state->viewingCardSource, "Guest");
    EXPECT_FALSE(c->selectionPopupRect);
}

// No message carries the switch, so a networked match refuses it: the two programs' matches
// would otherwise differ by it.
TEST(ControllerSocketOperationsTest, ANetworkedMatchKeepsTheSwitchAsItIs) {
    auto c = networkedMatch();
    GameState& s = *c->gameManager->gameState;
    SentActions sent;
    sent.attach(*c);
    putInSlot(s.player1, socketCard("snare", false), 0);
    c->onToggleSocketEnabled(0);
    EXPECT_TRUE(s.player1.socketSlots[0]->isEnabled);
    EXPECT_TRUE(sent.bodies.empty());
}

TEST(ControllerSocketOperationsTest, TheComputerPlayersPlayTheFaceUpActivationThroughTheController) {
    GameModeConfig config = GameModeConfig::aiVsAi(false, nullptr, nullptr, 1.0);
    config.customMap = true;
    auto c = builtMatch(config);
    // Both computer players need the callback; without it they would have no way to hand a face-up
    // activation to the controller.
    for (AIController* ai : {c->player1AI.get(), c->player2AI.get()}) {
        ASSERT_NE(ai, nullptr);
        ASSERT_TRUE(ai->onPlayFaceUpSocket);
    }
    auto aura = socketCard("aura", true);
    // Started without waiting for it to finish, so the announcement can be examined while it is
    // still on display.
    detach(c->player2AI->onPlayFaceUpSocket(aura, Player::player2), "faceUp");
    ASSERT_NE(c->currentActivation, nullptr);
    EXPECT_EQ(c->currentActivation->card, aura);
    EXPECT_EQ(c->currentActivation->type, CardActivationType::socket);
    EXPECT_EQ(c->waitLengths(), std::vector<int64_t>{3000});
    // The announcement resolves itself after its display.
    ASSERT_TRUE(test::spinUntil([&] { return !c->showActivationOverlay; }));
    // The test never calls endWait, so the recorded wait stays held; the overlay has to close and
    // the activation has to clear without it.
    EXPECT_EQ(c->gameManager->activationManager->currentActivation(), nullptr);
}

} // namespace
} // namespace zd
