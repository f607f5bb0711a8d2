/*
 * Drives the unified controller with taps on board cells, plus position reports of the selected
 * element, and checks the effects: messages shown, the selection, the walk animation and the
 * actions sent. The battle tests share a fixture that builds a match, puts two units on the board
 * and gives the mover the turn. A test first sets the mode flags or placement fields that decide
 * what a tap means, then runs the tap's task. An accepted move is recognised by the animator
 * having started, since no test here waits for the walk to end.
 */
#include "game/core/board/footprint.h"
#include "game/engine/setup_executor.h"
#include "game/engine/turn_manager.h"
#include "game/test_board.h"
#include "game/unified/controller_test_support.h"
#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/widgets/unit_movement_animator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::builtMatch;
using test::personAgainstComputer;
using test::SentActions;
using test::ShownMessages;

// Player 1's battle turn of a mover; its foe stands three cells away.
struct BattleTap {
    std::unique_ptr<test::HeldTimeController> c;
    UnitOnBoardPtr mover;
    UnitOnBoardPtr foe;
    ShownMessages shown;
    SentActions sent;

    // The optional callback edits the mover's card as it is placed, so vision is computed with the
    // edited numbers. The turn is recorded in two places, the turn manager and the controller, and
    // both must name the mover for its moves to be accepted. The recorders are attached last, so
    // they start out without anything from this preparation.
    explicit BattleTap(std::function<void(CardModel&)> card = nullptr) {
        c = builtMatch(personAgainstComputer());
        GameState& s = *c->gameManager->gameState;
        s.phase = GamePhase::battlePhase;
        mover = test::place(s, {"mover", Player::player1, {10, 5}, std::move(card)});
        foe = test::place(s, {"foe", Player::player2, {10, 8}});
        s.calculateVisionForBothSides();
        c->gameManager->turnManager->currentBattleUnit = mover;
        c->waitingBattleUnit = mover;
        c->state->selectUnit(mover, false);
        shown.attach(*c);
        sent.attach(*c);
    }
    // The unit is whatever the test passes and is not looked up from the board. With the default
    // null, even a tap on an occupied cell reaches the controller as a tap on a bare cell.
    void tap(Position cell, UnitOnBoardPtr unit = nullptr) { test::runTask(c->onCellTap(cell, std::move(unit))); }
};

TEST(ControllerCellTapTest, MovesAndAttacksOfAnotherUnitsTurnAreRefused) {
    BattleTap battle;
    // Only the controller's waiting unit changes; the turn manager still names the mover and the
    // mover is still selected. The refusal therefore hangs on this one field, and unlike an
    // out-of-reach tap it also drops the selection.
    battle.c->waitingBattleUnit = battle.foe;
    battle.c->state->showMoves = true;
    battle.tap({9, 5});
    EXPECT_EQ(battle.shown.texts, (std::vector<std::string>{"Not this unit's turn"}));
    EXPECT_EQ(battle.c->state->selectedUnit(), nullptr);
    EXPECT_FALSE(battle.c->movementAnimator->isAnimating());
}

TEST(ControllerCellTapTest, AnUnreachableCellSaysSoAndKeepsTheUnitAndItsMoves) {
    BattleTap battle;
    battle.c->state->showMoves = true;
    // Ten rows and five columns from the mover at (10, 5). The expected text takes its number from
    // the unit itself, so the test does not depend on the default card's move value.
    battle.tap({0, 0});
    EXPECT_EQ(battle.shown.texts,
              (std::vector<std::string>{"Cannot move there: out of reach (moves " +
                                        std::to_string(battle.mover->effectiveMoveWithItems()) + ")"}));
    EXPECT_EQ(battle.c->state->selectedUnit(), battle.mover) << "the person may choose another cell";
    EXPECT_TRUE(battle.c->state->showMoves);
    EXPECT_EQ(battle.mover->position, Position(10, 5));
    EXPECT_TRUE(battle.sent.bodies.empty());
    // A tap on a unit then follows the selection rule.
    battle.tap(battle.foe->position, battle.foe);
    EXPECT_EQ(battle.c->state->selectedUnit(), battle.foe);
}

