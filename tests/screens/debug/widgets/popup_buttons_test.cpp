/*
 * Checks the popup's buttons and badges without showing a window: each widget is built directly,
 * given its size by hand, and then asked for its measures, clicked, or rendered into an image. The
 * action button is covered by variant, by enabled state and by look; the compact and item buttons
 * by whether a click reaches the callback; the item glyph and badge texts by their exact strings.
 */
#include "screens/debug/widgets/popup_buttons.h"

#include "game/core/models/equipped_item.h"
#include "support/test_cards.h"
#include "widgets/material_colors.h"
#include "widgets/widget_test_support.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

struct ButtonCase {
    const char* name;
    // Empty means no label was given. With iconOnly set, a given label is still not shown.
    std::optional<QString> label;
    bool iconOnly;
    bool large;
    bool enabled;
    std::optional<QString> tooltip;
    // What the button comes out as.
    int height;
    // A lower bound for a button that may grow with its label, but the exact width of an icon-only
    // one.
    int minWidth;
    int iconSize;
    int padding;
    bool labelShown;
    bool tooltipShown;
};

// The large variant is one and a half times the normal one throughout: height 36 becomes 54,
// minimum width 60 becomes 90, icon 18 becomes 27 and padding 12 becomes 18. Icon-only goes the
// same way, from 32 to 48.
TEST(ActionButton, SizesPaddingLabelAndTooltipByVariant) {
    const QString reason = QStringLiteral("Not enough Flow");
    const std::vector<ButtonCase> cases = {
        {"normal with a label", QStringLiteral("MOVE"), false, false, true, std::nullopt, 36, 60, 18, 12, true, false},
        {"normal without a label keeps its height, pads narrower", std::nullopt, false, false, true, std::nullopt, 36,
         60, 18, 8, false, false},
        {"normal, icon-only, a label given", QStringLiteral("MOVE"), true, false, true, std::nullopt, 32, 32, 16, 8,
         false, false},
        {"large with a label", QStringLiteral("CAST"), false, true, true, std::nullopt, 54, 90, 27, 18, true, false},
        {"large, icon-only", std::nullopt, true, true, true, std::nullopt, 48, 48, 24, 12, false, false},
        {"disabled shows its reason", QStringLiteral("CAST"), false, true, false, reason, 54, 90, 27, 18, true, true},
        {"enabled hides the same reason", QStringLiteral("CAST"), false, true, true, reason, 54, 90, 27, 18, true,
         false},
        {"disabled without a reason has no tooltip", QStringLiteral("WAIT"), false, false, false, std::nullopt, 36, 60,
         18, 12, true, false},
    };
    for (const ButtonCase& row : cases) {
        SCOPED_TRACE(row.name);
        ActionButton::Fields fields;
        fields.icon = "bolt";
        fields.label = row.label;
        fields.color = QColor::fromRgba(MaterialColors::green.shade(700));
        fields.enabled = row.enabled;
        fields.iconOnly = row.iconOnly;
        fields.large = row.large;
        fields.tooltip = row.tooltip;
        ActionButton button(fields);
        // No layout sizes the button here, so it takes its own size hint before it is measured.
        button.adjustSize();
        EXPECT_EQ(button.height(), row.height);
        EXPECT_GE(button.width(), row.minWidth);
        EXPECT_EQ(button.minimumButtonWidth(), row.minWidth);
        EXPECT_EQ(button.iconSize(), row.iconSize);
        EXPECT_EQ(button.horizontalPadding(), row.padding);
        EXPECT_EQ(button.labelShown(), row.labelShown);
        // The tooltip needs both a reason and a disabled button; either one alone leaves the text
        // empty.
        EXPECT_EQ(!button.shownTooltip().isEmpty(), row.tooltipShown);
        if (row.iconOnly) {
            EXPECT_EQ(button.width(), row.minWidth);
        }
    }
}

TEST(ActionButton, OnlyAnEnabledButtonCallsItsCallback) {
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        int presses = 0;
        ActionButton::Fields fields;
        fields.icon = "bolt";
        fields.label = QStringLiteral("CAST");
        fields.color = Qt::darkGreen;
        fields.enabled = enabled;
        fields.onPressed = [&presses] { ++presses; };
        ActionButton button(fields);
        button.adjustSize();
        // Mouse and keyboard are both tried, so an enabled button must count 2 presses, one for
        // each, and a disabled one must ignore both.
        QTest::mouseClick(&button, Qt::LeftButton, {}, button.rect().center());
        QTest::keyClick(&button, Qt::Key_Space);
        EXPECT_EQ(presses, enabled ? 2 : 0);
    }
}

