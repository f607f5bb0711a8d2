/*
 * Draws one frame of all running effects. Each paint measures the step since the previous paint
 * through a file-wide time, then gives every effect its layers in list order, its particles over
 * them and its suit symbol on top. A layer's place and progress are worked out afresh from the
 * effect's clock, while particles are moved step by step and so carry state from frame to frame.
 * That state lives in the EffectState objects, built once per effect by forInstance; the painter
 * only points to them, so they must outlive it.
 */
#include "vfx/vfx_painter.h"

#include "platform/random.h"
#include "utils/gaussian_blur.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zd {

namespace {

// The time step of a first frame, and the most a frame may move particles after a stall.
constexpr double kFirstFrameStep = 0.016;
constexpr double kLongestStep = 0.1;

constexpr VfxArgb kWhite = 0xFFFFFFFF;

// Time of the latest paint, on the same clock as the particles' birth times; 0 means that no frame
// has been painted yet. Being shared by all painters, it lets a newly built painter continue from
// the previous one's frame.
double g_lastFrameTime = 0;

QColor colorOf(VfxArgb argb) { return QColor::fromRgba(argb); }

double clamp01(double value) { return std::clamp(value, 0.0, 1.0); }

// The circle of radius r about centre.
QRectF circleRect(QPointF centre, double r) { return QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r); }

QPainter::CompositionMode compositionFor(VfxBlend blend) {
    switch (blend) {
    case VfxBlend::additive:
        return QPainter::CompositionMode_Plus;
    case VfxBlend::multiply:
        return QPainter::CompositionMode_Multiply;
    case VfxBlend::screen:
        return QPainter::CompositionMode_Screen;
    case VfxBlend::normal:
    case VfxBlend::overlay:
        break;
    }
    // Overlay is drawn as plain painting over, the same as normal.
    return QPainter::CompositionMode_SourceOver;
}

// The colours of a glow at opacity alpha: a single colour fades to itself fully transparent; two
// or more are used in order, each at alpha. Stops are spaced evenly.
QGradientStops glowStops(const VfxLayer& layer, double alpha) {
    QGradientStops stops;
    // A layer without colours also comes here and glows white, since its primary colour is then
    // opaque white.
    if (layer.colors.size() < 2) {
        const VfxArgb primary = layer.primaryColor();
        stops.append({0.0, colorOf(withOpacity(primary, alpha))});
        stops.append({1.0, colorOf(withOpacity(primary, 0))});
        return stops;
    }
    // At least 1 here, so the division below is sound. Three colours land at 0, 0.5 and 1,
    // whatever positions their stops carry.
    const auto last = static_cast<double>(layer.colors.size() - 1);
    for (std::size_t i = 0; i < layer.colors.size(); ++i) {
        stops.append({static_cast<double>(i) / last, colorOf(withOpacity(layer.colors[i].color, alpha))});
    }
    return stops;
}

void fillGradientCircle(QPainter& painter, QPointF centre, double radius, const QGradientStops& stops) {
    // Written as a negation so that NaN is refused along with zero and negative radii. Negative
    // ones do occur: a growing impact with elastic easing has a factor of -0.25 at progress 0.9.
    if (!(radius > 0)) {
        return;
    }
    QRadialGradient gradient(centre, radius);
    gradient.setStops(stops);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(circleRect(centre, radius));
}

void fillCircle(QPainter& painter, QPointF centre, double radius, VfxArgb color) {
    if (!(radius > 0)) {
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(colorOf(color));
    painter.drawEllipse(circleRect(centre, radius));
}

void strokeCircle(QPainter& painter, QPointF centre, double radius, double width, VfxArgb color) {
    // The width needs its own check because Qt draws a pen of width 0 as a one-pixel line, which
    // would leave a hairline where a ring has thinned to nothing.
    if (!(radius > 0) || !(width > 0)) {
        return;
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colorOf(color), width));
    painter.drawEllipse(circleRect(centre, radius));
}

void paintProjectile(QPainter& painter, const VfxLayer& layer, QPointF at, double localTime) {
    // At scale 1 the glow has a radius of 12 pixels and the white core inside it 3.6.
    const double r = layer.scale * 12;
    painter.save();
    painter.translate(at);
    painter.rotate(layer.rotation + (layer.projectile_rotation ? localTime * *layer.projectile_rotation : 0.0));
    fillGradientCircle(painter, {0, 0}, r, glowStops(layer, layer.opacity));
    fillCircle(painter, {0, 0}, 0.3 * r, withOpacity(kWhite, 0.8 * layer.opacity));
    painter.restore();
}

