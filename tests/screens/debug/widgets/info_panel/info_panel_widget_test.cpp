/*
 * Tests the info panel as a whole: which content it picks, how its scale follows its size, and
 * what it paints when it has no game state. The choice is checked through the static
 * chooseContent(), which maps an InfoPanelSelection to a kind with its card, unit, tile and
 * heading, so it needs no widget. The other two tests show a real panel and process events first,
 * because scale, geometry and pixels are settled by resizing and layout.
 */
#include "screens/debug/widgets/info_panel/info_panel_widget.h"

#include "game/core/models/unit_on_board.h"
#include "screens/debug/widgets/info_panel/info_panel_test_support.h"
#include "support/test_cards.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zd {
namespace {

using Kind = InfoPanelContent::Kind;

// Order of precedence: the card of a setup placement, then a selected unit, a card being placed or
// held in hand, a viewed card, a tile and finally the placeholder.
TEST(InfoPanelWidget, ContentChoiceFirstMatchWins) {
    // These objects are shared by all cases, since the checks compare pointers: an equal card in a
    // different object would not match.
    const CardModelPtr champion = test::heroUnitCard("champion");
    const CardModelPtr castle = test::castleUnitCard("castle");
    const CardModelPtr hand = test::namedCard("hand_spell");
    const CardModelPtr viewed = test::namedCard("viewed_spell");
    const CardModelPtr placing = test::namedCard("pilgrim_blade", "item");
    const auto unit = std::make_shared<UnitOnBoard>(test::plainCard("soldier"), "u1", Player::player1, Position(2, 2));

    struct Case {
        std::string name;
        GamePhase phase;
        SetupSubPhase sub;
        bool hasCastle;
        bool unitSelected;
        bool enemy;
        bool handCard;
        bool viewedCard;
        bool tile;
        Kind kind;
        CardModelPtr card;
        std::optional<std::string> heading;
        // A card on its way to the board (a summon's cell, an item's bearer).
        bool placingCard = false;
    };
    // Several rows set more inputs than the one that wins, which is what proves the order. The
    // first has nearly everything selected and must still show the champion. Castle placement
    // applies only when there is a castle; otherwise the choice falls through, here to the enemy
    // unit. Outside the setup phase a leftover placement step has no effect.
    const std::vector<Case> cases{
        {"champion placement over a selected unit", GamePhase::setup, SetupSubPhase::placeChampion, true, true, false,
         true, true, true, Kind::viewingCard, champion, "Place Your Champion"},
        {"castle placement", GamePhase::setup, SetupSubPhase::placeCastle, true, true, false, false, false, false,
         Kind::viewingCard, castle, "Place Your Castle"},
        {"castle placement without a castle: the usual rules", GamePhase::setup, SetupSubPhase::placeCastle, false,
         true, true, false, false, false, Kind::enemyUnit, nullptr, std::nullopt},
        {"setup briefing: the usual rules", GamePhase::setup, SetupSubPhase::briefing, true, false, false, true, false,
         false, Kind::handCard, hand, std::nullopt},
        {"main phase ignores the placements", GamePhase::mainPhase, SetupSubPhase::placeChampion, true, false, false,
         false, false, false, Kind::placeholder, nullptr, std::nullopt},
        {"a unit wins over a hand card", GamePhase::mainPhase, SetupSubPhase::complete, true, true, false, true, true,
         true, Kind::ownUnit, nullptr, std::nullopt},
        {"an enemy unit", GamePhase::battlePhase, SetupSubPhase::complete, true, true, true, false, false, false,
         Kind::enemyUnit, nullptr, std::nullopt},
        {"a hand card wins over a viewed card", GamePhase::mainPhase, SetupSubPhase::complete, true, false, false, true,
         true, true, Kind::handCard, hand, std::nullopt},
        {"a card being placed wins over what was looked at before", GamePhase::mainPhase, SetupSubPhase::complete, true,
         false, false, false, true, true, Kind::handCard, placing, std::nullopt, true},
        {"a viewed card wins over a tile", GamePhase::mainPhase, SetupSubPhase::complete, true, false, false, false,
         true, true, Kind::viewingCard, viewed, "Mira"},
        {"a tile", GamePhase::mainPhase, SetupSubPhase::complete, true, false, false, false, false, true, Kind::tile,
         nullptr, std::nullopt},
        {"nothing: the placeholder", GamePhase::mainPhase, SetupSubPhase::complete, true, false, false, false, false,
         false, Kind::placeholder, nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InfoPanelSelection selection;
        selection.phase = c.phase;
        selection.setupSubPhase = c.sub;
        // Set in every case, so the main phase row shows that having a champion card is not enough
        // to display it.
        selection.championCard = champion;
        selection.castleCard = c.hasCastle ? castle : nullptr;
        selection.selectedUnit = c.unitSelected ? unit : nullptr;
        // The flag alone separates own from enemy: the unit belongs to player 1 in every row.
        selection.selectedUnitIsEnemy = c.enemy;
        selection.selectedCard = c.handCard ? hand : nullptr;
        selection.viewingCard = c.viewedCard ? viewed : nullptr;
        selection.placingCard = c.placingCard ? placing : nullptr;
        // The source comes with the viewed card and turns into the heading, "Mira" in the row
        // where that card wins.
        selection.viewingSource = c.viewedCard ? std::optional<std::string>("Mira") : std::nullopt;
        selection.selectedTile = c.tile ? std::optional<Position>(Position(4, 5)) : std::nullopt;
        const InfoPanelContent content = InfoPanelWidget::chooseContent(selection);
        EXPECT_EQ(content.kind, c.kind);
        EXPECT_EQ(content.card, c.card);
        EXPECT_EQ(content.heading, c.heading);
        // The unit must be absent when something else was chosen, even if one is selected, as in
        // the placement rows.
        EXPECT_EQ(content.unit, (c.kind == Kind::ownUnit || c.kind == Kind::enemyUnit) ? unit : nullptr);
        EXPECT_EQ(content.tile.has_value(), c.kind == Kind::tile);
    }
}

// The width counts against 250: 225 gives 225 / 250 = 0.9, and 200 would give 0.8 but is raised to
// the lower limit of 0.85. A width of 400 stays at 1.0. At 300 x 450 the width would allow 1.0, so
// it is the small height that brings the scale down.
TEST(InfoPanelWidget, ScaleFollowsTheRoom) {
    // One panel goes through all the sizes, so the scale has to recover upwards as well as shrink.
    InfoPanelWidget panel(nullptr);
    struct Case {
        int width;
        int height;
        double scale;
    };
    for (const Case& c : std::vector<Case>{{250, 900, 1.0},
                                           {200, 900, 0.85},
                                           {200, 2000, 0.85},
                                           {225, 1000, 0.9},
                                           {300, 450, 0.85},
                                           {400, 1200, 1.0}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        panel.resize(c.width, c.height);
        panel.show();
        // Delivers the pending resize and layout events; the scale and geometry are read only
        // after that.
        QApplication::processEvents();
        EXPECT_NEAR(panel.scale(), c.scale, 1e-9);
        // The scaling child covers the panel's full size at each scale; only what it contains gets
        // smaller.
        EXPECT_EQ(panel.scaling()->geometry(), QRect(0, 0, c.width, c.height));
    }
}

// The panel is never given a state, so it has to arrive at the placeholder by itself.
TEST(InfoPanelWidget, WithoutAStateShowsThePlaceholderOnTheDarkGround) {
    InfoPanelWidget panel(nullptr);
    panel.resize(220, 600);
    panel.show();
    QApplication::processEvents();
    EXPECT_EQ(panel.content().kind, Kind::placeholder);
    // The cast gives null for a section of another class, so this checks the type as well as its
    // presence.
    ASSERT_NE(qobject_cast<InfoPanelPlaceholder*>(panel.section()), nullptr);
    // A second refresh with the same choice keeps the section.
    QWidget* before = panel.section();
    // Pointer equality shows that the widget was kept, not replaced by an identical one.
    panel.refresh(nullptr);
    EXPECT_EQ(panel.section(), before);

    const QImage image = test::renderWidget(panel);
    test::saveInfoPanelShot(image, "info_panel_placeholder");
    // The ground is grey 900 at the corners, and pale text lies around the centre.
    EXPECT_EQ(image.pixelColor(2, 2), QColor::fromRgba(InfoPanelWidget::kBackground));
    // The mirror of (2, 2): in a 220 x 600 image the last pixel is (219, 599), and this lies 2 in
    // from it.
    EXPECT_EQ(image.pixelColor(217, 597), QColor::fromRgba(InfoPanelWidget::kBackground));
    const QRect centre(10, 260, 200, 100);
    // For a grey, lightness equals its channel value, so 70 separates the text from the dark
    // ground. Asking for more than 30 such pixels leaves room for font differences while still
    // failing on an empty panel.
    EXPECT_GT(test::countPixels(image, centre, [](QColor c) { return c.lightness() > 70; }), 30);
    // Nothing bright: the hint is pale.
    EXPECT_EQ(test::countPixels(image, image.rect(), [](QColor c) { return c.lightness() > 160; }), 0);
}

} // namespace
} // namespace zd
