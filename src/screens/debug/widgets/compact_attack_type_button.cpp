/*
 * Draws a two-line button, icon and name over attack and range, and turns a left press and release
 * inside its box into a call of the tap callback. metrics() measures both lines once for sizeHint
 * and paintEvent alike, so the size asked for and the drawing stay in step. Pointer enter and
 * leave go through setHovered, which changes the shadow and asks for the repaint that picks the
 * brighter colours.
 */
#include "screens/debug/widgets/compact_attack_type_button.h"

#include "platform/number_format.h"
#include "vfx/overlay_paint.h"
#include "widgets/box_shadow_effect.h"
#include "widgets/material_icons.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zd {

namespace {

using overlay_paint::atOpacity;

constexpr double kAttackButtonRadius = 6;
constexpr double kAttackButtonPadX = 10;
constexpr double kAttackButtonPadY = 6;
constexpr double kAttackButtonLineGap = 2;
constexpr double kAttackButtonBorder = 2;

QFont attackButtonTextFont(int pixelSize, bool bold) {
    QFont font;
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QFont attackButtonLabelFont() { return attackButtonTextFont(10, true); }
QFont attackButtonAttackFont() { return attackButtonTextFont(11, true); }
QFont attackButtonRangeFont() { return attackButtonTextFont(10, false); }

const QColor kAttackColor = QColor::fromRgba(0xFFEEEEEE);
const QColor kTargetIconColor = QColor::fromRgba(0xFFBDBDBD);
const QColor kRangeColor = QColor::fromRgba(0xFFE0E0E0);

} // namespace

CompactAttackTypeButton::CompactAttackTypeButton(Fields fields, QWidget* parent)
    : QWidget(parent), m_fields(std::move(fields)), m_shadow(new BoxShadowEffect(kAttackButtonRadius, this)) {
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    // The hinted width is a floor that a layout may stretch, while the height stays at the hint.
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    setGraphicsEffect(m_shadow);
}

QString CompactAttackTypeButton::attackText() const { return QString::fromStdString(formatNumber(m_fields.attack)); }

QString CompactAttackTypeButton::rangeText() const { return QString::fromStdString(formatNumber(m_fields.range)); }

CompactAttackTypeButton::Metrics CompactAttackTypeButton::metrics() const {
    Metrics m{};
    const QFontMetricsF label(attackButtonLabelFont());
    const QFontMetricsF attack(attackButtonAttackFont());
    const QFontMetricsF range(attackButtonRangeFont());
    m.iconSize = 14;
    m.iconGap = 4;
    m.labelWidth = label.horizontalAdvance(labelText());
    m.nameWidth = m.iconSize + m.iconGap + m.labelWidth;
    // The taller of icon and text sets the line's height, so neither is cut and both can be
    // centred in it.
    m.nameHeight = std::max(m.iconSize, label.height());
    m.attackWidth = attack.horizontalAdvance(attackText());
    m.smallIcon = 9;
    m.targetGap = 6;
    m.rangeWidth = range.horizontalAdvance(rangeText());
    // The sum follows the drawing order: attack, gap, icon, wider gap, icon, gap, range. With an
    // attack text 20 wide and a range text 10 wide it is 20 + 2 + 9 + 6 + 9 + 2 + 10 = 58. A part
    // added to the painting must be added here too, or the line is no longer centred.
    m.numbersWidth = m.attackWidth + kAttackButtonLineGap + m.smallIcon + m.targetGap + m.smallIcon +
                     kAttackButtonLineGap + m.rangeWidth;
    m.numbersHeight = std::max({attack.height(), range.height(), m.smallIcon});
    return m;
}

QSize CompactAttackTypeButton::sizeHint() const {
    const Metrics m = metrics();
    const double width = std::max(m.nameWidth, m.numbersWidth) + 2 * kAttackButtonPadX;
    const double height = m.nameHeight + kAttackButtonLineGap + m.numbersHeight + 2 * kAttackButtonPadY;
    // Fractions round up so the text is not squeezed, then the minimum applies. A label 50 wide
    // makes a name line of 14 + 4 + 50 = 68; if that is the wider line, 68 + 20 = 88 is raised to
    // 90.
    return QSize(std::max(kMinWidth, static_cast<int>(std::ceil(width))),
                 std::max(kMinHeight, static_cast<int>(std::ceil(height))));
}

// The hint is also the minimum, so a layout does not shrink the button below its text.
QSize CompactAttackTypeButton::minimumSizeHint() const { return sizeHint(); }

void CompactAttackTypeButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QColor color = m_fields.color;

