/*
 * Clicks a vision toggle tied to a test match and checks both directions of the link: a click has
 * to reach the match's vision mode, its action log and its listeners, and the next setInputs has
 * to bring the buttons in line with the match. The toggle stays hidden until the match is in
 * spectator mode, so the steps after the first need enableSpectatorMode and then a fresh
 * setInputs.
 */
#include "screens/debug/widgets/spectator_vision_toggle.h"

#include "screens/debug/widgets/board_test_match.h"
#include "widgets/material_colors.h"
#include "widgets/widget_test_support.h"

#include <QTest>

#include <gtest/gtest.h>

namespace zd {
namespace {

// The dark ground the match screen puts its panels on.
void onDarkToggleGround(QWidget& widget) {
    QPalette dark = widget.palette();
    dark.setColor(QPalette::Window, QColor(0xFF16161D));
    widget.setPalette(dark);
    widget.setAutoFillBackground(true);
}

TEST(SpectatorVisionToggle, ChoosesWhoseSightTheBoardShows) {
    test::GridMatch match;
    SpectatorVisionToggle toggle;
    onDarkToggleGround(toggle);
    toggle.setInputs(match.ui.get());
    EXPECT_TRUE(toggle.isHidden()) << "nothing outside spectator mode";
    EXPECT_EQ(toggle.sizeHint(), QSize(0, 0));

    match.ui->enableSpectatorMode();
    toggle.setInputs(match.ui.get());
    toggle.resize(toggle.sizeHint());
    toggle.show();
    EXPECT_FALSE(toggle.isHidden());
    EXPECT_TRUE(toggle.button(SpectatorVisionMode::showAll)->isSelected());
    EXPECT_FALSE(toggle.button(SpectatorVisionMode::player2Vision)->isSelected());
    EXPECT_EQ(toggle.button(SpectatorVisionMode::showAll)->background().rgba(), MaterialColors::green.shade(700));

    // Taken after the setup, so notifications from entering spectator mode do not count; each
    // click below has to add exactly one.
    const int before = match.notifications;
    QTest::mouseClick(toggle.button(SpectatorVisionMode::player2Vision), Qt::LeftButton);
    EXPECT_EQ(match.ui->visionMode, SpectatorVisionMode::player2Vision);
    EXPECT_EQ(match.ui->actionLog().viewingPlayer(), std::optional<Player>(Player::player2));
    EXPECT_EQ(match.notifications, before + 1);
    // The buttons are read after the match is handed over again, as their selection and colour
    // follow the match's mode.
    toggle.setInputs(match.ui.get());
    EXPECT_TRUE(toggle.button(SpectatorVisionMode::player2Vision)->isSelected());
    EXPECT_FALSE(toggle.button(SpectatorVisionMode::showAll)->isSelected());
    EXPECT_EQ(toggle.button(SpectatorVisionMode::player2Vision)->background().rgba(), MaterialColors::red.shade(700));

    QTest::mouseClick(toggle.button(SpectatorVisionMode::player2Vision), Qt::LeftButton);
    EXPECT_EQ(match.notifications, before + 2) << "the choice already made notifies again";
    EXPECT_EQ(match.ui->visionMode, SpectatorVisionMode::player2Vision);
    test::saveShot(test::renderWidget(toggle), "spectator_vision_toggle");
}

} // namespace
} // namespace zd
