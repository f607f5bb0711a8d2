#include "widgets/shadow_paint.h"

#include <QImage>
#include <QPainter>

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

    // Painting it every frame reuses the one image: the first frame makes it for the box's size,
    // the later ones blur nothing.
    QImage target(220, 290, QImage::Format_ARGB32_Premultiplied);
    const int painted = boxShadowBlurCount();
    for (int frame = 0; frame < 3; ++frame) {
        target.fill(Qt::transparent);
        QPainter painter(&target);
        paintBoxShadow(painter, QRectF(30, 30, 160, 224), 10, shadow);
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

} // namespace
} // namespace zd
