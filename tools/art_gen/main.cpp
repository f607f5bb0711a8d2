// Paints the game's pictures into an assets folder: the art of every card and a portrait for
// every computer personality (silhouettes of the game icon set, composed by hand-authored hints),
// the credits of that set, the board's tile art (three variants of every terrain and tile
// upgrade, and the bush drawn over a hidden unit), the picture shown for a card without art
// ("placeholder.png"), the face-down card back ("card_back.png") and the pictures soul attack
// bullets wear ("soul_attacks/sprites/"):
//   zd_art_gen <assets folder> [<stamp file>] --icons <icon set folder> --mapping <card_art.json>
//              --cards <cards folder> --personalities <folder> [--avatar <avatar folder>] [--only <id>,<id>...]
// Every picture is drawn from its own fixed seed, so each run writes the same bytes. A card without
// a mapping entry, an entry that names no card or personality, or an icon the set lacks stops the
// run with a line that says which. --only paints just the named cards and portraits (the tile art
// and the rest are skipped). --avatar paints the avatar's bodies, items, masks and thumbnails from
// that folder's config and item manifests. The stamp file, when named, is written last, for the build to know the
// set is done.

#include <QColor>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "avatar_art.h"
#include "card_painter.h"
#include "dice.h"
#include "icon_set.h"
#include "image_file.h"
#include "soul_sprites.h"
#include "utils/card_colors.h"
#include "utils/color_text.h"
#include "world_sprites.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using zd::art::Dice;
using zd::art::seedOf;

// The size in pixels of the placeholder and the card back, a 5:7 upright card. Tiles use
// kTileSize, and card art and portraits use kArtSize.
constexpr int kWidth = 320;
constexpr int kHeight = 448;

// ---- tile art ----

constexpr int kTileSize = 128;

// One terrain or upgrade folder under "tile_art/", in its colour family. Upgrades lie over the
// terrain beneath them, so their pictures leave gaps of transparency.
enum class TileMotif {
    grass,
    stone,
    rock,
    hazard,
    water,
    river,
    bridge,
    coast,
    ocean,
    // Mixes the waves of the open water motifs with the level streaks of the river.
    riverOcean,
    bush,
    // The leaves of the bush without the ground under them, in clumps that stand apart.
    bushOverlay,
    woodBridge
};

// The folder name is the output directory, part of the file name and part of the seed, so renaming
// it changes the picture as well as its path.
struct TileFolder {
    const char* folder;
    QRgb base;
    TileMotif motif;
};

// The order of the rows decides only the order of writing. Each picture has its own dice, so a new
// row leaves the pictures of the others as they are.
const std::vector<TileFolder> kTileFolders = {
    {"grass", 0xFF3D7A3D, TileMotif::grass},
    {"stone_floor", 0xFF6A6A6A, TileMotif::stone},
    {"blocked", 0xFF2A2A2A, TileMotif::rock},
    {"hazard", 0xFFAA4444, TileMotif::hazard},
    {"water", 0xFF2E5984, TileMotif::water},
    {"river", 0xFF4A90C2, TileMotif::river},
    {"bridge", 0xFF8B4789, TileMotif::bridge},
    {"coast", 0xFFD4B896, TileMotif::coast},
    {"ocean", 0xFF1A5F7A, TileMotif::ocean},
    {"river_ocean", 0xFF2E7D9A, TileMotif::riverOcean},
    {"bush", 0xFF2D5016, TileMotif::bush},
    {"upgrade_bush", 0xFF2D5016, TileMotif::bushOverlay},
    {"upgrade_wood_bridge", 0xFF8B4789, TileMotif::woodBridge},
};

// The second argument is a brightness in percent, with 100 leaving the colour as it is. Below 100
// it is turned into the factor that QColor::darker() expects: 50 becomes darker(200), which halves
// the brightness. The lower bound of 1 keeps the division from meeting a zero. The alpha given
// here replaces the alpha of the base.
QColor shade(QRgb base, int lighter, int alpha = 255) {
    QColor color = QColor::fromRgba(base);
    color = lighter >= 100 ? color.lighter(lighter) : color.darker(10000 / std::max(lighter, 1));
    color.setAlpha(alpha);
    return color;
}

// Soft speckles of lighter and darker tones over the whole tile.
void speckle(QPainter& painter, Dice& dice, QRgb base, int count, double minRadius, double maxRadius) {
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        // Tones under 100 darken and the others lighten, so a speckled ground keeps roughly its
        // base colour. The low alpha lets overlapping speckles blend.
        const int tone = static_cast<int>(dice.between(70, 140));
        painter.setBrush(shade(base, tone, static_cast<int>(dice.between(40, 110))));
        const double r = dice.between(minRadius, maxRadius);
        painter.drawEllipse(QPointF(dice.between(0, kTileSize), dice.between(0, kTileSize)), r,
                            r * dice.between(0.6, 1));
    }
}

