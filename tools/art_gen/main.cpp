// Paints the game's placeholder card art as JPEG files into an assets folder, the board's tile
// art (three variants of every terrain and tile upgrade, and the bush drawn over a hidden unit),
// a portrait for every "portraitPath" that a computer personality names, the picture shown for a
// card without art ("placeholder.png") and the face-down card back ("card_back.png"):
//   zd_art_gen <assets folder> [<stamp file>] [--personalities <folder>]
// Every picture is abstract and drawn from its own fixed seed (a portrait's from its path), so
// each run writes the same pictures. The stamp file, when named, is written last, for the build
// to know the set is done.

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

#include "utils/color_text.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A small seeded source of reals in [0, 1) (mt19937's output is fixed by the standard).
class Dice {
public:
    explicit Dice(std::uint32_t seed) : m_engine(seed) {}
    double next() { return static_cast<double>(m_engine()) / 4294967296.0; }
    double between(double low, double high) { return low + (high - low) * next(); }

private:
    std::mt19937 m_engine;
};

struct Picture {
    const char* file; // under the assets folder
    std::uint32_t seed;
    int hue; // the picture's ruling hue, 0..359
};

// The temporary art of the built-in castle cards.
const std::vector<Picture> kPictures = {
    {"card_art/minor_arcana/image(13).jpg", 13, 205},
    {"card_art/minor_arcana/image(17).jpg", 17, 28},
    {"card_art/minor_arcana/image(21).jpg", 21, 280},
};

constexpr int kWidth = 320;
constexpr int kHeight = 448;

