/*
 * Paints two pulsing shadows around a child from the parent's own paint event, so the child lies
 * over their middle. The component keeps a fixed margin on each side: setChildGeometry() grows the
 * wanted rectangle by it and resizeEvent() takes it off again. The clock merely requests repaints;
 * the pulse is computed when painting.
 */
#include "widgets/selected_glow.h"

#include "utils/easing.h"
#include "widgets/shadow_paint.h"

#include <QPainter>

#include <chrono>
#include <cmath>

namespace zd {

namespace {

// The opacity must lie within 0 .. 1, as nothing clamps it: 0.56 becomes alpha 143.
QColor glowOpacity(QColor color, double opacity) {
    color.setAlpha(static_cast<int>(std::lround(255.0 * opacity)));
    return color;
}

// The two glows at pulse value v: the colour, then white.
BoxShadow colourGlow(const QColor& color, double v) {
    // From pulse 0.35 to 1 the opacity goes from 0.427 to 0.7, the blur from 20.72 to 28 and the
    // spread from 4.76 to 8.4.
    return BoxShadow{glowOpacity(color, 0.28 + 0.42 * v), QPointF(0, 0), 16.8 + 11.2 * v, 2.8 + 5.6 * v};
}
BoxShadow whiteGlow(double v) {
    return BoxShadow{glowOpacity(Qt::white, 0.21 + 0.35 * v), QPointF(0, 0), 8.4 + 5.6 * v, 1.4 + 2.8 * v};
}

} // namespace

SelectedGlow::SelectedGlow(QWidget* child, bool active, std::optional<QColor> color, std::optional<double> borderRadius,
                           QWidget* parent)
    : QWidget(parent), m_child(child), m_active(active), m_color(std::move(color)), m_borderRadius(borderRadius),
      m_pulse(std::chrono::milliseconds(kPulseMs), this) {
    setAttribute(Qt::WA_NoSystemBackground);
    if (m_child) {
        m_child->setParent(this);
        m_child->move(glowMargin(), glowMargin());
        resize(m_child->size() + QSize(2 * glowMargin(), 2 * glowMargin()));
        // setParent() hides a widget, so the child has to be shown again.
        m_child->show();
    }
    connect(&m_pulse, &AnimationClock::changed, this, [this] { update(); });
    if (m_active) {
        m_pulse.repeat(true);
    }
}

int SelectedGlow::glowMargin() {
    // The widest glow is the colour's at v = 1.
    return static_cast<int>(std::ceil(shadowReach(colourGlow(Qt::white, 1.0))));
}

void SelectedGlow::setChildGeometry(const QRect& rect) {
    const int margin = glowMargin();
    // The resize event places the child. A pure move sends none, but the child's offset inside the
    // component stays the same.
    setGeometry(rect.adjusted(-margin, -margin, margin, margin));
}

void SelectedGlow::resizeEvent(QResizeEvent*) {
    if (m_child) {
        const int margin = glowMargin();
        m_child->setGeometry(rect().adjusted(margin, margin, -margin, -margin));
    }
}

void SelectedGlow::setActive(bool active) {
    if (active == m_active) {
        return;
    }
    m_active = active;
    if (active) {
        m_pulse.repeat(true);
    } else {
        m_pulse.reset();
    }
    update();
}

void SelectedGlow::setColor(std::optional<QColor> color) {
    m_color = std::move(color);
    update();
}

void SelectedGlow::setBorderRadius(std::optional<double> radius) {
    m_borderRadius = radius;
    update();
}

double SelectedGlow::pulseValue() const { return pulseAt(m_pulse.value()); }

double SelectedGlow::pulseAt(double clockValue) { return 0.35 + 0.65 * CubicEasing::easeInOut.transform(clockValue); }

void SelectedGlow::paintGlow(QPainter& painter, const QRectF& box, double pulse, std::optional<QColor> color,
                             double borderRadius) {
    // The wider colour glow goes first, so the tighter white one brightens it near the edge.
    paintBoxShadow(painter, box, borderRadius, colourGlow(color.value_or(QColor::fromRgba(kDefaultColor)), pulse));
    paintBoxShadow(painter, box, borderRadius, whiteGlow(pulse));
}

void SelectedGlow::paintEvent(QPaintEvent*) {
    // m_child turns null when the child is deleted elsewhere, and then there is no box to glow
    // around.
    if (!m_active || !m_child) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintGlow(painter, QRectF(m_child->geometry()), pulseValue(), m_color, m_borderRadius.value_or(0.0));
}

} // namespace zd
