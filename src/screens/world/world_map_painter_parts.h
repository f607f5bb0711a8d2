#pragma once

// What the world map painter's parts share: the sizes of the ground's patches, details and bands,
// the pictures its layers and figures are kept as, the scale steps of those pictures, and the
// clipping of the ground to the world's edge. Only the painter's own files and its tests include this.

#include "screens/world/world_map_painter.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QRectF>
#include <QRegion>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zd::world_map_paint {

constexpr double kFramePatchCell = 260;
constexpr double kFrameDetailCell = 88;
constexpr double kFrameBandPeriod = 220;
// A band's waves are this many pixels long; the strip's first rises from the band's base.
constexpr int kFrameBandWave = 110;
// The screen shades: the floor's shade rises this many pixels from the bottom; the vignette
// reaches this share of the view's width from its centre and is clear within this share of that
// reach; the tint lies over all of it.
constexpr double kFrameFloorShade = 90;
constexpr double kFrameVignetteReach = 0.75;
constexpr double kFrameVignetteClear = 0.6;
constexpr QRgb kFrameShadeTint = 0x110A0600;

inline QColor frameMixToBlack(const QColor& color, double amount) {
    return QColor::fromRgbF(static_cast<float>(color.redF() * (1 - amount)),
                            static_cast<float>(color.greenF() * (1 - amount)),
                            static_cast<float>(color.blueF() * (1 - amount)), color.alphaF());
}

inline double frameLinearChannel(double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

inline double frameFloorMod(double a, double m) {
    const double r = std::fmod(a, m);
    return r < 0 ? r + m : r;
}

// The part of a convex polygon inside a rectangle (Sutherland and Hodgman): edges that ran
// outside are replaced by runs along the rectangle's sides.
inline QPolygonF frameClipToRect(const QPolygonF& polygon, const QRectF& rect) {
    QPolygonF result = polygon;
    const auto clipEdge = [&](const std::function<double(QPointF)>& inside) {
        const QPolygonF input = result;
        result.clear();
        for (qsizetype k = 0; k < input.size(); ++k) {
            const QPointF a = input[k];
            const QPointF b = input[(k + 1) % input.size()];
            const double da = inside(a);
            const double db = inside(b);
            if (da >= 0) {
                result << a;
            }
            if ((da >= 0) != (db >= 0)) {
                result << a + (b - a) * (da / (da - db));
            }
        }
    };
    clipEdge([&](QPointF p) { return p.x() - rect.left(); });
    clipEdge([&](QPointF p) { return rect.right() - p.x(); });
    clipEdge([&](QPointF p) { return p.y() - rect.top(); });
    clipEdge([&](QPointF p) { return rect.bottom() - p.y(); });
    return result;
}

// The runs of an outline clipped by frameClipToRect that are its own edges, leaving out the
// edges the clip laid along the rectangle's sides (within half a pixel of one); none when no edge
// lies along a side, so the outline is stroked whole, with a join at every corner.
inline std::optional<std::vector<QPolygonF>> frameOwnEdgeRuns(const QPolygonF& outline, const QRectF& rect) {
    const auto alongSide = [&](QPointF a, QPointF b) {
        const auto near = [](double u, double v) { return std::abs(u - v) <= 0.5; };
        return (near(a.x(), rect.left()) && near(b.x(), rect.left())) ||
               (near(a.x(), rect.right()) && near(b.x(), rect.right())) ||
               (near(a.y(), rect.top()) && near(b.y(), rect.top())) ||
               (near(a.y(), rect.bottom()) && near(b.y(), rect.bottom()));
    };
    const qsizetype n = outline.size();
    // The walk starts after an edge along a side, so no run is cut in two where the list begins.
    qsizetype start = -1;
    for (qsizetype k = 0; k < n && start < 0; ++k) {
        if (alongSide(outline[k], outline[(k + 1) % n])) {
            start = (k + 1) % n;
        }
    }
    if (start < 0) {
        return std::nullopt;
    }
    std::vector<QPolygonF> runs;
    QPolygonF run;
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF a = outline[(start + i) % n];
        const QPointF b = outline[(start + i + 1) % n];
        if (alongSide(a, b)) {
            if (run.size() >= 2) {
                runs.push_back(run);
            }
            run.clear();
            continue;
        }
        if (run.isEmpty()) {
            run << a;
        }
        run << b;
    }
    if (run.size() >= 2) {
        runs.push_back(run);
    }
    return runs;
}

