/*
 * Drives the speed slider, the command buttons and the hover texts of the debug block with real
 * mouse and key events and reads back what they show. The speed lives in the shared
 * AnimationConfig: a drag or key writes it, and a change made there moves the thumb. The match and
 * the two commands enter through setInputs, which the tests call again after changing them. The
 * last test compares images of widgets that went through several states with images of new ones.
 */
#include "screens/debug/widgets/debug_section_widget.h"

#include "animation/animation_config.h"
#include "screens/debug/widgets/board_test_match.h"
#include "screens/debug/widgets/panel_button.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/widget_test_support.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace zd {
namespace {

// The dark ground the match screen puts its panels on.
void onDarkGround(QWidget& widget) {
    // Starts from the widget's own palette so that the other colour roles stay as they were;
    // autoFillBackground then makes Qt paint the Window colour before the widget paints itself.
    QPalette dark = widget.palette();
    dark.setColor(QPalette::Window, QColor(0xFF16161D));
    widget.setPalette(dark);
    widget.setAutoFillBackground(true);
}

// Resets the shared AnimationConfig both before and after the test body, so that neither a speed
// left by an earlier test nor one set here can shift an expected thumb position.
class DebugSectionTest : public ::testing::Test {
protected:
    DebugSectionTest() { AnimationConfig::resetForTests(); }
    ~DebugSectionTest() override { AnimationConfig::resetForTests(); }
};

TEST_F(DebugSectionTest, TheThirteenStopsTheirInverseAndTheirBands) {
    using namespace MaterialColors;
    // Multipliers grow geometrically, as 0.0625 × 2^(5 × position): stop 0 gives 0.0625, stop 9 at
    // position 0.75 gives 2^-0.25 = 0.8409, and stop 12 gives 2.0. The band is the colour expected
    // at that stop.
    struct Case {
        int stop;
        double multiplier;
        QRgb band;
    };
    const Case cases[] = {
        {0, 0.0625, green.shade(800)},     {1, 0.0834, green.shade(800)},     {2, 0.1114, green.shade(800)},
        {3, 0.1487, green.primary()},      {4, 0.1984, green.primary()},      {5, 0.2649, lightGreen.primary()},
        {6, 0.3536, lightGreen.primary()}, {7, 0.4719, lightGreen.primary()}, {8, 0.6300, lime.primary()},
        {9, 0.8409, orange.primary()},     {10, 1.1225, orange.primary()},    {11, 1.4983, deepOrange.primary()},
        {12, 2.0, red.primary()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stop);
        const double position = c.stop / 12.0;
        const double m = DebugSectionWidget::sliderToMultiplier(position);
        // The table is rounded to four decimals, hence 5e-5 here; the way back starts from the
        // unrounded m and can be held to 1e-9.
        EXPECT_NEAR(m, c.multiplier, 5e-5);
        EXPECT_NEAR(DebugSectionWidget::multiplierToSlider(m), position, 1e-9);
        EXPECT_EQ(DebugSectionWidget::getSpeedColor(m).rgba(), c.band);
    }
    // Normal speed is not a stop: 0.8 × 12 = 9.6. Multipliers outside 0.0625 to 2.0 are clamped to
    // the ends of the slider, so 0.01 gives 0 and 5.0 gives 1.
    EXPECT_DOUBLE_EQ(DebugSectionWidget::sliderToMultiplier(0.8), 1.0);
    EXPECT_DOUBLE_EQ(DebugSectionWidget::multiplierToSlider(1.0), 0.8);
    EXPECT_EQ(DebugSectionWidget::multiplierToSlider(0.01), 0.0);
    EXPECT_EQ(DebugSectionWidget::multiplierToSlider(5.0), 1.0);
}

TEST_F(DebugSectionTest, ADragLandsOnAStopAndSetsTheSpeed) {
    test::GridMatch match;
    DebugSectionWidget block;
    block.resize(200, 160);
    block.setInputs(match.ui.get(), nullptr, nullptr);
    block.show();
    AnimationSpeedSlider& slider = *block.speedSlider();
    EXPECT_DOUBLE_EQ(slider.position(), 0.8) << "the default sits between stops 9 and 10";

    // Just right of stop 9's place: the thumb snaps to it.
    const QPointF stop9 = slider.thumbCentre(9 / 12.0);
    QTest::mousePress(&slider, Qt::LeftButton, {}, (stop9 + QPointF(2, 0)).toPoint());
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, (stop9 + QPointF(2, 0)).toPoint());
    EXPECT_NEAR(AnimationConfig::instance().speedMultiplier(), 0.8409, 5e-5);
    EXPECT_DOUBLE_EQ(slider.position(), 9 / 12.0);

    // A click 30 pixels past either end still counts as the end: the position is clamped to 1.0 or
    // 0.0, giving 2.0 here and 0.0625 below.
    QTest::mouseClick(&slider, Qt::LeftButton, {}, slider.thumbCentre(1.0).toPoint() + QPoint(30, 0));
    EXPECT_DOUBLE_EQ(AnimationConfig::instance().speedMultiplier(), 2.0);
    EXPECT_EQ(DebugSectionWidget::getSpeedColor(2.0).rgba(), MaterialColors::red.primary());
    QTest::mouseClick(&slider, Qt::LeftButton, {}, slider.thumbCentre(0.0).toPoint() - QPoint(30, 0));
    EXPECT_DOUBLE_EQ(AnimationConfig::instance().speedMultiplier(), 0.0625);

