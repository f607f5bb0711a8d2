/*
 * Paints circles, rings and text outlines, mostly by describing a shape as colour stops along a
 * radius and handing them to fillGradientDisc. Blurred rings compute those stops from the profiles
 * of two blurred discs, while a blurred path of arbitrary shape goes through paintBlurred. Text
 * takes another route: its outline is laid out at one fixed size, kept in a process-wide cache,
 * and then scaled and moved for each call. That cache has no lock, so text calls must come from
 * one thread at a time.
 */
#include "vfx/overlay_paint.h"

#include "utils/gaussian_blur.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <span>
#include <tuple>

namespace zd::overlay_paint {

namespace {

// Text is laid out once at this pixel size and scaled to the size asked for.
constexpr int kLayoutPixelSize = 64;
// Gradient stops of a blurred ring.
constexpr int kRingSamples = 48;
// Blurred rings look their profiles up at ratios rounded to this step, so a pulsing ring reuses
// the profiles it has already made.
constexpr double kRatioStep = 1.0 / 32.0;

// An outline in layout units, with the top left of its line box at the origin, so the box spans
// 0..width and 0..height.
struct LaidOutText {
    QPainterPath path;
    double width = 0;
    double height = 0;
};

// Leaves the painter's mode changed, so callers wrap it in save and restore.
void setBlend(QPainter& p, Blend mode) {
    p.setCompositionMode(mode == Blend::additive ? QPainter::CompositionMode_Plus
                                                 : QPainter::CompositionMode_SourceOver);
}

// The coverage of a blurred disc's profile at a distance from its centre, in units of sigma.
double coverageAt(const BlurredDiscProfile& profile, double distanceOverSigma) {
    // Stop positions are fractions of the disc radius plus three sigma. With radiusOverSigma 5, a
    // distance of 4 sigma is looked up at 0.5.
    const double extent = profile.radiusOverSigma + 3.0;
    const double at = distanceOverSigma / extent;
    const auto& stops = profile.stops;
    if (stops.empty() || at >= 1.0) {
        return 0.0;
    }
    // The binary search needs the stops sorted by position.
    auto next =
        std::lower_bound(stops.begin(), stops.end(), at,
                         [](const std::pair<double, double>& stop, double value) { return stop.first < value; });
    if (next == stops.begin()) {
        return next->second;
    }
    if (next == stops.end()) {
        return stops.back().second;
    }
    const auto before = std::prev(next);
    // Linear between the neighbouring stops: from (0.4, 0.9) to (0.6, 0.5), a lookup at 0.45 has f
    // = 0.25 and gives 0.8.
    const double span = next->first - before->first;
    const double f = span > 0 ? (at - before->first) / span : 0.0;
    return before->second + (next->second - before->second) * f;
}

// The returned reference points into the cache. Inserting into a std::map leaves it valid, but the
// clear below does not, so use it before the next call. The key tells fonts apart by family and
// weight alone.
const LaidOutText& laidOut(const QString& text, const QFont& layoutFont) {
    using Key = std::tuple<QString, QString, int>;
    static std::map<Key, LaidOutText> cache;
    Key key{text, layoutFont.family(), static_cast<int>(layoutFont.weight())};
    if (auto found = cache.find(key); found != cache.end()) {
        return found->second;
    }
    // Badge texts and glyphs are few; a cache that somehow grows past them starts over.
    if (cache.size() > 512) {
        cache.clear();
    }
    QFont font = layoutFont;
    font.setPixelSize(kLayoutPixelSize);
    const QFontMetricsF metrics(font);
    LaidOutText result;
    result.width = metrics.horizontalAdvance(text);
    result.height = metrics.ascent() + metrics.descent();
    // addText puts the baseline at the given point, so a y of one ascent brings the top of the
    // line to 0.
    result.path.addText(QPointF(0, metrics.ascent()), font, text);
    return cache.emplace(key, std::move(result)).first->second;
}

} // namespace

QColor atOpacity(const QColor& color, double opacity) {
    QColor result = color;
    // Half opacity is 127.5, which lround takes to 128.
    result.setAlpha(static_cast<int>(std::lround(255.0 * std::clamp(opacity, 0.0, 1.0))));
    return result;
}

QColor blend(const QColor& a, const QColor& b, double t) {
    // t itself is not limited, so a value outside 0..1 extrapolates and the channel is clamped
    // instead: 100 to 200 at t = 1.8 is 280, cut to 255.
    auto channel = [t](int from, int to) {
        return std::clamp(static_cast<int>(std::lround(from + (to - from) * t)), 0, 255);
    };
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue()),
                  channel(a.alpha(), b.alpha()));
}

void fillCircle(QPainter& p, QPointF centre, double radius, const QColor& color, Blend mode) {
    // Written as a negated comparison so that a NaN radius is rejected too.
    if (!(radius > 0) || color.alpha() == 0) {
        return;
    }
    p.save();
    setBlend(p, mode);
    const std::array<QGradientStop, 2> flat{{{0.0, color}, {1.0, color}}};
    fillGradientDisc(p, centre, radius, centre, radius, flat);
    p.restore();
}