// Whether any point of the segment from a to b lies in the rectangle (Liang and Barsky).
inline bool frameSegmentMeetsRect(QPointF a, QPointF b, const QRectF& rect) {
    const QPointF d = b - a;
    double enter = 0;
    double leave = 1;
    // Each side: the segment's run towards it and the room it has from a.
    const double runs[4] = {-d.x(), d.x(), -d.y(), d.y()};
    const double rooms[4] = {a.x() - rect.left(), rect.right() - a.x(), a.y() - rect.top(), rect.bottom() - a.y()};
    for (int side = 0; side < 4; ++side) {
        if (runs[side] == 0) {
            if (rooms[side] < 0) {
                return false;
            }
            continue;
        }
        const double t = rooms[side] / runs[side];
        if (runs[side] < 0) {
            enter = std::max(enter, t);
        } else {
            leave = std::min(leave, t);
        }
    }
    return enter <= leave;
}

// Whether rectangles lie wholly inside a convex polygon: each edge's direction is worked out once,
// then a rectangle is inside when all four corners lie on the inner side of every edge.
class FrameConvexTest {
public:
    explicit FrameConvexTest(const QPolygonF& polygon) {
        if (polygon.size() < 3) {
            return;
        }
        double area = 0;
        for (qsizetype k = 0; k < polygon.size(); ++k) {
            const QPointF a = polygon[k];
            const QPointF b = polygon[(k + 1) % polygon.size()];
            area += a.x() * b.y() - b.x() * a.y();
        }
        const double turn = area < 0 ? -1 : 1;
        m_edges.reserve(static_cast<size_t>(polygon.size()));
        for (qsizetype k = 0; k < polygon.size(); ++k) {
            const QPointF a = polygon[k];
            const QPointF b = polygon[(k + 1) % polygon.size()];
            m_edges.push_back({a, (b - a) * turn});
        }
    }
    bool contains(const QRectF& rect) const {
        if (m_edges.empty()) {
            return false;
        }
        const QPointF corners[4] = {rect.topLeft(), rect.topRight(), rect.bottomLeft(), rect.bottomRight()};
        for (const Edge& edge : m_edges) {
            for (const QPointF& corner : corners) {
                const QPointF to = corner - edge.from;
                if (edge.along.x() * to.y() - edge.along.y() * to.x() < 0) {
                    return false;
                }
            }
        }
        return true;
    }

private:
    struct Edge {
        QPointF from;
        // The edge, turned so that the inside lies to its left.
        QPointF along;
    };
    std::vector<Edge> m_edges;
};

// Qt's raster engine hands every blend of 96 spans or more (a fill or copy that reaches that many
// rows) to its worker threads and waits for them; for the small parts a frame draws, waking them
// costs far more than the blend. A copy or fill that keeps to bands of this many rows stays on
// this thread.
constexpr int kFrameBandRows = 64;

// Copies the part of a picture onto the painter at the point, band by band.
inline void frameCopyInBands(QPainter& painter, QPoint at, const QImage& image, const QRect& part) {
    for (int top = part.top(); top <= part.bottom(); top += kFrameBandRows) {
        const int rows = std::min(kFrameBandRows, part.bottom() + 1 - top);
        painter.drawImage(at + QPoint(0, top - part.top()), image, QRect(part.left(), top, part.width(), rows));
    }
}

