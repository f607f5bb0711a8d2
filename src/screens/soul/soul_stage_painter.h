#pragma once

// What lies behind a running soul attack: a dark veil over the page beneath and the stage.

#include "screens/soul/soul_stage_chrome.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <functional>

class QPainter;

namespace zd {

class SoulSim;

// The simulation's plane on the screen: its origin at the window's centre, scaled so that a
// 1280 × 720 layout fits the window.
struct SoulScreenFit {
    double scale = 1;
    QPointF centre;
};

class SoulStagePainter {
public:
    // fadeIn gives the overlay's fade-in progress; it is clamped to 0..1 when read.
    SoulStagePainter(const SoulSim& sim, std::function<double()> fadeIn);

    // Draws one frame; the simulation is only read.
    void paint(QPainter& painter, QSizeF size);

    static SoulScreenFit fit(QSizeF size);
    // The arena on the screen; it pops open with the fade-in, overshooting a little.
    static QRectF stageRect(const SoulSim& sim, QSizeF size, double progress);
    // 1 on each rhythm note's time, falling to 0 over 0.45 s; 0 outside the club mode.
    static double beatPulse(const SoulSim& sim);

    const SoulStageChrome& chrome() const { return m_chrome; }

private:
    const SoulSim& m_sim;
    std::function<double()> m_fadeIn;
    SoulStageChrome m_chrome;
};

// A progress callback's value clamped to 0..1; an empty callback or a value that is not a number
// reads as 0.
double soulProgress(const std::function<double()>& progress);

} // namespace zd
