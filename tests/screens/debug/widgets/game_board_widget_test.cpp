/*
 * Runs GameBoardWidget over a GridMatch and checks its geometry, camera, fog, pointer routing,
 * draw layer and rendered pixels. The fixture's open() builds a match and a board, inputs()
 * gathers the match's state and controllers, and setInputs hands them to the board; after a change
 * to the match or its ui the tests pass inputs again before reading the board. Clicks go through
 * clickAt, and the cells they reach are collected in taps. Tile art, effect definitions, audio and
 * the follow-camera report are shared between tests, so the fixture resets them. The board has to
 * go before the match it points into.
 */
#include "screens/debug/widgets/game_board_widget.h"

#include "audio/audio_controller.h"
#include "game/hitsplat/socket_notification_controller.h"
#include "platform/async.h"
#include "platform/log.h"
#include "screens/debug/widgets/board_camera_viewport.h"
#include "screens/debug/widgets/board_cell_model.h"
#include "screens/debug/widgets/board_grid.h"
#include "screens/debug/widgets/board_test_match.h"
#include "screens/debug/widgets/board_unit_layer.h"
#include "screens/debug/widgets/popup_rules.h"
#include "services/tile_art_manager.h"
#include "support/fake_audio_engine.h"
#include "support/test_support.h"
#include "vfx/unit_overlay_controller.h"
#include "vfx/vfx_controller.h"
#include "vfx/vfx_database.h"
#include "widgets/hitsplat_overlay.h"
#include "widgets/socket_notification_overlay.h"
#include "widgets/unit_overlay_renderer.h"
#include "widgets/vfx_renderer.h"
#include "widgets/widget_test_support.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zd {
namespace {

using test::cover;
using test::GridMatch;
using test::openRows;

class GameBoardWidgetTest : public test::ManualFrames {
protected:
    // The follow-camera report remembers what it has printed, so without this reset an earlier
    // test could swallow the line that the layout test expects.
    GameBoardWidgetTest() {
        TileArtManager::resetForTesting();
        GameBoardWidget::resetFollowCamReport();
        AudioController::resetForTesting(std::make_shared<test::FakeAudioEngine>());
    }
    // The board holds a raw pointer to the match's ui, so it goes first. The shared managers are
    // reset once nothing that uses them is left.
    ~GameBoardWidgetTest() override {
        board.reset();
        match.reset();
        TileArtManager::resetForTesting();
        VfxDatabase::resetForTesting();
        AudioController::resetForTesting(std::make_shared<test::FakeAudioEngine>());
    }

