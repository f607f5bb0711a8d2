/*
 * Drives the world's status bar, round buttons, menu, bag and settings panel as real widgets and
 * checks their state, their callbacks and their drawn pixels. The overlay fixtures lay their
 * widget over a painted host, and its callbacks append names to a shared list that the tests
 * compare, so order and extra calls are caught too. The menu is built in its fixture's
 * constructor, but the bag and the settings panel need open() before their pointer may be used.
 * Pixel checks render the host, so widget rectangles are mapped to host coordinates first. The
 * settings tests also touch process-wide singletons, which they reset around their use.
 */
#include "screens/world/world_hud.h"

#include "audio/audio_controller.h"
#include "config/ui_settings.h"
#include "platform/preferences.h"
#include "support/fake_audio_engine.h"
#include "support/test_support.h"
#include "widgets/animated_sprite.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/toggle_switch.h"
#include "widgets/widget_test_support.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zd {
namespace {

// Compares channel by channel with an inclusive tolerance and ignores alpha: a wanted red of 200
// with tolerance 40 accepts 160 to 240. Drawn icons have smoothed edges, so exact matches would
// miss many pixels.
bool hudNear(QColor a, QRgb b, int tolerance = 40) {
    const QColor c = QColor::fromRgba(b);
    return std::abs(a.red() - c.red()) <= tolerance && std::abs(a.green() - c.green()) <= tolerance &&
           std::abs(a.blue() - c.blue()) <= tolerance;
}

// The base in which every optional value is set, giving eight segments. Tests change a copy of it,
// so a segment missing from the result is due to that change.
WorldStatusInputs fullStatus() {
    WorldStatusInputs in;
    in.hp = 7;
    in.maxHp = 10;
    in.mana = 3;
    in.maxMana = 5;
    in.planet = "Veyra";
    in.timeOfDay = "Dawn";
    in.date = "Day 3 \u00B7 Bloomtide";
    in.money = "\u00A412";
    in.duelLevel = 4;
    in.deckName = "Ember Wall";
    return in;
}

TEST(WorldStatusBar, TheSegmentsFollowTheirRules) {
    struct Case {
        const char* name;
        std::function<void(WorldStatusInputs&)> change;
        std::vector<std::string> texts;
        std::vector<int> widths;
    };
    // Widths are listed beside the texts because a dropped segment must take its own width with
    // it: the date keeps 260 and the deck name 150, whatever stands before them.
    const std::vector<Case> cases{
        {"everything given",
         [](WorldStatusInputs&) {},
         {"7/10", "3/5", "Veyra", "Dawn", "Day 3 \u00B7 Bloomtide", "\u00A412", "Lv 4", "Ember Wall"},
         {200, 200, 200, 200, 260, 200, 200, 150}},
        {"no mana at all: no mana segment",
         [](WorldStatusInputs& in) { in.maxMana = 0; },
         {"7/10", "Veyra", "Dawn", "Day 3 \u00B7 Bloomtide", "\u00A412", "Lv 4", "Ember Wall"},
         {200, 200, 200, 260, 200, 200, 150}},
        {"no mana left of ten still shows",
         [](WorldStatusInputs& in) {
             // The mana segment depends on the maximum, not on what is left: 0 of 10 shows as
             // "0/10", while a maximum of 0 removes the segment.
             in.mana = 0;
             in.maxMana = 10;
         },
         {"7/10", "0/10", "Veyra", "Dawn", "Day 3 \u00B7 Bloomtide", "\u00A412", "Lv 4", "Ember Wall"},
         {200, 200, 200, 200, 260, 200, 200, 150}},
        {"no date, no money, an empty deck name",
         [](WorldStatusInputs& in) {
             in.date.reset();
             in.money.reset();
             // An empty deck name counts as no deck, the same result as the reset optional in the
             // next case.
             in.deckName = "";
         },
         {"7/10", "3/5", "Veyra", "Dawn", "Lv 4"},
         {200, 200, 200, 200, 200}},
        {"no deck at all",
         [](WorldStatusInputs& in) { in.deckName.reset(); },
         {"7/10", "3/5", "Veyra", "Dawn", "Day 3 \u00B7 Bloomtide", "\u00A412", "Lv 4"},
         {200, 200, 200, 200, 260, 200, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldStatusInputs in = fullStatus();
        c.change(in);
        std::vector<std::string> texts;
        std::vector<int> widths;
        for (const auto& segment : WorldStatusBar::segmentsFor(in)) {
            texts.push_back(segment.text.toStdString());
            widths.push_back(segment.maxWidth);
        }
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(widths, c.widths);
    }
    const auto segments = WorldStatusBar::segmentsFor(fullStatus());
    EXPECT_EQ(segments.front().icon, MaterialIcons::favorite);
    EXPECT_EQ(segments.front().color, QColor::fromRgba(MaterialColors::red.shade(400)));
    // Index 6 is the duel level when all eight segments are present: health, mana, planet, time,
    // date, money, level, deck. Adding a segment before it moves this index.
    EXPECT_EQ(segments[6].icon, MaterialIcons::militaryTech);
    EXPECT_EQ(segments[6].color, QColor::fromRgba(MaterialColors::orange.shade(400)));
}

TEST(WorldStatusBar, LongTextsAreCutAtTheirSegmentsWidth) {
    // 120 wide letters overflow even the widest limit, and the three fields that get them have
    // different limits: 200 for the planet, 260 for the date and 150 for the deck.
    const std::string longText(120, 'W');
    WorldStatusInputs in = fullStatus();
    in.date = longText;
    in.deckName = longText;
    in.planet = longText;
    WorldStatusBar bar;
    bar.setInputs(in);
    for (WorldStatusSegment* segment : bar.segmentWidgets()) {
        // text() keeps the full string and shownText() holds what is drawn, so the full text tells
        // which segments were meant to be cut.
        if (segment->text().toStdString() != longText) {
            EXPECT_EQ(segment->shownText(), segment->text()) << "short texts are whole";
            continue;
        }
        SCOPED_TRACE(segment->maxTextWidth());
        EXPECT_TRUE(segment->shownText().endsWith(QChar(0x2026)));
        EXPECT_LE(segment->shownTextWidth(), segment->maxTextWidth());
        // The lower bound catches a text cut far too early: with a limit of 200 the shown text
        // must be wider than 170 and at most 200, ellipsis included.
        EXPECT_GT(segment->shownTextWidth(), segment->maxTextWidth() - 30);
    }
    // Fed the same values again, the bar keeps its segment widgets.
    const auto before = bar.segmentWidgets();
    bar.setInputs(in);
    // The vectors hold pointers, so equality means the very same widgets were kept, not rebuilt
    // ones with equal content.
    EXPECT_EQ(bar.segmentWidgets(), before);
}

TEST(WorldStatusBar, TheFullBarShowsTheHeartsRedAndTheMedalsOrange) {
    QWidget host;
    host.resize(700, 90);
    host.setAutoFillBackground(true);
    QPalette palette = host.palette();
    palette.setColor(QPalette::Window, QColor(0x3A, 0x6B, 0x3A));
    host.setPalette(palette);
    auto* bar = new WorldStatusBar(&host);
    bar->setInputs(fullStatus());
    const int width = WorldStatusBar::kMaxWidth;
    // No layout manages the bar here, so the test gives it its full width, centres it and asks it
    // for the height that goes with that width.
    bar->setGeometry((host.width() - width) / 2, 10, width, bar->heightForWidth(width));
    host.show();
    QCoreApplication::processEvents();
    const QImage shot = test::renderWidget(host);
    test::saveShot(shot, "world_status_bar");
    const QRect area(bar->geometry());
    EXPECT_GT(test::countPixels(shot, area, [](QColor c) { return hudNear(c, MaterialColors::red.shade(400)); }), 15);
    EXPECT_GT(test::countPixels(shot, area, [](QColor c) { return hudNear(c, MaterialColors::orange.shade(400)); }),
              15);
    // The frame is darker than the grass behind it.
    const QColor inFrame = shot.pixelColor(area.left() + 4, area.center().y());
    EXPECT_LT(inFrame.lightness(), QColor(0x3A, 0x6B, 0x3A).lightness());
    EXPECT_LE(area.width(), WorldStatusBar::kMaxWidth);
}

TEST(WorldHudButtons, ThreeRoundButtonsNamedByTheirTooltipsCallTheLatestCallbacks) {
    QWidget host;
    host.resize(120, 220);
    host.setAutoFillBackground(true);
    QPalette palette = host.palette();
    palette.setColor(QPalette::Window, QColor(0x4A, 0x70, 0x90));
    host.setPalette(palette);
    auto* hud = new WorldHudButtons(&host);
    std::vector<std::string> calls;
    // The first set has two empty callbacks and is replaced before any click; "first inventory" in
    // the list would mean that a button kept its old callback.
    hud->setInputs({[&] { calls.push_back("first inventory"); }, {}, {}});
    hud->setInputs(
        {[&] { calls.push_back("inventory"); }, [&] { calls.push_back("cards"); }, [&] { calls.push_back("menu"); }});
    hud->move(30, 10);
    hud->adjustSize();
    host.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(hud->buttons().size(), 3u);
    const std::vector<std::string> names{"Inventory", "Cards & Decks", "Menu"};
    for (std::size_t i = 0; i < 3; ++i) {
        WorldHudButton* button = hud->buttons()[i];
        EXPECT_EQ(button->toolTip().toStdString(), names[i]);
        EXPECT_EQ(button->accessibleName().toStdString(), names[i]);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"inventory", "cards", "menu"}));
    // QRect::bottom() is the last row inside the rectangle, so one more is taken off to get the
    // gap. For example, a button over rows 0 to 47 and the next at row 56 give 56 - 47 - 1 = 8.
    EXPECT_EQ(hud->buttons()[1]->y() - hud->buttons()[0]->geometry().bottom() - 1, WorldHudButtons::kSpacing);

    const QImage shot = test::renderWidget(host);
    test::saveShot(shot, "world_hud_buttons");
    for (WorldHudButton* button : hud->buttons()) {
        const QRect box(button->mapTo(&host, QPoint(0, 0)), button->size());
        EXPECT_GT(test::countPixels(shot, box, [](QColor c) { return c.lightness() > 230; }), 20) << "a white icon";
        // The circle is darker than the map behind it.
        EXPECT_LT(shot.pixelColor(box.center() + QPoint(0, 20)).lightness(), QColor(0x4A, 0x70, 0x90).lightness());
    }
}

// A bright picture standing for the map under the menu.
class HudTestPicture : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Both end colours have a lightness of 168 out of 255, bright enough for the dimming
        // check, which wants a drop of more than 40.
        QLinearGradient sky(0, 0, width(), height());
        sky.setColorAt(0, QColor(0xF0, 0xC0, 0x60));
        sky.setColorAt(1, QColor(0x60, 0xC0, 0xF0));
        painter.fillRect(rect(), sky);
    }
};

