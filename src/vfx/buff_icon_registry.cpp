/*
 * Turns a badge's icon id or category into a glyph and supplies the font that draws it. A lookup
 * scans the id table first and the category table second, and copies the matching row into an
 * entry. The entry's text is a bare code point that shows the intended icon in this icon font, so
 * callers pair text() with font(). Asking for the font registers the packaged file first if the
 * system does not list the family.
 */
#include "vfx/buff_icon_registry.h"

#include <QFontDatabase>
#include <QGuiApplication>

#include <array>
#include <utility>

namespace zd {

namespace {

struct IconRow {
    // Keys and glyph names are string literals, so the view an entry keeps of its glyph name stays
    // valid after the lookup.
    std::string_view key;
    std::string_view glyphName;
    char32_t codePoint;
    QRgb color; // 0: none of its own
};

// Code points as the icon font's own codepoint list gives them.
constexpr std::array kIconsById{
    IconRow{"buff_burst_of_speed", "speed", 0xe9e4, 0},
    IconRow{"buff_sharpen_blade", "content_cut", 0xe14e, 0},
    IconRow{"buff_celestial_blessing", "auto_awesome", 0xe65f, 0},
    IconRow{"buff_swift_charge", "bolt", 0xea0b, 0},
    IconRow{"buff_divine_judgment", "gavel", 0xe90e, 0},
    IconRow{"buff_divine_protection", "shield", 0xe9e0, 0},
    IconRow{"buff_ambush", "crisis_alert", 0xebe9, 0},
    IconRow{"buff_battle_banner_atk", "flag", 0xe153, 0},
    IconRow{"buff_rune_absorption", "auto_fix_high", 0xe663, 0},
    IconRow{"debuff_frozen", "ac_unit", 0xeb3b, 0},
    IconRow{"debuff_rooted", "park", 0xea63, 0},
    IconRow{"debuff_curse_weakness", "trending_down", 0xe8e3, 0},
    IconRow{"debuff_poison", "science", 0xea4b, 0},
    IconRow{"debuff_bleed", "water_drop", 0xe798, 0xFFE53935},
    IconRow{"debuff_stun", "star", 0xe838, 0},
    IconRow{"debuff_silence", "volume_off", 0xe04f, 0},
    IconRow{"debuff_blind", "visibility_off", 0xe8f5, 0},
    IconRow{"aura_heal", "favorite", 0xe87d, 0xFF4CAF50},
    IconRow{"aura_atk", "local_fire_department", 0xef55, 0xFFFF5722},
    IconRow{"buff_aura", "radio_button_checked", 0xe837, 0},
    IconRow{"buff_regen", "favorite", 0xe87d, 0xFF4CAF50},
    IconRow{"buff_power", "flash_on", 0xe3e7, 0},
    IconRow{"debuff_weak", "trending_down", 0xe8e3, 0},
    IconRow{"buff_blessed", "auto_awesome", 0xe65f, 0},
    IconRow{"buff_shield", "shield", 0xe9e0, 0},
    IconRow{"buff_speed", "speed", 0xe9e4, 0},
    IconRow{"buff_defense", "security", 0xe32a, 0},
    IconRow{"buff_flying", "air", 0xefd8, 0},
    IconRow{"buff_invisible", "visibility_off", 0xe8f5, 0},
    IconRow{"debuff_slow", "hourglass_bottom", 0xea5c, 0},
    IconRow{"debuff_root", "park", 0xea63, 0},
    IconRow{"debuff_curse", "remove_red_eye", 0xe417, 0},
    IconRow{"status_stealth", "visibility_off", 0xe8f5, 0},
    IconRow{"status_flying", "air", 0xefd8, 0},
    IconRow{"status_waterlogged", "water", 0xf084, 0},
};

constexpr std::array kIconsByCategory{
    IconRow{"physical", "fitness_center", 0xeb43, 0}, IconRow{"spiritual", "self_improvement", 0xea78, 0},
    IconRow{"magical", "auto_fix_high", 0xe663, 0},   IconRow{"poison", "science", 0xea4b, 0},
    IconRow{"disease", "coronavirus", 0xf221, 0},     IconRow{"curse", "remove_red_eye", 0xe417, 0},
};

// Works for both tables, as their length is deduced. The first row with an equal key wins. A
// colour of 0 becomes an empty optional, which leaves the choice to the caller: "debuff_bleed"
// brings its own red, "debuff_stun" brings none.
template <size_t N> std::optional<BuffIconEntry> lookUp(const std::array<IconRow, N>& table, std::string_view key) {
    for (const auto& row : table) {
        if (row.key == key) {
            BuffIconEntry entry{row.glyphName, row.codePoint, std::nullopt};
            if (row.color != 0) {
                entry.color = QColor::fromRgba(row.color);
            }
            return entry;
        }
    }
    return std::nullopt;
}

constexpr const char* kPackagedFont =
    "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";

void ensureFontRegistered() {
    static bool done = false;
    // The font database needs a running QGuiApplication. Without one this returns before the flag
    // is set, so a later call tries again.
    if (done || qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        return;
    }
    // Set before the attempt, so the file is loaded at most once, even when loading fails.
    done = true;
    if (!QFontDatabase::families().contains(BuffIconRegistry::fontFamily())) {
        QFontDatabase::addApplicationFont(QString::fromUtf8(kPackagedFont));
    }
}

} // namespace

QString BuffIconEntry::text() const {
    // One UTF-32 unit with an explicit length of 1, so no terminator is needed.
    const char32_t unit[] = {codePoint};
    return QString::fromUcs4(unit, 1);
}

std::optional<BuffIconEntry> BuffIconRegistry::getIconOrCategoryFallback(const std::optional<std::string>& iconId,
                                                                         const std::optional<std::string>& category) {
    if (iconId) {
        // An id in the table wins over the category. An unknown id with category "poison" falls
        // through to the "science" glyph below.
        if (auto entry = lookUp(kIconsById, *iconId)) {
            return entry;
        }
    }
    if (category) {
        return lookUp(kIconsByCategory, *category);
    }
    return std::nullopt;
}

QString BuffIconRegistry::fontFamily() { return QStringLiteral("Material Icons"); }

QFont BuffIconRegistry::font(int pixelSize) {
    // Must come before the QFont is built and used, so that the family name can resolve to the
    // packaged file.
    ensureFontRegistered();
    QFont font(fontFamily());
    // Pixels rather than points keep the size independent of the screen's resolution setting.
    font.setPixelSize(pixelSize);
    // Never another face's glyph in place of a missing icon.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

} // namespace zd
