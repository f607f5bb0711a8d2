#include "screens/splash/constellation_catalogue.h"
#include "screens/splash/constellation_painter.h"
#include "screens/splash/distant_sun_painter.h"
#include "screens/splash/nebula_painter.h"
#include "screens/splash/orbiting_moons_painter.h"
#include "screens/splash/planet_painter.h"
#include "screens/splash/shooting_star_painter.h"
#include "screens/splash/splash_paint.h"
#include "screens/splash/splash_scene_painter.h"
#include "screens/splash/star_cluster_painter.h"
#include "screens/splash/star_field_painter.h"
#include "utils/gaussian_blur.h"

#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace zd {
namespace {

constexpr double kPi = std::numbers::pi;

QImage render(QSize size, const std::function<void(QPainter&, QSizeF)>& paint) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, QSizeF(size));
    return image;
}

int alphaAt(const QImage& image, QPointF at) { return qAlpha(image.pixel(at.toPoint())); }

bool blank(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0) {
                return false;
            }
        }
    }
    return true;
}

// The largest difference of one channel between two images of the same size.
int largestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            largest = std::max({largest, std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                                std::abs(qBlue(p[x]) - qBlue(q[x])), std::abs(qAlpha(p[x]) - qAlpha(q[x]))});
        }
    }
    return largest;
}