    // A match on an open board of rows x cols shown in an area of that size.
    void open(int rows, int cols, QSize area) {
        // The old board points into the match that the next line destroys.
        board.reset();
        match = std::make_unique<GridMatch>(openRows(rows, cols));
        showBoard(area);
    }
    // A new board over the match.
    void showBoard(QSize area) {
        // The size is set before the first inputs, so the first layout and the camera's start work
        // with the final area.
        board = std::make_unique<GameBoardWidget>();
        board->resize(area);
        board->setInputs(inputs());
        board->show();
    }
    // Each call starts with no walking units and no draw notification, so passing a fresh result
    // also ends any that were set before.
    GameBoardInputs inputs() {
        GameBoardInputs in;
        in.gameplayState = match->ui.get();
        // Records the cell with the id of the unit the board reports on it, or "none" for an empty
        // cell, so one comparison checks both.
        in.onCellTap = [this](const Position& cell, const UnitOnBoardPtr& unit) {
            taps.emplace_back(cell, unit ? unit->instanceId : std::string("none"));
        };
        in.onCellSecondaryTap = [](const Position&) {};
        in.hitsplatController = match->manager.hitsplatController();
        in.socketNotificationController = match->manager.socketNotificationController();
        in.vfxController = match->manager.vfxController();
        // A member of the fixture declared before the board, so it outlives it.
        in.unitOverlayController = &overlays;
        return in;
    }
    // A click where the window system would deliver it: to the topmost widget under the point
    // that takes the pointer.
    void clickAt(QPointF onBoard) {
        // childAt skips hidden widgets and those transparent for mouse events, which is how a
        // layer that lets clicks through shows itself here. The assertion leaves only this helper,
        // not the calling test.
        QWidget* hit = board->childAt(onBoard.toPoint());
        ASSERT_NE(hit, nullptr);
        // Mouse events carry coordinates of the widget that receives them, not of the board.
        const QPointF local = hit->mapFrom(board.get(), onBoard);
        QMouseEvent press(QEvent::MouseButtonPress, local, hit->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(hit, &press);
        // On release the button that changed is still the left one, but no button is held any
        // more. It goes to the widget that got the press, as Qt's implicit mouse grab would have
        // it.
        QMouseEvent release(QEvent::MouseButtonRelease, local, hit->mapToGlobal(local), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(hit, &release);
    }
    // Gives queued asynchronous work a chance to reach the overlays before a test looks at them.
    static void deliver() { test::runTask(steps()); }
    static QCoro::Task<void> steps() {
        // Several rounds, because a resumed task may queue another one that runs only on a later
        // turn.
        for (int i = 0; i < 10; ++i) {
            co_await yieldNow();
        }
    }

    UnitOverlayController overlays;
    std::unique_ptr<GridMatch> match;
    std::unique_ptr<GameBoardWidget> board;
    // In order of arrival, so a comparison with a full list also rules out extra taps.
    std::vector<std::pair<Position, std::string>> taps;
};

// A board of at most 15 x 15 is fitted to the area: (990 - 15) / 15 - 1 = 64 wide and (780 - 15) /
// 15 - 1 = 50 high. A larger one gets the tile a 15 x 15 board would have there, at least 8 px,
// and a camera.
TEST_F(GameBoardWidgetTest, TileSizeAndFollowCameraByAreaAndBoard) {
    struct Case {
        QSize area;
        int cols;
        int rows;
        double tileWidth;
        double tileHeight;
        // Tiles with 1-px gaps plus an 8-px margin on both sides: 16 columns of 64 give 16 x 65 -
        // 1 + 16 = 1055, and 10 rows of 50 give 10 x 51 - 1 + 16 = 525.
        QSizeF content;
        bool engaged;
        bool drawsCells;
        std::string line; // "" when nothing is printed
    };
    // In this order: the line comes once per larger dimension for the run.
    const std::vector<Case> cases = {
        {{990, 780}, 15, 15, 64, 50, {990, 780}, false, true, ""},
        {{990, 525}, 15, 10, 64, 50, {990, 525}, false, true, ""},
        {{990, 780},
         16,
         10,
         64,
         50,
         {1055, 525},
         true,
         true,
         "[GameBoard] follow-cam engaged: 16x10 board @ PvP-standard tile 64x50px (scroll to zoom), "
         "content=1055x525, viewport=990x780"},
        {{1200, 900}, 10, 16, 78, 58, {805, 959}, true, true, ""},
        {{100, 100},
         30,
         20,
         8,
         8,
         {285, 195},
         true,
         true,
         "[GameBoard] follow-cam engaged: 30x20 board @ PvP-standard tile 8x8px (scroll to zoom), "
         "content=285x195, viewport=100x100"},
        {{20, 20}, 5, 5, 0, 0, {20, 20}, false, false, ""},
    };
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.cols) + "x" + std::to_string(c.rows) + " in " +
                                 std::to_string(c.area.width()) + "x" + std::to_string(c.area.height());
        // Made anew for each case and before the board, so it holds just the lines that this board
        // prints.
        LogCapture log;
        open(c.rows, c.cols, c.area);
        const auto& layout = board->layout();
        EXPECT_DOUBLE_EQ(layout.tileWidth, c.tileWidth) << name;
        EXPECT_DOUBLE_EQ(layout.tileHeight, c.tileHeight) << name;
        EXPECT_EQ(layout.contentSize, c.content) << name;
        EXPECT_EQ(layout.cameraEngaged, c.engaged) << name;
        EXPECT_EQ(board->camera() != nullptr, c.engaged) << name;
        EXPECT_EQ(layout.drawsCells, c.drawsCells) << name;
        std::vector<std::string> printed;
        for (const std::string& line : log.lines()) {
            // rfind with position 0 is a starts-with test; lines from other parts of the program
            // are skipped.
            if (line.rfind("[GameBoard]", 0) == 0) {
                printed.push_back(line);
            }
        }
        EXPECT_EQ(printed, c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line}) << name;
    }
    // The last board's cells are smaller than a pixel: none are drawn and a click taps nothing.
    EXPECT_FALSE(board->grid()->isVisible());
    // The click still has to land on some child of the board, as clickAt asserts, so the empty
    // list shows that the board itself ignored it.
    clickAt({10, 10});
    EXPECT_TRUE(taps.empty());
}

