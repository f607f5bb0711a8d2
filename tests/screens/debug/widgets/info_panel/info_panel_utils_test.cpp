/*
 * Checks the plain functions behind the info panel: colours by karma, suit, buff category and slot
 * type, the text rules for capitals and vision, and the list of slot types. Each rule is run over
 * a table that mixes known words with near misses, so the fallbacks are pinned as firmly as the
 * matches. No section widgets are built; the last test only compares the types read from a card's
 * stats with those of a unit on that card.
 */
#include "screens/debug/widgets/info_panel/info_panel_utils.h"

#include "screens/debug/widgets/info_panel/item_slot_types.h"
#include "support/test_cards.h"
#include "widgets/material_icons.h"

#include "info_panel_test_support.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

// The lookups are case-sensitive and have a grey fallback, so "Hearts" is as unknown as "stars".
TEST(InfoPanelUtils, ColourAndTextRulesCompareExactly) {
    struct Colour {
        const char* text;
        QRgb karma;
        QRgb suit;
    };
    // Every word goes through both functions: a karma word must be grey as a suit and a suit word
    // grey as a karma, which would reveal a table shared by mistake.
    const Colour colours[] = {
        {"white", 0xFFFFC107, 0xFF9E9E9E},    {"black", 0xFF673AB7, 0xFF9E9E9E},  {"White", 0xFF9E9E9E, 0xFF9E9E9E},
        {"diamonds", 0xFF9E9E9E, 0xFF00BCD4}, {"clubs", 0xFF9E9E9E, 0xFF4CAF50},  {"spades", 0xFF9E9E9E, 0xFF9575CD},
        {"hearts", 0xFF9E9E9E, 0xFFF44336},   {"Hearts", 0xFF9E9E9E, 0xFF9E9E9E}, {"stars", 0xFF9E9E9E, 0xFF9E9E9E},
        {"", 0xFF9E9E9E, 0xFF9E9E9E},
    };
    for (const Colour& row : colours) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(getKarmaColor(row.text).rgba(), row.karma);
        EXPECT_EQ(getSuitColor(row.text).rgba(), row.suit);
    }

    struct Category {
        BuffDebuffCategory category;
        QRgb colour;
    };
    for (const Category& row :
         {Category{BuffDebuffCategory::physical, 0xFFFF9800}, Category{BuffDebuffCategory::spiritual, 0xFF00BCD4},
          Category{BuffDebuffCategory::magical, 0xFF9C27B0}, Category{BuffDebuffCategory::poison, 0xFF388E3C},
          Category{BuffDebuffCategory::disease, 0xFF795548}, Category{BuffDebuffCategory::curse, 0xFF673AB7}}) {
        EXPECT_EQ(getCategoryColor(row.category).rgba(), row.colour) << toString(row.category);
    }

    struct Capital {
        const char* text;
        const char* capitalised;
    };
    // Only the first character changes. Underscores stay, unlike in effect headings, and an empty
    // text or a leading digit comes back as it was.
    for (const Capital& row : {Capital{"", ""}, Capital{"a", "A"}, Capital{"fire", "Fire"},
                               Capital{"on_play", "On_play"}, Capital{"Fire", "Fire"}, Capital{"9lives", "9lives"}}) {
        EXPECT_EQ(capitalize(row.text), row.capitalised) << row.text;
    }

    struct Vision {
        std::optional<int64_t> range;
        const char* shown;
    };
    // 99 is where the infinity sign begins, so 98 is the last value shown as a number. An unset
    // range gives "?", which keeps it apart from 0, and negative numbers are printed as they are.
    for (const Vision& row : {Vision{98, "98"}, Vision{99, "\u221E"}, Vision{150, "\u221E"}, Vision{std::nullopt, "?"},
                              Vision{0, "0"}, Vision{-1, "-1"}}) {
        EXPECT_EQ(getVisionDisplay(row.range), row.shown);
    }

    // 0.2 of 255 is 51, or 0x33, in the alpha byte; the colour bytes are untouched.
    EXPECT_EQ(withOpacity(QColor::fromRgba(0xFFFFC107), 0.2).rgba(), 0x33FFC107u);
    // Starts from alpha 0x80, where multiplying by 1.0 would leave 128. fromRgba() is needed for
    // this, as the QColor constructor taking a QRgb ignores its alpha.
    EXPECT_EQ(withOpacity(QColor::fromRgba(0x80FFFFFF), 1.0).alpha(), 255) << "set, not multiplied";
}

