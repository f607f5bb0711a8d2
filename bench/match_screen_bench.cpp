// One controller notification of a running match to a painted 1920×1080 frame of the match
// screen body: the listener, the refresh of the panels, the layer conditions and one full paint
// of the body into an image. A second figure paints a frame in the middle of a day/night shift,
// when every panel frame carries its glow.
//
// The whole match screen as the host builds it: the body with the host's action panel, the side
// panels, the banners and the overlays, shown in a 1920×1080 window. The scene: twenty units on
// the 15 × 15 board, ten shipped cards in the person's hand, both player panels, 500 entries in
// the match's action log and the main phase's announcement at full strength over it all.
// Figures: one full paint of the whole screen, and one controller notification to the painted
// frame.

#include "animation/animation_config.h"
#include "board_setup.h"
#include "config/ui_settings.h"
#include "game/core/models/player_state.h"
#include "game/core/models/unit_on_board.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/log/game_action_log.h"
#include "game/sim/headless_match.h"
#include "game/story/story_controller.h"
#include "game/story/story_episode.h"
#include "game/unified/unified_game_controller.h"
#include "platform/asset_bundle.h"
#include "platform/async.h"
#include "platform/log.h"
#include "platform/timer_source.h"
#include "screens/debug/widgets/debug_gameplay_action_panel.h"
#include "screens/debug/widgets/match_banners.h"
#include "screens/debug/widgets/match_overlays.h"
#include "screens/debug/widgets/phase_announcement_overlay.h"
#include "screens/debug/widgets/side_panels.h"
#include "screens/debug/widgets/unified_game_screen_body.h"
#include "screens/story/story_battle_view.h"
#include "widgets/ticker.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The shipped cards, read once.
const zd::HeadlessCardSet& cardSet() {
    static const zd::HeadlessCardSet set = [] {
        std::string error;
        auto loaded = zd::HeadlessCardSet::load(zd::AssetBundle::instance(), &error);
        if (!loaded) {
            std::fprintf(stderr, "cannot read the card set: %s\n", error.c_str());
            std::abort();
        }
        return std::move(*loaded);
    }();
    return set;
}

std::vector<zd::CardModelPtr> cardPool() {
    const zd::HeadlessCardSet& set = cardSet();
    std::vector<zd::CardModelPtr> pool = set.champions;
    pool.insert(pool.end(), set.castles.begin(), set.castles.end());
    pool.insert(pool.end(), set.deckCards.begin(), set.deckCards.end());
    return pool;
}

