/*
 * Checks which part of an image a sprite frame takes, where that part lands in a box, and when a
 * new painter calls for a repaint. The test sheets give each cell its own colour, so the colours
 * in a drawn image tell which cells were read. Drawing goes through paintInto, which paints on a
 * clear image whose pixels are then compared exactly.
 */
#include "widgets/sprite_frame_painter.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace zd {
namespace {

// A sheet of cols × rows cells of cell pixels, each cell filled with its own colour.
QImage sheet(int cols, int rows, int cell) {
    QImage image(cols * cell, rows * cell, QImage::Format_ARGB32);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            // The column sets red and the row sets green: column 1, row 1 gives (60, 90, 200).
            const QRgb colour = qRgb(40 * c + 20, 60 * r + 30, 200);
            for (int y = 0; y < cell; ++y) {
                for (int x = 0; x < cell; ++x) {
                    image.setPixel(c * cell + x, r * cell + y, colour);
                }
            }
        }
    }
    return image;
}

SpriteAnim sheetAnim(int64_t frames, int64_t cols) {
    SpriteAnim anim;
    anim.sheet = "assets/sprites/sheet.png";
    anim.frames = frames;
    anim.cols = cols;
    return anim;
}

// Both smoothing hints are turned on here on purpose, so sharp pixels in the result show that the
// sprite painter overrides them.
QImage paintInto(const SpriteFramePainter& painter, QSize box) {
    QImage image(box, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.paint(p, QSizeF(box));
    return image;
}

TEST(SpriteFramePainter, TheFramesCellOfTheSheet) {
    const QImage image = sheet(4, 2, 8);
    struct Case {
        const char* name;
        SpriteAnim anim;
        int64_t frame;
        QRectF source;
    };
    // This one has both a grid and a frame list; the list must win, so the grid is ignored.
    SpriteAnim frameList = sheetAnim(6, 4);
    frameList.framePaths = std::vector<std::string>{"a.png", "b.png"};
    const std::vector<Case> cases{
        {"frame 0", sheetAnim(6, 4), 0, {0, 0, 8, 8}},
        {"frame 5: the second cell of the second row", sheetAnim(6, 4), 5, {8, 8, 8, 8}},
        {"frame 3: the last cell of the first row", sheetAnim(6, 4), 3, {24, 0, 8, 8}},
        {"cols 0 is one column", sheetAnim(2, 0), 0, {0, 0, 32, 16}},
        {"a frame list draws each image whole", frameList, 5, {0, 0, 32, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With 4 columns, frame 5 is column 5 % 4 = 1 and row 5 / 4 = 1, so its cell starts at (8,
        // 8).
        EXPECT_EQ(SpriteFramePainter(image, c.anim, c.frame).sourceRect(), c.source);
    }
    // What is drawn is that cell alone.
    const QImage drawn = paintInto(SpriteFramePainter(image, sheetAnim(6, 4), 5), QSize(64, 64));
    std::set<QRgb> colours;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            colours.insert(drawn.pixel(x, y));
        }
    }
    // A single colour shows that no neighbouring cell bleeds in at the edges and that the square
    // cell fills the square box.
    EXPECT_EQ(colours, (std::set<QRgb>{qRgb(60, 90, 200)}));
}

TEST(SpriteFramePainter, FitsTheFrameInProportionCentredAndSharp) {
    // A 32 × 16 frame with a one-pixel checker.
    QImage frame(32, 16, QImage::Format_ARGB32);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 32; ++x) {
            frame.setPixel(x, y, (x + y) % 2 == 0 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
        }
    }
    SpriteAnim single;
    single.framePaths = std::vector<std::string>{"frame.png"};
    const SpriteFramePainter painter(frame, single, 0);
    // The scale is the smaller of 64 / 32 and 64 / 16, so 2: the frame becomes 64 × 32 with (64 -
    // 32) / 2 = 16 above it. The narrow box gives 0.5, so 16 × 8 with 28 above.
    EXPECT_EQ(painter.destinationRect(QSizeF(64, 64)), QRectF(0, 16, 64, 32));
    EXPECT_EQ(painter.destinationRect(QSizeF(16, 64)), QRectF(0, 28, 16, 8));

    const QImage drawn = paintInto(painter, QSize(64, 64));
    // Rows 15 and 48 are the first ones outside the frame, which fills 16 to 47.
    EXPECT_EQ(qAlpha(drawn.pixel(10, 15)), 0);
    EXPECT_EQ(qAlpha(drawn.pixel(10, 48)), 0);
    // Every source pixel is a clean 2 × 2 block: no smoothing blends its neighbours.
    for (int y = 16; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            const QRgb want = frame.pixel(x / 2, (y - 16) / 2);
            // ASSERT stops at the first wrong pixel; EXPECT could report up to 2048 of them.
            ASSERT_EQ(drawn.pixel(x, y), want) << x << "," << y;
        }
    }
}

TEST(SpriteFramePainter, RepaintsOnlyForAnotherFrameOrAnotherImage) {
    const QImage image = sheet(4, 2, 8);
    const QImage sameImage = image; // a shallow copy is the very same picture
    // Equal pixels in a separate image: it must still repaint, because images are compared by
    // identity and not by content.
    const QImage otherImage = sheet(4, 2, 8);
    const SpriteFramePainter old(image, sheetAnim(6, 4), 2);
    EXPECT_FALSE(SpriteFramePainter(sameImage, sheetAnim(6, 4), 2).shouldRepaint(old));
    EXPECT_TRUE(SpriteFramePainter(image, sheetAnim(6, 4), 3).shouldRepaint(old));
    EXPECT_TRUE(SpriteFramePainter(otherImage, sheetAnim(6, 4), 2).shouldRepaint(old));
}

} // namespace
} // namespace zd
