// One controller notification of a running match to a painted 1920×1080 frame of the match
// screen body: the listener, the refresh of the panels, the layer conditions and one full paint
// of the body into an image. A second figure paints a frame in the middle of a day/night shift,
// when every panel frame carries its glow.

#include "config/ui_settings.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/sim/headless_match.h"
#include "game/unified/unified_game_controller.h"
#include "platform/asset_bundle.h"
#include "platform/async.h"
#include "platform/log.h"
#include "screens/debug/widgets/unified_game_screen_body.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

std::vector<zd::CardModelPtr> cardPool() {
    std::string error;
    auto loaded = zd::HeadlessCardSet::load(zd::AssetBundle::instance(), &error);
    if (!loaded) {
        std::fprintf(stderr, "cannot read the card set: %s\n", error.c_str());
        std::abort();
    }
    std::vector<zd::CardModelPtr> pool = loaded->champions;
    pool.insert(pool.end(), loaded->castles.begin(), loaded->castles.end());
    pool.insert(pool.end(), loaded->deckCards.begin(), loaded->deckCards.end());
    return pool;
}

// A person against the computer, built and in player 1's main phase.
std::unique_ptr<zd::UnifiedGameController> readyMatch() {
    zd::GameModeConfig config = zd::GameModeConfig::debugGameplay(nullptr, {}, true, {});
    config.showPreBattleIntro = false;
    auto controller = std::make_unique<zd::UnifiedGameController>(std::move(config));
    bool done = false;
    auto run = [](zd::UnifiedGameController& c, std::vector<zd::CardModelPtr> pool,
                  bool* finished) -> QCoro::Task<void> {
        co_await c.initialize(std::move(pool));
        *finished = true;
    };
    auto task = run(*controller, cardPool(), &done);
    while (!done) {
        QCoreApplication::processEvents();
    }
    controller->gameManager->gameState->phase = zd::GamePhase::mainPhase;
    return controller;
}

void paintFrame(zd::UnifiedGameScreenBody& body, QImage& frame) {
    QPainter painter(&frame);
    body.render(&painter);
}

void BM_NotificationToPaintedFrame(benchmark::State& state) {
    zd::LogSilence quiet;
    auto controller = readyMatch();
    zd::UnifiedGameScreenBody body(*controller, {});
    body.resize(1920, 1080);
    const bool shift = state.range(0) != 0;
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        controller->showingZerithShift = shift ? std::optional<bool>(true) : std::nullopt;
        controller->notifyListeners();
        paintFrame(body, frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.SetLabel(shift ? "mid-shift pulse start" : "at rest");
    controller->dispose();
}
BENCHMARK(BM_NotificationToPaintedFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A frame at the peak of the glow, where each frame paints two shadows.
void BM_GlowingFramePaint(benchmark::State& state) {
    zd::LogSilence quiet;
    auto controller = readyMatch();
    zd::UnifiedGameScreenBody::Options options;
    options.highlightedPanel = "gameBoard";
    zd::UnifiedGameScreenBody body(*controller, std::move(options));
    body.resize(1920, 1080);
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        paintFrame(body, frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    controller->dispose();
}
BENCHMARK(BM_GlowingFramePaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    zd::setTimeScale(0.0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
