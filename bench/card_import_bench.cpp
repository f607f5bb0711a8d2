// The card import of the start-up: a first start (an empty data folder: the schema is built and
// every shipped card file is read and stored) and a later start on the same folder (every card
// is stored already), for the import alone and for the whole database step around it.

#include "bench_data_folder.h"

#include "data/database_helper.h"
#include "data/database_initializer.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "services/card_loader_service.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <QCoroTask>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

template <typename T> T finish(QCoro::Task<T> task) { return QCoro::waitFor(task); }
void finish(QCoro::Task<void> task) { QCoro::waitFor(task); }

// A start-up as the program makes it: the helper opens the file anew.
void restart() {
    zd::DatabaseHelper::resetForTesting();
    zd::DatabaseHelper::initializeDatabaseFactory();
}

void BM_CardImportFirstStart(benchmark::State& state) {
    int64_t loaded = 0;
    for (auto _ : state) {
        state.PauseTiming();
        zd::LogCapture quiet;
        auto folder = std::make_unique<zd::bench::BenchDataFolder>();
        finish(zd::DatabaseHelper::instance().database());
        state.ResumeTiming();
        loaded = finish(zd::CardLoaderService().loadAllCards());
        state.PauseTiming();
        folder.reset();
        state.ResumeTiming();
    }
    state.counters["cards"] = static_cast<double>(loaded);
}
BENCHMARK(BM_CardImportFirstStart)->Unit(benchmark::kMillisecond);

void BM_CardImportLaterStart(benchmark::State& state) {
    zd::LogCapture quiet;
    zd::bench::BenchDataFolder folder;
    finish(zd::CardLoaderService().loadAllCards());
    int64_t loaded = 0;
    for (auto _ : state) {
        state.PauseTiming();
        restart();
        finish(zd::DatabaseHelper::instance().database());
        state.ResumeTiming();
        loaded += finish(zd::CardLoaderService().loadAllCards());
    }
    state.counters["cards_loaded"] = static_cast<double>(loaded);
}
BENCHMARK(BM_CardImportLaterStart)->Unit(benchmark::kMillisecond);

// The whole database step of the start-up: open (and build) the file, check it, import the cards.
void BM_DatabaseStepFirstStart(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        zd::LogCapture quiet;
        auto folder = std::make_unique<zd::bench::BenchDataFolder>();
        state.ResumeTiming();
        finish(zd::DatabaseInitializer().initialize());
        state.PauseTiming();
        folder.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DatabaseStepFirstStart)->Unit(benchmark::kMillisecond);

void BM_DatabaseStepLaterStart(benchmark::State& state) {
    zd::LogCapture quiet;
    zd::bench::BenchDataFolder folder;
    finish(zd::DatabaseInitializer().initialize());
    for (auto _ : state) {
        restart();
        finish(zd::DatabaseInitializer().initialize());
    }
}
BENCHMARK(BM_DatabaseStepLaterStart)->Unit(benchmark::kMillisecond);

} // namespace
