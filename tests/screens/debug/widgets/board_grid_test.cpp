#include "screens/debug/widgets/board_grid.h"

#include "screens/debug/widgets/board_test_match.h"
#include "services/tile_art_manager.h"
#include "support/ui_driver.h"
#include "widgets/widget_test_support.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zd {
namespace {

using test::cover;
using test::GridMatch;
using test::openRows;

constexpr double kTile = 64;

// A grid over a 5 x 5 match whose callbacks are recorded, on the manual frame clock.
class BoardGridTest : public test::ManualFrames {
protected:
    BoardGridTest() : match(openRows(5, 5)) {
        // No tile art in these pictures: the terrain colours alone.
        TileArtManager::resetForTesting();
        grid.move(0, 0);
        grid.show();
    }
    ~BoardGridTest() override { TileArtManager::resetForTesting(); }

    BoardGridInputs inputs(const std::string& layoutKey = "360_360") {
        BoardGridInputs in;
        in.boardWidth = match.game->boardWidth;
        in.boardHeight = match.game->boardHeight;
        in.tileWidth = kTile;
        in.tileHeight = kTile;
        in.layoutKey = layoutKey;
        in.gameplayState = match.ui.get();
        in.onCellTap = [this](const Position& cell, const UnitOnBoardPtr& unit) {
            taps.emplace_back(cell, unit ? unit->instanceId : std::string("none"));
        };
        in.onCellSecondaryTap = [this](const Position& cell) { secondaryTaps.push_back(cell); };
        in.onSelectedElementPositionChanged = [this](const QRect& rect) { reports.push_back(rect); };
        return in;
    }
    QPoint centreOf(const Position& cell) const { return grid.cellRect(cell).center().toPoint(); }
    // The posted calls run: a report comes after the frame that built it.
    static void afterFrame() { QCoreApplication::processEvents(); }

    GridMatch match;
    BoardGrid grid;
    std::vector<std::pair<Position, std::string>> taps;
    std::vector<Position> secondaryTaps;
    std::vector<QRect> reports;
};

// Player1's scout in the lower left sees its corner; player2's raider stands in the fog.
TEST_F(BoardGridTest, TapsHandOnTheShownUnitAndHoverFollowsTheCell) {
    match.unit("scout", Player::player1, {4, 0}, [](CardModel& c) { c.stats->visionRange = 2; });
    match.unit("near", Player::player2, {3, 1});
    match.unit("raider", Player::player2, {0, 4});
    grid.build(inputs());
    EXPECT_EQ(grid.size(), QSize(5 * 64 + 4, 5 * 64 + 4));

    QTest::mouseClick(&grid, Qt::LeftButton, {}, centreOf({3, 1}));
    QTest::mouseClick(&grid, Qt::LeftButton, {}, centreOf({0, 4}));
    QTest::mouseClick(&grid, Qt::LeftButton, {}, centreOf({2, 2}));
    QTest::mouseClick(&grid, Qt::RightButton, {}, centreOf({1, 3}));
    // The one-pixel gap between two cells belongs to neither.
    QTest::mouseClick(&grid, Qt::LeftButton, {}, QPoint(64, 10));
    EXPECT_EQ(taps,
              (std::vector<std::pair<Position, std::string>>{{{3, 1}, "near"}, {{0, 4}, "none"}, {{2, 2}, "none"}}))
        << "an enemy in fog is not handed on";
    EXPECT_EQ(secondaryTaps, std::vector<Position>{Position(1, 3)});

    // The hovered cell is set when it changes, and cleared when the pointer leaves the grid.
    const int before = match.notifications;
    QTest::mouseMove(&grid, centreOf({1, 1}));
    QTest::mouseMove(&grid, centreOf({1, 1}) + QPoint(5, 5));
    EXPECT_EQ(match.ui->hoveredPosition, Position(1, 1));
    QTest::mouseMove(&grid, centreOf({1, 2}));
    EXPECT_EQ(match.ui->hoveredPosition, Position(1, 2));
    EXPECT_EQ(match.notifications - before, 2) << "once per cell entered";
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&grid, &leave);
    EXPECT_EQ(match.ui->hoveredPosition, std::nullopt);
    EXPECT_EQ(match.notifications - before, 3);
}

