/*
 * Draws the overlays of a frame over their units, and in detail the kill-stack orbs with their
 * soul absorption. paint() walks the overlays in order, skips those without a value or a screen
 * position, moves the origin to the unit's corner and hands over to the method for the overlay's
 * type. Two clocks drive the motion: the frame's seconds for whatever repeats, and the overlay's
 * age for what happens once after an update. paintedBounds() applies the same skipping rules as
 * paint(), so the two must change together.
 */
#include "vfx/multi_unit_overlay_painter.h"

#include "utils/gaussian_blur.h"
#include "vfx/overlay_paint.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace zd {

using namespace overlay_paint;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
// A kill stack is fresh, and its newest orb spawns, for this long after an update.
constexpr double kFreshSeconds = 0.8;
// The dark violet the wisps, tails and core fade into.
constexpr QRgb kSoulDark = 0xFF1A0033;
constexpr QRgb kSoulShadow = 0xFF2D0050;

} // namespace

// The current time is fixed once here, so the ages of all overlays in the frame are measured
// against the same instant. The inputs are kept by reference, not copied.
MultiUnitOverlayPainter::MultiUnitOverlayPainter(const Inputs& inputs)
    : m_inputs(inputs), m_nowMs(inputs.nowMs.value_or(overlayWallClockMs())) {}

// Runs from 0 to 1, fast at first: x = 0.5 already gives 0.875.
double MultiUnitOverlayPainter::easeOutCubic(double x) { return 1.0 - std::pow(1.0 - x, 3); }

// Runs from 0 to 1 but passes 1 on the way and comes back: x = 0.5 gives about 1.09. Used for a
// distance, this carries an orb slightly past its ring before it settles.
double MultiUnitOverlayPainter::easeOutBack(double x) {
    const double y = x - 1.0;
    return 1.0 + 2.70158 * y * y * y + 1.70158 * y * y;
}

double MultiUnitOverlayPainter::shieldIntensity(const UnitOverlay& overlay) {
    // Both values are cast to double, since an integer division would drop the fraction. 30 of 100
    // gives a fill of 0.3 and an intensity of 0.58; a maximum below 1 counts as full and gives
    // 1.0.
    const double fill =
        overlay.maxValue >= 1
            ? std::clamp(static_cast<double>(overlay.currentValue) / static_cast<double>(overlay.maxValue), 0.0, 1.0)
            : 1.0;
    return 0.4 + 0.6 * fill;
}

double MultiUnitOverlayPainter::statusPulseFrequency(const UnitOverlay& overlay) {
    if (!overlay.buffDebuffConfig) {
        return 1.0;
    }
    // Damage over time overrides the configured pulse speed.
    return overlay.buffDebuffConfig->hasDot ? 2.5 : overlay.buffDebuffConfig->pulseSpeed;
}

std::optional<double> MultiUnitOverlayPainter::killSourceDirection(const UnitOverlay& overlay,
                                                                   const std::optional<Position>& unitCell) {
    if (!overlay.sourceRow || !overlay.sourceCol || !unitCell) {
        return std::nullopt;
    }
    // Columns run along x and rows along y, which grows downwards on screen. A source one column
    // to the right gives 0, one row further down gives a quarter turn, pointing down. The same
    // cell has no direction and is refused above.
    const int dc = *overlay.sourceCol - unitCell->col;
    const int dr = *overlay.sourceRow - unitCell->row;
    if (dc == 0 && dr == 0) {
        return std::nullopt;
    }
    return std::atan2(static_cast<double>(dr), static_cast<double>(dc));
}

double MultiUnitOverlayPainter::_ageSeconds(const UnitOverlay& overlay) const {
    // Negative when the update is stamped later than the frame's clock. Such an overlay counts as
    // fresh, and the callers clamp its progress to 0.
    return static_cast<double>(m_nowMs - overlay.lastUpdatedMs) / 1000.0;
}

