#include "screens/world/world_map_painter.h"

#include "screens/world/world_map_models.h"
#include "screens/world/world_object_render.h"
#include "screens/world/world_sprite_cache.h"
#include "widgets/sprite_frame_painter.h"

#include <QFont>
#include <QLineF>
#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <QRadialGradient>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace zd {

namespace {

// Each size's emote texts stay laid out; past this many the cache starts over.
constexpr size_t kMapPainterMaxEmoteTexts = 256;

QColor mapPainterArgb(unsigned int argb) { return QColor::fromRgba(argb); }

QColor mapPainterWithAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

bool mapPainterNear(QPointF playerPos, QPointF pos) {
    return QLineF(playerPos, pos).length() < WorldMapPainter::kNearDistance;
}

void paintMapPerson(QPainter& painter, QPointF p, const QRectF& body, const QColor& color) {
    const double w = body.width();
    painter.setBrush(color);
    painter.drawRoundedRect(body, 0.45 * w, 0.45 * w);
    painter.setBrush(mapPainterArgb(0xFFF2D2A8));
    painter.drawEllipse(QPointF(p.x(), body.top() + 0.45 * w), 0.42 * w, 0.42 * w);
}

void paintMapMarker(QPainter& painter, QPointF p, double w, double h, double scale, bool near) {
    const QPointF glowCentre(p.x(), p.y() - 0.55 * h);
    const double radius = (near ? 36.0 : 24.0) * scale;
    if (radius > 0) {
        QRadialGradient glow(glowCentre, radius);
        glow.setColorAt(0, mapPainterArgb(near ? 0xDDFFE08A : 0x55FFE08A));
        glow.setColorAt(1, Qt::transparent);
        painter.setBrush(glow);
        painter.drawEllipse(glowCentre, radius, radius);
    }
    painter.setBrush(mapPainterArgb(0xFF6B5A3A));
    painter.drawRoundedRect(QRectF(p.x() - 0.09 * w, p.y() - 0.18 * h - 0.21 * h, 0.18 * w, 0.42 * h), 3, 3);
    const double g = p.y() - 0.55 * h;
    const QPolygonF gem({QPointF(p.x(), g - 0.25 * h), QPointF(p.x() + 0.275 * w, g), QPointF(p.x(), g + 0.25 * h),
                         QPointF(p.x() - 0.275 * w, g)});
    painter.setBrush(mapPainterArgb(0xFFFFD76A));
    painter.setPen(QPen(mapPainterArgb(0xFFFFF6D0), 1.5));
    painter.drawPolygon(gem);
    painter.setPen(Qt::NoPen);
}

void paintMapGhost(QPainter& painter, QPointF p, const QRectF& body, const QColor& color) {
    const double w = body.width();
    const double h = body.height();
    const QPointF centre(p.x(), p.y() - 0.6 * h);
    const double radius = 0.95 * w;
    if (radius > 0) {
        QRadialGradient aura(centre, radius);
        aura.setColorAt(0, mapPainterWithAlpha(color, 0.3));
        aura.setColorAt(1, mapPainterWithAlpha(color, 0.0));
        painter.setBrush(aura);
        painter.drawEllipse(centre, radius, radius);
    }
    painter.setBrush(mapPainterWithAlpha(color, 0.72));
    painter.drawRoundedRect(QRectF(body.topLeft(), QSizeF(w, 0.85 * h)), 0.5 * w, 0.5 * w);
}

} // namespace

bool WorldMapPainter::drawSpriteFrame(QPainter& painter, const QRectF& box, const SpriteAnim& sprite, double clock) {
    const int64_t frame = sprite.frameAt(clock);
    std::optional<std::string> path;
    if (sprite.isFrameList()) {
        // A frame list never falls back to its sheet.
        const auto last = static_cast<int64_t>(sprite.framePaths->size()) - 1;
        path = (*sprite.framePaths)[static_cast<size_t>(std::clamp<int64_t>(frame, 0, last))];
    } else {
        path = sprite.sheet;
    }
    if (!path) {
        return false;
    }
    const std::optional<QImage> image = worldSpriteCache().imageFor(*path);
    if (!image || image->isNull()) {
        return false;
    }
    const QRectF source = SpriteFramePainter(*image, sprite, frame).sourceRect();
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(box, *image, source);
    painter.restore();
    return true;
}

