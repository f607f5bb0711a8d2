#pragma once

// Header only: the screens library is compiled in batches of its sources, and a source of its own
// would move every later source into another batch.

#include <algorithm>
#include <cmath>

namespace zd {

// The columns and tile size of a grid whose tiles are at most maxTileWidth wide: as many columns
// as keep every tile within that width, the tiles sharing the width left between the gaps, their
// height following from width : height = aspect.
struct TileGridShape {
    int columns = 1;
    double tileWidth = 1;
    double tileHeight = 1;

    static TileGridShape forWidth(double width, double maxTileWidth, double aspect, double gap) {
        TileGridShape shape;
        shape.columns = std::max(1, static_cast<int>(std::ceil((width + gap) / (maxTileWidth + gap))));
        shape.tileWidth = std::max(1.0, (width - (shape.columns - 1) * gap) / shape.columns);
        shape.tileHeight = shape.tileWidth / aspect;
        return shape;
    }

    int rowsFor(int count) const { return (count + columns - 1) / columns; }
};

} // namespace zd
