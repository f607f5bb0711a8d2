#pragma once

#include "game/core/models/position.h"
#include "game/core/systems/draw_vfx_info.h"
#include "screens/debug/widgets/visual_position.h"
#include "widgets/ticker.h"
#include "widgets/view_sight.h"

#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace zd {

class BoardCameraViewport;
class BoardGrid;
class BoardUnitLayer;
class DebugGameplayState;
class HitsplatController;
class HitsplatOverlay;
class SocketNotificationController;
class SocketNotificationOverlay;
class UnitOnBoard;
class UnitOverlayController;
class UnitOverlayRenderer;
class VfxController;
class VfxRenderer;

// What the match screen hands the board on every notification of the match controller. The
// pointers are the match's and must stay valid until the next inputs replace them (hand empty
// inputs before the match goes).
struct GameBoardInputs {
    // Selection, hover, targeting and sight; through its game manager, the game state.
    DebugGameplayState* gameplayState = nullptr;
    // A primary tap on a cell with the unit the cell shows (null, a unit or a remembered
    // building), a secondary tap, and where the selected unit's cell is on screen (global).
    std::function<void(const Position&, const std::shared_ptr<UnitOnBoard>&)> onCellTap;
    std::function<void(const Position&)> onCellSecondaryTap;
    std::function<void(const QRect&)> onSelectedElementPositionChanged;
    // The controller's map of walking units and their fractional cells, by instance id.
    std::map<std::string, VisualPosition> animatingPositions;
    // The match's presentation controllers; a layer shows only what they announce after it was
    // made for them.
    const HitsplatController* hitsplatController = nullptr;
    const SocketNotificationController* socketNotificationController = nullptr;
    VfxController* vfxController = nullptr;
    UnitOverlayController* unitOverlayController = nullptr;
    // The unit whose battle-phase turn it is.
    std::shared_ptr<UnitOnBoard> actingUnit;
    bool hasPendingSummon = false;
    bool hideSetupHighlights = false;
    // The board's aspect lock: cells as wide as they are high.
    bool squareCells = false;
    // The card-draw notification on show, whose player it is, and its end.
    std::optional<DrawVfxInfo> activeDrawNotification;
    std::optional<std::string> drawNotificationPlayerName;
    std::function<void()> onDrawNotificationComplete;
};

// What the draw notification layer is made from.
struct DrawNotificationRequest {
    DrawVfxInfo notification;
    // The player's name, or "Opponent" when none was given.
    std::string playerName;
    std::function<void()> onComplete;
    // The top-left corner of a cell in the layer's coordinates, and the tile width.
    std::function<QPointF(const Position&)> cellToScreen;
    double tileWidth = 0;
    // "draw_" + effect id + "_" + card name: a new key starts a fresh layer.
    std::string key;
};

