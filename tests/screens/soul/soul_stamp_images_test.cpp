/*
 * Checks that stamps copied from kept images look like stamps drawn straight with the painter, and
 * which draws keep an image at all. SoulStampImages holds those images between draws, and
 * imageCount() is the evidence in each test: it rises when a draw makes a new image and stays put
 * when one is reused or the stamp is drawn directly. A count alone cannot show that anything was
 * painted, so pixels are checked too.
 */
#include "screens/soul/soul_stamp_images.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace zd::soul_stamp_images_test {
namespace {

constexpr QRgb kGround = 0xFF203040;

QImage ground(QSize size = {96, 64}) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(kGround);
    return image;
}

struct Difference {
    int largest = 0;
    double mean = 0;
};

// Takes the worst of red, green and blue for each pixel; alpha is left out. The largest value
// catches one bad spot, the mean a slight shift spread over the picture. Both images must have the
// same size and at least one pixel, as the total is divided by a's pixel count.
Difference compare(const QImage& a, const QImage& b) {
    Difference out;
    double total = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int d =
                std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
            out.largest = std::max(out.largest, d);
            total += d;
        }
    }
    out.mean = total / (a.width() * a.height());
    return out;
}

void save(const QImage& image, const std::string& name) {
    const QString folder = QCoreApplication::applicationDirPath() + "/test_output/soul_stamp_images";
    QDir().mkpath(folder);
    image.save(QDir(folder).filePath(QString::fromStdString(name) + ".png"));
}

TEST(SoulStampImagesTest, ACopiedStampLooksLikeTheOneDrawnDirectly) {
    struct Row {
        std::string name;
        SoulStamp stamp;
        double r;
        QPointF centre;
        uint32_t color;
    };
    const Row rows[] = {
        {"bullet", SoulStamp::bullet, 6, {30.3, 31.8}, 0xFFFF4060},
        {"small_bullet", SoulStamp::bullet, 1.2, {40.62, 20.13}, 0xFF60C0FF},
        {"target", SoulStamp::target, 9, {40.5, 30.25}, 0xFF9A6BFF},
        {"thin_target", SoulStamp::target, 2, {20.9, 40.4}, 0xFFFFB347},
        {"dot", SoulStamp::dot, 4.4, {33.1, 33.7}, 0xBFFFFFFF},
        {"shot", SoulStamp::shot, 5, {70.2, 30.6}, 0xFFE8C97A},
    };
    for (const Row& row : rows) {
        QImage direct = ground();
        QImage copied = ground();
        // New for each row, so a count of 1 below shows that draw() made a kept image and did not
        // fall back to drawing directly.
        SoulStampImages stamps;
        {
            QPainter painter(&direct);
            painter.setRenderHint(QPainter::Antialiasing, true);
            SoulStampImages::paintDirect(painter, row.stamp, row.centre, row.r, row.color);
        }
        {
            QPainter painter(&copied);
            painter.setRenderHint(QPainter::Antialiasing, true);
            stamps.draw(painter, row.stamp, row.centre, row.r, row.color);
        }
        save(direct, row.name + "_direct");
        save(copied, row.name + "_copied");
        EXPECT_EQ(stamps.imageCount(), 1u) << row.name;
        EXPECT_NE(copied, ground()) << row.name << " is drawn";
        const Difference d = compare(direct, copied);
        // Within a quarter pixel of its place, so only the antialiased edge may differ a little.
        EXPECT_LT(d.largest, 48) << row.name;
        // On 96 × 64 = 6144 pixels this keeps the summed difference under 6144, which is what 128
        // pixels each 48 off would add up to.
        EXPECT_LT(d.mean, 1.0) << row.name;
    }
}

TEST(SoulStampImagesTest, OneImagePerKindSizeAndQuarterPixel) {
    QImage image = ground({200, 100});
    SoulStampImages stamps;
    QPainter painter(&image);
    stamps.draw(painter, SoulStamp::bullet, {20, 20}, 4, 0xFFFF0000);
    stamps.draw(painter, SoulStamp::bullet, {60, 50}, 4, 0xFFFF0000);
    stamps.draw(painter, SoulStamp::bullet, {100.05, 70}, 4, 0xFFFF0000);
    EXPECT_EQ(stamps.imageCount(), 1u) << "whole pixels apart, or within the same quarter";
    // Offsets (0.25, 0) and (0, 0.5) are new next to (0, 0), so the count goes from 1 to 3; x and
    // y count separately.
    stamps.draw(painter, SoulStamp::bullet, {20.25, 20}, 4, 0xFFFF0000);
    stamps.draw(painter, SoulStamp::bullet, {20, 20.5}, 4, 0xFFFF0000);
    EXPECT_EQ(stamps.imageCount(), 3u) << "each quarter-pixel offset has its own image";
    stamps.draw(painter, SoulStamp::bullet, {20, 20}, 5, 0xFFFF0000);
    stamps.draw(painter, SoulStamp::bullet, {20, 20}, 4, 0xFF00FF00);
    stamps.draw(painter, SoulStamp::target, {20, 20}, 4, 0xFFFF0000);
    EXPECT_EQ(stamps.imageCount(), 6u) << "another size, colour or kind";
    // -3.5 lies 0.5 past -4, so the offset is (0, 0.5), already made by {20, 20.5}. Cutting
    // towards zero would give -0.5 instead and ask for another image.
    stamps.draw(painter, SoulStamp::bullet, {-20, -3.5}, 4, 0xFFFF0000);
    EXPECT_EQ(stamps.imageCount(), 6u) << "offsets left of and above the corner fall in the same quarters";
}

TEST(SoulStampImagesTest, AScaledTurnedHugeOrEmptyStampIsDrawnDirectly) {
    QImage image = ground({200, 200});
    SoulStampImages stamps;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.save();
    painter.scale(2, 2);
    stamps.draw(painter, SoulStamp::bullet, {20, 20}, 4, 0xFFFF0000);
    painter.restore();
    painter.save();
    painter.rotate(30);
    stamps.draw(painter, SoulStamp::shot, {60, 20}, 4, 0xFFFF0000);
    painter.restore();
    // These three keep no image either: one too large, one without size, and one with a coordinate
    // far beyond the range of an int.
    stamps.draw(painter, SoulStamp::bullet, {100, 100}, 60, 0xFFFF0000);
    stamps.draw(painter, SoulStamp::bullet, {100, 100}, 0, 0xFFFF0000);
    stamps.draw(painter, SoulStamp::bullet, {1e300, 100}, 4, 0xFFFF0000);
    EXPECT_EQ(stamps.imageCount(), 0u);
    EXPECT_NE(image.pixel(40, 40), kGround) << "the scaled bullet is drawn at its place";
    EXPECT_NE(image.pixel(100, 100), kGround) << "the huge bullet is drawn";

    // A moved painter still copies, to the moved place.
    QImage moved = ground({200, 200});
    QPainter movedPainter(&moved);
    // The dot lands at 20 + 50.5 = 70.5 and 20 + 10 = 30, so pixel (70, 30) must be filled and the
    // unmoved (20, 20) left alone. The earlier draws kept nothing, so this is the first image.
    movedPainter.translate(50.5, 10);
    stamps.draw(movedPainter, SoulStamp::dot, {20, 20}, 6, 0xFFFFFFFF);
    EXPECT_EQ(stamps.imageCount(), 1u);
    EXPECT_EQ(moved.pixel(70, 30), 0xFFFFFFFF);
    EXPECT_EQ(moved.pixel(20, 20), kGround);
}

} // namespace
} // namespace zd::soul_stamp_images_test