QRectF MultiUnitOverlayPainter::paintedBounds() const {
    // The farthest marks from their unit: a fresh kill's wisps start about 3.2 cells from the
    // centre, and the shield's outer glow reaches about 75 pixels whatever the cell size.
    const double cell = std::max(m_inputs.cellSize.width(), m_inputs.cellSize.height());
    // The outermost wisp starts 140/50 = 2.8 cell widths out and its last tail circle 164/50 =
    // 3.28, which the 3.5 covers. The fixed 80 covers marks measured in pixels. A mark that
    // reaches farther needs a larger margin here.
    const double margin = 3.5 * cell + 80.0;
    QRectF bounds;
    for (const auto& [id, overlay] : m_inputs.overlays) {
        const auto screen = m_inputs.screenPositions.find(overlay.unitId);
        // The same conditions as in paint(): if they drifted apart, an overlay could be painted
        // outside the reported bounds.
        if (overlay.currentValue < 1 || screen == m_inputs.screenPositions.end()) {
            continue;
        }
        QSize footprint(1, 1);
        if (auto found = m_inputs.footprints.find(overlay.unitId); found != m_inputs.footprints.end()) {
            footprint = found->second;
        }
        const QRectF box(screen->second, QSizeF(m_inputs.cellSize.width() * footprint.width(),
                                                m_inputs.cellSize.height() * footprint.height()));
        // The union with a null rectangle is the other one, so the first box replaces the empty
        // start value instead of being joined to the origin.
        bounds |= box.adjusted(-margin, -margin, margin, margin);
    }
    return bounds;
}

void MultiUnitOverlayPainter::paint(QPainter& painter) const {
    // Positions are looked up by the overlay's unitId, not by the map key, so several overlays may
    // belong to one unit.
    for (const auto& [id, overlay] : m_inputs.overlays) {
        if (overlay.currentValue < 1) {
            continue;
        }
        const auto screen = m_inputs.screenPositions.find(overlay.unitId);
        if (screen == m_inputs.screenPositions.end()) {
            continue;
        }
        QSize footprint(1, 1);
        if (auto found = m_inputs.footprints.find(overlay.unitId); found != m_inputs.footprints.end()) {
            footprint = found->second;
        }
        // The centre is relative to the unit's corner, and the scale is the longer side in cells.
        // A 2 x 1 unit with 64-pixel cells has its centre at (64, 32) and a scale of 2.
        const Place place{QPointF(m_inputs.cellSize.width() * footprint.width() / 2.0,
                                  m_inputs.cellSize.height() * footprint.height() / 2.0),
                          static_cast<double>(std::max(footprint.width(), footprint.height()))};
        // Stays empty for a unit without a board position; the kill stack then falls back to a
        // fixed direction for the soul.
        std::optional<Position> cell;
        if (auto found = m_inputs.boardPositions.find(overlay.unitId); found != m_inputs.boardPositions.end()) {
            cell = found->second;
        }

        // Paired with the restore after the switch, so the translation does not carry over to the
        // next overlay. Nothing in between may leave the loop body early.
        painter.save();
        painter.translate(screen->second);
        switch (overlay.type) {
        case UnitOverlayType::killStack:
            _paintKillStackOverlay(painter, overlay, cell, place);
            break;
        case UnitOverlayType::buff:
            _paintBuffOverlay(painter, overlay, place);
            break;
        case UnitOverlayType::status:
            _paintStatusOverlay(painter, overlay);
            break;
        case UnitOverlayType::shield:
            _paintShieldOverlay(painter, overlay, place);
            break;
        // These types draw nothing. With them listed and no default case, a compiler can warn
        // about a type that was added but not handled.
        case UnitOverlayType::reserved2:
        case UnitOverlayType::reserved4:
            break;
        }
        painter.restore();
    }
}

