// One frame of the board's unit overlay layer: 30 units with a fresh kill stack, a buff, a
// damage-over-time status and a shield each, painted into an image the size of a full board.
#include "vfx/multi_unit_overlay_painter.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int kUnits = 30;
constexpr int kBoard = 15;
constexpr double kCell = 64;
constexpr int64_t kNowMs = 1'700'000'000'000;

// kinds: the overlay kinds each unit carries, all four when empty.
zd::MultiUnitOverlayPainter::Inputs boardOfOverlays(const std::vector<zd::UnitOverlayType>& kinds = {}) {
    zd::MultiUnitOverlayPainter::Inputs inputs;
    inputs.cellSize = QSizeF(kCell, kCell);
    inputs.nowMs = kNowMs;
    for (int i = 0; i < kUnits; ++i) {
        const std::string unit = "u" + std::to_string(i);
        const zd::Position cell(1 + (i / 6) * 3, 1 + (i % 6) * 2);
        // Updated 0.4 s ago: the newest orb is spawning and the soul is being absorbed.
        const int64_t updated = kNowMs - 400;
        auto kill = zd::UnitOverlay::killStack(
            unit, {.itemId = "item_shadow_blade", .stacks = 6, .maxStacks = 10, .sourcePosition = zd::Position(0, 0)},
            zd::KillStackOverlayConfig::shadowBlade(), updated);
        auto buff = zd::UnitOverlay::buff({.unitId = unit,
                                           .buffId = "b",
                                           .category = "physical",
                                           .stacks = 2,
                                           .maxStacks = 3,
                                           .iconId = "buff_power"},
                                          updated);
        auto status = zd::UnitOverlay::debuff(
            {.unitId = unit, .debuffId = "d", .category = "poison", .stacks = 3, .maxStacks = 3, .hasDot = true},
            updated);
        auto shield =
            zd::UnitOverlay::shield({.unitId = unit, .shieldId = "s", .currentValue = 5, .maxValue = 8}, updated);
        for (auto* overlay : {&kill, &buff, &status, &shield}) {
            if (kinds.empty() || std::find(kinds.begin(), kinds.end(), overlay->type) != kinds.end()) {
                inputs.overlays.insert_or_assign(overlay->id, *overlay);
            }
        }
        inputs.screenPositions[unit] = QPointF(cell.col * (kCell + 1) + 8, cell.row * (kCell + 1) + 8);
        inputs.boardPositions[unit] = cell;
        inputs.footprints[unit] = QSize(1, 1);
    }
    return inputs;
}

void paintFrame(benchmark::State& state, const std::vector<zd::UnitOverlayType>& kinds) {
    zd::MultiUnitOverlayPainter::Inputs inputs = boardOfOverlays(kinds);
    const int side = static_cast<int>(kBoard * (kCell + 1) + 16);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    double t = 1'700'000'000.0;
    for (auto _ : state) {
        // The clock moves between frames, as on screen; the kill stacks stay fresh.
        t += 1.0 / 60.0;
        inputs.timeSeconds = t;
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        zd::MultiUnitOverlayPainter(inputs).paint(painter);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
void paintOverlayFrame(benchmark::State& state) { paintFrame(state, {}); }
BENCHMARK(paintOverlayFrame)->Unit(benchmark::kMillisecond);

// Each kind on its own, to see where a frame's time goes.
void paintKillStacksOnly(benchmark::State& state) { paintFrame(state, {zd::UnitOverlayType::killStack}); }
void paintBuffsOnly(benchmark::State& state) { paintFrame(state, {zd::UnitOverlayType::buff}); }
void paintStatusesOnly(benchmark::State& state) { paintFrame(state, {zd::UnitOverlayType::status}); }
void paintShieldsOnly(benchmark::State& state) { paintFrame(state, {zd::UnitOverlayType::shield}); }
BENCHMARK(paintKillStacksOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(paintBuffsOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(paintStatusesOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(paintShieldsOnly)->Unit(benchmark::kMillisecond);

} // namespace
