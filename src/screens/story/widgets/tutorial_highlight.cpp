/*
 * Draws a pulsing shadow around one child widget. An animation clock swings between 0 and 1, and
 * each change recomputes the shadow from the style and hands it to a graphics effect on the box,
 * which setOn switches together with the clock.
 */
#include "screens/story/widgets/tutorial_highlight.h"

#include "widgets/box_shadow_effect.h"
#include "widgets/ticker.h"

#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace zd {

PulsingGlowBox::PulsingGlowBox(QWidget* child, bool on, QColor glowColor, double cornerRadius, QWidget* parent,
                               PulsingGlowStyle style, Ticker* ticker)
    : QWidget(parent), m_child(child), m_color(glowColor), m_style(style),
      m_pulse(std::chrono::milliseconds(style.pulseMs), nullptr, ticker ? *ticker : Ticker::instance()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child != nullptr) {
        layout->addWidget(child);
    }
    m_effect = new BoxShadowEffect(cornerRadius, this);
    // The box takes ownership of the effect.
    setGraphicsEffect(m_effect);
    connect(&m_pulse, &AnimationClock::changed, this, [this] { applyGlow(); });
    // setOn(false) returns early because m_on already starts false, so the effect must be switched
    // off here.
    m_effect->setEnabled(false);
    setOn(on);
}

void PulsingGlowBox::setOn(bool on) {
    if (on == m_on) {
        return;
    }
    m_on = on;
    // On starts from the faint end; off stops back there.
    m_pulse.reset();
    if (on) {
        m_pulse.repeat(true);
    }
    applyGlow();
}

// With the endTurn style at v = 0.5, opacity is 0.3 + 0.5 · 0.5 = 0.55, blur 14 and spread 2.5.
// Opacity is clamped, so a style may overshoot 1.
BoxShadow PulsingGlowBox::glowAt(double v, QColor color, const PulsingGlowStyle& style) {
    BoxShadow glow;
    color.setAlphaF(static_cast<float>(std::clamp(style.opacityBase + style.opacityGain * v, 0.0, 1.0)));
    glow.color = color;
    glow.blurRadius = style.blurBase + style.blurGain * v;
    glow.spread = style.spreadBase + style.spreadGain * v;
    return glow;
}

std::optional<BoxShadow> PulsingGlowBox::currentGlow() const {
    if (!m_on) {
        return std::nullopt;
    }
    return glowAt(m_pulse.value(), m_color, m_style);
}

void PulsingGlowBox::applyGlow() {
    // Off, the effect steps aside and the child paints straight onto the screen.
    m_effect->setEnabled(m_on);
    m_effect->setShadow(currentGlow());
}

} // namespace zd
