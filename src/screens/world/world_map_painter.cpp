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

// ---- The whole frame: the layers in their order.

namespace zd {

using namespace world_map_paint;

double WorldMapPainter::relativeLuminance(const QColor& color) {
    return 0.2126 * frameLinearChannel(color.redF()) + 0.7152 * frameLinearChannel(color.greenF()) +
           0.0722 * frameLinearChannel(color.blueF());
}

double WorldMapPainter::cellHash(int64_t a, int64_t b) {
    // Products in unsigned arithmetic wrap as two's complement does; the shifts are arithmetic.
    const auto mul = [](int64_t x, int64_t y) {
        return static_cast<int64_t>(static_cast<uint64_t>(x) * static_cast<uint64_t>(y));
    };
    int64_t v = mul(a, 73856093) ^ mul(b, 19349663);
    v = v ^ (v >> 13);
    v = mul(v, 1274126177);
    return static_cast<double>((v ^ (v >> 16)) & 2147483647) / 2147483647.0;
}

void WorldMapPainter::paint(QPainter& painter, QSizeF size) {
    paintScene(painter, size);
    paintAmbient(painter, size);
}

void WorldMapPainter::clipScene(QPainter& painter, const QRegion& region) const {
    painter.setClipRegion(m_sceneClip ? region & *m_sceneClip : region);
}

bool WorldMapPainter::outlineReaches(const QPolygonF& outline) const {
    if (!m_sceneClip) {
        return true;
    }
    // The stroke's half width, a mitred corner's reach past it (Qt's limit of twice the width)
    // and a pixel of smoothing, with room to spare.
    constexpr double kReach = 12;
    for (const QRect& part : *m_sceneClip) {
        const QRectF near = QRectF(part).adjusted(-kReach, -kReach, kReach, kReach);
        for (qsizetype i = 0; i < outline.size(); ++i) {
            if (frameSegmentMeetsRect(outline[i], outline[(i + 1) % outline.size()], near)) {
                return true;
            }
        }
    }
    return false;
}

void WorldMapPainter::paintScene(QPainter& painter, QSizeF size) {
    paintSceneGround(painter, size);
    paintSceneFigures(painter, size);
}

void WorldMapPainter::paintSceneGround(QPainter& painter, QSizeF size) {
    if (!m_inputs.zone || m_inputs.scene == nullptr) {
        return;
    }
    const Zone& zone = *m_inputs.zone;
    const double w = size.width();
    const double h = size.height();
    const GroundCam cam = computeGroundCam(size, m_inputs.scene->position);
    const double hz = cam.horizonY();
    m_sceneClip = painter.hasClipping() ? std::optional<QRegion>(painter.clipRegion()) : std::nullopt;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setPen(Qt::NoPen);

    if (m_caching) {
        blitSky(painter, w, hz);
        blitBands(painter, w, hz);
    } else {
        paintSky(painter, w, hz);
        paintBands(painter, w, hz);
    }

    const double ww = zone.worldSize.width();
    const double wh = zone.worldSize.height();
    // The near corners land thousands of pixels off the view; only what lies within a margin of
    // it can show, and a short outline is far cheaper to stroke and to turn into a clip.
    const QRectF margin(-8, -8, w + 16, h + 16);
    const QPolygonF outline = frameClipToRect(
        QPolygonF({cam.toScreen({0, 0}), cam.toScreen({ww, 0}), cam.toScreen({ww, wh}), cam.toScreen({0, wh})}),
        margin);
    // A region clip (whole pixels) instead of an antialiased path clip: the 4-px outline stroked
    // over it covers the stair steps, and whole-pixel spans are far cheaper to fill under.
    // The region of a still view's outline is kept: turning a polygon into a region is costly.
    const QPolygon corners = outline.toPolygon();
    if (corners != m_insideCorners) {
        m_insideCorners = corners;
        m_inside = outline.size() >= 3 ? QRegion(corners) : QRegion();
    }
    const QRegion& inside = m_inside;

    painter.save();
    if (m_caching) {
        blitGroundLayers(painter, w, h, hz, inside);
    } else {
        QLinearGradient outside(0, hz, 0, h);
        outside.setColorAt(0, frameMixToBlack(m_inputs.horizonColor, 0.35));
        outside.setColorAt(1, frameMixToBlack(m_inputs.groundColor, 0.8));
        painter.fillRect(QRectF(0, hz, w, h - hz), outside);
        clipScene(painter, inside);
        paintGroundLayer(painter, w, h, hz);
    }
    clipScene(painter, inside);
    paintGround(painter, cam, w, h, outline);
    paintWater(painter, cam, w, h);
    paintHoles(painter, cam);
    paintNav(painter, cam, w, h, outline);
    painter.restore();

    if (outline.size() >= 3 && outlineReaches(outline)) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor::fromRgba(0x66000000), 4));
        // The edges the clip laid along the margin, and the 2 px of stroke on each side of them,
        // lie out of view: only the world's own edges are stroked.
        if (const std::optional<std::vector<QPolygonF>> runs = frameOwnEdgeRuns(outline, margin)) {
            for (const QPolygonF& run : *runs) {
                frameStrokeInBands(painter, run, false);
            }
        } else {
            frameStrokeInBands(painter, outline, true);
        }
        painter.setPen(Qt::NoPen);
    }
    painter.restore();
    m_sceneClip.reset();
}

void WorldMapPainter::paintSceneFigures(QPainter& painter, QSizeF size) {
    if (!m_inputs.zone || m_inputs.scene == nullptr) {
        return;
    }
    const GroundCam cam = computeGroundCam(size, m_inputs.scene->position);
    m_sceneClip = painter.hasClipping() ? std::optional<QRegion>(painter.clipRegion()) : std::nullopt;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::NoBrush);
    paintFigures(painter, cam, size.width());
    painter.restore();
    m_sceneClip.reset();
}

