/*
 * Draws unit overlays into off-screen images and checks the result by probing single pixels,
 * counting pixels of a colour in a region, or comparing whole images. Builders make kill stack,
 * buff, status and shield overlays for one unit "u", unitWith wraps them in the painter's inputs,
 * and render paints them on a transparent canvas. Both clocks are inputs: timeSeconds drives the
 * pulses and nowMs, set against an overlay's update time, drives the effects that follow an
 * update. Fixing them makes each image repeatable, so positions can be worked out by hand.
 */
#include "vfx/multi_unit_overlay_painter.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace zd {
namespace {

constexpr double kPi = std::numbers::pi;
// The builders stamp overlays with this time by default. What counts is its distance from nowMs,
// so a test that wants a fresh overlay passes a time closer to kSettledMs.
constexpr int64_t kUpdatedMs = 1'000'000;
// A second after the last update: nothing is fresh any more.
constexpr int64_t kSettledMs = kUpdatedMs + 1000;

using Inputs = MultiUnitOverlayPainter::Inputs;

// One unit "u" at a screen point and cell, with the given overlays, at time 0 (every sine 0).
Inputs unitWith(const std::vector<UnitOverlay>& overlays, QPointF screen = {64, 64}, QSize footprint = {1, 1},
                Position cell = {5, 5}) {
    Inputs inputs;
    for (const auto& overlay : overlays) {
        // Overlays are keyed by id, so a later one with the same id replaces the earlier one.
        inputs.overlays.insert_or_assign(overlay.id, overlay);
    }
    // This is the top left corner of the unit's cells, not its centre: with 64 px cells, a
    // one-cell unit at (64, 64) is centred on (96, 96).
    inputs.screenPositions["u"] = screen;
    inputs.boardPositions["u"] = cell;
    inputs.footprints["u"] = footprint;
    inputs.timeSeconds = 0;
    inputs.cellSize = QSizeF(64, 64);
    inputs.nowMs = kSettledMs;
    return inputs;
}

QImage render(const Inputs& inputs, QSize size = {256, 256}) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. Starting from full transparency lets the tests read any
    // alpha above 0 as something drawn.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    MultiUnitOverlayPainter(inputs).paint(painter);
    return image;
}

// toPoint rounds to the nearest pixel, so a probe may sit up to half a pixel off the computed
// point on each axis.
QColor pixel(const QImage& image, QPointF at) { return image.pixelColor(at.toPoint()); }

// How many pixels of a region pass a test.
int countPixels(const QImage& image, QRectF region, const std::function<bool(const QColor&)>& test) {
    int count = 0;
    // The region is widened to whole pixels and clipped to the image, so no pixel outside it is
    // read. A region that misses the image gives an empty rectangle and a count of 0.
    const QRect area = region.toAlignedRect() & image.rect();
    // QRect's bottom and right are the last row and column inside the rectangle, hence the
    // inclusive comparisons.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (test(image.pixelColor(x, y))) {
                ++count;
            }
        }
    }
    return count;
}

// pixelColor returns channels with the premultiplication undone, so a half-transparent white still
// reads as white and the alpha has to be tested separately.
bool isWhite(const QColor& c) { return c.alpha() > 150 && c.red() > 200 && c.green() > 200 && c.blue() > 200; }
bool isVisible(const QColor& c) { return c.alpha() > 40; }

// Stricter than isVisible: a single pixel with alpha 1 makes the image count as drawn on.
bool isBlank(const QImage& image) {
    return countPixels(image, image.rect(), [](const QColor& c) { return c.alpha() > 0; }) == 0;
}

// The y axis points down, so angles grow clockwise on screen: -90 is straight above the centre, 0
// to the right and 90 straight below.
QPointF polar(QPointF centre, double degrees, double distance) {
    const double a = degrees * kPi / 180.0;
    return centre + QPointF(std::cos(a), std::sin(a)) * distance;
}

// The stack count is passed on even above the maximum of 10, which the badge test uses with 25.
// The update time sets the age of the kill, and the source is the cell it happened on.
UnitOverlay kills(int64_t stacks, int64_t updatedMs = kUpdatedMs, std::optional<Position> source = std::nullopt) {
    return UnitOverlay::killStack("u", {.itemId = "blade", .stacks = stacks, .maxStacks = 10, .sourcePosition = source},
                                  KillStackOverlayConfig::defaults(), updatedMs);
}