// Copies what of the picture, placed at the point, lies within the region, each of its parts band
// by band.
inline void frameCopyRegionInBands(QPainter& painter, QPoint at, const QImage& image, const QRegion& region) {
    for (const QRect& part : region& QRect(at, image.size())) {
        frameCopyInBands(painter, part.topLeft(), image, part.translated(-at));
    }
}

// A picture that Qt cannot copy straight (a stretched sheet with alpha not premultiplied, or one
// under a clip of many parts) is blended span by span, up to three spans a row where its edges
// fall within pixels.
constexpr int kFrameSpanBandRows = 24;

// Draws what draw paints inside the box band by band, each band under a clip to its rows and, under
// a clip of many parts (a kept scene's stale parts), to one part of that clip at a time: the same
// picture, with every blend kept to this thread.
inline void frameDrawInBands(QPainter& painter, const QRectF& box, const std::function<void()>& draw) {
    const QRect reach = box.toAlignedRect();
    QRegion parts;
    bool replace = false;
    if (painter.hasClipping()) {
        const QRegion clip = painter.clipRegion();
        if (clip.rectCount() > 1) {
            parts = clip & reach;
            replace = true;
        }
    }
    if (!replace) {
        if (reach.height() <= kFrameSpanBandRows) {
            draw();
            return;
        }
        parts = QRegion(reach);
    }
    for (const QRect& part : parts) {
        for (int top = part.top(); top <= part.bottom(); top += kFrameSpanBandRows) {
            const QRect band(part.left(), top, part.width(), std::min(kFrameSpanBandRows, part.bottom() + 1 - top));
            painter.save();
            // A part of the clip stands for the clip; a band of the box keeps within it.
            painter.setClipRect(band, replace ? Qt::ReplaceClip : Qt::IntersectClip);
            draw();
            painter.restore();
        }
    }
}

// A smoothed stroke blends several spans a row all along it: stroked whole, a long edge is handed
// to Qt's worker threads a few dozen times. It is stroked band by band instead, each band of this
// many rows under a clip to its rows, from the part of the line within this many rows of it (past
// the reach of the pen's caps and joins and of the smoothing), which draws the same pixels.
constexpr int kFrameStrokeBandRows = 16;
constexpr double kFrameStrokeBandMargin = 8;

// The runs of a polyline (closed: back to its first point) that lie between two rows.
inline std::vector<QPolygonF> frameRunsWithinRows(const QPolygonF& line, bool closed, double top, double bottom) {
    std::vector<QPolygonF> runs;
    const qsizetype n = line.size();
    if (n < 2) {
        return runs;
    }
    const auto within = [&](QPointF p) { return p.y() >= top && p.y() <= bottom; };
    // A closed line is walked from a point outside the rows, so no run is cut where it starts.
    qsizetype start = 0;
    if (closed) {
        start = -1;
        for (qsizetype k = 0; k < n && start < 0; ++k) {
            if (!within(line[k])) {
                start = k;
            }
        }
        if (start < 0) {
            // Wholly within: the caller strokes it as the polygon it is.
            runs.push_back(line);
            return runs;
        }
    }
    const qsizetype edges = closed ? n : n - 1;
    QPolygonF run;
    bool joined = false;
    for (qsizetype i = 0; i < edges; ++i) {
        const QPointF a = line[(start + i) % n];
        const QPointF b = line[(start + i + 1) % n];
        double enter = 0;
        double leave = 1;
        if (a.y() == b.y()) {
            if (!within(a)) {
                enter = 1;
                leave = 0;
            }
        } else {
            const double t0 = (top - a.y()) / (b.y() - a.y());
            const double t1 = (bottom - a.y()) / (b.y() - a.y());
            enter = std::max(0.0, std::min(t0, t1));
            leave = std::min(1.0, std::max(t0, t1));
        }
        if (enter > leave) {
            if (run.size() >= 2) {
                runs.push_back(run);
            }
            run.clear();
            joined = false;
            continue;
        }
        const QPointF from = enter <= 0 ? a : a + (b - a) * enter;
        const QPointF to = leave >= 1 ? b : a + (b - a) * leave;
        if (!(joined && enter <= 0)) {
            if (run.size() >= 2) {
                runs.push_back(run);
            }
            run.clear();
            run << from;
        }
        run << to;
        joined = leave >= 1;
    }
    if (run.size() >= 2) {
        runs.push_back(run);
    }
    return runs;
}