// Rows of waves drawn as short arcs.
void waves(QPainter& painter, Dice& dice, QRgb base, int rows, double amplitude, int alpha) {
    painter.setBrush(Qt::NoBrush);
    for (int row = 0; row < rows; ++row) {
        // The rows are spread evenly with half a row of margin, then nudged: with 5 rows on 128
        // pixels the first lies at 12.8, give or take 3.
        const double y = (row + 0.5) * kTileSize / rows + dice.between(-3, 3);
        const double phase = dice.between(0, 6.283);
        QPainterPath line;
        line.moveTo(0, y);
        // One wave is about 63 pixels long, so roughly two fit across a tile. The step of 4
        // divides 128, so the last point falls on the right edge.
        for (int x = 0; x <= kTileSize; x += 4) {
            line.lineTo(x, y + amplitude * std::sin(phase + x / 10.0));
        }
        painter.setPen(QPen(shade(base, 150, alpha), dice.between(1.2, 2.2), Qt::SolidLine, Qt::RoundCap));
        painter.drawPath(line);
    }
}

// Leaves in clumps over the whole tile, or, with gaps, in clumps on a loose three-by-three grid
// that stand apart on a clear ground.
void leaves(QPainter& painter, Dice& dice, QRgb base, int clumps, bool gaps) {
    painter.setPen(Qt::NoPen);
    const double third = kTileSize / 3.0;
    for (int i = 0; i < clumps; ++i) {
        // This centre is drawn even when the grid below replaces it. Skipping it in that case
        // would shift the later draws and change every overlay picture.
        QPointF centre(dice.between(10, kTileSize - 10), dice.between(10, kTileSize - 10));
        if (gaps) {
            // One clump to a grid cell, leaving out some cells, so the gaps run through the tile.
            if (dice.next() < 0.2) {
                continue;
            }
            // The column is i % 3 and the row i / 3 % 3, so clump 5 goes to column 2, row 1. A
            // cell is about 42.7 pixels wide, which puts the centre's x between 98.1 and 115.2.
            // Keeping to the middle of the cell is what leaves room between neighbours.
            centre = QPointF((i % 3 + dice.between(0.3, 0.7)) * third, (i / 3 % 3 + dice.between(0.3, 0.7)) * third);
        }
        const double spread = gaps ? dice.between(13, 17) : dice.between(16, 30);
        for (int leaf = 0; leaf < (gaps ? 30 : 16); ++leaf) {
            const double angle = dice.between(0, 6.283);
            // The square root spreads the leaves evenly over the disc: a draw of 0.25 gives half
            // the spread, and a circle of half the radius holds a quarter of the area. Without it
            // the leaves would crowd at the centre.
            const double distance = spread * std::sqrt(dice.next());
            const QPointF at = centre + QPointF(std::cos(angle) * distance, std::sin(angle) * distance);
            // Saving and restoring keeps one leaf's shift and turn from adding to those of the
            // next.
            painter.save();
            painter.translate(at);
            painter.rotate(dice.between(0, 360));
            painter.setBrush(shade(base, static_cast<int>(dice.between(80, 190)), gaps ? 235 : 255));
            painter.drawEllipse(QPointF(0, 0), dice.between(5, 9), dice.between(2.5, 4.5));
            painter.restore();
        }
    }
}

// Lays six upright planks side by side over the full width, between the two given heights. It
// fills no ground, so whatever lies beneath, or transparency, shows between the planks.
void planks(QPainter& painter, Dice& dice, QRgb base, double top, double bottom) {
    const int count = 6;
    const double width = static_cast<double>(kTileSize) / count;
    for (int i = 0; i < count; ++i) {
        // A plank is inset by a pixel on each side, which leaves gaps of 2. The fourth value is a
        // height and not a lower edge, so the lower end moves with both draws, by up to 4 pixels,
        // and the upper end by up to 2.
        const QRectF plank(i * width + 1, top + dice.between(-2, 2), width - 2, bottom - top + dice.between(-2, 2));
        painter.setPen(QPen(shade(base, 45), 1.5));
        painter.setBrush(shade(base, static_cast<int>(dice.between(85, 120))));
        painter.drawRoundedRect(plank, 2, 2);
        painter.setPen(QPen(shade(base, 60, 150), 1));
        painter.drawLine(QPointF(plank.center().x(), plank.top() + 6), QPointF(plank.center().x(), plank.bottom() - 6));
    }
    // The rails along both edges.
    painter.setPen(Qt::NoPen);
    // The rails are drawn after the planks so that they lie over the uneven ends.
    painter.setBrush(shade(base, 55));
    painter.drawRect(QRectF(0, top - 4, kTileSize, 5));
    painter.drawRect(QRectF(0, bottom - 1, kTileSize, 5));
}

