/*
 * Exercises a tappable button that shows an attack type's name with its attack and range: its
 * texts and size, its hover state, its taps and its painted pixels. The text checks build buttons
 * on their own; the others share a fixture that lays three of them out in a shown window and
 * records the index of each tap. Hover is driven by moving the pointer over that window, so the
 * layout has to be done before a button's centre is read. The pixel checks render the window once
 * and compare pixels with the button's own colour scaled by an opacity.
 */
#include "screens/debug/widgets/compact_attack_type_button.h"

#include "utils/manifest_display.h"
#include "widgets/box_shadow_effect.h"

#include "../../widgets/widget_test_support.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zd {
namespace {

CompactAttackTypeButton::Fields fieldsFor(const std::string& type, int64_t attack, int64_t range,
                                          std::function<void()> onTap = {}) {
    // The values are matched by position, and attack and range share a type, so swapping the two
    // would still compile.
    return {QString::fromStdString(getManifestDisplayName(type)),
            getManifestIcon(type),
            QColor::fromRgba(getManifestColor(type)),
            attack,
            range,
            std::move(onTap)};
}

// The mixed-case "sHoCk" shows that the capitals come from the button and not from the caller, and
// the zeros show that 0 is printed and not left blank.
TEST(CompactAttackTypeButton, ShowsTheLabelInCapitalsAndEveryNumberAsDigits) {
    const struct {
        QString label;
        int64_t attack, range;
        QString labelText, attackText, rangeText;
    } cases[] = {
        {"Fire", 12, 3, "FIRE", "12", "3"},
        {"sHoCk", 0, 0, "SHOCK", "0", "0"},
        {"void", 150, 10, "VOID", "150", "10"},
    };
    for (const auto& c : cases) {
        CompactAttackTypeButton button({c.label, "bolt", Qt::cyan, c.attack, c.range, {}});
        EXPECT_EQ(button.labelText(), c.labelText);
        EXPECT_EQ(button.attackText(), c.attackText);
        EXPECT_EQ(button.rangeText(), c.rangeText);
        EXPECT_GE(button.sizeHint().width(), 90);
        EXPECT_GE(button.sizeHint().height(), 48);
        EXPECT_FALSE(button.isHovered());
    }
    // A long name widens the box beyond its minimum.
    CompactAttackTypeButton wide({"a very long attack type name", "bolt", Qt::cyan, 1, 1, {}});
    EXPECT_GT(wide.sizeHint().width(), 90);
}

// Three buttons side by side in a window, as the chooser lays them out.
class AttackTypeRow : public ::testing::Test {
protected:
    void SetUp() override {
        // The pixel checks need black behind the buttons: a colour at opacity p then reads as
        // colour × p, with nothing added by the background.
        window.setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, Qt::black);
        window.setPalette(palette);
        auto* row = new QHBoxLayout(&window);
        // The 16 px margin leaves bare window at (4, 4) and near the far corner, where the hover
        // test parks the pointer.
        row->setContentsMargins(16, 16, 16, 16);
        row->setSpacing(6);
        int index = 0;
        for (const char* type : {"slash", "fire", "shock"}) {
            // The index is captured by value, so each handler keeps its own number; the layout
            // makes the window the button's owner, and the vector only borrows it.
            auto* button = new CompactAttackTypeButton(
                fieldsFor(type, 5 + index, 1 + index, [this, index] { taps.push_back(index); }));
            buttons.push_back(button);
            row->addWidget(button);
            ++index;
        }
        window.show();
        // Lets the show and layout events run, since the geometry read by centreOf is not settled
        // before that.
        QCoreApplication::processEvents();
    }
    std::vector<bool> hovered() const {
        std::vector<bool> flags;
        for (auto* button : buttons) {
            flags.push_back(button->isHovered());
        }
        return flags;
    }
    QPoint centreOf(int index) const { return buttons[index]->geometry().center(); }

    QWidget window;
    std::vector<CompactAttackTypeButton*> buttons;
    std::vector<int> taps;
};

