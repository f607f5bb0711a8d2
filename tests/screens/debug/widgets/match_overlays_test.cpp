/*
 * Checks how a finished match is classed for its viewer, and how the overlays over a match body
 * follow the controller. The fixture builds a controller and a body on a manual clock. Most tests
 * then change controller or game state, call notify() so that the body catches up, and read the
 * widget found in the layer concerned. Some also call the widget's own callbacks and check that
 * the change arrives back in the controller.
 */
#include "screens/debug/widgets/match_overlays.h"

#include "animation/animation_config.h"
#include "config/app_mode_config.h"
#include "config/ui_settings.h"
#include "game/card_activation_manager.h"
#include "game/engine/game_manager.h"
#include "game/engine/turn_manager.h"
#include "game/test_board.h"
#include "game/unified/controller_test_support.h"
#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/widgets/card_activation_announcement.h"
#include "screens/debug/widgets/popup_placement.h"
#include "screens/debug/widgets/pre_battle_overlay.h"
#include "screens/debug/widgets/selection_action_popup.h"
#include "screens/debug/widgets/unified_game_screen_body.h"
#include "support/manual_clock.h"
#include "support/test_cards.h"
#include "widgets/ticker.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

// Kael is the name of player 1 and Vela that of player 2 in every row. The winner arrives as text,
// so the result comes from comparing names, with "Draw" and "You" as special texts. With one
// person playing, that person's side decides: player 2's person sees victory for "Vela" and defeat
// for "Kael". With two computers there is no side to take, so a named winner gives victory and a
// draw stays a draw.
TEST(MatchResultType, AsTheViewerSeesIt) {
    struct Row {
        std::string name;
        bool human1;
        bool human2;
        Player human;
        std::optional<std::string> winner;
        GameResultType expected;
    };
    const std::vector<Row> rows{
        {"own side wins", true, false, Player::player1, "Kael", GameResultType::victory},
        {"the other side wins", true, false, Player::player1, "Vela", GameResultType::defeat},
        {"a draw is a defeat for a person", true, false, Player::player1, "Draw", GameResultType::defeat},
        {"a peer that left", true, true, Player::player2, "You", GameResultType::victory},
        {"player 2's person wins", false, true, Player::player2, "Vela", GameResultType::victory},
        {"player 2's person loses", false, true, Player::player2, "Kael", GameResultType::defeat},
        {"two computers, a winner", false, false, Player::player1, "Vela", GameResultType::victory},
        {"two computers, a draw", false, false, Player::player1, "Draw", GameResultType::draw},
        {"no winner text yet", true, false, Player::player1, std::nullopt, GameResultType::defeat},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(resultTypeFor(row.human1, row.human2, row.human, "Kael", "Vela", row.winner), row.expected)
            << row.name;
    }
}

// A networked match reads the side, so two players of one name never both win.
TEST(MatchResultType, ANetworkedMatchReadsTheWinningSide) {
    // A missing winning side means a draw only while the flag is true; with the flag false the
    // same missing side gives a defeat.
    EXPECT_EQ(networkedResultType(Player::player1, true, Player::player1), GameResultType::victory);
    EXPECT_EQ(networkedResultType(Player::player2, true, Player::player1), GameResultType::defeat);
    EXPECT_EQ(networkedResultType(Player::player2, true, std::nullopt), GameResultType::draw);
    EXPECT_EQ(networkedResultType(Player::player1, false, std::nullopt), GameResultType::defeat);
}

// A match against the computer on a manual clock, its body at 1280 x 800 with the overlays in.
class MatchOverlaysTest : public ::testing::Test {
public:
    // The ticker gets the manual clock before the controller and body are built, so animation time
    // moves only when a test advances it. Overlays are installed before the body is sized and
    // shown, and the final event pass lets the first layout settle.
    void SetUp() override {
        AppModeConfig::initialize("debug");
        UISettings::resetInstance();
        AnimationConfig::resetForTests();
        Ticker::instance().useTimeSource(clock, [this] { return clock.now(); });
        Ticker::instance().setFrameIntervalMs(10);
        controller = test::builtMatch(test::personAgainstComputer());
        UnifiedGameScreenBody::Options options;
        options.onBack = [this] { ++backs; };
        body = std::make_unique<UnifiedGameScreenBody>(*controller, std::move(options));
        installMatchOverlays(*body);
        body->resize(1280, 800);
        body->show();
        QCoreApplication::processEvents();
    }
    // The body holds a reference to the controller and so goes first. The ticker is shared by the
    // whole process and its time source reads this fixture's clock, so real time must be restored
    // before the fixture is gone.
    void TearDown() override {
        body.reset();
        controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Ticker::instance().useRealTime();
        AnimationConfig::resetForTests();
        UISettings::resetInstance();
    }
    // Tests write controller and game fields directly, which tells nobody. This announces the
    // change and then runs the event loop, so that the layers are up to date when the next check
    // reads them.
    void notify() {
        controller->notifyListeners();
        QCoreApplication::processEvents();
    }
    // Gives null both when the layer is empty and when it holds a widget of another type.
    template <typename T> T* layer(BodyLayer which) { return qobject_cast<T*>(body->layerWidget(which)); }

