#pragma once

#include "widgets/animation_clock.h"
#include "widgets/shadow_paint.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

namespace zd {

class BoxShadowEffect;

// A box around one child that, while on, glows around its edge: the glow swings forth and back
// every 700 ms, from faint and tight (opacity 0.35, blur 8, spread 1) to bright and wide
// (opacity 0.8, blur 22, spread 4). The child fills the box and the glow spills beyond it over
// whatever lies beneath, so switching it on moves nothing. Off, the child shows unchanged and the
// pulse rests at its start.
class PulsingGlowBox : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPulseMs = 700;

    PulsingGlowBox(QWidget* child, bool on, QColor glowColor, double cornerRadius, QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }
    // Starting the pulse from rest, or stopping it back to rest; the same value again changes
    // nothing.
    void setOn(bool on);
    bool isOn() const { return m_on; }
    bool isPulsing() const { return m_pulse.isAnimating(); }
    QColor glowColor() const { return m_color; }

    // The glow at a point 0 .. 1 of the pulse (eased in and out).
    static BoxShadow glowAt(double t, QColor color);
    // The glow drawn now; none while off.
    std::optional<BoxShadow> currentGlow() const;

private:
    void applyGlow();

    QPointer<QWidget> m_child;
    bool m_on = false;
    QColor m_color;
    AnimationClock m_pulse;
    BoxShadowEffect* m_effect = nullptr;
};

} // namespace zd
