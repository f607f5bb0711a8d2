/*
 * Pins the rules for placing a trap: the fixed order in which one placement is refused, the
 * optional list of tile types, and the scan over a whole map that applies both. The first two
 * tests call the validators on single tiles and values. The last builds one small board and asks
 * for the valid cells from the side of each of two players, so the same unit or trap blocks one of
 * them and not the other.
 */
#include "game/core/systems/trap_placement.h"

#include <gtest/gtest.h>

#include <memory>

namespace zd {
namespace {

// Stands in for a unit on the board; trap placement reads only its owner.
struct FakeUnit {
    std::optional<Player> owner;
};

// The id is the same for every trap, so ownership is the one thing that differs between them.
TileTrap trapOf(Player owner) {
    TileTrap trap;
    trap.id = "trap_1";
    trap.owner = owner;
    return trap;
}

TEST(TrapPlacementTest, ChecksInOrderWithTheirMessages) {
    Tile blocked({0, 0}, TileType::blocked);
    // The blocked tile also carries player1's trap. Its table row adds an enemy unit and the wrong
    // phase, so all four refusals apply at once and only the first may be reported.
    blocked.addTrap(trapOf(Player::player1));
    Tile ownTrap({0, 1});
    ownTrap.addTrap(trapOf(Player::player1));
    Tile enemyTrap({0, 2});
    enemyTrap.addTrap(trapOf(Player::player2));
    const Tile grass({0, 3});

    struct Case {
        const char* name;
        GamePhase phase;
        std::optional<Player> occupant;
        const Tile* tile;
        std::optional<std::string> message;
    };
    // An empty optional stands for a valid placement. The loop derives the expected isValid from
    // it, so a row can't contradict itself.
    const std::optional<std::string> ok;
    const Case cases[] = {
        {"empty cell", GamePhase::mainPhase, std::nullopt, &grass, ok},
        {"own unit", GamePhase::mainPhase, Player::player1, &grass, ok},
        {"enemy unit", GamePhase::mainPhase, Player::player2, &grass,
         "Cannot place trap on tile occupied by enemy unit"},
        {"opponent's trap", GamePhase::mainPhase, std::nullopt, &enemyTrap, ok},
        {"own trap", GamePhase::mainPhase, std::nullopt, &ownTrap, "You already have a trap on this tile"},
        {"blocked beats all", GamePhase::battlePhase, Player::player2, &blocked, "Cannot place trap on blocked tile"},
        {"enemy before own trap", GamePhase::battlePhase, Player::player3, &ownTrap,
         "Cannot place trap on tile occupied by enemy unit"},
        {"own trap before phase", GamePhase::endPhase, std::nullopt, &ownTrap, "You already have a trap on this tile"},
        {"wrong phase", GamePhase::battlePhase, std::nullopt, &grass, "Can only place traps during main phase"},
        {"setup", GamePhase::setup, Player::player1, &enemyTrap, "Can only place traps during main phase"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = validateTrapPlacement(c.phase, c.occupant, Player::player1, *c.tile);
        EXPECT_EQ(result.isValid, !c.message.has_value());
        EXPECT_EQ(result.message, c.message);
    }
}

TEST(TrapPlacementTest, TileTypeRestriction) {
    EXPECT_TRUE(validateTileTypeRestriction(std::nullopt, TileType::ocean).isValid);
    // No list at all allows every type, while a list allows only its members; the empty list at
    // the end therefore refuses even grass.
    const std::vector<TileType> dry{TileType::grass, TileType::stoneFloor};
    EXPECT_TRUE(validateTileTypeRestriction(dry, TileType::stoneFloor).isValid);
    const auto refused = validateTileTypeRestriction(dry, TileType::river);
    EXPECT_FALSE(refused.isValid);
    EXPECT_EQ(refused.message, "This trap cannot be placed on this tile type");
    EXPECT_FALSE(validateTileTypeRestriction(std::vector<TileType>{}, TileType::grass).isValid);
}

TEST(TrapPlacementTest, ValidPositionsInTileOrder) {
    TileMap tiles;
    // The cells are deliberately not sorted by coordinates. The expected lists begin with (2, 2)
    // before (0, 0), which shows that results follow insertion order.
    const std::vector<Tile> cells{Tile({2, 2}), Tile({0, 0}, TileType::river),
                                  Tile({1, 1}), Tile({3, 3}, TileType::blocked),
                                  Tile({4, 4}), Tile({5, 5})};
    for (const auto& tile : cells) {
        tiles.insert_or_assign(tile.position, tile);
    }
    // The map holds its own copies of the cells, so the trap has to be added through the map.
    tiles.at({5, 5}).addTrap(trapOf(Player::player2));
    OrderedHashMap<Position, std::shared_ptr<FakeUnit>> unitsByCell;
    unitsByCell[Position(1, 1)] = std::make_shared<FakeUnit>(FakeUnit{Player::player1});
    unitsByCell[Position(4, 4)] = std::make_shared<FakeUnit>(FakeUnit{Player::player2});
    // A unit without an owner is an enemy to nobody: (2, 2) stays valid for both players.
    unitsByCell[Position(2, 2)] = std::make_shared<FakeUnit>(FakeUnit{std::nullopt});

    // For player1 the blocked (3, 3) and the enemy unit's (4, 4) drop out. Its own unit on (1, 1)
    // and the opponent's trap on (5, 5) don't hinder it.
    EXPECT_EQ(getValidTrapPositions(std::nullopt, unitsByCell, GamePhase::mainPhase, Player::player1, tiles),
              (std::vector<Position>{{2, 2}, {0, 0}, {1, 1}, {5, 5}}));
    EXPECT_EQ(getValidTrapPositions(std::vector<TileType>{TileType::river}, unitsByCell, GamePhase::mainPhase,
                                    Player::player1, tiles),
              (std::vector<Position>{{0, 0}}));
    // From player2's side its own trap and player1's unit are in the way.
    EXPECT_EQ(getValidTrapPositions(std::nullopt, unitsByCell, GamePhase::mainPhase, Player::player2, tiles),
              (std::vector<Position>{{2, 2}, {0, 0}, {4, 4}}));
    EXPECT_TRUE(getValidTrapPositions(std::nullopt, unitsByCell, GamePhase::drawPhase, Player::player1, tiles).empty());
}

} // namespace
} // namespace zd
