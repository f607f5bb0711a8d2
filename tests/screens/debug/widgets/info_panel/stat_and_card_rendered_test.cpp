/*
 * Builds info-panel widgets one at a time, renders each to an image and checks the pixels against
 * expected colours. A single table drives this: a row's make callback creates the widget under the
 * stage's parent, and its check callback gets the stage and the finished image. Rectangles come
 * from the live child widgets, so check has to run before the stage goes away. Flat fills are
 * compared at one point, with translucent layers blended over the backdrop first, while text and
 * icons are judged by counting similar pixels. The hero card, the buffed unit and the match are
 * shared by the rows at both scales.
 */
#include "game/core/models/buff_debuff_instance.h"
#include "game/engine/game_manager.h"
#include "game/test_board.h"
#include "info_panel_test_support.h"
#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/widgets/info_panel/attack_types_display.h"
#include "screens/debug/widgets/info_panel/card_manifest_stats.h"
#include "screens/debug/widgets/info_panel/card_name_with_cost.h"
#include "screens/debug/widgets/info_panel/card_type_label.h"
#include "screens/debug/widgets/info_panel/cast_cost_section.h"
#include "screens/debug/widgets/info_panel/core_stats_row.h"
#include "screens/debug/widgets/info_panel/hand_card_panel.h"
#include "screens/debug/widgets/info_panel/info_panel_parts.h"
#include "screens/debug/widgets/info_panel/night_vision_indicator.h"
#include "screens/debug/widgets/info_panel/possessed_item_badge.h"
#include "screens/debug/widgets/info_panel/socket_type_badge.h"
#include "screens/debug/widgets/info_panel/status_effects_display.h"
#include "screens/debug/widgets/info_panel/terrain_indicators.h"
#include "screens/debug/widgets/info_panel/unit_manifest_stats.h"
#include "screens/debug/widgets/info_panel/unit_subtypes_display.h"
#include "screens/debug/widgets/info_panel/viewing_card_panel.h"
#include "screens/debug/widgets/info_panel/viewing_card_source_banner.h"
#include "support/test_card_json.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd::stat_and_card_rendered_test {
namespace {

using test::at;
using test::onBackdrop;

constexpr QRgb kStatCardBlack = 0xFF000000;
constexpr QRgb kOrange = 0xFFFF9800;
constexpr QRgb kCyan = 0xFF00BCD4;

// Reads a single pixel, so the point has to lie in a flat fill: a glyph or an antialiased edge can
// shift the colour past the default tolerance of 5. If the point is outside the image, the failed
// assertion returns from this helper alone and the calling check goes on.
void expectStatCardColour(const QImage& image, QPointF point, QColor expected, const std::string& what,
                          int tolerance = 5) {
    // Rounded before the bounds test, so the pixel tested is the one that is read: a pill centre
    // at x = 20.5 reads column 21.
    const QPoint p = point.toPoint();
    ASSERT_TRUE(image.rect().contains(p)) << what << " at " << p.x() << "," << p.y();
    const QColor actual = image.pixelColor(p);
    EXPECT_TRUE(test::near(actual, expected, tolerance))
        << what << " at " << p.x() << "," << p.y() << ": " << test::describe(actual) << ", expected "
        << test::describe(expected);
}

// Suits text and icons, where no single point is sure to be covered by a stroke. Callers ask for a
// minimum count with a wide tolerance, because edge pixels are blends of the glyph and what lies
// behind it.
int statCardCountNear(const QImage& image, const QRect& area, QColor colour, int tolerance) {
    return test::countPixels(image, area, [&](QColor c) { return test::near(c, colour, tolerance); });
}

// Pixels of a small antialiased glyph that lean clearly to green or to red.
int countGreenish(const QImage& image, const QRect& area) {
    // The lead of green over the other channels shrinks with coverage but keeps its sign. The
    // raised green 0xFF81C784 leads by 70 and 67; half covered over a neutral grey it still leads
    // by about 35 and 33, just past the limit of 30.
    return test::countPixels(image, area,
                             [](QColor c) { return c.green() - c.red() > 30 && c.green() - c.blue() > 30; });
}
int countReddish(const QImage& image, const QRect& area) {
    // The same idea for red, with a higher bar against green so that orange tones count less
    // easily. A lowered value's red 0xFFE57373 leads by 114 on both sides, and by 57 at half
    // coverage.
    return test::countPixels(image, area, [](QColor c) { return c.red() - c.green() > 50 && c.red() - c.blue() > 30; });
}

// A hero unit card with a bit of everything the card panels show.
const char* kHeroJson = R"({"type": "unit", "name": "Sun Warden", "karma": "white", "cost": 4,
    "description": "Guards the dawn against anything that crawls out of the night.",
    "flavor_text": "Ever watchful.", "unit_subtypes": ["knight", "solar"],
    "effects": [{"trigger": "on_play", "effect": "heal", "description": "Heal an ally for 2."}],
    "stats": {"hp": 12, "speed": 3, "move": 2, "isHeroUnit": true, "zodiacSign": "Leo", "suit": "hearts",
              "fireAtk": 3, "slashAtk": 2, "fireDef": 1, "healingEffectiveness": 2, "retaliateManifest": "slash",
              "basicAttackManifests": ["fire", "slash"], "item_slots": 2, "item_slot_types": ["weapon"],
              "nightVision": true, "movementTerrain": ["water"]}})";

