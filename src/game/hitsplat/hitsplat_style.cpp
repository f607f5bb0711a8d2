/*
 * Decides how a floating number looks and which side it is credited to. Each type has a row in a
 * fixed table, and a damage number with a manifest swaps in colours from a second table, falling
 * back to the plain damage red. Separately, a source id is matched against the two player names to
 * find a side, and that side maps to a dot colour. Nothing here changes after the tables are
 * built.
 */
#include "game/hitsplat/hitsplat_style.h"

#include <array>
#include <string_view>

namespace zd {

namespace {

// These two serve both the damage row and the manifest fallback, so an unknown manifest looks the
// same as plain damage.
constexpr uint32_t kDamageRed = 0xFFFF4444;
constexpr uint32_t kDamageRedShadow = 0xFF990000;

// Leaves fadeMs alone, so each look made here keeps the struct's default of 400 ms.
HitsplatStyle look(uint32_t color, uint32_t shadow, std::optional<std::string> prefix,
                   std::optional<std::string> suffix, int size, int weight, int displayMs) {
    HitsplatStyle style;
    style.color = color;
    style.shadowColor = shadow;
    style.prefix = std::move(prefix);
    style.suffix = std::move(suffix);
    style.fontSize = size;
    style.fontWeight = weight;
    style.displayMs = displayMs;
    return style;
}

// One look per type, in the type's order.
const std::array<HitsplatStyle, 9>& typeLooks() {
    // Built on the first call and kept for the rest of the run. Rows are found by the enumerator's
    // number, so a new or moved type needs its row in the same place and the array size to match.
    static const std::array<HitsplatStyle, 9> looks{
        look(kDamageRed, kDamageRedShadow, "-", std::nullopt, 18, 700, 1200),    // damage
        look(0xFFBB44FF, 0xFF7700BB, "-", std::nullopt, 18, 700, 1200),          // rawDamage
        look(0xFF44FF44, 0xFF00AA00, "+", std::nullopt, 18, 700, 1200),          // healing
        look(0xFF8888FF, 0xFF4444AA, std::nullopt, std::nullopt, 14, 600, 1200), // blocked
        look(0xFFFFD700, 0xFFDAA520, "+", " Gold", 18, 900, 2800),               // goldGain
        look(0xFFFFD700, 0xFFDAA520, "+", " Stolen", 18, 900, 2800),             // goldSteal
        look(0xFF2979FF, 0xFF0D2A6B, "-", std::nullopt, 16, 700, 1200),          // manaLoss
        look(0xFF4FC3F7, 0xFF0288D1, "+", " EXP", 16, 800, 1800),                // expGain
        look(0xFFFFC107, 0xFFFF6F00, std::nullopt, std::nullopt, 20, 900, 2600), // levelUp
    };
    return looks;
}

struct ManifestColors {
    std::string_view manifest;
    uint32_t color;
    uint32_t shadow;
};

// Names match exactly, case included: "fire" is found, "Fire" is not.
constexpr std::array<ManifestColors, 10> kManifestColors{{
    {"slash", 0xFFBDBDBD, 0xFF616161},
    {"stab", 0xFF78909C, 0xFF455A64},
    {"crush", 0xFF8D6E63, 0xFF5D4037},
    {"fire", 0xFFFB8C00, 0xFFD84315},
    {"shock", 0xFFFDD835, 0xFFFF8F00},
    {"magic", 0xFFAB47BC, 0xFF7B1FA2},
    {"psychic", 0xFFF06292, 0xFFD81B60},
    {"void", 0xFF512DA8, 0xFF311B92},
    {"poison", 0xFF43A047, 0xFF2E7D32},
    {"physical", 0xFF9E9E9E, 0xFF616161},
}};

// The result points into the constant table, so it never dangles; null means the manifest has no
// colours of its own.
const ManifestColors* manifestColors(const std::string& manifest) {
    for (const auto& entry : kManifestColors) {
        if (entry.manifest == manifest) {
            return &entry;
        }
    }
    return nullptr;
}

bool startsWith(const std::string& text, std::string_view prefix) { return text.starts_with(prefix); }

} // namespace

// The index is unchecked, so type must be one of the declared enumerators. The reference is to the
// shared table row and stays valid.
const HitsplatStyle& HitsplatStyle::forType(HitsplatType type) { return typeLooks()[static_cast<std::size_t>(type)]; }

HitsplatStyle HitsplatStyle::forTypeWithManifest(HitsplatType type, const std::optional<std::string>& manifest) {
    // A manifest on any other type is ignored: healing marked "fire" stays green.
    if (type != HitsplatType::damage || !manifest) {
        return forType(type);
    }
    // Repeats the prefix, size, weight and time of the damage row; a change to that row has to be
    // made here too, or damage with a manifest will differ from damage without one. "fire" gives
    // 0xFFFB8C00 over 0xFFD84315.
    return look(hitsplatManifestColor(*manifest), hitsplatManifestShadowColor(*manifest), "-", std::nullopt, 18, 700,
                1200);
}

uint32_t hitsplatManifestColor(const std::string& manifest) {
    const ManifestColors* colors = manifestColors(manifest);
    return colors != nullptr ? colors->color : kDamageRed;
}

uint32_t hitsplatManifestShadowColor(const std::string& manifest) {
    const ManifestColors* colors = manifestColors(manifest);
    return colors != nullptr ? colors->shadow : kDamageRedShadow;
}

std::optional<Player> hitsplatSourceSide(const std::optional<std::string>& sourceInstanceId) {
    if (!sourceInstanceId || sourceInstanceId->empty()) {
        return std::nullopt;
    }
    const std::string& id = *sourceInstanceId;
    // The start of the id decides before anything it contains further on.
    if (startsWith(id, "player1")) {
        return Player::player1;
    }
    // Both prefixes are tried before either search, so "player2_from_player1" is player2 even
    // though it also contains "player1".
    if (startsWith(id, "player2")) {
        return Player::player2;
    }
    // Here the order of the checks decides, not the position in the id: "unit_player2_player1"
    // gives player1.
    if (id.find("player1") != std::string::npos) {
        return Player::player1;
    }
    if (id.find("player2") != std::string::npos) {
        return Player::player2;
    }
    return std::nullopt;
}

std::optional<uint32_t> hitsplatSideColor(Player side) {
    switch (side) {
    case Player::player1:
        return 0xFF2196F3;
    case Player::player2:
        return 0xFFF44336;
    default:
        return std::nullopt;
    }
}

} // namespace zd
