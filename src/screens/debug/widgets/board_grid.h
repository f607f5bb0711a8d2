#pragma once

#include "game/core/models/position.h"
#include "screens/debug/widgets/board_cell_model.h"
#include "widgets/animation_clock.h"
#include "widgets/ticker.h"
#include "widgets/unit_art_widget.h"

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zd {

class DebugGameplayState;

// What the board view hands the grid on each build. The walking units come as the instance ids
// of the controller's visual-position map: the grid needs no more of it.
struct BoardGridInputs {
    int boardWidth = 0;
    int boardHeight = 0;
    double tileWidth = 0;
    double tileHeight = 0;
    // The board area's size, which keys the grid together with the board's dimensions.
    std::string layoutKey;
    DebugGameplayState* gameplayState = nullptr;
    std::set<std::string> walkingUnitIds;
    // A primary tap with the unit the cell shows (null, a unit or a remembered building).
    std::function<void(const Position&, const UnitOnBoardPtr&)> onCellTap;
    std::function<void(const Position&)> onCellSecondaryTap;
    // Where a cell of the selected unit is on screen, in global coordinates.
    std::function<void(const QRect&)> onSelectedElementPositionChanged;
    UnitOnBoardPtr actingUnit;
    bool hasPendingSummon = false;
    bool hideSetupHighlights = false;
};

// The board's cells in one widget that paints them all, bottom to top in each cell: terrain,
// tile art, highlight, fog, night tint, the 1 × 1 unit in its selection glow, bush, the dim of a
// remembered building and the acting unit's border. Taps, secondary taps and the hovered cell go
// to the callbacks and the gameplay state.
//
// What a cell keeps between builds (its visibility at the previous build, its fades and whether
// it reported itself as the selected element) starts afresh when the grid key changes. Fog and
// night fades run on the frame ticker while any is under way. While units walk and neither their
// set nor the tile size changes, a build keeps the last looks: the board does not flicker with
// each step of a walk, and hovering changes nothing until the walk ends.
//
// The cells are painted into a kept image, and only the parts that changed are painted there
// again: a build that kept its looks, or a layer above that repaints (a walking unit, an effect),
// shows the kept picture without painting a cell.
class BoardGrid : public QWidget {
    Q_OBJECT
public:
    // A highlighted cell: the tint over the cell's art, framed so that it reads over every art.
    static void paintHighlight(QPainter& painter, const QRectF& box, const CellTint& tint);
    static constexpr int64_t kFadeUs = 1'000'000;

    explicit BoardGrid(QWidget* parent = nullptr, Ticker& ticker = Ticker::instance());
    ~BoardGrid() override;

    // A colour painted under the cells and in the gaps between them: the grid then covers its
    // box and nothing beneath it needs painting. None (the default) leaves the gaps clear.
    void setBackground(std::optional<QColor> color);

    // The grid's rebuild with the inputs of this build of the board view.
    void build(BoardGridInputs inputs);

    // "grid_" + layout key + "_" + width + "x" + height of the last build that built.
    const std::string& gridKey() const { return m_gridKey; }
    // True when the last build kept the looks of the one before.
    bool reusedLastBuild() const { return m_reused; }
    const std::vector<BoardCellLook>& looks() const { return m_looks; }
    const BoardCellLook* lookAt(const Position& cell) const;

    // A cell's box in the grid, and the cell under a point (none in the gaps and outside).
    QRectF cellRect(const Position& cell) const;
    std::optional<Position> cellAt(const QPointF& point) const;
    // The fog's and night tint's alpha now (0 where the cell has no night tint).
    double fogAlphaAt(const Position& cell) const;
    double nightAlphaAt(const Position& cell) const;
    bool isFading() const { return m_fadeSubscription.active(); }
    // How many cells were painted since the grid was made (into the kept image or directly).
    int64_t paintedCellCount() const { return m_paintedCells; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // An alpha heading for its target, straight over kFadeUs from its start.
    struct Fade {
        double from = 0;
        double to = 0;
        int64_t startUs = 0;
        bool running = false;
        double valueAt(int64_t nowUs) const;
    };
    struct CellState {
        std::optional<bool> previousVisible;
        bool reported = false;
        std::string reportedFor;
        Fade fog;
        Fade night;
    };

    void updateCellState(size_t index, const BoardCellLook& look, const std::string& selectedId, int64_t nowUs);
    static void retarget(Fade& fade, double target, bool changed, int64_t nowUs);
    void reportSelectedElement(Position cell);
    void updateAnimations();
    void paintCell(QPainter& painter, const BoardCellLook& look, size_t index, int64_t nowUs) const;
    // Paints every cell whose reach meets the region, in order, so overlapping glows come out as
    // in a full paint.
    void paintCells(QPainter& painter, const QRegion& region);
    // The cells' boxes grown by how far their glows reach.
    QRectF reachOf(const Position& cell) const;
    // Draws the cell's unit tile from the kept pictures of unit tiles (made on first use for what
    // the tile draws, its flags, its size and its place within a device pixel), or directly where
    // the painter turns or stretches unevenly.
    void paintUnitTile(QPainter& painter, const UnitArt& art, const UnitArt::DrawnValues* drawn,
                       const UnitArtFlags& flags, const QRectF& box) const;
    // Draws packaged tile art covering the box; false, drawing nothing, when there is none.
    bool paintTileArt(QPainter& painter, const std::string& assetPath, const QRectF& box) const;
    // Marks part of the kept image as stale and asks for a repaint of it.
    void invalidate(const QRegion& region);
    int indexOf(const Position& cell) const;

    Ticker& m_ticker;
    BoardGridInputs m_inputs;
    bool m_built = false;
    bool m_reused = false;
    std::string m_gridKey;
    std::vector<BoardCellLook> m_looks;
    // What each cell's unit tile draws of its unit (none where the cell draws no unit), so that a
    // build repaints only the cells whose looks or tiles changed.
    std::vector<std::optional<UnitArt::DrawnValues>> m_drawn;
    std::vector<CellState> m_cells;
    std::set<std::string> m_builtWalkingIds;
    double m_builtTileWidth = 0;
    double m_builtTileHeight = 0;
    Ticker::Subscription m_fadeSubscription;
    // The selection glow's pulse, running while a drawn unit is selected.
    AnimationClock m_pulse;
    // The picture of the cells at m_cacheScale device pixels per pixel, and what of it is stale.
    QImage m_cache;
    std::optional<QColor> m_background;
    double m_cacheScale = 0;
    QRegion m_stale;
    // Tile art scaled for a cell, by path and size in device pixels. Tile art comes from the
    // packaged assets only and does not change while the game runs, so it is looked up once.
    mutable std::map<std::pair<std::string, std::pair<int, int>>, QImage> m_tileArt;
    // Unit tiles as pictures, by what they draw, their flags, size and sub-pixel place.
    mutable std::map<std::string, QImage> m_unitTiles;
    // How far beyond its box a cell's unit glows.
    double m_glowReach = 0;
    int64_t m_paintedCells = 0;
    std::optional<Position> m_hovered;
    std::optional<Position> m_pressedCell;
    Qt::MouseButton m_pressedButton = Qt::NoButton;
};

} // namespace zd
