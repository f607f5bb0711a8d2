#pragma once

#include "config/ui_settings.h"
#include "widgets/ticker.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <optional>

class QPainter;

namespace zd {

// A point that tells its listeners when it is set to a different value.
class CursorPositionNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    std::optional<QPointF> value() const { return m_value; }
    void setValue(std::optional<QPointF> value);

signals:
    void changed(std::optional<QPointF> oldValue, std::optional<QPointF> newValue);

private:
    std::optional<QPointF> m_value;
};

// Draws the stream cursor of a style with its tip or centre at a point: a white shape inside a
// one-pixel black rim over a soft shadow (the crosshair has no shadow). The shapes, pens and
// shadows are made once and shared.
class CursorOverlayPainter {
public:
    // Nothing is drawn without a position.
    static void paint(QPainter& painter, std::optional<QPointF> position, CursorStyle style);
    // The pixels a cursor drawn at position may touch, shadow and rim included.
    static QRect bounds(QPointF position, CursorStyle style);
    // A new style repaints; a new position repaints through the notifier alone.
    static bool shouldRepaint(CursorStyle oldStyle, CursorStyle newStyle) { return oldStyle != newStyle; }
};

// Paints a cursor of our own over the whole application while the stream cursor setting is on,
// so that a capture of the window shows the pointer; the system cursor is hidden then, over
// every control. It wraps the application's content (the navigator with its pages, transitions
// and dialogs) and lies above all of it. Off, it adds nothing: no tracking, no painting, the
// system cursor as usual.
class StreamCursorOverlay : public QWidget {
    Q_OBJECT
public:
    // child: the content beneath the cursor (may be null); ticker: the frames the cursor glides on.
    explicit StreamCursorOverlay(QWidget* child, QWidget* parent = nullptr, Ticker& ticker = Ticker::instance());
    ~StreamCursorOverlay() override;

    QWidget* child() const { return m_child; }
    bool isActive() const { return m_active; }
    // Where the cursor is drawn (none: not drawn), and where the pointer was seen last.
    std::optional<QPointF> paintedPosition() const { return m_position.value(); }
    std::optional<QPointF> targetPosition() const { return m_target; }
    CursorStyle style() const { return m_style; }

    // One frame of the glide towards the pointer: 0.45 of the gap, snapping once under half a pixel.
    void onTick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Layer;

    void onSettingsChanged();
    void apply();
    // Where an event at pos of watched lies in this widget, when watched is part of this window.
    std::optional<QPointF> mapEventPosition(QObject* watched, QPointF pos) const;

    Ticker& m_ticker;
    QPointer<QWidget> m_child;
    Layer* m_layer;
    CursorPositionNotifier m_position;
    std::optional<QPointF> m_target;
    std::optional<QPointF> m_smoothed;
    CursorStyle m_style = CursorStyle::arrow;
    bool m_active = false;
    bool m_cursorHidden = false;
    Ticker::Subscription m_frames;
};

} // namespace zd
