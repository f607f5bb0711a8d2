/*
 * Draws whole panels and single sections into images and compares chosen pixels with the colours
 * they should have, blended over the backdrop where a layer is translucent. Each shot pairs a
 * function that builds the widget with one that probes the image, and one loop runs them all. The
 * loop creates a fresh match, builds the widget on a stage, settles the size and layout, renders,
 * saves the picture and then probes it. That order matters, because the probes take widget
 * rectangles from the stage and use them as image positions.
 */
#include "../board_test_match.h"
#include "game/core/team_colors.h"
#include "info_panel_test_support.h"
#include "screens/debug/widgets/info_panel/buffs_section.h"
#include "screens/debug/widgets/info_panel/enemy_unit_panel.h"
#include "screens/debug/widgets/info_panel/info_panel_portrait.h"
#include "screens/debug/widgets/info_panel/info_panel_scrollable.h"
#include "screens/debug/widgets/info_panel/own_unit_panel.h"
#include "screens/debug/widgets/info_panel/tile_panel.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::GridMatch;

// Returns the first section of the frame with this object name, or null if there is none, so
// callers have to check before using it.
QWidget* sectionNamed(InfoPanelScrollable* frame, const char* name) {
    for (QWidget* section : frame->sections()) {
        if (section->objectName() == QLatin1String(name)) {
            return section;
        }
    }
    return nullptr;
}

// A unit with a bit of everything, so the shots show the whole listing.
void dressUp(UnitOnBoard& unit) {
    BuffDebuffInstance rally("rally", BuffDebuffType::buff, BuffDebuffCategory::physical, "Rally",
                             DurationMode::turnBased, 1, 0);
    // Set after construction, as are the stacks: the buff has two turns left and counts twice.
    rally.remainingDuration = 2;
    rally.stacks = 2;
    BuffDebuffInstance warmth("warmth", BuffDebuffType::buff, BuffDebuffCategory::magical, "Warmth",
                              DurationMode::permanent, 1, 0);
    // The "aura:" source makes this buff count as an aura effect instead of an entry in the buffs
    // box, so the listing gets both kinds from one buff list.
    warmth.sourceCardId = "aura:brazier";
    warmth.manifestAtkModifiers = {{"fire", 1}};
    BuffDebuffInstance venom("venom", BuffDebuffType::debuff, BuffDebuffCategory::poison, "Venom",
                             DurationMode::battleBased, 1, 0);
    venom.remainingDuration = 1;
    venom.dotDamage = 1;
    // The lists are replaced, not added to, so the unit carries exactly these buffs and debuffs
    // whatever it had before.
    unit.buffs = {rally, warmth};
    unit.debuffs = {venom};
    ShieldOptions warded{"Ward"};
    // Limits the shield to one damage type, so the shot includes a shield with a filter.
    warded.manifestFilter = std::vector<std::string>{"slash"};
    unit.shields = {createTimedShield(4, 0, 2, warded)};
    unit.statusEffects = {"hover"};
    unit.layer(StatLayerId::aura).damageReduction = 1;
}

// Handed to the match as the card callback when a unit is made. Fire is both the basic attack and
// the type with attack 3, so the attack list has a real value to draw.
void fighterCard(CardModel& card) {
    card.name = "Ash Knight";
    card.karma = "white";
    card.stats->fireAtk = 3;
    card.stats->slashDef = 2;
    card.stats->basicAttackManifests = {"fire"};
    card.stats->suit = "hearts";
    card.description = "Holds the line.";
}

// One picture to take. A height of 0 leaves the holder at the size the section asks for, and the
// scale is then worked out as if the height were 900.
struct Shot {
    const char* name;
    int width;
    int height;
    std::function<QWidget*(GridMatch&, QWidget*)> make;
    // Probes the shot: the panel, the image and the holder's stage.
    std::function<void(GridMatch&, QWidget*, const QImage&, test::PanelStage&)> check;
};

// Allows a small difference per pixel, since blending and rounding can shift a colour slightly.
// The ASSERT leaves this helper only: a point outside the image is recorded as a failure, and the
// caller goes on with its next probe.
void expectNear(const QImage& image, QPoint p, QColor expected, const std::string& what, int tolerance = 6) {
    ASSERT_TRUE(image.rect().contains(p)) << what;
    const QColor actual = image.pixelColor(p);
    EXPECT_TRUE(test::near(actual, expected, tolerance))
        << what << " at " << p.x() << "," << p.y() << ": " << test::describe(actual) << ", expected "
        << test::describe(expected);
}

