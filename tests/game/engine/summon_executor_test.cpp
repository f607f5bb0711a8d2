/*
 * Checks where a card's unit may be put on the board, which refusal text a bad cell gets, and what
 * a successful placement sets off. Each test puts pieces into the fixture's shared state and then
 * queries or places through the summon executor. Tests with a builder also refresh vision once it
 * stands. Placement answers with an empty optional on success or a refusal string, and its side
 * effects are read back from the state's messages, the list of raised summons, the pass counters
 * and the recorded visual effects.
 */
#include "card_play_fixture.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

namespace zd::test {
namespace {

using SummonExecutorTest = CardPlayTest;

// Both bounds are inclusive and cells come out row by row. The order matters, because the tests
// compare whole vectors: rows 12 to 14 with columns 5 to 9 give 15 cells, from (12, 5) to (14, 9).
std::vector<Position> zoneCells(int firstRow, int lastRow, int firstCol, int lastCol) {
    std::vector<Position> cells;
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int col = firstCol; col <= lastCol; ++col) {
            cells.emplace_back(row, col);
        }
    }
    return cells;
}

CardModelPtr builderCard(const std::vector<std::string>& materials) {
    return cardOf("mason", "unit", 1, [&](CardModel& card) {
        card.effects.push_back(playEffectOf("passive", "builder", Json{{"materials", materials}}));
    });
}

// The material is matched against a builder's list, while the terrain limits the tiles.
// blocksVision is switched off here so that a later test can see the card's value arrive on the
// placed unit.
CardModelPtr towerCard(const std::string& material, std::vector<std::string> terrain = {"grass"}) {
    return cardOf("tower", "unit", 2, [&](CardModel& card) {
        card.material = material;
        card.stats->placementTerrain = terrain;
        card.stats->is_structure = true;
        card.stats->blocksVision = false;
    });
}

TEST_F(SummonExecutorTest, ListsTheFreeDeploymentZoneRowByRowForEachSide) {
    const auto card = cardOf("soldier", "unit");
    EXPECT_EQ(summon->getValidPlacementPositions(*card), zoneCells(12, 14, 5, 9));
    EXPECT_EQ(summon->getValidPlacementPositions(*card, Player::player2), zoneCells(0, 2, 5, 9));

    place(*state, {"blocker", Player::player2, {13, 6}});
    const auto cells = summon->getValidPlacementPositions(*card);
    // One of the 15 zone cells is taken, and an enemy piece takes it just as a friendly one would.
    EXPECT_EQ(cells.size(), 14u);
    EXPECT_EQ(std::count(cells.begin(), cells.end(), Position(13, 6)), 0);
}

TEST_F(SummonExecutorTest, ALargeFootprintMustFitInsideTheZone) {
    const auto card = cardOf("giant", "unit", 1, [](CardModel& c) {
        c.stats->width = 2;
        c.stats->height = 2;
    });
    const auto cells = summon->getValidPlacementPositions(*card);
    // Anchored at row 12 it covers rows 12 and 13; at row 14 it would need row 15.
    EXPECT_EQ(cells, zoneCells(12, 13, 5, 8));

    place(*state, {"blocker", Player::player1, {13, 8}});
    const auto fewer = summon->getValidPlacementPositions(*card);
    // Anchors (12, 7) and (12, 8) both cover (13, 8), though neither is the blocked cell itself.
    // Anchor (12, 6) reaches only column 7 and stays valid.
    EXPECT_EQ(std::count(fewer.begin(), fewer.end(), Position(12, 7)), 0);
    EXPECT_EQ(std::count(fewer.begin(), fewer.end(), Position(12, 8)), 0);
    EXPECT_EQ(std::count(fewer.begin(), fewer.end(), Position(12, 6)), 1);
}