TEST(ActionButton, DisabledIsDimmedAndActiveCarriesAWhiteFrame) {
    const QColor green = QColor::fromRgba(MaterialColors::green.shade(700));
    struct Look {
        bool enabled, active, whiteFrame;
    };
    for (const Look& look : {Look{true, false, false}, Look{false, false, false}, Look{true, true, true}}) {
        ActionButton::Fields fields;
        fields.icon = "bolt";
        fields.label = QStringLiteral("MOVE");
        fields.color = green;
        fields.enabled = look.enabled;
        fields.active = look.active;
        // Drawn inside a black host, as a popup holds it.
        QWidget host;
        host.resize(120, 60);
        // The host is the parent and deletes the button at the end of the round.
        auto* button = new ActionButton(fields, &host);
        button->setGeometry(10, 10, 100, button->buttonHeight());
        QImage shot(host.size(), QImage::Format_ARGB32);
        shot.fill(Qt::black);
        host.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
        // Cropped to the button, so the pixel positions below count from its own corner and not
        // from the host's.
        shot = shot.copy(QRect(button->pos(), button->size()));
        // The fill a few pixels in from the left edge, half way down, over black: the colour, or
        // the colour at 30 % when disabled.
        const QColor fill = shot.pixelColor(5, 18);
        // Over black, a colour at 30 % opacity comes out as 0.3 times each channel: 100 would read
        // as 30. The tolerance of 3 covers rounding.
        const double strength = look.enabled ? 1.0 : 0.3;
        EXPECT_NEAR(fill.red(), green.red() * strength, 3);
        EXPECT_NEAR(fill.green(), green.green() * strength, 3);
        EXPECT_NEAR(fill.blue(), green.blue() * strength, 3);
        // The middle of the top row, where a frame would run. The green fill cannot reach 240 in
        // both red and green, so only a white frame passes the test.
        const QColor edge = shot.pixelColor(50, 0);
        EXPECT_EQ(edge.red() > 240 && edge.green() > 240, look.whiteFrame) << edge.name().toStdString();
    }
}

TEST(CompactActionButton, WithoutACallbackItDoesNothing) {
    int presses = 0;
    CompactActionButton live("close", QStringLiteral("CLOSE"), Qt::gray, [&presses] { ++presses; });
    // The null callback is what makes the button inactive. Clicking it must be harmless, and the
    // single press counted below belongs to the live one.
    CompactActionButton dead("check", QStringLiteral("CONFIRM"), Qt::green, nullptr);
    for (CompactActionButton* button : {&live, &dead}) {
        button->adjustSize();
        EXPECT_EQ(button->height(), 24);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    EXPECT_EQ(presses, 1);
    EXPECT_TRUE(live.isActionable());
    EXPECT_FALSE(dead.isActionable());
}

struct GlyphCase {
    std::optional<std::string> subtype;
    bool possessed;
    QString glyph;
};

// The words are looked for without regard to case and in a fixed order: consumable, then weapon,
// then armor. "weapon armor" therefore gets the weapon glyph. Possession matters only when no
// known word is found, so the possessed "Heavy ARMOR" keeps the armor glyph while the possessed
// "relic" does not get the plain one.
TEST(ItemActivationButton, TheGlyphFollowsTheSubtypeInOrder) {
    const std::vector<GlyphCase> cases = {
        {"Consumable Weapon", false, QStringLiteral("\U0001F9EA")},
        {"weapon armor", false, QStringLiteral("\u2694\uFE0F")},
        {"Heavy ARMOR", true, QStringLiteral("\U0001F6E1\uFE0F")},
        {"accessory", false, QStringLiteral("\U0001F48D")},
        {"relic", true, QStringLiteral("\U0001F47B")},
        {std::nullopt, true, QStringLiteral("\U0001F47B")},
        {std::nullopt, false, QStringLiteral("\U0001F4E6")},
    };
    for (const GlyphCase& row : cases) {
        SCOPED_TRACE(row.subtype.value_or("(none)"));
        auto card = test::namedCard("trinket", "item");
        card->subtype = row.subtype;
        // The config has to exist before the next line sets a member through it.
        card->item_config = ItemConfig{};
        card->item_config->possessed = row.possessed;
        EXPECT_EQ(ItemActivationButton::getItemIcon(*card), row.glyph);
    }
}

TEST(ItemActivationButton, AnUnaffordableItemIsForbiddenAndInert) {
    auto card = test::namedCard("flask", "item");
    card->subtype = "consumable";
    card->description = "Heals the bearer.";
    int taps = 0;
    ItemActivationButton affordable(EquippedItem(card), 2, true, [&taps] { ++taps; });
    // Both buttons carry the same card, so the different cursor and the missing tap come from the
    // arguments after it and not from the item.
    ItemActivationButton unaffordable(EquippedItem(card), 5, false, nullptr);
    for (ItemActivationButton* button : {&affordable, &unaffordable}) {
        button->resize(button->sizeHint());
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(affordable.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(unaffordable.cursor().shape(), Qt::ForbiddenCursor);
}

TEST(PopupBadges, TextsCountSlotsFromOne) {
    EXPECT_EQ(FlowCostBadge(3).text(), QStringLiteral("3 Flow"));
    // The badge takes the slot's index from zero and prints it plus one, so index 4 reads as
    // socket 5.
    EXPECT_EQ(SocketBadge(0).text(), QStringLiteral("Socket 1 (Face-Down)"));
    EXPECT_EQ(SocketBadge(4).text(), QStringLiteral("Socket 5 (Face-Down)"));
}

} // namespace
} // namespace zd