class WorldMenuTest : public ::testing::Test {
protected:
    WorldMenuTest() {
        host.resize(900, 700);
        WorldMenuOverlay::Inputs inputs;
        // Makes a callback that appends its name to the list. The name is captured as a pointer,
        // which holds because the arguments are string literals; the fixture itself has to outlive
        // the menu's callbacks.
        const auto record = [this](const char* name) { return [this, name] { calls.push_back(name); }; };
        inputs.onClose = record("close");
        inputs.onInventory = record("inventory");
        inputs.onCards = record("cards");
        inputs.onEquipment = record("equipment");
        inputs.onAlchemy = record("alchemy");
        inputs.onConfidants = record("confidants");
        inputs.onSettings = record("settings");
        inputs.onQuit = record("quit");
        menu = new WorldMenuOverlay(inputs, &host);
        host.show();
        QCoreApplication::processEvents();
    }
    // Finds the widget that really lies under the point and clicks it in its own coordinates,
    // since QTest delivers the click to the widget it is given. Where no child lies there, the
    // menu itself gets the press.
    void clickAt(QPoint point) {
        QWidget* target = menu->childAt(point);
        QWidget* receiver = target ? target : menu;
        QTest::mouseClick(receiver, Qt::LeftButton, {}, receiver->mapFrom(menu, point));
    }

