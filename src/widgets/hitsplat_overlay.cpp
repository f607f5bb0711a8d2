/*
 * Shows short-lived numbers that pop, rise and fade over an anchor point. The overlay listens to
 * the controller's added and removed streams, records the events the viewer may see, and rebuild()
 * brings the child widgets in line with that record. Each widget draws its label once into an
 * image; one clock then drives the pose in which it is painted, and a second slides the widget
 * when its anchor moves. The end of the animation removes nothing here: a number leaves when the
 * removal stream names it.
 */
#include "widgets/hitsplat_overlay.h"

#include "utils/easing.h"
#include "utils/tween_sequence.h"
#include "widgets/shadow_paint.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace zd {

namespace {

using std::chrono::milliseconds;

// These label measures are in logical pixels.
constexpr double kPaddingX = 6;
constexpr double kPaddingY = 2;
constexpr double kDotSize = 8;
constexpr double kDotGap = 4;
constexpr double kCornerRadius = 4;
// Must not be below the peak of scaleCurve(): placeAt() sizes the widget by it, and a bigger pop
// would be cut off at the widget's edge.
constexpr double kMaxScale = 1.3;
// Shared by riseCurve() and placeAt(), so the travel and the room kept for it agree.
constexpr double kMaxRise = 40;
// The label is drawn this many times finer than a logical pixel.
constexpr double kLabelResolution = 3;

QColor argb(uint32_t value) { return QColor::fromRgba(value); }

// Replaces the alpha, so 0.4 becomes 102. The opacity is not clamped and must lie between 0 and 1.
QColor hitsplatTint(QColor color, double opacity) {
    color.setAlpha(static_cast<int>(std::lround(255.0 * opacity)));
    return color;
}

QFont labelFont(const HitsplatStyle& style) {
    QFont font;
    font.setPixelSize(style.fontSize);
    font.setWeight(static_cast<QFont::Weight>(std::clamp(style.fontWeight, 100, 900)));
    return font;
}

// The weights add up to 100 and read as percentages of the run: 1.3 at 15, down to 0.9 at 25,
// steady at 1.0 from 35 to 75, then shrinking to 0.8.
const TweenSequence& scaleCurve() {
    static const TweenSequence curve({{15, 0.0, 1.3, &CubicEasing::easeOut},
                                      {10, 1.3, 0.9, &CubicEasing::easeInOut},
                                      {10, 0.9, 1.0, &CubicEasing::easeOut},
                                      {40, 1.0, 1.0, nullptr},
                                      {25, 1.0, 0.8, &CubicEasing::easeIn}});
    return curve;
}

// The label stays put until the pop has settled at 35 percent, then climbs; negative y is up.
const TweenSequence& riseCurve() {
    static const TweenSequence curve({{35, 0.0, 0.0, nullptr}, {65, 0.0, -kMaxRise, &CubicEasing::easeOut}});
    return curve;
}

// Fully opaque from 10 to 65 percent, so the fade starts while the scale is still steady.
const TweenSequence& opacityCurve() {
    static const TweenSequence curve(
        {{10, 0.0, 1.0, &CubicEasing::easeOut}, {55, 1.0, 1.0, nullptr}, {35, 1.0, 0.0, &CubicEasing::easeIn}});
    return curve;
}

// The dark shadows every number's text carries, and the glow of its shadow colour.
const BoxShadow kDarkShadowDown{QColor(0, 0, 0, 222), QPointF(1, 1), 2, 0};
// The mirror image of the shadow above, darkening the opposite edge of the glyphs. buildLabel()
// measures only the other one for the margin, so keep their offsets and blur equal in size.
const BoxShadow kDarkShadowUp{QColor(0, 0, 0, 222), QPointF(-1, -1), 2, 0};

} // namespace

