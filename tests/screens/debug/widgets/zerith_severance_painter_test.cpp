#include "screens/debug/widgets/zerith_severance_painter.h"

#include "platform/random.h"
#include "widgets/widget_test_support.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace zd {
namespace {

constexpr int kWidth = 50;
constexpr int kHeight = 70;

QImage paintAt(double progress) {
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    ZerithSeverancePainter(progress).paint(painter, QSizeF(kWidth, kHeight));
    painter.end();
    return image;
}

int brightness(QColor color) { return color.red() + color.green() + color.blue(); }

// Where the first crack (seed 42) and the first shard (seed 137) lie at progress 0.3, worked out
// from the same draws in the same order.
QPoint firstCrackMiddle(double t) {
    const double u = (t - 0.12) / 0.73;
    const double radius = kWidth / 2.0;
    SeededRandom random(42);
    const double d1 = random.nextDouble();
    const double d2 = random.nextDouble();
    const double d3 = random.nextDouble();
    const double angle = 0.4 * d1;
    const double inner = u * radius * (0.5 + 0.8 * d3);
    const double outer = inner + radius * (0.3 + 0.3 * d2) * (1 - 0.6 * u);
    const double middle = (inner + outer) / 2;
    return QPoint(static_cast<int>(std::lround(kWidth / 2.0 + middle * std::cos(angle))),
                  static_cast<int>(std::lround(kHeight / 2.0 + middle * std::sin(angle))));
}

QPoint firstShardCentre(double t) {
    const double u = (t - 0.1) / 0.8;
    SeededRandom random(137);
    const double d1 = random.nextDouble();
    const double d2 = random.nextDouble();
    const double angle = 2 * std::numbers::pi * d1;
    const double distance = u * (kWidth / 2.0) * (d2 + 0.6);
    return QPoint(static_cast<int>(std::lround(kWidth / 2.0 + distance * std::cos(angle))),
                  static_cast<int>(std::lround(kHeight / 2.0 + distance * std::sin(angle))));
}

TEST(ZerithSeverancePainter, FramesByProgress) {
    const struct {
        double progress;
        bool blank;
        int cornerAlpha; // the backdrop alone near the top-left corner
    } rows[] = {
        {0.0, true, 0},
        {1.0, true, 0},
        {0.3, false, 242}, // 0.95 x 255
        {0.95, false, 48}, // the backdrop fading: 0.95 x 0.2; every other layer outside its window
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.progress);
        const QImage image = paintAt(row.progress);
        // Also six times as large, pixel for pixel, to be looked at.
        const std::string name = "severance_" + std::to_string(static_cast<int>(row.progress * 100));
        test::saveShot(image, name);
        test::saveShot(image.scaled(image.size() * 6), name + "_x6");
        const int painted = test::countPixels(image, image.rect(), [](QColor c) { return c.alpha() > 0; });
        if (row.blank) {
            EXPECT_EQ(painted, 0);
            continue;
        }
        const QColor corner = image.pixelColor(3, 6);
        EXPECT_NEAR(corner.alpha(), row.cornerAlpha, 1);
        EXPECT_NEAR(corner.red(), 0x0D, 2);
        EXPECT_NEAR(corner.green(), 0x02, 2);
        EXPECT_NEAR(corner.blue(), 0x21, 2);
    }
}

TEST(ZerithSeverancePainter, AllLayersShowMidway) {
    const double t = 0.3;
    const QImage image = paintAt(t);
    const QColor backdrop = image.pixelColor(3, 6);
    // The frame: violet along the edge.
    const QColor edge = image.pixelColor(0, kHeight / 2);
    EXPECT_GT(edge.blue(), backdrop.blue() + 60);
    // The rift: its violet-to-white rim crosses the middle column above the centre.
    const int rim = test::countPixels(image, QRect(kWidth / 2 - 1, 8, 3, 8),
                                      [&](QColor c) { return brightness(c) > brightness(backdrop) + 90; });
    EXPECT_GT(rim, 0);
    // The flash: bright at the centre.
    EXPECT_GT(brightness(image.pixelColor(kWidth / 2, kHeight / 2)), 450);
    // The glow ring: violet on the ring, left of the centre where no crack or shard reaches.
    const double ringRadius = kWidth / 2.0 * (0.5 + 0.4 * (t - 0.05) / 0.8);
    const QColor ring = image.pixelColor(static_cast<int>(std::lround(kWidth / 2.0 - ringRadius)), kHeight / 2 + 6);
    EXPECT_GT(ring.blue(), backdrop.blue() + 8) << ring.name().toStdString();
    EXPECT_GT(ring.red(), backdrop.red() + 4) << ring.name().toStdString();
    // The first crack and the first shard where their seeded draws put them.
    const QPoint crack = firstCrackMiddle(t);
    EXPECT_GT(brightness(image.pixelColor(crack)), brightness(backdrop) + 60) << crack.x() << "," << crack.y();
    const QPoint shard = firstShardCentre(t);
    EXPECT_GT(brightness(image.pixelColor(shard)), brightness(backdrop) + 150) << shard.x() << "," << shard.y();
}

// The generators are seeded anew at every paint: the same progress gives the same picture.
TEST(ZerithSeverancePainter, SameProgressSamePixels) {
    for (double t : {0.2, 0.3, 0.6}) {
        EXPECT_EQ(paintAt(t), paintAt(t)) << t;
    }
    EXPECT_TRUE(ZerithSeverancePainter(0.3).shouldRepaint(ZerithSeverancePainter(0.31)));
    EXPECT_FALSE(ZerithSeverancePainter(0.3).shouldRepaint(ZerithSeverancePainter(0.3)));
}

TEST(ZerithSeverancePainter, EnvelopeAndViewCurves) {
    const struct {
        double t, opacity, scale;
    } rows[] = {
        {0.0, 0.0, 1.0},  {0.05, 0.5, 1.0 + 0.08 / 3},      {0.15, 1.0, 1.08}, {0.4, 1.0, 1.08},
        {0.6, 1.0, 1.08}, {0.85, 0.5, 1.08 - 0.38 * 0.625}, {1.0, 0.0, 0.7},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.t);
        EXPECT_NEAR(ZerithSeverancePainter::viewOpacity(row.t), row.opacity, 1e-9);
        EXPECT_NEAR(ZerithSeverancePainter::viewScale(row.t), row.scale, 1e-9);
    }
    // Rise, hold and fall; a rise of no length starts at the top.
    EXPECT_DOUBLE_EQ(ZerithSeverancePainter::envelope(0.0, 0.0, 0.8), 1.0);
    EXPECT_DOUBLE_EQ(ZerithSeverancePainter::envelope(0.9, 0.0, 0.8), 0.5);
    EXPECT_DOUBLE_EQ(ZerithSeverancePainter::envelope(0.25, 0.5, 0.5), 0.5);
    EXPECT_DOUBLE_EQ(ZerithSeverancePainter::envelope(0.75, 0.5, 0.5), 0.5);
}

} // namespace
} // namespace zd
