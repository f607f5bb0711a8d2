/*
 * Drives a match controller through the battle turn of one unit and checks what the person sees,
 * what the peer is sent and when the turn ends. Units are placed on a built match, vision is
 * calculated, and handleBattlePhaseUnitTurn opens the turn, after which the tests wait, use an
 * ability or let the unit pass. Abilities run in stages: onUseBattleAbility starts a cost choice
 * or the targeting, and executeBattleAbility finishes at a cell. The controller's state holds the
 * acting unit, the chosen amount and the targeting between those calls, so their order matters.
 */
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

// A slowing battle ability on enemies within 3 cells, with the given cost record (none: free).
std::function<void(CardModel&)> slowAbility(std::optional<EffectCost> cost) {
    // The cost is captured by value because the returned function runs later, when place prepares
    // the unit's card, and the parameter is gone by then.
    return [cost](CardModel& card) {
        CardEffect ability;
        ability.trigger = "battle_ability";
        ability.effect = "apply_debuff";
        // A unit target is what makes the controller ask for an enemy to tap; the tests see this
        // as isBattleAbilityUnitTargeting.
        ability.target = "enemy_unit";
        // With a range of 3, the foe that BattleTurn puts two columns from the actor can be hit,
        // and one moved to (1, 1) cannot.
        ability.value_map = Json{{"name", "Slow"}, {"range", 3}, {"stats", {{"speed", -1}}}};
        ability.cost_config = cost;
        // Replaces the whole list, so the card has exactly one battle ability to find.
        card.effects = {ability};
    };
}

// params carries the limits of a variable cost, such as min 1 and max 5. A fixed cost leaves it
// empty, and amount alone says what is paid.
EffectCost effectCost(const std::string& type, int64_t amount, OptionalJson params = {}) {
    EffectCost cost;
    cost.type = type;
    cost.amount = amount;
    cost.params = std::move(params);
    return cost;
}

// player 1's battle turn of an acting unit with the ability, next to a foe.
struct BattleTurn {
    std::unique_ptr<HeldTimeController> c;
    UnitOnBoardPtr actor;
    UnitOnBoardPtr foe;
    SentActions sent;
    ShownMessages shown;

    explicit BattleTurn(std::function<void(CardModel&)> ability = nullptr) {
        // In a LAN match hosted here, player 1 is the local person and player 2 the remote one, so
        // what player 1 does is sent to the peer and can be recorded.
        GameModeConfig config = GameModeConfig::lanHost(std::string("Host"), std::string("Guest"));
        config.customMap = true;
        c = builtMatch(config);
        GameState& s = *c->gameManager->gameState;
        s.phase = GamePhase::battlePhase;
        // The two stand in one row, at columns 5 and 7, with a free cell between them. Later tests
        // depend on these cells when they check the position that was sent.
        actor = test::place(s, {"adept", Player::player1, {10, 5}, std::move(ability)});
        foe = test::place(s, {"foe", Player::player2, {10, 7}});
        s.calculateVisionForBothSides();
        // The turn manager's own loop is not run, so the acting unit is set by hand before the
        // controller is told about its turn.
        c->gameManager->turnManager->currentBattleUnit = actor;
        c->handleBattlePhaseUnitTurn(actor);
        // The recorders are attached after the turn has opened, so they hold just what a test
        // causes itself and an empty list means that its call did nothing.
        sent.attach(*c);
        shown.attach(*c);
    }
};

