#pragma once

#include "game/core/models/game_enums.h"
#include "game/hitsplat/hitsplat_event.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zd {

// The look of one floating number. Colours are 0xAARRGGBB; the weight is on the 100 .. 900 scale.
struct HitsplatStyle {
    uint32_t color = 0;
    std::optional<uint32_t> shadowColor;
    std::optional<std::string> prefix;
    std::optional<std::string> suffix;
    int fontSize = 18;
    int fontWeight = 700;
    int displayMs = 1200;
    // How long the number takes to fade at the end of its time.
    int fadeMs = 400;

    // The type's own look.
    static const HitsplatStyle& forType(HitsplatType type);
    // A damage number that names its damage type takes that type's colours (the default red for
    // a type without colours of its own); every other number takes its type's look.
    static HitsplatStyle forTypeWithManifest(HitsplatType type, const std::optional<std::string>& manifest);

    bool operator==(const HitsplatStyle&) const = default;
};

// The text and shadow colours of a damage number of the given damage type: "fire" is orange
// over deep orange; a type without colours of its own gets the plain damage red.
uint32_t hitsplatManifestColor(const std::string& manifest);
uint32_t hitsplatManifestShadowColor(const std::string& manifest);

// The side that caused a number, told from its source's instance id: an id starting with
// "player1" or "player2" names that side; otherwise one containing "player1", then "player2";
// otherwise (or without an id) none.
std::optional<Player> hitsplatSourceSide(const std::optional<std::string>& sourceInstanceId);

// The colour of a side's dot: player 1 blue, player 2 red, none for any other side.
std::optional<uint32_t> hitsplatSideColor(Player side);

} // namespace zd
