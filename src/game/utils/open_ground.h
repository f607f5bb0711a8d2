#pragma once

#include "game/core/models/tile.h"

namespace zd {

// Ground a structure can be put on from a card: not water of any kind, not a bridge, not a
// blocked tile. Both the player's placement cells and the computer's choice of cell ask it.
inline bool isOpenGround(TileType type) {
    switch (type) {
    case TileType::river:
    case TileType::ocean:
    case TileType::riverOcean:
    case TileType::water:
    case TileType::bridge:
    case TileType::blocked:
        return false;
    default:
        return true;
    }
}

} // namespace zd
