/*
 * Turns the zone's props and usable things, the people and the player into a list sorted from far
 * to near, then draws that list onto the painter. The list is rebuilt for each pass from the
 * inputs, so a zone and a scene must be set first. Each figure's screen box and sprite state are
 * noted, and then it is either drawn directly or copied from a picture kept at a nearby scale.
 * Those pictures, the shadows, the stretched copies and the laid-out emote texts outlive the
 * frame, and each such store is emptied whole when it reaches its limit.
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

// ---- The figures: people, things and markers, their emotes, and the pictures they are kept as.

namespace zd {

using namespace world_map_paint;

namespace {

// Each size's emote texts stay laid out; past this many the cache starts over.
constexpr size_t kMapPainterMaxEmoteTexts = 256;

// Goes through fromRgba because QColor's own constructor from a QRgb drops the alpha, and many
// colours here are translucent.
QColor mapPainterArgb(unsigned int argb) { return QColor::fromRgba(argb); }

// Replaces the colour's alpha instead of multiplying it; the colour is taken by value, so the
// caller's stays as it was.
QColor mapPainterWithAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// The distance is in world units, so perspective does not change what is near. The test is strict:
// a figure exactly 110 units away is not near.
bool mapPainterNear(QPointF playerPos, QPointF pos) {
    return QLineF(playerPos, pos).length() < WorldMapPainter::kNearDistance;
}

// Expects the caller to have switched the pen off. The head's circle sits just inside the top of
// the body: for a width of 38 its centre is 17.1 below the top and its radius 15.96.
void paintMapPerson(QPainter& painter, QPointF p, const QRectF& body, const QColor& color) {
    const double w = body.width();
    painter.setBrush(color);
    painter.drawRoundedRect(body, 0.45 * w, 0.45 * w);
    painter.setBrush(mapPainterArgb(0xFFF2D2A8));
    painter.drawEllipse(QPointF(p.x(), body.top() + 0.45 * w), 0.42 * w, 0.42 * w);
}

// Being near makes the glow both wider and stronger. The post's corners and the gem's outline are
// fixed in pixels, so they do not shrink with distance.
void paintMapMarker(QPainter& painter, QPointF p, double w, double h, double scale, bool near) {
    const QPointF glowCentre(p.x(), p.y() - 0.55 * h);
    const double radius = (near ? 36.0 : 24.0) * scale;
    // A scale of 0 is possible, since frameFigures clamps to it, and leaves no glow to draw.
    if (radius > 0) {
        QRadialGradient glow(glowCentre, radius);
        glow.setColorAt(0, mapPainterArgb(near ? 0xDDFFE08A : 0x55FFE08A));
        glow.setColorAt(1, Qt::transparent);
        painter.setBrush(glow);
        painter.drawEllipse(glowCentre, radius, radius);
    }
    painter.setBrush(mapPainterArgb(0xFF6B5A3A));
    // The post runs from 0.39 h above the ground point to 0.03 h below it, so its foot sinks
    // slightly into the ground and its top meets the lower part of the gem.
    painter.drawRoundedRect(QRectF(p.x() - 0.09 * w, p.y() - 0.18 * h - 0.21 * h, 0.18 * w, 0.42 * h), 3, 3);
    const double g = p.y() - 0.55 * h;
    const QPolygonF gem({QPointF(p.x(), g - 0.25 * h), QPointF(p.x() + 0.275 * w, g), QPointF(p.x(), g + 0.25 * h),
                         QPointF(p.x() - 0.275 * w, g)});
    painter.setBrush(mapPainterArgb(0xFFFFD76A));
    painter.setPen(QPen(mapPainterArgb(0xFFFFF6D0), 1.5));
    painter.drawPolygon(gem);
    // Leaves the painter without a pen, as the shapes here expect to find it.
    painter.setPen(Qt::NoPen);
}

// The body fills only the upper 85 percent of the box, so the ghost floats: at a height of 90 its
// lower edge hangs 13.5 above the ground point. The aura goes down first, to lie behind it.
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

// The pointer leads into the sprite itself, so it holds only while that sprite lives unchanged.
// Null means a sprite with neither a frame list nor a sheet.
const std::string* WorldMapPainter::spritePath(const SpriteAnim& sprite, int64_t frame) {
    if (sprite.isFrameList()) {
        // A frame list never falls back to its sheet.
        return &(*sprite.framePaths)[static_cast<size_t>(spritePicture(sprite, frame))];
    }
    return sprite.sheet ? &*sprite.sheet : nullptr;
}

// A frame outside the list is held at its nearest end: with 4 entries, frame 7 gives entry 3. The
// list needs at least one entry, because clamp requires its lower bound not to exceed its upper
// one.
int64_t WorldMapPainter::spritePicture(const SpriteAnim& sprite, int64_t frame) {
    if (!sprite.isFrameList()) {
        return 0;
    }
    return std::clamp<int64_t>(frame, 0, static_cast<int64_t>(sprite.framePaths->size()) - 1);
}

WorldMapPainter::SpriteFrameLook WorldMapPainter::spriteLook(const SpriteAnim& sprite, int64_t frame) {
    const std::string* path = spritePath(sprite, frame);
    if (path == nullptr) {
        return {SpriteLook::StandIn, nullptr};
    }
    // The cache can answer with no image or with a null one, and the two mean different things
    // below.
    const QImage* image = worldSpriteCache().decoded(*path);
    if (image != nullptr && !image->isNull()) {
        return {SpriteLook::Image, image};
    }
    return {worldSpriteCache().hasFailed(*path) || image != nullptr ? SpriteLook::StandIn
                                                                    : SpriteLook::StandInWhileDecoding,
            nullptr};
}

void WorldMapPainter::drawSpriteFrame(QPainter& painter, const QRectF& box, const SpriteAnim& sprite, int64_t frame,
                                      const QImage& image) {
    const QRectF source = SpriteFramePainter(image, sprite, frame).sourceRect();
    painter.save();
    // Nearest-pixel sampling keeps the edges of the picture's pixels hard and keeps neighbouring
    // frames of a sheet from blending into this one; the restore gives the caller its hint back.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    frameDrawInBands(painter, box, [&] { painter.drawImage(box, image, source); });
    painter.restore();
}

void WorldMapPainter::paintShadow(QPainter& painter, QPointF p, double w) {
    const QColor shade = mapPainterArgb(0x44000000);
    // The width in quarter pixels.
    const auto width = static_cast<int64_t>(std::llround(4 * w));
    // The rounded width limits how many pictures are kept: 20.1 becomes 80 quarters, so the
    // ellipse has radii 11 and 4. Widths that round to zero or are very large are ruled out before
    // a picture is asked for, and are drawn directly at their exact width.
    if (width <= 0 || w > 2 * kFrameMaxPictureSide ||
        !paintKeptEllipse(painter, p, 0.55 * static_cast<double>(width) / 4, 0.2 * static_cast<double>(width) / 4,
                          shade.rgba())) {
        // This path changes the painter's brush while the kept one does not, so whatever is drawn
        // after a shadow must set its own.
        painter.setBrush(shade);
        painter.drawEllipse(p, 0.55 * w, 0.2 * w);
    }
}

bool WorldMapPainter::paintKeptEllipse(QPainter& painter, QPointF p, double rx, double ry, QRgb colour) {
    // Written as a negated comparison, the radius tests also refuse NaN. The limit of a million
    // keeps the quarter-pixel values well within an int.
    if (!m_caching || !(rx > 0) || !(ry > 0) || !std::isfinite(p.x()) || !std::isfinite(p.y()) ||
        std::abs(p.x()) > 1e6 || std::abs(p.y()) > 1e6) {
        return false;
    }
    // The centre's place within its pixel, in quarter pixels.
    const auto quarter = [](double v) { return static_cast<int64_t>(std::llround(4 * v)); };
    const int64_t qx = quarter(p.x());
    const int64_t qy = quarter(p.y());
    // The pixel holding the point, rounded down on both sides of zero.
    const auto pixelOf = [](int64_t q) { return static_cast<int>(q >= 0 ? q / 4 : (q - 3) / 4); };
    const QPoint pixel(pixelOf(qx), pixelOf(qy));
    // The remainders lie in 0 to 3, also left of zero: x = -0.3 rounds to -1 quarter, its pixel is
    // -1 and fx is 3, which is -1 + 0.75 = -0.25.
    const int fx = static_cast<int>(qx - 4 * int64_t{pixel.x()});
    const int fy = static_cast<int>(qy - 4 * int64_t{pixel.y()});
    const auto key = std::make_tuple(rx, ry, colour, fx, fy);
    auto found = m_ellipses.find(key);
    if (found == m_ellipses.end()) {
        // Emptied before the insertion, so the entry about to be drawn from is not lost.
        if (m_ellipses.size() >= kFrameMaxScaledPictures) {
            m_ellipses.clear();
        }
        // The centre's pixel lies at (ox, oy) of the picture, with a pixel to spare round it.
        const int ox = static_cast<int>(std::ceil(rx)) + 2;
        const int oy = static_cast<int>(std::ceil(ry)) + 2;
        // An odd size puts the centre's pixel in the middle. With rx = 11, ox is 13 and the
        // picture 27 wide; at the largest offset the ellipse ends at 13.75 + 11 = 24.75, still
        // inside.
        QImage image = frameLayerImage(2 * ox + 1, 2 * oy + 1);
        {
            QPainter layer(&image);
            layer.setRenderHint(QPainter::Antialiasing);
            layer.setPen(Qt::NoPen);
            layer.setBrush(QColor::fromRgba(colour));
            layer.drawEllipse(QPointF(ox + fx / 4.0, oy + fy / 4.0), rx, ry);
        }
        QPointF anchor(ox, oy);
        // The anchor goes along with the picture, because cutting off rows or columns at the top
        // or left moves the place of the centre's pixel.
        frameTrimToCover(image, anchor);
        found = m_ellipses.emplace(key, std::make_pair(std::move(image), anchor.toPoint())).first;
    }
    const auto& [image, anchor] = found->second;
    if (!image.isNull()) {
        // Both points are whole pixels, so on an untransformed painter this is a plain copy
        // without resampling.
        painter.drawImage(pixel - anchor, image);
    }
    // True also when the picture is empty: the ellipse is dealt with, and the caller must not draw
    // it again.
    return true;
}

// Without a decoded image the null pointer makes drawFigure fall back to the shape, whether the
// picture is still awaited or will never come.
void WorldMapPainter::_drawEntity(QPainter& painter, QPointF p, const Entity& e, double scale, QPointF playerPos,
                                  double clock) {
    const int64_t frame = e.sprite ? e.sprite->frameAt(clock) : 0;
    drawFigure(painter, p, e, scale, playerPos, frame, e.sprite ? spriteLook(*e.sprite, frame).image : nullptr);
}

void WorldMapPainter::drawFigure(QPainter& painter, QPointF p, const Entity& e, double scale, QPointF playerPos,
                                 int64_t spriteFrame, const QImage* spriteImage) {
    // Such kinds leave no mark at all, not even a shadow.
    if (isTransparentObject(e.kind)) {
        return;
    }
    const double w = e.w * scale;
    const double h = e.h * scale;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    // Comes first so that the figure covers it.
    paintShadow(painter, p, w);
    // The box stands on p: its bottom edge is the ground line and it is centred sideways.
    const QRectF body(p.x() - w / 2.0, p.y() - h, w, h);

    // A figure drawn from its image ends here, so it gets no near glow, facing dot or emote; those
    // belong to the shapes below.
    if (e.sprite && spriteImage != nullptr) {
        drawSpriteFrame(painter, body, *e.sprite, spriteFrame, *spriteImage);
        painter.restore();
        return;
    }

    if (e.kind == "player") {
        paintMapPerson(painter, p, body, e.color);
    } else if (e.kind == "interactable" || e.kind == "crystal" || e.kind == "signpost") {
        paintMapMarker(painter, p, w, h, scale, mapPainterNear(playerPos, e.pos));
    } else if (e.kind == "npc" || e.kind == "ghost") {
        // Painted before the body, so the glow lies on the ground beneath the person.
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
            // The dot moves over the head with the facing, less far up and down than sideways:
            // facing (1, 0) at width 38 puts it 10.64 to the right of the middle.
            painter.drawEllipse(QPointF(p.x() + facing.x() * 0.28 * w, body.top() + 0.5 * w + facing.y() * 0.22 * w),
                                0.09 * w, 0.09 * w);
            if (e.npc->emote) {
                _drawEmote(painter, QPointF(p.x(), body.top() - 16 * scale), *e.npc->emote, scale);
            }
        }
    } else {
        // Any kind not named above is taken for an object shape.
        paintObject(painter, e.kind, p, e.color, w, h);
    }
    painter.restore();
}

// The reference holds until a later call empties the store, so use it before asking for another
// text.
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
    // Without this Qt would guess the format, and text that looks like markup would be laid out as
    // rich text.
    laidOut.setTextFormat(Qt::PlainText);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    laidOut.setTextOption(option);
    QFont font;
    font.setPixelSize(pixelSize);
    font.setBold(true);
    // Laid out for this font and no transform; a painter with another font makes Qt lay the text
    // out again when it is drawn.
    laidOut.prepare(QTransform(), font);
    return m_emoteTexts.emplace(key, std::move(laidOut)).first->second;
}

void WorldMapPainter::_drawEmote(QPainter& painter, QPointF centre, const std::string& text, double scale) {
    // The clamp keeps bubbles readable far off and modest close by: the side stays between 14.4
    // and 33.6 pixels and the text between 9 and 21.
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
    // Must match the font emoteText prepared the text with, or the kept layout is of no use.
    QFont font;
    font.setPixelSize(pixelSize);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(mapPainterArgb(0xFF1A1A1A));
    const QSizeF size = laidOut.size();
    painter.drawStaticText(QPointF(centre.x() - size.width() / 2.0, centre.y() - size.height() / 2.0), laidOut);
    painter.restore();
}

void WorldMapPainter::paintFigures(QPainter& painter, const GroundCam& cam, double w) {
    const QPointF playerPos = m_inputs.scene->position;
    // Both records describe this pass alone, so a figure that has left the view leaves no stale
    // box or sprite behind.
    m_boxes.clear();
    m_drawnSprites.clear();
    // The pictures are shrunk by at most a step, too little for smoothing to show: paint copies
    // them by Qt's plain stretch, without its filtered (and far slower) path.
    for (const PlacedFigure& placed : frameFigures(cam, w)) {
        const Entity& e = placed.figure;
        // Noted before the clip test further down, so that redrawing a small part of the scene
        // still leaves the boxes of the whole frame.
        if (!e.boxId.empty()) {
            const double bw = e.w * placed.scale;
            const double bh = e.h * placed.scale;
            m_boxes[e.boxId] = QRectF(placed.at.x() - bw / 2, placed.at.y() - bh, bw, bh);
        }
        const QRectF reach = frameFigureBounds(e, placed.scale).translated(placed.at);
        // A sprite's frame is looked up once, for the record of the scene and the picture drawn.
        int64_t spriteFrame = 0;
        SpriteFrameLook spriteFrameLook;
        if (e.sprite) {
            spriteFrame = e.sprite->frameAt(m_inputs.scene->clock);
            spriteFrameLook = spriteLook(*e.sprite, spriteFrame);
            // The shadow under the picture and the picture's box, with two pixels for smoothing.
            const double bw = e.w * placed.scale;
            const double bh = e.h * placed.scale;
            // The higher of picture and shadow sets the top, since a flat sprite's shadow can rise
            // above it. At 38 by 90 the box runs from 92 above the ground point to 9.6 below it.
            const double top = placed.at.y() - std::max(bh, 0.2 * bw) - 2;
            const QRectF image(placed.at.x() - 0.55 * bw - 2, top, 1.1 * bw + 4, placed.at.y() + 0.2 * bw + 2 - top);
            const QRectF body(placed.at.x() - bw / 2, placed.at.y() - bh, bw, bh);
            m_drawnSprites.push_back(
                {reach, image, body, *e.sprite, spriteFrameLook.look, spritePicture(*e.sprite, spriteFrame)});
        }
        // A part of a kept scene draws only the figures that can reach into it (with room to spare):
        // the parts a clock turns lie apart, one per sprite, so each is asked on its own.
        if (m_sceneClip &&
            !m_sceneClip->intersects(
                reach.adjusted(-reach.width() / 2, -reach.height() / 2, reach.width() / 2, reach.height() / 2)
                    .toAlignedRect())) {
            continue;
        }
        // Objects and markers look the same wherever they stand: they are copied from a picture
        // of the next larger scale step, shrunk by less than one step. People and sprites,
        // which change from frame to frame, are drawn as they are.
        const bool shaped = !e.sprite && e.npc == nullptr && e.kind != "player" && e.kind != "npc" &&
                            e.kind != "ghost" && !isTransparentObject(e.kind);
        // Measured at the step's scale, not the figure's own, because that is the size the kept
        // picture is drawn at.
        const QRectF bounds = frameFigureBounds(e, frameStepScale(frameScaleStep(placed.scale)));
        // Transparent kinds also take this path, where drawFigure draws nothing, so no empty
        // picture is kept for them.
        if (!m_caching || !shaped || placed.scale < kFrameMinPictureScale ||
            std::max(bounds.width(), bounds.height()) > 2 * kFrameMaxPictureSide) {
            drawFigure(painter, placed.at, e, placed.scale, playerPos, spriteFrame, spriteFrameLook.image);
            continue;
        }
        const bool near = mapPainterNear(playerPos, e.pos);
        const int step = frameScaleStep(placed.scale);
        // The key must name whatever the drawing depends on. If a shape starts to read another
        // field of the figure, that field belongs here too, or figures that differ in it would
        // share one picture.
        const std::string key =
            e.kind + '|' +
            frameKey({static_cast<double>(e.color.rgba()), e.w, e.h, near ? 1.0 : 0.0, static_cast<double>(step)});
        const ScaledPicture& picture = scaledPicture(
            m_figures, key,
            [&](QPainter& layer, QPointF anchor) {
                // Where the player stands only decides what glows as near.
                const QPointF standIn = near ? e.pos : e.pos + QPointF(10 * kNearDistance, 0);
                // The clock can be 0 because figures with a sprite never get here.
                _drawEntity(layer, anchor, e, frameStepScale(step), standIn, 0);
            },
            bounds);
        // At most one step of shrinking: a figure at 1.2 copied from a picture made at 1.25 would
        // give 0.96.
        const double f = placed.scale / frameStepScale(step);
        drawScaledPicture(painter, picture, placed.at, f, f);
    }
}

// The drawing callback runs only when the key is new. The reference stays good until a later call
// empties the same map, so draw from it before asking for the next picture.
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
        // Moves the origin of the bounds into the picture: a box starting at (-30, -80) puts the
        // anchor at (30, 80).
        draw(layer, -QPointF(box.topLeft()));
    }
    const QRect covered = frameCoveredRect(image);
    // One counter serves figures and holes alike, and a picture made again after its map was
    // emptied gets a new number. So a stretched drawing kept under an old number can never be
    // taken for another picture's.
    static uint64_t lastId = 0;
    ScaledPicture made;
    made.id = ++lastId;
    // A drawing that covers nothing is still stored, with a null image, so it is not tried again
    // each frame; drawScaledPicture skips it.
    if (!covered.isEmpty()) {
        // One clear pixel around it, so the smooth shrink fades its edges out as drawing would.
        const QRect used = covered.adjusted(-1, -1, 1, 1);
        // The rectangle may reach past the picture's edge; QImage::copy fills that part with clear
        // pixels.
        made.image = image.copy(used);
        // Follows both cuts: with the box at (-30, -80) and the used part starting at (4, 9), the
        // anchor ends at (26, 71).
        made.anchor = -QPointF(box.topLeft()) - QPointF(used.topLeft());
    }
    return pictures.emplace(key, std::move(made)).first->second;
}

void WorldMapPainter::drawScaledPicture(QPainter& painter, const ScaledPicture& picture, QPointF at, double fx,
                                        double fy) {
    if (picture.image.isNull()) {
        return;
    }
    // Scaling the anchor along with the picture is what makes it land exactly on the given point.
    const QRectF target(at.x() - picture.anchor.x() * fx, at.y() - picture.anchor.y() * fy, picture.image.width() * fx,
                        picture.image.height() * fy);
    // A stretch is the same picture wherever its box lies within whole pixels of a plain view
    // (one whole pixel a unit): the kept drawing stands for it, moved by those pixels.
    const bool keepable = painter.transform().type() == QTransform::TxNone && painter.opacity() == 1 &&
                          painter.compositionMode() == QPainter::CompositionMode_SourceOver &&
                          std::abs(target.x()) < 1e6 && std::abs(target.y()) < 1e6 && std::isfinite(target.width()) &&
                          std::isfinite(target.height());
    // The kept drawing is made at full opacity on an unmoved layer, so it can stand in only under
    // those same conditions. Comparisons with NaN are false, so a broken position fails the size
    // limits and is drawn directly.
    if (keepable) {
        // Rounding down leaves a remainder from 0 up to 1 on either side of zero: -2.25 gives
        // pixel -3 and 0.75 within it.
        const QPointF pixel(std::floor(target.x()), std::floor(target.y()));
        const QRectF within(target.topLeft() - pixel, target.size());
        // Checked before anything is added, so the pixel count may pass its limit by one drawing.
        // The count has to be reset together with the map.
        if (m_stretched.size() >= kFrameMaxStretchedDrawings || m_stretchedPixels >= kFrameMaxStretchedPixels) {
            m_stretched.clear();
            m_stretchedPixels = 0;
        }
        // A new box gets a null entry as its mark and falls through to the direct drawing at the
        // end.
        const auto [found, first] =
            m_stretched.try_emplace({picture.id, within.x(), within.y(), within.width(), within.height()});
        QImage& drawn = found->second;
        if (!first) {
            if (drawn.isNull()) {
                // QRectF's right edge is x plus width, so the extra unit leaves room for a last
                // column or row that is only partly covered.
                drawn = frameLayerImage(within.right() + 1, within.bottom() + 1);
                m_stretchedPixels += static_cast<int64_t>(drawn.width()) * drawn.height();
                QPainter layer(&drawn);
                // The same hints as the painter's, so that the kept stretch is smoothed, or not,
                // just as a direct one would be.
                layer.setRenderHints(painter.renderHints());
                frameDrawInBands(layer, within, [&] { layer.drawImage(within, picture.image); });
            }
            const QRectF copy(pixel, QSizeF(drawn.size()));
            frameDrawInBands(painter, copy, [&] { painter.drawImage(pixel, drawn); });
            return;
        }
    }
    frameDrawInBands(painter, target, [&] { painter.drawImage(target, picture.image); });
}

// Only reads the inputs and changes nothing in the painter, so it can be asked outside a paint
// once zone and scene are set.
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
    // The order of adding decides ties in the sort: on one row props lie lowest, then things, then
    // people, and the player is drawn over them.
    std::vector<Entity> figures;
    for (const Prop& prop : zone.props) {
        figures.push_back(
            {prop.pos, prop.w, prop.h, QColor::fromRgba(prop.color), prop.kind, nullptr, prop.sprite, {}});
    }
    for (const std::shared_ptr<const Interactable>& thing : zone.interactables) {
        // A thing is shown only if it is not used up, is active in the current cycle and meets its
        // own condition.
        if (thing->isConsumed(flagSet) || !thing->activeAt(m_inputs.cycleName) || !holds(thing->showIf)) {
            continue;
        }
        // The shape is chosen from the flags too, so a thing can change its look without leaving
        // the map.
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
                // People carry no sprite here, so drawFigure draws them as shapes with facing and
                // emote.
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
        // Tested on the raw depth before projecting, which drops figures behind the eye as well as
        // those close in front of it.
        if (cam.rawDepthAt(figure.pos.y()) < 50) {
            continue;
        }
        const QPointF p = cam.toScreen(figure.pos);
        // The margin keeps figures whose ground point is outside the view while part of them may
        // still show: the player at the largest scale is 114 pixels wide, 57 to each side.
        if (p.x() < -300 || p.x() > w + 300) {
            continue;
        }
        // Size falls off with distance: depth 1100 gives 1, depth 550 gives 2, and anything closer
        // than about 367 stays at the cap of 3.
        const double scale = std::clamp(1100 / cam.depthAt(figure.pos.y()), 0.0, 3.0);
        // The figure is moved out only after its position has been read for the last time.
        placed.push_back({std::move(figure), p, scale});
    }
    return placed;
}

} // namespace zd
