// The deck builder's work on every keystroke and every rebuild. The card browser's list: a search
// text, a type and a karma filter and a sort by name over pools of 500 and 5,000 cards (what the
// controller's applyFilters runs before it notifies). And one rebuild of the deck panel: its
// queries of a 100-card deck over a 500-card pool (validation with its errors and warnings, the
// size, and the type, suit, karma and cost distributions). And the card browser as a player
// meets it: one wheel step of the grid at 1200 x 900 (six columns over 500 cards, their faces
// already painted once), and one keystroke in the search box up to the painted browser at
// 1920 x 1080. And the card preview overlay for the fullest card, built and painted at
// 1280 x 800: the first time after start apart (it loads the emoji glyphs), then with the fonts warm.

#include "bench_card_pool.h"
#include "bench_data_folder.h"

#include "screens/deck_builder/deck_builder_controller.h"
#include "screens/deck_builder/deck_builder_screen.h"
#include "screens/deck_builder/models/deck_draft.h"
#include "screens/deck_builder/widgets/card_browser/card_browser_panel.h"
#include "screens/deck_builder/widgets/card_browser/card_filter_bar.h"
#include "screens/deck_builder/widgets/card_browser/card_grid.h"
#include "screens/deck_builder/widgets/card_preview/card_preview_overlay.h"
#include "screens/deck_builder/widgets/deck_panel/deck_panel.h"

#include "data/database_helper.h"
#include "platform/async.h"
#include "platform/files.h"
#include "platform/preferences.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCoroTask>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>

#include <memory>
#include <string>
#include <vector>

namespace {

using zd::CardModel;
using zd::CardModelPtr;

zd::DeckCardPool makePool(int count) { return zd::bench::makeBenchCardPool(count); }

void BM_ApplyFilters(benchmark::State& state) {
    const zd::DeckCardPool pool = makePool(static_cast<int>(state.range(0)));
    const zd::CardFilters filters{
        .searchQuery = "Fire", .typeFilter = "unit", .karmaFilter = "white", .sortBy = "name"};
    size_t listed = 0;
    for (auto _ : state) {
        std::vector<CardModelPtr> cards = zd::filterAndSortCards(*pool, filters);
        listed = cards.size();
        benchmark::DoNotOptimize(cards);
    }
    state.counters["listed"] = static_cast<double>(listed);
}
BENCHMARK(BM_ApplyFilters)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);

// A 100-card deck of 40 cards over the first 500 of the pool: units, spells, items and sockets
// of two and three copies, with the three choices made.
void BM_DeckPanelQueries(benchmark::State& state) {
    const zd::DeckCardPool pool = makePool(500);
    zd::CardCounts counts;
    int64_t total = 0;
    for (size_t i = 0; total < 100; i += 7) {
        const CardModelPtr& card = (*pool)[i % pool->size()];
        if (card->rarity == "token" || card->type == "relic") {
            continue;
        }
        const int64_t copies = std::min<int64_t>(total % 2 == 0 ? 3 : 2, 100 - total);
        counts.emplace_back(card->id, copies);
        total += copies;
    }
    const zd::DeckDraft draft(pool, {.deckName = "Bench",
                                     .selectedChampionId = "card_0",
                                     .selectedCastleId = "card_1",
                                     .selectedRelicId = "card_19",
                                     .cardCounts = counts});
    for (auto _ : state) {
        benchmark::DoNotOptimize(draft.validationIssues());
        benchmark::DoNotOptimize(draft.errors());
        benchmark::DoNotOptimize(draft.warnings());
        benchmark::DoNotOptimize(draft.isValid());
        benchmark::DoNotOptimize(draft.totalCards());
        benchmark::DoNotOptimize(draft.typeDistribution());
        benchmark::DoNotOptimize(draft.suitDistribution());
        benchmark::DoNotOptimize(draft.karmaDistribution());
        benchmark::DoNotOptimize(draft.costCurve());
    }
    state.counters["entries"] = static_cast<double>(counts.size());
    state.counters["cards"] = static_cast<double>(draft.totalCards());
}
BENCHMARK(BM_DeckPanelQueries)->Unit(benchmark::kMicrosecond);

// A started controller over the pool, with a few cards in the draft so tiles carry badges.
std::unique_ptr<zd::DeckBuilderController> startedController(const zd::DeckCardPool& pool) {
    auto controller = std::make_unique<zd::DeckBuilderController>();
    controller->cardSource = [pool]() {
        zd::Completer<std::vector<CardModelPtr>> done;
        done.complete(*pool);
        return done.future();
    };
    QCoro::waitFor(controller->initialize());
    for (size_t i = 0; i < pool->size(); i += 9) {
        controller->addCard((*pool)[i]);
    }
    return controller;
}

