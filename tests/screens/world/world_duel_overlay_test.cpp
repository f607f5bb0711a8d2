// The duel result card: what it says for a victory and a defeat, its spoils lines and level bar,
// that only Continue closes it, and the drawn card's accent border and level-up badge.

#include "screens/world/world_duel_overlay.h"

#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/widget_test_support.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace zd {
namespace {

// Two flat bands give the dimming check a known colour to compare with. At the host's height of
// 720 the sky fills rows 0 to 239, so the pixel read at (20, 20) is sky, whose blue is 0xE0 before
// dimming.
class DuelBackdrop : public QWidget {
public:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0xFF4A7A3A));
        painter.fillRect(QRect(0, 0, width(), height() / 3), QColor(0xFF7FB3E0));
    }
};

// Three lines that cover the forms lootTexts() can report: a single item, a counted item with its
// own emoji, and a counted item whose emoji is nullopt.
DuelResult victoryWithSpoils() {
    return DuelResult{true, 150, 4, {{"25.00", 1, "✦"}, {"Coin Pouch", 2, "👛"}, {"Ember Drake", 3, std::nullopt}}};
}

class WorldDuelOverlayTest : public ::testing::Test {
protected:
    WorldDuelOverlayTest() { host.resize(1000, 720); }

    // The overlay is a child of host and is shown explicitly, because Qt keeps a child added to an
    // already visible parent hidden. A second call overwrites the pointer, so a test that opens
    // twice deletes the first overlay itself. The ASSERT leaves this helper, not the calling test.
    void open(DuelResult result, int64_t level = 4, int64_t exp = 40, int64_t expToNext = 133) {
        overlay = new WorldDuelResultOverlay(
            std::move(result), level, exp, expToNext, [this] { ++continued; }, &host);
        overlay->show();
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        QCoreApplication::processEvents();
    }
    // Flattens a line to "icon|label" or "icon|label|count", so one comparison checks texts and
    // order together. A null count label drops the last part, which tells "no multiplier" from an
    // empty one.
    std::vector<std::string> lootTexts() const {
        std::vector<std::string> lines;
        for (const auto& line : overlay->lootLines()) {
            std::string text = line.icon->text().toStdString() + "|" + line.label->text().toStdString();
            if (line.count != nullptr) {
                text += "|" + line.count->text().toStdString();
            }
            lines.push_back(text);
        }
        return lines;
    }

    DuelBackdrop host;
    WorldDuelResultOverlay* overlay = nullptr;
    int continued = 0;
};

TEST_F(WorldDuelOverlayTest, AVictoryShowsItsExperienceBadgeAndSpoils) {
    open(victoryWithSpoils());
    EXPECT_EQ(overlay->titleLabel()->text(), "VICTORY");
    EXPECT_EQ(overlay->iconLabel()->text(), QString(QChar(MaterialIcons::emojiEvents)));
    EXPECT_EQ(overlay->expLabel()->text(), "+150 EXP");
    ASSERT_NE(overlay->badgeLabel(), nullptr);
    EXPECT_EQ(overlay->badgeLabel()->text(), "⚔ Duel Level Up!  →  Lv 4");
    ASSERT_NE(overlay->spoilsHeading(), nullptr);
    EXPECT_EQ(overlay->spoilsHeading()->text(), "SPOILS");
    // A count of 1 has no multiplier; a card line shows the card back.
    EXPECT_EQ(lootTexts(), (std::vector<std::string>{"✦|25.00", "👛|Coin Pouch|  ×2", "🂠|Ember Drake|  ×3"}));
    EXPECT_EQ(overlay->levelLabel()->text(), "Lv 4");
    EXPECT_EQ(overlay->progressLabel()->text(), "40/133");
    // Level, 40 and 133 come from the defaults of open(), not from the DuelResult; the bar should
    // stand at about 0.301.
    EXPECT_NEAR(overlay->progressBar()->progress(), 40.0 / 133.0, 1e-9);
    EXPECT_EQ(overlay->cardRect().width(), WorldDuelResultOverlay::kCardWidth);
    EXPECT_EQ(overlay->continueButton()->width(), overlay->cardRect().width() - 2 * WorldDuelResultOverlay::kPadX)
        << "Continue spans the card";
}

