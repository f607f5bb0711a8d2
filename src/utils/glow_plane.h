#pragma once

#include "utils/gaussian_blur.h"

#include <QImage>
#include <QRect>
#include <QSizeF>

#include <functional>
#include <memory>
#include <span>

class QBrush;
class QRegion;
class QPainter;

namespace zd {

// A plane of reduced resolution for wide, soft glows. A blur of standard deviation s holds no
// detail finer than s, so a glow whose blur is a few plane pixels wide paints at a fraction of
// the cost at full size and loses nothing when it is scaled back up. Painting uses the
// coordinates of the area the plane covers (logical pixels of `size`); one plane pixel is
// `factor` of them, and the plane reaches one plane pixel beyond the area on every side. The
// buffer is kept from frame to frame.
class GlowPlane {
public:
    GlowPlane();
    ~GlowPlane();
    GlowPlane(const GlowPlane&) = delete;
    GlowPlane& operator=(const GlowPlane&) = delete;

    // The plane pixel for a scene of this width: a share of the width, so that the narrowest
    // glow the splash scene sends here keeps three plane pixels of blur.
    static int factorFor(QSizeF size);
    // A coarser plane pixel, a whole multiple of factorFor, for layers whose glows are all much
    // wider than the narrowest (the nebulae: a blur of at least 0.06 of the width).
    static int coarseFactorFor(QSizeF size);
    static constexpr int kCoarseRatio = 4;

    // Starts painting a new frame over an area of `size`, with plane pixels of `factor`; clears
    // what the last frame painted.
    void begin(QSizeF size, int factor);
    // Ends the frame's painting; the plane can then be composited.
    void end();

    QSizeF size() const { return m_size; }
    int factor() const { return m_factor; }
    // The narrowest blur (standard deviation, logical pixels) painted here: three plane pixels.
    double narrowestSigma() const { return 3.0 * m_factor; }
    bool isEmpty() const { return m_painted.isEmpty(); }
    // The plane pixels painted since begin.
    QRect paintedRect() const { return m_painted; }
    const QImage& image() const { return m_image; }

    // Concentric blurred discs, as fillBlurredRings.
    void fillRings(QPointF centre, std::span<const BlurredRing> rings);
    // Whatever draw paints, through a blur of standard deviation sigma (see paintBlurred).
    void paintBlurred(double sigma, const QRectF& bounds, const std::function<void(QPainter&)>& draw);
    // The same for a drawing in one colour (see paintBlurredInColour).
    void paintBlurredInColour(double sigma, const QRectF& bounds, QRgb colour,
                              const std::function<void(QPainter&)>& draw);
    // A smooth fill, such as a wide gradient.
    void fillRect(const QRectF& rect, const QBrush& brush);
    // Another plane of the same size, over what is here; its factor is this one's or a whole
    // multiple of it (it is then scaled up smoothly).
    void add(const GlowPlane& other);

    // Draws what was painted, scaled up smoothly to the area it covers, in painter's coordinates.
    void composite(QPainter& painter) const;
    // Fills area (painter units) with an opaque colour and composites the plane over it.
    void compositeOver(QPainter& painter, const QRect& area, QRgb colour) const;
    // compositeOver within region (painter units, whole pixels) and area only; every other pixel is
    // left as it is. The plane is laid over the colour before it is scaled up (fillLaidUpscaledWithin):
    // each pixel is written once, within two steps of compositeOver's.
    void compositeOverWithin(QPainter& painter, const QRect& area, QRgb colour, const QRegion& region) const;
    // composite, within region (painter units, whole pixels) only.
    void compositeWithin(QPainter& painter, const QRegion& region) const;

private:
    QPainter& painter();
    // Counts what a blur of sigma over bounds (painting coordinates) reaches as painted.
    void markBlurred(double sigma, const QRectF& bounds);

    QImage m_image;
    std::unique_ptr<QPainter> m_painter;
    QSizeF m_size;
    int m_factor = 1;
    QRect m_painted;
};

} // namespace zd
