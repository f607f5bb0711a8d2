/*
 * Drives a choice panel with synthetic mouse, key and hover events on a clock the tests move by
 * hand, then reads back its buttons, badges, pixels or reported picks. A test builds a beat with
 * its options, makes a panel from it with flags and variables, and lets the panel's callback
 * append to a list. Two numberings must be kept apart: a badge counts the options shown, from 1,
 * while a pick reports the option's place in the beat's full list, from 0. They drift apart as
 * soon as an earlier option is hidden.
 */
#include "screens/story/widgets/choice_panel.h"

#include "widgets/widget_test_support.h"

#include <QApplication>
#include <QEnterEvent>
#include <QTest>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

// Leaving out the condition gives an option that shows whatever the flags are.
StoryChoice option(std::string text, std::optional<std::string> condition = std::nullopt) {
    StoryChoice choice;
    choice.text = std::move(text);
    choice.condition = std::move(condition);
    return choice;
}

// The choices are set even when the options are empty, so makePanel may dereference them
// unchecked. A missing prompt and an empty one stay distinct in the beat, which the height
// comparison further down relies on.
StoryBeatPtr choiceBeat(std::optional<std::string> prompt, std::vector<StoryChoice> options) {
    StoryBeat beat;
    beat.type = BeatType::choice;
    beat.text = std::move(prompt);
    StoryChoiceList list;
    for (StoryChoice& choice : options) {
        list.add(std::move(choice));
    }
    beat.choices = std::move(list);
    return std::make_shared<const StoryBeat>(std::move(beat));
}

std::vector<int> badges(const ChoicePanel& panel) {
    std::vector<int> numbers;
    for (const ChoiceButton* button : panel.buttons()) {
        numbers.push_back(button->badgeNumber());
    }
    return numbers;
}

// Sends the event straight to the widget, so the result does not hang on where the real cursor is.
// The event is handled before sendEvent returns; only the fade that follows needs the clock. An
// enter event carries its point in widget, window and global coordinates, hence the two mappings.
void hover(QWidget* widget, bool inside) {
    if (inside) {
        QEnterEvent enter(QPointF(5, 5), widget->mapTo(widget->window(), QPointF(5, 5)),
                          widget->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(widget, &leave);
    }
}

class ChoicePanelTest : public test::ManualFrames {
protected:
    // The beat must have choices, since they are dereferenced here. The panel has no parent, so
    // the returned pointer owns it, and its callback holds the fixture, which must outlive it. It
    // is given its place in a 1280 by 720 area because the tests click at fixed points inside the
    // buttons.
    std::unique_ptr<ChoicePanel> makePanel(const StoryBeatPtr& beat, InsertionOrderedSet flags = {},
                                           Json variables = Json::object()) {
        auto panel = std::make_unique<ChoicePanel>(
            beat, *beat->choices, [this](int index) { picked.push_back(index); }, std::move(flags),
            JsonValue(std::move(variables)));
        panel->setGeometry(panel->placementIn(QSize(1280, 720), 1.0));
        return panel;
    }

    // Picks pile up in order over the whole test, so later checks include the earlier ones.
    std::vector<int> picked;
};

TEST_F(ChoicePanelTest, OnlyFlagConditionsHideAnOption) {
    struct Case {
        const char* condition;
        bool withFlag;
        bool withoutFlag;
    };
    const Case cases[] = {
        {nullptr, true, true},
        {"flag:met_eris", true, false},
        {"!flag:met_eris", false, true},
        // Other conditions are not the panel's to test.
        {"var:gold>3", true, true},
        {"gold >= 3", true, true},
        {"Flag:met_eris", true, true},
        // The rest of the condition is the flag's name as written.
        {"flag:", true, false},
        {"flag:met_eris ", false, false},
    };
    // The empty name is in the set for the bare "flag:" case: nothing follows the prefix, so the
    // flag looked up is "". The case with a trailing space names a flag that neither set holds, so
    // it is hidden both times.
    const InsertionOrderedSet withFlag{"met_eris", ""};
    const InsertionOrderedSet withoutFlag{};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition == nullptr ? "none" : c.condition);
        // A null pointer has to become an empty optional here, because building a std::string from
        // null is undefined.
        const StoryChoice choice =
            option("x", c.condition == nullptr ? std::nullopt : std::optional<std::string>(c.condition));
        EXPECT_EQ(ChoicePanel::isChoiceVisible(choice, withFlag), c.withFlag);
        EXPECT_EQ(ChoicePanel::isChoiceVisible(choice, withoutFlag), c.withoutFlag);
    }
}