TEST_F(GameBoardWidgetTest, TheAspectLockMakesSquareCellsOnACentredBoardThatTapsStillFind) {
    open(15, 15, {990, 780});
    GameBoardInputs locked = inputs();
    // Switched on for a live board, so the layout has to be recomputed by setInputs and not only
    // on construction.
    locked.squareCells = true;
    board->setInputs(locked);
    const auto& layout = board->layout();
    // 64 x 50 cells become 50 x 50; the board, 15 × 51 − 1 + 16 = 780 px wide, sits in the middle.
    EXPECT_DOUBLE_EQ(layout.tileWidth, 50);
    EXPECT_DOUBLE_EQ(layout.tileHeight, 50);
    const QRectF cell = board->cellRectOnWidget({0, 0});
    EXPECT_EQ(cell.width(), cell.height());
    // 105 px of free space on the left plus the 8-px margin puts the first cell at 113.
    EXPECT_DOUBLE_EQ(cell.left(), (990 - 780) / 2 + 8);
    const QRectF last = board->cellRectOnWidget({14, 14});
    // The last cell ends at 113 + 14 x 51 + 50 = 877, inside the board's right edge at 885.
    EXPECT_LE(last.right(), 990 - (990 - 780) / 2);
    // A click on a cell as drawn reaches that cell.
    clickAt(board->cellRectOnWidget({3, 9}).center());
    // The tap has to allow for the 105-px shift; without it the same point would fall on a cell
    // further right.
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_EQ(taps[0].first, Position(3, 9));
    const QImage shot = test::renderWidget(*board);
    test::saveShot(shot, "board_square_cells");
    // Beside the board the background shows, not a stretched cell.
    EXPECT_EQ(shot.pixelColor(20, 390), QColor::fromRgba(GameBoardWidget::kBackground));
}

TEST_F(GameBoardWidgetTest, CellsAnchorsAndWalkingUnitsFollowTheTileGrid) {
    open(10, 15, {990, 525});
    auto walker = match->unit("walker", Player::player1, {2, 3});
    // Positions are row first, then column: x = 8 + 3 x 65 = 203 and y = 8 + 2 x 51 = 110.
    EXPECT_EQ(board->tileToScreen(2, 3), QPointF(203, 110));
    EXPECT_EQ(board->floatingNumberAnchor(2, 3), QPointF(227, 117));
    EXPECT_EQ(board->hitsplatOverlay()->geometry(), QRect(8, 8, 990 - 16, 525 - 16)) << "inside the margin";
    EXPECT_EQ(board->grid()->pos(), QPoint(8, 8));

    // Kept to compare addresses later: the same pointers after more steps mean the layers were not
    // rebuilt.
    UnitOverlayRenderer* overlayLayer = board->overlayRenderer();
    VfxRenderer* effectLayer = board->vfxRenderer();
    GameBoardInputs walking = inputs();
    // The unit's own cell stays (2, 3); only the place where it is drawn moves, here half a column
    // to the right.
    walking.animatingPositions["walker"] = VisualPosition{2, 3.5};
    board->setInputs(walking);
    ASSERT_EQ(board->unitLayer()->walking().size(), 1u);
    // 227.5, 102 inside the margin.
    EXPECT_EQ(board->unitLayer()->walking()[0].box, QRectF(235.5, 110, 64, 50));
    EXPECT_TRUE(board->unitLayer()->walking()[0].flags.isMoving);
    EXPECT_EQ(board->grid()->lookAt({2, 3})->shownUnit, nullptr) << "not drawn in its cell while it walks";
    // The overlays get the fractional place too, so what they draw for a unit can follow it
    // between cells.
    EXPECT_EQ(board->overlayRenderer()->inputs().visualPositions.at("walker").col, 3.5);

    // Further steps repaint the board without making any of it again.
    walking.animatingPositions["walker"] = VisualPosition{2, 3.75};
    board->setInputs(walking);
    EXPECT_TRUE(board->grid()->reusedLastBuild());
    EXPECT_EQ(board->overlayRenderer(), overlayLayer);
    EXPECT_EQ(board->vfxRenderer(), effectLayer);
    // Fresh inputs carry no walking positions, so the unit goes back into its cell.
    board->setInputs(inputs());
    EXPECT_TRUE(board->unitLayer()->walking().empty());
    EXPECT_EQ(board->grid()->lookAt({2, 3})->shownUnit, walker);
}

