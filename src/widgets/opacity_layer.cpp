/*
 * Stores an opacity whose changes schedule a repaint, in which the subclass's paintAt draws with
 * it.
 */
#include "widgets/opacity_layer.h"

#include <QPainter>

namespace zd {

OpacityLayer::OpacityLayer(double opacity, QWidget* parent) : QWidget(parent), m_opacity(opacity) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void OpacityLayer::setOpacity(double opacity) {
    // Setting the same value again, as an animation at rest might, costs no repaint.
    if (opacity != m_opacity) {
        m_opacity = opacity;
        update();
    }
}

void OpacityLayer::paintEvent(QPaintEvent*) {
    // Returning before the painter opens keeps paintAt's promise of an opacity above 0.
    if (m_opacity <= 0) {
        return;
    }
    QPainter painter(this);
    paintAt(painter, m_opacity);
}

} // namespace zd
