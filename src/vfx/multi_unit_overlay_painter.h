#pragma once

#include "game/core/models/ordered_hash_map.h"
#include "game/core/models/position.h"
#include "vfx/unit_overlay.h"

#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

class QPainter;

namespace zd {

struct BuffIconEntry;

// Paints every unit overlay of one frame in one pass: the kill-stack orbs with the soul
// absorption of a fresh stack, the shield aura, the buff badge (or a ring of flames), the status
// badge with its damage-over-time drop, and their stack badges. It keeps no state: a new one is
// made for every frame, and every periodic motion is a function of the frame's time.
class MultiUnitOverlayPainter {
public:
    struct Inputs {
        // In the order they are painted; later ones over earlier ones.
        OrderedHashMap<std::string, UnitOverlay> overlays;
        // Unit id -> the top-left corner of the unit's anchor cell on screen.
        std::unordered_map<std::string, QPointF> screenPositions;
        // Unit id -> the unit's anchor cell.
        std::unordered_map<std::string, Position> boardPositions;
        // Unit id -> width and height in cells; (1, 1) when missing.
        std::unordered_map<std::string, QSize> footprints;
        // Wall-clock seconds, millisecond resolution: the clock of every periodic motion.
        double timeSeconds = 0;
        QSizeF cellSize{64, 64};
        // Wall-clock milliseconds that an overlay's age is measured against; the clock now when
        // empty.
        std::optional<int64_t> nowMs = std::nullopt;
    };

    // Reads the inputs while it paints: they outlive the painter, which lasts one frame.
    explicit MultiUnitOverlayPainter(const Inputs& inputs);

    // Paints into the painter's current coordinates; the painter's state is as before afterwards.
    void paint(QPainter& painter) const;
    // Everything paint() may touch, in the same coordinates; empty when nothing shows.
    QRectF paintedBounds() const;
    // The layer repaints on every frame.
    static bool shouldRepaint() { return true; }

    // How strongly a shield is drawn: 0.4 + 0.6 x its fill (full without a maximum).
    static double shieldIntensity(const UnitOverlay& overlay);
    // The pulse of a status badge, cycles per second: 2.5 with damage over time.
    static double statusPulseFrequency(const UnitOverlay& overlay);
    // The angle from the unit towards the cell the last kill came from, when it has one that is
    // not the unit's own cell.
    static std::optional<double> killSourceDirection(const UnitOverlay& overlay,
                                                     const std::optional<Position>& unitCell);

    static double easeOutCubic(double x);
    static double easeOutBack(double x);

private:
    struct Place {
        QPointF centre;
        double scale = 1;
    };

    double _ageSeconds(const UnitOverlay& overlay) const;

    void _paintKillStackOverlay(QPainter& p, const UnitOverlay& overlay, const std::optional<Position>& cell,
                                const Place& place) const;
    void _drawChargeOrb(QPainter& p, QPointF centre, int index, int count, const KillStackOverlayConfig& config,
                        double pulse, double progress, const QColor& color) const;
    void _drawSpawnTrail(QPainter& p, QPointF start, QPointF end, const QColor& color, double progress) const;
    void _drawStackCountBadge(QPainter& p, QPointF centre, int count, const QColor& color,
                              const KillStackOverlayConfig& config) const;
    void _drawSoulAbsorption(QPainter& p, QPointF centre, const QColor& color, std::optional<double> direction,
                             double age) const;
    void _drawConvergingWisps(QPainter& p, QPointF centre, double progress, double direction, double size,
                              const QColor& color) const;
    void _drawImplosionRings(QPainter& p, QPointF centre, double progress, double size, const QColor& color) const;
    void _drawAbsorptionCore(QPainter& p, QPointF centre, double progress, double size, const QColor& color) const;
    void _drawAmbientParticles(QPainter& p, QPointF centre, double progress, double size) const;

    void _paintShieldOverlay(QPainter& p, const UnitOverlay& overlay, const Place& place) const;
    void _drawShieldGlowRing(QPainter& p, QPointF centre, double pulse, double intensity) const;
    void _drawShieldArcs(QPainter& p, QPointF centre, double pulse, double rotation, double intensity) const;
    void _drawShieldParticles(QPainter& p, QPointF centre, double pulse, double rotation, double intensity) const;
    void _drawShieldInnerAura(QPainter& p, QPointF centre, double pulse, double intensity) const;

    void _paintBuffOverlay(QPainter& p, const UnitOverlay& overlay, const Place& place) const;
    void _drawGenericBuffArrow(QPainter& p, QPointF at) const;
    void _paintFlameBuffOverlay(QPainter& p, const UnitOverlay& overlay, const Place& place) const;
    void _drawSingleFlame(QPainter& p, QPointF base, QPointF tip, double height, double flicker) const;
    void _drawFlameEmbers(QPainter& p, QPointF centre, double ringRadius) const;
    void _drawFlameIconBadge(QPainter& p, QPointF at, int64_t stacks) const;

    void _paintStatusOverlay(QPainter& p, const UnitOverlay& overlay) const;
    void _drawGenericDebuffArrow(QPainter& p, QPointF at) const;
    void _drawDotIndicator(QPainter& p, QPointF at, double pulse) const;

    void _drawIconGlyph(QPainter& p, QPointF at, const BuffIconEntry& glyph, const QColor& color, double size) const;
    void _drawMiniStackBadge(QPainter& p, QPointF at, int64_t stacks, const QColor& color) const;

    const Inputs& m_inputs;
    int64_t m_nowMs;
};

} // namespace zd
