#pragma once

// A match engine on a small drawn board with the match screen's gameplay state, for the tests of
// the board's cells.

#include "game/engine/engine_test_support.h"
#include "game/engine/game_manager.h"
#include "game/test_board.h"
#include "platform/log.h"
#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/widgets/board_cell_model.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd::test {

inline std::vector<std::string> openRows(int rows, int cols) {
    return std::vector<std::string>(rows, std::string(cols, '.'));
}

// A match engine on a drawn board in player1's battle phase, with the screen's gameplay state
// (player1 is the human) and the inputs of one build of the board.
struct GridMatch {
    GameManager manager;
    GameState* game = nullptr;
    std::unique_ptr<DebugGameplayState> ui;
    BoardLookInputs inputs;
    // The gameplay state's change notifications.
    int notifications = 0;
    LogSilence quiet;

    explicit GridMatch(const std::vector<std::string>& rows = openRows(7, 7), CardModelPtr champion = nullptr) {
        InitializeGameOptions options;
        options.mapJson = boardMap(rows);
        options.boardHeight = static_cast<int>(rows.size());
        options.boardWidth = static_cast<int>(rows.front().size());
        initializeEngine(manager, options, champion);
        game = manager.gameState.get();
        game->phase = GamePhase::battlePhase;
        game->currentPlayer = Player::player1;
        ui = std::make_unique<DebugGameplayState>(
            manager, [this] { ++notifications; }, false);
        inputs.gameplayState = ui.get();
    }

    UnitOnBoardPtr unit(const std::string& id, std::optional<Player> owner, Position cell,
                        const std::function<void(CardModel&)>& change = nullptr, UnitOptions options = {}) {
        auto placed = place(*game, UnitSetup{id, owner, cell, change, options});
        game->calculateVisionForBothSides();
        return placed;
    }
    // The unit acts now and is selected, with its moves or attacks shown.
    void select(const UnitOnBoardPtr& unit, bool moves, bool attacks) {
        manager.turnManager->currentBattleUnit = unit;
        ui->setSelectedUnit(unit);
        ui->showMoves = moves;
        ui->showAttacks = attacks;
    }
    std::vector<BoardCellLook> looks() const { return BoardCellModel::build(inputs); }
    BoardCellLook look(const Position& cell) const { return looks()[size_t(cell.row * game->boardWidth + cell.col)]; }
};

inline void slashFighter(CardModel& card) {
    card.stats->basicAttackManifests = {"slash"};
    card.stats->slashAtk = 4;
    card.stats->move = 2;
}

inline void reach(CardModel& card, const std::string& manifest, int64_t range) {
    if (!card.stats->manifestAttackConfigs) {
        card.stats->manifestAttackConfigs = OrderedStringMap<ManifestAttackConfig>{};
    }
    ManifestAttackConfig config;
    config.range = range;
    card.stats->manifestAttackConfigs->set(manifest, config);
}

// Slash reaching 1 and fire reaching 2.
inline void twoManifests(CardModel& card) {
    slashFighter(card);
    card.stats->basicAttackManifests = {"slash", "fire"};
    card.stats->fireAtk = 4;
    reach(card, "fire", 2);
}

// A footprint of width x height cells.
inline void cover(CardModel& card, int64_t width, int64_t height) {
    card.stats->width = width;
    card.stats->height = height;
}

} // namespace zd::test
