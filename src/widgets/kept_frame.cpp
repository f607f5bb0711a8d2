/*
 * Saves and restores rectangles of raw pixels so that an unchanged paint can be skipped. A caller
 * tries replay() first; when that returns false, begin() copies the pixels under the area, the
 * caller paints, and end() copies the result. Both replay() and begin() ask targetOf() whether the
 * painter's image can be copied directly and where the area lies in it. m_pending links a begin()
 * to its end(), and m_complete is set only once both copies exist, so a half-made frame is not
 * replayed.
 */
#include "widgets/kept_frame.h"

#include <QPaintEngine>
#include <QPainter>
#include <QTransform>
#include <QWidget>

#include <cmath>
#include <cstring>

namespace zd {

// Mixes in the exact bit pattern, without rounding: 1.0 goes in as 0x3FF0000000000000, and 0.0 and
// -0.0 count as different.
KeptFrame::Key& KeptFrame::Key::add(double value) {
    std::uint64_t bits = 0;
    static_assert(sizeof(bits) == sizeof(value));
    std::memcpy(&bits, &value, sizeof(bits));
    return add(bits);
}

KeptFrame::Key& KeptFrame::Key::add(const QWidget& widget) {
    // Width fills the upper 32 bits and height the lower, so 100 by 50 and 50 by 100 give
    // different values.
    add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(widget.width())) << 32 |
        static_cast<std::uint32_t>(widget.height()));
    return add(widget.devicePixelRatioF());
}

std::uint64_t KeptFrame::FontKey::of(const QFont& font) {
    // m_known covers the first call, when the font asked about may equal the default m_font
    // although no value has been worked out.
    if (!m_known || !(font == m_font)) {
        m_font = font;
        m_value = qHash(font.key());
        m_known = true;
    }
    return m_value;
}

std::optional<KeptFrame::Target> KeptFrame::targetOf(QPainter& painter, const QRect& area) {
    QPaintEngine* engine = painter.paintEngine();
    // A clip set on the painter is not part of Target, so a replay could not compare it; such a
    // painter is refused.
    if (!engine || engine->type() != QPaintEngine::Raster || painter.hasClipping()) {
        return std::nullopt;
    }
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image) {
        return std::nullopt;
    }
    auto* image = static_cast<QImage*>(device);
    // The row copies count 4 bytes a pixel and take the area's units as image pixels.
    if (image->depth() != 32 || image->devicePixelRatio() != 1.0) {
        return std::nullopt;
    }
    const QTransform& transform = painter.deviceTransform();
    if (transform.type() != QTransform::TxNone && transform.type() != QTransform::TxTranslate) {
        return std::nullopt;
    }
    const double dx = transform.dx();
    const double dy = transform.dy();
    if (dx != std::round(dx) || dy != std::round(dy)) {
        return std::nullopt;
    }
    // An area 50 wide moved to x = -10 leaves a rect at x = 0, 40 wide. The origin keeps the -10,
    // which tells it from another area cut to the same rect.
    const QRect placed = area.translated(static_cast<int>(dx), static_cast<int>(dy));
    const QRect rect = placed & image->rect();
    if (rect.isEmpty()) {
        return std::nullopt;
    }
    // The paint reaches only the system clip (a mask, or the part of the window to repaint): kept
    // with the frame, a replay needs the same one.
    return Target{image, rect, placed.topLeft(), engine->systemClip() & rect};
}

namespace {

void copyOut(const QImage& from, const QRect& rect, QImage& to) {
    if (to.size() != rect.size() || to.format() != from.format()) {
        to = QImage(rect.size(), from.format());
    }
    const std::size_t bytes = static_cast<std::size_t>(rect.width()) * 4;
    for (int y = 0; y < rect.height(); ++y) {
        std::memcpy(to.scanLine(y), from.constScanLine(rect.top() + y) + static_cast<std::size_t>(rect.left()) * 4,
                    bytes);
    }
}

// The kept image must have the rect's size; replay() compares the rects before it calls this.
bool sameAs(const QImage& image, const QRect& rect, const QImage& kept) {
    const std::size_t bytes = static_cast<std::size_t>(rect.width()) * 4;
    for (int y = 0; y < rect.height(); ++y) {
        if (std::memcmp(kept.constScanLine(y),
                        image.constScanLine(rect.top() + y) + static_cast<std::size_t>(rect.left()) * 4, bytes) != 0) {
            return false;
        }
    }
    return true;
}

} // namespace

bool KeptFrame::replay(QPainter& painter, const QRect& area, std::uint64_t key) {
    if (!m_complete || key != m_key) {
        return false;
    }
    const auto target = targetOf(painter, area);
    if (!target || target->rect != m_rect || target->origin != m_origin || target->clip != m_clip ||
        target->image->format() != m_over.format() || !sameAs(*target->image, target->rect, m_under)) {
        return false;
    }
    const std::size_t bytes = static_cast<std::size_t>(target->rect.width()) * 4;
    for (int y = 0; y < target->rect.height(); ++y) {
        std::memcpy(target->image->scanLine(target->rect.top() + y) + static_cast<std::size_t>(target->rect.left()) * 4,
                    m_over.constScanLine(y), bytes);
    }
    ++m_replays;
    return true;
}

void KeptFrame::begin(QPainter& painter, const QRect& area, std::uint64_t key) {
    // The old frame is dropped before the target is checked, so a refused target leaves nothing to
    // replay.
    m_complete = false;
    m_pending = false;
    const auto target = targetOf(painter, area);
    if (!target) {
        return;
    }
    copyOut(*target->image, target->rect, m_under);
    m_rect = target->rect;
    m_origin = target->origin;
    m_clip = target->clip;
    m_key = key;
    m_pending = true;
}

void KeptFrame::end(QPainter& painter) {
    if (!m_pending) {
        return;
    }
    m_pending = false;
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->paintDevice() == nullptr || engine->paintDevice()->devType() != QInternal::Image) {
        return;
    }
    const auto* image = static_cast<const QImage*>(engine->paintDevice());
    // The painter may be another than the one begin() saw, so the image is checked again before
    // its rows are read at m_rect.
    if (!image->rect().contains(m_rect) || image->format() != m_under.format()) {
        return;
    }
    copyOut(*image, m_rect, m_over);
    m_complete = true;
}

void KeptFrame::clear() {
    m_complete = false;
    m_pending = false;
    m_under = QImage();
    m_over = QImage();
}

} // namespace zd
