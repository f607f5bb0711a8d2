// The look of every cell of a 15 × 15 board for one build of the board grid: the built-in board
// with both sides' walls and thirty units around the middle, a selected fighter of move 4 acting
// in the battle phase with its moves and attacks shown, and the pointer over one of its cells.
// Figures: a build after the board changed (so the build runs its one move search), and a build
// of an unchanged board (the move search answered from the match's cache).

#include "board_setup.h"
#include "game/core/models/unit_on_board.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "models/card_model.h"
#include "platform/log.h"
#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/widgets/board_cell_model.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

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
    card->stats->basicAttackManifests = std::vector<std::string>{"slash", "fire"};
    card->stats->slashAtk = 4;
    card->stats->fireAtk = 3;
    card->stats->attackRange = 2;
    return card;
}

std::vector<zd::CardModelPtr> deck(const std::string& prefix) {
    std::vector<zd::CardModelPtr> cards;
    for (int i = 0; i < 20; ++i) {
        cards.push_back(unitCard(prefix + std::to_string(i), 2));
    }
    return cards;
}

struct Board {
    zd::LogSilence quiet;
    zd::GameManager manager;
    std::unique_ptr<zd::DebugGameplayState> ui;
    zd::BoardLookInputs inputs;

    Board() {
        auto one = deck("a");
        auto two = deck("b");
        manager.initializeGame(unitCard("champion_one", 2), one, "One", unitCard("champion_two", 2), two, "Two");
        zd::GameState& state = *manager.gameState;
        state.phase = zd::GamePhase::battlePhase;
        state.currentPlayer = Player::player1;
        const zd::CardModelPtr soldier = unitCard("soldier", 2);
        zd::bench::spreadUnits(state, {.count = 30, .firstRow = 3, .lastRow = 11, .endColumn = state.boardSquareSize()},
                               [&](int) { return soldier; });
        auto runner =
            std::make_shared<zd::UnitOnBoard>(unitCard("runner", 4), "runner", Player::player1, Position(7, 7));
        zd::bench::placeNearMiddle(state, runner);
        state.calculateVisionForBothSides();
        manager.turnManager->currentBattleUnit = runner;
        ui = std::make_unique<zd::DebugGameplayState>(
            manager, [] {}, false);
        ui->setSelectedUnit(runner);
        ui->showMoves = true;
        ui->showAttacks = true;
        ui->hoveredPosition = Position(runner->position.row, runner->position.col + 1);
        inputs.gameplayState = ui.get();
    }
};

void BM_BoardCellLooksAfterAChange(benchmark::State& state) {
    Board board;
    size_t cells = 0;
    for (auto _ : state) {
        board.manager.gameState->noteBoardChange();
        const auto looks = zd::BoardCellModel::build(board.inputs);
        cells = looks.size();
        benchmark::DoNotOptimize(looks.data());
    }
    state.counters["cells"] = static_cast<double>(cells);
    state.counters["units"] = static_cast<double>(board.manager.gameState->unitsById.size());
}
BENCHMARK(BM_BoardCellLooksAfterAChange)->Unit(benchmark::kMicrosecond);

void BM_BoardCellLooksUnchanged(benchmark::State& state) {
    Board board;
    for (auto _ : state) {
        const auto looks = zd::BoardCellModel::build(board.inputs);
        benchmark::DoNotOptimize(looks.data());
    }
}
BENCHMARK(BM_BoardCellLooksUnchanged)->Unit(benchmark::kMicrosecond);

} // namespace
