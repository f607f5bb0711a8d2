// The card browser as a player sees it at 1280 x 720: forty cards, two of them in the deck, one
// under the pointer, the Type filter set. The images are written for a person to look at.

#include "card_browser_test_support.h"

#include <QPushButton>

namespace zd {
namespace {

using namespace MaterialColors;

class CardBrowserRendered : public test::CardBrowserFixture {
public:
    QPoint inNavigator(QWidget& widget, QPoint at) { return widget.mapTo(navigator.get(), at); }
};

TEST_F(CardBrowserRendered, ThePanelShowsBadgesHoverTheSetPillAndTheChip) {
    open(test::deckFixtureCardsUpTo(40));
    choose(dropdown(0), 1); // Unit
    click(sortButton(0));   // the costliest first
    ASSERT_GT(controller->filteredCards().size(), 12u);
    CardTile* ash = grid().tileFor("u_ember_titan");
    CardTile* tower = grid().tileFor("m_the_tower");
    ASSERT_NE(ash, nullptr);
    ASSERT_NE(tower, nullptr);
    click(*ash);
    click(*ash);
    click(*tower);
    CardTile* hovered = grid().tileFor("m_the_tower_2");
    ASSERT_NE(hovered, nullptr);
    hover(*hovered);
    settle();
    const QImage shot = test::renderWidget(*navigator);
    test::saveShot(shot, "card_browser_panel_1280x720");

    // The badges, 4 px in from the top right corner: green below the limit, red at it.
    const auto badgePixel = [&](CardTile& tile) {
        return shot.pixelColor(inNavigator(tile, QPoint(tile.width() - 8, 8)));
    };
    EXPECT_TRUE(test::nearColour(badgePixel(*ash), green.shade(700))) << badgePixel(*ash).name().toStdString();
    EXPECT_TRUE(test::nearColour(badgePixel(*tower), red.shade(700))) << badgePixel(*tower).name().toStdString();
    // A tile the deck lacks has no badge there.
    CardTile* plain = grid().tileFor("h_sun_queen");
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(test::nearColour(badgePixel(*plain), green.shade(700), 30));
    EXPECT_FALSE(test::nearColour(badgePixel(*plain), red.shade(700), 30));
    // The hovered tile's strip darkens the art just above the name.
    const QColor strip = shot.pixelColor(inNavigator(*hovered, test::tileStripPoint(*hovered)));
    const QColor bare = shot.pixelColor(inNavigator(*plain, test::tileStripPoint(*plain)));
    EXPECT_LT(strip.lightness() * 3, bare.lightness() + 12) << strip.name().toStdString();
    // The Type pill is dark blue; the chip dark red.
    FilterDropdown& type = dropdown(0);
    EXPECT_TRUE(test::nearColour(shot.pixelColor(inNavigator(type, QPoint(4, type.height() / 2))), blue.shade(900), 4));
    QPushButton* chip = bar().clearFiltersChip();
    ASSERT_TRUE(chip->isVisible());
    EXPECT_TRUE(
        test::nearColour(shot.pixelColor(inNavigator(*chip, QPoint(4, chip->height() / 2))), red.shade(900), 4));
    // The filter bar's background and its bottom border.
    EXPECT_EQ(shot.pixel(inNavigator(bar(), QPoint(bar().width() - 3, 3))), grey.shade(850));
    EXPECT_EQ(shot.pixel(inNavigator(bar(), QPoint(bar().width() - 3, bar().height() - 1))), grey.shade(700));
}

} // namespace
} // namespace zd