QImage paintPicture(const Picture& picture) {
    Dice dice(picture.seed);
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    // A deep sky in the ruling hue.
    QLinearGradient sky(0, 0, 0, kHeight);
    sky.setColorAt(0, QColor::fromHsv(picture.hue, 160, 70));
    sky.setColorAt(1, QColor::fromHsv((picture.hue + 30) % 360, 200, 25));
    painter.fillRect(image.rect(), sky);

    // Soft glowing orbs.
    for (int i = 0; i < 7; ++i) {
        const QPointF centre(dice.between(0, kWidth), dice.between(0, kHeight * 0.7));
        const double radius = dice.between(30, 110);
        QRadialGradient glow(centre, radius);
        const int hue = (picture.hue + static_cast<int>(dice.between(-40, 40)) + 360) % 360;
        glow.setColorAt(0, QColor::fromHsv(hue, 120, 255, 150));
        glow.setColorAt(1, QColor::fromHsv(hue, 200, 120, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(centre, radius, radius);
    }

    // Layered ridges rising from the foot, darker toward the front.
    for (int layer = 0; layer < 4; ++layer) {
        QPainterPath ridge;
        const double base = kHeight * (0.55 + 0.1 * layer);
        ridge.moveTo(0, kHeight);
        ridge.lineTo(0, base);
        const double phase = dice.between(0, 6.283);
        const double height = dice.between(20, 60);
        for (int x = 0; x <= kWidth; x += 8) {
            ridge.lineTo(x, base - height * std::sin(phase + x / dice.between(40, 60)) - dice.between(0, 6));
        }
        ridge.lineTo(kWidth, kHeight);
        ridge.closeSubpath();
        painter.setBrush(QColor::fromHsv((picture.hue + 200) % 360, 90, 90 - 18 * layer));
        painter.drawPath(ridge);
    }

    // A ring of thin light across the middle.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromHsv(picture.hue, 60, 255, 140), 2.5));
    const double ring = dice.between(60, 90);
    painter.drawEllipse(QPointF(kWidth / 2.0, kHeight * 0.4), ring, ring);
    return image;
}

// ---- portraits ----

struct Portrait {
    std::string path; // as the personality names it
    QColor primary;
    QColor secondary;
    QColor accent;
};

// A colour text read as the portraits read it; grey when it is not hexadecimal.
QColor colorOf(const std::string& text) { return QColor::fromRgba(zd::parseColorText(text).value_or(0xFF9E9E9E)); }

// FNV-1a of the path: each portrait keeps its own seed whatever else is listed.
std::uint32_t seedOf(const std::string& text) {
    std::uint32_t hash = 2166136261u;
    for (const unsigned char c : text) {
        hash = (hash ^ c) * 16777619u;
    }
    return hash;
}

void collectPortraits(const nlohmann::json& value, std::vector<Portrait>& out) {
    if (value.is_object()) {
        const auto path = value.find("portraitPath");
        if (path != value.end() && path->is_string() && !path->get<std::string>().empty()) {
            const auto text = [&](const char* key, const char* fallback) {
                const auto found = value.find(key);
                return found != value.end() && found->is_string() ? found->get<std::string>() : std::string(fallback);
            };
            out.push_back({path->get<std::string>(), colorOf(text("primaryColor", "#808080")),
                           colorOf(text("secondaryColor", "#606060")), colorOf(text("accentColor", "#A0A0A0"))});
        }
        for (const auto& [key, inner] : value.items()) {
            collectPortraits(inner, out);
        }
    } else if (value.is_array()) {
        for (const auto& inner : value) {
            collectPortraits(inner, out);
        }
    }
}

constexpr int kPortraitSize = 256;

// A hooded figure against a wash of the character's colours, with a halo and drifting motes.
QImage paintPortrait(const Portrait& portrait) {
    Dice dice(seedOf(portrait.path));
    const double s = kPortraitSize;
    QImage image(kPortraitSize, kPortraitSize, QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient wash(0, 0, s, s);
    wash.setColorAt(0, portrait.secondary.darker(180));
    wash.setColorAt(1, portrait.primary.darker(260));
    painter.fillRect(image.rect(), wash);

    const QPointF head(s * dice.between(0.45, 0.55), s * dice.between(0.36, 0.42));
    QRadialGradient halo(head, s * 0.42);
    QColor light = portrait.accent;
    light.setAlpha(150);
    halo.setColorAt(0, light);
    light.setAlpha(0);
    halo.setColorAt(1, light);
    painter.setPen(Qt::NoPen);
    painter.setBrush(halo);
    painter.drawEllipse(head, s * 0.42, s * 0.42);

    for (int i = 0; i < 18; ++i) {
        QColor mote = portrait.accent;
        mote.setAlpha(static_cast<int>(dice.between(60, 200)));
        painter.setBrush(mote);
        const double r = dice.between(1.5, 4.5);
        painter.drawEllipse(QPointF(dice.between(0, s), dice.between(0, s * 0.8)), r, r);
    }

    // Shoulders and hood, then the face in shadow.
    const double shoulder = s * dice.between(0.34, 0.42);
    QPainterPath body;
    body.moveTo(head.x() - shoulder, s);
    body.cubicTo(head.x() - shoulder, s * 0.7, head.x() - s * 0.2, s * 0.6, head.x(), s * 0.58);
    body.cubicTo(head.x() + s * 0.2, s * 0.6, head.x() + shoulder, s * 0.7, head.x() + shoulder, s);
    body.closeSubpath();
    painter.setBrush(portrait.primary.darker(130));
    painter.drawPath(body);

    const double hood = s * dice.between(0.16, 0.2);
    QPainterPath cowl;
    cowl.addEllipse(head, hood, hood * 1.2);
    painter.setBrush(portrait.primary);
    painter.drawPath(cowl);
    painter.setBrush(portrait.secondary.darker(220));
    painter.drawEllipse(head + QPointF(0, hood * 0.15), hood * 0.62, hood * 0.8);

    // Two points of light for eyes and a clasp at the throat.
    painter.setBrush(portrait.accent);
    const double eye = hood * 0.09;
    painter.drawEllipse(head + QPointF(-hood * 0.25, hood * 0.1), eye, eye);
    painter.drawEllipse(head + QPointF(hood * 0.25, hood * 0.1), eye, eye);
    painter.drawEllipse(QPointF(head.x(), s * 0.66), hood * 0.14, hood * 0.14);
    return image;
}

// The same figure written as a vector image (a portrait path ending in ".svg").
std::string portraitSvg(const Portrait& portrait) {
    const auto hex = [](const QColor& c) { return c.name(QColor::HexRgb).toStdString(); };
    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n"
        << "  <defs><linearGradient id=\"w\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\"><stop offset=\"0\" stop-color=\""
        << hex(portrait.secondary.darker(180)) << "\"/><stop offset=\"1\" stop-color=\""
        << hex(portrait.primary.darker(260)) << "\"/></linearGradient></defs>\n"
        << "  <rect width=\"256\" height=\"256\" fill=\"url(#w)\"/>\n"
        << "  <circle cx=\"128\" cy=\"100\" r=\"100\" fill=\"" << hex(portrait.accent) << "\" opacity=\"0.3\"/>\n"
        << "  <path d=\"M30 256 C30 180 80 150 128 148 C176 150 226 180 226 256 Z\" fill=\""
        << hex(portrait.primary.darker(130)) << "\"/>\n"
        << "  <ellipse cx=\"128\" cy=\"100\" rx=\"46\" ry=\"55\" fill=\"" << hex(portrait.primary) << "\"/>\n"
        << "  <ellipse cx=\"128\" cy=\"107\" rx=\"29\" ry=\"37\" fill=\"" << hex(portrait.secondary.darker(220))
        << "\"/>\n"
        << "  <circle cx=\"116\" cy=\"104\" r=\"4\" fill=\"" << hex(portrait.accent) << "\"/>\n"
        << "  <circle cx=\"140\" cy=\"104\" r=\"4\" fill=\"" << hex(portrait.accent) << "\"/>\n"
        << "</svg>\n";
    return svg.str();
}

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
    riverOcean,
    bush,
    bushOverlay,
    woodBridge
};

struct TileFolder {
    const char* folder;
    QRgb base;
    TileMotif motif;
};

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
        const double y = (row + 0.5) * kTileSize / rows + dice.between(-3, 3);
        const double phase = dice.between(0, 6.283);
        QPainterPath line;
        line.moveTo(0, y);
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
        QPointF centre(dice.between(10, kTileSize - 10), dice.between(10, kTileSize - 10));
        if (gaps) {
            // One clump to a grid cell, leaving out some cells, so the gaps run through the tile.
            if (dice.next() < 0.2) {
                continue;
            }
            centre = QPointF((i % 3 + dice.between(0.3, 0.7)) * third, (i / 3 % 3 + dice.between(0.3, 0.7)) * third);
        }
        const double spread = gaps ? dice.between(13, 17) : dice.between(16, 30);
        for (int leaf = 0; leaf < (gaps ? 30 : 16); ++leaf) {
            const double angle = dice.between(0, 6.283);
            const double distance = spread * std::sqrt(dice.next());
            const QPointF at = centre + QPointF(std::cos(angle) * distance, std::sin(angle) * distance);
            painter.save();
            painter.translate(at);
            painter.rotate(dice.between(0, 360));
            painter.setBrush(shade(base, static_cast<int>(dice.between(80, 190)), gaps ? 235 : 255));
            painter.drawEllipse(QPointF(0, 0), dice.between(5, 9), dice.between(2.5, 4.5));
            painter.restore();
        }
    }
}

