#pragma once

#include "utils/gaussian_blur.h"
#include "utils/glow_plane.h"

#include <QColor>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <initializer_list>
#include <span>
#include <vector>

class QBrush;
class QPainter;

namespace zd {

// Where a splash painter draws. A painter is written once against a canvas and run in one of
// three ways:
// - direct: everything on a painter at full resolution;
// - the glow pass: only the wide glows that the painter allows beneath its other content, into
//   a glow plane of reduced resolution;
// - the fine pass: everything else, on a painter at full resolution.
// A frame runs the glow pass, composites the plane, then runs the fine pass; so glows that are
// wide enough for the plane cost a fraction of their full-size price.
class SplashCanvas {
public:
    // Direct.
    explicit SplashCanvas(QPainter& painter);
    // The glow pass into plane.
    explicit SplashCanvas(GlowPlane& plane);
    // The fine pass that goes with a glow pass into plane.
    SplashCanvas(QPainter& painter, const GlowPlane& plane);

    // Concentric discs about centre, the first beneath the next, always at full resolution.
    void rings(QPointF centre, std::span<const BlurredRing> rings);
    void rings(QPointF centre, std::initializer_list<BlurredRing> list) { rings(centre, std::span(list)); }
    void circle(QPointF centre, double radius, const QColor& color, double blur = 0.0);

    // Concentric glows that may lie beneath everything finer that the painter draws: the
    // leading discs whose blur is wide enough go to the glow plane, the rest are drawn as rings.
    void glowRings(QPointF centre, std::span<const BlurredRing> rings);
    void glowRings(QPointF centre, std::initializer_list<BlurredRing> list) { glowRings(centre, std::span(list)); }

    // A faint blurred drawing that may lie beneath everything finer: on the glow plane when there
    // is one. Only for drawings so faint (a few steps of alpha at most) that the plane's coarser
    // read of a blur narrower than three of its pixels cannot show.
    void faintGlow(double sigma, const QRectF& bounds, const std::function<void(QPainter&)>& draw);
    // The same for a drawing in one colour at varying alpha (see paintBlurredInColour).
    void faintGlow(double sigma, const QRectF& bounds, QRgb colour, const std::function<void(QPainter&)>& draw);

    // A fill without detail (a wide wash of light), on the glow plane when there is one.
    void wash(const QRectF& rect, const QBrush& brush);

    // The painter for everything else, or null in the glow pass. bounds: the area (in painter
    // coordinates) that the caller will draw in, kept for the caller of the canvas.
    QPainter* fine(const QRectF& bounds);

    // The device rectangles drawn at full resolution so far (they may overlap).
    const std::vector<QRect>& touched() const { return m_touched; }

private:
    enum class Pass { direct, glow, fine };

    // How many leading rings go to the glow plane.
    size_t glowPrefix(std::span<const BlurredRing> rings) const;
    bool fitsThePlane(const BlurredRing& ring) const;
    void drawRings(QPointF centre, std::span<const BlurredRing> rings);
    void faintGlowIn(double sigma, const QRectF& bounds, const QRgb* colour,
                     const std::function<void(QPainter&)>& draw);

    Pass m_pass;
    QPainter* m_painter = nullptr;
    GlowPlane* m_plane = nullptr;
    double m_glowSigma = 0.0;
    std::vector<QRect> m_touched;
};

// Runs a painter's two passes on painter through a glow plane of its own: the way to paint one
// layer alone.
template <typename LayerPainter> void paintWithGlowPlane(const LayerPainter& layer, QPainter& painter, QSizeF size) {
    GlowPlane plane;
    plane.begin(size, GlowPlane::factorFor(size));
    {
        SplashCanvas glow(plane);
        layer.paint(glow, size);
    }
    plane.end();
    plane.composite(painter);
    SplashCanvas fine(painter, plane);
    layer.paint(fine, size);
}

} // namespace zd
