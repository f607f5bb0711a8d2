#pragma once

// Paints the card art and the computer opponents' portraits: one look for all, a silhouette of the
// game icon set lit and shaded on a background in the card's colours, drawn from a fixed seed.

#include <QColor>
#include <QImage>

#include <cstdint>
#include <optional>
#include <string>

namespace zd::art {

class IconSet;

// The hand-authored hints of one picture (assets/art/card_art.json).
struct ArtSpec {
    std::string icon;   // the main figure
    std::string emblem; // a small second icon beside it; empty for none
    std::string palette;
    std::string background; // sky, cave, forest, fire, water, ruin, starfield
    std::string light;      // left, right, top, top-left, top-right
};

// What the painting shows the figure as: standing on the ground (creatures, people, buildings),
// glowing in the air (spells), or set on a plinth (items, relics) or a cloth (sockets, traps).
enum class FigureKind { creature, spell, plinth, cloth };

// The card facts the painting follows.
struct CardLook {
    std::string id;
    FigureKind kind = FigureKind::creature;
    QColor karma;  // the card's karma colour
    QColor suit;   // the suit colour; invalid when the card has none
    QColor accent; // the rim light: the suit colour, else the palette's light
};

inline constexpr int kArtSize = 512;

// The words a hint may take; empty when the word is one of them, else the list it should be from.
std::optional<std::string> checkHints(const ArtSpec& spec, bool portrait);

// The palette's ruling colour (grey for an unknown word).
QColor paletteColor(const std::string& palette);

// The picture of a card, kArtSize × kArtSize, opaque.
QImage paintCardArt(const CardLook& look, const ArtSpec& spec, const IconSet& icons);

// A computer opponent's head-and-shoulders portrait, kArtSize × kArtSize, opaque, on its primary
// and accent colours.
QImage paintPortraitArt(const std::string& id, const ArtSpec& spec, QColor primary, QColor secondary, QColor accent,
                        const IconSet& icons);

// FNV-1a of a text: every picture keeps its own seed whatever else is painted.
std::uint32_t seedOf(const std::string& text);

} // namespace zd::art
