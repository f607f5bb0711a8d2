#pragma once

#include "game/core/models/tile.h"

#include <QColor>

#include <optional>
#include <string>

namespace zd {

// The terrain colours and icons of the board cells and the tile panel. A tile upgrade that the
// board knows (a wood bridge, a bush) overrides its terrain; any other upgrade shows the terrain.
class GameColors {
public:
    // The upgrade rule, then the terrain's colour; a missing tile counts as no terrain.
    static QRgb getTileColor(const Tile* tile);
    // The same rule for the Material icon name.
    static std::string getTileIcon(const Tile* tile);
    // Grey 500 for no terrain.
    static QRgb getBaseTypeColor(std::optional<TileType> type);
    static std::string getBaseTypeIcon(std::optional<TileType> type);
};

} // namespace zd