// A match of that configuration, built and in player 1's main phase.
std::unique_ptr<zd::UnifiedGameController> readyMatch(zd::GameModeConfig config) {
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

// A person against the computer, built and in player 1's main phase.
std::unique_ptr<zd::UnifiedGameController> readyMatch() {
    zd::GameModeConfig config = zd::GameModeConfig::debugGameplay(nullptr, {}, true, {});
    config.showPreBattleIntro = false;
    return readyMatch(std::move(config));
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

// ---- the whole match screen ----

// The frames of the shared ticker, moved on only by the bench: the phase announcement holds at
// the moment chosen, at full strength, for as long as the figures take.
class HeldFrames : public zd::TimerSource {
public:
    static HeldFrames& instance() {
        // Kept to the end of the process: the ticker holds its frame timer until then.
        static HeldFrames* frames = new HeldFrames;
        return *frames;
    }

    int64_t nowMs() const { return m_nowMs; }
    // Moves time on by ms and gives every listener of the ticker that one frame.
    void step(int64_t ms) {
        m_nowMs += ms;
        const std::vector<FrameTimer*> timers = m_timers;
        for (FrameTimer* timer : timers) {
            if (timer->active && timer->onTimeout) {
                timer->onTimeout();
            }
        }
    }

    std::unique_ptr<zd::Timer> makeTimer(bool, std::function<void()> onTimeout) override {
        return std::make_unique<FrameTimer>(*this, std::move(onTimeout));
    }
    void singleShot(int, QObject*, std::function<void()>) override {}

private:
    struct FrameTimer : zd::Timer {
        FrameTimer(HeldFrames& frames, std::function<void()> fire) : owner(frames), onTimeout(std::move(fire)) {
            owner.m_timers.push_back(this);
        }
        ~FrameTimer() override { std::erase(owner.m_timers, this); }
        void start(int) override { active = true; }
        void stop() override { active = false; }
        bool isActive() const override { return active; }
        HeldFrames& owner;
        std::function<void()> onTimeout;
        bool active = false;
    };

    int64_t m_nowMs = 0;
    std::vector<FrameTimer*> m_timers;
};

// The shipped cards of the given ids, in that order.
std::vector<zd::CardModelPtr> shippedCards(const std::vector<std::string>& ids) {
    std::vector<zd::CardModelPtr> picked;
    for (const std::string& id : ids) {
        const auto& cards = cardSet().deckCards;
        const auto it =
            std::find_if(cards.begin(), cards.end(), [&](const zd::CardModelPtr& c) { return c->id == id; });
        if (it == cards.end()) {
            std::fprintf(stderr, "no shipped card %s\n", id.c_str());
            std::abort();
        }
        picked.push_back(*it);
    }
    return picked;
}

struct WholeMatchScreen {
    static constexpr int kUnits = 20;
    static constexpr int kLogEntries = 500;

    zd::LogSilence quiet;
    std::unique_ptr<zd::UnifiedGameController> controller = readyMatch();
    std::unique_ptr<zd::UnifiedGameScreenBody> body;
    std::vector<std::shared_ptr<zd::UnitOnBoard>> placedUnits;
    QImage frame{1920, 1080, QImage::Format_ARGB32_Premultiplied};

    WholeMatchScreen() {
        zd::Ticker::instance().useTimeSource(HeldFrames::instance(), [] { return HeldFrames::instance().nowMs(); });
        zd::GameState& game = *controller->gameManager->gameState;
        game.currentPlayer = zd::Player::player1;
        game.player1.currentFlow = 3;

        const std::vector<zd::CardModelPtr> units =
            shippedCards({"unit_white_001", "unit_black_001", "unit_neutral_arcane_scholar", "unit_neutral_war_drummer",
                          "unit_neutral_greedy_goblin"});
        placedUnits = zd::bench::spreadUnits(
            game, {.count = kUnits, .firstRow = 4, .lastRow = 10, .columnShift = 1, .endColumn = 14},
            [&](int i) { return units[static_cast<std::size_t>(i) % units.size()]; });
        game.calculateVisionForBothSides();

        // The hand of the hand strip's own benchmark.
        game.player1.hand = shippedCards({"unit_white_001", "unit_black_001", "unit_neutral_arcane_scholar",
                                          "spell_neutral_falling_star", "unit_neutral_war_drummer",
                                          "item_sword_of_dawn", "spell_black_046", "unit_neutral_greedy_goblin",
                                          "trap_white_sanctuary_glyph", "item_haunted_lantern"});

        zd::GameActionLog& log = *game.structuredLog;
        for (int i = 0; i < kLogEntries; ++i) {
            const zd::CardModelPtr& card = game.player1.hand[static_cast<std::size_t>(i) % game.player1.hand.size()];
            const bool attack = i % 3 == 0;
            log.log(attack ? zd::ActionCategory::attack : zd::ActionCategory::movement,
                    card->name + (attack ? " attacked for 4 damage" : " moved from (3, 4) to (5, 6)"),
                    zd::GameActionOptions{}.withCard(card).withIsPlayer1(i % 2 == 0));
        }

        // The page of the host's match screen, built the same way.
        zd::UnifiedGameScreenBody::Options options;
        options.actionPanelBuilder = [](zd::UnifiedGameScreenBody& shown) -> QWidget* {
            auto* panel = new zd::DebugGameplayActionPanel(zd::ActionPanelCallbacks::forController(
                shown.controller(), [] {}, [] {}, true));
            zd::UnifiedGameController* match = &shown.controller();
            QObject::connect(&shown, &zd::UnifiedGameScreenBody::refreshed, panel,
                             [panel, match] { panel->setController(match); });
            panel->setController(match);
            return panel;
        };
        options.onRestart = [] {};
        options.onBack = [] {};
        body = std::make_unique<zd::UnifiedGameScreenBody>(*controller, std::move(options));
        zd::installSidePanels(*body);
        zd::installMatchBanners(*body);
        zd::installMatchOverlays(*body);
        body->resize(1920, 1080);
        body->show();

        // The main phase's announcement, held where it shows at full size and strength.
        controller->announcingPhase = zd::GamePhase::mainPhase;
        controller->announcingPlayerName = game.getCurrentPlayerState().name;
        controller->notifyListeners();
        HeldFrames::instance().step(zd::AnimationConfig::instance().phaseAnnouncementDuration() / 2);
        settle();
        // The first frame loads the tile art and blurs the glows that later frames reuse.
        paint();
        // A look at the scene measured: ZD_BENCH_FRAME_PNG=path writes the first frame there.
        if (const QString path = qEnvironmentVariable("ZD_BENCH_FRAME_PNG"); !path.isEmpty()) {
            frame.save(path);
            // The frame after a notification that changed nothing, painted from what the panels
            // kept: ZD_BENCH_FRAME_PNG with ".again" before its suffix.
            controller->notifyListeners();
            paint();
            QString again = path;
            again.insert(again.lastIndexOf(QLatin1Char('.')) < 0 ? again.size() : again.lastIndexOf(QLatin1Char('.')),
                         QStringLiteral(".again"));
            frame.save(again);
        }
    }

    // In the host's order: the match first, then the page built around it.
    ~WholeMatchScreen() {
        controller->dispose();
        body.reset();
        settle();
        zd::Ticker::instance().useRealTime();
    }

    static void settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
    }

    void paint() {
        QPainter painter(&frame);
        body->render(&painter);
    }

    void count(benchmark::State& state) const {
        const zd::GameState& game = *controller->gameManager->gameState;
        const auto* banner =
            qobject_cast<zd::PhaseAnnouncementOverlay*>(body->layerWidget(zd::BodyLayer::phaseAnnouncement));
        state.counters["units"] = static_cast<double>(placedUnits.size());
        state.counters["hand"] = static_cast<double>(game.player1.hand.size());
        state.counters["log"] = static_cast<double>(game.structuredLog->actionCount());
        state.counters["banner"] = banner != nullptr ? banner->opacity() : 0.0;
    }
};

void BM_WholeScreenFramePaint(benchmark::State& state) {
    WholeMatchScreen screen;
    for (auto _ : state) {
        screen.paint();
        benchmark::DoNotOptimize(screen.frame.constBits());
    }
    screen.count(state);
}
BENCHMARK(BM_WholeScreenFramePaint)->Unit(benchmark::kMillisecond);

void BM_WholeScreenNotificationToPaintedFrame(benchmark::State& state) {
    WholeMatchScreen screen;
    for (auto _ : state) {
        screen.controller->notifyListeners();
        screen.paint();
        benchmark::DoNotOptimize(screen.frame.constBits());
    }
    screen.count(state);
}
BENCHMARK(BM_WholeScreenNotificationToPaintedFrame)->Unit(benchmark::kMillisecond);

// What the shown window repaints through its backing store after a notification that changed
// nothing, as a person's window would. Counter: the widgets painted per notification.
class PaintCount : public QObject {
public:
    int painted = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++painted;
        }
        return false;
    }
};

