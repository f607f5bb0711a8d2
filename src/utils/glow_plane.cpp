#include "utils/glow_plane.h"

#include <QBrush>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zd {

GlowPlane::GlowPlane() = default;
GlowPlane::~GlowPlane() = default;

int GlowPlane::coarseFactorFor(QSizeF size) { return kCoarseRatio * factorFor(size); }

int GlowPlane::factorFor(QSizeF size) {
    // The moons' inner halo, the narrowest glow, has a blur of 0.0127 of the width.
    return std::max(1, static_cast<int>(std::floor(size.width() / 240.0)));
}

void GlowPlane::begin(QSizeF size, int factor) {
    end();
    factor = std::max(1, factor);
    // A plane pixel beyond the area on every side, so the scaled read has a true neighbour at
    // each edge: plane pixel i covers the area's [(i - 1) f, i f).
    const QSize pixels(static_cast<int>(std::ceil(size.width() / factor)) + 2,
                       static_cast<int>(std::ceil(size.height() / factor)) + 2);
    if (m_image.size() != pixels) {
        m_image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_image.fill(Qt::transparent);
    } else if (!m_painted.isEmpty()) {
        // Only what the last frame painted needs clearing.
        const QRect area = m_painted & m_image.rect();
        for (int y = area.top(); y <= area.bottom(); ++y) {
            auto* line = reinterpret_cast<uint32_t*>(m_image.scanLine(y));
            std::fill(line + area.left(), line + area.right() + 1, 0u);
        }
    }
    m_size = size;
    m_factor = factor;
    m_painted = QRect();
}

QPainter& GlowPlane::painter() {
    if (!m_painter) {
        m_painter = std::make_unique<QPainter>(&m_image);
        m_painter->setRenderHint(QPainter::Antialiasing);
        m_painter->translate(1.0, 1.0);
        m_painter->scale(1.0 / m_factor, 1.0 / m_factor);
    }
    return *m_painter;
}

void GlowPlane::end() {
    if (m_painter) {
        m_painter->end();
        m_painter.reset();
    }
}

void GlowPlane::fillRings(QPointF centre, std::span<const BlurredRing> rings) {
    m_painted |= fillBlurredRings(painter(), centre, rings) & m_image.rect();
}

void GlowPlane::paintBlurred(double sigma, const QRectF& bounds, const std::function<void(QPainter&)>& draw) {
    zd::paintBlurred(painter(), sigma, bounds, draw);
    markBlurred(sigma, bounds);
}

void GlowPlane::paintBlurredInColour(double sigma, const QRectF& bounds, QRgb colour,
                                     const std::function<void(QPainter&)>& draw) {
    zd::paintBlurredInColour(painter(), sigma, bounds, colour, draw);
    markBlurred(sigma, bounds);
}

void GlowPlane::markBlurred(double sigma, const QRectF& bounds) {
    QPainter& p = painter();
    const double margin = 3.0 * sigma;
    m_painted |= p.transform()
                     .mapRect(bounds.adjusted(-margin, -margin, margin, margin))
                     .toAlignedRect()
                     .adjusted(-1, -1, 1, 1) &
                 m_image.rect();
}

void GlowPlane::fillRect(const QRectF& rect, const QBrush& brush) {
    QPainter& p = painter();
    p.fillRect(rect, brush);
    m_painted |= p.transform().mapRect(rect).toAlignedRect().adjusted(-1, -1, 1, 1) & m_image.rect();
}

void GlowPlane::add(const GlowPlane& other) {
    if (other.isEmpty()) {
        return;
    }
    QPainter& p = painter();
    p.save();
    p.resetTransform();
    if (other.m_factor == m_factor) {
        p.drawImage(other.m_painted.topLeft(), other.m_image, other.m_painted);
        m_painted |= other.m_painted;
    } else {
        // A coarser plane, scaled up by the ratio of the factors: its pixel i covers this plane's
        // (i - 1) k + 1 .. i k, so their centres line up when its pixel s0 starts at (s0 - 1) k + 1.
        const int k = other.m_factor / m_factor;
        const QRect source = other.m_painted.adjusted(-1, -1, 1, 1) & other.m_image.rect();
        const QPoint topLeft((source.x() - 1) * k + 1, (source.y() - 1) * k + 1);
        drawUpscaled(p, QPointF(topLeft), other.m_image, source, k);
        m_painted |= QRect(topLeft, source.size() * k) & m_image.rect();
    }
    p.restore();
}

void GlowPlane::composite(QPainter& painter) const {
    if (m_painted.isEmpty()) {
        return;
    }
    // A plane pixel more on each side: the smooth read reaches half a pixel beyond what was painted.
    const QRect source = m_painted.adjusted(-1, -1, 1, 1) & m_image.rect();
    drawUpscaled(painter, QPointF((source.x() - 1) * m_factor, (source.y() - 1) * m_factor), m_image, source, m_factor);
}

void GlowPlane::compositeWithin(QPainter& painter, const QRegion& region) const {
    if (m_painted.isEmpty()) {
        return;
    }
    const QRect source = m_painted.adjusted(-1, -1, 1, 1) & m_image.rect();
    drawUpscaledWithin(painter, QPointF((source.x() - 1) * m_factor, (source.y() - 1) * m_factor), m_image, source,
                       m_factor, region);
}

void GlowPlane::compositeOver(QPainter& painter, const QRect& area, QRgb colour) const {
    if (m_painted.isEmpty()) {
        fillUpscaledOver(painter, area, colour, QPointF(), m_image, QRect(), m_factor);
        return;
    }
    const QRect source = m_painted.adjusted(-1, -1, 1, 1) & m_image.rect();
    fillUpscaledOver(painter, area, colour, QPointF((source.x() - 1) * m_factor, (source.y() - 1) * m_factor), m_image,
                     source, m_factor);
}

void GlowPlane::compositeOverWithin(QPainter& painter, const QRect& area, QRgb colour, const QRegion& region) const {
    if (m_painted.isEmpty()) {
        fillUpscaledOverWithin(painter, area, colour, QPointF(), m_image, QRect(), m_factor, region);
        return;
    }
    const QRect source = m_painted.adjusted(-1, -1, 1, 1) & m_image.rect();
    fillLaidUpscaledWithin(painter, area, colour, QPointF((source.x() - 1) * m_factor, (source.y() - 1) * m_factor),
                           m_image, source, m_factor, region);
}

} // namespace zd
