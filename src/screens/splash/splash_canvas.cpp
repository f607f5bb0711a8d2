/*
 * Routes each drawing call to a full-resolution painter, to a glow plane, or nowhere, depending on
 * the pass chosen by the constructor. A layer makes the same calls in the glow and fine passes,
 * and the canvas splits them so that each drawing lands in one of the two. Both passes must
 * therefore use the same plane settings and receive the same rings. Full-resolution drawing also
 * records its device rectangles in m_touched, while drawing into the plane records nothing.
 */
#include "screens/splash/splash_canvas.h"

#include <QBrush>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zd {

SplashCanvas::SplashCanvas(QPainter& painter) : m_pass(Pass::direct), m_painter(&painter) {}

// The sigma is read once, here, so the plane needs its final settings before the canvas is made.
// The plane is held by pointer and must outlive the canvas.
SplashCanvas::SplashCanvas(GlowPlane& plane)
    : m_pass(Pass::glow), m_plane(&plane), m_glowSigma(plane.narrowestSigma()) {}

SplashCanvas::SplashCanvas(QPainter& painter, const GlowPlane& plane)
    : m_pass(Pass::fine), m_painter(&painter), m_glowSigma(plane.narrowestSigma()) {}

size_t SplashCanvas::glowPrefix(std::span<const BlurredRing> rings) const {
    size_t count = 0;
    // Stops at the first ring that doesn't fit, even if a later one would: sending that later ring
    // to the plane would put it beneath a ring it should cover. Wide, narrow, wide gives 1.
    while (count < rings.size() && fitsThePlane(rings[count])) {
        ++count;
    }
    return count;
}

bool SplashCanvas::fitsThePlane(const BlurredRing& ring) const {
    // Written as negated comparisons so that NaN is refused along with zero and negative values. A
    // crisp disc, with sigma 0, stays at full resolution.
    if (!(ring.sigma > 0.0) || !(ring.radius > 0.0)) {
        return false;
    }
    // Read back bilinearly from plane pixels of side f, a blurred disc strays from its profile by
    // at most its peak × f² / (8 s²); the plane takes a disc while that stays within 1.6/255,
    // the blur's own tolerance. A full-strength disc needs a blur of three plane pixels, a faint
    // one less.
    const double b = ring.radius / ring.sigma;
    const double peak = 255.0 * ring.color.alphaF() * (1.0 - std::exp(-b * b / 2.0));
    const double factor = m_glowSigma / 3.0;
    // The tolerance solved for sigma. A peak of 51.2 steps gives a root of 2, so the blur must
    // reach twice the factor; below 12.8 steps the floor of one factor decides.
    return ring.sigma >= factor * std::max(1.0, std::sqrt(peak / (8.0 * 1.6)));
}

void SplashCanvas::drawRings(QPointF centre, std::span<const BlurredRing> rings) {
    if (rings.empty()) {
        return;
    }
    const QRect touched = fillBlurredRings(*m_painter, centre, rings);
    if (!touched.isEmpty()) {
        m_touched.push_back(touched);
    }
}

void SplashCanvas::rings(QPointF centre, std::span<const BlurredRing> rings) {
    if (m_pass != Pass::glow) {
        drawRings(centre, rings);
    }
}

void SplashCanvas::circle(QPointF centre, double radius, const QColor& color, double blur) {
    const BlurredRing ring{radius, blur, color};
    rings(centre, std::span(&ring, 1));
}

void SplashCanvas::glowRings(QPointF centre, std::span<const BlurredRing> rings) {
    switch (m_pass) {
    case Pass::direct:
        drawRings(centre, rings);
        break;
    case Pass::glow:
        if (const size_t count = glowPrefix(rings); count > 0) {
            m_plane->fillRings(centre, rings.first(count));
        }
        break;
    case Pass::fine:
        // The fine pass skips exactly the prefix that the glow pass took, so no ring is drawn
        // twice or lost. When all of them fit, the remaining span is empty and drawRings returns
        // at once.
        drawRings(centre, rings.subspan(glowPrefix(rings)));
        break;
    }
}

void SplashCanvas::faintGlow(double sigma, const QRectF& bounds, const std::function<void(QPainter&)>& draw) {
    faintGlowIn(sigma, bounds, nullptr, draw);
}

void SplashCanvas::faintGlow(double sigma, const QRectF& bounds, QRgb colour,
                             const std::function<void(QPainter&)>& draw) {
    faintGlowIn(sigma, bounds, &colour, draw);
}

void SplashCanvas::faintGlowIn(double sigma, const QRectF& bounds, const QRgb* colour,
                               const std::function<void(QPainter&)>& draw) {
    // The blur spreads past bounds, so the recorded area grows by three sigmas a side: sigma 4
    // adds 12 units before the mapping to device pixels.
    const double margin = 3.0 * sigma;
    switch (m_pass) {
    case Pass::direct:
        if (colour != nullptr) {
            paintBlurredInColour(*m_painter, sigma, bounds, *colour, draw);
        } else {
            paintBlurred(*m_painter, sigma, bounds, draw);
        }
        m_touched.push_back(m_painter->combinedTransform()
                                .mapRect(bounds.adjusted(-margin, -margin, margin, margin))
                                .toAlignedRect()
                                .adjusted(-1, -1, 1, 1));
        break;
    case Pass::glow:
        if (colour != nullptr) {
            m_plane->paintBlurredInColour(sigma, bounds, *colour, draw);
        } else {
            m_plane->paintBlurred(sigma, bounds, draw);
        }
        break;
    case Pass::fine:
        break;
    }
}

void SplashCanvas::wash(const QRectF& rect, const QBrush& brush) {
    switch (m_pass) {
    case Pass::direct:
        m_painter->fillRect(rect, brush);
        m_touched.push_back(m_painter->combinedTransform().mapRect(rect).toAlignedRect());
        break;
    case Pass::glow:
        m_plane->fillRect(rect, brush);
        break;
    case Pass::fine:
        break;
    }
}

QPainter* SplashCanvas::fine(const QRectF& bounds) {
    // Callers must test for null before drawing. In the other passes bounds is recorded straight
    // away, whether or not anything is then drawn.
    if (m_pass == Pass::glow) {
        return nullptr;
    }
    m_touched.push_back(m_painter->combinedTransform().mapRect(bounds).toAlignedRect().adjusted(-1, -1, 1, 1));
    return m_painter;
}

} // namespace zd
