/*
 * Draws each info panel section off screen and checks the picture by sampling pixels at points
 * worked out from the widgets' own geometry. One table drives it: a row builds a section, the
 * stage renders it at a given width and scale, the picture is saved, and the row's check reads
 * colours and rectangles back. Expected colours are composed from the same translucent layers over
 * the panel's backdrop, and expected lengths come from the sizes for the stage's scale. The
 * fixture points the process-wide asset root and preferences at temporary folders and puts them
 * back afterwards, so art lookups depend on its setup running first.
 */
#include "config/app_mode_config.h"
#include "info_panel_test_support.h"
#include "platform/asset_bundle.h"
#include "platform/files.h"
#include "platform/preferences.h"
#include "screens/debug/widgets/info_panel/card_item_slots_preview.h"
#include "screens/debug/widgets/info_panel/card_level_display.h"
#include "screens/debug/widgets/info_panel/description_section.h"
#include "screens/debug/widgets/info_panel/effects_section.h"
#include "screens/debug/widgets/info_panel/flavor_text_section.h"
#include "screens/debug/widgets/info_panel/info_panel_card_art_image.h"
#include "screens/debug/widgets/info_panel/info_panel_name_header.h"
#include "screens/debug/widgets/info_panel/info_panel_parts.h"
#include "screens/debug/widgets/info_panel/info_panel_portrait.h"
#include "screens/debug/widgets/info_panel/info_panel_scrollable.h"
#include "screens/debug/widgets/info_panel/item_slots_display.h"
#include "screens/debug/widgets/info_panel/karma_suit_row.h"
#include "screens/debug/widgets/info_panel/level_section.h"
#include "screens/debug/widgets/info_panel/zodiac_badge.h"
#include "widgets/art_loader.h"
#include "widgets/temp_art_overlay.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::at;
using test::onBackdrop;

// The colours carry full alpha in their top byte. QColor::fromRgba keeps that alpha and QColor's
// QRgb constructor ignores it, so both forms used below give the same opaque colour only as long
// as the byte stays FF.
constexpr QRgb kAmber = 0xFFFFC107;
constexpr QRgb kTeal = 0xFF009688;
constexpr QRgb kBrown = 0xFF795548;
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kWhite = 0xFFFFFFFF;
// The test art: cyan above its middle, magenta below.
constexpr QRgb kArtTop = 0xFF00DCDC;
// Both halves differ from the plain blue of the developer's copy by 220 in at least one channel,
// far beyond the tolerances used, so a picture taken from the wrong folder fails the colour
// checks.
constexpr QRgb kArtBottom = 0xFFDC00DC;

// Rounds the point to the nearest pixel and compares that single pixel. The bounds check comes
// first because pixelColor needs a coordinate inside the image. A failed assertion here returns
// from this helper only, so the calling check carries on with its remaining samples.
void expectColour(const QImage& image, QPointF point, QColor expected, const std::string& what, int tolerance = 5) {
    const QPoint p = point.toPoint();
    ASSERT_TRUE(image.rect().contains(p)) << what << " at " << p.x() << "," << p.y();
    const QColor actual = image.pixelColor(p);
    EXPECT_TRUE(test::near(actual, expected, tolerance))
        << what << " at " << p.x() << "," << p.y() << ": " << test::describe(actual) << ", expected "
        << test::describe(expected);
}

// Icons and letters have blended edges and no fixed pixel to sample, so the checks count roughly
// matching pixels in an area and ask for a minimum instead of testing one point.
int countNear(const QImage& image, const QRect& area, QColor colour, int tolerance) {
    return test::countPixels(image, area, [&](QColor c) { return test::near(c, colour, tolerance); });
}

// Without an argument the card's art is left as namedCard made it. With one, the card gets an art
// entry even if its path leads to no picture, which lets the rows tell a card without art from a
// card whose art cannot be drawn.
std::shared_ptr<CardModel> itemCard(std::optional<std::string> art = std::nullopt) {
    auto card = test::namedCard("Ember Blade", "item");
    card->description = "Burns.";
    if (art) {
        card->art = CardArt{};
        card->art->imagePath = *art;
    }
    return card;
}

