/*
 * Hides the system pointer and draws one that glides after it. An event filter on the application
 * records the pointer in m_target; each tick moves m_smoothed towards it and hands the result to
 * the notifier, whose signal makes the layer repaint the old and new cursor areas. apply switches
 * the override cursor, the filter and the tick subscription on and off together, so they must stay
 * paired there and in the destructor. The painter's paint and bounds share one set of shapes, and
 * bounds has to cover whatever paint touches, or remains of the cursor stay on screen.
 */
#include "widgets/stream_cursor_overlay.h"

#include "utils/gaussian_blur.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRegion>
#include <QWindow>

#include <array>
#include <cmath>

namespace zd {

void CursorPositionNotifier::setValue(std::optional<QPointF> value) {
    // onTick sets the point on each frame, even at rest. Dropping equal values here keeps a still
    // cursor from causing repaints.
    if (value == m_value) {
        return;
    }
    const std::optional<QPointF> old = m_value;
    // Stored before the signal goes out, so a listener that calls value() already gets the new
    // point.
    m_value = value;
    emit changed(old, value);
}

namespace {

// In the shape's units; blurredShadow multiplies it by kShadowScale to get image pixels.
constexpr double kShadowSigma = 1.5;
// Shadows are kept at twice the logical resolution, so they stay smooth on dense screens.
constexpr int kShadowScale = 2;

// A shape's shadow, blurred once: the image and where its top left lies in the shape's coordinates.
struct Shadow {
    QImage image;
    QPointF topLeft;
};

QPainterPath polygon(std::initializer_list<QPointF> points) {
    QPainterPath path;
    path.addPolygon(QPolygonF(points));
    path.closeSubpath();
    return path;
}

Shadow blurredShadow(const QPainterPath& shape) {
    // Three sigmas hold nearly all of a Gaussian. ceil(4.5) + 1 gives 6 units on each side, so the
    // blur fades out before the image ends.
    const double margin = std::ceil(3.0 * kShadowSigma) + 1.0;
    const QRectF area = shape.boundingRect().adjusted(-margin, -margin, margin, margin);
    Shadow shadow;
    shadow.topLeft = area.topLeft();
    // The arrow is 14 by 22 units, 26 by 34 with its margins, and so gets an image of 52 by 68
    // pixels.
    shadow.image =
        QImage(static_cast<int>(std::ceil(area.width() * kShadowScale)),
               static_cast<int>(std::ceil(area.height() * kShadowScale)), QImage::Format_ARGB32_Premultiplied);
    shadow.image.fill(Qt::transparent);
    {
        // The painter has a scope of its own so that it is done with the image before the blur
        // works on the pixels.
        QPainter painter(&shadow.image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(kShadowScale, kShadowScale);
        // Coming after the scale, this offset counts in the shape's units and not in image pixels.
        painter.translate(-area.topLeft());
        // Black at 40 %.
        painter.fillPath(shape, QColor(0, 0, 0, 0x66));
    }
    gaussianBlur(shadow.image, kShadowSigma * kShadowScale);
    // Makes the image draw at its logical size. Set before painting, it would add a second
    // doubling to the painter's own scale.
    shadow.image.setDevicePixelRatio(kShadowScale);
    return shadow;
}

// The shapes, pens and shadows of every style, made on first use and shared.
struct CursorShapes {
    // Members are initialised in the order they are declared. Paths come before the shadows
    // blurred from them, and shadows before the extents that measure them; moving one up would
    // read a member not yet built.
    QPainterPath arrowPath = polygon({{0, 0}, {0, 20}, {5.5, 15.5}, {9, 22}, {12, 20.5}, {8.5, 13.5}, {14, 13.5}});
    QPainterPath arrowShadowPath = arrowPath.translated(1.5, 1.5);
    QPainterPath diamondPath = polygon({{0, -10}, {7, 0}, {0, 10}, {-7, 0}});
    QPainterPath diamondShadowPath = diamondPath.translated(1.5, 1.5);
    // Four arms from 3 to 10 units out, leaving a gap in the middle for the centre dot.
    QPainterPath crosshairPath = [] {
        QPainterPath path;
        for (const auto& [from, to] : std::array<std::pair<QPointF, QPointF>, 4>{
                 {{{-10, 0}, {-3, 0}}, {{3, 0}, {10, 0}}, {{0, -10}, {0, -3}}, {{0, 3}, {0, 10}}}}) {
            path.moveTo(from);
            path.lineTo(to);
        }
        return path;
    }();
    QPainterPath dotShadowPath = [] {
        QPainterPath path;
        path.addEllipse(QPointF(1, 1), 5, 5);
        return path;
    }();

    QBrush fill{Qt::white};
    QBrush crosshairDot{Qt::white};
    // The pen is centred on the edge, so one unit of its two lies outside the shape; the fill
    // painted afterwards covers the inner one.
    QPen outline = [] {
        QPen pen(Qt::black, 2.0);
        pen.setJoinStyle(Qt::RoundJoin);
        return pen;
    }();
    // Twice as wide as the white stroke laid over it, which leaves one unit of black showing all
    // round.
    QPen crosshairOutline = [] {
        QPen pen(Qt::black, 4.0);
        pen.setCapStyle(Qt::RoundCap);
        return pen;
    }();
    QPen crosshairStroke = [] {
        QPen pen(Qt::white, 2.0);
        pen.setCapStyle(Qt::RoundCap);
        return pen;
    }();

    Shadow arrowShadow = blurredShadow(arrowShadowPath);
    Shadow diamondShadow = blurredShadow(diamondShadowPath);
    Shadow dotShadow = blurredShadow(dotShadowPath);

    // What each style may touch about its origin, in the style's own coordinates.
    QRectF arrowExtent = arrowPath.boundingRect().adjusted(-2, -2, 2, 2).united(shadowRect(arrowShadow));
    // The black stroke reaches 2 units beyond the path, round caps included, so 3 leaves one to
    // spare and the extent runs from -13 to 13.
    QRectF crosshairExtent = crosshairPath.boundingRect().adjusted(-3, -3, 3, 3);
    // The rim has radius 5 and a pen of width 2, so it ends 6 units from the centre.
    QRectF dotExtent = QRectF(-6, -6, 12, 12).united(shadowRect(dotShadow));
    QRectF diamondExtent = diamondPath.boundingRect().adjusted(-2, -2, 2, 2).united(shadowRect(diamondShadow));

    static QRectF shadowRect(const Shadow& shadow) {
        // The size in logical units, which relies on blurredShadow having set the pixel ratio; the
        // raw size would be twice as large.
        return QRectF(shadow.topLeft, shadow.image.deviceIndependentSize());
    }
};

const CursorShapes& shapes() {
    static const CursorShapes instance;
    return instance;
}

void drawShadow(QPainter& painter, const Shadow& shadow) { painter.drawImage(shadow.topLeft, shadow.image); }

} // namespace

void CursorOverlayPainter::paint(QPainter& painter, std::optional<QPointF> position, CursorStyle style) {
    if (!position) {
        return;
    }
    const CursorShapes& s = shapes();
    const double x = position->x();
    const double y = position->y();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The shadow images are resampled from double resolution and often land on fractional
    // positions, so they need smooth sampling.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    switch (style) {
    case CursorStyle::arrow:
        // The tip lies one pixel up and left of the pointer.
        painter.translate(x - 1.0, y - 1.0);
        drawShadow(painter, s.arrowShadow);
        // The order matters: the fill has to come after the outline to hide its inner half.
        painter.strokePath(s.arrowPath, s.outline);
        painter.fillPath(s.arrowPath, s.fill);
        break;
    case CursorStyle::crosshair:
        painter.translate(x, y);
        painter.strokePath(s.crosshairPath, s.crosshairOutline);
        painter.strokePath(s.crosshairPath, s.crosshairStroke);
        painter.setPen(Qt::NoPen);
        painter.setBrush(s.crosshairDot);
        painter.drawEllipse(QPointF(0, 0), 1.5, 1.5);
        break;
    case CursorStyle::dot:
        painter.translate(x, y);
        drawShadow(painter, s.dotShadow);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(s.outline);
        // This ring covers radius 4 to 6, and the white disc of radius 4 below fills what is left
        // inside.
        painter.drawEllipse(QPointF(0, 0), 5.0, 5.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(s.fill);
        painter.drawEllipse(QPointF(0, 0), 4.0, 4.0);
        break;
    case CursorStyle::diamond:
        painter.translate(x, y);
        drawShadow(painter, s.diamondShadow);
        painter.strokePath(s.diamondPath, s.outline);
        painter.fillPath(s.diamondPath, s.fill);
        break;
    }
    painter.restore();
}

QRect CursorOverlayPainter::bounds(QPointF position, CursorStyle style) {
    const CursorShapes& s = shapes();
    switch (style) {
    case CursorStyle::arrow:
        // The aligned rectangle grows outwards to whole pixels, and one more on each side leaves
        // room for antialiased edges. The shift by (1, 1) repeats the one in paint, and the two
        // must change together.
        return s.arrowExtent.translated(position - QPointF(1, 1)).toAlignedRect().adjusted(-1, -1, 1, 1);
    case CursorStyle::crosshair:
        return s.crosshairExtent.translated(position).toAlignedRect().adjusted(-1, -1, 1, 1);
    case CursorStyle::dot:
        return s.dotExtent.translated(position).toAlignedRect().adjusted(-1, -1, 1, 1);
    case CursorStyle::diamond:
        return s.diamondExtent.translated(position).toAlignedRect().adjusted(-1, -1, 1, 1);
    }
    return {};
}

// The repaint layer above the content: it takes no pointer events and repaints only where the
// cursor was and where it is now.
class StreamCursorOverlay::Layer : public QWidget {
public:
    Layer(QWidget* parent, const CursorPositionNotifier& position) : QWidget(parent), m_position(position) {
        setObjectName("StreamCursorLayer");
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        connect(&position, &CursorPositionNotifier::changed, this,
                [this](std::optional<QPointF> oldValue, std::optional<QPointF> newValue) {
                    // A region keeps the two areas apart, so a long jump does not repaint all that
                    // lies between them.
                    QRegion dirty;
                    if (oldValue) {
                        dirty += CursorOverlayPainter::bounds(*oldValue, m_style);
                    }
                    if (newValue) {
                        dirty += CursorOverlayPainter::bounds(*newValue, m_style);
                    }
                    if (!dirty.isEmpty()) {
                        update(dirty);
                    }
                });
    }

