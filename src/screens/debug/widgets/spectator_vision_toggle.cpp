/*
 * Shows a small framed control with three buttons that pick a vision mode in the match state. A
 * click only writes the mode to that state; the highlight follows when setInputs is called again
 * and compares the state's mode with each button's. The frame and the header are painted by the
 * control itself, in a strip that the layout's top margin keeps free of buttons. Without a state
 * in spectator mode the control hides and asks for no space.
 */
#include "screens/debug/widgets/spectator_vision_toggle.h"

#include "screens/debug/debug_gameplay_state.h"
#include "widgets/material_icons.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zd {

namespace {

// The constructor's margins, sizeHint and paintEvent share these measures, so the painted header
// and the buttons below it move together.
constexpr double kPadX = 8;
constexpr double kPadY = 6;
constexpr double kHeaderHeight = 14;

QFont labelFont(bool bold) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(10);
    font.setBold(bold);
    return font;
}

// Any alpha inside the packed colour is overwritten, so the result is opaque unless an alpha is
// passed.
QColor rgba(QRgb rgb, double alpha = 1.0) {
    QColor color = QColor::fromRgba(rgb);
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// The index here is also the button's index, and button() casts a mode straight to that index. The
// enum's values must therefore be 0, 1 and 2 in this order.
constexpr SpectatorVisionMode kModes[3] = {SpectatorVisionMode::showAll, SpectatorVisionMode::player1Vision,
                                           SpectatorVisionMode::player2Vision};

} // namespace

// The swatch is kept by reference and read on each paint, so it must outlive the button.
MiniVisionButton::MiniVisionButton(const QString& label, const MaterialSwatch& color, QWidget* parent)
    : QAbstractButton(parent), m_color(color) {
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void MiniVisionButton::setSelected(bool selected) {
    m_selected = selected;
    update();
}

QColor MiniVisionButton::background() const {
    return m_selected ? rgba(m_color.shade(700)) : rgba(MaterialColors::grey.shade(800));
}

// Measured in bold even when unselected, so choosing a button does not change its size. The extra
// is 8 px on each side and 4 px above and below.
QSize MiniVisionButton::sizeHint() const {
    const QFontMetricsF metrics(labelFont(true));
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 16)),
                 static_cast<int>(std::ceil(metrics.height() + 8)));
}

void MiniVisionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = background();
    // The pressed state is tested first because a pressed button is usually under the mouse as
    // well.
    if (isDown()) {
        fill = fill.lighter(125);
    } else if (underMouse()) {
        fill = fill.lighter(110);
    }
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 3, 3);
    painter.fillPath(shape, fill);
    painter.setFont(labelFont(m_selected));
    painter.setPen(m_selected ? QColor(Qt::white) : rgba(MaterialColors::grey.primary()));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

SpectatorVisionToggle::SpectatorVisionToggle(QWidget* parent) : QWidget(parent) {
    const MaterialSwatch* colours[3] = {&MaterialColors::green, &MaterialColors::blue, &MaterialColors::red};
    const QString labels[3] = {QStringLiteral("All"), QStringLiteral("P1"), QStringLiteral("P2")};
    auto* column = new QVBoxLayout(this);
    // The top margin is 6 + 14 + 4 = 24, which leaves the header strip and a 4 px gap above the
    // buttons.
    column->setContentsMargins(static_cast<int>(kPadX), static_cast<int>(kPadY + kHeaderHeight + 4),
                               static_cast<int>(kPadX), static_cast<int>(kPadY));
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 3; ++i) {
        m_buttons[i] = new MiniVisionButton(labels[i], *colours[i], this);
        row->addWidget(m_buttons[i]);
        const SpectatorVisionMode mode = kModes[i];
        // The state is looked up at click time, so the connection made once here serves whichever
        // state setInputs stored last.
        connect(m_buttons[i], &QAbstractButton::clicked, this, [this, mode] {
            if (m_state) {
                m_state->setVisionMode(mode);
            }
        });
    }
    row->addStretch(1);
    column->addLayout(row);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Starts the control hidden; this has to follow the loop, since setInputs uses the buttons.
    setInputs(nullptr);
}

// The pointer is borrowed, so the caller must pass null or another state before this one is
// destroyed.
void SpectatorVisionToggle::setInputs(DebugGameplayState* gameplayState) {
    m_state = gameplayState;
    const bool shown = m_state && m_state->isSpectatorMode;
    setVisible(shown);
    for (int i = 0; i < 3; ++i) {
        m_buttons[i]->setSelected(shown && m_state->visionMode == kModes[i]);
    }
    // The size hint switches between zero and the full size, so the parent's layout has to be told
    // to ask again.
    updateGeometry();
}

MiniVisionButton* SpectatorVisionToggle::button(SpectatorVisionMode mode) const {
    return m_buttons[static_cast<std::size_t>(mode)];
}

QSize SpectatorVisionToggle::sizeHint() const {
    if (!m_state || !m_state->isSpectatorMode) {
        return QSize(0, 0);
    }
    int width = 0;
    for (const MiniVisionButton* button : m_buttons) {
        width += button->sizeHint().width();
    }
    // The height is 12 + 14 + 4 = 30 plus one button; the width is the three buttons plus 16.
    return QSize(static_cast<int>(width + 2 * kPadX),
                 static_cast<int>(2 * kPadY + kHeaderHeight + 4 + m_buttons[0]->sizeHint().height()));
}

void SpectatorVisionToggle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1 px outline on whole pixels and keeps it inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 6, 6);
    painter.fillPath(shape, rgba(MaterialColors::deepPurple.shade(900), 0.3));
    painter.setPen(QPen(rgba(MaterialColors::purple.primary()), 1));
    painter.drawPath(shape);
    const QColor ink = rgba(MaterialColors::purple.shade(200));
    MaterialIcons::paint(painter, MaterialIcons::visibility, QRectF(kPadX, kPadY + 1, 12, 12), 12, ink);
    painter.setFont(labelFont(true));
    painter.setPen(ink);
    // The text starts 16 px after the icon's left edge, which is the 12 px icon and a 4 px gap.
    painter.drawText(QRectF(kPadX + 16, kPadY, width() - kPadX * 2 - 16, kHeaderHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Vision"));
}

} // namespace zd
