#pragma once

// Paints running visual effects on any QPainter: each layer by its category (projectile glow,
// impact burst, aura, beam, or a plain disc for trails and screen layers), the particle bursts
// and the card-suit symbol over the effect. Everything is driven by time: a layer's progress
// comes from the effect's elapsed time and the layer's delay and duration; only the particle
// systems change from frame to frame.

#include "vfx/vfx_definition.h"
#include "vfx/vfx_instance.h"

#include <QColor>
#include <QPointF>
#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class QPainter;

namespace zd {

// One particle, in logical screen pixels.
struct Particle {
    QPointF position;
    // Pixels per second.
    QPointF velocity;
    // Seconds left; 0 once dead.
    double life = 0;
    double maxLife = 0;
    // Radius now and at birth.
    double size = 0;
    double initialSize = 0;
    VfxArgb color = kVfxOpaqueWhite;
    // Degrees, and degrees per second.
    double rotation = 0;
    double rotationSpeed = 0;
    // Seconds since the epoch from which the particle moves.
    double birthTime = 0;
    double opacity = 1;
};

// The burst of one particle layer: made when the effect starts, filled on the first frame that
// has a place for the effect, then moved every frame. Its list only shrinks.
class ParticleSystem {
public:
    // colors are the layer's gradient colours; delay its delay in seconds. Without a seed the
    // particles are drawn from an unseeded generator.
    ParticleSystem(VfxParticleConfig config, std::vector<VfxArgb> colors, double delay,
                   std::optional<uint32_t> seed = std::nullopt);

    // Makes the particles at origin for an effect that started at startTime (seconds since the
    // epoch); later calls do nothing.
    void initialize(QPointF origin, double startTime);
    // Moves the particles to now (seconds since the epoch) by the step dt and drops the dead.
    void update(double now, double dt);

    const VfxParticleConfig& config() const { return m_config; }
    const std::vector<VfxArgb>& colors() const { return m_colors; }
    double delay() const { return m_delay; }
    bool isInitialized() const { return m_initialized; }
    std::vector<Particle>& particles() { return m_particles; }
    const std::vector<Particle>& particles() const { return m_particles; }

private:
    VfxParticleConfig m_config;
    std::vector<VfxArgb> m_colors;
    double m_delay;
    std::optional<uint32_t> m_seed;
    std::vector<Particle> m_particles;
    bool m_initialized = false;
};

// A running effect as a board overlay keeps it: the instance with its screen points, and one
// particle system per particle layer, in layer order.
struct EffectState {
    VfxInstance instance;
    std::vector<ParticleSystem> particleSystems;

    // The state of an instance that already carries its screen points, with fresh particle systems.
    static EffectState forInstance(VfxInstance instance, std::optional<uint32_t> seed = std::nullopt);
};

// The symbol and colour shown for a card suit.
struct SuitInfo {
    QString symbol;
    VfxArgb color;
};

// Suits compared in lower case; anything else is a grey "?".
SuitInfo suitInfo(const std::string& suit);

// The easing curve applied to a progress t in 0 .. 1.
double applyEasing(VfxEasing easing, double t);

// The colour with its alpha replaced by 255 x opacity, rounded (opacity clamped to 0 .. 1).
VfxArgb withOpacity(VfxArgb color, double opacity);

// Where a projectile layer stands at progress p between the source S and target T points.
QPointF projectilePosition(const VfxLayer& layer, double progress, const std::optional<QPointF>& source,
                           const std::optional<QPointF>& target);

// Draws the effects of one frame. Built anew for every frame with the effects in drawing order
// and the frame's wall-clock time.
class VfxPainter {
public:
    VfxPainter(std::vector<EffectState*> effects, int64_t timeUs);

    // Draws every effect in order. The size is not used.
    void paint(QPainter& painter, QSize size);
    // The frame's time in seconds since the epoch.
    double time() const { return static_cast<double>(m_timeUs) / 1e6; }

    // The time of the last frame painted by any painter, in seconds (0 before the first).
    static double lastFrameTime();
    // Forgets the last frame (tests).
    static void resetLastFrameTime();

private:
    void paintEffect(QPainter& painter, EffectState& state, double dt);

    std::vector<EffectState*> m_effects;
    int64_t m_timeUs;
};

} // namespace zd
