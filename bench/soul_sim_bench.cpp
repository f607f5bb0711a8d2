// The soul attack simulation at its worst case: every pool at its cap. A shooter phase holds 512
// live bullets (homing and bouncing ones among them), 90 to 96 shots, 64 targets and 16 lasers while 40
// emitters try some 2,500 more spawns per substep against the full bullet pool; one tick of a
// displayed frame (1/60 s) and one of the longest frame the clock takes (0.25 s, eight substeps).
// And a rhythm phase of 400 notes, ticked with its pending notes walked as the painter does.

#include "soul_bench_attacks.h"
#include "soul_core/soul_sim.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using zd::SoulAttackDef;
using zd::SoulInput;
using zd::SoulPhaseDef;
using zd::SoulSim;

constexpr double kFrame = 1.0 / 60;

SoulInput firing() {
    SoulInput input;
    input.actionHeld = true;
    return input;
}

std::unique_ptr<SoulSim> filledSim(benchmark::State& state) {
    auto sim = std::make_unique<SoulSim>(
        zd::bench::fullPools(), 100, [](const zd::SoulSimEvent&) {}, true, 7, 100);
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
