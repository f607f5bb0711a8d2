/*
 * Turns a damage type's name into the label, icon and colour to show for it. All three public
 * functions look the name up in one constant table through findManifest, and each supplies its own
 * fallback when no row matches.
 */
#include "utils/manifest_display.h"

#include "utils/text.h"

#include <array>

namespace zd {

namespace {

struct ManifestRow {
    std::string_view key;
    std::string_view label;
    std::string_view icon;
    QRgb color;
};

// Colours from the Material Design palette, the shade beside each.
constexpr std::array<ManifestRow, 10> kManifests{{
    {"slash", "Slash", "content_cut", 0xFFBDBDBD},         // grey 400
    {"stab", "Stab", "arrow_upward", 0xFF78909C},          // blue grey 400
    {"crush", "Crush", "fitness_center", 0xFF8D6E63},      // brown 400
    {"fire", "Fire", "local_fire_department", 0xFFFB8C00}, // orange 600
    {"shock", "Shock", "bolt", 0xFFFDD835},                // yellow 600
    {"magic", "Magic", "auto_fix_high", 0xFFAB47BC},       // purple 400
    {"psychic", "Psychic", "psychology", 0xFFF06292},      // pink 300
    {"void", "Void", "dark_mode", 0xFF512DA8},             // deep purple 700
    {"poison", "Poison", "science", 0xFF43A047},           // green 600
    {"physical", "Physical", "sports_mma", 0xFF9E9E9E},    // grey 500
}};

constexpr std::string_view kUnknownIcon = "help_outline";
// The same value as the slash row's, so colour alone does not tell an unknown name from slash.
constexpr QRgb kUnknownColor = 0xFFBDBDBD; // grey 400

// Compares whole keys, row by row. The pointer refers to the constant table and so stays valid for
// the program's life; null means no row, which each caller must check before reading it.
const ManifestRow* findManifest(std::string_view name) {
    for (const ManifestRow& row : kManifests) {
        if (row.key == name) {
            return &row;
        }
    }
    return nullptr;
}

} // namespace

std::string getManifestDisplayName(std::string_view name) {
    const ManifestRow* row = findManifest(name);
    // An unknown "holy" becomes "Holy"; "Fire" misses the lower-case key and comes back unchanged.
    return row ? std::string(row->label) : capitalizeFirst(name);
}

std::string getManifestIcon(std::string_view name) {
    const ManifestRow* row = findManifest(name);
    return std::string(row ? row->icon : kUnknownIcon);
}

QRgb getManifestColor(std::string_view name) {
    const ManifestRow* row = findManifest(name);
    return row ? row->color : kUnknownColor;
}

} // namespace zd