// Paints one tile from a seed such as "grass#1". The dice are one running sequence, so adding,
// removing or moving a draw changes whatever is painted after it in that tile. For stone, rock and
// coast the variant number also alters the layout directly.
QImage paintTile(const TileFolder& folder, int variant) {
    Dice dice(seedOf(std::string(folder.folder) + "#" + std::to_string(variant)));
    QImage image(kTileSize, kTileSize, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, and the upgrade motifs leave parts of the tile
    // unpainted, so it has to be cleared first.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRgb base = folder.base;
    // Fills the tile with the opaque base colour. The motifs that must stay see-through do not
    // call it.
    const auto ground = [&] { painter.fillRect(image.rect(), QColor::fromRgba(base)); };
    switch (folder.motif) {
    case TileMotif::grass:
        ground();
        speckle(painter, dice, base, 70, 3, 9);
        painter.setBrush(Qt::NoBrush);
        for (int i = 0; i < 60; ++i) {
            const QPointF foot(dice.between(0, kTileSize), dice.between(4, kTileSize));
            painter.setPen(
                QPen(shade(base, static_cast<int>(dice.between(110, 170))), 1.3, Qt::SolidLine, Qt::RoundCap));
            // Y grows downwards, so the negative offset makes the blade rise 4 to 9 pixels from
            // its foot, leaning up to 3 to either side.
            painter.drawLine(foot, foot + QPointF(dice.between(-3, 3), -dice.between(4, 9)));
        }
        break;
    case TileMotif::stone: {
        ground();
        // Variants 1 and 3 get a grid of 3 by 3 slabs and variant 2 gets 2 by 2, with steps of
        // about 42.7 and 64 pixels.
        const int slabs = 2 + variant % 2;
        const double step = static_cast<double>(kTileSize) / slabs;
        for (int r = 0; r < slabs; ++r) {
            for (int c = 0; c < slabs; ++c) {
                // The inset of 2 on each side leaves joints 4 pixels wide, where the ground shows
                // between neighbouring slabs.
                const QRectF slab(c * step + 2, r * step + 2, step - 4, step - 4);
                painter.setPen(QPen(shade(base, 55), 2));
                painter.setBrush(shade(base, static_cast<int>(dice.between(88, 118))));
                painter.drawRoundedRect(slab, 3, 3);
            }
        }
        speckle(painter, dice, base, 30, 1, 3);
        // speckle() leaves the painter without a pen and with a brush set. The crack needs the
        // opposite, a pen to stroke it and no brush, since a brush would fill the bends of the
        // path.
        painter.setPen(QPen(shade(base, 50, 180), 1));
        QPainterPath crack;
        crack.moveTo(dice.between(10, 118), dice.between(10, 118));
        for (int i = 0; i < 4; ++i) {
            crack.lineTo(crack.currentPosition() + QPointF(dice.between(-14, 14), dice.between(-14, 14)));
        }
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(crack);
        break;
    }
    case TileMotif::rock:
        ground();
        speckle(painter, dice, base, 40, 2, 6);
        // Variants 1 to 3 get 6, 7 and 8 boulders. Later ones are painted over earlier ones, so
        // they seem to lie in a heap.
        for (int i = 0; i < 5 + variant; ++i) {
            const QPointF at(dice.between(12, 116), dice.between(12, 116));
            const double r = dice.between(10, 24);
            // The gradient's centre sits a third of the radius up and to the left, as if lit from
            // there. For a radius of 12 the highlight is 4 pixels off centre and the gradient
            // reaches 16.8 pixels, so the far side gets the darkest tone.
            QRadialGradient boulder(at - QPointF(r / 3, r / 3), r * 1.4);
            boulder.setColorAt(0, shade(base, 210));
            boulder.setColorAt(1, shade(base, 70));
            painter.setPen(QPen(shade(base, 40), 1.5));
            painter.setBrush(boulder);
            painter.drawEllipse(at, r, r * dice.between(0.7, 0.95));
        }
        break;
    case TileMotif::hazard: {
        ground();
        speckle(painter, dice, base, 50, 3, 8);
        // The veins are open paths, and with the last speckle's brush still set each would be
        // filled as a shape.
        painter.setBrush(Qt::NoBrush);
        for (int i = 0; i < 3; ++i) {
            QPainterPath vein;
            vein.moveTo(dice.between(0, kTileSize), dice.between(0, kTileSize));
            for (int j = 0; j < 6; ++j) {
                // Each vein is a random walk of six steps, each up to 18 pixels along either axis.
                // It may run off the tile, where the painter clips it.
                vein.lineTo(vein.currentPosition() + QPointF(dice.between(-18, 18), dice.between(-18, 18)));
            }
            painter.setPen(QPen(QColor(255, 196, 90, 200), dice.between(1.5, 3), Qt::SolidLine, Qt::RoundCap));
            painter.drawPath(vein);
        }
        break;
    }
    case TileMotif::water:
        ground();
        speckle(painter, dice, base, 25, 6, 14);
        // The waves come after the speckles so that their crests stay unbroken lines.
        waves(painter, dice, base, 5, 2.5, 120);
        break;
    case TileMotif::river: {
        ground();
        speckle(painter, dice, base, 20, 5, 12);
        // Streaks along the flow.
        for (int i = 0; i < 14; ++i) {
            const double y = dice.between(4, kTileSize - 4);
            // Streaks may begin up to 20 pixels left of the tile, so that some are cut by that
            // edge just as others are cut by the right one.
            const double x = dice.between(-20, kTileSize);
            painter.setPen(QPen(shade(base, 160, 150), 1.5, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(x, y), QPointF(x + dice.between(14, 34), y + dice.between(-1.5, 1.5)));
        }
        break;
    }
    case TileMotif::bridge:
        // A darkened base fills the tile first and shows between and beyond the planks, which
        // keeps this terrain opaque where the wood bridge upgrade is not.
        painter.fillRect(image.rect(), shade(base, 60));
        planks(painter, dice, base, 10, kTileSize - 10);
        break;
    case TileMotif::coast: {
        ground();
        speckle(painter, dice, base, 90, 1, 3);
        // The shore: a tongue of surf across one corner.
        QPainterPath surf;
        // The depth is drawn once, before the path, because each point of the shore line is
        // measured from it.
        const double depth = dice.between(20, 40);
        surf.moveTo(0, kTileSize);
        surf.lineTo(0, kTileSize - depth);
        for (int x = 0; x <= kTileSize; x += 8) {
            // The last term lowers the line by 12.8 pixels from left to right. With a depth of 30
            // the surf begins at about y 98 on the left and 110.8 on the right, before a ripple of
            // up to 6. The variant shifts the ripple sideways.
            surf.lineTo(x, kTileSize - depth + 6 * std::sin(x / 12.0 + variant) + x * 0.1);
        }
        // The outline runs down to the lower right corner and closes along the bottom edge, so the
        // brush fills the water below the shore line.
        surf.lineTo(kTileSize, kTileSize);
        surf.closeSubpath();
        painter.setPen(QPen(QColor(255, 255, 255, 170), 2));
        painter.setBrush(QColor(0x5C, 0x9E, 0xB8, 200));
        painter.drawPath(surf);
        break;
    }
    case TileMotif::ocean:
        ground();
        speckle(painter, dice, base, 20, 8, 18);
        // Four rows with a height of 4, against five rows of 2.5 for plain water, give the ocean a
        // longer and heavier swell.
        waves(painter, dice, base, 4, 4, 100);
        break;
    case TileMotif::riverOcean:
        ground();
        speckle(painter, dice, base, 20, 6, 14);
        waves(painter, dice, base, 3, 3, 110);
        for (int i = 0; i < 8; ++i) {
            const double y = dice.between(4, kTileSize - 4);
            const double x = dice.between(-20, kTileSize);
            painter.setPen(QPen(shade(base, 170, 140), 1.4, Qt::SolidLine, Qt::RoundCap));
            // These streaks are exactly level, unlike those of the river, which may tilt by up to
            // 1.5 pixels.
            painter.drawLine(QPointF(x, y), QPointF(x + dice.between(12, 26), y));
        }
        break;
    case TileMotif::bush:
        ground();
        leaves(painter, dice, base, 9, false);
        break;
    case TileMotif::bushOverlay:
        // No ground is filled here: the gaps between the clumps have to stay transparent so that
        // the terrain below can be seen.
        leaves(painter, dice, base, 9, true);
        break;
    case TileMotif::woodBridge:
        // The planks run from 24 to 104, with the rails just outside, so about 20 pixels at the
        // top and at the bottom stay transparent.
        planks(painter, dice, base, 24, kTileSize - 24);
        break;
    }
    return image;
}

// Three variants of every folder; the bush overlay drawn over hidden units is the first variant
// of the bush upgrade, under the name the board asks for.
bool writeTileArt(const QDir& assets) {
    for (const TileFolder& folder : kTileFolders) {
        for (int variant = 1; variant <= 3; ++variant) {
            // The first variant of "upgrade_bush" is saved as "bush.png" and the other two as
            // "upgrade_bush_2.png" and "upgrade_bush_3.png". Other folders number all three, as in
            // "grass_1.png".
            const std::string name = std::string(folder.folder) == "upgrade_bush" && variant == 1
                                         ? std::string("bush")
                                         : std::string(folder.folder) + "_" + std::to_string(variant);
            const QString file =
                assets.filePath(QString::fromStdString("tile_art/" + std::string(folder.folder) + "/" + name + ".png"));
            // The first failure ends the run of tiles; the files written before it stay.
            if (!zd::art::writeImageFile(paintTile(folder, variant), file)) {
                std::cerr << "could not write " << file.toStdString() << "\n";
                return false;
            }
        }
    }
    return true;
}

// The picture of a card without art of its own: a dusky frame around a faint eight-pointed star,
// so that a missing picture reads as "art to come" rather than as a broken file.
QImage paintPlaceholder() {
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient back(0, 0, kWidth, kHeight);
    back.setColorAt(0, QColor(0x2B, 0x2D, 0x42));
    back.setColorAt(1, QColor(0x14, 0x15, 0x22));
    painter.fillRect(image.rect(), back);
    QRadialGradient light(kWidth / 2.0, kHeight * 0.42, kWidth * 0.75);
    light.setColorAt(0, QColor(0x8D, 0x99, 0xAE, 90));
    // The glow ends in the same colour at alpha 0, so it fades into the background without a
    // visible rim.
    light.setColorAt(1, QColor(0x8D, 0x99, 0xAE, 0));
    painter.fillRect(image.rect(), light);
    const QPointF centre(kWidth / 2.0, kHeight * 0.42);
    QPainterPath star;
    // Sixteen corners, 22.5 degrees apart, alternate between the radii 92 and 34, which gives
    // eight points. The start at minus 90 degrees puts the first point straight up, at about (160,
    // 96).
    for (int i = 0; i < 16; ++i) {
        const double angle = M_PI / 8 * i - M_PI / 2;
        const double radius = i % 2 == 0 ? 92.0 : 34.0;
        const QPointF point(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
        i == 0 ? star.moveTo(point) : star.lineTo(point);
    }
    star.closeSubpath();
    painter.setPen(QPen(QColor(0xED, 0xF2, 0xF4, 150), 3));
    painter.setBrush(QColor(0xED, 0xF2, 0xF4, 40));
    painter.drawPath(star);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0xED, 0xF2, 0xF4, 70), 2));
    painter.drawEllipse(centre, 120, 120);
    painter.setPen(QPen(QColor(0xED, 0xF2, 0xF4, 110), 4));
    painter.drawRoundedRect(QRectF(14, 14, kWidth - 28, kHeight - 28), 18, 18);
    // The seed is a constant because there is just one such picture. The margin of 24 below keeps
    // the specks inside the frame line.
    Dice dice(7);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 60; ++i) {
        painter.setBrush(QColor(255, 255, 255, static_cast<int>(dice.between(20, 90))));
        painter.drawEllipse(QPointF(dice.between(24, kWidth - 24), dice.between(24, kHeight - 24)), 1.2, 1.2);
    }
    return image;
}

