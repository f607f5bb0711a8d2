/*
 * Draws the layers of the world scene: sky, ground, background bands, ground details and the
 * shades. The paint methods draw a layer straight from the painter's inputs, while the blit
 * methods keep a picture of it and redraw that only when its key of sizes and colours changes.
 * Most of the copying goes through copyLayer, which narrows it to m_sceneClip when only part of a
 * kept scene is being redrawn. Ground details are picked by hashing world cells, so they stay put
 * as the view moves, and in caching mode they are stamped from small shared pictures. blitShades
 * and blitBands replace parts of their pictures with plain fills, so they depend on the exact
 * geometry of what was painted.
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

// ---- The sky, the ground and its details, the bands and the shades, and the cached pictures of each.

namespace zd {

using namespace world_map_paint;

void WorldMapPainter::blitSky(QPainter& painter, double w, double hz) {
    // Everything paintSky reads has to be in this key. An input left out would leave the old
    // picture on screen after it changed.
    const std::string key = frameKey({w, hz, static_cast<double>(m_inputs.skyTop.rgba()),
                                      static_cast<double>(m_inputs.skyBottom.rgba()), m_inputs.dayFraction});
    if (m_sky.key != key) {
        m_sky.key = key;
        m_sky.image = frameLayerImage(w, hz + 2);
        {
            // The inner scope ends this painter before the image is handed on below, since an
            // image should not be altered while a painter is still active on it.
            QPainter layer(&m_sky.image);
            layer.setRenderHint(QPainter::Antialiasing);
            layer.setPen(Qt::NoPen);
            paintSky(layer, w, hz);
        }
        // An opaque sky (its last row ends on a whole pixel) is copied instead of blended.
        frameDropAlphaIfOpaque(m_sky.image);
    }
    copyLayer(painter, QPoint(0, 0), m_sky.image);
}

// Copies a layer picture with its top left corner at the given point, limited to a region if one
// is passed; null means the whole picture. With a scene clip set, the region is intersected with
// it. Without one, the region goes to clipScene and is not undone here, so a caller that draws
// afterwards must allow for it.
void WorldMapPainter::copyLayer(QPainter& painter, QPoint at, const QImage& image, const QRegion* through) {
    if (!m_sceneClip) {
        if (through != nullptr) {
            clipScene(painter, *through);
        }
        painter.drawImage(at, image);
        return;
    }
    // A part of a kept scene: the few small parts are copied one by one, in bands, under the clip
    // they fill.
    frameCopyRegionInBands(painter, at, image, through != nullptr ? *through & *m_sceneClip : *m_sceneClip);
}

// Fills from the horizon down to the view's bottom, then lays a white haze over the first 60
// pixels, starting at 0x33 of 255 (a fifth) and fading to nothing. It works in scene coordinates,
// so a caller painting into a picture that starts at the horizon has to shift the painter first.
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
        // The ground counts as opaque only if both colours are and the horizon falls on a whole
        // pixel. With hz at 200.4 the picture starts on row 200, but the antialiased fill covers
        // just 0.6 of that row, so the alpha channel is still needed.
        const bool opaque = top == hz && m_inputs.horizonColor.alpha() == 255 && m_inputs.groundColor.alpha() == 255;
        m_ground.key = key;
        m_ground.image = frameLayerImage(w, h - top, frameLayerFormat(opaque));
        // The outside picture has no key check of its own: it shares the ground's key, so the two
        // must be rebuilt together.
        m_outside.image = frameLayerImage(w, h - top, frameLayerFormat(opaque));
        QPainter groundLayer(&m_ground.image);
        groundLayer.setRenderHint(QPainter::Antialiasing);
        // Moves scene row top to the picture's row 0, so the same scene coordinates work in a
        // picture that holds only the rows below the horizon.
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
    // The subtracted region is kept between frames. Both things it was made from are remembered
    // with it, and a change in either one, the picture's rectangle or the world's region, makes it
    // anew.
    if (below != m_outsideBelow || !(inside == m_outsideOf)) {
        m_outsideBelow = below;
        m_outsideOf = inside;
        m_outsideRegion = QRegion(below) - inside;
    }
    copyLayer(painter, QPoint(0, static_cast<int>(top)), m_outside.image, &m_outsideRegion);
    copyLayer(painter, QPoint(0, static_cast<int>(top)), m_ground.image, &inside);
}

// Draws each background layer of the zone as a wavy strip that scrolls sideways by its parallax.
// Layers are drawn in list order, so later ones cover earlier ones. The wave's shape must stay the
// same as in paintBands, which draws the bands without pictures.
void WorldMapPainter::blitBands(QPainter& painter, double w, double hz) {
    const std::vector<BgLayer>& layers = m_inputs.zone->backgroundLayers;
    // Strips are kept by layer index. After a change of zone, a strip is redrawn only if its key,
    // which includes the layer's colour, no longer matches.
    m_bands.resize(layers.size());
    for (size_t i = 0; i < layers.size(); ++i) {
        // Each further layer has its crest 2 pixels higher and its base 8 pixels lower. With hz at
        // 200, layer 0 spans 154 to 200 and layer 1 spans 152 to 208.
        const double crest = hz - 46 - 2.0 * static_cast<double>(i);
        const double base = hz + 8.0 * static_cast<double>(i);
        const double across = w + 2 * kFrameBandPeriod;
        CachedPicture& strip = m_bands[i];
        // Position and parallax are left out of the key on purpose: scrolling only changes where
        // the strip is copied to, so walking does not redraw it.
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
            for (double x = 0; x < across; x += kFrameBandWave) {
                // The curve only goes halfway to its control point, so from ends at crest + 6 and
                // a control at crest - 6 the wave peaks at crest itself. The first wave differs
                // because it starts from the base.
                band.quadTo(x + kFrameBandWave / 2.0, crest - 6, x + kFrameBandWave, crest + 6);
            }
            band.lineTo(across, base);
            band.closeSubpath();
            layer.fillPath(band, QColor::fromRgba(layers[i].color));
        }
        // The minus sign moves the band left as the position moves right. At x = 300 with parallax
        // 0.1 the shift is -30, so for a period above 30 the phase is the period less 30 and the
        // strip lands at -30. Starting up to one period left of the view is why the strip is two
        // periods wider than it.
        const double phase = frameFloorMod(-(m_inputs.scene->position.x() * layers[i].parallax), kFrameBandPeriod);
        const QPoint at(static_cast<int>(std::round(phase - kFrameBandPeriod)), static_cast<int>(frameBandTop(crest)));
        // The rows between the waves' troughs and the band's base are the band's colour alone
        // from the end of the strip's first wave, which rises from the base, to past the view's
        // right side (the strip reaches a period past it): an opaque band fills them instead of
        // copying them, the same pixels with none read.
        const int solidTop = static_cast<int>(std::ceil(crest + 6)) + 1;
        const int solidEnd = static_cast<int>(std::floor(base));
        const int solidLeft = at.x() + kFrameBandWave + 2;
        const QColor colour = QColor::fromRgba(layers[i].color);
        if (m_sceneClip || colour.alpha() != 255 || solidEnd <= solidTop) {
            copyLayer(painter, at, strip.image);
            continue;
        }
        // Copies rows first up to but not including end, from the strip's left edge, at their own
        // place in the scene. Rows past the strip's bottom are cut off, and an empty span draws
        // nothing.
        const auto copyRows = [&](int first, int end, int width) {
            const int last = std::min(end, at.y() + strip.image.height());
            if (last > first && width > 0) {
                painter.drawImage(QPoint(at.x(), first), strip.image, QRect(0, first - at.y(), width, last - first));
            }
        };
        // The strip is drawn in three parts that must meet without overlapping: the wave rows at
        // full width, the solid rows with only their left end copied and the rest filled, and the
        // rows from the base down, which hold its soft edge.
        copyRows(at.y(), solidTop, strip.image.width());
        copyRows(solidTop, solidEnd, solidLeft - at.x());
        const int left = std::max(0, solidLeft);
        const int right = static_cast<int>(std::ceil(w));
        if (right > left) {
            painter.fillRect(QRect(left, solidTop, right - left, solidEnd - solidTop), colour);
        }
        copyRows(solidEnd, at.y() + strip.image.height(), strip.image.width());
    }
}

// Returns the shades for this size, painting them first if the size or horizon changed. The
// colours are fixed, so nothing else belongs in the key. The reference is to the member's image,
// which a later call with other sizes replaces.
const QImage& WorldMapPainter::shadesPicture(double w, double h, double hz) {
    const std::string key = frameKey({w, h, hz});
    if (m_shades.key != key) {
        m_shades.key = key;
        m_shades.image = frameLayerImage(w, h);
        QPainter layer(&m_shades.image);
        paintShades(layer, w, h, hz);
    }
    return m_shades.image;
}

void WorldMapPainter::blitShades(QPainter& painter, double w, double h, double hz, const QRegion* within) {
    if (within != nullptr) {
        // A few small parts: each is copied from the picture as it is, in bands.
        frameCopyRegionInBands(painter, QPoint(0, 0), shadesPicture(w, h, hz), *within);
        return;
    }
    // Called only to bring m_shades up to date; the picture is then read from the member.
    shadesPicture(w, h, hz);
    // Between the sky's shade and the floor's, inside the clear disc of the vignette, the picture
    // holds the tint alone: those spans get the tint as a plain fill, which blends the same but
    // reads no picture. The rest is copied from the picture.
    const QImage& shades = m_shades.image;
    const int width = shades.width();
    // The lower limit of endMiddle is firstMiddle, so in a low view where the sky's and floor's
    // shades meet, the middle is empty and the first and last copies cover the whole height
    // between them.
    const int firstMiddle = std::clamp(static_cast<int>(std::ceil(hz)) + 1, 0, shades.height());
    const int endMiddle =
        std::clamp(static_cast<int>(std::floor(h - kFrameFloorShade)) - 1, firstMiddle, shades.height());
    const auto copyRows = [&](int top, int bottom, int left, int right) {
        if (bottom > top && right > left) {
            painter.drawImage(QPointF(left, top), shades, QRectF(left, top, right - left, bottom - top));
        }
    };
    copyRows(0, firstMiddle, 0, width);
    // The disc's radius less a margin for the gradient's table of colours, and its centre.
    const double clear = kFrameVignetteClear * kFrameVignetteReach * w - 3;
    const QPointF centre(w / 2, h / 2);
    constexpr int kStrip = 16;
    for (int top = firstMiddle; top < endMiddle; top += kStrip) {
        const int bottom = std::min(top + kStrip, endMiddle);
        // The row of the strip farthest from the centre decides how far the clear span reaches.
        const double dy = std::max(std::abs(top + 0.5 - centre.y()), std::abs(bottom - 0.5 - centre.y()));
        // With left and right both at the full width, the first copy below takes the whole strip
        // and the fill and second copy do nothing. This is the case for strips outside the clear
        // disc.
        int left = width;
        int right = width;
        if (dy < clear) {
            // Half the disc's width at that row, by Pythagoras. With clear at 100 and dy at 60 it
            // is 80, so around a centre at x = 200 the span from 120 to 280 is filled. Rounding
            // goes inwards, so no pixel with vignette in it gets the plain fill.
            const double half = std::sqrt(clear * clear - dy * dy);
            left = std::clamp(static_cast<int>(std::ceil(centre.x() - half)), 0, width);
            right = std::clamp(static_cast<int>(std::floor(centre.x() + half)), left, width);
        }
        copyRows(top, bottom, 0, left);
        if (right > left) {
            painter.fillRect(QRect(left, top, right - left, bottom - top), QColor::fromRgba(kFrameShadeTint));
        }
        copyRows(top, bottom, right, width);
    }
    copyRows(endMiddle, shades.height(), 0, width);
}

// Returns the picture of one ground detail together with its anchor, the spot in the picture that
// belongs on the ground point. It is made on first use and kept by kind and step. The shapes and
// colours repeat those in paintGround's uncached branches, so a change to one has to be made in
// the other.
const std::pair<QImage, QPointF>& WorldMapPainter::detailPicture(int kind, int step) {
    const auto found = m_details.find({kind, step});
    if (found != m_details.end()) {
        return found->second;
    }
    if (m_details.size() >= kFrameMaxDetailPictures) {
        // A full cache is emptied whole rather than entry by entry, so a reference returned
        // earlier does not outlast a later call that gets here.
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
        // The rim is the same colour at zero alpha, so only the opacity fades towards the edge.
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
    // A tuft or a pebble is cut down to what it covers (its padding is clear); a patch's disc
    // fills its square but for the corners, which a cut would keep.
    if (kind < 2) {
        frameTrimToCover(made.first, made.second);
    }
    return m_details.emplace(std::make_pair(kind, step), std::move(made)).first->second;
}

// Paints the gradient, then either a glowing disc or stars with a smaller disc, depending on how
// bright the top colour is. The ellipses set only a brush, so the caller must have turned the pen
// off or they get outlines.
void WorldMapPainter::paintSky(QPainter& painter, double w, double hz) const {
    QLinearGradient sky(0, 0, 0, hz);
    sky.setColorAt(0, m_inputs.skyTop);
    sky.setColorAt(1, m_inputs.skyBottom);
    painter.fillRect(QRectF(0, 0, w, hz + 2), sky);

    const double t = m_inputs.dayFraction;
    // The disc crosses from 60 pixels inside the left edge to 60 inside the right, on a parabola
    // over the day. With hz at 200 its y is 148 at t = 0, 48 at t = 0.5 and 148 again at t = 1.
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
        // Star places, brightness and size follow from the index alone, so a repaint at the same
        // size gives the same sky. Star 1 sits at (160, 82) if the view and star band are larger
        // than that, with alpha 147. The alpha stays within 110 to 229, and the checks avoid a
        // modulo by zero.
        const double x = w > 0 ? frameFloorMod(137.0 * i + 23, w) : 0;
        const double y = starBand > 0 ? frameFloorMod(71.0 * i + 11, starBand) : 0;
        painter.setBrush(QColor(255, 255, 255, 110 + (37 * i) % 120));
        const double r = i % 3 == 0 ? 1.4 : 0.8;
        painter.drawEllipse(QPointF(x, y), r, r);
    }
    painter.setBrush(QColor::fromRgba(0xFFEAF0FF));
    painter.drawEllipse(body, 24, 24);
}

// Draws the bands directly as paths, each starting at its phase less one period. The phase is not
// rounded here, while blitBands puts its strips on whole pixels.
void WorldMapPainter::paintBands(QPainter& painter, double w, double hz) const {
    const std::vector<BgLayer>& layers = m_inputs.zone->backgroundLayers;
    for (size_t i = 0; i < layers.size(); ++i) {
        const double phase = frameFloorMod(-(m_inputs.scene->position.x() * layers[i].parallax), kFrameBandPeriod);
        const double x0 = phase - kFrameBandPeriod;
        const double crest = hz - 46 - 2.0 * static_cast<double>(i);
        const double base = hz + 8.0 * static_cast<double>(i);
        QPainterPath band;
        band.moveTo(x0, base);
        for (double x = x0; x < w + kFrameBandPeriod; x += kFrameBandWave) {
            band.quadTo(x + kFrameBandWave / 2.0, crest - 6, x + kFrameBandWave, crest + 6);
        }
        band.lineTo(w + kFrameBandPeriod, base);
        band.closeSubpath();
        painter.fillPath(band, QColor::fromRgba(layers[i].color));
    }
}

// Scatters light and dark patches, then tufts and pebbles, over the ground; the ground's own
// colour is painted elsewhere. In caching mode the details are gathered in a run and drawn by
// flush, otherwise each is painted at once. The uncached patches set only a brush and expect the
// pen to be off already.
void WorldMapPainter::paintGround(QPainter& painter, const GroundCam& cam, double w, double h,
                                  const QPolygonF& outline) {
    FrameGroundRun run(outline, m_sceneClip);
    const double hz = cam.horizonY();
    const QPointF focus = m_inputs.scene->position;
    const auto scatter = [&](double cell, const std::function<void(QPointF, double, int64_t, int64_t)>& draw) {
        // Cells are numbered from the world's origin, not from the focus. Moving the focus changes
        // which cells are visited but not what a given cell holds.
        const auto firstRow = static_cast<int64_t>(std::floor((focus.y() - 1650) / cell));
        const auto lastRow = static_cast<int64_t>(std::ceil((focus.y() + 550) / cell));
        for (int64_t i = firstRow; i <= lastRow; ++i) {
            const double d = std::max(90.0, cam.rawDepthAt((static_cast<double>(i) + 0.5) * cell));
            // Half the view's width in world units at this row's depth, plus one cell because a
            // point may lie anywhere in its cell. For a view 800 wide, a depth of 550 gives 200
            // and a depth of 2200 gives 800, before the extra cell. The floor of 90 on the depth
            // keeps rows near or behind the camera from giving a tiny or negative width.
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
                // The detail's scale is 1 at depth 1100 and doubles to 2 at depth 550.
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
            // Rounding to whole pixels lets the picture be copied as it is, without resampling.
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
    // The patches are flushed before any tuft or pebble is gathered, so that they lie beneath
    // them.
    run.flush(painter);
    const QPen tuft(QColor::fromRgba(0x33000000), 1.4, Qt::SolidLine, Qt::RoundCap);
    scatter(kFrameDetailCell, [&](QPointF p, double scale, int64_t j, int64_t i) {
        // One hash decides the kind: below 0.4 a tuft, from 0.4 to 0.6 a pebble, above that
        // nothing. The cached and uncached branches must split at the same values.
        const double u = cellHash(3 * j + 5, 11 * i + 7);
        if (u > 0.6) {
            return;
        }
        if (m_caching) {
            // Scales are rounded to steps so that near-equal sizes share a picture. The minimum of
            // 1 keeps a far detail from asking for a picture of scale zero.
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

// Lays four darkening fills over the view: the sky's shade, the floor's shade, the vignette and a
// flat tint. blitShades relies on the sky's shade ending at hz, the floor's starting at h -
// kFrameFloorShade and the vignette being clear up to kFrameVignetteClear of its reach. If one of
// these moves, its spans must move too.
void WorldMapPainter::paintShades(QPainter& painter, double w, double h, double hz) const {
    QLinearGradient sky(0, 0, 0, hz);
    sky.setColorAt(0, QColor::fromRgba(0x33000000));
    sky.setColorAt(1, QColor::fromRgba(0x00000000));
    painter.fillRect(QRectF(0, 0, w, hz), sky);
    QLinearGradient floor(0, h - kFrameFloorShade, 0, h);
    floor.setColorAt(0, QColor::fromRgba(0x00000000));
    floor.setColorAt(1, QColor::fromRgba(0x44000000));
    painter.fillRect(QRectF(0, h - kFrameFloorShade, w, kFrameFloorShade), floor);
    QRadialGradient vignette(QPointF(w / 2, h / 2), kFrameVignetteReach * w);
    vignette.setColorAt(0, QColor::fromRgba(0x00000000));
    vignette.setColorAt(kFrameVignetteClear, QColor::fromRgba(0x00000000));
    vignette.setColorAt(1, QColor::fromRgba(0x33000000));
    painter.fillRect(QRectF(0, 0, w, h), vignette);
    painter.fillRect(QRectF(0, 0, w, h), QColor::fromRgba(kFrameShadeTint));
}

} // namespace zd
