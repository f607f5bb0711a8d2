/*
 * Gives terrain its board colour and its icon name from fixed switch tables. The two tile
 * functions look at the tile's upgrade first and hand the rest to the two base type functions,
 * passing no type for a null tile. The code keeps no state, so a result depends only on the
 * argument.
 */
#include "screens/debug/widgets/game_colors.h"

namespace zd {

namespace {

// Shared by the bridge terrain and the "wood_bridge" upgrade, so both look alike; the bush colour
// below serves its terrain and upgrade in the same way.
constexpr QRgb kWoodBridgeColor = 0xFF8B4789;
constexpr QRgb kBushColor = 0xFF2D5016;
constexpr QRgb kUnknownColor = 0xFF9E9E9E;

} // namespace

QRgb GameColors::getBaseTypeColor(std::optional<TileType> type) {
    if (!type) {
        return kUnknownColor;
    }
    switch (*type) {
    case TileType::grass:
        return 0xFF3D7A3D;
    case TileType::stoneFloor:
        return 0xFF6A6A6A;
    case TileType::river:
        return 0xFF4A90C2;
    case TileType::bridge:
        return kWoodBridgeColor;
    case TileType::water:
        return 0xFF2E5984;
    case TileType::hazard:
        return 0xFFAA4444;
    case TileType::blocked:
        return 0xFF2A2A2A;
    case TileType::bush:
        return kBushColor;
    case TileType::coast:
        return 0xFFD4B896;
    case TileType::ocean:
        return 0xFF1A5F7A;
    case TileType::riverOcean:
        return 0xFF2E7D9A;
    }
    // The switch has no default, which lets a compiler warn about a newly added terrain; a value
    // outside the listed ones ends here.
    return kUnknownColor;
}

std::string GameColors::getBaseTypeIcon(std::optional<TileType> type) {
    if (!type) {
        return "help_outline";
    }
    switch (*type) {
    case TileType::grass:
        return "grass";
    case TileType::stoneFloor:
        return "square";
    case TileType::river:
        return "water";
    case TileType::bridge:
        return "architecture";
    case TileType::water:
        return "waves";
    case TileType::hazard:
        return "warning";
    case TileType::blocked:
        return "block";
    case TileType::bush:
        return "park";
    case TileType::coast:
        return "beach_access";
    case TileType::ocean:
        return "sailing";
    case TileType::riverOcean:
        return "help_outline";
    }
    return "help_outline";
}

QRgb GameColors::getTileColor(const Tile* tile) {
    if (!tile) {
        return getBaseTypeColor(std::nullopt);
    }
    if (tile->upgrade) {
        if (tile->upgrade->type == "wood_bridge") {
            return kWoodBridgeColor;
        }
        if (tile->upgrade->type == "bush") {
            return kBushColor;
        }
    }
    return getBaseTypeColor(tile->type);
}

std::string GameColors::getTileIcon(const Tile* tile) {
    if (!tile) {
        return getBaseTypeIcon(std::nullopt);
    }
    // The upgrade names here must stay in step with those in getTileColor(), or a cell would show
    // the colour of one thing and the icon of another.
    if (tile->upgrade) {
        if (tile->upgrade->type == "wood_bridge") {
            return "architecture";
        }
        if (tile->upgrade->type == "bush") {
            return "park";
        }
    }
    return getBaseTypeIcon(tile->type);
}

} // namespace zd
