#pragma once

#include "widgets/animation_clock.h"
#include "widgets/shadow_paint.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace zd {

class BoxShadowEffect;
class Ticker;

// How a pulsing glow breathes: one swing of pulseMs each way, and the glow's opacity, spread and
// blur as straight lines of the pulse value v (0 to 1): base + gain · v.
struct PulsingGlowStyle {
    int pulseMs = 700;
    double opacityBase = 0.35;
    double opacityGain = 0.45;
    double spreadBase = 1;
    double spreadGain = 3;
    double blurBase = 8;
    double blurGain = 14;

    // The tutorial highlight of a match-screen element: 700 ms, 0.35–0.8, spread 1–4, blur 8–22.
    static PulsingGlowStyle tutorial() { return {}; }
    // The END TURN button's pulse: 800 ms, 0.3–0.8, spread 1–4, blur 8–20.
    static PulsingGlowStyle endTurn() { return {800, 0.3, 0.5, 1, 3, 8, 12}; }
};

// A box around one child that, while on, glows around its rounded edge, swinging forth and back
// along its style. The child fills the box and the glow spills beyond it over whatever lies
// beneath, so switching it on moves nothing. Off, the child shows unchanged and the pulse rests at
// its faint end; switching it on while it pulses changes nothing.
class PulsingGlowBox : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPulseMs = 700;

    PulsingGlowBox(QWidget* child, bool on, QColor glowColor, double cornerRadius, QWidget* parent = nullptr,
                   PulsingGlowStyle style = PulsingGlowStyle::tutorial(), Ticker* ticker = nullptr);

    QWidget* child() const { return m_child; }
    void setOn(bool on);
    bool isOn() const { return m_on; }
    bool isPulsing() const { return m_pulse.isAnimating(); }
    // The pulse value now, 0 to 1.
    double pulseValue() const { return m_pulse.value(); }
    QColor glowColor() const { return m_color; }
    const PulsingGlowStyle& style() const { return m_style; }

    // The glow at pulse value v.
    static BoxShadow glowAt(double v, QColor color, const PulsingGlowStyle& style = PulsingGlowStyle::tutorial());
    // The glow drawn now; none while off.
    std::optional<BoxShadow> currentGlow() const;

private:
    void applyGlow();

    QPointer<QWidget> m_child;
    bool m_on = false;
    QColor m_color;
    PulsingGlowStyle m_style;
    AnimationClock m_pulse;
    BoxShadowEffect* m_effect = nullptr;
};

} // namespace zd