TEST_F(SummonExecutorTest, AStructureWithATerrainGoesNextToABuilderOfItsMaterial) {
    place(*state, {"mason", Player::player1, {7, 7}, [](CardModel& card) { card = *builderCard({"wood"}); }});
    refreshVision();
    const auto wood = towerCard("wood");
    const auto cells = summon->getValidPlacementPositions(*wood);
    // The expected order is up, down, left, right, without diagonals. These cells lie far outside
    // rows 12 to 14, so the deployment zone does not bind such a structure.
    EXPECT_EQ(cells, (std::vector<Position>{{6, 7}, {8, 7}, {7, 6}, {7, 8}}));
    EXPECT_EQ(summon->validateUnitPosition({6, 7}, *wood), std::nullopt);

    // No builder lists stone, and a card without a material has no cells at all.
    const auto stone = towerCard("stone");
    EXPECT_TRUE(summon->getValidPlacementPositions(*stone).empty());
    EXPECT_EQ(summon->validateUnitPosition({6, 7}, *stone), "Must place adjacent to a builder unit");
    const auto noMaterial = cardOf("odd", "unit", 1, [](CardModel& c) { c.stats->placementTerrain = {"grass"}; });
    EXPECT_TRUE(summon->getValidPlacementPositions(*noMaterial).empty());
}

TEST_F(SummonExecutorTest, RefusesEachKindOfBadCell) {
    build(makeState({
        ".........",
        ".........",
        ".........",
        "...~=....",
        ".........",
        ".........",
        ".........",
        ".........",
        ".........",
        ".........",
        ".........",
        ".........",
        ".........",
        ".........",
        ".........",
    }));
    // The mason at (2, 4) gives each dock case one reason to fail: (2, 3) is beside it but not
    // water, (3, 4) is beside it but a bridge, and (3, 3) is water but only diagonal to it.
    place(*state, {"mason", Player::player1, {2, 4}, [](CardModel& card) { card = *builderCard({"wood"}); }});
    place(*state, {"other", Player::player2, {12, 6}});
    refreshVision();
    const auto soldier = cardOf("soldier", "unit");
    const auto dock = towerCard("wood", {"river"});
    struct Case {
        Position cell;
        CardModelPtr card;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {{-1, 5}, soldier, "Invalid position"},
        {{15, 5}, soldier, "Invalid position"},
        {{12, 15}, soldier, "Invalid position"},
        {{12, -1}, soldier, "Invalid position"},
        {{12, 6}, soldier, "Position occupied"},
        {{11, 6}, soldier, "Can only place units in your deployment zone"},
        {{12, 10}, soldier, "Can only place units in your deployment zone"},
        {{2, 3}, dock, "Must place on a valid water tile"},
        {{3, 4}, dock, "Cannot place on a bridge"},
        {{3, 3}, dock, "Must place adjacent to a builder unit"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(summon->validateUnitPosition(c.cell, *c.card), c.refusal) << c.cell;
        // Placing repeats the validation itself, so a caller that skips the check gets the same
        // refusal.
        EXPECT_EQ(summon->placeUnitAfterCast(c.card, c.cell), c.refusal) << c.cell;
    }
    EXPECT_TRUE(summoned.empty());
}

TEST_F(SummonExecutorTest, PlacesTheUnitAndRaisesTheSummon) {
    const auto card = cardOf("soldier", "unit");
    const auto tower = towerCard("wood");
    // Column 3 is outside the deployment zone, so the tower at (11, 3), directly above the mason,
    // is allowed by the builder alone.
    place(*state, {"mason", Player::player1, {12, 3}, [](CardModel& c) { c = *builderCard({"wood"}); }});
    refreshVision();

    EXPECT_EQ(summon->placeUnitAfterCast(card, {12, 5}), std::nullopt);
    const auto unit = unitAt({12, 5});
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->owner, Player::player1);
    EXPECT_EQ(unit->category, UnitCategory::unit);
    // rfind with start 0 can match only at the beginning, which makes this a prefix test; the rest
    // of the id is left open.
    EXPECT_EQ(unit->instanceId.rfind("player1_unit_", 0), 0u);
    EXPECT_EQ(state->messages.back(), "Alice placed soldier at Position(12, 5)");
    ASSERT_EQ(summoned.size(), 1u);
    EXPECT_EQ(summoned[0], unit);
    // Counted before the tower goes down, so these are the passes of the soldier's summon alone.
    EXPECT_EQ(socketPasses, 1);
    EXPECT_EQ(auraPasses, 1);

    // A structure is a building on this road too.
    EXPECT_EQ(summon->placeUnitAfterCast(tower, {11, 3}), std::nullopt);
    const auto built = unitAt({11, 3});
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->category, UnitCategory::building);
    EXPECT_TRUE(built->blocksMovement);
    EXPECT_FALSE(built->blocksVision);
}