TEST_F(WorldDuelOverlayTest, ADefeatHasNoBadgeNoSpoilsAndTheRedAccent) {
    // A nullopt level leaves the badge null and an empty spoils list leaves the heading null, so
    // neither widget is made at all.
    open(DuelResult{false, 0, std::nullopt, {}}, 2, 0, 110);
    EXPECT_EQ(overlay->titleLabel()->text(), "DEFEAT");
    EXPECT_EQ(overlay->iconLabel()->text(), QString(QChar(MaterialIcons::sentimentVeryDissatisfied)));
    EXPECT_EQ(overlay->expLabel()->text(), "+0 EXP");
    EXPECT_EQ(overlay->badgeLabel(), nullptr);
    EXPECT_EQ(overlay->spoilsHeading(), nullptr);
    EXPECT_TRUE(overlay->lootLines().empty());
    EXPECT_EQ(overlay->accent(), QColor::fromRgba(MaterialColors::redAccent.shade(200)));
}

TEST(WorldDuelOverlayBar, TheBarFillsTheShareOfTheNextLevelAndStaysEmptyWithoutOne) {
    struct Case {
        int64_t exp;
        int64_t expToNext;
        double progress;
    };
    // The share is clamped at both ends: 250 of 100 would be 2.5 and gives 1, and -5 gives 0. A
    // next-level cost of zero or less gives 0 instead of a division.
    for (const Case& c :
         std::vector<Case>{{50, 100, 0.5}, {0, 100, 0}, {250, 100, 1}, {-5, 100, 0}, {40, 0, 0}, {40, -3, 0}}) {
        EXPECT_DOUBLE_EQ(WorldDuelResultOverlay::barProgress(c.exp, c.expToNext), c.progress)
            << c.exp << "/" << c.expToNext;
    }
}

TEST_F(WorldDuelOverlayTest, OnlyContinueClosesIt) {
    open(victoryWithSpoils());
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseClick(overlay->card(), Qt::LeftButton, {}, QPoint(30, 30));
    // The keys go to the host as well as to the overlay, so a shortcut caught at either place
    // would show up. One count of 0 after the loop covers the clicks and the keys.
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Space}) {
        QTest::keyClick(&host, key);
        QTest::keyClick(overlay, key);
    }
    EXPECT_EQ(continued, 0);
    // Named as it reads, so a screen reader (and a road) finds it.
    EXPECT_EQ(overlay->continueButton()->accessibleName(), QStringLiteral("Continue"));
    QTest::mouseClick(overlay->continueButton(), Qt::LeftButton);
    EXPECT_EQ(continued, 1);
}

TEST_F(WorldDuelOverlayTest, TheDrawnCardsShowTheirAccentBorderAndTheAmberBadge) {
    // By hue, as the border is drawn at 70 % over the card and smoothed at its edge.
    auto isGreen = [](QColor c) {
        return c.green() > c.red() + 30 && c.green() > c.blue() + 60 && c.red() + c.green() + c.blue() > 150;
    };
    auto isRed = [](QColor c) {
        return c.red() > c.green() + 80 && c.red() > c.blue() + 80 && c.red() + c.green() + c.blue() > 150;
    };
    auto isAmber = [](QColor c) { return c.red() > 180 && c.green() > 140 && c.blue() < 120; };
    // The card's left border: a thin column just inside the card's edge, halfway down.
    auto borderStrip = [](const QRect& card) { return QRect(card.left(), card.center().y() - 20, 3, 40); };

    open(victoryWithSpoils());
    const QImage victory = test::renderWidget(host);
    test::saveShot(victory, "world_duel_result_victory");
    const QRect card = overlay->cardRect();
    EXPECT_GT(test::countPixels(victory, borderStrip(card), isGreen), 20);
    // The badge: amber accent text on its amber ground.
    const QRect badge(overlay->badgeLabel()->mapTo(&host, QPoint(0, 0)), overlay->badgeLabel()->size());
    EXPECT_GT(test::countPixels(victory, badge, isAmber), 30);
    // The map beneath is dimmed to 30 %: its sky, well away from the card.
    const QColor sky = victory.pixelColor(20, 20);
    // 0xE0 is 224 and 30 % of it is about 67; the bounds allow roughly 45 to 90, which fails both
    // an undimmed map and a black one.
    EXPECT_LT(sky.blue(), 0xE0 * 0.4);
    EXPECT_GT(sky.blue(), 0xE0 * 0.2);
    // The first card has to go before the second opens, or both would be children of the host and
    // be drawn into the same picture.
    delete overlay;

    open(DuelResult{false, 0, std::nullopt, {}}, 2, 0, 110);
    const QImage defeat = test::renderWidget(host);
    test::saveShot(defeat, "world_duel_result_defeat");
    EXPECT_GT(test::countPixels(defeat, borderStrip(overlay->cardRect()), isRed), 20);
    // The absence of green shows that the accent was replaced, not drawn over a leftover victory
    // border.
    EXPECT_EQ(test::countPixels(defeat, borderStrip(overlay->cardRect()), isGreen), 0);
}

} // namespace
} // namespace zd
