/*
 * Pins the lookups that turn a zodiac sign, a damage type, a card suit or a karma name into
 * display text, symbols and colours. The zodiac and damage type tests walk an array of expected
 * rows and put each row's key through several accessors, so accessors that drift apart fail under
 * that key; suits and karma are checked pair by pair. Keys outside each table are tried too, and
 * must give a defined fallback rather than an error. The tests share no state, so their order does
 * not matter.
 */
#include "utils/card_colors.h"
#include "utils/manifest_display.h"
#include "utils/text.h"
#include "utils/zodiac_utils.h"

#include <gtest/gtest.h>

#include <string>

namespace zd {
namespace {

TEST(ZodiacUtils, EverySignAndTheFallback) {
    struct Row {
        const char* sign;
        const char* name;
        const char* symbol;
        ZodiacElement element;
        // Packed as 0xAARRGGBB: the leading FF in each row means fully opaque.
        QRgb color;
    };
    // Mixed spellings show that the lookup ignores case while the returned name keeps the table's
    // own spelling: "SagITTarius" must give "Sagittarius".
    const Row rows[] = {
        {"aries", "Aries", "\u2648", ZodiacElement::fire, 0xFFFF6B6B},
        {"Taurus", "Taurus", "\u2649", ZodiacElement::earth, 0xFF4ECDC4},
        {"GEMINI", "Gemini", "\u264A", ZodiacElement::air, 0xFFFFE66D},
        {"cancer", "Cancer", "\u264B", ZodiacElement::water, 0xFFC0C0C0},
        {"Leo", "Leo", "\u264C", ZodiacElement::fire, 0xFFFFD700},
        {"leo", "Leo", "\u264C", ZodiacElement::fire, 0xFFFFD700},
        {"LEO", "Leo", "\u264C", ZodiacElement::fire, 0xFFFFD700},
        {"virgo", "Virgo", "\u264D", ZodiacElement::earth, 0xFF8B7355},
        {"libra", "Libra", "\u264E", ZodiacElement::air, 0xFFFFB6C1},
        {"scorpio", "Scorpio", "\u264F", ZodiacElement::water, 0xFF8B0000},
        {"SagITTarius", "Sagittarius", "\u2650", ZodiacElement::fire, 0xFF9370DB},
        {"capricorn", "Capricorn", "\u2651", ZodiacElement::earth, 0xFF2F4F4F},
        {"aquarius", "Aquarius", "\u2652", ZodiacElement::air, 0xFF00CED1},
        {"pisces", "Pisces", "\u2653", ZodiacElement::water, 0xFF7B68EE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sign);
        const auto data = ZodiacUtils::getData(row.sign);
        // Has to be an ASSERT: the checks below dereference the optional, so a missing record must
        // end the test here.
        ASSERT_TRUE(data.has_value());
        EXPECT_EQ(data->name, row.name);
        EXPECT_EQ(data->symbol, row.symbol);
        EXPECT_EQ(data->element, row.element);
        EXPECT_EQ(data->color, row.color);
        EXPECT_EQ(ZodiacUtils::getSymbol(row.sign), row.symbol);
        EXPECT_EQ(ZodiacUtils::getColor(row.sign), row.color);
    }
    // Outside the table: no record, "?" and grey. A name with spaces around is not trimmed.
    for (const char* sign : {"Ophiuchus", "", " leo", "leo "}) {
        SCOPED_TRACE(sign);
        EXPECT_FALSE(ZodiacUtils::getData(sign).has_value());
        EXPECT_EQ(ZodiacUtils::getSymbol(sign), "?");
        EXPECT_EQ(ZodiacUtils::getColor(sign), 0xFF9E9E9Eu);
    }
}

TEST(ManifestDisplay, EveryDamageTypeAndTheExactMatchFallback) {
    struct Row {
        const char* name;
        const char* label;
        const char* icon;
        QRgb color;
    };
    // "slash" has the same colour as the fallback, so only its icon tells a hit from a miss.
    // "Fire" likewise gets the label that "fire" does, and its icon and colour reveal the miss.
    const Row rows[] = {
        {"slash", "Slash", "content_cut", 0xFFBDBDBD},
        {"stab", "Stab", "arrow_upward", 0xFF78909C},
        {"crush", "Crush", "fitness_center", 0xFF8D6E63},
        {"fire", "Fire", "local_fire_department", 0xFFFB8C00},
        {"shock", "Shock", "bolt", 0xFFFDD835},
        {"magic", "Magic", "auto_fix_high", 0xFFAB47BC},
        {"psychic", "Psychic", "psychology", 0xFFF06292},
        {"void", "Void", "dark_mode", 0xFF512DA8},
        {"poison", "Poison", "science", 0xFF43A047},
        {"physical", "Physical", "sports_mma", 0xFF9E9E9E},
        // Outside the table: the name capitalised, the help icon, grey 400 (not physical's 500).
        {"holy", "Holy", "help_outline", 0xFFBDBDBD},
        {"Fire", "Fire", "help_outline", 0xFFBDBDBD},
        {"SLASH", "SLASH", "help_outline", 0xFFBDBDBD},
        {"", "", "help_outline", 0xFFBDBDBD},
        {"x", "X", "help_outline", 0xFFBDBDBD},
        {"\u00e9clair", "\u00e9clair", "help_outline", 0xFFBDBDBD},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(getManifestDisplayName(row.name), row.label);
        EXPECT_EQ(getManifestIcon(row.name), row.icon);
        EXPECT_EQ(getManifestColor(row.name), row.color);
    }
}

TEST(CapitalizeFirst, UpperCasesOnlyALeadingAsciiLetter) {
    EXPECT_EQ(capitalizeFirst("holy"), "Holy");
    EXPECT_EQ(capitalizeFirst("two words"), "Two words");
    EXPECT_EQ(capitalizeFirst("Already"), "Already");
    // Only the first character is considered: the digit stays and the "l" after it is not raised
    // in its place.
    EXPECT_EQ(capitalizeFirst("9lives"), "9lives");
    EXPECT_EQ(capitalizeFirst(""), "");
}

TEST(CardColors, SuitAndKarmaTables) {
    EXPECT_EQ(suitColor("diamonds"), 0xFF00BCD4u);
    EXPECT_EQ(suitColor("clubs"), 0xFF4CAF50u);
    EXPECT_EQ(suitColor("spades"), 0xFF9575CDu);
    EXPECT_EQ(suitColor("hearts"), 0xFFF44336u);
    // Suit names match by exact case, unlike zodiac signs, so "Hearts" falls through to grey.
    EXPECT_EQ(suitColor("Hearts"), 0xFF9E9E9Eu);
    EXPECT_EQ(suitColor(""), 0xFF9E9E9Eu);

    EXPECT_EQ(karmaColor("white"), 0xFFFFC107u);
    EXPECT_EQ(karmaColor("black"), 0xFF673AB7u);
    // Neutral shares its grey with the fallback, so this line alone cannot show whether "neutral"
    // has an entry.
    EXPECT_EQ(karmaColor("neutral"), 0xFF9E9E9Eu);
    EXPECT_EQ(karmaColor("grey"), 0xFF9E9E9Eu);
}

} // namespace
} // namespace zd
