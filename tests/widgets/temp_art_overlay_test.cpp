/*
 * Checks that a ribbon is laid over a picture only while it is marked as temporary. A flat
 * one-colour widget serves as the picture, so each rendered pixel that differs from that colour
 * must come from the ribbon, and counting them tells whether it was drawn.
 */
#include "widgets/temp_art_overlay.h"

#include "widget_test_support.h"

#include <gtest/gtest.h>

namespace zd {
namespace {

QWidget* art(QSize size) {
    auto* child = new QWidget;
    child->resize(size);
    // A plain child widget leaves its background unpainted by default, so without this the palette
    // colour below would not reach the image.
    child->setAutoFillBackground(true);
    QPalette palette = child->palette();
    palette.setColor(QPalette::Window, QColor(0xFF2E4A6B));
    child->setPalette(palette);
    return child;
}

int changedPixels(const QImage& image, QRgb plain) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != plain) {
                ++count;
            }
        }
    }
    return count;
}

TEST(TempArtOverlay, ARibbonSizedByTheArtsShorterSideOverTemporaryArtOnly) {
    // Both sizes come to 0.15 of the shorter side: 100 gives 15 and 80 gives 12.
    EXPECT_DOUBLE_EQ(tempRibbonFontSize(QSizeF(200, 100)), 15.0);
    EXPECT_DOUBLE_EQ(tempRibbonFontSize(QSizeF(80, 300)), 12.0);

    TempArtOverlay plain(art(QSize(200, 100)), false);
    EXPECT_EQ(plain.size(), QSize(200, 100));
    EXPECT_EQ(changedPixels(test::renderWidget(plain), 0xFF2E4A6B), 0) << "no ribbon over real art";

    TempArtOverlay temp(art(QSize(200, 100)), true);
    const QImage image = test::renderWidget(temp);
    test::saveShot(image, "floats_temp_ribbon");
    EXPECT_GT(changedPixels(image, 0xFF2E4A6B), 300);
    EXPECT_EQ(image.pixel(2, 2), 0xFF2E4A6Bu) << "the corners stay clear";
    // The white text lies across the middle.
    EXPECT_GT(test::countPixels(image, QRect(70, 35, 60, 30),
                                [](QColor c) { return c.red() > 220 && c.green() > 220 && c.blue() > 220; }),
              20);

    temp.setTemp(false);
    EXPECT_EQ(changedPixels(test::renderWidget(temp), 0xFF2E4A6B), 0);
}

} // namespace
} // namespace zd