    test::ManualClock clock;
    std::unique_ptr<test::HeldTimeController> controller;
    std::unique_ptr<UnifiedGameScreenBody> body;
    int backs = 0;
};

TEST_F(MatchOverlaysTest, TheResultBannerFollowsTheController) {
    GameState& game = *controller->gameManager->gameState;
    // A draw counts as a defeat here because a person is playing against the computer, the same
    // rule as in the table above.
    controller->winnerText = "Draw";
    controller->gameOverReason = "Both champions fell";
    game.turnNumber = 9;
    notify();
    auto* banner = layer<GameResultBanner>(BodyLayer::resultBanner);
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->inputs().resultType, GameResultType::defeat);
    EXPECT_EQ(banner->inputs().turnCount, 9);
    EXPECT_FALSE(banner->inputs().battleLogs.has_value());
    EXPECT_FALSE(banner->inputs().eloInfo.has_value());

    // The rating shows only when both values are known.
    controller->newElo = 1480;
    notify();
    EXPECT_FALSE(banner->inputs().eloInfo.has_value());
    controller->eloChange = -20;
    notify();
    ASSERT_TRUE(banner->inputs().eloInfo.has_value());
    EXPECT_EQ(banner->inputs().eloInfo->eloChange, -20);

    // The winner is matched by player 1's name, which turns the result into a victory. The banner
    // pointer from the start is still used, so these updates must change the widget in place.
    controller->winnerText = game.player1.name;
    notify();
    EXPECT_EQ(banner->inputs().resultType, GameResultType::victory);

    QPushButton* back = banner->button("BACK");
    ASSERT_NE(back, nullptr);
    // The click travels to the onBack option given in SetUp, which raises the counter from 0 to 1.
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(backs, 1);

    // No notify() follows: the callback itself has to change the controller and make the body
    // refresh. The layer is then looked up again instead of relying on the earlier pointer.
    banner->inputs().onToggleMinimize();
    QCoreApplication::processEvents();
    EXPECT_TRUE(controller->resultBannerMinimized);
    EXPECT_TRUE(layer<GameResultBanner>(BodyLayer::resultBanner)->inputs().isMinimized);

    controller->autoRestartCountdown = 5;
    notify();
    layer<GameResultBanner>(BodyLayer::resultBanner)->inputs().onCancelCountdown();
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->autoRestartCountdown, std::nullopt);
}

// Only the opponent's trap is hidden; the opponent's spell and the viewer's own trap are shown
// openly. The expected duration is 3000 ms times the speed multiplier, so 0.5 gives 1500 ms.
TEST_F(MatchOverlaysTest, TheActivationShowsWhatTheViewerMaySee) {
    struct Case {
        std::string name;
        Player player;
        CardActivationType type;
        double speed;
        bool faceDown;
        int64_t durationMs;
    };
    const std::vector<Case> cases{
        {"own spell at normal speed", Player::player1, CardActivationType::spell, 1.0, false, 3000},
        {"the computer's spell, faster", Player::player2, CardActivationType::spell, 0.5, false, 1500},
        {"the computer's trap stays face down", Player::player2, CardActivationType::trap, 1.0, true, 3000},
        {"own trap shows its card", Player::player1, CardActivationType::trap, 1.0, false, 3000},
    };
    GameManager& manager = *controller->gameManager;
    for (const Case& c : cases) {
        // The multiplier has to be in place before the play starts, since the overlay is created
        // with its duration at that point.
        AnimationConfig::instance().setSpeedMultiplier(c.speed);
        // The controller shows the play as it starts, synchronously.
        manager.activationManager->startActivation(c.player, test::namedCard("Hidden Snare", "trap"), c.type);
        ASSERT_TRUE(controller->showActivationOverlay) << c.name;
        auto* overlay = layer<CardActivationAnnouncement>(BodyLayer::activationOverlay);
        ASSERT_NE(overlay, nullptr) << c.name;
        EXPECT_EQ(overlay->playerName().toStdString(), manager.getPlayerName(c.player)) << c.name;
        EXPECT_EQ(overlay->duration().count(), c.durationMs) << c.name;
        EXPECT_EQ(overlay->isFaceDown(), c.faceDown) << c.name;
        // A face-down overlay must carry no card at all, so the hidden card cannot be read from
        // its display data.
        EXPECT_EQ(overlay->displayInfo().card == nullptr, c.faceDown) << c.name;
        // The controller ends the display when the play resolves (another side's play is
        // resolved by whoever drives that side); the overlay goes with it.
        for (int step = 0; step < 10 && controller->showActivationOverlay; ++step) {
            // Each step is one 10 ms frame, and the loop stops after ten, so a play that waits for
            // its driver cannot hang the test.
            clock.advance(10);
            QCoreApplication::processEvents();
        }
        // A play may already have resolved during the loop, hence the check. The next case starts
        // on the same manager, so nothing may be left pending.
        if (manager.activationManager->currentActivation()) {
            manager.activationManager->resolveCurrentActivation();
        }
        QCoreApplication::processEvents();
        EXPECT_FALSE(controller->showActivationOverlay) << c.name;
        EXPECT_EQ(body->layerWidget(BodyLayer::activationOverlay), nullptr) << c.name;
    }
}

