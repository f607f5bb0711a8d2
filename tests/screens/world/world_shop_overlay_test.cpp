// The world map's shop panel: its rows, prices and Buy buttons follow the money on hand, only the
// close button closes it, and the drawn panel shows the green and red prices and the card's border.

#include "screens/world/world_shop_overlay.h"

#include "support/test_cards.h"
#include "widgets/widget_test_support.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zd {
namespace {

// A plain backdrop of one known colour. The last test compares a pixel with its green value, 0x6A,
// to see how far the overlay darkens what lies behind it.
class ShopBackdrop : public QWidget {
public:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0xFF4A6A3A)); }
};

ShopOffer itemOffer(std::string id, std::string name, int64_t price, std::string icon = "\U0001F9EA") {
    ShopOffer offer;
    offer.entry.kind = "item";
    offer.entry.id = std::move(id);
    offer.entry.price = price;
    offer.name = std::move(name);
    offer.icon = std::move(icon);
    return offer;
}

// The id is copied and not moved, because namedCard still needs it below. An offer that is not
// known keeps its card empty, which is how the panel learns that the pool lacks it.
ShopOffer cardOffer(std::string id, std::string name, int64_t price, bool known) {
    ShopOffer offer;
    offer.entry.kind = "card";
    offer.entry.id = id;
    offer.entry.price = price;
    offer.name = std::move(name);
    if (known) {
        offer.card = test::namedCard(id);
    }
    return offer;
}

class WorldShopOverlayTest : public ::testing::Test {
protected:
    WorldShopOverlayTest() { host.resize(1000, 720); }

    // The overlay is a child of the host, which deletes it, so the plain pointer needs no cleanup.
    // Events are processed once after showing, so that sizes and positions are settled before a
    // test reads them.
    void open(std::vector<ShopOffer> offers, double money, std::string symbol = "\u2726", int64_t decimals = 0) {
        overlay = new WorldShopOverlay(
            QStringLiteral("Shop"), std::move(offers), money, std::move(symbol), decimals,
            [this](const ShopEntry& entry) { bought.push_back(entry.id); }, [this] { ++closed; }, &host);
        host.show();
        QCoreApplication::processEvents();
    }
    // Looks the label up by object name inside one row. The result is null when the row has no
    // such label.
    QLabel* iconOf(size_t row) const { return overlay->rows()[row]->findChild<QLabel*>("ShopIcon"); }

    ShopBackdrop host;
    WorldShopOverlay* overlay = nullptr;
    // Ids are kept in the order of the clicks, so a test can check both what was bought and that
    // nothing else was.
    std::vector<std::string> bought;
    int closed = 0;
};

