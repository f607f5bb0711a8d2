/*
 * Covers two questions about moving a unit: whether a tile may be entered, and which status change
 * follows once it is there. The first depends on board size, tile type and occupant. The second
 * weighs the ground under the unit against its ways of avoiding water, and answers with a list of
 * statuses to add and one to remove. Tests build a card, wrap it in a unit and pass the target
 * tile directly.
 */
#include "game/core/systems/movement_rules.h"

#include "game/core/models/unit_on_board.h"

#include <gtest/gtest.h>

#include <memory>

namespace zd {
namespace {

// The stats are assigned before their fields are written, as the arrows need a value to reach. The
// card is returned non-const so that tests can add effects or movement terrain before making the
// unit.
std::shared_ptr<CardModel> sizedUnitCard(int64_t width = 1, int64_t height = 1) {
    auto card = std::make_shared<CardModel>();
    card->id = "mover";
    card->name = "Mover";
    card->type = "unit";
    card->stats = CardStats{};
    card->stats->hp = 5;
    card->stats->width = width;
    card->stats->height = height;
    return card;
}

// The unit stands at (5, 5) while the tests ask about other tiles; the result follows the target,
// not this position.
UnitOnBoard unitOf(CardModelPtr card) { return UnitOnBoard(std::move(card), "u_1", Player::player1, Position(5, 5)); }

Tile tileAt(int row, int col, TileType type, std::optional<TileUpgrade> upgrade = std::nullopt) {
    Tile tile(Position(row, col), type);
    tile.upgrade = std::move(upgrade);
    return tile;
}

// The first list holds statuses to add, the second those to remove. The removal is also returned
// for a unit that was never waterlogged, so whoever applies it must accept a status that isn't
// there.
const StatusUpdate kAddsWaterlogged{{"waterlogged"}, {}};
const StatusUpdate kDriesOff{{}, {"waterlogged"}};

TEST(MovementRulesTest, ValidateMoveToTile) {
    const UnitOnBoard unit = unitOf(sizedUnitCard());
    const UnitOnBoard other = unitOf(sizedUnitCard());
    struct Case {
        const char* name;
        Tile tile;
        const UnitOnBoard* occupant;
        bool valid;
    };
    // On a board of size 15 the valid rows and columns are 0 to 14. Water is no obstacle to
    // entering a tile; it only shows in the status update.
    const Case cases[] = {
        {"grass", tileAt(4, 4, TileType::grass), nullptr, true},
        {"river without a bridge", tileAt(4, 4, TileType::river), nullptr, true},
        {"column 15 of a 15-wide board", tileAt(4, 15, TileType::grass), nullptr, false},
        {"row 15", tileAt(15, 4, TileType::grass), nullptr, false},
        {"negative column", tileAt(4, -1, TileType::grass), nullptr, false},
        {"last cell", tileAt(14, 14, TileType::grass), nullptr, true},
        {"blocked", tileAt(4, 4, TileType::blocked), nullptr, false},
        {"occupied", tileAt(4, 4, TileType::grass), &other, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(validateMoveToTile(15, c.tile, c.occupant, unit).isValid, c.valid);
    }
}

// A river with a bridge upgrade keeps its river type, so the upgrade has to be looked at before
// the type decides.
TEST(MovementRulesTest, WaterWaterlogsAndDryLandOrABridgeDries) {
    const UnitOnBoard unit = unitOf(sizedUnitCard());
    const TileMap noTiles;
    EXPECT_EQ(getStatusUpdateAfterMove(unit, tileAt(4, 4, TileType::river), noTiles), kAddsWaterlogged);
    EXPECT_EQ(getStatusUpdateAfterMove(unit, tileAt(4, 4, TileType::coast), noTiles), kAddsWaterlogged);
    EXPECT_EQ(getStatusUpdateAfterMove(unit, tileAt(4, 4, TileType::river, TileUpgrade::woodBridge()), noTiles),
              kDriesOff);
    EXPECT_EQ(getStatusUpdateAfterMove(unit, tileAt(4, 4, TileType::bridge), noTiles), kDriesOff);
    EXPECT_EQ(getStatusUpdateAfterMove(unit, tileAt(4, 4, TileType::grass), noTiles), kDriesOff);
}

// Three separate sources keep a unit dry: a flying status held by the unit, a passive hover effect
// on its card, and a movement-terrain list that names the river.
TEST(MovementRulesTest, FliersHoverersAndSwimmersStayDry) {
    const Tile river = tileAt(4, 4, TileType::river);
    const TileMap noTiles;

    UnitOnBoard flier = unitOf(sizedUnitCard());
    flier.addStatusEffect("flying");
    EXPECT_EQ(getStatusUpdateAfterMove(flier, river, noTiles), kDriesOff);

    auto hoverCard = sizedUnitCard();
    CardEffect hover;
    hover.trigger = "passive";
    hover.effect = "hover";
    hoverCard->effects.push_back(hover);
    EXPECT_EQ(getStatusUpdateAfterMove(unitOf(hoverCard), river, noTiles), kDriesOff);

    auto swimmerCard = sizedUnitCard();
    swimmerCard->stats->movementTerrain = std::vector<std::string>{"river", "grass"};
    EXPECT_EQ(getStatusUpdateAfterMove(unitOf(swimmerCard), river, noTiles), kDriesOff);

    // An empty movement-terrain list gives no water movement.
    auto landlockedCard = sizedUnitCard();
    landlockedCard->stats->movementTerrain = std::vector<std::string>{};
    EXPECT_EQ(getStatusUpdateAfterMove(unitOf(landlockedCard), river, noTiles), kAddsWaterlogged);
}

// The debuff cancels flying that came as a status, so the first unit gets wet. Flying printed on
// the card as a passive effect outlasts the same debuff, so the second stays dry.
TEST(MovementRulesTest, ABuffThatTakesFlyingAwayGroundsOnlyAFlierWhoseCardDoesNotPrintIt) {
    const Tile river = tileAt(4, 4, TileType::river);
    const TileMap noTiles;
    BuffDebuffInstance grounded(generateBuffDebuffId(), BuffDebuffType::debuff, BuffDebuffCategory::magical, "Grounded",
                                DurationMode::permanent, 1, 1);
    grounded.removedAbilities = {"flying"};

    UnitOnBoard gifted = unitOf(sizedUnitCard());
    gifted.addStatusEffect("flying");
    gifted.addDebuff(grounded);
    EXPECT_EQ(getStatusUpdateAfterMove(gifted, river, noTiles), kAddsWaterlogged);

    auto wingedCard = sizedUnitCard();
    CardEffect flying;
    flying.trigger = "passive";
    flying.effect = "flying";
    wingedCard->effects.push_back(flying);
    UnitOnBoard winged = unitOf(wingedCard);
    winged.addDebuff(grounded);
    EXPECT_EQ(getStatusUpdateAfterMove(winged, river, noTiles), kDriesOff);
}

// The anchor (4, 4) is grass and the river lies at the far corner (5, 5), so looking at the anchor
// alone would miss it. The small unit stands on that river cell before its move and still comes
// out dry, since its old place plays no part.
TEST(MovementRulesTest, ALargeUnitIsWaterloggedWhenAnyCellOfItsFootprintIsWater) {
    TileMap tiles;
    for (int row = 4; row <= 5; ++row) {
        for (int col = 4; col <= 5; ++col) {
            tiles.insert_or_assign(Position(row, col), tileAt(row, col, TileType::grass));
        }
    }
    tiles.insert_or_assign(Position(5, 5), tileAt(5, 5, TileType::river));
    const UnitOnBoard big = unitOf(sizedUnitCard(2, 2));
    // Anchored at (4, 4) a 2 x 2 unit covers (4..5, 4..5), river included.
    EXPECT_EQ(getStatusUpdateAfterMove(big, *tiles.get(Position(4, 4)), tiles), kAddsWaterlogged);
    // A 1 x 1 unit on the same dry anchor stays dry.
    EXPECT_EQ(getStatusUpdateAfterMove(unitOf(sizedUnitCard()), *tiles.get(Position(4, 4)), tiles), kDriesOff);
    // Cells without tiles are ignored.
    EXPECT_EQ(getStatusUpdateAfterMove(big, tileAt(8, 8, TileType::grass), tiles), kDriesOff);
}

} // namespace
} // namespace zd