// Drawn band by band, a stroke, a gradient stroke and a smoothly scaled, faded image come out as
// drawn at once (within the steps Qt's rasterizer takes where a band's edge crosses a stroke's
// rim), through a moved and scaled painter too, and the painter keeps its own state and clip.
TEST(DrawInBands, GivesThePictureDrawnAtOnceAndLeavesThePainterAsItWas) {
    QImage face(40, 30, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < face.height(); ++y) {
        for (int x = 0; x < face.width(); ++x) {
            face.setPixel(x, y, qRgba(6 * x, 8 * y, 200, 255));
        }
    }
    auto draw = [&](QPainter& p) {
        p.setPen(QPen(QColor(255, 220, 120, 200), 0.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(5.3, 3.7), QPointF(61.2, 117.9));
        QLinearGradient fade(QPointF(70, 10), QPointF(20, 110));
        fade.setColorAt(0.0, QColor(255, 255, 255, 230));
        fade.setColorAt(1.0, QColor(Qt::transparent));
        p.setPen(QPen(QBrush(fade), 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(70, 10), QPointF(20, 110));
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setOpacity(0.6);
        p.drawImage(QRectF(12.4, 20.6, 51.3, 77.9), face);
    };
    for (const bool moved : {false, true}) {
        auto paint = [&](bool inBands) {
            return render(QSize(90, 130), [&](QPainter& p, QSizeF) {
                p.setClipRect(QRect(2, 1, 84, 126));
                if (moved) {
                    p.translate(3.5, -2.0);
                    p.scale(1.1, 1.05);
                }
                const QRect box = p.combinedTransform().mapRect(QRectF(0, 0, 80, 125)).toAlignedRect();
                const QTransform before = p.transform();
                if (inBands) {
                    drawInBands(p, box, [&] {
                        p.save();
                        draw(p);
                        p.restore();
                    });
                } else {
                    p.save();
                    draw(p);
                    p.restore();
                }
                EXPECT_EQ(p.transform(), before);
                p.resetTransform();
                EXPECT_EQ(p.clipBoundingRect(), QRectF(2, 1, 84, 126));
            });
        };
        const QImage once = paint(false);
        const QImage banded = paint(true);
        ASSERT_FALSE(blank(once));
        int worst = 0;
        for (int y = 0; y < once.height(); ++y) {
            for (int x = 0; x < once.width(); ++x) {
                const QRgb a = once.pixel(x, y);
                const QRgb b = banded.pixel(x, y);
                worst = std::max({worst, std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)),
                                  std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            }
        }
        EXPECT_LE(worst, 2) << (moved ? "moved" : "still");
    }
}

// A ray worked out straight in the image, against the painter's stroke of it (through a clip that
// cuts nothing, which keeps the painter's own way): level, steep, upright, leftward and diagonal
// rays, through a moved and scaled painter too, over a ground of another colour, and one of no
// length. A rim pixel may be an eighth of the peak apart, but the ray as a whole adds the same
// light, and once blurred as the sun's rays are (by five thirds of their width) a ray as thin as
// theirs (1.3 pixels in the glow plane) is within a step of the stroke, a wide one within two.
TEST(StrokeRay, ComesWithinAStepOfThePaintersStrokeOnceBlurred) {
    struct Case {
        QPointF from;
        QPointF to;
        double width;
        bool moved;
        int blurredWithin;
        QRgb ground = 0; // what the image holds beneath the ray
    };
    const std::array<Case, 7> cases{{{{20, 60}, {150, 64}, 1.3, false, 1},
                                     {{80, 10}, {95, 118}, 1.3, false, 1},
                                     {{60, 12}, {60.2, 110}, 2.0, false, 1},
                                     {{150, 100}, {15, 30}, 1.3, true, 1},
                                     {{30, 20}, {140, 110}, 4.5, false, 2},
                                     {{40, 100}, {130, 25}, 2.0, false, 1, 0x80204080},
                                     {{100, 70}, {100, 70}, 3.0, false, 0}}};
    constexpr QRgb kColour = 0xFFFFF8E1;
    constexpr double kPeak = 0.8;
    for (const Case& c : cases) {
        auto paint = [&](bool painters, double blur) {
            return render(QSize(170, 130), [&](QPainter& p, QSizeF) {
                p.fillRect(QRect(0, 0, 170, 130), QColor::fromRgba(c.ground));
                if (painters) {
                    p.setClipRect(QRect(-10, -10, 200, 200));
                }
                if (c.moved) {
                    p.translate(4.0, -3.0);
                    p.scale(0.9, 0.9);
                }
                auto draw = [&](QPainter& q) { strokeRay(q, c.from, c.to, c.width, kColour, kPeak, 0.2); };
                if (blur > 0.0) {
                    paintBlurredInColour(p, blur, QRectF(c.from, c.to).normalized().adjusted(-6, -6, 6, 6), kColour,
                                         draw);
                } else {
                    draw(p);
                }
            });
        };
        const std::string name = std::to_string(c.from.x()) + " to " + std::to_string(c.to.x());
        const QImage ours = paint(false, 0.0);
        const QImage painters = paint(true, 0.0);
        // The light the ray adds to the ground, over every channel.
        const QImage bare = render(QSize(170, 130), [&](QPainter& p, QSizeF) {
            p.fillRect(QRect(0, 0, 170, 130), QColor::fromRgba(c.ground));
        });
        auto lightOf = [&bare](const QImage& image) {
            double light = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb p = image.pixel(x, y);
                    const QRgb q = bare.pixel(x, y);
                    light += qAlpha(p) + qRed(p) + qGreen(p) + qBlue(p) - qAlpha(q) - qRed(q) - qGreen(q) - qBlue(q);
                }
            }
            return light;
        };
        const double ourLight = lightOf(ours);
        const double paintersLight = lightOf(painters);
        if (c.from == c.to) {
            EXPECT_EQ(ourLight, 0.0);
            EXPECT_EQ(paintersLight, 0.0);
            continue;
        }
        ASSERT_GT(paintersLight, 0.0) << name;
        EXPECT_LE(largestDifference(ours, painters), 255 * kPeak / 8) << name;
        EXPECT_NEAR(ourLight / paintersLight, 1.0, 0.02) << name;
        const double blur = 5.0 / 3.0 * c.width;
        EXPECT_LE(largestDifference(paint(false, blur), paint(true, blur)), c.blurredWithin) << name;
    }
}

TEST(NebulaPainter, GlowsAroundItsCentreAndSizesByTheWidthAlone) {
    const std::vector<NebulaData> nebulae{{0.5, 0.5, 0.2, 0.0, 0xFF4A148C}};
    const QImage tall = render({200, 800}, [&](QPainter& p, QSizeF s) { NebulaPainter(nebulae, 0.25).paint(p, s); });
    EXPECT_GT(alphaAt(tall, {100, 400}), 10);
    // The outer glow reaches about 2.5 × 1.9 × 0.2 × width, 190 pixels: the tall window's ends stay dark.
    EXPECT_EQ(alphaAt(tall, {100, 20}), 0);
    EXPECT_EQ(alphaAt(tall, {100, 780}), 0);
    EXPECT_TRUE(NebulaPainter(nebulae, 0.3).shouldRepaint(NebulaPainter(nebulae, 0.25)));
    EXPECT_FALSE(NebulaPainter(nebulae, 0.3).shouldRepaint(NebulaPainter({}, 0.3)));
}