void paintImpact(QPainter& painter, const VfxLayer& layer, QPointF at, double progress) {
    double radius = layer.impact_radius.value_or(30.0) * layer.scale;
    if (layer.impact_grow.value_or(false)) {
        radius *= applyEasing(layer.easing, progress);
    }
    // Glow and ring fade in a straight line whatever the easing, which shapes only the growth.
    // With the defaults, halfway through, the glow has alpha 0.5 and radius 30, and the ring
    // radius 24, width 1.5 and alpha 0.35.
    const double alpha = layer.opacity * (1 - progress);
    fillGradientCircle(painter, at, radius, glowStops(layer, alpha));
    strokeCircle(painter, at, 0.8 * radius, (1 - progress) * 3, withOpacity(layer.primaryColor(), 0.7 * alpha));
}

void paintAura(QPainter& painter, const VfxLayer& layer, QPointF at, double localTime) {
    double radius = layer.aura_radius.value_or(25.0) * layer.scale;
    const double pulse = layer.aura_pulse.value_or(0.0);
    if (pulse > 0) {
        // The radius swings by 15 percent either way, so 25 moves between 21.25 and 28.75. The
        // local time is not wrapped when a layer loops, so neither the pulse nor the rotation
        // jumps at the seam.
        radius *= 1 + 0.15 * std::sin(2 * std::numbers::pi * pulse * localTime);
    }
    const double o = layer.opacity;
    const VfxArgb primary = layer.primaryColor();
    painter.save();
    painter.translate(at);
    painter.rotate(localTime * layer.aura_rotation.value_or(0.0));
    fillGradientCircle(painter, {0, 0}, radius,
                       {{0.0, colorOf(withOpacity(primary, 0.6 * o))},
                        {0.5, colorOf(withOpacity(primary, 0.3 * o))},
                        {1.0, colorOf(withOpacity(primary, 0))}});
    strokeCircle(painter, {0, 0}, 0.7 * radius, 2, withOpacity(primary, 0.5 * o));
    painter.restore();
}

void paintBeam(QPainter& painter, const VfxLayer& layer, QPointF from, QPointF to, double progress) {
    // A beam keeps 70 percent of its opacity at its end rather than fading out.
    const double a = layer.opacity * (1 - 0.3 * progress);
    painter.save();
    // Beams do not pass through paintLayer, so the blend is set here, and every blend but additive
    // paints plainly over.
    painter.setCompositionMode(layer.blend == VfxBlend::additive ? QPainter::CompositionMode_Plus
                                                                 : QPainter::CompositionMode_SourceOver);
    const VfxArgb primary = layer.primaryColor();
    // Drawn in this order: the body, a wide faint halo over it, and the thin white core last so
    // that nothing covers it.
    const struct {
        double width;
        VfxArgb color;
    } strokes[] = {{6 * layer.scale, withOpacity(primary, a)},
                   {12 * layer.scale, withOpacity(primary, 0.3 * a)},
                   {2 * layer.scale, withOpacity(kWhite, 0.8 * a)}};
    for (const auto& stroke : strokes) {
        if (!(stroke.width > 0)) {
            continue;
        }
        QPen pen(colorOf(stroke.color), stroke.width);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.drawLine(from, to);
    }
    painter.restore();
}

// One layer at its place: its blend, then its shape by category.
void paintLayer(QPainter& painter, const VfxLayer& layer, QPointF at, double progress, double localTime) {
    painter.save();
    painter.setCompositionMode(compositionFor(layer.blend));
    switch (layer.category) {
    case VfxCategory::projectile:
        paintProjectile(painter, layer, at, localTime);
        break;
    case VfxCategory::impact:
        paintImpact(painter, layer, at, progress);
        break;
    case VfxCategory::aura:
        paintAura(painter, layer, at, localTime);
        break;
    case VfxCategory::trail:
    case VfxCategory::screen:
        // Both categories are a plain dot of radius 10 times the scale, falling to half the
        // layer's opacity by the end.
        fillCircle(painter, at, layer.scale * 10,
                   withOpacity(layer.primaryColor(), layer.opacity * (1 - 0.5 * progress)));
        break;
    // paintEffect draws beams itself, as they need two points, and never hands them to this
    // function.
    case VfxCategory::beam:
        break;
    }
    painter.restore();
}

