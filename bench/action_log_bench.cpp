// The match's action log beside the board, shown at 200 × 500 with 10 or 10,000 entries, each
// with a card picture: the cost of one new entry (the log's notification and the list taking
// the entry) and of one frame of a scroll through the list. Both should not depend on how long
// the log already is.
#include "game/log/game_action_log.h"
#include "platform/timer_source.h"
#include "screens/debug/widgets/inline_action_log_widget.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

namespace {

// The scroll after each entry waits on a timer; a benchmark loop never lets one fire, so they
// are dropped here instead of piling up.
class NoTimers : public zd::TimerSource {
public:
    class Idle : public zd::Timer {
    public:
        void start(int) override {}
        void stop() override {}
        bool isActive() const override { return false; }
    };
    std::unique_ptr<zd::Timer> makeTimer(bool, std::function<void()>) override { return std::make_unique<Idle>(); }
    void singleShot(int, QObject*, std::function<void()>) override {}
};

std::vector<zd::CardModelPtr> benchCards() {
    std::vector<zd::CardModelPtr> cards;
    for (int i = 0; i < 16; ++i) {
        auto card = std::make_shared<zd::CardModel>();
        card->id = "bench_" + std::to_string(i);
        card->name = "Bench Card " + std::to_string(i);
        card->art = zd::CardArt{};
        card->art->imagePath = "assets/card_art/minor_arcana/image(" + std::to_string(i) + ").jpg";
        cards.push_back(card);
    }
    return cards;
}

void logOne(zd::GameActionLog& log, const std::vector<zd::CardModelPtr>& cards, int64_t i) {
    log.log(zd::ActionCategory::movement, "Knight moved from (3, 4) to (5, 6), turn " + std::to_string(i),
            zd::GameActionOptions{}.withCard(cards[static_cast<size_t>(i) % cards.size()]).withIsPlayer1(i % 2 == 0));
}

struct ShownLog {
    NoTimers timers;
    zd::GameActionLog log;
    std::unique_ptr<zd::InlineActionLogWidget> widget;
    std::vector<zd::CardModelPtr> cards = benchCards();

    explicit ShownLog(int64_t entries) {
        for (int64_t i = 0; i < entries; ++i) {
            logOne(log, cards, i);
        }
        widget = std::make_unique<zd::InlineActionLogWidget>(nullptr, timers);
        widget->resize(200, 500);
        widget->setInputs(&log, nullptr);
        widget->show();
    }
};

void BM_ActionLogAppend(benchmark::State& state) {
    ShownLog shown(state.range(0));
    int64_t i = state.range(0);
    for (auto _ : state) {
        logOne(shown.log, shown.cards, i++);
    }
    state.counters["entries_at_end"] = static_cast<double>(shown.widget->entryCount());
}
BENCHMARK(BM_ActionLogAppend)->Arg(10)->Arg(10000)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_ActionLogScrollFrame(benchmark::State& state) {
    ShownLog shown(state.range(0));
    QImage frame(shown.widget->size(), QImage::Format_ARGB32_Premultiplied);
    const int end = shown.widget->maxScroll();
    int step = 0;
    for (auto _ : state) {
        // Back and forth over the last screenfuls, 7 px a frame, as a fling settles.
        shown.widget->setScrollValue(std::max(0, end - (step++ % 120) * 7));
        frame.fill(Qt::transparent);
        shown.widget->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_ActionLogScrollFrame)->Arg(10)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