    HudTestPicture host;
    WorldMenuOverlay* menu = nullptr;
    std::vector<std::string> calls;
};

TEST_F(WorldMenuTest, PressesOnThePanelStayAndPressesOnTheBarrierOrTheInsetClose) {
    const QRect panel = menu->panelRect();
    ASSERT_GT(panel.height(), 300);
    // The panel is narrower than kWidth by the inset on both sides; that strip looks like part of
    // the barrier and must close the menu like it.
    EXPECT_EQ(panel.width(), WorldMenuOverlay::kWidth - 2 * Modal::kInset);
    const auto& buttons = menu->buttons();
    ASSERT_EQ(buttons.size(), 8u);
    // Between the first two buttons, on the panel.
    const QRect first(buttons[0]->mapTo(menu, QPoint(0, 0)), buttons[0]->size());
    // bottom() + 1 is the first row below the button, and half the gap more lands in the middle of
    // the space before the second one.
    clickAt(QPoint(first.center().x(), first.bottom() + 1 + WorldMenuOverlay::kButtonGap / 2));
    EXPECT_TRUE(calls.empty()) << "the panel keeps the press";
    // On the dimmed area.
    clickAt(QPoint(20, 20));
    EXPECT_EQ(calls, std::vector<std::string>{"close"});
    // In the 24-px inset beside the panel.
    calls.clear();
    clickAt(QPoint(panel.left() - Modal::kInset / 2, panel.center().y()));
    EXPECT_EQ(calls, std::vector<std::string>{"close"});
}

