#include "utils/manifest_display.h"
#include "widgets/material_icons.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace zd {
namespace {

// Every icon name the screens draw, in one place: the font must hold each one.
constexpr std::string_view kUsedNames[] = {
    // the card face's type icons
    "person", "auto_fix_high", "flash_on", "shield", "style",
    // the damage types and their fallback
    "content_cut", "arrow_upward", "fitness_center", "local_fire_department", "bolt", "psychology", "dark_mode",
    "science", "sports_mma", "help_outline",
    // the box whose outline stands in for its outlined variant
    "inventory_2",
    // the info panel's karma, level and item slot icons
    "wb_sunny", "nightlight_round", "military_tech", "grade", "gavel", "diamond", "local_drink",
    // the card detail dialog and the attack type button
    "close", "link", "auto_awesome", "water", "anchor", "account_balance", "park", "terrain", "hardware", "category",
    "cell_tower", "delete_outline", "play_arrow", "all_inclusive", "gps_fixed", "my_location",
    // The terrain pictures of the tile panel.
    "grass", "square", "architecture", "waves", "warning", "block", "beach_access", "sailing",
    // The socket slot tiles.
    "add", "help", "memory", "hourglass_empty", "visibility_off", "power_settings_new", "power_off",
    // the player card's deck and hand counts
    "back_hand",
    // the action panel: phase chip, log categories, turn and speed controls
    "sports_martial_arts", "grid_on", "swap_horiz", "emoji_events", "history", "person_add", "open_with", "water_drop",
    "electric_bolt", "skip_next", "speed", "refresh", "group_remove", "check", "info", "visibility",
    // the hand-limit and gambit dialogs
    "add_card", "arrow_back", "casino", "check", "delete", "emoji_events", "handshake", "info_outline",
    "sentiment_very_dissatisfied", "touch_app",
    // the selection popups and the socket slot dialog
    "group_remove", "add_circle", "visibility", "arrow_forward", "loop", "grid_view", "directions_walk", "inventory_2",
    "psychology_alt", "broken_image", "remove_circle_outline", "monetization_on", "favorite_border", "rotate_right",
    "pause_circle",
    // the player panels: the switcher's arrows
    "chevron_left", "chevron_right",
    // the computer-against-computer screen's set-up and control panel
    "shuffle", "pause", "replay", "visibility", "refresh",
    // the online bot test's set-up, error screen and panel
    "lan", "play_arrow", "arrow_back", "stop",
    // the world map's status bar, HUD buttons and menu
    "backpack", "menu", "schedule", "calendar_today", "payments",
    // the story's dialogue box, choice buttons and character portraits
    "keyboard_arrow_down", "chevron_right", "local_florist", "auto_awesome", "sentiment_very_satisfied",
    "auto_fix_high", "person",
    // the equipment page's slot cards and picker
    "edit", "remove_circle_outline", "check",
    // the story's episode list: status marks, card buttons, header, options sheet and demo footer
    "lock", "play_arrow", "play_circle", "check", "more_vert", "auto_stories", "book", "info", "error", "save",
    "skip_next", "wifi_off", "wifi", "card_giftcard", "sync", "leaderboard", "stars", "people", "map", "auto_awesome",
    "park"};

QRawFont iconFont() { return QRawFont::fromFont(MaterialIcons::font(48)); }

// The glyph the font's own ligature gives for the name, or 0 when the name does not shape to
// exactly one glyph.
quint32 ligatureGlyph(std::string_view name) {
    QTextLayout layout(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())), MaterialIcons::font(48));
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const auto runs = layout.glyphRuns();
    if (runs.size() != 1 || runs.front().glyphIndexes().size() != 1) {
        return 0;
    }
    return runs.front().glyphIndexes().front();
}

TEST(MaterialIcons, EveryUsedNameIsAGlyphOfTheInstalledFont) {
    const QRawFont font = iconFont();
    ASSERT_TRUE(font.isValid());
    ASSERT_EQ(font.familyName(), QString::fromLatin1(MaterialIcons::kFamily));
    for (std::string_view name : kUsedNames) {
        SCOPED_TRACE(std::string(name));
        const auto glyph = MaterialIcons::glyphNamed(name);
        ASSERT_TRUE(glyph.has_value());
        EXPECT_TRUE(font.supportsCharacter(QChar(*glyph)));
    }
    // The icons a damage type names come from the same table.
    for (const char* type :
         {"slash", "stab", "crush", "fire", "shock", "magic", "psychic", "void", "poison", "physical", "unknown"}) {
        EXPECT_TRUE(MaterialIcons::glyphNamed(getManifestIcon(type)).has_value()) << type;
    }
    EXPECT_FALSE(MaterialIcons::glyphNamed(MaterialIcons::kInventory2Outlined).has_value());
    EXPECT_FALSE(MaterialIcons::glyphNamed("no_such_icon").has_value());
}

// A wrong code point would draw some other icon: where the font shapes the name itself into one
// glyph (its ligatures), the table's code point must give that same glyph.
TEST(MaterialIcons, TableCodePointsMatchTheFontsOwnNames) {
    const QRawFont font = iconFont();
    int checked = 0;
    for (std::string_view name : MaterialIcons::glyphNames()) {
        const quint32 viaName = ligatureGlyph(name);
        if (viaName == 0) {
            continue;
        }
        ++checked;
        const QChar point(*MaterialIcons::glyphNamed(name));
        const auto viaPoint = font.glyphIndexesForString(QString(point));
        ASSERT_EQ(viaPoint.size(), 1);
        if (viaPoint.front() != viaName) {
            // Name the code point the font gives that glyph, for the table's fix.
            char16_t right = 0;
            for (char16_t candidate = 0xE000; candidate < 0xF900 && right == 0; ++candidate) {
                const auto glyphs = font.glyphIndexesForString(QString(QChar(candidate)));
                if (glyphs.size() == 1 && glyphs.front() == viaName) {
                    right = candidate;
                }
            }
            ADD_FAILURE() << std::string(name) << " is U+" << std::hex << static_cast<int>(right) << " in the font";
        }
    }
    if (checked == 0) {
        GTEST_SKIP() << "the font's ligatures were not applied here";
    }
}

} // namespace
} // namespace zd