UnitOverlay buff(std::optional<std::string> iconId, const std::string& category, int64_t stacks = 1) {
    return UnitOverlay::buff(
        {.unitId = "u", .buffId = "b", .category = category, .stacks = stacks, .maxStacks = 5, .iconId = iconId},
        kUpdatedMs);
}

// Statuses are built through the debuff factory; hasDot marks damage over time, which adds a drop
// and speeds up the pulse.
UnitOverlay status(const std::string& category, bool hasDot, int64_t stacks = 1,
                   std::optional<std::string> iconId = std::nullopt) {
    return UnitOverlay::debuff({.unitId = "u",
                                .debuffId = "d",
                                .category = category,
                                .stacks = stacks,
                                .maxStacks = 5,
                                .hasDot = hasDot,
                                .iconId = iconId},
                               kUpdatedMs);
}

UnitOverlay shield(int64_t value, int64_t max) {
    return UnitOverlay::shield({.unitId = "u", .shieldId = "s", .currentValue = value, .maxValue = max}, kUpdatedMs);
}

// --- The frame pass --------------------------------------------------------------------------

TEST(MultiUnitOverlayPainter, DrawsNothingForWhatCannotShow) {
    struct Case {
        std::string name;
        Inputs inputs;
    };
    // The overlay stays in the inputs and just its unit's screen point is removed, so there is
    // nowhere to draw it.
    Inputs unplaced = unitWith({buff(std::nullopt, "physical")});
    unplaced.screenPositions.clear();
    UnitOverlay reserved2("u", UnitOverlayType::reserved2, "x", 3, 3);
    UnitOverlay reserved4("u", UnitOverlayType::reserved4, "x", 3, 3);
    // Its type says status while the look it carries is that of a buff; the painter must skip the
    // mismatch instead of drawing either kind.
    UnitOverlay buffAsStatus = buff(std::nullopt, "physical");
    buffAsStatus.type = UnitOverlayType::status;
    UnitOverlay statusWithoutLook("u", UnitOverlayType::status, "x", 2, 2);
    const std::vector<Case> cases{
        {"no screen point", unplaced},
        {"value 0", unitWith({buff(std::nullopt, "physical", 0), shield(0, 5), kills(0)})},
        {"negative value", unitWith({shield(-2, 5)})},
        {"reserved kinds", unitWith({reserved2, reserved4})},
        {"status with a buff look", unitWith({buffAsStatus})},
        {"status without a look", unitWith({statusWithoutLook})},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(isBlank(render(c.inputs))) << c.name;
    }
}

TEST(MultiUnitOverlayPainter, ReservedKindsLeaveTheCanvasAsItWasForTheOverlaysAfterThem) {
    UnitOverlay reserved("u", UnitOverlayType::reserved2, "x", 3, 3);
    // The images are compared pixel by pixel, so a transform, opacity or mode left behind by the
    // reserved kind could show up as a difference.
    const QImage alone = render(unitWith({buff("buff_power", "physical", 3)}));
    const QImage after = render(unitWith({reserved, buff("buff_power", "physical", 3)}));
    EXPECT_EQ(alone, after);

    // Whatever it draws, the painter's state is as it was.
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // A transform other than the identity also catches a painter that resets the transform instead
    // of restoring it.
    painter.translate(3, 4);
    const QTransform before = painter.transform();
    // The mix takes in the drawing paths most likely to change state: a fresh kill with its wisps,
    // a shield, a flame buff, a status with damage over time and a reserved kind.
    MultiUnitOverlayPainter(unitWith({kills(6, kSettledMs - 300, Position(5, 7)), shield(3, 4),
                                      buff("buff_flame_ring", "physical", 2), status("poison", true, 2), reserved}))
        .paint(painter);
    EXPECT_EQ(painter.transform(), before);
    EXPECT_EQ(painter.compositionMode(), QPainter::CompositionMode_SourceOver);
    EXPECT_DOUBLE_EQ(painter.opacity(), 1.0);
}

