#pragma once

#include "screens/debug/widgets/board_camera_math.h"
#include "widgets/ticker.h"

#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <set>

class QGraphicsProxyWidget;
class QGraphicsScene;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

namespace zd {

// One scroll bar of the board camera: a rounded dark track along one edge with a light thumb
// whose length and place tell how much of the content the window shows and where. It only
// paints; the camera hands it the pointer on its thumb.
class PanScrollbar : public QWidget {
    Q_OBJECT
public:
    PanScrollbar(Qt::Orientation axis, QWidget* parent = nullptr);

    Qt::Orientation axis() const { return m_axis; }
    // The window and scaled content lengths on the bar's axis and the offset on it; the bar hides
    // while the content is not longer than the window.
    void setState(double viewport, double scaledContent, double offset);
    const std::optional<BoardCameraMath::Thumb>& thumb() const { return m_thumb; }
    // The thumb's box in the bar's own coordinates (empty while hidden).
    QRectF thumbRect() const;
    double viewportLength() const { return m_viewport; }
    double contentLength() const { return m_content; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Orientation m_axis;
    double m_viewport = 0;
    double m_content = 0;
    std::optional<BoardCameraMath::Thumb> m_thumb;
};

// The window onto a board that does not fit its area. It holds the board's content at full size
// and shows it scaled by the zoom and moved by the offset: the mouse wheel zooms about the
// window's centre, a drag anywhere moves the content (a click that never becomes a drag still
// reaches what lies beneath), W/A/S/D and the arrow keys pan at a steady speed on the frame
// ticker while held, and the two scroll bars can be dragged by their thumbs. The content always
// covers the window where it is long enough, and is centred where it is not.
//
// It starts centred on a focus point and keeps that point in the middle until the player first
// moves it (a drag, the wheel, a pan key or a scroll bar): a board is often laid out at a
// provisional size, and its champion may reach its cell only after the camera is made, so a new
// window size or focus point re-centres an untouched camera. Once moved, it never centres again:
// a new window or content size only keeps the zoom and offset within their new limits. Zoom and
// pan move and scale the content; it is not rebuilt. Keys other than the pan keys pass on to the widgets around it.
class BoardCameraViewport : public QWidget {
    Q_OBJECT
public:
    // Takes the content (which must have no parent) and shows it; the focus point is in content
    // coordinates at zoom 1.
    BoardCameraViewport(QWidget* content, QSizeF viewport, QSizeF contentSize, QPointF focusPoint,
                        QWidget* parent = nullptr, Ticker& ticker = Ticker::instance());
    ~BoardCameraViewport() override;

    // New sizes from the board: nothing when neither changed; else the zoom is kept between the
    // new cover zoom and the largest, the offset re-centred on the focus point (untouched camera)
    // or kept within its new limits (moved by the player), and both are published.
    void setSizes(QSizeF viewport, QSizeF contentSize);
    // A new point to centre on, in content coordinates at zoom 1: an untouched camera centres on
    // it at once; one the player has moved keeps its place.
    void setFocusPoint(QPointF focusPoint);
    // The player has moved the view (drag, wheel, pan key or scroll bar).
    bool movedByPlayer() const { return m_movedByPlayer; }

    QWidget* content() const { return m_content; }
    QSizeF viewportSize() const { return m_viewport; }
    QSizeF contentSize() const { return m_contentSize; }
    QPointF offset() const { return m_offset; }
    double zoom() const { return m_zoom; }
    double coverZoom() const { return BoardCameraMath::coverZoom(m_viewport, m_contentSize); }
    QSizeF scaledContent() const { return m_contentSize * m_zoom; }
    // A point of the content at zoom 1 in the window's coordinates, and back.
    QPointF contentToViewport(QPointF point) const { return m_offset + point * m_zoom; }
    QPointF viewportToContent(QPointF point) const { return (point - m_offset) / m_zoom; }

    // The widget that takes the keyboard focus for panning (named "BoardCamera") and receives
    // the pointer and the wheel.
    QWidget* focusTarget() const;
    PanScrollbar* horizontalBar() const { return m_horizontalBar; }
    PanScrollbar* verticalBar() const { return m_verticalBar; }
    // The pan ticker runs (some pan key is held).
    bool isPanning() const { return m_keyTicks.active(); }

    // One frame of keyboard panning at the ticker's frame time.
    void onKeyTick(int64_t frameUs);
    // Moves the offset along one axis by the amount, kept within its limits; published only
    // when it changed.
    void scrollAxis(Qt::Orientation axis, double amount);

signals:
    // Every published (offset, zoom) pair.
    void cameraChanged(QPointF offset, double zoom);

protected:
    void showEvent(QShowEvent* event) override;

private:
    class View;
    friend class View;

    QPointF clampAt(QPointF offset, double zoom) const;
    void syncCam();
    void layoutChildren();
    void onWheel(QWheelEvent* event);
    // Handled for every event of a pan key; false for any other key.
    bool onKey(QKeyEvent* event, bool pressed);
    void releaseKeys();
    void panBy(QPointF movement);
    void centreOnFocus();
    PanScrollbar* barUnder(QPointF point) const;
    static bool isPanKey(int key);

    Ticker& m_ticker;
    QWidget* m_content;
    QSizeF m_viewport;
    QSizeF m_contentSize;
    double m_zoom = 1;
    QPointF m_offset;
    QPointF m_focusPoint;
    bool m_movedByPlayer = false;
    View* m_view = nullptr;
    QGraphicsScene* m_scene = nullptr;
    QGraphicsProxyWidget* m_proxy = nullptr;
    PanScrollbar* m_horizontalBar = nullptr;
    PanScrollbar* m_verticalBar = nullptr;
    std::set<int> m_heldKeys;
    std::optional<int64_t> m_lastTickUs;
    Ticker::Subscription m_keyTicks;
    bool m_shownOnce = false;
};

} // namespace zd
