// The soul attack simulation at its worst case: every pool at its cap. A shooter phase holds 512
// live bullets (homing and bouncing ones among them), 90 to 96 shots, 64 targets and 16 lasers while 40
// emitters try some 2,500 more spawns per substep against the full bullet pool; one tick of a
// displayed frame (1/60 s) and one of the longest frame the clock takes (0.25 s, eight substeps).
// And a rhythm phase of 400 notes, ticked with its pending notes walked as the painter does.

#include "soul_core/soul_sim.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using zd::SoulAttackDef;
using zd::SoulInput;
using zd::SoulPhaseDef;
using zd::SoulSim;

constexpr double kFrame = 1.0 / 60;

SoulAttackDef fullPools() {
    SoulAttackDef def;
    def.id = "bench_full";
    SoulPhaseDef phase;
    phase.id = "swarm";
    phase.soulMode = "diamond";
    phase.durationSec = 1e9;
    // A weapon that keeps its 96 shots in the air: slow shots, fired as fast as the clamp allows.
    phase.weapon.cooldownSec = 0.03;
    phase.weapon.speed = 50;
    phase.weapon.damage = 0;
    for (int i = 0; i < 40; ++i) {
        zd::SoulEmitterDef e;
        e.id = "e" + std::to_string(i);
        const char* patterns[] = {"radialBurst", "spiral", "linear", "aimed"};
        e.pattern = patterns[i % 4];
        e.pos = {-140.0 + 7 * i, -90.0 + 4 * (i % 10)};
        e.intervalSec = kFrame;
        e.count = 64;
        e.spreadDeg = 120;
        e.angularVelocityDeg = 37;
        e.aimJitterDeg = i % 4 == 3 ? 15 : 0;
        e.bullet.speed = 90;
        e.bullet.radius = 4;
        e.bullet.lifetimeSec = 1e9;
        if (i % 2 == 0) {
            e.bullet.behavior = "homing";
            e.bullet.homingTurnRateDeg = 120;
            e.bullet.homingDurationSec = 1e9;
        } else {
            e.bullet.behavior = "bounce";
            e.bullet.maxBounces = 2147483647;
        }
        phase.emitters.push_back(e);
    }
    for (int i = 0; i < 2; ++i) {
        zd::SoulWaveDef wave;
        wave.count = 32;
        wave.spacingSec = 0;
        wave.from = {100, i == 0 ? -75.0 : 75.0};
        wave.laneSpread = 40;
        wave.velocity = {0, 0};
        wave.hp = 99;
        wave.bobAmp = 8;
        phase.waves.push_back(wave);
    }
    for (int i = 0; i < 16; ++i) {
        zd::SoulEventDef laser;
        laser.type = "laser";
        laser.from = {-150, 60.0 + i};
        laser.to = {150, 40.0 + i};
        // Half of them warn for ever, half hurt for ever, beside the soul's path.
        laser.telegraphSec = i % 2 == 0 ? 1e9 : 0;
        laser.activeSec = 1e9;
        phase.events.push_back(laser);
    }
    def.phases = {phase};
    return def;
}

SoulInput firing() {
    SoulInput input;
    input.actionHeld = true;
    return input;
}

std::unique_ptr<SoulSim> filledSim(benchmark::State& state) {
    auto sim = std::make_unique<SoulSim>(
        fullPools(), 100, [](const zd::SoulSimEvent&) {}, true, 7, 100);
    // Frames of exactly the cooldown fire a shot in every substep, 100 in a shot's 3 s of life,
    // which fills the 96 records; frames of 1/60 s fire every other substep and hold 90.
    for (int i = 0; i < 140; ++i) {
        sim->tick(firing(), 0.03);
    }
    const auto bullets = std::ranges::distance(sim->activeBullets());
    const auto shots = std::ranges::distance(sim->activeShots());
    const auto targets = std::ranges::distance(sim->activeTargets());
    const auto lasers = std::ranges::distance(sim->activeLasers());
    if (bullets != 512 || shots < 90 || targets != 64 || lasers != 16) {
        state.SkipWithError(("the pools are not full: " + std::to_string(bullets) + " bullets, " +
                             std::to_string(shots) + " shots, " + std::to_string(targets) + " targets, " +
                             std::to_string(lasers) + " lasers")
                                .c_str());
    }
    state.counters["bullets"] = static_cast<double>(bullets);
    state.counters["shots"] = static_cast<double>(shots);
    state.counters["targets"] = static_cast<double>(targets);
    state.counters["lasers"] = static_cast<double>(lasers);
    return sim;
}

void BM_SoulTickFullPools(benchmark::State& state) {
    auto sim = filledSim(state);
    const SoulInput input = firing();
    const double frame = state.range(0) == 0 ? kFrame : 0.25;
    for (auto _ : state) {
        sim->tick(input, frame);
        benchmark::DoNotOptimize(sim->soulPos);
    }
    if (sim->result || std::ranges::distance(sim->activeBullets()) != 512) {
        state.SkipWithError("the run ended or its pool emptied while measured");
    }
}
// 0: one frame of 1/60 s; 1: a frame of 0.25 s, eight substeps.
BENCHMARK(BM_SoulTickFullPools)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

SoulAttackDef rhythm() {
    SoulAttackDef def;
    def.id = "bench_rhythm";
    SoulPhaseDef phase;
    phase.id = "dance";
    phase.soulMode = "club";
    phase.durationSec = 1e9;
    phase.rhythm.leadSec = 6;
    const char* lanes[] = {"left", "right", "jump", "crouch"};
    for (int i = 0; i < 400; ++i) {
        phase.notes.push_back({lanes[i % 4], 1.0 + 0.05 * i});
    }
    def.phases = {phase};
    return def;
}

// One frame of the rhythm phase and the painter's walk over the pending notes; the run restarts
// every 20 s of play, so every frame sees a full window of notes.
void BM_SoulClubFrame(benchmark::State& state) {
    const SoulAttackDef def = rhythm();
    std::unique_ptr<SoulSim> sim;
    int frame = 0;
    double sum = 0;
    int64_t walked = 0;
    for (auto _ : state) {
        if (frame % 1200 == 0) {
            state.PauseTiming();
            sim = std::make_unique<SoulSim>(
                def, 100, [](const zd::SoulSimEvent&) {}, true, 1, 100);
            state.ResumeTiming();
        }
        SoulInput input;
        input.leftPressed = frame % 7 == 0;
        input.rightPressed = frame % 11 == 0;
        input.jumpPressed = frame % 13 == 0;
        sim->tick(input, kFrame);
        for (const zd::SoulPendingNote& pending : sim->pendingNotes()) {
            sum += pending.untilSec + static_cast<double>(pending.note.lane.size());
            ++walked;
        }
        ++frame;
    }
    benchmark::DoNotOptimize(sum);
    state.counters["pendingPerFrame"] = frame > 0 ? static_cast<double>(walked) / frame : 0;
}
BENCHMARK(BM_SoulClubFrame)->Unit(benchmark::kMicrosecond);

} // namespace