// With 5 in hand, a price of 5 can still be paid and 6 cannot, so the limit itself counts as
// covered. Two decimals turn 5 into "G5.00".
TEST_F(WorldShopOverlayTest, RowsShowPricesAndEnableWhatTheMoneyCovers) {
    open({itemOffer("herb", "Healing Herb", 5), itemOffer("elixir", "Elixir", 6), itemOffer("gift", "Gift", 0),
          cardOffer("ember", "Ember Bolt", 2, true), cardOffer("ghost", "ghost", 1, false),
          itemOffer("odd", "odd", 1, "")},
         5, "G", 2);
    EXPECT_EQ(overlay->moneyLabel()->text(), QStringLiteral("G5.00"));
    // Stops the test here if a row is missing, since the loop below indexes rows, prices and
    // buttons up to 5.
    ASSERT_EQ(overlay->rows().size(), 6U);
    // Only the offer with a real card gets the card frame. The card that is not in the pool falls
    // back to the plain row.
    const struct {
        QString price;
        bool enabled;
        QString icon;
        const char* frame;
    } expected[] = {{"G5.00", true, "\U0001F9EA", "ShopRow"},   {"G6.00", false, "\U0001F9EA", "ShopRow"},
                    {"G0.00", true, "\U0001F9EA", "ShopRow"},   {"G2.00", true, "\U0001F0A0", "ShopCardRow"},
                    {"G1.00", true, "\u2754", "ShopRow"},       {"G1.00", true, "", "ShopRow"}};
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(overlay->prices()[i]->text(), expected[i].price);
        EXPECT_EQ(overlay->buyButtons()[i]->isEnabled(), expected[i].enabled);
        EXPECT_EQ(overlay->rows()[i]->objectName(), QString::fromLatin1(expected[i].frame));
        // The last offer was given an empty icon, so its label is not looked up.
        if (i != 5) {
            EXPECT_EQ(iconOf(i)->text(), expected[i].icon);
        }
    }
    // A card missing from the pool has no card: it shows the unknown mark.
    EXPECT_EQ(iconOf(4)->text(), QStringLiteral("\u2754"));
    EXPECT_EQ(overlay->buyButtons()[0]->accessibleName(), QStringLiteral("Buy Healing Herb"));
    // Prices that can and cannot be paid must differ in style. The colours themselves are checked
    // on the drawn panel in the last test.
    EXPECT_NE(overlay->prices()[0]->styleSheet(), overlay->prices()[1]->styleSheet());

    // The disabled second button swallows its click. Herb and Ember Bolt cost 7 together, more
    // than the 5 in hand, yet both are reported: the panel does not lower the money itself and
    // only passes on the wish to buy.
    QTest::mouseClick(overlay->buyButtons()[0], Qt::LeftButton);
    QTest::mouseClick(overlay->buyButtons()[1], Qt::LeftButton);
    QTest::mouseClick(overlay->buyButtons()[3], Qt::LeftButton);
    EXPECT_EQ(bought, (std::vector<std::string>{"herb", "ember"}));
}

TEST_F(WorldShopOverlayTest, OnlyTheCloseButtonCloses) {
    open({itemOffer("herb", "Healing Herb", 5)}, 10);
    // The point lies on the dimmed layer around the panel, where a click must not close the shop.
    // Neither may Escape.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(overlay, Qt::Key_Escape);
    EXPECT_EQ(closed, 0);
    auto* close = overlay->findChild<QAbstractButton*>();
    QAbstractButton* cross = nullptr;
    // The Buy buttons are of the same base type, so the close button has to be found by its
    // accessible name.
    for (QAbstractButton* button : overlay->findChildren<QAbstractButton*>()) {
        if (button->accessibleName() == QStringLiteral("Close")) {
            cross = button;
        }
    }
    ASSERT_NE(close, nullptr);
    ASSERT_NE(cross, nullptr);
    QTest::mouseClick(cross, Qt::LeftButton);
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(bought.empty());
}

TEST_F(WorldShopOverlayTest, AnEmptyShopSaysSoAndALongListScrollsInsideThePanel) {
    open({}, 3);
    auto* empty = overlay->findChild<QLabel*>("ShopEmpty");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(), QStringLiteral("Nothing for sale."));
    EXPECT_EQ(overlay->moneyLabel()->text(), QStringLiteral("\u27263"));
    // The height of the empty panel is the measure that the filled one has to exceed.
    const int emptyHeight = overlay->panelRect().height();

    std::vector<ShopOffer> many;
    for (int i = 0; i < 30; ++i) {
        // The price of each item equals its index. With 12 in hand, items 0 to 12 can be bought
        // and 13 is the first that cannot.
        many.push_back(itemOffer("item" + std::to_string(i), "Item " + std::to_string(i), i));
    }
    // The same overlay takes new contents without being built again. The callbacks may be empty
    // because nothing is clicked after this.
    overlay->setInputs(QStringLiteral("Shop"), many, 12, "\u2726", 0, {}, {});
    QCoreApplication::processEvents();
    EXPECT_EQ(overlay->findChild<QLabel*>("ShopEmpty"), nullptr);
    EXPECT_GT(overlay->panelRect().height(), emptyHeight);
    EXPECT_LE(overlay->panelRect().height(), WorldShopOverlay::kMaxHeight);
    EXPECT_LE(overlay->panelRect().width(), WorldShopOverlay::kWidth);
    // A maximum above 0 means that the rows are taller than the visible area, so the list scrolls
    // while the panel stays within its limit.
    EXPECT_GT(overlay->scrollArea()->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(overlay->buyButtons().size(), 30U);
    EXPECT_TRUE(overlay->buyButtons()[12]->isEnabled());
    EXPECT_FALSE(overlay->buyButtons()[13]->isEnabled());
}

