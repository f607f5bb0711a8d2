#pragma once

// Where the selection popup opens beside the element it acts on: a hand card gets it above the
// hand; a board cell gets it above, right, left or below, whichever first covers no unit the
// viewer can see. Plain geometry over the body's layout, without a widget.

#include "game/core/models/game_enums.h"
#include "game/core/models/position.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <memory>
#include <optional>
#include <vector>

namespace zd {

class GameState;
class UnitOnBoard;
using UnitOnBoardPtr = std::shared_ptr<UnitOnBoard>;

// The body's layout as far as the popup needs it.
struct PopupLayout {
    QSizeF screen;
    int infoPanelFlex = 0;
    int boardFlex = 0;
    int playerPanelFlex = 0;
    int gameAreaFlex = 0;
    int handAreaFlex = 0;
    // The action panel's width as laid out (after its share of the screen is applied).
    double actionPanelWidth = 0;

    // The game area's height L (the hand lies below it).
    double gameAreaHeight() const;
    // The board's left edge X0.
    double boardLeft() const;
    // A cell of a 15 × 15 board filling the game area, as the default layout draws it.
    QRectF defaultCellRect(const Position& cell) const;
};

// The box the placement reserves for the popup.
inline constexpr double kSelectionPopupWidth = 320;
inline constexpr double kSelectionPopupHeight = 120;

// The cells the popup keeps clear of: every cell a unit covers, except walls, and, when the
// match is seen through one side's eyes, only cells that side sees or where its own units stand,
// and never those of a unit concealed from that side (the popup is placed as if it were not
// there).
std::vector<Position> popupAvoidedCells(const GameState& state, std::optional<Player> visionPlayer);

// The cells that must stay in view while the popup acts on the selected unit: the units beside it
// (among the avoided cells, so walls and what the viewer cannot see are left out), the cells of
// its attack targets and the cells it may move to (the unit's footprint anchored on each).
std::vector<Position> popupKeptClearCells(const UnitOnBoard& selected, const std::vector<Position>& avoided,
                                          const std::vector<UnitOnBoardPtr>& attackTargets,
                                          const std::vector<Position>& moves = {});

// The popup's top-left corner for the anchor (the selected element's rectangle in the body) with
// the avoided cells given as rectangles in the body. popupHeight is the popup's real height: the
// chosen top is raised until that height fits above the screen's bottom margin (never above 8).
// The first place beside the element (above, right, left, below) that covers no avoided cell is
// taken; when each covers one, keepClear decides: the place, beside the element, one cell further
// out or beside the whole area of the cells to keep clear, that covers the fewest of those cells
// (then the fewest avoided ones); without any, above.
QPointF placeSelectionPopup(const PopupLayout& layout, const QRectF& anchor, const std::vector<QRectF>& occupied,
                            double popupHeight = kSelectionPopupHeight, const std::vector<QRectF>& keepClear = {});

} // namespace zd