// The back of every card: deep violet with a gold lattice and a sun-and-moon seal in the middle.
QImage paintCardBack() {
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient back(0, 0, 0, kHeight);
    back.setColorAt(0, QColor(0x2A, 0x14, 0x4A));
    back.setColorAt(1, QColor(0x12, 0x0A, 0x2A));
    painter.fillRect(image.rect(), back);
    const QColor gold(0xFF, 0xC8, 0x57);
    QColor faint = gold;
    faint.setAlpha(45);
    painter.setPen(QPen(faint, 1.5));
    // A line moves 448 pixels sideways on its way down, so the starts begin that far to the left
    // of the card. Starting at 0 would leave the lower left corner without lines in one direction
    // and the upper left without the other.
    for (int k = -kHeight; k < kWidth + kHeight; k += 28) {
        painter.drawLine(QPointF(k, 0), QPointF(k + kHeight, kHeight));
        painter.drawLine(QPointF(k, kHeight), QPointF(k + kHeight, 0));
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(gold, 5));
    painter.drawRoundedRect(QRectF(12, 12, kWidth - 24, kHeight - 24), 16, 16);
    painter.setPen(QPen(QColor(gold.red(), gold.green(), gold.blue(), 150), 2));
    painter.drawRoundedRect(QRectF(24, 24, kWidth - 48, kHeight - 48), 10, 10);
    const QPointF centre(kWidth / 2.0, kHeight / 2.0);
    // The dark disc hides the lattice behind the seal. It stays nearly opaque up to 82.5 pixels,
    // just past the ring at 78, and fades out by 110.
    QRadialGradient halo(centre, 110);
    halo.setColorAt(0, QColor(0x12, 0x0A, 0x2A, 255));
    halo.setColorAt(0.75, QColor(0x12, 0x0A, 0x2A, 230));
    halo.setColorAt(1, QColor(0x12, 0x0A, 0x2A, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(halo);
    painter.drawEllipse(centre, 110, 110);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(gold, 4));
    painter.drawEllipse(centre, 78, 78);
    // The sun's rays on the left half, the moon's crescent on the right.
    for (int i = 0; i < 9; ++i) {
        // The angles run from 90 to 270 degrees, where the cosine is never positive, so the nine
        // rays stay on the left. They span the radii 52 to 70, between the sun's edge at 42 and
        // the ring at 78.
        const double angle = M_PI / 2 + M_PI / 8 * i;
        painter.drawLine(QPointF(centre.x() + 52 * std::cos(angle), centre.y() + 52 * std::sin(angle)),
                         QPointF(centre.x() + 70 * std::cos(angle), centre.y() + 70 * std::sin(angle)));
    }
    painter.setBrush(gold);
    painter.setPen(Qt::NoPen);
    QPainterPath sun;
    sun.moveTo(centre);
    // Qt counts arc angles counterclockwise from the right, so 90 plus a sweep of 180 goes from
    // the top over the left side to the bottom. Closing the path makes it the left half of a disc.
    sun.arcTo(QRectF(centre.x() - 42, centre.y() - 42, 84, 84), 90, 180);
    sun.closeSubpath();
    painter.drawPath(sun);
    QPainterPath moon;
    // The moon is 48 wide and starts 6 pixels left of the centre. The bite cut from it is equally
    // wide but lower, and starts 14 pixels further right, which leaves a crescent 14 pixels thick
    // at its middle and open to the right.
    moon.addEllipse(QRectF(centre.x() - 6, centre.y() - 42, 84 - 36, 84));
    QPainterPath bite;
    bite.addEllipse(QRectF(centre.x() + 8, centre.y() - 36, 48, 72));
    painter.drawPath(moon.subtracted(bite));
    return image;
}

bool writeCardPictures(const QDir& assets) {
    const std::vector<std::pair<QString, QImage>> pictures{{"placeholder.png", paintPlaceholder()},
                                                           {"card_back.png", paintCardBack()}};
    for (const auto& [name, image] : pictures) {
        const QString file = assets.filePath(name);
        if (!zd::art::writeImageFile(image, file)) {
            std::cerr << "could not write " << file.toStdString() << "\n";
            return false;
        }
    }
    return true;
}

// ---- card art and portraits ----

std::optional<nlohmann::json> readJsonFile(const QString& file) {
    std::ifstream in(file.toStdString(), std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    // Syntax errors give a discarded value and no exception. Any kind of root is accepted here, so
    // callers test for an object themselves or read through textAt(), which does.
    auto json = nlohmann::json::parse(text.str(), nullptr, false);
    if (json.is_discarded()) {
        return std::nullopt;
    }
    return json;
}

std::string textAt(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) {
        return {};
    }
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Every stop of the run says what is wrong in one line, beginning with the program's name.
void fail(const std::string& why) { std::cerr << "zd_art_gen: " << why << "\n"; }

// One mapping entry; nothing (after saying why) when it is malformed or names an icon the set lacks.
std::optional<zd::art::ArtSpec> specOf(const std::string& id, const nlohmann::json& entry,
                                       const zd::art::IconSet& icons, bool portrait) {
    if (!entry.is_object()) {
        fail("card_art.json: the entry of \"" + id + "\" is not an object");
        return std::nullopt;
    }
    // The values are matched to the fields of ArtSpec by position, so their order here must follow
    // the order of the struct.
    zd::art::ArtSpec spec{textAt(entry, "icon"), textAt(entry, "emblem"), textAt(entry, "palette"),
                          textAt(entry, "background"), textAt(entry, "light")};
    if (spec.icon.empty()) {
        fail("card_art.json: \"" + id + "\" names no icon");
        return std::nullopt;
    }
    // The emblem is optional, so an empty name is skipped; the main icon was found to be present
    // above.
    for (const std::string& icon : {spec.icon, spec.emblem}) {
        if (!icon.empty() && !icons.has(icon)) {
            fail("card_art.json: \"" + id + "\" names the icon \"" + icon +
                 "\", which the game icon set does not have");
            return std::nullopt;
        }
    }
    // checkHints() returns text only when a word is wrong, so a value here means a refusal.
    if (const auto wrong = zd::art::checkHints(spec, portrait)) {
        fail("card_art.json: \"" + id + "\": " + *wrong);
        return std::nullopt;
    }
    return spec;
}

// readCards() fills everything but look.accent. That waits for writeCardArt(), because it may
// depend on the palette in the mapping entry.
struct CardFile {
    std::string id;
    std::string folder; // the card file's folder under the cards folder
    zd::art::CardLook look;
};

// A card with a missing or unlisted type is painted as a creature.
zd::art::FigureKind kindOf(const nlohmann::json& card) {
    const std::string type = textAt(card, "type");
    if (type == "spell") {
        return zd::art::FigureKind::spell;
    }
    if (type == "item" || type == "relic" || type == "equipment") {
        return zd::art::FigureKind::plinth;
    }
    if (type == "zerith_socket" || type == "socket" || type == "trap") {
        return zd::art::FigureKind::cloth;
    }
    return zd::art::FigureKind::creature;
}

// The card files of the cards folder, by id; nothing when one cannot be read.
std::optional<std::vector<CardFile>> readCards(const QString& cardsFolder) {
    std::vector<CardFile> cards;
    QDirIterator files(cardsFolder, {"*.json"}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        const auto card = readJsonFile(file);
        // An id that is not empty also proves that the file holds an object, which the lookups
        // below rely on.
        if (!card || textAt(*card, "id").empty()) {
            fail("cannot read the card id of " + file.toStdString());
            return std::nullopt;
        }
        CardFile entry;
        entry.id = textAt(*card, "id");
        // Only the name of the nearest folder is kept: "cards/spells/fire/bolt.json" gives "fire".
        // It becomes the folder under "card_art/".
        entry.folder = QFileInfo(file).dir().dirName().toStdString();
        std::string suit = textAt(*card, "suit");
        // The suit may stand at the top level or inside "stats". The [] on a constant object needs
        // an existing key, so contains() has to be asked first.
        if (suit.empty() && card->contains("stats")) {
            suit = textAt((*card)["stats"], "suit");
        }
        entry.look.id = entry.id;
        entry.look.kind = kindOf(*card);
        entry.look.karma = QColor::fromRgba(zd::karmaColor(textAt(*card, "karma")));
        // Without a suit the colour stays invalid, and writeCardArt() takes that as the sign to
        // use the palette.
        if (!suit.empty()) {
            entry.look.suit = QColor::fromRgba(zd::suitColor(suit));
        }
        cards.push_back(std::move(entry));
    }
    // The directory iterator promises no order. Sorting by id makes the pictures and the error
    // messages come in the same order on each run.
    std::sort(cards.begin(), cards.end(), [](const CardFile& a, const CardFile& b) { return a.id < b.id; });
    return cards;
}

// An empty list means that no filter was given, so every id is wanted.
bool wanted(const std::vector<std::string>& only, const std::string& id) {
    return only.empty() || std::find(only.begin(), only.end(), id) != only.end();
}

// A picture path that stays inside the assets folder: "assets/" is dropped, and nothing is given
// for an absolute path or one that climbs out.
std::optional<QString> insideAssets(const std::string& path) {
    // Cleaning comes first because it folds inner steps: "assets/a/../b.png" becomes
    // "assets/b.png" and then "b.png". What still climbs out keeps its ".." at the front, as
    // "assets/../../x.png" turns into "../x.png", and is refused below. The 7 is the length of
    // "assets/".
    QString relative = QDir::cleanPath(QString::fromStdString(path));
    if (relative.startsWith("assets/")) {
        relative = relative.mid(7);
    }
    if (relative.isEmpty() || QDir::isAbsolutePath(relative) || relative.split('/').contains("..")) {
        return std::nullopt;
    }
    return relative;
}

bool save(const QImage& image, const QString& file, const char* format, int quality) {
    if (!zd::art::writeImageFile(image, file, format, quality)) {
        fail("could not write " + file.toStdString());
        return false;
    }
    return true;
}

bool writeCardArt(const QDir& assets, const std::vector<CardFile>& cards, const nlohmann::json& mapping,
                  const zd::art::IconSet& icons, const std::vector<std::string>& only) {
    // Cards and mapping are compared in both directions before anything is painted. The flag lets
    // one run report every mismatch, where returning at once would show only the first.
    bool ok = true;
    for (const CardFile& card : cards) {
        if (!mapping.contains(card.id)) {
            fail("card_art.json has no entry for the card \"" + card.id + "\" (" + card.folder + ")");
            ok = false;
        }
    }
    for (const auto& [id, entry] : mapping.items()) {
        if (std::none_of(cards.begin(), cards.end(), [&](const CardFile& card) { return card.id == id; })) {
            fail("card_art.json names \"" + id + "\", which is no card");
            ok = false;
        }
    }
    if (!ok) {
        return false;
    }
    for (const CardFile& card : cards) {
        // The entry is known to exist from the check above, which the [] on a constant object
        // needs. The hints are checked before the --only filter, so a faulty entry stops the run
        // even when its card was not asked for.
        const auto spec = specOf(card.id, mapping[card.id], icons, false);
        if (!spec) {
            return false;
        }
        if (!wanted(only, card.id)) {
            continue;
        }
        zd::art::CardLook look = card.look;
        // The suit colour is preferred for the rim light. This is the earliest point where both it
        // and the palette word are known.
        look.accent = look.suit.isValid() ? look.suit : zd::art::paletteColor(spec->palette);
        const QString file =
            assets.filePath(QString::fromStdString("card_art/" + card.folder + "/" + card.id + ".jpg"));
        if (!save(zd::art::paintCardArt(look, *spec, icons), file, "JPG", 90)) {
            return false;
        }
    }
    return true;
}

// A colour text read as the portraits read it; grey when it is not hexadecimal.
QColor colorOf(const std::string& text) { return QColor::fromRgba(zd::parseColorText(text).value_or(0xFF9E9E9E)); }

// Paints the portrait that each personality file names ("portraitPath" of its character's
// appearance), from the mapping's entry for the personality's id.
bool writePortraits(const QDir& assets, const QString& personalities, const nlohmann::json& mapping,
                    const zd::art::IconSet& icons, const std::vector<std::string>& only) {
    QStringList files = QDir(personalities).entryList({"*.json"}, QDir::Files, QDir::Name);
    // Gathers the id of every personality, including those without a portrait, for the comparison
    // with the mapping at the end.
    std::vector<std::string> ids;
    for (const QString& name : files) {
        const QString file = QDir(personalities).filePath(name);
        const auto json = readJsonFile(file);
        const std::string id = json ? textAt(*json, "id") : std::string();
        if (id.empty()) {
            fail("cannot read the personality id of " + file.toStdString());
            return false;
        }
        ids.push_back(id);
        // value() needs an object, which the id found above proves for the file. "character" may
        // still be of another type, so it is tested before the next step, while textAt() copes
        // with any kind of "appearance".
        const nlohmann::json character = json->value("character", nlohmann::json::object());
        const nlohmann::json appearance =
            character.is_object() ? character.value("appearance", nlohmann::json::object()) : nlohmann::json::object();
        const std::string path = textAt(appearance, "portraitPath");
        // A personality without a portrait path gets no picture and needs no mapping entry.
        if (path.empty()) {
            continue;
        }
        if (!mapping.contains(id)) {
            fail("card_art.json has no portrait entry for the personality \"" + id + "\"");
            return false;
        }
        const auto spec = specOf(id, mapping[id], icons, true);
        if (!spec) {
            return false;
        }
        const auto relative = insideAssets(path);
        if (!relative) {
            fail("the portrait path \"" + path + "\" of \"" + id + "\" leaves the assets folder");
            return false;
        }
        // The filter comes after the checks of the entry and the path, so a run with --only still
        // finds faults in the others.
        if (!wanted(only, id)) {
            continue;
        }
        const auto colour = [&](const char* key, const char* fallback) {
            const std::string text = textAt(appearance, key);
            // There are two fallbacks: a missing colour takes the default of its role, while a
            // text that cannot be read as a colour becomes the grey of colorOf().
            return colorOf(text.empty() ? fallback : text);
        };
        const QImage image =
            zd::art::paintPortraitArt(id, *spec, colour("primaryColor", "#808080"), colour("secondaryColor", "#606060"),
                                      colour("accentColor", "#A0A0A0"), icons);
        // The format follows the ending of the path. JPEG is written at quality 90; for PNG the -1
        // leaves the setting to Qt.
        const bool jpeg = relative->endsWith(".jpg") || relative->endsWith(".jpeg");
        if (!save(image, assets.filePath(*relative), jpeg ? "JPG" : "PNG", jpeg ? 90 : -1)) {
            return false;
        }
    }
    // The list of ids is complete only after the loop, so entries without a personality are found
    // here, when the wanted portraits have already been written.
    for (const auto& [id, entry] : mapping.items()) {
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
            fail("card_art.json has a portrait for \"" + id + "\", which is no personality");
            return false;
        }
    }
    return true;
}

bool writeCredits(const QDir& assets, const QString& iconFolder) {
    const auto credits = zd::art::iconSetCredits(iconFolder);
    if (!credits) {
        fail("cannot read the game icon set's package metadata in " + iconFolder.toStdString());
        return false;
    }
    const QString file = assets.filePath("CREDITS.txt");
    if (!zd::art::writeBytesFile(QByteArray(credits->data(), static_cast<qsizetype>(credits->size())), file)) {
        fail("could not write " + file.toStdString());
        return false;
    }
    return true;
}

} // namespace