// player1 is the human; its scout sees the lower-left corner of a 7 x 7 board.
TEST_F(GameBoardWidgetTest, FogDecidesWhichWalkingAndLargeUnitsAreDrawn) {
    // Makes square tiles of 64 px: seven steps of 65 plus 15 fill the area exactly.
    open(7, 7, {7 * 65 + 15, 7 * 65 + 15});
    auto scout = match->unit("scout", Player::player1, {6, 0}, [](CardModel& c) { c.stats->visionRange = 6; });
    match->unit("tower", Player::player2, {1, 4}, nullptr, UnitOptions().withCategory(UnitCategory::building));
    // The first pass lets the scout, still with its range of 6, see the tower. The second, with
    // the range cut to 2, puts the tower into fog as a remembered building. One pass alone would
    // not produce that state.
    match->game->calculateVisionForBothSides();
    scout->visionRange = 2;
    match->game->calculateVisionForBothSides();
    // Guards the set-up: if the tower weren't remembered in fog, the check on "past_tower" would
    // mean nothing.
    ASSERT_TRUE(match->game->isBuildingFogged({1, 4}, Player::player1));
    match->unit("lost", Player::player2, {0, 6});
    match->unit("near", Player::player2, {4, 0});
    match->unit("past_tower", Player::player2, {0, 3});
    // A 2 x 2 enemy whose footprint reaches a seen cell, and a hidden 2 x 2 one beside the scout.
    match->unit("giant", Player::player2, {3, 2}, [](CardModel& c) { cover(c, 2, 2); });
    // Stands beside the scout, so it is the status effect and not distance that hides it.
    auto ghost = match->unit("ghost", Player::player2, {5, 1}, [](CardModel& c) { cover(c, 2, 2); });
    ghost->addStatusEffect("Invisible");
    match->unit("ogre", Player::player1, {1, 0}, [](CardModel& c) {
        cover(c, 2, 2);
        c.stats->visionRange = 1;
    });
    // Checked after the ogre has joined, since it brings sight of its own to the human's side.
    ASSERT_FALSE(match->game->isVisibleTo({0, 6}, Player::player1));

    GameBoardInputs in = inputs();
    // Rounded to whole cells, "lost" is at (0, 6) in the fog, "near" at (4, 0) in sight, and
    // "past_tower" at (1, 4), the tower's cell, although the unit itself stands on (0, 3).
    in.animatingPositions = {{"lost", {0.4, 5.6}}, {"near", {4.4, 0.4}}, {"past_tower", {0.6, 3.6}}};
    board->setInputs(in);
    // Keeps the order of the images, so the comparisons below fix the drawing order as well as the
    // selection.
    const auto ids = [](const std::vector<BoardUnitImage>& images) {
        std::vector<std::string> out;
        for (const auto& image : images) {
            out.push_back(image.unit->instanceId);
        }
        return out;
    };
    EXPECT_EQ(ids(board->unitLayer()->walking()), (std::vector<std::string>{"near", "past_tower"}))
        << "a walker in fog vanishes, unless a remembered building stands on its cell";
    EXPECT_EQ(ids(board->unitLayer()->multiCell()), (std::vector<std::string>{"giant", "ogre"}))
        << "one seen footprint cell shows the whole unit; a concealed one stays hidden";
    const auto& overlay = board->overlayRenderer()->inputs();
    // Sets are given here because the view is limited by fog; no value at all, as in the spectator
    // part below, stands for no limit, which differs from an empty set.
    ASSERT_TRUE(overlay.visibleCells.has_value());
    EXPECT_TRUE(overlay.visibleCells->contains(Position(6, 1)));
    EXPECT_EQ(overlay.concealedUnitIds, (std::set<std::string>{"ghost"}));

    // A spectator showing all sees everything, and the overlays get neither set.
    match->unit("hero", Player::player2, {0, 0}, nullptr, UnitOptions().withCategory(UnitCategory::champion));
    // The board reads the ui through the pointer in its inputs, so the new mode takes effect with
    // the next setInputs even though the inputs are unchanged.
    match->ui->enableSpectatorMode();
    match->ui->setVisionMode(SpectatorVisionMode::showAll);
    board->setInputs(in);
    EXPECT_EQ(ids(board->unitLayer()->walking()), (std::vector<std::string>{"lost", "near", "past_tower"}));
    EXPECT_EQ(ids(board->unitLayer()->multiCell()), (std::vector<std::string>{"giant", "ghost", "ogre"}));
    EXPECT_FALSE(board->overlayRenderer()->inputs().visibleCells.has_value());
    EXPECT_FALSE(board->overlayRenderer()->inputs().concealedUnitIds.has_value());
    // The first champion of the unit table, whoever owns it.
    EXPECT_EQ(board->focusPoint(), board->cellRect({0, 0}).center());
}

