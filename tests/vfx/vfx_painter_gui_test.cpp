// The effect painter into images, probed at a few pixels: when each layer shows, where each
// category stands and what it draws, the particles' birth, motion and fading, the suit symbol,
// and the easing curves.

#include "vfx/vfx_painter.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

// Fixed start in microseconds. Frames are painted at this time plus a chosen offset, never at the
// wall clock, so a probe sees the same moment on each run.
constexpr int64_t kStartUs = 1'700'000'000'000'000LL;
constexpr int kSide = 240;

// Linear easing makes eased progress equal to the elapsed share of the duration, so 250 ms into a
// one-second layer is exactly 0.25 and positions can be worked out by hand. Members not set here
// keep the VfxLayer defaults, and several tests count on the default duration being one second.
VfxLayer layerOf(VfxCategory category, std::vector<VfxArgb> colors = {0xFFFF0000}) {
    VfxLayer layer;
    layer.category = category;
    layer.blend = VfxBlend::normal;
    layer.easing = VfxEasing::linear;
    // Each colour gets 0 as its second member, also when there are several. The three-colour glow
    // test still expects the middle colour half way out, so there the spread follows the order of
    // the colours, not this value.
    for (const VfxArgb color : colors) {
        layer.colors.push_back({color, 0});
    }
    return layer;
}

std::shared_ptr<const VfxDefinition> definitionOf(std::vector<VfxLayer> layers) {
    auto definition = std::make_shared<VfxDefinition>();
    definition->id = "probe";
    definition->layers = std::move(layers);
    return definition;
}

// An empty source or target means that end is missing, which is how the tests reach the fallback
// positions. Leaving out the suit gives an effect without a symbol; an empty string would be a
// suit that is present but unknown.
EffectState stateOf(std::vector<VfxLayer> layers, std::optional<QPointF> source, std::optional<QPointF> target,
                    std::optional<std::string> suit = std::nullopt) {
    VfxInstance instance;
    instance.id = "vfx_0";
    instance.definition = definitionOf(std::move(layers));
    instance.startTimeUs = kStartUs;
    instance.sourceOffset = source;
    instance.targetOffset = target;
    instance.suit = std::move(suit);
    return EffectState::forInstance(std::move(instance), 7);
}

// The effect painted alone into a transparent image, elapsedMs after its start.
QImage paintAt(EffectState& state, int64_t elapsedMs) {
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    VfxPainter({&state}, kStartUs + elapsedMs * 1000).paint(painter, image.size());
    // Ends the painter before the image is handed back, so that no active painter still refers to
    // it.
    painter.end();
    return image;
}

// The point is rounded to the nearest pixel and must lie inside the image. The farthest probes
// here, such as the target plus (40, 40) at (220, 200), stay within the 240 pixel side.
int alphaAt(const QImage& image, QPointF at) { return qAlpha(image.pixel(at.toPoint())); }
// The straight (not premultiplied) colour of a pixel.
QColor colorAt(const QImage& image, QPointF at) { return image.pixelColor(at.toPoint()).toRgb(); }

// Kept in the build tree for a person to look at, over a dark board colour.
void saveForALook(const QImage& image, const QString& name) {
    const QString folder = QCoreApplication::applicationDirPath() + "/test_output/vfx_painter";
    QDir().mkpath(folder);
    QImage shown(image.size(), QImage::Format_RGB32);
    shown.fill(QColor(0x26, 0x32, 0x38));
    QPainter painter(&shown);
    painter.drawImage(0, 0, image);
    painter.end();
    shown.save(QDir(folder).filePath(name));
}

// Alpha alone decides: in a premultiplied image a pixel with alpha 0 carries no colour either. The
// scan stops at the first pixel that shows.
bool isBlankImage(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0) {
                return false;
            }
        }
    }
    return true;
}

// The last frame time belongs to VfxPainter as a whole, not to one painter, and decides how far
// particles move in the next frame. It is reset before and after each test so that no test
// inherits a step from another one.
class VfxPainterTest : public ::testing::Test {
protected:
    void SetUp() override { VfxPainter::resetLastFrameTime(); }
    void TearDown() override { VfxPainter::resetLastFrameTime(); }

