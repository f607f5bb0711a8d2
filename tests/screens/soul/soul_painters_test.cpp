/*
 * Checks the two painters that draw a soul attack, SoulStagePainter for the scenery and
 * SoulAttackPainter for what happens on it. The first tests call their static helpers with tables
 * of numbers. The render tests build a simulation with makeSim(), advance it with run(), sometimes
 * set its public fields directly, and paint it with frame(). They then sample pixels at places
 * that screenOf() or displayOf() works out from the layout. The last test adds a temporary asset
 * folder to follow a sprite from its first request to its drawing.
 */
#include "screens/soul/soul_attack_painter.h"
#include "screens/soul/soul_stage_painter.h"

#include "platform/asset_bundle.h"
#include "platform/files.h"
#include "platform/log.h"
#include "screens/world/world_sprite_cache.h"
#include "soul_core/soul_sim.h"
#include "support/posted_steps.h"
#include "support/soul_attack_builders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace zd::soul_painters_test {
namespace {

using test::soulAttack;
using test::soulPhase;

constexpr QSizeF kWindow(1280, 720);
constexpr QRgb kPage = 0xFF3A6A4A;

// The event callback does nothing, so the tests read the simulation's state and not its events.
// The definition is moved in, and maxHp is passed twice.
std::unique_ptr<SoulSim> makeSim(SoulAttackDef def, int64_t maxHp = 20, bool revive = false) {
    return std::make_unique<SoulSim>(
        std::move(def), maxHp, [](const SoulSimEvent&) {}, revive, 5, maxHp);
}

// Ticks in frames of 1/60 s for the given simulated time.
void run(SoulSim& sim, double seconds, const SoulInput& input = {}) {
    // Rounding keeps a product that falls just below a whole number from losing a tick: 0.4 s
    // gives 24 ticks.
    for (int i = 0; i < static_cast<int>(std::round(seconds * 60)); ++i) {
        sim.tick(input, 1.0 / 60);
    }
}

// Inside the soul's shape whatever its suit, clear of its white dot and outline.
constexpr QPoint kInSoul(-2, -3);

// One frame as the overlay stacks it, over a page of a known colour, written beside the tests.
QImage frame(const SoulSim& sim, const std::string& name, double fade = 1, double result = 0, int64_t maxHp = 20,
             bool revive = false, QSizeF size = kWindow) {
    // The defaults show the finished fade-in and no result text. Both painters are new on each
    // call, so nothing they remember carries over from one frame to the next.
    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(kPage);
    SoulStagePainter stage(sim, [fade] { return fade; });
    SoulAttackPainter attack(
        sim, [fade] { return fade; }, [result] { return result; }, maxHp, revive);
    {
        QPainter painter(&image);
        // The stage goes down first, so that the soul, the bullets and the text land on top of it.
        stage.paint(painter, size);
        attack.paint(painter, size);
    }
    const QString folder = QCoreApplication::applicationDirPath() + "/test_output/soul_painters";
    QDir().mkpath(folder);
    image.save(QDir(folder).filePath(QString::fromStdString(name) + ".png"));
    return image;
}

QPoint screenOf(const SoulVec& p, QSizeF size = kWindow) {
    // Simulation coordinates have their origin at the window's centre, with y pointing down. In
    // the default window {-100, -60} becomes 640 - 100 = 540 and 360 - 60 = 300.
    const SoulScreenFit fit = SoulStagePainter::fit(size);
    return (fit.centre + QPointF(p.x, p.y) * fit.scale).toPoint();
}

// Compares red, green and blue separately and ignores alpha; the tolerance allows for blending and
// smoothed edges.
void expectColor(QRgb actual, uint32_t expected, int tolerance, const std::string& what) {
    EXPECT_NEAR(qRed(actual), qRed(expected), tolerance) << what;
    EXPECT_NEAR(qGreen(actual), qGreen(expected), tolerance) << what;
    EXPECT_NEAR(qBlue(actual), qBlue(expected), tolerance) << what;
}

// The area includes its last row and column and must lie within the image. The search stops at the
// first match.
bool anyPixel(const QImage& image, const QRect& area, const std::function<bool(QRgb)>& test) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (test(image.pixel(x, y))) {
                return true;
            }
        }
    }
    return false;
}

bool whitish(QRgb p) { return qRed(p) > 230 && qGreen(p) > 230 && qBlue(p) > 230; }