TEST_F(WorldMenuTest, EachButtonCallsItsCallback) {
    // The pairs follow the menu's order from top to bottom, and Resume shares the close callback.
    // The list is cleared before each click, so a button that calls twice or calls a neighbour's
    // callback fails at its own entry.
    const std::vector<std::pair<std::string, std::string>> expected{
        {"Resume", "close"},        {"Inventory", "inventory"},   {"Cards & Decks", "cards"},
        {"Equipment", "equipment"}, {"Alchemy", "alchemy"},       {"Confidants", "confidants"},
        {"Settings", "settings"},   {"Quit to Main Menu", "quit"}};
    ASSERT_EQ(menu->buttons().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        WorldMenuButton* button = menu->buttons()[i];
        EXPECT_EQ(button->text().toStdString(), expected[i].first);
        calls.clear();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        EXPECT_EQ(calls, std::vector<std::string>{expected[i].second}) << expected[i].first;
    }
    // The title row's cross closes too.
    calls.clear();
    QAbstractButton* cross = nullptr;
    // The cross is not among the eight entries of buttons(), so it is looked up by its accessible
    // name.
    for (auto* button : menu->findChildren<QAbstractButton*>()) {
        if (button->accessibleName() == "Close") {
            cross = button;
        }
    }
    ASSERT_NE(cross, nullptr);
    QTest::mouseClick(cross, Qt::LeftButton, {}, cross->rect().center());
    EXPECT_EQ(calls, std::vector<std::string>{"close"});
}

TEST_F(WorldMenuTest, TheMenuDimsThePictureAndQuitsInRed) {
    const QImage shot = test::renderWidget(host);
    test::saveShot(shot, "world_menu_overlay");
    QImage picture(host.size(), QImage::Format_ARGB32_Premultiplied);
    {
        // With the menu hidden the same host gives the undimmed reference picture, so the
        // comparison does not depend on the gradient's exact colours.
        menu->hide();
        picture = test::renderWidget(host);
        menu->show();
    }
    const QPoint corner(30, 30);
    EXPECT_LT(shot.pixelColor(corner).lightness(), picture.pixelColor(corner).lightness() - 40)
        << "the barrier dims the picture";
    WorldMenuButton* quit = menu->buttons().back();
    // Leaves out the first 40 pixels, so that the count rests on the label's text and not on what
    // is drawn at the button's left end.
    const QRect label(quit->mapTo(&host, QPoint(40, 0)), QSize(quit->width() - 40, quit->height()));
    EXPECT_GT(
        test::countPixels(
            shot, label, [](QColor c) { return c.red() > 180 && c.red() > c.green() + 60 && c.red() > c.blue() + 60; }),
        20)
        << "the quit label is red";
    // The other labels are white.
    WorldMenuButton* resume = menu->buttons().front();
    const QRect resumeLabel(resume->mapTo(&host, QPoint(40, 0)), QSize(resume->width() - 40, resume->height()));
    EXPECT_GT(test::countPixels(shot, resumeLabel, [](QColor c) { return c.lightness() > 230; }), 20);
}