void WorldMapPainter::paintAmbient(QPainter& painter, QSizeF size, const QRegion* within) {
    if (!m_inputs.zone || m_inputs.scene == nullptr) {
        return;
    }
    const double w = size.width();
    const double h = size.height();
    const double hz = computeGroundCam(size, m_inputs.scene->position).horizonY();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setPen(Qt::NoPen);
    if (m_inputs.dust != nullptr) {
        constexpr QRgb kMote = 0x55FFFFFF;
        painter.setBrush(QColor::fromRgba(kMote));
        for (const Dust& mote : *m_inputs.dust) {
            // A pixel more on each side for the smoothed rim.
            const double reach = mote.radius + 1;
            if (within != nullptr &&
                !within->intersects(QRectF(mote.position.x() - reach, mote.position.y() - reach, 2 * reach, 2 * reach)
                                        .toAlignedRect())) {
                continue;
            }
            // A mote is a picture copied within a quarter pixel of its place: the motes change
            // their places every frame, and a smoothed disc drawn anew costs a path's filling.
            if (mote.radius > kFrameMaxPictureSide ||
                !paintKeptEllipse(painter, mote.position, mote.radius, mote.radius, kMote)) {
                painter.drawEllipse(mote.position, mote.radius, mote.radius);
            }
        }
    }
    if (m_caching) {
        blitShades(painter, w, h, hz, within);
    } else {
        paintShades(painter, w, h, hz);
    }
    painter.restore();
}

QRegion WorldMapPainter::clockChanges(double before, double after) const {
    QRegion changed;
    for (const DrawnSprite& drawn : m_drawnSprites) {
        const int64_t frame = drawn.sprite.frameAt(after);
        // A decoded picture stays in the sprite cache and a failed one is never tried again: only
        // a picture still on its way, or another picture of a frame list, can look otherwise.
        const SpriteLook look =
            drawn.look != SpriteLook::StandInWhileDecoding && spritePicture(drawn.sprite, frame) == drawn.picture
                ? drawn.look
                : spriteLook(drawn.sprite, frame).look;
        if (look != drawn.look) {
            changed += drawn.bounds.toAlignedRect();
        } else if (const int64_t shown = drawn.sprite.frameAt(before); frame != shown) {
            // One picture for another in the same place: only where the two differ, when that is
            // known. The picture is stretched without smoothing, so each pixel of the box shows
            // one pixel of the frame; a pixel more on each side covers the rounding of the stretch.
            const std::optional<QRect> differs =
                look == SpriteLook::Image ? spriteFrameDifference(drawn.sprite, shown, frame) : std::nullopt;
            if (!differs) {
                changed += (look == SpriteLook::Image ? drawn.imageBounds : drawn.bounds).toAlignedRect();
            } else if (!differs->isEmpty()) {
                const SpriteFrameLook picture = spriteLook(drawn.sprite, frame);
                const QSizeF source = SpriteFramePainter(*picture.image, drawn.sprite, frame).sourceRect().size();
                const double fx = drawn.body.width() / source.width();
                const double fy = drawn.body.height() / source.height();
                const QRectF part(drawn.body.x() + differs->x() * fx, drawn.body.y() + differs->y() * fy,
                                  differs->width() * fx, differs->height() * fy);
                changed += part.adjusted(-1, -1, 1, 1).toAlignedRect();
            }
        }
    }
    return changed + groundClockChanges(before, after);
}

std::optional<QRect> WorldMapPainter::spriteFrameDifference(const SpriteAnim& sprite, int64_t from, int64_t to) const {
    const SpriteFrameLook first = spriteLook(sprite, from);
    const SpriteFrameLook second = spriteLook(sprite, to);
    if (first.image == nullptr || second.image == nullptr) {
        return std::nullopt;
    }
    const QRectF firstPlace = SpriteFramePainter(*first.image, sprite, from).sourceRect();
    const QRectF secondPlace = SpriteFramePainter(*second.image, sprite, to).sourceRect();
    const QRect a = firstPlace.toRect();
    const QRect b = secondPlace.toRect();
    // Only whole pixels of the same size compare pixel by pixel.
    if (QRectF(a) != firstPlace || QRectF(b) != secondPlace || a.size() != b.size() || a.isEmpty() ||
        !first.image->rect().contains(a) || !second.image->rect().contains(b)) {
        return std::nullopt;
    }
    const std::string key =
        *spritePath(sprite, from) + '\n' + *spritePath(sprite, to) + '\n' +
        frameKey({static_cast<double>(a.x()), static_cast<double>(a.y()), static_cast<double>(b.x()),
                  static_cast<double>(b.y()), static_cast<double>(a.width()), static_cast<double>(a.height())});
    if (const auto kept = m_frameDifferences.find(key); kept != m_frameDifferences.end()) {
        return kept->second;
    }
    const QImage one = first.image->convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage other = second.image->convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QRect differs;
    for (int y = 0; y < a.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(one.constScanLine(a.y() + y)) + a.x();
        const auto* otherRow = reinterpret_cast<const QRgb*>(other.constScanLine(b.y() + y)) + b.x();
        for (int x = 0; x < a.width(); ++x) {
            if (row[x] != otherRow[x]) {
                differs |= QRect(x, y, 1, 1);
            }
        }
    }
    m_frameDifferences.emplace(key, differs);
    return differs;
}

QRegion WorldMapPainter::groundClockChanges(double before, double after) const {
    return before != after && !m_ripples.isEmpty() ? QRegion(m_ripples.toAlignedRect()) : QRegion();
}

} // namespace zd