TEST(SoulStagePainterTest, FitsA1280By720LayoutIntoTheWindow) {
    struct Row {
        QSizeF size;
        double scale;
        QPointF centre;
    };
    // The scale is the smaller of width / 1280 and height / 720, and the centre is half the
    // window. 2560 by 720 gives min(2, 1) = 1, so extra width only moves the centre; 640 by 720
    // gives min(0.5, 1) = 0.5. An empty window gives 0.
    const Row rows[] = {
        {kWindow, 1, {640, 360}},
        {QSizeF(2560, 720), 1, {1280, 360}},
        {QSizeF(1920, 1080), 1.5, {960, 540}},
        {QSizeF(640, 720), 0.5, {320, 360}},
        {QSizeF(0, 0), 0, {0, 0}},
    };
    for (const Row& row : rows) {
        const SoulScreenFit fit = SoulStagePainter::fit(row.size);
        EXPECT_DOUBLE_EQ(fit.scale, row.scale) << row.size.width();
        EXPECT_EQ(fit.centre, row.centre) << row.size.width();
    }
}

TEST(SoulStagePainterTest, TheArenaPopsOpenWithTheFadeAndOvershoots) {
    SoulPhaseDef phase = soulPhase("heart");
    phase.box = SoulRect::fromCenter({40, -20}, 300, 200);
    auto sim = makeSim(soulAttack({phase}));
    const QRectF zero = SoulStagePainter::stageRect(*sim, kWindow, 0);
    EXPECT_EQ(zero.size(), QSizeF(0, 0));
    // Even with no size the rectangle stays at the box's centre: 640 + 40 = 680 and 360 - 20 =
    // 340.
    EXPECT_EQ(zero.center(), QPointF(680, 340));
    EXPECT_EQ(SoulStagePainter::stageRect(*sim, kWindow, 1), QRectF(530, 240, 300, 200));
    EXPECT_EQ(SoulStagePainter::stageRect(*sim, kWindow, 7), QRectF(530, 240, 300, 200)) << "clamped";
    EXPECT_EQ(SoulStagePainter::stageRect(*sim, kWindow, -3).size(), QSizeF(0, 0)) << "clamped";
    EXPECT_EQ(SoulStagePainter::stageRect(*sim, QSizeF(2560, 720), 1), QRectF(1170, 240, 300, 200)) << "centred";
    // The offset scales along with the size. At 1.5 the centre is 960 + 60 = 1020 by 540 - 30 =
    // 510 and the size 450 by 300, which puts the corner at 795, 360.
    EXPECT_EQ(SoulStagePainter::stageRect(*sim, QSizeF(1920, 1080), 1), QRectF(795, 360, 450, 300));
    double widest = 0;
    double previous = 0;
    bool grewFirst = true;
    for (int i = 1; i < 20; ++i) {
        const double width = SoulStagePainter::stageRect(*sim, kWindow, i / 20.0).width();
        // The width may not shrink before it has first passed the full 300; after that it is free
        // to settle back.
        grewFirst = grewFirst && (width >= previous || widest > 300);
        widest = std::max(widest, width);
        previous = width;
    }
    EXPECT_GT(widest, 300) << "overshoots mid-way";
    EXPECT_TRUE(grewFirst);
}

TEST(SoulStagePainterTest, TheBeatPulseJumpsOnEachNoteAndFallsOver045Seconds) {
    SoulPhaseDef club = soulPhase("club");
    club.notes = {{"left", 1.0}, {"jump", 2.0}, {"right", 2.2}};
    auto sim = makeSim(soulAttack({club}));
    struct Row {
        double phaseTime;
        double pulse;
    };
    // The pulse is 1 - (time since the latest note) / 0.45, never below 0. At 2.3 the note at 2.2
    // counts and gives 1 - 0.1 / 0.45, about 0.78, where the one at 2.0 would give 0.33. The times
    // also step backwards, so the value has to come from phaseTime alone.
    const Row rows[] = {{0.5, 0},
                        {1.0, 1},
                        {1.225, 0.5},
                        {1.45, 0},
                        {1.9, 0},
                        {2.0, 1},
                        {2.2, 1},
                        {2.1, 1 - 0.1 / 0.45},
                        {2.3, 1 - 0.1 / 0.45},
                        {3, 0}};
    for (const Row& row : rows) {
        // Set directly and not ticked, so each row reads the pulse at an exact time.
        sim->phaseTime = row.phaseTime;
        EXPECT_NEAR(SoulStagePainter::beatPulse(*sim), row.pulse, 1e-9) << row.phaseTime;
    }
    SoulPhaseDef heart = soulPhase("heart");
    heart.notes = club.notes;
    auto still = makeSim(soulAttack({heart}));
    still->phaseTime = 1.0;
    EXPECT_EQ(SoulStagePainter::beatPulse(*still), 0) << "only the club mode pulses";
}