TEST(MultiUnitOverlayPainter, EasingCurves) {
    struct Case {
        double x, cubic, back;
    };
    // At 0.5 the cubic curve gives 1 - 0.5^3 = 0.875. The back curve, with the usual constants
    // 1.70158 and 2.70158, gives 1 - 2.70158 * 0.125 + 1.70158 * 0.25 = 1.0876975.
    const std::vector<Case> cases{{0, 0, 0}, {1, 1, 1}, {0.5, 0.875, 1.0876975}};
    for (const auto& c : cases) {
        EXPECT_NEAR(MultiUnitOverlayPainter::easeOutCubic(c.x), c.cubic, 1e-6) << c.x;
        EXPECT_NEAR(MultiUnitOverlayPainter::easeOutBack(c.x), c.back, 1e-6) << c.x;
    }
    // It overshoots before it settles.
    EXPECT_GT(MultiUnitOverlayPainter::easeOutBack(0.7), 1.0);
}

// --- Kill stacks -----------------------------------------------------------------------------

TEST(MultiUnitOverlayPainter, KillStackOrbsAndBadge) {
    // At time 0 the pulse is 0.85 and the ring has not turned: orb 0 is straight above the centre.
    const QPointF centre(64 + 32, 64 + 32);
    // The pulsed radius is 18.7 px, while the badge below is placed from the unpulsed 22 px and
    // does not move with the pulse.
    const double orbit = 22 * 0.85;
    // The badge sits 12 below the unpulsed ring; its left end holds no text.
    const QPointF badgeEdge(centre.x() - 7, centre.y() + 22 + 12);
    const QRectF badge(centre.x() - 8, centre.y() + 22 + 6, 16, 12);
    struct Case {
        int64_t stacks;
        int orbs;
        bool badge;
    };
    // There is one orb per stack up to 10, so 25 stacks still show 10. The badge appears from 5
    // stacks on.
    const std::vector<Case> cases{{1, 1, false}, {3, 3, false},  {4, 4, false},
                                  {5, 5, true},  {10, 10, true}, {25, 10, true}};
    std::vector<int> whiteInBadge;
    for (const auto& c : cases) {
        const QImage image = render(unitWith({kills(c.stacks)}));
        // The orbs share the circle evenly: three stand 120 degrees apart, at -90, 30 and 150.
        const double step = 360.0 / c.orbs;
        for (int i = 0; i < c.orbs; ++i) {
            const QColor orb = pixel(image, polar(centre, -90 + i * step, orbit));
            EXPECT_GT(orb.alpha(), 200) << c.stacks << " stacks, orb " << i;
        }
        // Five orbs are about 22 px apart on the pulsed ring, but ten only about 11.6 px, which is
        // too close to count on a dark gap between them.
        if (c.orbs <= 5) {
            // Halfway between two orbs the ring is dark.
            for (int i = 0; i < c.orbs && c.orbs > 1; ++i) {
                EXPECT_LT(pixel(image, polar(centre, -90 + (i + 0.5) * step, orbit)).alpha(), 40)
                    << c.stacks << " stacks, gap " << i;
            }
        }
        // Checked in both directions: below 5 stacks this point must stay clear of the badge.
        EXPECT_EQ(pixel(image, badgeEdge).alpha() > 150, c.badge) << c.stacks << " stacks";
        if (c.badge) {
            // Collects the counts for 5, 10 and 25 stacks, in that order, for the comparison of
            // the labels after the loop.
            whiteInBadge.push_back(countPixels(image, badge, isWhite));
        }
    }
    // "x5" is narrower than "x10", and 25 stacks read "x10" too.
    ASSERT_EQ(whiteInBadge.size(), 3u);
    EXPECT_GT(whiteInBadge[0], 0);
    EXPECT_GT(whiteInBadge[1], whiteInBadge[0]);
    EXPECT_EQ(whiteInBadge[2], whiteInBadge[1]);
}

TEST(MultiUnitOverlayPainter, ALargerUnitsRingIsCentredOnItsCellsAtTwiceTheSize) {
    const QImage large = render(unitWith({kills(3)}, {64, 64}, {2, 2}));
    // Two by two cells of 64 px starting at (64, 64) have their middle at (128, 128). The ring's
    // radius doubles as well, to 2 * 22 * 0.85 = 37.4 px.
    const QPointF centre(64 + 64, 64 + 64);
    EXPECT_GT(pixel(large, polar(centre, -90, 2 * 22 * 0.85)).alpha(), 200);
    EXPECT_GT(pixel(large, polar(centre, 30, 2 * 22 * 0.85)).alpha(), 200);
    // Where a one-cell ring would have its first orb there is nothing.
    EXPECT_LT(pixel(large, polar(QPointF(96, 96), -90, 22 * 0.85)).alpha(), 40);
    // The orbs are twice as wide: 9 px beside an orb's centre is its body, not only its halo.
    const QImage small = render(unitWith({kills(3)}));
    const QPointF smallOrb = polar(QPointF(96, 96), -90, 22 * 0.85);
    const QPointF largeOrb = polar(centre, -90, 2 * 22 * 0.85);
    // The same offset is probed beside a small and a large orb. The margin of 100 in alpha
    // separates an orb's body from its halo.
    EXPECT_LT(pixel(small, smallOrb + QPointF(9, 0)).alpha() + 100, pixel(large, largeOrb + QPointF(9, 0)).alpha());
}