TEST(DistantSunPainter, PulsesAndLeavesOutFlaresThatFallOffTheScreen) {
    EXPECT_NEAR(DistantSunPainter::pulse(0.75), 0.8, 1e-12); // sin(2π·t) = -1
    EXPECT_NEAR(DistantSunPainter::pulse(0.25), 1.0, 1e-12);
    // The flares lie between the sun and the screen centre, at most 0.34 × width from the sun,
    // while the centre lies at least 0.35 × width away: on any window they all stay on screen.
    for (QSizeF size : {QSizeF(1280, 720), QSizeF(3000, 60), QSizeF(60, 3000), QSizeF(1, 1)}) {
        for (const auto& flare : DistantSunPainter::lensFlarePoints(size)) {
            ASSERT_TRUE(flare.has_value());
            EXPECT_GE(flare->x(), 0.0);
            EXPECT_LE(flare->x(), size.width());
            EXPECT_GE(flare->y(), 0.0);
            EXPECT_LE(flare->y(), size.height());
        }
    }
    const QSizeF wide(3000, 60);
    const auto flares = DistantSunPainter::lensFlarePoints(wide);
    const QImage image = render({3000, 60}, [](QPainter& p, QSizeF s) { DistantSunPainter(0.1).paint(p, s); });
    EXPECT_EQ(alphaAt(image, DistantSunPainter::sunCentre(wide)), 255);
    EXPECT_GT(alphaAt(image, *flares[0]), alphaAt(image, QPointF(flares[0]->x(), 2)));
}

TEST(StarClusterPainter, StandsStillForOneTimeAndMovesWithTime) {
    const std::vector<StarClusterData> clusters{{0.5, 0.5, 0.05, 0.7, 0.05, 24, 1234},
                                                {0.2, 0.3, 0.03, 0.5, -0.04, 10, 9}};
    auto paintAt = [&](double t) {
        return render({320, 240}, [&](QPainter& p, QSizeF s) { StarClusterPainter(clusters, t).paint(p, s); });
    };
    const QImage first = paintAt(0.4);
    EXPECT_FALSE(blank(first));
    EXPECT_EQ(first, paintAt(0.4));
    EXPECT_NE(first, paintAt(0.6));
}

TEST(StarFieldPainter, TwinklesBetweenThirtyAndAHundredPercentOfItsBrightness) {
    const StarData star{0.5, 0.5, 2.0, 0.8, 1.0, -kPi / 2, 0.0};
    EXPECT_NEAR(StarFieldPainter::starAlpha(star, 0.0), 0.8 * 0.3, 1e-12);
    EXPECT_NEAR(StarFieldPainter::starAlpha(star, 0.5), 0.8, 1e-12);
    const std::vector<StarData> stars{star};
    const QImage dim = render({100, 100}, [&](QPainter& p, QSizeF s) { StarFieldPainter(stars, 0.0).paint(p, s); });
    const QImage bright = render({100, 100}, [&](QPainter& p, QSizeF s) { StarFieldPainter(stars, 0.5).paint(p, s); });
    EXPECT_GT(alphaAt(bright, {50, 50}), alphaAt(dim, {50, 50}));
    EXPECT_EQ(alphaAt(bright, {50, 70}), 0); // beyond 3 × size + 3 × 2 × size
    // White with no colour shift.
    const QRgb core = bright.pixel(50, 50);
    EXPECT_EQ(qRed(core), qBlue(core));
}