TEST(SoulAttackPainterTest, TheSoulBlinksInTwelfthsOfASecond) {
    struct Row {
        double left;
        bool hidden;
    };
    // The soul is hidden while the whole number of twelfths left is even: 10.5 twelfths counts as
    // 10 and hides it, 9.5 counts as 9 and shows it. With no time left, a negative time or NaN it
    // stays visible. 1e300 is far beyond any integer type and still has to give an answer.
    const Row rows[] = {{1.0, true},       {0.95, false},     {11.5 / 12, false},   {10.5 / 12, true},
                        {9.5 / 12, false}, {1.5 / 12, false}, {0.5 / 12, true},     {0, false},
                        {-1, false},       {1e300, true},     {std::nan(""), false}};
    for (const Row& row : rows) {
        EXPECT_EQ(SoulAttackPainter::soulHidden(row.left), row.hidden) << row.left;
    }
}

TEST(SoulAttackPainterTest, ALineTypesAtFortyCharactersPerSecond) {
    struct Row {
        double phaseTime;
        double atSec;
        std::size_t length;
        std::size_t typed;
    };
    // The count is the time since atSec times 40, kept between 0 and the length. At 1.1 s, 0.1 *
    // 40 gives 4 characters; at 1.25 s, 0.25 * 40 gives 10, just the whole line. The huge times
    // check that the limit holds even where the product fits no integer.
    const Row rows[] = {
        {1, 1, 10, 0},  {0.5, 1, 10, 0},     {1.1, 1, 10, 4},  {1.25, 1, 10, 10},
        {9, 1, 10, 10}, {0, -1e300, 10, 10}, {1e300, 0, 3, 3}, {1.2, 1, 0, 0},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(SoulAttackPainter::typedCount(row.phaseTime, row.atSec, row.length), row.typed) << row.phaseTime;
    }
}

TEST(SoulAttackPainterTest, SpriteNamesArePlainNamesOnly) {
    EXPECT_EQ(SoulAttackPainter::spritePath("orb_2-b"), "assets/soul_attacks/sprites/orb_2-b.png");
    // Slashes, dots, spaces, letters outside ASCII and an empty name all give no path, so a sprite
    // name cannot point outside the sprites folder.
    for (const char* name : {"", "../orb", "a b", "orb.png", "sub/orb", "ö"}) {
        EXPECT_EQ(SoulAttackPainter::spritePath(name), std::nullopt) << name;
    }
}

TEST(SoulAttackPainterTest, ALongDialogueKeepsTwoLinesEndingInAnEllipsis) {
    // Eight copies make 368 characters, far more than two lines of 896 pixels can hold at this
    // font size, so the text has to be cut.
    const QString text = QString("The cards remember every hand that held them. ").repeated(8);
    const double width = 0.7 * 1280;
    const QStringList lines = SoulAttackPainter::dialogueLines(text, width);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << lines[1].toStdString();
    // The widths only mean something if this font matches the one the lines were broken with.
    QFont font("DejaVu Sans Mono");
    font.setPixelSize(20);
    font.setWeight(QFont::DemiBold);
    for (const QString& line : lines) {
        EXPECT_LE(QFontMetricsF(font).horizontalAdvance(line), width);
    }
    EXPECT_EQ(SoulAttackPainter::dialogueLines("Short.", width), QStringList{"Short."});
}

// The sky above the arena between the wings, away from stars, the emblem and the beams.
QRgb skyPixel(const QImage& image, int y) {
    // Takes 20 samples, from x = 462 to 538, and returns the one of middle brightness, so a few
    // odd pixels in the row cannot change the result.
    std::vector<QRgb> row;
    for (int x = 462; x < 542; x += 4) {
        row.push_back(image.pixel(x, y));
    }
    std::sort(row.begin(), row.end(), [](QRgb a, QRgb b) { return qGray(a) < qGray(b); });
    return row[row.size() / 2];
}

// Blends each colour channel on its own, from a at t = 0 to b at t = 1, and makes the result
// opaque. A channel going from 0 to 255 at t = 0.44 gives 112.
uint32_t mix(uint32_t a, uint32_t b, double t) {
    const auto channel = [&](int shift) {
        const double va = (a >> shift) & 0xFF;
        const double vb = (b >> shift) & 0xFF;
        return static_cast<uint32_t>(std::lround(va + (vb - va) * t)) << shift;
    };
    return 0xFF000000 | channel(16) | channel(8) | channel(0);
}

