#pragma once

#include "widgets/animation_clock.h"

#include <QColor>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <optional>

class QPainter;

namespace zd {

// A soft two-layer glow around a child that pulses while it is active: the glow colour and white,
// both growing and brightening as the pulse swings from 0.35 to 1 and back over 1.5 s each way.
// Inactive it draws nothing and stands still at the pulse's start. The glow reaches beyond the
// child, so the component is larger than its child by glowMargin() on every side; place it with
// setChildGeometry to put the child where it belongs.
class SelectedGlow : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kDefaultColor = 0xFF80DEEA;
    static constexpr int kPulseMs = 1500;

    SelectedGlow(QWidget* child, bool active, std::optional<QColor> color = std::nullopt,
                 std::optional<double> borderRadius = std::nullopt, QWidget* parent = nullptr);

    // How far the glow can reach beyond the child.
    static int glowMargin();

    // Puts the child at rect (in this component's parent's coordinates) with the glow around it.
    void setChildGeometry(const QRect& rect);
    QWidget* child() const { return m_child; }

    // A change of the active flag starts the pulse (from its start) or stops it and puts it back
    // to its start; the same value again leaves the pulse as it is.
    void setActive(bool active);
    bool isActive() const { return m_active; }
    void setColor(std::optional<QColor> color);
    void setBorderRadius(std::optional<double> radius);

    // The pulse's value, 0.35 .. 1.
    double pulseValue() const;
    // The pulse's value at a point 0 .. 1 of its clock.
    static double pulseAt(double clockValue);
    // The glow of an active component around a box at a pulse value, for a painter that draws
    // many boxes in one pass instead of a component for each.
    static void paintGlow(QPainter& painter, const QRectF& box, double pulse,
                          std::optional<QColor> color = std::nullopt, double borderRadius = 0);
    bool isPulsing() const { return m_pulse.isAnimating(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<QWidget> m_child;
    bool m_active;
    std::optional<QColor> m_color;
    std::optional<double> m_borderRadius;
    AnimationClock m_pulse;
};

} // namespace zd
