/*
 * Builds a match page through buildMatchPage, once without and once with a peer avatar, and checks
 * which panels and callbacks the resulting body carries. The fixture holds the controller and the
 * parent widget; the test then emits the controller's change signal and watches a counter to see
 * that the action panel's refresh callback runs.
 */
#include "screens/debug/widgets/match_host.h"

#include "config/app_mode_config.h"
#include "config/ui_settings.h"
#include "game/unified/controller_test_support.h"
#include "platform/log.h"
#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/widgets/info_panel/info_panel_widget.h"
#include "screens/debug/widgets/player_panel_column.h"
#include "screens/debug/widgets/unified_game_screen_body.h"
#include "support/test_support.h"
#include "widgets/widget_test_support.h"

#include <nlohmann/json.hpp>

#include <QApplication>

#include <gtest/gtest.h>

namespace zd {
namespace {

class MatchHostTest : public test::ManualFrames {
public:
    void SetUp() override {
        AppModeConfig::initialize("debug");
        UISettings::resetInstance();
    }
    // The host goes first because a page still parented to it was built on the controller, for
    // instance after an assertion ended the test early. Deferred deletions are flushed before the
    // settings are reset.
    void TearDown() override {
        delete host;
        controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        UISettings::resetInstance();
    }

    test::TempDataFolder data;
    LogSilence quiet;
    std::unique_ptr<test::HeldTimeController> controller;
    QWidget* host = new QWidget;
};

// The page a host gets from its choices: the named body with both side panels, the host's action
// panel in its frame brought up to the match on every notification, the result banner's callbacks
// and the peer's avatar when one is given.
TEST_F(MatchHostTest, ThePageHoldsTheHostsPanelAndBothSidePanels) {
    controller = test::builtMatch(test::personAgainstComputer());
    for (const bool withPeer : {false, true}) {
        SCOPED_TRACE(withPeer ? "with a peer avatar" : "without a peer avatar");
        int refreshes = 0;
        QWidget* panel = nullptr;
        MatchPageChoices choices;
        // The callback keeps a reference to this pass's counter, so the body must not outlive the
        // pass.
        choices.actionPanel = [&](UnifiedGameScreenBody&) -> MatchActionPanel {
            panel = new QWidget;
            return {panel, [&refreshes] { ++refreshes; }};
        };
        choices.onBack = [] {};
        if (withPeer) {
            choices.peerAvatar = OptionalJson(Json::object());
        }
        UnifiedGameScreenBody* body = buildMatchPage(*controller, std::move(choices), host);
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->parentWidget(), host);
        EXPECT_EQ(body->objectName(), "UnifiedGameScreenBody");
        EXPECT_EQ(body->panel(BodyPanel::actionPanel), panel);
        EXPECT_NE(qobject_cast<InfoPanelWidget*>(body->panel(BodyPanel::infoPanel)), nullptr);
        auto* column = qobject_cast<PlayerPanelColumn*>(body->panel(BodyPanel::playerPanel));
        ASSERT_NE(column, nullptr);
        EXPECT_TRUE(static_cast<bool>(column->buildLocalAvatar));
        EXPECT_EQ(static_cast<bool>(column->buildPeerAvatar), withPeer);
        EXPECT_TRUE(static_cast<bool>(body->options().onBack));
        EXPECT_FALSE(static_cast<bool>(body->options().onRestart));
        EXPECT_FALSE(body->options().hideResultBanner);

        // Building the page may already have refreshed the panel, so the check is for growth over
        // this count, not for an exact number.
        const int before = refreshes;
        emit controller->changed();
        QApplication::processEvents();
        EXPECT_GT(refreshes, before);
        // Deleting the body here drops the callback before its counter goes out of scope and
        // leaves the host empty for the next pass.
        delete body;
    }
}

} // namespace
} // namespace zd