TEST(ControllerCellTapTest, ARefusedMoveSaysWhy) {
    // Each change is applied after the fixture is complete and before the tap. All the cases tap
    // (9, 5), right next to the mover, so distance cannot be what refuses the move.
    struct Case {
        const char* name;
        std::function<void(BattleTap&)> change;
        Position cell;
        std::string text;
    };
    const std::vector<Case> cases{
        {"immobilized",
         [](BattleTap& b) { b.mover->addStatusEffect("immobilized"); },
         {9, 5},
         "Cannot move there: the unit is immobilized"},
        {"moved",
         [](BattleTap& b) { b.mover->hasMoved = true; },
         {9, 5},
         "Cannot move there: the unit has already moved"},
        {"taken",
         [](BattleTap& b) {
             // The tap later passes no unit for this cell, so the controller has to learn from the
             // board that it is taken.
             test::place(*b.c->gameManager->gameState, {"ally", Player::player1, {9, 5}});
         },
         {9, 5},
         "Cannot move there: the cell is taken"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        BattleTap battle;
        test.change(battle);
        battle.c->state->showMoves = true;
        battle.tap(test.cell);
        // Stops the test here when no message came, because front() on an empty vector is
        // undefined.
        ASSERT_FALSE(battle.shown.texts.empty());
        EXPECT_EQ(battle.shown.texts.front(), test.text);
        EXPECT_EQ(battle.mover->position, Position(10, 5));
    }
}

// With a move of 3, the hidden unit at (8, 5) is two steps away and (7, 5) behind it is three.
// Stepping aside and back would add two steps, making five, so the straight line through the
// hidden unit is the only candidate path.
TEST(ControllerCellTapTest, AWalkIntoAHiddenUnitIsRefusedAndChangesNothing) {
    BattleTap battle([](CardModel& card) {
        card.stats->move = 3;
        card.stats->visionRange = 3;
    });
    GameState& s = *battle.c->gameManager->gameState;
    auto sneak =
        test::place(s, {"sneak", Player::player2, {8, 5}, [](CardModel& card) { card.stats->stealth = true; }});
    // The fixture computed vision before this unit existed, so it has to be computed again.
    s.calculateVisionForBothSides();
    // Both preconditions matter: the cell is in sight, yet the unit on it is concealed. Stealth,
    // not distance, is what hides it.
    ASSERT_TRUE(s.isVisibleTo(sneak->position, Player::player1));
    ASSERT_TRUE(s.isUnitConcealed(*sneak, Player::player1));
    // The person's green area has no hole where the hidden unit stands.
    const auto seen = battle.c->gameManager->getValidMovePositions(battle.mover, Player::player1);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), Position(8, 5)), 1);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), Position(7, 5)), 1);
    // Set once for all three taps on the same battle, so each refusal must also leave the
    // controller ready for the next tap.
    battle.c->state->showMoves = true;
    // Onto the hidden unit, and through it to the cell behind (no way round within three steps).
    for (const Position target : {Position(8, 5), Position(7, 5)}) {
        SCOPED_TRACE(target.toString());
        battle.shown.texts.clear();
        battle.tap(target);
        // The wording is deliberately vaguer than for a visible occupant, where the text says the
        // cell is taken; that would give the hidden unit away.
        EXPECT_EQ(battle.shown.texts, (std::vector<std::string>{"Cannot move unit there"}));
        EXPECT_FALSE(battle.c->movementAnimator->isAnimating());
        EXPECT_EQ(battle.mover->position, Position(10, 5));
        EXPECT_FALSE(battle.mover->hasMoved);
        EXPECT_EQ(battle.c->state->selectedUnit(), battle.mover) << "the selection stays";
        EXPECT_TRUE(battle.sent.bodies.empty());
        EXPECT_TRUE(s.isUnitConcealed(*sneak, Player::player1)) << "nothing reveals it";
    }
    // A cell whose way is clear still walks.
    battle.shown.texts.clear();
    battle.tap({9, 5});
    EXPECT_TRUE(battle.shown.texts.empty());
    EXPECT_TRUE(battle.c->movementAnimator->isAnimating());
}