void fillRadialCircle(QPainter& p, QPointF centre, double radius,
                      std::initializer_list<std::pair<double, QColor>> stops, Blend mode) {
    if (!(radius > 0)) {
        return;
    }
    // An empty list counts as invisible as well, so fillGradientDisc gets at least one stop.
    const bool visible =
        std::any_of(stops.begin(), stops.end(), [](const auto& stop) { return stop.second.alpha() > 0; });
    if (!visible) {
        return;
    }
    p.save();
    setBlend(p, mode);
    fillGradientDisc(p, centre, radius, centre, radius, std::span<const QGradientStop>(stops.begin(), stops.size()));
    p.restore();
}

void strokeCircle(QPainter& p, QPointF centre, double radius, double width, const QColor& color) {
    if (!(radius > 0) || !(width > 0) || color.alpha() == 0) {
        return;
    }
    // The ring as a disc out to its outer edge whose colour starts at the inner edge, each edge
    // a ramp one device pixel wide as the painter's antialiased pen draws it.
    const double outer = radius + width / 2.0;
    // Negative when the width is more than twice the radius; the ring then has no hole and becomes
    // a full disc.
    const double inner = radius - width / 2.0;
    // Converts half a device pixel to painter units: at scale 2, half is 0.25. The lower bound
    // keeps the division finite.
    const double scale = std::max(std::fabs(p.combinedTransform().m11()), 1e-9);
    const double half = 0.5 / scale;
    QColor clear = color;
    clear.setAlpha(0);
    std::array<QGradientStop, 4> stops;
    size_t count = 0;
    // The clear centre needs room for the inner ramp. Radius 10 and width 2 at scale 1 give outer
    // 11 and inner 9, so the ramp runs from 8.5/11 to 9.5/11.
    if (inner - half > 0) {
        stops[count++] = {0.0, clear};
        stops[count++] = {(inner - half) / outer, clear};
    }
    // The clamp matters for a hairline, where inner + half can pass the outer edge, and for a ring
    // without a hole, where it can fall below 0.
    stops[count++] = {std::clamp((inner + half) / outer, 0.0, 1.0), color};
    stops[count++] = {1.0, color};
    fillGradientDisc(p, centre, outer, centre, outer, std::span<const QGradientStop>(stops.data(), count));
}

void strokeBlurredCircle(QPainter& p, QPointF centre, double radius, double width, double sigma, const QColor& color) {
    if (!(sigma > 0)) {
        strokeCircle(p, centre, radius, width, color);
        return;
    }
    if (!(radius > 0) || !(width > 0) || color.alpha() == 0) {
        return;
    }
    // The blurred ring is the blurred outer disc less the blurred inner one.
    auto rounded = [](double ratio) { return std::max(kRatioStep, std::round(ratio / kRatioStep) * kRatioStep); };
    const double outer = radius + width / 2.0;
    const double inner = radius - width / 2.0;
    // A ratio of 3.30 is 105.6 steps, rounded to 106, so the profile for 3.3125 is used.
    const auto outerProfile = blurredDiscProfile(rounded(outer / sigma));
    // With no hole there is nothing to subtract, and the null profile counts as zero coverage
    // below.
    const auto innerProfile = inner > 0 ? blurredDiscProfile(rounded(inner / sigma)) : nullptr;
    const double extent = outer + 3.0 * sigma;
    const double alpha = color.alphaF();
    std::array<QGradientStop, kRingSamples + 1> gradient;
    for (int i = 0; i <= kRingSamples; ++i) {
        const double at = static_cast<double>(i) / kRingSamples;
        const double d = extent * at / sigma;
        double coverage = coverageAt(*outerProfile, d) - (innerProfile ? coverageAt(*innerProfile, d) : 0.0);
        // The last stop is forced to zero because rounding the outer ratio up can leave a trace of
        // coverage there, which would show as a hard rim. The clamp keeps the difference of two
        // approximated profiles usable as an alpha factor.
        coverage = i == kRingSamples ? 0.0 : std::clamp(coverage, 0.0, 1.0);
        QColor stop = color;
        stop.setAlphaF(static_cast<float>(alpha * coverage));
        gradient[static_cast<size_t>(i)] = {at, stop};
    }
    fillGradientDisc(p, centre, extent, centre, extent, std::span<const QGradientStop>(gradient));
}

void fillBlurredPath(QPainter& p, const QPainterPath& path, double sigma, const QColor& color) {
    if (path.isEmpty() || color.alpha() == 0) {
        return;
    }
    paintBlurred(p, sigma, path.boundingRect(), [&](QPainter& layer) {
        layer.setPen(Qt::NoPen);
        layer.fillPath(path, color);
    });
}

QPainterPath centredTextPath(const QString& text, const QFont& layoutFont, double size, QPointF centre) {
    const LaidOutText& text64 = laidOut(text, layoutFont);
    const double k = size / kLayoutPixelSize;
    QTransform place;
    // Mapping applies the scale first and this shift second, so the shift is in final units. A
    // text 200 wide in layout units drawn at size 16 has k = 0.25, is 50 wide, and starts 25 left
    // of the centre.
    place.translate(centre.x() - text64.width * k / 2.0, centre.y() - text64.height * k / 2.0);
    place.scale(k, k);
    return place.map(text64.path);
}

QFont badgeFont(QFont::Weight weight) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setWeight(weight);
    return font;
}

} // namespace zd::overlay_paint