void planks(QPainter& painter, Dice& dice, QRgb base, double top, double bottom) {
    const int count = 6;
    const double width = static_cast<double>(kTileSize) / count;
    for (int i = 0; i < count; ++i) {
        const QRectF plank(i * width + 1, top + dice.between(-2, 2), width - 2, bottom - top + dice.between(-2, 2));
        painter.setPen(QPen(shade(base, 45), 1.5));
        painter.setBrush(shade(base, static_cast<int>(dice.between(85, 120))));
        painter.drawRoundedRect(plank, 2, 2);
        painter.setPen(QPen(shade(base, 60, 150), 1));
        painter.drawLine(QPointF(plank.center().x(), plank.top() + 6), QPointF(plank.center().x(), plank.bottom() - 6));
    }
    // The rails along both edges.
    painter.setPen(Qt::NoPen);
    painter.setBrush(shade(base, 55));
    painter.drawRect(QRectF(0, top - 4, kTileSize, 5));
    painter.drawRect(QRectF(0, bottom - 1, kTileSize, 5));
}

QImage paintTile(const TileFolder& folder, int variant) {
    Dice dice(seedOf(std::string(folder.folder) + "#" + std::to_string(variant)));
    QImage image(kTileSize, kTileSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRgb base = folder.base;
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
            painter.drawLine(foot, foot + QPointF(dice.between(-3, 3), -dice.between(4, 9)));
        }
        break;
    case TileMotif::stone: {
        ground();
        const int slabs = 2 + variant % 2;
        const double step = static_cast<double>(kTileSize) / slabs;
        for (int r = 0; r < slabs; ++r) {
            for (int c = 0; c < slabs; ++c) {
                const QRectF slab(c * step + 2, r * step + 2, step - 4, step - 4);
                painter.setPen(QPen(shade(base, 55), 2));
                painter.setBrush(shade(base, static_cast<int>(dice.between(88, 118))));
                painter.drawRoundedRect(slab, 3, 3);
            }
        }
        speckle(painter, dice, base, 30, 1, 3);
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
        for (int i = 0; i < 5 + variant; ++i) {
            const QPointF at(dice.between(12, 116), dice.between(12, 116));
            const double r = dice.between(10, 24);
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
        painter.setBrush(Qt::NoBrush);
        for (int i = 0; i < 3; ++i) {
            QPainterPath vein;
            vein.moveTo(dice.between(0, kTileSize), dice.between(0, kTileSize));
            for (int j = 0; j < 6; ++j) {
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
        waves(painter, dice, base, 5, 2.5, 120);
        break;
    case TileMotif::river: {
        ground();
        speckle(painter, dice, base, 20, 5, 12);
        // Streaks along the flow.
        for (int i = 0; i < 14; ++i) {
            const double y = dice.between(4, kTileSize - 4);
            const double x = dice.between(-20, kTileSize);
            painter.setPen(QPen(shade(base, 160, 150), 1.5, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(x, y), QPointF(x + dice.between(14, 34), y + dice.between(-1.5, 1.5)));
        }
        break;
    }
    case TileMotif::bridge:
        painter.fillRect(image.rect(), shade(base, 60));
        planks(painter, dice, base, 10, kTileSize - 10);
        break;
    case TileMotif::coast: {
        ground();
        speckle(painter, dice, base, 90, 1, 3);
        // The shore: a tongue of surf across one corner.
        QPainterPath surf;
        const double depth = dice.between(20, 40);
        surf.moveTo(0, kTileSize);
        surf.lineTo(0, kTileSize - depth);
        for (int x = 0; x <= kTileSize; x += 8) {
            surf.lineTo(x, kTileSize - depth + 6 * std::sin(x / 12.0 + variant) + x * 0.1);
        }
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
            painter.drawLine(QPointF(x, y), QPointF(x + dice.between(12, 26), y));
        }
        break;
    case TileMotif::bush:
        ground();
        leaves(painter, dice, base, 9, false);
        break;
    case TileMotif::bushOverlay:
        leaves(painter, dice, base, 9, true);
        break;
    case TileMotif::woodBridge:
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
            const std::string name = std::string(folder.folder) == "upgrade_bush" && variant == 1
                                         ? std::string("bush")
                                         : std::string(folder.folder) + "_" + std::to_string(variant);
            const QString file =
                assets.filePath(QString::fromStdString("tile_art/" + std::string(folder.folder) + "/" + name + ".png"));
            QDir().mkpath(QFileInfo(file).path());
            if (!paintTile(folder, variant).save(file, "PNG")) {
                std::cerr << "could not write " << file.toStdString() << "\n";
                return false;
            }
        }
    }
    return true;
}

// Writes a portrait for every path the personality files in the folder name. A path is written
// inside the assets folder only; one that would leave it is skipped. False when a file cannot be
// written.
bool writePortraits(const QDir& assets, const QString& personalities) {
    std::vector<Portrait> portraits;
    QDirIterator files(personalities, {"*.json"}, QDir::Files);
    while (files.hasNext()) {
        const QString file = files.next();
        std::ifstream in(file.toStdString());
        std::stringstream text;
        text << in.rdbuf();
        const auto json = nlohmann::json::parse(text.str(), nullptr, false);
        if (json.is_discarded()) {
            std::cerr << "skipping unreadable " << file.toStdString() << "\n";
            continue;
        }
        collectPortraits(json, portraits);
    }
    for (const Portrait& portrait : portraits) {
        QString relative = QDir::cleanPath(QString::fromStdString(portrait.path));
        if (relative.startsWith("assets/")) {
            relative = relative.mid(7);
        }
        if (relative.isEmpty() || QDir::isAbsolutePath(relative) || relative.split('/').contains("..")) {
            // Left for the portrait content test to report; the rest are still painted.
            std::cerr << "refusing portrait path " << portrait.path << "\n";
            continue;
        }
        const QString file = assets.filePath(relative);
        QDir().mkpath(QFileInfo(file).path());
        bool written = false;
        if (relative.endsWith(".svg")) {
            QFile out(file);
            const std::string svg = portraitSvg(portrait);
            written = out.open(QIODevice::WriteOnly) && out.write(svg.data(), static_cast<qint64>(svg.size())) >= 0;
        } else {
            written = paintPortrait(portrait).save(file);
        }
        if (!written) {
            std::cerr << "could not write " << file.toStdString() << "\n";
            return false;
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
    light.setColorAt(1, QColor(0x8D, 0x99, 0xAE, 0));
    painter.fillRect(image.rect(), light);
    const QPointF centre(kWidth / 2.0, kHeight * 0.42);
    QPainterPath star;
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
        const double angle = M_PI / 2 + M_PI / 8 * i;
        painter.drawLine(QPointF(centre.x() + 52 * std::cos(angle), centre.y() + 52 * std::sin(angle)),
                         QPointF(centre.x() + 70 * std::cos(angle), centre.y() + 70 * std::sin(angle)));
    }
    painter.setBrush(gold);
    painter.setPen(Qt::NoPen);
    QPainterPath sun;
    sun.moveTo(centre);
    sun.arcTo(QRectF(centre.x() - 42, centre.y() - 42, 84, 84), 90, 180);
    sun.closeSubpath();
    painter.drawPath(sun);
    QPainterPath moon;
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
        if (!image.save(file, "PNG")) {
            std::cerr << "could not write " << file.toStdString() << "\n";
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QString personalities;
    std::vector<QString> positional;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == "--personalities" && i + 1 < argc) {
            personalities = QString::fromLocal8Bit(argv[++i]);
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.empty()) {
        std::cerr << "usage: zd_art_gen <assets folder> [<stamp file>] [--personalities <folder>]\n";
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QDir assets(positional[0]);
    for (const Picture& picture : kPictures) {
        const QString file = assets.filePath(QString::fromLatin1(picture.file));
        QDir().mkpath(QFileInfo(file).path());
        if (!paintPicture(picture).save(file, "JPG", 90)) {
            std::cerr << "could not write " << file.toStdString() << "\n";
            return 1;
        }
    }
    if (!writeTileArt(assets) || !writeCardPictures(assets)) {
        return 1;
    }
    if (!personalities.isEmpty() && !writePortraits(assets, personalities)) {
        return 1;
    }
    if (positional.size() > 1) {
        QFile stamp(positional[1]);
        if (!stamp.open(QIODevice::WriteOnly) || stamp.write("done\n") < 0) {
            std::cerr << "could not write the stamp\n";
            return 1;
        }
    }
    return 0;
}