// A unit whose speed a buff raises and whose move a debuff lowers.
UnitOnBoard buffedUnit(const CardModelPtr& card) {
    // Works with the hero's stats of speed 3, move 2 and fire attack 3. The checks for the green
    // and red arrows hold only while the modifiers below really move those values away from the
    // card's.
    UnitOnBoard unit = test::panelUnit(card);
    auto haste = BuffDebuffInstance("haste", BuffDebuffType::buff, BuffDebuffCategory::magical, "Haste",
                                    DurationMode::permanent, 1, 0);
    // Speed goes from 3 to 5, and the next line takes the fire attack from 3 to 4. Slash attack is
    // left at 2, which gives the manifest row one unmarked entry to compare with.
    haste.statModifiers.insert_or_assign("speed", 2);
    haste.manifestAtkModifiers.insert_or_assign("fire", 1);
    unit.addBuff(haste);
    auto slow = BuffDebuffInstance("slow", BuffDebuffType::debuff, BuffDebuffCategory::curse, "Slow",
                                   DurationMode::permanent, 1, 0);
    // The modifier carries its own sign: -1 takes move from 2 to 1. Hit points are not modified at
    // all, so the HP badge can serve as the unmarked case.
    slow.statModifiers.insert_or_assign("move", -1);
    unit.addDebuff(slow);
    return unit;
}

// Supplies the game state that ViewingCardPanel needs. The manager is declared first because state
// is built from it: members are destroyed in reverse order, so state goes before the manager does.
struct Match {
    GameManager manager;
    std::unique_ptr<DebugGameplayState> state;
    Match() {
        // The board is put in place before the debug state is created from the manager, so the
        // state has a game to look at from the start.
        manager.gameState = test::openBoard(5);
        state = std::make_unique<DebugGameplayState>(
            manager, [] {}, false);
    }
};

// One widget to render. The name becomes part of the screenshot's file name and must differ
// between rows. The type that make creates has to match the static_cast in check, as nothing
// verifies that cast at run time.
struct StatCardRow {
    std::string name;
    int width;
    std::function<QWidget*(QWidget* parent)> make;
    std::function<void(test::PanelStage& stage, const QImage& image, const InfoPanelSizes& z)> check;
    // A whole panel gets the room the info panel would give it.
    int height = 0;
};