TEST(UnitPanelsRendered, PanelsAndSectionsDrawTheirColours) {
    // Shared by the two own-panel shots, which differ in width alone and so run the same drawing
    // at the scales for 250 and 200.
    const auto ownPanel = [](GridMatch& m, QWidget* parent) -> QWidget* {
        auto knight = m.unit("knight", Player::player1, {6, 0}, fighterCard);
        dressUp(*knight);
        return new OwnUnitPanel(knight, *m.ui, parent);
    };
    const auto portraitBorder = [](GridMatch& m, QWidget* panel, const QImage& image, test::PanelStage& stage) {
        auto* own = static_cast<OwnUnitPanel*>(panel);
        QWidget* portrait = sectionNamed(own->frame(), "portrait");
        // The rectangle below needs a real widget, so a missing portrait ends this check here.
        ASSERT_NE(portrait, nullptr);
        const QRect r = stage.rectOf(portrait);
        const QColor team = TeamColors::of(Player::player1);
        // Halfway down the left edge, away from the corners, where the border's full colour is
        // expected.
        expectNear(image, QPoint(r.left(), r.center().y()), team, "portrait border");
        // Inside the border: the team colour at 30 % over the backdrop.
        expectNear(image, QPoint(r.left() + 6, r.top() + 6), test::onBackdrop({test::at(team.rgba(), 0.3)}),
                   "portrait fill");
        ASSERT_TRUE(m.game);
    };
    const std::vector<Shot> shots = {
        {"own_unit_panel_250", 250, 900, ownPanel, portraitBorder},
        {"own_unit_panel_200", 200, 900, ownPanel, portraitBorder},
        {"enemy_unit_panel_fogged", 250, 900,
         [](GridMatch& m, QWidget* parent) -> QWidget* {
             // Gives player1 a unit far from (0, 6), so the raider there is out of its sight.
             m.unit("scout", Player::player1, {6, 0});
             auto raider = m.unit("raider", Player::player2, {0, 6}, fighterCard);
             dressUp(*raider);
             // This remembered copy is what makes the panel "fogged". An enemy out of sight
             // without one is shown as "unknown", with a different shade. The copy is stored under
             // the live unit's id and made after the unit is dressed up.
             m.game->lastKnownUnits[raider->instanceId] = std::make_shared<UnitOnBoard>(raider->copyForFog());
             return new EnemyUnitPanel(raider, *m.ui, parent);
         },
         [](GridMatch&, QWidget* panel, const QImage& image, test::PanelStage&) {
             auto* enemy = static_cast<EnemyUnitPanel*>(panel);
             // Checked before the pixel, so a wrong state is reported as such and not as a
             // puzzling colour.
             ASSERT_EQ(enemy->view().state, "fogged");
             // Low in the panel, below the content: the shade at 30 % over the backdrop.
             expectNear(image, QPoint(image.width() / 2, image.height() - 20),
                        test::onBackdrop({test::at(0xFF000000, 0.3)}), "shade");
         }},
        {"buffs_section", 250, 0,
         [](GridMatch&, QWidget* parent) -> QWidget* {
             BuffDebuffInstance rally("rally", BuffDebuffType::buff, BuffDebuffCategory::physical, "Rally",
                                      DurationMode::permanent, 1, 0);
             // The section is built from a plain list and needs no match. Two equal entries give
             // it more than one row to lay out.
             return new BuffsSection({rally, rally}, parent);
         },
         [](GridMatch&, QWidget*, const QImage& image, test::PanelStage&) {
             // Just inside the bottom right corner's straight edge, past the border.
             expectNear(image, QPoint(image.width() - 40, image.height() - 4),
                        test::onBackdrop({test::at(0xFF4CAF50, 0.1)}), "buffs fill");
             // The border is itself translucent and lies over the fill, so both layers are
             // blended: 10 % first, then 30 % on top. The last pixel row gets twice the usual
             // tolerance.
             expectNear(image, QPoint(image.width() - 40, image.height() - 1),
                        test::onBackdrop({test::at(0xFF4CAF50, 0.1), test::at(0xFF4CAF50, 0.3)}), "buffs border", 12);
         }},
        {"tile_panel", 250, 900,
         [](GridMatch& m, QWidget* parent) -> QWidget* {
             m.unit("scout", Player::player1, {6, 0}, fighterCard);
             return new TilePanel({6, 0}, *m.ui, parent);
         },
         [](GridMatch&, QWidget* panel, const QImage& image, test::PanelStage& stage) {
             const QRect r = stage.rectOf(static_cast<TilePanel*>(panel)->picture());
             // The picture must keep a 3 to 2 shape: 240 wide would mean 160 high. The cast to
             // double avoids an integer division, which would turn 1.5 into 1.
             EXPECT_NEAR(static_cast<double>(r.width()) / r.height(), 1.5, 0.02);
             expectNear(image, QPoint(r.left() + 10, r.center().y()), QColor::fromRgba(0xFF3D7A3D), "grass");
         }},
    };
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.name);
        GridMatch m;
        // The scale is fixed before the widget is built, because the stage takes it as an
        // argument.
        const double scale = InfoPanelScaling::scaleForSize(shot.width, shot.height > 0 ? shot.height : 900);
        test::PanelStage stage(scale, shot.width, [&](QWidget* parent) { return shot.make(m, parent); });
        if (shot.height > 0) {
            // A fixed height leaves room below the content, which the shade probe relies on.
            // Pending events are handled and the layout is activated before rendering, so the
            // picture and the rectangles read by the checks belong to the new size.
            stage.holder->resize(shot.width, shot.height);
            QApplication::processEvents();
            stage.holder->layout()->activate();
        }
        const QImage image = stage.render();
        test::saveInfoPanelShot(image, std::string("unit_panels_") + shot.name);
        // The picture is already saved at this point, so a failed probe still leaves an image to
        // look at.
        shot.check(m, stage.section, image, stage);
    }
    // Pins the scale used by the 200 wide shot, so that shot really covers a reduced panel.
    EXPECT_DOUBLE_EQ(InfoPanelScaling::scaleForSize(200, 900), 0.85);
}

} // namespace
} // namespace zd