TEST_F(ChoicePanelTest, AFlagAndItsNegationShowExactlyOneOfTwo) {
    const StoryBeatPtr beat =
        choiceBeat("Which way?", {option("Trust her", "flag:trusted"), option("Doubt her", "!flag:trusted")});
    auto with = makePanel(beat, {"trusted"});
    ASSERT_EQ(with->buttons().size(), 1u);
    EXPECT_EQ(with->buttons()[0]->label(), "Trust her");
    auto without = makePanel(beat);
    ASSERT_EQ(without->buttons().size(), 1u);
    EXPECT_EQ(without->buttons()[0]->label(), "Doubt her");
    // The lone button still carries index 1, its place in the full list, not 0, its place on
    // screen.
    EXPECT_EQ(without->buttons()[0]->index(), 1);
}

TEST_F(ChoicePanelTest, OptionsAreNumberedAsShownAndReportTheIndicesOfTheFullList) {
    const StoryBeatPtr beat =
        choiceBeat("Pick one", {option("First"), option("Second", "flag:never"), option("Third")});
    auto panel = makePanel(beat);
    EXPECT_EQ(badges(*panel), (std::vector<int>{1, 2})) << "a hidden option leaves no gap in the numbers";
    ASSERT_EQ(panel->buttons().size(), 2u);
    // The second button shown is "Third", at index 2 of the list, because "Second" at index 1 is
    // hidden.
    QTest::mouseClick(panel->buttons()[1], Qt::LeftButton, {}, QPoint(40, 20));
    EXPECT_EQ(picked, std::vector<int>{2});
    QTest::mouseClick(panel->buttons()[0], Qt::LeftButton, {}, QPoint(40, 20));
    EXPECT_EQ(picked, (std::vector<int>{2, 0}));
    // A press that leaves the button before it is let go picks nothing.
    QTest::mousePress(panel->buttons()[0], Qt::LeftButton, {}, QPoint(40, 20));
    // The release point lies above and to the left of the button, so the press is dropped and the
    // count stays at two.
    QTest::mouseRelease(panel->buttons()[0], Qt::LeftButton, {}, QPoint(-40, -20));
    EXPECT_EQ(picked.size(), 2u);
}

TEST_F(ChoicePanelTest, TheNumberKeysPickTheOptionShownUnderTheirNumber) {
    const StoryBeatPtr beat =
        choiceBeat("Pick one", {option("First"), option("Second", "flag:never"), option("Third")});
    auto panel = makePanel(beat);
    // 3 is no option shown, 0 and letters are no number of one.
    for (Qt::Key key : {Qt::Key_3, Qt::Key_0, Qt::Key_A}) {
        // The key goes to the panel, not to a button. Key 3 must do nothing although the list
        // holds three options, because two are shown.
        QTest::keyClick(panel.get(), key);
    }
    EXPECT_TRUE(picked.empty());
    QTest::keyClick(panel.get(), Qt::Key_2);
    EXPECT_EQ(picked, std::vector<int>{2}) << "the second option shown is the third of the list";
    QTest::keyClick(panel.get(), Qt::Key_1);
    EXPECT_EQ(picked, (std::vector<int>{2, 0}));
}

TEST_F(ChoicePanelTest, EveryOptionHiddenOffersTheFirstAlone) {
    const StoryBeatPtr beat =
        choiceBeat("Nothing fits", {option("Only if a", "flag:a"), option("Only if b", "flag:b")});
    auto panel = makePanel(beat);
    // Both conditions fail, which would leave a panel with nothing to pick, so the first option is
    // offered in spite of its condition.
    ASSERT_EQ(panel->buttons().size(), 1u);
    EXPECT_EQ(panel->buttons()[0]->index(), 0);
    EXPECT_EQ(badges(*panel), std::vector<int>{1});
    // With no options at all there is no first one to fall back on, so the result stays empty.
    EXPECT_TRUE(ChoicePanel::visibleChoiceIndices({}, {}).empty());
}

TEST_F(ChoicePanelTest, PromptAndOptionsShowSubstitutedTextsAndABeatWithoutTextShowsButtonsOnly) {
    const Json variables{{"player_name", "Ann"}, {"gold", 12}};
    auto panel =
        makePanel(choiceBeat("What now, {player_name}?", {option("Pay {gold} coins"), option("Leave")}), {}, variables);
    EXPECT_EQ(panel->promptText(), "What now, Ann?");
    EXPECT_EQ(panel->buttons()[0]->label(), "Pay 12 coins");

    auto bare = makePanel(choiceBeat(std::nullopt, {option("Yes"), option("No")}));
    EXPECT_EQ(bare->promptText(), "");
    // The panel is not shown here, so isVisible() would be false for every child. isVisibleTo asks
    // instead whether the prompt would show once the panel does.
    EXPECT_FALSE(bare->findChild<QWidget*>("choicePrompt")->isVisibleTo(bare.get()));
    EXPECT_LT(bare->heightFor(1248, 1.0), panel->heightFor(1248, 1.0));
    auto empty = makePanel(choiceBeat("", {option("Yes")}));
    // An empty prompt must take no more room than a missing one, so no blank gap is left above the
    // buttons.
    EXPECT_EQ(empty->heightFor(1248, 1.0), makePanel(choiceBeat(std::nullopt, {option("Yes")}))->heightFor(1248, 1.0));
}

