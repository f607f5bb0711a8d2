/*
 * Draws the overlays attached to units on the board. Inputs from the board view and change notices
 * from the controller both end in _rebuild(), which filters units by what the viewer may see and
 * collects their overlays, cells, screen points and sizes into m_collected. _updateFrames() then
 * holds a ticker subscription only while that collection has overlays and the widget is visible.
 * Each tick requests a repaint, and paintEvent() stamps the time into m_collected and paints it by
 * way of m_layer.
 */
#include "widgets/unit_overlay_renderer.h"

#include "game/core/models/unit_on_board.h"
#include "vfx/unit_overlay_controller.h"

#include <QDateTime>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>
#include <utility>

namespace zd {

UnitOverlayRenderer::UnitOverlayRenderer(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

// Drops the connection while the members still exist, so no late notification can start a rebuild
// on a half-destroyed object.
UnitOverlayRenderer::~UnitOverlayRenderer() { _listenTo(nullptr); }

void UnitOverlayRenderer::setClock(std::function<int64_t()> nowMs) { m_clock = std::move(nowMs); }

void UnitOverlayRenderer::setInputs(Inputs inputs) {
    m_inputs = std::move(inputs);
    // m_listening is a QPointer, so a controller that has been destroyed compares as null here.
    // Passing the same live controller again keeps the existing connection.
    if (m_inputs.controller != m_listening.data()) {
        _listenTo(m_inputs.controller);
    }
    _rebuild();
}

void UnitOverlayRenderer::_listenTo(UnitOverlayController* controller) {
    // At most one connection exists at a time. If the old one stayed, the previous controller
    // would go on triggering rebuilds.
    if (m_connection) {
        disconnect(m_connection);
        m_connection = {};
    }
    m_listening = controller;
    if (controller != nullptr) {
        m_connection =
            connect(controller, &UnitOverlayController::changed, this, &UnitOverlayRenderer::_onControllerChanged);
    }
}

void UnitOverlayRenderer::_onControllerChanged() { _rebuild(); }

bool UnitOverlayRenderer::_isShown(const UnitOnBoard& unit) const {
    // Sight limits units only when both the player and the cell set are given; with either one
    // absent every unit passes this step.
    const bool everythingVisible = !m_inputs.viewingPlayer || !m_inputs.visibleCells;
    const bool visible =
        everythingVisible || unit.owner == m_inputs.viewingPlayer || m_inputs.visibleCells->contains(unit.position);
    if (!visible) {
        return false;
    }
    // Concealment is tested after sight and on its own, so a listed id is hidden even if the
    // viewer owns the unit.
    return !(m_inputs.concealedUnitIds && m_inputs.concealedUnitIds->contains(unit.instanceId));
}

QPointF UnitOverlayRenderer::screenPointOf(const UnitOnBoard& unit) const {
    if (!m_inputs.cellToScreen) {
        return {};
    }
    const auto moving = m_inputs.visualPositions.find(unit.instanceId);
    if (moving == m_inputs.visualPositions.end()) {
        return m_inputs.cellToScreen(unit.position.row, unit.position.col);
    }
    const double r = moving->second.row;
    const double c = moving->second.col;
    // Interpolates between neighbouring cells, taking x from the column fraction and y from the
    // row fraction. With 64-pixel cells from the origin, row 2.25 and column 3 lie between y 128
    // and 192, giving y = 128 + 64 * 0.25 = 144, while x stays 192. On a whole number floor and
    // ceil agree and the fraction is 0, so the cell's own point results.
    const int rowBelow = static_cast<int>(std::floor(r));
    const int rowAbove = static_cast<int>(std::ceil(r));
    const int colBelow = static_cast<int>(std::floor(c));
    const int colAbove = static_cast<int>(std::ceil(c));
    const QPointF p = m_inputs.cellToScreen(rowBelow, colBelow);
    const QPointF q = m_inputs.cellToScreen(rowBelow, colAbove);
    const QPointF below = m_inputs.cellToScreen(rowAbove, colBelow);
    return {p.x() + (q.x() - p.x()) * (c - colBelow), p.y() + (below.y() - p.y()) * (r - rowBelow)};
}

void UnitOverlayRenderer::_rebuild() {
    ++m_rebuilds;
    MultiUnitOverlayPainter::Inputs collected;
    collected.cellSize = m_inputs.cellSize;
    // Reads the guarded pointer rather than m_inputs.controller, which would dangle once the
    // controller is destroyed.
    if (const UnitOverlayController* controller = m_listening.data()) {
        for (const auto& unit : m_inputs.units) {
            if (!unit || !_isShown(*unit)) {
                continue;
            }
            for (auto& overlay : controller->getOverlaysForUnit(unit->instanceId)) {
                // The id is copied out before the overlay is moved. If two overlays share an id,
                // the later one replaces the earlier.
                const std::string id = overlay.id;
                collected.overlays.insert_or_assign(id, std::move(overlay));
                collected.boardPositions[unit->instanceId] = unit->position;
                collected.screenPositions[unit->instanceId] = screenPointOf(*unit);
                collected.footprints[unit->instanceId] =
                    QSize(static_cast<int>(unit->width), static_cast<int>(unit->height));
            }
        }
    }
    // The new collection must be in place before _updateFrames(), which decides from it. The full
    // update() also erases overlays that have just gone, since a tick covers only the bounds of
    // current ones.
    m_collected = std::move(collected);
    _updateFrames();
    update();
}

void UnitOverlayRenderer::_updateFrames() {
    const bool wanted = !m_collected.overlays.empty() && isVisible();
    if (wanted && !m_frames.active()) {
        // Each frame repaints only where overlays are drawn: the rest of the board lies still.
        m_frames = Ticker::instance().subscribe([this](int64_t) {
            const QRect painted = MultiUnitOverlayPainter(m_collected).paintedBounds().toAlignedRect();
            if (!painted.isEmpty()) {
                update(painted.adjusted(-1, -1, 1, 1));
            }
        });
    } else if (!wanted && m_frames.active()) {
        m_frames.cancel();
    }
}

void UnitOverlayRenderer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _updateFrames();
}

void UnitOverlayRenderer::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    _updateFrames();
}