// Derives name and description from the id, so a test can tell from the pane's text which item is
// shown: "one" becomes "Item one" and "About one.". No sprite is set, so the emoji stands for the
// item.
InvItem hudItem(std::string id, int64_t count, std::vector<ItemAction> actions = {}, std::string icon = "🧪") {
    InvItem item;
    item.id = id;
    item.name = "Item " + id;
    item.icon = std::move(icon);
    item.description = "About " + id + ".";
    item.actions = std::move(actions);
    item.count = count;
    return item;
}

class WorldInventoryTest : public ::testing::Test {
protected:
    // The action callback records item id and action id joined by a colon, so one string shows
    // that the right action reached the right item.
    void open(std::vector<InvItem> items) {
        host.resize(900, 700);
        bag = new WorldInventoryOverlay(
            std::move(items), [this] { calls.push_back("close"); },
            [this](const InvItem& item, const ItemAction& action) { calls.push_back(item.id + ":" + action.id); },
            &host);
        host.show();
        QCoreApplication::processEvents();
    }
    // Returns an empty string for a missing label too, so an isEmpty() check passes whether the
    // pane left the label out or left it blank.
    QString detailText(const char* name) const {
        auto* label = bag->detail()->findChild<QLabel*>(name);
        return label ? label->text() : QString();
    }
    // Asks for the slot list anew at every click, because new inputs may change the slots. The
    // index must be below the slot count, which is not checked here.
    void clickSlot(size_t index) {
        QTest::mouseClick(bag->slotWidgets()[index], Qt::LeftButton, {}, bag->slotWidgets()[index]->rect().center());
    }

    HudTestPicture host;
    WorldInventoryOverlay* bag = nullptr;
    std::vector<std::string> calls;
};

TEST_F(WorldInventoryTest, AnEmptyBagShowsTwentyEmptySlotsAndTheHint) {
    open({});
    ASSERT_EQ(bag->slotWidgets().size(), 20u);
    for (WorldInventorySlot* slot : bag->slotWidgets()) {
        EXPECT_FALSE(slot->item());
    }
    EXPECT_EQ(detailText("inventoryHint"), QStringLiteral("Select an item."));
    EXPECT_EQ(bag->panelRect().width(), WorldInventoryOverlay::kWidth - 2 * Modal::kInset);
    // A click on a slot without an item must leave the selection unset, not select index 3.
    clickSlot(3);
    EXPECT_FALSE(bag->selected());
}

TEST_F(WorldInventoryTest, SlotsPaneAndActions) {
    InvItem unknown;
    unknown.id = "mystery";
    unknown.name = "mystery";
    open({hudItem("one", 1), hudItem("three", 3, {{"drop", "Drop"}, {"eat", "Eat"}}), unknown});
    clickSlot(0);
    EXPECT_EQ(bag->selected(), 0u);
    EXPECT_TRUE(bag->slotWidgets()[0]->isSelected());
    EXPECT_EQ(detailText("inventoryName"), QStringLiteral("Item one"));
    // A count of 1 shows no multiplier, as opposed to the "×3" of the next slot.
    EXPECT_TRUE(detailText("inventoryCount").isEmpty());
    EXPECT_TRUE(bag->actionButtons().empty());
    clickSlot(1);
    EXPECT_FALSE(bag->slotWidgets()[0]->isSelected());
    EXPECT_EQ(detailText("inventoryCount"), QStringLiteral("×3"));
    EXPECT_EQ(detailText("inventoryDescription"), QStringLiteral("About three."));
    ASSERT_EQ(bag->actionButtons().size(), 2u);
    EXPECT_EQ(bag->actionButtons()[0]->accessibleName(), QStringLiteral("Drop"));
    EXPECT_EQ(bag->actionButtons()[1]->accessibleName(), QStringLiteral("Eat"));
    // The record holds the action's id "eat", not its label "Eat", and the item selected last.
    QTest::mouseClick(bag->actionButtons()[1], Qt::LeftButton);
    EXPECT_EQ(calls, std::vector<std::string>{"three:eat"});
    // An item the catalog does not know: its id, the question mark, nothing more.
    clickSlot(2);
    EXPECT_EQ(detailText("inventoryName"), QStringLiteral("mystery"));
    EXPECT_TRUE(detailText("inventoryDescription").isEmpty());
    EXPECT_TRUE(bag->actionButtons().empty());
    // The test never sets an icon on this item, yet the slot's item carries the question mark.
    EXPECT_EQ(bag->slotWidgets()[2]->item()->icon, "❔");
    // Names and labels are plain text.
    open({hudItem("<b>x</b>", 1, {{"use", "<i>Use</i>"}})});
    clickSlot(0);
    EXPECT_EQ(detailText("inventoryName"), QStringLiteral("Item <b>x</b>"));
    // text() returns the raw string in any format, so the check above would pass for rich text
    // too. The format is what keeps the tags from being interpreted, as a QLabel guesses it by
    // default.
    EXPECT_EQ(bag->detail()->findChild<QLabel*>("inventoryName")->textFormat(), Qt::PlainText);
}

