/*
 * Builds the sections of the info panel one at a time, without the surrounding panel, and checks
 * the texts, icons, colours and sizes they derive from their inputs. In most tests a table of rows
 * goes through made(), which constructs the section on a PanelStage 250 wide at scale 1.0 and
 * hands back a typed pointer for inspection. The stage is held by a StageOwner local to the row or
 * test, so the section pointer is usable only while that owner is in scope. Layout has already run
 * when made() returns, which is why widths, heights and positions can be checked straight away.
 */
#include "info_panel_test_support.h"
#include "screens/debug/widgets/info_panel/card_item_slots_preview.h"
#include "screens/debug/widgets/info_panel/card_level_display.h"
#include "screens/debug/widgets/info_panel/effects_section.h"
#include "screens/debug/widgets/info_panel/flavor_text_section.h"
#include "screens/debug/widgets/info_panel/info_panel_name_header.h"
#include "screens/debug/widgets/info_panel/info_panel_parts.h"
#include "screens/debug/widgets/info_panel/item_slots_display.h"
#include "screens/debug/widgets/info_panel/karma_suit_row.h"
#include "screens/debug/widgets/info_panel/level_section.h"
#include "screens/debug/widgets/info_panel/zodiac_badge.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

// Each section alone under a holder at 1.0, as the tests inspect what it built.
template <typename Section, typename... Args> Section* made(test::PanelStage*& stage, Args&&... args) {
    // Captured by reference: the PanelStage constructor calls the lambda before it returns, so the
    // pointer is set by the time it is handed back.
    Section* section = nullptr;
    // The lambda runs once per stage, so forwarding the arguments out of it is fine; a second call
    // could find them moved from. The old value of stage is overwritten, not deleted, so each call
    // needs a fresh StageOwner.
    stage = new test::PanelStage(1.0, 250, [&](QWidget* parent) {
        section = new Section(std::forward<Args>(args)..., parent);
        return section;
    });
    return section;
}

// Frees the stage at the end of the scope, also when a failed ASSERT leaves the test early. The
// stage deletes its holder, and the holder, as Qt parent, deletes the section.
struct StageOwner {
    test::PanelStage* stage = nullptr;
    ~StageOwner() { delete stage; }
};

// Karma picks the icon and colour, while the suit alone decides whether a second cell exists.
TEST(KarmaSuitRow, KarmaIconColourAndTheSuitCellFollowTheInputs) {
    struct Row {
        const char* name;
        std::string karma;
        std::optional<std::string> suit;
        std::optional<std::string> symbol;
        const char* icon;
        QRgb karmaColour;
        bool suitShown;
        const char* symbolShown;
        QRgb suitColour;
    };
    // Matching is by exact spelling: "White" gets the grey moon that "neutral" gets, not the amber
    // sun. A symbol alone does not bring up the suit cell, as the empty suit with a symbol shows,
    // and a suit with no symbol falls back to "?".
    const std::vector<Row> rows{
        {"white: the sun in amber", "white", std::nullopt, std::nullopt, "wb_sunny", 0xFFFFC107, false, "", 0},
        {"White is not white", "White", std::nullopt, std::nullopt, "nightlight_round", 0xFF9E9E9E, false, "", 0},
        {"black: the moon", "black", "hearts", "\u2665", "nightlight_round", 0xFF673AB7, true, "\u2665", 0xFFF44336},
        {"an empty suit hides its cell", "white", "", "\u2666", "wb_sunny", 0xFFFFC107, false, "", 0},
        {"a suit without symbol", "neutral", "spades", std::nullopt, "nightlight_round", 0xFF9E9E9E, true, "?",
         0xFF9575CD},
        {"a suit outside the four is grey", "white", "stars", "*", "wb_sunny", 0xFFFFC107, true, "*", 0xFF9E9E9E},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        StageOwner owner;
        auto* section = made<KarmaSuitRow>(owner.stage, row.karma, row.suit, row.symbol);
        EXPECT_EQ(section->karmaIcon()->name(), row.icon);
        EXPECT_EQ(section->karmaIcon()->color().rgba(), row.karmaColour);
        // The section upper-cases the karma only for display; the colour and icon above come from
        // the spelling as given, so "White" and "white" read the same but look different.
        EXPECT_EQ(section->karmaLabel()->text().toStdString(),
                  QString::fromStdString(row.karma).toUpper().toStdString());
        EXPECT_TRUE(section->karmaLabel()->elides());
        EXPECT_EQ(section->karmaLabel()->font().bold(), true);
        EXPECT_EQ(section->showsSuit(), row.suitShown);
        EXPECT_EQ(section->suitCell() != nullptr, row.suitShown);
        // A hidden suit means suitCell() is null, so the suit's labels are read only in rows that
        // show it.
        if (row.suitShown) {
            EXPECT_EQ(section->suitSymbolLabel()->text().toStdString(), row.symbolShown);
            EXPECT_EQ(section->suitSymbolLabel()->color().rgba(), row.suitColour);
            EXPECT_EQ(section->suitNameLabel()->text().toStdString(),
                      QString::fromStdString(*row.suit).toUpper().toStdString());
            // The two cells share the row.
            EXPECT_NEAR(section->karmaCell()->width(), section->suitCell()->width(), 1);
        }
    }
}