// Colour and icon depend on the exact type, while the label merely capitalises it.
TEST(ItemSlotTypes, EachTypeHasItsColourIconAndLabel) {
    struct Row {
        const char* type;
        QRgb colour;
        std::string_view icon;
        const char* label;
    };
    // "Weapon" therefore has the same label as "weapon" but the colour and icon of "any". An
    // unknown type keeps its own name as label, and an empty one has an empty label.
    const Row rows[] = {
        {"weapon", 0xFFFF9800, "gavel", "Weapon"},
        {"armor", 0xFF2196F3, "shield", "Armor"},
        {"accessory", 0xFF9C27B0, "diamond", "Accessory"},
        {"consumable", 0xFF4CAF50, "local_drink", "Consumable"},
        {"any", 0xFFA1887F, MaterialIcons::kInventory2Outlined, "Any"},
        {"Weapon", 0xFFA1887F, MaterialIcons::kInventory2Outlined, "Weapon"},
        {"relic", 0xFFA1887F, MaterialIcons::kInventory2Outlined, "Relic"},
        {"", 0xFFA1887F, MaterialIcons::kInventory2Outlined, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        EXPECT_EQ(getSlotTypeColor(row.type).rgba(), row.colour);
        EXPECT_EQ(getSlotTypeIcon(row.type), row.icon);
        EXPECT_EQ(slotTypeLabel(row.type).toStdString(), row.label);
    }
    // Every typed icon is a glyph of the font; the outlined box is drawn from inventory_2.
    for (const char* type : {"weapon", "armor", "accessory", "consumable"}) {
        EXPECT_TRUE(MaterialIcons::glyphNamed(getSlotTypeIcon(type)).has_value()) << type;
    }
}

// The card's list and the unit's per-slot lookup are separate calls that must agree for every slot
// index.
TEST(ItemSlotTypes, TheCardPreviewAndTheUnitGiveTheSameSlotTypes) {
    struct Row {
        const char* name;
        int64_t slotCount;
        std::vector<std::string> types;
        std::vector<std::string> expected;
    };
    // The slot count decides the length: missing types are filled with "any" and surplus ones
    // dropped, so 1 slot with armor and weapon leaves only armor.
    const std::vector<Row> rows{
        {"three untyped", 3, {}, {"any", "any", "any"}},
        {"fewer types than slots", 2, {"weapon"}, {"weapon", "any"}},
        {"more types than slots", 1, {"armor", "weapon"}, {"armor"}},
        {"types kept as written", 2, {"Weapon", "consumable"}, {"Weapon", "consumable"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto card = test::movingUnitCard("slot_unit");
        card->stats->item_slots = row.slotCount;
        card->stats->item_slot_types = row.types;
        EXPECT_EQ(cardSlotTypes(*card->stats), row.expected);
        const UnitOnBoard unit = test::panelUnit(card);
        // The loop below asks the unit for each slot up to this count, so a wrong count ends the
        // test first.
        ASSERT_EQ(unit.itemSlotCount(), row.slotCount);
        for (int64_t i = 0; i < row.slotCount; ++i) {
            EXPECT_EQ(unit.getSlotType(i), row.expected[static_cast<std::size_t>(i)]) << "slot " << i;
        }
    }
    CardStats none;
    EXPECT_TRUE(cardSlotTypes(none).empty()) << "a card without item_slots has no slots";
    // A negative count is treated like an unset one and must not be turned into a huge list size.
    none.item_slots = -2;
    EXPECT_TRUE(cardSlotTypes(none).empty());
}

} // namespace
} // namespace zd
