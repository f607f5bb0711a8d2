/*
 * Paints a checkable button as a track and thumb placed afresh from the widget's size and checked
 * state at each paint, while the base class does the flipping.
 */
#include "widgets/toggle_switch.h"

#include "widgets/material_colors.h"

#include <QPainter>

namespace zd {

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent), m_active(MaterialColors::deepPurple.shade(500)) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void ToggleSwitch::setActiveColor(const QColor& color) {
    m_active = color;
    update();
}

QSize ToggleSwitch::sizeHint() const { return {52, 32}; }

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(2, 4, -2, -4);
    const double radius = track.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? m_active : QColor(MaterialColors::grey.shade(700)));
    p.drawRoundedRect(track, radius, radius);
    const double d = track.height() - 6;
    // At the hinted 52 by 32 the track is 48 by 24 and the thumb 18 across; its left edge is at 5
    // when off and at 50 - 3 - 18 = 29 when on.
    const double x = isChecked() ? track.right() - 3 - d : track.left() + 3;
    p.setBrush(isChecked() ? QColor(Qt::white) : QColor(MaterialColors::grey.shade(400)));
    p.drawEllipse(QRectF(x, track.top() + 3, d, d));
}

} // namespace zd