TEST(SoulPaintersRenderTest, EachModeDressesTheStageInItsColours) {
    for (const char* mode : {"heart", "spade", "diamond", "club"}) {
        auto sim = makeSim(soulAttack({soulPhase(mode)}));
        run(*sim, 1);
        const QImage image = frame(*sim, std::string("mode_") + mode);
        const SoulSuitDressing& dressing = SoulSuitDressing::forMode(mode);
        // The sky runs from its top to its bottom colour over 250 pixels, so row 110 is 110 / 250
        // = 0.44 of the way.
        expectColor(skyPixel(image, 110), mix(dressing.skyTop, dressing.skyBottom, 110.0 / 250), 4,
                    std::string(mode) + " sky");
        const QRgb wing = image.pixel(60, 400);
        EXPECT_GT(qRed(wing), 2 * qGreen(wing)) << mode << " curtain red";
        EXPECT_GT(qRed(wing), qBlue(wing)) << mode << " curtain red";
        expectColor(image.pixel(248, 481), dressing.accent, 8, std::string(mode) + " footlight bulb");
        const QPoint soul = screenOf(sim->soulPos);
        expectColor(image.pixel(soul + kInSoul), sim->def.soul.color, 12, std::string(mode) + " soul");
    }
}

TEST(SoulPaintersRenderTest, HeartShowsBulletsLasersAndAPickup) {
    SoulPhaseDef phase = soulPhase("heart");
    SoulEmitterDef bullet;
    bullet.pattern = "linear";
    bullet.pos = {-100, -60};
    // With endSec at 0 and no speed, each emitter leaves a single bullet resting at its own
    // position, which is why the count below is 2 and the sample points are known beforehand.
    bullet.endSec = 0;
    bullet.bullet.speed = 0;
    bullet.bullet.radius = 8;
    bullet.bullet.color = 0xFFFF4060;
    SoulEmitterDef pickup = bullet;
    pickup.pos = {100, -60};
    // Healing is the one thing besides the position that differs from the first emitter, so it
    // alone makes the bullet a pickup; the red it copied must not show.
    pickup.bullet.heal = 2;
    phase.emitters = {bullet, pickup};
    SoulEventDef warning;
    warning.type = "laser";
    warning.from = {-160, 60};
    warning.to = {160, 60};
    // A warning of 100 s keeps this laser from firing during the half second that is run, while
    // the other one has no warning and fires throughout.
    warning.telegraphSec = 100;
    SoulEventDef firing = warning;
    firing.from = {-160, -90};
    firing.to = {160, -90};
    firing.telegraphSec = 0;
    firing.activeSec = 100;
    phase.events = {warning, firing};
    auto sim = makeSim(soulAttack({phase}));
    run(*sim, 0.5);
    ASSERT_EQ(std::ranges::distance(sim->activeBullets()), 2);
    const QImage image = frame(*sim, "heart_bullets_lasers_pickup");

    const QPoint shot = screenOf({-100, -60});
    // Six pixels out is still inside the radius of 8 but clear of the white core.
    expectColor(image.pixel(shot + QPoint(6, 0)), 0xFFFF4060, 10, "plain bullet");
    EXPECT_GT(qGreen(image.pixel(shot)), 200) << "its white core";
    const QPoint heal = screenOf({100, -60});
    // The diagonal point falls between the arms of the plus sign and shows the pickup's green; the
    // point level with the centre falls on an arm.
    expectColor(image.pixel(heal + QPoint(4, 4)), 0xFF5CF2A8, 10, "pickup");
    expectColor(image.pixel(heal + QPoint(4, 0)), 0xFF06301E, 10, "its plus sign");
    EXPECT_TRUE(whitish(image.pixel(screenOf({0, -90})))) << "the firing laser's core";
    const QRgb warned = image.pixel(screenOf({0, 60}) + QPoint(0, 5));
    EXPECT_GT(qBlue(warned), qRed(warned) + 30) << "the warning in the laser's blue";
}

TEST(SoulPaintersRenderTest, SpadeCastsTheSoulsShadowOnTheFloor) {
    auto sim = makeSim(soulAttack({soulPhase("spade")}));
    run(*sim, 2);
    const QRectF arena = SoulStagePainter::stageRect(*sim, kWindow, 1);
    const QPoint soul = screenOf(sim->soulPos);
    EXPECT_GT(soul.y(), arena.bottom() - 12) << "fallen to the floor";
    const QImage image = frame(*sim, "spade_floor_shadow");
    expectColor(image.pixel(soul + kInSoul), sim->def.soul.color, 12, "soul");
    const int floorY = static_cast<int>(arena.bottom()) + 3;
    // Compares two points of the same floor row, one beside the soul and one 40 pixels away, so
    // the floor's own colour need not be known.
    EXPECT_LT(qGray(image.pixel(soul.x() + 9, floorY)), qGray(image.pixel(soul.x() + 40, floorY)) - 8)
        << "the shadow darkens the floor beside the soul";
}