void MultiUnitOverlayPainter::_paintKillStackOverlay(QPainter& p, const UnitOverlay& overlay,
                                                     const std::optional<Position>& cell, const Place& place) const {
    KillStackOverlayConfig config = overlay.killStackConfig.value_or(KillStackOverlayConfig::defaults());
    // The value is capped before it is narrowed to int. A value of 12 with at most 5 charges gives
    // 5 orbs, and the badge then says x5, because it gets the capped count.
    const int count = static_cast<int>(std::clamp<int64_t>(overlay.currentValue, 0, config.maxCharges));
    if (count == 0) {
        return;
    }
    // A larger unit gets a larger ring.
    if (place.scale > 1) {
        config = config.scaledBy(place.scale);
    }
    const double time = m_inputs.timeSeconds;
    // Swings between 0.7 and 1.0, pulseSpeed times a second. Orb distance and orb size share it,
    // so the ring breathes as a whole.
    const double pulse = 0.85 + 0.15 * std::sin(time * config.pulseSpeed * kTwoPi);
    const QColor color = overlay.effectiveColor();
    const double age = _ageSeconds(overlay);
    const bool fresh = age < kFreshSeconds;

    // The soul of the kill flows in under the orbs.
    if (fresh) {
        _drawSoulAbsorption(p, place.centre, color, killSourceDirection(overlay, cell), age);
    }
    for (int i = 0; i < count; ++i) {
        // The newest orb of a fresh stack flies out of the centre.
        const double progress = fresh && i == count - 1 ? std::clamp(age / kFreshSeconds, 0.0, 1.0) : 1.0;
        _drawChargeOrb(p, place.centre, i, count, config, pulse, progress, color);
    }
    // Four orbs or fewer go without a number.
    if (count > 4) {
        _drawStackCountBadge(p, place.centre, count, color, config);
    }
}

void MultiUnitOverlayPainter::_drawChargeOrb(QPainter& p, QPointF centre, int index, int count,
                                             const KillStackOverlayConfig& config, double pulse, double progress,
                                             const QColor& color) const {
    // Orbs are spread evenly from the top and turn by orbitSpeed degrees a second. Before
    // rotation, orb 1 of 4 is at 90 - 90 = 0 degrees, to the right of the centre. The spacing
    // depends on the count, so a new orb moves the others too.
    const double angle = static_cast<double>(index) / count * kTwoPi - kPi / 2.0 +
                         m_inputs.timeSeconds * config.orbitSpeed * kPi / 180.0;
    double distance = config.orbitRadius * pulse;
    if (progress < 1.0) {
        distance *= easeOutBack(progress);
    }
    const QPointF at = centre + QPointF(std::cos(angle), std::sin(angle)) * distance;

    // A spawning orb starts large, bright and faint, and settles to its size.
    double sizeFactor = 1.0;
    double glowFactor = 1.0;
    double alphaFactor = 1.0;
    // The two phases meet without a jump: at progress 0.2 both give a size and glow factor of 1.5
    // and full opacity. The second phase ends at 1.0, the values of a settled orb.
    if (progress < 0.2) {
        const double m = progress / 0.2;
        sizeFactor = 2.5 - m;
        glowFactor = 3.0 - 1.5 * m;
        alphaFactor = 0.5 + 0.5 * m;
    } else if (progress < 1.0) {
        const double m = (progress - 0.2) / 0.8;
        sizeFactor = 1.5 - 0.5 * easeOutCubic(m);
        glowFactor = 1.5 - 0.5 * m;
    }
    const double radius = config.chargeRadius * pulse * sizeFactor;
    const double g = alphaFactor;
    // An orb less than half a pixel in radius is left out, and its trail with it.
    if (radius < 0.5 || g < 0.1) {
        return;
    }
    // Drawn before the orb, so the orb covers the trail's bright end. The upper limit is where the
    // trail's strength reaches 0.
    if (progress > 0.05 && progress < 0.5) {
        _drawSpawnTrail(p, centre, at, color, progress);
    }
    const double glow = config.glowIntensity * g * glowFactor;
    fillRadialCircle(
        p, at, 2.5 * radius * glowFactor,
        {{0.0, atOpacity(color, glow * 0.5)}, {0.5, atOpacity(color, glow * 0.2)}, {1.0, atOpacity(color, 0)}},
        Blend::additive);
    fillRadialCircle(
        p, at, radius,
        {{0.0, atOpacity(Qt::white, 0.85 * g)}, {0.35, atOpacity(color, 0.9 * g)}, {1.0, atOpacity(color, 0.5 * g)}});
    const double highlight = pulse * 0.7 * g * (progress < 0.3 ? 2.0 : 1.0);
    fillCircle(p, at, 0.3 * radius, atOpacity(Qt::white, highlight), Blend::additive);
}