void paint(QWidget& widget, QImage& frame) { widget.render(&frame, QPoint(), QRegion(), QWidget::DrawChildren); }

// Runs the layouts that changes asked for, as the event loop does before the next frame: without
// it, rows added since the last pass would be painted where they were made, over one another.
void settleLayouts() { QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest); }

void BM_CardGridScrollStep(benchmark::State& state) {
    const zd::bench::BenchDataFolder data;
    const auto controller = startedController(makePool(500));
    zd::CardGrid grid(controller.get());
    grid.resize(1200, 900);
    grid.show();
    QImage frame(grid.size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar* bar = grid.verticalScrollBar();
    // Every face painted once, as after a first pass over the list.
    for (int value = 0; value <= bar->maximum(); value += bar->singleStep()) {
        bar->setValue(value);
        paint(grid, frame);
    }
    const int start = bar->maximum() / 2;
    const int step = bar->singleStep() * QApplication::wheelScrollLines();
    bool down = true;
    for (auto _ : state) {
        bar->setValue(down ? start + step : start);
        down = !down;
        paint(grid, frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["columns"] = grid.columns();
    state.counters["tiles"] = grid.tilePoolSize();
}
BENCHMARK(BM_CardGridScrollStep)->Unit(benchmark::kMillisecond);

void BM_SearchKeystrokeToPaintedGrid(benchmark::State& state) {
    const zd::bench::BenchDataFolder data;
    const auto controller = startedController(makePool(500));
    zd::CardBrowserPanel panel(controller.get());
    panel.resize(1920, 1080);
    panel.show();
    QCoreApplication::processEvents();
    QImage frame(panel.size(), QImage::Format_ARGB32_Premultiplied);
    QLineEdit* field = panel.filterBar()->searchField();
    const auto key = [field](bool type) {
        QKeyEvent press(QEvent::KeyPress, type ? Qt::Key_A : Qt::Key_Backspace, Qt::NoModifier,
                        type ? QStringLiteral("a") : QString());
        QCoreApplication::sendEvent(field, &press);
    };
    // Both lists' faces painted once.
    for (int i = 0; i < 2; ++i) {
        key(i == 0);
        paint(panel, frame);
    }
    bool type = true;
    for (auto _ : state) {
        key(type);
        type = !type;
        paint(panel, frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["listed"] = static_cast<double>(controller->filteredCards().size());
}
BENCHMARK(BM_SearchKeystrokeToPaintedGrid)->Unit(benchmark::kMillisecond);

// The 100-card deck of the panel benchmarks: 40 cards over the pool, with the three choices made.
void fillBenchDeck(zd::DeckBuilderController& controller, const zd::DeckCardPool& pool) {
    controller.newDeck();
    controller.selectChampion("card_0");
    controller.selectCastle("card_1");
    controller.selectRelic("card_19");
    int64_t total = 0;
    for (size_t i = 0; total < 100; i += 7) {
        const CardModelPtr& card = (*pool)[i % pool->size()];
        if (card->rarity == "token" || card->type == "relic") {
            continue;
        }
        const int64_t copies = std::min<int64_t>(total % 2 == 0 ? 3 : 2, 100 - total);
        for (int64_t c = 0; c < copies; ++c) {
            controller.addCard(card);
        }
        total += copies;
    }
}

// One controller notification to the deck panel's sections refreshed in place (header, the
// three choices, the statistics and the list), a copy of one card added and removed in turn.
void BM_DeckPanelRefresh(benchmark::State& state) {
    const zd::bench::BenchDataFolder data;
    const zd::DeckCardPool pool = makePool(500);
    const auto controller = startedController(pool);
    fillBenchDeck(*controller, pool);
    zd::DeckPanel panel(controller.get());
    panel.resize(480, 1080);
    panel.show();
    QCoreApplication::processEvents();
    const CardModelPtr toggled = (*pool)[7];
    bool add = true;
    for (auto _ : state) {
        if (add) {
            controller->addCard(toggled);
        } else {
            controller->removeCard(toggled->id);
        }
        add = !add;
    }
    state.counters["cards"] = static_cast<double>(controller->currentDeck()->totalCards());
}
BENCHMARK(BM_DeckPanelRefresh)->Unit(benchmark::kMillisecond);

// The whole deck builder screen at 1920 x 1080: one notification (a copy added or removed) to the
// painted frame, its layouts settled first as on screen.
void BM_DeckBuilderScreenNotificationToFrame(benchmark::State& state) {
    const zd::bench::BenchDataFolder data;
    const zd::DeckCardPool pool = makePool(500);
    zd::DeckBuilderScreen screen(nullptr, [pool](zd::DeckBuilderController& controller) {
        controller.cardSource = [pool]() {
            zd::Completer<std::vector<CardModelPtr>> done;
            done.complete(*pool);
            return done.future();
        };
    });
    screen.resize(1920, 1080);
    screen.show();
    while (screen.controller()->isLoading()) {
        QCoreApplication::processEvents();
    }
    fillBenchDeck(*screen.controller(), pool);
    // The screen lays its new rows out before it paints, as the event loop does on screen.
    settleLayouts();
    QImage frame(screen.size(), QImage::Format_ARGB32_Premultiplied);
    paint(screen, frame);
    const CardModelPtr toggled = (*pool)[7];
    bool add = true;
    for (auto _ : state) {
        if (add) {
            screen.controller()->addCard(toggled);
        } else {
            screen.controller()->removeCard(toggled->id);
        }
        add = !add;
        settleLayouts();
        paint(screen, frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["cards"] = static_cast<double>(screen.controller()->currentDeck()->totalCards());
    // A look at the frames measured: ZD_BENCH_DECK_PNG=path writes the frame with the copy added
    // there, and the one without it with ".removed" before the suffix.
    if (const QString path = qEnvironmentVariable("ZD_BENCH_DECK_PNG"); !path.isEmpty()) {
        const auto frameWith = [&](bool added, const QString& file) {
            const bool has = screen.controller()->currentDeck()->totalCards() > 100;
            if (added && !has) {
                screen.controller()->addCard(toggled);
            } else if (!added && has) {
                screen.controller()->removeCard(toggled->id);
            }
            settleLayouts();
            paint(screen, frame);
            frame.save(file);
        };
        frameWith(true, path);
        const qsizetype dot = path.lastIndexOf('.');
        frameWith(false, dot < 0 ? path + QStringLiteral(".removed") : path.left(dot) + ".removed" + path.mid(dot));
    }
}
BENCHMARK(BM_DeckBuilderScreenNotificationToFrame)->Unit(benchmark::kMillisecond);

// A hero with every section and every stats row the preview has.
CardModelPtr fullestCard() {
    auto card = std::make_shared<CardModel>();
    card->id = "hero";
    card->name = "Sun Queen";
    card->type = "unit";
    card->karma = "white";
    card->cost = 5;
    card->subtype = "keep";
    card->material = "stone";
    card->unit_subtypes = std::vector<std::string>{"Knight", "Castle"};
    card->description = "Leads the dawn host and shields every ally beside her.";
    card->flavor_text = "She rises with the dawn.";
    card->art = zd::CardArt{.imagePath = "assets/card_art/no_such_picture.png", .isTemp = true, .artist = "Ana"};
    zd::CastCost cost;
    cost.type = "pay_hp";
    cost.count = 3;
    card->cast_cost = cost;
    zd::CardStats stats;
    stats.hp = 30;
    stats.speed = 3;
    stats.move = 2;
    stats.is_structure = true;
    stats.highVision = 2;
    stats.movementTerrain = std::vector<std::string>{"water"};
    stats.placementTerrain = std::vector<std::string>{"water"};
    stats.slashAtk = 3;
    stats.fireAtk = 2;
    stats.magicAtk = 1;
    stats.crushDef = 1;
    stats.voidDef = 2;
    stats.basicAttackManifests = {"slash"};
    stats.attackRange = 2;
    stats.isHeroUnit = true;
    stats.heroRank = "queen";
    stats.zodiacSign = "leo";
    stats.suit = "hearts";
    stats.level = 2;
    stats.item_slots = 3;
    stats.item_slot_types = {"weapon", "armor"};
    card->stats = stats;
    for (int i = 0; i < 3; ++i) {
        zd::CardEffect effect;
        effect.trigger = "on_play";
        effect.description = "Deals 2 damage to an adjacent enemy.";
        effect.cost = zd::Json(2);
        card->effects.push_back(effect);
    }
    return card;
}

void buildAndPaintOverlay(benchmark::State& state) {
    const CardModelPtr card = fullestCard();
    QWidget page;
    page.resize(1280, 800);
    page.show();
    QImage frame(page.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        auto* overlay = new zd::CardPreviewOverlay({.card = card, .onClose = [] {}, .onAdd = [] {}}, &page);
        overlay->setGeometry(page.rect());
        overlay->show();
        page.render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(frame.constBits());
        delete overlay;
    }
}

void BM_CardPreviewFirstPaint(benchmark::State& state) { buildAndPaintOverlay(state); }
BENCHMARK(BM_CardPreviewFirstPaint)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CardPreviewBuildAndPaint(benchmark::State& state) { buildAndPaintOverlay(state); }
BENCHMARK(BM_CardPreviewBuildAndPaint)->Unit(benchmark::kMillisecond);

} // namespace
