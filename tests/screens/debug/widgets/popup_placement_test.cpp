/*
 * Checks where a selection popup lands next to a unit or hand card and which cells it must leave
 * uncovered. The placement tests turn board positions into screen rectangles through PopupLayout,
 * pass them to placeSelectionPopup and compare the returned top-left corner with pixels worked out
 * by hand. The cell tests build a small game and check the lists returned by popupAvoidedCells and
 * popupKeptClearCells. The reach test joins the two halves: the kept cells become the rectangles
 * that the placement must not cover.
 */
#include "screens/debug/widgets/popup_placement.h"

#include "game/test_board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zd {
namespace {

// The default layout's flex values (17.5 / 50 / 17.5 % across, 84 / 16 % down, a 200-px panel).
PopupLayout defaultLayout(double width = 1280, double height = 800, double actionPanel = 200) {
    // The widths and heights work as shares of their sum: 840 of 840 + 160 on a height of 800
    // gives the 672 px game area. Across, 175 of 850 applies to 1280 - 200 - 4 = 1076 px, and 8 px
    // more puts the board's left edge at 229.53.
    return PopupLayout{QSizeF(width, height), 175, 500, 175, 840, 160, actionPanel};
}

TEST(PopupLayout, DefaultLayoutMeasures) {
    const PopupLayout layout = defaultLayout();
    EXPECT_DOUBLE_EQ(layout.gameAreaHeight(), 672);
    EXPECT_NEAR(layout.boardLeft(), 229.53, 0.01);
    const QRectF cell = layout.defaultCellRect(Position(2, 3));
    // Position is row, then column: column 3 shifts the cell right by three widths of 42.20 px,
    // and row 2 shifts it down by two heights of 672 / 15 = 44.8 px.
    EXPECT_NEAR(cell.left(), 229.53 + 3 * 500.0 / 850 * 1076 / 15, 0.01);
    EXPECT_NEAR(cell.top(), 8 + 2 * 44.8, 0.01);
    EXPECT_NEAR(cell.height(), 44.8, 0.01);
}

struct PlacementCase {
    std::string name;
    PopupLayout layout;
    // The anchor: a board cell of the default 15 × 15 layout, or a rectangle (a hand card).
    std::optional<Position> anchorCell;
    // Read only when anchorCell is empty.
    QRectF anchorRect;
    std::vector<Position> occupied;
    double popupHeight;
    double left;
    double top;
};

// The search tries above, right, left and below, and returns to above when all four are taken. The
// opening rows block one more side at a time, so a changed order breaks one of them.
TEST(PlacementOfSelectionPopup, PicksTheFirstPlaceClearOfUnits) {
    const PopupLayout standard = defaultLayout();
    const double x0 = standard.boardLeft();
    const QRectF unit = standard.defaultCellRect(Position(7, 10));
    // The popup is 120 px high and keeps a 12 px gap, hence 132. The unit's top is at 321.6, so
    // the box spans 189.6 to 309.6 and overlaps a unit at (6, 10), which starts at 276.8.
    const double above = unit.top() - 132;
    // Beside the unit the box is centred on it, from 284 to 404. The left place starts 332 px
    // before the unit, 320 of width plus the gap, so it reaches over (7, 8) although that cell is
    // two columns away.
    const double beside = unit.center().y() - 60;
    // Limits override the wished place. The rectangle at 950 has its centre at 970, so a left edge
    // of 810 is pulled back to 752; a cell in row 0 would give a top of -124 and is held at 8. A
    // 400 px menu must end 8 px above the bottom, so its top is 392, while a 900 px one would need
    // -108 and stays at 8. The hand card at 240 keeps its popup at 536 even though the box then
    // covers cell (14, 0), which starts at 635.2.
    const std::vector<PlacementCase> cases{
        {"nothing near: above", standard, Position(7, 10), {}, {Position(7, 10)}, 120, unit.center().x() - 160, above},
        {"friend above: right",
         standard,
         Position(7, 10),
         {},
         {Position(7, 10), Position(6, 10)},
         120,
         unit.right() + 12,
         beside},
        {"above and right taken: left",
         standard,
         Position(7, 10),
         {},
         {Position(6, 10), Position(7, 11)},
         120,
         unit.left() - 332,
         beside},
        {"above, right and left taken: below",
         standard,
         Position(7, 10),
         {},
         {Position(6, 10), Position(7, 11), Position(7, 8)},
         120,
         unit.center().x() - 160,
         unit.bottom() + 12},
        {"every side taken: above anyway",
         standard,
         Position(7, 10),
         {},
         {Position(6, 10), Position(7, 11), Position(7, 8), Position(8, 10)},
         120,
         unit.center().x() - 160,
         above},
        {"near the top: held at 8",
         standard,
         Position(0, 10),
         {},
         {},
         120,
         standard.defaultCellRect(Position(0, 10)).center().x() - 160,
         8},
        {"near the board's left edge: held at X0",
         standard,
         Position(3, 0),
         {},
         {},
         120,
         x0,
         standard.defaultCellRect(Position(3, 0)).top() - 132},
        {"far right: held at W - 528", standard, std::nullopt, QRectF(950, 300, 40, 40), {}, 120, 752, 168},
        {"hand card near the left edge",
         standard,
         std::nullopt,
         QRectF(240, 680, 60, 100),
         {Position(14, 0)},
         120,
         x0,
         536},
        {"hand card in the middle", standard, std::nullopt, QRectF(500, 690, 60, 100), {}, 120, 370, 536},
        {"a tall menu low on the board is raised to fit",
         standard,
         Position(14, 10),
         {},
         {},
         400,
         standard.defaultCellRect(Position(14, 10)).center().x() - 160,
         800 - 408},
        {"a tall menu over the hand is raised to fit",
         standard,
         std::nullopt,
         QRectF(500, 690, 60, 100),
         {},
         400,
         370,
         392},
        {"a menu taller than the screen stays at 8",
         standard,
         Position(14, 10),
         {},
         {},
         900,
         standard.defaultCellRect(Position(14, 10)).center().x() - 160,
         8},
        {"narrow screen: crossed bounds keep the board's edge",
         defaultLayout(600, 800, 150),
         Position(3, 2),
         {},
         {},
         120,
         175.0 / 850 * 446 + 8,
         defaultLayout(600, 800, 150).defaultCellRect(Position(3, 2)).top() - 132},
        {"very narrow screen: the popup stays on screen",
         PopupLayout{QSizeF(400, 800), 500, 300, 50, 840, 160, 100},
         Position(3, 2),
         {},
         {},
         120,
         400 - 328,
         PopupLayout{QSizeF(400, 800), 500, 300, 50, 840, 160, 100}.defaultCellRect(Position(3, 2)).top() - 132},
    };
    for (const PlacementCase& c : cases) {
        // Cells are converted through the row's own layout, since the narrow screens have smaller
        // cells than the default one.
        const QRectF anchor = c.anchorCell ? c.layout.defaultCellRect(*c.anchorCell) : c.anchorRect;
        std::vector<QRectF> occupied;
        for (const Position& cell : c.occupied) {
            occupied.push_back(c.layout.defaultCellRect(cell));
        }
        const QPointF at = placeSelectionPopup(c.layout, anchor, occupied, c.popupHeight);
        EXPECT_NEAR(at.x(), c.left, 0.01) << c.name;
        EXPECT_NEAR(at.y(), c.top, 0.01) << c.name;
        // The board's left edge is the lower limit unless the screen is too narrow for it. In the
        // 400 px row the board starts at 182.1, but 320 of width and an 8 px margin leave 72 as
        // the last left edge that fits, so the smaller value is the bound.
        EXPECT_GE(at.x(), std::min(c.layout.boardLeft(), c.layout.screen.width() - 328) - 0.01) << c.name;
    }
}

TEST(PlacementOfSelectionPopup, AnEnemyBesideTheActingUnitStaysUncoveredWhenNoPlaceIsFree) {
    const PopupLayout standard = defaultLayout();
    const QRectF unit = standard.defaultCellRect(Position(7, 10));
    const auto boxes = [&](const std::vector<Position>& cells) {
        std::vector<QRectF> out;
        for (const Position& cell : cells) {
            out.push_back(standard.defaultCellRect(cell));
        }
        return out;
    };
    // Units on every side, as in a gate between walls: the enemy champion stands right above.
    const std::vector<Position> around{Position(6, 10), Position(7, 11), Position(7, 8), Position(8, 10)};
    const double w = unit.width();
    const double h = unit.height();
    struct Case {
        const char* name;
        std::vector<Position> others;
        std::vector<Position> keepClear;
        QPointF expected;
    };
    // One cell further up the box spans 144.8 to 264.8: clear of (6, 10), which starts at 276.8,
    // but over (5, 10), which spans 232 to 276.8. One cell further right it starts at 747.88, past
    // the end of (7, 11) at 735.88.
    const std::vector<Case> cases{
        {"nothing that matters: above, over the enemy", {}, {}, QPointF(unit.center().x() - 160, unit.top() - 132)},
        // Every place beside the unit covers someone: one cell further up covers no one.
        {"the enemy above must stay in view: one cell further up",
         {},
         {Position(6, 10)},
         QPointF(unit.center().x() - 160, unit.top() - h - 132)},
        // With a unit there too, the place one cell further right is the one that covers no one.
        {"and a unit two rows up: one cell further right",
         {Position(5, 10)},
         {Position(6, 10), Position(7, 11)},
         QPointF(unit.right() + w + 12, unit.center().y() - 60)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Position> occupied = around;
        occupied.insert(occupied.end(), c.others.begin(), c.others.end());
        const std::vector<QRectF> matter = boxes(c.keepClear);
        const QPointF at = placeSelectionPopup(standard, unit, boxes(occupied), 120, matter);
        EXPECT_NEAR(at.x(), c.expected.x(), 0.01);
        EXPECT_NEAR(at.y(), c.expected.y(), 0.01);
        // The whole box is rebuilt from the corner, so the test also proves that the cells are
        // uncovered and not just that the corner matches.
        const QRectF box(at, QSizeF(kSelectionPopupWidth, kSelectionPopupHeight));
        for (const QRectF& cell : matter) {
            EXPECT_FALSE(box.intersects(cell));
        }
    }
}

// Of the avoided cells only those touching the acting unit are kept, diagonals included; (1, 1) is
// too far away and the unit's own cell is dropped. The target two rows up comes in through the
// target list. The comparison includes the order: avoided cells first, then targets.
TEST(PopupKeptClearCells, TheSelectedUnitsNeighboursAndTargets) {
    auto state = test::openBoard(15);
    auto acting = test::place(*state, {.id = "acting", .position = Position(7, 10)});
    auto target = test::place(*state, {.id = "target", .owner = Player::player2, .position = Position(5, 10)});
    // Among the avoided cells: a neighbour, a diagonal neighbour, a far unit and the unit itself.
    const std::vector<Position> avoided{Position(7, 10), Position(6, 10), Position(8, 11), Position(1, 1)};
    const std::vector<Position> kept = popupKeptClearCells(*acting, avoided, {target});
    EXPECT_EQ(kept, (std::vector<Position>{Position(6, 10), Position(8, 11), Position(5, 10)}));
}

TEST(PlacementOfSelectionPopup, BoxesThatOnlyTouchDoNotOverlap) {
    const PopupLayout layout = defaultLayout();
    const QRectF anchor(600, 400, 40, 40);
    // The above box spans 460 .. 780 across and 268 .. 388 down; a cell ending exactly at its
    // left edge or starting at its bottom leaves it free.
    const std::vector<QRectF> touching{QRectF(420, 300, 40, 40), QRectF(500, 388, 40, 10)};
    EXPECT_EQ(placeSelectionPopup(layout, anchor, touching), QPointF(460, 268));
    // Half a pixel past the left edge at 460 already counts as taken, so the popup goes to the
    // right: 640 + 12 = 652 across and 420 - 60 = 360 down.
    const std::vector<QRectF> inside{QRectF(420.5, 300, 40, 40)};
    EXPECT_EQ(placeSelectionPopup(layout, anchor, inside), QPointF(652, 360));
}

TEST(PopupAvoidedCells, SkipsWallsAndUnitsTheViewerCannotSee) {
    auto state = test::openBoard(15);
    test::place(*state, {.id = "own", .owner = Player::player1, .position = Position(0, 0)});
    test::place(*state, {.id = "near_enemy", .owner = Player::player2, .position = Position(1, 1)});
    test::place(*state, {.id = "far_enemy", .owner = Player::player2, .position = Position(14, 14)});
    test::place(*state,
                {.id = "wall", .owner = Player::player1, .position = Position(0, 2), .card = [](CardModel& card) {
                     card.id = "wall_structure";
                 }});
    // The walls a castle is built with are the wall token.
    test::place(*state,
                {.id = "token", .owner = Player::player1, .position = Position(0, 3), .card = [](CardModel& card) {
                     card.id = "token_wall";
                 }});
    // Both sides need their vision computed before the queries, because the test asks for the view
    // of each player.
    state->calculateVision(Player::player1);
    state->calculateVision(Player::player2);

    const auto seen = state->getVisiblePositions(Player::player1);
    // These two facts are the premise of the test: without them the lists below would say nothing
    // about sight.
    ASSERT_TRUE(seen.contains(Position(1, 1)));
    ASSERT_FALSE(seen.contains(Position(14, 14)));

    // Sorting by row and column keeps the test independent of the order in which the cells are
    // returned.
    const auto sorted = [](std::vector<Position> cells) {
        std::sort(cells.begin(), cells.end(), [](const Position& a, const Position& b) {
            return std::pair(a.row, a.col) < std::pair(b.row, b.col);
        });
        return cells;
    };
    EXPECT_EQ(sorted(popupAvoidedCells(*state, Player::player1)),
              (std::vector<Position>{Position(0, 0), Position(1, 1)}));
    // Without a viewer, sight filters nothing, so the far enemy appears, while both walls are
    // still left out.
    EXPECT_EQ(sorted(popupAvoidedCells(*state, std::nullopt)),
              (std::vector<Position>{Position(0, 0), Position(1, 1), Position(14, 14)}));
    // The enemy's eyes: its own far unit, and what it sees of ours.
    const auto enemy = sorted(popupAvoidedCells(*state, Player::player2));
    EXPECT_NE(std::find(enemy.begin(), enemy.end(), Position(14, 14)), enemy.end());
    EXPECT_EQ(std::find(enemy.begin(), enemy.end(), Position(0, 2)), enemy.end());
}

// A unit in a gate with three cells of reach: every place beside it or one cell out lies over
// cells it may move to, so the popup goes beside the whole reach, which stays in view.
TEST(PlacementOfSelectionPopup, TheActingUnitsReachStaysUncovered) {
    auto state = test::openBoard(15);
    auto acting = test::place(*state, {.id = "acting", .position = Position(9, 7)});
    std::vector<Position> moves;
    for (int row = 0; row < 15; ++row) {
        for (int col = 0; col < 15; ++col) {
            const Position cell(row, col);
            if (cell != acting->position && cell.distanceTo(acting->position) <= 3) {
                moves.push_back(cell);
            }
        }
    }
    // The unit's own cell is the only avoided one and is dropped, and there are no targets, so the
    // result must be exactly the moves, row by row.
    const std::vector<Position> kept = popupKeptClearCells(*acting, {acting->position}, {}, moves);
    EXPECT_EQ(kept, moves);

    const PopupLayout standard = defaultLayout();
    std::vector<QRectF> matter;
    for (const Position& cell : kept) {
        matter.push_back(standard.defaultCellRect(cell));
    }
    const QRectF unit = standard.defaultCellRect(acting->position);
    // The two diagonal units lie under the box directly above the unit, which spans 279.2 to 399.2
    // while row 8 starts at 366.4. One cell further up it would span 234.4 to 354.4 and cover
    // reachable cells in row 6.
    const std::vector<QRectF> occupied{unit, standard.defaultCellRect(Position(8, 6)),
                                       standard.defaultCellRect(Position(8, 8))};
    const QPointF at = placeSelectionPopup(standard, unit, occupied, 120, matter);
    const QRectF box(at, QSizeF(kSelectionPopupWidth, kSelectionPopupHeight));
    for (const QRectF& cell : matter) {
        EXPECT_FALSE(box.intersects(cell)) << "covers a cell the unit may move to";
    }
    // Above the reach, centred on it: the first place tried beside the whole area.
    const QRectF top = standard.defaultCellRect(Position(6, 7));
    // Row 6 is the topmost reachable row and starts at 276.8, so the popup spans 144.8 to 264.8
    // and ends 12 px above it.
    EXPECT_NEAR(at.y(), top.top() - 132, 0.01);
    EXPECT_NEAR(at.x(), unit.center().x() - 160, 0.01);
}

} // namespace
} // namespace zd