TEST_F(BoardGridTest, EveryCellOfTheSelectedUnitReportsOnceAfterTheFrame) {
    auto ogre = match.unit("ogre", Player::player1, {1, 1}, [](CardModel& c) { cover(c, 2, 2); });
    auto imp = match.unit("imp", Player::player1, {4, 4});
    match.ui->setSelectedUnit(ogre);
    grid.build(inputs());
    EXPECT_TRUE(reports.empty()) << "not before the frame";
    afterFrame();
    ASSERT_EQ(reports.size(), 4u);
    const QPoint origin = grid.mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(reports[0], QRect(origin + QPoint(65, 65), QSize(64, 64)));
    EXPECT_EQ(reports[3], QRect(origin + QPoint(130, 130), QSize(64, 64)));

    grid.build(inputs());
    afterFrame();
    EXPECT_EQ(reports.size(), 4u) << "the same selection reports no more";

    // The selected unit chosen again (a tap on it, or its battle turn starting while it stays
    // selected from the main phase) is a selection of its own: without a report the action popup,
    // closed meanwhile, would never open over it again.
    match.ui->selectUnit(ogre);
    grid.build(inputs());
    afterFrame();
    ASSERT_EQ(reports.size(), 8u);
    EXPECT_EQ(reports[4], reports[0]);

    match.ui->setSelectedUnit(imp);
    grid.build(inputs());
    afterFrame();
    ASSERT_EQ(reports.size(), 9u);
    EXPECT_EQ(reports[8], QRect(origin + QPoint(260, 260), QSize(64, 64)));

    // A report for a grid no longer shown is dropped.
    match.ui->setSelectedUnit(ogre);
    grid.build(inputs());
    grid.hide();
    afterFrame();
    EXPECT_EQ(reports.size(), 9u);
}

TEST_F(BoardGridTest, FogFadesWhenACellComesIntoSightAndNotOnAFreshGrid) {
    auto scout = match.unit("scout", Player::player1, {4, 0}, [](CardModel& c) { c.stats->visionRange = 1; });
    grid.build(inputs());
    const Position far(1, 3);
    EXPECT_DOUBLE_EQ(grid.fogAlphaAt(far), 0.85) << "the first build takes its value at once";
    EXPECT_FALSE(grid.isFading());

    scout->visionRange = 5;
    match.game->calculateVisionForBothSides();
    grid.build(inputs());
    EXPECT_TRUE(grid.isFading());
    EXPECT_NEAR(grid.fogAlphaAt(far), 0.85, 1e-9);
    clock.advance(500);
    EXPECT_NEAR(grid.fogAlphaAt(far), 0.425, 0.02);
    clock.advance(520);
    EXPECT_DOUBLE_EQ(grid.fogAlphaAt(far), 0.0);
    EXPECT_FALSE(grid.isFading()) << "the board clock stops once every fade is done";

    // A new board area is a new grid: the cells start again and take their values at once.
    scout->visionRange = 1;
    match.game->calculateVisionForBothSides();
    grid.build(inputs("400_400"));
    EXPECT_EQ(grid.gridKey(), "grid_400_400_5x5");
    EXPECT_DOUBLE_EQ(grid.fogAlphaAt(far), 0.85);
    EXPECT_FALSE(grid.isFading());
}

// A remembered enemy building keeps its cell clear when the cell leaves sight: no fog flashes
// over it, while the cell beside it fades into fog.
TEST_F(BoardGridTest, ARememberedBuildingsCellStaysClearWhenItLeavesSight) {
    auto scout = match.unit("scout", Player::player1, {4, 0}, [](CardModel& c) { c.stats->visionRange = 5; });
    match.unit("tower", Player::player2, {1, 3}, nullptr, UnitOptions().withCategory(UnitCategory::building));
    grid.build(inputs());
    ASSERT_TRUE(grid.lookAt({1, 3})->visible);

    scout->visionRange = 1;
    match.game->calculateVisionForBothSides();
    grid.build(inputs());
    ASSERT_TRUE(grid.lookAt({1, 3})->rememberedBuilding);
    EXPECT_DOUBLE_EQ(grid.fogAlphaAt({1, 3}), 0.0);
    EXPECT_DOUBLE_EQ(grid.fogAlphaAt({1, 4}), 0.0) << "the fog starts from the clear cell";
    clock.advance(500);
    EXPECT_DOUBLE_EQ(grid.fogAlphaAt({1, 3}), 0.0);
    EXPECT_NEAR(grid.fogAlphaAt({1, 4}), 0.425, 0.02);
}

