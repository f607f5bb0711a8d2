/*
 * Runs the soul simulation on small hand-built attacks and checks what its emitters, bullets and
 * lasers do against numbers worked out by hand. Most tests fill in an emitter or event, put it in
 * a phase, build a sim around an event log, tick it in steps of kSubStep and then read the
 * bullets, hp and logged events. Others call the geometry functions or SoulBullet::integrate
 * directly, with no sim around them. Expected values lean on the defaults of fields a test leaves
 * unset, so changing a default can break rows that never mention it. The y axis points down: a
 * heading of 90 degrees is downward.
 */
#include "soul_core/soul_bullets.h"
#include "soul_core/soul_sim.h"

#include "soul_core/soul_sim_test_peer.h"
#include "support/soul_attack_builders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace zd {
namespace {

using test::soulAttack;
using test::soulPhase;
using T = SoulSimEventType;

// Tests tick once per substep of this length, so a speed of 300 means 10 units a tick and a time
// such as 0.4 s falls exactly on the end of tick 12.
constexpr double kSubStep = 1.0 / 30.0;

// Callers declare the log before the sim, so the sim, which holds the log's callback, is destroyed
// first.
std::unique_ptr<SoulSim> makeBulletSim(SoulAttackDef def, test::SoulEventLog& log, int64_t seed = 1,
                                       int64_t startHp = 1000) {
    return std::make_unique<SoulSim>(std::move(def), startHp, log.callback(), false, seed, startHp);
}

// Runs whole frames only, rounding the time up: 1.01 s takes 31 ticks, the last starting at 1.0.
// The 1e-9 slack stops an accumulated t just short of the limit from adding one tick too many.
void runFor(SoulSim& sim, double seconds, const SoulInput& input = {}, double frame = kSubStep) {
    for (double t = 0; t < seconds - 1e-9; t += frame) {
        sim.tick(input, frame);
    }
}

// Copies the bullets, so the result can be indexed and stays as it was when the sim ticks on. The
// order is that of activeBullets, which the tables of expected values depend on.
std::vector<SoulBullet> liveBullets(const SoulSim& sim) {
    std::vector<SoulBullet> out;
    for (const SoulBullet& b : sim.activeBullets()) {
        out.push_back(b);
    }
    return out;
}

// The direction of travel in degrees, 0..360.
double headingDeg(SoulVec v) {
    double deg = std::atan2(v.y, v.x) * 180 / std::numbers::pi;
    // atan2 gives -180..180, so -90 becomes 270. The tolerance leaves a heading a rounding error
    // below 0 where it is; otherwise it would turn into almost 360 and fail a comparison with 0.
    return deg < -1e-9 ? deg + 360 : deg;
}

SoulEmitterDef emitter(std::string pattern) {
    SoulEmitterDef e;
    e.pattern = std::move(pattern);
    // Far from the soul at the centre, so no bullet hits it.
    e.pos = {0, -100};
    return e;
}

TEST(SoulGeometryTest, SegmentDistanceCurvesAndCapsules) {
    // A segment of zero length must act as a point: 3² + 4² = 25, with no division by its length.
    // The inputs are small whole numbers, so exact comparison works.
    EXPECT_EQ(distSqToSegment({3, 4}, {0, 0}, {0, 0}), 25);
    EXPECT_EQ(distSqToSegment({13, 4}, {0, 0}, {10, 0}), 25) << "beyond b measures to b";
    EXPECT_EQ(distSqToSegment({-3, 4}, {0, 0}, {10, 0}), 25) << "before a measures to a";
    EXPECT_EQ(distSqToSegment({5, 4}, {0, 0}, {10, 0}), 16);

    // The fifth point lies far off the curve, so any use of it would show: only the first four
    // points may count.
    const std::vector<SoulVec> five{{0, 0}, {10, 20}, {30, 20}, {40, 0}, {99, 99}};
    const std::vector<SoulVec> four(five.begin(), five.begin() + 4);
    EXPECT_EQ(bezierAt({}, 0.5), (SoulVec{0, 0}));
    EXPECT_EQ(bezierAt({{7, 8}}, 0.5), (SoulVec{7, 8}));
    EXPECT_EQ(bezierAt({{0, 0}, {10, -4}}, 0.5), (SoulVec{5, -2}));
    EXPECT_EQ(bezierAt({{0, 0}, {10, 10}, {20, 0}}, 0.5), (SoulVec{10, 5}));
    // At 0.5 the cubic weights are 1/8, 3/8, 3/8, 1/8, so x = (0 + 30 + 90 + 40) / 8 = 20 and y =
    // (60 + 60) / 8 = 15.
    EXPECT_EQ(bezierAt(four, 0.5), (SoulVec{20, 15}));
    for (double t : {0.0, 0.3, 0.5, 1.0}) {
        EXPECT_EQ(bezierAt(five, t), bezierAt(four, t));
    }
    EXPECT_EQ(bezierAt(four, 0), (SoulVec{0, 0}));
    EXPECT_EQ(bezierAt(four, 1), (SoulVec{40, 0}));

    // The radii 3 and 2 add up to a reach of 5, and a distance of exactly 5 still counts as
    // touching.
    EXPECT_TRUE(circleTouchesCapsule({5, 5}, {0, 0}, {10, 0}, 3, 2));
    EXPECT_FALSE(circleTouchesCapsule({5, 5.01}, {0, 0}, {10, 0}, 3, 2));
}

// The direction of every bullet, in pool order, after a run of the given length.
TEST(SoulEmitterTest, VolleysFireByPattern) {
    struct Row {
        const char* name;
        SoulEmitterDef emitter;
        double seconds;
        std::vector<double> headings;
    };
    // The spread is the whole width of the fan, centred on the base heading: 30 degrees over 3
    // bullets gives steps of 15, so 75, 90, 105.
    SoulEmitterDef fan = emitter("linear");
    fan.count = 3;
    fan.spreadDeg = 30;
    SoulEmitterDef stacked = fan;
    stacked.spreadDeg = 0;
    // 90 degrees per second times 0.5 s turns each volley 45 degrees further. Volleys at 0, 0.5
    // and 1 s therefore head for 0, 45 and 90.
    SoulEmitterDef spiral = emitter("spiral");
    spiral.angleDeg = 0;
    spiral.angularVelocityDeg = 90;
    spiral.intervalSec = 0.5;
    SoulEmitterDef spiralRing = spiral;
    spiralRing.count = 2;
    // Here angularVelocityDeg is a turn per volley, not per second: the second ring of four starts
    // at 10 instead of 0.
    SoulEmitterDef burst = emitter("radialBurst");
    burst.count = 4;
    burst.angleDeg = 0;
    burst.angularVelocityDeg = 10;
    SoulEmitterDef aimed = emitter("aimed");
    aimed.count = 3;
    aimed.spreadDeg = 20;
    SoulEmitterDef fanOfOne = emitter("linear");
    fanOfOne.spreadDeg = 40;
    const std::vector<Row> rows = {
        {"an even fan", fan, kSubStep, {75, 90, 105}},
        {"stacked without spread", stacked, kSubStep, {90, 90, 90}},
        {"a spiral turns by its rate times the volleys' time", spiral, 1.01, {0, 45, 90}},
        {"a spiral of two is a ring", spiralRing, 0.51, {0, 180, 45, 225}},
        {"a radial burst is a ring turned per volley", burst, 1.01, {0, 90, 180, 270, 10, 100, 190, 280}},
        {"aimed at the soul below", aimed, kSubStep, {80, 90, 100}},
        {"one bullet takes the base whatever the spread", fanOfOne, kSubStep, {90}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SoulPhaseDef phase = soulPhase("heart", 30);
        phase.emitters = {row.emitter};
        // At one unit per second the bullets barely move during a run, so all that were fired are
        // still there to be counted.
        phase.emitters[0].bullet.speed = 1;
        test::SoulEventLog log;
        auto sim = makeBulletSim(soulAttack({phase}), log);
        runFor(*sim, row.seconds);
        const auto bullets = liveBullets(*sim);
        ASSERT_EQ(bullets.size(), row.headings.size());
        for (std::size_t i = 0; i < bullets.size(); ++i) {
            EXPECT_NEAR(headingDeg(bullets[i].vel), row.headings[i], 1e-9) << "bullet " << i;
            EXPECT_NEAR(bullets[i].vel.length(), 1, 1e-12);
        }
    }
}

TEST(SoulEmitterTest, EveryDueVolleyFiresInItsSubstepUntilTheEnd) {
    SoulEmitterDef fast = emitter("linear");
    // Shorter than a substep of about 0.033 s, so a single tick has to fire more than one volley.
    fast.intervalSec = 0.02;
    SoulEmitterDef ending = emitter("linear");
    // The end is inclusive: the volley due at exactly 1 s still fires and the one due at 1.5 s
    // does not.
    ending.endSec = 1;
    ending.intervalSec = 0.5;
    SoulPhaseDef phase = soulPhase("heart", 30);
    phase.emitters = {fast, ending};
    test::SoulEventLog log;
    auto sim = makeBulletSim(soulAttack({phase}), log);
    sim->tick({}, kSubStep);
    EXPECT_EQ(SoulSimTestPeer::volleys(*sim, 0), 2) << "due at 0 and 0.02";
    for (const SoulBullet& b : sim->activeBullets()) {
        EXPECT_EQ(b.prevPos.x, 0) << "no head start for the earlier volley";
    }
    sim->tick({}, kSubStep);
    EXPECT_EQ(SoulSimTestPeer::volleys(*sim, 0), 4) << "due at 0.04 and 0.06";
    runFor(*sim, 3);
    EXPECT_EQ(SoulSimTestPeer::volleys(*sim, 1), 3) << "due at 0, 0.5 and 1";
}

TEST(SoulEmitterTest, ABacklogFarInThePastIsSkippedAndAStuckScheduleEnds) {
    SoulEmitterDef old = emitter("linear");
    // Reaching time 0 takes 1e9 / 0.02 = 5e10 volleys. Firing them one by one would never finish,
    // so the sim has to jump ahead while still counting the skipped ones.
    old.startSec = -1e9;
    old.intervalSec = 0.02;
    old.bullet.speed = 0;
    SoulEmitterDef stuck = emitter("aimed");
    // At this size a double cannot register the added interval: -1e300 plus a fraction of a second
    // is -1e300 again. The schedule has to end after one volley or the catch-up would loop
    // forever.
    stuck.startSec = -1e300;
    stuck.aimJitterDeg = 5;
    SoulPhaseDef phase = soulPhase("heart", 30);
    phase.emitters = {old, stuck};
    test::SoulEventLog log;
    auto sim = makeBulletSim(soulAttack({phase}), log);
    sim->tick({}, kSubStep);
    EXPECT_EQ(SoulSimTestPeer::liveBullets(*sim), 512u) << "the pool's worth, no more";
    EXPECT_GT(SoulSimTestPeer::volleys(*sim, 0), int64_t{49'000'000'000});
    // The next volley must lie within one interval of the substep's end. The 1e-6 allows for
    // rounding, as doubles near 1e9 are about 1e-7 apart.
    EXPECT_GT(SoulSimTestPeer::nextAt(*sim, 0), kSubStep - 0.02 - 1e-6);
    EXPECT_LE(SoulSimTestPeer::nextAt(*sim, 0), kSubStep + 0.02 + 1e-6);
    EXPECT_EQ(SoulSimTestPeer::volleys(*sim, 1), 1) << "adding the interval no longer moves it";
    sim->tick({}, kSubStep);
    EXPECT_EQ(SoulSimTestPeer::volleys(*sim, 1), 1);
}

// The x of every wall bullet, in pool order, with the wall moving down at speed 0 so the volleys
// stay where they were made.
TEST(SoulEmitterTest, WallsLeaveTheirGap) {
    struct Row {
        const char* name;
        double gapAt;
        double drift;
        int64_t count;
        int64_t gapCount;
        int volleys;
        std::vector<double> xs;
    };
    // The wall spans -150 to 150, so 9 bullets stand 300 / 8 = 37.5 apart and a gap at 0.5 drops
    // index 4, x = 0. A centred gap of two would start at index 3.5, which rounds to 4, so 0 and
    // 37.5 are missing. A gap at 1.0 means the last bullet and must not wrap round to the first,
    // while -0.25 wraps to 0.75 and drops index 3 of 5, x = 75.
    const std::vector<Row> rows = {
        {"the defaults leave out the centre", 0.5, 0, 9, 1, 1, {-150, -112.5, -75, -37.5, 37.5, 75, 112.5, 150}},
        {"one bullet and its gap", 0.5, 0, 1, 1, 1, {}},
        {"one bullet without a gap sits at pos", 0.5, 0, 1, 0, 1, {0}},
        {"a gap at the end stays there", 1.0, 0, 5, 1, 1, {-150, -75, 0, 75}},
        {"two gap bullets round half away from zero", 0.5, 0, 9, 2, 1, {-150, -112.5, -75, -37.5, 75, 112.5, 150}},
        {"a drifting gap wraps", 0.5, 0.3, 11, 1, 4, {-150, -120, -90, -60, -30, 30, 60, 90, 120, 150,
                                                      -150, -120, -90, -60, -30, 0,  30, 60, 120, 150,
                                                      -150, -90,  -60, -30, 0,   30, 60, 90, 120, 150,
                                                      -150, -120, -90, -60, 0,   30, 60, 90, 120, 150}},
        {"a negative gap wraps upward", -0.25, 0, 5, 1, 1, {-150, -75, 0, 150}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SoulEmitterDef wall = emitter("wall");
        wall.pos = {0, -60};
        wall.gapAt = row.gapAt;
        // With a drift of 0.3 the gap goes 0.5, 0.8, 1.1 wrapped to 0.1, then 0.4. In a wall of 11
        // bullets 30 apart, that leaves out x = 0, 90, -120 and -30 in turn.
        wall.gapDriftPerVolley = row.drift;
        wall.count = row.count;
        wall.gapCount = row.gapCount;
        wall.intervalSec = 0.5;
        wall.bullet.speed = 0;
        SoulPhaseDef phase = soulPhase("heart", 30);
        phase.emitters = {wall};
        test::SoulEventLog log;
        auto sim = makeBulletSim(soulAttack({phase}), log);
        // The last wanted volley is due at (volleys - 1) * 0.5 s; the extra substep lets it fire,
        // well before the next is due.
        runFor(*sim, (row.volleys - 1) * 0.5 + kSubStep);
        std::vector<double> xs;
        for (const SoulBullet& b : sim->activeBullets()) {
            xs.push_back(b.pos.x);
            EXPECT_NEAR(b.pos.y, -60, 1e-9);
        }
        ASSERT_EQ(xs.size(), row.xs.size());
        for (std::size_t i = 0; i < xs.size(); ++i) {
            EXPECT_NEAR(xs[i], row.xs[i], 1e-9) << "bullet " << i;
        }
    }
}

TEST(SoulBulletTest, ABouncingBulletFliesInThenBouncesItsCount) {
    SoulEmitterDef e = emitter("linear");
    e.pos = {-300, 80};
    e.angleDeg = 0;
    e.startSec = 0;
    // Start and end at the same time leave exactly one volley, so bullets[0] below is always the
    // same bullet.
    e.endSec = 0;
    e.bullet.speed = 600;
    e.bullet.radius = 6;
    e.bullet.behavior = "bounce";
    e.bullet.maxBounces = 3;
    SoulPhaseDef phase = soulPhase("heart", 30);
    phase.emitters = {e};
    test::SoulEventLog log;
    auto sim = makeBulletSim(soulAttack({phase}), log);
    std::vector<int64_t> bouncesSeen;
    bool entered = false;
    for (int i = 0; i < 200; ++i) {
        sim->tick({}, kSubStep);
        const auto bullets = liveBullets(*sim);
        if (bullets.empty()) {
            break;
        }
        const SoulBullet& b = bullets[0];
        if (!entered) {
            EXPECT_EQ(b.bouncesLeft, 3) << "outside the box it flies freely";
        }
        // Latched in a local because the bullet is gone by the time the loop ends.
        entered = entered || b.entered;
        if (bouncesSeen.empty() || bouncesSeen.back() != b.bouncesLeft) {
            bouncesSeen.push_back(b.bouncesLeft);
        }
        // The walls are at 160 on either side, and the radius of 6 keeps the centre within 154.
        EXPECT_TRUE(!b.entered || (b.pos.x >= -154 && b.pos.x <= 154));
        EXPECT_NEAR(std::fabs(b.vel.x), 600, 1e-9);
    }
    EXPECT_TRUE(entered);
    EXPECT_EQ(bouncesSeen, (std::vector<int64_t>{3, 2, 1, 0}));
    EXPECT_TRUE(liveBullets(*sim).empty()) << "ended at the fourth contact, long before its lifetime";
    // The fourth contact comes after 454 units to the first wall and three crossings of 308, 1378
    // in all, which is about 2.3 s at speed 600.
    EXPECT_LT(sim->elapsed, 3.0);
}

TEST(SoulBulletTest, ACornerIsOneBounce) {
    SoulBullet b;
    ResolvedBullet r;
    r.behavior = "bounce";
    r.radius = 0;
    b.reset({95, 95}, r, {300, 300});
    // Set by hand because a bullet that has not yet entered the arena flies through its edges
    // without bouncing.
    b.entered = true;
    // The step moves 10 units on each axis, to 105, which is 5 past both walls; mirrored back that
    // is 95 again. Both velocity components flip, yet only one of the three bounces is spent.
    EXPECT_TRUE(b.integrate(SoulRect{-100, -100, 100, 100}, {0, 0}, kSubStep));
    EXPECT_EQ(b.bouncesLeft, 2);
    EXPECT_NEAR(b.pos.x, 95, 1e-9);
    EXPECT_NEAR(b.pos.y, 95, 1e-9);
    EXPECT_EQ(b.vel, (SoulVec{-300, -300}));
}

TEST(SoulBulletTest, HomingTurnsAtItsRateKeepsItsSpeedAndThenFliesStraight) {
    for (double rate : {90.0, -90.0}) {
        SCOPED_TRACE(rate);
        SoulBullet b;
        ResolvedBullet r;
        r.behavior = "homing";
        r.homingTurnRateDeg = rate;
        r.homingDurationSec = 0.5;
        // Long enough that only leaving the arena can end the bullet in the loop below.
        r.lifetimeSec = 100;
        // Flying right, away from a soul to the left.
        b.reset({0, 10}, r, {200, 0});
        const SoulRect arena{-160, -110, 160, 110};
        double previous = headingDeg(b.vel);
        // 14 steps last 0.467 s, just inside the homing time; step 15 ends at 0.5 s, where
        // rounding could decide, so it goes unchecked. The soul is nearly behind the bullet and 14
        // turns make only 42 degrees, so no turn is cut short by reaching the target.
        for (int i = 0; i < 14; ++i) {
            ASSERT_TRUE(b.integrate(arena, {-100, 0}, kSubStep));
            const double heading = headingDeg(b.vel);
            double turned = std::fabs(heading - previous);
            // Takes the short way round, so a step from 359 to 2 degrees counts as 3 and not 357.
            // Only the size of the turn is compared, which suits both signs of the rate.
            turned = std::min(turned, 360 - turned);
            EXPECT_NEAR(turned, 3, 1e-9) << "90 degrees per second for 1/30 s";
            EXPECT_NEAR(b.vel.length(), 200, 1e-9);
            previous = heading;
        }
        // Past its homing time (0.5 s) it flies straight, out of the widened arena and away.
        b.integrate(arena, {-100, 0}, kSubStep);
        b.integrate(arena, {-100, 0}, kSubStep);
        const SoulVec straight = b.vel;
        bool ended = false;
        for (int i = 0; i < 200 && !ended; ++i) {
            ended = !b.integrate(arena, {-100, 0}, kSubStep);
            if (!ended) {
                EXPECT_EQ(b.vel, straight);
            }
        }
        EXPECT_TRUE(ended);
    }
}

TEST(SoulBulletTest, HitsGrazesAndHealsMeetTheSoul) {
    // Bullets fall straight through the soul at the centre from above.
    const auto through = [](SoulBulletSpec bullet) {
        SoulEmitterDef e = emitter("linear");
        e.pos = {0, -60};
        e.endSec = 0;
        e.bullet = bullet;
        e.bullet.speed = 300;
        return e;
    };
    // Shifts the same bullet sideways, so at x = 15 it passes close enough to graze but never
    // touches.
    const auto beside = [&](double x, SoulBulletSpec bullet) {
        SoulEmitterDef e = through(bullet);
        e.pos.x = x;
        return e;
    };
    SoulBulletSpec damaging;
    damaging.damage = 3;
    damaging.radius = 4;
    SoulBulletSpec healing;
    healing.heal = 5;
    healing.radius = 4;
    struct Row {
        const char* name;
        SoulEmitterDef emitter;
        double invulnSec;
        double startInvuln;
        std::vector<T> events;
        int64_t hp;
        std::size_t liveAfter;
    };
    // A hit starts invulnSec of protection: with 1 s the second touching step does nothing and hp
    // ends at 997, with 0 both steps hurt and it ends at 994. Healing at full hp still logs its
    // event and uses up the bullet, though hp stays at 1000.
    const std::vector<Row> rows = {
        {"a graze, then a hit, and the bullet stays", through(damaging), 1, 0, {T::graze, T::hit}, 997, 1},
        {"a graze beside the soul, once", beside(15, damaging), 1, 0, {T::graze}, 1000, 1},
        {"nothing while invulnerable", through(damaging), 1, 5, {}, 1000, 1},
        {"without invulnerability a bullet hits on every step it touches",
         through(damaging),
         0,
         0,
         {T::graze, T::hit, T::hit},
         994,
         1},
        {"a heal whatever the invulnerability, and the bullet goes", through(healing), 1, 5, {T::heal}, 1000, 0},
        {"a heal bullet beside the soul never grazes", beside(15, healing), 1, 0, {}, 1000, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SoulPhaseDef phase = soulPhase("heart", 30);
        phase.emitters = {row.emitter};
        SoulAttackDef def = soulAttack({phase});
        def.soul.invulnSec = row.invulnSec;
        test::SoulEventLog log;
        auto sim = makeBulletSim(def, log);
        // Building the sim already logs the start of the phase; clearing it leaves only what the
        // bullet causes.
        log.events.clear();
        sim->invulnLeft = row.startInvuln;
        // 0.3 s at 10 units a step: the bullet runs from y -60 to 30, through the soul; it grazes
        // on the step ending at -20 and touches on the steps ending at 0 and 10.
        runFor(*sim, 0.3);
        EXPECT_EQ(log.types(), row.events);
        EXPECT_EQ(sim->hp, row.hp);
        EXPECT_EQ(std::ranges::distance(sim->activeBullets()), static_cast<std::ptrdiff_t>(row.liveAfter));
    }
}

TEST(SoulBulletTest, APathBulletFollowsItsCurveAndEnds) {
    SoulEventDef event;
    event.type = "bezierBullet";
    event.points = {{-100, -100}, {100, -100}};
    event.travelSec = 1;
    event.bullet.behavior = "homing";
    SoulEventDef tooShort = event;
    tooShort.points = {{0, 0}};
    SoulPhaseDef phase = soulPhase("heart", 30);
    // The one-point event comes first, to show that it does not hold up the valid one behind it.
    phase.events = {tooShort, event};
    test::SoulEventLog log;
    auto sim = makeBulletSim(soulAttack({phase}), log);
    runFor(*sim, 0.5);
    auto bullets = liveBullets(*sim);
    ASSERT_EQ(bullets.size(), 1u) << "an event of one point is used up without a bullet";
    // The event asked for homing, but a bullet on a path drops its behavior, which would otherwise
    // steer it off the curve.
    EXPECT_EQ(bullets[0].behavior, "none");
    // With a travel time of 1 s the bullet's age is also the curve parameter, so half a second
    // puts it midway, at x = 0.
    EXPECT_NEAR(bullets[0].pos.x, bezierAt(event.points, bullets[0].age).x, 1e-9);
    EXPECT_NEAR(bullets[0].pos.x, 0, 1e-6);
    runFor(*sim, 0.55);
    EXPECT_TRUE(liveBullets(*sim).empty());
}

TEST(SoulBulletTest, AFullPoolSpawnsNothingUntilBulletsExpire) {
    SoulEmitterDef flood = emitter("radialBurst");
    // Eight volleys of 64 fill the pool of 512, and the eighth is due at 0.14 s, so the pool is
    // full long before the first check and before any bullet reaches its lifetime.
    flood.count = 64;
    flood.intervalSec = 0.02;
    flood.bullet.speed = 0;
    flood.bullet.lifetimeSec = 1;
    SoulPhaseDef phase = soulPhase("heart", 30);
    phase.emitters = {flood};
    test::SoulEventLog log;
    auto sim = makeBulletSim(soulAttack({phase}), log);
    runFor(*sim, 0.5);
    EXPECT_EQ(SoulSimTestPeer::liveBullets(*sim), 512u);
    // Counts the slots, used or free, whereas the line above counts live bullets. Slots must be
    // reused, not added.
    EXPECT_EQ(SoulSimTestPeer::bullets(*sim).size(), 512u);
    runFor(*sim, 1.0);
    EXPECT_EQ(SoulSimTestPeer::bullets(*sim).size(), 512u) << "the pool never grows past its cap";
    const double oldest = std::ranges::max(liveBullets(*sim), {}, &SoulBullet::age).age;
    EXPECT_LT(oldest, 1.0) << "expired bullets made room for new ones";
}

TEST(SoulLaserTest, ALaserWarnsFiresOnceHurtsAndGoes) {
    SoulEventDef laser;
    laser.type = "laser";
    laser.from = {-200, 0};
    laser.to = {200, 0};
    laser.damage = 4;
    SoulPhaseDef phase = soulPhase("heart", 30);
    phase.events = {laser};
    SoulAttackDef def = soulAttack({phase});
    // Longer than the 2 s run, so the beam, which stays on the soul for several substeps, can hurt
    // it only once.
    def.soul.invulnSec = 10;
    test::SoulEventLog log;
    auto sim = makeBulletSim(def, log);
    log.events.clear();
    std::vector<std::pair<double, T>> seen;
    double removedAt = -1;
    for (int i = 0; i < 60; ++i) {
        // Events past this index came from the tick below, which lets each be paired with the
        // sim's time after that tick.
        const std::size_t before = log.events.size();
        sim->tick({}, kSubStep);
        for (std::size_t e = before; e < log.events.size(); ++e) {
            seen.emplace_back(sim->elapsed, log.events[e].type);
        }
        if (removedAt < 0 && SoulSimTestPeer::lasers(*sim).empty()) {
            removedAt = sim->elapsed;
        }
        for (const ActiveLaser& l : sim->activeLasers()) {
            EXPECT_GE(l.stateProgress(), 0);
            EXPECT_LE(l.stateProgress(), 1);
        }
    }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].second, T::laserFire);
    EXPECT_EQ(seen[1].second, T::hit);
    // The laser starts in the first substep, so its elapsed time lags the run's by nothing.
    EXPECT_GE(seen[0].first, 0.8);
    EXPECT_LT(seen[0].first, 0.8 + kSubStep);
    // The laser fires and hurts in the same substep, with the fire event logged first.
    EXPECT_EQ(seen[1].first, seen[0].first);
    // By default the laser warns for 0.8 s and is active until 1.15 s; as with firing, the change
    // shows at the first substep to end at or after that time.
    EXPECT_GE(removedAt, 1.15);
    EXPECT_LT(removedAt, 1.15 + kSubStep);
    EXPECT_EQ(sim->hp, 996);
}

TEST(SoulLaserTest, AnActiveWindowInsideOneSubstepNeitherFiresNorHurts) {
    SoulEventDef laser;
    laser.type = "laser";
    laser.from = {-200, 0};
    laser.to = {200, 0};
    // The beam would be active from 0.41 to 0.42 s, but substeps end at 0.4 and 0.433 s. No
    // substep sees it active, so the laser passes from warning straight to removal.
    laser.telegraphSec = 0.41;
    laser.activeSec = 0.01;
    SoulPhaseDef phase = soulPhase("heart", 30);
    phase.events = {laser};
    test::SoulEventLog log;
    auto sim = makeBulletSim(soulAttack({phase}), log);
    runFor(*sim, 1);
    // The log is not cleared in this test, so the phase start is still in it and must be its only
    // entry.
    EXPECT_EQ(log.types(), std::vector<T>{T::phaseStart});
    EXPECT_TRUE(SoulSimTestPeer::lasers(*sim).empty());
}

} // namespace
} // namespace zd
