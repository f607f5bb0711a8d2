// The shield aura, the buff badge or ring of flames, the status badge and the marks they share.

#include "utils/gaussian_blur.h"
#include "vfx/buff_icon_registry.h"
#include "vfx/multi_unit_overlay_painter.h"
#include "vfx/overlay_paint.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zd {

using namespace overlay_paint;

namespace {

constexpr double kMarksPi = std::numbers::pi;
constexpr double kMarksTwoPi = 2.0 * std::numbers::pi;

// Where the badges sit, from the unit's top-left corner; they do not grow with the footprint.
const QPointF kBuffBadge(8, 8);
// Five pixels right of the buff badge and three below it; the status badge keeps the same offset
// to its stack badge. Move each pair together.
const QPointF kBuffStackBadge(13, 11);
const QPointF kFlameBadge(8, 6);
// With a radius of 6 its circle reaches left to x = 13, where the buff badge's circle of radius 5
// around x = 8 ends. The two can therefore show side by side on one unit.
const QPointF kStatusBadge(19, 8);
const QPointF kStatusStackBadge(24, 11);
// On the line between the two badges, near the top edge: the drop spans y = 0 to 8.
const QPointF kDotMark(13, 4);

// Read from a default config, so shields share one colour whatever the overlay's own colour is.
QColor shieldColor() { return ShieldOverlayConfig{}.color; }

// An arrow of three strokes from its tip.
void drawArrow(QPainter& p, QPointF tip, QPointF left, QPointF right, QPointF tail) {
    // The pen is changed inside a save and restore, so the caller's pen survives. Round caps let
    // the three separate strokes meet cleanly at the tip.
    p.save();
    QPen pen(atOpacity(Qt::white, 0.9), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.drawLine(tip, left);
    p.drawLine(tip, right);
    p.drawLine(tip, tail);
    p.restore();
}

} // namespace

// Shield -------------------------------------------------------------------------------------

void MultiUnitOverlayPainter::_paintShieldOverlay(QPainter& p, const UnitOverlay& overlay, const Place& place) const {
    // paint() has already skipped values below 1; this keeps the method correct when it is called
    // on its own.
    if (overlay.currentValue <= 0) {
        return;
    }
    // A nearly spent shield is drawn fainter.
    const double intensity = shieldIntensity(overlay);
    const double time = m_inputs.timeSeconds;
    // Default values, not taken from the overlay: sizes are in pixels, and the unit's footprint
    // moves the centre but does not enlarge the shield.
    const ShieldOverlayConfig config;
    // Swings between 0.84 and 1.0. Its four parts get the same pulse and so swell together.
    const double pulse = 0.92 + 0.08 * std::sin(config.pulseSpeed * time * kMarksTwoPi);
    // Reduced to one turn: the wall clock's seconds are large, and arcs take angles in whole
    // sixteenths of a degree.
    const double rotation = std::fmod(time * config.rotationSpeed, 360.0) * kMarksPi / 180.0;
    // Order matters: the particles are painted over the arcs they travel with, and the arcs over
    // the glow.
    _drawShieldGlowRing(p, place.centre, pulse, intensity);
    _drawShieldArcs(p, place.centre, pulse, rotation, intensity);
    _drawShieldParticles(p, place.centre, pulse, rotation, intensity);
    _drawShieldInnerAura(p, place.centre, pulse, intensity);
}

void MultiUnitOverlayPainter::_drawShieldGlowRing(QPainter& p, QPointF centre, double pulse, double intensity) const {
    const double radius = ShieldOverlayConfig{}.radius * pulse;
    // A broad ring on the radius and a narrower one just inside it at half the opacity. Both scale
    // with the intensity, so a weak shield loses its glow evenly.
    strokeBlurredCircle(p, centre, radius, 8.0, 12.0 * pulse, atOpacity(shieldColor(), 0.15 * intensity));
    strokeBlurredCircle(p, centre, 0.95 * radius, 3.0, 4.0 * pulse, atOpacity(shieldColor(), 0.075 * intensity));
}

void MultiUnitOverlayPainter::_drawShieldArcs(QPainter& p, QPointF centre, double pulse, double rotation,
                                              double intensity) const {
    const double radius = ShieldOverlayConfig{}.radius * pulse;
    // drawArc takes the square around the circle, not a centre and a radius.
    const QRectF circle(centre.x() - radius, centre.y() - radius, 2.0 * radius, 2.0 * radius);
    // 31.5 degrees. Eight arcs start 45 degrees apart, which leaves gaps of 13.5 degrees; a sweep
    // of a quarter of pi or more would close the ring and hide its rotation.
    constexpr double kSweep = 0.175 * kMarksPi;
    p.save();
    p.setPen(QPen(atOpacity(shieldColor(), 0.25 * intensity), 1.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    for (int k = 0; k < 8; ++k) {
        // Adding the rotation to every start turns the ring as a whole. The sweep passed below is
        // 31.5 x 16 = 504 sixteenths, negated together with the start.
        const double start = k / 8.0 * kMarksTwoPi + rotation;
        // The painter's arcs turn anticlockwise in sixteenths of a degree; these turn clockwise
        // on screen.
        p.drawArc(circle, static_cast<int>(std::lround(-start * 180.0 / kMarksPi * 16.0)),
                  static_cast<int>(std::lround(-kSweep * 180.0 / kMarksPi * 16.0)));
    }
    p.restore();
}

void MultiUnitOverlayPainter::_drawShieldParticles(QPainter& p, QPointF centre, double pulse, double rotation,
                                                   double intensity) const {
    const ShieldOverlayConfig config;
    const QColor cyan = shieldColor();
    // Halfway between white and the shield colour, it softens the step from the white middle to
    // the coloured rim.
    const QColor pale = blend(Qt::white, cyan, 0.5);
    const double size = config.particleSize * pulse;
    for (int k = 0; k < config.particleCount; ++k) {
        // Uses the same rotation as the arcs, so particles and arcs keep their places relative to
        // one another.
        const double angle = static_cast<double>(k) / config.particleCount * kMarksTwoPi + rotation;
        // Drifts up to 2 pixels in and out around the ring. The 0.8 per index shifts the phase, so
        // neighbours do not move in step.
        const double distance = config.radius * pulse + 2.0 * std::sin(0.8 * k + 3.0 * m_inputs.timeSeconds);
        const QPointF at = centre + QPointF(std::cos(angle), std::sin(angle)) * distance;
        // Three layers from the bottom up: a wide additive halo, the solid body, and a small
        // additive spark at its centre. Painted in another order, the body would cover the spark.
        fillRadialCircle(p, at, 3.0 * size,
                         {{0.0, atOpacity(cyan, 0.3 * intensity)},
                          {0.5, atOpacity(cyan, 0.1 * intensity)},
                          {1.0, atOpacity(cyan, 0)}},
                         Blend::additive);
        fillRadialCircle(p, at, size,
                         {{0.0, atOpacity(Qt::white, 0.9 * intensity)},
                          {0.4, atOpacity(pale, 0.8 * intensity)},
                          {1.0, atOpacity(cyan, 0.6 * intensity)}});
        fillCircle(p, at, 0.35 * size, atOpacity(Qt::white, 0.7 * pulse * intensity), Blend::additive);
    }
}

void MultiUnitOverlayPainter::_drawShieldInnerAura(QPainter& p, QPointF centre, double pulse, double intensity) const {
    const QColor cyan = shieldColor();
    // Stays within 0.8 of the ring and at an opacity of 0.08 or less, so the unit remains visible
    // through it.
    fillRadialCircle(p, centre, 0.8 * ShieldOverlayConfig{}.radius * pulse,
                     {{0.0, atOpacity(cyan, 0.08 * intensity)},
                      {0.6, atOpacity(cyan, 0.03 * intensity)},
                      {1.0, atOpacity(cyan, 0)}});
}

// Buff ---------------------------------------------------------------------------------------

void MultiUnitOverlayPainter::_paintBuffOverlay(QPainter& p, const UnitOverlay& overlay, const Place& place) const {
    // A missing config is replaced by a plain buff, so the badge still shows. The status badge
    // differs: without a config it draws nothing.
    const BuffDebuffOverlayConfig config =
        overlay.buffDebuffConfig.value_or(BuffDebuffOverlayConfig::buff(std::nullopt, std::nullopt));
    if (overlay.currentValue <= 0) {
        return;
    }
    // A fire buff burns around the unit instead of wearing a badge.
    if (config.iconId && config.iconId->find("flame") != std::string::npos) {
        // Tested before the icon lookup, so an id with "flame" anywhere in it, in lower case, gets
        // the ring of fire and no ordinary badge. The flame overlay draws its own small badge and
        // stack count, hence the return.
        _paintFlameBuffOverlay(p, overlay, place);
        return;
    }
    const QColor color = overlay.effectiveColor();
    // Swings between 0.8 and 1.0 and is applied to the opacity; the badge keeps its size.
    const double pulse = 0.9 + 0.1 * std::sin(m_inputs.timeSeconds * config.pulseSpeed * kMarksTwoPi);
    fillBlurredCircle(p, kBuffBadge, 6.0, 4.0, atOpacity(color, 0.3 * pulse));
    fillCircle(p, kBuffBadge, 5.0, atOpacity(color, 0.6 * pulse));
    // The icon's own colour wins over white. When neither the id nor the category is known, a
    // plain arrow takes the glyph's place.
    if (const auto icon = BuffIconRegistry::getIconOrCategoryFallback(config.iconId, config.category)) {
        _drawIconGlyph(p, kBuffBadge, *icon, icon->color.value_or(Qt::white), 7.0);
    } else {
        _drawGenericBuffArrow(p, kBuffBadge);
    }
    // A single stack goes without a number.
    if (overlay.currentValue > 1) {
        _drawMiniStackBadge(p, kBuffStackBadge, overlay.currentValue, color);
    }
}

void MultiUnitOverlayPainter::_drawGenericBuffArrow(QPainter& p, QPointF at) const {
    const double x = at.x();
    const double y = at.y();
    // Points up: y grows downwards on screen, so the tip has the smallest y.
    drawArrow(p, QPointF(x, y - 5), QPointF(x - 4, y + 1), QPointF(x + 4, y + 1), QPointF(x, y + 5));
}

void MultiUnitOverlayPainter::_paintFlameBuffOverlay(QPainter& p, const UnitOverlay& overlay,
                                                     const Place& place) const {
    const double time = m_inputs.timeSeconds;
    // Between 0.4 and 1.0, 1.2 times a second. It drives both the heat's opacity and the height of
    // the flames.
    const double pulse = 0.7 + 0.3 * std::sin(1.2 * time * kMarksTwoPi);
    const double cellWidth = m_inputs.cellSize.width();
    const QPointF c = place.centre;

    // The heat around the unit.
    fillRadialCircle(p, c, 0.55 * cellWidth,
                     {{0.0, atOpacity(QColor::fromRgba(0xFFFF6600), 0.15 * pulse)},
                      {0.5, atOpacity(QColor::fromRgba(0xFFFF3300), 0.08 * pulse)},
                      {1.0, atOpacity(QColor::fromRgba(0xFFFF0000), 0)}});

    // About 24 pixels for a 64-pixel cell. Ring and heat depend on the cell width alone: on a
    // larger unit they are centred on its footprint but do not grow with it.
    const double ring = 0.38 * cellWidth;
    for (int k = 0; k < 10; ++k) {
        // Each flame flickers at its own speed and phase.
        const double speed = 2.5 + 0.4 * (k % 3);
        // The speeds repeat as 2.5, 2.9 and 3.3, and the 1.7 per index shifts the phase, so flames
        // of equal speed still differ.
        const double t = speed * time + 1.7 * k;
        const double flicker = 0.5 + 0.5 * std::sin(2.1 * t);
        const double b = std::sin(3.7 * t + 0.5);
        const double sway = std::sin(1.5 * t);
        // The bracket lies between 8 and 18 pixels: flicker runs from 0 to 1 and the factor beside
        // it from 0.4 to 1.0. The fixed 8 keeps a flame from vanishing when its flicker is 0.
        const double height = (10.0 * flicker * (0.7 + 0.3 * b) + 8.0) * pulse;
        const double angle = k / 10.0 * kMarksTwoPi;
        const QPointF base(c.x() + ring * std::cos(angle), c.y() + ring * std::sin(angle));
        // The tip is raised straight up from the base, not outwards, so flames below the unit burn
        // upwards as well. Sideways it leans 3 pixels towards the centre and sways by up to 3.
        const QPointF tip(c.x() + (ring - 3.0) * std::cos(angle) + 3.0 * sway, base.y() - height);
        _drawSingleFlame(p, base, tip, height, flicker);
    }
    _drawFlameEmbers(p, c, ring);
    _drawFlameIconBadge(p, kFlameBadge, overlay.currentValue);
}

void MultiUnitOverlayPainter::_drawSingleFlame(QPainter& p, QPointF base, QPointF tip, double height,
                                               double flicker) const {
    const double x = base.x();
    const double y = base.y();
    // Half the width at the base, 4 to 7 pixels, so a flame that flares up also gets broader.
    const double w = 4.0 + 3.0 * flicker;
    QPainterPath outer;
    // Two curves mirrored at the base meet in the tip; as the tip sways, the flame bends while its
    // foot stays put.
    outer.moveTo(x - w, y);
    outer.quadTo(QPointF(x - 0.6 * w, y - 0.6 * height), tip);
    outer.quadTo(QPointF(x + 0.6 * w, y - 0.6 * height), QPointF(x + w, y));
    outer.closeSubpath();
    fillBlurredPath(
        p, outer, 2.0,
        atOpacity(blend(QColor::fromRgba(0xFFFF3300), QColor::fromRgba(0xFFFF6600), flicker), 0.5 + 0.3 * flicker));

    // The bright inner flame has half the width and 0.7 of the height. It is painted second, over
    // the blurred outer one.
    const double wi = w / 2.0;
    const double hi = 0.7 * height;
    QPainterPath inner;
    inner.moveTo(x - wi, y);
    // Takes the tip's x, so it leans the same way as the outer flame.
    inner.quadTo(QPointF(x - 0.4 * wi, y - 0.65 * hi), QPointF(tip.x(), y - hi));
    inner.quadTo(QPointF(x + 0.4 * wi, y - 0.65 * hi), QPointF(x + wi, y));
    inner.closeSubpath();
    p.fillPath(inner, atOpacity(blend(QColor::fromRgba(0xFFFFCC00), QColor::fromRgba(0xFFFFFFCC), 0.6 * flicker),
                                0.6 + 0.3 * flicker));
}

void MultiUnitOverlayPainter::_drawFlameEmbers(QPainter& p, QPointF centre, double ringRadius) const {
    const double time = m_inputs.timeSeconds;
    for (int k = 0; k < 6; ++k) {
        // Each ember rises for 1.5 s and rests for 0.5 s.
        const double phase = std::fmod(1.05 * k + 1.8 * time, 2.0);
        // The phase advances by 1.8 a second, so a full cycle of 2.0 takes about 1.1 s. The 1.05
        // per index staggers the embers.
        if (phase > 1.5) {
            continue;
        }
        const double life = phase / 1.5;
        // Fades in over the first 20% of the life, holds at 1 until 70% and fades out over the
        // last 30%. A life of 0.1 and one of 0.85 both give 0.5.
        const double envelope = life < 0.2 ? life / 0.2 : (life <= 0.7 ? 1.0 : 1.0 - (life - 0.7) / 0.3);
        const double radius = (2.0 + 1.5 * (1.0 - life)) * envelope;
        // At both ends of its life the envelope brings the radius to 0; such specks are skipped
        // before anything is blurred.
        if (radius < 0.3) {
            continue;
        }
        const double angle = k / 6.0 * kMarksTwoPi + 0.3 * time;
        // Starts at 0.8 of the ring and rises 15 pixels over its life. The sideways sway is
        // multiplied by life, so it begins at 0 and the ember does not jump when it appears.
        const QPointF at = centre + QPointF(std::cos(angle), std::sin(angle)) * (0.8 * ringRadius) +
                           QPointF(4.0 * std::sin(2.0 * k + 3.0 * time) * life, -15.0 * life);
        fillBlurredCircle(
            p, at, radius, radius,
            atOpacity(blend(QColor::fromRgba(0xFFFFAA00), QColor::fromRgba(0xFFFF3300), life), 0.8 * envelope));
    }
}

void MultiUnitOverlayPainter::_drawFlameIconBadge(QPainter& p, QPointF at, int64_t stacks) const {
    const double x = at.x();
    const double y = at.y();
    p.save();
    p.setPen(Qt::NoPen);
    // The dark plate sets the small flame off from whatever the unit shows beneath it. Its brush
    // does not affect the flame shapes, as fillPath is given a colour of its own.
    p.setBrush(atOpacity(QColor::fromRgba(0xFF331100), 0.7));
    p.drawRoundedRect(QRectF(x - 4.5, y - 3.5, 9.0, 7.0), 2.0, 2.0);
    QPainterPath flame;
    flame.moveTo(x - 1.5, y + 1.5);
    flame.quadTo(QPointF(x - 1, y - 1), QPointF(x, y - 2.5));
    flame.quadTo(QPointF(x + 1, y - 1), QPointF(x + 1.5, y + 1.5));
    flame.closeSubpath();
    p.fillPath(flame, atOpacity(QColor::fromRgba(0xFFFF6600), 0.9));
    // The yellow core is smaller and painted after the orange flame, so it lies inside it.
    QPainterPath core;
    core.moveTo(x - 0.75, y + 1);
    core.quadTo(QPointF(x - 0.25, y), QPointF(x, y - 1));
    core.quadTo(QPointF(x + 0.25, y), QPointF(x + 0.75, y + 1));
    core.closeSubpath();
    p.fillPath(core, atOpacity(QColor::fromRgba(0xFFFFCC00), 0.9));
    p.restore();
    if (stacks > 1) {
        // Placed relative to the badge, so it moves with it. The colour is the flame's orange
        // rather than the overlay's.
        _drawMiniStackBadge(p, QPointF(x + 5, y + 1), stacks, QColor::fromRgba(0xFFFF6600));
    }
}

// Status -------------------------------------------------------------------------------------

void MultiUnitOverlayPainter::_paintStatusOverlay(QPainter& p, const UnitOverlay& overlay) const {
    // Needs a config that is marked as a debuff. This test must stay ahead of the reference below,
    // which reads the optional without checking it.
    if (!overlay.buffDebuffConfig || overlay.buffDebuffConfig->isBuff || overlay.currentValue <= 0) {
        return;
    }
    const BuffDebuffOverlayConfig& config = *overlay.buffDebuffConfig;
    const QColor color = overlay.effectiveColor();
    // Between 0.7 and 1.0. With damage over time it beats 2.5 times a second, and the drop follows
    // the same beat because it is handed this pulse.
    const double pulse = 0.85 + 0.15 * std::sin(m_inputs.timeSeconds * statusPulseFrequency(overlay) * kMarksTwoPi);
    fillBlurredCircle(p, kStatusBadge, 7.8, 5.0, atOpacity(color, 0.35 * pulse));
    fillCircle(p, kStatusBadge, 6.0, atOpacity(color, 0.65 * pulse));
    if (const auto icon = BuffIconRegistry::getIconOrCategoryFallback(config.iconId, config.category)) {
        // 8.4 is 1.4 times the badge radius of 6, the same proportion as 7.0 to 5 on the buff
        // badge. Change glyph and circle together.
        _drawIconGlyph(p, kStatusBadge, *icon, icon->color.value_or(Qt::white), 8.4);
    } else {
        _drawGenericDebuffArrow(p, kStatusBadge);
    }
    if (config.hasDot) {
        _drawDotIndicator(p, kDotMark, pulse);
    }
    if (overlay.currentValue > 1) {
        _drawMiniStackBadge(p, kStatusStackBadge, overlay.currentValue, color);
    }
}

void MultiUnitOverlayPainter::_drawGenericDebuffArrow(QPainter& p, QPointF at) const {
    const double x = at.x();
    const double y = at.y();
    // The buff arrow mirrored top to bottom, so it points down.
    drawArrow(p, QPointF(x, y + 5), QPointF(x - 4, y - 1), QPointF(x + 4, y - 1), QPointF(x, y - 5));
}

void MultiUnitOverlayPainter::_drawDotIndicator(QPainter& p, QPointF at, double pulse) const {
    const double x = at.x();
    const double y = at.y();
    QPainterPath drop;
    // Begins at the pointed top, goes down the right side to the rounded foot at y + 4 and comes
    // back up the left. Left and right control points mirror each other around x.
    drop.moveTo(x, y - 4);
    drop.quadTo(QPointF(x + 4, y - 1), QPointF(x + 3, y + 3));
    drop.quadTo(QPointF(x + 1, y + 2), QPointF(x, y + 4));
    drop.quadTo(QPointF(x - 1, y + 2), QPointF(x - 3, y + 3));
    drop.quadTo(QPointF(x - 4, y - 1), QPointF(x, y - 4));
    drop.closeSubpath();
    p.fillPath(drop, atOpacity(QColor::fromRgba(0xFFFF9800), 0.9 * pulse));
    // The yellow glow comes after the drop, so it lies on top of it and lights its middle.
    fillBlurredCircle(p, at, 2.0, 2.0, atOpacity(QColor::fromRgba(0xFFFFEB3B), 0.6 * pulse));
}

// Shared marks -------------------------------------------------------------------------------

void MultiUnitOverlayPainter::_drawIconGlyph(QPainter& p, QPointF at, const BuffIconEntry& glyph, const QColor& color,
                                             double size) const {
    // The font is requested at a fixed 64 pixels whatever size the badge wants; the drawn size is
    // passed separately.
    const QPainterPath path = centredTextPath(glyph.text(), BuffIconRegistry::font(64), size, at);
    // Multiplying by the colour's own alpha keeps a translucent icon translucent: an alpha of 0.5
    // becomes 0.45.
    p.fillPath(path, atOpacity(color, 0.9 * color.alphaF()));
}

void MultiUnitOverlayPainter::_drawMiniStackBadge(QPainter& p, QPointF at, int64_t stacks, const QColor& color) const {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(atOpacity(color, 0.85));
    // The corner radius is half the height, which makes the ends full half circles. The width is
    // fixed at 14 pixels and does not follow the number of digits.
    p.drawRoundedRect(QRectF(at.x() - 7.0, at.y() - 5.0, 14.0, 10.0), 5.0, 5.0);
    p.fillPath(centredTextPath(QStringLiteral("x") + QString::number(stacks), badgeFont(QFont::Bold), 7.0, at),
               Qt::white);
    p.restore();
}

} // namespace zd