TEST(MultiUnitOverlayPainter, TheSoulOfAFreshKillComesFromTheKillsCell) {
    // 0.1 s after the update the wisps are still far out, 100 to 175 px, in a fan of +-46 degrees
    // on the side of the kill.
    const QPointF centre(192 + 32, 192 + 32);
    // Counts visible pixels within 25 degrees of a direction and 80 to 200 px from the centre. The
    // lower limit keeps the orbs and the badge, which lie much closer in, out of the count.
    auto wispsAt = [&](const QImage& image, double degrees) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QPointF d = QPointF(x + 0.5, y + 0.5) - centre;
                const double distance = std::hypot(d.x(), d.y());
                // The remainder brings the difference into -180 to 180, so directions on either
                // side of the wrap compare correctly: -170 against 180 gives -350, which becomes
                // 10.
                const double off = std::remainder(std::atan2(d.y(), d.x()) * 180.0 / kPi - degrees, 360.0);
                if (distance > 80 && distance < 200 && std::fabs(off) < 25 && isVisible(image.pixelColor(x, y))) {
                    ++count;
                }
            }
        }
        return count;
    };
    struct Case {
        std::string name;
        std::optional<Position> source;
        int64_t ageMs;
        std::optional<double> fromDegrees;
    };
    // Positions are row first, then column: from (5, 5), the cell (5, 7) lies to the right and (8,
    // 5) below. Without a kill cell, or with the unit's own, there is no direction to take and the
    // wisps come from the upper left, at -135 degrees.
    const std::vector<Case> cases{
        {"kill to the right", Position(5, 7), 100, 0.0}, {"kill below", Position(8, 5), 100, 90.0},
        {"no kill cell", std::nullopt, 100, -135.0},     {"kill on its own cell", Position(5, 5), 100, -135.0},
        {"settled", Position(5, 7), 800, std::nullopt},
    };
    for (const auto& c : cases) {
        // The corner at 192 puts the unit's centre at 224, the middle of the 448 px image, so the
        // 200 px search radius fits on all sides.
        Inputs inputs = unitWith({kills(3, kSettledMs - c.ageMs, c.source)}, {192, 192});
        const QImage image = render(inputs, {448, 448});
        // The settled row has no direction, so it looks to the right, where its kill cell lies,
        // and must find no wisps.
        const double towards = c.fromDegrees.value_or(0.0);
        EXPECT_EQ(wispsAt(image, towards) > 30, c.fromDegrees.has_value()) << c.name;
        // The fan reaches 46 degrees to either side and the search 25, together 71, so a sector 90
        // degrees away must be empty.
        for (double away : {90.0, 180.0, 270.0}) {
            EXPECT_EQ(wispsAt(image, towards + away), 0) << c.name << ", " << away << " degrees away";
        }
    }
    const UnitOverlay right = kills(3, kUpdatedMs, Position(5, 7));
    // Two columns to the right in the same row is angle 0; when the unit's own cell is unknown
    // there is no angle at all.
    EXPECT_NEAR(*MultiUnitOverlayPainter::killSourceDirection(right, Position(5, 5)), 0.0, 1e-12);
    EXPECT_FALSE(MultiUnitOverlayPainter::killSourceDirection(right, std::nullopt));
}