TEST_F(WorldInventoryTest, TheSelectionKeepsItsIndexWhenTheLastOfAnItemGoes) {
    open({hudItem("a", 1), hudItem("b", 2), hudItem("c", 1)});
    // The selection is an index, not an item id: with slot 0 selected, removing "a" puts "b" under
    // it and the pane must follow.
    clickSlot(0);
    // The host drops the last "a": the rest move up, the selection stays on slot 0.
    bag->setInputs({hudItem("b", 2), hudItem("c", 1)}, nullptr, nullptr);
    EXPECT_EQ(bag->selected(), 0u);
    EXPECT_EQ(detailText("inventoryName"), QStringLiteral("Item b"));
    clickSlot(1);
    // Index 1 now lies past the end of a list of one, so the pane falls back to the hint instead
    // of reading a missing item.
    bag->setInputs({hudItem("b", 2)}, nullptr, nullptr);
    EXPECT_EQ(detailText("inventoryHint"), QStringLiteral("Select an item."));
    // Opening afresh selects nothing.
    clickSlot(0);
    bag->reopen();
    EXPECT_FALSE(bag->selected());
}

// The bag had exactly twenty slots: a twenty-first item could never be seen, used or dropped.
TEST_F(WorldInventoryTest, MoreThanTwentyItemsGrowTheGridByWholeRows) {
    EXPECT_EQ(WorldInventoryOverlay::slotCountFor(0), 20);
    EXPECT_EQ(WorldInventoryOverlay::slotCountFor(20), 20);
    // The count is rounded up to whole rows of five with a floor of 20: 21 items need a fifth row
    // and give 25, 26 need a sixth and give 30.
    EXPECT_EQ(WorldInventoryOverlay::slotCountFor(21), 25);
    EXPECT_EQ(WorldInventoryOverlay::slotCountFor(26), 30);
    std::vector<InvItem> items;
    for (int i = 0; i < 21; ++i) {
        items.push_back(hudItem("i" + std::to_string(i), 1));
    }
    open(items);
    ASSERT_EQ(bag->slotWidgets().size(), 25u);
    // Index 20 is the twenty-first item, the first slot of the added row; the other four slots of
    // that row stay empty.
    clickSlot(20);
    EXPECT_EQ(detailText("inventoryName"), QStringLiteral("Item i20"));
    // The panel stays inside the window: the grid scrolls.
    EXPECT_LE(bag->panelRect().height(), Modal::kMaxHeight);
}

