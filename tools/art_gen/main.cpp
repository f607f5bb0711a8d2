// Paints the game's placeholder card art as JPEG files into an assets folder:
//   zd_art_gen <assets folder> [<stamp file>]
// Every picture is abstract and drawn from its own fixed seed, so each run writes the same
// pictures. The stamp file, when named, is written last, for the build to know the set is done.

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdint>
#include <iostream>
#include <random>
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

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: zd_art_gen <assets folder> [<stamp file>]\n";
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QDir assets(QString::fromLocal8Bit(argv[1]));
    for (const Picture& picture : kPictures) {
        const QString file = assets.filePath(QString::fromLatin1(picture.file));
        QDir().mkpath(QFileInfo(file).path());
        if (!paintPicture(picture).save(file, "JPG", 90)) {
            std::cerr << "could not write " << file.toStdString() << "\n";
            return 1;
        }
    }
    if (argc > 2) {
        QFile stamp(QString::fromLocal8Bit(argv[2]));
        if (!stamp.open(QIODevice::WriteOnly) || stamp.write("done\n") < 0) {
            std::cerr << "could not write the stamp\n";
            return 1;
        }
    }
    return 0;
}
