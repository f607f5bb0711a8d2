#include "screens/world/world_map_painter.h"

#include "screens/world/world_collision.h"
#include "screens/world/world_map_models.h"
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

    // A named emote shows its sign; anything else is shown as written.
    QString shown = QString::fromStdString(text);
    if (text == "music") {
        shown = QStringLiteral("\u266A");
    } else if (text == "happy") {
        shown = QStringLiteral("\u263A");
    }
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

// ---- The whole frame.

namespace zd {

namespace {

constexpr double kFramePatchCell = 260;
constexpr double kFrameDetailCell = 88;
constexpr double kFrameBandPeriod = 220;

QColor frameMixToBlack(const QColor& color, double amount) {
    return QColor::fromRgbF(static_cast<float>(color.redF() * (1 - amount)),
                            static_cast<float>(color.greenF() * (1 - amount)),
                            static_cast<float>(color.blueF() * (1 - amount)), color.alphaF());
}

double frameLinearChannel(double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

double frameFloorMod(double a, double m) {
    const double r = std::fmod(a, m);
    return r < 0 ? r + m : r;
}

// The part of a convex polygon inside a rectangle (Sutherland and Hodgman): edges that ran
// outside are replaced by runs along the rectangle's sides.
QPolygonF frameClipToRect(const QPolygonF& polygon, const QRectF& rect) {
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

// Whether the rectangle lies wholly inside the convex polygon.
bool frameInsideConvex(const QPolygonF& polygon, const QRectF& rect) {
    if (polygon.size() < 3) {
        return false;
    }
    double area = 0;
    for (qsizetype k = 0; k < polygon.size(); ++k) {
        const QPointF a = polygon[k];
        const QPointF b = polygon[(k + 1) % polygon.size()];
        area += a.x() * b.y() - b.x() * a.y();
    }
    const double turn = area < 0 ? -1 : 1;
    for (const QPointF corner : {rect.topLeft(), rect.topRight(), rect.bottomLeft(), rect.bottomRight()}) {
        for (qsizetype k = 0; k < polygon.size(); ++k) {
            const QPointF a = polygon[k];
            const QPointF b = polygon[(k + 1) % polygon.size()];
            const double cross = (b.x() - a.x()) * (corner.y() - a.y()) - (b.y() - a.y()) * (corner.x() - a.x());
            if (cross * turn < 0) {
                return false;
            }
        }
    }
    return true;
}

// The pictures of one kind of ground detail in a frame, in drawing order, sorted into those
// wholly inside the world, copied with the clip switched off (Qt's quick copy), and those across
// its edge, copied through the clip. Pictures of one kind hardly overlap, and where they do both
// are faint, so the two runs look as one.
class FrameGroundRun {
public:
    explicit FrameGroundRun(const QPolygonF& outline) : m_outline(outline) {}
    void add(QPointF at, const QImage& image) {
        const QRectF box(at - QPointF(1, 1), QSizeF(image.width() + 2, image.height() + 2));
        (frameInsideConvex(m_outline, box) ? m_inside : m_edge).emplace_back(at, image);
    }
    void flush(QPainter& painter) {
        painter.setClipping(false);
        for (const auto& [at, image] : m_inside) {
            painter.drawImage(at, image);
        }
        painter.setClipping(true);
        for (const auto& [at, image] : m_edge) {
            painter.drawImage(at, image);
        }
        m_inside.clear();
        m_edge.clear();
    }

private:
    const QPolygonF& m_outline;
    std::vector<std::pair<QPointF, QImage>> m_inside;
    std::vector<std::pair<QPointF, QImage>> m_edge;
};

} // namespace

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
    if (!m_inputs.zone || m_inputs.scene == nullptr) {
        return;
    }
    const Zone& zone = *m_inputs.zone;
    const double w = size.width();
    const double h = size.height();
    const GroundCam cam = computeGroundCam(size, m_inputs.scene->position);
    const double hz = cam.horizonY();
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
    const QPolygonF outline = frameClipToRect(
        QPolygonF({cam.toScreen({0, 0}), cam.toScreen({ww, 0}), cam.toScreen({ww, wh}), cam.toScreen({0, wh})}),
        QRectF(-8, -8, w + 16, h + 16));
    // A region clip (whole pixels) instead of an antialiased path clip: the 4-px outline stroked
    // over it covers the stair steps, and whole-pixel spans are far cheaper to fill under.
    const QRegion inside = outline.size() >= 3 ? QRegion(outline.toPolygon()) : QRegion();

    painter.save();
    if (m_caching) {
        blitGroundLayers(painter, w, h, hz, inside);
    } else {
        QLinearGradient outside(0, hz, 0, h);
        outside.setColorAt(0, frameMixToBlack(m_inputs.horizonColor, 0.35));
        outside.setColorAt(1, frameMixToBlack(m_inputs.groundColor, 0.8));
        painter.fillRect(QRectF(0, hz, w, h - hz), outside);
        painter.setClipRegion(inside);
        paintGroundLayer(painter, w, h, hz);
    }
    painter.setClipRegion(inside);
    paintGround(painter, cam, w, h, outline);
    paintWater(painter, cam, w, h);
    paintHoles(painter, cam);
    paintNav(painter, cam, w, h, outline);
    painter.restore();

    if (outline.size() >= 3) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor::fromRgba(0x66000000), 4));
        painter.drawPolygon(outline);
        painter.setPen(Qt::NoPen);
    }

    paintFigures(painter, cam, w);

    if (m_inputs.dust != nullptr) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(0x55FFFFFF));
        for (const Dust& mote : *m_inputs.dust) {
            painter.drawEllipse(mote.position, mote.radius, mote.radius);
        }
    }
    if (m_caching) {
        blitShades(painter, w, h, hz);
    } else {
        paintShades(painter, w, h, hz);
    }
    painter.restore();
}

