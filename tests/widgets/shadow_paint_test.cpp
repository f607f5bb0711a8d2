#include "widgets/shadow_paint.h"

#include "utils/gaussian_blur.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

namespace zd {
namespace {

TEST(BoxShadowCache, SameKeyGivesTheSameImageBlurredOnce) {
    const BoxShadow shadow{QColor(255, 193, 7, 77), {}, 8, 1};
    const int before = boxShadowBlurCount();
    const QImage first = boxShadowImage(QSizeF(157, 221), 10, shadow);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(boxShadowBlurCount(), before + 1);
    const QImage again = boxShadowImage(QSizeF(157, 221), 10, shadow);
    EXPECT_EQ(again.cacheKey(), first.cacheKey());
    EXPECT_EQ(boxShadowBlurCount(), before + 1);

    // Each part of the key makes its own image.
    const int keyed = boxShadowBlurCount();
    boxShadowImage(QSizeF(158, 221), 10, shadow);
    boxShadowImage(QSizeF(157, 221), 9, shadow);
    boxShadowImage(QSizeF(157, 221), 10, BoxShadow{shadow.color, {}, 8, 2});
    boxShadowImage(QSizeF(157, 221), 10, BoxShadow{shadow.color, {}, 12, 1});
    boxShadowImage(QSizeF(157, 221), 10, BoxShadow{QColor(0, 0, 0, 77), {}, 8, 1});
    boxShadowImage(QSizeF(157, 221), 10, shadow, 2.0);
    EXPECT_EQ(boxShadowBlurCount(), keyed + 6);

    // Painting it every frame blurs once and then reuses the one image. (The box's size is this
    // test's own, so no other test run in the same process has made its image before.)
    QImage target(220, 290, QImage::Format_ARGB32_Premultiplied);
    const int painted = boxShadowBlurCount();
    for (int frame = 0; frame < 3; ++frame) {
        target.fill(Qt::transparent);
        QPainter painter(&target);
        paintBoxShadow(painter, QRectF(30, 30, 161, 223), 10, shadow);
    }
    EXPECT_EQ(boxShadowBlurCount(), painted + 1);
}

TEST(BoxShadowCache, ShadowFadesOutsideTheBoxAndOffsetMovesIt) {
    QImage target(200, 200, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    {
        QPainter painter(&target);
        paintBoxShadow(painter, QRectF(50, 50, 100, 100), 0, BoxShadow{QColor(0, 0, 0, 255), QPointF(10, 0), 20, 0});
    }
    // Solid well inside, half at the (moved) edge, fading beyond, nothing past 3 sigma.
    EXPECT_GT(qAlpha(target.pixel(110, 100)), 250);
    EXPECT_NEAR(qAlpha(target.pixel(160, 100)), 128, 20);
    EXPECT_LT(qAlpha(target.pixel(170, 100)), qAlpha(target.pixel(160, 100)));
    EXPECT_EQ(qAlpha(target.pixel(195, 100)), 0);
    EXPECT_LT(qAlpha(target.pixel(50, 100)), qAlpha(target.pixel(150, 100)));
    // A transparent colour paints nothing and makes no image.
    EXPECT_TRUE(boxShadowImage(QSizeF(10, 10), 0, BoxShadow{QColor(0, 0, 0, 0), {}, 4, 0}).isNull());
}

// A shape's shadow painted again from the kept blur is, pixel for pixel, the shadow blurred
// afresh; whatever changes the blur (the shape, its colour, the transform) blurs anew.
TEST(PathShadowCache, AKeptShadowPaintsTheFreshBlursPixels) {
    QPainterPath shape;
    shape.addEllipse(QRectF(40, 30, 70, 50));
    shape.addRect(QRectF(60, 90, 30, 12));
    QPainterPath moved = shape.translated(1, 0);
    const BoxShadow shadow{QColor(0, 0, 0), {}, 4, 0};
    struct Case {
        const char* name;
        QPainterPath shape;
        BoxShadow shadow;
        QPointF shift;
        double opacity;
    };
    const Case cases[] = {
        {"the first paint", shape, shadow, {}, 1.0},
        {"the same again", shape, shadow, {}, 1.0},
        {"the same at half opacity", shape, shadow, {}, 0.5},
        {"moved by a pixel", moved, shadow, {}, 1.0},
        {"another colour", shape, BoxShadow{QColor(200, 30, 30), QPointF(2, 3), 4, 0}, {}, 1.0},
        {"a painter moved by half a pixel", shape, shadow, QPointF(0.5, 0), 1.0},
        {"back where it was", shape, shadow, {}, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto paint = [&c](bool kept) {
            QImage image(160, 140, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(0x30, 0x60, 0x90));
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.translate(c.shift);
            painter.setOpacity(c.opacity);
            if (kept) {
                paintPathShadow(painter, c.shape, c.shadow);
            } else {
                const QPainterPath offset = c.shape.translated(c.shadow.offset);
                paintBlurred(painter, sigmaForBlurRadius(c.shadow.blurRadius), offset.boundingRect(),
                             [&](QPainter& layer) {
                                 layer.setPen(Qt::NoPen);
                                 layer.setBrush(c.shadow.color);
                                 layer.drawPath(offset);
                             });
            }
            painter.end();
            return image;
        };
        const QImage fresh = paint(false);
        EXPECT_EQ(paint(true), fresh);
        // The shadow shows: the blur reaches past the shape.
        EXPECT_NE(fresh.pixel(38, 55), QColor(0x30, 0x60, 0x90).rgba());
    }
}

} // namespace
} // namespace zd