// A flier's lit cells and the cells a tap moves it to are one set: over its own and enemy units,
// over water, never onto a unit or a blocked tile, and never past a second flier.
TEST(ControllerCellTapTest, AFliersLitCellsAreExactlyTheCellsATapMovesItTo) {
    const auto flier = [](CardModel& card) {
        card.stats->move = 3;
        card.stats->visionRange = 4;
        CardEffect flying;
        flying.trigger = "passive";
        flying.effect = "flying";
        card.effects.push_back(flying);
    };
    // Covers the mover's four direct neighbours: an enemy at (9, 5), a second flier at (11, 5),
    // water at (10, 4) and a friend at (10, 6). Tile types are written directly, so the board
    // change is announced by hand before vision is computed.
    const auto dress = [](BattleTap& battle) {
        GameState& s = *battle.c->gameManager->gameState;
        test::place(s, {"friend", Player::player1, {10, 6}});
        test::place(s, {"wall", Player::player2, {9, 5}});
        test::place(s, {"other_flier", Player::player2, {11, 5}, [](CardModel& card) {
                            CardEffect flying;
                            flying.trigger = "passive";
                            flying.effect = "flying";
                            card.effects.push_back(flying);
                        }});
        s.tiles.get(Position(10, 4))->type = TileType::river;
        s.tiles.get(Position(8, 6))->type = TileType::blocked;
        s.noteBoardChange();
        s.calculateVisionForBothSides();
        battle.c->state->showMoves = true;
    };
    // This battle is only asked for its lit cells and never tapped; the taps below run on
    // identical copies.
    BattleTap probe(flier);
    dress(probe);
    const std::vector<Position> lit = probe.c->gameManager->getValidMovePositions(probe.mover, Player::player1);
    ASSERT_FALSE(lit.empty());
    // Two steps when flying over the enemy at (9, 5). Any way round takes at least four, more than
    // the move of 3, so this cell is lit only if the unit really passes over.
    EXPECT_EQ(std::count(lit.begin(), lit.end(), Position(8, 5)), 1) << "over the enemy in front";
    EXPECT_EQ(std::count(lit.begin(), lit.end(), Position(10, 4)), 1) << "onto water";
    EXPECT_EQ(std::count(lit.begin(), lit.end(), Position(10, 7)), 1) << "over its own unit";
    // Rows 6 to 14 and columns 1 to 9 are the mover's (10, 5) plus and minus 4. That is one more
    // than its move, so cells just beyond reach are tapped as well.
    for (int row = 6; row <= 14; ++row) {
        for (int col = 1; col <= 9; ++col) {
            const Position cell(row, col);
            if (cell.distanceTo(probe.mover->position) > 4 || cell == probe.mover->position) {
                continue;
            }
            SCOPED_TRACE(cell.toString());
            // An accepted tap starts a walk, so each cell needs a fresh battle for its result to
            // be independent of earlier ones.
            BattleTap battle(flier);
            dress(battle);
            battle.tap(cell);
            const bool isLit = std::find(lit.begin(), lit.end(), cell) != lit.end();
            // Checked in both directions: a lit cell starts the walk without a message, and an
            // unlit one gives a message without a walk.
            EXPECT_EQ(battle.c->movementAnimator->isAnimating(), isLit);
            EXPECT_EQ(battle.shown.texts.empty(), isLit);
        }
    }
}

