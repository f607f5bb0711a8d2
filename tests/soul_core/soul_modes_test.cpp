/*
 * Runs the simulation through its club and diamond modes, its phase changes and a long scripted
 * attack, and compares the outcome with hand-worked numbers. A test builds an attack definition,
 * gives it to a simulation together with an event log, and ticks it with made-up input. The
 * constructor already logs the start of phase 0, so club tests that compare the full list of
 * events clear the log first. Results are read from the log, from the simulation's public state
 * and, for the records behind it, through the test peer. The pool test uses SoulPool directly,
 * without a simulation.
 */
#include "soul_core/soul_sim.h"

#include "soul_core/soul_sim_test_peer.h"
#include "support/soul_attack_builders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

namespace zd {
namespace {

using test::soulAttack;
using test::soulPhase;
using T = SoulSimEventType;

// A step that binary fractions hold exactly, so phase times land on the window's edges.
constexpr double kExactStep = 1.0 / 32.0;

// Starts at 100 of 100 hit points, so hp shows the damage directly: 93 means 7 lost. The
// simulation reports into the log, so the log must outlive it; callers declare the log first.
std::unique_ptr<SoulSim> makeModeSim(SoulAttackDef def, test::SoulEventLog& log, int64_t seed = 1,
                                     bool revive = false) {
    return std::make_unique<SoulSim>(std::move(def), 100, log.callback(), revive, seed, 100);
}

SoulPhaseDef clubPhase(std::vector<SoulNoteDef> notes, double windowSec = 0.25) {
    SoulPhaseDef phase = soulPhase("club", 30);
    phase.notes = std::move(notes);
    phase.rhythm.windowSec = windowSec;
    return phase;
}

// Sets the flag of one lane; the lane called crouch is the down key. The name is copied into a
// std::string because == on two char pointers would compare addresses. A name outside the four
// gives an input with no key pressed, without an error.
SoulInput pressing(const char* lane) {
    SoulInput input;
    const std::string name = lane;
    input.leftPressed = name == "left";
    input.rightPressed = name == "right";
    input.jumpPressed = name == "jump";
    input.downPressed = name == "crouch";
    return input;
}

// A note due at 2.0 with a window of 0.25, judged in steps of 1/32 s: the press's step, the key,
// and the events of the whole run.
TEST(SoulClubTest, ANoteIsHitInsideItsWindowAndMissedAfterIt) {
    struct Row {
        const char* name;
        int pressAtStep;
        const char* key;
        double startInvuln;
        std::vector<T> events;
        int64_t hp;
    };
    // The edges 1.75 and 2.25 are steps 56 and 72, and both still hit. A press at step 55 leaves
    // the note pending, so it is missed at step 73 (2.28125 s), the first step past the window. A
    // press on step 73 is too late because the miss is judged before the key. Step 0 in the last
    // row is not reached, since the loop counts from 1.
    const std::vector<Row> rows = {
        {"too early does nothing, then the miss costs", 55, "jump", 0, {T::noteMissed, T::hit}, 98},
        {"the window's first edge (1.75)", 56, "jump", 0, {T::noteHit}, 100},
        {"the window's last edge (2.25)", 72, "jump", 0, {T::noteHit}, 100},
        {"past the window the miss comes first", 73, "jump", 0, {T::noteMissed, T::hit}, 98},
        {"the wrong lane does nothing", 60, "left", 0, {T::noteMissed, T::hit}, 98},
        {"a miss while invulnerable costs nothing", 0, "jump", 50, {T::noteMissed}, 100},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::SoulEventLog log;
        auto sim = makeModeSim(soulAttack({clubPhase({{"jump", 2.0}})}), log);
        log.events.clear();
        sim->invulnLeft = row.startInvuln;
        for (int step = 1; step <= 96; ++step) {
            sim->tick(step == row.pressAtStep ? pressing(row.key) : SoulInput{}, kExactStep);
        }
        EXPECT_EQ(log.types(), row.events);
        EXPECT_EQ(sim->hp, row.hp);
        // The first event is the judgement itself. A hit is stamped with the time of the press, a
        // miss with step 73. The exact comparison holds because multiples of 1/32 add up without
        // rounding.
        EXPECT_EQ(sim->lastNoteHit, row.events[0] == T::noteHit);
        if (row.events[0] == T::noteHit) {
            EXPECT_EQ(sim->lastNoteAt, row.pressAtStep * kExactStep);
        } else {
            EXPECT_EQ(sim->lastNoteAt, 73 * kExactStep);
        }
    }
}

TEST(SoulClubTest, OneNoteIsHitPerSubstepInNoteOrder) {
    // A frame longer than 1/30 s is split, so 0.05 s runs two substeps and 1/32 s runs one. Both
    // substeps see the same key presses, which is how one frame can hit two notes.
    for (double frame : {0.05, kExactStep}) {
        SCOPED_TRACE(frame);
        test::SoulEventLog log;
        auto sim = makeModeSim(soulAttack({clubPhase({{"right", 1.0}, {"left", 1.0}})}), log);
        log.events.clear();
        while (sim->phaseTime < 1.0 - 1e-9) {
            sim->tick({}, kExactStep);
        }
        SoulInput both = pressing("left");
        both.rightPressed = true;
        sim->tick(both, frame);
        const bool twoSubsteps = frame > 1.0 / 30;
        const std::vector<T> expected(twoSubsteps ? 2 : 1, T::noteHit);
        EXPECT_EQ(log.types(), expected);
        // A hit sets the nudge afresh instead of adding to it: one substep leaves +19.8 from the
        // right note, and in the second substep the left note replaces it with -19.8.
        EXPECT_EQ(SoulSimTestPeer::clubOffset(*sim).x, twoSubsteps ? -19.8 : 19.8)
            << "the right note came first in note order";
        for (int i = 0; i < 20; ++i) {
            sim->tick({}, kExactStep);
        }
        EXPECT_EQ(log.count(T::noteMissed), twoSubsteps ? 0u : 1u);
    }
}

TEST(SoulClubTest, AHitNudgesTheSoulTowardsItsLaneAndTheNudgeDecays) {
    test::SoulEventLog log;
    auto sim = makeModeSim(soulAttack({clubPhase({{"crouch", 0.5}})}), log);
    while (sim->phaseTime < 0.5 - 1e-9) {
        sim->tick({}, kExactStep);
    }
    sim->tick(pressing("crouch"), kExactStep);
    EXPECT_EQ(SoulSimTestPeer::clubOffset(*sim), (SoulVec{0, 220 * 0.09}));
    EXPECT_EQ(sim->soulPos, (SoulVec{0, 0})) << "the soul moved before the note was judged";
    sim->tick({}, kExactStep);
    // The nudge shrinks by 0.0025 to the power of the elapsed seconds, so its decay does not
    // depend on the frame length. One step leaves about 0.83 of it, y = 16.4; after the 31 steps
    // below a full second has passed and 0.0495 is left.
    EXPECT_NEAR(sim->soulPos.y, 19.8 * std::pow(0.0025, kExactStep), 1e-12);
    for (int i = 0; i < 31; ++i) {
        sim->tick({}, kExactStep);
    }
    EXPECT_NEAR(sim->soulPos.y, 19.8 * 0.0025, 1e-9) << "to 0.25 % in a second";
}

TEST(SoulClubTest, PendingNotesShowFromTheirLeadUntilJudged) {
    // The first note may show from 5.0 - 1.8 = 3.2 until its window closes at 5.16. The second
    // would show from 7.2, after the 6 s of the loop, so a pending note seen here has to be the
    // left one.
    SoulPhaseDef phase = clubPhase({{"left", 5.0}, {"right", 9.0}}, 0.16);
    phase.rhythm.leadSec = 1.8;
    test::SoulEventLog log;
    auto sim = makeModeSim(soulAttack({phase}), log);
    double firstShown = -1;
    double lowest = 99;
    for (int i = 0; i < 6 * 32; ++i) {
        sim->tick({}, kExactStep);
        int count = 0;
        for (const SoulPendingNote& pending : sim->pendingNotes()) {
            EXPECT_EQ(pending.note.lane, "left");
            EXPECT_EQ(pending.untilSec, 5.0 - sim->phaseTime);
            lowest = std::min(lowest, pending.untilSec);
            ++count;
        }
        if (count > 0 && firstShown < 0) {
            firstShown = sim->phaseTime;
        }
        EXPECT_LE(count, 1);
    }
    // The limits 3.2 and 5.16 fall between two steps, so the checks allow one step of slack. The
    // note first shows at step 103 (3.21875 s) and is last pending at step 165, with -0.15625 s
    // left.
    EXPECT_GE(firstShown, 3.2 - 1e-12);
    EXPECT_LT(firstShown, 3.2 + kExactStep);
    EXPECT_GE(lowest, -0.16);
    EXPECT_LT(lowest, -0.16 + kExactStep);
    EXPECT_EQ(log.count(T::noteMissed), 1u);
}

TEST(SoulDiamondTest, AHeldKeyFiresOncePerCooldown) {
    test::SoulEventLog log;
    auto sim = makeModeSim(soulAttack({soulPhase("diamond", 30)}), log);
    SoulInput held;
    held.actionHeld = true;
    std::vector<int> firedAt;
    // Counting shots before and after a tick finds the frames that fired. They lie 11 frames
    // apart: ten frames (0.167 s) are too short for the cooldown and eleven (0.183 s) are enough.
    // Frame 1 fires at once, so the phase starts with no cooldown running.
    for (int frame = 1; frame <= 60; ++frame) {
        const std::size_t before = log.count(T::playerShot);
        sim->tick(held, 1.0 / 60);
        if (log.count(T::playerShot) > before) {
            firedAt.push_back(frame);
        }
        // A shot moves in the same substep that fires it, so after one frame it is already 620 /
        // 60 = 10.33 units past its start, while prevPos still holds the start.
        if (frame == 1) {
            const auto shots = SoulSimTestPeer::shots(*sim);
            ASSERT_EQ(shots.size(), 1u);
            EXPECT_EQ(shots[0].prevPos, (SoulVec{10, 0})) << "two soul radii ahead";
            EXPECT_EQ(shots[0].vel, (SoulVec{620, 0}));
            EXPECT_NEAR(shots[0].pos.x, 10 + 620.0 / 60, 1e-9);
        }
    }
    EXPECT_EQ(firedAt, (std::vector<int>{1, 12, 23, 34, 45, 56}));
}

TEST(SoulDiamondTest, WavesSpreadTheirMembersAndShotsWearTargetsDown) {
    SoulPhaseDef phase = soulPhase("diamond", 30);
    // laneSpread is the width of the whole wave: three members over 100 units stand 50 apart
    // around y = 100. With no spacing they appear in one step, and with no velocity they stay
    // there.
    SoulWaveDef spread;
    spread.count = 3;
    spread.laneSpread = 100;
    spread.spacingSec = 0;
    spread.velocity = {0, 0};
    // Inside the reach of the widened arena (480 to the right), off the soul's line of fire.
    spread.from = {400, 100};
    SoulWaveDef tough;
    tough.atSec = 0.5;
    tough.count = 1;
    tough.hp = 3;
    tough.from = {100, 0};
    tough.velocity = {0, 0};
    phase.waves = {spread, tough};
    test::SoulEventLog log;
    auto sim = makeModeSim(soulAttack({phase}), log);
    sim->tick({}, kExactStep);
    std::vector<double> ys;
    for (const SoulTarget& target : sim->activeTargets()) {
        ys.push_back(target.pos.y);
        EXPECT_EQ(target.pos.x, 400);
    }
    EXPECT_EQ(ys, (std::vector<double>{50, 100, 150}));

    // The tough target sits on the soul's line of fire; three shots of 1 destroy it.
    while (sim->phaseTime < 0.5) {
        sim->tick({}, kExactStep);
    }
    SoulInput held;
    held.actionHeld = true;
    std::vector<int64_t> hpSeen;
    for (int i = 0; i < 48; ++i) {
        sim->tick(held, kExactStep);
        const auto& targets = SoulSimTestPeer::targets(*sim);
        // The spread members hold records 0 to 2, so the tough target gets record 3; the size
        // check covers the time before that record exists. The list ends at 1 because the third
        // shot makes the target inactive, so a value of 0 is not recorded.
        if (targets.size() > 3 && targets[3].active && (hpSeen.empty() || hpSeen.back() != targets[3].hp)) {
            hpSeen.push_back(targets[3].hp);
        }
    }
    EXPECT_EQ(hpSeen, (std::vector<int64_t>{3, 2, 1}));
    EXPECT_EQ(log.count(T::targetDestroyed), 1u);
    EXPECT_EQ(std::ranges::distance(sim->activeTargets()), 3);
}

TEST(SoulDiamondTest, ABobbingTargetSwingsAboutItsStartAndATouchHurts) {
    SoulPhaseDef phase = soulPhase("diamond", 30);
    SoulWaveDef bob;
    bob.count = 1;
    bob.from = {150, 30};
    // A bobbing target ignores its vertical speed. If it counted, 500 would carry the target 1000
    // units down in two seconds; instead y swings by 20 about the starting 30.
    bob.velocity = {-10, 500};
    bob.bobAmp = 20;
    // Half a cycle per second puts the turning points at 0.5 and 1.5 s, exactly on steps 16 and
    // 48, so low and high can be checked tightly.
    bob.bobHz = 0.5;
    SoulWaveDef ram;
    ram.atSec = 3;
    ram.count = 1;
    ram.from = {60, 0};
    ram.contactDamage = 7;
    phase.waves = {bob, ram};
    test::SoulEventLog log;
    auto sim = makeModeSim(soulAttack({phase}), log);
    double low = 1e9;
    double high = -1e9;
    double yAtTwo = 0;
    for (int i = 0; i < 64; ++i) {
        sim->tick({}, kExactStep);
        const SoulTarget& target = SoulSimTestPeer::targets(*sim)[0];
        low = std::min(low, target.pos.y);
        high = std::max(high, target.pos.y);
        EXPECT_NEAR(target.pos.x, 150 - 10 * target.age, 1e-9);
        yAtTwo = target.pos.y;
    }
    EXPECT_NEAR(low, 10, 1e-9);
    EXPECT_NEAR(high, 50, 1e-9);
    EXPECT_NEAR(yAtTwo, 30, 1e-6) << "one period in two seconds";

    // The ram flies left through the soul at the centre: one hit, and it flies on.
    for (int i = 0; i < 48; ++i) {
        sim->tick({}, kExactStep);
    }
    // The bobbing target is still at x = 115 after 3.5 s, so this hit comes from the ram. Contact
    // costs hit points but does not use the target up.
    EXPECT_EQ(log.count(T::hit), 1u);
    EXPECT_EQ(sim->hp, 93);
    EXPECT_TRUE(SoulSimTestPeer::targets(*sim)[1].active);
}

TEST(SoulDiamondTest, AMemberWithoutARecordIsLostForGood) {
    SoulPhaseDef phase = soulPhase("diamond", 30);
    // Two waves of 40 due together ask for 80 records, and the pool holds 64, so 16 members find
    // none. At 3000 units a second the rest are gone within about half a second. Their records are
    // then free, yet nothing appears before the later wave: a member without a record is dropped,
    // not queued.
    SoulWaveDef big;
    big.count = 40;
    big.spacingSec = 0;
    big.velocity = {-3000, 0};
    SoulWaveDef later = big;
    later.atSec = 1;
    phase.waves = {big, big, later};
    test::SoulEventLog log;
    auto sim = makeModeSim(soulAttack({phase}), log);
    sim->tick({}, kExactStep);
    EXPECT_EQ(std::ranges::distance(sim->activeTargets()), 64);
    EXPECT_EQ(SoulSimTestPeer::targets(*sim).size(), 64u);
    for (int i = 0; i < 16; ++i) {
        sim->tick({}, kExactStep);
    }
    EXPECT_EQ(std::ranges::distance(sim->activeTargets()), 0) << "gone, and the lost members stay lost";
    for (int i = 0; i < 17; ++i) {
        sim->tick({}, kExactStep);
    }
    EXPECT_EQ(std::ranges::distance(sim->activeTargets()), 40) << "a later wave finds records again";
}

TEST(SoulPhaseChangeTest, BulletsAndLasersCarryOverOnlyWhenAskedAndShotsAndTargetsNever) {
    // This phase puts bullets, a laser and targets into play in its first step. The emitter's time
    // ends at 0, so it gives a single volley, whose bullets have no speed and rest away from the
    // soul. The laser's warning of 100 s outlasts the run, so it stays active without firing.
    SoulPhaseDef shooter = soulPhase("diamond", 1, "shoot");
    SoulEmitterDef e;
    e.pattern = "linear";
    e.pos = {-100, -100};
    e.endSec = 0;
    e.count = 4;
    e.bullet.speed = 0;
    shooter.emitters = {e};
    SoulEventDef laser;
    laser.type = "laser";
    laser.telegraphSec = 100;
    laser.from = {-160, -100};
    laser.to = {160, -100};
    shooter.events = {laser};
    SoulWaveDef wave;
    wave.from = {100, 80};
    wave.velocity = {0, 0};
    wave.count = 2;
    wave.spacingSec = 0;
    shooter.waves = {wave};
    // The copy keeps the wave but drops the emitter and the laser event, so bullets and lasers
    // seen in this phase must be left over from the one before. The flag is read from the phase
    // being entered: carried sets it and keeps them, while cleared does not and starts empty.
    SoulPhaseDef carried = shooter;
    carried.id = "carried";
    carried.carryOverBullets = true;
    carried.emitters.clear();
    carried.events.clear();
    SoulPhaseDef cleared = soulPhase("heart", 5, "cleared");
    test::SoulEventLog log;
    auto sim = makeModeSim(soulAttack({shooter, carried, cleared}), log);
    SoulInput held;
    held.actionHeld = true;
    sim->tick(held, kExactStep);
    EXPECT_EQ(std::ranges::distance(sim->activeBullets()), 4);
    EXPECT_EQ(std::ranges::distance(sim->activeLasers()), 1);
    EXPECT_EQ(std::ranges::distance(sim->activeShots()), 1);
    EXPECT_EQ(std::ranges::distance(sim->activeTargets()), 2);
    while (sim->phaseIndex == 0) {
        sim->tick({}, kExactStep);
    }
    EXPECT_EQ(std::ranges::distance(sim->activeBullets()), 4) << "carried over";
    EXPECT_EQ(std::ranges::distance(sim->activeLasers()), 1);
    // The carried phase's own wave comes at once; the old shots and targets are gone.
    EXPECT_EQ(std::ranges::distance(sim->activeShots()), 0);
    EXPECT_EQ(std::ranges::distance(sim->activeTargets()), 2);
    EXPECT_EQ(SoulSimTestPeer::targets(*sim).size(), 2u) << "the new wave reused the first records";
    while (sim->phaseIndex == 1) {
        sim->tick({}, kExactStep);
    }
    EXPECT_EQ(std::ranges::distance(sim->activeBullets()), 0);
    EXPECT_EQ(std::ranges::distance(sim->activeLasers()), 0);
    EXPECT_EQ(std::ranges::distance(sim->activeTargets()), 0);
    EXPECT_EQ(SoulSimTestPeer::bullets(*sim).size(), 4u) << "records stay in the pool";
}

TEST(SoulPoolTest, TheFirstFreeRecordInPoolOrderIsTakenAndAFullPoolAnswersNone) {
    SoulPool<SoulShot, 3> pool;
    SoulShot* a = pool.acquire();
    a->reset(1, {}, {}, 1);
    SoulShot* b = pool.acquire();
    b->reset(1, {}, {}, 1);
    SoulShot* c = pool.acquire();
    c->reset(1, {}, {}, 1);
    EXPECT_EQ(pool.acquire(), nullptr);
    pool.release(1);
    // Releasing the same index twice counts once: three live records become two, not one.
    pool.release(1);
    EXPECT_EQ(pool.live(), 2u);
    SoulShot* again = pool.acquire();
    EXPECT_EQ(again, b) << "the freed middle record, not a new one";
    again->reset(1, {}, {}, 1);
    // Record 2 is freed before record 0, but the next acquire() gives record 0: the search goes by
    // position in the pool, not by order of release.
    pool.release(2);
    pool.release(0);
    EXPECT_EQ(pool.acquire(), a);
    EXPECT_EQ(pool.records().size(), 3u);
    EXPECT_EQ(pool.records().data(), a) << "reserved at the cap, so no record moved";
}

// One attack using every pattern, behaviour, laser, path, note and wave.
SoulAttackDef everything(bool jitter) {
    SoulAttackDef def;
    def.defaults.speed = 140;
    def.soul.invulnSec = 0.3;
    SoulPhaseDef heart = soulPhase("heart", 10, "heart");
    const char* patterns[] = {"linear", "aimed", "radialBurst", "spiral", "wall"};
    const char* behaviours[] = {"homing", "bounce", "none", "homing", "bounce"};
    for (int i = 0; i < 5; ++i) {
        SoulEmitterDef e;
        e.pattern = patterns[i];
        e.pos = {-120.0 + 60 * i, -140};
        e.intervalSec = 0.15 + 0.05 * i;
        e.count = 3 + i;
        e.spreadDeg = 40;
        e.angularVelocityDeg = 33;
        // Jitter goes to the aimed emitter alone. Club and spade reuse that emitter below, so with
        // jitter the seed matters in three of the four phases, and without it in none.
        e.aimJitterDeg = jitter && i == 1 ? 12 : 0;
        e.gapDriftPerVolley = 0.17;
        e.bullet.behavior = behaviours[i];
        e.bullet.maxBounces = 2;
        e.bullet.heal = i == 2 ? 1 : 0;
        e.bullet.lifetimeSec = 4;
        heart.emitters.push_back(e);
    }
    SoulEventDef laser;
    laser.type = "laser";
    laser.atSec = 1;
    laser.from = {-160, 20};
    laser.to = {160, -20};
    SoulEventDef path;
    path.type = "bezierBullet";
    path.atSec = 2;
    path.points = {{-150, -100}, {0, 150}, {150, -100}};
    heart.events = {laser, path, laser};
    heart.events[2].atSec = 6;
    SoulPhaseDef club = soulPhase("club", 8, "club");
    for (int i = 0; i < 30; ++i) {
        const char* lanes[] = {"left", "right", "jump", "crouch"};
        club.notes.push_back({lanes[i % 4], 0.5 + 0.25 * i});
    }
    club.emitters = {heart.emitters[1]};
    club.carryOverBullets = true;
    SoulPhaseDef diamond = soulPhase("diamond", 10, "diamond");
    SoulWaveDef wave;
    wave.count = 6;
    wave.laneSpread = 120;
    wave.bobAmp = 15;
    wave.hp = 2;
    wave.from = {400, 0};
    diamond.waves = {wave, wave};
    diamond.waves[1].atSec = 4;
    diamond.waves[1].bobAmp = 0;
    diamond.emitters = {heart.emitters[0], heart.emitters[4]};
    diamond.events = {laser};
    SoulPhaseDef spade = soulPhase("spade", 10, "spade");
    spade.emitters = {heart.emitters[1], heart.emitters[3]};
    spade.box = SoulRect::fromCenter({20, 0}, 260, 180);
    spade.resizeSec = 1;
    def.phases = {heart, club, diamond, spade};
    return def;
}

// Holds what a run leaves behind, down to the pool records. The defaulted == compares doubles
// without tolerance, so a difference in the last bit makes two runs unequal. scriptedRun() fills
// the members by position, so a change of order has to be made in both places.
struct RunRecord {
    std::vector<SoulSimEvent> events;
    std::optional<SoulAttackResult> result;
    std::vector<SoulBullet> bullets;
    std::vector<SoulShot> shots;
    std::vector<SoulTarget> targets;
    std::vector<ActiveLaser> lasers;
    SoulVec soulPos;

