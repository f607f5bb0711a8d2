#include "widgets/box_shadow_effect.h"

#include <QPainter>

#include <cmath>

namespace zd {

BoxShadowEffect::BoxShadowEffect(double cornerRadius, QObject* parent)
    : QGraphicsEffect(parent), m_cornerRadius(cornerRadius) {}

void BoxShadowEffect::setShadow(std::optional<BoxShadow> shadow) {
    m_shadow = std::move(shadow);
    updateBoundingRect();
    update();
}

QRectF BoxShadowEffect::boundingRectFor(const QRectF& rect) const {
    if (!m_shadow) {
        return rect;
    }
    const double reach = std::ceil(shadowReach(*m_shadow));
    return rect.adjusted(-reach, -reach, reach, reach);
}

void BoxShadowEffect::draw(QPainter* painter) {
    if (m_shadow) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        paintBoxShadow(*painter, sourceBoundingRect(Qt::LogicalCoordinates), m_cornerRadius, *m_shadow);
        painter->restore();
    }
    // The widget as drawn into a pixmap of its own, placed where it stands. (Drawing the source
    // straight into the painter lands it at twice its offset when the widget's parent is
    // rendered into an image; a widget rendered by itself gives no pixmap and is drawn
    // straight.)
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (!pixmap.isNull()) {
        painter->drawPixmap(offset, pixmap);
    } else {
        drawSource(painter);
    }
}

} // namespace zd