// The callbacks capture hero, unit and match by reference, so these are declared before the table
// and outlive each stage built in the loops below. No row may change them, or later rows and the
// second scale would see different values.
TEST(StatAndCardComponentsRendered, EachComponentDrawsItsColoursAtBothScales) {
    const CardModelPtr hero = test::cardFromJson(kHeroJson);
    const UnitOnBoard unit = buffedUnit(hero);
    Match match;
    const std::vector<StatCardRow> rows{
        {"core_stats_row_buffed", 250,
         [&](QWidget* p) {
             // The texts are ready-made strings, whereas the arrows come from comparing the unit
             // with the card's stats. Both have to come from the same unit, or a badge could show
             // a number that its arrow contradicts.
             return new CoreStatsRow({"12/12", QString::number(unit.effectiveSpeedWithItems()),
                                      QString::number(unit.effectiveMoveWithItems()), "5"},
                                     *hero->stats, &unit, p);
         },
         [](test::PanelStage& s, const QImage& image, const InfoPanelSizes&) {
             auto* row = static_cast<CoreStatsRow*>(s.section);
             StatBadgeWithModifier* speed = row->badge("SPD");
             // An assertion inside a check lambda leaves that lambda only. A missing arrow thus
             // skips the rest of this row, and the loop still renders the rows after it.
             ASSERT_NE(speed->arrow(), nullptr);
             EXPECT_GT(countGreenish(image, s.rectOf(speed->arrow())), 6) << "the green arrow";
             EXPECT_GT(statCardCountNear(image, s.rectOf(speed->valueLabel()), QColor(0xFF81C784), 40), 8)
                 << "green value";
             StatBadgeWithModifier* move = row->badge("MOV");
             ASSERT_NE(move->arrow(), nullptr);
             EXPECT_GT(countReddish(image, s.rectOf(move->arrow())), 6) << "the red arrow";
             // A red glyph on a dark box yields no pixel that leans to green, so an exact zero can
             // be asked for here, unlike the minimum counts used for colours that should be
             // present.
             EXPECT_EQ(countGreenish(image, s.rectOf(row->badge("HP")->valueLabel())), 0) << "HP carries no arrow";
             EXPECT_GT(statCardCountNear(image, s.rectOf(row->badge("HP")->valueLabel()), QColor(0xFFF44336), 40), 8)
                 << "HP in its own red";
             // The badges' common parent is the box that paints the background. The sample sits 3
             // pixels in from its left edge, to keep off the border and the badge texts.
             const QRect box = s.rectOf(row->badges().front()->parentWidget());
             expectStatCardColour(image, QPointF(box.left() + 3, box.center().y()),
                                  onBackdrop({at(kStatCardBlack, 0.26)}), "the dark box");
         }},
        {"unit_manifest_stats", 250, [&](QWidget* p) { return new UnitManifestStats(unit, hero->stats, p); },
         [](test::PanelStage& s, const QImage& image, const InfoPanelSizes&) {
             auto* stats = static_cast<UnitManifestStats*>(s.section);
             ManifestRowWithModifiers* atk = stats->rows().front();
             const QRect label = s.rectOf(atk->labelText()->parentWidget());
             // Two translucent layers cover the backdrop at this point, the box at 26 % and the
             // orange tint at 30 %, so the expected colour is blended from both. The corner of the
             // label keeps the sample off the letters.
             expectStatCardColour(image, QPointF(label.left() + 2, label.top() + 2),
                                  onBackdrop({at(kStatCardBlack, 0.26), at(kOrange, 0.3)}),
                                  "orange at 30 % behind ATK");
             // slash 2 at its base, fire 3 raised to 4 by the buff.
             ASSERT_EQ(atk->entryArrows().size(), 2u);
             // The arrows run parallel to the entries, with null for an unmarked one. Slash comes
             // first although the card's JSON names fire first, so the indexes here follow the
             // manifest map and not the JSON.
             EXPECT_EQ(atk->entryArrows()[0], nullptr);
             ASSERT_NE(atk->entryArrows()[1], nullptr);
             EXPECT_GT(countGreenish(image, s.rectOf(atk->entryArrows()[1])), 4) << "the green arrow";
             EXPECT_GT(countGreenish(image, s.rectOf(atk->entryLabels()[1])), 10) << "the green value";
         }},
        {"attack_types_display", 250,
         [&](QWidget* p) {
             // The empty last argument means no separate card stats: attack values and ranges come
             // from the unit. Slash is the hero's retaliation type, which is why the check can
             // expect a shield.
             return new AttackTypesDisplay({"fire", "slash"}, &unit, {}, p);
         },
         [](test::PanelStage& s, const QImage& image, const InfoPanelSizes&) {
             auto* attacks = static_cast<AttackTypesDisplay*>(s.section);
             EXPECT_GT(statCardCountNear(image, s.rectOf(attacks->entryLabels().front()), QColor(0xFFFFB74D), 40), 15)
                 << "orange entry";
             ASSERT_NE(attacks->retaliateMark(), nullptr);
             EXPECT_GT(statCardCountNear(image, s.rectOf(attacks->retaliateMark()), QColor(0xFF4DD0E1), 40), 10)
                 << "cyan shield";
             EXPECT_GT(statCardCountNear(image, s.rectOf(attacks->headingIcon()), QColor(0xFFFFB74D), 40), 8)
                 << "crosshair";
         }},
        {"terrain_indicators", 250,
         [&](QWidget* p) {
             // A copy, because the hero is shared with the other rows. The hero has movement
             // terrain but no placement terrain, so adding the latter makes both notes appear in
             // one render.
             CardStats stats = *hero->stats;
             stats.placementTerrain = std::vector<std::string>{"water"};
             return new TerrainIndicators(stats, p);
         },
         [](test::PanelStage& s, const QImage& image, const InfoPanelSizes&) {
             auto* terrain = static_cast<TerrainIndicators*>(s.section);
             EXPECT_GT(statCardCountNear(image, s.rectOf(terrain->movementLabel()), QColor(0xFF4DD0E1), 40), 15);
             EXPECT_GT(statCardCountNear(image, s.rectOf(terrain->placementLabel()), QColor(0xFF64B5F6), 40), 15);
         }},
        {"night_vision_indicator", 250, [](QWidget* p) { return new NightVisionIndicator(p); },
         [](test::PanelStage& s, const QImage& image, const InfoPanelSizes&) {
             EXPECT_GT(statCardCountNear(image, s.rectOf(s.section), QColor(0xFF7986CB), 40), 30)
                 << "indigo moon and text";
         }},
        {"unit_subtypes_display", 250,
         [](QWidget* p) {
             return new UnitSubtypesDisplay({"knight", "solar"}, p);
         },
         [](test::PanelStage& s, const QImage& image, const InfoPanelSizes&) {
             auto* subtypes = static_cast<UnitSubtypesDisplay*>(s.section);
             const QRect first = s.rectOf(subtypes->pillLabels().front()->parentWidget());
             const QRect last = s.rectOf(subtypes->pillLabels().back()->parentWidget());
             // QRect::right() is the last column inside the rectangle, and the last column of a
             // 250 wide image is 249. A group from 60 to 189 leaves 60 on the left and 249 - 189 =
             // 60 on the right.
             EXPECT_NEAR(first.left(), 250 - 1 - last.right(), 2) << "the pills are centred";
             // The sample is in the middle of the pill but only 2 pixels below its top, clear of
             // the pill's ends and above its text.
             expectStatCardColour(image, QPointF(first.left() + first.width() / 2.0, first.top() + 2),
                                  onBackdrop({at(0xFF607D8B, 0.3)}), "blue-grey pill");
         }},
        {"status_effects_display", 250,
         [](QWidget* p) {
             return new StatusEffectsDisplay({"waterlogged", "flying"}, p);
         },
         [](test::PanelStage& s, const QImage& image, const InfoPanelSizes&) {
             auto* statuses = static_cast<StatusEffectsDisplay*>(s.section);
             const QRect pill = s.rectOf(statuses->pillLabels().front()->parentWidget());
             expectStatCardColour(image, QPointF(pill.left() + 2, pill.center().y()), onBackdrop({at(0xFF9C27B0, 0.3)}),
                                  "purple at 30 %");
         }},
        {"card_manifest_stats", 250, [&](QWidget* p) { return new CardManifestStats(*hero->stats, p); },
         [](test::PanelStage& s, const QImage& image, const InfoPanelSizes&) {
             auto* stats = static_cast<CardManifestStats*>(s.section);
             // Attack, defence and effectiveness each have a value on the hero, hence three rows.
             // The count is asserted first because the next lines index up to 2.
             ASSERT_EQ(stats->rows().size(), 3u);
             const QRect eff = s.rectOf(stats->rows()[2]->entryLabels().front());
             EXPECT_GT(statCardCountNear(image, eff, QColor(kCyan), 50), 8) << "cyan EFF values";
             const QRect box = s.rectOf(stats->rows()[0]->parentWidget());
             // Low in the left corner of the box, where no row text should reach.
             expectStatCardColour(image, QPointF(box.left() + 3, box.bottom() - 2),
                                  onBackdrop({at(kStatCardBlack, 0.26)}), "black at 26 %");
         }},
        {"card_name_with_cost", 250, [&](QWidget* p) { return new CardNameWithCost(*hero, p); },
         [](test::PanelStage& s, const QImage& image, const InfoPanelSizes&) {
             auto* name = static_cast<CardNameWithCost*>(s.section);
             const QRect disc = s.rectOf(name->disc());
             // The disc is opaque, so its colour is compared as it stands instead of being blended
             // with the backdrop.
             expectStatCardColour(image, QPointF(disc.left() + 5, disc.center().y()), QColor(0xFF1976D2),
                                  "blue 700 disc");
             EXPECT_GT(test::countPixels(image, s.rectOf(name->nameLabel()),
                                         [](QColor c) { return c.red() > 200 && c.green() > 200; }),
                       30)
                 << "the white name";
         }},
        {"card_type_label", 250, [&](QWidget* p) { return new CardTypeLabel(*hero, p); },
         [](test::PanelStage& s, const QImage& image, const InfoPanelSizes&) {
             // The text is translucent white, so even its fully covered pixels are a blend. The
             // target is therefore computed over the backdrop, as for a fill.
             EXPECT_GT(statCardCountNear(image, s.rectOf(s.section), onBackdrop({at(0xFFFFFFFF, 0.6)}), 30), 10)
                 << "white at 60 %";
         }},
        {"socket_type_badge_continuous", 250,
         [](QWidget* p) {
             // Static, so the card is parsed on the first call, reused at the second scale and
             // still there after the lambda has returned, while the badge is being laid out and
             // painted.
             static const CardModelPtr socket =
                 test::cardFromJson(R"({"type": "socket", "socket_config": {"one_shot": false}})");
             return new SocketTypeBadge(*socket, p);
         },
         [](test::PanelStage& s, const QImage& image, const InfoPanelSizes&) {
             auto* badge = static_cast<SocketTypeBadge*>(s.section);
             const QRect box = s.rectOf(badge->box());
             // The same 8 is expected at both scales. A margin that followed the scale would be 8
             // x 0.85 = 6.8 at the smaller one and fail here.
             EXPECT_EQ(box.top(), 8) << "fixed top margin";
             expectStatCardColour(image, QPointF(box.left() + 5, box.center().y()), onBackdrop({at(kCyan, 0.15)}),
                                  "cyan at 15 %");
             EXPECT_GT(statCardCountNear(image, s.rectOf(badge->icon()), QColor(kCyan), 40), 15) << "the infinity loop";
         }},
        {"possessed_item_badge", 250,
         [](QWidget* p) {
             // Kept static for the same reason as the socket card: the lambda returns before the
             // badge is painted.
             static const CardModelPtr item =
                 test::cardFromJson(R"({"type": "item", "item_config": {"possessed": true, "possessed_hp": 4}})");
             return new PossessedItemBadge(*item, p);
         },
         [](test::PanelStage& s, const QImage& image, const InfoPanelSizes&) {
             auto* badge = static_cast<PossessedItemBadge*>(s.section);
             const QRect box = s.rectOf(badge->box());
             expectStatCardColour(image, QPointF(box.left() + 5, box.center().y()), onBackdrop({at(0xFF9C27B0, 0.15)}),
                                  "purple at 15 %");
         }},
        {"cast_cost_section_pay_hp", 250,
         [](QWidget* p) {
             static const CardModelPtr spell = test::cardFromJson(R"({"cast_cost": {"type": "pay_hp", "count": 3}})");
             return new CastCostSection(*spell, p);
         },
         [](test::PanelStage& s, const QImage& image, const InfoPanelSizes&) {
             auto* section = static_cast<CastCostSection*>(s.section);
             const QRect box = s.rectOf(section->box());
             expectStatCardColour(image, QPointF(box.left() + 3, box.center().y()), onBackdrop({at(0xFFE91E63, 0.15)}),
                                  "pink at 15 %");
             // Compares the left gap with the right one, counted to column 249. One pixel is
             // allowed for an odd remainder when the free width is halved.
             EXPECT_NEAR(box.left(), 250 - 1 - box.right(), 1) << "centred";
             EXPECT_GT(statCardCountNear(image, s.rectOf(section->icon()), QColor(0xFFE91E63), 40), 10) << "the heart";
         }},
        {"viewing_card_source_banner", 250, [](QWidget* p) { return new ViewingCardSourceBanner("Neutral", "One", p); },
         [](test::PanelStage& s, const QImage& image, const InfoPanelSizes&) {
             auto* banner = static_cast<ViewingCardSourceBanner*>(s.section);
             const QRect box = s.rectOf(banner->box());
             // This banner is built for the neutral side and is expected in red; the whole viewing
             // panel further down expects blue for a card of player 1.
             expectStatCardColour(image, QPointF(box.left() + 4, box.center().y()), onBackdrop({at(0xFFF44336, 0.2)}),
                                  "red at 20 %");
             EXPECT_GT(statCardCountNear(image, s.rectOf(banner->label()), QColor(0xFFF44336), 40), 15) << "red text";
         }},
        {"hand_card_panel", 250, [&](QWidget* p) { return new HandCardPanel(hero, p); },
         [](test::PanelStage& s, const QImage& image, const InfoPanelSizes&) {
             auto* panel = static_cast<HandCardPanel*>(s.section);
             // The stats row is nested inside the panel, so it is looked up by type. The height
             // check shows that the layout gave it real room before any of its pixels are counted.
             const QRect row = s.rectOf(panel->findChild<CoreStatsRow*>());
             EXPECT_GT(row.height(), 10);
             EXPECT_GT(statCardCountNear(image, row, QColor(0xFFF44336), 40), 10) << "the HP badge";
             // The panel is given a card and no unit, so there is nothing to compare the speed
             // with and the badge stays without an arrow.
             EXPECT_EQ(panel->findChild<CoreStatsRow*>()->badge("SPD")->arrow(), nullptr);
         },
         900},
        {"viewing_card_panel", 250, [&](QWidget* p) { return new ViewingCardPanel(hero, "One", match.state.get(), p); },
         [](test::PanelStage& s, const QImage& image, const InfoPanelSizes&) {
             // Found inside the panel by type, as the panel builds its banner itself from the
             // match state and the owner passed to it.
             auto* banner = s.section->findChild<ViewingCardSourceBanner*>();
             const QRect box = s.rectOf(banner->box());
             expectStatCardColour(image, QPointF(box.left() + 4, box.center().y()), onBackdrop({at(0xFF2196F3, 0.2)}),
                                  "player 1's card: blue at 20 %");
         },
         900},
    };
    // The rows are run again in full at the smaller scale. The stage width stays the same at both,
    // which is why the checks can use 250 as a fixed number.
    for (const double scale : {1.0, 0.85}) {
        for (const StatCardRow& row : rows) {
            // The suffix keeps the two screenshots of a row apart, for example
            // info_panel_hand_card_panel_100 and info_panel_hand_card_panel_85.
            const std::string name = "info_panel_" + row.name + (scale == 1.0 ? "_100" : "_85");
            SCOPED_TRACE(name);
            // A fresh stage for each row and scale, so no widget or layout state carries over from
            // one render to the next.
            test::PanelStage stage(scale, row.width, row.make);
            if (row.height > 0) {
                // Resizing alone may leave layout work pending. Pending events are handled first,
                // then the layout is activated, so the child rectangles are final before rendering
                // and match the image that check reads.
                stage.holder->resize(row.width, row.height);
                QApplication::processEvents();
                stage.holder->layout()->activate();
            }
            const QImage image = stage.render();
            // Saved before the checks run, so a picture is there to look at even when one of them
            // fails.
            test::saveInfoPanelShot(image, name);
            row.check(stage, image, InfoPanelSizes(scale));
        }
    }
}

} // namespace
} // namespace zd::stat_and_card_rendered_test
