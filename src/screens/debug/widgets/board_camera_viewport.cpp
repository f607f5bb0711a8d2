/*
 * Shows a content widget through a graphics view and moves it by setting the position and scale of
 * its proxy item. Mouse, wheel and key events reach the inner view first, which hands pans, zooms
 * and thumb drags to the camera and the remaining pointer events to the content. A changed offset
 * or zoom goes out through syncCam, which brings the proxy, the bars and the listeners into step.
 * Until the player moves the camera it follows the focus point; afterwards m_movedByPlayer keeps
 * the player's position, which a resize only clamps.
 */
#include "screens/debug/widgets/board_camera_viewport.h"

#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace zd {

namespace {

constexpr QRgb kBackground = 0xFF212121;
constexpr double kBarRadius = BoardCameraMath::kBarThickness / 2.0;

double along(Qt::Orientation axis, QPointF point) { return axis == Qt::Horizontal ? point.x() : point.y(); }

// Rounds up so that a fractional length is fully covered, 10.2 to 11, and turns a negative length
// into 0.
int pixels(double length) { return std::max(0, static_cast<int>(std::ceil(length))); }

} // namespace

// ---- PanScrollbar ----

PanScrollbar::PanScrollbar(Qt::Orientation axis, QWidget* parent) : QWidget(parent), m_axis(axis) {
    // The camera takes the pointer on the thumb itself; elsewhere it reaches the board.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Track and thumb are translucent, so no background may be filled in under them.
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

// Keeps the two lengths as well as the thumb, because a thumb drag reads them back to turn pointer
// movement into scrolling. The bar hides itself when there is no thumb.
void PanScrollbar::setState(double viewport, double scaledContent, double offset) {
    m_viewport = viewport;
    m_content = scaledContent;
    m_thumb = BoardCameraMath::thumb(viewport, scaledContent, offset);
    setVisible(m_thumb.has_value());
    update();
}

// In the bar's own coordinates; barUnder shifts it by the bar's position before testing a point.
QRectF PanScrollbar::thumbRect() const {
    if (!m_thumb) {
        return {};
    }
    const double thickness = BoardCameraMath::kBarThickness;
    return m_axis == Qt::Horizontal ? QRectF(m_thumb->start, 0, m_thumb->length, thickness)
                                    : QRectF(0, m_thumb->start, thickness, m_thumb->length);
}

void PanScrollbar::paintEvent(QPaintEvent*) {
    if (!m_thumb) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = m_axis == Qt::Horizontal ? QRectF(0, 0, m_viewport, BoardCameraMath::kBarThickness)
                                                  : QRectF(0, 0, BoardCameraMath::kBarThickness, m_viewport);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 51));
    painter.drawRoundedRect(track, kBarRadius, kBarRadius);
    QPen border(QColor(0, 0, 0, 89));
    border.setWidthF(0.5);
    painter.setPen(border);
    painter.setBrush(QColor(255, 255, 255, 153));
    painter.drawRoundedRect(thumbRect(), kBarRadius, kBarRadius);
}

// ---- The view that shows the content ----

