// Paints the game's placeholder card art as JPEG files into an assets folder, and a portrait for
// every "portraitPath" that a computer personality names:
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
