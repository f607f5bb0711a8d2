#pragma once

#include <QSizeF>

class QPainter;

namespace zd {

// One frame of the severance animation that plays when a card leaves a socket slot: a dark
// backdrop, a violet glow ring, a rift opening down the middle, cracks and shards flying out, a
// bright flash and a frame, each over its own window of the animation's progress. The cracks and
// shards come from two generators seeded 42 and 137 anew in every paint, so they keep their shape
// from frame to frame and only grow, move and fade with the progress: the painter needs no state
// beyond it.
class ZerithSeverancePainter {
public:
    // progress: the eased destruction progress, 0..1.
    explicit ZerithSeverancePainter(double progress) : m_progress(progress) {}

    double progress() const { return m_progress; }

    // Paints the frame on a canvas of the tile's size with its top left at the painter's origin.
    void paint(QPainter& painter, QSizeF size) const;

    bool shouldRepaint(const ZerithSeverancePainter& old) const { return old.m_progress != m_progress; }

    // A rise, hold and fall: x / a below a, 1 - (x - b) / (1 - b) above b, 1 between.
    static double envelope(double x, double a, double b);

    // The severance view over the progress t: its opacity, and the scale about its centre, which
    // swells to 1.08 by t = 0.15, holds, and shrinks to 0.7 from t = 0.6 on.
    static double viewOpacity(double t);
    static double viewScale(double t);

private:
    double m_progress;
};

} // namespace zd
