// One whole frame of the soul attack overlay at 1920×1080, as the window paints it: the grabbed page
// beneath, the stage painter, the boss picture and the attack painter over the full pools (512
// bullets, 64 targets, up to 96 shots, 16 lasers); and one frame of the soul game-over overlay's
// menu form, with the burst midway and at its end with the menu shown.

#include "platform/asset_bundle.h"
#include "screens/soul/soul_attack_overlay.h"
#include "screens/soul/soul_game_over_overlay.h"
#include "soul_bench_attacks.h"
#include "support/manual_clock.h"
#include "widgets/art_loader.h"
#include "widgets/ticker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr QSize kOverlayBenchSize(1920, 1080);

// A page of a few controls to grab, as a screen beneath the attack would be.
std::unique_ptr<QWidget> overlayBenchPage() {
    auto page = std::make_unique<QWidget>();
    page->resize(kOverlayBenchSize);
    auto* layout = new QVBoxLayout(page.get());
    for (int i = 0; i < 12; ++i) {
        layout->addWidget(new QLabel(QStringLiteral("A line of the page beneath the attack, number %1").arg(i)));
    }
    page->setAttribute(Qt::WA_DontShowOnScreen);
    page->show();
    return page;
}

// The frame ticker on a clock moved by hand, for as long as it lives.
struct OverlayBenchFrames {
    OverlayBenchFrames() {
        zd::Ticker::instance().useTimeSource(clock, [this] { return clock.now(); });
        zd::Ticker::instance().setFrameIntervalMs(10);
    }
    ~OverlayBenchFrames() { zd::Ticker::instance().useRealTime(); }
    zd::test::ManualClock clock;
};

void BM_SoulOverlayFrame(benchmark::State& state) {
    QTemporaryDir root;
    QDir().mkpath(root.path() + "/assets/story/characters/warden");
    QFile svg(root.path() + "/assets/story/characters/warden/grim.svg");
    svg.open(QIODevice::WriteOnly);
    svg.write(R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="240" viewBox="0 0 200 240">)"
              R"(<circle cx="100" cy="70" r="50" fill="#8040C0"/><rect x="40" y="120" width="120" height="120" )"
              R"(rx="30" fill="#603090"/></svg>)");
    svg.close();
    zd::AssetBundle::setInstanceRoot(root.path().toStdString());

    OverlayBenchFrames frames;
    const auto page = overlayBenchPage();
    zd::SoulAttackOverlay::Config config;
    config.def = zd::bench::fullPools();
    config.def.soul.invulnSec = 0;
    config.def.boss = zd::SoulBossSpec{"warden", "grim", 0.34};
    config.def.phases[0].dialogue = {{"Every card you play is a promise kept or broken.", 0, 1e9}};
    config.hp = 100;
    config.maxHp = 100;
    config.seed = 7;
    config.sounds.playSpot = [](const std::string&) {};
    config.sounds.setMusicContext = [](const std::string&) {};
    config.sounds.stopMusic = [] {};
    zd::SoulAttackOverlay overlay(std::move(config), page.get());
    overlay.show();
    // Through the fade-in, then four seconds of the attack with no key held: the pools fill up.
    frames.clock.advance(4600);
    QImage image(kOverlayBenchSize, QImage::Format_ARGB32_Premultiplied);
    overlay.render(&image);
    for (auto _ : state) {
        overlay.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["bullets"] = static_cast<double>(std::ranges::distance(overlay.sim()->activeBullets()));
    zd::clearArtCache();
}
BENCHMARK(BM_SoulOverlayFrame)->Unit(benchmark::kMillisecond);

void BM_SoulGameOverFrame(benchmark::State& state) {
    OverlayBenchFrames frames;
    const auto page = overlayBenchPage();
    zd::SoulGameOverOverlay overlay({{}, [](zd::SoulGameOverChoice) {}}, page.get());
    overlay.show();
    // The burst midway (1300 ms, t = 0.5), or the last frame with the menu shown.
    frames.clock.advance(state.range(0));
    QImage image(kOverlayBenchSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(0xFF3A6A4A);
        overlay.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_SoulGameOverFrame)->Arg(1300)->Arg(2600)->Unit(benchmark::kMillisecond);

} // namespace
