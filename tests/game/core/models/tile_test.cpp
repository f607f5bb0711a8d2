/*
 * Pins how a tile's terrain type, its upgrade and its traps combine. The terrain gives the basic
 * answers about water, sight and entry, and an upgrade can change some of them without altering
 * the type. Traps sit in a list on the tile, where addTrap allows one per owner, and are looked up
 * by owner or removed by owner or id. Later tests cover upgrade damage, the JSON form of a trap
 * and the names of the tile types.
 */
#include "game/core/models/tile.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace zd {
namespace {

// Sets only the identifying fields, so the tests below also see the defaults of trapType,
// targetMode, allowedTileTypes and effects.
TileTrap trapOf(Player owner, std::string id) {
    TileTrap trap;
    trap.id = std::move(id);
    trap.cardId = "snare";
    trap.cardName = "Snare";
    trap.owner = owner;
    return trap;
}

TEST(TileTest, WaterKinds) {
    for (TileType type : {TileType::river, TileType::water, TileType::ocean, TileType::riverOcean, TileType::coast}) {
        SCOPED_TRACE(std::string(toString(type)));
        Tile tile({0, 0}, type);
        EXPECT_TRUE(tile.isWater());
        EXPECT_TRUE(tile.isWaterForMovement());
        EXPECT_TRUE(tile.causesWaterlogged());
    }
    for (TileType type : {TileType::grass, TileType::stoneFloor, TileType::bridge, TileType::hazard, TileType::bush,
                          TileType::blocked}) {
        SCOPED_TRACE(std::string(toString(type)));
        EXPECT_FALSE(Tile({0, 0}, type).isWater());
    }
}

// isWater goes by the terrain and stays true under a bridge, so movement code has to ask
// isWaterForMovement instead. Waterlogging follows the movement answer.
TEST(TileTest, WoodBridgeMakesRiverDryForMovementOnly) {
    Tile tile({7, 7}, TileType::river);
    tile.upgrade = TileUpgrade::woodBridge();
    EXPECT_TRUE(tile.isWater());
    EXPECT_FALSE(tile.isWaterForMovement());
    EXPECT_FALSE(tile.causesWaterlogged());
}

TEST(TileTest, BushesBlockVisionAndBlockedTilesCannotBeEntered) {
    Tile grass({1, 1});
    EXPECT_FALSE(grass.blocksVision());
    grass.upgrade = TileUpgrade::bush();
    EXPECT_TRUE(grass.blocksVision());
    EXPECT_TRUE(grass.providesConcealment());
    EXPECT_TRUE(Tile({1, 1}, TileType::bush).blocksVision());
    Tile bridged({1, 1});
    bridged.upgrade = TileUpgrade::woodBridge();
    EXPECT_FALSE(bridged.blocksVision());

    EXPECT_FALSE(Tile({0, 0}, TileType::blocked).canBeEntered());
    EXPECT_TRUE(Tile({0, 0}, TileType::hazard).canBeEntered());
}

TEST(TileTest, OneTrapPerOwner) {
    Tile tile({4, 4});
    EXPECT_FALSE(tile.hasTrap());
    EXPECT_TRUE(tile.addTrap(trapOf(Player::player1, "trap_1")));
    // A second trap of the same owner is refused and the first one stays, as the id check below
    // shows. Another owner's trap on the same tile is accepted.
    EXPECT_FALSE(tile.addTrap(trapOf(Player::player1, "trap_2")));
    EXPECT_TRUE(tile.addTrap(trapOf(Player::player2, "trap_3")));
    ASSERT_EQ(tile.traps.size(), 2u);
    EXPECT_EQ(tile.getTrapForPlayer(Player::player1)->id, "trap_1");
    // An enemy trap is one owned by somebody else. Here that is trap_3, and once it is removed the
    // answer turns false although player1's own trap_1 remains.
    EXPECT_TRUE(tile.hasEnemyTrap(Player::player1));
    EXPECT_FALSE(tile.getTrapForPlayer(Player::player3));

    EXPECT_EQ(tile.removeTrap(Player::player2)->id, "trap_3");
    EXPECT_FALSE(tile.hasEnemyTrap(Player::player1));
    EXPECT_FALSE(tile.removeTrap(Player::player2));
    EXPECT_FALSE(tile.removeTrapById("trap_9"));
    EXPECT_EQ(tile.removeTrapById("trap_1")->id, "trap_1");
    EXPECT_FALSE(tile.hasTrap());
}

TEST(TileUpgradeTest, FactoriesAndNames) {
    const auto bush = TileUpgrade::bush();
    EXPECT_EQ(bush.type, "bush");
    EXPECT_EQ(bush.hp, 5);
    EXPECT_EQ(bush.maxHp, 5);
    EXPECT_FALSE(bush.owner);
    const auto bridge = TileUpgrade::woodBridge(Player::player2);
    EXPECT_EQ(bridge.type, "wood_bridge");
    EXPECT_EQ(bridge.hp, 8);
    EXPECT_EQ(bridge.maxHp, 8);
    EXPECT_EQ(bridge.owner, Player::player2);

    EXPECT_EQ(bush.displayName(), "Bush");
    EXPECT_EQ(bridge.displayName(), "Wood Bridge");
    EXPECT_EQ((TileUpgrade{"stone_watch_tower", std::nullopt, 3, 3}).displayName(), "stone watch tower");
}

TEST(TileUpgradeTest, DamageIsClampedToZeroAndMax) {
    auto bush = TileUpgrade::bush();
    EXPECT_FALSE(bush.takeDamage(3));
    EXPECT_EQ(bush.hp, 2);
    // Negative damage repairs, but only up to maxHp: 2 + 10 would be 12 and is held at 5. The
    // return value turns true on the hit that brings hp to 0, here the 1 that follows the 4.
    EXPECT_FALSE(bush.takeDamage(-10));
    EXPECT_EQ(bush.hp, 5);
    EXPECT_FALSE(bush.takeDamage(4));
    EXPECT_TRUE(bush.takeDamage(1));
    EXPECT_EQ(bush.hp, 0);

    auto bridge = TileUpgrade::woodBridge();
    EXPECT_TRUE(bridge.takeDamage(10));
    EXPECT_EQ(bridge.hp, 0);
}

TEST(TileTrapTest, WritesEveryKeyInOrder) {
    TileTrap trap = trapOf(Player::player3, "trap_4");
    trap.trapType = TrapType::magical;
    trap.triggerTypes = {TrapTriggerType::onMove, TrapTriggerType::onPhaseEnd};
    trap.targetMode = TrapTargetMode::any;
    trap.allowedTileTypes = std::vector<TileType>{TileType::stoneFloor, TileType::riverOcean};
    trap.placedTurn = 3;
    trap.persistsAfterTrigger = true;
    trap.effects = {nlohmann::ordered_json::parse(R"({"trigger":"on_trigger","effect":"deal_damage","value":2})")};
    trap.cost = 2;

    // ordered_json keeps keys in insertion order, so comparing the dumps checks the order as well
    // as the values. The owner number is not simply the digit in the enumerator: player3 is
    // written as 2, yet player1 as 1.
    const auto expected = nlohmann::ordered_json::parse(R"({
        "id": "trap_4", "cardId": "snare", "cardName": "Snare", "owner": 2, "trapType": "magical",
        "triggerTypes": ["onMove", "onPhaseEnd"], "targetMode": "any",
        "allowedTileTypes": ["stoneFloor", "riverOcean"], "isRevealed": false, "placedTurn": 3,
        "persistsAfterTrigger": true,
        "effects": [{"trigger": "on_trigger", "effect": "deal_damage", "value": 2}], "cost": 2})");
    EXPECT_EQ(trap.toJson().dump(), expected.dump());
}

TEST(TileTrapTest, LeavesOutMissingRestrictionAndWritesPlayerOneAsOne) {
    const auto json = trapOf(Player::player1, "trap_1").toJson();
    EXPECT_EQ(json["owner"], 1);
    // An unset tile restriction drops the key rather than writing null, while effects that were
    // not set still give an array.
    EXPECT_FALSE(json.contains("allowedTileTypes"));
    EXPECT_EQ(json["trapType"], "mechanical");
    EXPECT_EQ(json["targetMode"], "opponent");
    EXPECT_TRUE(json["effects"].is_array());
}

TEST(TileTypeTest, ValueNamesRoundTrip) {
    // Relies on the TileType values running from 0 to bush without gaps. A type added after bush
    // would fall outside the loop.
    for (int i = 0; i <= static_cast<int>(TileType::bush); ++i) {
        const auto type = static_cast<TileType>(i);
        EXPECT_EQ(tileTypeFromName(toString(type)), type);
    }
    EXPECT_EQ(toString(TileType::riverOcean), "riverOcean");
    // Card data uses the value names, not the map file's snake_case names.
    EXPECT_FALSE(tileTypeFromName("stone_floor"));
}

} // namespace
} // namespace zd
