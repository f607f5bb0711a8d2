#pragma once

#include "game/core/models/game_enums.h"
#include "game/core/models/position.h"
#include "game/core/models/tile.h"

#include <nlohmann/json_fwd.hpp>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

// A board map that cannot be read; what() says which entry and key are wrong.
class BoardMapError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The built-in 15 x 15 board: rows 0 to 14 in order, each row's columns 0 to 14 in order.
TileMap createBoardTiles();

// Terrain of a cell of the built-in board.
TileType getTileTypeForPosition(int row, int col);

// Whether a cell of the built-in board is one of the starting-wall cells.
bool isWallPosition(int row, int col);

// The board a map file describes: the cells listed under "tiles", in list order (a later entry
// for the same cell replaces the earlier one and keeps its place); cells not listed do not
// exist. Without "tiles" (absent or null) the built-in board is built instead.
// Throws BoardMapError, building nothing, when the map is not an object, "tiles" is not an
// array, an entry is not an object, "row" or "col" is missing or not an integer, "type" is
// missing or not a string, or "upgrade" or "artVariant" is present and not a string.
TileMap createBoardTilesFromMap(const nlohmann::ordered_json& map);

// A map file's tile type name ("stone_floor", "river_ocean", ...); an unknown name is grass.
TileType _parseTileTypeString(std::string_view name);

// The twelve starting-wall cells of a side, in the order the walls are numbered. Column 7 of
// rows 3 and 11 stays open as the gate.
std::vector<Position> getWallPositions(Player player);

} // namespace zd
