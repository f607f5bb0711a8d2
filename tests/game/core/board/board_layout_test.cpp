/*
 * Checks the built-in board, the starting wall cells and the reading of a board from JSON. The
 * built-in board is compared cell by cell with a drawing of 15 rows of 15 letters, and it then
 * serves as the yardstick for maps without a tile list and for the shipped map file. The order of
 * a TileMap counts as well as its content, so several tests walk the map instead of only looking
 * cells up.
 */
#include "game/core/board/board_layout.h"

#include "platform/asset_bundle.h"
#include "platform/files.h"
#include "support/test_support.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>

namespace zd {
namespace {

using Json = nlohmann::ordered_json;

// One letter per cell as the board is drawn: G grass, S stone floor, W starting wall on stone
// floor, R river, C coast, O ocean, M river mouth; lower case b / h mark a bridge / bush on it.
const char* const kDefaultBoardRows[15] = {
    "GGGGWSSSSSWGGCO", "GGGGWSSSSSWGGCO", "GGGGWSSSSSWGGCO", "GGGGWWWSWWWGGCO", "GGGGGGSSSGGGGCO",
    "GGhGGGSSSGGhGCO", "GGGGGGSSSGGGGCO", "RRbRRRbbbRRRRMO", "GGGGGGSSSGGGGCO", "GGhGGGSSSGGhGCO",
    "GGGGGGSSSGGGGCO", "GGGGWWWSWWWGGCO", "GGGGWSSSSSWGGCO", "GGGGWSSSSSWGGCO", "GGGGWSSSSSWGGCO",
};

TEST(BoardLayoutTest, DefaultBoardMatchesTheDrawnLayout) {
    const TileMap tiles = createBoardTiles();
    // 15 rows of 15 cells. Fatal, as the index computed in the loop is only meaningful for a full
    // board.
    ASSERT_EQ(tiles.size(), 225u);
    int index = 0;
    for (const auto& [position, tile] : tiles) {
        // Row by row, each row left to right.
        ASSERT_EQ(position, Position(index / 15, index % 15));
        ++index;
        const char mark = kDefaultBoardRows[position.row][position.col];
        SCOPED_TRACE(position.toString() + " " + mark);
        EXPECT_EQ(tile.position, position);
        EXPECT_TRUE(tile.effects.empty());
        EXPECT_TRUE(tile.traps.empty());
        EXPECT_FALSE(tile.artVariant);
        // Walls are not part of the tile: a W cell has plain stone floor and no upgrade, and only
        // isWallPosition tells it from an S cell.
        EXPECT_EQ(isWallPosition(position.row, position.col), mark == 'W');
        switch (mark) {
        case 'G':
        case 'h':
            EXPECT_EQ(tile.type, TileType::grass);
            break;
        case 'S':
        case 'W':
            EXPECT_EQ(tile.type, TileType::stoneFloor);
            break;
        case 'R':
        case 'b':
            EXPECT_EQ(tile.type, TileType::river);
            break;
        case 'C':
            EXPECT_EQ(tile.type, TileType::coast);
            break;
        case 'O':
            EXPECT_EQ(tile.type, TileType::ocean);
            break;
        case 'M':
            EXPECT_EQ(tile.type, TileType::riverOcean);
            break;
        }
        // A bridge or bush is an upgrade on top of the river or grass checked above, and every
        // other letter must have none.
        if (mark == 'b') {
            EXPECT_EQ(tile.upgrade, TileUpgrade::woodBridge());
        } else if (mark == 'h') {
            EXPECT_EQ(tile.upgrade, TileUpgrade::bush());
        } else {
            EXPECT_FALSE(tile.upgrade);
        }
    }
}

TEST(BoardLayoutTest, DefaultBoardLandmarks) {
    const TileMap tiles = createBoardTiles();
    const Tile& centre = tiles.at({7, 7});
    EXPECT_EQ(centre.type, TileType::river);
    ASSERT_TRUE(centre.upgrade);
    EXPECT_EQ(centre.upgrade->type, "wood_bridge");
    EXPECT_EQ(centre.upgrade->hp, 8);
    EXPECT_EQ(centre.upgrade->maxHp, 8);
    EXPECT_EQ(tiles.at({7, 13}).type, TileType::riverOcean);
    EXPECT_EQ(tiles.at({0, 13}).type, TileType::coast);
    EXPECT_EQ(tiles.at({3, 7}).type, TileType::stoneFloor);
    EXPECT_EQ(tiles.at({11, 7}).type, TileType::stoneFloor);
    // Column 7 is the gap in the wall rows 3 and 11, so these cells are stone floor without a
    // wall.
    EXPECT_FALSE(isWallPosition(3, 7));
    EXPECT_FALSE(isWallPosition(11, 7));
    EXPECT_EQ(tiles.at({4, 4}).type, TileType::grass);
}

TEST(BoardLayoutTest, WallPositions) {
    const auto top = getWallPositions(Player::player2);
    const auto bottom = getWallPositions(Player::player1);
    // Rows 0 to 2 have walls in columns 4 and 10, which makes 6, and row 3 has them in columns 4
    // to 6 and 8 to 10, which makes 6 more. The lower side mirrors this with rows 12 to 14 and row
    // 11.
    ASSERT_EQ(top.size(), 12u);
    ASSERT_EQ(bottom.size(), 12u);
    EXPECT_EQ(top.front(), Position(0, 4));
    EXPECT_EQ(top.back(), Position(3, 10));
    // The list starts with row 12 and ends with row 11, so it is not sorted by row as the upper
    // one may seem to be.
    EXPECT_EQ(bottom.front(), Position(12, 4));
    EXPECT_EQ(bottom.back(), Position(11, 10));
    // Player4 gets the same cells in the same order as player1.
    EXPECT_EQ(getWallPositions(Player::player4), bottom);
    for (const auto& cell : top) {
        EXPECT_NE(cell.col, 7);
        EXPECT_TRUE(isWallPosition(cell.row, cell.col)) << cell;
    }
    for (const auto& cell : bottom) {
        EXPECT_NE(cell.col, 7);
        EXPECT_TRUE(isWallPosition(cell.row, cell.col)) << cell;
    }
}

// A missing or null tile list means the default board, while an empty list is taken at its word
// and gives a board without tiles.
TEST(BoardLayoutTest, MapWithoutTilesGivesTheDefaultBoard) {
    EXPECT_EQ(createBoardTilesFromMap(Json::object()), createBoardTiles());
    EXPECT_EQ(createBoardTilesFromMap(Json::parse(R"({"name": "x", "tiles": null})")), createBoardTiles());
    EXPECT_TRUE(createBoardTilesFromMap(Json::parse(R"({"tiles": []})")).empty());
}

TEST(BoardLayoutTest, MapTilesInListOrderLaterEntriesReplace) {
    // The entries cover a cell listed twice, an unknown type and upgrade, a bridge with its own
    // hit points, and explicit nulls.
    const auto map = Json::parse(R"({"tiles": [
        {"row": 2, "col": 3, "type": "river_ocean", "artVariant": "mouth_a.png"},
        {"row": 0, "col": 0, "type": "lava", "upgrade": "tower"},
        {"row": 1, "col": 1, "type": "river", "upgrade": "wood_bridge", "upgrade_hp": 3},
        {"row": 2, "col": 3, "type": "stone_floor", "upgrade": "bush", "artVariant": null},
        {"row": 4, "col": 4, "type": "blocked", "upgrade": null}
    ]})");
    const TileMap tiles = createBoardTilesFromMap(map);
    // Five entries give four tiles, because (2, 3) appears twice.
    ASSERT_EQ(tiles.size(), 4u);
    std::vector<Position> order;
    for (const auto& [position, tile] : tiles) {
        order.push_back(position);
    }
    // The replaced cell keeps the place of its first entry, so (2, 3) still comes first although
    // its final content stands fourth in the list.
    EXPECT_EQ(order, (std::vector<Position>{{2, 3}, {0, 0}, {1, 1}, {4, 4}}));

