/*
 * Drives the match's side panel through its inputs and checks which blocks, labels and buttons it
 * offers for a given size, phase, turn owner and set of callbacks. A test changes the match
 * directly, hands it over again with refresh() or show(), and then reads the panel's widgets or
 * renders it to an image. Clicks end in counters on the fixture, so they show that a command was
 * sent without the match itself moving on. Callbacks are given at construction, so tests with a
 * different set build a new panel.
 */
#include "screens/debug/widgets/debug_gameplay_action_panel.h"

#include "animation/animation_config.h"
#include "game/log/game_action_log.h"
#include "screens/debug/widgets/board_test_match.h"
#include "screens/debug/widgets/debug_section_widget.h"
#include "screens/debug/widgets/game_status_panel.h"
#include "screens/debug/widgets/inline_action_log_widget.h"
#include "screens/debug/widgets/panel_button.h"
#include "screens/debug/widgets/tribute_selection_panel.h"
#include "support/test_cards.h"
#include "widgets/material_colors.h"
#include "widgets/widget_test_support.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zd {
namespace {

// Starts each test in player1's main phase, player1 being the person at the screen.
// AnimationConfig is global, so it is reset on both sides of a test to keep settings from leaking
// into or out of it.
class ActionPanelTest : public test::ManualFrames {
protected:
    ActionPanelTest() {
        AnimationConfig::resetForTests();
        match.game->phase = GamePhase::mainPhase;
        match.game->currentPlayer = Player::player1;
        callbacks.onEndTurn = [this] { ++endTurns; };
        callbacks.onConfirmTribute = [this] { ++summons; };
        callbacks.onCancelTribute = [this] { ++cancels; };
        callbacks.onNewGame = [this] { ++newGames; };
        callbacks.onBack = [this] { ++backs; };
        callbacks.onDraw = [this] { ++draws; };
        callbacks.onAddFlow = [this] { ++flows; };
        panel = std::make_unique<DebugGameplayActionPanel>(callbacks, nullptr, clock);
        // The panel has no parent to supply a backdrop, so it fills itself with a dark colour and
        // the rendered pictures have a known ground.
        QPalette dark = panel->palette();
        dark.setColor(QPalette::Window, QColor(0xFF16161D));
        panel->setPalette(dark);
        panel->setAutoFillBackground(true);
    }
    ~ActionPanelTest() override { AnimationConfig::resetForTests(); }

    // The inputs go in after the resize and before the panel appears, so the checks that follow
    // see the new size and the new state together.
    void show(int width, int height) {
        panel->resize(width, height);
        refresh();
        panel->show();
    }
    // Writing to match.game or battleUnit is a plain assignment that tells the panel nothing. Call
    // this after such a change and before reading the panel again.
    void refresh() { panel->setInputs(ActionPanelInputs{match.game, match.ui.get(), battleUnit}); }