// The style is read from the stored event because the parameter has been moved from. A negative
// display time counts as 0.
HitsplatWidget::HitsplatWidget(HitsplatEvent event, int stackOffset, QWidget* parent)
    : QWidget(parent), m_event(std::move(event)), m_style(m_event.style()), m_stackOffset(stackOffset),
      m_clock(milliseconds(std::max(m_style.displayMs, 0)), this),
      m_slide(milliseconds(static_cast<int>(kSlideMs)), this) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // Has to come before placeAt(), which needs the label's size and margin.
    buildLabel();
    // Gives the widget its geometry even if the first setOrigin() asks for the initial target,
    // since that call would return early.
    placeAt(m_target);
    // A repaint is enough here: the pop and the rise happen inside geometry already big enough for
    // them. Only the slide moves the widget.
    connect(&m_clock, &AnimationClock::changed, this, [this] { update(); });
    connect(&m_slide, &AnimationClock::changed, this, [this] { placeAt(origin()); });
    m_clock.forward();
}

double HitsplatWidget::scaleAt(double t) { return scaleCurve().valueAt(t); }
double HitsplatWidget::riseAt(double t) { return riseCurve().valueAt(t); }
double HitsplatWidget::opacityAt(double t) { return opacityCurve().valueAt(t); }

// Centres the label on the anchor: a 40 by 20 label at anchor 100, 60 starts at 80, 50.
QPointF HitsplatWidget::restingOrigin(QPointF anchor, QSizeF label) {
    return anchor - QPointF(label.width() / 2.0, label.height() / 2.0);
}

// Offsets 0 and 1 both mean no lift; 3 lifts by two steps.
double HitsplatWidget::stackLift() const { return kStackStep * std::max(m_stackOffset - 1, 0); }

void HitsplatWidget::setStackOffset(int stackOffset) {
    if (stackOffset == m_stackOffset) {
        return;
    }
    m_stackOffset = stackOffset;
    // The lift is part of the widget's reach, so the geometry is worked out again; the label jumps
    // to its new height without a slide.
    placeAt(origin());
}

QPointF HitsplatWidget::origin() const {
    if (!m_slide.isAnimating()) {
        return m_target;
    }
    const double eased = CubicEasing::easeOut.transform(m_slide.value());
    return m_slideFrom + (m_target - m_slideFrom) * eased;
}

void HitsplatWidget::setOrigin(QPointF origin, bool animate) {
    // Compared with the target, not the current position, so repeating a call during a slide does
    // not restart it.
    if (origin == m_target) {
        return;
    }
    // Read before m_target changes, because origin() depends on it. A slide that is interrupted
    // thus continues from where the label is now.
    const QPointF from = this->origin();
    m_target = origin;
    if (animate && from != origin) {
        m_slideFrom = from;
        m_slide.reset();
        m_slide.forward();
    } else {
        // With the slide stopped, origin() returns the target at once.
        m_slide.stop();
    }
    placeAt(this->origin());
}

void HitsplatWidget::placeAt(QPointF origin) {
    // Room for every pose of the label: the pop's largest scale about its centre, the rise and
    // the stack lift above it, and the glow around it.
    const double w = m_labelSize.width();
    const double h = m_labelSize.height();
    // The glow is part of the image and grows with the pop, so its margin is scaled too.
    const double margin = m_labelMargin * kMaxScale;
    const double growX = w * (kMaxScale - 1.0) / 2.0;
    const double growY = h * (kMaxScale - 1.0) / 2.0;
    const double lift = kMaxRise + stackLift();
    // The lift is added at the top only. A 40 by 20 label at 0, 0 with a scaled margin of 13 and
    // no stack lift gives x -19, y -56, width 78 and height 92.
    const QRectF reach(origin.x() - growX - margin, origin.y() - growY - margin - lift, w + 2 * (growX + margin),
                       h + 2 * (growY + margin) + lift);
    // Rounded outwards so nothing is cut; paintEvent() makes up for the fraction lost in the
    // position.
    setGeometry(reach.toAlignedRect());
    // Needed even when the rounded geometry is unchanged, as the fractional origin may have moved.
    update();
}

