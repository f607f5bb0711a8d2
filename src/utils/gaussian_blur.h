#pragma once

#include <QColor>
#include <QGradientStops>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QRegion>

#include <QRect>

#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

class QImage;
class QPainter;

namespace zd {

// Gaussian blurs for glows and soft shapes. Every blur here is a Gaussian of a given standard
// deviation (sigma); a "blur radius" B that a screen names for a glow or a shadow is taken as
// the standard deviation B / 2, one rule everywhere (sigmaForBlurRadius).

constexpr double sigmaForBlurRadius(double blurRadius) { return blurRadius / 2.0; }

// The coverage, at distance r from its centre, of a filled disc of radius R blurred by a
// Gaussian of standard deviation s, with both distances given in units of s (r / s, R / s):
// 1 - Q1(r / s, R / s), Q1 being the Marcum Q-function.
double blurredDiscCoverage(double distanceOverSigma, double radiusOverSigma);

// The radial profile of a blurred disc as gradient stops: each stop is a position, as a
// fraction of R + 3s, and the coverage there. Read straight across, the stops stay within
// 0.1/255 of the true coverage everywhere; the last stop is 0 at R + 3s.
struct BlurredDiscProfile {
    double radiusOverSigma = 0;
    std::vector<std::pair<double, double>> stops;
};

// The profile for one ratio R / s, computed once and then kept (the most recent few hundred
// ratios are kept).
std::shared_ptr<const BlurredDiscProfile> blurredDiscProfile(double radiusOverSigma);

// Paints a filled circle through a Gaussian blur of standard deviation sigma (in the painter's
// own units, so it scales with the painter's transform), as one radial gradient out to
// radius + 3 sigma. sigma <= 0 paints the circle crisp (antialiased). A colour whose alpha is 0
// paints nothing.
void fillBlurredCircle(QPainter& painter, QPointF centre, double radius, double sigma, const QColor& color);

// One disc of a stack of concentric blurred discs.
struct BlurredRing {
    double radius = 0;
    double sigma = 0; // <= 0: crisp
    QColor color;
};

// Paints concentric discs about centre, each as fillBlurredCircle would, the first beneath the
// next. Painted straight into a plain image (see fillBlurredCircle) the stack costs one pass over
// its pixels whatever its depth: the discs' coverages are combined into one radial table first.
// Returns the device pixels it may have touched (empty when nothing showed).
QRect fillBlurredRings(QPainter& painter, QPointF centre, std::span<const BlurredRing> rings);

// Blurs an image in place by a Gaussian of standard deviation sigma pixels, in both directions,
// with a support of 3 sigma; the image is taken as transparent beyond its edges. The image is
// turned into premultiplied ARGB32 if it is in another format. For a large sigma the blur runs
// at a reduced resolution: the result holds no detail finer than sigma anyway.
void gaussianBlur(QImage& image, double sigma);

// Fills the disc of radius `radius` about centre (antialiased rim) with a simple radial gradient
// about gradientCentre of radius gradientRadius (colours by stops, padded beyond the last stop),
// as the painter's own QRadialGradient brush would, in the painter's composition mode. Straight
// into a plain image, source-over or Plus, it is filled in one pass of its own.
void fillGradientDisc(QPainter& painter, QPointF centre, double radius, QPointF gradientCentre, double gradientRadius,
                      const QGradientStops& stops);
// The same, with the stops in any array (no list to build per disc).
void fillGradientDisc(QPainter& painter, QPointF centre, double radius, QPointF gradientCentre, double gradientRadius,
                      std::span<const QGradientStop> stops);

// Draws the part `source` of image (premultiplied ARGB32) scaled up by a whole factor, read
// bilinearly between pixel centres as a smooth scaled drawImage would, with its top left at
// topLeft (painter units). Straight into a plain image (source-over, no clip, full opacity, a
// transform that only moves by whole pixels) it blends in one pass of its own; otherwise it is
// the painter's drawImage.
void drawUpscaled(QPainter& painter, QPointF topLeft, const QImage& image, const QRect& source, int factor);

// drawUpscaled within region (painter units, whole pixels) only: each pixel of the region gets what
// drawUpscaled gives it, every other pixel is left as it is.
void drawUpscaledWithin(QPainter& painter, QPointF topLeft, const QImage& image, const QRect& source, int factor,
                        const QRegion& region);

// Fills area (painter units) with an opaque colour and draws the image over it as drawUpscaled
// does. Straight into a plain image (as drawUpscaled's own pass, the area on whole pixels) each
// target pixel is written once, without reading what was there.
void fillUpscaledOver(QPainter& painter, const QRect& area, QRgb colour, QPointF topLeft, const QImage& image,
                      const QRect& source, int factor);
// fillUpscaledOver within region (painter units, whole pixels) only: each pixel of the region that
// lies in area gets what fillUpscaledOver gives it, every other pixel is left as it is.
void fillUpscaledOverWithin(QPainter& painter, const QRect& area, QRgb colour, QPointF topLeft, const QImage& image,
                            const QRect& source, int factor, const QRegion& region);
// fillUpscaledOverWithin with the image laid over the colour at its own resolution first: the
// opaque result is scaled up and written over each target pixel without a blend. It rounds at
// other points than the scaled image laid over the colour, and comes within two steps of it.
void fillLaidUpscaledWithin(QPainter& painter, const QRect& area, QRgb colour, QPointF topLeft, const QImage& image,
                            const QRect& source, int factor, const QRegion& region);

// Strokes an arc of the circle about centre of radius `radius`, from the angle `from` over `sweep`
// (radians, growing towards +y as on screen), with a pen of width `width` and round caps, through
// a Gaussian blur of standard deviation sigma (painter units), in one colour. Straight into a plain
// image (see fillBlurredCircle; a sweep under half a turn, scales that keep the axes' directions)
// it is worked out pixel by pixel from the blurred profiles across and along the stroke, which
// holds while the circle bends little over the blur (a radius many times sigma) and the pen is no
// wider than about four sigma (a round cap ends the stroke as a square one of the same paint);
// otherwise it is paintBlurred of the stroke.
void fillBlurredArc(QPainter& painter, QPointF centre, double radius, double from, double sweep, double width,
                    double sigma, const QColor& color);

// Paints, through a Gaussian blur of standard deviation sigma (painter units), whatever `draw`
// paints. bounds is a rectangle in painter units that holds everything `draw` paints before the
// blur. `draw` gets a painter with the same transform as `painter`, over a transparent layer.
// The layer is composited with painter's composition mode, opacity and clip.
void paintBlurred(QPainter& painter, double sigma, const QRectF& bounds, const std::function<void(QPainter&)>& draw);

// paintBlurred of a drawing in one colour: `draw` paints in `colour` (its alpha is left out) at
// varying alpha. Only the alpha is blurred, a quarter of the work: the alpha comes out as
// paintBlurred's, each colour channel within a step of it.
void paintBlurredInColour(QPainter& painter, double sigma, const QRectF& bounds, QRgb colour,
                          const std::function<void(QPainter&)>& draw);

// paintBlurred in two steps, for a shape painted again and again: blurredPicture blurs what
// `draw` paints for painter's transform and device, and drawBlurredPicture composites it as
// paintBlurred does, with the painter's state of that moment. While the transform, the device's
// size, sigma and what `draw` paints stay the same, the pixels are paintBlurred's. A sigma of 0
// gives an empty picture, which draws nothing.
struct BlurredPicture {
    QImage layer;   // the blurred layer at reduced resolution
    QPoint topLeft; // where its first pixel lands on the device
    int factor = 1; // device pixels per layer pixel
};
BlurredPicture blurredPicture(QPainter& painter, double sigma, const QRectF& bounds,
                              const std::function<void(QPainter&)>& draw);
void drawBlurredPicture(QPainter& painter, const BlurredPicture& picture);

} // namespace zd