TEST_F(BoardGridTest, WhileUnitsWalkTheLastLooksStay) {
    auto knight = match.unit("knight", Player::player1, {2, 2}, test::slashFighter);
    match.unit("walker", Player::player1, {4, 4});
    match.select(knight, true, false);
    grid.build(inputs());
    ASSERT_EQ(grid.lookAt({2, 3})->highlight->color, BoardCellModel::kMove);

    BoardGridInputs walking = inputs();
    walking.walkingUnitIds = {"walker"};
    grid.build(walking);
    EXPECT_FALSE(grid.reusedLastBuild()) << "the set of walkers changed";
    EXPECT_EQ(grid.lookAt({4, 4})->shownUnit, nullptr) << "the walking layer draws it";

    QTest::mouseMove(&grid, centreOf({2, 3}));
    ASSERT_EQ(match.ui->hoveredPosition, Position(2, 3));
    grid.build(walking);
    EXPECT_TRUE(grid.reusedLastBuild());
    EXPECT_EQ(grid.lookAt({2, 3})->highlight->color, BoardCellModel::kMove) << "hovering changes nothing mid-walk";

    grid.build(inputs());
    EXPECT_FALSE(grid.reusedLastBuild());
    EXPECT_EQ(grid.lookAt({2, 3})->highlight->color, BoardCellModel::kHoverPreview) << "the walk has ended";
}

TEST_F(BoardGridTest, RenderedGridShowsTerrainFogAndSelection) {
    match.unit("scout", Player::player1, {4, 0}, [](CardModel& c) { c.stats->visionRange = 2; });
    auto ogre = match.unit("ogre", Player::player1, {3, 3}, [](CardModel& c) {
        cover(c, 2, 2);
        c.stats->visionRange = 1;
    });
    match.unit("imp", Player::player1, {4, 1}, [](CardModel& c) { c.stats->visionRange = 1; });
    match.ui->setSelectedUnit(ogre);
    grid.build(inputs());
    ASSERT_FALSE(grid.lookAt({0, 0})->visible);
    ASSERT_TRUE(grid.lookAt({2, 0})->visible);

    const QImage image = test::renderWidget(grid);
    test::saveShot(image, "board_grid");
    const auto at = [&](const Position& cell) { return image.pixelColor(centreOf(cell)); };

    EXPECT_EQ(at({2, 0}).rgba(), 0xFF3D7A3Du) << "grass at an empty seen cell";
    const QColor fogged = at({0, 0});
    EXPECT_LT(fogged.red() + fogged.green() + fogged.blue(), 60) << "near black under the fog";
    const QColor selected = at({4, 4});
    EXPECT_GT(selected.red(), 0x90);
    EXPECT_GT(selected.green(), 0xA0);
    EXPECT_LT(selected.blue(), 0x50) << "the yellow tint over grass: the grid draws no 2 x 2 unit";
    const QColor unit = at({4, 1});
    EXPECT_NE(unit.rgba(), 0xFF3D7A3Du) << "a 1 x 1 unit is drawn in its cell";
}

TEST_F(BoardGridTest, ABuildRepaintsOnlyTheCellsThatLookOtherwise) {
    match.unit("scout", Player::player1, {4, 0}, [](CardModel& c) { c.stats->visionRange = 4; });
    auto imp = match.unit("imp", Player::player1, {4, 2}, [](CardModel& c) { c.stats->visionRange = 1; });
    grid.build(inputs());
    const QImage first = test::renderWidget(grid);
    const auto paintedBy = [&](const std::function<void()>& change) {
        change();
        grid.build(inputs());
        const int64_t before = grid.paintedCellCount();
        test::renderWidget(grid);
        return grid.paintedCellCount() - before;
    };
    EXPECT_EQ(paintedBy([] {}), 0) << "nothing changed: the kept picture is shown as it is";
    // A unit's live number is part of what its cell draws: that cell (and the few its glow
    // reaches) is painted again, not the board.
    const int64_t afterHit = paintedBy([&] { imp->currentHp -= 1; });
    EXPECT_GT(afterHit, 0);
    EXPECT_LT(afterHit, 10);
    // Back at its first hit points, the cell shows again what it showed first.
    imp->currentHp += 1;
    grid.build(inputs());
    const QImage again = test::renderWidget(grid);
    const QRect cell = grid.cellRect({4, 2}).toAlignedRect();
    int differing = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        for (int x = cell.left(); x <= cell.right(); ++x) {
            differing += test::colorDistance(first.pixelColor(x, y), again.pixelColor(x, y)) > 2 ? 1 : 0;
        }
    }
    EXPECT_EQ(differing, 0);
}

} // namespace
} // namespace zd
