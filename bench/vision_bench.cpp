// Vision rebuilds on the built-in board with its walls: both sides with many units (some of
// them larger than one cell, some standing in bushes), rebuilt from nothing kept, and rebuilt
// after a single move. Uses only calculateVision, so the same program measures older engines.

#include "game/game_state.h"
#include "platform/log.h"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace {

using zd::CardModel;
using zd::CardModelPtr;
using zd::GameState;
using zd::Json;
using zd::Player;
using zd::Position;
using zd::UnitOnBoard;

CardModelPtr unitCard(const std::string& id, int64_t vision, int64_t side) {
    const Json json{
        {"id", id},
        {"name", id},
        {"type", "unit"},
        {"karma", "neutral"},
        {"cost", 1},
        {"rarity", "common"},
        {"effects", Json::array()},
        {"description", "A unit of the vision benchmark."},
        {"card_number", "B001/---"},
        {"stats", Json{{"hp", 10}, {"move", 2}, {"visionRange", vision}, {"width", side}, {"height", side}}}};
    return std::make_shared<const CardModel>(CardModel::fromJson(json));
}

struct Board {
    std::unique_ptr<GameState> state;
    std::shared_ptr<UnitOnBoard> mover;
};

// Twelve units a side spread over the board, a 2 x 2 unit on each side among them, and the
// twenty-four walls; the match is in its battle phase.
Board fullBoard() {
    zd::LogCapture quiet;
    Board board;
    zd::PlayerState one(unitCard("champion_one", 3, 1), {}, Player::player1, "One");
    zd::PlayerState two(unitCard("champion_two", 3, 1), {}, Player::player2, "Two");
    board.state = std::make_unique<GameState>(std::move(one), std::move(two), std::make_shared<zd::SeededRandom>(1));
    GameState& state = *board.state;
    state.phase = zd::GamePhase::battlePhase;
    state.placeStartingWalls();
    int placed = 0;
    for (int row = 0; row < state.boardSquareSize() && placed < 24; row += 2) {
        for (int col = (row / 2) % 3; col < state.boardSquareSize() && placed < 24; col += 3) {
            const Player side = row < state.boardSquareSize() / 2 ? Player::player2 : Player::player1;
            const int64_t size = placed % 11 == 5 ? 2 : 1;
            auto unit = std::make_shared<UnitOnBoard>(unitCard("unit", 2 + placed % 4, size),
                                                      "unit_" + std::to_string(placed), side, Position(row, col));
            if (state.placeUnit(unit, Position(row, col))) {
                ++placed;
            }
        }
    }
    // The mover is a unit of player1 with a free cell to its right.
    for (const auto& [id, unit] : state.unitsById) {
        const Position right(unit->position.row, unit->position.col + 1);
        if (!board.mover && unit->owner == Player::player1 && unit->width == 1 &&
            unit->category == zd::UnitCategory::unit && state.getTile(right) != nullptr &&
            !state.unitsByCell.contains(right)) {
            board.mover = unit;
        }
    }
    return board;
}

void rebuildBothSides(GameState& state) {
    state.calculateVision(Player::player1);
    state.calculateVision(Player::player2);
}

// A full rebuild: the night falls and lifts in turn, so every sight range changes and nothing
// worked out before can be kept.
void BM_VisionFullBoard(benchmark::State& run) {
    Board board = fullBoard();
    GameState& state = *board.state;
    rebuildBothSides(state);
    int64_t turn = 1;
    for (auto _ : run) {
        turn = turn == 1 ? 4 : 1;
        state.turnNumber = turn;
        rebuildBothSides(state);
        benchmark::DoNotOptimize(state.visiblePositions.size());
    }
    run.counters["units"] = static_cast<double>(state.unitsById.size());
}
BENCHMARK(BM_VisionFullBoard);

// One unit of player1 steps back and forth between two cells; both sides are rebuilt after
// each step, as the engine does after a move.
void BM_VisionAfterOneMove(benchmark::State& run) {
    Board board = fullBoard();
    GameState& state = *board.state;
    rebuildBothSides(state);
    const Position home = board.mover->position;
    const Position away(home.row, home.col + 1);
    bool out = false;
    for (auto _ : run) {
        out = !out;
        state.relocateUnit(board.mover, out ? away : home);
        rebuildBothSides(state);
        benchmark::DoNotOptimize(state.visiblePositions.size());
    }
}
BENCHMARK(BM_VisionAfterOneMove);

} // namespace

BENCHMARK_MAIN();