TEST_F(MatchOverlaysTest, ThePopupOpensAboveTheHandAndDismissKeepsTheSelection) {
    GameState& game = *controller->gameManager->gameState;
    game.player1.hand = {test::namedCard("Ember Bolt", "spell")};
    controller->state->selectCard(0);
    // A hand card near the left edge, reported in screen coordinates.
    const QPoint origin = body->mapToGlobal(QPoint(0, 0));
    // The card covers x 240 to 300 and y 690 to 790 inside the body; adding the origin turns that
    // into screen coordinates.
    controller->selectionPopupRect = QRectF(QPointF(origin) + QPointF(240, 690), QSizeF(60, 100));
    notify();
    QWidget* layer = body->layerWidget(BodyLayer::selectionPopup);
    ASSERT_NE(layer, nullptr);
    auto* popup = layer->findChild<SelectionActionPopup*>();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->hasMenu());
    // The widget is larger than the visible menu by this margin on every side, so positions add it
    // once and the height loses it twice.
    const int margin = popup->shadowMargin();
    const PopupLayout layout{QSizeF(1280, 800), 175, 500, 175, 840, 160, 200};
    EXPECT_NEAR(popup->x() + margin, layout.boardLeft(), 1.0);
    const int height = popup->height() - 2 * margin;
    // The menu's top is 536 unless that would bring its bottom closer than 8 pixels to the body's
    // lower edge. A menu 200 high stays at 536, while one 300 high moves up to 492.
    EXPECT_NEAR(popup->y() + margin, std::min(536, 800 - height - 8), 1.0);
    // Only the popup takes the pointer.
    EXPECT_EQ(layer->mask().boundingRect(), popup->geometry());

    // Dismissing clears the anchor rectangle, and without it the layer is empty; the selected card
    // is separate state and must survive.
    popup->inputs().onDismiss();
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->selectionPopupRect, std::nullopt);
    EXPECT_EQ(body->layerWidget(BodyLayer::selectionPopup), nullptr);
    EXPECT_NE(controller->state->selectedCard(), nullptr);
}

// A unit placed in the main phase stays selected; when its battle turn comes first, its menu
// must still open over it, although the selection itself does not change.
TEST_F(MatchOverlaysTest, TheActingUnitGetsItsMenuWhenItWasSelectedAlready) {
    GameState& game = *controller->gameManager->gameState;
    const UnitOnBoardPtr unit = test::place(game, {"placed", Player::player1, {12, 6}});
    game.currentPlayer = Player::player1;
    game.phase = GamePhase::mainPhase;
    controller->state->selectUnit(unit, false);
    // Unlike the hand card test, this one never writes the rectangle itself. It has to come from
    // the board while events run, which is why another event pass follows.
    notify();
    QCoreApplication::processEvents();
    ASSERT_TRUE(controller->selectionPopupRect) << "the board anchors the selection";

    // Phase and acting unit are set by hand before the controller is told of the turn, so that it
    // finds the game already in that unit's battle turn.
    game.phase = GamePhase::battlePhase;
    controller->gameManager->turnManager->currentBattleUnit = unit;
    controller->handleBattlePhaseUnitTurn(unit);
    // Events handled in one pass can post more, as the rectangle must be reported before a popup
    // can be built from it, so several passes are run.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(controller->selectionPopupRect) << "the board anchors the acting unit's menu afresh";
    QWidget* layer = body->layerWidget(BodyLayer::selectionPopup);
    ASSERT_NE(layer, nullptr);
    auto* popup = layer->findChild<SelectionActionPopup*>();
    ASSERT_NE(popup, nullptr);
    // Finding the popup is not enough, since it could exist hidden or without a menu.
    EXPECT_TRUE(popup->hasMenu() && popup->isVisible());
}

TEST_F(MatchOverlaysTest, TheIntroReportsItsEndToTheController) {
    controller->showingPreBattleIntro = true;
    notify();
    auto* intro = qobject_cast<PreBattleOverlay*>(body->introOverlay());
    ASSERT_NE(intro, nullptr);
    // The overlay's first side must show the same player 1 name that the body derives from the
    // controller.
    EXPECT_EQ(intro->side(0).name.toStdString(), UnifiedGameScreenBody::preBattleIntroInputs(*controller).player1Name);
    // The clock moves 20 ms, or two frames, past the intro's full length. No event pass follows,
    // so advancing the clock must itself bring the intro to its end.
    clock.advance(PreBattleOverlay::kDurationMs + 20);
    EXPECT_TRUE(intro->isCompleted());
}

} // namespace
} // namespace zd