namespace {

// A picture of the given size to draw a cached layer into.
QImage frameLayerImage(double w, double h, QImage::Format format = QImage::Format_ARGB32_Premultiplied) {
    QImage image(std::max(1, static_cast<int>(std::ceil(w))), std::max(1, static_cast<int>(std::ceil(h))), format);
    image.fill(Qt::transparent);
    return image;
}

// A picture every pixel of which is opaque is kept without alpha: Qt copies such a picture's
// lines instead of blending them.
QImage::Format frameLayerFormat(bool opaque) {
    return opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
}

std::string frameKey(std::initializer_list<double> values) {
    std::string key;
    for (const double value : values) {
        key += std::to_string(value);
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

int frameScaleStep(double scale) { return static_cast<int>(std::ceil(16 * std::log2(scale) - 1e-9)); }

double frameStepScale(int step) { return std::exp2(step / 16.0); }

// A box around a figure's ground point holding everything its drawing reaches at the scale:
// crowns and roofs wider than the body, a marker's glow, the shadow below the point.
QRectF frameFigureBounds(const Entity& e, double scale) {
    const double w = e.w * scale;
    const double h = e.h * scale;
    const double glow = 40 * scale + 4;
    const double side = 1.2 * w + glow;
    return QRectF(-side, -(h + w + glow), 2 * side, h + w + glow + 0.3 * w + 4);
}

// The first row a band's waves can reach: the curves never rise above their control points.
double frameBandTop(double crest) { return std::floor(crest - 8); }

// Ground details come in steps of this much scale; past this many pictures the set starts over.
constexpr double kFrameDetailStep = 0.05;
constexpr size_t kFrameMaxDetailPictures = 512;

} // namespace

void WorldMapPainter::blitSky(QPainter& painter, double w, double hz) {
    const std::string key = frameKey({w, hz, static_cast<double>(m_inputs.skyTop.rgba()),
                                      static_cast<double>(m_inputs.skyBottom.rgba()), m_inputs.dayFraction});
    if (m_sky.key != key) {
        m_sky.key = key;
        m_sky.image = frameLayerImage(w, hz + 2);
        QPainter layer(&m_sky.image);
        layer.setRenderHint(QPainter::Antialiasing);
        layer.setPen(Qt::NoPen);
        paintSky(layer, w, hz);
    }
    painter.drawImage(QPointF(0, 0), m_sky.image);
}

void WorldMapPainter::paintGroundLayer(QPainter& painter, double w, double h, double hz) const {
    QLinearGradient ground(0, hz, 0, h);
    ground.setColorAt(0, m_inputs.horizonColor);
    ground.setColorAt(1, m_inputs.groundColor);
    painter.fillRect(QRectF(0, hz, w, h - hz), ground);
    QLinearGradient haze(0, hz, 0, hz + 60);
    haze.setColorAt(0, QColor::fromRgba(0x33FFFFFF));
    haze.setColorAt(1, QColor::fromRgba(0x00FFFFFF));
    painter.fillRect(QRectF(0, hz, w, 60), haze);
}

void WorldMapPainter::blitGroundLayers(QPainter& painter, double w, double h, double hz, const QRegion& inside) {
    // Both pictures start on the horizon's row; the ground inside the world is copied through
    // the world's region, the ground outside it around that region, so no pixel is drawn twice.
    const double top = std::floor(hz);
    const std::string key = frameKey({w, h, hz, static_cast<double>(m_inputs.horizonColor.rgba()),
                                      static_cast<double>(m_inputs.groundColor.rgba())});
    if (m_ground.key != key) {
        const bool opaque = top == hz && m_inputs.horizonColor.alpha() == 255 && m_inputs.groundColor.alpha() == 255;
        m_ground.key = key;
        m_ground.image = frameLayerImage(w, h - top, frameLayerFormat(opaque));
        m_outside.image = frameLayerImage(w, h - top, frameLayerFormat(opaque));
        QPainter groundLayer(&m_ground.image);
        groundLayer.setRenderHint(QPainter::Antialiasing);
        groundLayer.translate(0, -top);
        paintGroundLayer(groundLayer, w, h, hz);
        QPainter outsideLayer(&m_outside.image);
        outsideLayer.setRenderHint(QPainter::Antialiasing);
        outsideLayer.translate(0, -top);
        QLinearGradient outside(0, hz, 0, h);
        outside.setColorAt(0, frameMixToBlack(m_inputs.horizonColor, 0.35));
        outside.setColorAt(1, frameMixToBlack(m_inputs.groundColor, 0.8));
        outsideLayer.fillRect(QRectF(0, hz, w, h - hz), outside);
    }
    const QRect below(0, static_cast<int>(top), m_ground.image.width(), m_ground.image.height());
    painter.setClipRegion(QRegion(below) - inside);
    painter.drawImage(QPointF(0, top), m_outside.image);
    painter.setClipRegion(inside);
    painter.drawImage(QPointF(0, top), m_ground.image);
}

void WorldMapPainter::blitBands(QPainter& painter, double w, double hz) {
    const std::vector<BgLayer>& layers = m_inputs.zone->backgroundLayers;
    m_bands.resize(layers.size());
    for (size_t i = 0; i < layers.size(); ++i) {
        const double crest = hz - 46 - 2.0 * static_cast<double>(i);
        const double base = hz + 8.0 * static_cast<double>(i);
        const double across = w + 2 * kFrameBandPeriod;
        CachedPicture& strip = m_bands[i];
        const std::string key = frameKey({w, hz, static_cast<double>(i), static_cast<double>(layers[i].color)});
        if (strip.key != key) {
            // The strip at phase 0: the frame copies it shifted by its phase. It holds only the
            // rows from just over the waves' tops down to the band's base.
            strip.key = key;
            strip.image = frameLayerImage(across, base + 1 - frameBandTop(crest));
            QPainter layer(&strip.image);
            layer.setRenderHint(QPainter::Antialiasing);
            layer.translate(0, -frameBandTop(crest));
            QPainterPath band;
            band.moveTo(0, base);
            for (double x = 0; x < across; x += 110) {
                band.quadTo(x + 55, crest - 6, x + 110, crest + 6);
            }
            band.lineTo(across, base);
            band.closeSubpath();
            layer.fillPath(band, QColor::fromRgba(layers[i].color));
        }
        const double phase = frameFloorMod(-(m_inputs.scene->position.x() * layers[i].parallax), kFrameBandPeriod);
        painter.drawImage(QPointF(std::round(phase - kFrameBandPeriod), frameBandTop(crest)), strip.image);
    }
}

void WorldMapPainter::blitShades(QPainter& painter, double w, double h, double hz) {
    const std::string key = frameKey({w, h, hz});
    if (m_shades.key != key) {
        m_shades.key = key;
        m_shades.image = frameLayerImage(w, h);
        QPainter layer(&m_shades.image);
        paintShades(layer, w, h, hz);
    }
    painter.drawImage(QPointF(0, 0), m_shades.image);
}

const std::pair<QImage, QPointF>& WorldMapPainter::detailPicture(int kind, int step) {
    const auto found = m_details.find({kind, step});
    if (found != m_details.end()) {
        return found->second;
    }
    if (m_details.size() >= kFrameMaxDetailPictures) {
        m_details.clear();
    }
    const double scale = step * kFrameDetailStep;
    std::pair<QImage, QPointF> made;
    // Kinds: 0 a tuft and 1 a pebble (step in scale steps), 2 a light and 3 a dark patch (step
    // the radius in pixels).
    if (kind == 0) {
        // A tuft: three round-capped strokes up from the point.
        const double pad = 1.4 * scale + 2;
        made.first = frameLayerImage(4.4 * scale + 2 * pad, 10 * scale + 2 * pad);
        made.second = QPointF(2.2 * scale + pad, 10 * scale + pad);
        QPainter layer(&made.first);
        layer.setRenderHint(QPainter::Antialiasing);
        layer.setPen(QPen(QColor::fromRgba(0x33000000), 1.4 * scale, Qt::SolidLine, Qt::RoundCap));
        for (const QPointF& tip : {QPointF(-2.2, -8), QPointF(0, -10), QPointF(2.2, -8)}) {
            layer.drawLine(made.second, made.second + tip * scale);
        }
    } else if (kind >= 2) {
        // A patch of light or shade: its radius is the step in pixels.
        const double r = step;
        made.first = frameLayerImage(2 * r + 2, 2 * r + 2);
        made.second = QPointF(r + 1, r + 1);
        const QColor color = QColor::fromRgba(kind == 2 ? 0x12FFFFFF : 0x16000000);
        QRadialGradient patch(made.second, r);
        patch.setColorAt(0, color);
        QColor rim = color;
        rim.setAlpha(0);
        patch.setColorAt(1, rim);
        QPainter layer(&made.first);
        layer.setRenderHint(QPainter::Antialiasing);
        layer.setPen(Qt::NoPen);
        layer.setBrush(patch);
        layer.drawEllipse(made.second, r, r);
    } else {
        // A pebble with its highlight.
        const double v = 2.4 * scale + 1.3;
        made.first = frameLayerImage(2.4 * v + 4, 1.6 * v + 4);
        made.second = QPointF(1.2 * v + 2, 0.95 * v + 2);
        QPainter layer(&made.first);
        layer.setRenderHint(QPainter::Antialiasing);
        layer.setPen(Qt::NoPen);
        layer.setBrush(QColor::fromRgba(0x22000000));
        layer.drawEllipse(made.second, 1.2 * v, 0.65 * v);
        layer.setBrush(QColor::fromRgba(0x22FFFFFF));
        layer.drawEllipse(made.second - QPointF(0, 0.3 * v), 0.95 * v, 0.5 * v);
    }
    return m_details.emplace(std::make_pair(kind, step), std::move(made)).first->second;
}

void WorldMapPainter::paintSky(QPainter& painter, double w, double hz) const {
    QLinearGradient sky(0, 0, 0, hz);
    sky.setColorAt(0, m_inputs.skyTop);
    sky.setColorAt(1, m_inputs.skyBottom);
    painter.fillRect(QRectF(0, 0, w, hz + 2), sky);

    const double t = m_inputs.dayFraction;
    const QPointF body((w - 120) * t + 60, 0.74 * hz - (1 - (2 * t - 1) * (2 * t - 1)) * 0.5 * hz);
    if (relativeLuminance(m_inputs.skyTop) >= 0.28) {
        QRadialGradient glow(body, 64);
        glow.setColorAt(0, QColor::fromRgba(0x55FFF2C0));
        glow.setColorAt(1, QColor::fromRgba(0x00FFF2C0));
        painter.setBrush(glow);
        painter.drawEllipse(body, 64, 64);
        painter.setBrush(QColor::fromRgba(0xFFFFE9A8));
        painter.drawEllipse(body, 30, 30);
        return;
    }
    const double starBand = 0.82 * hz;
    for (int i = 0; i < 60; ++i) {
        const double x = w > 0 ? frameFloorMod(137.0 * i + 23, w) : 0;
        const double y = starBand > 0 ? frameFloorMod(71.0 * i + 11, starBand) : 0;
        painter.setBrush(QColor(255, 255, 255, 110 + (37 * i) % 120));
        const double r = i % 3 == 0 ? 1.4 : 0.8;
        painter.drawEllipse(QPointF(x, y), r, r);
    }
    painter.setBrush(QColor::fromRgba(0xFFEAF0FF));
    painter.drawEllipse(body, 24, 24);
}

void WorldMapPainter::paintBands(QPainter& painter, double w, double hz) const {
    const std::vector<BgLayer>& layers = m_inputs.zone->backgroundLayers;
    for (size_t i = 0; i < layers.size(); ++i) {
        const double phase = frameFloorMod(-(m_inputs.scene->position.x() * layers[i].parallax), kFrameBandPeriod);
        const double x0 = phase - kFrameBandPeriod;
        const double crest = hz - 46 - 2.0 * static_cast<double>(i);
        const double base = hz + 8.0 * static_cast<double>(i);
        QPainterPath band;
        band.moveTo(x0, base);
        for (double x = x0; x < w + kFrameBandPeriod; x += 110) {
            band.quadTo(x + 55, crest - 6, x + 110, crest + 6);
        }
        band.lineTo(w + kFrameBandPeriod, base);
        band.closeSubpath();
        painter.fillPath(band, QColor::fromRgba(layers[i].color));
    }
}

void WorldMapPainter::paintGround(QPainter& painter, const GroundCam& cam, double w, double h,
                                  const QPolygonF& outline) {
    FrameGroundRun run(outline);
    const double hz = cam.horizonY();
    const QPointF focus = m_inputs.scene->position;
    const auto scatter = [&](double cell, const std::function<void(QPointF, double, int64_t, int64_t)>& draw) {
        const auto firstRow = static_cast<int64_t>(std::floor((focus.y() - 1650) / cell));
        const auto lastRow = static_cast<int64_t>(std::ceil((focus.y() + 550) / cell));
        for (int64_t i = firstRow; i <= lastRow; ++i) {
            const double d = std::max(90.0, cam.rawDepthAt((static_cast<double>(i) + 0.5) * cell));
            const double s = (cam.viewWidth() / 2) * d / 1100 + cell;
            const auto firstCol = static_cast<int64_t>(std::floor((focus.x() - s) / cell));
            const auto lastCol = static_cast<int64_t>(std::ceil((focus.x() + s) / cell));
            for (int64_t j = firstCol; j <= lastCol; ++j) {
                const QPointF world((static_cast<double>(j) + cellHash(j, i)) * cell,
                                    (static_cast<double>(i) + cellHash(j + 9, i + 4)) * cell);
                const QPointF p = cam.toScreen(world);
                if (p.x() < -40 || p.x() > w + 40 || p.y() < hz || p.y() > h) {
                    continue;
                }
                draw(p, 1100 / cam.depthAt(world.y()), j, i);
            }
        }
    };
    scatter(kFramePatchCell, [&](QPointF p, double scale, int64_t j, int64_t i) {
        if (cellHash(j, i) < 0.55) {
            return;
        }
        const double r = (70 + 70 * cellHash(j + 1, i + 1)) * scale;
        const bool light = cellHash(j + 3, i + 5) < 0.5;
        if (m_caching) {
            // Radii in steps of a pixel: the gradient's soft rim hides the difference.
            const int step = std::max(1, static_cast<int>(std::lround(r)));
            const auto& [picture, anchor] = detailPicture(light ? 2 : 3, step);
            run.add(QPointF(std::round(p.x() - anchor.x()), std::round(p.y() - anchor.y())), picture);
            return;
        }
        const QColor color = QColor::fromRgba(light ? 0x12FFFFFF : 0x16000000);
        QRadialGradient patch(p, r);
        patch.setColorAt(0, color);
        QColor rim = color;
        rim.setAlpha(0);
        patch.setColorAt(1, rim);
        painter.setBrush(patch);
        painter.drawEllipse(p, r, r);
    });
    run.flush(painter);
    const QPen tuft(QColor::fromRgba(0x33000000), 1.4, Qt::SolidLine, Qt::RoundCap);
    scatter(kFrameDetailCell, [&](QPointF p, double scale, int64_t j, int64_t i) {
        const double u = cellHash(3 * j + 5, 11 * i + 7);
        if (u > 0.6) {
            return;
        }
        if (m_caching) {
            const int step = std::max(1, static_cast<int>(std::lround(scale / kFrameDetailStep)));
            const auto& [picture, anchor] = detailPicture(u >= 0.4 ? 1 : 0, step);
            run.add(QPointF(std::round(p.x() - anchor.x()), std::round(p.y() - anchor.y())), picture);
            return;
        }
        if (u >= 0.4) {
            const double v = 2.4 * scale + 1.3;
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor::fromRgba(0x22000000));
            painter.drawEllipse(p, 1.2 * v, 0.65 * v);
            painter.setBrush(QColor::fromRgba(0x22FFFFFF));
            painter.drawEllipse(p - QPointF(0, 0.3 * v), 0.95 * v, 0.5 * v);
            return;
        }
        QPen pen = tuft;
        pen.setWidthF(1.4 * scale);
        painter.setPen(pen);
        for (const QPointF& tip : {QPointF(-2.2, -8), QPointF(0, -10), QPointF(2.2, -8)}) {
            painter.drawLine(p, p + tip * scale);
        }
        painter.setPen(Qt::NoPen);
    });
    run.flush(painter);
}

namespace {

// The deep harbour blue the water's colours sink towards, and how far.
constexpr QRgb kFrameWaterDeep = 0xFF12344A;
constexpr double kFrameWaterFarSink = 0.45;
constexpr double kFrameWaterNearSink = 0.62;
// Ripples stand on a lattice of this many world units over the water.
constexpr double kFrameRippleCell = 70;

QColor frameMix(const QColor& from, const QColor& to, double amount) {
    return QColor::fromRgbF(static_cast<float>(from.redF() + (to.redF() - from.redF()) * amount),
                            static_cast<float>(from.greenF() + (to.greenF() - from.greenF()) * amount),
                            static_cast<float>(from.blueF() + (to.blueF() - from.blueF()) * amount));
}

// The water cells of a grid as rectangles of cells (column, row, width, height): runs along each
// row, joined with the run below when it spans the same columns.
std::vector<QRect> frameWaterRects(const WorldGrid& grid) {
    std::vector<QRect> rects;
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
        rects.insert(rects.end(), open.begin(), open.end());
        open = std::move(next);
    }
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

void WorldMapPainter::paintWater(QPainter& painter, const GroundCam& cam, double w, double h) const {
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
    const QRectF view(-8, hz - 2, w + 16, h - hz + 10);
    QPainterPath body;
    body.setFillRule(Qt::WindingFill);
    for (const QRect& r : frameWaterRects(grid)) {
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
        const double span = (cam.viewWidth() / 2) * d / GroundCam::kFocal + kFrameRippleCell;
        const auto firstCol = static_cast<int64_t>(std::floor((focus.x() - span) / kFrameRippleCell));
        const auto lastCol = static_cast<int64_t>(std::ceil((focus.x() + span) / kFrameRippleCell));
        for (int64_t j = firstCol; j <= lastCol; ++j) {
            const double u = cellHash(j + 17, i + 31);
            if (u > 0.45) {
                continue;
            }
            const QPointF world((static_cast<double>(j) + cellHash(j + 5, i + 2)) * kFrameRippleCell,
                                (static_cast<double>(i) + cellHash(j + 2, i + 7)) * kFrameRippleCell);
            if (!grid.isWaterCell(static_cast<int>(std::floor(world.x() / cell)),
                                  static_cast<int>(std::floor(world.y() / cell))) ||
                cam.rawDepthAt(world.y()) < 90) {
                continue;
            }
            const QPointF p = cam.toScreen(world);
            if (p.x() < -40 || p.x() > w + 40 || p.y() < hz || p.y() > h) {
                continue;
            }
            const double scale = GroundCam::kFocal / cam.depthAt(world.y());
            const double swell = 0.5 + 0.5 * std::sin(clock * 1.7 + u * 40);
            QColor stroke = glint;
            stroke.setAlphaF(static_cast<float>(0.12 + 0.33 * swell));
            painter.setPen(QPen(stroke, std::max(1.0, 1.6 * scale), Qt::SolidLine, Qt::RoundCap));
            const double half = (9 + 8 * u) * scale;
            painter.drawLine(p - QPointF(half, 0), p + QPointF(half, 0));
        }
    }

    // Where the water meets the land: a light edge along each water cell's side that borders a
    // walkable or dry cell, drawn on the water's side.
    QPainterPath shore;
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
        painter.strokePath(shore, QPen(wet, 7, Qt::SolidLine, Qt::RoundCap));
        painter.strokePath(shore, QPen(foam, 2.5, Qt::SolidLine, Qt::RoundCap));
    }
    painter.setPen(Qt::NoPen);
}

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
    for (const Hole& hole : m_inputs.zone->holes) {
        const std::optional<QRectF> placed = holeBox(cam, hole);
        if (!placed) {
            continue;
        }
        if (m_caching) {
            // From a picture of the next larger half-axes steps, shrunk to the hole's box.
            const double a = placed->width() / 2;
            const double b = placed->height() / 2;
            if (a >= 1 && b >= 1 && a <= kFrameMaxPictureSide && b <= kFrameMaxPictureSide) {
                const int stepA = frameScaleStep(a);
                const int stepB = frameScaleStep(b);
                const QRectF stepped(-frameStepScale(stepA), -frameStepScale(stepB), 2 * frameStepScale(stepA),
                                     2 * frameStepScale(stepB));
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
    painter.drawArc(box, qRound(-0.25 * 180 / M_PI * 16), qRound(-2.64 * 180 / M_PI * 16));
    painter.setPen(Qt::NoPen);
}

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

const QImage& WorldMapPainter::overlayDot(int stepX, int stepY) {
    if (m_dots.empty()) {
        m_dots.resize(static_cast<size_t>(kFrameDotSteps * kFrameDotSteps));
    }
    QImage& dot = m_dots[static_cast<size_t>(stepY * kFrameDotSteps + stepX)];
    if (dot.isNull()) {
        // A point of the overlay's pen in pixel (4, 4), in the middle of the step the points it
        // stands for fall in.
        dot = frameLayerImage(10, 10);
        QPainter layer(&dot);
        layer.setRenderHint(QPainter::Antialiasing);
        layer.setPen(frameOverlayPen());
        layer.drawPoint(QPointF(4 + (stepX + 0.5) / kFrameDotSteps, 4 + (stepY + 0.5) / kFrameDotSteps));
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
            FrameGroundRun run(outline);
            for (const QPointF& p : samples) {
                const double x = std::floor(p.x());
                const double y = std::floor(p.y());
                const int fx = std::clamp(static_cast<int>((p.x() - x) * kFrameDotSteps), 0, kFrameDotSteps - 1);
                const int fy = std::clamp(static_cast<int>((p.y() - y) * kFrameDotSteps), 0, kFrameDotSteps - 1);
                run.add(QPointF(x - 4, y - 4), overlayDot(fx, fy));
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

void WorldMapPainter::paintFigures(QPainter& painter, const GroundCam& cam, double w) {
    const QPointF playerPos = m_inputs.scene->position;
    m_boxes.clear();
    // The pictures are shrunk by at most a step, too little for smoothing to show: paint copies
    // them by Qt's plain stretch, without its filtered (and far slower) path.
    for (const PlacedFigure& placed : frameFigures(cam, w)) {
        const Entity& e = placed.figure;
        if (!e.boxId.empty()) {
            const double bw = e.w * placed.scale;
            const double bh = e.h * placed.scale;
            m_boxes[e.boxId] = QRectF(placed.at.x() - bw / 2, placed.at.y() - bh, bw, bh);
        }
        // Objects and markers look the same wherever they stand: they are copied from a picture
        // of the next larger scale step, shrunk by less than one step. People and sprites,
        // which change from frame to frame, are drawn as they are.
        const bool shaped = !e.sprite && e.npc == nullptr && e.kind != "player" && e.kind != "npc" &&
                            e.kind != "ghost" && !isTransparentObject(e.kind);
        const QRectF bounds = frameFigureBounds(e, frameStepScale(frameScaleStep(placed.scale)));
        if (!m_caching || !shaped || placed.scale < kFrameMinPictureScale ||
            std::max(bounds.width(), bounds.height()) > 2 * kFrameMaxPictureSide) {
            _drawEntity(painter, placed.at, e, placed.scale, playerPos, m_inputs.scene->clock);
            continue;
        }
        const bool near = mapPainterNear(playerPos, e.pos);
        const int step = frameScaleStep(placed.scale);
        const std::string key =
            e.kind + '|' +
            frameKey({static_cast<double>(e.color.rgba()), e.w, e.h, near ? 1.0 : 0.0, static_cast<double>(step)});
        const ScaledPicture& picture = scaledPicture(
            m_figures, key,
            [&](QPainter& layer, QPointF anchor) {
                // Where the player stands only decides what glows as near.
                const QPointF standIn = near ? e.pos : e.pos + QPointF(10 * kNearDistance, 0);
                _drawEntity(layer, anchor, e, frameStepScale(step), standIn, 0);
            },
            bounds);
        const double f = placed.scale / frameStepScale(step);
        drawScaledPicture(painter, picture, placed.at, f, f);
    }
}

const WorldMapPainter::ScaledPicture&
WorldMapPainter::scaledPicture(std::map<std::string, ScaledPicture>& pictures, const std::string& key,
                               const std::function<void(QPainter&, QPointF)>& draw, const QRectF& bounds) {
    const auto found = pictures.find(key);
    if (found != pictures.end()) {
        return found->second;
    }
    if (pictures.size() >= kFrameMaxScaledPictures) {
        pictures.clear();
    }
    // Drawn into a generous box around its anchor, then cut down to what it covers.
    const QRect box = bounds.toAlignedRect();
    QImage image = frameLayerImage(box.width(), box.height());
    {
        QPainter layer(&image);
        layer.setRenderHint(QPainter::Antialiasing);
        layer.setPen(Qt::NoPen);
        draw(layer, -QPointF(box.topLeft()));
    }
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
    ScaledPicture made;
    if (right >= 0) {
        // One clear pixel around it, so the smooth shrink fades its edges out as drawing would.
        const QRect used = QRect(QPoint(left, top), QPoint(right, bottom)).adjusted(-1, -1, 1, 1);
        made.image = image.copy(used);
        made.anchor = -QPointF(box.topLeft()) - QPointF(used.topLeft());
    }
    return pictures.emplace(key, std::move(made)).first->second;
}

void WorldMapPainter::drawScaledPicture(QPainter& painter, const ScaledPicture& picture, QPointF at, double fx,
                                        double fy) {
    if (picture.image.isNull()) {
        return;
    }
    const QRectF target(at.x() - picture.anchor.x() * fx, at.y() - picture.anchor.y() * fy, picture.image.width() * fx,
                        picture.image.height() * fy);
    painter.drawImage(target, picture.image);
}

std::vector<WorldMapPainter::PlacedFigure> WorldMapPainter::frameFigures(const GroundCam& cam, double w) const {
    const Zone& zone = *m_inputs.zone;
    const InsertionOrderedSet noFlags;
    const InsertionOrderedSet& flags = m_inputs.flags ? *m_inputs.flags : noFlags;
    const std::set<std::string> flagSet(flags.begin(), flags.end());
    const Json noVars = Json::object();
    const ConditionVars vars = m_inputs.vars ? *m_inputs.vars : ConditionVars(noVars);
    const auto holds = [&](const std::optional<std::string>& condition) {
        return evalWorldCondition(condition, flags, vars, m_inputs.currentDay);
    };
    std::vector<Entity> figures;
    for (const Prop& prop : zone.props) {
        figures.push_back(
            {prop.pos, prop.w, prop.h, QColor::fromRgba(prop.color), prop.kind, nullptr, prop.sprite, {}});
    }
    for (const std::shared_ptr<const Interactable>& thing : zone.interactables) {
        if (thing->isConsumed(flagSet) || !thing->activeAt(m_inputs.cycleName) || !holds(thing->showIf)) {
            continue;
        }
        figures.push_back({thing->pos,
                           thing->w,
                           thing->h,
                           QColor::fromRgba(thing->color),
                           thing->renderKind(flagSet),
                           nullptr,
                           {},
                           thing->promptLabel()});
    }
    if (m_inputs.npcs != nullptr) {
        for (const std::shared_ptr<Npc>& npc : *m_inputs.npcs) {
            if (holds(npc->showIf)) {
                figures.push_back({npc->pos, 38, 90, QColor::fromRgba(npc->color), npc->kind, npc.get(), {}, npc->id});
            }
        }
    }
    figures.push_back(
        {m_inputs.scene->position, 38, 92, QColor::fromRgba(0xFF3D6FD0), "player", nullptr, {}, "player"});
    // Stable: figures on one row keep their order, so overlapping ones never swap between frames.
    std::stable_sort(figures.begin(), figures.end(),
                     [](const Entity& a, const Entity& b) { return a.pos.y() < b.pos.y(); });
    std::vector<PlacedFigure> placed;
    for (Entity& figure : figures) {
        if (cam.rawDepthAt(figure.pos.y()) < 50) {
            continue;
        }
        const QPointF p = cam.toScreen(figure.pos);
        if (p.x() < -300 || p.x() > w + 300) {
            continue;
        }
        const double scale = std::clamp(1100 / cam.depthAt(figure.pos.y()), 0.0, 3.0);
        placed.push_back({std::move(figure), p, scale});
    }
    return placed;
}

void WorldMapPainter::paintShades(QPainter& painter, double w, double h, double hz) const {
    QLinearGradient sky(0, 0, 0, hz);
    sky.setColorAt(0, QColor::fromRgba(0x33000000));
    sky.setColorAt(1, QColor::fromRgba(0x00000000));
    painter.fillRect(QRectF(0, 0, w, hz), sky);
    QLinearGradient floor(0, h - 90, 0, h);
    floor.setColorAt(0, QColor::fromRgba(0x00000000));
    floor.setColorAt(1, QColor::fromRgba(0x44000000));
    painter.fillRect(QRectF(0, h - 90, w, 90), floor);
    QRadialGradient vignette(QPointF(w / 2, h / 2), 0.75 * w);
    vignette.setColorAt(0, QColor::fromRgba(0x00000000));
    vignette.setColorAt(0.6, QColor::fromRgba(0x00000000));
    vignette.setColorAt(1, QColor::fromRgba(0x33000000));
    painter.fillRect(QRectF(0, 0, w, h), vignette);
    painter.fillRect(QRectF(0, 0, w, h), QColor::fromRgba(0x110A0600));
}

} // namespace zd