TEST(ShootingStarPainter, FliesOnlyWithinItsShareOfTheCycle) {
    const ShootingStarData star{0.5, 0.2, 0.5, 0.2, 0.3, 1.0 / 3.0, 1.0};
    const QSizeF size(400, 300);
    // Before its delay the local time wraps round to the end of the cycle, past its duration.
    EXPECT_FALSE(ShootingStarPainter::flightAt(star, 0.2, size));
    EXPECT_FALSE(ShootingStarPainter::flightAt(star, 1.0 / 3.0 + 0.31, size));
    const auto start = ShootingStarPainter::flightAt(star, 1.0 / 3.0, size);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->opacity, 0.0);
    EXPECT_EQ(start->head, QPointF(200, 60));
    const auto mid = ShootingStarPainter::flightAt(star, 1.0 / 3.0 + 0.15, size);
    ASSERT_TRUE(mid);
    EXPECT_DOUBLE_EQ(mid->opacity, 1.0);
    // The trail shortens to 60 % as the star falls: at p = 0.5 it is 0.4 × 0.75 of the length.
    EXPECT_NEAR(std::hypot(mid->head.x() - mid->tail.x(), mid->head.y() - mid->tail.y()), 80 * 0.4 * 0.75, 1e-9);
    const std::vector<ShootingStarData> stars{star};
    EXPECT_TRUE(blank(render({400, 300}, [&](QPainter& p, QSizeF s) { ShootingStarPainter(stars, 0.9).paint(p, s); })));
    const QImage flying =
        render({400, 300}, [&](QPainter& p, QSizeF s) { ShootingStarPainter(stars, 1.0 / 3.0 + 0.15).paint(p, s); });
    // The head's blurred dot (radius 2, blur 3) peaks at a fifth of its alpha.
    EXPECT_GT(alphaAt(flying, mid->head), 40);
}

TEST(ConstellationPainter, ValueFunctions) {
    const std::vector<std::tuple<double, double, double>> magnitudes{
        {-1.0, 3.0, 1.0}, {0.0, 3.0, 1.0}, {2.0, 2.0, 1.0 - 2.0 / 5.5 * 0.6}, {5.5, 0.25, 0.4}, {7.0, 0.25, 0.4}};
    for (const auto& [m, size, opacity] : magnitudes) {
        EXPECT_DOUBLE_EQ(ConstellationPainter::magnitudeToSize(m), size) << m;
        EXPECT_DOUBLE_EQ(ConstellationPainter::magnitudeToOpacity(m), opacity) << m;
    }
    EXPECT_EQ(ConstellationPainter::transformPoint(0.5, 0.5, {10, 20}, 100, 1.0), QPointF(10, 20));
    const QPointF turned = ConstellationPainter::transformPoint(1.0, 0.5, {0, 0}, 100, kPi / 2);
    EXPECT_NEAR(turned.x(), 0.0, 1e-9);
    EXPECT_NEAR(turned.y(), 50.0, 1e-9);
    // Aldebaran's white sparkle; none from magnitude 2 on.
    EXPECT_DOUBLE_EQ(*ConstellationPainter::whiteSparkleFactor(0.85), 0.575);
    EXPECT_FALSE(ConstellationPainter::whiteSparkleFactor(2.0));
    // Pisces and Aquarius take turns: their weights add up to 1, never both full.
    for (double q : {0.0, 0.1, 0.25, 0.5, 0.75, 0.9}) {
        const auto pisces = ConstellationPainter::accentFor("pisces", q);
        const auto aquarius = ConstellationPainter::accentFor("aquarius", q);
        ASSERT_TRUE(pisces && aquarius);
        EXPECT_NEAR(pisces->weight + aquarius->weight, 1.0, 1e-12) << q;
    }
    EXPECT_NEAR(ConstellationPainter::accentFor("aquarius", 0.25)->weight, 1.0, 1e-12);
    EXPECT_NEAR(ConstellationPainter::accentFor("pisces", 0.25)->weight, 0.0, 1e-12);
    EXPECT_FALSE(ConstellationPainter::accentFor("leo", 0.25));
}