    // Source and target lie 140 px apart across and 120 px down, about 184 px in all, so that what
    // is drawn at one end does not reach a probe at the other.
    const QPointF source{40, 40};
    const QPointF target{180, 160};
};

TEST_F(VfxPainterTest, ALayerShowsFromItsDelayForItsDurationOrOverAndOverWhenItLoops) {
    struct Case {
        const char* name;
        double delay;
        double duration;
        bool loop;
        int64_t elapsedMs;
        bool drawn;
    };
    // The delay is inclusive: 499 ms shows nothing and 500 ms does. The row at 1200 ms proves that
    // the duration counts from the delay: it is 0.7 s into the layer, though already past 1.0 s
    // after the effect's start.
    const std::vector<Case> cases = {
        {"before its delay", 0.5, 1.0, false, 250, false}, {"just before its delay", 0.5, 1.0, false, 499, false},
        {"at its delay", 0.5, 1.0, false, 500, true},      {"within", 0.5, 1.0, false, 1200, true},
        {"past its end", 0.0, 1.0, false, 1100, false},    {"a loop past one round", 0.0, 1.0, true, 1100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VfxLayer layer = layerOf(VfxCategory::aura);
        layer.delay = c.delay;
        layer.duration = c.duration;
        layer.loop = c.loop;
        EffectState state = stateOf({layer}, std::nullopt, target);
        EXPECT_EQ(alphaAt(paintAt(state, c.elapsedMs), target) > 0, c.drawn);
    }

    // A loop starts its progress again every round: a projectile is back where it set off.
    VfxLayer flight = layerOf(VfxCategory::projectile);
    flight.loop = true;
    EffectState looping = stateOf({flight}, source, target);
    const QImage firstRound = paintAt(looping, 250);
    const QImage secondRound = paintAt(looping, 1250);
    // At 250 ms of a one-second linear flight the progress is 0.25, which puts the projectile at
    // (40 + 35, 40 + 30) = (75, 70).
    const QPointF quarter = source + (target - source) * 0.25;
    EXPECT_GT(alphaAt(firstRound, quarter), 0);
    // The whole images are compared, not one pixel: 1250 ms is the same 0.25 of the second round,
    // so nothing in the layer may depend on the total time.
    EXPECT_EQ(firstRound, secondRound);
}

TEST_F(VfxPainterTest, AProjectileFliesFromSourceToTargetOrStandsWhereItCan) {
    struct Case {
        const char* name;
        std::optional<QPointF> from;
        std::optional<QPointF> to;
        double arc;
        QPointF expected;
    };
    // The middle is (110, 100). An arc of 30 is at its full height half way, which gives (110,
    // 70), as y grows down the screen.
    const QPointF middle = (source + target) / 2;
    const std::vector<Case> cases = {
        {"half way", source, target, 0, middle},
        {"lifted by its arc", source, target, 30, middle - QPointF(0, 30)},
        {"only a target", std::nullopt, target, 0, target},
        {"only a source", source, std::nullopt, 0, source},
        {"neither: the origin", std::nullopt, std::nullopt, 0, QPointF(0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VfxLayer layer = layerOf(VfxCategory::projectile);
        // The other rows leave the arc as the layer has it by default, and they expect no lift, so
        // the default must mean a straight flight.
        if (c.arc > 0) {
            layer.projectile_arc = c.arc;
        }
        // The position is first asked for directly at progress 0.5, then looked for in the picture
        // at 500 ms, which is the same progress. A failure of only the second check points to the
        // painting, not to the position.
        EXPECT_EQ(projectilePosition(layer, 0.5, c.from, c.to), c.expected);
        EffectState state = stateOf({layer}, c.from, c.to);
        const QImage image = paintAt(state, 500);
        // An expected point on the image's border is probed one pixel further in: the origin (0,
        // 0) becomes (1, 1), while the other rows are probed where they are.
        const QPointF probe = c.expected + QPointF(c.expected.x() < 5 ? 1 : 0, c.expected.y() < 5 ? 1 : 0);
        const QColor core = colorAt(image, probe);
        EXPECT_EQ(core.red(), 255);
        EXPECT_GT(core.green(), 150) << "its white core over the red glow";
        // About 57 px away on the diagonal there must be nothing, so the glow is a local spot and
        // does not cover the picture.
        EXPECT_EQ(alphaAt(image, c.expected + QPointF(40, 40)), 0);
    }
}

TEST_F(VfxPainterTest, AGlowRunsThroughItsColoursAtTheLayerOpacity) {
    // Scale 5: a glow of radius 60 around a white core of 18.
    VfxLayer single = layerOf(VfxCategory::projectile, {0xFF2196F3});
    single.scale = 5;
    single.opacity = 0.8;
    // With only a target the projectile stands still there, so the glow's centre is known exactly
    // and distances can be measured from (120, 120).
    EffectState one = stateOf({single}, std::nullopt, QPointF(120, 120));
    const QImage lone = paintAt(one, 0);
    // 20 px out is just past the white core of 18, so this is the glow's own colour. Its alpha is
    // 0.8 * (1 - 20/60), about 0.53; at 59 px it is down to roughly 3 of 255, hence the limit of
    // 8.
    const QColor inner = colorAt(lone, {120 + 20, 120});
    EXPECT_NEAR(inner.alphaF(), 0.8 * (1 - 20.0 / 60), 0.03) << "fades from the layer opacity to nothing";
    EXPECT_NEAR(inner.blue(), 0xF3, 3);
    EXPECT_LE(alphaAt(lone, {120 + 59, 120}), 8);

    // A single colour fades to nothing towards the rim, but several colours run from one to the
    // next and keep the layer opacity right out to the edge. This case fixes that difference.
    VfxLayer three = layerOf(VfxCategory::projectile, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF});
    three.scale = 5;
    EffectState many = stateOf({three}, std::nullopt, QPointF(120, 120));
    const QImage banded = paintAt(many, 0);
    const QColor middle = colorAt(banded, {120 + 30, 120});
    EXPECT_GT(middle.green(), 240) << "the middle colour half way out";
    EXPECT_LT(middle.red() + middle.blue(), 15);
    // The pixel's centre lies about 57.5 px out, 0.958 of the radius. That is about 0.92 of the
    // way from green at one half to blue at the rim, so blue is near 234.
    const QColor rim = colorAt(banded, {120 + 57, 120});
    EXPECT_GT(rim.blue(), 230);
    EXPECT_EQ(rim.alpha(), 255) << "every colour at the layer opacity";
}

TEST_F(VfxPainterTest, AnImpactBurstsAndFadesAndAGrowingOneOvershootsOnTheBackCurve) {
    const QPointF at(120, 120);
    struct Case {
        const char* name;
        std::optional<bool> grow;
        VfxEasing easing;
        int64_t elapsedMs;
        double litAt;   // a distance from the centre that shows
        double blankAt; // and one that does not
    };
    // The rows fit a full radius of 30. At 250 ms linear growth gives 0.25 * 30 = 7.5, between the
    // probes at 6 and 9. At 600 ms the back curve gives 1 + 2.70158 * -0.064 + 1.70158 * 0.16,
    // about 1.099, so the radius is about 33, beyond its final size.
    const std::vector<Case> cases = {
        {"full radius", std::nullopt, VfxEasing::linear, 0, 29, 32},
        {"growing, early", true, VfxEasing::linear, 250, 6, 9},
        {"growing past its radius", true, VfxEasing::back, 600, 32, 35},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same colour is given twice to get a flat disc with a hard edge. A single colour
        // could fade out towards the rim, and the place where it stops showing would then be hard
        // to probe.
        VfxLayer layer = layerOf(VfxCategory::impact, {0xFFFFC107, 0xFFFFC107});
        layer.impact_grow = c.grow;
        layer.easing = c.easing;
        EffectState state = stateOf({layer}, std::nullopt, at);
        const QImage image = paintAt(state, c.elapsedMs);
        EXPECT_GT(alphaAt(image, at + QPointF(c.litAt, 0)), 0);
        EXPECT_EQ(alphaAt(image, at + QPointF(c.blankAt, 0)), 0);
    }
    // Its opacity falls with its progress.
    VfxLayer fading = layerOf(VfxCategory::impact, {0xFFFFC107, 0xFFFFC107});
    EffectState state = stateOf({fading}, std::nullopt, at);
    // At 750 ms a quarter of the opacity is left, 255 * 0.25 or about 64. The probe 10 px out sees
    // that full value because the disc is flat.
    EXPECT_NEAR(alphaAt(paintAt(state, 750), at + QPointF(10, 0)), 255 * 0.25, 3);
}

TEST_F(VfxPainterTest, ImpactsAndAurasStandAtTheirAnchorAndTrailsAtTheTarget) {
    struct Case {
        const char* name;
        VfxCategory category;
        std::string anchor;
        std::optional<QPointF> from;
        std::optional<QPointF> to;
        std::optional<QPointF> expected;
    };
    // The rules behind the rows: impacts and auras take the end their anchor names and fall back
    // to the other one when it is missing; a trail stands at the target although its anchor says
    // source; with no end at all nothing is drawn, unlike a projectile, which goes to the origin.
    const std::vector<Case> cases = {
        {"impact at the target", VfxCategory::impact, "target", source, target, target},
        {"impact anchored at the source", VfxCategory::impact, "source", source, target, source},
        {"aura anchored at a missing source", VfxCategory::aura, "source", std::nullopt, target, target},
        {"aura at a missing target", VfxCategory::aura, "target", source, std::nullopt, source},
        {"trail at the target", VfxCategory::trail, "source", source, target, target},
        {"screen layer at the source", VfxCategory::screen, "target", source, std::nullopt, source},
        {"nowhere to stand", VfxCategory::impact, "target", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VfxLayer layer = layerOf(c.category);
        layer.anchor = c.anchor;
        EffectState state = stateOf({layer}, c.from, c.to);
        const QImage image = paintAt(state, 100);
        // The row without a place has to leave the loop here, since the checks below read the
        // expected point, which it does not have.
        if (!c.expected) {
            EXPECT_TRUE(isBlankImage(image));
            continue;
        }
        EXPECT_GT(alphaAt(image, *c.expected + QPointF(3, 0)), 0);
        // The probe at the opposite end must stay empty, so a layer drawn at both ends would fail
        // as well as one drawn at the wrong end.
        const QPointF other = *c.expected == source ? target : source;
        EXPECT_EQ(alphaAt(image, other), 0);
    }
}

TEST_F(VfxPainterTest, AnAuraPulsesAndItsRingShows) {
    const QPointF at(120, 120);
    VfxLayer layer = layerOf(VfxCategory::aura, {0xFF9C27B0});
    layer.aura_radius = 40;
    layer.aura_pulse = 1; // one pulse a second: largest at 0.25 s, smallest at 0.75 s
    layer.duration = 2;
    EffectState state = stateOf({layer}, std::nullopt, at);
    // At rest the radius is 40, which would leave 44 blank and 36 lit. The pulse turns both
    // around: 46 at its top and 34 at its bottom.
    EXPECT_GT(alphaAt(paintAt(state, 250), at + QPointF(0, 44)), 0) << "1.15 x 40 at the top of its pulse";
    EXPECT_EQ(alphaAt(paintAt(state, 750), at + QPointF(0, 36)), 0) << "0.85 x 40 at the bottom";
    // The ring at 0.7 R is brighter than the gradient just inside it.
    const QImage plain = paintAt(state, 0);
    // At time 0 the pulse is at its zero crossing, so the radius is exactly 40 and the ring lies
    // at 0.7 * 40 = 28. A gradient that only falls outwards would be weaker there than at 24.
    EXPECT_GT(alphaAt(plain, at + QPointF(28, 0)), alphaAt(plain, at + QPointF(24, 0)));
}

TEST_F(VfxPainterTest, ABeamNeedsBothEnds) {
    VfxLayer beam = layerOf(VfxCategory::beam, {0xFFFFEB3B});
    EffectState alone = stateOf({beam}, std::nullopt, target);
    EXPECT_TRUE(isBlankImage(paintAt(alone, 200)));

    EffectState both = stateOf({beam}, source, target);
    const QImage image = paintAt(both, 0);
    const QPointF middle = (source + target) / 2;
    // Red is 255 in the yellow as well as in white, so it does not tell them apart. The blue check
    // below does: the yellow has only 0x3B, or 59, and more than 150 needs the white core.
    EXPECT_EQ(colorAt(image, middle).red(), 255) << "the white core over the yellow";
    EXPECT_GT(colorAt(image, middle).blue(), 150);
    // The offset runs almost at right angles to the beam and ends about 28 px from its line.
    EXPECT_EQ(alphaAt(image, middle + QPointF(-20, 20)), 0) << "a line, not a band";
}

TEST_F(VfxPainterTest, AdditiveLayersAddUpAndMultiplyOnesDarken) {
    QImage base(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    const QPointF at(120, 120);
    struct Case {
        const char* name;
        VfxBlend blend;
        QColor expected;
    };
    // Over a grey of 64, additive red gives 64 + 255, held at 255, and leaves green at 64.
    // Multiply gives 64 * 255 / 255 = 64 for red and 0 for green. Normal simply covers the grey.
    for (const Case& c : {Case{"additive", VfxBlend::additive, QColor(255, 64, 64)},
                          Case{"multiply", VfxBlend::multiply, QColor(64, 0, 0)},
                          Case{"normal", VfxBlend::normal, QColor(255, 0, 0)}}) {
        SCOPED_TRACE(c.name);
        // Filled again for each blend, as the previous round has painted on the same image.
        base.fill(QColor(64, 64, 64));
        VfxLayer layer = layerOf(VfxCategory::trail, {0xFFFF0000});
        layer.blend = c.blend;
        layer.scale = 3;
        EffectState state = stateOf({layer}, std::nullopt, at);
        // Painted straight onto the grey instead of through paintAt, whose transparent image would
        // give the blend modes nothing to work on.
        QPainter painter(&base);
        VfxPainter({&state}, kStartUs).paint(painter, base.size());
        painter.end();
        const QColor seen = colorAt(base, at);
        EXPECT_NEAR(seen.red(), c.expected.red(), 2);
        EXPECT_NEAR(seen.green(), c.expected.green(), 2);
    }
}

TEST_F(VfxPainterTest, ParticlesAreBornSpreadFadeShrinkAndDie) {
    // With the variances at 0 each particle has the same life, speed and size, so the checks below
    // can expect exact numbers. What still differs between particles is where on the ring and when
    // they are born.
    VfxParticleConfig config;
    config.count = 50;
    config.lifetime = 1;
    config.lifetime_variance = 0;
    config.speed = 100;
    config.speed_variance = 0;
    config.size = 10;
    config.size_variance = 0;
    config.size_over_life = 0;
    config.fade_in = 0.2;
    config.fade_out = 0.3;
    config.emit_shape = VfxShape::ring;
    config.emit_radius = 20;
    // The 0.5 is the delay in seconds before the first birth; the births then fall within the next
    // tenth of a second.
    ParticleSystem system(config, {0xFFFF0000}, 0.5, 3);
    const double start = 1000;
    system.initialize({100, 100}, start);
    // Had this call counted, there would be more than 50 particles or they would lie around (0,
    // 0); the size and distance checks below rule out both.
    system.initialize({0, 0}, start); // only the first call counts
    ASSERT_EQ(system.particles().size(), 50u);
    for (const Particle& particle : system.particles()) {
        EXPECT_NEAR(std::hypot(particle.position.x() - 100, particle.position.y() - 100), 20, 1e-9);
        EXPECT_GE(particle.birthTime, start + 0.5);
        EXPECT_LT(particle.birthTime, start + 0.6);
        EXPECT_EQ(particle.color, 0xFFFF0000u);
    }

    // Before its birth a particle waits where it is.
    Particle& first = system.particles().front();
    const QPointF born = first.position;
    system.update(first.birthTime - 0.01, 0.016);
    EXPECT_EQ(first.position, born);
    EXPECT_EQ(first.opacity, 1);

    // A tenth of its life in: half way up its fade-in, at 0.9 of its size; half way: full and half size.
    const double birth = first.birthTime;
    // The first argument is absolute time and sets the age, and with it opacity and size. The
    // second is the step and alone sets the movement: the age jumps by 0.1 s here, but the
    // particle moves only 100 * 0.016 = 1.6 px.
    system.update(birth + 0.1, 0.016);
    EXPECT_NEAR(first.opacity, 0.5, 1e-9);
    EXPECT_NEAR(first.size, 9, 1e-9);
    EXPECT_NEAR(std::hypot(first.position.x() - born.x(), first.position.y() - born.y()), 100 * 0.016, 1e-9);
    system.update(birth + 0.5, 0.016);
    EXPECT_NEAR(first.opacity, 1, 1e-9);
    EXPECT_NEAR(first.size, 5, 1e-9);
    // The fade-out takes the last 0.3 of the life, so it begins at 0.7. At 0.85 the opacity is (1
    // - 0.85) / 0.3 = 0.5.
    system.update(birth + 0.85, 0.016);
    EXPECT_NEAR(first.opacity, 0.5, 1e-9) << "half way down its fade-out";

    // Past every life the list is empty.
    system.update(start + 2, 0.016);
    EXPECT_TRUE(system.particles().empty());
}

TEST_F(VfxPainterTest, EmitShapesDragAndGravity) {
    VfxParticleConfig config;
    config.count = 40;
    config.emit_radius = 30;
    config.speed_variance = 0;
    config.emit_angle = 90; // straight down the screen
    config.emit_spread = 0;
    struct Case {
        VfxShape shape;
        double minDistance;
        double maxDistance;
    };
    // A star here says nothing about the birthplace: its particles start at the centre like those
    // of a point. A circle fills its area up to the radius, while a ring uses only its edge.
    for (const Case& c : {Case{VfxShape::point, 0, 0}, Case{VfxShape::circle, 0, 30}, Case{VfxShape::ring, 30, 30},
                          Case{VfxShape::star, 0, 0}}) {
        SCOPED_TRACE(std::string(vfxName(c.shape)));
        config.emit_shape = c.shape;
        ParticleSystem system(config, {}, 0, 11);
        system.initialize({0, 0}, 0);
        for (const Particle& particle : system.particles()) {
            const double distance = std::hypot(particle.position.x(), particle.position.y());
            EXPECT_GE(distance, c.minDistance - 1e-9);
            EXPECT_LE(distance, c.maxDistance + 1e-9);
            EXPECT_NEAR(particle.velocity.x(), 0, 1e-9);
            // The speed is not set in this test, so the 100 is the config's default. With no
            // spread all of it goes along y, which grows downwards.
            EXPECT_NEAR(particle.velocity.y(), 100, 1e-9);
            EXPECT_EQ(particle.color, 0xFFFFFFFFu) << "white without colours";
        }
    }

    // Drag slows only the sideways speed; gravity pulls down.
    config.emit_shape = VfxShape::point;
    config.emit_angle = 0;
    config.drag = 2;
    config.gravity = 50;
    config.lifetime_variance = 0;
    ParticleSystem system(config, {}, 0, 5);
    system.initialize({0, 0}, 0);
    Particle& particle = system.particles().front();
    system.update(particle.birthTime + 0.1, 0.1);
    // One step of 0.1 s with drag 2 leaves 100 * (1 - 0.2) = 80 sideways. Gravity adds 50 * 0.1 =
    // 5 downwards; drag on that speed too would leave 4.
    EXPECT_NEAR(particle.velocity.x(), 100 * (1 - 2 * 0.1), 1e-9);
    EXPECT_NEAR(particle.velocity.y(), 5, 1e-9);
}

TEST_F(VfxPainterTest, AFrameAfterAStallMovesParticlesByATenthOfASecondAtMost) {
    VfxLayer layer = layerOf(VfxCategory::impact);
    VfxParticleConfig config;
    config.count = 5;
    // The life of 20 s and the layer's 30 s outlast the pause of five seconds, so the same
    // particles are still there to be compared.
    config.lifetime = 20;
    config.lifetime_variance = 0;
    config.speed = 100;
    config.speed_variance = 0;
    layer.particles = config;
    layer.duration = 30;
    EffectState state = stateOf({layer}, std::nullopt, target);
    paintAt(state, 200); // the first frame steps 0.016 s
    ASSERT_EQ(state.particleSystems.size(), 1u);
    std::vector<QPointF> before;
    // The positions are copied because the next frame moves the particles in place.
    for (const Particle& particle : state.particleSystems[0].particles()) {
        before.push_back(particle.position);
    }
    // Five seconds lie between the frames. Uncapped, a speed of 100 would carry a particle 500 px;
    // with the step held at 0.1 s it moves 10.
    paintAt(state, 5200);
    const auto& after = state.particleSystems[0].particles();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        const double moved = std::hypot(after[i].position.x() - before[i].x(), after[i].position.y() - before[i].y());
        EXPECT_NEAR(moved, 100 * 0.1, 1e-6);
    }
    // The painter keeps the real time of the frame, in seconds, not the shortened step, so the
    // next frame is measured from here and does not catch up on the pause.
    EXPECT_DOUBLE_EQ(VfxPainter::lastFrameTime(), static_cast<double>(kStartUs + 5'200'000) / 1e6);
}

TEST_F(VfxPainterTest, ParticlesArePaintedAtTheTargetFromTheirBirth) {
    VfxLayer layer = layerOf(VfxCategory::trail);
    layer.opacity = 0; // only the particles show
    layer.duration = 2;
    VfxParticleConfig config;
    config.count = 12;
    // Without speed the particles stay where they are born, and with both fades at 0 they show at
    // full strength for their whole life, so one probe at the target is enough.
    config.speed = 0;
    config.speed_variance = 0;
    config.size = 12;
    config.size_variance = 0;
    config.fade_in = 0;
    config.fade_out = 0;
    layer.particles = config;
    layer.colors = {{0xFF4CAF50, 0}, {0xFF4CAF50, 1}};
    layer.delay = 0.3;
    EffectState state = stateOf({layer}, source, target);
    EXPECT_TRUE(isBlankImage(paintAt(state, 100))) << "not before the layer's particles are born";
    // The births start with the layer's delay at 0.3 s and end within the following tenth, so by
    // 600 ms all twelve are there.
    const QImage image = paintAt(state, 600);
    EXPECT_GT(colorAt(image, target).green(), 150);
    EXPECT_EQ(alphaAt(image, source), 0);
}

TEST_F(VfxPainterTest, TheSuitSymbolRisesHoldsAndFloatsAway) {
    struct Case {
        std::string suit;
        QString symbol;
        VfxArgb color;
    };
    // Suit names match in any letter case. A name that is not known and an empty one both give the
    // grey question mark instead of no symbol.
    for (const Case& c : {Case{"diamonds", "\u2666", 0xFFE53935}, Case{"Hearts", "\u2665", 0xFFE91E63},
                          Case{"clubs", "\u2663", 0xFF1E88E5}, Case{"SPADES", "\u2660", 0xFF7E57C2},
                          Case{"stars", "?", 0xFF9E9E9E}, Case{"", "?", 0xFF9E9E9E}}) {
        SCOPED_TRACE(c.suit);
        EXPECT_EQ(suitInfo(c.suit).symbol, c.symbol);
        EXPECT_EQ(suitInfo(c.suit).color, c.color);
    }

    // A layer that draws nothing, so only the symbol shows: held at half time, gone at the start.
    VfxLayer quiet = layerOf(VfxCategory::impact);
    quiet.opacity = 0;
    quiet.duration = 1;
    const QPointF at(120, 140);
    EffectState spades = stateOf({quiet}, std::nullopt, at, "SPADES");
    // At its very start the symbol is still fully transparent. With the layer's own opacity at 0
    // the whole image must then be empty, which also shows that the quiet layer adds nothing to
    // the later probes.
    EXPECT_TRUE(isBlankImage(paintAt(spades, 0)));
    const QImage held = paintAt(spades, 500);
    saveForALook(held, "suit_spades.png");
    // The symbol's body, 15 px above the cell centre, in the suit colour at 0.85.
    // The symbol at 0.85 over its own glow.
    const QColor body = colorAt(held, at - QPointF(0, 15));
    EXPECT_GT(body.alphaF(), 0.85);
    EXPECT_NEAR(body.red(), 0x7E, 25);
    EXPECT_NEAR(body.green(), 0x57, 25);
    EXPECT_NEAR(body.blue(), 0xC2, 25);
    // The suit colour has blue 194 and green 87, a distance of 107, so a grey or washed-out symbol
    // would not pass.
    EXPECT_GT(body.blue(), body.green() + 60) << "violet";
    EXPECT_GT(alphaAt(held, at - QPointF(0, 15) + QPointF(30, 0)), 0) << "its glow reaches past the glyph";
    EXPECT_EQ(alphaAt(held, at + QPointF(0, 90)), 0);

    EffectState unknown = stateOf({quiet}, std::nullopt, at, "stars");
    const QImage mark = paintAt(unknown, 500);
    bool grey = false;
    // An area is searched instead of one pixel, since a question mark is thin and where its
    // strokes fall depends on the font. The search ends at the first pixel that is nearly opaque,
    // close to 0x9E and equal in red and blue.
    for (int y = 100; y < 150 && !grey; ++y) {
        for (int x = 100; x < 140 && !grey; ++x) {
            const QColor seen = colorAt(mark, {double(x), double(y)});
            grey = seen.alpha() > 180 && std::abs(seen.red() - 0x9E) < 10 && seen.red() == seen.blue();
        }
    }
    EXPECT_TRUE(grey) << "a grey question mark";
}

TEST(VfxEasingTest, TheSevenCurves) {
    struct Case {
        VfxEasing easing;
        double half;
    };
    // The values at one half, worked out: bounce is in its second arc, 7.5625 * 0.0021 + 0.75 =
    // 0.7656; elastic dips just below zero, to -0.0156; back is already beyond its end at 1.0877.
    // Users of a curve must therefore accept results outside 0 to 1.
    const std::vector<Case> cases = {
        {VfxEasing::linear, 0.5},
        {VfxEasing::easeIn, 0.25},
        {VfxEasing::easeOut, 0.75},
        {VfxEasing::easeInOut, 0.5},
        {VfxEasing::bounce, 7.5625 * std::pow(0.5 - 1.5 / 2.75, 2) + 0.75},
        {VfxEasing::elastic, -std::pow(2.0, -5) * std::sin((5 - 10.75) * 2 * M_PI / 3)},
        {VfxEasing::back, 1 + 2.70158 * -0.125 + 1.70158 * 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(vfxName(c.easing)));
        EXPECT_NEAR(applyEasing(c.easing, 0), 0, 1e-9);
        EXPECT_NEAR(applyEasing(c.easing, 1), 1, 1e-9);
        EXPECT_NEAR(applyEasing(c.easing, 0.5), c.half, 1e-9);
    }
    // The curve has two halves with different formulas: 2 * 0.25² = 0.125 before the middle and 1
    // - 2 * 0.25² = 0.875 after it.
    EXPECT_NEAR(applyEasing(VfxEasing::easeInOut, 0.25), 0.125, 1e-9);
    EXPECT_NEAR(applyEasing(VfxEasing::easeInOut, 0.75), 0.875, 1e-9);
    EXPECT_GT(applyEasing(VfxEasing::back, 0.6), 1) << "the back curve overshoots";
    // Bounce is made of several arcs, and these two probes reach the first and the last: 0.2 lies
    // before 1 / 2.75 and gives 0.3025, and 0.95 lies after 2.5 / 2.75 and gives about 0.9845.
    EXPECT_NEAR(applyEasing(VfxEasing::bounce, 0.2), 7.5625 * 0.04, 1e-9);
    EXPECT_NEAR(applyEasing(VfxEasing::bounce, 0.95), 7.5625 * std::pow(0.95 - 2.625 / 2.75, 2) + 0.984375, 1e-9);

    // The opacity replaces the colour's alpha and does not multiply it: 0.5 * 255 = 127.5 rounds
    // to 0x80, and a colour with alpha 0 becomes opaque. Values outside 0 to 1 are held at the
    // limits, so 2 gives FF and -1 gives 00.
    EXPECT_EQ(withOpacity(0xFF123456, 0.5), 0x80123456u);
    EXPECT_EQ(withOpacity(0x00123456, 2), 0xFF123456u);
    EXPECT_EQ(withOpacity(0xFF123456, -1), 0x00123456u);
}

} // namespace
} // namespace zd