TEST(MultiUnitOverlayPainter, TheNewestOrbSpawnsFromTheCentre) {
    const QPointF centre(96, 96);
    // The third of three orbs belongs at -90 + 2 * 120 = 150 degrees, at the lower left of the
    // ring.
    const QPointF lastOrbOnRing = polar(centre, -90 + 2 * 120, 22 * 0.85);
    // Right after the update the third orb is still at the centre, huge and faint; later it sits
    // on the ring like the others.
    const QImage spawning = render(unitWith({kills(3, kSettledMs - 10)}));
    const QImage settled = render(unitWith({kills(3, kSettledMs - 800)}));
    EXPECT_GT(pixel(settled, lastOrbOnRing).alpha(), 200);
    // The margin of 60 makes sure the orb is really absent from its place and not merely a little
    // fainter.
    EXPECT_LT(pixel(spawning, lastOrbOnRing).alpha(), pixel(settled, lastOrbOnRing).alpha() - 60);
    // A kill stack without a look is drawn with the default one, in its own colour (here the same
    // as the default base colour, as it has no maximum).
    const UnitOverlay unlimited = UnitOverlay::killStack("u", {.itemId = "blade", .stacks = 3, .maxStacks = -1},
                                                         KillStackOverlayConfig::defaults(), kUpdatedMs);
    UnitOverlay bare = unlimited;
    // Only the look is removed; stacks and times stay the same, so the two renderings must match
    // exactly.
    bare.killStackConfig.reset();
    EXPECT_EQ(render(unitWith({bare})), render(unitWith({unlimited})));
}

// --- Shields ---------------------------------------------------------------------------------

TEST(MultiUnitOverlayPainter, ShieldIntensityFollowsItsFill) {
    struct Case {
        int64_t value, max;
        double intensity;
    };
    // The intensity runs from 0.4 when empty to 1 when full: 2 of 8 gives 0.4 + 0.6 * 0.25 = 0.55.
    // A value above the maximum is held at 1, and a maximum of 0 or less counts as full, which
    // avoids dividing by it.
    const std::vector<Case> cases{{8, 8, 1.0}, {2, 8, 0.55}, {0, 8, 0.4}, {12, 8, 1.0}, {5, 0, 1.0}, {5, -1, 1.0}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(MultiUnitOverlayPainter::shieldIntensity(shield(c.value, c.max)), c.intensity)
            << c.value << " of " << c.max;
    }
}

TEST(MultiUnitOverlayPainter, AShieldIsACyanRingAroundTheFootprint) {
    // At time 0 the pulse is 0.92: the ring's radius is 25.8 and particle 0 sits on it straight
    // to the right.
    auto isCyan = [](const QColor& c) { return c.alpha() > 60 && c.blue() > c.red() + 60 && c.green() > c.red() + 60; };
    // Adds up a measure over the pixels whose centres lie between two radii. The callback decides
    // whether that is a count of cyan pixels or a sum of alpha.
    auto inRing = [](const QImage& image, QPointF centre, double inner, double outer, auto&& measure) {
        double total = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const double d = std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y());
                if (d >= inner && d <= outer) {
                    total += measure(image.pixelColor(x, y));
                }
            }
        }
        return total;
    };
    auto cyanCount = [&](const QColor& c) { return isCyan(c) ? 1.0 : 0.0; };
    auto alphaOf = [](const QColor& c) { return static_cast<double>(c.alpha()); };
    struct Case {
        std::string name;
        QSize footprint;
        QPointF centre;
    };
    // The larger footprint moves the centre from (96, 96) to (128, 128) but leaves the radius
    // alone, unlike the kill stack ring, which grows.
    const std::vector<Case> cases{{"one cell", {1, 1}, {96, 96}}, {"two by two", {2, 2}, {128, 128}}};
    for (const auto& c : cases) {
        const QImage full = render(unitWith({shield(8, 8)}, {64, 64}, c.footprint));
        EXPECT_GT(inRing(full, c.centre, 22, 32, cyanCount), 100) << c.name;
        // 28 * 0.92 = 25.76 px to the right of the centre.
        EXPECT_TRUE(isWhite(pixel(full, c.centre + QPointF(28 * 0.92, 0)))) << c.name << ": particle";
        // Its size does not grow with the footprint: nothing far outside the ring.
        EXPECT_EQ(inRing(full, c.centre, 42, 70, cyanCount), 0) << c.name;
        EXPECT_LT(pixel(full, c.centre).alpha(), 60) << c.name;
    }
    // A nearly spent shield is fainter.
    const double full = inRing(render(unitWith({shield(8, 8)})), QPointF(96, 96), 18, 36, alphaOf);
    const double quarter = inRing(render(unitWith({shield(2, 8)})), QPointF(96, 96), 18, 36, alphaOf);
    // The intensities are 1 and 0.55, so the alpha sums should differ by roughly that ratio. The
    // bounds 0.35 and 0.75 leave room on both sides for rounding and overlapping layers.
    EXPECT_LT(quarter, 0.75 * full);
    EXPECT_GT(quarter, 0.35 * full);
}

