#include "utils/gaussian_blur.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <span>
#include <thread>
#include <vector>

namespace zd {
namespace {

constexpr double kPi = std::numbers::pi;

// The alpha of a premultiplied pixel, 0 .. 255.
int alphaAt(const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)); }

double alphaSum(const QImage& image) {
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            sum += alphaAt(image, x, y) / 255.0;
        }
    }
    return sum;
}

// A small glow plane: transparent, with alphas of many levels in rows 1-5 from the given column
// to column 7 (none at all from column 8).
QImage glowPlaneSample(int firstColumn) {
    QImage plane(9, 7, QImage::Format_ARGB32_Premultiplied);
    plane.fill(Qt::transparent);
    for (int y = 1; y < 6; ++y) {
        for (int x = firstColumn; x < 8; ++x) {
            const int a = (37 * x + 53 * y) % 256;
            plane.setPixel(x, y, qRgba(a * 3 / 4, a / 2, a / 5, a));
        }
    }
    return plane;
}

// An opaque 64 x 48 ground whose every pixel differs from its neighbours.
QImage gradedGround() {
    QImage ground(64, 48, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < ground.height(); ++y) {
        for (int x = 0; x < ground.width(); ++x) {
            ground.setPixel(x, y, qRgba(40 + x, 90 + y, 60, 255));
        }
    }
    return ground;
}

QImage blankImage(int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

TEST(BlurredDiscCoverage, MatchesTheClosedFormsAndKeepsTheDiscsArea) {
    // At the centre the coverage is the Rayleigh distribution's: 1 - exp(-b² / 2).
    for (double b : {0.3, 1.0, 2.5, 7.0}) {
        EXPECT_NEAR(blurredDiscCoverage(0.0, b), 1.0 - std::exp(-b * b / 2.0), 1e-6) << b;
    }
    // Far from a large disc's edge it is a half-plane: the normal distribution one s either side.
    EXPECT_NEAR(blurredDiscCoverage(201.0, 200.0), 0.1587, 0.002);
    EXPECT_NEAR(blurredDiscCoverage(199.0, 200.0), 0.8413, 0.002);
    // The blur moves coverage about but loses none: 2π ∫ r c(r) dr = π b².
    for (double b : {0.5, 1.0, 2.0, 6.0, 20.0}) {
        double area = 0;
        const double step = 0.01;
        for (double r = step / 2; r < b + 10.0; r += step) {
            area += 2 * kPi * r * blurredDiscCoverage(r, b) * step;
        }
        EXPECT_NEAR(area, kPi * b * b, 1e-3 * kPi * b * b) << b;
    }
    EXPECT_EQ(blurredDiscCoverage(1.0, 0.0), 0.0);
    EXPECT_EQ(blurredDiscCoverage(1.0, -2.0), 0.0);
}

TEST(BlurredDiscProfile, StopsFollowTheProfileWithinALittleOverAThirdOfAStep) {
    for (double b : {0.5, 1.0, 1.37, 2.0, 6.0, 20.0}) {
        const auto profile = blurredDiscProfile(b);
        ASSERT_GE(profile->stops.size(), 2u);
        EXPECT_EQ(profile->stops.front().first, 0.0);
        EXPECT_EQ(profile->stops.back(), std::make_pair(1.0, 0.0));
        double worst = 0;
        for (size_t i = 1; i < profile->stops.size(); ++i) {
            const auto [t0, c0] = profile->stops[i - 1];
            const auto [t1, c1] = profile->stops[i];
            ASSERT_LT(t0, t1);
            for (int k = 0; k <= 16; ++k) {
                const double t = t0 + (t1 - t0) * k / 16.0;
                const double drawn = c0 + (c1 - c0) * k / 16.0;
                worst = std::max(worst, std::fabs(drawn - blurredDiscCoverage(t * (b + 3.0), b)));
            }
        }
        // The stop tolerance, plus what lies beyond 3 s (dropped at the last stop).
        EXPECT_LE(worst * 255.0, 0.75) << b;
        // Asked again, the same profile comes back.
        EXPECT_EQ(blurredDiscProfile(b), profile);
    }
}

QImage exactDisc(int side, QPointF centre, double radius) {
    QImage image = blankImage(side);
    constexpr int kSamples = 16;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            int inside = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const double dx = x + (sx + 0.5) / kSamples - centre.x();
                    const double dy = y + (sy + 0.5) / kSamples - centre.y();
                    inside += dx * dx + dy * dy <= radius * radius ? 1 : 0;
                }
            }
            const int alpha = static_cast<int>(std::lround(255.0 * inside / (kSamples * kSamples)));
            image.setPixel(x, y, qRgba(alpha, alpha, alpha, alpha));
        }
    }
    return image;
}

struct DiscCase {
    double radiusOverSigma;
    double sigma;
};

class BlurredDisc : public ::testing::TestWithParam<DiscCase> {};