    // A change made elsewhere moves the thumb.
    AnimationConfig::instance().setSpeedMultiplier(1.0);
    EXPECT_DOUBLE_EQ(slider.position(), 0.8);
    // From between two stops an arrow key goes to the next stop that way.
    slider.setFocus();
    QTest::keyClick(&slider, Qt::Key_Right);
    EXPECT_NEAR(AnimationConfig::instance().speedMultiplier(), 1.1225, 5e-5);
}

TEST_F(DebugSectionTest, AbsentCommandsGreyTheirButtonsOut) {
    test::GridMatch match;
    DebugSectionWidget block;
    onDarkGround(block);
    block.resize(200, 160);
    int draws = 0;
    int flows = 0;
    block.setInputs(
        match.ui.get(), [&] { ++draws; }, [&] { ++flows; });
    block.show();
    EXPECT_TRUE(block.drawButton()->isEnabled());
    QTest::mouseClick(block.drawButton(), Qt::LeftButton);
    QTest::mouseClick(block.addFlowButton(), Qt::LeftButton);
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(flows, 1);

    // An empty function marks a command that is not on offer: its button is disabled, and the
    // click below leaves the count at 1.
    block.setInputs(match.ui.get(), nullptr, nullptr);
    EXPECT_FALSE(block.drawButton()->isEnabled());
    EXPECT_FALSE(block.addFlowButton()->isEnabled());
    QTest::mouseClick(block.drawButton(), Qt::LeftButton);
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(block.descriptionText(), "Hover over a tile or card") << "the rest of the block works";
    match.ui->hoveredPosition = Position(0, 0);
    block.setInputs(match.ui.get(), nullptr, nullptr);
    EXPECT_TRUE(block.descriptionText().startsWith("=== TILE ==="));
    EXPECT_TRUE(block.statsText().startsWith("You: "));
    test::saveShot(test::renderWidget(block), "debug_section");
}

} // namespace
} // namespace zd

namespace zd {
namespace {

// A button or slider drawn again after a change of state shows what one made in that state
// shows: the frame each keeps is never shown for another state.
TEST_F(DebugSectionTest, AKeptFrameIsNeverShownForAnotherState) {
    PanelButton::Look look;
    look.fill = QColor(0xFF2E7D32);
    look.disabledFill = QColor(0xFF424242);
    look.border = QColor(0xFFA5D6A7);
    look.icon = MaterialIcons::playArrow;
    const auto freshButton = [&](const std::function<void(PanelButton&)>& state) {
        PanelButton button;
        button.setLook(look);
        button.setText(QStringLiteral("END TURN"));
        button.resize(160, 40);
        state(button);
        return test::renderWidget(button);
    };
    PanelButton kept;
    kept.setLook(look);
    kept.setText(QStringLiteral("END TURN"));
    kept.resize(160, 40);
    const QImage resting = test::renderWidget(kept);
    EXPECT_EQ(test::renderWidget(kept), resting);
    // The states are applied to kept one after another and add up: by the third it is down,
    // disabled and labelled WAIT.
    const std::vector<std::pair<const char*, std::function<void(PanelButton&)>>> states = {
        {"down", [](PanelButton& b) { b.setDown(true); }},
        {"disabled", [](PanelButton& b) { b.setEnabled(false); }},
        {"another label", [](PanelButton& b) { b.setText(QStringLiteral("WAIT")); }},
        {"bolder",
         [&](PanelButton& b) {
             PanelButton::Look thin = look;
             thin.bold = false;
             b.setLook(thin);
         }},
    };
    for (const auto& [name, state] : states) {
        SCOPED_TRACE(name);
        state(kept);
        const QImage shown = test::renderWidget(kept);
        EXPECT_NE(shown, resting);
        // The new button gets the same changes up to and including the current one, since the loop
        // applies a state before it compares names. string_view compares the characters; comparing
        // the two const char pointers would compare addresses.
        EXPECT_EQ(shown, freshButton([&](PanelButton& b) {
                      for (const auto& [earlier, apply] : states) {
                          apply(b);
                          if (std::string_view(earlier) == name) {
                              break;
                          }
                      }
                  }));
    }

    AnimationSpeedSlider slider;
    slider.resize(200, 60);
    const QImage normal = test::renderWidget(slider);
    // 4.0 lies above the slider's top of 2.0, where multiplierToSlider gives 1.0. The slider has
    // already been drawn once, so an outdated kept frame would equal normal.
    AnimationConfig::instance().setSpeedMultiplier(4.0);
    const QImage faster = test::renderWidget(slider);
    EXPECT_NE(faster, normal);
    AnimationSpeedSlider freshSlider;
    freshSlider.resize(200, 60);
    EXPECT_EQ(test::renderWidget(freshSlider), faster);
}

} // namespace
} // namespace zd
