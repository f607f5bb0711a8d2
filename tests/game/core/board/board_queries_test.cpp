/*
 * Exercises three board queries: the deployment zone test, the check that a cell can take a unit
 * during setup, and the filter that picks one side's units. The placement check combines a tile
 * map, a map from cell to unit and the zone rule, so each refused case below breaks just one of
 * these conditions. The queries are generic over the unit type, which lets a small struct with an
 * owner replace a real unit.
 */
#include "game/core/board/board_queries.h"

#include <gtest/gtest.h>

#include <memory>
#include <unordered_map>

namespace zd {
namespace {

// Stands in for a unit on the board; the queries read only its owner.
struct FakeUnit {
    std::string id;
    std::optional<Player> owner;
};

// Player2 holds rows 0 to 2 and player1 the rows from 12 on, both in columns 5 to 9. The nearest
// false cases step just one row or column past an edge, so a bound that is off by one fails here.
TEST(BoardQueriesTest, DeploymentZones) {
    EXPECT_TRUE(isInDeploymentZone({0, 5}, Player::player2));
    EXPECT_TRUE(isInDeploymentZone({2, 9}, Player::player2));
    EXPECT_FALSE(isInDeploymentZone({3, 7}, Player::player2));
    EXPECT_FALSE(isInDeploymentZone({1, 4}, Player::player2));
    EXPECT_FALSE(isInDeploymentZone({13, 7}, Player::player2));

    EXPECT_TRUE(isInDeploymentZone({12, 5}, Player::player1));
    EXPECT_TRUE(isInDeploymentZone({14, 9}, Player::player1));
    EXPECT_FALSE(isInDeploymentZone({11, 7}, Player::player1));
    EXPECT_FALSE(isInDeploymentZone({13, 10}, Player::player1));
    EXPECT_FALSE(isInDeploymentZone({1, 7}, Player::player1));
    // Other sides deploy like player1, and the rows do not follow the board size.
    EXPECT_TRUE(isInDeploymentZone({13, 6}, Player::player3));
    EXPECT_TRUE(isInDeploymentZone({20, 7}, Player::player1));
}

TEST(BoardQueriesTest, SetupPositionNeedsTileZoneAndFreeCell) {
    TileMap tiles;
    tiles.insert_or_assign(Position(13, 7), Tile({13, 7}));
    tiles.insert_or_assign(Position(13, 8), Tile({13, 8}));
    // This cell has a tile and no unit, so only its row keeps player1 from using it.
    tiles.insert_or_assign(Position(10, 7), Tile({10, 7}));
    std::unordered_map<Position, std::shared_ptr<FakeUnit>> unitsByCell;
    unitsByCell[Position(13, 8)] = std::make_shared<FakeUnit>(FakeUnit{"u", Player::player1});

    EXPECT_TRUE(isValidSetupPosition(unitsByCell, Player::player1, {13, 7}, tiles));
    EXPECT_FALSE(isValidSetupPosition(unitsByCell, Player::player1, {13, 8}, tiles)); // occupied
    EXPECT_FALSE(isValidSetupPosition(unitsByCell, Player::player1, {10, 7}, tiles)); // not in zone
    EXPECT_FALSE(isValidSetupPosition(unitsByCell, Player::player1, {13, 6}, tiles)); // no tile
    EXPECT_FALSE(isValidSetupPosition(unitsByCell, Player::player2, {13, 7}, tiles)); // the other base
}

TEST(BoardQueriesTest, PlayerUnitsKeepCollectionOrder) {
    std::vector<std::shared_ptr<FakeUnit>> units{
        std::make_shared<FakeUnit>(FakeUnit{"a", Player::player2}),
        std::make_shared<FakeUnit>(FakeUnit{"b", std::nullopt}),
        std::make_shared<FakeUnit>(FakeUnit{"c", Player::player1}),
        std::make_shared<FakeUnit>(FakeUnit{"d", Player::player2}),
    };
    const auto own = getPlayerUnits(Player::player2, units);
    ASSERT_EQ(own.size(), 2u);
    EXPECT_EQ(own[0]->id, "a");
    EXPECT_EQ(own[1]->id, "d");
    // An empty owner is matched like a side of its own: it selects the units nobody owns, not all
    // units.
    const auto neutral = getPlayerUnits(std::nullopt, units);
    ASSERT_EQ(neutral.size(), 1u);
    EXPECT_EQ(neutral[0]->id, "b");

    const std::vector<FakeUnit> byValue{{"x", Player::player1}, {"y", Player::player3}};
    EXPECT_EQ(getPlayerUnits(Player::player3, byValue).front().id, "y");
    EXPECT_TRUE(getPlayerUnits(Player::player2, std::vector<FakeUnit>{}).empty());
}

} // namespace
} // namespace zd