TEST_F(AttackTypeRow, OnlyTheButtonUnderThePointerLightsUp) {
    QTest::mouseMove(&window, QPoint(4, 4));
    EXPECT_EQ(hovered(), (std::vector<bool>{false, false, false}));
    for (int i = 0; i < 3; ++i) {
        QTest::mouseMove(&window, centreOf(i));
        // For i = 1 the whole row must read {false, true, false}, so each step also proves that
        // the button left behind has gone dark.
        std::vector<bool> expected(3, false);
        expected[i] = true;
        EXPECT_EQ(hovered(), expected) << "over button " << i;
        auto* effect = qobject_cast<BoxShadowEffect*>(buttons[i]->graphicsEffect());
        ASSERT_NE(effect, nullptr);
        EXPECT_TRUE(effect->shadow().has_value());
    }
    QTest::mouseMove(&window, QPoint(window.width() - 2, window.height() - 2));
    EXPECT_EQ(hovered(), (std::vector<bool>{false, false, false}));
    // The effect object stays on the button after the pointer leaves; only its optional shadow is
    // emptied.
    EXPECT_FALSE(qobject_cast<BoxShadowEffect*>(buttons[2]->graphicsEffect())->shadow().has_value());
}

TEST_F(AttackTypeRow, ATapAnywhereInTheBoxChoosesItsType) {
    // These points are in the button's own coordinates, unlike geometry(), which is relative to
    // the window.
    const QRect box = buttons[1]->rect();
    for (QPoint at : {box.center(), box.topLeft() + QPoint(1, 1), box.bottomRight() - QPoint(1, 1)}) {
        QTest::mouseClick(buttons[1], Qt::LeftButton, {}, at);
    }
    EXPECT_EQ(taps, (std::vector<int>{1, 1, 1}));
    // A press that leaves the box before its release is no tap.
    QTest::mousePress(buttons[0], Qt::LeftButton, {}, QPoint(5, 5));
    // The release is sent to the same button, but x = -20 lies left of its box, so the count stays
    // at 3.
    QTest::mouseRelease(buttons[0], Qt::LeftButton, {}, QPoint(-20, 5));
    EXPECT_EQ(taps.size(), 3u);
}

TEST_F(AttackTypeRow, RendersTheFillAtHalfUnderThePointerAndFaintOtherwise) {
    QTest::mouseMove(&window, centreOf(1));
    ASSERT_TRUE(buttons[1]->isHovered());
    const QImage shot = test::renderWidget(window);
    test::saveShot(shot, "compact_attack_type_buttons_hovered_middle");

    // A fill pixel inside the border, clear of the text: the colour over black at 15 % or 50 %.
    const auto fillAt = [&](int index) {
        const QRect box = buttons[index]->geometry();
        return shot.pixelColor(box.left() + 4, box.center().y());
    };
    // The tolerance is 4 levels per channel: a channel of 200 at 0.15 should read 30, and 26 to 34
    // passes.
    const auto expectFill = [](QColor seen, QColor color, double opacity) {
        EXPECT_NEAR(seen.red(), color.red() * opacity, 4) << seen.name().toStdString();
        EXPECT_NEAR(seen.green(), color.green() * opacity, 4) << seen.name().toStdString();
        EXPECT_NEAR(seen.blue(), color.blue() * opacity, 4) << seen.name().toStdString();
    };
    expectFill(fillAt(0), buttons[0]->fields().color, 0.15);
    expectFill(fillAt(2), buttons[2]->fields().color, 0.15);
    // The lit fill lies over its own shadow (the colour at 40 % at most): between 50 % and 70 %.
    const QColor lit = fillAt(1);
    const QColor color = buttons[1]->fields().color;
    // The upper bound is the half-opaque fill over a 40 % shadow: 0.5 + 0.5 × 0.4 = 0.7. A channel
    // of 200 may thus read from 96 to 144.
    for (const auto& [seen, full] : {std::pair{lit.red(), color.red()}, std::pair{lit.green(), color.green()},
                                     std::pair{lit.blue(), color.blue()}}) {
        EXPECT_GE(seen, full * 0.5 - 4) << lit.name().toStdString();
        EXPECT_LE(seen, full * 0.7 + 4) << lit.name().toStdString();
    }

    // The hovered button's border is its full colour; the others' at 40 % (over their fill).
    const QRect middle = buttons[1]->geometry();
    expectFill(shot.pixelColor(middle.left(), middle.center().y()), buttons[1]->fields().color, 1.0);
    const QRect first = buttons[0]->geometry();
    // The border at 40 % over the 15 % fill gives 0.4 + 0.6 × 0.15 = 0.49.
    expectFill(shot.pixelColor(first.left(), first.center().y()), buttons[0]->fields().color, 0.49);
    // Its shadow reaches past its box into the gap beside it.
    const QColor gap = shot.pixelColor(middle.left() - 3, middle.center().y());
    // The sample lies 3 px left of the middle button, within the 6 px spacing, where bare
    // background would sum to 0.
    EXPECT_GT(gap.red() + gap.green() + gap.blue(), 10) << gap.name().toStdString();
}

} // namespace
} // namespace zd