TEST(SoulPaintersRenderTest, DiamondShowsTargetsTheirHitPointsAndShots) {
    SoulPhaseDef phase = soulPhase("diamond");
    SoulWaveDef wave;
    wave.count = 1;
    wave.from = {120, 0};
    // A target at rest stays in the line of fire, and its 40 hit points must outlast 0.4 s of
    // shots, so that it is damaged but still there to be drawn.
    wave.velocity = {0, 0};
    wave.hp = 40;
    wave.radius = 16;
    phase.waves = {wave};
    auto sim = makeSim(soulAttack({phase}));
    SoulInput fire;
    fire.actionHeld = true;
    run(*sim, 0.4, fire);
    ASSERT_EQ(std::ranges::distance(sim->activeTargets()), 1);
    ASSERT_GT(std::ranges::distance(sim->activeShots()), 0);
    const SoulTarget& target = *sim->activeTargets().begin();
    ASSERT_LT(target.hp, target.maxHp) << "some shots have hit";
    const QImage image = frame(*sim, "diamond_targets_shots");
    const QPoint centre = screenOf(target.pos);
    // Twelve pixels from the centre is within the target's radius of 16 but outside the dot in its
    // middle.
    expectColor(image.pixel(centre + QPoint(12, 0)), wave.color, 12, "target");
    const QRgb dot = image.pixel(centre);
    EXPECT_GT(qGray(dot), qGray(image.pixel(centre + QPoint(12, 0))) + 20) << "its hit-point dot";
    const SoulShot& shot = *sim->activeShots().begin();
    const QRgb head = image.pixel(screenOf(shot.pos) - QPoint(1, 0));
    EXPECT_GT(qRed(head), qBlue(head) + 40) << "a gold shot";
}

TEST(SoulPaintersRenderTest, ClubShowsTheNextNoteOtherNotesAndTheHitRing) {
    SoulPhaseDef phase = soulPhase("club");
    phase.notes = {{"left", 1.0}, {"jump", 1.5}, {"right", 2.2}};
    auto sim = makeSim(soulAttack({phase}));
    run(*sim, 0.6);
    // Set by hand to put the hit ring 0.1 s into its life of 0.35 s, without having to play a
    // note.
    sim->lastNoteAt = sim->phaseTime - 0.1;
    sim->lastNoteHit = true;
    const QImage image = frame(*sim, "club_notes");
    const QPoint soul = screenOf(sim->soulPos);
    const double lead = phase.rhythm.leadSec;
    // A note closes in on the soul from its own side. It is 270 pixels away when a full lead time
    // remains, 150 at half of it and 30 when due; the clamp holds earlier notes at 270.
    const auto along = [&](QPointF d, double until) {
        return soul + (d * (30 + 240 * std::clamp(until / lead, 0.0, 1.0))).toPoint();
    };
    const double now = sim->phaseTime;
    expectColor(image.pixel(along({-1, 0}, 1.0 - now) + QPoint(0, 5)), 0xFF7FDBFF, 12, "the next note, solid");
    const QRgb later = image.pixel(along({0, -1}, 1.5 - now) + QPoint(5, 0));
    EXPECT_GT(qRed(later), qBlue(later)) << "a later jump note, fainter gold";
    // With k at about 0.71 the ring has grown to 30 + 16 * 0.29, or 35 pixels when rounded.
    const double k = 1 - 0.1 / 0.35;
    const QRgb ring = image.pixel(soul + QPoint(0, static_cast<int>(std::round(30 + 16 * (1 - k)))));
    EXPECT_GT(qGreen(ring), qRed(ring) + 40) << "the green hit ring";
}

// Where the hit-point bar starts: y is its top and x0 its left edge. The bar is 220 pixels wide
// and centred on x = 640.
struct Display {
    double y;
    double x0;
};
Display displayOf(const SoulSim& sim) {
    const QRectF arena = SoulStagePainter::stageRect(sim, kWindow, 1);
    // The row sits 40 pixels below the open arena, but no lower than 46 pixels from the window's
    // bottom edge.
    return {std::min(720.0 - 46, arena.bottom() + 40), 640.0 - 110};
}

