// Where a fast unit can move on a full board: the built-in board with both sides' walls and
// forty units around the middle, allies it may pass and enemies it may not, and a walker of move
// 6 among them. Figures: a search of its own (the board changed since the last one), the same
// with every route spelled out as a map, and the second query of an unchanged board, which the
// move after a move query makes.

#include "game/core/models/unit_on_board.h"
#include "game/game_state.h"
#include "game/pathfinding/pathfinder.h"
#include "models/card_model.h"
#include "platform/log.h"
#include "platform/random.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using zd::Player;
using zd::Position;

std::shared_ptr<zd::CardModel> unitCard(const std::string& id, int64_t move) {
    auto card = std::make_shared<zd::CardModel>();
    card->id = id;
    card->name = id;
    card->type = "unit";
    card->stats = zd::CardStats{};
    card->stats->hp = 10;
    card->stats->move = move;
    return card;
}

struct FullBoard {
    std::unique_ptr<zd::GameState> state;
    std::shared_ptr<zd::UnitOnBoard> runner;

    FullBoard() {
        zd::LogSilence quiet;
        zd::PlayerState one(unitCard("champion_one", 2), {}, Player::player1, "One");
        zd::PlayerState two(unitCard("champion_two", 2), {}, Player::player2, "Two");
        state = std::make_unique<zd::GameState>(std::move(one), std::move(two), std::make_shared<zd::SeededRandom>(1));
        state->placeStartingWalls();
        const auto soldier = unitCard("soldier", 2);
        int placed = 0;
        // Every third cell of rows 3 to 11 that is free, the sides alternating.
        for (int row = 3; row <= 11 && placed < 40; ++row) {
            for (int col = (row % 3); col < state->boardSquareSize() && placed < 40; col += 3) {
                const Player side = placed % 2 == 0 ? Player::player1 : Player::player2;
                auto unit = std::make_shared<zd::UnitOnBoard>(soldier, "soldier_" + std::to_string(placed), side,
                                                              Position(row, col));
                if (state->placeUnit(unit, Position(row, col))) {
                    ++placed;
                }
            }
        }
        runner = std::make_shared<zd::UnitOnBoard>(unitCard("runner", 6), "runner", Player::player1, Position(7, 7));
        for (const Position cell : {Position(7, 7), Position(7, 8), Position(6, 7), Position(8, 8)}) {
            if (state->placeUnit(runner, cell)) {
                break;
            }
        }
    }
};

void BM_ReachabilitySearch(benchmark::State& state) {
    FullBoard board;
    std::size_t cells = 0;
    for (auto _ : state) {
        board.state->noteBoardChange();
        const auto reachable = zd::Pathfinder(*board.state).reachable(*board.runner);
        cells = reachable->size();
        benchmark::DoNotOptimize(reachable.get());
    }
    state.counters["cells"] = static_cast<double>(cells);
    state.counters["units"] = static_cast<double>(board.state->unitsById.size());
}
BENCHMARK(BM_ReachabilitySearch)->Unit(benchmark::kMicrosecond);

void BM_ReachabilityRoutes(benchmark::State& state) {
    FullBoard board;
    for (auto _ : state) {
        board.state->noteBoardChange();
        auto routes = zd::Pathfinder(*board.state).getReachablePositions(*board.runner);
        benchmark::DoNotOptimize(routes.size());
    }
}
BENCHMARK(BM_ReachabilityRoutes)->Unit(benchmark::kMicrosecond);

void BM_ReachabilityAgain(benchmark::State& state) {
    FullBoard board;
    zd::Pathfinder(*board.state).reachable(*board.runner);
    for (auto _ : state) {
        const auto reachable = zd::Pathfinder(*board.state).reachable(*board.runner);
        benchmark::DoNotOptimize(reachable.get());
    }
}
BENCHMARK(BM_ReachabilityAgain)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