CardArt artAt(const std::string& path, bool isTemp = false) {
    CardArt art;
    art.imagePath = path;
    art.isTemp = isTemp;
    return art;
}

// One case of the table. The make function must parent its widget to the given parent, and check
// must cast the stage's section to the very type that make created, since the static casts below
// have no runtime test.
struct Row {
    std::string name;
    int width;
    std::function<QWidget*(QWidget* parent)> make;
    std::function<void(test::PanelStage& stage, const QImage& image, const InfoPanelSizes& z)> check;
};

// Packaged art in a temporary assets folder, and a different developer's copy of the same file
// that the info panel must not show.
class InfoPanelRendered : public ::testing::Test {
protected:
    // The two folders hold a file under the same relative path, so only the root chosen by the
    // loader decides which picture appears. The art cache is cleared last, once the roots are set,
    // so that a picture loaded by an earlier test cannot stand in for the new file.
    void SetUp() override {
        ASSERT_TRUE(assets.isValid());
        ASSERT_TRUE(checkout.isValid());
        QImage art(100, 100, QImage::Format_ARGB32);
        // Rows 0 to 49 are cyan and rows 50 to 99 magenta. A sample's colour therefore tells which
        // half of the source picture landed at that point.
        for (int y = 0; y < art.height(); ++y) {
            for (int x = 0; x < art.width(); ++x) {
                art.setPixel(x, y, y < 50 ? kArtTop : kArtBottom);
            }
        }
        write(art, assets.path() + "/assets/card_art/lantern.png");
        QImage other(100, 100, QImage::Format_ARGB32);
        other.fill(Qt::blue);
        write(other, checkout.path() + "/assets/card_art/lantern.png");
        AssetBundle::setInstanceRoot(assets.path().toStdString());
        Preferences::instance().setString("dev_card_sync_root", checkout.path().toStdString());
        AppModeConfig::initialize("debug");
        clearArtCache();
    }
    // The preference and the asset root outlive the fixture, so they are reset here, or later
    // tests would look for art in folders that are about to vanish. Clearing the cache drops the
    // test pictures as well.
    void TearDown() override {
        Preferences::instance().remove("dev_card_sync_root");
        AssetBundle::setInstanceRoot(executableFolder());
        clearArtCache();
    }
    static void write(const QImage& image, const QString& file) {
        // QImage::save does not create missing folders, so the path is made first. The file format
        // follows from the suffix of the name.
        QDir().mkpath(QFileInfo(file).path());
        ASSERT_TRUE(image.save(file));
    }

    // Each folder is deleted with its contents when the fixture object is destroyed, which happens
    // after TearDown has already turned the asset root away from it.
    QTemporaryDir assets;
    QTemporaryDir checkout;
};

