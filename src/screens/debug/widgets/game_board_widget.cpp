/*
 * Lays a match's board out in the widget's area and keeps a stack of layers over it: grid, units,
 * overlays, effects, numbers and notices. setInputs and resizes both end in rebuild, which
 * computes m_layout first, then makes or reuses the content, syncs the layers tied to controllers,
 * passes on units and geometry, and restacks. The layers get cell mappings that read m_layout, so
 * the layout must be current before they are touched. Boards above kLargestPlainBoard sit in a
 * camera viewport; others are placed straight on this widget.
 */
#include "screens/debug/widgets/game_board_widget.h"

#include "game/core/board/footprint.h"
#include "game/core/models/unit_on_board.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "platform/log.h"
#include "platform/number_format.h"
#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/widgets/board_camera_viewport.h"
#include "screens/debug/widgets/board_cell_model.h"
#include "screens/debug/widgets/board_grid.h"
#include "screens/debug/widgets/board_unit_layer.h"
#include "widgets/hitsplat_overlay.h"
#include "widgets/retired_widget.h"
#include "widgets/socket_notification_overlay.h"
#include "widgets/unit_overlay_renderer.h"
#include "widgets/vfx_renderer.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

namespace zd {

namespace {

// The larger board dimension the follow-camera line last reported, for the whole run.
std::optional<int>& lastReportedDimension() {
    // Empty until the first report, and shared by all boards in the process, so a second board
    // widget of the same size stays quiet too.
    static std::optional<int> dimension;
    return dimension;
}

// What holds the layers: the board's grey under the cells, their gaps and the margin.
class BoardContent : public QWidget {
public:
    explicit BoardContent(QWidget* parent = nullptr) : QWidget(parent) {
        // Qt does not erase the background of an opaque widget, so paintEvent has to fill all of
        // the region it is given.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        // The grid paints its own box; what is left is the margin around it.
        QPainter painter(this);
        for (const QRect& part : event->region()) {
            painter.fillRect(part, QColor::fromRgba(GameBoardWidget::kBackground));
        }
    }
};

// Deleted on a later step: the layer may be the one whose event brought the new inputs.
int wholePixels(double length) { return std::max(0, static_cast<int>(std::ceil(length))); }

} // namespace

// Computes tile and content sizes from the area and board size alone, without touching the widget.
// Neighbouring cells are one pixel apart, so a row of w cells has w - 1 gaps besides the margin on
// both sides.
GameBoardWidget::Layout GameBoardWidget::layoutFor(QSizeF area, int boardWidth, int boardHeight, bool squareCells) {
    Layout layout;
    const double W = area.width();
    const double H = area.height();
    // Set before the early return, so a layout without a board has a key too. Fractions are
    // dropped: 800.7 by 600.2 gives "800_600".
    layout.layoutKey =
        std::to_string(static_cast<int64_t>(std::trunc(W))) + "_" + std::to_string(static_cast<int64_t>(std::trunc(H)));
    layout.contentSize = area;
    // The board's dimensions are divisors below, so a missing or empty board stops here.
    if (boardWidth <= 0 || boardHeight <= 0) {
        return layout;
    }
    const double w = boardWidth;
    const double h = boardHeight;
    if (std::max(boardWidth, boardHeight) <= kLargestPlainBoard) {
        // The cells share what the margins and gaps leave: with 620 px between the margins, 15
        // columns have 14 gaps and get 606 / 15 = 40.4 px each.
        layout.tileWidth = (W - 2 * kMargin - (w - 1)) / w;
        layout.tileHeight = (H - 2 * kMargin - (h - 1)) / h;
        if (squareCells) {
            // The aspect lock: square cells of the smaller side, the board centred in the area.
            layout.tileWidth = layout.tileHeight = std::min(layout.tileWidth, layout.tileHeight);
            // The content shrinks to the square cells, and std::min keeps it within the area;
            // contentRect then centres it.
            layout.contentSize = QSizeF(std::min(W, w * layout.tileWidth + 2 * kMargin + (w - 1)),
                                        std::min(H, h * layout.tileHeight + 2 * kMargin + (h - 1)));
        }
        // With no room for a pixel per cell the cells are neither drawn nor tapped: turning a
        // point into a cell would divide by a pitch of zero or less.
        layout.drawsCells = layout.tileWidth >= 1 && layout.tileHeight >= 1;
        return layout;
    }
    // The tile a 15 × 15 board gets in the same area, never below 8 pixels.
    const double standard = kLargestPlainBoard;
    // The tile depends on the area and not on the board's size, so a larger board makes larger
    // content. With 614 px between the margins a tile is 600 / 15 = 40 px, and 20 columns take 20
    // * 40 + 19 = 819 px, more than the area shows at once.
    layout.tileWidth = std::max(kSmallestCameraTile, (W - 2 * kMargin - (standard - 1)) / standard);
    layout.tileHeight = std::max(kSmallestCameraTile, (H - 2 * kMargin - (standard - 1)) / standard);
    if (squareCells) {
        layout.tileWidth = layout.tileHeight = std::min(layout.tileWidth, layout.tileHeight);
    }
    layout.cameraEngaged = true;
    layout.drawsCells = true;
    layout.contentSize =
        QSizeF(w * layout.tileWidth + 2 * kMargin + (w - 1), h * layout.tileHeight + 2 * kMargin + (h - 1));
    return layout;
}

void GameBoardWidget::resetFollowCamReport() { lastReportedDimension().reset(); }

GameBoardWidget::GameBoardWidget(QWidget* parent, Ticker& ticker) : QWidget(parent), m_ticker(ticker) {
    // Qt leaves the background alone for an opaque widget, so paintEvent must fill whatever the
    // content or camera does not cover.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

GameBoardWidget::~GameBoardWidget() = default;

// Stores the factory without a rebuild; it is first used when the next rebuild needs a new
// notification.
void GameBoardWidget::setDrawNotificationFactory(DrawNotificationFactory factory) {
    m_drawFactory = std::move(factory);
}

// The inputs hold plain pointers that are read again on each resize and by the sight tests, so the
// gameplay state must stay alive until other inputs replace it.
void GameBoardWidget::setInputs(GameBoardInputs inputs) {
    m_inputs = std::move(inputs);
    rebuild();
}

BoardGrid* GameBoardWidget::grid() const { return m_grid; }
BoardCameraViewport* GameBoardWidget::camera() const { return m_camera; }
BoardUnitLayer* GameBoardWidget::unitLayer() const { return m_unitLayer; }
UnitOverlayRenderer* GameBoardWidget::overlayRenderer() const { return m_overlays; }
// The cast holds because syncControllers puts nothing but a VfxRenderer into m_vfx.
VfxRenderer* GameBoardWidget::vfxRenderer() const { return static_cast<VfxRenderer*>(m_vfx.data()); }
HitsplatOverlay* GameBoardWidget::hitsplatOverlay() const { return m_hitsplats; }
SocketNotificationOverlay* GameBoardWidget::socketNotificationOverlay() const { return m_sockets; }

// ---- Geometry ----

QPointF GameBoardWidget::tileToScreen(int row, int col) const {
    // Gives a cell's upper left corner in content coordinates, before any camera movement. The
    // pitch is the tile plus its one-pixel gap: column 3 with 40 px tiles starts at 3 * 41 = 123
    // plus the margin.
    return {col * (m_layout.tileWidth + 1) + kMargin, row * (m_layout.tileHeight + 1) + kMargin};
}

QRectF GameBoardWidget::cellRect(const Position& cell) const {
    return QRectF(tileToScreen(cell.row, cell.col), QSizeF(m_layout.tileWidth, m_layout.tileHeight));
}

// Leaves out kMargin on purpose: the numbers' layer is itself placed inside the margin, and adding
// it here would shift them twice. With 40 px tiles, row 2 gives 2 * 41 + 12 = 94.
QPointF GameBoardWidget::floatingNumberAnchor(int row, int col) const {
    return {col * (m_layout.tileWidth + 1) + m_layout.tileWidth / 2.0,
            row * (m_layout.tileHeight + 1) + 0.3 * m_layout.tileHeight};
}

// Gives the point the camera looks at, in content coordinates of the current layout: the centre of
// a champion's cell, or of the middle cell when no champion qualifies. A 20 by 20 board without
// one uses row 10, column 10.
QPointF GameBoardWidget::focusPoint() const {
    const GameState* game = m_inputs.gameplayState ? m_inputs.gameplayState->gameManager.gameState.get() : nullptr;
    if (!game) {
        return {};
    }
    const std::optional<Player> viewer = m_inputs.gameplayState->visionPlayer();
    std::optional<Position> focus;
    for (const auto& [id, unit] : game->unitsById) {
        // With a viewing player, just that side's champion counts, so the view does not give away
        // where the other one stands. Without one, the first champion found is taken.
        if (unit && unit->category == UnitCategory::champion && (!viewer || unit->owner == viewer)) {
            focus = unit->position;
            break;
        }
    }
    const Position cell = focus.value_or(Position(game->boardHeight / 2, game->boardWidth / 2));
    return tileToScreen(cell.row, cell.col) + QPointF(m_layout.tileWidth / 2.0, m_layout.tileHeight / 2.0);
}

// Turns a content point into this widget's coordinates. The camera applies its own view to the
// point; a plain board only adds the content's offset, and without content the point comes back
// unchanged.
QPointF GameBoardWidget::contentToWidget(QPointF point) const {
    if (m_camera) {
        return QPointF(m_camera->pos()) + m_camera->contentToViewport(point);
    }
    return m_content ? QPointF(m_content->pos()) + point : point;
}

QRectF GameBoardWidget::cellRectOnWidget(const Position& cell) const {
    const QRectF box = cellRect(cell);
    // Both corners are mapped, not one corner plus the tile size, so the rectangle also follows
    // the camera's scale.
    return QRectF(contentToWidget(box.topLeft()), contentToWidget(box.bottomRight()));
}

// ---- Building ----

void GameBoardWidget::resizeEvent(QResizeEvent*) { rebuild(); }

QRect GameBoardWidget::contentRect() const {
    // Square cells can leave the board narrower or lower than the area: it sits in the middle.
    const int w = std::min(width(), wholePixels(m_layout.contentSize.width()));
    const int h = std::min(height(), wholePixels(m_layout.contentSize.height()));
    // Halves the leftover space on each side: content 600 wide in a widget 800 wide starts at x =
    // 100.
    return {(width() - w) / 2, (height() - h) / 2, w, h};
}

void GameBoardWidget::paintEvent(QPaintEvent* event) {
    // The content or the camera covers the board; the area beside a centred board is filled.
    QRegion uncovered(event->rect());
    // The camera is given the widget's full size in ensureContent, so nothing beside it needs
    // filling.
    if (m_camera) {
        return;
    }
    if (m_content) {
        uncovered -= m_content->geometry();
    }
    if (uncovered.isEmpty()) {
        return;
    }
    QPainter painter(this);
    for (const QRect& part : uncovered) {
        painter.fillRect(part, QColor::fromRgba(kBackground));
    }
}

// Logs when the larger dimension differs from the last one reported, which keeps repeated rebuilds
// and resizes from filling the log. A 20x16 board after a 16x20 one is not reported. The caller
// must have checked that a game is present.
void GameBoardWidget::reportFollowCam() const {
    const GameState& game = *m_inputs.gameplayState->gameManager.gameState;
    const int larger = std::max(game.boardWidth, game.boardHeight);
    if (lastReportedDimension() == larger) {
        return;
    }
    lastReportedDimension() = larger;
    const auto number = [](double value) { return formatFixed(value, 0); };
    logLine("[GameBoard] follow-cam engaged: " + std::to_string(game.boardWidth) + "x" +
            std::to_string(game.boardHeight) + " board @ PvP-standard tile " + number(m_layout.tileWidth) + "x" +
            number(m_layout.tileHeight) + "px (scroll to zoom), content=" + number(m_layout.contentSize.width()) + "x" +
            number(m_layout.contentSize.height()) + ", viewport=" + number(width()) + "x" + number(height()));
}

// Retires the outermost widget and forgets all that hung on it. The layers are children of the
// content, so they are not retired one by one, but their pointers have to be cleared here so that
// no later step uses them.
void GameBoardWidget::dropContent() {
    // The camera owns the content; without one the board does.
    if (m_camera) {
        retireWidget(m_camera);
    } else {
        retireWidget(m_content);
    }
    m_camera = nullptr;
    m_content = nullptr;
    m_grid = nullptr;
    m_unitLayer = nullptr;
    m_overlays = nullptr;
    m_vfx = nullptr;
    m_hitsplats = nullptr;
    m_sockets = nullptr;
    m_drawNotification = nullptr;
    m_drawKey.clear();
    // With the controller markers back at null, the next syncControllers sees a set controller as
    // new and makes its layer again on the new content.
    m_vfxFor = nullptr;
    m_hitsplatsFor = nullptr;
    m_socketsFor = nullptr;
    m_contentMatch = nullptr;
}

void GameBoardWidget::ensureContent(bool camera) {
    const GameState* game = m_inputs.gameplayState->gameManager.gameState.get();
    // Content is reused only for the same GameState object in the same mode; another match, or a
    // change between plain and camera, starts over with fresh layers.
    const bool fits = m_content && m_contentMatch == game && (m_camera != nullptr) == camera;
    if (fits) {
        if (m_camera) {
            m_camera->setGeometry(0, 0, width(), height());
            // Until the player moves the view it stays on the champion, which a scenario or a
            // set-up may stand (or move to its cell) only after the camera was made.
            if (!m_camera->movedByPlayer()) {
                // focusPoint uses the new m_layout, so the point moves along when a resize has
                // changed the tile size.
                m_camera->setFocusPoint(focusPoint());
            }
            m_camera->setSizes(QSizeF(size()), m_layout.contentSize);
        } else {
            m_content->setGeometry(contentRect());
        }
        return;
    }
    dropContent();
    // Has to follow dropContent, which sets the match to null.
    m_contentMatch = game;
    auto* content = new BoardContent();
    m_grid = new BoardGrid(content, m_ticker);
    m_grid->setBackground(QColor::fromRgba(kBackground));
    m_unitLayer = new BoardUnitLayer(content, m_ticker);
    m_overlays = new UnitOverlayRenderer(content);
    m_content = content;
    if (camera) {
        // Under a camera the content has the whole board's size, not the widget's, since the
        // camera shows a part of it.
        content->resize(wholePixels(m_layout.contentSize.width()), wholePixels(m_layout.contentSize.height()));
        m_camera = new BoardCameraViewport(content, QSizeF(size()), m_layout.contentSize, focusPoint(), this, m_ticker);
        m_camera->move(0, 0);
        m_camera->show();
    } else {
        // setParent leaves a widget hidden, so the show below is needed. The grid, unit layer and
        // overlays made above appear together with their parent.
        content->setParent(this);
        content->setGeometry(contentRect());
        content->show();
    }
}

// Tells the event layers whether the viewing side may see something at a cell. State and viewer
// are looked up on each call, so a test handed out once follows later inputs; without a game the
// answer is yes.
ViewSightTest GameBoardWidget::viewSightTest() {
    // The layers are children of this widget's content, so the widget outlives every call.
    return [this](const Position& cell, const std::string* unitId) {
        const DebugGameplayState* ui = m_inputs.gameplayState;
        const GameState* game = ui ? ui->gameManager.gameState.get() : nullptr;
        return game == nullptr || game->isCellEventSeenBy(cell, unitId, ui->visionPlayer());
    };
}

void GameBoardWidget::syncControllers() {
    const auto corner = [this](const Position& cell) { return tileToScreen(cell.row, cell.col); };
    // A layer is replaced when its controller changes, and made again when the controller is the
    // same but the widget is gone. The marker is updated even for a null controller, so an absent
    // one causes no work on the next rebuild.
    if (m_inputs.vfxController != m_vfxFor || (m_vfxFor && !m_vfx)) {
        retireWidget(m_vfx);
        m_vfx = nullptr;
        m_vfxFor = m_inputs.vfxController;
        if (m_inputs.vfxController) {
            auto* vfx = new VfxRenderer(
                *m_inputs.vfxController, [this](int row, int col) { return tileToScreen(row, col); },
                QSizeF(m_layout.tileWidth, m_layout.tileHeight), m_content, m_ticker);
            vfx->setSightTest(viewSightTest());
            // The content may be visible already, and Qt does not show a child that is added to a
            // visible parent.
            vfx->show();
            m_vfx = vfx;
        }
    }
    if (m_inputs.hitsplatController != m_hitsplatsFor || (m_hitsplatsFor && !m_hitsplats)) {
        retireWidget(m_hitsplats);
        m_hitsplats = nullptr;
        m_hitsplatsFor = m_inputs.hitsplatController;
        if (m_inputs.hitsplatController) {
            m_hitsplats = new HitsplatOverlay(
                *m_inputs.hitsplatController,
                [this](const Position& cell) { return floatingNumberAnchor(cell.row, cell.col); }, m_content);
            m_hitsplats->setSightTest(viewSightTest());
            m_hitsplats->show();
        }
    }
    if (m_inputs.socketNotificationController != m_socketsFor || (m_socketsFor && !m_sockets)) {
        retireWidget(m_sockets);
        m_sockets = nullptr;
        m_socketsFor = m_inputs.socketNotificationController;
        if (m_inputs.socketNotificationController) {
            m_sockets = new SocketNotificationOverlay(*m_inputs.socketNotificationController, corner,
                                                      m_layout.tileWidth, m_content);
            m_sockets->setSightTest(viewSightTest());
            m_sockets->show();
        }
    }
}

// Fits the layers to the content's present size, so it needs content and must run after
// ensureContent. The grid is only moved to the margin here. New cell mappings are handed out just
// when the tile size changed.
void GameBoardWidget::updateGeometryOfLayers(bool tileChanged) {
    const QRect full(QPoint(0, 0), m_content->size());
    const int margin = static_cast<int>(kMargin);
    m_grid->move(margin, margin);
    m_unitLayer->setGeometry(full);
    m_overlays->setGeometry(full);
    const auto corner = [this](const Position& cell) { return tileToScreen(cell.row, cell.col); };
    if (VfxRenderer* vfx = vfxRenderer()) {
        vfx->setGeometry(full);
        if (tileChanged) {
            vfx->setCellGeometry([this](int row, int col) { return tileToScreen(row, col); },
                                 QSizeF(m_layout.tileWidth, m_layout.tileHeight));
        }
    }
    if (m_hitsplats) {
        // The numbers' layer lies inside the margin.
        m_hitsplats->setGeometry(full.adjusted(margin, margin, -margin, -margin));
        if (tileChanged) {
            m_hitsplats->setAnchorFunction(
                [this](const Position& cell) { return floatingNumberAnchor(cell.row, cell.col); });
        }
    }
    if (m_sockets) {
        m_sockets->setGeometry(full);
        if (tileChanged) {
            m_sockets->setCellGeometry(corner, m_layout.tileWidth);
        }
    }
    if (m_drawNotification) {
        m_drawNotification->setGeometry(full);
    }
}

// Collects the images that are drawn across cells: walking units at their fractional positions,
// and standing units larger than one cell. A standing 1×1 unit goes into neither list. What the
// viewing side may not see is filtered out before an image is made.
void GameBoardWidget::updateUnits() {
    const DebugGameplayState& ui = *m_inputs.gameplayState;
    const GameState& game = *ui.gameManager.gameState;
    const std::optional<Player> viewer = ui.visionPlayer();
    const double tw = m_layout.tileWidth;
    const double th = m_layout.tileHeight;
    const auto sizeOf = [tw, th](const UnitOnBoard& unit) {
        // A large unit also covers the gaps between its cells: 2 cells of 40 px give 2 * 40 + 1 =
        // 81 px.
        return QSizeF(unit.width * tw + (unit.width - 1), unit.height * th + (unit.height - 1));
    };
    // Another side's unit hidden by stealth, invisibility or a bush is left out, as in its cell.
    const auto concealed = [&](const UnitOnBoard& unit) {
        return viewer && unit.owner != viewer && game.isUnitConcealed(unit, viewer);
    };

    std::vector<BoardUnitImage> walking;
    std::vector<BoardUnitImage> multiCell;
    if (m_layout.drawsCells) {
        for (const auto& [id, visual] : m_inputs.animatingPositions) {
            const UnitOnBoardPtr* found = game.unitsById.get(id);
            // A unit can leave the match while its walk is still listed, so a missing or null
            // entry is skipped.
            if (!found || !*found) {
                continue;
            }
            const UnitOnBoardPtr& unit = *found;
            if (viewer && unit->owner != viewer) {
                // Visibility is kept per whole cell, so a walker counts as standing on the nearest
                // one: row 3.6 is tested as row 4.
                const Position cell(static_cast<int>(std::lround(visual.row)),
                                    static_cast<int>(std::lround(visual.col)));
                if (!game.isVisibleTo(cell, *viewer) && !game.isBuildingFogged(cell, *viewer)) {
                    continue;
                }
                if (concealed(*unit)) {
                    continue;
                }
            }
            BoardUnitImage image;
            image.unit = unit;
            // The position names the unit's middle cell, so the image starts (width - 1) / 2 cells
            // before it. A unit 3 wide at column 5 with 40 px tiles starts at 4 * 41 = 164 plus
            // the margin.
            const double left = (visual.col - (unit->width - 1) / 2) * (tw + 1) + kMargin;
            const double top = (visual.row - (unit->height - 1) / 2) * (th + 1) + kMargin;
            image.box = QRectF(QPointF(left, top), sizeOf(*unit));
            image.flags.isMoving = true;
            walking.push_back(std::move(image));
        }

        const UnitOnBoardPtr selected = ui.selectedUnit();
        // A larger unit covers its cells' tint: the frame of an attack target marks it as lit.
        const std::vector<UnitOnBoardPtr> lit =
            ui.showAttacks && selected ? BoardCellModel::litAttackTargets(ui, selected) : std::vector<UnitOnBoardPtr>{};
        for (const auto& [id, unit] : game.unitsById) {
            // Walking units are already in the first list and would be drawn twice.
            if (!unit || (unit->width <= 1 && unit->height <= 1) || m_inputs.animatingPositions.count(id) != 0) {
                continue;
            }
            const std::vector<Position> footprint = computeFootprint(unit->position, unit->width, unit->height);
            if (viewer && unit->owner != viewer) {
                // One visible cell of the footprint is enough to show the whole unit.
                const bool seen = std::any_of(footprint.begin(), footprint.end(),
                                              [&](const Position& cell) { return game.isVisibleTo(cell, *viewer); });
                if (!seen || concealed(*unit)) {
                    continue;
                }
            }
            // The box starts at the footprint's smallest row and column, since the unit's position
            // may lie inside the footprint.
            int minRow = unit->position.row;
            int minCol = unit->position.col;
            for (const Position& cell : footprint) {
                minRow = std::min(minRow, cell.row);
                minCol = std::min(minCol, cell.col);
            }
            BoardUnitImage image;
            image.unit = unit;
            image.box = QRectF(tileToScreen(minRow, minCol), sizeOf(*unit));
            image.opacity = BoardCellModel::unitOpacityFor(*unit, game, viewer);
            image.selected = selected && selected->instanceId == unit->instanceId;
            image.flags.isAttackTarget = std::any_of(lit.begin(), lit.end(), [&unit](const UnitOnBoardPtr& target) {
                return target->instanceId == unit->instanceId;
            });
            multiCell.push_back(std::move(image));
        }
    }
    // Runs even when no cells are drawn; both lists are then empty, so no images from an earlier
    // layout are passed on.
    m_unitLayer->setImages(std::move(walking), std::move(multiCell));
}

// Gives the overlay renderer the same tile geometry and walking positions as the unit layer, so
// that a unit's overlays can move with its image.
void GameBoardWidget::updateOverlayInputs() {
    const DebugGameplayState& ui = *m_inputs.gameplayState;
    const GameState& game = *ui.gameManager.gameState;
    const std::optional<Player> viewer = ui.visionPlayer();
    UnitOverlayRenderer::Inputs inputs;
    inputs.controller = m_inputs.unitOverlayController;
    for (const auto& [id, unit] : game.unitsById) {
        inputs.units.push_back(unit);
    }
    inputs.cellToScreen = [this](int row, int col) { return tileToScreen(row, col); };
    inputs.cellSize = QSizeF(m_layout.tileWidth, m_layout.tileHeight);
    for (const auto& [id, visual] : m_inputs.animatingPositions) {
        inputs.visualPositions[id] = UnitOverlayRenderer::VisualPosition{visual.row, visual.col};
    }
    // Without a viewing player these fields keep their defaults, and no sight limits are passed.
    if (viewer) {
        const CellSet* seen = game.visiblePositions.get(*viewer);
        // A viewer with no recorded cells gets an empty set, which means that nothing is seen, not
        // that there is no limit.
        inputs.visibleCells = seen ? *seen : CellSet();
        inputs.viewingPlayer = viewer;
        std::set<std::string> hidden;
        for (const auto& [id, unit] : game.unitsById) {
            if (unit && unit->owner != viewer && game.isUnitConcealed(*unit, viewer)) {
                hidden.insert(id);
            }
        }
        inputs.concealedUnitIds = std::move(hidden);
    }
    m_overlays->setInputs(std::move(inputs));
}

// Keeps at most one draw notification. Rebuilds happen often while one is showing, so the key made
// of the effect id and card name decides whether the widget stays or is replaced.
void GameBoardWidget::updateDrawNotification() {
    if (!m_inputs.activeDrawNotification || !m_drawFactory) {
        retireWidget(m_drawNotification);
        m_drawNotification = nullptr;
        m_drawKey.clear();
        return;
    }
    const DrawVfxInfo& info = *m_inputs.activeDrawNotification;
    const std::string key = "draw_" + info.vfxId + "_" + info.cardName;
    // The key alone is not enough: if the widget is gone, or the factory returned none, the next
    // rebuild tries again.
    if (key == m_drawKey && m_drawNotification) {
        return;
    }
    retireWidget(m_drawNotification);
    DrawNotificationRequest request;
    request.notification = info;
    request.playerName = m_inputs.drawNotificationPlayerName.value_or("Opponent");
    request.onComplete = m_inputs.onDrawNotificationComplete;
    request.cellToScreen = [this](const Position& cell) { return tileToScreen(cell.row, cell.col); };
    // The tile width is fixed when the request is made, while cellToScreen above reads the layout
    // at each call.
    request.tileWidth = m_layout.tileWidth;
    request.key = key;
    m_drawNotification = m_drawFactory(request, m_content);
    m_drawKey = key;
    if (m_drawNotification) {
        // Parented here as well, whatever the factory did with the parent it was given; setParent
        // hides the widget, so show follows.
        m_drawNotification->setParent(m_content);
        m_drawNotification->setGeometry(QRect(QPoint(0, 0), m_content->size()));
        m_drawNotification->show();
    }
}

// Raises the layers from bottom to top, leaving the grid lowest and the draw notification highest.
// It is needed after each rebuild, because a layer made again late would otherwise lie above those
// that belong over it.
void GameBoardWidget::restack() {
    for (QWidget* layer : std::initializer_list<QWidget*>{m_grid, m_unitLayer, m_overlays, m_vfx, m_hitsplats,
                                                          m_sockets, m_drawNotification}) {
        if (layer) {
            layer->raise();
        }
    }
}

void GameBoardWidget::rebuild() {
    const GameState* game = m_inputs.gameplayState ? m_inputs.gameplayState->gameManager.gameState.get() : nullptr;
    // Kept for the tile comparison below, since m_layout is overwritten next.
    const Layout previous = m_layout;
    m_layout =
        layoutFor(QSizeF(size()), game ? game->boardWidth : 0, game ? game->boardHeight : 0, m_inputs.squareCells);
    // With no match the old board is dropped and a repaint requested, which leaves the plain
    // background.
    if (!game) {
        dropContent();
        update();
        return;
    }
    if (m_layout.cameraEngaged) {
        reportFollowCam();
    }
    // Must come before the steps below, which all work on the content and its layers.
    ensureContent(m_layout.cameraEngaged);
    // Layers made now already have this layout's cell mapping.
    syncControllers();
    const bool tileChanged = previous.tileWidth != m_layout.tileWidth || previous.tileHeight != m_layout.tileHeight;

    if (m_layout.drawsCells) {
        BoardGridInputs grid;
        grid.boardWidth = game->boardWidth;
        grid.boardHeight = game->boardHeight;
        grid.tileWidth = m_layout.tileWidth;
        grid.tileHeight = m_layout.tileHeight;
        grid.layoutKey = m_layout.layoutKey;
        grid.gameplayState = m_inputs.gameplayState;
        // The grid is told which units are walking, because updateUnits draws those at their
        // moving positions.
        for (const auto& [id, visual] : m_inputs.animatingPositions) {
            grid.walkingUnitIds.insert(id);
        }
        grid.onCellTap = m_inputs.onCellTap;
        grid.onCellSecondaryTap = m_inputs.onCellSecondaryTap;
        grid.onSelectedElementPositionChanged = m_inputs.onSelectedElementPositionChanged;
        grid.actingUnit = m_inputs.actingUnit;
        grid.hasPendingSummon = m_inputs.hasPendingSummon;
        grid.hideSetupHighlights = m_inputs.hideSetupHighlights;
        m_grid->build(std::move(grid));
        m_grid->show();
    } else {
        // A hidden grid also takes no taps, so cells under a pixel in size cannot be hit.
        m_grid->hide();
    }
    updateUnits();
    updateOverlayInputs();
    updateGeometryOfLayers(tileChanged);
    updateDrawNotification();
    restack();
}

} // namespace zd