TEST(ControllerCellTapTest, AMultiCellUnitMovesWhenAnyCellOfADestinationsFootprintIsTapped) {
    BattleTap battle([](CardModel& card) {
        card.stats->width = 2;
        card.stats->height = 2;
    });
    const std::vector<Position> destinations = battle.c->gameManager->getValidMovePositions(battle.mover);
    ASSERT_FALSE(destinations.empty());
    // A cell that is not itself a destination but lies in the footprint of one.
    std::optional<Position> tapped;
    for (const Position& d : destinations) {
        for (const Position& cell : computeFootprint(d, 2, 2)) {
            if (std::find(destinations.begin(), destinations.end(), cell) == destinations.end() &&
                !battle.c->gameManager->gameState->unitsByCell.get(cell)) {
                tapped = cell;
            }
        }
        if (tapped) {
            break;
        }
    }
    ASSERT_TRUE(tapped);
    battle.c->state->showMoves = true;
    battle.tap(*tapped);
    EXPECT_TRUE(battle.shown.texts.empty());
    EXPECT_TRUE(battle.c->movementAnimator->isAnimating());
    // Nothing goes to the peer before the walk has ended.
    EXPECT_TRUE(battle.sent.bodies.empty());
}

// The foe stands at column 8 and the mover at column 5, three cells apart in the same row, which
// is too far for melee. The selection survives, so another target can be chosen.
TEST(ControllerCellTapTest, AnAttackTypeOutOfRangeKeepsTheSelection) {
    BattleTap battle;
    battle.c->state->showAttacks = true;
    battle.c->state->selectedAttackType = "melee";
    battle.tap(battle.foe->position, battle.foe);
    EXPECT_EQ(battle.shown.texts, (std::vector<std::string>{"Target out of melee range"}));
    EXPECT_EQ(battle.c->state->selectedUnit(), battle.mover);
    EXPECT_TRUE(battle.sent.bodies.empty());
}

TEST(ControllerCellTapTest, APlacedSummonIsSelectedWithItsCurrentNumbersAndNoPopup) {
    auto c = builtMatch(personAgainstComputer());
    // The unit's cast resolved without a cell: it waits for its placement.
    auto card = test::plainCard("pilgrim");
    GameState& game = *c->gameManager->gameState;
    game.phase = GamePhase::mainPhase;
    game.currentPlayer = Player::player1;
    game.player1.currentFlow = 99;
    game.player1.hand.push_back(card);
    ASSERT_EQ(c->gameManager->startCardActivation(card), std::nullopt);
    ASSERT_EQ(c->gameManager->resolveCurrentActivation(), std::nullopt);
    // The overlay makes the controller ignore taps, so it must be down before the placement tap.
    c->showActivationOverlay = false;
    // Something looked at before: the enemy's card.
    c->state->setViewingCard(test::plainCard("enemy_king"), "p2");
    c->selectionPopupRect = QRectF(0, 0, 10, 10);
    // The controller keeps the pending card and the state keeps the placement mode, its card and
    // the allowed cells. All are set by hand to agree, with the tapped cell as the only allowed
    // one.
    c->pendingSummonCard = card;
    c->state->isPlacingSummon = true;
    c->state->summonPlacementCard = card;
    c->state->validSummonPositions = {Position(12, 7)};
    test::runTask(c->onCellTap(Position(12, 7), nullptr));
    ASSERT_EQ(c->pendingSummonCard, nullptr) << "the summon was placed";
    const UnitOnBoardPtr placed = c->state->selectedUnit();
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->card, card);
    EXPECT_EQ(placed->position, Position(12, 7));
    EXPECT_FALSE(c->state->selectedUnitIsEnemy);
    EXPECT_FALSE(c->selectionPopupRect);
}

TEST(ControllerCellTapTest, BlockedInputAndTheActivationOverlayIgnoreEveryTap) {
    BattleTap battle;
    battle.c->state->showMoves = true;
    battle.c->isInputBlocked = [] { return true; };
    battle.tap({9, 5});
    // The first gate is lifted before the second is raised, so each is shown to stop taps on its
    // own. The tap on (9, 5) would otherwise start a walk.
    battle.c->isInputBlocked = nullptr;
    battle.c->showActivationOverlay = true;
    battle.tap({9, 5});
    battle.tap(battle.mover->position, battle.mover);
    EXPECT_TRUE(battle.shown.texts.empty());
    EXPECT_FALSE(battle.c->movementAnimator->isAnimating());
    EXPECT_EQ(battle.c->state->selectedUnit(), battle.mover);
}

