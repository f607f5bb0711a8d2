/*
 * Draws a push button from a set of look values, going through a kept frame that is handed a key
 * and a drawing callback. The event handlers record whether the pointer is over the button and how
 * focus arrived; paintEvent folds those flags, the look, the label and the font into the key, and
 * paintButton does the drawing. Whatever paintButton starts to read must therefore join the key
 * too.
 */
#include "screens/debug/widgets/panel_button.h"

#include "widgets/material_icons.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zd {

PanelButton::PanelButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void PanelButton::setLook(const Look& look) {
    m_look = look;
    update();
}

// A label 40 wide with the default look and an icon asks for 40 + 2 * 4 + 14 + 6 = 68. The height
// is the taller of text and icon size plus 8, and both are rounded up so that no fraction is lost.
QSize PanelButton::sizeHint() const {
    QFont font = this->font();
    // Qt accepts only pixel sizes above zero, hence the floor of 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(m_look.textSize))));
    const QFontMetricsF metrics(font);
    double width = metrics.horizontalAdvance(text()) + 2 * m_look.horizontalInset;
    if (m_look.icon) {
        width += m_look.iconSize + m_look.iconGap;
    }
    return QSize(static_cast<int>(std::ceil(width)),
                 static_cast<int>(std::ceil(std::max(metrics.height(), m_look.iconSize) + 8)));
}

void PanelButton::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PanelButton::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void PanelButton::focusInEvent(QFocusEvent* event) {
    // A click or a window activation carries another reason, so either one turns the ring off.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void PanelButton::focusOutEvent(QFocusEvent* event) {
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

void PanelButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // What the button shows: its look, label and font, and whether it is enabled, down, hovered
    // or ringed for the keyboard.
    const auto colour = [](const QColor& c) { return static_cast<std::uint64_t>(c.rgba64()); };
    KeptFrame::Key key;
    // No icon is keyed as 0x10000, one above the largest char16_t, so it cannot equal a real icon.
    // The flags share one number, a bit each: bold, enabled and hovered give 1 + 2 + 8 = 11.
    key.add(*this)
        .add(colour(m_look.fill))
        .add(colour(m_look.disabledFill))
        .add(colour(m_look.text))
        .add(colour(m_look.disabledText))
        .add(m_look.border ? colour(*m_look.border) : 1)
        .add(m_look.borderWidth)
        .add(m_look.radius)
        .add(m_look.icon ? static_cast<std::uint64_t>(*m_look.icon) : 0x10000)
        .add(m_look.iconSize)
        .add(m_look.textSize)
        .add(m_look.letterSpacing)
        .add(m_look.horizontalInset)
        .add(m_look.iconGap)
        .add(static_cast<std::uint64_t>(qHash(text())))
        .add(static_cast<std::uint64_t>(qHash(font().key())))
        .add(static_cast<std::uint64_t>(m_look.bold) | static_cast<std::uint64_t>(isEnabled()) << 1 |
             static_cast<std::uint64_t>(isDown()) << 2 | static_cast<std::uint64_t>(m_hovered) << 3 |
             static_cast<std::uint64_t>(hasFocus() && m_keyboardFocus) << 4);
    m_kept.paint(painter, rect(), key.value(), [&] { paintButton(painter); });
}

void PanelButton::paintButton(QPainter& painter) const {
    painter.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    // Half a pixel inwards, a border 1 wide covers whole pixels instead of being smeared over two.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);

    QColor fill = enabled ? m_look.fill : m_look.disabledFill;
    // Pressed wins over hovered, and a disabled button reacts to neither. A fully transparent fill
    // has nothing to darken, so it takes the branch below.
    if (enabled && fill.alpha() > 0) {
        if (isDown()) {
            fill = fill.darker(118);
        } else if (m_hovered) {
            fill = fill.lighter(112);
        }
    } else if (enabled && (isDown() || m_hovered)) {
        // An outlined button lights faintly under the pointer.
        fill = QColor(255, 255, 255, isDown() ? 38 : 20);
    }
    QPainterPath shape;
    shape.addRoundedRect(box, m_look.radius, m_look.radius);
    painter.fillPath(shape, fill);
    if (m_look.border) {
        QColor border = *m_look.border;
        if (!enabled) {
            border.setAlphaF(border.alphaF() * 0.5f);
        }
        painter.setPen(QPen(border, m_look.borderWidth));
        painter.drawPath(shape);
    }
    if (hasFocus() && m_keyboardFocus) {
        painter.setPen(QPen(QColor(255, 255, 255, 110), 1, Qt::DotLine));
        // The radius drops by the same 2 as the inset, 6 to 4, so the ring runs parallel to the
        // outline.
        painter.drawRoundedRect(box.adjusted(2, 2, -2, -2), std::max(0.0, m_look.radius - 2),
                                std::max(0.0, m_look.radius - 2));
    }

    // The label shrinks (icon and text together) until the row fits inside the insets.
    const QColor ink = enabled ? m_look.text : m_look.disabledText;
    QFont font = this->font();
    font.setBold(m_look.bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, m_look.letterSpacing);
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(m_look.textSize))));
    QFontMetricsF metrics(font);
    // At least 1, so the shrink factor stays above zero. A button 80 wide leaves 79 - 8 = 71; a
    // row of 100 then shrinks by 0.71, taking text of 12 to 8 and an icon of 14 to 9.94.
    const double available = std::max(1.0, box.width() - 2 * m_look.horizontalInset);
    const double iconPart = m_look.icon ? m_look.iconSize + m_look.iconGap : 0.0;
    const double natural = metrics.horizontalAdvance(text()) + iconPart;
    const double shrink = natural > available ? available / natural : 1.0;
    const double iconSize = m_look.iconSize * shrink;
    if (shrink < 1.0) {
        font.setPixelSize(std::max(1, static_cast<int>(std::floor(m_look.textSize * shrink))));
        metrics = QFontMetricsF(font);
    }
    // Measured again because the font size is a whole number, so the text does not shrink by
    // exactly the factor; the centring needs its real width.
    const double textWidth = metrics.horizontalAdvance(text());
    const double rowWidth = textWidth + (m_look.icon ? iconSize + m_look.iconGap * shrink : 0.0);
    double x = box.center().x() - rowWidth / 2;
    if (m_look.icon) {
        MaterialIcons::paint(painter, *m_look.icon, QRectF(x, box.center().y() - iconSize / 2, iconSize, iconSize),
                             iconSize, ink);
        x += iconSize + m_look.iconGap * shrink;
    }
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QRectF(x, box.top(), textWidth + 1, box.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace zd
