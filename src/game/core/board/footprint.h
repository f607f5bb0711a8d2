#pragma once

#include "game/core/models/position.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace zd {

// The side of a footprint as the board uses it: a unit always covers at least its own cell,
// so a width or height below 1 (which the card reader refuses, but code can still build)
// counts as 1; the upper bound only keeps the conversion to int safe.
inline int footprintSide(int64_t extent) { return static_cast<int>(std::clamp<int64_t>(extent, 1, 1 << 16)); }

// The cells a unit of width x height covers when its position is anchor. The anchor sits in
// the exact middle of odd sizes and in the upper-left of the middle of even ones. Row by row
// from the top, each row left to right; never clipped to the board.
std::vector<Position> computeFootprint(const Position& anchor, int width, int height);

// Whether position is one of computeFootprint(anchor, width, height), without building it.
bool isInFootprint(const Position& position, const Position& anchor, int width, int height);

} // namespace zd
