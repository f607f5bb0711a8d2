#pragma once

#include "game/core/models/position.h"

#include <vector>

namespace zd {

// The cells a unit of width x height covers when its position is anchor. The anchor sits in
// the exact middle of odd sizes and in the upper-left of the middle of even ones. Row by row
// from the top, each row left to right; never clipped to the board.
std::vector<Position> computeFootprint(const Position& anchor, int width, int height);

// Whether position is one of computeFootprint(anchor, width, height), without building it.
bool isInFootprint(const Position& position, const Position& anchor, int width, int height);

} // namespace zd