TEST_F(GameBoardWidgetTest, AClickOverARunningEffectAndASocketPopUpReachesTheCell) {
    VfxDefinition glow;
    glow.id = "glow";
    VfxLayer layer;
    layer.category = VfxCategory::trail;
    // Large and long, so that the effect is still running over the cell when the click comes.
    layer.scale = 3;
    layer.duration = 5;
    layer.colors = {{0xFFF44336, 0}};
    glow.layers = {layer};
    // Has to come before play(), which finds the definition by its id.
    VfxDatabase::fillForTesting({glow});
    open(7, 7, {7 * 65 + 15, 7 * 65 + 15});
    // The person sees the cells: effects and notices in the fog are not drawn.
    match->unit("scout", Player::player1, {5, 2}, [](CardModel& card) { card.stats->visionRange = 3; });
    match->manager.vfxController()->play("glow", {3, 2});
    // Placed one row below the cell to be clicked, because the pop-up rises over the cell above
    // its own.
    match->manager.socketNotificationController()->showNotification(nullptr, "Trap Socket", "Deals 2", "black", {4, 2});
    // Both were only requested so far; the overlays take them up in the turns that run here.
    deliver();
    ASSERT_EQ(board->vfxRenderer()->effectIds().size(), 1u);
    ASSERT_EQ(board->socketNotificationOverlay()->shownNotifications().size(), 1u);
    const QPointF centre = board->cellRect({3, 2}).center();
    SocketNotificationPopup* popup =
        board->socketNotificationOverlay()->popupFor(board->socketNotificationOverlay()->shownNotifications()[0].first);
    // Without this overlap the click would pass even if the pop-up blocked the pointer.
    ASSERT_TRUE(popup->geometry().contains(centre.toPoint())) << "the pop-up lies over the cell";

    clickAt(centre);
    // "none" because no unit stands on (3, 2), and a single entry because the click has to arrive
    // exactly once.
    EXPECT_EQ(taps, (std::vector<std::pair<Position, std::string>>{{{3, 2}, "none"}}));
}

// The layer that the test's factory returns. It keeps the request, so the test can read what the
// board passed in.
class RecordedDraw : public QWidget {
public:
    explicit RecordedDraw(DrawNotificationRequest request, QWidget* parent)
        : QWidget(parent), request(std::move(request)) {}
    DrawNotificationRequest request;
};

TEST_F(GameBoardWidgetTest, TheDrawNotificationLayerIsMadeOncePerNotificationAndTakesThePointer) {
    open(7, 7, {7 * 65 + 15, 7 * 65 + 15});
    int made = 0;
    // Set before the inputs that carry a notification, because the board calls it when it makes
    // the layer. The parent passed in takes ownership of the new widget.
    board->setDrawNotificationFactory([&made](const DrawNotificationRequest& request, QWidget* parent) {
        ++made;
        return new RecordedDraw(request, parent);
    });
    GameBoardInputs in = inputs();
    DrawVfxInfo info;
    info.vfxId = "castle_draw";
    info.cardName = "Old Keep";
    info.position = Position(6, 3);
    in.activeDrawNotification = info;
    board->setInputs(in);
    auto* shown = dynamic_cast<RecordedDraw*>(board->drawNotification());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->request.playerName, "Opponent") << "no name given";
    // The key joins "draw", the effect id and the card name with underscores. It decides below
    // whether the layer is kept or replaced.
    EXPECT_EQ(shown->request.key, "draw_castle_draw_Old Keep");
    // The request carries a function and not a fixed point, so the layer can ask for any cell: row
    // 6, column 3 gives (203, 398).
    EXPECT_EQ(shown->request.cellToScreen({6, 3}), QPointF(3 * 65 + 8, 6 * 65 + 8));
    // Unlike the effects and the socket pop-up, which let a click through to the cell.
    EXPECT_EQ(board->childAt(board->cellRect({1, 1}).center().toPoint()), shown) << "this layer takes the pointer";

    board->setInputs(in);
    EXPECT_EQ(made, 1) << "the same notification keeps its layer";
    // Changing the card name alters the key; the player's name, set next, isn't part of it and
    // simply arrives with the new layer.
    in.activeDrawNotification->cardName = "New Keep";
    in.drawNotificationPlayerName = "Alice";
    board->setInputs(in);
    EXPECT_EQ(made, 2) << "a new key replaces the layer";
    EXPECT_EQ(dynamic_cast<RecordedDraw*>(board->drawNotification())->request.playerName, "Alice");
    // With no active notification the layer goes away, and drawNotification() returns null.
    in.activeDrawNotification.reset();
    board->setInputs(in);
    EXPECT_EQ(board->drawNotification(), nullptr);
}

