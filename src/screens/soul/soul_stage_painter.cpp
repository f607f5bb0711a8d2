/*
 * Paints the veil and the stage behind the attack for one frame. The fade-in is read once and
 * drives both the veil's opacity and the arena's growth, while the simulation supplies the mode,
 * beat and elapsed time. Arena coordinates are scaled from a 1280 by 720 space whose origin lands
 * mid-canvas.
 */
#include "screens/soul/soul_stage_painter.h"

#include "soul_core/soul_sim.h"
#include "utils/easing.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zd {

double soulProgress(const std::function<double()>& progress) {
    if (!progress) {
        return 0;
    }
    const double value = progress();
    // NaN would pass through the clamp and reach the geometry and opacity.
    if (std::isnan(value)) {
        return 0;
    }
    return std::clamp(value, 0.0, 1.0);
}

SoulStagePainter::SoulStagePainter(const SoulSim& sim, std::function<double()> fadeIn)
    : m_sim(sim), m_fadeIn(std::move(fadeIn)) {}

SoulScreenFit SoulStagePainter::fit(QSizeF size) {
    // The smaller ratio keeps the whole space visible: 1600 by 720 gives min(1.25, 1) = 1.
    return {std::min(size.width() / 1280, size.height() / 720), QPointF(size.width() / 2, size.height() / 2)};
}

QRectF SoulStagePainter::stageRect(const SoulSim& sim, QSizeF size, double progress) {
    const SoulScreenFit screen = fit(size);
    // easeOutBack overshoots 1, so the arena briefly exceeds its final size; its centre is not
    // scaled by k and stays put.
    const double k = CubicEasing::easeOutBack.transform(std::clamp(progress, 0.0, 1.0));
    const SoulVec centre = sim.arena.center();
    const double width = sim.arena.width() * screen.scale * k;
    const double height = sim.arena.height() * screen.scale * k;
    const QPointF mid = screen.centre + QPointF(centre.x, centre.y) * screen.scale;
    return {mid.x() - width / 2, mid.y() - height / 2, width, height};
}

double SoulStagePainter::beatPulse(const SoulSim& sim) {
    const SoulPhaseDef& phase = sim.currentPhase();
    if (phase.soulMode != "club") {
        return 0;
    }
    double pulse = 0;
    for (const SoulNoteDef& note : phase.notes) {
        const double since = sim.phaseTime - note.atSec;
        if (since < 0) {
            // Stopping here relies on notes being in ascending atSec order.
            break;
        }
        if (since > 0.45) {
            continue;
        }
        // Fades linearly from 1: 0.09 s after a note gives 0.8.
        pulse = std::max(pulse, 1 - since / 0.45);
    }
    return pulse;
}

void SoulStagePainter::paint(QPainter& painter, QSizeF size) {
    const double f = soulProgress(m_fadeIn);
    const double e = CubicEasing::easeOut.transform(f);
    QColor veil(Qt::black);
    veil.setAlphaF(static_cast<float>(std::clamp(0.86 * e, 0.0, 1.0)));
    painter.fillRect(QRectF(QPointF(0, 0), size), veil);
    m_chrome.paintBehind(painter, size, stageRect(m_sim, size, f), m_sim.soulMode(), e, beatPulse(m_sim),
                         m_sim.elapsed);
}

} // namespace zd