void paintParticles(QPainter& painter, const ParticleSystem& system, double now) {
    painter.save();
    painter.setPen(Qt::NoPen);
    for (const Particle& particle : system.particles()) {
        // Not shown before its birth: it would stand still at full opacity until then.
        if (!(particle.life > 0) || now < particle.birthTime || !(particle.size > 0)) {
            continue;
        }
        // The particle's opacity replaces the alpha of its colour. A particle that picked the
        // transparent end of a one-colour gradient is therefore as visible as the others.
        const VfxArgb color = withOpacity(particle.color, particle.opacity);
        painter.save();
        painter.translate(particle.position);
        painter.rotate(particle.rotation);
        fillGradientCircle(painter, {0, 0}, particle.size,
                           {{0.0, colorOf(color)}, {1.0, colorOf(withOpacity(color, 0))}});
        painter.restore();
    }
    painter.restore();
}

QFont suitFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(42);
    font.setWeight(QFont::Black);
    return font;
}

void paintSuitOverlay(QPainter& painter, QPointF at, const std::string& suit, double elapsed, double duration) {
    // The symbol rises in during the first quarter, rests, and leaves upwards in the last. At t =
    // 0.125, u is 0.5, giving shift 12.5, scale 0.85 and opacity 0.425; at t = 0.875 it is shift
    // -10, scale 1.2 and opacity 0.425. A duration of 0 gives t = 1, where the opacity is 0 and
    // nothing is drawn.
    const double t = duration > 0 ? clamp01(elapsed / duration) : 1.0;
    double shift = 0;
    double scale = 1;
    double opacity = 0.85;
    if (t < 0.25) {
        const double u = t / 0.25;
        shift = (1 - u) * 25;
        scale = 0.7 + 0.3 * u;
        opacity = 0.85 * u;
    } else if (t >= 0.75) {
        const double u = (t - 0.75) / 0.25;
        shift = -20 * u;
        scale = 1 + 0.4 * u;
        opacity = 0.85 * (1 - u);
    }
    if (opacity <= 0.01) {
        return;
    }
    const SuitInfo info = suitInfo(suit);
    // Built at the first draw and then kept, because a QFont needs the application object, which
    // does not exist yet while globals are set up.
    static const QFont font = suitFont();
    const QFontMetricsF metrics(font);
    const double width = metrics.horizontalAdvance(info.symbol);
    const double height = metrics.height();
    // drawText places text by its baseline, so the ascent is added to put the text box's middle at
    // the origin. Scaling then grows the symbol about its centre instead of a corner.
    const QPointF baseline(-width / 2, -height / 2 + metrics.ascent());
    const QRectF bounds(-width / 2, -height / 2, width, height);

    painter.save();
    // The symbol rests 15 pixels above the point. With the shift it starts 10 below it and ends 35
    // above, as y grows downwards.
    painter.translate(at.x(), at.y() + shift - 15);
    painter.scale(scale, scale);
    const auto drawSymbol = [&](QPainter& target, VfxArgb color) {
        target.setFont(font);
        target.setPen(colorOf(color));
        target.drawText(baseline, info.symbol);
    };
    // The shadows beneath the symbol: two wide glows of the suit colour and a tight white one.
    const struct {
        VfxArgb color;
        double blurRadius;
    } shadows[] = {{withOpacity(info.color, 0.8 * opacity), 16},
                   {withOpacity(info.color, 0.6 * opacity), 24},
                   {withOpacity(kWhite, 0.5 * opacity), 6}};
    // The shadows come first so that the sharp symbol covers their middle.
    for (const auto& shadow : shadows) {
        paintBlurred(painter, sigmaForBlurRadius(shadow.blurRadius), bounds,
                     [&](QPainter& layer) { drawSymbol(layer, shadow.color); });
    }
    drawSymbol(painter, withOpacity(info.color, opacity));
    painter.restore();
}

} // namespace

// Replaces the colour's alpha rather than multiplying it, so an already translucent colour can
// become more opaque. 0xFFE53935 at 0.5 gives 127.5, rounded to 128, hence 0x80E53935; opacities
// outside 0 to 1 are clamped.
VfxArgb withOpacity(VfxArgb color, double opacity) {
    const auto alpha = static_cast<VfxArgb>(std::lround(255.0 * clamp01(opacity)));
    return (color & 0x00FFFFFFu) | (alpha << 24);
}

