/*
 * Draws a page fading and growing in, or the reverse, over its parent. An animation moves one
 * value between 0 and 1, each change asks for a repaint, and the paint step turns the value into a
 * scale and an opacity for a fresh picture of the page. The end of the animation and an early
 * finish both go through finishNow().
 */
#include "navigation/cosmic_fade_page_route.h"

#include "utils/easing.h"

#include <QPainter>

#include <algorithm>

namespace zd {

// Opacity is done by t = 0.6, while growth starts at 0.2 and lasts to 1. At t = 0.6 the growth
// curve is thus fed 0.5 and the opacity curve 1.
CosmicFadeFrame cosmicFadeFrame(double t) {
    const double q = CubicEasing::easeOutQuart.transform(std::clamp((t - 0.2) / 0.8, 0.0, 1.0));
    const double p = CubicEasing::easeOut.transform(std::clamp(t / 0.6, 0.0, 1.0));
    return {0.97 + 0.03 * q, p};
}

CosmicFadeTransition::CosmicFadeTransition(QWidget* parent, QWidget* page, bool forward,
                                           std::function<void()> onFinished)
    : QWidget(parent), m_page(page), m_value(forward ? 0.0 : 1.0), m_onFinished(std::move(onFinished)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(parent->rect());
    m_animation.setStartValue(forward ? 0.0 : 1.0);
    m_animation.setEndValue(forward ? 1.0 : 0.0);
    m_animation.setDuration(forward ? CosmicFadePageRoute::forwardMs : CosmicFadePageRoute::reverseMs);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_value = v.toDouble();
        update();
    });
    connect(&m_animation, &QVariantAnimation::finished, this, [this] { finishNow(); });
    show();
    raise();
    m_animation.start();
}

// The callback is taken out of the member before it runs, so a second or nested call finds nothing
// left to call.
void CosmicFadeTransition::finishNow() {
    m_animation.stop();
    if (auto done = std::exchange(m_onFinished, nullptr)) {
        done();
    }
}

void CosmicFadeTransition::paintEvent(QPaintEvent*) {
    if (!m_page) {
        return;
    }
    // The page as it is now.
    const QSize size = m_page->size();
    if (size.isEmpty()) {
        return;
    }
    if (m_frame.size() != size) {
        m_frame = QImage(size, QImage::Format_ARGB32_Premultiplied);
    }
    // The image is reused between frames, so the last picture must be wiped or translucent parts
    // would build up.
    m_frame.fill(Qt::transparent);
    m_page->render(&m_frame, QPoint(), QRegion(), QWidget::DrawChildren | QWidget::DrawWindowBackground);
    const auto frame = cosmicFadeFrame(m_value);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(frame.opacity);
    // Moving the origin to the centre and back makes the page grow from its middle, not from the
    // top left corner.
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    painter.scale(frame.scale, frame.scale);
    painter.translate(-centre);
    painter.drawImage(QRectF(m_page->geometry()), m_frame);
}

} // namespace zd