TEST(ControllerCellTapTest, ASecondaryTapDuringTargetingKeepsTheMode) {
    auto c = builtMatch(personAgainstComputer());
    auto card = test::plainCard("bolt");
    c->state->startSpellTargeting(card, {});
    c->onCellSecondaryTap({3, 3});
    EXPECT_EQ(c->state->spellTargetingCard, card);
}

TEST(ControllerCellTapTest, OnlyARectangleThatMovedByMoreThanAPixelNotifies) {
    auto c = builtMatch(personAgainstComputer());
    int notified = 0;
    QObject::connect(c.get(), &UnifiedGameController::changed, [&] { ++notified; });
    c->onSelectedElementPositionChanged(QRectF(10, 10, 50, 20));
    EXPECT_EQ(notified, 1);
    struct Case {
        QRectF rect;
        bool notifies;
    };
    // The order matters, because comparison is with the last rectangle that notified. Width 51
    // differs from 50 by exactly 1 and stays silent; 51.5 then differs from 50 by 1.5 and
    // notifies, though it is only 0.5 from the rectangle just before it. Last, the left edge goes
    // from 10 to 8.4, a shift of 1.6.
    for (const Case& test : std::vector<Case>{{QRectF(10.9, 9.1, 50, 20), false},
                                              {QRectF(10, 10, 51, 21), false},
                                              {QRectF(10, 10, 51.5, 20), true},
                                              {QRectF(8.4, 10, 51.5, 20), true}}) {
        const int before = notified;
        c->onSelectedElementPositionChanged(test.rect);
        EXPECT_EQ(notified - before, test.notifies ? 1 : 0) << test.rect.left() << "," << test.rect.width();
    }
}

TEST(ControllerCellTapTest, SetupTapsPlaceTheChampionThenTheCastleAndStartTurnsOnce) {
    auto c = builtMatch(personAgainstComputer());
    GameState& s = *c->gameManager->gameState;
    SetupExecutor* setup = c->gameManager->setupExecutor();
    ASSERT_NE(setup, nullptr);
    if (s.player1.championCard == nullptr || !s.getCastleCardForPlayer(Player::player1)) {
        GTEST_SKIP() << "the match has no champion or castle to place";
    }
    s.phase = GamePhase::setup;
    s.currentPlayer = Player::player1;
    // Puts setup back at the champion step, whatever step the built match had reached, so the
    // first tap is read as a champion placement.
    setup->subPhase = SetupSubPhase::placeChampion;
    SentActions sent;
    sent.attach(*c);
    ShownMessages shown;
    shown.attach(*c);

    const std::vector<Position> champions = c->gameManager->getValidChampionPositions();
    if (champions.empty()) {
        GTEST_SKIP() << "the champion is already on the board";
    }
    test::runTask(c->onCellTap(champions.front(), nullptr));
    EXPECT_EQ(shown.texts, std::vector<std::string>{});
    ASSERT_EQ(c->sounds, (std::vector<std::string>{"unit_summon_white"}));
    // An offline match has no peer to tell.
    ASSERT_TRUE(sent.actions().empty());
    ASSERT_EQ(setup->subPhase, SetupSubPhase::placeCastle);

    // Asked for only after the champion tap has moved setup on to the castle step.
    const std::vector<Position> castles = c->gameManager->getValidCastlePositions();
    ASSERT_FALSE(castles.empty());
    test::runTask(c->onCellTap(castles.front(), nullptr));
    // The list accumulates over both taps, so this also shows that the castle added exactly one
    // sound.
    EXPECT_EQ(c->sounds, (std::vector<std::string>{"unit_summon_white", "unit_summon_neutral"}));
    EXPECT_TRUE(sent.actions().empty());
    // The castle tap need not finish setup, so the test ties the two together instead of expecting
    // a fixed value: turn processing has started exactly when setup is complete.
    EXPECT_EQ(c->turnProcessingStarted, setup->subPhase == SetupSubPhase::complete);
}

} // namespace
} // namespace zd