// Maps progress 0 to 1 onto a curve that starts at 0 and ends at 1. The time is not clamped, and
// the result may leave that range in between: elastic dips below 0 and back passes 1, so callers
// must cope with both.
double applyEasing(VfxEasing easing, double t) {
    switch (easing) {
    case VfxEasing::linear:
        return t;
    case VfxEasing::easeIn:
        return t * t;
    case VfxEasing::easeOut:
        return 1 - (1 - t) * (1 - t);
    case VfxEasing::easeInOut:
        // The two halves meet at 0.5: an input of 0.25 gives 0.125 and 0.75 gives 0.875.
        return t < 0.5 ? 2 * t * t : 1 - (2 - 2 * t) * (2 - 2 * t) / 2;
    // Four parabolas joined where each reaches 1, at t = 4/11, 8/11 and 10/11, and again at the
    // end. Between these touches the value dips to 0.75, 0.9375 and 0.984375. The offsets and the
    // constants belong together, so changing one opens a jump at a join.
    case VfxEasing::bounce: {
        constexpr double n = 7.5625;
        constexpr double d = 2.75;
        if (t < 1 / d) {
            return n * t * t;
        }
        if (t < 2 / d) {
            const double u = t - 1.5 / d;
            return n * u * u + 0.75;
        }
        if (t < 2.5 / d) {
            const double u = t - 2.25 / d;
            return n * u * u + 0.9375;
        }
        const double u = t - 2.625 / d;
        return n * u * u + 0.984375;
    }
    case VfxEasing::elastic:
        // The formula gives about -0.0005 at 0, so the ends are returned exactly.
        if (t == 0) {
            return 0;
        }
        if (t == 1) {
            return 1;
        }
        return -std::pow(2.0, 10 * t - 10) * std::sin((10 * t - 10.75) * 2 * std::numbers::pi / 3);
    // Goes past the goal and settles back: at t = 0.5 the value is already about 1.09.
    case VfxEasing::back: {
        const double u = t - 1;
        return 1 + 2.70158 * u * u * u + 1.70158 * u * u;
    }
    }
    return t;
}

SuitInfo suitInfo(const std::string& suit) {
    std::string lower = suit;
    // The cast to unsigned char matters because tolower is undefined for negative values, which
    // bytes beyond ASCII have where char is signed.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "diamonds") {
        return {QStringLiteral("\u2666"), 0xFFE53935};
    }
    if (lower == "hearts") {
        return {QStringLiteral("\u2665"), 0xFFE91E63};
    }
    if (lower == "clubs") {
        return {QStringLiteral("\u2663"), 0xFF1E88E5};
    }
    if (lower == "spades") {
        return {QStringLiteral("\u2660"), 0xFF7E57C2};
    }
    // An unknown or empty suit still gives something to draw, a grey question mark.
    return {QStringLiteral("?"), 0xFF9E9E9E};
}

QPointF projectilePosition(const VfxLayer& layer, double progress, const std::optional<QPointF>& source,
                           const std::optional<QPointF>& target) {
    // With one point known the projectile stands still there, and with none it is at (0, 0), so a
    // projectile layer always gets a place.
    if (!source || !target) {
        return target ? *target : source ? *source : QPointF(0, 0);
    }
    const double k = applyEasing(layer.easing, progress);
    const double x = source->x() + (target->x() - source->x()) * k;
    double y = source->y() + (target->y() - source->y()) * k;
    const double arc = layer.projectile_arc.value_or(0.0);
    if (arc > 0) {
        // Subtracting lifts the path, as y grows downwards. The sine follows the eased value, so
        // the peak is at half the way, not half the time: from (0, 0) to (100, 0) with arc 40, an
        // eased 0.5 gives (50, -40).
        y -= arc * std::sin(k * std::numbers::pi);
    }
    return {x, y};
}

ParticleSystem::ParticleSystem(VfxParticleConfig config, std::vector<VfxArgb> colors, double delay,
                               std::optional<uint32_t> seed)
    : m_config(config), m_colors(std::move(colors)), m_delay(delay), m_seed(seed) {}