// --- Buffs -----------------------------------------------------------------------------------

TEST(MultiUnitOverlayPainter, BuffBadgeIcon) {
    // The badge is at (8, 8) from the unit's corner; the arrow's stem reaches 5 below it, where no
    // glyph of size 7 does.
    const QPointF corner(16, 16);
    const QPointF badge = corner + QPointF(8, 8);
    const QRectF glyphBox(badge.x() - 3, badge.y() - 3, 6, 6);
    const QPointF stem = badge + QPointF(0, 4.5);
    // A green glyph is more opaque than the badge under it; a white one lighter in every channel.
    auto isGreen = [](const QColor& c) {
        return c.alpha() > 200 && c.green() > c.red() + 40 && c.green() > c.blue() + 40;
    };
    auto isLight = [](const QColor& c) { return c.alpha() > 150 && std::min({c.red(), c.green(), c.blue()}) > 170; };
    struct Case {
        std::string name;
        std::optional<std::string> iconId;
        std::string category;
        bool greenGlyph;
        bool whiteGlyph;
        bool arrow;
    };
    // The rows follow the lookup: a known id wins, then the category's glyph, then the drawn
    // arrow. The heart has a colour of its own and the other glyphs are white. The arrow also
    // passes through the glyph box, so its rows expect light pixels there too.
    const std::vector<Case> cases{
        {"regeneration heart", "buff_regen", "physical", true, false, false},
        {"unknown id, poison flask", "buff_mystery", "poison", false, true, false},
        {"no id, category glyph", std::nullopt, "physical", false, true, false},
        {"unknown id and category", "buff_mystery", "solar", false, true, true},
        {"nothing known", std::nullopt, "", false, true, true},
    };
    for (const auto& c : cases) {
        const QImage image = render(unitWith({buff(c.iconId, c.category)}, corner));
        EXPECT_EQ(countPixels(image, glyphBox, isGreen) > 3, c.greenGlyph) << c.name;
        EXPECT_EQ(countPixels(image, glyphBox, isLight) > 1, c.whiteGlyph) << c.name;
        EXPECT_EQ(isWhite(pixel(image, stem)), c.arrow) << c.name;
    }
}

TEST(MultiUnitOverlayPainter, AFlameBuffBurnsAroundTheUnitInsteadOfABadge) {
    const QPointF corner(64, 64);
    auto isFlame = [](const QColor& c) {
        return c.alpha() > 100 && c.red() > 200 && c.blue() < 120 && c.green() < 230;
    };
    auto isPurple = [](const QColor& c) {
        return c.alpha() > 80 && c.blue() > c.green() + 60 && c.red() > c.green() + 60;
    };
    // The flames stand on a ring 0.38 cell widths around the footprint's centre.
    const QRectF ring(corner.x() + 32 - 40, corner.y() + 32 - 50, 80, 80);
    const QRectF badge(corner.x() + 3, corner.y() + 3, 10, 10);
    struct Case {
        std::string name;
        std::optional<std::string> iconId;
        bool flames;
    };
    // The id is searched for "flame" anywhere and with exact case, so "buff_Flame" gets the
    // ordinary badge.
    const std::vector<Case> cases{
        {"flame in the middle of the id", "buff_flame_aura", true},
        {"id that is only flame", "flame", true},
        {"plain buff", "buff_power", false},
        {"capitalised", "buff_Flame", false},
    };
    for (const auto& c : cases) {
        const QImage image = render(unitWith({buff(c.iconId, "magical")}, corner));
        EXPECT_EQ(countPixels(image, ring, isFlame) > 100, c.flames) << c.name;
        // The badge of a "magical" buff is purple. It must be missing exactly when the flames are
        // drawn, since they replace it.
        EXPECT_EQ(countPixels(image, badge, isPurple) > 10, !c.flames) << c.name;
    }
}