TEST(SoulPaintersRenderTest, TheDisplayShowsTheBarGrazesAndPhases) {
    auto sim = makeSim(soulAttack({soulPhase("heart", 8, "a"), soulPhase("heart", 8, "b")}));
    run(*sim, 1);
    sim->grazeCount = 3;
    // Half of 20 fills 110 of the 220 pixels, so the sample at 20 falls on the fill and the one at
    // 200 on the empty ground. The tick for 5 hit points is at 220 * 5 / 20 = 55.
    sim->hp = 10;
    const QImage image = frame(*sim, "display_graze_phases");
    const auto [y, x0] = displayOf(*sim);
    const QRgb filled = image.pixel(static_cast<int>(x0) + 20, static_cast<int>(y) + 8);
    EXPECT_GT(qRed(filled), 180) << "the gold fill";
    EXPECT_LT(qRed(image.pixel(static_cast<int>(x0) + 200, static_cast<int>(y) + 8)), 80) << "the dark ground";
    EXPECT_LT(qGray(image.pixel(static_cast<int>(x0) + 55, static_cast<int>(y) + 8)), qGray(filled) - 20)
        << "a tick at 5 of 20";
    EXPECT_TRUE(anyPixel(image, QRect(static_cast<int>(x0) + 330, static_cast<int>(y), 60, 14), [](QRgb p) {
        return qBlue(p) > 200 && qGreen(p) > 200 && qRed(p) < 200;
    })) << "the cyan graze count";
    // Two phases give two marks, 7 pixels to either side of the middle. One second into an 8 s
    // phase, only the first has been reached.
    const QRgb reached = image.pixel(static_cast<int>(x0) + 110 - 7, static_cast<int>(y) - 12);
    const QRgb ahead = image.pixel(static_cast<int>(x0) + 110 + 7, static_cast<int>(y) - 12);
    EXPECT_GT(qRed(reached), 200);
    EXPECT_LT(qRed(ahead), 90);

    struct Row {
        int64_t hp;
        int64_t maxHp;
        bool fullBar;
        bool ticks;
    };
    // More hit points than the maximum still give just a full bar. A maximum of 120 draws no
    // ticks, and a maximum of 0 must still paint an empty bar.
    const Row rows[] = {{30, 20, true, true}, {60, 120, false, false}, {0, 0, false, false}};
    for (const Row& row : rows) {
        auto single = makeSim(soulAttack({soulPhase("heart")}), row.maxHp);
        run(*single, 0.2);
        single->hp = row.hp;
        const QImage bar = frame(*single, "display_hp_" + std::to_string(row.hp), 1, 0, row.maxHp);
        const auto [by, bx0] = displayOf(*single);
        const int mid = static_cast<int>(by) + 8;
        EXPECT_EQ(qRed(bar.pixel(static_cast<int>(bx0) + 214, mid)) > 150, row.fullBar) << row.hp;
        // Finds where a tick for 5 hit points would be: 55 pixels in for 20, 9 pixels in for 120.
        // Taking at least 20 also avoids dividing by a maximum of 0.
        const int tick =
            static_cast<int>(std::round(bx0 + 220.0 * 5 / static_cast<double>(std::max<int64_t>(row.maxHp, 20))));
        // A tick shows as a column clearly darker than the bar 3 pixels to its right.
        const bool dipped = qGray(bar.pixel(tick, mid)) + 10 < qGray(bar.pixel(tick + 3, mid));
        EXPECT_EQ(dipped, row.ticks) << row.hp;
    }
}

// A bullet that runs through the hit-point row, as the last phase of a gallery of patterns sends
// them: the row keeps its plate over it and reads whole, while the bullet still shows around it.
TEST(SoulPaintersRenderTest, TheHitPointRowReadsOverABulletRunningThroughIt) {
    // Serves only to find the row, whose place depends on the arena. The phase painted later must
    // therefore keep the same box.
    auto probe = makeSim(soulAttack({soulPhase("heart")}));
    const auto [y, x0] = displayOf(*probe);
    const SoulScreenFit fit = SoulStagePainter::fit(kWindow);
    // Undoes screenOf(): the pixel in the middle of the bar, 2 below its top, is turned back into
    // simulation coordinates.
    const QPointF under((x0 + 110 - fit.centre.x()) / fit.scale, (y + 2 - fit.centre.y()) / fit.scale);
    SoulPhaseDef phase = soulPhase("heart");
    SoulEmitterDef bullet;
    bullet.pattern = "linear";
    bullet.pos = {under.x(), under.y()};
    bullet.endSec = 0;
    bullet.bullet.speed = 0;
    // Gives 40 pixels on the screen whatever the scale, so the bullet reaches from y - 38 to y +
    // 42, beyond the row on both sides.
    bullet.bullet.radius = 40 / fit.scale;
    bullet.bullet.color = 0xFFFF4060;
    phase.emitters = {bullet};
    auto sim = makeSim(soulAttack({phase}));
    run(*sim, 0.5);
    ASSERT_EQ(std::ranges::distance(sim->activeBullets()), 1);
    const QImage image = frame(*sim, "hit_points_over_a_bullet");
    // The limit on green keeps the bar's gold, and the limits on green and blue the white text,
    // from passing as the bullet's red.
    const auto red = [](QRgb p) { return qRed(p) > 200 && qGreen(p) < 110 && qBlue(p) < 140; };
    const int top = static_cast<int>(y);
    const int left = static_cast<int>(x0);
    EXPECT_TRUE(anyPixel(image, QRect(left + 80, top - 36, 60, 10), red)) << "the bullet above the row";
    EXPECT_FALSE(anyPixel(image, QRect(left - 60, top - 6, 360, 28), red)) << "no bullet across the row";
    EXPECT_TRUE(anyPixel(image, QRect(left + 232, top - 4, 70, 22), whitish)) << "the hit points, whole";
    EXPECT_GT(qRed(image.pixel(left + 20, top + 8)), 180) << "the bar's gold fill";
}

