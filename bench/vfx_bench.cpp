// One frame of the effect painter at 1920×1080 with ten effects at once: five shadow novas and
// five freeze projectiles flying across the board, every frame 1/60 s later than the last, so
// layers come and go and the particle bursts move, fade and die as on screen. Once the effects
// have run out they start again (outside the timing).

#include "vfx/vfx_built_in_effects.h"
#include "vfx/vfx_painter.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using zd::EffectState;
using zd::VfxDefinition;

// Gathers the effects of every source into one list and returns the first whose id matches, as a
// shared copy that outlives the list. An unknown id throws. The whole list is built anew on each
// call, so keep calls out of the timed part.
std::shared_ptr<const VfxDefinition> builtIn(const std::string& id) {
    std::vector<VfxDefinition> all = zd::builtin_vfx::genericEffects();
    all.push_back(zd::builtin_vfx::shadowNovaEffect());
    for (auto family :
         {zd::builtin_vfx::attackEffects, zd::builtin_vfx::summonEffects, zd::builtin_vfx::socketTriggerEffects,
          zd::builtin_vfx::combatFeedbackEffects, zd::builtin_vfx::battleAbilityEffects}) {
        for (auto& definition : family()) {
            all.push_back(std::move(definition));
        }
    }
    const auto found = std::find_if(all.begin(), all.end(), [&id](const VfxDefinition& d) { return d.id == id; });
    if (found == all.end()) {
        throw std::runtime_error("no built-in effect " + id);
    }
    return std::make_shared<const VfxDefinition>(*found);
}

// Both the effects' start and the painter's clock count from this value, so frame 0 is painted
// exactly at the start of all ten.
constexpr int64_t kStartUs = 1'700'000'000'000'000LL;

// The five effects of a kind share one definition, but each has its own state.
std::vector<EffectState> tenEffects() {
    const auto nova = builtIn("shadow_nova");
    const auto freeze = builtIn("freeze_projectile");
    std::vector<EffectState> states;
    for (int i = 0; i < 5; ++i) {
        zd::VfxInstance instance;
        instance.id = "vfx_" + std::to_string(i);
        instance.definition = nova;
        instance.startTimeUs = kStartUs;
        instance.targetOffset = QPointF(260 + i * 340, 300);
        states.push_back(EffectState::forInstance(instance, 100 + i));
    }
    for (int i = 0; i < 5; ++i) {
        zd::VfxInstance instance;
        // Numbering goes on from the novas, vfx_5 to vfx_9, so that all ten ids stay distinct.
        instance.id = "vfx_" + std::to_string(5 + i);
        instance.definition = freeze;
        instance.startTimeUs = kStartUs;
        instance.sourceOffset = QPointF(200 + i * 360, 1000);
        instance.targetOffset = QPointF(320 + i * 320, 620);
        states.push_back(EffectState::forInstance(instance, 200 + i));
    }
    return states;
}

void BM_TenEffectsFrame(benchmark::State& state) {
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    // In seconds, while the frame clock below runs in microseconds.
    const double longest =
        std::max(builtIn("shadow_nova")->calculatedDuration(), builtIn("freeze_projectile")->calculatedDuration());
    std::vector<EffectState> effects = tenEffects();
    int64_t frame = 0;
    for (auto _ : state) {
        // Worked out from the frame number rather than summed, so rounding does not pile up: frame
        // 1 gives 16,666 and frame 60 exactly 1,000,000.
        const int64_t elapsedUs = frame * 1'000'000 / 60;
        if (static_cast<double>(elapsedUs) / 1e6 > longest) {
            state.PauseTiming();
            // The painter gets non-const pointers to the states, so a new run starts from new
            // ones.
            effects = tenEffects();
            frame = 0;
            state.ResumeTiming();
            continue;
        }
        ++frame;
        // Without this the translucent layers would pile up on the frame before.
        image.fill(Qt::transparent);
        // Built per frame because the painter takes the list over, and because a restart replaces
        // the states it points to.
        std::vector<EffectState*> pointers;
        for (auto& effect : effects) {
            pointers.push_back(&effect);
        }
        QPainter painter(&image);
        zd::VfxPainter(std::move(pointers), kStartUs + elapsedUs).paint(painter, image.size());
        // Painting must be finished before the image's pixels are read.
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_TenEffectsFrame)->Unit(benchmark::kMillisecond);

} // namespace