TEST(ConstellationPainter, DrawsKnownFiguresAndSkipsUnknownIds) {
    const std::vector<ConstellationData> taurus{{"taurus", 0.5, 0.5, 0.5, 0.0, 0.0}};
    const QImage image =
        render({400, 400}, [&](QPainter& p, QSizeF s) { ConstellationPainter(taurus, 0.25, 0.0).paint(p, s); });
    // Aldebaran sits at the pattern's centre.
    EXPECT_GT(alphaAt(image, {200, 200}), 60);
    EXPECT_EQ(alphaAt(image, {200, 390}), 0);
    const std::vector<ConstellationData> unknown{{"ophiuchus", 0.5, 0.5, 0.5, 0.0, 0.0}};
    EXPECT_TRUE(
        blank(render({100, 100}, [&](QPainter& p, QSizeF s) { ConstellationPainter(unknown, 0.2, 0.1).paint(p, s); })));
}

TEST(PlanetPainter, LightCratersBandsAndArc) {
    EXPECT_NEAR(PlanetPainter::light(0.75), 0.0, 1e-12);
    EXPECT_NEAR(PlanetPainter::craterAlpha(0.0), 0.3, 1e-12);
    EXPECT_NEAR(PlanetPainter::craterAlpha(1.0), 0.15, 1e-12);
    EXPECT_NEAR(PlanetPainter::lightArcAlpha(1.0), 0.23, 1e-12);
    for (QSizeF size : {QSizeF(1280, 720), QSizeF(800, 1200), QSizeF(3000, 400)}) {
        EXPECT_EQ(PlanetPainter::visibleBandCount(size), 1);
    }
    const QImage dark = render({400, 300}, [](QPainter& p, QSizeF s) { PlanetPainter(0.75).paint(p, s); });
    const QImage lit = render({400, 300}, [](QPainter& p, QSizeF s) { PlanetPainter(0.25).paint(p, s); });
    // The planet's top lies at H - 0.6 R = 240; its body is opaque, lighter when lit.
    const QPoint body(40, 290);
    EXPECT_EQ(qAlpha(dark.pixel(body)), 255);
    EXPECT_GT(qRed(lit.pixel(body)), qRed(dark.pixel(body)) + 60);
    EXPECT_EQ(alphaAt(dark, {390, 10}), 0);
}

OrbitingMoonData moonAt(double startAngle, int64_t index = 3, std::string numeral = "III") {
    return {index, std::move(numeral), 0xFF2ECC71, 0.5, startAngle, 1.0, 0.0, 0.03};
}

TEST(OrbitingMoonsPainter, EachMoonIsDrawnByExactlyOneLayer) {
    // A moon whose sine is exactly 0.3 counts as in front.
    double angle = std::asin(0.3);
    while (std::sin(angle) > 0.3) {
        angle = std::nextafter(angle, 0.0);
    }
    while (std::sin(angle) < 0.3) {
        angle = std::nextafter(angle, 1.0);
    }
    ASSERT_EQ(std::sin(angle), 0.3);
    const QSizeF size(1280, 720);
    const auto placement = OrbitingMoonsPainter::placementOf(moonAt(angle), 0.0, 0.0, size);
    EXPECT_FALSE(placement.behindPlanet);
    // Moved a hair further round, it is behind.
    EXPECT_TRUE(OrbitingMoonsPainter::placementOf(moonAt(std::nextafter(angle, 1.0)), 0.0, 0.0, size).behindPlanet);

    // A moon low on the right, in front, near the bottom edge.
    const std::vector<OrbitingMoonData> moons{moonAt(-0.2)};
    const QImage front =
        render({1280, 720}, [&](QPainter& p, QSizeF s) { OrbitingMoonsPainter(moons, 0, 0.2, false).paint(p, s); });
    const QImage behind =
        render({1280, 720}, [&](QPainter& p, QSizeF s) { OrbitingMoonsPainter(moons, 0, 0.2, true).paint(p, s); });
    EXPECT_FALSE(blank(front));
    EXPECT_TRUE(blank(behind));
}

