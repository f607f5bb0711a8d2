/*
 * Draws a single glyph that swells and brightens in an endless loop. The constructor starts the
 * animation, each new value lands in m_value and asks for a repaint, and paintEvent() reads
 * scale() and opacity(), both worked out from that value. After stop() the last value stays, so
 * the icon holds its size.
 */
#include "screens/online/pulsing_icon.h"

#include "widgets/material_icons.h"

#include <QPainter>
#include <QVariantAnimation>

namespace zd {

PulsingIcon::PulsingIcon(char16_t glyph, QColor color, int glyphSize, QWidget* parent)
    : QWidget(parent), m_glyph(glyph), m_color(color), m_glyphSize(glyphSize),
      m_animation(new QVariantAnimation(this)) {
    setObjectName("pulsingIcon");
    setAttribute(Qt::WA_TranslucentBackground);
    // Room for the largest scale.
    const int side = static_cast<int>(glyphSize * 1.25) + 4;
    // At value 1 the scale is 1.2, so a glyph size of 100 needs 120 px and gets 129.
    setFixedSize(side, side);
    // One cycle is there and back; linear both ways.
    m_animation->setDuration(2 * kHalfPeriodMs);
    m_animation->setStartValue(0.0);
    m_animation->setKeyValueAt(0.5, 1.0);
    m_animation->setEndValue(0.0);
    m_animation->setLoopCount(-1);
    QObject::connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_value = value.toDouble();
        update();
    });
    m_animation->start();
}

PulsingIcon::~PulsingIcon() { m_animation->stop(); }

void PulsingIcon::stop() { m_animation->stop(); }

void PulsingIcon::setGlyph(char16_t glyph, QColor color) {
    if (glyph != m_glyph || color != m_color) {
        m_glyph = glyph;
        m_color = color;
        update();
    }
}

void PulsingIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setOpacity(opacity());
    // The origin moves to the middle before scaling, so the glyph grows from its centre and not
    // from the top left corner.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.scale(scale(), scale());
    painter.setFont(MaterialIcons::font(m_glyphSize));
    painter.setPen(m_color);
    const QRectF box(-width() / 2.0, -height() / 2.0, width(), height());
    painter.drawText(box, Qt::AlignCenter, QString(QChar(m_glyph)));
}

} // namespace zd