// Strokes the polyline (closed: as a polygon's outline) with the painter's pen, band by band.
inline void frameStrokeInBands(QPainter& painter, const QPolygonF& line, bool closed) {
    const QRectF bounds = line.boundingRect();
    const double reach = kFrameStrokeBandMargin;
    if (bounds.height() + 2 * reach <= kFrameStrokeBandRows || !std::isfinite(bounds.height())) {
        closed ? painter.drawPolygon(line) : painter.drawPolyline(line);
        return;
    }
    const int first = static_cast<int>(std::floor(bounds.top() - reach));
    const int last = static_cast<int>(std::ceil(bounds.bottom() + reach));
    const int left = static_cast<int>(std::floor(bounds.left() - reach));
    const int width = static_cast<int>(std::ceil(bounds.width() + 2 * reach)) + 1;
    for (int top = first; top < last; top += kFrameStrokeBandRows) {
        const std::vector<QPolygonF> runs =
            frameRunsWithinRows(line, closed, top - reach, top + kFrameStrokeBandRows + reach);
        if (runs.empty()) {
            continue;
        }
        painter.save();
        painter.setClipRect(QRect(left, top, width, kFrameStrokeBandRows), Qt::IntersectClip);
        if (closed && runs.size() == 1 && runs.front() == line) {
            painter.drawPolygon(line);
        } else {
            for (const QPolygonF& run : runs) {
                painter.drawPolyline(run);
            }
        }
        painter.restore();
    }
}

// The pictures of one kind of ground detail in a frame, in drawing order, sorted into those
// wholly inside the world, copied with the clip switched off (Qt's quick copy), and those across
// its edge, copied through the clip. Pictures of one kind hardly overlap, and where they do both
// are faint, so the two runs look as one.
class FrameGroundRun {
public:
    // Under a kept clip (a part of a kept scene drawn anew), pictures outside it are left out and
    // those inside the world keep to that clip alone.
    explicit FrameGroundRun(const QPolygonF& outline, const std::optional<QRegion>& kept = std::nullopt)
        : m_inWorld(outline), m_kept(kept) {
        if (m_kept) {
            m_keptBounds = QRectF(m_kept->boundingRect());
        }
    }
    void add(QPointF at, const QImage& image) {
        const QRectF box(at - QPointF(1, 1), QSizeF(image.width() + 2, image.height() + 2));
        if (m_kept && !box.intersects(m_keptBounds)) {
            return;
        }
        (m_inWorld.contains(box) ? m_inside : m_edge).emplace_back(at, image);
    }
    void flush(QPainter& painter) {
        QRegion clip;
        if (m_kept) {
            clip = painter.clipRegion();
            painter.setClipRegion(*m_kept);
        } else {
            painter.setClipping(false);
        }
        for (const auto& [at, image] : m_inside) {
            drawOne(painter, at, image);
        }
        if (m_kept) {
            painter.setClipRegion(clip);
        } else {
            painter.setClipping(true);
        }
        for (const auto& [at, image] : m_edge) {
            drawOne(painter, at, image);
        }
        m_inside.clear();
        m_edge.clear();
    }

private:
    // Under a kept clip, in bands (see frameDrawInBands).
    void drawOne(QPainter& painter, QPointF at, const QImage& image) const {
        if (!m_kept) {
            painter.drawImage(at, image);
            return;
        }
        frameDrawInBands(painter, QRectF(at, QSizeF(image.size())), [&] { painter.drawImage(at, image); });
    }