// The gradient disc, the crisp disc through the raster blur, and the crisp disc painted through
// a blurred layer must all be the same Gaussian blur of the disc.
TEST_P(BlurredDisc, GradientAndRasterBlurAgree) {
    const auto [b, s] = GetParam();
    const double radius = b * s;
    const int side = static_cast<int>(std::ceil(2 * (radius + 4 * s))) + 2;
    // On a pixel centre, so pixel x of the middle row lies x - side / 2 from it.
    const QPointF centre(side / 2 + 0.5, side / 2 + 0.5);

    QImage gradient = blankImage(side);
    {
        QPainter painter(&gradient);
        painter.setRenderHint(QPainter::Antialiasing);
        fillBlurredCircle(painter, centre, radius, s, Qt::white);
    }
    // The crisp disc with the exact share of each pixel that it covers (the painter's own
    // antialiasing comes out a few hundredths of a pixel short along the rim).
    QImage raster = exactDisc(side, centre, radius);
    gaussianBlur(raster, s);
    auto crispDisc = [&](QPainter& painter) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(centre, radius, radius);
    };
    QImage layered = blankImage(side);
    {
        QPainter painter(&layered);
        painter.setRenderHint(QPainter::Antialiasing);
        paintBlurred(painter, s, QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), crispDisc);
    }

    const int y = side / 2;
    for (int x = side / 2; x < side; ++x) {
        const int distance = x - side / 2;
        const double expected = 255.0 * blurredDiscCoverage(distance / s, b);
        // Within the stops' own tolerance and the 8-bit steps of the painter's colour table of 1024
        // entries, which across a wide disc's steep rim (R/s = 20) adds up to 1.1/255.
        EXPECT_NEAR(alphaAt(gradient, x, y), expected, b < 10.0 ? 1.6 : 2.5) << "gradient at " << distance;
        EXPECT_NEAR(alphaAt(gradient, x, y), alphaAt(raster, x, y), 2.0) << "raster at " << distance;
        // The layer is drawn by the painter, whose antialiased rims come out a few hundredths of
        // a pixel short, which a small disc drawn at reduced resolution feels most.
        EXPECT_NEAR(alphaAt(layered, x, y), expected, 4.0) << "layer at " << distance;
    }
    const double area = kPi * radius * radius;
    EXPECT_NEAR(alphaSum(gradient), area, 0.01 * area);
    EXPECT_NEAR(alphaSum(raster), area, 0.01 * area);

    if (b >= 20.0) {
        // One standard deviation either side of the edge: what tells a standard deviation from a radius.
        const int outside = side / 2 + static_cast<int>(radius + s);
        const int inside = side / 2 + static_cast<int>(radius - s);
        for (const QImage* image : {&gradient, &raster, &layered}) {
            EXPECT_NEAR(alphaAt(*image, outside, y) / 255.0, 0.159, 0.015);
            EXPECT_NEAR(alphaAt(*image, inside, y) / 255.0, 0.841, 0.015);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RadiusOverSigma, BlurredDisc,
                         ::testing::Values(DiscCase{0.5, 3.0}, DiscCase{1.0, 3.0}, DiscCase{2.0, 3.0},
                                           DiscCase{6.0, 3.0}, DiscCase{20.0, 3.0}, DiscCase{0.5, 11.0},
                                           DiscCase{1.0, 11.0}, DiscCase{2.0, 11.0}, DiscCase{6.0, 11.0},
                                           DiscCase{20.0, 11.0}));

TEST(GaussianBlur, KeepsPremultipliedColourAndConvertsOtherFormats) {
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    image.setPixel(20, 20, qRgba(255, 128, 0, 255));
    gaussianBlur(image, 2.0);
    EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
    // The single pixel spreads evenly both ways and keeps its hue.
    EXPECT_EQ(image.pixel(18, 20), image.pixel(22, 20));
    EXPECT_EQ(image.pixel(20, 18), image.pixel(20, 22));
    const QRgb spread = image.pixel(21, 20);
    EXPECT_GT(qAlpha(spread), 0);
    EXPECT_EQ(qRed(spread), qAlpha(spread));
    EXPECT_NEAR(qGreen(spread), qAlpha(spread) / 2, 1);
    EXPECT_EQ(qBlue(spread), 0);
    // Nothing reaches past 3 s.
    EXPECT_EQ(qAlpha(image.pixel(27, 20)), 0);
    // A blur of nothing, or of an empty image, changes nothing.
    QImage untouched = image.copy();
    gaussianBlur(untouched, 0.0);
    EXPECT_EQ(untouched, image);
    QImage empty;
    gaussianBlur(empty, 3.0);
    EXPECT_TRUE(empty.isNull());
}

// A drawing in one colour blurred by its alpha alone: the alpha is paintBlurred's to the last bit
// and each colour channel within a step of it, for a blur at the image's own resolution and one
// at a reduced resolution, through a moved and scaled painter, in a warm, a pure and a dark
// colour; and a blur of nothing draws the drawing as it is.
TEST(PaintBlurredInColour, GivesPaintBlurredsAlphaAndItsColourWithinAStep) {
    struct Case {
        double sigma;
        bool moved;
        QRgb colour;
    };
    const std::array<Case, 5> cases{{{2.2, false, 0xFFFFF8E1},
                                     {2.2, true, 0xFFFF0000},
                                     {9.0, false, 0xFF3D2066},
                                     {9.0, true, 0xFFFFF8E1},
                                     {0.0, false, 0xFF81D4FA}}};
    for (const Case& c : cases) {
        auto draw = [&c](QPainter& p) {
            QLinearGradient fade(QPointF(20, 30), QPointF(140, 30));
            fade.setColorAt(0.0, QColor::fromRgba((c.colour & 0x00FFFFFFu) | 0xD0000000u));
            fade.setColorAt(0.4, QColor::fromRgba((c.colour & 0x00FFFFFFu) | 0x30000000u));
            fade.setColorAt(1.0, QColor::fromRgba(c.colour & 0x00FFFFFFu));
            p.setPen(QPen(QBrush(fade), 5.0, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(20, 30), QPointF(140, 95));
            p.drawLine(QPointF(25, 90), QPointF(120, 20));
        };
        auto paint = [&](bool inColour) {
            QImage image(180, 130, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            if (c.moved) {
                painter.translate(7.0, -3.0);
                painter.scale(1.1, 0.9);
            }
            const QRectF bounds(15, 15, 130, 85);
            if (inColour) {
                paintBlurredInColour(painter, c.sigma, bounds, c.colour, draw);
            } else {
                paintBlurred(painter, c.sigma, bounds, draw);
            }
            return image;
        };
        const QImage all = paint(false);
        const QImage alphaOnly = paint(true);
        int alphaApart = 0;
        int colourApart = 0;
        int shown = 0;
        for (int y = 0; y < all.height(); ++y) {
            for (int x = 0; x < all.width(); ++x) {
                const QRgb a = all.pixel(x, y);
                const QRgb b = alphaOnly.pixel(x, y);
                const QRgb premultiplied = reinterpret_cast<const QRgb*>(alphaOnly.constScanLine(y))[x];
                shown += qAlpha(b) > 0 ? 1 : 0;
                alphaApart = std::max(alphaApart, std::abs(qAlpha(a) - qAlpha(b)));
                colourApart = std::max({colourApart, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                        std::abs(qBlue(a) - qBlue(b))});
                ASSERT_LE(qRed(premultiplied), qAlpha(premultiplied));
                ASSERT_LE(qGreen(premultiplied), qAlpha(premultiplied));
                ASSERT_LE(qBlue(premultiplied), qAlpha(premultiplied));
            }
        }
        EXPECT_GT(shown, 1000) << c.sigma;
        EXPECT_EQ(alphaApart, 0) << c.sigma << (c.moved ? " moved" : "");
        EXPECT_LE(colourApart, 1) << c.sigma << (c.moved ? " moved" : "");
    }
}

TEST(FillBlurredCircle, DrawsNothingForAnInvisibleColourAndCrispWithoutBlur) {
    QImage image = blankImage(40);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    fillBlurredCircle(painter, {20, 20}, 10, 4, QColor(255, 255, 255, 0));
    painter.end();
    EXPECT_EQ(alphaSum(image), 0.0);
    painter.begin(&image);
    fillBlurredCircle(painter, {20, 20}, 10, 0, Qt::white);
    painter.end();
    EXPECT_EQ(alphaAt(image, 20, 20), 255);
    EXPECT_EQ(alphaAt(image, 20, 10 - 2), 0);
}

// A gradient disc painted again, after discs of other stops and opacities, is the same to the
// pixel: each gradient keeps its own colours, whatever was painted before it.
TEST(FillGradientDisc, PaintsTheSameDiscTheSameAfterOtherGradients) {
    const QGradientStops glow{
        {0.0, QColor(255, 240, 200, 230)}, {0.5, QColor(255, 120, 0, 120)}, {1.0, QColor(255, 0, 0, 0)}};
    QGradientStops otherColour = glow;
    otherColour[1].second = QColor(255, 121, 0, 120);
    auto paint = [](const QGradientStops& stops, double opacity, bool additive) {
        QImage image = blankImage(48);
        image.fill(QColor(20, 30, 60));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(opacity);
        if (additive) {
            painter.setCompositionMode(QPainter::CompositionMode_Plus);
        }
        fillGradientDisc(painter, {23.3, 24.6}, 17.5, {23.3, 24.6}, 17.5, stops);
        return image;
    };
    const QImage first = paint(glow, 1.0, false);
    const QImage fainter = paint(glow, 0.5, false);
    const QImage recoloured = paint(otherColour, 1.0, false);
    const QImage added = paint(glow, 1.0, true);
    EXPECT_NE(fainter, first);
    EXPECT_NE(recoloured, first);
    EXPECT_NE(added, first);
    EXPECT_EQ(paint(glow, 1.0, false), first);
    EXPECT_EQ(paint(glow, 0.5, false), fainter);
    EXPECT_EQ(paint(otherColour, 1.0, false), recoloured);
    // The stops in a plain array paint what the same stops in a list paint.
    QImage fromArray = blankImage(48);
    fromArray.fill(QColor(20, 30, 60));
    QPainter painter(&fromArray);
    painter.setRenderHint(QPainter::Antialiasing);
    const std::array<QGradientStop, 3> stops{glow[0], glow[1], glow[2]};
    fillGradientDisc(painter, {23.3, 24.6}, 17.5, {23.3, 24.6}, 17.5, std::span<const QGradientStop>(stops));
    painter.end();
    EXPECT_EQ(fromArray, first);
}

// A stack of blurred discs painted again, after stacks of other sizes, colours and opacities,
// covers the same pixels with the same colours.
TEST(FillBlurredRings, PaintsTheSameStackTheSameAfterOtherStacks) {
    const std::array<BlurredRing, 2> glow{BlurredRing{9.0, 4.0, QColor(0, 200, 255, 90)},
                                          BlurredRing{4.0, 0.0, QColor(255, 255, 255, 200)}};
    std::array<BlurredRing, 2> wider = glow;
    wider[0].radius = 9.5;
    std::array<BlurredRing, 2> recoloured = glow;
    recoloured[0].color = QColor(0, 201, 255, 90);
    struct Painted {
        QImage image;
        QRect touched;
    };
    auto paint = [](std::span<const BlurredRing> rings, double opacity) {
        Painted painted{blankImage(48), {}};
        QPainter painter(&painted.image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(opacity);
        painted.touched = fillBlurredRings(painter, {23.7, 22.2}, rings);
        return painted;
    };
    const Painted first = paint(glow, 1.0);
    const Painted fainter = paint(glow, 0.4);
    const Painted larger = paint(wider, 1.0);
    const Painted otherColour = paint(recoloured, 1.0);
    EXPECT_NE(fainter.image, first.image);
    EXPECT_NE(larger.image, first.image);
    EXPECT_NE(otherColour.image, first.image);
    const Painted again = paint(glow, 1.0);
    EXPECT_EQ(again.image, first.image);
    EXPECT_EQ(again.touched, first.touched);
    EXPECT_EQ(paint(wider, 1.0).image, larger.image);
    EXPECT_EQ(paint(glow, 0.4).image, fainter.image);
    // Painted at another place the stack is the same picture moved.
    Painted moved{blankImage(48), {}};
    QPainter painter(&moved.image);
    painter.setRenderHint(QPainter::Antialiasing);
    moved.touched = fillBlurredRings(painter, {23.7 - 3.0, 22.2 + 2.0}, glow);
    painter.end();
    EXPECT_EQ(moved.touched, first.touched.translated(-3, 2));
    EXPECT_EQ(moved.image.copy(first.touched.translated(-3, 2)), first.image.copy(first.touched));
}

TEST(FillBlurredRings, AStackCutByTheRightEdgeKeepsEveryPixelLeftOfIt) {
    // Rows are laid up to sixteen pixels at a time; the right edge cuts each row's last group after
    // one to sixteen pixels as the image grows by a pixel. Every column the image holds gets what a
    // wider image gets there, the last column too; nothing is painted outside the image.
    const std::array<BlurredRing, 2> glow{BlurredRing{6.0, 2.5, QColor(255, 180, 40, 220)},
                                          BlurredRing{2.0, 0.0, QColor(255, 255, 255, 255)}};
    const QPointF centre(20.3, 20.6);
    auto paint = [&](int width) {
        QImage image(width, 41, QImage::Format_ARGB32_Premultiplied);
        image.fill(qRgba(10, 20, 30, 255));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        fillBlurredRings(painter, centre, glow);
        return image;
    };
    const QImage wide = paint(64);
    for (int width = 15; width <= 31; ++width) {
        const QImage cut = paint(width);
        EXPECT_EQ(cut, wide.copy(0, 0, width, wide.height())) << "width " << width;
        EXPECT_NE(cut.pixel(width - 1, 20), qRgba(10, 20, 30, 255)) << "width " << width;
    }
}

TEST(FillBlurredRings, AStackOfNewColoursKeepsItsOwnDiscsAndNoOtherStacks) {
    // Two stacks alike but for a crisp disc under a pixel wide, whose light follows its area: the
    // discs' coverages a stack keeps for its next colours must be its own.
    auto stack = [](double crispRadius, QColor glow, QColor core) {
        return std::array<BlurredRing, 2>{BlurredRing{9.37, 4.21, glow}, BlurredRing{crispRadius, 0.0, core}};
    };
    const QColor glow(0, 200, 255, 90);
    const QColor core(255, 255, 255, 200);
    auto paint = [](std::span<const BlurredRing> rings) {
        QImage image = blankImage(48);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        fillBlurredRings(painter, {23.5, 22.5}, rings);
        return image;
    };
    const QImage small = paint(stack(0.3, glow, core));
    const QImage larger = paint(stack(0.45, glow, core));
    EXPECT_NE(larger, small);
    EXPECT_GT(qAlpha(larger.pixel(23, 22)), qAlpha(small.pixel(23, 22)));
    // Other colours and back: the same pictures.
    const QImage fainter = paint(stack(0.3, QColor(0, 200, 255, 40), QColor(255, 255, 255, 120)));
    EXPECT_NE(fainter, small);
    EXPECT_LT(qAlpha(fainter.pixel(23, 22)), qAlpha(small.pixel(23, 22)));
    EXPECT_EQ(paint(stack(0.45, glow, core)), larger);
    EXPECT_EQ(paint(stack(0.3, glow, core)), small);
}

// What a stack paints, with the coverages and tables kept from the stacks painted before it, is
// what it paints with nothing kept (on a thread of its own, whose caches start empty): its light
// and reach grow and shrink as it twinkles, one of its discs comes and goes, and its table's step
// follows its reach when a wide glow holds a crisp core.
TEST(FillBlurredRings, AStackPaintsTheSameWhateverWasKeptBeforeIt) {
    auto stack = [](double glowAlpha, double coreAlpha) {
        return std::array<BlurredRing, 3>{BlurredRing{9.3, 4.2, QColor(120, 200, 255, static_cast<int>(glowAlpha))},
                                          BlurredRing{3.1, 1.4, QColor(255, 240, 200, static_cast<int>(coreAlpha))},
                                          BlurredRing{0.7, 0.0, QColor(255, 255, 255, static_cast<int>(coreAlpha))}};
    };
    // Reaching past 128 pixels, the table steps by more than the crisp disc's eighth of a pixel,
    // by how far the glow reaches at its alpha.
    auto wide = [](double glowAlpha) {
        return std::array<BlurredRing, 3>{BlurredRing{80.0, 40.0, QColor(255, 90, 30, static_cast<int>(glowAlpha))},
                                          BlurredRing{2.0, 0.0, QColor(255, 255, 255, 255)}, BlurredRing{}};
    };
    struct Case {
        const char* name;
        std::array<BlurredRing, 3> rings;
    };
    const std::array<Case, 7> cases{{{"bright", stack(200, 255)},
                                     {"faint", stack(20, 60)},
                                     {"brighter again", stack(230, 250)},
                                     {"core alone", stack(0, 180)},
                                     {"glow back", stack(90, 180)},
                                     {"wide and faint", wide(12)},
                                     {"wide and bright", wide(250)}}};
    auto paint = [](std::span<const BlurredRing> rings) {
        QImage image(340, 330, QImage::Format_ARGB32_Premultiplied);
        image.fill(qRgba(8, 10, 30, 255));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        fillBlurredRings(painter, {170.3, 164.8}, rings);
        return image;
    };
    auto paintFresh = [&](std::span<const BlurredRing> rings) {
        QImage image;
        std::thread([&] { image = paint(rings); }).join();
        return image;
    };
    // In order, each after the ones before it; then again after enough other stacks that the
    // kept ones have made room for them.
    std::vector<QImage> kept;
    for (const Case& c : cases) {
        kept.push_back(paint(c.rings));
        EXPECT_EQ(kept.back(), paintFresh(c.rings)) << c.name;
    }
    QImage other(48, 48, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&other);
    for (int k = 0; k < 2500; ++k) {
        fillBlurredRings(painter, {24, 24}, std::array{BlurredRing{3.0 + k / 512.0, 2.0, QColor(255, 255, 255, 99)}});
    }
    painter.end();
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(paint(cases[i].rings), kept[i]) << cases[i].name << " after other stacks";
    }
    EXPECT_NE(kept[0], kept[1]);
    EXPECT_NE(kept[5], kept[6]);
}

TEST(FillBlurredRings, AStackIsItsDiscsLaidOneOverAnother) {
    // The stack's table lays each disc over those under it at each distance; laid one by one, each
    // disc rounds to 8 bits on its own, so the two agree within a step a disc. The discs differ in
    // size, blur and colour, so a disc read with another's coverage or colour shows, and their
    // tables are of several lengths.
    const std::array<std::array<BlurredRing, 3>, 4> stacks{{
        {BlurredRing{9.0, 4.0, QColor(0, 200, 255, 90)}, BlurredRing{5.0, 1.5, QColor(255, 120, 30, 160)},
         BlurredRing{2.0, 0.0, QColor(255, 255, 255, 230)}},
        {BlurredRing{3.0, 6.0, QColor(255, 40, 90, 200)}, BlurredRing{7.5, 0.8, QColor(20, 255, 60, 70)},
         BlurredRing{0.4, 0.0, QColor(255, 255, 200, 255)}},
        {BlurredRing{12.0, 2.2, QColor(90, 90, 255, 140)}, BlurredRing{1.0, 3.3, QColor(255, 255, 0, 255)},
         BlurredRing{6.0, 0.0, QColor(200, 0, 200, 40)}},
        {BlurredRing{4.4, 1.1, QColor(255, 255, 255, 120)}, BlurredRing{8.8, 5.5, QColor(0, 80, 40, 220)},
         BlurredRing{1.7, 0.6, QColor(255, 0, 0, 180)}},
    }};
    const QPointF centre(31.4, 30.7);
    for (size_t s = 0; s < stacks.size(); ++s) {
        const auto& rings = stacks[s];
        auto paint = [&](auto draw) {
            QImage image(64, 62, QImage::Format_ARGB32_Premultiplied);
            image.fill(qRgba(12, 30, 50, 255));
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            draw(painter);
            return image;
        };
        const QImage stacked = paint([&](QPainter& painter) { fillBlurredRings(painter, centre, rings); });
        const QImage oneByOne = paint([&](QPainter& painter) {
            for (const auto& ring : rings) {
                fillBlurredRings(painter, centre, std::span(&ring, 1));
            }
        });
        int worst = 0;
        for (int y = 0; y < stacked.height(); ++y) {
            for (int x = 0; x < stacked.width(); ++x) {
                const QRgb a = stacked.pixel(x, y);
                const QRgb b = oneByOne.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
            }
        }
        EXPECT_LE(worst, 3) << "stack " << s;
        EXPECT_NE(stacked.pixel(31, 30), qRgba(12, 30, 50, 255)) << "stack " << s;
    }
}

TEST(BlurRadius, IsTwoStandardDeviations) { EXPECT_DOUBLE_EQ(sigmaForBlurRadius(3.0), 1.5); }

struct BlurredArcCase {
    const char* name;
    QPointF centre;
    double radius;
    double from;  // degrees, growing towards +y
    double sweep; // degrees
    double width;
    double sigma;
    QColor color;
};

class BlurredArc : public ::testing::TestWithParam<BlurredArcCase> {};

// The arc worked out pixel by pixel matches the stroke drawn and blurred as a picture (what a
// painter with a clip gets), caps and all, within a few steps.
TEST_P(BlurredArc, MatchesTheBlurredStroke) {
    const BlurredArcCase& c = GetParam();
    const double degree = kPi / 180.0;
    auto render = [&](bool clipped) {
        QImage target(160, 120, QImage::Format_ARGB32_Premultiplied);
        target.fill(Qt::transparent);
        QPainter painter(&target);
        painter.setRenderHint(QPainter::Antialiasing);
        if (clipped) {
            painter.setClipRect(target.rect());
        }
        fillBlurredArc(painter, c.centre, c.radius, c.from * degree, c.sweep * degree, c.width, c.sigma, c.color);
        return target;
    };
    const QImage direct = render(false);
    const QImage reference = render(true);
    int worst = 0;
    int brightest = 0;
    for (int y = 0; y < direct.height(); ++y) {
        for (int x = 0; x < direct.width(); ++x) {
            const QRgb p = direct.pixel(x, y);
            const QRgb q = reference.pixel(x, y);
            brightest = std::max(brightest, qAlpha(q));
            worst = std::max({worst, std::abs(qAlpha(p) - qAlpha(q)), std::abs(qRed(p) - qRed(q)),
                              std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    EXPECT_GT(brightest, 40);
    // The blurred picture of the stroke is itself a few tenths of a pixel out at the rims.
    EXPECT_LE(worst, 4);
}

INSTANTIATE_TEST_SUITE_P(
    Arcs, BlurredArc,
    // Radii many times the blur, pens up to about twice as wide as it, as the splash scene uses.
    ::testing::Values(BlurredArcCase{"rimWithBothEnds", {80, 420}, 360, -97, 14, 4, 3, QColor(255, 240, 250, 255)},
                      BlurredArcCase{"againstTheClock", {80, 420}, 360, -83, -14, 4, 3, QColor(255, 240, 250, 255)},
                      BlurredArcCase{"thinAndWide", {80, 420}, 360, -97, 14, 2, 4, QColor(255, 255, 255, 255)},
                      BlurredArcCase{"penTwiceTheBlur", {80, 420}, 360, -97, 14, 3, 2, QColor(255, 200, 40, 255)},
                      BlurredArcCase{"shallowCurve", {80, -2000}, 2060, 88.5, 3, 3, 2.5, QColor(60, 30, 100, 255)},
                      BlurredArcCase{"pastTheEdges", {80, 420}, 380, -120, 60, 5, 3, QColor(120, 80, 255, 255)}),
    [](const ::testing::TestParamInfo<BlurredArcCase>& info) { return std::string(info.param.name); });
} // namespace
} // namespace zd

namespace zd {
namespace {

struct UpscaledOverCase {
    const char* name;
    QPoint topLeft;   // where the plane's first pixel lands, painter units
    QRect area;       // the area filled with the colour, painter units
    QPoint translate; // the painter's own offset
    bool emptyPlane;
};

class FillUpscaledOver : public ::testing::TestWithParam<UpscaledOverCase> {};

// Filling with an opaque colour and drawing the plane over it in one pass writes the same pixels
// as a fill and a separate drawUpscaled, wherever the plane and the area lie.
TEST_P(FillUpscaledOver, WritesWhatAFillAndADrawOverItWrite) {
    const UpscaledOverCase& c = GetParam();
    const QImage plane = c.emptyPlane ? glowPlaneSample(8) : glowPlaneSample(2);
    const QRgb colour = 0xFF102030;
    auto render = [&](bool together) {
        QImage target(64, 48, QImage::Format_ARGB32_Premultiplied);
        target.fill(0xFF7F7F7F);
        QPainter painter(&target);
        painter.translate(c.translate);
        if (together) {
            fillUpscaledOver(painter, c.area, colour, QPointF(c.topLeft), plane, plane.rect(), 5);
        } else {
            painter.fillRect(c.area, QColor::fromRgba(colour));
            if (!c.emptyPlane) {
                drawUpscaled(painter, QPointF(c.topLeft), plane, plane.rect(), 5);
            }
        }
        return target;
    };
    EXPECT_EQ(render(true), render(false));
}

INSTANTIATE_TEST_SUITE_P(
    Placements, FillUpscaledOver,
    ::testing::Values(UpscaledOverCase{"planeInsideArea", {8, 4}, {0, 0, 64, 48}, {0, 0}, false},
                      UpscaledOverCase{"planeOverTheEdges", {-12, -9}, {0, 0, 64, 48}, {0, 0}, false},
                      UpscaledOverCase{"planePastTheFarEdges", {30, 25}, {0, 0, 64, 48}, {0, 0}, false},
                      UpscaledOverCase{"areaSmallerThanPlane", {2, 2}, {10, 6, 20, 15}, {0, 0}, false},
                      UpscaledOverCase{"areaBeyondTheTarget", {4, 3}, {-5, -5, 80, 70}, {0, 0}, false},
                      UpscaledOverCase{"movedPainter", {0, 0}, {0, 0, 40, 30}, {7, 5}, false},
                      UpscaledOverCase{"emptyPlane", {8, 4}, {3, 2, 50, 40}, {0, 0}, true}),
    [](const ::testing::TestParamInfo<UpscaledOverCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace zd

namespace zd {
namespace {

// Straight into an image the plane is scaled up by our own pass; the painter's smooth drawImage
// of the same plane over the same box is the read it stands for. Rows of columns that read the
// same two pixels come four to a step and then one by one, so factors that are and are not a
// multiple of four, a plane cut by the target's edges and one whose paint reaches its last column
// and row (whose columns and rows past the centre read that pixel alone) all meet the painter's.
TEST(DrawUpscaled, ReadsThePlaneAsThePaintersSmoothDrawImage) {
    // Translucent and opaque pixels whose channels rise and fall across and down.
    QImage plane(11, 8, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < plane.height(); ++y) {
        for (int x = 0; x < plane.width(); ++x) {
            const int a = x % 3 == 0 ? 255 : 60 + (41 * x + 67 * y) % 196;
            plane.setPixel(x, y,
                           qRgba((97 * x + 31 * y) % 256 * a / 255, (53 * x * y + 200) % 256 * a / 255,
                                 (255 - 29 * (x + 2 * y) % 256) * a / 255, a));
        }
    }
    for (const int factor : {5, 8}) {
        for (const QPoint topLeft : {QPoint(3, 2), QPoint(-17, -9), QPoint(40, 30)}) {
            auto render = [&](bool ours) {
                QImage target(96, 72, QImage::Format_ARGB32_Premultiplied);
                target.fill(Qt::transparent);
                QPainter painter(&target);
                if (ours) {
                    drawUpscaled(painter, QPointF(topLeft), plane, plane.rect(), factor);
                } else {
                    painter.setRenderHint(QPainter::SmoothPixmapTransform);
                    painter.drawImage(QRectF(QPointF(topLeft), QSizeF(plane.size() * factor)), plane);
                }
                return target;
            };
            const QImage ours = render(true);
            const QImage painters = render(false);
            int worst = 0;
            int drawn = 0;
            for (int y = 0; y < ours.height(); ++y) {
                for (int x = 0; x < ours.width(); ++x) {
                    const QRgb p = ours.pixel(x, y);
                    const QRgb q = painters.pixel(x, y);
                    drawn += q != 0 ? 1 : 0;
                    worst = std::max({worst, std::abs(qAlpha(p) - qAlpha(q)), std::abs(qRed(p) - qRed(q)),
                                      std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
                }
            }
            EXPECT_GT(drawn, 0) << factor << " at " << topLeft.x() << ", " << topLeft.y();
            // The painter keeps fewer bits of its weights: a few steps apart at most.
            EXPECT_LE(worst, 3) << factor << " at " << topLeft.x() << ", " << topLeft.y();
        }
    }
}

// Down the rows the scaled read mixes the two plane rows about each target row by the weight of the
// lower one, (upper × (256 - w) + lower × w + 128) >> 8 per channel, whatever the factor (the
// weights of 2, 4 and 8 are all even, those of 3 and 5 partly odd): a plane whose rows are each one
// pixel across reads exactly that, laid over the colour first and opaque, and drawn over nothing.
TEST(DrawUpscaled, MixesThePlaneRowsAboutEachTargetRowToTheStep) {
    for (const int factor : {2, 3, 4, 5, 8}) {
        // Rows of one pixel each, with channels that rise and fall from row to row: opaque, and
        // translucent (premultiplied).
        QImage opaque(40 / factor + 3, 7, QImage::Format_ARGB32_Premultiplied);
        QImage translucent(opaque.size(), QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < opaque.height(); ++y) {
            const int a = 40 + (83 * y) % 216;
            const QRgb full = qRgba((97 * y + 31) % 256, (53 * y * y + 200) % 256, 255 - (29 * y) % 256, 255);
            for (int x = 0; x < opaque.width(); ++x) {
                reinterpret_cast<QRgb*>(opaque.scanLine(y))[x] = full;
                reinterpret_cast<QRgb*>(translucent.scanLine(y))[x] =
                    qRgba(qRed(full) * a / 255, qGreen(full) * a / 255, qBlue(full) * a / 255, a);
            }
        }
        // The plane's first pixel lands above the target, its last row's lower half on the target's
        // last rows: rows there read one plane row alone.
        const QPoint topLeft(0, -factor / 2);
        const int rows = opaque.height() * factor + topLeft.y();
        auto expected = [&](const QImage& plane, int x, int y) {
            const double at = (y - topLeft.y() + 0.5) / factor - 0.5;
            int top = static_cast<int>(std::floor(at));
            int w = static_cast<int>(std::lround((at - top) * 256.0));
            if (top < 0) {
                top = 0;
                w = 0;
            } else if (top >= plane.height() - 1) {
                top = plane.height() - 1;
                w = 0;
            }
            const int bottom = std::min(top + 1, plane.height() - 1);
            const QRgb a = reinterpret_cast<const QRgb*>(plane.constScanLine(top))[x / factor];
            const QRgb b = reinterpret_cast<const QRgb*>(plane.constScanLine(bottom))[x / factor];
            auto mix = [w](int p, int q) { return (p * (256 - w) + q * w + 128) >> 8; };
            return qRgba(mix(qRed(a), qRed(b)), mix(qGreen(a), qGreen(b)), mix(qBlue(a), qBlue(b)),
                         mix(qAlpha(a), qAlpha(b)));
        };
        const int width = opaque.width() * factor;
        QImage laid(width, rows, QImage::Format_ARGB32_Premultiplied);
        laid.fill(0xFF7F7F7F);
        QImage drawn(width, rows, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        {
            QPainter painter(&laid);
            fillLaidUpscaledWithin(painter, laid.rect(), 0xFF102030, QPointF(topLeft), opaque, opaque.rect(), factor,
                                   QRegion(laid.rect()));
        }
        {
            QPainter painter(&drawn);
            drawUpscaled(painter, QPointF(topLeft), translucent, translucent.rect(), factor);
        }
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < width; ++x) {
                ASSERT_EQ(reinterpret_cast<const QRgb*>(laid.constScanLine(y))[x], expected(opaque, x, y))
                    << "laid, factor " << factor << " at " << x << ", " << y;
                ASSERT_EQ(reinterpret_cast<const QRgb*>(drawn.constScanLine(y))[x], expected(translucent, x, y))
                    << "drawn, factor " << factor << " at " << x << ", " << y;
            }
        }
    }
}

struct UpscaledWithinCase {
    const char* name;
    QPoint topLeft;   // where the plane's first pixel lands, painter units
    QPoint translate; // the painter's own offset
    double opacity;   // below 1 the painter's own drawImage draws, through a clip
    QRegion region;   // painter units
};

QRegion twoDiscsAndABar() {
    // Two discs that overlap, so some rows hold one span and some two, and a bar apart from them.
    return QRegion(4, 6, 26, 26, QRegion::Ellipse) | QRegion(22, 10, 20, 20, QRegion::Ellipse) | QRegion(46, 2, 5, 40);
}

class DrawUpscaledWithin : public ::testing::TestWithParam<UpscaledWithinCase> {};

// Each pixel of the region gets what drawUpscaled gives it, once, where discs overlap too; every
// pixel outside keeps what it held.
TEST_P(DrawUpscaledWithin, DrawsTheRegionAsDrawUpscaledAndLeavesTheRestAlone) {
    const UpscaledWithinCase& c = GetParam();
    const QImage plane = glowPlaneSample(1);
    const QImage before = gradedGround();
    auto render = [&](bool within) {
        QImage target = before.copy();
        QPainter painter(&target);
        painter.translate(c.translate);
        painter.setOpacity(c.opacity);
        if (within) {
            drawUpscaledWithin(painter, QPointF(c.topLeft), plane, plane.rect(), 5, c.region);
        } else {
            drawUpscaled(painter, QPointF(c.topLeft), plane, plane.rect(), 5);
        }
        return target;
    };
    const QImage whole = render(false);
    const QImage within = render(true);
    ASSERT_NE(whole, before);
    int inside = 0;
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            const bool in = c.region.contains(QPoint(x, y) - c.translate);
            inside += in && whole.pixel(x, y) != before.pixel(x, y) ? 1 : 0;
            ASSERT_EQ(within.pixel(x, y), in ? whole.pixel(x, y) : before.pixel(x, y)) << x << ", " << y;
        }
    }
    EXPECT_GT(inside, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Regions, DrawUpscaledWithin,
    ::testing::Values(UpscaledWithinCase{"discsOverThePlane", {0, 0}, {0, 0}, 1.0, twoDiscsAndABar()},
                      UpscaledWithinCase{"planeOverTheEdges", {-12, -9}, {0, 0}, 1.0, twoDiscsAndABar()},
                      UpscaledWithinCase{
                          "regionPastTheTarget", {20, 10}, {0, 0}, 1.0, QRegion(30, 20, 60, 60, QRegion::Ellipse)},
                      UpscaledWithinCase{"movedPainter", {0, 0}, {7, 5}, 1.0, twoDiscsAndABar()},
                      UpscaledWithinCase{"throughTheClip", {0, 0}, {3, 2}, 0.5, twoDiscsAndABar()}),
    [](const ::testing::TestParamInfo<UpscaledWithinCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace zd

namespace zd {
namespace {

struct UpscaledOverWithinCase {
    const char* name;
    QPoint topLeft;   // where the plane's first pixel lands, painter units
    QRect area;       // the area filled with the colour, painter units
    QPoint translate; // the painter's own offset
    double opacity;   // below 1 the painter's own fill and drawImage draw, through a clip
    QRegion region;   // painter units
};

class FillUpscaledOverWithin : public ::testing::TestWithParam<UpscaledOverWithinCase> {};

// The ground with draw's painting over it, through a painter moved and faded as the case asks.
template <typename Draw> QImage paintedOver(const QImage& ground, const UpscaledOverWithinCase& c, Draw draw) {
    QImage target = ground.copy();
    QPainter painter(&target);
    painter.translate(c.translate);
    painter.setOpacity(c.opacity);
    draw(painter);
    return target;
}

// The case's plane scaled five times over the colour within its region: laid first (as the first
// layer, each pixel written without a blend) or blended over what the ground holds.
QImage upscaledOverWithin(const QImage& ground, const UpscaledOverWithinCase& c, const QImage& plane, QRgb colour,
                          bool laid) {
    return paintedOver(ground, c, [&](QPainter& painter) {
        if (laid) {
            fillLaidUpscaledWithin(painter, c.area, colour, QPointF(c.topLeft), plane, plane.rect(), 5, c.region);
        } else {
            fillUpscaledOverWithin(painter, c.area, colour, QPointF(c.topLeft), plane, plane.rect(), 5, c.region);
        }
    });
}

// Each pixel of the region within the area gets what fillUpscaledOver gives it, colour and plane,
// where the plane is empty too; every other pixel keeps what it held.
TEST_P(FillUpscaledOverWithin, WritesTheRegionAsFillUpscaledOverAndLeavesTheRestAlone) {
    const UpscaledOverWithinCase& c = GetParam();
    const QImage plane = glowPlaneSample(2);
    const QImage before = gradedGround();
    const QRgb colour = 0xFF102030;
    auto render = [&](bool within) {
        return paintedOver(before, c, [&](QPainter& painter) {
            if (within) {
                fillUpscaledOverWithin(painter, c.area, colour, QPointF(c.topLeft), plane, plane.rect(), 5, c.region);
            } else {
                fillUpscaledOver(painter, c.area, colour, QPointF(c.topLeft), plane, plane.rect(), 5);
            }
        });
    };
    const QImage whole = render(false);
    const QImage within = render(true);
    const QRegion written = c.region & c.area;
    int inside = 0;
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            const bool in = written.contains(QPoint(x, y) - c.translate);
            inside += in ? 1 : 0;
            ASSERT_EQ(within.pixel(x, y), in ? whole.pixel(x, y) : before.pixel(x, y)) << x << ", " << y;
        }
    }
    EXPECT_GT(inside, 0);
}

QRegion areaWithoutTwoDiscs(const QRect& area) {
    // As the splash scene leaves out the insides of its opaque discs: rows with one, two and three
    // spans, and a disc that reaches past the area's edge.
    return QRegion(area) - QRegion(4, 6, 26, 26, QRegion::Ellipse) - QRegion(40, 30, 30, 30, QRegion::Ellipse);
}

INSTANTIATE_TEST_SUITE_P(
    Regions, FillUpscaledOverWithin,
    ::testing::Values(
        UpscaledOverWithinCase{
            "holesOverThePlane", {0, 0}, {0, 0, 64, 48}, {0, 0}, 1.0, areaWithoutTwoDiscs({0, 0, 64, 48})},
        UpscaledOverWithinCase{
            "planeOverTheEdges", {-12, -9}, {0, 0, 64, 48}, {0, 0}, 1.0, areaWithoutTwoDiscs({0, 0, 64, 48})},
        UpscaledOverWithinCase{
            "planeApartFromTheRegion", {40, 2}, {0, 0, 64, 48}, {0, 0}, 1.0, QRegion(0, 20, 30, 28, QRegion::Ellipse)},
        UpscaledOverWithinCase{"regionPastTheArea",
                               {4, 3},
                               {10, 6, 40, 30},
                               {0, 0},
                               1.0,
                               QRegion(0, 0, 64, 48) - QRegion(20, 12, 16, 16, QRegion::Ellipse)},
        UpscaledOverWithinCase{
            "movedPainter", {0, 0}, {0, 0, 50, 40}, {7, 5}, 1.0, areaWithoutTwoDiscs({0, 0, 50, 40})},
        UpscaledOverWithinCase{
            "throughTheClip", {0, 0}, {0, 0, 64, 48}, {3, 2}, 0.5, areaWithoutTwoDiscs({0, 0, 64, 48})}),
    [](const ::testing::TestParamInfo<UpscaledOverWithinCase>& info) { return std::string(info.param.name); });

// Laid over the colour first and then scaled, the region's pixels come within two steps of the
// scaled plane laid over the colour (the two round at different points: a step of the colour's
// share where the alpha rounds apart, and a step of the mix), through the painter's own drawing
// too; every other pixel keeps what it held.
TEST_P(FillUpscaledOverWithin, LaidFirstComesWithinTwoStepsOfTheRegionAndLeavesTheRestAlone) {
    const UpscaledOverWithinCase& c = GetParam();
    const QImage plane = glowPlaneSample(2);
    const QImage before = gradedGround();
    const QRgb colour = 0xFF102030;
    const QImage over = upscaledOverWithin(before, c, plane, colour, false);
    const QImage laid = upscaledOverWithin(before, c, plane, colour, true);
    const QRegion written = c.region & c.area;
    int lit = 0;
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            const QRgb p = laid.pixel(x, y);
            const QRgb q = over.pixel(x, y);
            if (!written.contains(QPoint(x, y) - c.translate)) {
                ASSERT_EQ(p, before.pixel(x, y)) << x << ", " << y;
                continue;
            }
            lit += q != colour ? 1 : 0;
            ASSERT_LE(std::max({std::abs(qAlpha(p) - qAlpha(q)), std::abs(qRed(p) - qRed(q)),
                                std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))}),
                      2)
                << x << ", " << y;
        }
    }
    if (c.name != std::string("planeApartFromTheRegion")) {
        EXPECT_GT(lit, 0);
    }
}

// An opaque plane laid over the colour is the plane itself: scaled up, each pixel of the region is
// then what the plane scaled over the colour gives it, to the step, however its rows are mixed.
TEST_P(FillUpscaledOverWithin, AnOpaquePlaneLaidFirstIsThePlaneScaledOverTheColour) {
    const UpscaledOverWithinCase& c = GetParam();
    // Channels that rise and fall from pixel to pixel and from row to row.
    QImage plane(9, 7, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < plane.height(); ++y) {
        for (int x = 0; x < plane.width(); ++x) {
            plane.setPixel(x, y,
                           qRgba((97 * x + 31 * y) % 256, (53 * x * y + 200) % 256, 255 - 29 * (x + 2 * y) % 256, 255));
        }
    }
    const QImage before = gradedGround();
    const QRgb colour = 0xFF102030;
    const QImage over = upscaledOverWithin(before, c, plane, colour, false);
    const QImage laid = upscaledOverWithin(before, c, plane, colour, true);
    ASSERT_NE(over, before);
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            ASSERT_EQ(laid.pixel(x, y), over.pixel(x, y)) << x << ", " << y;
        }
    }
}

} // namespace
} // namespace zd
