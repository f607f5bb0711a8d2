/*
 * Tests of the scrap pile dialog: what its labels and tiles show for a pile, and how it opens and
 * closes over a navigator. The first two tests build the dialog directly from a player's state and
 * read the labels by object name and the tiles in order. The last goes through the static show
 * call with a page on a navigator, then clicks the close button and watches the dialog count go
 * from 1 back to 0. Posted events are processed before each rendering or count that depends on
 * them.
 */
#include "screens/debug/widgets/scrap_pile_dialog.h"

#include "game/core/models/player_state.h"
#include "navigation/navigator.h"
#include "support/test_cards.h"
#include "widgets/material_colors.h"
#include "widgets/widget_test_support.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace zd {
namespace {

// The pile is taken by value and moved in, so a test can pass a braced list and keep its own card
// pointers for comparing later.
PlayerState mira(std::vector<CardModelPtr> pile) {
    PlayerState side(test::plainCard("champion"), {}, Player::player1, "Mira");
    side.discardPile = std::move(pile);
    return side;
}

// A missing label gives a null QString, which compares equal to an empty one. Expecting QString()
// therefore accepts both a label that was never made and one without text.
QString labelText(const ScrapPileDialog& dialog, const char* name) {
    const auto* label = dialog.findChild<QLabel*>(name);
    return label ? label->text() : QString();
}

TEST(ScrapPileDialog, EmptyPile) {
    const PlayerState side = mira({});
    ScrapPileDialog dialog(side);
    EXPECT_EQ(dialog.title(), "Mira's Scrap Pile");
    EXPECT_EQ(labelText(dialog, "countLabel"), "0 cards");
    EXPECT_EQ(labelText(dialog, "emptyLabel"), "Scrap pile is empty");
    EXPECT_TRUE(dialog.tiles().empty());
}

TEST(ScrapPileDialog, RowsInPileOrder) {
    // Copies the card into a new CardModel first, so that the karma and cost set below belong to
    // this test's own object.
    auto white = std::make_shared<CardModel>(*test::plainCard("Lantern Knight"));
    white->karma = "white";
    white->cost = 4;
    white->stats->atk = 3;
    white->stats->def = 2;
    white->stats->hp = 5;
    auto spell = test::namedCard("Ember Rain", "spell");
    spell->karma = "black";
    const PlayerState one = mira({white});
    ScrapPileDialog single(one);
    EXPECT_EQ(labelText(single, "countLabel"), "1 cards");
    EXPECT_EQ(labelText(single, "emptyLabel"), QString());

    const PlayerState two = mira({white, spell});
    ScrapPileDialog dialog(two);
    const auto tiles = dialog.tiles();
    ASSERT_EQ(tiles.size(), 2u);
    // Compares pointers: the tile must hold the very card from the pile, not an equal copy.
    EXPECT_EQ(tiles[0]->card(), white);
    EXPECT_EQ(tiles[0]->typeLine(), QStringLiteral("UNIT • WHITE"));
    // The order is atk, def, hp, so 3, 2 and 5 from above read as 3/2/5. The spell further down
    // gives an empty text.
    EXPECT_EQ(tiles[0]->statsText(), "3/2/5");
    EXPECT_EQ(tiles[1]->typeLine(), QStringLiteral("SPELL • BLACK"));
    EXPECT_EQ(tiles[1]->statsText(), QString());

    struct Case {
        std::string karma;
        QRgb color;
    };
    // The last two rows pin the fallback: an unknown karma and an empty one both end up blue,
    // while neutral has a grey of its own.
    for (const Case& c : std::vector<Case>{{"white", MaterialColors::amber.primary()},
                                           {"black", MaterialColors::deepPurple.primary()},
                                           {"neutral", MaterialColors::grey.primary()},
                                           {"chaos", MaterialColors::blue.primary()},
                                           {"", MaterialColors::blue.primary()}}) {
        EXPECT_EQ(ScrapCardTile::karmaColorFor(c.karma), QColor::fromRgba(c.color)) << c.karma;
    }

    dialog.show();
    QApplication::processEvents();
    const QImage image = test::renderWidget(dialog);
    test::saveShot(image, "scrap_pile_dialog");
    // One sampled pixel stands for the dialog's background. The point is fixed, so a change to the
    // layout or size can put something else under it.
    EXPECT_EQ(image.pixelColor(200, 480), QColor::fromRgba(MaterialColors::grey.shade(900)));
}

TEST(ScrapPileDialog, OpensOverTheNavigatorAndClosesOnItsButton) {
    Navigator navigator;
    navigator.resize(800, 600);
    auto* page = new QWidget;
    navigator.push(page, "page");
    navigator.show();
    const PlayerState side = mira({test::plainCard("a")});
    ScrapPileDialog::show(page, side);
    QApplication::processEvents();
    // The ASSERT forms stop the test here, before a missing dialog or button would be dereferenced
    // below.
    ASSERT_EQ(navigator.dialogCount(), 1);
    auto* dialog = navigator.findChild<ScrapPileDialog*>();
    ASSERT_NE(dialog, nullptr);
    auto* close = dialog->findChild<QToolButton*>("closeButton");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->accessibleName(), "Close");
    QTest::mouseClick(close, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(navigator.dialogCount(), 0);

    // Without a navigator nothing opens.
    QWidget alone;
    ScrapPileDialog::show(&alone, side);
    EXPECT_EQ(navigator.dialogCount(), 0);
}

} // namespace
} // namespace zd