TEST(OrbitingMoonsPainter, NumeralsBySizeAndOnlyInFrontAtTheBrightestTwinkle) {
    const std::vector<std::pair<std::string, double>> factors{
        {"XVIII", 0.45}, {"XVII", 0.55}, {"XIX", 0.7}, {"IX", 0.85}, {"I", 1.0}, {"V", 1.0}, {"X", 1.0}, {"0", 1.0}};
    for (const auto& [numeral, factor] : factors) {
        EXPECT_DOUBLE_EQ(OrbitingMoonsPainter::numeralSizeFactor(numeral), factor) << numeral;
    }
    EXPECT_FALSE(OrbitingMoonsPainter::numeralStrength(0.75));
    EXPECT_DOUBLE_EQ(*OrbitingMoonsPainter::numeralStrength(1.0), 1.0);

    // Twinkle 1 at t = 0 for a moon of start angle π/2·… : pick t so that the twinkle peaks.
    auto paint = [](const OrbitingMoonData& moon, bool behind) {
        const std::vector<OrbitingMoonData> moons{moon};
        // sin(2π·t·1.3 + a) = 1 for t = (π/2 - a) / (2π·1.3).
        const double t = (kPi / 2 - moon.startAngle) / (2 * kPi * 1.3);
        return render({1280, 720},
                      [&](QPainter& p, QSizeF s) { OrbitingMoonsPainter(moons, 0, t, behind).paint(p, s); });
    };
    const OrbitingMoonData front = moonAt(-0.2);
    OrbitingMoonData plain = front;
    plain.numeral = "";
    EXPECT_NE(paint(front, false), paint(plain, false));
    // Behind the planet the same moon shows no numeral.
    const OrbitingMoonData back = moonAt(1.2);
    OrbitingMoonData backPlain = back;
    backPlain.numeral = "";
    EXPECT_EQ(paint(back, true), paint(backPlain, true));
}

TEST(OrbitingMoonsPainter, DysnomiaIsADarkDiscWithARedGlow) {
    OrbitingMoonData dysnomia{kDysnomiaIndex, "", 0xFF8B0000, 0.35, -0.8, -3.0, 0.0, 0.027};
    const std::vector<OrbitingMoonData> moons{dysnomia};
    const QSizeF size(1280, 720);
    const auto at = OrbitingMoonsPainter::placementOf(dysnomia, 0, 0, size);
    ASSERT_TRUE(at.onScreen);
    ASSERT_FALSE(at.behindPlanet);
    const QImage image =
        render({1280, 720}, [&](QPainter& p, QSizeF s) { OrbitingMoonsPainter(moons, 0, 0, false).paint(p, s); });
    const QRgb body = image.pixel((at.position + QPointF(0.3 * at.radius, 0.3 * at.radius)).toPoint());
    EXPECT_EQ(qAlpha(body), 255);
    EXPECT_LT(qRed(body), 20);
    const QRgb glow = image.pixel((at.position + QPointF(2.0 * at.radius, 0)).toPoint());
    EXPECT_GT(qRed(glow), qGreen(glow));
}

TEST(SplashScene, PaintsAllNineLayers) {
    SeededUniformSource source{SeededRandom(7)};
    const SpaceScene scene = generateSpaceObjects(source);
    QImage image(1280, 720, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&image);
        paintSplashScene(painter, QSizeF(1280, 720), scene, {0.4, 0.3, 0.1, 0.6, 0.05});
    }
    QTemporaryDir dir;
    image.save(QDir(dir.path()).filePath("splash_scene.png"));
    // Opaque everywhere; the sun's disc is bright and the planet's body stands out from the sky.
    EXPECT_EQ(qAlpha(image.pixel(5, 5)), 255);
    const QRgb sun = image.pixel(static_cast<int>(0.85 * 1280), static_cast<int>(0.12 * 720));
    EXPECT_GT(qRed(sun), 240);
    EXPECT_GT(qGreen(sun), 200);
    const QRgb planet = image.pixel(60, 710);
    const QRgb sky = image.pixel(1270, 710);
    EXPECT_GT(qRed(planet) + qGreen(planet) + qBlue(planet), qRed(sky) + qGreen(sky) + qBlue(sky) + 30);
}

// How many pixels differ by more than `steps` in some channel.
int pixelsDifferingByMoreThan(const QImage& a, const QImage& b, int steps) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int largest = std::max({std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                                          std::abs(qBlue(p[x]) - qBlue(q[x])), std::abs(qAlpha(p[x]) - qAlpha(q[x]))});
            count += largest > steps ? 1 : 0;
        }
    }
    return count;
}