void WorldMapPainter::_drawEntity(QPainter& painter, QPointF p, const Entity& e, double scale, QPointF playerPos,
                                  double clock) {
    if (isTransparentObject(e.kind)) {
        return;
    }
    const double w = e.w * scale;
    const double h = e.h * scale;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(mapPainterArgb(0x44000000));
    painter.drawEllipse(p, 0.55 * w, 0.2 * w);
    const QRectF body(p.x() - w / 2.0, p.y() - h, w, h);

    if (e.sprite && drawSpriteFrame(painter, body, *e.sprite, clock)) {
        painter.restore();
        return;
    }

    if (e.kind == "player") {
        paintMapPerson(painter, p, body, e.color);
    } else if (e.kind == "interactable" || e.kind == "crystal" || e.kind == "signpost") {
        paintMapMarker(painter, p, w, h, scale, mapPainterNear(playerPos, e.pos));
    } else if (e.kind == "npc" || e.kind == "ghost") {
        if (mapPainterNear(playerPos, e.pos)) {
            painter.setBrush(mapPainterArgb(0x2EFFE08A));
            painter.drawEllipse(p, 0.85 * w, 0.25 * w);
        }
        if (e.kind == "ghost") {
            paintMapGhost(painter, p, body, e.color);
        } else {
            paintMapPerson(painter, p, body, e.color);
        }
        if (e.npc) {
            const QPointF facing = e.npc->facing;
            painter.setBrush(mapPainterArgb(0xCC222222));
            painter.drawEllipse(QPointF(p.x() + facing.x() * 0.28 * w, body.top() + 0.5 * w + facing.y() * 0.22 * w),
                                0.09 * w, 0.09 * w);
            if (e.npc->emote) {
                _drawEmote(painter, QPointF(p.x(), body.top() - 16 * scale), *e.npc->emote, scale);
            }
        }
    } else {
        paintObject(painter, e.kind, p, e.color, w, h);
    }
    painter.restore();
}

const QStaticText& WorldMapPainter::emoteText(const QString& text, int pixelSize) {
    const auto key = std::make_pair(text, pixelSize);
    const auto found = m_emoteTexts.find(key);
    if (found != m_emoteTexts.end()) {
        return found->second;
    }
    if (m_emoteTexts.size() >= kMapPainterMaxEmoteTexts) {
        m_emoteTexts.clear();
    }
    QStaticText laidOut(text);
    laidOut.setTextFormat(Qt::PlainText);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    laidOut.setTextOption(option);
    QFont font;
    font.setPixelSize(pixelSize);
    font.setBold(true);
    laidOut.prepare(QTransform(), font);
    return m_emoteTexts.emplace(key, std::move(laidOut)).first->second;
}

void WorldMapPainter::_drawEmote(QPainter& painter, QPointF centre, const std::string& text, double scale) {
    const double s = std::clamp(scale, 0.6, 1.4);
    const double side = 24 * s;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(mapPainterArgb(0xF0FFFFFF));
    // Width 0 is the thinnest line the device can draw.
    painter.setPen(QPen(mapPainterArgb(0x55000000), 0));
    painter.drawRoundedRect(QRectF(centre.x() - side / 2.0, centre.y() - side / 2.0, side, side), 6 * s, 6 * s);

    const QString shown = text == "music" ? QStringLiteral("\u266A") : QString::fromStdString(text);
    // Whole pixels, so the few sizes a frame can ask for are laid out once each.
    const int pixelSize = std::max(1, static_cast<int>(std::lround(15 * s)));
    const QStaticText& laidOut = emoteText(shown, pixelSize);
    QFont font;
    font.setPixelSize(pixelSize);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(mapPainterArgb(0xFF1A1A1A));
    const QSizeF size = laidOut.size();
    painter.drawStaticText(QPointF(centre.x() - size.width() / 2.0, centre.y() - size.height() / 2.0), laidOut);
    painter.restore();
}

} // namespace zd