TEST(ControllerBattlePhaseTest, AUnitsTurnSelectsALocalPersonsUnitAndShowsOthersOnlyWhereSeen) {
    struct Case {
        std::string name;
        bool spectator;
        SpectatorVisionMode vision;
        std::optional<Player> owner;
        Position cell;
        // Whether the acting unit's card appears in the panel; source then says whose name stands
        // with it, "p1" or "p2".
        bool shown;
        std::string source = "";
    };
    const std::vector<Case> cases{
        // A person's panel keeps what the person chose: an enemy's or a neutral unit's turn leaves it.
        {"a computer unit in sight", false, SpectatorVisionMode::showAll, Player::player2, {11, 6}, false},
        {"a computer unit in fog", false, SpectatorVisionMode::showAll, Player::player2, {1, 1}, false},
        {"an ownerless unit in sight", false, SpectatorVisionMode::showAll, std::nullopt, {11, 6}, false},
        {"a spectator seeing all", true, SpectatorVisionMode::showAll, Player::player2, {1, 1}, true, "p2"},
        {"a spectator with player 2's sight, player 1's unit in fog",
         true,
         SpectatorVisionMode::player2Vision,
         Player::player1,
         {12, 6},
         false},
        {"a spectator with player 1's sight",
         true,
         SpectatorVisionMode::player1Vision,
         Player::player1,
         {12, 6},
         true,
         "p1"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A spectator watches two computers.
        auto c =
            builtMatch(test.spectator ? GameModeConfig::aiVsAi(false, nullptr, nullptr, 1.0) : personAgainstComputer());
        GameState& s = *c->gameManager->gameState;
        // One unit per side gives each side its own sight. Cells (11, 6) and (12, 6) lie next to
        // the watcher of player 1, and (1, 1) next to the lookout of player 2. Player 1's unit at
        // (12, 6) is therefore in fog for a spectator who has player 2's sight.
        test::place(s, {"watcher", Player::player1, {12, 7}});
        test::place(s, {"lookout", Player::player2, {2, 2}});
        auto unit = test::place(s, {"acting", test.owner, test.cell});
        s.calculateVisionForBothSides();
        // Both are set before the turn is handled, because what the panel shows depends on them:
        // the same unit at (12, 6) is shown with player 1's sight and hidden with player 2's.
        c->state->isSpectatorMode = test.spectator;
        c->state->visionMode = test.vision;
        c->handleBattlePhaseUnitTurn(unit);
        // The wait and the active unit do not depend on sight: they are set even for a unit that
        // the viewer cannot see.
        EXPECT_EQ(c->waitingBattleUnit, unit);
        EXPECT_EQ(c->state->activeBattleUnit, unit);
        // Only the unit of this program's person is selected.
        EXPECT_EQ(c->state->selectedUnit() == unit, test.owner == Player::player1 && !test.spectator);
        if (test.owner == Player::player1 && !test.spectator) {
            continue;
        }
        EXPECT_EQ(c->state->viewingCard == unit->card, test.shown);
        if (test.shown) {
            // The table is written before any match exists, so it holds short marks that are
            // turned into the match's own player names here.
            const std::string expected = test.source == "p1"   ? c->gameManager->getPlayerName(Player::player1)
                                         : test.source == "p2" ? c->gameManager->getPlayerName(Player::player2)
                                                               : test.source;
            EXPECT_EQ(c->state->viewingCardSource, expected);
        }
    }
}

TEST(ControllerBattlePhaseTest, ARemotePersonsUnitIsNotSelectedHere) {
    GameModeConfig config = GameModeConfig::lanHost(std::string("Host"), std::string("Guest"));
    config.customMap = true;
    auto c = builtMatch(config);
    GameState& s = *c->gameManager->gameState;
    // The watcher stands beside the remote unit and keeps it in sight, so the panel stays empty
    // because of who owns the unit and not because of fog.
    test::place(s, {"watcher", Player::player1, {12, 7}});
    auto remote = test::place(s, {"remote", Player::player2, {11, 7}});
    s.calculateVisionForBothSides();
    c->handleBattlePhaseUnitTurn(remote);
    EXPECT_EQ(c->waitingBattleUnit, remote);
    EXPECT_EQ(c->state->selectedUnit(), nullptr);
    EXPECT_EQ(c->state->viewingCard, nullptr) << "the other person's unit leaves this person's panel alone";
}

// A departure decides the match while the host awaits the client's unit: the turn loop stops and
// its battle order empties, and no unit's turn is awaited any more (the acting unit's chip went
// on counting a turn of an empty order beneath the departure dialog).
TEST(ControllerBattlePhaseTest, AResultDecidedOutsideTheRulesEndsTheWaitForTheActingUnit) {
    GameModeConfig config = GameModeConfig::lanHost(std::string("Host"), std::string("Guest"));
    config.customMap = true;
    auto c = builtMatch(config);
    GameState& s = *c->gameManager->gameState;
    s.phase = GamePhase::battlePhase;
    auto remote = test::place(s, {"remote", Player::player2, {11, 7}});
    s.calculateVisionForBothSides();
    c->handleBattlePhaseUnitTurn(remote);
    // The wait has to exist first; otherwise the null checks below would hold without anything
    // having been cleared.
    ASSERT_EQ(c->waitingBattleUnit, remote);
    // The result is presented before the turn loop is reset, and the wait is checked once both
    // have run. The name given here must still be the winner's text after the reset.
    c->presentResult("Host", Player::player1, "Opponent disconnected");
    c->gameManager->turnManager->reset();
    EXPECT_EQ(c->waitingBattleUnit, nullptr);
    EXPECT_EQ(c->state->activeBattleUnit, nullptr);
    EXPECT_EQ(c->winnerText, "Host");
}

TEST(ControllerBattlePhaseTest, ALocalPersonsUnitIsSelectedAndTheFrameAfterNotifiesAgain) {
    auto c = builtMatch(personAgainstComputer());
    GameState& s = *c->gameManager->gameState;
    auto unit = test::place(s, {"mine", Player::player1, {12, 6}});
    // A rectangle left over from an earlier popup, set so that the test can see the new selection
    // clear it.
    c->selectionPopupRect = QRectF(0, 0, 1, 1);
    int notifications = 0;
    QObject::connect(c.get(), &UnifiedGameController::changed, [&] { ++notifications; });
    c->handleBattlePhaseUnitTurn(unit);
    EXPECT_EQ(c->state->selectedUnit(), unit);
    EXPECT_FALSE(c->selectionPopupRect);
    // The count is taken before the deferred steps run, which separates the notifications sent
    // during the call from the one that follows. That later one must come exactly once, however
    // many came at first.
    const int atOnce = notifications;
    settleSteps();
    EXPECT_EQ(notifications, atOnce + 1);
}

TEST(ControllerBattlePhaseTest, WaitingEndsTheUnitsTurnAndTellsThePeer) {
    BattleTurn turn;
    // A running phase banner and a shown activation each block the action. They are tried one at a
    // time, with the other switched off, so that either one alone is proved to be enough.
    turn.c->announcingPhase = GamePhase::battlePhase;
    turn.c->onWaitBattleAction();
    EXPECT_TRUE(turn.sent.bodies.empty()) << "silent while the banner shows";
    turn.c->announcingPhase.reset();
    turn.c->showActivationOverlay = true;
    turn.c->onWaitBattleAction();
    EXPECT_TRUE(turn.sent.bodies.empty()) << "silent while an activation shows";
    turn.c->showActivationOverlay = false;

    turn.c->onWaitBattleAction();
    // A list of exactly one action also shows that the two blocked calls were dropped and not kept
    // to be sent later.
    EXPECT_EQ(turn.sent.actions(), std::vector<std::string>{"skip_battle"});
    EXPECT_EQ(turn.c->waitingBattleUnit, nullptr);
    EXPECT_EQ(turn.c->state->activeBattleUnit, nullptr);
    // No acting unit: nothing more.
    turn.c->onWaitBattleAction();
    // The first wait has cleared the acting unit, so a second tap finds nothing to end and the
    // count stays at one.
    EXPECT_EQ(turn.sent.bodies.size(), 1u);
}

TEST(ControllerBattlePhaseTest, AUnitWithNothingToDoPassesByItselfWithoutAPopup) {
    struct Case {
        const char* name;
        int64_t move;
        Position foe;
        bool passes;
    };
    // The acting unit stands at (10, 5) with a slash of 3 that reaches one cell.
    const std::vector<Case> cases{
        {"rooted, no target in reach", 0, {2, 2}, true},
        {"rooted, a foe beside it", 0, {10, 6}, false},
        {"free to move, no target", 2, {2, 2}, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        GameModeConfig config = GameModeConfig::lanHost(std::string("Host"), std::string("Guest"));
        config.customMap = true;
        auto c = builtMatch(config);
        GameState& s = *c->gameManager->gameState;
        s.phase = GamePhase::battlePhase;
        auto actor = test::place(s, {"actor", Player::player1, {10, 5}, [&](CardModel& card) {
                                         // Attack, reach and movement are fixed here so that the
                                         // outcome rests on the row's move and foe cell. Sight of
                                         // 3 cells covers the neighbouring cell where the second
                                         // row puts its foe.
                                         card.stats->slashAtk = 3;
                                         card.stats->basicAttackManifests = {"slash"};
                                         card.stats->move = test.move;
                                         card.stats->visionRange = 3;
                                     }});
        test::place(s, {"foe", Player::player2, test.foe});
        s.calculateVisionForBothSides();
        c->gameManager->turnManager->currentBattleUnit = actor;
        SentActions sent;
        // Attached before the turn opens, unlike in BattleTurn, so a pass sent at any point of the
        // turn is recorded.
        sent.attach(*c);

        c->handleBattlePhaseUnitTurn(actor);
        // No popup is offered for a turn that has nothing in it.
        EXPECT_EQ(c->state->selectedUnit() == actor, !test.passes);
        // The pass is looked for only after the wait has been handled and the pending steps have
        // settled. A row that must not pass goes through the same steps, so its silence means
        // something.
        c->handleWaitingForBattleAction();
        settleSteps();
        EXPECT_EQ(sent.actions() == std::vector<std::string>{"skip_battle"}, test.passes);
        EXPECT_EQ(c->waitingBattleUnit == nullptr, test.passes);
    }
}

TEST(ControllerBattlePhaseTest, BattleAbilityRefusalsAndTheirTexts) {
    {
        BattleTurn turn;
        // The foe has no ability either, yet the text speaks of the turn: whose turn it is gets
        // checked before the unit's abilities.
        test::runTask(turn.c->onUseBattleAbility(turn.foe));
        EXPECT_EQ(turn.shown.texts, std::vector<std::string>{"Not this unit's turn"});
    }
    {
        BattleTurn turn;
        test::runTask(turn.c->onUseBattleAbility(turn.actor));
        EXPECT_EQ(turn.shown.texts, std::vector<std::string>{"Unit has no battle ability"});
    }
    {
        // Too far: the engine's own reason.
        BattleTurn turn(slowAbility(std::nullopt));
        GameState& s = *turn.c->gameManager->gameState;
        // The only enemy goes nine rows away, far beyond the range of 3. The move is asserted
        // because a foe left in place would be a valid target and the refusal would never come.
        ASSERT_TRUE(s.relocateUnit(turn.foe, {1, 1}));
        test::runTask(turn.c->onUseBattleAbility(turn.actor));
        EXPECT_EQ(turn.shown.texts, std::vector<std::string>{"No valid targets in range"});
        // A refused start must not leave the unit stored, or a later tap on the board would be
        // taken for its target.
        EXPECT_EQ(turn.c->state->battleAbilityUnit, nullptr);
    }
}

TEST(ControllerBattlePhaseTest, ADiscardCostTakesTheFirstHandCardOrEndsTheTargetingWithoutOne) {
    const EffectCost discard{.type = "discard_card", .amount = 1};
    {
        BattleTurn turn(slowAbility(discard));
        GameState& s = *turn.c->gameManager->gameState;
        auto first = test::namedCard("first");
        // Two different cards show which one is paid: after the ability "first" is gone and
        // "second" is left.
        s.player1.hand = {first, test::namedCard("second")};
        test::runTask(turn.c->onUseBattleAbility(turn.actor));
        // Starting the ability takes nothing yet; the discard is paid when the target is
        // confirmed. The assertion stops the test if targeting never began, since the next call
        // relies on it.
        ASSERT_TRUE(turn.c->state->isBattleAbilityUnitTargeting);
        test::runTask(turn.c->executeBattleAbility(turn.foe->position));
        EXPECT_EQ(turn.shown.texts, std::vector<std::string>{});
        EXPECT_EQ(s.player1.hand.size(), 1u);
        EXPECT_EQ(s.player1.hand[0]->id, "second");
        EXPECT_EQ(turn.sent.actions(), std::vector<std::string>{"battle_ability"});
    }
    {
        BattleTurn turn(slowAbility(discard));
        GameState& s = *turn.c->gameManager->gameState;
        s.player1.hand = {test::namedCard("only")};
        test::runTask(turn.c->onUseBattleAbility(turn.actor));
        ASSERT_TRUE(turn.c->state->isBattleAbilityUnitTargeting);
        // The hand is emptied between the start and the target tap. The cost could be paid when
        // targeting began and no longer can, so it has to be checked again at the moment of use.
        s.player1.hand.clear();
        test::runTask(turn.c->executeBattleAbility(turn.foe->position));
        EXPECT_EQ(turn.shown.texts, std::vector<std::string>{"No cards to discard"});
        EXPECT_EQ(turn.c->state->battleAbilityUnit, nullptr);
        // An ability that could not be paid must not reach the peer, whose match would otherwise
        // apply an effect that did not happen here.
        EXPECT_TRUE(turn.sent.bodies.empty());
    }
}

TEST(ControllerBattlePhaseTest, AWrongTargetTapKeepsTheTargeting) {
    BattleTurn turn(slowAbility(std::nullopt));
    test::runTask(turn.c->onUseBattleAbility(turn.actor));
    ASSERT_TRUE(turn.c->state->isBattleAbilityUnitTargeting);
    // No unit stands at (0, 0). The tap is answered with a text, but the ability stays stored, so
    // the person can tap again without starting over.
    test::runTask(turn.c->executeBattleAbility({0, 0}));
    EXPECT_EQ(turn.shown.texts, std::vector<std::string>{"Invalid target"});
    EXPECT_EQ(turn.c->state->battleAbilityUnit, turn.actor);
    EXPECT_TRUE(turn.sent.bodies.empty());
}

TEST(ControllerBattlePhaseTest, TheChosenAmountOfAVariableCostGoesToThePeerAndAFixedCostSendsNone) {
    struct Case {
        std::string name;
        EffectCost cost;
        std::optional<int64_t> chosen;
        int64_t flowAfter;
    };
    // Both rows start from a Flow of 10: a chosen 3 leaves 7, and the fixed 2 leaves 8. In the
    // variable row the recorded amount of 1 is not what is paid; the choice is.
    const std::vector<Case> cases{
        {"variable", effectCost("pay_flow_variable", 1, Json{{"min", 1}, {"max", 5}}), 3, 7},
        {"fixed", effectCost("pay_flow", 2), std::nullopt, 8},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        BattleTurn turn(slowAbility(test.cost));
        GameState& s = *turn.c->gameManager->gameState;
        test::runTask(turn.c->onUseBattleAbility(turn.actor));
        // A variable cost puts the chooser before the targeting, and a fixed cost goes straight to
        // the targeting. Both paths must have arrived there by the assertion after this block.
        if (test.chosen) {
            ASSERT_TRUE(turn.c->state->showingAbilityCostSelection);
            turn.c->onAbilityCostSelected(*test.chosen);
            EXPECT_FALSE(turn.c->state->showingAbilityCostSelection);
        }
        ASSERT_TRUE(turn.c->state->isBattleAbilityUnitTargeting);
        test::runTask(turn.c->executeBattleAbility(turn.foe->position));
        EXPECT_EQ(turn.shown.texts, std::vector<std::string>{});
        // Asserted, because the checks below read the first entry, which does not exist when
        // nothing was sent.
        ASSERT_EQ(turn.sent.bodies.size(), 1u);
        const Json& body = turn.sent.bodies[0];
        EXPECT_EQ(body.at("action"), "battle_ability");
        EXPECT_EQ(body.at("unit_id"), "adept");
        EXPECT_EQ(body.at("position"), (Json{{"row", 10}, {"col", 7}}));
        // The chosen amount travels in the card_index field of the action. A fixed cost leaves the
        // field out altogether instead of sending a zero.
        EXPECT_EQ(body.contains("card_index"), test.chosen.has_value());
        if (test.chosen) {
            EXPECT_EQ(body.at("card_index"), *test.chosen);
        }
        EXPECT_EQ(s.player1.currentFlow, test.flowAfter);
        // Using the ability ends the unit's turn, just as waiting does, and clears the stored
        // ability as well.
        EXPECT_EQ(turn.c->waitingBattleUnit, nullptr);
        EXPECT_EQ(turn.c->state->battleAbilityUnit, nullptr);
    }
}

TEST(ControllerBattlePhaseTest, AVariableCostWithoutAUnitTargetKeepsTheAmountThroughItsCellTargeting) {
    const EffectCost variable = effectCost("pay_flow_variable", 1, Json{{"min", 1}, {"max", 5}});
    {
        // A line: the direction targeting starts once the amount is chosen.
        BattleTurn turn([variable](CardModel& card) {
            CardEffect ability;
            ability.trigger = "battle_ability";
            // This ability names no target unit, so the controller offers cells to aim at and
            // leaves isBattleAbilityUnitTargeting false.
            ability.effect = "line_aoe_damage";
            ability.value_map = Json{{"line_length", 2}, {"damage", 1}};
            ability.cost_config = variable;
            card.effects = {ability};
        });
        test::runTask(turn.c->onUseBattleAbility(turn.actor));
        ASSERT_TRUE(turn.c->state->showingAbilityCostSelection);
        turn.c->onAbilityCostSelected(2);
        EXPECT_FALSE(turn.c->state->isBattleAbilityUnitTargeting);
        EXPECT_EQ(turn.c->state->battleAbilityUnit, turn.actor);
        EXPECT_FALSE(turn.c->state->validBattleAbilityPositions.empty());
        // The amount has to outlast the chooser, because it is paid and sent only when a cell is
        // tapped.
        EXPECT_EQ(turn.c->state->selectedAbilityCost, 2);
        // The tapped cell next to the actor gives the direction. From (10, 5) a line of 2 covers
        // (10, 6) and (10, 7), where the foe stands, but the peer is sent the tapped cell, not the
        // foe's.
        test::runTask(turn.c->executeBattleAbility({10, 6}));
        // When nothing was sent, the first shown text is printed, as it usually holds the reason
        // for the refusal.
        ASSERT_EQ(turn.sent.bodies.size(), 1u) << (turn.shown.texts.empty() ? "" : turn.shown.texts[0]);
        EXPECT_EQ(turn.sent.bodies[0].at("card_index"), 2);
        EXPECT_EQ(turn.sent.bodies[0].at("position"), (Json{{"row", 10}, {"col", 6}}));
    }
    {
        // On the unit itself: used at once at its own cell with the amount.
        BattleTurn turn([variable](CardModel& card) {
            CardEffect ability;
            ability.trigger = "battle_ability";
            ability.effect = "apply_buff_self";
            ability.value_map = Json{{"name", "Focus"}, {"stats", {{"atk", 1}}}};
            ability.cost_config = variable;
            card.effects = {ability};
        });
        test::runTask(turn.c->onUseBattleAbility(turn.actor));
        turn.c->onAbilityCostSelected(3);
        // Choosing the amount starts the use without handing back a task to run, so the test waits
        // until the action has been sent.
        ASSERT_TRUE(test::spinUntil([&] { return !turn.sent.bodies.empty(); }));
        EXPECT_EQ(turn.sent.bodies[0].at("card_index"), 3);
        // No cell was tapped: (10, 5) is the actor's own cell, filled in by the controller.
        EXPECT_EQ(turn.sent.bodies[0].at("position"), (Json{{"row", 10}, {"col", 5}}));
        EXPECT_EQ(turn.c->gameManager->gameState->player1.currentFlow, 7);
    }
}

TEST(ControllerBattlePhaseTest, CancellingTheCostChooserForgetsTheUnitAndTheAmount) {
    // This cost gives a max and no min, and the chooser still has to open for it.
    BattleTurn turn(slowAbility(effectCost("pay_flow_variable", 1, Json{{"max", 4}})));
    test::runTask(turn.c->onUseBattleAbility(turn.actor));
    ASSERT_TRUE(turn.c->state->showingAbilityCostSelection);
    // The unit is already stored while the chooser is open, so cancelling has something to forget
    // and the null check below is a real one.
    EXPECT_EQ(turn.c->state->battleAbilityUnit, turn.actor);
    turn.c->onAbilityCostCancelled();
    EXPECT_FALSE(turn.c->state->showingAbilityCostSelection);
    EXPECT_EQ(turn.c->state->battleAbilityUnit, nullptr);
    EXPECT_EQ(turn.c->state->selectedAbilityCost, std::nullopt);
}

} // namespace
} // namespace zd