TEST(SplashSceneRenderer, MovingAndStillFramesShowTheirOwnTimesAndStillLayersPaintOnce) {
    // A layer whose clocks move is painted into the frame; one that stands still from one frame to
    // the next is painted once more into a picture of its own, which later frames composite. Each
    // frame must show its own times whichever way each layer came to it: moving on, standing
    // still, and coming back to earlier times after a move (no stale paint from the frame between).
    SeededUniformSource source{SeededRandom(7)};
    const SpaceScene scene = generateSpaceObjects(source);
    const QSize size(640, 360);
    // The shooting stars' clock at 0.3 puts a star in flight, so every layer shows something.
    const SplashSceneTimes a{0.4, 0.3, 0.3, 0.6, 0.05};
    const SplashSceneTimes b{0.45, 0.7, 0.35, 0.62, 0.06};
    auto frameOf = [&](SplashSceneRenderer& renderer, const SplashSceneTimes& times) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.paint(painter, size, scene, times);
        return image;
    };
    SplashSceneRenderer freshA;
    SplashSceneRenderer freshB;
    const QImage expectedA = frameOf(freshA, a);
    const QImage expectedB = frameOf(freshB, b);
    ASSERT_GT(largestDifference(expectedA, expectedB), 40);

    SplashSceneRenderer renderer;
    const std::vector<std::pair<const SplashSceneTimes*, const QImage*>> frames{
        {&a, &expectedA}, {&a, &expectedA}, {&a, &expectedA}, {&b, &expectedB},
        {&b, &expectedB}, {&a, &expectedA}, {&a, &expectedA}, {&b, &expectedB}};
    for (size_t i = 0; i < frames.size(); ++i) {
        // A picture composited over the frame rounds apart from the same paint laid straight on
        // the frame by a step of alpha per layer where layers overlap: a few steps at most, in a
        // handful of pixels. Paint left over from other times would differ by tens, over areas.
        const QImage frame = frameOf(renderer, *frames[i].first);
        EXPECT_LE(largestDifference(frame, *frames[i].second), 4) << "frame " << i;
        EXPECT_LT(pixelsDifferingByMoreThan(frame, *frames[i].second, 1), size.width() * size.height() / 1000)
            << "frame " << i;
    }
    // Per layer: a paint for each change of times (a, b, a, b) and one more for each of the two
    // stands (a, a and b, b; a, a): the third frame of a and every frame after a stand paint nothing.
    EXPECT_EQ(renderer.paintCount(SplashLayer::starField), 4 + 3);
    // The planet's light comes in steps: each change goes into its kept picture at once, so a stand
    // paints nothing more.
    EXPECT_EQ(renderer.paintCount(SplashLayer::planet), 4);
    // The nebulae are glows alone: nothing more to paint while they stand.
    EXPECT_EQ(renderer.paintCount(SplashLayer::nebulae), 4);
}

TEST(SplashSceneRenderer, AFrameShowsNothingOfWhatItsImageHeldBefore) {
    // The background is laid only where no opaque disc fills the frame whole; a pixel of a disc's
    // rim, or of a disc that is not opaque, left out would show what the image held before.
    SeededUniformSource source{SeededRandom(7)};
    const SpaceScene scene = generateSpaceObjects(source);
    const QSize size(640, 360);
    const SplashSceneTimes a{0.4, 0.3, 0.3, 0.6, 0.05};
    const SplashSceneTimes b{0.45, 0.7, 0.35, 0.62, 0.06};
    auto frames = [&](QRgb held) {
        SplashSceneRenderer renderer;
        std::vector<QImage> shown;
        // Moving on, standing still (the kept pictures) and moving again.
        for (const SplashSceneTimes* times : {&a, &a, &b}) {
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            image.fill(held);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            renderer.paint(painter, size, scene, *times);
            painter.end();
            shown.push_back(image);
        }
        return shown;
    };
    const std::vector<QImage> overMagenta = frames(0xFFFF00FF);
    const std::vector<QImage> overGreen = frames(0xFF00FF00);
    for (size_t i = 0; i < overMagenta.size(); ++i) {
        EXPECT_EQ(largestDifference(overMagenta[i], overGreen[i]), 0) << "frame " << i;
    }
}