void ParticleSystem::initialize(QPointF origin, double startTime) {
    // Called on every frame, but only the first call counts. The burst keeps its first origin if
    // the effect's point later moves, and it is not emitted again when its layer loops.
    if (m_initialized) {
        return;
    }
    m_initialized = true;
    // A seed repeats a burst only while the numbers are drawn in the same order. Adding, removing
    // or moving a draw below changes every seeded burst, and the emission shape also decides how
    // many draws each particle takes.
    SeededRandom random = m_seed ? SeededRandom(*m_seed) : SeededRandom::unseeded();
    const auto u = [&random]() { return random.nextDouble(); };
    // An even spread of up to the variance either way: speed 100 with variance 20 gives 80 to 120.
    const auto spread = [&u](double variance) { return variance * 2 * (u() - 0.5); };
    const VfxParticleConfig& c = m_config;
    const double toRadians = std::numbers::pi / 180;
    // A negative count is raised to 0 first; converted to an unsigned size it would ask for an
    // enormous reservation.
    m_particles.reserve(static_cast<std::size_t>(std::max<int64_t>(c.count, 0)));
    for (int64_t i = 0; i < c.count; ++i) {
        Particle particle;
        particle.position = origin;
        // Only circle and ring move the starting place; every other shape starts at the origin.
        // The distance in a circle is drawn evenly along the radius, so particles are denser near
        // its centre.
        if (c.emit_shape == VfxShape::circle) {
            const double theta = u() * 2 * std::numbers::pi;
            const double distance = u() * c.emit_radius;
            particle.position += QPointF(std::cos(theta), std::sin(theta)) * distance;
        } else if (c.emit_shape == VfxShape::ring) {
            const double theta = u() * 2 * std::numbers::pi;
            particle.position += QPointF(std::cos(theta), std::sin(theta)) * c.emit_radius;
        }
        // The fan reaches half the spread to each side: angle -90 with spread 60 gives -120 to -60
        // degrees, which is upwards on screen.
        const double direction = (c.emit_angle + c.emit_spread * (u() - 0.5)) * toRadians;
        const double speed = c.speed + spread(c.speed_variance);
        particle.velocity = QPointF(std::cos(direction), std::sin(direction)) * speed;
        // A large variance can make the life zero or negative; update then drops the particle.
        particle.life = particle.maxLife = c.lifetime + spread(c.lifetime_variance);
        particle.size = particle.initialSize = c.size + spread(c.size_variance);
        particle.color =
            m_colors.empty()
                ? kWhite
                : m_colors[static_cast<std::size_t>(random.nextInt(static_cast<int64_t>(m_colors.size())))];
        particle.rotation = u() * 360;
        particle.rotationSpeed = c.rotation + spread(c.rotation_variance);
        // Births are scattered over a tenth of a second after the layer's delay, so the burst does
        // not appear all at once.
        particle.birthTime = startTime + m_delay + u() * 0.1;
        particle.opacity = 1;
        m_particles.push_back(particle);
    }
}

void ParticleSystem::update(double now, double dt) {
    const VfxParticleConfig& c = m_config;
    for (Particle& particle : m_particles) {
        if (now < particle.birthTime) {
            continue;
        }
        // Age comes from the clock, not from summed steps. After a stall particles still expire on
        // time, although their movement is limited to the clamped step.
        const double age = now - particle.birthTime;
        if (age > particle.maxLife || !(particle.maxLife > 0)) {
            particle.life = 0;
            continue;
        }
        particle.life = particle.maxLife - age;
        // Drag slows only the sideways speed and gravity changes only the vertical one. The
        // velocity is updated before the position, so the new speed already counts in this step.
        particle.velocity = QPointF(particle.velocity.x() * (1 - c.drag * dt), particle.velocity.y() + c.gravity * dt);
        particle.position += particle.velocity * dt;
        particle.rotation += particle.rotationSpeed * dt;
        // The share of the life already spent, from 0 to 1. Halfway, a size of 8 with
        // size_over_life 0.5 has become 6.
        const double q = 1 - particle.life / particle.maxLife;
        particle.size = particle.initialSize * (1 + (c.size_over_life - 1) * q);
        // With fades of 0.1 and 0.3, the opacity is 0.5 at q = 0.05 and again at q = 0.85. A fade
        // of 0 fails its comparison, so it is never divided by, and where the two overlap the
        // fade-in wins.
        if (q < c.fade_in) {
            particle.opacity = q / c.fade_in;
        } else if (q > 1 - c.fade_out) {
            particle.opacity = (1 - q) / c.fade_out;
        } else {
            particle.opacity = 1;
        }
    }
    // Removed in one pass after the loop, since erasing inside it would invalidate the iteration.
    // Unborn particles stay because they still hold their full life.
    std::erase_if(m_particles, [](const Particle& particle) { return !(particle.life > 0); });
}