    bool operator==(const RunRecord&) const = default;
};

RunRecord scriptedRun(const SoulAttackDef& def, int64_t seed) {
    test::SoulEventLog log;
    SoulSim sim(def, 30, log.callback(), true, seed, 30);
    const double frames[] = {1.0 / 60, 1.0 / 30, 0.05, 1.0 / 144, 0.1, 0.3};
    // Input and frame length depend on i alone, so a second call repeats them. Six frames come to
    // about 0.457 s, with 0.3 cut to 0.25, and 1200 frames to about 91 s. That is well past the 10
    // + 8 + 10 + 10 = 38 s of everything(), so the run reaches its result and the remaining ticks
    // change nothing.
    for (int i = 0; i < 1200; ++i) {
        SoulInput input;
        input.move = {static_cast<double>((i / 7) % 3 - 1), static_cast<double>((i / 11) % 3 - 1)};
        input.jumpPressed = i % 11 == 0;
        input.actionPressed = i % 13 == 0;
        input.actionHeld = (i / 20) % 2 == 1;
        input.leftPressed = i % 5 == 0;
        input.rightPressed = i % 7 == 0;
        input.downPressed = i % 9 == 0;
        sim.tick(input, frames[i % 6]);
    }
    return {log.events,
            sim.result,
            SoulSimTestPeer::bullets(sim),
            SoulSimTestPeer::shots(sim),
            SoulSimTestPeer::targets(sim),
            SoulSimTestPeer::lasers(sim),
            sim.soulPos};
}

TEST(SoulDeterminismTest, TheSameSeedAndInputGiveTheSameRun) {
    const SoulAttackDef def = everything(true);
    const RunRecord first = scriptedRun(def, 7);
    const RunRecord second = scriptedRun(def, 7);
    EXPECT_TRUE(first == second);
    EXPECT_EQ(first.result, second.result);
    // The run did what the definition asks of it.
    ASSERT_TRUE(first.result);
    // Survival shows that all four phases were played to the end, which the list of event kinds
    // below depends on.
    EXPECT_EQ(first.result->outcome, SoulOutcome::survived);
    std::set<SoulSimEventType> kinds;
    for (const auto& event : first.events) {
        kinds.insert(event.type);
    }
    for (T kind : {T::hit, T::graze, T::heal, T::playerShot, T::targetDestroyed, T::noteHit, T::noteMissed,
                   T::laserFire, T::phaseStart}) {
        EXPECT_TRUE(kinds.count(kind)) << "event " << static_cast<int>(kind);
    }
    EXPECT_GT(first.bullets.size(), 20u);

    // Only the jittered aimed emitter draws from the generator.
    EXPECT_FALSE(scriptedRun(def, 8) == first);
    // Without jitter two seeds have to give the same run, so a new draw from the generator
    // elsewhere in this attack would show here if it changed the run.
    const SoulAttackDef steady = everything(false);
    EXPECT_TRUE(scriptedRun(steady, 7) == scriptedRun(steady, 8));
}

} // namespace
} // namespace zd
