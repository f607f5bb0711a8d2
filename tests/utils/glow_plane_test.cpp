#include "utils/glow_plane.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace zd {
namespace {

// The alpha-weighted centre of a plane's image, in the coordinates of the area it covers.
QPointF alphaCentre(const GlowPlane& plane) {
    const QImage& image = plane.image();
    double sum = 0, sx = 0, sy = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const double a = qAlpha(image.pixel(x, y));
            sum += a;
            // Plane pixel i covers the area's [(i - 1) f, i f).
            sx += a * (x - 0.5) * plane.factor();
            sy += a * (y - 0.5) * plane.factor();
        }
    }
    return sum > 0 ? QPointF(sx / sum, sy / sum) : QPointF();
}

int largestDifference(const QImage& a, const QImage& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qAlpha(p) - qAlpha(q)), std::abs(qRed(p) - qRed(q)),
                              std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return worst;
}

// A glow painted on a coarser plane and added to a finer one lands where it would have been
// painted on the finer plane itself, within the error of the smooth read (the glow's blur is
// three coarse pixels).
TEST(GlowPlane, AddsACoarserPlaneInPlace) {
    const QSizeF area(200, 160);
    const std::array<BlurredRing, 2> rings{
        {{48.0, 24.0, QColor(255, 160, 40, 204)}, {20.0, 30.0, QColor(90, 200, 255, 120)}}};
    for (const QPointF centre : {QPointF(70, 90), QPointF(133.5, 41.25), QPointF(6, 150)}) {
        GlowPlane coarse;
        coarse.begin(area, 8);
        coarse.fillRings(centre, rings);
        coarse.end();

        GlowPlane added;
        added.begin(area, 2);
        added.add(coarse);
        added.end();

        GlowPlane direct;
        direct.begin(area, 2);
        direct.fillRings(centre, rings);
        direct.end();

        ASSERT_EQ(added.image().size(), direct.image().size());
        EXPECT_LE(largestDifference(added.image(), direct.image()), 3) << centre.x() << ", " << centre.y();
        const QPointF shift = alphaCentre(added) - alphaCentre(direct);
        EXPECT_LT(std::abs(shift.x()), 0.25) << centre.x() << ", " << centre.y();
        EXPECT_LT(std::abs(shift.y()), 0.25) << centre.x() << ", " << centre.y();
        // What was added counts as painted, so the plane composites and clears it.
        EXPECT_TRUE(added.paintedRect().contains(direct.paintedRect())) << centre.x() << ", " << centre.y();
    }
}

} // namespace
} // namespace zd
