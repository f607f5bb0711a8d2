/*
 * Checks the simulation's rules for time, phases, hit points, movement, the arena and dialogue,
 * and the text form of a result. Tests of the clock, phases and dialogue go through tick(). The
 * tables for hits, heals and movement call a single inner step through the test peer, which keeps
 * the passing of time and collisions out of their numbers. A run ends when its result is set, and
 * later ticks then change nothing.
 */
#include "soul_core/soul_sim.h"

#include "soul_core/soul_sim_test_peer.h"
#include "support/soul_attack_builders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace zd {
namespace {

using test::soulAttack;
using test::soulPhase;
using T = SoulSimEventType;

// The longest substep: a tick of this length runs as one, and a longer frame is split. Numbers
// below that depend on the step, such as the height of a jump, hold for this value.
constexpr double kStep = 1.0 / 30.0;

// Takes the starting hit points before the maximum, while the constructor wants the maximum first
// and the start last. Both are int64_t, so swapping them would still compile.
std::unique_ptr<SoulSim> makeSim(SoulAttackDef def, test::SoulEventLog& log, int64_t startHp = 20, int64_t maxHp = 20,
                                 bool revive = false, int64_t seed = 1) {
    return std::make_unique<SoulSim>(std::move(def), maxHp, log.callback(), revive, seed, startHp);
}

TEST(SoulSimClockTest, FramesAreCutToAQuarterSecondAndEndTheLastPhaseSurvived) {
    struct Row {
        std::vector<double> frames;
        double elapsed;
        bool ended;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A frame above 0.25 s counts as 0.25, so four frames of 0.5 end the 1 s phase just as four of
    // 0.25 do. Zero, negative and NaN frames add nothing, and infinity is cut like 10.0. A fifth
    // frame after the end leaves the time at 1.0.
    const std::vector<Row> rows = {
        {{0.25, 0.25, 0.25}, 0.75, false},
        {{0.25, 0.25, 0.25, 0.25}, 1.0, true},
        {{0.5, 0.5, 0.5, 0.5}, 1.0, true},
        {{0.25, 0.25, 0.25, 0.25, 0.25}, 1.0, true},
        {{0.0, -1.0, nan}, 0.0, false},
        {{10.0}, 0.25, false},
        {{std::numeric_limits<double>::infinity()}, 0.25, false},
        {{0.05}, 0.05, false},
        {{1e-12}, 0.0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.frames));
        test::SoulEventLog log;
        auto sim = makeSim(soulAttack({soulPhase("heart", 1)}), log);
        for (double dt : row.frames) {
            sim->tick({}, dt);
        }
        EXPECT_NEAR(sim->elapsed, row.elapsed, 1e-12);
        ASSERT_EQ(sim->result.has_value(), row.ended);
        if (row.ended) {
            EXPECT_EQ(sim->result->outcome, SoulOutcome::survived);
            EXPECT_NEAR(sim->result->timeSec, 1.0, 1e-12);
        }
        EXPECT_EQ(log.types(), std::vector<T>{T::phaseStart});
    }
}

TEST(SoulSimClockTest, PhasesCarryTheirRemainderAndStartInOrder) {
    test::SoulEventLog log;
    auto sim = makeSim(soulAttack({soulPhase("heart", 1, "a"), soulPhase("heart", 1, "b")}), log);
    ASSERT_EQ(log.events.size(), 1u) << "the constructor enters phase 0";
    EXPECT_EQ(log.events[0].phaseIndex, 0);
    // Four calls of 0.25 s fill phase a, so the second phaseStart comes with call 4, and call 5
    // leaves phase b at 1.25 - 1 = 0.25 s.
    for (int call = 1; call <= 5; ++call) {
        sim->tick({}, 0.25);
        EXPECT_EQ(log.events.size(), call < 4 ? 1u : 2u) << "call " << call;
    }
    EXPECT_EQ(log.events[1].type, T::phaseStart);
    EXPECT_EQ(log.events[1].phaseIndex, 1);
    EXPECT_EQ(sim->phaseIndex, 1);
    EXPECT_NEAR(sim->phaseTime, 0.25, 1e-9);
    EXPECT_FALSE(sim->result);
}

TEST(SoulSimTest, ConstructionTakesTheLargerMaximumAndNoClamp) {
    struct Row {
        int64_t startHp, maxHp, hp, max;
    };
    // The maximum becomes the larger of the two numbers: a start of 20 with a maximum of 10 gives
    // 20 and 20. Hit points are not raised to zero, and a start at or below it does not end the
    // run until a hit comes.
    for (const Row& row : std::vector<Row>{{20, 10, 20, 20}, {5, 10, 5, 10}, {0, 10, 0, 10}, {-5, -10, -5, -5}}) {
        test::SoulEventLog log;
        auto sim = makeSim(soulAttack({soulPhase("heart")}), log, row.startHp, row.maxHp);
        EXPECT_EQ(sim->hp, row.hp);
        EXPECT_EQ(sim->maxHp, row.max);
    }
    test::SoulEventLog log;
    SoulPhaseDef phase = soulPhase("spade");
    phase.box = SoulRect::fromCenter({40, 10}, 200, 100);
    auto sim = makeSim(soulAttack({phase}), log);
    EXPECT_EQ(sim->arena, phase.box);
    EXPECT_EQ(sim->soulPos, (SoulVec{40, 10}));
    EXPECT_EQ(sim->soulMode(), "spade");
    EXPECT_EQ(sim->lastNoteAt, -99);
}

TEST(SoulSimTest, HitsCountDeathsAndRevivals) {
    struct Row {
        const char* name;
        int64_t hp;
        int64_t damage;
        bool revive;
        double invulnSec;
        std::vector<T> events;
        int64_t hpAfter;
        double invulnAfter;
        int64_t revives;
        std::optional<SoulOutcome> outcome;
    };
    // Damage counts in full even when fewer hit points are left: 2 - 3 ends at 0, but the event
    // and damageTaken say 3. A revival refills to the maximum, and its invulnerability is the
    // larger of 2 s and twice invulnSec: 0.4 gives 2, 1.5 gives 3. In the last row -5 - 2147483647
    // is below the 32-bit range, so the subtraction needs 64 bits.
    const std::vector<Row> rows = {
        {"a hit that leaves hit points", 10, 3, false, 1, {T::hit}, 7, 1, 0, std::nullopt},
        {"a hit to exactly 1", 4, 3, false, 1, {T::hit}, 1, 1, 0, std::nullopt},
        {"a death", 2, 3, false, 1, {T::hit}, 0, 1, 0, SoulOutcome::died},
        {"a revival", 2, 3, true, 1, {T::hit, T::revive}, 20, 2, 1, std::nullopt},
        {"a revival with short invulnerability", 2, 3, true, 0.4, {T::hit, T::revive}, 20, 2, 1, std::nullopt},
        {"a revival with long invulnerability", 2, 3, true, 1.5, {T::hit, T::revive}, 20, 3, 1, std::nullopt},
        {"a start at 0", 0, 0, false, 1, {T::hit}, 0, 1, 0, SoulOutcome::died},
        {"the largest damage from far below", -5, 2147483647, false, 1, {T::hit}, 0, 1, 0, SoulOutcome::died},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SoulAttackDef def = soulAttack({soulPhase("heart")});
        def.soul.invulnSec = row.invulnSec;
        test::SoulEventLog log;
        auto sim = makeSim(def, log, row.hp, 20, row.revive);
        log.events.clear();
        EXPECT_EQ(SoulSimTestPeer::applyHit(*sim, row.damage), row.outcome.has_value());
        EXPECT_EQ(log.types(), row.events);
        EXPECT_EQ(log.events[0].damage, row.damage);
        if (row.revive) {
            EXPECT_EQ(log.events[1].amount, 20);
        }
        EXPECT_EQ(sim->hp, row.hpAfter);
        EXPECT_EQ(sim->invulnLeft, row.invulnAfter);
        EXPECT_EQ(sim->hits, 1);
        EXPECT_EQ(sim->damageTaken, row.damage);
        EXPECT_EQ(sim->revives, row.revives);
        ASSERT_EQ(sim->result.has_value(), row.outcome.has_value());
        if (row.outcome) {
            EXPECT_EQ(*sim->result, (SoulAttackResult{*row.outcome, 1, row.damage, 0, 0, 0, 0, 0.0}));
        }
    }
}

TEST(SoulSimTest, ALaterHitOfTheSameStepBuildsTheDeathAgainAndAbortChecksFirst) {
    test::SoulEventLog log;
    auto sim = makeSim(soulAttack({soulPhase("heart")}), log, 2);
    // applyHit() still counts a hit after the run has ended and builds the result again: two hits,
    // 3 + 1 = 4 damage, hp still 0. Hits that land in the same step thus all reach the totals.
    // abort() leaves an existing result alone.
    SoulSimTestPeer::applyHit(*sim, 3);
    SoulSimTestPeer::applyHit(*sim, 1);
    ASSERT_TRUE(sim->result);
    EXPECT_EQ(sim->result->outcome, SoulOutcome::died);
    EXPECT_EQ(sim->result->hits, 2);
    EXPECT_EQ(sim->result->dmg, 4);
    EXPECT_EQ(sim->result->hp, 0);
    sim->abort();
    EXPECT_EQ(sim->result->outcome, SoulOutcome::died);

    test::SoulEventLog other;
    auto aborted = makeSim(soulAttack({soulPhase("heart")}), other);
    aborted->tick({}, 0.1);
    aborted->abort();
    const SoulAttackResult first = *aborted->result;
    EXPECT_EQ(first.outcome, SoulOutcome::aborted);
    EXPECT_NEAR(first.timeSec, 0.1, 1e-12);
    aborted->abort();
    aborted->tick({}, 0.1);
    EXPECT_EQ(*aborted->result, first);
    EXPECT_NEAR(aborted->elapsed, 0.1, 1e-12);
}

TEST(SoulSimTest, HealsGainUpToTheMaximum) {
    struct Row {
        int64_t hp, amount, gain, hpAfter;
    };
    // The gain is the smaller of the amount and the room left: 18 + 5 stops at 20, so 2 is
    // reported and added to healedTotal. The event goes out even when the gain is 0.
    for (const Row& row : std::vector<Row>{{18, 5, 2, 20}, {20, 5, 0, 20}, {10, 5, 5, 15}, {10, 0, 0, 10}}) {
        test::SoulEventLog log;
        auto sim = makeSim(soulAttack({soulPhase("heart")}), log, row.hp, 20);
        log.events.clear();
        SoulSimTestPeer::applyHeal(*sim, row.amount);
        ASSERT_EQ(log.types(), std::vector<T>{T::heal});
        EXPECT_EQ(log.events[0].amount, row.gain);
        EXPECT_EQ(sim->hp, row.hpAfter);
        EXPECT_EQ(sim->healedTotal, row.gain);
    }
}

// One substep of soul movement: the mode, the box, the input and the start give the position and
// the vertical speed after it.
TEST(SoulSimTest, TheSoulMovesByItsMode) {
    struct Row {
        const char* name;
        const char* mode;
        double boxWidth;
        SoulVec move;
        bool jump;
        SoulVec start;
        double vy;
        SoulVec end;
        double vyAfter;
    };
    // y grows downwards, so the floor lies at +110 and the soul's radius of 5 keeps its centre at
    // 105. A diagonal keeps the speed of 160: 5.33 units a step become 3.77 on each axis.
    const double d = 160 * kStep / std::sqrt(2.0);
    const double floorY = 110 - 5;
    // Spade adds gravity to the speed before moving, so the first step from rest already falls
    // 1400 / 30 / 30 = 1.56 units. A jump needs the soul within 0.5 of the floor: at 0.4 it jumps,
    // at 0.6 it falls and lands. Floor and ceiling set the speed to 0, and the other modes clear a
    // speed left over from before. A box 6 wide has no room for a soul 10 across, which is held at
    // its middle.
    const std::vector<Row> rows = {
        {"heart, a diagonal is normalised", "heart", 320, {1, 1}, false, {0, 0}, 0, {d, d}, 0},
        {"heart, a short vector is kept", "heart", 320, {0.5, 0}, false, {0, 0}, 0, {80 * kStep, 0}, 0},
        {"heart, held inside the shrunk box", "heart", 320, {1, -1}, false, {154, -104}, 0, {155, -105}, 0},
        {"diamond moves freely too", "diamond", 320, {-1, 0}, false, {0, 0}, 3, {-160 * kStep, 0}, 0},
        {"the placeholder's free moves freely", "free", 320, {0, 1}, false, {0, 0}, 0, {0, 160 * kStep}, 0},
        {"heart in a box narrower than the soul", "heart", 6, {1, 0}, false, {0, 0}, 0, {0, 0}, 0},
        {"spade falls", "spade", 320, {0, 0}, false, {0, 0}, 0, {0, 1400 * kStep * kStep}, 1400 * kStep},
        {"spade lands and stops", "spade", 320, {0, 0}, false, {0, floorY - 1}, 300, {0, floorY}, 0},
        {"spade jumps from the floor",
         "spade",
         320,
         {1, 0},
         true,
         {0, floorY},
         0,
         {160 * kStep, floorY + kStep * (-430 + 1400 * kStep)},
         -430 + 1400 * kStep},
        {"spade jumps within half a unit of the floor",
         "spade",
         320,
         {0, 0},
         true,
         {0, floorY - 0.4},
         0,
         {0, floorY - 0.4 + kStep * (-430 + 1400 * kStep)},
         -430 + 1400 * kStep},
        {"spade does not jump in the air", "spade", 320, {0, 0}, true, {0, floorY - 0.6}, 0, {0, floorY}, 0},
        {"spade hits the ceiling", "spade", 320, {0, 0}, false, {0, -104}, -600, {0, -105}, 0},
        {"spade's x is clamped and only the move's x counts",
         "spade",
         320,
         {3, 1},
         false,
         {154, floorY},
         0,
         {155, floorY},
         0},
        {"spade in a box narrower than the soul", "spade", 6, {-1, 0}, false, {0, floorY}, 0, {0, floorY}, 0},
        {"club sits at the arena centre", "club", 320, {1, 1}, true, {50, 50}, 7, {0, 0}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SoulPhaseDef phase = soulPhase(row.mode);
        phase.box = SoulRect::fromCenter({0, 0}, row.boxWidth, 220);
        test::SoulEventLog log;
        auto sim = makeSim(soulAttack({phase}), log);
        // The start is written after construction, because the constructor puts the soul at the
        // centre of the box. The jump is passed apart from the input, so a frame of several
        // substeps can offer it once.
        sim->soulPos = row.start;
        SoulSimTestPeer::setSoulVy(*sim, row.vy);
        SoulInput input;
        input.move = row.move;
        input.jumpPressed = row.jump;
        SoulSimTestPeer::moveSoul(*sim, input, row.jump, kStep);
        EXPECT_NEAR(sim->soulPos.x, row.end.x, 1e-9);
        EXPECT_NEAR(sim->soulPos.y, row.end.y, 1e-9);
        EXPECT_NEAR(SoulSimTestPeer::soulVy(*sim), row.vyAfter, 1e-9);
    }
}

TEST(SoulSimTest, ASpadeJumpRisesFiftyNineUnitsAndLandsStill) {
    test::SoulEventLog log;
    auto sim = makeSim(soulAttack({soulPhase("spade", 30)}), log);
    for (int i = 0; i < 30; ++i) {
        sim->tick({}, kStep);
    }
    const double floorY = sim->soulPos.y;
    EXPECT_EQ(floorY, 105);
    EXPECT_EQ(SoulSimTestPeer::soulVy(*sim), 0);
    SoulInput jump;
    jump.jumpPressed = true;
    sim->tick(jump, kStep);
    double top = sim->soulPos.y;
    for (int i = 0; i < 60; ++i) {
        sim->tick({}, kStep);
        top = std::min(top, sim->soulPos.y);
    }
    // The height comes from the steps: after step n the speed is -430 + 46.67 n, which is upward
    // for nine steps, and those moves add up to (3870 - 2100) / 30 = 59. Shorter substeps would
    // rise higher, towards 430 * 430 / 2800 = 66.
    EXPECT_NEAR(floorY - top, 59, 1e-9);
    EXPECT_EQ(sim->soulPos.y, floorY);
    EXPECT_EQ(SoulSimTestPeer::soulVy(*sim), 0);
}

TEST(SoulSimTest, AJumpPressedInAFrameOfTwoSubstepsJumpsOnce) {
    // A weak jump against weak gravity stays within half a unit of the floor after one substep,
    // so a second jump would show in the speed.
    SoulAttackDef def = soulAttack({soulPhase("spade")});
    def.soul.gravity = 60;
    def.soul.jumpVelocity = -6;
    test::SoulEventLog log;
    auto sim = makeSim(def, log);
    sim->soulPos.y = 105;
    SoulInput jump;
    jump.jumpPressed = true;
    sim->tick(jump, 0.05);
    // Both substeps together add 60 * 0.05 = 3 to -6, which gives -3. A second jump would set the
    // speed back to -6 before the last substep and leave it below -3.
    EXPECT_NEAR(SoulSimTestPeer::soulVy(*sim), -6 + 60 * 0.05, 1e-9);
    EXPECT_LT(sim->soulPos.y, 105);
}

TEST(SoulSimTest, TheArenaMovesFromWherePhaseLeftItAndResetsAreRecorded) {
    SoulPhaseDef first = soulPhase("heart", 1, "a");
    SoulPhaseDef second = soulPhase("heart", 2, "b");
    second.box = SoulRect::fromCenter({100, 0}, 120, 120);
    second.resizeSec = 1;
    test::SoulEventLog log;
    auto sim = makeSim(soulAttack({first, second}), log);
    SoulInput right;
    // A quarter second at 160 takes the soul to x = 40. Entering the next phase keeps it there,
    // unlike construction, which puts it at the box's centre.
    right.move = {1, 0};
    sim->tick(right, 0.25);
    const SoulVec carried = sim->soulPos;
    for (int i = 0; i < 3; ++i) {
        sim->tick({}, 0.25);
    }
    ASSERT_EQ(sim->phaseIndex, 1);
    EXPECT_EQ(sim->soulPos, carried) << "the soul stays where it was";
    // Edges move in a straight line from the old box to the new one: left goes from -160 to 40 and
    // passes -60 halfway, top from -110 to -60 and passes -85. Once the second is over, the arena
    // has to equal the new box exactly.
    for (int i = 0; i < 2; ++i) {
        sim->tick({}, 0.25);
    }
    // Half a second into a one-second resize.
    EXPECT_NEAR(sim->arena.left, (-160 + 40) / 2.0, 1e-9);
    EXPECT_NEAR(sim->arena.right, (160 + 160) / 2.0, 1e-9);
    EXPECT_NEAR(sim->arena.top, (-110 - 60) / 2.0, 1e-9);
    for (int i = 0; i < 3; ++i) {
        sim->tick({}, 0.25);
    }
    EXPECT_EQ(sim->arena, second.box);
    EXPECT_EQ(log.types(), (std::vector<T>{T::phaseStart, T::phaseStart}));
}

TEST(SoulSimTest, DialogueIsReportedByIndexAndShownByTime) {
    SoulPhaseDef phase = soulPhase("heart", 8);
    phase.dialogue = {{"first", 2, 2.5}, {"second", 1, 2.5}};
    test::SoulEventLog log;
    auto sim = makeSim(soulAttack({phase}), log);
    std::vector<std::pair<double, std::string>> shown;
    for (int frame = 0; frame < 300; ++frame) {
        sim->tick({}, kStep);
        const SoulDialogueLine* line = sim->activeDialogue();
        const std::string text = line ? line->text : "";
        if (shown.empty() || shown.back().second != text) {
            shown.emplace_back(sim->phaseTime, text);
        }
    }
    // Two lines give one dialogueLine: after index 1 is reported at 1 s, index 0 coming due at 2 s
    // sends no event, though it is shown later. Code that waits for events would miss it, while
    // activeDialogue() goes by the time.
    ASSERT_EQ(log.types(), (std::vector<T>{T::phaseStart, T::dialogueLine}));
    EXPECT_EQ(log.events[1].line->text, "second");
    // The second line from 1; the first one's window opens at 2, but while both hold the later
    // one in the list is shown, so the first shows from 3.5 until its window closes at 4.5.
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[1].second, "second");
    EXPECT_NEAR(shown[1].first, 1, kStep);
    EXPECT_EQ(shown[2].second, "first");
    EXPECT_NEAR(shown[2].first, 3.5, kStep);
    EXPECT_EQ(shown[3].second, "");
    EXPECT_NEAR(shown[3].first, 4.5, kStep);
}

TEST(SoulSimTest, SeveralLinesInOneSubstepAreReportedInListOrderAfterThePhaseStart) {
    SoulPhaseDef a = soulPhase("heart", 0.5, "a");
    SoulPhaseDef b = soulPhase("heart", 2, "b");
    b.dialogue = {{"one", 0, 1}, {"two", 0, 1}};
    test::SoulEventLog log;
    auto sim = makeSim(soulAttack({a, b}), log);
    for (int i = 0; i < 3; ++i) {
        sim->tick({}, 0.25);
    }
    EXPECT_EQ(log.types(), (std::vector<T>{T::phaseStart, T::phaseStart, T::dialogueLine, T::dialogueLine}));
    EXPECT_EQ(log.events[2].line->text, "one");
    EXPECT_EQ(log.events[3].line->text, "two");
}

TEST(SoulSimTest, ATickFromInsideTheCallbackDoesNothingAndAnAbortEndsTheRun) {
    test::SoulEventLog log;
    // Stays null during construction, because the constructor already calls back for phase 0,
    // before the simulation is ready to be used. The branch in the callback therefore first runs
    // at the start of phase b.
    SoulSim* self = nullptr;
    int nested = 0;
    SoulPhaseDef a = soulPhase("heart", 0.5, "a");
    SoulPhaseDef b = soulPhase("heart", 2, "b");
    SoulSim sim(
        soulAttack({a, b}), 20,
        [&](const SoulSimEvent& event) {
            log.events.push_back(event);
            if (self != nullptr && event.type == T::phaseStart) {
                // The outer tick is still running here, so the inner one has to return without
                // moving the time; nested counts that. abort() does take effect from inside the
                // callback and sets the result at 0.5 s, so the third tick below adds nothing.
                const double before = self->elapsed;
                self->tick({}, 0.25);
                nested += self->elapsed == before ? 1 : 0;
                self->abort();
            }
        },
        false, 1, 20);
    self = &sim;
    sim.tick({}, 0.25);
    sim.tick({}, 0.25);
    sim.tick({}, 0.25);
    EXPECT_EQ(nested, 1);
    ASSERT_TRUE(sim.result);
    EXPECT_EQ(sim.result->outcome, SoulOutcome::aborted);
    EXPECT_NEAR(sim.result->timeSec, 0.5, 1e-9);
    EXPECT_EQ(sim.phaseIndex, 1);
}

TEST(SoulAttackResultTest, ToStringNamesEveryCounterAndRevivesOnlyWhenUsed) {
    struct Row {
        SoulAttackResult result;
        const char* text;
    };
    // Revives stand before hp in these initialisers but after it in the text, where a count of 0
    // is left out. The time is rounded to one decimal with a half going up, so 7.25 gives 7.3;
    // rounding halves to even would give 7.2.
    const std::vector<Row> rows = {
        {{SoulOutcome::survived, 2, 4, 7, 0, 0, 16, 42.0},
         "SoulAttackResult(survived, hits: 2, dmg: 4, graze: 7, heal: 0, hp: 16, t: 42.0s)"},
        {{SoulOutcome::survived, 2, 4, 7, 0, 1, 16, 42.0},
         "SoulAttackResult(survived, hits: 2, dmg: 4, graze: 7, heal: 0, hp: 16, revives: 1, t: 42.0s)"},
        {{SoulOutcome::died, 5, 12, 0, 3, 0, 0, 7.25},
         "SoulAttackResult(died, hits: 5, dmg: 12, graze: 0, heal: 3, hp: 0, t: 7.3s)"},
        {{SoulOutcome::aborted, 0, 0, 0, 0, 0, 20, 0.04},
         "SoulAttackResult(aborted, hits: 0, dmg: 0, graze: 0, heal: 0, hp: 20, t: 0.0s)"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.result.toString(), row.text);
    }
}

} // namespace
} // namespace zd