TEST(MultiUnitOverlayPainter, MiniStackBadges) {
    const QPoint corner(16, 16);
    auto isLight = [](const QColor& c) { return c.alpha() > 150 && std::min({c.red(), c.green(), c.blue()}) > 150; };
    struct Case {
        std::string name;
        UnitOverlay overlay;
        // Centre of the stack badge measured from the unit's corner. It lies 5 right and 3 below
        // the main badge, which is at (8, 8) for a buff and (19, 8) for a status.
        QPoint badge;
        bool shown;
    };
    const std::vector<Case> cases{
        {"buff, one stack", buff("buff_power", "physical", 1), {13, 11}, false},
        {"buff, three stacks", buff("buff_power", "physical", 3), {13, 11}, true},
        {"status, one stack", status("curse", false, 1), {24, 11}, false},
        {"status, three stacks", status("curse", false, 3), {24, 11}, true},
    };
    for (const auto& c : cases) {
        const QImage image = render(unitWith({c.overlay}, corner));
        const QPoint at = corner + c.badge;
        // The badge's right end holds no text; right of its middle are the light digits.
        EXPECT_EQ(image.pixelColor(at + QPoint(5, 0)).alpha() > 180, c.shown) << c.name;
        // Counting light pixels as well shows that the badge carries a number and is not just an
        // empty disc.
        EXPECT_EQ(countPixels(image, QRectF(at.x(), at.y() - 3, 5, 6), isLight) > 1, c.shown) << c.name;
    }
    // The flame badge carries its own stack badge.
    const QImage one = render(unitWith({buff("buff_flame", "physical", 1)}, corner));
    const QImage four = render(unitWith({buff("buff_flame", "physical", 4)}, corner));
    const QPoint flameBadge = corner + QPoint(13 + 5, 7);
    // The flames cover this area with either stack count, so the check is that the extra stacks
    // change the pixel.
    EXPECT_NE(one.pixelColor(flameBadge), four.pixelColor(flameBadge));
    EXPECT_GT(four.pixelColor(flameBadge).red(), 200);
}

// --- Statuses --------------------------------------------------------------------------------

TEST(MultiUnitOverlayPainter, StatusBadgeAndDamageOverTime) {
    const QPointF corner(16, 16);
    // The colour range of the drop, kept apart from the purple badge by demanding little blue.
    auto isOrange = [](const QColor& c) {
        return c.alpha() > 150 && c.red() > 220 && c.green() > 120 && c.green() < 235 && c.blue() < 90;
    };
    auto isPurple = [](const QColor& c) {
        return c.alpha() > 80 && c.blue() > c.green() + 60 && c.red() > c.green() + 60;
    };
    struct Case {
        std::string name;
        bool hasDot;
        double frequency;
    };
    // Damage over time pulses at 2.5 cycles a second instead of 1.
    const std::vector<Case> cases{{"damage over time", true, 2.5}, {"no damage over time", false, 1.0}};
    for (const auto& c : cases) {
        const UnitOverlay overlay = status("magical", c.hasDot);
        EXPECT_DOUBLE_EQ(MultiUnitOverlayPainter::statusPulseFrequency(overlay), c.frequency) << c.name;
        const QImage image = render(unitWith({overlay}, corner));
        // The badge at (19, 8), the drop at (13, 4).
        EXPECT_GT(countPixels(image, QRectF(corner.x() + 13, corner.y() + 2, 12, 12), isPurple), 10) << c.name;
        EXPECT_EQ(countPixels(image, QRectF(corner.x() + 10, corner.y() + 0.5, 6, 7), isOrange) > 4, c.hasDot)
            << c.name;

        // The glow beside the badge is brightest a quarter cycle in and faintest at three quarters.
        auto glowAt = [&](double seconds) {
            Inputs inputs = unitWith({overlay}, corner);
            inputs.timeSeconds = seconds;
            return pixel(render(inputs), corner + QPointF(19, 15)).alpha();
        };
        // A sine peaks at a quarter cycle and bottoms out at three quarters. At 2.5 cycles a
        // second those moments are 0.1 s and 0.3 s; at 1 they are 0.25 s and 0.75 s.
        EXPECT_GT(glowAt(0.25 / c.frequency), glowAt(0.75 / c.frequency) + 3) << c.name;
    }
    // Unknown icons and categories fall back to the downward arrow, whose stem rises 5 above the
    // badge.
    const QImage arrow = render(unitWith({status("solar", false)}, corner));
    // Probes 4.5 px above the badge's centre, the mirror image of the stem check for the buff's
    // upward arrow.
    EXPECT_TRUE(isWhite(pixel(arrow, corner + QPointF(19, 8 - 4.5))));
}

} // namespace
} // namespace zd
