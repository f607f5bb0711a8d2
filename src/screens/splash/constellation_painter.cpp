/*
 * Draws the constellations as glowing stars joined by thin lines, with a pulsing accent on two of
 * them. For each record the pattern is looked up by id, its stars are placed on the screen once,
 * and those points then serve the lines, the stars and, for Pisces, the stream of sparks.
 * Everything is computed from the record, the size and the two cycle values t and q, so nothing
 * carries over between frames. Accent glow, lines, cluster dots and stars are issued in that
 * order, from back to front.
 */
#include "screens/splash/constellation_painter.h"

#include "screens/splash/splash_canvas.h"
#include "screens/splash/splash_paint.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <array>
#include <cmath>

namespace zd {

namespace {

// A smooth 0..1 wave over one cycle: 0.5 at q = 0, 1 at 0.25 and 0 at 0.75.
double swing(double q) { return (std::sin(kTwoPi * q) + 1.0) / 2.0; }

// Returns one point per star in the pattern's order, because connections address stars by index.
// The span follows the width alone, so a figure keeps its proportions in any window shape.
std::vector<QPointF> placeStars(const ConstellationData& record, const ConstellationPattern& pattern, QSizeF size) {
    const QPointF centre(record.x * size.width(), record.y * size.height());
    const double span = record.size * size.width();
    std::vector<QPointF> points;
    points.reserve(pattern.stars.size());
    for (const auto& star : pattern.stars) {
        points.push_back(ConstellationPainter::transformPoint(star.x, star.y, centre, span, record.rotation));
    }
    return points;
}

} // namespace

double ConstellationPainter::magnitudeToSize(double magnitude) { return (6.0 - std::clamp(magnitude, 0.0, 5.5)) / 2.0; }

// Falls linearly from 1 at magnitude 0 to 0.4 at 5.5, so even the faintest star stays visible.
double ConstellationPainter::magnitudeToOpacity(double magnitude) {
    return (5.5 - std::clamp(magnitude, 0.0, 5.5)) / 5.5 * 0.6 + 0.4;
}

// The pattern's middle (0.5, 0.5) lands on the centre. Rotation is in radians and turns clockwise
// on the screen, as y points down: (1, 0.5) with span 200 and rotation π/2 lands 100 below the
// centre.
QPointF ConstellationPainter::transformPoint(double px, double py, QPointF centre, double span, double rotation) {
    const double a = (px - 0.5) * span;
    const double b = (py - 0.5) * span;
    return centre +
           QPointF(a * std::cos(rotation) - b * std::sin(rotation), a * std::sin(rotation) + b * std::cos(rotation));
}

// The two weights add up to 1 at any q, so one figure fades as the other brightens.
std::optional<ConstellationPainter::Accent> ConstellationPainter::accentFor(std::string_view id, double q) {
    const double s = swing(q);
    if (id == "pisces") {
        return Accent{mixColors(0xFFFFD700, 0xFFFF8C00, 1.0 - s), 1.0 - s};
    }
    if (id == "aquarius") {
        return Accent{mixColors(0xFF87CEEB, 0xFFE0FFFF, s), s};
    }
    return std::nullopt;
}

// Magnitude 1 gives 0.5 and 0 gives 1; there is no upper clamp, so -1 gives 1.5.
std::optional<double> ConstellationPainter::whiteSparkleFactor(double magnitude) {
    if (magnitude < 2.0) {
        return (2.0 - magnitude) / 2.0;
    }
    return std::nullopt;
}

void ConstellationPainter::paint(QPainter& painter, QSizeF size) const { paintWithGlowPlane(*this, painter, size); }

void ConstellationPainter::paint(SplashCanvas& canvas, QSizeF size) const {
    for (const auto& record : m_constellations) {
        const ConstellationPattern* pattern = findConstellation(record.id);
        if (pattern == nullptr) {
            continue;
        }
        paintConstellation(canvas, size, record, *pattern);
    }
}

void ConstellationPainter::paintConstellation(SplashCanvas& canvas, QSizeF size, const ConstellationData& record,
                                              const ConstellationPattern& pattern) const {
    // Twinkles between 0.15 and 0.35, shifted by the record's own phase. An accented figure is
    // then dimmed to 0.6 of that at weight 0 and reaches the full value at weight 1.
    double brightness = 0.25 + 0.1 * std::sin(record.twinklePhase + kTwoPi * m_t);
    const auto accent = accentFor(record.id, m_q);
    if (accent) {
        brightness *= 0.6 + 0.4 * accent->weight;
    }
    const QPointF centre(record.x * size.width(), record.y * size.height());
    const double span = record.size * size.width();
    const double unit = 0.018 * span;
    const std::vector<QPointF> points = placeStars(record, pattern, size);

    // The accent glow behind the figure.
    if (accent) {
        const double glow = span * (0.6 + 0.4 * accent->weight);
        std::array<BlurredRing, 4> rings;
        // Fills the array from the outermost ring inwards: n = 3 gives radius 1.9 × glow at alpha
        // 0.02 × weight, n = 0 gives radius glow at 0.08 × weight.
        for (int n = 3; n >= 0; --n) {
            rings[static_cast<size_t>(3 - n)] = {(1.0 + 0.3 * n) * glow, 0.4 * glow,
                                                 colorAt(accent->color, 0.08 * accent->weight / (n + 1))};
        }
        canvas.glowRings(centre, rings);
    }

    // Lines, in the mean colour of their two stars.
    // The box of the stars, from their extremes: Qt leaves empty rectangles out of a union, so a
    // union of the points' own would stay empty.
    QRectF figure(centre, QSizeF(0, 0));
    // Without stars the extremes would be end iterators, which must not be dereferenced; the
    // zero-sized box at the centre then stands.
    if (!points.empty()) {
        const auto [left, right] =
            std::minmax_element(points.begin(), points.end(), [](QPointF a, QPointF b) { return a.x() < b.x(); });
        const auto [top, bottom] =
            std::minmax_element(points.begin(), points.end(), [](QPointF a, QPointF b) { return a.y() < b.y(); });
        figure = QRectF(QPointF(left->x(), top->y()), QPointF(right->x(), bottom->y()));
    }
    // The margin covers the pen's width and gives area to a figure whose stars lie in one row. A
    // null painter skips the lines for this call.
    if (QPainter* painter = canvas.fine(figure.adjusted(-1, -1, 1, 1))) {
        painter->save();
        painter->setBrush(Qt::NoBrush);
        const auto count = static_cast<int64_t>(pattern.stars.size());
        for (const auto& line : pattern.connections) {
            // Skips a connection to a star that does not exist. One check serves both lookups
            // below, since points has as many entries as the pattern has stars.
            if (line.from < 0 || line.to < 0 || line.from >= count || line.to >= count) {
                continue;
            }
            const auto& from = pattern.stars[static_cast<size_t>(line.from)];
            const auto& to = pattern.stars[static_cast<size_t>(line.to)];
            QColor color = mixColors(starColorFor(from.spectralType), starColorFor(to.spectralType), 0.5);
            double alpha = 0.24 * brightness;
            if (accent) {
                color = mixColors(color, accent->color, 0.5 * accent->weight);
                alpha *= 1.0 + 0.8 * accent->weight;
            }
            QPen pen(colorAt(color, alpha), 0.6);
            pen.setCapStyle(Qt::RoundCap);
            painter->setPen(pen);
            const QPointF a = points[static_cast<size_t>(line.from)];
            const QPointF b = points[static_cast<size_t>(line.to)];
            // Mapped to device pixels and rounded outwards; the 2 pixels added on each side leave
            // room for the pen's width and its soft edge.
            const QRect box = painter->combinedTransform().mapRect(QRectF(a, b).normalized()).toAlignedRect();
            drawInBands(*painter, box.adjusted(-2, -2, 2, 2), [&] { painter->drawLine(a, b); });
        }
        painter->restore();
    }

    // An open cluster: small dots without lines or sparkle.
    if (pattern.clusterStars) {
        for (const auto& star : *pattern.clusterStars) {
            const QPointF at = transformPoint(star.x, star.y, centre, span, record.rotation);
            // Cluster stars are 0.7 as large and 0.8 as bright as figure stars of the same
            // magnitude. An accent changes their brightness but not their colour.
            const double z = magnitudeToSize(star.magnitude) * 0.7 * unit;
            const double b = magnitudeToOpacity(star.magnitude) * brightness * 0.8;
            const QRgb color = starColorFor(star.spectralType);
            canvas.rings(at, {{2.5 * z, 2.0 * z, colorAt(color, 0.3 * b)}, {0.8 * z, 0.0, colorAt(color, 0.7 * b)}});
        }
    }

    // The stars.
    for (size_t i = 0; i < pattern.stars.size(); ++i) {
        const auto& star = pattern.stars[i];
        const double z = magnitudeToSize(star.magnitude) * unit;
        double b = magnitudeToOpacity(star.magnitude) * brightness;
        QColor color = QColor::fromRgba(starColorFor(star.spectralType));
        if (accent) {
            color = mixColors(color, accent->color, 0.6 * accent->weight);
            b *= 1.0 + 0.5 * accent->weight;
        }
        // For span 200, unit is 3.6; a star of magnitude 2 has z = 7.2 and ring radii 25.2, 12.96
        // and 4.32. The fourth slot is reserved for the sparkle and passed on only when it is
        // filled.
        std::array<BlurredRing, 4> rings{{{3.5 * z, 2.5 * z, colorAt(color, 0.2 * b)},
                                          {1.8 * z, 1.2 * z, colorAt(color, 0.5 * b)},
                                          {0.6 * z, 0.0, colorAt(color, 0.9 * b)},
                                          {}}};
        // A sparkle on the bright stars, and on every star of a glowing figure.
        std::optional<std::pair<QColor, double>> sparkle;
        // The accent takes precedence, so a bright star in an accented figure does not get the
        // white sparkle as well.
        if (accent) {
            sparkle.emplace(accent->color, 0.8 * accent->weight);
        } else if (const auto factor = whiteSparkleFactor(star.magnitude)) {
            sparkle.emplace(QColor::fromRgba(kWhite), *factor);
        }
        if (sparkle) {
            rings[3] = {0.3 * z, 0.2 * z, colorAt(sparkle->first, b * sparkle->second * 0.7)};
        }
        // The wide halos of the bright stars may lie beneath the figure's lines.
        canvas.glowRings(points[i], std::span(rings).first(sparkle ? 4 : 3));
    }

    if (record.id == "pisces") {
        paintStream(canvas, size, points);
    }
}

void ConstellationPainter::paintStream(SplashCanvas& canvas, QSizeF size,
                                       const std::vector<QPointF>& piscesPoints) const {
    const auto aquarius = std::find_if(m_constellations.begin(), m_constellations.end(),
                                       [](const auto& c) { return c.id == "aquarius"; });
    if (aquarius == m_constellations.end() || piscesPoints.empty()) {
        return;
    }
    const ConstellationPattern* pattern = findConstellation(aquarius->id);
    if (pattern == nullptr || pattern->stars.empty()) {
        return;
    }
    // Placement depends only on record, pattern and size, so these points match the ones Aquarius
    // itself is drawn at.
    const std::vector<QPointF> aquariusPoints = placeStars(*aquarius, *pattern, size);
    const double s = swing(m_q);
    const double n = static_cast<double>(piscesPoints.size());
    for (size_t j = 0; j < piscesPoints.size(); ++j) {
        const QPointF from = piscesPoints[j];
        // Wraps round when Pisces has more stars than Aquarius: with 12 targets, star 13 heads for
        // target 1.
        const QPointF to = aquariusPoints[j % aquariusPoints.size()];
        // Two sparks per path, half a path apart, gold turning turquoise, brightest mid-way.
        for (int k = 0; k < 2; ++k) {
            // Starts are spread evenly by star: j = 3 of 12, k = 1 and t = 0.4 give 0.25 + 0.5 +
            // 0.2 = 0.95. While t runs from 0 to 1 a spark covers half its path and ends where its
            // partner began, so the wrap of t shows no jump.
            const double u = std::fmod(static_cast<double>(j) / n + 0.5 * k + 0.5 * m_t, 1.0);
            // Zero at both ends, which hides a spark's leap from the end of its path back to the
            // start.
            const double fade = std::sin(std::numbers::pi * u);
            const QColor color = mixColors(0xFFFFD700, 0xFF00CED1, u);
            const double a = fade * (0.8 * s + 0.2) * 0.9;
            const QPointF at = from + (to - from) * u;
            canvas.rings(at, {{2.0, 2.5, colorAt(color, 0.6 * a)}, {0.8, 0.0, colorAt(color, a)}});
        }
    }
}

} // namespace zd
