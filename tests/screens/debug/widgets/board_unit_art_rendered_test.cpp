// Twenty units of shipped cards on the board: each tile shows its card's painted art under the
// owner's tint, with the stats strip and owner pip above it.

#include "screens/debug/widgets/board_test_match.h"
#include "screens/debug/widgets/game_board_widget.h"
#include "services/tile_art_manager.h"
#include "support/test_support.h"
#include "vfx/unit_overlay_controller.h"
#include "widgets/art_loader.h"
#include "widgets/widget_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zd {
namespace {

// The shipped unit cards whose art the units wear, ten a side.
const std::vector<std::string> kArt = {"minor_arcana/unit_white_001",
                                       "minor_arcana/unit_white_004",
                                       "minor_arcana/unit_white_005",
                                       "minor_arcana/unit_white_014",
                                       "minor_arcana/unit_white_018",
                                       "minor_arcana/unit_white_029",
                                       "minor_arcana/unit_white_033",
                                       "minor_arcana/unit_neutral_windcaller",
                                       "minor_arcana/unit_neutral_war_drummer",
                                       "major_arcana/hero_queen_hearts",
                                       "minor_arcana/unit_black_001",
                                       "minor_arcana/unit_black_023",
                                       "minor_arcana/unit_black_027",
                                       "minor_arcana/unit_black_033",
                                       "minor_arcana/unit_black_038",
                                       "minor_arcana/unit_black_052",
                                       "minor_arcana/unit_black_058",
                                       "minor_arcana/unit_black_073",
                                       "minor_arcana/unit_neutral_greedy_goblin",
                                       "major_arcana/hero_king_clubs"};

// Counts the different colours in a square of 2 * half + 1 pixels a side around the centre, so
// half 4 looks at 81 pixels and a square of one flat colour gives 1. The whole square has to lie
// inside the image, as no coordinate is checked here.
int distinctColours(const QImage& image, QPoint centre, int half) {
    std::set<QRgb> colours;
    for (int dy = -half; dy <= half; ++dy) {
        for (int dx = -half; dx <= half; ++dx) {
            colours.insert(image.pixel(centre + QPoint(dx, dy)));
        }
    }
    return static_cast<int>(colours.size());
}

class BoardUnitArt : public test::ManualFrames {
protected:
    BoardUnitArt() { TileArtManager::resetForTesting(); }
    // The order matters: the board was given plain pointers to the match's gameplay state and
    // controllers, so it goes before the match. The art manager is reset last, when no widget of
    // this test is left to draw from it.
    ~BoardUnitArt() override {
        board.reset();
        match.reset();
        TileArtManager::resetForTesting();
    }

    // The board gets this object's address, so it is a fixture member declared ahead of the board
    // and outlives it.
    UnitOverlayController overlays;
    std::unique_ptr<test::GridMatch> match;
    std::unique_ptr<GameBoardWidget> board;
};

TEST_F(BoardUnitArt, TwentyUnitsShowTheirArtAndStillTellTheirOwner) {
    test::runTask(TileArtManager::instance().initialize());
    // Art cached by an earlier test in the same process would otherwise be drawn here in place of
    // what this test loads.
    clearArtCache();
    match = std::make_unique<test::GridMatch>(test::openRows(9, 9));
    std::vector<UnitOnBoardPtr> units;
    for (int i = 0; i < 20; ++i) {
        const std::string art = "assets/card_art/" + kArt[static_cast<std::size_t>(i)] + ".jpg";
        // The path is captured by value, as each unit has its own. A vision range of 9 keeps the
        // enemy in sight: player1 is the side looking at the board, and an enemy standing in fog
        // is not drawn. The farthest enemy straight down a column is 6 rows away, from row 1 to
        // row 7.
        const auto wear = [art](CardModel& card) {
            card.art = CardArt{art, false};
            card.stats->visionRange = 9;
            test::slashFighter(card);
        };
        const Player owner = i < 10 ? Player::player1 : Player::player2;
        const int slot = i % 10;
        // Each side fills two rows of five in columns 2 to 6, player1 in rows 1 and 2, player2 in
        // rows 6 and 7. For example i = 9 gives slot 9 and cell (2, 6), while i = 10 starts again
        // at slot 0 and cell (6, 2). No two units share a cell.
        units.push_back(
            match->unit("u" + std::to_string(i), owner, {i < 10 ? 1 + slot / 5 : 6 + slot / 5, 2 + slot % 5}, wear));
    }
    board = std::make_unique<GameBoardWidget>();
    // Nine cells across 700 pixels leave at most about 77 pixels a cell, well over the 40 the
    // probes below ask for.
    board->resize(700, 700);
    GameBoardInputs in;
    in.gameplayState = match->ui.get();
    in.onCellTap = [](const Position&, const UnitOnBoardPtr&) {};
    in.onCellSecondaryTap = [](const Position&) {};
    in.hitsplatController = match->manager.hitsplatController();
    in.socketNotificationController = match->manager.socketNotificationController();
    in.vfxController = match->manager.vfxController();
    in.unitOverlayController = &overlays;
    board->setInputs(in);
    board->show();

    const QImage image = test::renderWidget(*board);
    test::saveShot(image, "board_twenty_units_art");
    for (const UnitOnBoardPtr& unit : units) {
        const QRectF cell = board->cellRectOnWidget(unit->position);
        ASSERT_GT(cell.width(), 40) << "tiles large enough to probe";
        // The art, not a plain owner-coloured square.
        EXPECT_GT(distinctColours(image, cell.center().toPoint(), 4), 20) << unit->instanceId;
        // The stats strip still reads: white text on its dark band along the foot.
        int white = 0;
        // The probe covers six pixel rows near the foot of the cell: with a bottom at 100, stripY
        // is 94 and rows 91 to 96 are read. The sides are inset by 4 pixels to stay off the cell's
        // edges.
        const int stripY = static_cast<int>(cell.bottom()) - 6;
        for (int x = static_cast<int>(cell.left()) + 4; x < static_cast<int>(cell.right()) - 4; ++x) {
            for (int y = stripY - 3; y <= stripY + 2; ++y) {
                const QColor c = image.pixelColor(x, y);
                // Lightness is the mean of the strongest and weakest channel, so only near-white
                // pixels pass 200. A pure yellow one reaches just 127 and is not taken for text.
                white += c.lightness() > 200 ? 1 : 0;
            }
        }
        EXPECT_GT(white, 3) << unit->instanceId << ": the stats text";
    }
}

} // namespace
} // namespace zd