TEST_F(SummonExecutorTest, CastlesNextToTheCellAddTheirBonusAndTheGlowFollowsTheAnimation) {
    auto castle = [](int64_t bonus, const std::string& name) {
        // Captured by value because the returned lambda outlives this call, whose parameters would
        // otherwise dangle.
        return [bonus, name](CardModel& card) {
            card.name = name;
            card.subtype = "castle";
            CardEffect effect = playEffectOf("passive", "summon_bonus_hp");
            effect.int_value = bonus;
            card.effects.push_back(effect);
        };
    };
    // Both friendly castles touch (12, 6) only diagonally, which counts here, unlike for builders.
    // The soldier's 5 hit points become 5 + 1 + 2 = 8; the enemy castle's 5 is not added.
    place(*state, {"keep_a", Player::player1, {13, 5}, castle(1, "Keep A")});
    place(*state, {"keep_b", Player::player1, {13, 7}, castle(2, "Keep B")});
    place(*state, {"enemy_keep", Player::player2, {11, 6}, castle(5, "Enemy Keep")});
    const auto card = cardOf("soldier", "unit");

    EXPECT_EQ(summon->placeUnitAfterCast(card, {12, 6}), std::nullopt);
    const auto unit = unitAt({12, 6});
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->currentHp, 8);
    EXPECT_EQ(unit->maxHp(), 8);
    // The message names Keep B but carries the sum of both castles' bonuses.
    EXPECT_NE(std::find(state->messages.begin(), state->messages.end(), "Keep B grants +3 HP to summoned unit"),
              state->messages.end());
    const std::string glow = "buff_hp_glow@Position(12, 6)#" + unit->instanceId;
    // The glow is played some time after the placement returns, so the test has to wait for it.
    EXPECT_TRUE(spinUntil([&] { return std::find(vfx.played.begin(), vfx.played.end(), glow) != vfx.played.end(); }));

    // Without a castle around there is no bonus and no glow.
    vfx.played.clear();
    EXPECT_EQ(summon->placeUnitAfterCast(card, {14, 9}), std::nullopt);
    EXPECT_EQ(unitAt({14, 9})->currentHp, 5);
    // The condition is never true, so this just lets 20 ms pass. Without it the empty check could
    // succeed merely because a late glow had not been played yet.
    spinUntil([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_TRUE(vfx.played.empty());
}

TEST_F(SummonExecutorTest, AFootprintOverAnotherUnitIsRefusedAndChangesNothing) {
    place(*state, {"blocker", Player::player1, {13, 6}});
    const auto giant = cardOf("giant", "unit", 1, [](CardModel& c) {
        c.stats->width = 2;
        c.stats->height = 2;
    });
    const auto units = state->unitsById.size();
    const auto messages = state->messages;

    // The anchor (12, 5) is free and inside the zone; it is the footprint's far corner (13, 6)
    // that collides, hence a different text from "Position occupied".
    EXPECT_EQ(summon->placeUnitAfterCast(giant, {12, 5}), "Failed to place unit");
    EXPECT_EQ(state->unitsById.size(), units);
    EXPECT_EQ(state->messages, messages);
    EXPECT_TRUE(summoned.empty());
    EXPECT_EQ(auraPasses, 0);
}

} // namespace
} // namespace zd::test
