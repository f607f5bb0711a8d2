#pragma once

#include "game/core/models/cell_set.h"
#include "game/core/models/game_enums.h"
#include "vfx/multi_unit_overlay_painter.h"
#include "widgets/ticker.h"

#include <QImage>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace zd {

class UnitOnBoard;
class UnitOverlayController;

// The board layer of unit overlays: it picks the overlays of the units the viewer may see, works
// out where each unit stands on screen (also while it walks) and paints them all with a new
// MultiUnitOverlayPainter on every frame while any overlay shows. It takes no pointer input; a
// board view lays it over its cells at their full size.
class UnitOverlayRenderer : public QWidget {
    Q_OBJECT
public:
    // A walking unit's fractional cell (row and column). The board view copies the movement
    // animator's positions into it.
    struct VisualPosition {
        double row = 0;
        double col = 0;
    };

    using CellToScreen = std::function<QPointF(int row, int col)>;

    struct Inputs {
        // Not owned; may be null (then nothing shows). A destroyed controller counts as none.
        UnitOverlayController* controller = nullptr;
        // Every unit on the board.
        std::vector<std::shared_ptr<UnitOnBoard>> units = {};
        // The top-left screen point of a cell, in this widget's coordinates.
        CellToScreen cellToScreen = {};
        QSizeF cellSize{64, 64};
        // Unit id -> the fractional cell of a unit in motion.
        std::unordered_map<std::string, VisualPosition> visualPositions = {};
        // The cells the viewer sees; absent when everything shows.
        std::optional<CellSet> visibleCells = std::nullopt;
        // The viewing player; absent when everything shows.
        std::optional<Player> viewingPlayer = std::nullopt;
        // Units concealed from the viewer; absent when everything shows.
        std::optional<std::set<std::string>> concealedUnitIds = std::nullopt;
    };

    explicit UnitOverlayRenderer(QWidget* parent = nullptr);
    ~UnitOverlayRenderer() override;

    // New inputs from the board view; a different controller moves the change listener to it.
    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return m_inputs; }

    // What the last rebuild collected: the painter's inputs less the frame's time.
    const MultiUnitOverlayPainter::Inputs& collected() const { return m_collected; }
    // Frames are being drawn: something shows and the layer is on screen.
    bool isAnimating() const { return m_frames.active(); }
    // Rebuilds since creation (every controller notification and every new input).
    int rebuildCount() const { return m_rebuilds; }

    // The screen point of a unit: its anchor cell's, or, while it walks, between the cells about
    // its fractional position.
    QPointF screenPointOf(const UnitOnBoard& unit) const;

    // The wall clock the frames are painted at, in milliseconds since the epoch; tests fix it.
    void setClock(std::function<int64_t()> nowMs);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void _listenTo(UnitOverlayController* controller);
    void _onControllerChanged();
    void _rebuild();
    void _updateFrames();
    bool _isShown(const UnitOnBoard& unit) const;

    Inputs m_inputs;
    QPointer<UnitOverlayController> m_listening;
    QMetaObject::Connection m_connection;
    MultiUnitOverlayPainter::Inputs m_collected;
    Ticker::Subscription m_frames;
    std::function<int64_t()> m_clock;
    int m_rebuilds = 0;
    // The frame's overlays before they are laid over the board (see paintEvent).
    QImage m_layer;
};

} // namespace zd