// Reads the arguments, loads the icon set and the mapping, and only then begins to paint. It
// returns 0 when all is done, 1 when a step failed and 2 when a required argument is missing.
int main(int argc, char** argv) {
    QString personalities;
    QString iconFolder;
    QString mappingFile;
    QString cardsFolder;
    QString avatarFolder;
    std::vector<std::string> only;
    std::vector<QString> positional;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        const bool hasValue = i + 1 < argc;
        // Taking the value with ++i moves past it, so the loop does not read it again as an
        // argument. hasValue keeps that step inside argv.
        if (arg == "--personalities" && hasValue) {
            personalities = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == "--icons" && hasValue) {
            iconFolder = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == "--mapping" && hasValue) {
            mappingFile = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == "--avatar" && hasValue) {
            avatarFolder = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == "--cards" && hasValue) {
            cardsFolder = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == "--only" && hasValue) {
            // Empty parts are dropped, so "a,,b" names two ids. A second --only adds to the list.
            for (const QString& id : QString::fromLocal8Bit(argv[++i]).split(',', Qt::SkipEmptyParts)) {
                only.push_back(id.toStdString());
            }
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.empty() || iconFolder.isEmpty() || mappingFile.isEmpty() || cardsFolder.isEmpty() ||
        personalities.isEmpty()) {
        std::cerr << "usage: zd_art_gen <assets folder> [<stamp file>] --icons <icon set folder> --mapping "
                     "<card_art.json> --cards <cards folder> --personalities <folder> [--only <id>,...]\n";
        return 2;
    }
    // Has to come before the application object, which picks its platform plugin as it is built.
    // The offscreen one needs no display, so the program can run in a build.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QDir assets(positional[0]);

    zd::art::IconSet icons;
    if (const auto missing = icons.load(iconFolder)) {
        fail("the game icon set (npm package @iconify-json/game-icons) is missing: " + *missing +
             ". Run scripts/install-deps.sh, which installs it with npm ci into tools/art_gen/node_modules.");
        return 1;
    }
    const auto mapping = readJsonFile(mappingFile);
    // Both sections are proved to be objects here, so the later code can index and iterate over
    // them without asking again.
    if (!mapping || !mapping->is_object() || !mapping->contains("cards") || !(*mapping)["cards"].is_object() ||
        !mapping->contains("portraits") || !(*mapping)["portraits"].is_object()) {
        fail("cannot read " + mappingFile.toStdString() + " (an object with \"cards\" and \"portraits\")");
        return 1;
    }
    const auto cards = readCards(cardsFolder);
    // The steps are joined so that the first failure skips the rest. Each one has printed its own
    // reason by then, so nothing is added here.
    if (!cards || !writeCardArt(assets, *cards, (*mapping)["cards"], icons, only) ||
        !writePortraits(assets, personalities, (*mapping)["portraits"], icons, only)) {
        return 1;
    }
    if (only.empty() && (!writeTileArt(assets) || !writeCardPictures(assets) || !writeCredits(assets, iconFolder) ||
                         !zd::art::writeSoulSprites(assets) || !zd::art::writeWorldSprites(assets))) {
        return 1;
    }
    if (only.empty() && !avatarFolder.isEmpty() && !zd::art::writeAvatarArt(assets, avatarFolder)) {
        return 1;
    }
    // Every failure above has already returned, so reaching this point means that all requested
    // pictures were written. A run with --only writes the stamp too when one is named.
    if (positional.size() > 1) {
        QFile stamp(positional[1]);
        if (!stamp.open(QIODevice::WriteOnly) || stamp.write("done\n") < 0) {
            fail("could not write the stamp");
            return 1;
        }
    }
    return 0;
}