TEST_F(ChoicePanelTest, HoverChangesTheLookOver150MsAndARebuildWithTheSameBeatKeepsIt) {
    const StoryBeatPtr beat = choiceBeat("Pick", {option("One"), option("Two")});
    auto panel = makePanel(beat);
    ChoiceButton* button = panel->buttons()[0];
    hover(button, true);
    EXPECT_TRUE(button->isHovered());
    clock.advance(70);
    // 70 of 150 ms is a little under half way. The wide bounds leave room for an easing curve
    // while still ruling out a jump to either end.
    EXPECT_GT(button->hoverProgress(), 0.2);
    EXPECT_LT(button->hoverProgress(), 0.8);
    // 170 ms have now passed, more than the whole fade, so the progress must have stopped at
    // exactly 1.
    clock.advance(100);
    EXPECT_DOUBLE_EQ(button->hoverProgress(), 1.0);

    // The host's rebuild for the same beat keeps the buttons and their hover.
    panel->setInputs(
        beat, *beat->choices, [this](int index) { picked.push_back(index + 100); }, {}, JsonValue(Json::object()));
    // An assertion rather than an expectation: had the rebuild replaced the buttons, the pointer
    // used below would be stale.
    ASSERT_EQ(panel->buttons()[0], button);
    EXPECT_TRUE(button->isHovered());
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(40, 20));
    // The new callback adds 100, so option 0 arriving as 100 shows that the kept button calls the
    // new callback and not the first one.
    EXPECT_EQ(picked, std::vector<int>{100});

    hover(button, false);
    clock.advance(200);
    EXPECT_FALSE(button->isHovered());
    EXPECT_DOUBLE_EQ(button->hoverProgress(), 0.0);
}

TEST_F(ChoicePanelTest, RendersAHoveredOptionInAmberAndNumbersAroundAHiddenOne) {
    QWidget backdrop;
    backdrop.resize(1280, 720);
    // Without this the backdrop would not fill itself with the palette colour that the glow check
    // compares against.
    backdrop.setAutoFillBackground(true);
    QPalette palette = backdrop.palette();
    palette.setColor(QPalette::Window, QColor(0xFF233041));
    backdrop.setPalette(palette);
    const StoryBeatPtr beat = choiceBeat("The bridge creaks under the storm. What do you do?",
                                         {option("Cross it quickly"), option("Call out to Eris", "flag:met_eris"),
                                          option("Wait for the storm to pass")});
    auto* panel = new ChoicePanel(
        beat, *beat->choices, [](int) {}, {}, JsonValue(Json::object()), &backdrop);
    panel->setUiScale(1.0);
    panel->setGeometry(panel->placementIn(backdrop.size(), 1.0));
    ASSERT_EQ(panel->buttons().size(), 2u);
    hover(panel->buttons()[1], true);
    // Longer than the 150 ms fade, so the picture shows the full hover colour and not a blend on
    // the way.
    clock.advance(200);
    const QImage image = test::renderWidget(backdrop);
    test::saveShot(image, "choice_panel_hover");

    // A button's geometry is relative to the panel, while the picture is of the backdrop, so it is
    // moved by the panel's position.
    const QRect hovered = panel->buttons()[1]->geometry().translated(panel->pos());
    const QRect plain = panel->buttons()[0]->geometry().translated(panel->pos());
    // The hovered option's ground is amber, halfway between its label and chevron.
    const QPoint amberAt(hovered.left() + hovered.width() * 3 / 4, hovered.top() + 6);
    EXPECT_TRUE(std::abs(image.pixelColor(amberAt).red() - 0xFF) <= 3 &&
                std::abs(image.pixelColor(amberAt).green() - 0xA0) <= 6 && image.pixelColor(amberAt).blue() <= 10)
        << image.pixelColor(amberAt).name().toStdString();
    // The other is dark, its badge amber.
    EXPECT_LT(image.pixelColor(plain.left() + plain.width() * 3 / 4, plain.top() + 6).lightness(), 60);
    const QPoint badge(plain.left() + 12 + 4, plain.center().y());
    EXPECT_GT(image.pixelColor(badge).red(), 230);
    EXPECT_GT(image.pixelColor(badge).green(), 140);
    // The glow spills just above the hovered button.
    const QColor above = image.pixelColor(hovered.center().x(), hovered.top() - 3);
    const QColor backdropColor(0xFF233041);
    // The backdrop's red is 0x23, or 35, so the pixel three above the button must exceed 45 to
    // count as lit by the glow.
    EXPECT_GT(above.red(), backdropColor.red() + 10) << above.name().toStdString();
    EXPECT_EQ(badges(*panel), (std::vector<int>{1, 2}));
}

} // namespace
} // namespace zd