// A selected item's pane leaves the grid less than its height: the scroll bar that then shows
// takes no column, and the fifth slot of each row is still whole inside the view.
TEST_F(WorldInventoryTest, TheScrollBarOfASelectedItemLeavesEveryColumnInView) {
    std::vector<InvItem> items;
    // Thirty items fill six rows, and three actions with a long description make the pane tall, so
    // the grid's share of the panel becomes too small for its rows.
    for (int i = 0; i < 30; ++i) {
        items.push_back(hudItem("i" + std::to_string(i), 2, {{"drop", "Drop"}, {"use", "Use"}, {"give", "Give"}}));
    }
    items[4].description = "A long description that wraps over several lines of the pane, so that the pane grows "
                           "taller and the grid above it has to scroll to show all of its rows.";
    open(items);
    clickSlot(4);
    QCoreApplication::processEvents();
    auto* scroll = bag->findChild<QScrollArea*>("inventoryScroll");
    ASSERT_NE(scroll, nullptr);
    // Without a visible scroll bar the loop below would pass and prove nothing, so this stops the
    // test.
    ASSERT_TRUE(scroll->verticalScrollBar()->isVisible()) << "the grid did not need to scroll";
    // Walks the last slot of each row: with five columns that is 4, 9, 14 and so on up to 29.
    for (size_t column = WorldInventoryOverlay::kColumns - 1; column < bag->slotWidgets().size();
         column += WorldInventoryOverlay::kColumns) {
        WorldInventorySlot* slot = bag->slotWidgets()[column];
        // This is the x just past the slot's last pixel, so a value equal to the viewport's width
        // still means the slot is whole.
        const int right = slot->mapTo(scroll->viewport(), QPoint(slot->width(), 0)).x();
        EXPECT_LE(right, scroll->viewport()->width()) << "slot " << column;
    }
}

TEST_F(WorldInventoryTest, AnUndecodableSpriteKeepsItsEmoji) {
    InvItem item = hudItem("gem", 1, {}, "💎");
    SpriteAnim sprite;
    // The sheet does not exist, so loading it must fail and leave the emoji in place.
    sprite.sheet = "assets/sprites/missing_gem.png";
    item.sprite = sprite;
    open({item});
    auto* icon = bag->slotWidgets()[0]->findChild<AnimatedSprite*>();
    ASSERT_NE(icon, nullptr);
    // Gives a load that runs through the event loop time to end; checked at once, the icon would
    // have no image in any case.
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(icon->imageAvailable());
    EXPECT_FALSE(icon->painter());
}

TEST_F(WorldInventoryTest, PictureOfTheBagWithASelectedSlot) {
    open({hudItem("potion", 3, {{"drop", "Drop"}, {"drink", "Drink"}}, "🧪"), hudItem("apple", 1, {}, "🍎")});
    clickSlot(0);
    QCoreApplication::processEvents();
    const QImage shot = test::renderWidget(host);
    test::saveShot(shot, "world_inventory_selected");
    const QRect slot(bag->slotWidgets()[0]->mapTo(&host, QPoint(0, 0)), bag->slotWidgets()[0]->size());
    // Shrinks the slot to its top three rows, since -height + 3 on the bottom edge leaves a height
    // of 3. The amber found there is then the border and not the potion's picture.
    EXPECT_GT(test::countPixels(shot, slot.adjusted(0, 0, 0, -slot.height() + 3),
                                [](QColor c) { return hudNear(c, WorldInventorySlot::kSelectedBorder, 50); }),
              10)
        << "the amber border";
    const QRect apple(bag->slotWidgets()[1]->mapTo(&host, QPoint(0, 0)), bag->slotWidgets()[1]->size());
    // The second slot is not selected, so its red comes from the emoji; this also shows that emoji
    // are drawn in colour.
    EXPECT_GT(test::countPixels(shot, apple, [](QColor c) { return c.red() > 170 && c.green() < 90 && c.blue() < 90; }),
              20)
        << "the apple's red";
}

class WorldSettingsTest : public ::testing::Test {
protected:
    // Both singletons outlive a test, so they are reset before the panel is made, and the fake
    // engine keeps the tests from playing sound.
    WorldSettingsTest() {
        Preferences::resetInstance();
        AudioController::resetForTesting(std::make_shared<test::FakeAudioEngine>());
        host.resize(900, 700);
    }
    ~WorldSettingsTest() override {
        // The panel goes first, while the controller and preferences it was used with are still in
        // place. Deleting a child also takes it off the host, so the host does not delete it
        // again, and a null panel is harmless.
        delete panel;
        AudioController::resetForTesting(std::make_shared<test::FakeAudioEngine>());
        Preferences::resetInstance();
    }
    void open(bool persist = true) {
        // The second callback is a coroutine that finishes at once, standing in for the reset
        // action.
        panel = new WorldSettingsOverlay(
            [this] { calls.push_back("close"); }, []() -> QCoro::Task<void> { co_return; }, persist,
            [this](bool on) { calls.push_back(on ? "persist on" : "persist off"); }, &host);
        host.show();
        QCoreApplication::processEvents();
    }