// The first name has no spaces, so it can only be broken inside the word. It has to fill exactly
// two lines and show that it was cut, while a short name stays on one line without an ellipsis.
TEST_F(WorldShopOverlayTest, ALongNameTakesTwoLinesAndEndsInAnEllipsis) {
    const std::string name(200, 'x');
    const std::string words = "The Very Long And Winding Name Of A Most Remarkable Potion Of Endless Brewing Sorrow";
    open({itemOffer("a", name, 1), itemOffer("b", "Herb", 1), itemOffer("c", words, 1)}, 1);
    auto names = overlay->findChildren<WorldShopName*>("ShopName");
    ASSERT_EQ(names.size(), 3);
    const QStringList lines = names[0]->shownLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026)));
    EXPECT_EQ(names[1]->shownLines(), QStringList{"Herb"});
    EXPECT_LE(names[2]->shownLines().size(), 2);
}

TEST_F(WorldShopOverlayTest, TheDrawnShopShowsGreenAndRedPricesAndTheCardsBorder) {
    open({itemOffer("herb", "Healing Herb", 4, "\U0001F33F"), cardOffer("ember", "Ember Bolt", 9, true),
          itemOffer("crown", "Crown of the Tide", 40, "\U0001F451")},
         12);
    // The whole host is drawn, not the overlay alone, so the backdrop is part of the picture.
    const QImage shot = test::renderWidget(host);
    test::saveShot(shot, "world_shop_overlay");
    // Widget positions are relative to their parents. Mapping them to the host gives rectangles
    // that fit the picture.
    auto boxOf = [&](QWidget* widget) { return QRect(widget->mapTo(&host, QPoint(0, 0)), widget->size()); };
    // The colour tests are wide ranges, since smoothed letter edges blend with the background.
    // More than 10 matching pixels prove that the colour is there, and 0 of the other proves that
    // the two are not mixed up.
    const auto green = [](QColor c) { return c.green() > 150 && c.red() < 160 && c.blue() < 160; };
    const auto red = [](QColor c) { return c.red() > 180 && c.green() < 140 && c.blue() < 140; };
    const auto accent = [](QColor c) { return c.red() > 200 && c.green() > 160 && c.blue() < 90; };
    EXPECT_GT(test::countPixels(shot, boxOf(overlay->prices()[0]), green), 10);
    EXPECT_EQ(test::countPixels(shot, boxOf(overlay->prices()[0]), red), 0);
    EXPECT_GT(test::countPixels(shot, boxOf(overlay->prices()[2]), red), 10);
    EXPECT_EQ(test::countPixels(shot, boxOf(overlay->prices()[2]), green), 0);
    // The card row's frame, along its left edge, in the accent; the plain rows carry none.
    const QRect cardRow = boxOf(overlay->rows()[1]);
    // Counts in a strip 3 pixels wide on the left edge and leaves out 12 pixels at the top and
    // bottom, which keeps the corners out of the count.
    EXPECT_GT(test::countPixels(shot, QRect(cardRow.left(), cardRow.top() + 12, 3, cardRow.height() - 24), accent),
              10);
    const QRect herbRow = boxOf(overlay->rows()[0]);
    EXPECT_EQ(test::countPixels(shot, QRect(herbRow.left(), herbRow.top() + 12, 3, herbRow.height() - 24), accent),
              0);
    // The layer around the panel is dimmed, not hidden: the backdrop shows through darker.
    const QColor dimmed = shot.pixelColor(4, 4);
    EXPECT_LT(dimmed.green(), 0x6A);
    // The lower bound rules out a layer so dark that the backdrop would no longer show.
    EXPECT_GT(dimmed.green(), 0x20);
}

} // namespace
} // namespace zd
