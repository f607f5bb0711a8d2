/*
 * Checks which glyph, code point and colour the registry returns for an icon id and a category,
 * and that the icon font can draw the result. A table of cases covers known ids, ids that fall
 * back to their category, and inputs that match nothing. The font is loaded once before the loop,
 * and each entry found is then tested against it.
 */
#include "vfx/buff_icon_registry.h"

#include <QFontMetricsF>
#include <QRawFont>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zd {
namespace {

TEST(BuffIconRegistry, GlyphAndColourByIconIdThenCategory) {
    // One lookup and its expected result. Either input may be absent, which is different from a
    // name the registry does not know, though both lead to the next fallback.
    struct Case {
        std::optional<std::string> iconId;
        std::optional<std::string> category;
        // Empty: no entry.
        std::string glyph;
        // Stays 0 in rows without an entry, where it is not compared.
        char32_t codePoint;
        // An opaque 0xAARRGGBB value, for example 0xFF4CAF50 with red 4C, green AF and blue 50.
        // Without a value the entry must carry no colour, leaving the choice to the caller.
        std::optional<QRgb> color;
    };
    const std::vector<Case> cases{
        {"buff_burst_of_speed", std::nullopt, "speed", 0xe9e4, std::nullopt},
        {"buff_sharpen_blade", std::nullopt, "content_cut", 0xe14e, std::nullopt},
        {"buff_celestial_blessing", std::nullopt, "auto_awesome", 0xe65f, std::nullopt},
        {"buff_swift_charge", std::nullopt, "bolt", 0xea0b, std::nullopt},
        {"buff_divine_judgment", std::nullopt, "gavel", 0xe90e, std::nullopt},
        {"buff_divine_protection", std::nullopt, "shield", 0xe9e0, std::nullopt},
        {"buff_ambush", std::nullopt, "crisis_alert", 0xebe9, std::nullopt},
        {"buff_battle_banner_atk", std::nullopt, "flag", 0xe153, std::nullopt},
        {"buff_rune_absorption", std::nullopt, "auto_fix_high", 0xe663, std::nullopt},
        {"debuff_frozen", std::nullopt, "ac_unit", 0xeb3b, std::nullopt},
        {"debuff_rooted", std::nullopt, "park", 0xea63, std::nullopt},
        {"debuff_curse_weakness", std::nullopt, "trending_down", 0xe8e3, std::nullopt},
        {"debuff_poison", std::nullopt, "science", 0xea4b, std::nullopt},
        {"debuff_bleed", std::nullopt, "water_drop", 0xe798, 0xFFE53935},
        {"debuff_stun", std::nullopt, "star", 0xe838, std::nullopt},
        {"debuff_silence", std::nullopt, "volume_off", 0xe04f, std::nullopt},
        {"debuff_blind", std::nullopt, "visibility_off", 0xe8f5, std::nullopt},
        {"aura_heal", std::nullopt, "favorite", 0xe87d, 0xFF4CAF50},
        {"aura_atk", std::nullopt, "local_fire_department", 0xef55, 0xFFFF5722},
        {"buff_aura", std::nullopt, "radio_button_checked", 0xe837, std::nullopt},
        {"buff_regen", std::nullopt, "favorite", 0xe87d, 0xFF4CAF50},
        {"buff_power", std::nullopt, "flash_on", 0xe3e7, std::nullopt},
        {"debuff_weak", std::nullopt, "trending_down", 0xe8e3, std::nullopt},
        {"buff_blessed", std::nullopt, "auto_awesome", 0xe65f, std::nullopt},
        {"buff_shield", std::nullopt, "shield", 0xe9e0, std::nullopt},
        {"buff_speed", std::nullopt, "speed", 0xe9e4, std::nullopt},
        {"buff_defense", std::nullopt, "security", 0xe32a, std::nullopt},
        {"buff_flying", std::nullopt, "air", 0xefd8, std::nullopt},
        {"buff_invisible", std::nullopt, "visibility_off", 0xe8f5, std::nullopt},
        {"debuff_slow", std::nullopt, "hourglass_bottom", 0xea5c, std::nullopt},
        {"debuff_root", std::nullopt, "park", 0xea63, std::nullopt},
        {"debuff_curse", std::nullopt, "remove_red_eye", 0xe417, std::nullopt},
        {"status_stealth", std::nullopt, "visibility_off", 0xe8f5, std::nullopt},
        {"status_flying", std::nullopt, "air", 0xefd8, std::nullopt},
        {"status_waterlogged", std::nullopt, "water", 0xf084, std::nullopt},
        // The id wins over the category.
        {"buff_regen", "poison", "favorite", 0xe87d, 0xFF4CAF50},
        // Ids the table lacks fall back to the category, which has no colour of its own.
        {"buff_mystery", "physical", "fitness_center", 0xeb43, std::nullopt},
        {"buff_mystery", "spiritual", "self_improvement", 0xea78, std::nullopt},
        {std::nullopt, "magical", "auto_fix_high", 0xe663, std::nullopt},
        {"buff_mystery", "poison", "science", 0xea4b, std::nullopt},
        {std::nullopt, "disease", "coronavirus", 0xf221, std::nullopt},
        {std::nullopt, "curse", "remove_red_eye", 0xe417, std::nullopt},
        // Exact names only; nothing known gives nothing.
        {"BUFF_REGEN", "Poison", "", 0, std::nullopt},
        {"buff_mystery", "solar", "", 0, std::nullopt},
        {"buff_mystery", std::nullopt, "", 0, std::nullopt},
        {std::nullopt, std::nullopt, "", 0, std::nullopt},
    };
    // A raw font answers for one physical font, without the fallback fonts that Qt would otherwise
    // mix in for missing characters.
    const QRawFont font = QRawFont::fromFont(BuffIconRegistry::font(32));
    ASSERT_TRUE(font.isValid());
    // Qt substitutes another family when the requested one is not available. The glyph checks
    // below would then be answered by the wrong font, so the test stops here.
    ASSERT_EQ(font.familyName(), BuffIconRegistry::fontFamily());
    for (const auto& c : cases) {
        // Label for failure messages, with "-" for an absent input: the lookup of "magical"
        // without an id reads "- / magical".
        const std::string name = c.iconId.value_or("-") + " / " + c.category.value_or("-");
        const auto entry = BuffIconRegistry::getIconOrCategoryFallback(c.iconId, c.category);
        // An empty glyph name marks a row that must find nothing, so the remaining checks, which
        // read the entry, are skipped.
        if (c.glyph.empty()) {
            EXPECT_FALSE(entry) << name;
            continue;
        }
        // An assertion that ends the test, because the lines below dereference the entry.
        ASSERT_TRUE(entry) << name;
        EXPECT_EQ(entry->glyphName, c.glyph) << name;
        EXPECT_EQ(entry->codePoint, c.codePoint) << name;
        // Presence is compared first, so a missing or surplus colour is reported; the values are
        // compared only where both sides have one.
        EXPECT_EQ(entry->color.has_value(), c.color.has_value()) << name;
        if (entry->color && c.color) {
            EXPECT_EQ(entry->color->rgba(), *c.color) << name;
        }
        // The packaged font draws every glyph the table names.
        EXPECT_TRUE(font.supportsCharacter(entry->codePoint)) << name;
    }
}

} // namespace
} // namespace zd