// The board of the running match: the cells, the units that walk or cover more than one cell,
// and over them the unit status overlays, the visual effects, the floating combat numbers, the
// socket pop-ups and the card-draw notification. It is one long-lived widget: each new set of
// inputs recomputes the tile size and the layers' inputs and repaints; nothing is made again
// unless a presentation controller changed. Every pointer action reaches the match through the
// cells; the layers above them let the pointer through, except the draw notification.
//
// The tile size is worked out per axis from the widget's size. A board wider or taller than 15
// cells keeps the tile a 15 × 15 board would get and is shown through the follow camera, which
// starts on the view player's first champion. Cell (row, col) has its top-left corner at
// col × (tile width + 1) + 8, row × (tile height + 1) + 8 in the board's content.
class GameBoardWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMargin = 8;
    static constexpr int kLargestPlainBoard = 15;
    static constexpr double kSmallestCameraTile = 8;
    static constexpr QRgb kBackground = 0xFF212121;

    // The layout of one board in one area.
    struct Layout {
        double tileWidth = 0;
        double tileHeight = 0;
        // The board is larger than 15 cells on a side and shown through the camera.
        bool cameraEngaged = false;
        // The board's full size with its margins: the area itself without the camera.
        QSizeF contentSize;
        // The area's width and height truncated and joined by "_".
        std::string layoutKey;
        // Cells smaller than a pixel are neither drawn nor tapped.
        bool drawsCells = false;
    };
    static Layout layoutFor(QSizeF area, int boardWidth, int boardHeight, bool squareCells = false);

    // Makes the draw notification layer; null makes none.
    using DrawNotificationFactory = std::function<QWidget*(const DrawNotificationRequest&, QWidget* parent)>;

    explicit GameBoardWidget(QWidget* parent = nullptr, Ticker& ticker = Ticker::instance());
    ~GameBoardWidget() override;

    // The inputs of this notification: recomputes and repaints.
    void setInputs(GameBoardInputs inputs);
    const GameBoardInputs& inputs() const { return m_inputs; }
    void setDrawNotificationFactory(DrawNotificationFactory factory);

    // --- Geometry of the last layout, in the board content's coordinates ---
    const Layout& layout() const { return m_layout; }
    double tileWidth() const { return m_layout.tileWidth; }
    double tileHeight() const { return m_layout.tileHeight; }
    // A cell's top-left corner, and its box.
    QPointF tileToScreen(int row, int col) const;
    QRectF cellRect(const Position& cell) const;
    // Where a cell's floating numbers are anchored, inside the 8-pixel margin: the cell's
    // horizontal centre, three tenths down from its top.
    QPointF floatingNumberAnchor(int row, int col) const;
    // Where the camera looks until the player moves it: the centre of the view player's first
    // champion's cell (any first champion without a view player), else of the middle cell.
    QPointF focusPoint() const;
    // A point of the content in this widget's coordinates: through the camera while it is
    // engaged, else the same point.
    QPointF contentToWidget(QPointF point) const;
    // The cell box as this widget shows it now.
    QRectF cellRectOnWidget(const Position& cell) const;

    // --- The parts (for the screen's tests and tools) ---
    // Null while there is none (no match, no controller, a board that fits without the camera).
    BoardGrid* grid() const;
    BoardCameraViewport* camera() const;
    BoardUnitLayer* unitLayer() const;
    UnitOverlayRenderer* overlayRenderer() const;
    VfxRenderer* vfxRenderer() const;
    HitsplatOverlay* hitsplatOverlay() const;
    SocketNotificationOverlay* socketNotificationOverlay() const;
    QWidget* drawNotification() const { return m_drawNotification; }
    const std::string& drawNotificationKey() const { return m_drawKey; }

    // The follow-camera line is printed once per larger board dimension for the run; tests
    // start it afresh.
    static void resetFollowCamReport();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Where the board's content sits: the whole widget, or the middle for a smaller board.
    QRect contentRect() const;

private:
    void rebuild();
    void ensureContent(bool camera);
    void dropContent();
    void syncControllers();
    // What the effect, number and notice layers ask as each thing starts: whether the view
    // player sees its cell and unit, answered from the game state at that moment.
    ViewSightTest viewSightTest();
    void updateGeometryOfLayers(bool tileChanged);
    void updateUnits();
    void updateOverlayInputs();
    void updateDrawNotification();
    void reportFollowCam() const;
    void restack();

    Ticker& m_ticker;
    GameBoardInputs m_inputs;
    DrawNotificationFactory m_drawFactory;
    Layout m_layout;
    // Holds every layer; the board's child, or the camera's content.
    QPointer<QWidget> m_content;
    QPointer<BoardCameraViewport> m_camera;
    QPointer<BoardGrid> m_grid;
    QPointer<BoardUnitLayer> m_unitLayer;
    QPointer<UnitOverlayRenderer> m_overlays;
    // The effect layer is no QObject class of its own, so it is guarded as a widget.
    QPointer<QWidget> m_vfx;
    QPointer<HitsplatOverlay> m_hitsplats;
    QPointer<SocketNotificationOverlay> m_sockets;
    QPointer<QWidget> m_drawNotification;
    std::string m_drawKey;
    // The controllers the layers were made for.
    const VfxController* m_vfxFor = nullptr;
    const HitsplatController* m_hitsplatsFor = nullptr;
    const SocketNotificationController* m_socketsFor = nullptr;
    // The match the layers were made for: a new match starts them (and the camera) afresh.
    const void* m_contentMatch = nullptr;
};

} // namespace zd
