/*
 * Builds the tile map of a board, either from fixed coordinate rules or from a parsed JSON map.
 * The built-in path asks for terrain and upgrade cell by cell, and the terrain rules in turn
 * consult the wall rules. The JSON path checks each entry before adding its tile and falls back to
 * the built-in board when no tile list is given. The wall cells are expressed twice, as a test and
 * as ordered lists, and the two must be changed together.
 */
#include "game/core/board/board_layout.h"

#include <nlohmann/json.hpp>

#include <climits>
#include <cstdint>
#include <optional>

namespace zd {
namespace {

constexpr int kDefaultBoardSize = 15;

bool inBaseColumns(int col) { return col >= 5 && col <= 9; }
// Three rows at each end of the board, so together with columns 5 to 9 each base measures 5 by 3
// cells.
bool inBaseRows(int row) { return (row >= 0 && row <= 2) || (row >= 12 && row <= 14); }

// The bridges all lie on row 7, the river row, at column 2 and columns 6 to 8. The four bushes sit
// two rows to either side of it.
std::optional<TileUpgrade> defaultUpgrade(int row, int col) {
    if (row == 7 && (col == 2 || col == 6 || col == 7 || col == 8)) {
        return TileUpgrade::woodBridge();
    }
    if ((row == 5 || row == 9) && (col == 2 || col == 11)) {
        return TileUpgrade::bush();
    }
    return std::nullopt;
}

std::string entryName(std::size_t index) { return "Board map: tiles[" + std::to_string(index) + "]"; }

// Reads a required integer and refuses one that does not fit an int, so the final narrowing cast
// cannot change the value. For example, 2147483648 is reported as out of range instead of wrapping
// to a negative row.
int readCoordinate(const nlohmann::ordered_json& entry, const char* key, std::size_t index) {
    auto it = entry.find(key);
    if (it == entry.end() || !it->is_number_integer()) {
        throw BoardMapError(entryName(index) + " \"" + key + "\" is missing or not an integer");
    }
    bool inRange;
    // The JSON library stores unsigned and signed integers separately. Each is compared in its own
    // type, because a very large unsigned value read as int64_t could turn negative and pass the
    // check.
    if (it->is_number_unsigned()) {
        inRange = it->get<uint64_t>() <= static_cast<uint64_t>(INT_MAX);
    } else {
        const auto value = it->get<int64_t>();
        inRange = value >= INT_MIN && value <= INT_MAX;
    }
    if (!inRange) {
        throw BoardMapError(entryName(index) + " \"" + key + "\" is out of range");
    }
    return static_cast<int>(it->get<int64_t>());
}

// An optional text key: absent and null are the same; any other non-text value is an error.
std::optional<std::string> readOptionalString(const nlohmann::ordered_json& entry, const char* key, std::size_t index) {
    auto it = entry.find(key);
    if (it == entry.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_string()) {
        throw BoardMapError(entryName(index) + " \"" + key + "\" is not a string");
    }
    return it->get<std::string>();
}

} // namespace

// The first matching rule wins, so the order matters. Cell (7, 13) must be caught before the coast
// column and the river row, either of which would also match it. Cell (7, 14) is ocean, not river,
// and (7, 7) is river, not part of the stone path in columns 6 to 8.
TileType getTileTypeForPosition(int row, int col) {
    if (inBaseColumns(col) && inBaseRows(row)) {
        return TileType::stoneFloor;
    }
    if (isWallPosition(row, col)) {
        return TileType::stoneFloor;
    }
    if (row == 7 && col == 13) {
        return TileType::riverOcean;
    }
    if (col == 14) {
        return TileType::ocean;
    }
    if (col == 13) {
        return TileType::coast;
    }
    if (row == 7) {
        return TileType::river;
    }
    if (col >= 6 && col <= 8) {
        return TileType::stoneFloor;
    }
    return TileType::grass;
}

// The walls flank each base at columns 4 and 10 and close its front along row 3 or 11. Column 7 is
// missing from the front list, so (3, 7) is not a wall.
bool isWallPosition(int row, int col) {
    if (inBaseRows(row) && (col == 4 || col == 10)) {
        return true;
    }
    if (row == 3 || row == 11) {
        return col == 4 || col == 5 || col == 6 || col == 8 || col == 9 || col == 10;
    }
    return false;
}

TileMap createBoardTiles() {
    TileMap tiles;
    for (int row = 0; row < kDefaultBoardSize; ++row) {
        for (int col = 0; col < kDefaultBoardSize; ++col) {
            Tile tile(Position(row, col), getTileTypeForPosition(row, col));
            tile.upgrade = defaultUpgrade(row, col);
            tiles.insert_or_assign(tile.position, std::move(tile));
        }
    }
    return tiles;
}

TileMap createBoardTilesFromMap(const nlohmann::ordered_json& map) {
    if (!map.is_object()) {
        throw BoardMapError("Board map: the top level is not a JSON object");
    }
    auto tilesIt = map.find("tiles");
    // Only a missing or null list selects the built-in board. An empty array is accepted and gives
    // a map with no tiles.
    if (tilesIt == map.end() || tilesIt->is_null()) {
        return createBoardTiles();
    }
    if (!tilesIt->is_array()) {
        throw BoardMapError("Board map: \"tiles\" is not an array");
    }
    TileMap tiles;
    // Counts entries from 0 so that error messages can name the faulty one, as in "tiles[3]".
    std::size_t index = 0;
    for (const auto& entry : *tilesIt) {
        if (!entry.is_object()) {
            throw BoardMapError(entryName(index) + " is not an object");
        }
        const int row = readCoordinate(entry, "row", index);
        const int col = readCoordinate(entry, "col", index);
        auto typeIt = entry.find("type");
        if (typeIt == entry.end() || !typeIt->is_string()) {
            throw BoardMapError(entryName(index) + " \"type\" is missing or not a string");
        }
        const auto upgrade = readOptionalString(entry, "upgrade", index);
        const auto artVariant = readOptionalString(entry, "artVariant", index);

        Tile tile(Position(row, col), _parseTileTypeString(typeIt->get_ref<const std::string&>()));
        // An absent upgrade compares unequal to both names. Text other than these two passes
        // without an error and leaves the tile with no upgrade set here.
        if (upgrade == "wood_bridge") {
            tile.upgrade = TileUpgrade::woodBridge();
        } else if (upgrade == "bush") {
            tile.upgrade = TileUpgrade::bush();
        }
        tile.artVariant = artVariant;
        tiles.insert_or_assign(tile.position, std::move(tile));
        ++index;
    }
    return tiles;
}

// Matching is exact and case-sensitive, so "Grass" and a misspelled name both reach the final
// fallback.
TileType _parseTileTypeString(std::string_view name) {
    if (name == "grass") {
        return TileType::grass;
    }
    if (name == "stone_floor") {
        return TileType::stoneFloor;
    }
    if (name == "blocked") {
        return TileType::blocked;
    }
    if (name == "hazard") {
        return TileType::hazard;
    }
    if (name == "water") {
        return TileType::water;
    }
    if (name == "river") {
        return TileType::river;
    }
    if (name == "bridge") {
        return TileType::bridge;
    }
    if (name == "coast") {
        return TileType::coast;
    }
    if (name == "ocean") {
        return TileType::ocean;
    }
    if (name == "river_ocean") {
        return TileType::riverOcean;
    }
    if (name == "bush") {
        return TileType::bush;
    }
    return TileType::grass;
}

// The order is part of the result: the two side columns first, then the front row, with its corner
// cells at columns 4 and 10 last. Any player other than player2 gets the side at rows 11 to 14.
std::vector<Position> getWallPositions(Player player) {
    if (player == Player::player2) {
        return {{0, 4}, {1, 4}, {2, 4}, {0, 10}, {1, 10}, {2, 10}, {3, 5}, {3, 6}, {3, 8}, {3, 9}, {3, 4}, {3, 10}};
    }
    return {{12, 4}, {13, 4}, {14, 4}, {12, 10}, {13, 10}, {14, 10},
            {11, 5}, {11, 6}, {11, 8}, {11, 9},  {11, 4},  {11, 10}};
}

} // namespace zd