void MultiUnitOverlayPainter::_drawSpawnTrail(QPainter& p, QPointF start, QPointF end, const QColor& color,
                                              double progress) const {
    // Held at 0.6 until progress 0.2, then falls evenly to 0 at 0.5; progress 0.35 gives 0.3.
    const double strength = std::clamp(1.0 - 2.0 * progress, 0.0, 0.6);
    if (strength <= 0) {
        return;
    }
    // The gradient runs along the line itself, from transparent at the centre to nearly white at
    // the orb.
    QLinearGradient shade(start, end);
    shade.setColorAt(0.0, atOpacity(color, 0));
    shade.setColorAt(0.6, atOpacity(color, strength));
    shade.setColorAt(1.0, atOpacity(Qt::white, 0.8 * strength));
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    p.setPen(QPen(QBrush(shade), (1.0 - progress) * 3.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(start, end);
    p.restore();
}

void MultiUnitOverlayPainter::_drawStackCountBadge(QPainter& p, QPointF centre, int count, const QColor& color,
                                                   const KillStackOverlayConfig& config) const {
    // Measured from the ring's resting radius without the pulse, so the number stands still while
    // the orbs breathe. For a larger unit the radius arrives already scaled.
    const QPointF at(centre.x(), centre.y() + config.orbitRadius + 12.0);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(atOpacity(color, 0.8));
    p.drawRoundedRect(QRectF(at.x() - 8.0, at.y() - 6.0, 16.0, 12.0), 4.0, 4.0);
    const QPainterPath text =
        centredTextPath(QStringLiteral("x") + QString::number(count), badgeFont(QFont::Bold), 9.0, at);
    // A glow of the orb colour behind the number.
    fillBlurredPath(p, text, sigmaForBlurRadius(4.0), color);
    p.fillPath(text, Qt::white);
    p.restore();
}

void MultiUnitOverlayPainter::_drawSoulAbsorption(QPainter& p, QPointF centre, const QColor& color,
                                                  std::optional<double> direction, double age) const {
    const double q = std::clamp(age / kFreshSeconds, 0.0, 1.0);
    // Without a known kill cell the soul comes from the upper left.
    const double phi = direction.value_or(-3.0 * kPi / 4.0);
    // The soul's measures are written for a cell 50 pixels wide: a 64-pixel cell enlarges them by
    // 1.28.
    const double size = m_inputs.cellSize.width() / 50.0;
    // The stages overlap: wisps up to 0.56 s, rings from 0.24 to 0.64 s, the core from 0.4 s to
    // the end at 0.8 s. Each stage gets its own progress from 0 to 1, so moving a limit means
    // changing its divisor as well.
    if (q < 0.7) {
        _drawConvergingWisps(p, centre, q / 0.7, phi, size, color);
    }
    if (q > 0.3 && q < 0.8) {
        _drawImplosionRings(p, centre, std::clamp((q - 0.3) / 0.5, 0.0, 1.0), size, color);
    }
    if (q > 0.5) {
        _drawAbsorptionCore(p, centre, std::clamp((q - 0.5) / 0.5, 0.0, 1.0), size, color);
    }
    _drawAmbientParticles(p, centre, q, size);
}

void MultiUnitOverlayPainter::_drawConvergingWisps(QPainter& p, QPointF centre, double progress, double direction,
                                                   double size, const QColor& color) const {
    const double opacity = std::clamp(0.7 - 0.3 * progress, 0.0, 1.0);
    // Wisps grow from 3 to 9 units while their opacity falls from 0.7 to 0.4.
    const double wisp = (3.0 + 6.0 * progress) * size;
    const QColor body = atOpacity(blend(color, QColor::fromRgba(kSoulDark), 0.5), opacity);
    for (int j = 0; j < 5; ++j) {
        // A fan of five around the direction of the kill, closing in on the centre.
        const double angle = direction + 0.4 * (j - 2);
        const QPointF unit(std::cos(angle), std::sin(angle));
        // The square makes the wisps start slowly and speed up: halfway through, 75% of the
        // distance is left. They start 80 to 140 units out, yet reach the centre together at
        // progress 1.
        const double distance = (80.0 + 15.0 * j) * size * (1.0 - progress * progress);
        const QPointF at = centre + unit * distance;
        fillBlurredCircle(p, at, 2.0 * wisp, 1.5 * wisp, atOpacity(color, 0.3 * opacity));
        fillCircle(p, at, wisp, body);
        // Three tail circles lie behind the wisp, on the side away from the centre, 8 units apart.
        // They shrink to 0.8, 0.6 and 0.4 of its radius and fade as they go.
        for (int t = 1; t <= 3; ++t) {
            fillCircle(p, centre + unit * (distance + 8.0 * t * size), (1.0 - 0.2 * t) * wisp,
                       atOpacity(QColor::fromRgba(kSoulDark), (1.0 - 0.3 * t) * opacity * 0.5));
        }
    }
}

void MultiUnitOverlayPainter::_drawImplosionRings(QPainter& p, QPointF centre, double progress, double size,
                                                  const QColor& color) const {
    const double v = progress;
    // The ring closes from 35 units to nothing, thinning to half its width and fading out on the
    // way.
    strokeCircle(p, centre, (1.0 - v * v) * 35.0 * size, (1.0 - 0.5 * v) * 3.0 * size,
                 atOpacity(QColor::fromRgba(kSoulShadow), (1.0 - v) * 0.6));
    // The second ring starts later and smaller. Rescaling its progress lets it reach the centre
    // together with the first.
    if (v > 0.2) {
        const double w = std::clamp((v - 0.2) / 0.8, 0.0, 1.0);
        strokeCircle(p, centre, (1.0 - w * w) * 25.0 * size, (1.0 - 0.5 * w) * 2.0 * size,
                     atOpacity(color, (1.0 - w) * 0.5));
    }
}

void MultiUnitOverlayPainter::_drawAbsorptionCore(QPainter& p, QPointF centre, double progress, double size,
                                                  const QColor& color) const {
    const double x = progress;
    // A quick flash up to x = 0.3 that fades out by x = 1.
    const double flash = x < 0.3 ? 1.0 - std::pow(1.0 - x / 0.3, 2) : 1.0 - std::pow((x - 0.3) / 0.7, 2);
    // The two halves of the flash meet at 1 for x = 0.3. At x = 0.15 and at x = 0.65 the flash is
    // 0.75, so it rises faster than it fades.
    const double d = 0.8 * flash;
    const double radius = (15.0 + 5.0 * x) * size;
    fillBlurredCircle(p, centre, 1.5 * radius, radius, atOpacity(color, 0.4 * d));
    fillRadialCircle(p, centre, radius,
                     {{0.0, atOpacity(blend(color, Qt::white, 0.3 * flash), d)},
                      {0.5, atOpacity(color, 0.8 * d)},
                      {1.0, atOpacity(QColor::fromRgba(kSoulDark), 0.5 * d)}});
}

void MultiUnitOverlayPainter::_drawAmbientParticles(QPainter& p, QPointF centre, double progress, double size) const {
    const QColor color = atOpacity(QColor::fromRgba(kSoulShadow), (1.0 - progress) * 0.4);
    for (int i = 0; i < 8; ++i) {
        // Eight particles, evenly spaced, make half a turn over the whole absorption.
        const double angle = i / 8.0 * kTwoPi + progress * kPi;
        // Swings between 10 and 30 units, with a phase of its own for each particle, while the
        // last factor pulls the swarm in to half.
        const double distance = (20.0 + 10.0 * std::sin(kTwoPi * progress + i)) * size * (1.0 - 0.5 * progress);
        // Between 1 and 3 units. This flicker follows the frame's clock, not the age of the stack.
        const double radius = (2.0 + std::sin(0.7 * i + 3.0 * m_inputs.timeSeconds)) * size;
        fillCircle(p, centre + QPointF(std::cos(angle), std::sin(angle)) * distance, radius, color);
    }
}

} // namespace zd