// Uses a suit as well, so that the karma text has only about half of the row to fit in.
TEST(KarmaSuitRow, ALongKarmaIsCutWithAnEllipsisInsideItsCell) {
    StageOwner owner;
    auto* section = made<KarmaSuitRow>(owner.stage, std::string("an extraordinarily long karma name indeed"),
                                       std::optional<std::string>("diamonds"), std::optional<std::string>("\u2666"));
    // Both rectangles are mapped to the holder's coordinates; the widgets' own geometry is
    // relative to their parents and could not be compared directly.
    const QRect cell = owner.stage->rectOf(section->karmaCell());
    const QRect label = owner.stage->rectOf(section->karmaLabel());
    EXPECT_LE(label.right(), cell.right());
    // Being narrower than its size hint shows that the label really had to give up room; with a
    // text that fits, the edge check above would prove nothing about cutting.
    EXPECT_LT(section->karmaLabel()->width(), section->karmaLabel()->sizeHint().width());
    // Qt does not resize a widget below its minimum size, so a row that insisted on its full text
    // could push the holder past the requested 250.
    EXPECT_LE(owner.stage->holder->width(), 250) << "the row keeps the panel's width";
}

// The display works from card stats, not from a unit on the board: only the hero flag and the
// optional level are set here.
TEST(CardLevelDisplay, HeroesStartAtTheirLevelWithAMaxChipOtherUnitsShowTheirLevel) {
    struct Row {
        const char* name;
        bool hero;
        std::optional<int64_t> level;
        const char* text;
        const char* icon;
        QRgb colour;
        bool chip;
    };
    // A missing level reads as 1 for heroes and other units alike; the hero flag switches the
    // wording, icon, colour and chip together.
    const std::vector<Row> rows{
        {"a hero without a level", true, std::nullopt, "Starting Level: 1", "military_tech", 0xFFFFC107, true},
        {"a hero at 2", true, 2, "Starting Level: 2", "military_tech", 0xFFFFC107, true},
        {"a unit at 3", false, 3, "Level: 3", "grade", 0xFF009688, false},
        {"a unit without a level", false, std::nullopt, "Level: 1", "grade", 0xFF009688, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CardStats stats;
        stats.isHeroUnit = row.hero;
        stats.level = row.level;
        StageOwner owner;
        auto* section = made<CardLevelDisplay>(owner.stage, stats);
        EXPECT_EQ(section->levelLabel()->text().toStdString(), row.text);
        EXPECT_EQ(section->levelLabel()->color().rgba(), row.colour);
        EXPECT_EQ(section->icon()->name(), row.icon);
        EXPECT_EQ(section->maxChip() != nullptr, row.chip);
        // Without a chip there is no maximum label to inspect, so these checks are limited to hero
        // rows.
        if (row.chip) {
            EXPECT_EQ(section->maxLabel()->text().toStdString(), "Max: 5");
            EXPECT_EQ(section->maxLabel()->font().pixelSize(), 8);
        }
        // Shrink-wrapped and centred.
        const QRect box = owner.stage->rectOf(section->box());
        EXPECT_LT(box.width(), 250);
        // QRect::right() is the last pixel inside, hence the extra 1. A box 100 wide at left 75
        // ends at 174, leaving 250 - 174 - 1 = 75 on the right, equal to the left gap. The
        // tolerance of 1 covers an odd remainder.
        EXPECT_NEAR(box.left(), 250 - box.right() - 1, 1);
    }
}

// Unlike CardLevelDisplay, this section reads the level and experience of a unit on the board,
// with its card supplying the hero flag and thresholds.
TEST(LevelSection, LevelMaxAndExperienceBarByHeroAndLevel) {
    auto nonHero = test::plainCard();
    auto noStats = test::namedCard("ghost", "unit");
    struct Row {
        const char* name;
        CardModelPtr card;
        int64_t level;
        int64_t exp;
        const char* text;
        bool max;
        std::optional<std::string> amount;
        double fraction;
    };
    // The hero rows share a card of level 1 but vary the unit's level, so the threshold must
    // follow the unit: at level 1 the next total is 20 and 10 fills half, at level 2 it is 30 and
    // 30 fills it all. At level 5 the maximum remains but the bar goes. The last card yields a
    // threshold of 0, which counts as full.
    const std::vector<Row> rows{
        {"a unit at 3: no max, no bar", nonHero, 3, 0, "Level: 3", false, std::nullopt, 0},
        {"a hero at 1 with 10 of 20", test::heroCardAtLevel(1), 1, 10, "Level: 1", true, "10 / 20", 0.5},
        {"a hero at 2 with 30 of 30", test::heroCardAtLevel(1), 2, 30, "Level: 2", true, "30 / 30", 1.0},
        {"a hero at 5: no bar", test::heroCardAtLevel(1), 5, 60, "Level: 5", true, std::nullopt, 0},
        {"a threshold of 0: a full bar", test::heroUnitCard("no_level"), 1, 0, "Level: 1", true, "0 / 0", 1.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const UnitOnBoard unit = test::panelUnit(row.card, row.level, row.exp);
        StageOwner owner;
        auto* section = made<LevelSection>(owner.stage, unit);
        // Fatal on purpose, since the label checks below rely on the section having built its
        // content.
        ASSERT_FALSE(section->showsNothing());
        EXPECT_EQ(section->levelLabel()->text().toStdString(), row.text);
        EXPECT_EQ(section->maxLabel() != nullptr, row.max);
        EXPECT_EQ(section->expBar() != nullptr, row.amount.has_value());
        // An unset amount stands for "no bar", so the bar's parts are read only when one is
        // expected.
        if (row.amount) {
            EXPECT_EQ(section->expBar()->expLabel()->text().toStdString(), "EXP");
            EXPECT_EQ(section->expBar()->amountLabel()->text().toStdString(), *row.amount);
            EXPECT_DOUBLE_EQ(section->expBar()->fraction(), row.fraction);
        }
    }
    // Kept out of the table because the rows above require content. The unit has a level of 2, yet
    // without card stats the section builds nothing from it.
    StageOwner owner;
    auto* empty = made<LevelSection>(owner.stage, test::panelUnit(noStats, 2));
    EXPECT_TRUE(empty->showsNothing());
    EXPECT_EQ(empty->height(), 0) << "a card without stats shows nothing";
}

// Calls the static calculation directly, which reaches inputs that the section rows do not, such
// as negative totals.
TEST(LevelSection, TheBarComparesTotalExperienceWithTheNextLevelsTotal) {
    struct Row {
        int64_t exp, next;
        double fraction;
    };
    // The result stays within 0 to 1: 30 of 50 gives 0.6, 70 of 50 would be 1.4 and is held at
    // 1.0, and -5 of 20 is raised to 0.0. A next total of 0 or less gives a full bar whatever the
    // experience, which also keeps 0 of 0 from becoming an undefined quotient.
    for (const Row& row : {Row{30, 50, 0.6}, Row{10, 20, 0.5}, Row{0, 0, 1.0}, Row{5, -3, 1.0}, Row{70, 50, 1.0},
                           Row{-5, 20, 0.0}, Row{0, 1, 0.0}}) {
        EXPECT_DOUBLE_EQ(ExpBar::fillFraction(row.exp, row.next), row.fraction) << row.exp << " of " << row.next;
    }
}

// Checks effectHeading() by itself first, then the boxes the section builds from the same effects.
TEST(EffectsSection, HeadingsJoinTheTriggerAndTheActionInWords) {
    struct Row {
        const char* trigger;
        const char* effect;
        const char* description;
        std::optional<std::string> heading;
        int lines;
    };
    // The colon belongs to the action, so an action without a trigger still starts with ": ",
    // while a trigger alone has none. Underscores turn into spaces, and "def" is written as DEF.
    // The line count is the heading, if there is one, plus the description, if not empty: "On
    // play: Deal damage" with "Deal 3 damage." makes 2.
    const std::vector<Row> rows{
        {"", "deal_damage", "", ": Deal damage", 1},
        {"on_play", "", "", "On play", 1},
        {"on_play", "deal_damage", "Deal 3 damage.", "On play: Deal damage", 2},
        {"on_turn_start", "flow_gain", "", "On turn start: Flow gain", 1},
        {"passive", "aura_def_boost", "", "Passive: Aura DEF boost", 1},
        {"", "", "Only words.", std::nullopt, 1},
        {"", "", "", std::nullopt, 0},
    };
    std::vector<CardEffect> effects;
    for (const Row& row : rows) {
        CardEffect effect;
        effect.trigger = row.trigger;
        effect.effect = row.effect;
        effect.description = row.description;
        const auto heading = EffectsSection::effectHeading(effect);
        EXPECT_EQ(heading.has_value(), row.heading.has_value()) << row.trigger << "/" << row.effect;
        // The presence check above does not stop the test, so both optionals are tested before
        // either is read.
        if (heading && row.heading) {
            EXPECT_EQ(heading->toStdString(), *row.heading);
        }
        // Collected in row order, which lets box i be compared with row i below.
        effects.push_back(effect);
    }
    StageOwner owner;
    auto* section = made<EffectsSection>(owner.stage, effects);
    // Must stop the test on a mismatch, as the loop indexes the boxes by row number.
    ASSERT_EQ(section->effectBoxes().size(), rows.size()) << "one box per effect, in order";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto labels = section->effectBoxes()[i]->findChildren<InfoPanelLabel*>();
        EXPECT_EQ(static_cast<int>(labels.size()), rows[i].lines) << "effect " << i;
        // The heading comes first among the box's labels. With no heading the first label would be
        // the description, and the empty effect has no label at all, so front() is not touched
        // there.
        if (rows[i].heading) {
            EXPECT_EQ(labels.front()->text().toStdString(), *rows[i].heading);
            EXPECT_EQ(labels.front()->color().rgba(), 0xFF4DD0E1u);
        }
    }
    // The empty effect still gets its (empty) box.
    EXPECT_GT(section->effectBoxes().back()->height(), 0);
}

TEST(TextSections, NameHeaderDescriptionAndFlavourTexts) {
    StageOwner header;
    auto* name = made<InfoPanelNameHeader>(header.stage, QString("Lantern Warden"), QString("Unit - Warden"),
                                           QColor(0xFF80CBC4), true);
    EXPECT_EQ(name->titleLabel()->font().pixelSize(), 16);
    EXPECT_TRUE(name->titleLabel()->font().bold());
    EXPECT_EQ(name->subtitleLabel()->font().pixelSize(), 11);
    EXPECT_TRUE(name->subtitleLabel()->font().italic());
    EXPECT_EQ(name->subtitleLabel()->color().rgba(), 0xFF80CBC4u);
    StageOwner upright;
    // Only the last argument matters here: it switches the italic of the subtitle, compared with
    // the header above.
    EXPECT_FALSE(made<InfoPanelNameHeader>(upright.stage, QString("A"), QString("B"), QColor(Qt::gray), false)
                     ->subtitleLabel()
                     ->font()
                     .italic());

    StageOwner flavour;
    // The text goes in without quotation marks; the section adds them itself.
    auto* quote = made<FlavorTextSection>(flavour.stage, QString("It never goes out."));
    EXPECT_EQ(quote->label()->text().toStdString(), "\"It never goes out.\"");
    EXPECT_TRUE(quote->label()->font().italic());
}

// The badge upper-cases the sign for display. A name the table lacks still gives a badge, with "?"
// in grey instead of a glyph and its colour.
TEST(ZodiacBadge, GlyphAndColourFromTheZodiacTableAndQuestionMarkOutsideIt) {
    StageOwner leo;
    auto* badge = made<ZodiacBadge>(leo.stage, std::string("Leo"));
    EXPECT_EQ(badge->glyphLabel()->text().toStdString(), "\u264C");
    EXPECT_EQ(badge->color().rgba(), 0xFFFFD700u);
    EXPECT_EQ(badge->nameLabel()->text().toStdString(), "LEO");
    StageOwner unknown;
    auto* other = made<ZodiacBadge>(unknown.stage, std::string("Ophiuchus"));
    EXPECT_EQ(other->glyphLabel()->text().toStdString(), "?");
    EXPECT_EQ(other->color().rgba(), 0xFF9E9E9Eu);
}

// An item card with a description and, on request, an image path; without one, the art stays as
// namedCard() left it.
std::shared_ptr<CardModel> itemCard(const std::string& name, const std::string& description,
                                    std::optional<std::string> art = std::nullopt) {
    auto card = test::namedCard(name, "item");
    card->description = description;
    if (art) {
        // The art needs a value before its path can be set through the arrow.
        card->art = CardArt{};
        card->art->imagePath = *art;
    }
    return card;
}

// Feeds one card to both widgets, the preview reading its stats and the display reading a unit
// made from it, so that they cannot drift apart in slot count, order or type.
TEST(ItemSlots, TheUnitsSlotsAndTheCardPreviewShowTheSameTypesInOrder) {
    struct Row {
        const char* name;
        int64_t slotCount;
        std::vector<std::string> types;
        std::vector<std::string> tooltips;
    };
    // Slots beyond the listed types count as "Any": 2 slots with one type give Weapon, then Any.
    const std::vector<Row> rows{
        {"three untyped", 3, {}, {"Any", "Any", "Any"}},
        {"a weapon and an untyped slot", 2, {"weapon"}, {"Weapon", "Any"}},
        {"a capital type", 1, {"Weapon"}, {"Weapon"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto card = test::movingUnitCard("slot_unit");
        card->stats->item_slots = row.slotCount;
        card->stats->item_slot_types = row.types;

        StageOwner preview;
        auto* cardSlots = made<CardItemSlotsPreview>(preview.stage, *card->stats);
        EXPECT_EQ(cardSlots->headerLabel()->text().toStdString(), "Item Slots: " + std::to_string(row.slotCount));
        ASSERT_EQ(cardSlots->slotIcons().size(), row.tooltips.size());
        const UnitOnBoard unit = test::panelUnit(card);
        StageOwner display;
        auto* unitSlots = made<ItemSlotsDisplay>(display.stage, unit);
        ASSERT_EQ(unitSlots->slotIcons().size(), row.tooltips.size());
        EXPECT_EQ(unitSlots->countLabel()->text().toStdString(), "0/" + std::to_string(row.slotCount));
        for (std::size_t i = 0; i < row.tooltips.size(); ++i) {
            EXPECT_EQ(cardSlots->slotIcons()[i]->toolTip().toStdString(), row.tooltips[i]);
            EXPECT_EQ(unitSlots->slotIcons()[i]->slotType(), cardSlots->slotIcons()[i]->slotType());
            // The unit's display words an empty slot around the same label that the preview shows
            // alone: "Any" becomes "Empty Any slot".
            EXPECT_EQ(unitSlots->slotIcons()[i]->toolTip().toStdString(), "Empty " + row.tooltips[i] + " slot");
        }
    }
    // Default stats have no slot count, which must collapse the preview to no height instead of a
    // bare header.
    CardStats none;
    StageOwner empty;
    auto* nothing = made<CardItemSlotsPreview>(empty.stage, none);
    EXPECT_TRUE(nothing->showsNothing());
    EXPECT_EQ(nothing->height(), 0);
}

TEST(ItemSlots, EquippedItemsFillTheirSlotsAndNameThemselves) {
    auto card = test::movingUnitCard("slot_unit");
    card->stats->item_slots = 3;
    card->stats->item_slot_types = {"weapon", "armor"};
    UnitOnBoard unit = test::panelUnit(card);
    // The key is the slot index, so the item lands in the second slot and slot 0 stays empty. One
    // item in three slots gives "1/3".
    unit.equippedItems.insert_or_assign(1, EquippedItem(itemCard("Iron Shell", "Blocks 2 damage.")));
    StageOwner owner;
    auto* display = made<ItemSlotsDisplay>(owner.stage, unit);
    EXPECT_EQ(display->countLabel()->text().toStdString(), "1/3");
    ASSERT_EQ(display->slotIcons().size(), 3u);
    EXPECT_FALSE(display->slotIcons()[0]->filled());
    EXPECT_EQ(display->slotIcons()[0]->toolTip().toStdString(), "Empty Weapon slot");
    EXPECT_TRUE(display->slotIcons()[1]->filled());
    EXPECT_EQ(display->slotIcons()[1]->toolTip().toStdString(), "Iron Shell\nBlocks 2 damage.");
    // Only two types are listed for three slots, so the last falls back to Any.
    EXPECT_EQ(display->slotIcons()[2]->toolTip().toStdString(), "Empty Any slot");
    // The slots run in one row at this width, slot 0 first, size 32 apart by inset 6.
    const QRect first = owner.stage->rectOf(display->slotIcons()[0]);
    const QRect second = owner.stage->rectOf(display->slotIcons()[1]);
    EXPECT_EQ(first.size(), QSize(32, 32));
    // The gap excludes both edge pixels: if the first icon covers 10 to 41 and the second starts
    // at 48, the gap is 48 - 41 - 1 = 6.
    EXPECT_EQ(second.left() - first.right() - 1, 6);
    EXPECT_EQ(second.top(), first.top());
}

} // namespace
} // namespace zd