// A graphics view without scroll bars of its own, whose one item is the content. It turns the
// wheel, drags, thumb drags and the pan keys over to the camera and passes the rest on: pointer
// events that never became a drag to the content, other keys up to the widgets around it.
class BoardCameraViewport::View : public QGraphicsView {
public:
    View(BoardCameraViewport& camera, QGraphicsScene* scene) : QGraphicsView(scene, &camera), m_camera(camera) {
        setObjectName(QStringLiteral("BoardCamera"));
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // A fixed corner and no anchors leave the camera as the only one to place the content;
        // otherwise the view could shift it on a resize.
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setTransformationAnchor(QGraphicsView::NoAnchor);
        setResizeAnchor(QGraphicsView::NoAnchor);
        setBackgroundBrush(QColor::fromRgba(kBackground));
        setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    bool event(QEvent* event) override {
        // A pan key is the camera's even where the screen binds it to a shortcut.
        if (event->type() == QEvent::ShortcutOverride && isPanKey(static_cast<QKeyEvent*>(event)->key())) {
            // Accepting the override makes Qt send the key on as an ordinary key press instead of
            // firing the shortcut.
            event->accept();
            return true;
        }
        return QGraphicsView::event(event);
    }
    // The base class is not called, so the wheel over the board zooms and never reaches the
    // content.
    void wheelEvent(QWheelEvent* event) override { m_camera.onWheel(event); }
    void keyPressEvent(QKeyEvent* event) override {
        if (!m_camera.onKey(event, true)) {
            event->ignore();
        }
    }
    void keyReleaseEvent(QKeyEvent* event) override {
        if (!m_camera.onKey(event, false)) {
            event->ignore();
        }
    }
    void focusOutEvent(QFocusEvent* event) override {
        // Keys let go while another widget has the focus never arrive here.
        m_camera.releaseKeys();
        QGraphicsView::focusOutEvent(event);
    }

    void mousePressEvent(QMouseEvent* event) override {
        // Whichever button is pressed, the view takes the focus, so the pan keys work again after
        // another widget had it.
        setFocus(Qt::MouseFocusReason);
        if (event->button() == Qt::LeftButton) {
            // A thumb comes before the content under it: the press ends here, and the content
            // hears nothing of it.
            if (PanScrollbar* bar = m_camera.barUnder(event->position())) {
                m_thumbBar = bar;
                m_last = event->position();
                event->accept();
                return;
            }
            // The press still goes on to the content below, since it may turn out to be a tap;
            // only the later movement decides.
            m_pressed = true;
            m_dragging = false;
            m_pressAt = event->position();
            m_last = m_pressAt;
        }
        QGraphicsView::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (m_thumbBar) {
            const Qt::Orientation axis = m_thumbBar->axis();
            const double drag = along(axis, event->position()) - along(axis, m_last);
            m_last = event->position();
            // Read again on each move, because the scroll sent to the camera, or a resize, can
            // change the bar's state during the drag.
            const auto thumb = m_thumbBar->thumb();
            if (thumb) {
                m_camera.scrollAxis(axis, BoardCameraMath::thumbDragScroll(drag, m_thumbBar->viewportLength(),
                                                                           m_thumbBar->contentLength(), thumb->length));
            }
            return;
        }
        if (m_pressed && (event->buttons() & Qt::LeftButton)) {
            // Below the platform's drag distance a small tremble still counts as a tap, and the
            // moves go to the content. m_last is still the press point when the limit is passed,
            // so the first pan makes up the distance already covered.
            if (!m_dragging && (event->position() - m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
                m_dragging = true;
            }
            if (m_dragging) {
                m_camera.panBy(event->position() - m_last);
                m_last = event->position();
                return;
            }
        }
        QGraphicsView::mouseMoveEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && m_thumbBar) {
            m_thumbBar = nullptr;
            return;
        }
        if (event->button() == Qt::LeftButton && m_pressed) {
            m_pressed = false;
            // Reads the flag and clears it in one step, so the next press starts without a drag.
            if (std::exchange(m_dragging, false)) {
                // A drag is no tap: the content hears its press end far outside itself.
                const QPointF away(-1e6, -1e6);
                // The content did get the press, so it must get a release too, or it would go on
                // believing the button is down. Only the position differs from the real event.
                QMouseEvent ended(event->type(), away, mapToGlobal(away), event->button(), event->buttons(),
                                  event->modifiers(), event->pointingDevice());
                QGraphicsView::mouseReleaseEvent(&ended);
                return;
            }
        }
        QGraphicsView::mouseReleaseEvent(event);
    }

private:
    BoardCameraViewport& m_camera;
    // Set only while a thumb is being dragged; it decides whether moves scroll a bar or pan the
    // board.
    PanScrollbar* m_thumbBar = nullptr;
    bool m_pressed = false;
    bool m_dragging = false;
    QPointF m_pressAt;
    // The last pointer position already turned into movement; the next drag step is measured from
    // it.
    QPointF m_last;
};

// ---- BoardCameraViewport ----

BoardCameraViewport::BoardCameraViewport(QWidget* content, QSizeF viewport, QSizeF contentSize, QPointF focusPoint,
                                         QWidget* parent, Ticker& ticker)
    : QWidget(parent), m_ticker(ticker), m_content(content), m_viewport(viewport), m_contentSize(contentSize),
      m_focusPoint(focusPoint) {
    setFocusPolicy(Qt::NoFocus);
    m_scene = new QGraphicsScene(this);
    // One item that moves all the time gains nothing from a search index, which would have to be
    // kept up to date.
    m_scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    m_content->resize(pixels(contentSize.width()), pixels(contentSize.height()));
    m_content->setFocusPolicy(Qt::NoFocus);
    // Qt embeds only top-level widgets, so the content must come without a parent. The proxy and
    // the widget then share their lifetime.
    m_proxy = m_scene->addWidget(m_content);
    m_view = new View(*this, m_scene);
    // Focus given to the camera goes on to the view, where the pan keys are handled.
    setFocusProxy(m_view);
    m_verticalBar = new PanScrollbar(Qt::Vertical, this);
    m_horizontalBar = new PanScrollbar(Qt::Horizontal, this);

    // The zoom comes first because the offset depends on the scaled size. It starts at 1, or at
    // the cover zoom if that is larger.
    m_zoom = BoardCameraMath::clampZoom(1.0, coverZoom());
    // The focus point is in unscaled content coordinates, so it is multiplied by the zoom.
    m_offset = BoardCameraMath::centerOn(focusPoint * m_zoom, m_viewport, scaledContent());
    layoutChildren();
    syncCam();
}

BoardCameraViewport::~BoardCameraViewport() {
    // The view tells the camera when it loses the focus, which it does as it goes: it goes while
    // the camera is still whole.
    delete m_view;
    m_view = nullptr;
    // The tick callback holds a pointer to this camera, so it must not run once the camera is
    // gone.
    m_keyTicks.cancel();
}

QWidget* BoardCameraViewport::focusTarget() const { return m_view; }

void BoardCameraViewport::layoutChildren() {
    const int width = pixels(m_viewport.width());
    const int height = pixels(m_viewport.height());
    resize(width, height);
    m_view->setGeometry(0, 0, width, height);
    // The scene is as large as the window, not the content, so the view itself has nothing to
    // scroll and only the proxy moves.
    m_scene->setSceneRect(0, 0, width, height);
    m_view->setSceneRect(0, 0, width, height);
    const int thickness = static_cast<int>(BoardCameraMath::kBarThickness);
    // Leaves one pixel free at the edge: in a window 800 wide the 9-pixel bar starts at 790.
    m_verticalBar->setGeometry(width - 1 - thickness, 0, thickness, height);
    m_horizontalBar->setGeometry(0, height - 1 - thickness, width, thickness);
}

void BoardCameraViewport::setSizes(QSizeF viewport, QSizeF contentSize) {
    // A rebuild with the same sizes ends here and sends no cameraChanged.
    if (viewport == m_viewport && contentSize == m_contentSize) {
        return;
    }
    m_viewport = viewport;
    m_contentSize = contentSize;
    m_content->resize(pixels(contentSize.width()), pixels(contentSize.height()));
    layoutChildren();
    // A larger window can raise the cover zoom above the present one. The zoom is settled before
    // the offset, whose limits depend on it.
    m_zoom = BoardCameraMath::clampZoom(m_zoom, coverZoom());
    if (m_movedByPlayer) {
        m_offset = clampAt(m_offset, m_zoom);
    } else {
        centreOnFocus();
    }
    syncCam();
}

void BoardCameraViewport::setFocusPoint(QPointF focusPoint) {
    m_focusPoint = focusPoint;
    if (m_movedByPlayer) {
        return;
    }
    const QPointF before = m_offset;
    centreOnFocus();
    if (m_offset != before) {
        syncCam();
    }
}

void BoardCameraViewport::centreOnFocus() {
    m_offset = BoardCameraMath::centerOn(m_focusPoint * m_zoom, m_viewport, scaledContent());
}

// Takes the zoom as an argument because onWheel needs the limits of the new zoom before m_zoom
// holds it.
QPointF BoardCameraViewport::clampAt(QPointF offset, double zoom) const {
    return BoardCameraMath::clamp(offset, m_viewport, m_contentSize * zoom);
}

void BoardCameraViewport::syncCam() {
    // An item scales about its own top-left corner by default, so the offset stays that corner's
    // place in the window at any zoom.
    m_proxy->setPos(m_offset);
    m_proxy->setScale(m_zoom);
    const QSizeF scaled = scaledContent();
    m_horizontalBar->setState(m_viewport.width(), scaled.width(), m_offset.x());
    m_verticalBar->setState(m_viewport.height(), scaled.height(), m_offset.y());
    m_horizontalBar->raise();
    m_verticalBar->raise();
    // Sent last, so that listeners find the proxy and the bars already in place.
    emit cameraChanged(m_offset, m_zoom);
}

void BoardCameraViewport::scrollAxis(Qt::Orientation axis, double amount) {
    QPointF moved = m_offset;
    if (axis == Qt::Horizontal) {
        moved.rx() += amount;
    } else {
        moved.ry() += amount;
    }
    moved = clampAt(moved, m_zoom);
    // Set even when the clamp leaves the content where it was: trying to scroll already counts as
    // taking over the camera.
    m_movedByPlayer = true;
    if (moved != m_offset) {
        m_offset = moved;
        syncCam();
    }
}

void BoardCameraViewport::panBy(QPointF movement) {
    m_movedByPlayer = true;
    m_offset = clampAt(m_offset + movement, m_zoom);
    syncCam();
}

void BoardCameraViewport::onWheel(QWheelEvent* event) {
    event->accept();
    // The wheel turned away from the player (up) has a positive angle and zooms in.
    const double verticalDelta = -event->angleDelta().y();
    const double zoom = BoardCameraMath::wheelZoom(m_zoom, verticalDelta, coverZoom());
    // At a limit the clamp returns the limit itself, so the exact comparison holds. Such a wheel
    // turn does not count as a move by the player.
    if (zoom == m_zoom) {
        return;
    }
    m_movedByPlayer = true;
    // Needs both the old and the new zoom, so m_zoom may change only after this line.
    m_offset = clampAt(BoardCameraMath::zoomAboutCentre(m_offset, m_viewport, m_zoom, zoom), zoom);
    m_zoom = zoom;
    syncCam();
}

bool BoardCameraViewport::isPanKey(int key) {
    switch (key) {
    case Qt::Key_W:
    case Qt::Key_A:
    case Qt::Key_S:
    case Qt::Key_D:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        return true;
    default:
        return false;
    }
}

bool BoardCameraViewport::onKey(QKeyEvent* event, bool pressed) {
    if (!isPanKey(event->key())) {
        return false;
    }
    event->accept();
    // A held key repeats as a release and a press: the key stays held throughout.
    if (event->isAutoRepeat()) {
        return true;
    }
    if (pressed) {
        m_heldKeys.insert(event->key());
        // The first key starts the ticks and further keys share them. Forgetting the last frame
        // time makes the first tick a step of 0, so the pause since an earlier pan is not counted.
        if (!m_keyTicks.active()) {
            m_lastTickUs.reset();
            m_keyTicks = m_ticker.subscribe([this](int64_t frameUs) { onKeyTick(frameUs); });
        }
    } else {
        m_heldKeys.erase(event->key());
        // The ticks go on while another pan key is still down.
        if (m_heldKeys.empty()) {
            m_keyTicks.cancel();
        }
    }
    return true;
}

void BoardCameraViewport::releaseKeys() {
    m_heldKeys.clear();
    m_keyTicks.cancel();
}

void BoardCameraViewport::onKeyTick(int64_t frameUs) {
    const double dt = BoardCameraMath::panStepSeconds(m_lastTickUs, frameUs);
    // Stored before the early returns, so that time spent without movement does not add to a later
    // step.
    m_lastTickUs = frameUs;
    if (dt <= 0 || m_heldKeys.empty()) {
        return;
    }
    // A letter and its arrow count as one direction: holding both does not double the speed.
    const auto held = [this](int a, int b) { return m_heldKeys.count(a) != 0 || m_heldKeys.count(b) != 0; };
    const QPointF direction =
        BoardCameraMath::panDirection(held(Qt::Key_A, Qt::Key_Left), held(Qt::Key_D, Qt::Key_Right),
                                      held(Qt::Key_W, Qt::Key_Up), held(Qt::Key_S, Qt::Key_Down));
    // Opposite keys cancel out, and the camera then goes on following the focus point.
    if (direction.isNull()) {
        return;
    }
    m_movedByPlayer = true;
    // At 520 pixels a second a frame of 1/60 s moves about 8.7 pixels, and the longest step
    // allowed about 17.3. Each axis takes the full step on a diagonal.
    const QPointF moved = clampAt(m_offset + direction * dt * BoardCameraMath::kPanSpeed, m_zoom);
    if (moved != m_offset) {
        m_offset = moved;
        syncCam();
    }
}

PanScrollbar* BoardCameraViewport::barUnder(QPointF point) const {
    // The view fills the camera from its corner, so its event positions fit the bars' positions.
    // Where the thumbs overlap, the vertical one wins.
    for (PanScrollbar* bar : {m_verticalBar, m_horizontalBar}) {
        if (bar->isVisible() && bar->thumbRect().translated(bar->pos()).contains(point)) {
            return bar;
        }
    }
    return nullptr;
}

void BoardCameraViewport::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first showing takes the focus; later ones leave it with the widget that has it.
    if (!m_shownOnce) {
        m_shownOnce = true;
        m_view->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace zd