TEST(SplashScene, AFrontMoonsGlowLightsThePlanetBeneathIt) {
    // The front moons' glows are laid with the others beneath the planet; over the planet's opaque
    // body they must be laid once more, or the body would hide them.
    const QSizeF size(1280, 720);
    SpaceScene planetAlone;
    SpaceScene withMoon;
    // Straight above the planet's centre, its glow reaching far down over the body.
    withMoon.orbitingMoons = {moonAt(-kPi / 2)};
    const auto at = OrbitingMoonsPainter::placementOf(withMoon.orbitingMoons[0], 0.0, 0.5 / 1.3, size);
    ASSERT_FALSE(at.behindPlanet);
    ASSERT_DOUBLE_EQ(at.twinkle, 1.0);
    const QPoint onBody(static_cast<int>(PlanetPainter::centre(size).x()),
                        static_cast<int>(PlanetPainter::centre(size).y() - 0.9 * PlanetPainter::radius(size)));
    ASSERT_GT(onBody.y(), at.position.y() + at.radius);
    auto frame = [&](const SpaceScene& scene) {
        QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        // The twinkle at which the moon (index 3, start angle -π/2) shines brightest.
        paintSplashScene(painter, size, scene, {0.4, 0.5 / 1.3, 0.1, 0.6, 0.0});
        return image;
    };
    const QRgb lit = frame(withMoon).pixel(onBody);
    const QRgb plain = frame(planetAlone).pixel(onBody);
    // The moon is green: its glow adds green to the body.
    EXPECT_GT(qGreen(lit), qGreen(plain) + 10);
}

TEST(SplashScene, ConstellationLinesShowTheirWholeLengthFarFromTheirStars) {
    // Taurus, large in the sky's middle: the middle of its line farthest from every star lies well
    // away from the stars' own glows, so only the line itself lights it.
    SpaceScene scene;
    scene.constellations = {{"taurus", 0.5, 0.4, 0.6, 0.0, 0.0}};
    const QSizeF size(1280, 720);
    const ConstellationPattern* pattern = findConstellation("taurus");
    ASSERT_NE(pattern, nullptr);
    const QPointF centre(0.5 * size.width(), 0.4 * size.height());
    const double span = 0.6 * size.width();
    std::vector<QPointF> stars;
    for (const auto& star : pattern->stars) {
        stars.push_back(ConstellationPainter::transformPoint(star.x, star.y, centre, span, 0.0));
    }
    QPointF from;
    QPointF to;
    double farthest = 0;
    for (const auto& line : pattern->connections) {
        const QPointF a = stars[static_cast<size_t>(line.from)];
        const QPointF b = stars[static_cast<size_t>(line.to)];
        const QPointF middle = (a + b) / 2.0;
        double nearest = std::numeric_limits<double>::infinity();
        for (const QPointF& star : stars) {
            nearest = std::min(nearest, std::hypot(star.x() - middle.x(), star.y() - middle.y()));
        }
        if (nearest > farthest) {
            farthest = nearest;
            from = a;
            to = b;
        }
    }
    ASSERT_GT(farthest, 100.0);

    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&image);
        paintSplashScene(painter, size, scene, {0.4, 0.25, 0.1, 0.6, 0.05});
    }
    // Across the line at its middle: the pixel under it stands out from those a few pixels either side.
    const QPointF middle = (from + to) / 2.0;
    const QPointF along = (to - from) / std::hypot(to.x() - from.x(), to.y() - from.y());
    const QPointF across(-along.y(), along.x());
    auto light = [&](QPointF at) {
        const QRgb pixel = image.pixel(at.toPoint());
        return qRed(pixel) + qGreen(pixel) + qBlue(pixel);
    };
    int brightest = 0;
    for (double step = -1.0; step <= 1.0; step += 0.5) {
        brightest = std::max(brightest, light(middle + across * step));
    }
    const int beside = std::max(light(middle + across * 4.0), light(middle - across * 4.0));
    EXPECT_GT(brightest, beside + 6);
}

} // namespace
} // namespace zd