TEST_F(GameBoardWidgetTest, ALargeBoardStartsOnTheViewPlayersChampionAndTapsReachItsCells) {
    open(20, 30, {990, 780});
    // Without a champion the camera would look at the middle cell.
    EXPECT_EQ(board->focusPoint(), board->cellRect({10, 15}).center());
    // A board keeps its camera across inputs, so a new one is needed to see where the camera
    // starts with champions in the match.
    board.reset();
    // Placed first on purpose: taking the first champion of the unit table, as the spectator view
    // does, would pick this one.
    match->unit("theirs", Player::player2, {3, 3}, nullptr, UnitOptions().withCategory(UnitCategory::champion));
    match->unit("mine", Player::player1, {12, 9}, nullptr, UnitOptions().withCategory(UnitCategory::champion));
    showBoard({990, 780});
    BoardCameraViewport* camera = board->camera();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(board->focusPoint(), board->cellRect({12, 9}).center());
    // The content is 20 x 51 + 15 = 1035 high, so the view centre can go down to 1035 - 390 = 645.
    // Row 12 has its centre at 8 + 12 x 51 + 25 = 645, the last row that can sit in the middle at
    // the start zoom.
    const QPointF mid = board->contentToWidget(board->focusPoint());
    EXPECT_NEAR(mid.x(), 495, 1e-6);
    EXPECT_NEAR(mid.y(), 390, 1e-6);

    // A click through the camera lands on the cell shown under it, also after a zoom.
    clickAt(board->cellRectOnWidget({11, 8}).center());
    // Wheel events in a scroll area go to its viewport, not to the area itself. The cast relies on
    // focusTarget() being that scroll area.
    QWidget* surface = static_cast<QAbstractScrollArea*>(camera->focusTarget())->viewport();
    // An angle of 120 is one notch of a usual mouse wheel, and one notch multiplies the zoom by
    // 1.1.
    QWheelEvent wheel(QPointF(10, 10), surface->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(surface, &wheel);
    EXPECT_NEAR(camera->zoom(), 1.1, 1e-9);
    // The rectangle is asked for again, since the zoom has moved and enlarged the cell on screen.
    clickAt(board->cellRectOnWidget({12, 9}).center());
    EXPECT_EQ(taps, (std::vector<std::pair<Position, std::string>>{{{11, 8}, "none"}, {{12, 9}, "mine"}}));

    // The board keeps its camera across inputs; a new area only re-clamps it.
    board->setInputs(inputs());
    EXPECT_EQ(board->camera(), camera);
    board->resize(1100, 800);
    EXPECT_EQ(board->camera(), camera);
    EXPECT_NEAR(camera->zoom(), 1.1, 1e-9);
}

} // namespace
} // namespace zd