    // The panel is given a raw pointer to match.ui. Members are destroyed in reverse order, so
    // match has to stay declared before panel.
    test::GridMatch match;
    ActionPanelCallbacks callbacks;
    std::unique_ptr<DebugGameplayActionPanel> panel;
    UnitOnBoardPtr battleUnit;
    int endTurns = 0, summons = 0, cancels = 0, newGames = 0, backs = 0, draws = 0, flows = 0;
};

// Width and height act separately: between 140 and 150 wide the labels go from short to full,
// while lower heights first turn the status compact and drop the divider (350), then drop the
// developer block too (290). The row at exactly 400 is still the roomy layout. One panel goes
// through all the rows, so labels and blocks must also change on a live widget, not just at
// construction.
TEST_F(ActionPanelTest, SizeClassesChooseLabelsAndBlocks) {
    struct Case {
        int width, height;
        const char* endTurn;
        const char* newGame;
        const char* back;
        bool divider, debug;
    };
    const Case cases[] = {
        {140, 800, "END", "New", "Back", true, true},
        {150, 800, "END TURN", "New Game", "Back to Menu", true, true},
        {200, 400, "END TURN", "New Game", "Back to Menu", true, true},
        {200, 350, "END TURN", "New Game", "Back to Menu", false, true},
        {200, 290, "END TURN", "New Game", "Back to Menu", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        show(c.width, c.height);
        EXPECT_TRUE(panel->isEndTurnShown());
        EXPECT_EQ(panel->endTurnButton()->text().toStdString(), c.endTurn);
        EXPECT_EQ(panel->newGameButton()->text().toStdString(), c.newGame);
        EXPECT_EQ(panel->backButton()->text().toStdString(), c.back);
        EXPECT_EQ(panel->isDividerShown(), c.divider);
        EXPECT_EQ(panel->isDebugSectionShown(), c.debug);
        EXPECT_EQ(panel->statusPanel()->isCompact(), c.height < 400);
        // Nothing spills out of the panel.
        EXPECT_LE(panel->backButton()->geometry().bottom(), c.height);
        EXPECT_GE(panel->actionLog()->geometry().top(), panel->statusPanel()->geometry().bottom());
    }
}

// The box needs a unit of the person's own: the knight brings it up, while the raider, acting on
// player2's turn in the same phase and at the same size, does not. At 350 high the box stays and
// gives up its hint alone.
TEST_F(ActionPanelTest, TheBattleUnitBoxShowsOnlyForThePersonsActingUnit) {
    match.game->phase = GamePhase::battlePhase;
    battleUnit = match.unit("knight", Player::player1, Position(0, 0));
    show(200, 800);
    EXPECT_FALSE(panel->isEndTurnShown());
    EXPECT_TRUE(panel->isBattleUnitShown());
    EXPECT_TRUE(panel->isBattleHintShown());
    show(200, 350);
    EXPECT_TRUE(panel->isBattleUnitShown());
    EXPECT_FALSE(panel->isBattleHintShown()) << "compact drops the hint";

    battleUnit = match.unit("raider", Player::player2, Position(6, 6));
    match.game->currentPlayer = Player::player2;
    show(200, 800);
    EXPECT_FALSE(panel->isBattleUnitShown());
}

TEST_F(ActionPanelTest, TheComputersTurnHasNoEndTurnAndNoDeveloperCommands) {
    match.game->currentPlayer = Player::player2;
    show(200, 800);
    EXPECT_FALSE(panel->isEndTurnShown());
    EXPECT_FALSE(panel->debugSection()->drawButton()->isEnabled());
    EXPECT_FALSE(panel->debugSection()->addFlowButton()->isEnabled());
    EXPECT_EQ(panel->statusPanel()->currentModeLine()->text, "AI THINKING...");

    // The same panel goes back to the person's turn, so what was hidden or disabled has to return.
    // Each button is then clicked once, and a count of 0 or 2 would show a lost or doubled
    // connection.
    match.game->currentPlayer = Player::player1;
    refresh();
    EXPECT_TRUE(panel->isEndTurnShown());
    EXPECT_TRUE(panel->debugSection()->drawButton()->isEnabled());
    QTest::mouseClick(panel->endTurnButton(), Qt::LeftButton);
    QTest::mouseClick(panel->debugSection()->drawButton(), Qt::LeftButton);
    QTest::mouseClick(panel->debugSection()->addFlowButton(), Qt::LeftButton);
    QTest::mouseClick(panel->newGameButton(), Qt::LeftButton);
    QTest::mouseClick(panel->backButton(), Qt::LeftButton);
    EXPECT_EQ(endTurns, 1);
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(flows, 1);
    EXPECT_EQ(newGames, 1);
    EXPECT_EQ(backs, 1);
}

TEST_F(ActionPanelTest, AMatchWithoutDeveloperCommandsShowsNoButtonsForThem) {
    // A demo or release build: the commands are never handed over.
    callbacks.onDraw = nullptr;
    callbacks.onAddFlow = nullptr;
    panel = std::make_unique<DebugGameplayActionPanel>(callbacks, nullptr, clock);
    show(200, 800);
    // isVisibleTo asks whether a widget would show if the panel did, so a hidden parent also makes
    // it false. Checking the block first proves that the two buttons are hidden themselves; the
    // height of 800 keeps the block from being dropped for lack of room.
    ASSERT_TRUE(panel->debugSection()->isVisibleTo(panel.get()));
    EXPECT_FALSE(panel->debugSection()->drawButton()->isVisibleTo(panel.get()));
    EXPECT_FALSE(panel->debugSection()->addFlowButton()->isVisibleTo(panel.get()));
    // The person's own turn changes nothing about that.
    match.game->currentPlayer = Player::player2;
    refresh();
    EXPECT_FALSE(panel->debugSection()->drawButton()->isVisibleTo(panel.get()));
}

TEST_F(ActionPanelTest, AWorldDuelShowsNoDeveloperBlockAndLeavesToTheMap) {
    show(200, 800);
    // Read now, because assigning the new panel below destroys this one. Both are measured at 200
    // x 800, so the gain in height comes from the missing blocks.
    const int logWithBlock = panel->actionLog()->height();
    callbacks.onDraw = nullptr;
    callbacks.onAddFlow = nullptr;
    callbacks.onNewGame = nullptr;
    // This flag removes the whole block, whereas null commands alone leave the block standing
    // without its buttons. The null onNewGame hides its button in the same way, and onBack is
    // kept, so the renamed button still reports to the same callback.
    callbacks.developerBlock = false;
    callbacks.backLabel = QStringLiteral("Back to Map");
    panel = std::make_unique<DebugGameplayActionPanel>(callbacks, nullptr, clock);
    show(200, 800);
    EXPECT_FALSE(panel->debugSection()->isVisibleTo(panel.get()));
    EXPECT_FALSE(panel->newGameButton()->isVisibleTo(panel.get()));
    ASSERT_TRUE(panel->backButton()->isVisibleTo(panel.get()));
    EXPECT_EQ(panel->backButton()->accessibleName(), QStringLiteral("Back to Map"));
    // The log takes the room the block left.
    EXPECT_GT(panel->actionLog()->height(), logWithBlock + 100);
    QTest::mouseClick(panel->backButton(), Qt::LeftButton);
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(newGames, 0);
}

// Takes a two-unit tribute from nothing chosen through 1 / 2 to 2 / 2 and then cancels it. While
// the choice is open the tribute block replaces End Turn.
TEST_F(ActionPanelTest, TheTributePanelCountsTheChosenUnitsAndSummonsWhenReady) {
    // A copy, so that the cost set here stays off the card plainCard returned.
    auto card = std::make_shared<CardModel>(*test::plainCard("Titan"));
    card->cast_cost = CastCost{};
    card->cast_cost->type = "sacrifice_units";
    card->cast_cost->count = 2;
    auto squire = match.unit("squire", Player::player1, Position(0, 0));
    auto page = match.unit("page", Player::player1, Position(0, 1));
    match.ui->startTributeSelection(card, {squire, page}, 2);
    show(200, 800);
    ASSERT_TRUE(panel->isTributeShown());
    EXPECT_FALSE(panel->isEndTurnShown());
    // The reference is used across later refreshes, so the panel has to update this widget in
    // place rather than build a new one.
    TributeSelectionPanel& tribute = *panel->tributePanel();
    EXPECT_EQ(tribute.cardName(), "Titan");
    EXPECT_EQ(tribute.costText(), "Tribute 2 units");

    match.ui->toggleTributeSelection(squire);
    refresh();
    EXPECT_EQ(tribute.counterText(), "1 / 2");
    EXPECT_FALSE(tribute.isReady());
    EXPECT_EQ(tribute.selectedNames(), QStringList{"squire_card"});
    EXPECT_FALSE(tribute.summonButton()->isEnabled());
    // A click on a disabled button must not reach the callback, so one unit short of the cost
    // summons nothing.
    QTest::mouseClick(tribute.summonButton(), Qt::LeftButton);
    EXPECT_EQ(summons, 0);
    const QImage waiting = test::renderWidget(*panel);
    test::saveShot(waiting, "action_panel_tribute_waiting");

    match.ui->toggleTributeSelection(page);
    refresh();
    EXPECT_EQ(tribute.counterText(), "2 / 2");
    EXPECT_TRUE(tribute.isReady());
    EXPECT_TRUE(tribute.summonButton()->isEnabled());
    const QImage ready = test::renderWidget(*panel);
    test::saveShot(ready, "action_panel_tribute_ready");
    // The summon callback just counts and leaves the selection open, which is why Cancel can still
    // be clicked straight after it.
    QTest::mouseClick(tribute.summonButton(), Qt::LeftButton);
    QTest::mouseClick(tribute.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(summons, 1);
    EXPECT_EQ(cancels, 1);

    // The counter box turns from grey to green.
    const auto greenish = [](QColor c) { return c.green() > c.red() + 20 && c.green() > c.blue() + 10; };
    const QRect counterBand(20, 110, 160, 60);
    EXPECT_GT(test::countPixels(ready, counterBand, greenish), test::countPixels(waiting, counterBand, greenish) + 200);

    match.ui->cancelTributeSelection();
    refresh();
    EXPECT_FALSE(panel->isTributeShown());
    EXPECT_TRUE(panel->isEndTurnShown());
}

TEST_F(ActionPanelTest, RendersThePersonsMainPhaseAndTheComputersTurn) {
    const auto ember = test::namedCard("Ember", "spell");
    const auto knight = test::namedCard("Knight", "unit");
    GameActionLog& log = match.ui->actionLog();
    log.log(ActionCategory::summon, "You summoned Knight",
            GameActionOptions{}.withCard(knight).withDetails("at (3, 4)"));
    log.log(ActionCategory::spell, "Enemy cast Ember", GameActionOptions{}.withCard(ember).withIsPlayer1(false));
    log.log(ActionCategory::flow, "+2 Flow");
    log.log(ActionCategory::card, "You drew 3 cards", GameActionOptions{}.withCards(test::namedCards(3, "Draw")));
    show(200, 800);
    clock.advance(400);
    const QImage mine = test::renderWidget(*panel);
    test::saveShot(mine, "action_panel_main_phase");

    // geometry() is relative to the parent, so it can serve as image coordinates only while the
    // button is a direct child of the panel. The sample is taken near the left edge to stay off
    // the label in the middle, and the mask drops alpha from the comparison.
    const QRect endTurn = panel->endTurnButton()->geometry();
    const QColor button = mine.pixelColor(endTurn.left() + 6, endTurn.center().y());
    EXPECT_EQ(button.rgb() & 0xFFFFFF, MaterialColors::green.shade(700) & 0xFFFFFF);
    // The Sun strip sits under the turn line, amber.
    const QRect status = panel->statusPanel()->geometry();
    const auto amberish = [](QColor c) { return c.red() > 180 && c.green() > 60 && c.blue() < 60; };
    EXPECT_GT(test::countPixels(mine, QRect(status.left(), status.top() + 20, status.width(), 30), amberish), 500);

    match.game->currentPlayer = Player::player2;
    refresh();
    const QImage theirs = test::renderWidget(*panel);
    test::saveShot(theirs, "action_panel_computer_turn");
    EXPECT_FALSE(panel->isEndTurnShown());
    // The turn-owner line, at the bottom of the status block, is orange.
    const QRect ownerLine(status.left(), status.bottom() - 24, status.width(), 24);
    const auto orangeish = [](QColor c) {
        return c.red() > 200 && c.green() > 120 && c.green() < 180 && c.blue() < 60;
    };
    EXPECT_GT(test::countPixels(theirs, ownerLine, orangeish), 30);
    EXPECT_EQ(test::countPixels(mine, ownerLine, orangeish), 0);
}

} // namespace
} // namespace zd