TEST(SoulPaintersRenderTest, TheTestBadgeAndTheClearText) {
    SoulPhaseDef shortPhase = soulPhase("heart", 0.3);
    auto sim = makeSim(soulAttack({shortPhase}), 20, true);
    // Runs past the phase's 0.3 s, so the attack ends and the soul has survived it.
    run(*sim, 0.6);
    ASSERT_TRUE(sim->result.has_value());
    ASSERT_EQ(sim->result->outcome, SoulOutcome::survived);
    // The text's left half, clear of the soul at the window's centre, and the whole of its row.
    const QRect centre(540, 335, 80, 50);
    const QRect row(440, 335, 400, 50);
    const QImage clear = frame(*sim, "clear", 1, 1, 20, true);
    EXPECT_TRUE(anyPixel(clear, centre, whitish)) << "CLEAR";
    EXPECT_GT(qRed(clear.pixel(22, 22)), 200) << "the gold badge";
    // The simulation already has its result here; with the result's progress at 0 the text must
    // still be missing.
    const QImage before = frame(*sim, "clear_not_yet", 1, 0, 20, true);
    EXPECT_FALSE(anyPixel(before, centre, whitish));

    sim->revives = 12;
    const QImage testClear = frame(*sim, "clear_test", 1, 1, 20, true);
    // Scans columns from the right for the end of the text and returns -1 when there is none. Both
    // texts are centred, so a longer one also ends further right.
    const auto rightmostWhite = [&](const QImage& image) {
        for (int x = row.right(); x >= row.left(); --x) {
            if (anyPixel(image, QRect(x, row.top(), 1, row.height()), whitish)) {
                return x;
            }
        }
        return -1;
    };
    EXPECT_GT(rightmostWhite(testClear), rightmostWhite(clear) + 60) << "CLEAR (TEST) is the longer text";
    const auto badgeEnd = [](const QImage& image) {
        int x = 18;
        // Follows the gold along one row to the right until it stops, which gives the badge's last
        // column.
        while (qRed(image.pixel(x + 1, 20)) > 200) {
            ++x;
        }
        return x;
    };
    EXPECT_GT(badgeEnd(testClear), badgeEnd(clear)) << "TEST MODE · REVIVES 12 is the longer badge";

    // Dying and aborting both leave a result, but not survived, so even at full progress no text
    // may appear.
    for (bool died : {true, false}) {
        SoulAttackDef deadly = soulAttack({soulPhase("heart", 5)});
        auto lost = makeSim(deadly, 1);
        if (died) {
            lost->hp = 1;
            SoulEmitterDef e;
            e.pattern = "aimed";
            e.pos = {0, -100};
            e.endSec = 0;
            // Five points of damage against a single hit point and no revive, so the first hit is
            // fatal.
            e.bullet.damage = 5;
            e.bullet.speed = 400;
            SoulAttackDef killer = soulAttack({soulPhase("heart", 5)});
            killer.phases[0].emitters = {e};
            lost = makeSim(killer, 1);
            run(*lost, 2);
        } else {
            lost->abort();
        }
        ASSERT_TRUE(lost->result.has_value());
        EXPECT_NE(lost->result->outcome, SoulOutcome::survived);
        EXPECT_FALSE(anyPixel(frame(*lost, died ? "no_clear_died" : "no_clear_aborted", 1, 1, 1), centre, whitish));
    }
}

TEST(SoulPaintersRenderTest, ADialogueLineTypesOnItsPlate) {
    SoulPhaseDef phase = soulPhase("heart", 30);
    const std::string text(std::string("Every card you play is a promise kept or broken. ") +
                           "Let us see which kind you "
                           "are, little soul, before the curtain falls on this stage for the last time tonight.");
    phase.dialogue = {{text, 0.5, 20}};
    auto sim = makeSim(soulAttack({phase}));
    run(*sim, 0.5);
    const QImage none = frame(*sim, "dialogue_none_yet");
    // The text has 158 characters, which take just under 4 s at 40 a second, so 6 s is enough to
    // type it all.
    run(*sim, 6);
    const QImage full = frame(*sim, "dialogue_two_lines");
    const QRectF arena = SoulStagePainter::stageRect(*sim, kWindow, 1);
    const double deckBottom = SoulStageChrome::deckRect(kWindow, arena).bottom();
    const QRect plate(100, static_cast<int>(deckBottom) + 55, 1080, 80);
    EXPECT_FALSE(anyPixel(none, plate, whitish)) << "nothing typed at its start";
    EXPECT_TRUE(anyPixel(full, plate, whitish)) << "the text";
    // The text column is 0.7 * 1280 = 896 pixels wide and starts at x = 192. The sample at 184
    // lies left of it, on the plate but clear of any letter.
    const QRgb plateLeft = full.pixel(640 - 0.35 * 1280 - 8, static_cast<int>(deckBottom) + 70);
    EXPECT_LT(qGray(plateLeft), 40) << "the black plate";
}