void BM_WholeScreenNotificationToWindowRepaint(benchmark::State& state) {
    WholeMatchScreen screen;
    PaintCount count;
    for (QWidget* widget : screen.body->findChildren<QWidget*>()) {
        widget->installEventFilter(&count);
    }
    screen.body->installEventFilter(&count);
    QCoreApplication::sendPostedEvents();
    count.painted = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        screen.controller->notifyListeners();
        QCoreApplication::sendPostedEvents();
        ++frames;
    }
    state.counters["painted"] = frames > 0 ? static_cast<double>(count.painted) / static_cast<double>(frames) : 0.0;
}
BENCHMARK(BM_WholeScreenNotificationToWindowRepaint)->Unit(benchmark::kMillisecond);

// The story battle view as the story player shows it at 1920×1080: the match under the story's
// action panel, two characters on stage and a dialogue line waiting over it all. Figure: one
// controller notification to the painted frame of the whole view.
struct StoryBattleScreen {
    zd::LogSilence quiet;
    std::unique_ptr<zd::UnifiedGameController> controller;
    zd::StoryController story;
    std::unique_ptr<zd::StoryBattleView> view;
    QImage frame{1920, 1080, QImage::Format_ARGB32_Premultiplied};

    StoryBattleScreen() {
        zd::Ticker::instance().useTimeSource(HeldFrames::instance(), [] { return HeldFrames::instance().nowMs(); });
        zd::GameModeConfig config = zd::GameModeConfig::storyMode("Bench", nullptr, false, true);
        config.showPreBattleIntro = false;
        controller = readyMatch(std::move(config));
        zd::GameState& game = *controller->gameManager->gameState;
        game.currentPlayer = zd::Player::player1;

        story.loadEpisode(zd::StoryEpisode::fromJsonText(R"({"id": "bench", "title": "Bench", "scenes": [
            {"id": "talk", "type": "dialogue", "beats": [
                {"type": "characterEnter", "character": "fool", "position": "left"},
                {"type": "characterEnter", "character": "magician", "position": "right"},
                {"type": "dialogue", "speaker": "fool", "text": "Hold the line until the bells ring twice."}]}]})",
                                                         "bench"));
        zd::detach(story.startPlayback(), "bench story");
        for (int i = 0; i < 50 && !story.isAdvancePending(); ++i) {
            QCoreApplication::processEvents();
        }
        if (!story.isAdvancePending()) {
            std::fprintf(stderr, "the story line never came\n");
            std::abort();
        }

        view = std::make_unique<zd::StoryBattleView>(*controller, story, zd::StoryBattleView::Callbacks{});
        view->resize(1920, 1080);
        view->show();
        zd::StoryBattleView::Inputs inputs;
        inputs.background = "battle_arena";
        for (const auto& [id, position] :
             {std::pair<std::string, zd::CharacterPosition>{"fool", zd::CharacterPosition::left},
              {"magician", zd::CharacterPosition::right}}) {
            zd::CharacterDisplayConfig character;
            character.characterId = id;
            character.position = position;
            character.isSpeaking = id == "fool";
            inputs.characters.emplace_back(id, character);
        }
        inputs.speakerId = "fool";
        inputs.endTurnHighlighted = true;
        view->setInputs(inputs);
        controller->notifyListeners();
        // The body's fade-in and the sprites' entrances end; the line is typed out.
        for (int i = 0; i < 300; ++i) {
            HeldFrames::instance().step(16);
            QCoreApplication::processEvents();
        }
        paint();
        if (const QString path = qEnvironmentVariable("ZD_BENCH_STORY_PNG"); !path.isEmpty()) {
            frame.save(path);
        }
    }

    ~StoryBattleScreen() {
        controller->dispose();
        view.reset();
        story.dispose();
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
        zd::Ticker::instance().useRealTime();
    }

    void paint() {
        QPainter painter(&frame);
        view->render(&painter);
    }
};

void BM_StoryBattleViewFrame(benchmark::State& state) {
    StoryBattleScreen screen;
    for (auto _ : state) {
        screen.controller->notifyListeners();
        screen.paint();
        benchmark::DoNotOptimize(screen.frame.constBits());
    }
}
BENCHMARK(BM_StoryBattleViewFrame)->Unit(benchmark::kMillisecond);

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
