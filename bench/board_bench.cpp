// The whole board view of a 15 × 15 match painted into a 1920 × 1080 image: the built-in board
// with both sides' walls and tile art, twenty units around the middle wearing the painted art of
// shipped unit cards (the human's able to act, so they glow), a selected fighter acting in the battle phase with its
// moves and attacks shown and its selection pulsing, fog of war and the night tint, and every overlay layer idle.
// Figures: a full paint after the match changed (the board is given new inputs, so every cell
// is painted again), and one frame of a walk (a unit one step further: the cells come from the
// kept picture, the walking unit and the layers over it are painted where it was and is).

#include "board_setup.h"
#include "game/core/models/unit_on_board.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "models/card_model.h"
#include "platform/log.h"
#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/widgets/board_unit_layer.h"
#include "screens/debug/widgets/game_board_widget.h"
#include "services/tile_art_manager.h"
#include "vfx/unit_overlay_controller.h"

#include <QCoroTask>
#include <QImage>
#include <QPainter>
#include <QRegion>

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
    card->stats->basicAttackManifests = std::vector<std::string>{"slash"};
    card->stats->slashAtk = 4;
    card->stats->attackRange = 2;
    card->stats->visionRange = 4;
    return card;
}

// A soldier wearing the painted art of the shipped unit card "unit_<karma>_<number>".
zd::CardModelPtr paintedSoldier(int index) {
    static const std::vector<std::string> art = [] {
        std::vector<std::string> paths;
        for (const char* karma : {"white", "black"}) {
            for (const int number : {21, 22, 23, 24, 25, 26, 27, 28, 29, 30}) {
                paths.push_back("assets/card_art/minor_arcana/unit_" + std::string(karma) + "_0" +
                                std::to_string(number) + ".jpg");
            }
        }
        return paths;
    }();
    auto card = unitCard("soldier" + std::to_string(index), 2);
    card->art = zd::CardArt{art[static_cast<std::size_t>(index) % art.size()], false};
    return card;
}

std::vector<zd::CardModelPtr> deck(const std::string& prefix) {
    std::vector<zd::CardModelPtr> cards;
    for (int i = 0; i < 20; ++i) {
        cards.push_back(unitCard(prefix + std::to_string(i), 2));
    }
    return cards;
}

struct BoardScene {
    zd::LogSilence quiet;
    zd::GameManager manager;
    zd::UnitOverlayController overlays;
    std::unique_ptr<zd::DebugGameplayState> ui;
    std::shared_ptr<zd::UnitOnBoard> runner;
    zd::GameBoardInputs inputs;
    zd::GameBoardWidget board;
    QImage image{1920, 1080, QImage::Format_ARGB32_Premultiplied};

    BoardScene() {
        zd::TileArtManager::resetForTesting();
        QCoro::waitFor(zd::TileArtManager::instance().initialize());
        auto one = deck("a");
        auto two = deck("b");
        manager.initializeGame(unitCard("champion_one", 2), one, "One", unitCard("champion_two", 2), two, "Two");
        zd::GameState& state = *manager.gameState;
        state.phase = zd::GamePhase::battlePhase;
        state.currentPlayer = Player::player1;
        // Turn 4: the first night turn of the cycle.
        state.turnNumber = 4;
        zd::bench::spreadUnits(state, {.count = 19, .firstRow = 4, .lastRow = 10, .columnShift = 1, .endColumn = 14},
                               paintedSoldier);
        runner = std::make_shared<zd::UnitOnBoard>(unitCard("runner", 4), "runner", Player::player1, Position(7, 7));
        zd::bench::placeNearMiddle(state, runner);
        state.calculateVisionForBothSides();
        manager.turnManager->currentBattleUnit = runner;
        ui = std::make_unique<zd::DebugGameplayState>(
            manager, [] {}, false);
        ui->setSelectedUnit(runner);
        ui->showMoves = true;
        ui->showAttacks = true;

        inputs.gameplayState = ui.get();
        inputs.onCellTap = [](const Position&, const std::shared_ptr<zd::UnitOnBoard>&) {};
        inputs.onCellSecondaryTap = [](const Position&) {};
        inputs.hitsplatController = manager.hitsplatController();
        inputs.socketNotificationController = manager.socketNotificationController();
        inputs.vfxController = manager.vfxController();
        inputs.unitOverlayController = &overlays;
        inputs.actingUnit = runner;
        board.resize(1920, 1080);
        board.setInputs(inputs);
        board.show();
    }

    void paint(const QRegion& region = QRegion()) {
        board.render(&image, region.isEmpty() ? QPoint() : region.boundingRect().topLeft(), region);
    }
};

// Made once and kept to the end of the process: widgets must not outlive the application
// object, which goes before the statics do.
BoardScene& scene() {
    static BoardScene* shared = new BoardScene;
    return *shared;
}

void BM_FullBoardPaint(benchmark::State& state) {
    BoardScene& s = scene();
    s.inputs.animatingPositions.clear();
    for (auto _ : state) {
        s.board.setInputs(s.inputs);
        s.paint();
        benchmark::DoNotOptimize(s.image.constBits());
    }
    state.counters["units"] = static_cast<double>(s.manager.gameState->unitsById.size());
}
BENCHMARK(BM_FullBoardPaint)->Unit(benchmark::kMillisecond);

// The two halves of a full paint: new inputs alone (the cells' looks, the units and the layers'
// inputs worked out), and a paint of the whole view from the kept picture of the cells.
void BM_BoardInputsOnly(benchmark::State& state) {
    BoardScene& s = scene();
    s.inputs.animatingPositions.clear();
    for (auto _ : state) {
        s.board.setInputs(s.inputs);
    }
}
BENCHMARK(BM_BoardInputsOnly)->Unit(benchmark::kMillisecond);

void BM_PaintFromKeptCells(benchmark::State& state) {
    BoardScene& s = scene();
    s.inputs.animatingPositions.clear();
    s.board.setInputs(s.inputs);
    s.paint();
    for (auto _ : state) {
        s.paint();
        benchmark::DoNotOptimize(s.image.constBits());
    }
}
BENCHMARK(BM_PaintFromKeptCells)->Unit(benchmark::kMillisecond);

void BM_WalkFrame(benchmark::State& state) {
    BoardScene& s = scene();
    s.inputs.animatingPositions.clear();
    s.inputs.animatingPositions["runner"] = zd::VisualPosition{7, 7};
    s.board.setInputs(s.inputs);
    s.paint();
    int frame = 0;
    for (auto _ : state) {
        // One of the eight frames of a step, forth and back along a row.
        const double along = (frame % 16 < 8 ? frame % 8 : 8 - frame % 8) / 8.0;
        ++frame;
        QRegion dirty;
        for (const auto& image : s.board.unitLayer()->walking()) {
            dirty += image.box.adjusted(-12, -12, 12, 12).toAlignedRect();
        }
        s.inputs.animatingPositions["runner"] = zd::VisualPosition{7, 7 + along};
        s.board.setInputs(s.inputs);
        for (const auto& image : s.board.unitLayer()->walking()) {
            dirty += image.box.adjusted(-12, -12, 12, 12).toAlignedRect();
        }
        s.board.render(&s.image, dirty.boundingRect().topLeft(), dirty);
        benchmark::DoNotOptimize(s.image.constBits());
    }
}
BENCHMARK(BM_WalkFrame)->Unit(benchmark::kMicrosecond);

} // namespace