void HitsplatWidget::buildLabel() {
    const QFont font = labelFont(m_style);
    const QFontMetricsF metrics(font);
    const QString text = QString::fromStdString(m_event.displayText());
    const std::optional<Player> side = hitsplatSourceSide(m_event.sourceInstanceId);
    const std::optional<uint32_t> sideColor = side ? hitsplatSideColor(*side) : std::nullopt;

    const double textWidth = metrics.horizontalAdvance(text);
    // At least the dot's height, so a small font does not squeeze it.
    const double rowHeight = std::max(metrics.height(), kDotSize);
    const double dotWidth = sideColor ? kDotSize + kDotGap : 0.0;
    // With a dot and 20 pixels of text the width is 6 + 12 + 20 + 6 = 44.
    m_labelSize = QSizeF(kPaddingX + dotWidth + textWidth + kPaddingX, kPaddingY + rowHeight + kPaddingY);

    const BoxShadow pillGlow{hitsplatTint(argb(m_style.color), 0.4), QPointF(0, 0), 4, 1};
    const std::optional<BoxShadow> colourGlow =
        m_style.shadowColor
            ? std::optional<BoxShadow>(BoxShadow{hitsplatTint(argb(*m_style.shadowColor), 0.5), QPointF(0, 0), 8, 0})
            : std::nullopt;
    // The widest shadow sets the margin, since they overlap instead of adding up.
    m_labelMargin = std::ceil(
        std::max({shadowReach(pillGlow), colourGlow ? shadowReach(*colourGlow) : 0.0, shadowReach(kDarkShadowDown)}));

    const QSizeF full(m_labelSize.width() + 2 * m_labelMargin, m_labelSize.height() + 2 * m_labelMargin);
    // A 44 by 18 label with a margin of 10 becomes 192 by 114 pixels; the extra detail keeps the
    // text sharp when the pop enlarges it.
    m_label = QImage((full * kLabelResolution).toSize(), QImage::Format_ARGB32_Premultiplied);
    m_label.fill(Qt::transparent);
    QPainter painter(&m_label);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(kLabelResolution, kLabelResolution);
    // From here 0, 0 is the pill's corner and the glow lies at negative coordinates.
    painter.translate(m_labelMargin, m_labelMargin);

    // The pill: its glow, then the dark body.
    const QRectF pill(QPointF(0, 0), m_labelSize);
    paintBoxShadow(painter, pill, kCornerRadius, pillGlow);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 128));
    painter.drawRoundedRect(pill, kCornerRadius, kCornerRadius);

    double x = kPaddingX;
    const double middle = m_labelSize.height() / 2.0;
    if (sideColor) {
        const QColor dot = argb(*sideColor);
        const QPointF centre(x + kDotSize / 2.0, middle);
        paintCircleShadow(painter, centre, kDotSize / 2.0, BoxShadow{hitsplatTint(dot, 0.6), QPointF(0, 0), 3, 0.5});
        painter.setPen(Qt::NoPen);
        painter.setBrush(dot);
        painter.drawEllipse(centre, kDotSize / 2.0, kDotSize / 2.0);
        // The border lies inside the dot's edge.
        painter.setPen(QPen(QColor(0, 0, 0, 138), 0.8));
        painter.setBrush(Qt::NoBrush);
        // The radius is reduced by half the 0.8 pen, so the stroke ends exactly at the dot's
        // radius of 4.
        painter.drawEllipse(centre, kDotSize / 2.0 - 0.4, kDotSize / 2.0 - 0.4);
        x += dotWidth;
    }

    QPainterPath glyphs;
    const double top = middle - metrics.height() / 2.0;
    // addText() takes the baseline, hence the ascent below the top of the line.
    glyphs.addText(QPointF(x, top + metrics.ascent()), font, text);
    paintPathShadow(painter, glyphs, kDarkShadowDown);
    paintPathShadow(painter, glyphs, kDarkShadowUp);
    if (colourGlow) {
        paintPathShadow(painter, glyphs, *colourGlow);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(argb(m_style.color));
    painter.drawPath(glyphs);
}

