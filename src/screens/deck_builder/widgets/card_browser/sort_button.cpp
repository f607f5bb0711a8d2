/*
 * Draws a sort key as a toggle-like button whose state is set from outside: a press starts the
 * ripple and is passed on as an ordinary button press, but only setLook() changes the selection or
 * the direction. While the ripple runs, each animation step asks for a repaint and the button is
 * drawn directly; at rest it is drawn through a kept frame keyed by its look. The size hint and
 * the painting share the same label font helper and spacing constants, so they must be changed
 * together.
 */
#include "screens/deck_builder/widgets/card_browser/sort_button.h"

#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace zd {

namespace {

constexpr double kSortButtonRadius = 6;
constexpr int kSortButtonPadX = 10;
constexpr int kSortButtonPadY = 6;
constexpr int kSortLabelPx = 12;
constexpr int kSortArrowPx = 14;
constexpr int kSortArrowGap = 4;
constexpr int kSortRippleMs = 200;

// The label's one font source, for measuring and painting alike; bold text is usually wider, so
// the weight matters to both.
QFont sortLabelFont(bool bold) {
    QFont font;
    font.setPixelSize(kSortLabelPx);
    font.setBold(bold);
    return font;
}

} // namespace

SortButton::SortButton(const QString& label, QWidget* parent) : QAbstractButton(parent) {
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_ripple = new QVariantAnimation(this);
    m_ripple->setStartValue(0.0);
    m_ripple->setEndValue(1.0);
    m_ripple->setDuration(kSortRippleMs);
    m_ripple->setEasingCurve(QEasingCurve::OutCubic);
    // update() only schedules a paint, so the one asked for by the last step comes after the
    // animation has stopped and draws the button at rest, without a ripple.
    connect(m_ripple, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void SortButton::setLook(bool selected, bool ascending) {
    if (selected == m_selected && ascending == m_ascending) {
        return;
    }
    // The direction only swaps one arrow for another of the same size, so the layout needs telling
    // only when the selection changes, which adds or removes the arrow's room in sizeHint().
    const bool resized = selected != m_selected;
    m_selected = selected;
    m_ascending = ascending;
    if (resized) {
        updateGeometry();
    }
    update();
}

QSize SortButton::sizeHint() const {
    // Sized for the bold label and the arrow, so a change of sort never shifts the row.
    const double label = QFontMetricsF(sortLabelFont(true)).horizontalAdvance(text());
    // A bold label 30 wide gives 20 + 30 = 50 unselected, and 4 + 14 more, 68, when selected.
    const double width = kSortButtonPadX * 2 + label + (m_selected ? kSortArrowGap + kSortArrowPx : 0);
    const double height =
        kSortButtonPadY * 2 + std::max<double>(kSortArrowPx, QFontMetricsF(sortLabelFont(true)).height());
    return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
}

void SortButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_rippleCentre = event->position();
        // start() does nothing on a running animation, so it is stopped first; a second quick
        // press then begins a new ripple from its own point.
        m_ripple->stop();
        m_ripple->start();
    }
    // The base class still has to see the press, since it tracks the button being down and emits
    // clicked() on release.
    QAbstractButton::mousePressEvent(event);
}

void SortButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_ripple->state() == QAbstractAnimation::Running) {
        // A ripple changes every frame: nothing to keep.
        paintButton(painter);
        return;
    }
    // Holds the state that paintButton() reads at rest; anything new that alters the look belongs
    // in it too.
    const std::uint64_t key = KeptFrame::Key()
                                  .add(*this)
                                  .add(static_cast<std::uint64_t>(m_selected))
                                  .add(static_cast<std::uint64_t>(m_ascending))
                                  .add(static_cast<std::uint64_t>(hasFocus()))
                                  .add(static_cast<std::uint64_t>(qHash(text())))
                                  .value();
    m_kept.paint(painter, rect(), key, [&] { paintButton(painter); });
}

void SortButton::paintButton(QPainter& painter) {
    using namespace MaterialColors;
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, kSortButtonRadius, kSortButtonRadius);
    painter.setPen(QPen(QColor::fromRgba(m_selected ? blue.shade(400) : grey.shade(600)), 1));
    painter.setBrush(QColor::fromRgba(m_selected ? blue.shade(800) : grey.shade(800)));
    painter.drawPath(shape);

    if (m_ripple->state() == QAbstractAnimation::Running) {
        const double t = m_ripple->currentValue().toDouble();
        // The distance to the farthest corner, so the full circle covers the button from any press
        // point. In a box 59 by 25 pressed at (9, 5), the farther sides are 50 and 20 away, giving
        // about 53.9.
        const double reach = std::hypot(std::max(m_rippleCentre.x(), box.width() - m_rippleCentre.x()),
                                        std::max(m_rippleCentre.y(), box.height() - m_rippleCentre.y()));
        painter.save();
        painter.setClipPath(shape);
        painter.setPen(Qt::NoPen);
        // The ink fades as it spreads: at t = 0.5 the circle has half its reach and an alpha of
        // 30, and at t = 1 it is fully transparent.
        painter.setBrush(QColor(255, 255, 255, static_cast<int>(60 * (1.0 - t))));
        painter.drawEllipse(m_rippleCentre, reach * t, reach * t);
        painter.restore();
    }

    const QFont font = sortLabelFont(m_selected);
    const double label = QFontMetricsF(font).horizontalAdvance(text());
    const QRectF labelBox(kSortButtonPadX, 0, label + 1, height());
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(m_selected ? white : grey.shade(400)));
    painter.drawText(labelBox, Qt::AlignLeft | Qt::AlignVCenter, text());
    if (m_selected) {
        // The label box is 1 wider than the text, which the -1 takes back: for a label 30 wide the
        // arrow spans 44 to 58, leaving the 10 of padding in a button 68 wide.
        const QRectF arrowBox(labelBox.right() + kSortArrowGap - 1, (height() - kSortArrowPx) / 2.0, kSortArrowPx,
                              kSortArrowPx);
        MaterialIcons::paint(painter, m_ascending ? MaterialIcons::arrowUpward : MaterialIcons::arrowDownward, arrowBox,
                             kSortArrowPx, QColor::fromRgba(lightBlue.shade(200)));
    }
    if (hasFocus()) {
        // Drawn last so that it lies over the fill and the ripple; the smaller radius keeps its
        // corners parallel to the border's.
        painter.setPen(QPen(QColor(255, 255, 255, 120), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(2, 2, -2, -2), kSortButtonRadius - 2, kSortButtonRadius - 2);
    }
}

} // namespace zd