    FrameConvexTest m_inWorld;
    std::optional<QRegion> m_kept;
    QRectF m_keptBounds;
    std::vector<std::pair<QPointF, QImage>> m_inside;
    std::vector<std::pair<QPointF, QImage>> m_edge;
};

// A picture of the given size to draw a cached layer into.
inline QImage frameLayerImage(double w, double h, QImage::Format format = QImage::Format_ARGB32_Premultiplied) {
    QImage image(std::max(1, static_cast<int>(std::ceil(w))), std::max(1, static_cast<int>(std::ceil(h))), format);
    image.fill(Qt::transparent);
    return image;
}

// A picture every pixel of which is opaque is kept without alpha: Qt copies such a picture's
// lines instead of blending them.
inline QImage::Format frameLayerFormat(bool opaque) {
    return opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
}

// The smallest rectangle holding every pixel of a 32-bit picture that is not clear; an empty
// one where all are.
inline QRect frameCoveredRect(const QImage& image) {
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// The picture cut down to the pixels it covers, with the point it stands on moved to match: a
// copy then blends no clear pixels. A picture that covers none comes back null.
inline void frameTrimToCover(QImage& image, QPointF& anchor) {
    const QRect covered = frameCoveredRect(image);
    if (covered.isEmpty()) {
        image = QImage();
        return;
    }
    if (covered != image.rect()) {
        image = image.copy(covered);
        anchor -= QPointF(covered.topLeft());
    }
}

// A picture every pixel of which came out opaque is kept without alpha (see frameLayerFormat).
inline void frameDropAlphaIfOpaque(QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) != 255) {
                return;
            }
        }
    }
    image = image.convertToFormat(QImage::Format_RGB32);
}

// The values in their shortest exact text, one after another: equal keys for equal values.
inline std::string frameKey(std::initializer_list<double> values) {
    std::string key;
    key.reserve(values.size() * 12);
    for (const double value : values) {
        char text[32];
        const auto written = std::to_chars(text, text + sizeof text, value);
        key.append(text, written.ptr);
        key += ',';
    }
    return key;
}

// Figures and holes are kept as pictures at scales 2^(k / 16) and shrunk by less than one such
// step (4.4 %) to their size; below this scale a figure is too small to be worth a picture. Past
// this many pictures of one sort the set starts over.
constexpr double kFrameMinPictureScale = 0.05;
constexpr size_t kFrameMaxScaledPictures = 384;
// Holes nearer the eye than this many pixels of half-axis, and figures that reach twice as far,
// are drawn as they are: their pictures would be huge.
constexpr double kFrameMaxPictureSide = 400;

// Past this many stretched drawings kept (see WorldMapPainter::m_stretched), or this many pixels
// of them, the set starts over.
constexpr size_t kFrameMaxStretchedDrawings = 1024;
constexpr int64_t kFrameMaxStretchedPixels = 4'000'000;

inline int frameScaleStep(double scale) { return static_cast<int>(std::ceil(16 * std::log2(scale) - 1e-9)); }

inline double frameStepScale(int step) { return std::exp2(step / 16.0); }

// A box around a figure's ground point holding everything its drawing reaches at the scale:
// crowns and roofs wider than the body, a marker's glow, the shadow below the point.
inline QRectF frameFigureBounds(const Entity& e, double scale) {
    const double w = e.w * scale;
    const double h = e.h * scale;
    const double glow = 40 * scale + 4;
    const double side = 1.2 * w + glow;
    return QRectF(-side, -(h + w + glow), 2 * side, h + w + glow + 0.3 * w + 4);
}

// The first row a band's waves can reach: the curves never rise above their control points.
inline double frameBandTop(double crest) { return std::floor(crest - 8); }

// Ground details come in steps of this much scale; past this many pictures the set starts over.
constexpr double kFrameDetailStep = 0.05;
constexpr size_t kFrameMaxDetailPictures = 512;

} // namespace zd::world_map_paint