    // The unknown type lava falls back to grass, and the unknown upgrade tower to no upgrade,
    // without an error.
    EXPECT_EQ(tiles.at({0, 0}).type, TileType::grass);
    EXPECT_FALSE(tiles.at({0, 0}).upgrade);
    // The entry asks for 3 hit points, yet the result has to equal the standard bridge.
    EXPECT_EQ(tiles.at({1, 1}).upgrade, TileUpgrade::woodBridge());
    const Tile& replaced = tiles.at({2, 3});
    EXPECT_EQ(replaced.type, TileType::stoneFloor);
    EXPECT_EQ(replaced.upgrade, TileUpgrade::bush());
    // The later entry replaces the tile as a whole, so the art of the first one is gone.
    EXPECT_FALSE(replaced.artVariant);
    EXPECT_EQ(tiles.at({4, 4}).type, TileType::blocked);
    // Cells that the list leaves out are not filled in from the default board.
    EXPECT_FALSE(tiles.contains({0, 1}));
}

TEST(BoardLayoutTest, MapTileTypeNames) {
    // Names have to match the snake case spelling: stoneFloor is as unknown as lava, and both
    // become grass.
    const std::pair<const char*, TileType> names[] = {
        {"grass", TileType::grass},      {"stone_floor", TileType::stoneFloor},
        {"blocked", TileType::blocked},  {"hazard", TileType::hazard},
        {"water", TileType::water},      {"river", TileType::river},
        {"bridge", TileType::bridge},    {"coast", TileType::coast},
        {"ocean", TileType::ocean},      {"river_ocean", TileType::riverOcean},
        {"bush", TileType::bush},        {"lava", TileType::grass},
        {"stoneFloor", TileType::grass}, {"", TileType::grass},
    };
    for (const auto& [name, type] : names) {
        EXPECT_EQ(_parseTileTypeString(name), type) << name;
    }
}

