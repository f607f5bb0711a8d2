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

// ---- The navigation overlay: the collision model as dots and the paths.

namespace zd {

using namespace world_map_paint;

namespace {

// The overlay's points: 5-px round dots, kept as pictures at this many steps across a pixel,
// fine enough that their soft edges match drawn ones within a level or two.
constexpr int kFrameDotSteps = 16;

// The overlay's points: 5-px round dots.
QPen frameOverlayPen() { return QPen(QColor::fromRgba(0xCCFF4040), 5, Qt::SolidLine, Qt::RoundCap); }

// The overlay's world points of a collision model, every 10 units: inside its circles, inside its
// polygons and over its blocked base cells, in that order. They follow from the zone alone.
std::vector<QPointF> frameOverlayWorldPoints(const CollisionModel& model) {
    std::vector<QPointF> points;
    for (const CollisionCircle& circle : model.circles()) {
        for (double y = circle.c.y() - circle.r; y <= circle.c.y() + circle.r; y += 10) {
            for (double x = circle.c.x() - circle.r; x <= circle.c.x() + circle.r; x += 10) {
                const double dx = x - circle.c.x();
                const double dy = y - circle.c.y();
                if (dx * dx + dy * dy <= circle.r * circle.r) {
                    points.emplace_back(x, y);
                }
            }
        }
    }
    for (const std::vector<QPointF>& polygon : model.polygons()) {
        if (polygon.size() < 3) {
            continue;
        }
        double minX = polygon[0].x(), maxX = minX, minY = polygon[0].y(), maxY = minY;
        for (const QPointF& point : polygon) {
            minX = std::min(minX, point.x());
            maxX = std::max(maxX, point.x());
            minY = std::min(minY, point.y());
            maxY = std::max(maxY, point.y());
        }
        for (double y = minY; y <= maxY; y += 10) {
            for (double x = minX; x <= maxX; x += 10) {
                if (pointInPolygon(polygon, {x, y})) {
                    points.emplace_back(x, y);
                }
            }
        }
    }
    const WorldGrid& grid = model.baseGrid();
    if (grid.hasAnyBlocked()) {
        for (int row = 0; row < grid.rows; ++row) {
            for (int col = 0; col < grid.cols; ++col) {
                if (!grid.isBlockedCell(col, row)) {
                    continue;
                }
                for (double y = row * grid.cellSize; y < (row + 1) * grid.cellSize; y += 10) {
                    for (double x = col * grid.cellSize; x < (col + 1) * grid.cellSize; x += 10) {
                        points.emplace_back(x, y);
                    }
                }
            }
        }
    }
    return points;
}

} // namespace

const std::pair<QImage, QPointF>& WorldMapPainter::overlayDot(int stepX, int stepY) {
    if (m_dots.empty()) {
        m_dots.resize(static_cast<size_t>(kFrameDotSteps * kFrameDotSteps));
    }
    std::pair<QImage, QPointF>& dot = m_dots[static_cast<size_t>(stepY * kFrameDotSteps + stepX)];
    if (dot.first.isNull()) {
        // A point of the overlay's pen in pixel (4, 4), in the middle of the step the points it
        // stands for fall in, cut down to the pixels it covers.
        dot.first = frameLayerImage(10, 10);
        dot.second = QPointF(4, 4);
        {
            QPainter layer(&dot.first);
            layer.setRenderHint(QPainter::Antialiasing);
            layer.setPen(frameOverlayPen());
            layer.drawPoint(QPointF(4 + (stepX + 0.5) / kFrameDotSteps, 4 + (stepY + 0.5) / kFrameDotSteps));
        }
        frameTrimToCover(dot.first, dot.second);
    }
    return dot;
}

void WorldMapPainter::paintNav(QPainter& painter, const GroundCam& cam, double w, double h, const QPolygonF& outline) {
    const double hz = cam.horizonY();
    if (m_inputs.showCollision && m_inputs.zone->collision) {
        const CollisionModel& model = *m_inputs.zone->collision;
        if (m_overlayZone != m_inputs.zone) {
            m_overlayZone = m_inputs.zone;
            m_overlayPoints = frameOverlayWorldPoints(model);
        }
        QPolygonF samples;
        for (const QPointF& point : m_overlayPoints) {
            if (cam.rawDepthAt(point.y()) < 90) {
                continue;
            }
            const QPointF p = cam.toScreen(point);
            if (p.x() >= -8 && p.x() <= w + 8 && p.y() >= hz && p.y() <= h + 8) {
                samples << p;
            }
        }
        for (const std::vector<QPointF>& polygon : model.polygons()) {
            if (polygon.size() < 3 || std::any_of(polygon.begin(), polygon.end(), [&](const QPointF& point) {
                    return cam.rawDepthAt(point.y()) < 90;
                })) {
                continue;
            }
            QPolygonF screen;
            for (const QPointF& point : polygon) {
                screen << cam.toScreen(point);
            }
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(QColor::fromRgba(0xCCFF6060), 2));
            painter.drawPolygon(screen);
        }
        if (m_caching) {
            // Each point copied from a small disc drawn at its sixteenth of a pixel: stroking
            // hundreds of round-capped points costs more than the rest of the ground.
            FrameGroundRun run(outline, m_sceneClip);
            for (const QPointF& p : samples) {
                const double x = std::floor(p.x());
                const double y = std::floor(p.y());
                const int fx = std::clamp(static_cast<int>((p.x() - x) * kFrameDotSteps), 0, kFrameDotSteps - 1);
                const int fy = std::clamp(static_cast<int>((p.y() - y) * kFrameDotSteps), 0, kFrameDotSteps - 1);
                const auto& [dot, pixel] = overlayDot(fx, fy);
                run.add(QPointF(x, y) - pixel, dot);
            }
            run.flush(painter);
        } else {
            // Each point blended on its own, so where near points overlap they add up.
            painter.setPen(frameOverlayPen());
            for (const QPointF& p : samples) {
                painter.drawPoint(p);
            }
        }
        painter.setPen(Qt::NoPen);
    }
    const Scene& scene = *m_inputs.scene;
    if (scene.pathTarget) {
        QPolygonF line;
        line << cam.toScreen(scene.position);
        for (const QPointF& point : scene.path) {
            line << cam.toScreen(point);
        }
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor::fromRgba(0x88EAF6FF), 2));
        painter.drawPolyline(line);
        const QPointF target = cam.toScreen(*scene.pathTarget);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(0x553DA0FF));
        painter.drawEllipse(target, 10, 10);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor::fromRgba(0xFF3DA0FF), 2));
        painter.drawEllipse(target, 10, 10);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(0xFFEAF6FF));
        painter.drawEllipse(target, 3, 3);
    }
}

} // namespace zd