    void setStyle(CursorStyle style) {
        if (!CursorOverlayPainter::shouldRepaint(m_style, style)) {
            return;
        }
        const CursorStyle old = m_style;
        m_style = style;
        if (const auto at = m_position.value()) {
            // The point stays the same, but the old shape has to be cleared and the new one drawn,
            // and either may be the larger.
            update(QRegion(CursorOverlayPainter::bounds(*at, old)) + CursorOverlayPainter::bounds(*at, style));
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        CursorOverlayPainter::paint(painter, m_position.value(), m_style);
    }

private:
    // Belongs to the overlay. Child widgets are deleted in the QWidget base destructor, after the
    // overlay's own members, so the layer's destructor must not read this.
    const CursorPositionNotifier& m_position;
    CursorStyle m_style = CursorStyle::arrow;
};

StreamCursorOverlay::StreamCursorOverlay(QWidget* child, QWidget* parent, Ticker& ticker)
    : QWidget(parent), m_ticker(ticker), m_child(child) {
    setObjectName("StreamCursorOverlay");
    if (m_child) {
        m_child->setParent(this);
        m_child->setGeometry(rect());
    }
    // Created after the child is adopted, so it is stacked above it, and before apply, which uses
    // m_layer without a check.
    m_layer = new Layer(this, m_position);
    m_layer->setGeometry(rect());
    m_layer->hide();
    connect(&UISettings::instance(), &UISettings::changed, this, &StreamCursorOverlay::onSettingsChanged);
    apply();
}

StreamCursorOverlay::~StreamCursorOverlay() {
    qApp->removeEventFilter(this);
    // Override cursors form a stack. Restoring without having set one would take away an override
    // that belongs to other code.
    if (m_cursorHidden) {
        QGuiApplication::restoreOverrideCursor();
    }
}

void StreamCursorOverlay::onSettingsChanged() {
    if (!UISettings::instance().streamCursorEnabled()) {
        // The ticks are about to stop, so no later frame would clear these. Without the reset,
        // switching the cursor on again would start from a stale point.
        m_target.reset();
        m_smoothed.reset();
        m_position.setValue(std::nullopt);
    }
    apply();
}

void StreamCursorOverlay::apply() {
    const UISettings& settings = UISettings::instance();
    m_active = settings.streamCursorEnabled();
    m_style = settings.cursorStyle();
    m_layer->setStyle(m_style);
    if (m_active) {
        // One flag stands for both the override cursor and the event filter. apply runs again on
        // any settings change, and a second override would need a second restore.
        if (!m_cursorHidden) {
            // An application-wide override wins over every control's own cursor.
            QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
            m_cursorHidden = true;
            qApp->installEventFilter(this);
        }
        if (!m_frames.active()) {
            m_frames = m_ticker.subscribe([this](int64_t) { onTick(); });
        }
        m_layer->setGeometry(rect());
        m_layer->show();
        m_layer->raise();
    } else {
        if (m_cursorHidden) {
            qApp->removeEventFilter(this);
            QGuiApplication::restoreOverrideCursor();
            m_cursorHidden = false;
        }
        // Nothing moves while the cursor is off, so the frames can rest.
        m_frames.cancel();
        m_layer->hide();
    }
}

void StreamCursorOverlay::onTick() {
    if (!m_active) {
        return;
    }
    if (!m_target) {
        // The pointer has left the window. Forgetting the smoothed point as well makes the cursor
        // appear right at the pointer on its return, and not glide in from where it left.
        if (m_smoothed) {
            m_smoothed.reset();
            m_position.setValue(std::nullopt);
        }
        return;
    }
    if (!m_smoothed) {
        m_smoothed = m_target;
    } else {
        const QPointF gap = *m_target - *m_smoothed;
        // The dot product is the squared distance, so 0.25 means half a pixel. A gap of 10 shrinks
        // to 5.5, 3.03 and so on to 0.28 after six frames, and the seventh snaps. Without the snap
        // the point would keep creeping and repainting.
        if (QPointF::dotProduct(gap, gap) < 0.25) {
            m_smoothed = m_target;
        } else {
            m_smoothed = *m_smoothed + 0.45 * gap;
        }
    }
    m_position.setValue(m_smoothed);
}

std::optional<QPointF> StreamCursorOverlay::mapEventPosition(QObject* watched, QPointF pos) const {
    QWidget* top = window();
    if (watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->window() != top) {
            return std::nullopt;
        }
        // mapTo needs top to be an ancestor of the widget or the widget itself, which the window
        // check above guarantees.
        return mapFrom(top, widget->mapTo(top, pos));
    }
    // The native window shares its coordinates with the top-level widget, so one mapping is
    // enough. Until it is created the handle is null and matches no watched object.
    if (watched == top->windowHandle()) {
        return mapFrom(top, pos);
    }
    return std::nullopt;
}

bool StreamCursorOverlay::eventFilter(QObject* watched, QEvent* event) {
    // Only watches: every event goes on to where it was going.
    if (!m_active) {
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    case QEvent::Enter: {
        // Mouse, hover and enter events all derive from QSinglePointEvent in Qt 6, which makes the
        // cast valid. A type added to the cases above must do so too.
        const auto* pointer = static_cast<const QSinglePointEvent*>(event);
        if (const auto at = mapEventPosition(watched, pointer->position())) {
            // Only the target moves here; drawing waits for the tick, so many moves between two
            // frames cost one repaint. An event from another window leaves the target as it was.
            m_target = at;
        }
        break;
    }
    case QEvent::Leave:
        // Only the window's own leave counts: moving between controls inside it is no leave.
        if (watched == window() || watched == window()->windowHandle()) {
            m_target.reset();
        }
        break;
    default:
        break;
    }
    return false;
}

void StreamCursorOverlay::resizeEvent(QResizeEvent*) {
    if (m_child) {
        m_child->setGeometry(rect());
    }
    // The layer shares the overlay's origin and size, so the notifier's point can be painted
    // without mapping.
    m_layer->setGeometry(rect());
}

} // namespace zd
