/*
 * Checks which cells a pushed unit may be moved to. pushPlacementPredicate ties a board and a
 * defender into a yes-or-no test for one position, and CombatTriggerSystem asks it while working
 * out how far a push_back goes. Some tests run the whole attack and read the end position, others
 * call the predicate directly for cells that are hard to reach by a push.
 */
#include "game/core/systems/push_placement.h"

#include "game/core/systems/combat_trigger_system.h"
#include "game/core/systems/rule_test_units.h"
#include "game/game_state.h"
#include "services/map_loader.h"

#include <gtest/gtest.h>

namespace zd {
namespace {

using test::effectOf;
using test::unitCard;

class PushPlacementTest : public ::testing::Test {
protected:
    // Reads width and height, so a test can change them and call SetUp again for a board of
    // another size. The map loader is reset here and in TearDown so that its state does not carry
    // over between tests.
    void SetUp() override {
        MapLoader::resetForTesting();
        state = std::make_unique<GameState>(side(Player::player1), side(Player::player2),
                                            std::make_shared<SeededRandom>(1), width, height);
        // A plain field of grass over the whole board, whatever the default layout holds.
        state->tiles.clear();
        for (int row = 0; row < height; ++row) {
            for (int col = 0; col < width; ++col) {
                state->tiles.insert_or_assign(Position(row, col), Tile(Position(row, col)));
            }
        }
    }
    void TearDown() override { MapLoader::resetForTesting(); }

    static PlayerState side(Player player) {
        return PlayerState(unitCard("champion", "Champion"), {}, player, std::string(toString(player)));
    }

    // The id also serves as the card's name, which is why the push messages can be matched by it.
    // size sets both sides of a square footprint. A refused placement is reported as a failure but
    // does not stop the test.
    UnitOnBoardPtr place(const std::string& id, Position at, std::vector<CardEffect> effects = {}, int64_t size = 1) {
        auto card = unitCard(id, id, std::move(effects));
        card->stats->width = size;
        card->stats->height = size;
        auto unit = std::make_shared<UnitOnBoard>(card, id, Player::player1, at);
        EXPECT_TRUE(state->placeUnit(unit, at)) << id;
        return unit;
    }

    int width = 15;
    int height = 15;
    std::unique_ptr<GameState> state;
};

// The attacker at row 5 pushes the defender at row 6 towards higher rows, up to 4 cells: 7, 8, 9,
// 10. The push ends on the last free cell before the first obstacle, so a rock at row 9 leaves it
// at 8. A gap at row 7 allows no step at all, and no position is returned.
TEST_F(PushPlacementTest, APushStopsAtUnitsBlockedAndMissingTilesAndTheEdge) {
    struct Case {
        const char* what;
        std::function<void(GameState&)> change;
        std::optional<Position> expected;
    };
    const Case cases[] = {
        {"open field", [](GameState&) {}, Position(10, 5)},
        {"unit on the third cell",
         [](GameState& s) {
             s.placeUnit(std::make_shared<UnitOnBoard>(unitCard("rock", "Rock"), "rock", std::nullopt, Position(9, 5)),
                         Position(9, 5));
         },
         Position(8, 5)},
        {"blocked tile", [](GameState& s) { s.getTile(Position(8, 5))->type = TileType::blocked; }, Position(7, 5)},
        {"missing tile", [](GameState& s) { s.tiles.erase(Position(7, 5)); }, std::nullopt},
    };
    for (const auto& c : cases) {
        // Gives each case a fresh board; otherwise the units and changed tiles of the case before
        // would still be there.
        SetUp();
        const auto attacker = place("brute", Position(5, 5), {effectOf("on_attack", "push_back", 4)});
        const auto defender = place("target", Position(6, 5));
        c.change(*state);
        const auto result = CombatTriggerSystem::processOnAttackEffects(
            *attacker, pushPlacementPredicate(*state, *defender), 1, 1, *defender);
        EXPECT_EQ(result.pushPosition, c.expected) << c.what;
        EXPECT_EQ(result.pushed, c.expected.has_value()) << c.what;
    }

    SetUp();
    const auto attacker = place("brute", Position(5, 5), {effectOf("on_attack", "push_back", 3)});
    const auto defender = place("target", Position(6, 5));
    // A push of 3 would reach row 9, so it ends at row 8, and the message must give the 2 cells
    // really moved.
    place("rock", Position(9, 5));
    const auto result = CombatTriggerSystem::processOnAttackEffects(
        *attacker, pushPlacementPredicate(*state, *defender), 1, 1, *defender);
    EXPECT_EQ(result.messages, (std::vector<std::string>{"brute pushed target back 2 tile(s)"}));

    // Rows run from 0 to 14, so 14 is the last one that can be entered and 15 and -1 lie off the
    // board.
    SetUp();
    const auto edgeAttacker = place("brute", Position(12, 5));
    const auto edgeDefender = place("target", Position(13, 5));
    const auto canPlace = pushPlacementPredicate(*state, *edgeDefender);
    EXPECT_TRUE(canPlace(Position(14, 5)));
    EXPECT_FALSE(canPlace(Position(15, 5)));
    EXPECT_FALSE(canPlace(Position(-1, 5)));
    EXPECT_FALSE(canPlace(Position(12, 5))) << "the attacker's cell";
}

// With 15 columns and 10 rows the square size is the larger side, 15. Row 10 passes that bound, so
// the missing tile is what must refuse it.
TEST_F(PushPlacementTest, TheBoardSquareBoundsANonSquareBoardOnlyWhereTilesExist) {
    height = 10;
    SetUp();
    EXPECT_EQ(state->boardSquareSize(), 15);
    const auto defender = place("target", Position(8, 3));
    const auto canPlace = pushPlacementPredicate(*state, *defender);
    EXPECT_TRUE(canPlace(Position(9, 3)));
    EXPECT_FALSE(canPlace(Position(10, 3))) << "inside the square, but no tile";
}

TEST_F(PushPlacementTest, ALargeUnitNeedsRoomForItsWholeFootprint) {
    // A 3 x 3 unit anchored in its middle covers rows 5 to 7 and columns 4 to 6.
    const auto attacker = place("ram", Position(3, 5), {effectOf("on_attack", "push_back", 3)});
    const auto defender = place("golem", Position(6, 5), {}, 3);
    // Anchored at row 8 the golem covers rows 7 to 9 and fits. At row 9 it would cover rows 8 to
    // 10 and columns 4 to 6, which takes in this tile, so a push of 3 ends after 2.
    state->getTile(Position(10, 6))->type = TileType::blocked;
    const auto canPlace = pushPlacementPredicate(*state, *defender);
    EXPECT_TRUE(canPlace(Position(7, 5))) << "its own cells do not stand in its way";
    EXPECT_FALSE(canPlace(Position(9, 5))) << "one corner would stand on the blocked tile";
    const auto result = CombatTriggerSystem::processOnAttackEffects(*attacker, canPlace, 1, 1, *defender);
    EXPECT_EQ(result.pushPosition, Position(8, 5));
    EXPECT_EQ(result.messages.at(0), "ram pushed golem back 2 tile(s)");
}

} // namespace
} // namespace zd