void UnitOverlayRenderer::paintEvent(QPaintEvent* event) {
    if (m_collected.overlays.empty()) {
        return;
    }
    // One clock reading feeds both time fields, so they agree within a frame: 1500 ms gives 1.5 s.
    const int64_t nowMs = m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
    m_collected.timeSeconds = static_cast<double>(nowMs) / 1000.0;
    m_collected.nowMs = nowMs;
    const MultiUnitOverlayPainter overlays(m_collected);
    const QRect area = overlays.paintedBounds().toAlignedRect() & event->rect();
    if (area.isEmpty()) {
        return;
    }
    // The overlays are painted into a kept image first: the blur and glow routines fill a plain
    // image in one pass of their own, where the painter of a widget would split every large
    // gradient across its thread pool. Only the part this frame paints is cleared and shown;
    // whatever lies outside it was cleared in the frame that showed it, or never shown.
    const double scale = devicePixelRatioF();
    // Rounded up so that a fractional scale loses no edge pixels: 101 points at scale 1.25 are
    // 126.25 pixels, stored as 127.
    const QSize pixels(static_cast<int>(std::ceil(width() * scale)), static_cast<int>(std::ceil(height() * scale)));
    if (m_layer.size() != pixels) {
        m_layer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    }
    // Rounds outward to whole device pixels, then stays inside the image. At scale 1.5, x 3 with
    // width 5 spans 4.5 to 12, so the pixels from 4 up to 12 are taken.
    const QRect source =
        QRectF(area.x() * scale, area.y() * scale, area.width() * scale, area.height() * scale).toAlignedRect() &
        m_layer.rect();
    {
        // The enclosing block ends this painter before the image is read below.
        QPainter layer(&m_layer);
        // Source mode replaces pixels. Filling with transparent in SourceOver mode would leave the
        // previous frame standing.
        layer.setCompositionMode(QPainter::CompositionMode_Source);
        layer.fillRect(source, Qt::transparent);
        layer.setCompositionMode(QPainter::CompositionMode_SourceOver);
        layer.setRenderHint(QPainter::Antialiasing);
        layer.scale(scale, scale);
        overlays.paint(layer);
    }
    QPainter painter(this);
    painter.drawImage(QRectF(source.x() / scale, source.y() / scale, source.width() / scale, source.height() / scale),
                      m_layer, source);
}

} // namespace zd
