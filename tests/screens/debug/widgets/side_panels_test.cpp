/*
 * Test of the info panel and the player panel working inside the game screen body, with a real
 * controller and match. The panels are installed once and kept as pointers; the test then changes
 * the match, lets events run and checks that the same panel objects show the new selection and
 * hand size. At the end it switches the Flow highlight on through the body and saves an image.
 */
#include "screens/debug/widgets/side_panels.h"

#include "config/app_mode_config.h"
#include "config/ui_settings.h"
#include "game/game_state.h"
#include "game/unified/controller_test_support.h"
#include "platform/log.h"
#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/widgets/flow_display.h"
#include "screens/debug/widgets/info_panel/hand_card_panel.h"
#include "screens/debug/widgets/info_panel/info_panel_widget.h"
#include "screens/debug/widgets/player_info_card.h"
#include "screens/debug/widgets/unified_game_screen_body.h"
#include "support/test_support.h"
#include "widgets/widget_test_support.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace zd {
namespace {

class SidePanelsTest : public test::ManualFrames {
public:
    void SetUp() override {
        // The app mode and UI settings are shared by the whole process. The settings are reset
        // here and again in TearDown, so that neither earlier nor later tests affect each other
        // through them.
        AppModeConfig::initialize("debug");
        UISettings::resetInstance();
    }
    void TearDown() override {
        // The body was built on a reference to the controller, so it must go first. Deletions
        // still queued are carried out before the settings are reset.
        body.reset();
        controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        UISettings::resetInstance();
    }

    test::TempDataFolder data;
    LogSilence quiet;
    std::unique_ptr<test::HeldTimeController> controller;
    std::unique_ptr<UnifiedGameScreenBody> body;
};

// The host puts both panels in once; every notification hands them the match as it is now, and a
// new selection swaps the info panel's section while the panels themselves stay.
TEST_F(SidePanelsTest, BodyRefreshesBothPanelsOnEveryNotification) {
    controller = test::builtMatch(test::personAgainstComputer());
    body = std::make_unique<UnifiedGameScreenBody>(*controller, UnifiedGameScreenBody::Options{});
    const SidePanels panels = installSidePanels(*body);
    body->resize(1280, 800);
    body->show();
    QApplication::processEvents();

    ASSERT_EQ(body->panel(BodyPanel::infoPanel), panels.infoPanel);
    ASSERT_EQ(body->panel(BodyPanel::playerPanel), panels.playerPanel);
    // Nothing is selected yet, so the info panel starts on its placeholder, and the ally card
    // counts an empty hand.
    EXPECT_EQ(panels.infoPanel->content().kind, InfoPanelContent::Kind::placeholder);
    ASSERT_NE(panels.playerPanel->allyCard(), nullptr);
    EXPECT_EQ(panels.playerPanel->allyCard()->side().handSize, 0);

    GameState& game = *controller->gameManager->gameState;
    // The card goes straight into the model and the selection follows, so index 0 refers to a real
    // card and the refresh sees the hand with 1 card.
    game.player1.hand.push_back(test::namedCard("Ember Rain"));
    controller->state->selectCard(0);
    QApplication::processEvents();
    EXPECT_EQ(panels.infoPanel->content().kind, InfoPanelContent::Kind::handCard);
    // The section is checked by its type as well, so the content kind and the widget on show
    // cannot drift apart unnoticed.
    EXPECT_NE(qobject_cast<HandCardPanel*>(panels.infoPanel->section()), nullptr);
    EXPECT_EQ(panels.playerPanel->allyCard()->side().handSize, 1);
    EXPECT_EQ(body->panel(BodyPanel::infoPanel), panels.infoPanel);

    // The Flow glow follows the body's flag, and only on the viewer's own half.
    body->setHighlightFlow(true);
    // No events are processed in between: the glow must follow the flag at once.
    EXPECT_TRUE(panels.playerPanel->allyFlow()->isGlowing());
    EXPECT_FALSE(panels.playerPanel->foeFlow()->isGlowing());

    const QImage image = body->grab().toImage();
    test::saveShot(image, "side_panels_in_body");
}

} // namespace
} // namespace zd
