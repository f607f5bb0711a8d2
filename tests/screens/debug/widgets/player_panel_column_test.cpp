/*
 * Drives the real column widget over a built match of a person against the computer and reads back
 * what its parts show. Each test arranges the game and UI state, opens the column at a fixed size,
 * and then inspects child widgets, their inputs or the pixels of a rendered image. The column
 * reads the match when refreshed, so a change made after opening needs another refresh before it
 * can be checked, while a resize is followed without one. The fixture owns both controller and
 * column, and the column has to go first.
 */
#include "screens/debug/widgets/player_panel_column.h"

#include "config/app_mode_config.h"
#include "game/ai_controller.h"
#include "game/core/team_colors.h"
#include "game/game_state.h"
#include "game/unified/controller_test_support.h"
#include "navigation/navigator.h"
#include "platform/log.h"
#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/widgets/flow_display.h"
#include "screens/debug/widgets/player_info_card.h"
#include "screens/debug/widgets/scrap_pile_dialog.h"
#include "screens/debug/widgets/socket_slot.h"
#include "screens/debug/widgets/socket_zones.h"
#include "widgets/material_colors.h"
#include "widgets/widget_test_support.h"

#include <QApplication>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#include <memory>
#include <string>
#include <vector>

namespace zd {
namespace {

// The column over the body's dark ground.
QImage onBackdrop(QWidget& column) {
    // The image has the column's size, so a child's rectangle mapped into the column can be used
    // directly as a pixel area.
    QImage image(column.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xFF1B1B22));
    QPainter painter(&image);
    // Drawing only the children leaves out the column's own window background, which would
    // otherwise paint over the dark fill.
    column.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

class PlayerPanelColumnTest : public test::ManualFrames {
public:
    void SetUp() override {
        AppModeConfig::initialize("debug");
        // Each test gets a new match, so gold, Flow and removed players do not carry over to the
        // next one.
        controller = test::builtMatch(test::personAgainstComputer());
        messages.attach(*controller);
        TeamColors::assign(game());
    }
    // Taking down runs in a fixed order: the column works on the controller, and the colours are
    // assigned from the controller's game, so the controller goes last. Resetting the column does
    // nothing when a test has already released it.
    void TearDown() override {
        column.reset();
        // The colours are the process's: a test that gave them to side 2 gives them back.
        TeamColors::assign(game());
        controller.reset();
        // processEvents does not carry out deferred deletions, so widgets given to deleteLater are
        // deleted here, before the next test starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    GameState& game() { return *controller->gameManager->gameState; }
    DebugGameplayState& ui() { return *controller->state; }
    // Game state set before this call is picked up by the refresh. The column must be shown,
    // because isVisible answers false for a child of a hidden parent, and the events are processed
    // so that the layout has settled before positions are read. The returned reference lasts until
    // the column is reset or replaced.
    PlayerPanelColumn& open(int width, int height) {
        column = std::make_unique<PlayerPanelColumn>(*controller);
        column->resize(width, height);
        column->show();
        column->refresh(false);
        QApplication::processEvents();
        return *column;
    }
    // No refresh here: the column has to rearrange its parts from the resize alone.
    void resizeTo(int width, int height) {
        column->resize(width, height);
        QApplication::processEvents();
    }
    // No team is set, so the joiner is not put in side 1's team and is listed as a foe. Its
    // maximum Flow of 6 lets a test recognise whose Flow is on show.
    void addFoe(Player player) {
        PlayerState side(test::heroUnitCard("joiner"), {}, player, "Joiner");
        side.currentFlow = 2;
        side.maxFlow = 6;
        game().addPlayer(player, std::move(side));
    }

    std::unique_ptr<test::HeldTimeController> controller;
    // Declared after the controller, so that it is also destroyed before it when the members go by
    // themselves.
    std::unique_ptr<PlayerPanelColumn> column;
    test::ShownMessages messages;
    LogSilence quiet;
};

TEST_F(PlayerPanelColumnTest, PartsFollowTheHeight) {
    struct Case {
        int height;
        bool flow;
        bool sockets;
        int spacer;
    };
    // One column serves all the rows. It starts at 660, drops to 199 and grows again, so the parts
    // must come back as well as disappear.
    open(200, 660);
    for (const Case& c : std::vector<Case>{{199, false, false, 1},
                                           {200, false, true, 1},
                                           {250, true, true, 1},
                                           {399, true, true, 1},
                                           {400, true, true, 4},
                                           {660, true, true, 4}}) {
        SCOPED_TRACE(c.height);
        resizeTo(200, c.height);
        PlayerPanelColumn& col = *column;
        EXPECT_TRUE(col.foeCard()->isVisible());
        EXPECT_TRUE(col.allyCard()->isVisible());
        EXPECT_EQ(col.foeFlow()->isVisible(), c.flow);
        EXPECT_EQ(col.allyFlow()->isVisible(), c.flow);
        EXPECT_EQ(col.topSockets()->isVisible(), c.sockets);
        EXPECT_EQ(col.bottomSockets()->isVisible(), c.sockets);
        EXPECT_EQ(col.spacer()->isVisible(), c.sockets);
        // At 199 the spacer is hidden with the sockets, so its height is not compared there.
        if (c.sockets) {
            EXPECT_EQ(col.spacer()->height(), c.spacer);
        }
        EXPECT_FALSE(col.foeSwitcher()->isVisible());
        EXPECT_FALSE(col.allySwitcher()->isVisible());
        EXPECT_FALSE(col.blank()->isVisible());
        // The halves mirror: the cards at the ends, the sockets meeting in the middle.
        EXPECT_LT(col.foeCard()->y(), col.allyCard()->y());
        if (c.sockets) {
            EXPECT_LT(col.foeCard()->y(), col.topSockets()->y());
            EXPECT_LT(col.bottomSockets()->y(), col.allyCard()->y());
        }
    }
}

TEST_F(PlayerPanelColumnTest, PersonOnSide1SeesTheOpponentOnTop) {
    // Both sides hold gold, so the answers of showsGold below turn on whose half it is and not on
    // an empty amount.
    game().player2.gold = 9;
    game().player1.gold = 4;
    PlayerPanelColumn& col = open(200, 660);
    EXPECT_EQ(col.foeCard()->side().player, Player::player2);
    EXPECT_TRUE(col.foeCard()->inputs().isOpponent);
    EXPECT_EQ(col.foeCard()->inputs().playerLabel, "P2");
    EXPECT_FALSE(col.allyCard()->inputs().isOpponent);
    EXPECT_EQ(col.allyCard()->inputs().playerLabel, "P1");
    EXPECT_TRUE(col.allyCard()->inputs().isCurrentTurn);
    EXPECT_FALSE(col.foeCard()->inputs().isCurrentTurn);
    // The computer side's personality: its own, else the built-in default.
    ASSERT_NE(controller->aiFor(Player::player2), nullptr);
    EXPECT_EQ(col.foeCard()->inputs().aiPersonality, controller->aiFor(Player::player2)->storedPersonality());
    // Without a stored personality the card has to fall back to the default one. The card keeps
    // its old inputs until the refresh that follows.
    controller->aiFor(Player::player2)->setPersonality(nullptr);
    column->refresh(false);
    // Has to hold before the next line reads the id through it.
    ASSERT_NE(col.foeCard()->inputs().aiPersonality, nullptr);
    EXPECT_EQ(col.foeCard()->inputs().aiPersonality->id, AIPersonality::defaultPersonality().id);
    EXPECT_EQ(col.allyCard()->inputs().aiPersonality, controller->config.player1Personality);

    EXPECT_FALSE(col.foeFlow()->showsGold());
    EXPECT_TRUE(col.allyFlow()->showsGold());
    EXPECT_EQ(col.topSockets()->owner(), Player::player2);
    EXPECT_EQ(col.topSockets()->shownText(), "Zerith Sockets (0/5)");
    EXPECT_EQ(col.bottomSockets()->owner(), Player::player1);

    // The top block is read-only: an empty slot offers no tap.
    const SocketSlotInputs top = col.topSockets()->tiles()[0]->inputs();
    EXPECT_TRUE(top.isOpponent);
    EXPECT_TRUE(top.foePalette);
    EXPECT_FALSE(top.onTap);
    // The bottom block works: an empty slot's tap reaches the controller.
    const SocketSlotInputs bottom = col.bottomSockets()->tiles()[0]->inputs();
    EXPECT_FALSE(bottom.isOpponent);
    EXPECT_FALSE(bottom.foePalette);
    ASSERT_TRUE(bottom.onTap);
    // No hand card is selected, so the tap ends in a hint. The hint is the only text in the list,
    // which shows that the tap got through and that nothing earlier had raised a message.
    bottom.onTap();
    EXPECT_EQ(messages.texts, (std::vector<std::string>{"Select a card from your hand first"}));
}

TEST_F(PlayerPanelColumnTest, NetworkedClientOnSide2HasItsOwnHalfOnTop) {
    // Only the roles swap, not the places: the foe widgets stay on top and still show side 2,
    // which is now the viewer's own side. Both the human player and the colours are set before
    // opening so that the first refresh sees them.
    ui().humanPlayer = Player::player2;
    TeamColors::assign(game(), Player::player2);
    // Side 1 has gold to show, yet its Flow row below must keep it hidden from a person on side 2.
    game().player1.gold = 4;
    PlayerPanelColumn& col = open(200, 660);
    EXPECT_FALSE(col.foeCard()->inputs().isOpponent);
    EXPECT_TRUE(col.allyCard()->inputs().isOpponent);
    EXPECT_FALSE(col.allyFlow()->showsGold());
    EXPECT_TRUE(col.topSockets()->tiles()[0]->inputs().onTap);
    EXPECT_FALSE(col.topSockets()->tiles()[0]->inputs().isOpponent);
    // Side 2's own block on top is in the own side's blue, the other side's below in red.
    EXPECT_FALSE(col.topSockets()->tiles()[0]->inputs().foePalette);
    EXPECT_TRUE(col.bottomSockets()->tiles()[0]->inputs().foePalette);
    EXPECT_FALSE(col.bottomSockets()->tiles()[0]->inputs().onTap);
}

// A person playing side 2 (the Moon) keeps the board's place, its half on top, in the own side's
// blue: its card's frame, its Flow and its socket block; side 1's half below is red.
TEST_F(PlayerPanelColumnTest, RendersAMoonPersonsOwnHalfOnTopInBlue) {
    ui().humanPlayer = Player::player2;
    TeamColors::assign(game(), Player::player2);
    game().player2.currentFlow = 4;
    game().player2.maxFlow = 6;
    PlayerPanelColumn& col = open(220, 660);
    const QImage image = onBackdrop(col);
    test::saveShot(image, "player_panel_column_moon_person");

    // A child's own position is relative to its direct parent, so it is mapped into the column,
    // whose coordinates the image shares.
    auto rectOf = [&](const QWidget* child) { return QRect(child->mapTo(&col, QPoint(0, 0)), child->size()); };
    // A pixel counts only when one channel leads the other by more than 40 and is itself above 60,
    // which leaves out greys and the dark ground: 0x1B against 0x22 differs by just 7.
    auto reddish = [](QColor c) { return c.red() > c.blue() + 40 && c.red() > 60; };
    auto bluish = [](QColor c) { return c.blue() > c.red() + 40 && c.blue() > 60; };
    const QRect ownSockets = rectOf(col.topSockets());
    const QRect otherSockets = rectOf(col.bottomSockets());
    // A ratio and not a bare count: the block may hold some pixels of the other colour, but its
    // own must outnumber them by more than four to one.
    EXPECT_GT(test::countPixels(image, ownSockets, bluish), 4 * test::countPixels(image, ownSockets, reddish));
    EXPECT_GT(test::countPixels(image, otherSockets, reddish), 4 * test::countPixels(image, otherSockets, bluish));
    // The top half's Flow is called foeFlow whoever is viewing; here it belongs to the viewer.
    const QRect ownFlow = rectOf(col.foeFlow());
    const QColor shade400 = QColor::fromRgba(MaterialColors::blue.shade(400));
    // Allows 12 per channel for blended edges; more than 100 such pixels are needed for the filled
    // chips to count as drawn.
    EXPECT_GT(test::countPixels(image, ownFlow,
                                [&](QColor c) {
                                    return std::abs(c.red() - shade400.red()) <= 12 &&
                                           std::abs(c.green() - shade400.green()) <= 12 &&
                                           std::abs(c.blue() - shade400.blue()) <= 12;
                                }),
              100);
}

TEST_F(PlayerPanelColumnTest, SocketTargetingRoutesBothBlocksToTheTarget) {
    auto card = test::namedCard("socket_breaker");
    ui().zerithSocketTargetingCard = card;
    // The two targets differ in both owner and slot. Slot 0 on top and slot 3 below must stay
    // untargetable, so a match on the slot number alone would fail.
    ui().validZerithSocketTargets = {{Player::player2, 3}, {Player::player1, 0}};
    PlayerPanelColumn& col = open(200, 660);
    EXPECT_TRUE(col.topSockets()->tiles()[3]->inputs().isTargetable);
    EXPECT_FALSE(col.topSockets()->tiles()[0]->inputs().isTargetable);
    EXPECT_TRUE(col.bottomSockets()->tiles()[0]->inputs().isTargetable);
    EXPECT_FALSE(col.bottomSockets()->tiles()[3]->inputs().isTargetable);
    // The read-only top block's target still answers.
    EXPECT_TRUE(col.topSockets()->tiles()[3]->inputs().onTap);
    EXPECT_TRUE(col.topSockets()->tiles()[3]->inputs().onCardTap);
}

TEST_F(PlayerPanelColumnTest, SwitcherCyclesTheFoes) {
    addFoe(Player::player3);
    PlayerPanelColumn& col = open(220, 660);
    ASSERT_TRUE(col.foeSwitcher()->isVisible());
    EXPECT_FALSE(col.allySwitcher()->isVisible());
    // The text counts from one: player 2 is at index 0 of two foes.
    EXPECT_EQ(col.foeSwitcher()->text(), "Foe 1/2");
    EXPECT_EQ(col.foeSwitcher()->rightArrow()->accessibleName(), "Next Foe");
    EXPECT_EQ(col.foeSwitcher()->leftArrow()->accessibleName(), "Previous Foe");
    EXPECT_LT(col.foeSwitcher()->y(), col.foeCard()->y());

    // The click changes the player viewed in the controller; the checks on the card and the Flow
    // follow after a refresh.
    QTest::mouseClick(col.foeSwitcher()->rightArrow(), Qt::LeftButton);
    column->refresh(false);
    EXPECT_EQ(controller->viewedEnemyPlayer.value(), Player::player3);
    EXPECT_EQ(col.foeSwitcher()->text(), "Foe 2/2");
    EXPECT_EQ(col.foeCard()->side().player, Player::player3);
    EXPECT_EQ(col.foeCard()->inputs().playerLabel, "P3");
    EXPECT_EQ(col.foeFlow()->player(), Player::player3);
    EXPECT_EQ(col.foeFlow()->maxFlow(), 6);
    // The top sockets stay side 2's.
    EXPECT_EQ(col.topSockets()->owner(), Player::player2);

    test::saveShot(onBackdrop(col), "player_panel_column_three_players");

    // player 3 leaves: the first remaining foe shows, and with one foe the switcher goes.
    game().removePlayer(Player::player3);
    column->refresh(false);
    EXPECT_EQ(col.foeCard()->side().player, Player::player2);
    EXPECT_FALSE(col.foeSwitcher()->isVisible());
}

// Side 2 leaves before the column is opened, so the first layout already has no foe. The blank
// should then be near 660 / 2 = 330 high, give or take 12.
TEST_F(PlayerPanelColumnTest, NoFoeLeavesABlankShare) {
    game().removePlayer(Player::player2);
    PlayerPanelColumn& col = open(200, 660);
    EXPECT_TRUE(col.blank()->isVisible());
    EXPECT_FALSE(col.foeCard()->isVisible());
    EXPECT_FALSE(col.topSockets()->isVisible());
    EXPECT_FALSE(col.foeFlow()->isVisible());
    EXPECT_TRUE(col.allyCard()->isVisible());
    // The blank takes what the foe half would: about half the column.
    EXPECT_NEAR(col.blank()->height(), 330, 12);
}

TEST_F(PlayerPanelColumnTest, ScrapTapOpensThatSidesPile) {
    game().player2.discardPile = {test::plainCard("fallen")};
    Navigator navigator;
    navigator.resize(900, 700);
    auto* page = new QWidget;
    navigator.push(page, "page");
    navigator.show();
    column = std::make_unique<PlayerPanelColumn>(*controller);
    // The page must be the parent for the tap to find the navigator above it. Setting a parent
    // hides a widget, so show comes after this, which is why the test does not use open.
    column->setParent(page);
    column->resize(200, 660);
    column->show();
    column->refresh(false);
    // The callback is checked first because the next line calls it.
    ASSERT_TRUE(column->foeCard()->inputs().onScrapTap);
    column->foeCard()->inputs().onScrapTap();
    QApplication::processEvents();
    ASSERT_EQ(navigator.dialogCount(), 1);
    auto* dialog = navigator.findChild<ScrapPileDialog*>();
    ASSERT_NE(dialog, nullptr);
    // One card, the one put in side 2's pile above: the foe card must open its own side's pile.
    EXPECT_EQ(dialog->cards().size(), 1u);
    navigator.closeDialog();
    QApplication::processEvents();
    column.release(); // the page owns it now
}

// Two players at 220 x 660: the top card in the opponent's red, the bottom in blue, the ally's
// filled chips in its 400 shade and the spent ones grey 800.
TEST_F(PlayerPanelColumnTest, RendersBothHalves) {
    // Three of six chips are filled, so the ally's row holds both filled and spent ones and each
    // shade can be counted below.
    game().player1.currentFlow = 3;
    game().player1.maxFlow = 6;
    game().player1.gold = 5;
    game().player2.currentFlow = 4;
    game().player2.maxFlow = 6;
    PlayerPanelColumn& col = open(220, 660);
    const QImage image = onBackdrop(col);
    test::saveShot(image, "player_panel_column");

    auto near = [](QColor a, QColor b, int tolerance = 12) {
        return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
               std::abs(a.blue() - b.blue()) <= tolerance;
    };
    auto rectOf = [&](const QWidget* child) { return QRect(child->mapTo(&col, QPoint(0, 0)), child->size()); };
    // Red and blue, not the orange of the scrap badge nor the green of the turn mark.
    auto reddish = [](QColor c) { return c.red() > 150 && c.green() < 90 && c.blue() < 90; };
    // Asks for a stronger blue than red by more than 60, so that pale or grey pixels of the card
    // do not count.
    auto bluish = [](QColor c) { return c.blue() > 150 && c.blue() > c.red() + 60; };
    const QRect top = rectOf(col.foeCard());
    const QRect bottom = rectOf(col.allyCard());
    EXPECT_GT(test::countPixels(image, top, reddish), 50);
    // The computer's painted portrait inside the card has colours of its own: the side's colour
    // is told by the card's frame, its outer ring.
    const auto ring = [&](const QRect& card, const std::function<bool(QColor)>& test) {
        return test::countPixels(image, QRect(card.left(), card.top(), card.width(), 4), test) +
               test::countPixels(image, QRect(card.left(), card.bottom() - 3, card.width(), 4), test) +
               test::countPixels(image, QRect(card.left(), card.top() + 4, 4, card.height() - 8), test) +
               test::countPixels(image, QRect(card.right() - 3, card.top() + 4, 4, card.height() - 8), test);
    };
    // A few stray pixels are allowed, but a blue frame would pass 20 at once. The bottom card is
    // counted whole.
    EXPECT_LT(ring(top, bluish), 20);
    EXPECT_GT(test::countPixels(image, bottom, bluish), 50);
    EXPECT_LT(test::countPixels(image, bottom, reddish), 20);

    const QRect flow = rectOf(col.allyFlow());
    const QColor shade400 = QColor::fromRgba(MaterialColors::blue.shade(400));
    const QColor grey800 = QColor::fromRgba(MaterialColors::grey.shade(800));
    EXPECT_GT(test::countPixels(image, flow, [&](QColor c) { return near(c, shade400); }), 100);
    // The grey is matched within 6 per channel, closer than the blue.
    EXPECT_GT(test::countPixels(image, flow, [&](QColor c) { return near(c, grey800, 6); }), 60);
}

} // namespace
} // namespace zd
