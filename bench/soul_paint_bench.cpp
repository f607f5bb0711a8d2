// One frame of the soul attack's painters drawn into an image: the stage painter (veil and the
// stage behind the arena), the attack painter (the arena's contents, the stage's front, the
// display, the badge and a dialogue line) and the stage chrome alone, each at 1280×720, 1920×1080
// and 2560×1440, over an empty shooter phase and over one with every pool full (512 bullets, 64
// targets, 90 to 96 shots, 16 lasers); and both painters together, the frame the overlay draws.

#include "screens/soul/soul_attack_painter.h"
#include "screens/soul/soul_stage_chrome.h"
#include "screens/soul/soul_stage_painter.h"
#include "soul_bench_attacks.h"
#include "soul_core/soul_sim.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <iterator>
#include <memory>
#include <string>

namespace {

using zd::SoulAttackPainter;
using zd::SoulSim;
using zd::SoulStageChrome;
using zd::SoulStagePainter;

enum Drawn { stage, attack, chrome, both };

const QSize kSizes[] = {{1280, 720}, {1920, 1080}, {2560, 1440}};

std::unique_ptr<SoulSim> makeSim(bool full, benchmark::State& state) {
    zd::SoulAttackDef def = zd::bench::fullPools();
    def.soul.invulnSec = 0;
    def.phases[0].dialogue = {{"Every card you play is a promise kept or broken.", 0, 1e9}};
    if (!full) {
        def.phases[0].emitters.clear();
        def.phases[0].waves.clear();
        def.phases[0].events.clear();
    }
    auto sim = std::make_unique<SoulSim>(
        def, 100, [](const zd::SoulSimEvent&) {}, true, 7, 100);
    zd::SoulInput firing;
    firing.actionHeld = full;
    for (int i = 0; i < 140; ++i) {
        sim->tick(firing, 0.03);
    }
    const auto bullets = std::ranges::distance(sim->activeBullets());
    const auto targets = std::ranges::distance(sim->activeTargets());
    if (full && (bullets != 512 || targets != 64 || std::ranges::distance(sim->activeLasers()) != 16)) {
        state.SkipWithError("the pools are not full");
    }
    state.counters["bullets"] = static_cast<double>(bullets);
    state.counters["shots"] = static_cast<double>(std::ranges::distance(sim->activeShots()));
    return sim;
}

void BM_SoulPaint(benchmark::State& state) {
    const auto drawn = static_cast<Drawn>(state.range(0));
    const QSize size = kSizes[state.range(1)];
    auto sim = makeSim(state.range(2) != 0, state);
    const auto one = [] { return 1.0; };
    const auto zero = [] { return 0.0; };
    SoulStagePainter stagePainter(*sim, one);
    SoulAttackPainter attackPainter(*sim, one, zero, 100, true);
    SoulStageChrome stageChrome;
    const QRectF arena = SoulStagePainter::stageRect(*sim, size, 1);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(0xFF3A6A4A);
    for (auto _ : state) {
        QPainter painter(&image);
        switch (drawn) {
        case stage:
            stagePainter.paint(painter, size);
            break;
        case attack:
            attackPainter.paint(painter, size);
            break;
        case chrome:
            stageChrome.paintBehind(painter, size, arena, sim->soulMode(), 1, 0, sim->elapsed);
            stageChrome.paintFront(painter, size, arena, sim->soulMode(), 0);
            break;
        case both:
            stagePainter.paint(painter, size);
            attackPainter.paint(painter, size);
            break;
        }
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    const char* names[] = {"stage painter", "attack painter", "chrome", "both painters"};
    state.SetLabel(std::string(names[drawn]) + " " + std::to_string(size.width()) + "x" +
                   std::to_string(size.height()) + (state.range(2) != 0 ? " full" : " empty"));
}
// (what, size 0..2, full pools)
BENCHMARK(BM_SoulPaint)->ArgsProduct({{stage, attack, chrome, both}, {0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);

} // namespace
