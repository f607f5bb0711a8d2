/*
 * Wraps a child in a graphics effect whose shadow follows a repeating clock. setOn() starts or
 * resets the clock, and both it and each clock change end in applyGlow(), which hands the current
 * glow to the effect.
 */
#include "widgets/pulsing_glow_box.h"

#include "utils/easing.h"
#include "widgets/box_shadow_effect.h"

#include <QVBoxLayout>

#include <chrono>

namespace zd {

namespace {

double lerp(double from, double to, double t) { return from + (to - from) * t; }

} // namespace

PulsingGlowBox::PulsingGlowBox(QWidget* child, bool on, QColor glowColor, double cornerRadius, QWidget* parent)
    : QWidget(parent), m_child(child), m_color(glowColor), m_pulse(std::chrono::milliseconds(kPulseMs)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child != nullptr) {
        layout->addWidget(child);
    }
    m_effect = new BoxShadowEffect(cornerRadius, this);
    setGraphicsEffect(m_effect);
    connect(&m_pulse, &AnimationClock::changed, this, [this] { applyGlow(); });
    // m_on is still false, so setOn(false) below returns early and would leave the effect enabled.
    // The effect must exist before that call, since applyGlow() uses it.
    m_effect->setEnabled(false);
    setOn(on);
}

void PulsingGlowBox::setOn(bool on) {
    if (on == m_on) {
        return;
    }
    m_on = on;
    if (on) {
        m_pulse.reset();
        m_pulse.repeat(true);
    } else {
        m_pulse.reset();
    }
    applyGlow();
}

BoxShadow PulsingGlowBox::glowAt(double t, QColor color) {
    const double e = CubicEasing::easeInOut.transform(t);
    BoxShadow glow;
    // Halfway, with e at 0.5, the opacity is 0.575, the blur 15 and the spread 2.5.
    color.setAlphaF(static_cast<float>(lerp(0.35, 0.8, e)));
    glow.color = color;
    glow.blurRadius = lerp(8, 22, e);
    glow.spread = lerp(1, 4, e);
    return glow;
}

std::optional<BoxShadow> PulsingGlowBox::currentGlow() const {
    if (!m_on) {
        return std::nullopt;
    }
    return glowAt(m_pulse.value(), m_color);
}

void PulsingGlowBox::applyGlow() {
    // Off, the effect steps aside and the child paints straight onto the screen.
    m_effect->setEnabled(m_on);
    m_effect->setShadow(currentGlow());
}

} // namespace zd