EffectState EffectState::forInstance(VfxInstance instance, std::optional<uint32_t> seed) {
    EffectState state;
    // The instance must have a definition; it is read here without a check.
    for (const VfxLayer& layer : instance.definition->layers) {
        if (layer.particles) {
            std::optional<uint32_t> layerSeed;
            if (seed) {
                // Each particle layer gets its own seed so that bursts differ: seed 7 with three
                // such layers gives 7, 8 and 9.
                layerSeed = *seed + static_cast<uint32_t>(state.particleSystems.size());
            }
            state.particleSystems.emplace_back(*layer.particles, layer.gradientColors(), layer.delay, layerSeed);
        }
    }
    // Moved only after the loop, which still reads the definition through the instance.
    state.instance = std::move(instance);
    return state;
}

VfxPainter::VfxPainter(std::vector<EffectState*> effects, int64_t timeUs)
    : m_effects(std::move(effects)), m_timeUs(timeUs) {}

double VfxPainter::lastFrameTime() { return g_lastFrameTime; }

// The next paint then counts as a first frame and uses the fixed first step.
void VfxPainter::resetLastFrameTime() { g_lastFrameTime = 0; }

void VfxPainter::paint(QPainter& painter, QSize size) {
    (void)size;
    const double now = time();
    // Taken once per paint, so all effects move by the same step. A clock that went backwards
    // gives 0, not a negative step.
    const double dt = g_lastFrameTime > 0 ? std::clamp(now - g_lastFrameTime, 0.0, kLongestStep) : kFirstFrameStep;
    g_lastFrameTime = now;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (EffectState* state : m_effects) {
        if (state && state->instance.definition) {
            paintEffect(painter, *state, dt);
        }
    }
    painter.restore();
}

void VfxPainter::paintEffect(QPainter& painter, EffectState& state, double dt) {
    const VfxInstance& instance = state.instance;
    const VfxDefinition& definition = *instance.definition;
    const double elapsed = instance.elapsedAt(m_timeUs);
    const std::optional<QPointF>& source = instance.sourceOffset;
    const std::optional<QPointF>& target = instance.targetOffset;

    for (const VfxLayer& layer : definition.layers) {
        const double delay = layer.delay;
        const double duration = layer.duration;
        // Both ends are included: delay 0.5 and duration 1 show the layer from 0.5 to 1.5 s. A
        // looping layer is drawn for as long as its effect is painted.
        if (elapsed < delay || (elapsed - delay > duration && !layer.loop)) {
            continue;
        }
        const double local = elapsed - delay;
        // A layer without a duration stays at its end state, which also avoids dividing by zero. A
        // loop of 0.4 s at local time 1.0 is 0.2 s into its third pass, so its progress is 0.5.
        double progress = 1;
        if (duration > 0) {
            progress = layer.loop ? std::fmod(local, duration) / duration : clamp01(local / duration);
        }
        std::optional<QPointF> at;
        switch (layer.category) {
        case VfxCategory::projectile:
            at = projectilePosition(layer, progress, source, target);
            break;
        case VfxCategory::impact:
        case VfxCategory::aura:
            // The anchor is a preference: when its point is missing, the other one is used.
            at = layer.anchor == "source" ? (source ? source : target) : (target ? target : source);
            break;
        case VfxCategory::trail:
        case VfxCategory::screen:
            at = target ? target : source;
            break;
        case VfxCategory::beam:
            if (source && target) {
                paintBeam(painter, layer, *source, *target, progress);
            }
            break;
        }
        if (at) {
            paintLayer(painter, layer, *at, progress, local);
        }
    }

    // Particles and the suit symbol share this point, whatever the anchor or category of the
    // layers. Without any point the particles are not created yet, so a later frame that has one
    // can still start them.
    const std::optional<QPointF> origin = target ? target : source;
    if (!origin) {
        return;
    }
    const double now = time();
    for (ParticleSystem& system : state.particleSystems) {
        // Births count from the effect's start, not from this frame, so a burst first painted late
        // is already partly aged. Creating, moving and drawing must stay in this order, or the
        // first frame would show nothing or unmoved particles.
        system.initialize(*origin, instance.startSeconds());
        system.update(now, dt);
        paintParticles(painter, system, now);
    }
    if (instance.suit) {
        // The duration counts a looping layer once, so the symbol fades after one pass even if the
        // layers go on.
        paintSuitOverlay(painter, *origin, *instance.suit, elapsed, definition.calculatedDuration());
    }
}

} // namespace zd
