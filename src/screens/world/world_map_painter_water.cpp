/*
 * Draws the zone's water and its holes onto the ground as the camera projects it. The water's
 * cells are merged into rectangles, clipped to the view and filled as one path; ripples that
 * follow the scene's clock and then the shore edges go over that fill, so the order of the three
 * matters. The box around the ripples is left in a member. Holes are placed by their depth under
 * the camera and painted either directly or, while caching, from pictures kept by size step.
 * Anything nearer than a raw depth of 90 is left out.
 */
#include "screens/world/world_map_painter.h"

#include "screens/world/world_collision.h"
#include "screens/world/world_map_models.h"
#include "screens/world/world_map_painter_parts.h"
#include "screens/world/world_map_test_screen_state.h"
#include "screens/world/world_map_zones.h"
#include "screens/world/world_object_render.h"
#include "screens/world/world_sprite_cache.h"
#include "widgets/sprite_frame_painter.h"

#include <QFont>
#include <QLineF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QRadialGradient>
#include <QRegion>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

// ---- The water and the holes.

namespace zd {

using namespace world_map_paint;

namespace {

// The deep harbour blue the water's colours sink towards, and how far.
constexpr QRgb kFrameWaterDeep = 0xFF12344A;
// Shares of the way to the deep blue: the far colour keeps 55 % of its sky mix, the near one 38 %,
// so the water darkens towards the viewer.
constexpr double kFrameWaterFarSink = 0.45;
constexpr double kFrameWaterNearSink = 0.62;
// Ripples stand on a lattice of this many world units over the water.
constexpr double kFrameRippleCell = 70;

// An amount of 0 gives the first colour and 1 the second. Alpha is not mixed: the result is
// opaque, so callers that want a see-through colour set its alpha afterwards.
QColor frameMix(const QColor& from, const QColor& to, double amount) {
    return QColor::fromRgbF(static_cast<float>(from.redF() + (to.redF() - from.redF()) * amount),
                            static_cast<float>(from.greenF() + (to.greenF() - from.greenF()) * amount),
                            static_cast<float>(from.blueF() + (to.blueF() - from.blueF()) * amount));
}

// The water cells of a grid as rectangles of cells (column, row, width, height): runs along each
// row, joined with the run below when it spans the same columns.
std::vector<QRect> frameWaterRects(const WorldGrid& grid) {
    // Water in columns 2 to 4 of rows 0 and 1 and in columns 2 to 5 of row 2 gives (2, 0, 3, 2)
    // and (2, 2, 4, 1): the wider run starts a rectangle of its own.
    std::vector<QRect> rects;
    // Rectangles whose last row is the one just above the current row; only these can still grow.
    std::vector<QRect> open;
    for (int row = 0; row < grid.rows; ++row) {
        std::vector<QRect> runs;
        for (int col = 0; col < grid.cols;) {
            if (!grid.isWaterCell(col, row)) {
                ++col;
                continue;
            }
            const int first = col;
            while (col < grid.cols && grid.isWaterCell(col, row)) {
                ++col;
            }
            runs.emplace_back(first, row, col - first, 1);
        }
        std::vector<QRect> next;
        for (QRect run : runs) {
            const auto above = std::find_if(open.begin(), open.end(), [&](const QRect& r) {
                return r.left() == run.left() && r.width() == run.width();
            });
            if (above != open.end()) {
                run = QRect(above->left(), above->top(), above->width(), above->height() + 1);
                open.erase(above);
            }
            next.push_back(run);
        }
        // A rectangle that grew was taken out of the open ones above, so what is left there has no
        // run below it and is finished. None is listed twice.
        rects.insert(rects.end(), open.begin(), open.end());
        open = std::move(next);
    }
    // Rectangles that reach the grid's last row have no later row to close them.
    rects.insert(rects.end(), open.begin(), open.end());
    return rects;
}

} // namespace

QColor WorldMapPainter::waterFarColor(const QColor& skyBottom, const QColor& horizon) {
    return frameMix(frameMix(skyBottom, horizon, 0.3), QColor::fromRgba(kFrameWaterDeep), kFrameWaterFarSink);
}

QColor WorldMapPainter::waterNearColor(const QColor& skyTop, const QColor& ground) {
    return frameMix(frameMix(skyTop, ground, 0.2), QColor::fromRgba(kFrameWaterDeep), kFrameWaterNearSink);
}

void WorldMapPainter::paintWater(QPainter& painter, const GroundCam& cam, double w, double h) {
    // Cleared before any early return, so a zone without visible water does not keep the box of an
    // earlier frame.
    m_ripples = QRectF();
    if (!m_inputs.zone->collision) {
        return;
    }
    const WorldGrid& grid = m_inputs.zone->collision->baseGrid();
    if (grid.water.empty()) {
        return;
    }
    const double hz = cam.horizonY();
    const QPointF focus = m_inputs.scene->position;
    // What can show: from as far as the ground's details reach to where the ground is still seen
    // in perspective (a raw depth of 90); nearer than that lies under the view.
    const double farY = focus.y() - 1650;
    const double nearY = focus.y() + GroundCam::kFocal - 90;
    const double cell = grid.cellSize;
    // Slightly larger than the view (8 pixels at the sides and the bottom, 2 above the horizon),
    // so the edges cut by the clip fall out of sight.
    const QRectF view(-8, hz - 2, w + 16, h - hz + 10);
    QPainterPath body;
    // All rectangles go into one path filled once: filled one by one, their shared sides could
    // show as faint seams where smoothing blends each with the ground.
    body.setFillRule(Qt::WindingFill);
    for (const QRect& r : frameWaterRects(grid)) {
        // Cut in world units before projecting, so no corner is projected from beyond the far or
        // near limit. QRect's bottom is its last row, hence the + 1 for the end: rows 2 to 4 end
        // at 5 cells.
        const double top = std::max(r.top() * cell, farY);
        const double bottom = std::min((r.bottom() + 1) * cell, nearY);
        if (top >= bottom) {
            continue;
        }
        const double left = r.left() * cell;
        const double right = (r.right() + 1) * cell;
        const QPolygonF quad = frameClipToRect(QPolygonF({cam.toScreen({left, top}), cam.toScreen({right, top}),
                                                          cam.toScreen({right, bottom}), cam.toScreen({left, bottom})}),
                                               view);
        // A rectangle wholly outside the view is clipped to nothing, and fewer than three points
        // enclose no area.
        if (quad.size() >= 3) {
            body.addPolygon(quad);
            body.closeSubpath();
        }
    }
    if (body.isEmpty()) {
        return;
    }
    QLinearGradient fill(0, hz, 0, h);
    fill.setColorAt(0, waterFarColor(m_inputs.skyBottom, m_inputs.horizonColor));
    fill.setColorAt(1, waterNearColor(m_inputs.skyTop, m_inputs.groundColor));
    painter.setPen(Qt::NoPen);
    painter.fillPath(body, fill);

    // The sky's light on the water: ripples on a hashed lattice, each a short stroke whose
    // brightness swells and fades with the clock.
    const double clock = m_inputs.scene->clock;
    const QColor glint = frameMix(m_inputs.skyBottom, QColor(Qt::white), 0.5);
    const auto firstRow = static_cast<int64_t>(std::floor(std::max(farY, 0.0) / kFrameRippleCell));
    const auto lastRow = static_cast<int64_t>(std::ceil(std::min(nearY, grid.rows * cell) / kFrameRippleCell));
    for (int64_t i = firstRow; i <= lastRow; ++i) {
        const double rowY = (static_cast<double>(i) + 0.5) * kFrameRippleCell;
        const double d = std::max(90.0, cam.rawDepthAt(rowY));
        // Half the view's width taken back to world units at this row's depth, plus one lattice
        // cell because a ripple may stand anywhere within its cell. Far rows therefore walk more
        // columns than near ones.
        const double span = (cam.viewWidth() / 2) * d / GroundCam::kFocal + kFrameRippleCell;
        const auto firstCol = static_cast<int64_t>(std::floor((focus.x() - span) / kFrameRippleCell));
        const auto lastCol = static_cast<int64_t>(std::ceil((focus.x() + span) / kFrameRippleCell));
        for (int64_t j = firstCol; j <= lastCol; ++j) {
            // Hashed from the lattice cell alone, not from the clock or the view, so a ripple
            // keeps its place while the camera moves. The same value later sets its phase and
            // length.
            const double u = cellHash(j + 17, i + 31);
            if (u > 0.45) {
                continue;
            }
            const QPointF world((static_cast<double>(j) + cellHash(j + 5, i + 2)) * kFrameRippleCell,
                                (static_cast<double>(i) + cellHash(j + 2, i + 7)) * kFrameRippleCell);
            // Rounded down rather than cast: a cast would turn -0.3 into column 0 and take a point
            // left of the grid for one in it.
            if (!grid.isWaterCell(static_cast<int>(std::floor(world.x() / cell)),
                                  static_cast<int>(std::floor(world.y() / cell))) ||
                cam.rawDepthAt(world.y()) < 90) {
                continue;
            }
            const QPointF p = cam.toScreen(world);
            // The 40 pixels at the sides keep strokes whose middle is out of view but whose end
            // may still reach into it.
            if (p.x() < -40 || p.x() > w + 40 || p.y() < hz || p.y() > h) {
                continue;
            }
            const double scale = GroundCam::kFocal / cam.depthAt(world.y());
            // Runs from 0 to 1 and back in about 3.7 units of the clock, giving an alpha between
            // 0.12 and 0.45. The hash shifts the phase so that the ripples do not pulse together.
            const double swell = 0.5 + 0.5 * std::sin(clock * 1.7 + u * 40);
            QColor stroke = glint;
            stroke.setAlphaF(static_cast<float>(0.12 + 0.33 * swell));
            const double width = std::max(1.0, 1.6 * scale);
            painter.setPen(QPen(stroke, width, Qt::SolidLine, Qt::RoundCap));
            const double half = (9 + 8 * u) * scale;
            painter.drawLine(p - QPointF(half, 0), p + QPointF(half, 0));
            // The round caps reach half the pen's width past the ends; a pixel more for smoothing.
            const double reach = width / 2 + 1;
            // In screen pixels. Uniting with a null rectangle gives the other one, so the first
            // ripple's box does not stretch to the origin.
            m_ripples |= QRectF(p.x() - half - reach, p.y() - reach, 2 * (half + reach), 2 * reach);
        }
    }

    // Where the water meets the land: a light edge along each water cell's side that borders a
    // walkable or dry cell, drawn on the water's side.
    QPainterPath shore;
    // Walks cells rather than the merged rectangles, whose sides may border other water and would
    // draw shore lines across it.
    for (int row = 0; row < grid.rows; ++row) {
        const double top = row * cell;
        const double bottom = top + cell;
        if (bottom < farY || top > nearY) {
            continue;
        }
        const double y0 = std::max(top, farY);
        const double y1 = std::min(bottom, nearY);
        for (int col = 0; col < grid.cols; ++col) {
            if (!grid.isWaterCell(col, row)) {
                continue;
            }
            const double left = col * cell;
            const double right = left + cell;
            // The grid's outer border gets no edge. A side across the view is drawn only if it
            // lies within the far limit; otherwise the cut itself would look like a shore.
            if (row > 0 && !grid.isWaterCell(col, row - 1) && top >= farY) {
                shore.moveTo(cam.toScreen({left, top}));
                shore.lineTo(cam.toScreen({right, top}));
            }
            if (col > 0 && !grid.isWaterCell(col - 1, row)) {
                shore.moveTo(cam.toScreen({left, y0}));
                shore.lineTo(cam.toScreen({left, y1}));
            }
            if (col + 1 < grid.cols && !grid.isWaterCell(col + 1, row)) {
                shore.moveTo(cam.toScreen({right, y0}));
                shore.lineTo(cam.toScreen({right, y1}));
            }
            if (row + 1 < grid.rows && !grid.isWaterCell(col, row + 1) && bottom <= nearY) {
                shore.moveTo(cam.toScreen({left, bottom}));
                shore.lineTo(cam.toScreen({right, bottom}));
            }
        }
    }
    if (!shore.isEmpty()) {
        QColor foam = frameMix(m_inputs.skyBottom, QColor(Qt::white), 0.6);
        foam.setAlphaF(0.55f);
        QColor wet = frameMix(m_inputs.groundColor, QColor(Qt::black), 0.5);
        wet.setAlphaF(0.35f);
        // The wide dark line must come first: the foam covers its middle and leaves about 2.25 of
        // it showing on either side.
        painter.strokePath(shore, QPen(wet, 7, Qt::SolidLine, Qt::RoundCap));
        painter.strokePath(shore, QPen(foam, 2.5, Qt::SolidLine, Qt::RoundCap));
    }
    painter.setPen(Qt::NoPen);
}

// The half-width falls with the depth and the half-height with its square: at twice the depth a
// hole is half as wide and a quarter as high. Callers must handle the empty result for holes too
// near.
std::optional<QRectF> WorldMapPainter::holeBox(const GroundCam& cam, const Hole& hole) {
    const double raw = cam.rawDepthAt(hole.pos.y());
    if (raw < 90) {
        return std::nullopt;
    }
    const QPointF c = cam.toScreen(hole.pos);
    const double a = hole.r * 1100 / raw;
    const double b = hole.r * cam.groundScale() / (raw * raw);
    return QRectF(c.x() - a, c.y() - b, 2 * a, 2 * b);
}

void WorldMapPainter::paintHoles(QPainter& painter, const GroundCam& cam) {
    const std::optional<QRectF> keptBounds =
        m_sceneClip ? std::optional<QRectF>(QRectF(m_sceneClip->boundingRect())) : std::nullopt;
    for (const Hole& hole : m_inputs.zone->holes) {
        const std::optional<QRectF> placed = holeBox(cam, hole);
        if (!placed) {
            continue;
        }
        // A part of a kept scene draws only the holes that can reach into it (with room to spare).
        if (keptBounds && !placed
                               ->adjusted(-placed->width() / 2 - 4, -placed->height() / 2 - 4, placed->width() / 2 + 4,
                                          placed->height() / 2 + 4)
                               .intersects(*keptBounds)) {
            // The box tested is twice the hole's size plus 4 pixels a side: a hole 100 wide is
            // tested as 208.
            continue;
        }
        if (m_caching) {
            // From a picture of the next larger half-axes steps, shrunk to the hole's box.
            const double a = placed->width() / 2;
            const double b = placed->height() / 2;
            // Half-axes under one pixel or over the limit fall through to direct painting below.
            if (a >= 1 && b >= 1 && a <= kFrameMaxPictureSide && b <= kFrameMaxPictureSide) {
                // A half-axis of 100 gives step 107, a picture of about 103.1, drawn at 0.97 of
                // its size. The axes step separately because their ratio changes with depth; holes
                // with the same two steps share a picture.
                const int stepA = frameScaleStep(a);
                const int stepB = frameScaleStep(b);
                const QRectF stepped(-frameStepScale(stepA), -frameStepScale(stepB), 2 * frameStepScale(stepA),
                                     2 * frameStepScale(stepB));
                // The picture is painted around its anchor, with 3 pixels to spare on each side
                // for the outline, which reaches past the box.
                const ScaledPicture& picture = scaledPicture(
                    m_holes, frameKey({static_cast<double>(stepA), static_cast<double>(stepB)}),
                    [&](QPainter& layer, QPointF anchor) { paintHole(layer, stepped.translated(anchor)); },
                    stepped.adjusted(-3, -3, 3, 3));
                drawScaledPicture(painter, picture, placed->center(), a / frameStepScale(stepA),
                                  b / frameStepScale(stepB));
                continue;
            }
        }
        paintHole(painter, *placed);
    }
}

void WorldMapPainter::paintHole(QPainter& painter, const QRectF& box) {
    const QPointF c = box.center();
    const double a = box.width() / 2;
    // The gradient is a circle of the half-width while the ellipse is usually flatter, so the rim
    // colour is reached only at the left and right ends.
    QRadialGradient fill(c, a);
    fill.setColorAt(0, QColor::fromRgba(0xFF04050A));
    fill.setColorAt(1, QColor::fromRgba(0xE60A0C12));
    painter.setBrush(fill);
    painter.setPen(QPen(QColor::fromRgba(0x66000000), 2));
    painter.drawEllipse(box);
    // The near edge: from 0.25 rad sweeping 2.64 rad with y downwards, which Qt's angles
    // (counter-clockwise, in sixteenths of a degree) write as negative.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgba(0x1FFFFFFF), 1.5));
    // In Qt's units the start is -229 and the sweep -2420: from about 14 to 166 degrees below the
    // right end, nearly even about the lowest point.
    painter.drawArc(box, qRound(-0.25 * 180 / M_PI * 16), qRound(-2.64 * 180 / M_PI * 16));
    // Leaves the painter with neither pen nor brush; whatever is drawn next must set its own.
    painter.setPen(Qt::NoPen);
}

} // namespace zd