    HudTestPicture host;
    WorldSettingsOverlay* panel = nullptr;
    std::vector<std::string> calls;
};

TEST_F(WorldSettingsTest, TheVolumesComeFromTheAudioControllerAndGoBackToIt) {
    // The volumes are set before open(), so the texts must come from the controller's state. Row 0
    // is the master volume, row 1 the music and row 2 the effects.
    test::runTask(AudioController::instance().setMusicVolume(0.6));
    test::runTask(AudioController::instance().setMasterVolume(0.125));
    open();
    EXPECT_EQ(panel->valueText(1), QStringLiteral("60"));
    EXPECT_EQ(panel->valueText(0), QStringLiteral("13"));
    // Halves round up: 0.125 is 12.5 % and shows 13, 0.005 is 0.5 % and shows 1, while 0.004 stays
    // at 0.
    const std::vector<std::pair<double, int>> rounding{{0.125, 13}, {0.6, 60}, {0.005, 1}, {0.004, 0}, {1, 100}};
    for (const auto& [volume, shown] : rounding) {
        EXPECT_EQ(WorldSettingsOverlay::percentOf(volume), shown) << volume;
    }
    panel->sfxSlider()->setValue(WorldSettingsOverlay::kSliderSteps / 4);
    EXPECT_EQ(panel->valueText(2), QStringLiteral("25"));
    // Setting a volume is a coroutine, so the event loop runs a few rounds before the controller
    // is read.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_DOUBLE_EQ(AudioController::instance().sfxVolume(), 0.25);
    EXPECT_EQ(panel->persistSwitch()->accessibleName(), QStringLiteral("Persist world"));
    EXPECT_TRUE(panel->persistSwitch()->isChecked());
    // The switch starts on, as open() passes true by default, so one click must report "off".
    QTest::mouseClick(panel->persistSwitch(), Qt::LeftButton);
    EXPECT_EQ(calls, std::vector<std::string>{"persist off"});
    // Escape is not the panel's.
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_EQ(calls, std::vector<std::string>{"persist off"});
}

TEST_F(WorldSettingsTest, ToggleFullscreenTwiceReturnsToTheFormerMode) {
    UISettings::resetInstance();
    std::vector<bool> asked;
    // Replaces the window call with a recorder, so no real window changes mode. The lambda holds a
    // reference to the local list, which is why the instance is reset before the test returns.
    UISettings::instance().setWindowFullScreen = [&asked](bool on) -> QCoro::Task<void> {
        asked.push_back(on);
        co_return;
    };
    open();
    const bool before = UISettings::instance().fullscreen();
    QTest::mouseClick(panel->fullscreenButton(), Qt::LeftButton);
    // The toggle may finish in later turns of the event loop; the second click must come after the
    // first has settled, or it could start from the old mode.
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_NE(UISettings::instance().fullscreen(), before);
    QTest::mouseClick(panel->fullscreenButton(), Qt::LeftButton);
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(UISettings::instance().fullscreen(), before);
    // Checks that the window was asked once per click and with the new mode each time, which the
    // final state alone would not show.
    EXPECT_EQ(asked, (std::vector<bool>{!before, before}));
    UISettings::resetInstance();
}

TEST_F(WorldSettingsTest, PictureOfTheSettings) {
    open(false);
    const QImage shot = test::renderWidget(host);
    test::saveShot(shot, "world_settings_overlay");
    const QRect reset(panel->resetButton()->mapTo(&host, QPoint(0, 0)), panel->resetButton()->size());
    // Asks for as many red pixels as ten full rows of the button, which red lettering or a thin
    // border would hardly reach; the button's ground itself has to be red.
    EXPECT_GT(test::countPixels(shot, reset, [](QColor c) { return c.red() > 150 && c.green() < 80 && c.blue() < 80; }),
              reset.width() * 10)
        << "the red reset button";
}

} // namespace
} // namespace zd
