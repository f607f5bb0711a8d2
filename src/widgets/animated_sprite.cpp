/*
 * Plays a sprite animation in a fixed square widget, with a text in its place while the image is
 * not available. Each tick turns the time since construction into a frame number and looks its
 * image up in the shared world sprite cache. Only a change of frame or availability leads to
 * rebuild, which makes the painter that paintEvent uses.
 */
#include "widgets/animated_sprite.h"

#include "screens/world/world_sprite_cache.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zd {

AnimatedSprite::AnimatedSprite(SpriteAnim anim, double size, QString fallback, QWidget* parent, Ticker& ticker)
    : QWidget(parent), m_anim(std::move(anim)), m_size(size), m_fallback(std::move(fallback)), m_ticker(ticker),
      m_startUs(ticker.nowUs()) {
    const int edge = std::max(0, static_cast<int>(std::lround(m_size)));
    setFixedSize(edge, edge);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Time counts from this widget's construction, so sprites made at different moments are not in
    // step.
    m_tick = m_ticker.subscribe([this](int64_t frameTimeUs) { onTick(frameTimeUs - m_startUs); });
    rebuild();
}

void AnimatedSprite::setAnim(SpriteAnim anim) {
    m_anim = std::move(anim);
    // Makes the comparison in onTick differ even if both animations stand at the same frame
    // number. The clock is not reset, so the new animation joins at the elapsed time.
    m_lastFrame = -1;
    onTick(static_cast<int64_t>(m_elapsedSeconds * 1'000'000.0));
}

std::optional<std::string> AnimatedSprite::pathFor(int64_t frame) const {
    if (!m_anim.isFrameList()) {
        // A sheet has one path for every frame; the frame number goes to the painter instead.
        return m_anim.sheet;
    }
    const auto& paths = *m_anim.framePaths;
    const int64_t last = static_cast<int64_t>(paths.size()) - 1;
    // Frames outside the list use its nearest end: with 4 paths, frame 6 gives index 3.
    return paths[static_cast<std::size_t>(std::clamp<int64_t>(frame, 0, last))];
}

void AnimatedSprite::onTick(int64_t elapsedUs) {
    const double seconds = static_cast<double>(elapsedUs) / 1'000'000.0;
    const int64_t frame = m_anim.frameAt(seconds);
    const auto path = pathFor(frame);
    // Asked at every tick, so an image that reaches the cache later replaces the text even while
    // the frame stays the same.
    const bool available = path && worldSpriteCache().imageFor(*path).has_value();
    // Stored before the early return because setAnim and rebuild read it.
    m_elapsedSeconds = seconds;
    if (frame == m_lastFrame && available == m_lastAvailable) {
        return;
    }
    m_lastFrame = frame;
    m_lastAvailable = available;
    rebuild();
}

void AnimatedSprite::rebuild() {
    const int64_t frame = m_anim.frameAt(m_elapsedSeconds);
    const auto path = pathFor(frame);
    const std::optional<QImage> image = path ? worldSpriteCache().imageFor(*path) : std::nullopt;
    std::optional<SpriteFramePainter> next;
    if (image) {
        next.emplace(*image, m_anim, frame);
    }
    ++m_rebuilds;
    // Must be worked out before the move below replaces the old painter. With either painter
    // absent it repaints, which covers changes to and from the text.
    const bool repaint = !next || !m_painter || next->shouldRepaint(*m_painter);
    m_painter = std::move(next);
    if (repaint) {
        update();
    }
}

QSize AnimatedSprite::sizeHint() const { return size(); }

void AnimatedSprite::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_painter) {
        m_painter->paint(painter, QSizeF(size()));
        return;
    }
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignCenter, m_fallback);
}

} // namespace zd