namespace zd {
namespace {

// A 15 x 15 board with water, stone and bushes under the shipped tile art, ten units a side, the
// human's sight kept to the lower half and its selected knight showing its moves.
TEST_F(GameBoardWidgetTest, RenderedBoardShowsTileArtUnitsFogAndMoves) {
    // The fixture starts each test with the tile art reset, so it is loaded here, before the board
    // is made and drawn.
    test::runTask(TileArtManager::instance().initialize());
    board.reset();
    // One string per row and one character per column, fifteen of each, so the first index is the
    // row.
    match = std::make_unique<GridMatch>(std::vector<std::string>{
        "...............", "..bb.......oo..", "..b........oo..", ".....###.......", "...............",
        "~~~~~~~=~~~~~~~", "...............", "....b......#...", "...............", ".......bb......",
        "...............", "..#............", "...............", "...............", "..............."});
    const auto sight = [](CardModel& c) { c.stats->visionRange = 3; };
    // Integer division spreads each side over ten different columns: i = 5 gives 1 + 70 / 10 = 8.
    // Its ally stands on row 8 + 2 - 1 = 9 and its enemy on row 1 + 2 = 3, so the two sides never
    // share a cell.
    for (int i = 0; i < 10; ++i) {
        match->unit("ally" + std::to_string(i), Player::player1, {8 + (i % 4) * 2 - (i / 4) % 2, 1 + i * 14 / 10},
                    sight);
        match->unit("enemy" + std::to_string(i), Player::player2, {i < 4 ? 6 : 1 + (i % 3), 1 + i * 14 / 10});
    }
    // Column 7 is one the loop leaves free, so the knight's cell is empty.
    auto knight = match->unit("knight", Player::player1, {12, 7}, test::slashFighter);
    // The flags ask for moves and not attacks. Selecting before showBoard means that the board's
    // first inputs already contain the highlights.
    match->select(knight, true, false);
    showBoard({990, 780});

    const QImage image = test::renderWidget(*board);
    test::saveShot(image, "game_board_15x15");
    const auto at = [&](QPointF point) { return image.pixelColor(point.toPoint()); };

    // An enemy seen across the river wears its side's red frame.
    const Position enemyCell = match->game->unitsById.get("enemy0")->get()->position;
    // An enemy in the fog wouldn't be drawn, and the colour check would then read bare ground.
    ASSERT_TRUE(match->game->isVisibleTo(enemyCell, Player::player1));
    const QRectF enemyBox = board->cellRectOnWidget(enemyCell);
    // Just inside the top edge, at mid-width and away from the corners, where the frame runs.
    const QColor frame = at({enemyBox.center().x(), enemyBox.top() + 0.5});
    EXPECT_GT(frame.red(), frame.blue() + 60) << "red frame";
    // The far corner lies in the fog.
    ASSERT_FALSE(match->game->isVisibleTo({0, 14}, Player::player1));
    const QColor fogged = at(board->cellRectOnWidget({0, 14}).center());
    // The brightest channel is tested, so no colour cast can slip through.
    EXPECT_LT(std::max({fogged.red(), fogged.green(), fogged.blue()}), 50) << "near black under the fog";
    // A cell the knight can walk to is tinted green.
    const QColor move = at(board->cellRectOnWidget({12, 8}).center());
    // The tint is blended over tile art, so green is compared with the other channels instead of
    // with a fixed colour.
    EXPECT_GT(move.green(), move.red() + 30);
    EXPECT_GT(move.green(), move.blue() + 30);
}

// A 30 x 20 board through the camera: the human's champion in the middle of the board lies at
// the window's centre at the start zoom and after zooming in, and the scroll bars show.
TEST_F(GameBoardWidgetTest, RenderedLargeBoardThroughTheCameraAtTwoZooms) {
    test::runTask(TileArtManager::instance().initialize());
    board.reset();
    match = std::make_unique<GridMatch>(openRows(20, 30));
    // Row 10 and column 15 lie far enough from the edges for the camera to centre them without
    // reaching the end of the content.
    const Position middle(10, 15);
    match->unit(
        "champion", Player::player1, middle, [](CardModel& c) { c.stats->visionRange = 6; },
        UnitOptions().withCategory(UnitCategory::champion));
    match->unit("guard", Player::player1, {11, 13});
    match->unit("raider", Player::player2, {7, 18});
    showBoard({990, 780});
    BoardCameraViewport* camera = board->camera();
    ASSERT_NE(camera, nullptr);
    QWidget* surface = static_cast<QAbstractScrollArea*>(camera->focusTarget())->viewport();

    // The first pass checks the start zoom and then turns the wheel three notches; the second
    // checks the result.
    for (int zoomStep = 0; zoomStep < 2; ++zoomStep) {
        const QImage image = test::renderWidget(*board);
        test::saveShot(image, "game_board_30x20_zoom" + std::to_string(zoomStep));
        // The wheel is turned at (10, 10), yet the champion has to stay in the middle, so the zoom
        // works about the view's centre. About the pointer, the champion would move to x = 10 +
        // 485 x 1.331, about 655, and leave the point.
        EXPECT_TRUE(board->cellRectOnWidget(middle).contains(QPointF(495, 390))) << "zoom " << camera->zoom();
        // The champion's tile at the centre is drawn (not the board's grey).
        EXPECT_NE(image.pixel(495, 390), GameBoardWidget::kBackground);
        // The thumb is optional, so it is asserted before use; here the content, 30 x 65 + 15 =
        // 1965 wide, far exceeds the 990 px of the view.
        const auto thumb = camera->horizontalBar()->thumb();
        ASSERT_TRUE(thumb.has_value());
        // Halfway along the thumb and five pixels above the bottom row, which falls within the
        // horizontal bar.
        const QColor drawnThumb = image.pixelColor(static_cast<int>(thumb->start + thumb->length / 2), 780 - 1 - 5);
        EXPECT_GT(std::min({drawnThumb.red(), drawnThumb.green(), drawnThumb.blue()}), 120) << "a light thumb";
        for (int i = 0; zoomStep == 0 && i < 3; ++i) {
            QWheelEvent wheel(QPointF(10, 10), surface->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(surface, &wheel);
        }
    }
    // Three notches of 1.1 multiply: 1.1 x 1.1 x 1.1 = 1.331.
    EXPECT_NEAR(camera->zoom(), 1.331, 1e-9);
}

// ATTACK offers the targets the board lights, and only those: a unit on one cell by its cell's
// tint, one on several cells (whose art covers the tint) by its attack-target frame; the targets of
// a chosen attack type are those within its reach.
TEST_F(GameBoardWidgetTest, EveryTargetTheAttackOffersIsLitAndALargeOneByItsFrame) {
    open(7, 7, {490, 490});
    auto knight = match->unit("knight", Player::player1, {3, 3}, test::twoManifests);
    auto raider = match->unit("raider", Player::player2, {3, 4});
    auto giant = match->unit("giant", Player::player2, {0, 3}, [](CardModel& c) { cover(c, 2, 2); });
    // Here the flags ask for attacks and not moves, the reverse of the knight's selection in the
    // rendered board test.
    match->select(knight, false, true);
    // open() gave the board its inputs before these units existed, so they have to be passed
    // again.
    board->setInputs(inputs());

    const std::vector<UnitOnBoardPtr> lit = BoardCellModel::litAttackTargets(*match->ui, knight);
    // Counts units, not cells: the giant covers four cells and still appears once.
    ASSERT_EQ(lit.size(), 2u) << "the raider beside the knight and the giant within the fire's reach";
    EXPECT_TRUE(match->look(raider->position).tests.attackTarget);
    const auto& large = board->unitLayer()->multiCell();
    // Only the giant covers more than one cell, so front() below is the giant.
    ASSERT_EQ(large.size(), 1u);
    EXPECT_TRUE(large.front().flags.isAttackTarget) << "the giant's art covers its tint: its frame shows it lit";

    // Slash reaches the raider alone: the giant is neither lit nor framed.
    match->ui->selectedAttackType = "slash";
    // Writing to the ui doesn't reach the unit layer by itself; its frames are worked out again
    // from new inputs.
    board->setInputs(inputs());
    EXPECT_EQ(BoardCellModel::litAttackTargets(*match->ui, knight), std::vector<UnitOnBoardPtr>{raider});
    EXPECT_FALSE(board->unitLayer()->multiCell().front().flags.isAttackTarget);
    EXPECT_FALSE(match->look(giant->position).tests.attackTarget);
    const QImage image = test::renderWidget(*board);
    test::saveShot(image, "attack_targets_lit_slash");

    // With nothing lit, ATTACK is off.
    match->game->removeUnit(raider);
    match->game->removeUnit(giant);
    // The choice of slash is cleared, so that attacking is off for lack of targets and not because
    // of the chosen type's short reach.
    match->ui->selectedAttackType.reset();
    match->ui->showAttacks = false;
    match->ui->activeBattleUnit = knight;
    const UnitMenuRules rules = unitMenuRules(*match->ui, knight);
    // The battle part of the rules is optional; with the knight set as the active battle unit it
    // has to be present before canAttack can be read.
    ASSERT_TRUE(rules.battle.has_value());
    EXPECT_FALSE(rules.battle->canAttack);
}

} // namespace
} // namespace zd
