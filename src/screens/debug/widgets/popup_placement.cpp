#include "screens/debug/widgets/popup_placement.h"

#include "game/core/models/unit_on_board.h"
#include "game/game_state.h"

#include <algorithm>
#include <array>

namespace zd {

namespace {

constexpr double kBoardCells = 15;
constexpr double kEdgeMargin = 8;
// The part of the screen right of the popup's furthest left edge: the popup and the action panel.
constexpr double kRightReserve = kSelectionPopupWidth + 208;

double rowFlex(const PopupLayout& layout) { return layout.infoPanelFlex + layout.boardFlex + layout.playerPanelFlex; }

double rowWidth(const PopupLayout& layout) { return layout.screen.width() - layout.actionPanelWidth - 4; }

// Holds a left edge within the bounds; where the bounds cross on a narrow screen the popup keeps
// to the board's edge as long as it stays on screen.
double holdLeft(const PopupLayout& layout, double left) {
    const double from = layout.boardLeft();
    const double to = layout.screen.width() - kRightReserve;
    if (from > to) {
        return std::min(from, layout.screen.width() - kSelectionPopupWidth - kEdgeMargin);
    }
    return std::clamp(left, from, to);
}

// Strict on every side: boxes that only touch do not overlap.
bool overlaps(const QRectF& a, const QRectF& b) {
    return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}

double fitHeight(const PopupLayout& layout, double top, double popupHeight) {
    return std::max(kEdgeMargin, std::min(top, layout.screen.height() - popupHeight - kEdgeMargin));
}

} // namespace

double PopupLayout::gameAreaHeight() const {
    const int total = gameAreaFlex + handAreaFlex;
    return total > 0 ? static_cast<double>(gameAreaFlex) / total * screen.height() : screen.height();
}

double PopupLayout::boardLeft() const {
    const double total = rowFlex(*this);
    return total > 0 ? infoPanelFlex / total * rowWidth(*this) + kEdgeMargin : kEdgeMargin;
}

QRectF PopupLayout::defaultCellRect(const Position& cell) const {
    const double total = rowFlex(*this);
    const double width = total > 0 ? boardFlex / total * rowWidth(*this) / kBoardCells : 0;
    const double height = gameAreaHeight() / kBoardCells;
    return QRectF(boardLeft() + cell.col * width, kEdgeMargin + cell.row * height, width, height);
}

std::vector<Position> popupAvoidedCells(const GameState& state, std::optional<Player> visionPlayer) {
    std::optional<OrderedHashSet<Position>> seen;
    if (visionPlayer) {
        seen = state.getVisiblePositions(*visionPlayer);
    }
    std::vector<Position> cells;
    state.forEachUnit([&](const UnitOnBoardPtr& unit) {
        if (unit->card && unit->card->id == "wall_structure") {
            return;
        }
        const bool own = visionPlayer && unit->owner == visionPlayer;
        // A unit the vision player cannot make out is not there for the popup either: moving
        // aside for it would show where it stands.
        if (!own && visionPlayer && state.isUnitConcealed(*unit, visionPlayer)) {
            return;
        }
        for (const Position& cell : unit->getOccupiedPositions()) {
            if (!seen || own || seen->contains(cell)) {
                cells.push_back(cell);
            }
        }
    });
    return cells;
}

QPointF placeSelectionPopup(const PopupLayout& layout, const QRectF& anchor, const std::vector<QRectF>& occupied,
                            double popupHeight) {
    const double gameHeight = layout.gameAreaHeight();
    const double centreX = anchor.center().x();
    if (anchor.top() >= gameHeight - 20) {
        // A hand card: above the hand, 16 px clear of the game area's bottom.
        const double top = gameHeight - kSelectionPopupHeight - 16;
        return {holdLeft(layout, centreX - kSelectionPopupWidth / 2), fitHeight(layout, top, popupHeight)};
    }
    const double centreY = anchor.center().y();
    const double half = kSelectionPopupHeight / 2;
    const std::array<QPointF, 4> candidates{
        QPointF(centreX - kSelectionPopupWidth / 2, anchor.top() - kSelectionPopupHeight - 12), // above
        QPointF(anchor.right() + 12, centreY - half),                                           // right
        QPointF(anchor.left() - kSelectionPopupWidth - 12, centreY - half),                     // left
        QPointF(centreX - kSelectionPopupWidth / 2, anchor.bottom() + 12),                      // below
    };
    const double lowestTop = layout.screen.height() - kSelectionPopupHeight - kEdgeMargin;
    std::optional<QPointF> chosen;
    std::optional<QPointF> first;
    for (const QPointF& candidate : candidates) {
        const QPointF held(holdLeft(layout, candidate.x()),
                           std::clamp(candidate.y(), kEdgeMargin, std::max(kEdgeMargin, lowestTop)));
        if (!first) {
            first = held;
        }
        const QRectF box(held, QSizeF(kSelectionPopupWidth, kSelectionPopupHeight));
        const bool clear =
            std::none_of(occupied.begin(), occupied.end(), [&](const QRectF& cell) { return overlaps(box, cell); });
        if (clear) {
            chosen = held;
            break;
        }
    }
    const QPointF place = chosen.value_or(*first);
    return {place.x(), fitHeight(layout, place.y(), popupHeight)};
}

} // namespace zd