TEST(BoardLayoutTest, BrokenMapsAreRejectedWithAClearError) {
    const std::filesystem::path folder = test::fixturePath("board_map/fail");
    int checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().filename().string());
        const auto text = readWholeFile(entry.path().string());
        ASSERT_TRUE(text);
        // Parsed outside the try block, so each file has to be valid JSON that is wrong only as a
        // board map.
        const Json map = Json::parse(*text);
        try {
            createBoardTilesFromMap(map);
            // Does not end the test, so the remaining files are still tried.
            ADD_FAILURE() << "accepted a broken map";
        } catch (const BoardMapError& error) {
            // Searching backwards from position 0 can only match at the very start, so this tests
            // for the prefix.
            EXPECT_EQ(std::string(error.what()).rfind("Board map: ", 0), 0u) << error.what();
        }
        ++checked;
    }
    // An empty folder would otherwise pass without having tested anything.
    EXPECT_GT(checked, 0);
}

TEST(BoardLayoutTest, ErrorNamesTheEntryAndKey) {
    // The first entry is good and the second has a fractional row, so the error must name index 1,
    // counted from 0.
    const auto map = Json::parse(R"({"tiles": [{"row": 0, "col": 0, "type": "grass"}, {"row": 1.5, "col": 0}]})");
    try {
        createBoardTilesFromMap(map);
        FAIL() << "accepted a fractional row";
    } catch (const BoardMapError& error) {
        EXPECT_STREQ(error.what(), "Board map: tiles[1] \"row\" is missing or not an integer");
    }
}

// Keeps the map file and the built-in board in step: a change to one of them alone fails here.
TEST(BoardLayoutTest, ShippedDefaultMapIsTheBuiltInBoard) {
    const auto text = AssetBundle::instance().loadString("assets/maps/default_pvp.json");
    ASSERT_TRUE(text);
    const Json map = Json::parse(*text);
    ASSERT_TRUE(map.is_object());
    EXPECT_EQ(map["tiles"].size(), 225u);
    const TileMap fromFile = createBoardTilesFromMap(map);
    const TileMap builtIn = createBoardTiles();
    EXPECT_EQ(fromFile, builtIn);
    // Walks both maps side by side to check that the cells also come in the same order.
    auto a = fromFile.begin();
    for (auto b = builtIn.begin(); b != builtIn.end(); ++a, ++b) {
        ASSERT_EQ(a->first, b->first);
    }
}

} // namespace
} // namespace zd