TEST_F(InfoPanelRendered, EverySectionDrawsItsBoxesColoursAndIconsAtBothScales) {
    // Some sections offer a label but not the tinted box around it. This takes the label's direct
    // parent as that box, so an extra wrapper widget between the two would make the checks measure
    // the wrong rectangle.
    auto boxOf = [](const QWidget* inside) { return inside->parentWidget(); };
    const std::vector<Row> rows{
        {"karma_suit_row_white", 250,
         [](QWidget* p) { return new KarmaSuitRow("white", std::nullopt, std::nullopt, p); },
         [](test::PanelStage& s, const QImage& image, const InfoPanelSizes&) {
             auto* row = static_cast<KarmaSuitRow*>(s.section);
             const QRect cell = s.rectOf(row->karmaCell());
             // The expected colour holds just the two fill layers, so the point must miss the
             // border, the icon and the text. A fifth of the way across and two pixels down is
             // such a spot. Moving the cell's content may mean moving this point.
             expectColour(image, QPointF(cell.left() + 0.2 * cell.width(), cell.top() + 2),
                          onBackdrop({at(kBlack, 0.26), at(kAmber, 0.2)}), "amber at 20 % in the karma cell");
             EXPECT_GT(countNear(image, s.rectOf(row->karmaIcon()), QColor::fromRgba(kAmber), 40), 5) << "the sun";
         }},
        {"karma_suit_row_black_hearts", 250,
         [](QWidget* p) { return new KarmaSuitRow("black", "hearts", "\u2665", p); },
         [](test::PanelStage& s, const QImage& image, const InfoPanelSizes&) {
             auto* row = static_cast<KarmaSuitRow*>(s.section);
             const QRect karma = s.rectOf(row->karmaCell());
             const QRect suit = s.rectOf(row->suitCell());
             expectColour(image, QPointF(karma.left() + 0.2 * karma.width(), karma.top() + 2),
                          onBackdrop({at(kBlack, 0.26), at(0xFF673AB7, 0.2)}), "deep purple karma cell");
             expectColour(image, QPointF(suit.left() + 0.2 * suit.width(), suit.top() + 2),
                          onBackdrop({at(kBlack, 0.26), at(0xFFF44336, 0.2)}), "red suit cell");
             // The heart is a text glyph with softened edges, hence the wide tolerance of 50 and
             // the low bar of six matching pixels.
             EXPECT_GT(countNear(image, s.rectOf(row->suitSymbolLabel()), QColor(0xFFF44336), 50), 5) << "the heart";
         }},
        {"exp_bar_half", 250, [](QWidget* p) { return new ExpBar(10, 20, QColor::fromRgba(kAmber), p); },
         [](test::PanelStage& s, const QImage& image, const InfoPanelSizes& z) {
             auto* bar = static_cast<ExpBar*>(s.section);
             // barRect is in the bar's own coordinates, so it is shifted by the bar's place in the
             // picture before sampling. The track is 6 pixels high at full scale and 5 at 0.85,
             // where 6 shrinks to 5.1.
             const QRect track = bar->barRect().translated(s.rectOf(bar).topLeft());
             EXPECT_EQ(track.height(), z.sizePx(6));
             const double y = track.top() + track.height() / 2.0;
             // With 10 of 20 points the fill ends in the middle. The samples at a quarter and at
             // three quarters lie well away from that edge and from the ends of the bar, so
             // rounding at either scale does not matter.
             expectColour(image, QPointF(track.left() + 0.25 * track.width(), y), QColor::fromRgba(kAmber),
                          "filled at a quarter");
             expectColour(image, QPointF(track.left() + 0.75 * track.width(), y), onBackdrop({at(kAmber, 0.2)}),
                          "the track at three quarters");
         }},
        {"item_slot_filled", 60, [](QWidget* p) { return new ItemSlotIcon(EquippedItem(itemCard()), "weapon", p); },
         [](test::PanelStage& s, const QImage& image, const InfoPanelSizes& z) {
             auto* icon = static_cast<ItemSlotIcon*>(s.section);
             const QRect box = s.rectOf(icon);
             EXPECT_EQ(box.size(), QSize(z.sizePx(32), z.sizePx(32)));
             const QPointF dot = icon->dotRect().center() + box.topLeft();
             // The dot sits 2 pixels in from the right edge whatever the scale, while its diameter
             // of 8 shrinks. At full scale its centre is 32 - 2 - 4 = 26 from the left; at 0.85 it
             // is 27 - 2 - 3.4 = 21.6.
             EXPECT_NEAR(dot.x(), box.left() + box.width() - 2 - z.size(8) / 2, 0.01);
             expectColour(image, dot, QColor(0xFF4CAF50), "the green dot");
             expectColour(image, QPointF(box.center().x(), box.top() + 3), onBackdrop({at(0xFFFF9800, 0.3)}),
                          "the filled background");
             // The area is cut in by 6 pixels on each side to leave the border out. The green dot
             // may reach into it but cannot be counted, as its red channel is far from the orange
             // one.
             EXPECT_GT(countNear(image, box.adjusted(6, 6, -6, -6), QColor(0xFFFF9800), 40), 5) << "the gavel";
         }},
        {"item_slot_empty", 60, [](QWidget* p) { return new ItemSlotIcon(std::nullopt, "armor", p); },
         [](test::PanelStage& s, const QImage& image, const InfoPanelSizes& z) {
             auto* icon = static_cast<ItemSlotIcon*>(s.section);
             const QRect box = s.rectOf(icon);
             const QColor dark = onBackdrop({at(kBlack, 0.26)});
             expectColour(image, QPointF(box.center().x(), box.top() + 3), dark, "the dark background");
             // The top pixel row is the border, and three rows further down is plain fill. The
             // border's expected colour includes the dark fill because the half transparent blue
             // is blended with it.
             expectColour(image, QPointF(box.center().x(), box.top()),
                          onBackdrop({at(kBlack, 0.26), at(0xFF2196F3, 0.5)}), "the border in blue at 50 %");
             // dotRect still gives a position for an empty slot. Sampling there proves that
             // nothing was painted where a filled slot has its dot.
             expectColour(image, icon->dotRect().center() + box.topLeft(), dark, "no dot");
             EXPECT_EQ(box.width(), z.sizePx(32));
         }},
        {"item_slot_with_art", 60,
         [](QWidget* p) { return new ItemSlotIcon(EquippedItem(itemCard("assets/card_art/lantern.png")), "armor", p); },
         [](test::PanelStage& s, const QImage& image, const InfoPanelSizes&) {
             const QRect box = s.rectOf(s.section);
             // A quarter of the height above the centre falls near row 25 of the source picture,
             // inside the cyan half. The developer's copy would show blue here.
             expectColour(image, box.center() - QPointF(0, box.height() / 4.0), QColor::fromRgba(kArtTop),
                          "the packaged art, not the developer's copy", 12);
         }},
        {"item_slot_empty_art_path", 60,
         [](QWidget* p) { return new ItemSlotIcon(EquippedItem(itemCard("")), "consumable", p); },
         [](test::PanelStage& s, const QImage& image, const InfoPanelSizes&) {
             auto* icon = static_cast<ItemSlotIcon*>(s.section);
             const QRect box = s.rectOf(icon);
             EXPECT_GT(countNear(image, box.adjusted(6, 6, -6, -6), QColor(0xFF4CAF50), 40), 5) << "the glass";
             expectColour(image, QPointF(box.center().x(), box.top() + 3), onBackdrop({at(0xFF4CAF50, 0.3)}),
                          "the filled background");
             expectColour(image, icon->dotRect().center() + box.topLeft(), QColor(0xFF4CAF50), "the green dot");
         }},
        {"item_slot_broken_art", 60,
         [](QWidget* p) { return new ItemSlotIcon(EquippedItem(itemCard("assets/card_art/none.png")), "armor", p); },
         [](test::PanelStage& s, const QImage& image, const InfoPanelSizes&) {
             const QRect box = s.rectOf(s.section);
             // No file named none.png is written to either folder, so the load fails and the slot
             // has to show the icon of its type in place of the picture.
             EXPECT_GT(countNear(image, box.adjusted(6, 6, -6, -6), QColor(0xFF2196F3), 40), 5) << "the shield";
         }},
        {"zodiac_badge_leo", 250, [](QWidget* p) { return new ZodiacBadge("Leo", p); },
         [](test::PanelStage& s, const QImage& image, const InfoPanelSizes&) {
             auto* badge = static_cast<ZodiacBadge*>(s.section);
             EXPECT_GT(countNear(image, s.rectOf(badge->glyphLabel()), QColor(0xFFFFD700), 50), 8) << "gold glyph";
             const QRect box = s.rectOf(badge->box());
             // Three pixels in from the left is past the border and still short of the badge's
             // content, so only the tint over the backdrop should be visible.
             expectColour(image, QPointF(box.left() + 3, box.center().y()), onBackdrop({at(0xFFFFD700, 0.15)}),
                          "gold at 15 %");
         }},
        {"effects_section", 250,
         [](QWidget* p) {
             CardEffect effect;
             effect.trigger = "on_play";
             effect.effect = "deal_damage";
             effect.description = "Deal 3 damage to a unit.";
             return new EffectsSection({effect}, p);
         },
         [](test::PanelStage& s, const QImage& image, const InfoPanelSizes&) {
             auto* effects = static_cast<EffectsSection*>(s.section);
             const QRect box = s.rectOf(effects->effectBoxes().front());
             // The leftmost pixel column is the border, blended with the black fill. The next
             // sample, three pixels in from the corner both ways, must show that fill without any
             // cyan.
             expectColour(image, QPointF(box.left(), box.center().y()),
                          onBackdrop({at(kBlack, 0.26), at(0xFF00BCD4, 0.3)}), "the cyan 30 % border");
             expectColour(image, QPointF(box.left() + 3, box.top() + 3), onBackdrop({at(kBlack, 0.26)}), "the fill");
             EXPECT_GT(countNear(image, box, QColor(0xFF4DD0E1), 40), 10) << "the cyan 300 heading";
         }},
        {"card_level_display_hero", 250,
         [](QWidget* p) {
             CardStats stats;
             stats.isHeroUnit = true;
             return new CardLevelDisplay(stats, p);
         },
         [](test::PanelStage& s, const QImage& image, const InfoPanelSizes&) {
             auto* level = static_cast<CardLevelDisplay*>(s.section);
             const QRect box = s.rectOf(level->box());
             const QRect chip = s.rectOf(level->maxChip());
             expectColour(image, QPointF(box.left() + 3, box.center().y()), onBackdrop({at(kAmber, 0.1)}),
                          "amber at 10 %");
             // The chip lies within the tinted box, so its own amber at 20 % is blended with the
             // box's 10 %. Leaving out the first layer would give an expected colour that is too
             // dark in amber.
             expectColour(image, QPointF(chip.left() + 1, chip.center().y()),
                          onBackdrop({at(kAmber, 0.1), at(kAmber, 0.2)}), "the chip");
             EXPECT_GT(countNear(image, s.rectOf(level->icon()), QColor::fromRgba(kAmber), 40), 5) << "the medal";
         }},
        {"level_section_hero", 250,
         [](QWidget* p) { return new LevelSection(test::panelUnit(test::heroCardAtLevel(1), 1, 10), p); },
         [boxOf](test::PanelStage& s, const QImage& image, const InfoPanelSizes& z) {
             auto* level = static_cast<LevelSection*>(s.section);
             const QRect box = s.rectOf(boxOf(level->levelLabel()));
             // The margin follows the scale: 8 pixels at full scale and 7 at 0.85, where the
             // padding is 7.16 before rounding.
             EXPECT_EQ(box.top(), z.paddingPx(8)) << "the top margin";
             expectColour(image, QPointF(box.left() + 3, box.center().y()), onBackdrop({at(kAmber, 0.1)}),
                          "amber at 10 %");
             const QRect track = level->expBar()->barRect().translated(s.rectOf(level->expBar()).topLeft());
             const double y = track.top() + track.height() / 2.0;
             // The fill is opaque and hides the tint below it, so this expected colour is plain
             // amber. The two samples together only place the end of the fill somewhere between a
             // quarter and three quarters of the track.
             expectColour(image, QPointF(track.left() + 0.25 * track.width(), y),
                          onBackdrop({at(kAmber, 0.1), QColor::fromRgba(kAmber)}), "half full");
             expectColour(image, QPointF(track.left() + 0.75 * track.width(), y),
                          onBackdrop({at(kAmber, 0.1), at(kAmber, 0.2)}), "the rest is track");
         }},
        {"level_section_unit", 250,
         [](QWidget* p) { return new LevelSection(test::panelUnit(test::plainCard(), 3), p); },
         [boxOf](test::PanelStage& s, const QImage& image, const InfoPanelSizes&) {
             auto* level = static_cast<LevelSection*>(s.section);
             const QRect box = s.rectOf(boxOf(level->levelLabel()));
             expectColour(image, QPointF(box.left() + 3, box.center().y()), onBackdrop({at(kTeal, 0.1)}),
                          "teal at 10 %");
             EXPECT_GT(countNear(image, s.rectOf(level->levelLabel()), QColor::fromRgba(kTeal), 40), 10) << "teal text";
         }},
        {"item_slots_display", 250,
         [](QWidget* p) {
             auto card = test::movingUnitCard("slot_unit");
             // Two slots with a single listed type leave the second slot without a type of its
             // own. Only slot 0 receives an item, so one widget shows a filled and an empty slot
             // side by side.
             card->stats->item_slots = 2;
             card->stats->item_slot_types = {"weapon"};
             UnitOnBoard unit = test::panelUnit(card);
             unit.equippedItems.insert_or_assign(0, EquippedItem(itemCard()));
             return new ItemSlotsDisplay(unit, p);
         },
         [boxOf](test::PanelStage& s, const QImage& image, const InfoPanelSizes&) {
             auto* display = static_cast<ItemSlotsDisplay*>(s.section);
             const QRect box = s.rectOf(boxOf(display->countLabel()));
             const QColor brown10 = at(kBrown, 0.1);
             expectColour(image, QPointF(box.left() + 3, box.center().y()), onBackdrop({brown10}), "brown at 10 %");
             const QRect filled = s.rectOf(display->slotIcons()[0]);
             expectColour(image, display->slotIcons()[0]->dotRect().center() + filled.topLeft(), QColor(0xFF4CAF50),
                          "the equipped slot's dot");
             const QRect empty = s.rectOf(display->slotIcons()[1]);
             // The empty slot is dark over the section's brown tint, so both layers count. The
             // slot drawn alone in an earlier row lies directly on the backdrop and needs just the
             // black.
             expectColour(image, QPointF(empty.center().x(), empty.top() + 3), onBackdrop({brown10, at(kBlack, 0.26)}),
                          "the empty slot");
         }},
        {"card_item_slots_preview", 250,
         [](QWidget* p) {
             CardStats stats;
             stats.item_slots = 2;
             stats.item_slot_types = {"weapon"};
             return new CardItemSlotsPreview(stats, p);
         },
         [](test::PanelStage& s, const QImage& image, const InfoPanelSizes&) {
             auto* preview = static_cast<CardItemSlotsPreview*>(s.section);
             const QRect weapon = s.rectOf(preview->slotIcons()[0]);
             const QRect any = s.rectOf(preview->slotIcons()[1]);
             const QColor brown10 = at(kBrown, 0.1);
             expectColour(image, QPointF(weapon.left(), weapon.center().y()),
                          onBackdrop({brown10, at(kBlack, 0.26), at(0xFFFF9800, 0.5)}), "orange at 50 %");
             // The second slot has no entry in the list of types, so it must take the neutral
             // brown for its border and icon instead of a type's colour such as the weapon's
             // orange.
             expectColour(image, QPointF(any.left(), any.center().y()),
                          onBackdrop({brown10, at(kBlack, 0.26), at(0xFFA1887F, 0.5)}), "brown 300 at 50 %");
             // Cutting 4 pixels off each side keeps the border out of the count, so the matching
             // pixels have to come from the icon.
             EXPECT_GT(countNear(image, any.adjusted(4, 4, -4, -4), QColor(0xFFA1887F), 40), 5) << "the outlined box";
         }},
        {"description_section", 250,
         [](QWidget* p) { return new DescriptionSection("Sheds light on hidden foes.", p); },
         [](test::PanelStage& s, const QImage& image, const InfoPanelSizes&) {
             auto* section = static_cast<DescriptionSection*>(s.section);
             const QRect box = s.rectOf(section->label()->parentWidget());
             expectColour(image, QPointF(box.left() + 2, box.center().y()), onBackdrop({at(kBlack, 0.26)}),
                          "black at 26 %");
             EXPECT_GT(test::countPixels(image, s.rectOf(section->label()), [](QColor c) { return c.red() > 120; }), 10)
                 << "the text";
         }},
        {"flavor_text_section", 250, [](QWidget* p) { return new FlavorTextSection("It never goes out.", p); },
         [](test::PanelStage& s, const QImage& image, const InfoPanelSizes&) {
             auto* section = static_cast<FlavorTextSection*>(s.section);
             const QRect box = s.rectOf(section->label()->parentWidget());
             // Here the border is white at 10 % over the fill, only slightly lighter than the fill
             // itself. That is why the border column and the fill three pixels in are checked
             // separately, each against its own blend.
             expectColour(image, QPointF(box.left(), box.center().y()), onBackdrop({at(kBlack, 0.12), at(kWhite, 0.1)}),
                          "the faint border");
             expectColour(image, QPointF(box.left() + 3, box.center().y()), onBackdrop({at(kBlack, 0.12)}),
                          "black at 12 %");
         }},
        {"name_header", 250,
         [](QWidget* p) { return new InfoPanelNameHeader("Lantern Warden", "Unit", QColor(0xFF80CBC4), true, p); },
         [](test::PanelStage& s, const QImage& image, const InfoPanelSizes&) {
             auto* header = static_cast<InfoPanelNameHeader*>(s.section);
             const QRect title = s.rectOf(header->titleLabel());
             // The subtitle's colour has a red value of 128, so pixels above 200 in both red and
             // blue can only come from the title's white.
             EXPECT_GT(test::countPixels(image, title, [](QColor c) { return c.red() > 200 && c.blue() > 200; }), 20)
                 << "the white title";
             EXPECT_GT(countNear(image, s.rectOf(header->subtitleLabel()), QColor(0xFF80CBC4), 60), 5);
             // Centred: as much room to the left of the ink as to the right.
             int left = title.right(), right = title.left();
             for (int x = title.left(); x <= title.right(); ++x) {
                 for (int y = title.top(); y <= title.bottom(); ++y) {
                     if (image.pixelColor(x, y).red() > 200) {
                         left = std::min(left, x);
                         right = std::max(right, x);
                     }
                 }
             }
             // Three pixels of slack cover an odd remainder when the text is centred and the
             // uneven blank space at the sides of its first and last letters.
             EXPECT_NEAR(left - title.left(), title.right() - right, 3);
         }},
        {"portrait_fallback", 250,
         [](QWidget* p) { return new InfoPanelPortrait(QColor(kTeal), "person", std::nullopt, p); },
         [](test::PanelStage& s, const QImage& image, const InfoPanelSizes& z) {
             const QRect box = s.rectOf(s.section);
             // The frame keeps a width to height ratio of 1.3, so one 250 pixels wide is about 192
             // high. The slack of one pixel is for rounding to whole pixels.
             EXPECT_NEAR(box.height(), box.width() / 1.3, 1);
             expectColour(image, QPointF(box.left() + 0.1 * box.width(), box.center().y()),
                          onBackdrop({at(kTeal, 0.3)}), "teal at 30 %");
             expectColour(image, QPointF(box.left(), box.center().y()), QColor(kTeal), "the border");
             // The icon shrinks less than the layout does: 64 becomes 61.12 at 0.85, not 54.4. The
             // search square is built from that size around the centre of the frame.
             const double icon = z.icon(64);
             const QRectF middle(box.center() - QPointF(icon, icon) / 2, QSizeF(icon, icon));
             EXPECT_GT(countNear(image, middle.toRect(), QColor(kTeal), 30), 100) << "the fallback icon";
         }},
        {"portrait_art", 250,
         [](QWidget* p) {
             return new InfoPanelPortrait(QColor(kTeal), "person", artAt("assets/card_art/lantern.png"), p);
         },
         [](test::PanelStage& s, const QImage& image, const InfoPanelSizes&) {
             const QRect box = s.rectOf(s.section);
             // A square picture covering a 1.3 to 1 frame loses about 11.5 % of its height at the
             // top and again at the bottom. A quarter down the frame is then near source row 31,
             // which is cyan, and a quarter up from the bottom is near row 69, which is magenta.
             expectColour(image, QPointF(box.center().x(), box.top() + box.height() * 0.25), QColor(kArtTop),
                          "the art covers the frame", 8);
             expectColour(image, QPointF(box.center().x(), box.bottom() - box.height() * 0.25), QColor(kArtBottom),
                          "cropped, not stretched: both halves show", 8);
             expectColour(image, QPointF(box.left(), box.center().y()), QColor(kTeal), "the border stays");
         }},
        {"art_image_missing", 250,
         [](QWidget* p) {
             return new InfoPanelCardArtImage(artAt("assets/card_art/none.png"), QColor(kAmber), "auto_fix_high", 48,
                                              p);
         },
         [](test::PanelStage& s, const QImage& image, const InfoPanelSizes&) {
             const QRect box = s.rectOf(s.section);
             // The search square keeps the base size of 48 at both scales, which also holds an
             // icon drawn a little smaller.
             EXPECT_GT(countNear(image, QRect(box.center() - QPoint(24, 24), QSize(48, 48)), QColor(kAmber), 30), 50)
                 << "the fallback icon in the accent colour";
             expectColour(image, QPointF(box.left() + 2, box.top() + 2), QColor(test::kPanelBackdrop), "nothing else");
             EXPECT_EQ(static_cast<InfoPanelCardArtImage*>(s.section)->ribbon(), nullptr);
         }},
        {"art_image_temp", 250,
         [](QWidget* p) {
             return new InfoPanelCardArtImage(artAt("assets/card_art/lantern.png", true), QColor(kAmber), "person", 48,
                                              p);
         },
         [](test::PanelStage& s, const QImage& image, const InfoPanelSizes&) {
             const QRect box = s.rectOf(s.section);
             expectColour(image, QPointF(box.left() + 2, box.top() + 2), QColor(kArtTop), "the art", 8);
             // Each half of the art has one channel at 0, so asking for more than 220 in all three
             // leaves the art out of the count. Only white drawn on top of it can match.
             EXPECT_GT(test::countPixels(image, QRect(box.center() - QPoint(40, 15), QSize(80, 30)),
                                         [](QColor c) { return c.red() > 220 && c.green() > 220 && c.blue() > 220; }),
                       20)
                 << "the white TEMP ribbon";
             // The pointer is asserted before it is used on the next line. The failed assertion
             // would leave this lambda at once and so avoid reading through null.
             ASSERT_NE(static_cast<InfoPanelCardArtImage*>(s.section)->ribbon(), nullptr);
             EXPECT_DOUBLE_EQ(static_cast<InfoPanelCardArtImage*>(s.section)->ribbon()->ribbonStyle().ribbonSize, 0.15);
         }},
        {"scrollable", 250,
         [](QWidget* p) {
             // The frame receives builders, not finished widgets, and calls each with its column
             // as the parent. The order of the list is the order from top to bottom.
             return new InfoPanelScrollable(
                 {[](QWidget* column) -> QWidget* { return new DescriptionSection("First.", column); },
                  [](QWidget* column) -> QWidget* { return new DescriptionSection("Second.", column); }},
                 p);
         },
         [](test::PanelStage& s, const QImage& image, const InfoPanelSizes& z) {
             auto* frame = static_cast<InfoPanelScrollable*>(s.section);
             const int inset = z.paddingPx(8);
             ASSERT_EQ(frame->sections().size(), 2u);
             const QRect first = s.rectOf(frame->sections()[0]);
             const QRect second = s.rectOf(frame->sections()[1]);
             // The inset is 8 pixels at full scale and 7 at 0.85, so the first section is 234 or
             // 236 wide. QRect::bottom is the last row inside the rectangle, so the second section
             // starting one row later means there is no gap between them.
             EXPECT_EQ(first.topLeft(), QPoint(inset, inset));
             EXPECT_EQ(first.width(), 250 - 2 * inset) << "stretched to the column's width";
             EXPECT_EQ(second.top(), first.bottom() + 1);
             expectColour(image, QPointF(inset - 2, inset + 4), QColor(test::kPanelBackdrop), "the inset");
             expectColour(image, QPointF(inset + 2, inset + 4), onBackdrop({at(kBlack, 0.26)}), "the first section");
         }},
    };
    for (const double scale : {1.0, 0.85}) {
        for (const Row& row : rows) {
            const std::string name = "info_panel_" + row.name + (scale == 1.0 ? "_100" : "_85");
            SCOPED_TRACE(name);
            // Each case gets a fresh stage, so no widget or scale carries over to the next. The
            // picture is saved before the check runs, which leaves it available to look at when a
            // check fails. The sizes passed on use the stage's own scale.
            test::PanelStage stage(scale, row.width, row.make);
            const QImage image = stage.render();
            test::saveInfoPanelShot(image, name);
            row.check(stage, image, InfoPanelSizes(scale));
        }
    }
}

} // namespace
} // namespace zd
