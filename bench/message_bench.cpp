// How fast one player action goes to and comes from its wire text: this bounds how quickly a
// replay or a lockstep match can feed actions. The action is a spell with a cell, a unit and
// two discarded cards, larger than a move or an end of phase.

#include "game/network/game_message.h"

#include <benchmark/benchmark.h>

namespace {

zd::GameActionMessage sampleAction() {
    return zd::GameActionMessage::castSpell("spell_fireball_003", 2,
                                            {.targetUnitId = "unit_black_014_1700000000123_7",
                                             .targetRow = 6,
                                             .targetCol = 9,
                                             .discardedCardIndices = std::vector<int64_t>{0, 4}});
}

void BM_EncodeGameAction(benchmark::State& state) {
    const zd::GameActionMessage action = sampleAction();
    for (auto _ : state) {
        std::string text = action.encode();
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_EncodeGameAction);

// The receiver's whole read of one frame: JSON checks and parse, then the message.
void BM_DecodeGameAction(benchmark::State& state) {
    const std::string text = sampleAction().encode();
    for (auto _ : state) {
        auto message = zd::GameMessage::decode(text);
        if (!message) {
            state.SkipWithError("the sample action did not read");
            break;
        }
        benchmark::DoNotOptimize(message.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeGameAction);

} // namespace