void HitsplatWidget::paintEvent(QPaintEvent*) {
    const double scale = currentScale();
    const double opacity = currentOpacity();
    // Both curves start at 0 and the opacity ends there, so there is nothing to draw at those
    // moments.
    if (scale <= 0.0 || opacity <= 0.0) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(opacity);
    // The label's place inside the widget, including the fraction that whole-pixel geometry
    // dropped.
    const QPointF local = origin() - QPointF(pos());
    // Both terms move it up: a rise of -40 with a lift of 10 gives -50.
    painter.translate(local + QPointF(0, currentRise() - stackLift()));
    // Moving to the centre, scaling and moving back makes the label grow evenly on all sides.
    painter.translate(m_labelSize.width() / 2.0, m_labelSize.height() / 2.0);
    painter.scale(scale, scale);
    painter.translate(-m_labelSize.width() / 2.0, -m_labelSize.height() / 2.0);
    const QRectF target(-m_labelMargin, -m_labelMargin, m_labelSize.width() + 2 * m_labelMargin,
                        m_labelSize.height() + 2 * m_labelMargin);
    painter.drawImage(target, m_label);
}

HitsplatOverlay::HitsplatOverlay(const HitsplatController& controller, AnchorFunction anchorFor, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_controllerLife(controller.lifeGuard()),
      m_anchorFor(std::move(anchorFor)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    m_addedSubscription = controller.hitsplatStream().listen([this](const HitsplatEvent& event) { onAdded(event); });
    m_removedSubscription = controller.removalStream().listen([this](const std::string& id) { onRemoved(id); });
}

// Half-way across and 30 percent down: a 100 by 100 cell at 0, 0 gives 50, 30.
QPointF HitsplatOverlay::cellAnchor(const QRectF& cell) {
    return QPointF(cell.left() + cell.width() / 2.0, cell.top() + cell.height() * 0.3);
}

void HitsplatOverlay::setAnchorFunction(AnchorFunction anchorFor) {
    m_anchorFor = std::move(anchorFor);
    // Numbers already on show slide to the places the new function gives.
    rebuild();
}

void HitsplatOverlay::onAdded(const HitsplatEvent& event) {
    // Visibility is tested only on arrival; an event turned away here is not recorded, so its
    // later removal causes no rebuild.
    if (!viewSees(m_sees, event.position, &event.unitId)) {
        return;
    }
    m_shown.put(event.id, event);
    rebuild();
}

void HitsplatOverlay::onRemoved(const std::string& id) {
    if (m_shown.remove(id)) {
        rebuild();
    }
}

void HitsplatOverlay::rebuild() {
    // Numbers that left go at once, without finishing their fade.
    m_shown.dropUnshown();
    for (const auto& [id, event] : m_shown.entries()) {
        // The controller's count when it can still be asked; once it is gone, the last one.
        HitsplatWidget* widget = widgetFor(id);
        const int stack = m_controllerLife.isAlive() ? m_controller.getStackOffset(event.unitId)
                                                     : (widget ? widget->stackOffset() : 0);
        // Without an anchor function every number gathers at the overlay's corner.
        const QPointF anchor = m_anchorFor ? m_anchorFor(event.position) : QPointF(0, 0);
        if (widget == nullptr) {
            widget = new HitsplatWidget(event, stack, this);
            m_shown.setWidget(id, widget);
            // Placed without a slide and before show(), so it does not appear first at its
            // provisional spot. The widget must exist by then, because its label size is needed to
            // centre it.
            widget->setOrigin(HitsplatWidget::restingOrigin(anchor, widget->labelSize()), false);
            widget->show();
        } else {
            widget->setStackOffset(stack);
            widget->setOrigin(HitsplatWidget::restingOrigin(anchor, widget->labelSize()), true);
        }
    }
    // Comes last, when every entry has its widget, since a newly created child starts on top of
    // the others.
    m_shown.raiseInOrder();
}

} // namespace zd
