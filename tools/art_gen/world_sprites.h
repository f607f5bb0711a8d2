#pragma once

#include <QDir>
#include <QImage>

namespace zd::art {

// The star chart's inventory icon: a sheet of four 64 × 64 frames in one row, a rolled chart whose
// stars twinkle in turn.
QImage paintStarChartSheet();

// Writes the world's animated item icons under the assets folder ("world/sprites/star_chart.png");
// false (with a line) when a file cannot be written.
bool writeWorldSprites(const QDir& assets);

} // namespace zd::art
