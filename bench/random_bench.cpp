/*
 * Times bounded draws and whole-deck shuffles from a seeded generator, restarted from one fixed
 * seed per benchmark function call.
 */
#include "platform/random.h"

#include <benchmark/benchmark.h>

#include <numeric>

namespace {

void BM_NextInt(benchmark::State& state) {
    zd::SeededRandom rng(1234u);
    for (auto _ : state) {
        benchmark::DoNotOptimize(rng.nextInt(state.range(0)));
    }
}
BENCHMARK(BM_NextInt)->Arg(6)->Arg(225)->Arg(1000003);

void BM_ShuffleDeck(benchmark::State& state) {
    zd::SeededRandom rng(1234u);
    std::vector<int> deck(static_cast<size_t>(state.range(0)));
    std::iota(deck.begin(), deck.end(), 0);
    for (auto _ : state) {
        // The deck is not put back in order, so each pass shuffles the last one's result.
        rng.shuffle(deck);
        benchmark::DoNotOptimize(deck.data());
    }
}
BENCHMARK(BM_ShuffleDeck)->Arg(40)->Arg(60);

} // namespace
