/*
 * Checks FlowDisplay from its arithmetic up to its pixels. The layout and single-line text are
 * tested as static functions on tables of cases, the header words and chips on a widget sized to
 * each case, and FlowChip on its own. The last two tests drive one live display, switching its
 * glow through setInputs and its mode through resize. The width decides the compact form and the
 * height decides how much is shown, which is why the tests set a size before they read a layout.
 */
#include "screens/debug/widgets/flow_display.h"

#include "game/core/models/player_state.h"
#include "game/core/team_colors.h"
#include "screens/story/widgets/tutorial_highlight.h"
#include "support/test_cards.h"
#include "widgets/material_colors.h"
#include "widgets/widget_test_support.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zd {
namespace {

using Mode = FlowDisplayLayout::Mode;

// The current value isn't limited to the maximum, and some cases below rely on that, such as 9 of
// 4.
PlayerState sideWith(Player player, int64_t current, int64_t max, int64_t gold) {
    PlayerState side(test::plainCard("champion"), {}, player, "Side");
    side.currentFlow = current;
    side.maxFlow = max;
    side.gold = gold;
    return side;
}

// Pins the thresholds by testing both sides of each. Compact depends on the width alone, 149 being
// compact and 150 not.
TEST(FlowDisplay, LayoutFollowsTheBox) {
    struct Case {
        double width;
        double height;
        int64_t maxFlow;
        Mode mode;
        bool compact;
        double chipSize;
    };
    // Used as a height that sets no limit: both cases with it get the full mode, so just the width
    // shapes them.
    const double unbounded = FlowDisplay::kUnbounded;
    // At width 200, height 27 leaves 27 - 10 = 17 and so one line, 28 leaves 18 and so the header,
    // 44 leaves 34 and so everything. Compact boxes lose 8 instead of 10, so 26 is enough for the
    // header and 42 for the full mode.
    const std::vector<Case> cases{
        // Usable height H - 8 - 2 (H - 6 - 2 when compact): below 18 one line, below 34 the header.
        {200, 20, 5, Mode::singleLine, false, 18},
        {200, 27, 5, Mode::singleLine, false, 18},
        {200, 28, 5, Mode::header, false, 18},
        {200, 43, 5, Mode::header, false, 18},
        {200, 44, 5, Mode::full, false, 18},
        {140, 25, 5, Mode::singleLine, true, 18},
        {140, 26, 5, Mode::header, true, 18},
        {140, 42, 5, Mode::full, true, 18},
        {149, 60, 5, Mode::full, true, 18},
        {150, 60, 5, Mode::full, false, 18},
        // Chip size (W - 16) / (max + 1), within 12 .. 18.
        {220, 60, 10, Mode::full, false, 204.0 / 11},
        {220, 60, 11, Mode::full, false, 17},
        {220, 60, 20, Mode::full, false, 12},
        {100, 60, 0, Mode::full, true, 18},
        {220, unbounded, 10, Mode::full, false, 204.0 / 11},
        {60, unbounded, 3, Mode::full, true, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", max " + std::to_string(c.maxFlow));
        const FlowDisplayLayout layout = FlowDisplay::layoutFor(c.width, c.height, c.maxFlow);
        EXPECT_EQ(layout.mode, c.mode);
        EXPECT_EQ(layout.compact, c.compact);
        // The table holds the raw quotient where it passes the upper limit: 204 / 11 is about
        // 18.55 and becomes 18 here. The lower limit is written out in the table, as 204 / 21 is
        // about 9.7 but the chip stays at 12.
        EXPECT_NEAR(layout.chipSize, std::min(18.0, c.chipSize), 1e-9);
        EXPECT_EQ(layout.iconSize, c.compact ? 10 : 11);
        EXPECT_EQ(layout.counterSize, c.compact ? 10 : 11);
    }
}

// Above the maximum the counter changes from "current/max" to "current (max n)", while 10 of 10
// keeps the slash. Gold is left out when it is 0 or hidden.
TEST(FlowDisplay, TextsAndChips) {
    struct Case {
        std::string name;
        int width;
        int64_t current;
        int64_t max;
        int64_t gold;
        bool hideGold;
        // Doesn't depend on the width: the compact cases keep the same form of line.
        QString line;
        // Depends on the width: the compact form drops "Flow" and "Gold" and keeps the numbers.
        QStringList words;
        // The smaller of current and max, so 9 of 4 fills 4 chips.
        int filled;
    };
    const std::vector<Case> cases{
        {"gold shown", 200, 3, 5, 7, false, QStringLiteral("⚡3/5  🪙7"), {"3/5", "Flow", "7", "Gold"}, 3},
        {"no gold", 200, 3, 5, 0, false, QStringLiteral("⚡3/5"), {"3/5", "Flow"}, 3},
        {"gold hidden", 200, 3, 5, 7, true, QStringLiteral("⚡3/5"), {"3/5", "Flow"}, 3},
        {"compact: no words", 140, 3, 5, 7, false, QStringLiteral("⚡3/5  🪙7"), {"3/5", "7"}, 3},
        {"no maximum, no chips", 200, 0, 0, 0, false, QStringLiteral("⚡0/0"), {"0/0", "Flow"}, 0},
        {"above the maximum fills every chip",
         200,
         9,
         4,
         0,
         false,
         QStringLiteral("⚡9 (max 4)"),
         {"9 (max 4)", "Flow"},
         4},
        {"at the maximum", 200, 10, 10, 0, false, QStringLiteral("⚡10/10"), {"10/10", "Flow"}, 10},
        {"above the maximum, compact",
         140,
         15,
         10,
         2,
         false,
         QStringLiteral("⚡15 (max 10)  🪙2"),
         {"15 (max 10)", "2"},
         10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PlayerState side = sideWith(Player::player1, c.current, c.max, c.gold);
        FlowDisplay display(side, c.hideGold, false);
        // A height of 60 leaves 50, or 52 when compact, well above the 34 the full mode needs, so
        // only the width varies between cases.
        display.resize(c.width, 60);
        EXPECT_EQ(FlowDisplay::singleLineText(c.current, c.max, c.gold, c.hideGold), c.line);
        EXPECT_EQ(display.headerWords(), c.words);
        const std::vector<FlowChip> chips = display.buildChips();
        // The chip count follows the maximum, not the current value, so a maximum of 0 gives no
        // chips.
        EXPECT_EQ(chips.size(), static_cast<std::size_t>(c.max));
        int filled = 0;
        for (std::size_t i = 0; i < chips.size(); ++i) {
            filled += chips[i].filled ? 1 : 0;
            // The filled ones come first.
            EXPECT_EQ(chips[i].filled, static_cast<int>(i) < c.filled);
        }
        EXPECT_EQ(filled, c.filled);
    }
}

TEST(FlowDisplay, ChipBorderAndBoltBySize) {
    struct Case {
        double size;
        bool filled;
        double border;
        bool bolt;
    };
    // The border is 1 px at 14 and 2 px at 15. The bolt needs both a filled chip and a size of at
    // least 14, so 13.9 has none and neither does an unfilled chip of 18.
    for (const Case& c : std::vector<Case>{{12, true, 1, false},
                                           {13.9, true, 1, false},
                                           {14, true, 1, true},
                                           {14, false, 1, false},
                                           {15, true, 2, true},
                                           {18, false, 2, false}}) {
        SCOPED_TRACE(c.size);
        const FlowChip chip{c.filled, QColor(Qt::blue), c.size};
        EXPECT_EQ(chip.borderWidth(), c.border);
        EXPECT_EQ(chip.showsBolt(), c.bolt);
    }
}

TEST(FlowDisplay, GlowPulsesOnlyWhileSet) {
    const PlayerState side = sideWith(Player::player1, 2, 4, 0);
    FlowDisplay display(side, false, false);
    EXPECT_FALSE(display.isGlowing());
    EXPECT_FALSE(display.glowBox()->isPulsing());
    // The same display is switched on and off again, so this covers a change of inputs and not
    // just the constructor's flag.
    display.setInputs(side, false, true);
    EXPECT_TRUE(display.isGlowing());
    EXPECT_TRUE(display.glowBox()->isPulsing());
    EXPECT_EQ(display.glowBox()->glowColor(), QColor::fromRgba(FlowDisplay::kGold));
    display.setInputs(side, false, false);
    EXPECT_FALSE(display.glowBox()->isPulsing());
    // Stopping clears the glow altogether instead of leaving the last step of the pulse on screen.
    EXPECT_FALSE(display.glowBox()->currentGlow().has_value());
}

// The side's chips in its 400 shade, the spent ones grey 800; the single line when low.
TEST(FlowDisplay, RendersChipsInTheSidesShade) {
    // The colours are shared between tests, and the blue expected below belongs to the reset
    // state.
    TeamColors::resetForTesting();
    const PlayerState side = sideWith(Player::player1, 3, 5, 7);
    FlowDisplay display(side, false, false);
    // Gives the full mode with chips of 18, as 204 / 6 = 34 is cut to the upper limit.
    display.resize(220, 60);
    display.show();
    QApplication::processEvents();
    const QImage image = test::renderWidget(display);
    test::saveShot(image, "flow_display_full");

    const QColor shade400 = QColor::fromRgba(MaterialColors::blue.shade(400));
    const QColor grey800 = QColor::fromRgba(MaterialColors::grey.shade(800));
    // Allows 10 per channel, so slightly blended pixels still count.
    auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 10 && std::abs(a.green() - b.green()) <= 10 &&
               std::abs(a.blue() - b.blue()) <= 10;
    };
    // Starts 28 px down to keep the header out of the count. Of the five chips here three are
    // filled and two spent.
    const QRect chipsArea(0, 28, 220, 32);
    EXPECT_GT(test::countPixels(image, chipsArea, [&](QColor c) { return near(c, shade400); }), 100);
    EXPECT_GT(test::countPixels(image, chipsArea, [&](QColor c) { return near(c, grey800); }), 60);

    // 20 - 10 = 10 is below 18, so the same widget falls back to the single line.
    display.resize(220, 20);
    QApplication::processEvents();
    const QImage line = test::renderWidget(display);
    test::saveShot(line, "flow_display_line");
    EXPECT_EQ(display.layout().mode, Mode::singleLine);
    // The counter's text in the side's colour, and no chip.
    EXPECT_GT(test::countPixels(line, line.rect(), [&](QColor c) { return near(c, shade400); }), 5);
    // A handful of pixels is let through, since blended glyph edges can come close to this grey.
    EXPECT_LT(test::countPixels(line, line.rect(), [&](QColor c) { return near(c, grey800); }), 10);
}

} // namespace
} // namespace zd
