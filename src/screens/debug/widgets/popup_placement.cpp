#include "screens/debug/widgets/popup_placement.h"

#include "game/core/board/footprint.h"
#include "game/core/models/unit_on_board.h"
#include "game/game_state.h"

#include <algorithm>
#include <array>
#include <cstdlib>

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
        // Walls never push the popup away: the board's walls are the "token_wall" token.
        if (unit->card && (unit->card->id == "wall_structure" || unit->card->id == "token_wall")) {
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

std::vector<Position> popupKeptClearCells(const UnitOnBoard& selected, const std::vector<Position>& avoided,
                                          const std::vector<UnitOnBoardPtr>& attackTargets,
                                          const std::vector<Position>& moves) {
    const std::vector<Position> own = selected.getOccupiedPositions();
    const auto isOwn = [&](const Position& cell) { return std::find(own.begin(), own.end(), cell) != own.end(); };
    const auto beside = [&](const Position& cell) {
        return std::any_of(own.begin(), own.end(), [&](const Position& mine) {
            return std::abs(mine.row - cell.row) <= 1 && std::abs(mine.col - cell.col) <= 1;
        });
    };
    std::vector<Position> cells;
    for (const Position& cell : avoided) {
        if (!isOwn(cell) && beside(cell)) {
            cells.push_back(cell);
        }
    }
    const auto keep = [&cells](const Position& cell) {
        if (std::find(cells.begin(), cells.end(), cell) == cells.end()) {
            cells.push_back(cell);
        }
    };
    for (const UnitOnBoardPtr& target : attackTargets) {
        for (const Position& cell : target->getOccupiedPositions()) {
            keep(cell);
        }
    }
    for (const Position& anchor : moves) {
        for (const Position& cell :
             computeFootprint(anchor, footprintSide(selected.width), footprintSide(selected.height))) {
            keep(cell);
        }
    }
    return cells;
}

namespace {

// The four places beside a box, in the order they are tried: above, right, left, below.
std::array<QPointF, 4> sidePlaces(const QRectF& box) {
    const double centreX = box.center().x();
    const double centreY = box.center().y();
    const double half = kSelectionPopupHeight / 2;
    return {
        QPointF(centreX - kSelectionPopupWidth / 2, box.top() - kSelectionPopupHeight - 12), // above
        QPointF(box.right() + 12, centreY - half),                                           // right
        QPointF(box.left() - kSelectionPopupWidth - 12, centreY - half),                     // left
        QPointF(centreX - kSelectionPopupWidth / 2, box.bottom() + 12),                      // below
    };
}

std::size_t overlapCount(const QRectF& box, const std::vector<QRectF>& cells) {
    return static_cast<std::size_t>(
        std::count_if(cells.begin(), cells.end(), [&](const QRectF& cell) { return overlaps(box, cell); }));
}

} // namespace

QPointF placeSelectionPopup(const PopupLayout& layout, const QRectF& anchor, const std::vector<QRectF>& occupied,
                            double popupHeight, const std::vector<QRectF>& keepClear) {
    const double gameHeight = layout.gameAreaHeight();
    const double centreX = anchor.center().x();
    if (anchor.top() >= gameHeight - 20) {
        // A hand card: above the hand, 16 px clear of the game area's bottom.
        const double top = gameHeight - kSelectionPopupHeight - 16;
        return {holdLeft(layout, centreX - kSelectionPopupWidth / 2), fitHeight(layout, top, popupHeight)};
    }
    const double lowestTop = layout.screen.height() - kSelectionPopupHeight - kEdgeMargin;
    const auto held = [&](const QPointF& candidate) {
        return QPointF(holdLeft(layout, candidate.x()),
                       std::clamp(candidate.y(), kEdgeMargin, std::max(kEdgeMargin, lowestTop)));
    };
    const auto boxAt = [](const QPointF& place) {
        return QRectF(place, QSizeF(kSelectionPopupWidth, kSelectionPopupHeight));
    };
    // The places right beside the element, then the same one cell further out (past the
    // element's neighbours).
    std::vector<QPointF> places;
    for (const QPointF& place : sidePlaces(anchor)) {
        places.push_back(held(place));
    }
    const std::size_t besideCount = places.size();
    for (const QPointF& place :
         sidePlaces(anchor.adjusted(-anchor.width(), -anchor.height(), anchor.width(), anchor.height()))) {
        places.push_back(held(place));
    }
    // And beside the whole area that matters (a unit's reach is wider than one cell around it).
    if (!keepClear.empty()) {
        QRectF area = anchor;
        for (const QRectF& cell : keepClear) {
            area = area.united(cell);
        }
        for (const QPointF& place : sidePlaces(area)) {
            places.push_back(held(place));
        }
    }

    // A place beside the element that covers no unit at all.
    for (std::size_t i = 0; i < besideCount; ++i) {
        const QRectF box = boxAt(places[i]);
        if (overlapCount(box, occupied) == 0 && overlapCount(box, keepClear) == 0) {
            return {places[i].x(), fitHeight(layout, places[i].y(), popupHeight)};
        }
    }
    // Else the cells that matter stay uncovered: the place covering none of them and the fewest
    // other units, the nearer places first on a tie.
    std::optional<std::size_t> best;
    std::size_t bestMatter = 0;
    std::size_t bestOthers = 0;
    for (std::size_t i = 0; i < places.size() && !keepClear.empty(); ++i) {
        const QRectF box = boxAt(places[i]);
        const std::size_t matter = overlapCount(box, keepClear);
        const std::size_t others = overlapCount(box, occupied);
        if (!best || matter < bestMatter || (matter == bestMatter && others < bestOthers)) {
            best = i;
            bestMatter = matter;
            bestOthers = others;
        }
    }
    // Nothing that matters to spare: above, as before.
    const QPointF place = best ? places[*best] : places.front();
    return {place.x(), fitHeight(layout, place.y(), popupHeight)};
}

} // namespace zd
