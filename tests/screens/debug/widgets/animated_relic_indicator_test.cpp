/*
 * Checks how the relic badge looks while idle, while flashing and while pulsing, and when it moves
 * between these states. Most checks read the computed look() at chosen clock times, so timing and
 * colours are tested without painting; the last test paints and probes one pixel. Turning the
 * activation flag on starts a flash controller and a pulse controller together. The flash decides
 * the look for its first 400 ms, after which the pulse shows until the flag is cleared.
 */
#include "screens/debug/widgets/animated_relic_indicator.h"

#include "support/test_cards.h"
#include "widgets/material_colors.h"
#include "widgets/widget_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace zd {
namespace {

using Kind = AnimatedRelicIndicator::LookKind;

CardModelPtr relic(const std::string& name, const std::string& description) {
    auto card = test::namedCard(name, "relic");
    card->description = description;
    return card;
}

class AnimatedRelicIndicatorTest : public test::ManualFrames {
protected:
    // The height comes from the size hint and the width is fixed, so two badges for the same relic
    // have equal sizes and can be probed at the same point.
    std::unique_ptr<AnimatedRelicIndicator> badge(bool activating) {
        auto made = std::make_unique<AnimatedRelicIndicator>(relic("Moonstone", "Heals 1 each turn"), activating);
        made->resize(160, made->sizeHint().height());
        made->show();
        return made;
    }
    // Each frame's look over the next ms milliseconds.
    std::vector<AnimatedRelicIndicator::Look> frames(const AnimatedRelicIndicator& badge, int ms) {
        // The clock moves before each sample, so the first look is at 10 ms and the last at
        // exactly ms. frames(badge, 400) gives 40 looks, the last one at the moment the flash
        // ends.
        std::vector<AnimatedRelicIndicator::Look> looks;
        for (int t = 0; t < ms; t += 10) {
            clock.advance(10);
            looks.push_back(badge.look());
        }
        return looks;
    }
};

// An empty description leaves out the colon as well. New inputs must refresh the tooltip of an
// existing badge too.
TEST(AnimatedRelicIndicatorTooltip, NamesTheRelicAndItsDescriptionWhenItHasOne) {
    EXPECT_EQ(AnimatedRelicIndicator::tooltipFor(*relic("Moonstone", "")), "Moonstone");
    EXPECT_EQ(AnimatedRelicIndicator::tooltipFor(*relic("Moonstone", "Heals 1 each turn")),
              "Moonstone: Heals 1 each turn");
    AnimatedRelicIndicator shown(relic("Moonstone", ""), false);
    EXPECT_EQ(shown.toolTip(), "Moonstone");
    shown.setInputs(relic("Sunstone", "Burns"), false);
    EXPECT_EQ(shown.toolTip(), "Sunstone: Burns");
}

TEST_F(AnimatedRelicIndicatorTest, IdleWithoutTheActivation) {
    auto idle = badge(false);
    const auto look = idle->look();
    EXPECT_EQ(look.kind, Kind::idle);
    EXPECT_EQ(look.scale, 1.0);
    EXPECT_EQ(look.borderWidth, 0.5);
    EXPECT_FALSE(look.glow.has_value());
    // rgb() leaves out the alpha, so the tint is compared exactly and the opacity separately, with
    // room for rounding.
    EXPECT_EQ(look.fill.rgb(), MaterialColors::amber.shade(900));
    EXPECT_NEAR(look.fill.alphaF(), 0.3, 0.01);
    EXPECT_NEAR(look.border.alphaF(), 0.5, 0.01);
    EXPECT_EQ(look.text.rgba(), MaterialColors::amber.shade(300));
    EXPECT_EQ(look.icon.rgba(), MaterialColors::amber.shade(400));
    EXPECT_FALSE(idle->pulseController().isAnimating());
    EXPECT_FALSE(idle->flashController().isAnimating());
}

TEST_F(AnimatedRelicIndicatorTest, CreatedDuringTheActivationItFlashesOnceThenBreathes) {
    auto lit = badge(true);
    EXPECT_EQ(lit->look().kind, Kind::flashing);
    EXPECT_EQ(lit->look().borderWidth, 0.5);
    EXPECT_TRUE(lit->pulseController().isAnimating());
    EXPECT_TRUE(lit->flashController().isAnimating());

    // The flash: the border grows to 3 and settles at 1.5 within 400 ms.
    const auto flash = frames(*lit, 400);
    double widest = 0;
    for (const auto& look : flash) {
        widest = std::max(widest, look.borderWidth);
    }
    // The peak may fall between two 10 ms samples, so the widest one seen can be slightly under 3.
    // The next check has no such slack: the border must not overshoot.
    EXPECT_NEAR(widest, 3.0, 0.1);
    EXPECT_LE(widest, 3.0);
    EXPECT_EQ(flash.back().kind, Kind::pulsing);
    EXPECT_EQ(flash.back().borderWidth, 1.5);
    // Leaves out the last look, which already belongs to the pulse; the other 39 must still be
    // flashing.
    for (std::size_t i = 0; i + 1 < flash.size(); ++i) {
        EXPECT_EQ(flash[i].kind, Kind::flashing) << i;
    }

    // Then it breathes: 30 % to 100 % and scale 1 to 1.08, 800 ms each way, until stopped.
    const auto pulse = frames(*lit, 1600);
    // Starting values sit at or beyond the opposite end of each range, so the first sample can
    // replace them. The 1600 ms cover one full trip there and back, so both extremes turn up
    // wherever in its cycle the pulse stands when the flash ends.
    double faintest = 1;
    double brightest = 0;
    double smallest = 2;
    double largest = 0;
    for (const auto& look : pulse) {
        EXPECT_EQ(look.kind, Kind::pulsing);
        EXPECT_EQ(look.borderWidth, 1.5);
        // The type is spelled out because alphaF() returns float in Qt 6, and std::min can't
        // deduce one type from a float and a double.
        faintest = std::min<double>(faintest, look.fill.alphaF());
        brightest = std::max<double>(brightest, look.fill.alphaF());
        smallest = std::min(smallest, look.scale);
        largest = std::max(largest, look.scale);
    }
    EXPECT_NEAR(faintest, 0.3, 0.01);
    EXPECT_NEAR(brightest, 1.0, 0.01);
    EXPECT_NEAR(smallest, 1.0, 0.001);
    EXPECT_NEAR(largest, 1.08, 0.001);
    EXPECT_EQ(pulse.back().fill.rgb(), MaterialColors::amber.shade(800));
    EXPECT_EQ(pulse.back().text.rgba(), MaterialColors::amber.shade(100));
    EXPECT_EQ(pulse.back().icon.rgba(), MaterialColors::amber.shade(200));
}

TEST_F(AnimatedRelicIndicatorTest, OnlyAChangeOfTheFlagStartsOrStops) {
    auto lit = badge(false);
    lit->setInputs(lit->relicCard(), true);
    EXPECT_EQ(lit->look().kind, Kind::flashing);
    clock.advance(250);
    const double flash = lit->flashController().value();
    const double pulse = lit->pulseController().value();
    // Passes a new card object with the flag still on, 250 ms into the 400 ms flash. The clock
    // doesn't move between the readings, so exact equality holds unless the controllers were
    // restarted.
    lit->setInputs(relic("Moonstone", "Heals 1 each turn"), true);
    EXPECT_EQ(lit->flashController().value(), flash);
    EXPECT_EQ(lit->pulseController().value(), pulse);
    EXPECT_TRUE(lit->flashController().isAnimating());
}

TEST_F(AnimatedRelicIndicatorTest, TheFlagClearingGivesTheIdleLookOnTheNextFrame) {
    // 150 ms falls within the flash and 1000 ms within the pulse, so clearing the flag is tried
    // from both active looks.
    for (const int after : {150, 1000}) {
        SCOPED_TRACE(after);
        auto lit = badge(true);
        clock.advance(after);
        EXPECT_NE(lit->look().kind, Kind::idle);
        lit->setInputs(lit->relicCard(), false);
        clock.advance(10);
        const auto look = lit->look();
        EXPECT_EQ(look.kind, Kind::idle);
        EXPECT_EQ(look.scale, 1.0);
        EXPECT_EQ(look.borderWidth, 0.5);
        // Stopping isn't enough: both controllers must return to 0, so that no half-finished value
        // is left in the look.
        EXPECT_EQ(lit->pulseController().value(), 0.0);
        EXPECT_EQ(lit->flashController().value(), 0.0);
        EXPECT_FALSE(lit->pulseController().isAnimating());
        EXPECT_FALSE(lit->flashController().isAnimating());
    }
}

TEST_F(AnimatedRelicIndicatorTest, RendersTheFaintIdleFillAndTheBrightFlash) {
    auto idle = badge(false);
    // Six pixels in from the right and just below the middle, chosen to hit plain fill instead of
    // the border or the text. The same point serves both badges.
    const QPoint probe(idle->width() - 6, idle->height() / 2 + 1);
    const QImage rest = test::renderWidget(*idle, false);
    test::saveShot(rest, "relic_indicator_idle");
    const QColor faint = rest.pixelColor(probe);
    EXPECT_NEAR(faint.alphaF(), 0.3, 0.02);
    EXPECT_NEAR(faint.red(), 0xFF, 3);
    EXPECT_NEAR(faint.green(), 0x6F, 3);

    auto lit = badge(true);
    // 60 ms is early in the 400 ms flash. The look is asserted first, so a change of timing fails
    // there and not as a puzzling colour mismatch.
    clock.advance(60);
    ASSERT_EQ(lit->look().kind, Kind::flashing);
    const QImage flash = test::renderWidget(*lit, false);
    test::saveShot(flash, "relic_indicator_flash");
    const QColor bright = flash.pixelColor(probe);
    // Far brighter and more opaque: on its way through amber 50.
    EXPECT_GE(bright.alphaF(), 0.59);
    EXPECT_GT(bright.green(), 0xB0);
    EXPECT_GT(bright.blue(), 0x60);
}

} // namespace
} // namespace zd
