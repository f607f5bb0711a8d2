#include "screens/world/world_hud.h"

#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/widget_test_support.h"

#include <QCoreApplication>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zd {
namespace {

bool hudNear(QColor a, QRgb b, int tolerance = 40) {
    const QColor c = QColor::fromRgba(b);
    return std::abs(a.red() - c.red()) <= tolerance && std::abs(a.green() - c.green()) <= tolerance &&
           std::abs(a.blue() - c.blue()) <= tolerance;
}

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
             in.mana = 0;
             in.maxMana = 10;
         },
         {"7/10", "0/10", "Veyra", "Dawn", "Day 3 \u00B7 Bloomtide", "\u00A412", "Lv 4", "Ember Wall"},
         {200, 200, 200, 200, 260, 200, 200, 150}},
        {"no date, no money, an empty deck name",
         [](WorldStatusInputs& in) {
             in.date.reset();
             in.money.reset();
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
    EXPECT_EQ(segments[6].icon, MaterialIcons::militaryTech);
    EXPECT_EQ(segments[6].color, QColor::fromRgba(MaterialColors::orange.shade(400)));
}

TEST(WorldStatusBar, LongTextsAreCutAtTheirSegmentsWidth) {
    const std::string longText(120, 'W');
    WorldStatusInputs in = fullStatus();
    in.date = longText;
    in.deckName = longText;
    in.planet = longText;
    WorldStatusBar bar;
    bar.setInputs(in);
    for (WorldStatusSegment* segment : bar.segmentWidgets()) {
        if (segment->text().toStdString() != longText) {
            EXPECT_EQ(segment->shownText(), segment->text()) << "short texts are whole";
            continue;
        }
        SCOPED_TRACE(segment->maxTextWidth());
        EXPECT_TRUE(segment->shownText().endsWith(QChar(0x2026)));
        EXPECT_LE(segment->shownTextWidth(), segment->maxTextWidth());
        EXPECT_GT(segment->shownTextWidth(), segment->maxTextWidth() - 30);
    }
    // Fed the same values again, the bar keeps its segment widgets.
    const auto before = bar.segmentWidgets();
    bar.setInputs(in);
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
    EXPECT_EQ(panel.width(), WorldMenuOverlay::kWidth - 2 * Modal::kInset);
    const auto& buttons = menu->buttons();
    ASSERT_EQ(buttons.size(), 8u);
    // Between the first two buttons, on the panel.
    const QRect first(buttons[0]->mapTo(menu, QPoint(0, 0)), buttons[0]->size());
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
        menu->hide();
        picture = test::renderWidget(host);
        menu->show();
    }
    const QPoint corner(30, 30);
    EXPECT_LT(shot.pixelColor(corner).lightness(), picture.pixelColor(corner).lightness() - 40)
        << "the barrier dims the picture";
    WorldMenuButton* quit = menu->buttons().back();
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

} // namespace
} // namespace zd