TEST(SoulPaintersRenderTest, FadeInZeroShowsOnlyTheDisplayAndTheDialogue) {
    SoulPhaseDef phase = soulPhase("heart");
    SoulEmitterDef e;
    e.pattern = "linear";
    e.pos = {-100, -60};
    e.endSec = 0;
    e.bullet.speed = 0;
    phase.emitters = {e};
    // The simulation is never ticked, so the line starts at -5 to be fully typed at time 0.
    phase.dialogue = {{"Hello.", -5, 100}};
    auto sim = makeSim(soulAttack({phase}));
    const QImage image = frame(*sim, "fade_zero", 0);
    // An exact match with the page shows that nothing at all, not even a faint veil, was painted
    // here.
    EXPECT_EQ(image.pixel(screenOf({-100, -60})), kPage) << "no arena contents, no veil";
    EXPECT_EQ(image.pixel(screenOf(sim->soulPos)), kPage) << "no soul";
    // With no fade-in the arena has no height and its bottom is at the centre, y = 360, so the row
    // moves up to 360 + 40 = 400.
    EXPECT_GT(qRed(image.pixel(640 - 110 + 20, 400 + 8)), 180) << "the bar";
    EXPECT_TRUE(anyPixel(image, QRect(560, 410, 160, 120), whitish)) << "the dialogue";
}

// Points the asset lookup at a temporary folder that holds a single sprite, a magenta square of 16
// by 16 pixels.
class SoulSpritePaintTest : public ::testing::Test {
protected:
    void SetUp() override {
        QDir().mkpath(root.path() + "/assets/soul_attacks/sprites");
        QImage orb(16, 16, QImage::Format_ARGB32);
        orb.fill(Qt::magenta);
        ASSERT_TRUE(orb.save(root.path() + "/assets/soul_attacks/sprites/orb.png"));
        AssetBundle::setInstanceRoot(root.path().toStdString());
        // The cache is emptied once the root has changed, so an image or a failed lookup from the
        // previous root cannot answer for this one.
        WorldSpriteCache::resetInstance();
    }
    void TearDown() override {
        // The root and the cache are shared by the whole process, so both are put back for the
        // tests that follow, before the temporary folder goes away.
        WorldSpriteCache::resetInstance();
        AssetBundle::setInstanceRoot(executableFolder());
    }
    QTemporaryDir root;
};

TEST_F(SoulSpritePaintTest, ASpriteBulletIsPlainUntilTheCacheHasItsImage) {
    SoulPhaseDef phase = soulPhase("heart");
    SoulEmitterDef e;
    e.pattern = "linear";
    e.pos = {-100, -60};
    e.endSec = 0;
    e.bullet.speed = 0;
    e.bullet.radius = 8;
    e.bullet.color = 0xFF40A0FF;
    e.bullet.sprite = "orb";
    SoulEmitterDef odd = e;
    // Differs only in its place and its name, which is not a plain one, so this bullet has to stay
    // a coloured disc in both frames.
    odd.pos = {100, -60};
    odd.bullet.sprite = "../orb";
    phase.emitters = {e, odd};
    auto sim = makeSim(soulAttack({phase}));
    run(*sim, 0.2);
    // Has to exist before the first frame, since that one already logs the ignored name.
    LogCapture log;
    // This point is about 8.5 pixels from the centre, outside the disc of radius 8 but inside the
    // 16 by 16 square, so it is magenta only if the sprite is drawn.
    const QPoint at = screenOf({-100, -60}) + QPoint(6, 6);
    const QImage before = frame(*sim, "sprite_before");
    expectColor(before.pixel(screenOf({-100, -60}) + QPoint(6, 0)), 0xFF40A0FF, 10, "plain meanwhile");
    // The first frame only asks for the image. The loading runs in posted steps, which are worked
    // off here so that the next frame finds it in the cache.
    test::drainPostedSteps();
    const QImage after = frame(*sim, "sprite_after");
    expectColor(after.pixel(at), 0xFFFF00FF, 2, "the sprite");
    expectColor(after.pixel(screenOf({100, -60}) + QPoint(6, 0)), 0xFF40A0FF, 10, "a name that is not plain");
    EXPECT_EQ(std::count(log.lines().begin(), log.lines().end(), "[SoulAttackPainter] Ignoring sprite name \"../orb\""),
              2)
        << "once per painter, and each frame() makes a new one";
}

} // namespace
} // namespace zd::soul_painters_test