    // The box: fill and a border drawn inside its edge.
    const QRectF box = QRectF(rect());
    QPainterPath outline;
    outline.addRoundedRect(box, kAttackButtonRadius, kAttackButtonRadius);
    painter.fillPath(outline, atOpacity(color, m_hovered ? 0.5 : 0.15));
    QPainterPath inner;
    // A pen is centred on its path, so the path moves in by half the border: a 2 wide stroke at
    // inset 1 covers the outer 2 units and stays inside the widget. The radius drops from 6 to 5
    // to keep the curve parallel to the fill's edge.
    inner.addRoundedRect(box.adjusted(kAttackButtonBorder / 2, kAttackButtonBorder / 2, -kAttackButtonBorder / 2,
                                      -kAttackButtonBorder / 2),
                         kAttackButtonRadius - kAttackButtonBorder / 2, kAttackButtonRadius - kAttackButtonBorder / 2);
    painter.setPen(QPen(m_hovered ? color : atOpacity(color, 0.4), kAttackButtonBorder));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(inner);

    // Two centred lines, 2 apart, centred down the box.
    const Metrics m = metrics();
    const double blockHeight = m.nameHeight + kAttackButtonLineGap + m.numbersHeight;
    // In a box 48 high, a block 29 high starts at 24 - 14.5 = 9.5. The two lines are centred as
    // one block, so a taller button gains equal room above and below.
    const double top = box.center().y() - blockHeight / 2;
    const QColor nameColor = m_hovered ? QColor(Qt::white) : color;

    double x = box.center().x() - m.nameWidth / 2;
    MaterialIcons::paintNamed(painter, m_fields.icon, QRectF(x, top, m.iconSize, m.nameHeight), m.iconSize, nameColor);
    x += m.iconSize + m.iconGap;
    painter.setFont(attackButtonLabelFont());
    painter.setPen(nameColor);
    // The extra unit of width is slack against rounding at the text's end. It does not move
    // anything else, as later positions advance by the measured width alone.
    painter.drawText(QRectF(x, top, m.labelWidth + 1, m.nameHeight), Qt::AlignLeft | Qt::AlignVCenter, labelText());

    const double numbersTop = top + m.nameHeight + kAttackButtonLineGap;
    // The numbers are centred on their own width, independent of the name line above.
    x = box.center().x() - m.numbersWidth / 2;
    painter.setFont(attackButtonAttackFont());
    painter.setPen(kAttackColor);
    painter.drawText(QRectF(x, numbersTop, m.attackWidth + 1, m.numbersHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     attackText());
    x += m.attackWidth + kAttackButtonLineGap;
    MaterialIcons::paint(painter, MaterialIcons::gpsFixed, QRectF(x, numbersTop, m.smallIcon, m.numbersHeight),
                         m.smallIcon, kTargetIconColor);
    x += m.smallIcon + m.targetGap;
    MaterialIcons::paint(painter, MaterialIcons::myLocation, QRectF(x, numbersTop, m.smallIcon, m.numbersHeight),
                         m.smallIcon, kTargetIconColor);
    x += m.smallIcon + kAttackButtonLineGap;
    painter.setFont(attackButtonRangeFont());
    painter.setPen(kRangeColor);
    painter.drawText(QRectF(x, numbersTop, m.rangeWidth + 1, m.numbersHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     rangeText());
}

void CompactAttackTypeButton::setHovered(bool hovered) {
    // An unchanged state returns early, which spares a repaint and a reset of the shadow.
    if (m_hovered == hovered) {
        return;
    }
    m_hovered = hovered;
    if (hovered) {
        m_shadow->setShadow(BoxShadow{atOpacity(m_fields.color, 0.4), {}, 8, 1});
    } else {
        m_shadow->setShadow(std::nullopt);
    }
    update();
}

void CompactAttackTypeButton::enterEvent(QEnterEvent*) { setHovered(true); }

void CompactAttackTypeButton::leaveEvent(QEvent*) {
    setHovered(false);
    // Forgetting the press here means that a later release needs a new press before it counts as a
    // tap.
    m_pressed = false;
}

void CompactAttackTypeButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        event->accept();
        return;
    }
    // Other buttons go to the base class, which ignores the event and so lets the parent widget
    // have it.
    QWidget::mousePressEvent(event);
}

void CompactAttackTypeButton::mouseReleaseEvent(QMouseEvent* event) {
    // A release of another button leaves a pending left press as it was.
    if (event->button() != Qt::LeftButton || !m_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // The press is cleared before the callback runs, because the button may no longer exist
    // afterwards.
    m_pressed = false;
    event->accept();
    // A tap ends where it began: a release outside the box is no tap.
    if (rect().contains(event->position().toPoint()) && m_fields.onTap) {
        // The callback may rebuild the popup and delete this button.
        auto onTap = m_fields.onTap;
        // The call runs on a local copy, which outlives the button's own fields; nothing after it
        // may touch a member.
        onTap();
    }
}

} // namespace zd
