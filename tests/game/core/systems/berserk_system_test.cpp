/*
 * Checks how an enraged or feral unit chooses its turn: attack, move and attack, move, or wait.
 * Tests build a small board, place units, record what a side can see, then ask the system for a
 * decision and compare its type, cell, target and log lines. Sight has to be recorded before the
 * decision, because enemies out of sight are no targets and the unit then wanders. Reachable
 * cells, wander targets and hostility are also checked directly through static helpers. Randomness
 * comes from a seeded generator, so the draws can be replayed.
 */
#include "game/core/systems/berserk_system.h"

#include "game/game_state.h"
#include "game/test_board.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zd {
namespace {

using test::makeState;
using test::openBoard;
using test::place;

// Owns everything one decision needs. The system is built from random and from a callback that
// captures this, so random and lines are declared before it and the fixture must stay at one
// address.
struct BerserkFixture {
    explicit BerserkFixture(std::unique_ptr<GameState> board, uint32_t seed = 7)
        : state(std::move(board)), random(seed) {}

    std::unique_ptr<GameState> state;
    SeededRandom random;
    std::vector<std::string> lines;
    BerserkSystem system{random, [this](const std::string& line) { lines.push_back(line); }};

    // Matches a whole line exactly, including leading and trailing spaces, so a changed indent in
    // a log text fails the test.
    bool logged(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }

    // The side sees every cell of the board.
    void seeAll(Player player) {
        // Adds to the side's set and removes nothing. A test that wants a hidden cell has to erase
        // it after this call, or it would be put back.
        auto& cells = state->visiblePositions[player];
        for (const auto& [cell, tile] : state->tiles) {
            cells.insert(cell);
        }
    }

    // A fighter with 3 ATK, move 2 and attack range 1 unless changed.
    UnitOnBoardPtr fighter(const std::string& id, std::optional<Player> owner, Position at, int64_t hp = 10) {
        auto unit = place(*state, {id, owner, at});
        unit->atk = 3;
        unit->currentHp = hp;
        return unit;
    }

    UnitOnBoardPtr berserker(const std::string& id, std::optional<Player> owner, Position at) {
        auto unit = fighter(id, owner, at);
        // Berserk is a plain status effect on the unit, so the only difference from fighter() is
        // this one string.
        unit->addStatusEffect("berserk");
        return unit;
    }
};

// A unit with neither trait gets the ordinary wait result, default message included, but leaves
// before anything is logged. The message therefore does not prove that a search for targets took
// place.
TEST(BerserkSystemTest, AUnitThatIsNeitherBerserkNorFeralWaitsSilently) {
    BerserkFixture f(openBoard());
    auto calm = f.fighter("calm", Player::player1, {7, 7});
    const auto result = f.system.decideAction(*calm, *f.state);
    EXPECT_EQ(result.type, BerserkActionType::wait);
    EXPECT_FALSE(result.moveTo.has_value());
    EXPECT_EQ(result.target, nullptr);
    EXPECT_EQ(result.message, "Seethes with rage but has no target!");
    EXPECT_TRUE(f.lines.empty());
}

TEST(BerserkSystemTest, AttacksTheWeakestTargetInRangeRatherThanTheNearest) {
    BerserkFixture f(openBoard());
    auto rager = f.berserker("rager", Player::player1, {7, 7});
    // Reach 2 brings both enemies into range: sturdy at distance 1 with 8 HP and frail at distance
    // 2 with 3 HP. HP decides, not distance.
    rager->attackRange = 2;
    auto sturdy = f.fighter("sturdy", Player::player2, {7, 8}, 8);
    auto frail = f.fighter("frail", Player::player2, {7, 9}, 3);
    // With 1 HP and at distance 1 this unit would win on both counts, so it shows that a berserker
    // still spares its own side. It is also absent from the logged target list.
    f.fighter("friend", Player::player1, {6, 7}, 1);
    f.seeAll(Player::player1);

    const auto result = f.system.decideAction(*rager, *f.state);
    EXPECT_EQ(result.type, BerserkActionType::attack);
    EXPECT_EQ(result.target, frail);
    EXPECT_FALSE(result.moveTo.has_value());
    EXPECT_EQ(result.message, "Attacks frail_card in a frenzy!");
    EXPECT_TRUE(f.logged("[Berserk] rager_card is berserked, deciding action..."));
    EXPECT_TRUE(f.logged("[Berserk]   Visible targets: sturdy_card, frail_card"));
    EXPECT_TRUE(f.logged("[Berserk]   Attacking frail_card (3 HP)"));
}

TEST(BerserkSystemTest, ChargesTowardTheNearestTargetAndAttacksWhenTheStepReaches) {
    {
        BerserkFixture f(openBoard());
        auto rager = f.berserker("rager", Player::player1, {7, 7});
        // The foe is 3 cells away. Two steps to (7, 9) leave a distance of 1, which is just within
        // attack range, so both halves of the turn fit.
        auto foe = f.fighter("foe", Player::player2, {7, 10});
        f.seeAll(Player::player1);
        const auto result = f.system.decideAction(*rager, *f.state);
        EXPECT_EQ(result.type, BerserkActionType::moveAndAttack);
        EXPECT_EQ(result.moveTo, Position(7, 9));
        EXPECT_EQ(result.target, foe);
        EXPECT_EQ(result.message, "Charges toward foe_card!");
        EXPECT_TRUE(f.logged("[Berserk]   Moving to " + Position(7, 9).toString() + " to attack foe_card"));
    }
    {
        BerserkFixture f(openBoard());
        auto rager = f.berserker("rager", Player::player1, {7, 7});
        // This foe is 6 away and the other is 14 away. After two steps 4 cells still remain, so
        // the result is a bare move with its own message.
        f.fighter("far", Player::player2, {7, 13});
        f.fighter("farther", Player::player2, {0, 0});
        f.seeAll(Player::player1);
        const auto result = f.system.decideAction(*rager, *f.state);
        EXPECT_EQ(result.type, BerserkActionType::move);
        EXPECT_EQ(result.moveTo, Position(7, 9));
        EXPECT_EQ(result.message, "Charges forward!");
        EXPECT_TRUE(f.logged("[Berserk]   Moving toward far_card to " + Position(7, 9).toString()));
    }
}

TEST(BerserkSystemTest, UnseenEnemiesAreNoTargets) {
    BerserkFixture f(openBoard());
    auto rager = f.berserker("rager", Player::player1, {7, 7});
    // Stealth gives way only to a viewer next to it (or within its stealth sight).
    auto lurking = f.fighter("lurking", Player::player2, {7, 10});
    lurking->addStatusEffect("Stealthed");
    // It stands next to the rager, so range would allow an attack. Only the missing cell in the
    // visible set keeps it from being a target.
    f.fighter("fogged", Player::player2, {8, 7});
    f.seeAll(Player::player1);
    f.state->visiblePositions[Player::player1].erase(Position(8, 7));

    const auto result = f.system.decideAction(*rager, *f.state);
    EXPECT_EQ(result.type, BerserkActionType::move) << "nothing to attack: it wanders";
    // The prefix is logged even when the list is empty, so the expected line ends in a space.
    EXPECT_TRUE(f.logged("[Berserk]   Visible targets: "));
    EXPECT_TRUE(f.logged("[Berserk]   No targets visible, moving toward " + Position(0, 7).toString()));
    // Player 1 wanders toward row 0, so two steps straight up from (7, 7) end at (5, 7).
    EXPECT_EQ(result.moveTo, Position(5, 7));
}

TEST(BerserkSystemTest, MovesFollowRealPathsAroundWalls) {
    // Column 3 is a wall from top to bottom; the target stands beyond it.
    std::vector<std::string> rows(7, "...#...");
    BerserkFixture f(makeState(rows));
    auto rager = f.berserker("rager", Player::player1, {3, 2});
    f.fighter("foe", Player::player2, {3, 4});
    f.seeAll(Player::player1);

    const auto result = f.system.decideAction(*rager, *f.state);
    ASSERT_TRUE(result.moveTo.has_value());
    EXPECT_LT(result.moveTo->col, 3) << "no step over the wall to " << *result.moveTo;
    // From column 2 or lower the foe in column 4 is at least 2 away, beyond attack range 1, so the
    // charge cannot become an attack.
    EXPECT_EQ(result.type, BerserkActionType::move);
    // Every cell it may choose is one the path finder reaches.
    for (const auto& cell : BerserkSystem::moveCandidates(*rager, *f.state)) {
        EXPECT_LT(cell.col, 3) << cell;
    }
}

// Two steps from (2, 3) would reach (4, 3) if water could be crossed, and (0, 3) if the unit at
// (1, 3) could be passed. Any way around that unit takes more than two steps, so neither cell may
// appear among the candidates.
TEST(BerserkSystemTest, MovesNeitherWadeAcrossWaterNorJumpUnits) {
    // A river across row 3; a walker may step in but not through.
    std::vector<std::string> rows(7, std::string(7, '.'));
    rows[3] = std::string(7, '~');
    BerserkFixture f(makeState(rows));
    auto rager = f.berserker("rager", Player::player2, {2, 3});
    f.fighter("blocker", Player::player1, {1, 3});
    for (const auto& cell : BerserkSystem::moveCandidates(*rager, *f.state)) {
        EXPECT_LE(cell.row, 3) << cell;
        EXPECT_NE(cell, Position(0, 3)) << "no jump over the unit at (1, 3)";
    }
}

TEST(BerserkSystemTest, WanderTargetsComeFromTheBoardSize) {
    BerserkFixture f(openBoard(9));
    auto one = f.fighter("one", Player::player1, {4, 4});
    auto two = f.fighter("two", Player::player2, {4, 5});
    auto wild = f.fighter("wild", std::nullopt, {4, 6});
    // The column is half the board size, 9 / 2 = 4, whatever column the unit stands in. Player 1
    // heads for the first row, player 2 for the last row, 8, and an ownerless unit for the centre.
    EXPECT_EQ(BerserkSystem::getWanderTarget(*one, *f.state), Position(0, 4));
    EXPECT_EQ(BerserkSystem::getWanderTarget(*two, *f.state), Position(8, 4));
    EXPECT_EQ(BerserkSystem::getWanderTarget(*wild, *f.state), Position(4, 4));

    BerserkFixture big(openBoard(15));
    // Player 3 shares the bottom edge with player 2: on 15 rows that is row 14, with middle column
    // 7.
    auto bigTwo = big.fighter("two", Player::player3, {4, 5});
    EXPECT_EQ(BerserkSystem::getWanderTarget(*bigTwo, *big.state), Position(14, 7));
}

TEST(BerserkSystemTest, APassiveFeralNeverAttacksButWanders) {
    for (auto behaviour : {FeralBehavior::passive, FeralBehavior::retaliateOnly, FeralBehavior::hostileAfterAttacked}) {
        BerserkFixture f(openBoard(9));
        auto beast = f.fighter("beast", std::nullopt, {0, 0});
        beast->feralBehavior = behaviour;
        // Adjacent, weak and in sight, the prey would be an obvious victim. It also blocks the way
        // to (0, 2), which ties with (1, 1) at distance 6 from the centre and would come first in
        // row order.
        f.fighter("prey", Player::player1, {0, 1}, 1);
        // Runs after both units are placed, so the beast has sight of its own and its restraint
        // comes from its behaviour rather than from blindness.
        f.state->calculateNeutralVision();

        const auto result = f.system.decideAction(*beast, *f.state);
        EXPECT_EQ(result.type, BerserkActionType::move);
        EXPECT_EQ(result.moveTo, Position(1, 1)) << "toward the centre (4, 4), first in row order among the nearest";
        EXPECT_TRUE(f.logged("[Berserk]   No targets visible, moving toward " + Position(4, 4).toString()));
    }
}

// The beast belongs to player 1, as does kin. Once provoked it ignores ownership: both neighbours
// are in range, and kin with 2 HP is chosen over foe with 5.
TEST(BerserkSystemTest, AnAttackedFeralTurnsOnEveryoneItSees) {
    BerserkFixture f(openBoard());
    auto beast = f.fighter("beast", Player::player1, {7, 7});
    beast->feralBehavior = FeralBehavior::hostileAfterAttacked;
    f.fighter("kin", Player::player1, {7, 8}, 2);
    f.fighter("foe", Player::player2, {6, 7}, 5);
    f.seeAll(Player::player1);
    EXPECT_TRUE(BerserkSystem::isPassiveFeral(*beast));
    EXPECT_FALSE(BerserkSystem::isHostileToAll(*beast));

    // This marker flips both predicates at once. For this behaviour they are opposites: passive
    // before the marker, hostile to everyone after it.
    beast->addStatusEffect("has_been_attacked");
    EXPECT_FALSE(BerserkSystem::isPassiveFeral(*beast));
    EXPECT_TRUE(BerserkSystem::isHostileToAll(*beast));
    const auto result = f.system.decideAction(*beast, *f.state);
    EXPECT_EQ(result.type, BerserkActionType::attack);
    EXPECT_EQ(result.target->instanceId, "kin");
}

// Player sight does not help an ownerless unit. The same beast on the same board wanders at first,
// then attacks its neighbour once neutral vision is calculated. The first decision is only
// returned, not carried out, so the second still starts from (7, 7).
TEST(BerserkSystemTest, ANeutralSeesOnlyThroughItsOwnSight) {
    BerserkFixture f(openBoard());
    auto beast = f.fighter("beast", std::nullopt, {7, 7});
    beast->feralBehavior = FeralBehavior::hostile;
    f.fighter("prey", Player::player1, {7, 8});
    f.seeAll(Player::player1);
    // No sight recorded for the beast yet: it sees nothing and wanders.
    auto blind = f.system.decideAction(*beast, *f.state);
    EXPECT_EQ(blind.type, BerserkActionType::move);

    f.state->calculateNeutralVision();
    auto seeing = f.system.decideAction(*beast, *f.state);
    EXPECT_EQ(seeing.type, BerserkActionType::attack);
    EXPECT_EQ(seeing.target->instanceId, "prey");
}

TEST(BerserkSystemTest, GrassLurkersCreepTowardBushesAndStayInThem) {
    std::vector<std::string> rows(9, std::string(9, '.'));
    rows[1][6] = 'b';
    rows[8][0] = 'h';
    auto lurkerOf = [](BerserkFixture& f, Position at) {
        auto lurker = f.fighter("lurker", std::nullopt, at);
        // Passive behaviour rules out attacks, which leaves the grass search as the thing under
        // test.
        lurker->feralBehavior = FeralBehavior::passive;
        lurker->addStatusEffect("grass_lurker");
        return lurker;
    };
    {
        BerserkFixture f(makeState(rows));
        auto lurker = lurkerOf(f, {4, 4});
        const auto result = f.system.decideAction(*lurker, *f.state);
        EXPECT_EQ(result.type, BerserkActionType::move);
        // The bush at (1, 6) is nearer than the bush patch at (8, 0); of the reachable cells three
        // from it, (2, 4) comes first in row order.
        EXPECT_EQ(result.moveTo, Position(2, 4));
        EXPECT_TRUE(f.logged("[Berserk]   No targets visible, lurking toward grass at " + result.moveTo->toString()));
    }
    {
        BerserkFixture f(makeState(rows));
        // Starts on the bush itself. Its goal is already met, so no step is chosen and the
        // decision falls through to wait, logging both the reason and the final outcome.
        auto lurker = lurkerOf(f, {1, 6});
        const auto result = f.system.decideAction(*lurker, *f.state);
        EXPECT_EQ(result.type, BerserkActionType::wait);
        EXPECT_TRUE(f.logged("[Berserk]   Already hiding in grass/bush, staying put"));
        EXPECT_TRUE(f.logged("[Berserk]   No valid action available"));
    }
}

TEST(BerserkSystemTest, WaitsWhenItHasMovedOrCannotStep) {
    {
        BerserkFixture f(openBoard());
        auto rager = f.berserker("rager", Player::player1, {7, 7});
        // The enemy is 5 cells away and in full view, so only the spent move stands between the
        // rager and a charge.
        rager->hasMoved = true;
        f.fighter("far", Player::player2, {7, 12});
        f.seeAll(Player::player1);
        EXPECT_EQ(f.system.decideAction(*rager, *f.state).type, BerserkActionType::wait);
    }
    {
        std::vector<std::string> rows(5, ".....");
        rows[1] = ".###.";
        rows[2] = ".#.#.";
        rows[3] = ".#.#.";
        BerserkFixture f(makeState(rows));
        auto rager = f.berserker("rager", Player::player1, {2, 2});
        // An enemy it does not see plugs the only way out.
        f.fighter("plug", Player::player2, {3, 2});
        const auto result = f.system.decideAction(*rager, *f.state);
        EXPECT_EQ(result.type, BerserkActionType::wait);
        EXPECT_EQ(result.message, BerserkActionResult::wait().message);
        EXPECT_TRUE(f.logged("[Berserk]   No valid action available"));
    }
}

TEST(BerserkSystemTest, RandomMovesDrawFromTheSeededGenerator) {
    bool sawUniform = false;
    bool sawCentre = false;
    // Tries seeds until both branches have been taken, at most 40, so the test does not depend on
    // which seed leads where.
    for (uint32_t seed = 1; seed <= 40 && !(sawUniform && sawCentre); ++seed) {
        BerserkFixture f(openBoard(), seed);
        auto rager = f.berserker("rager", Player::player1, {2, 2});
        const auto candidates = BerserkSystem::moveCandidates(*rager, *f.state);
        ASSERT_FALSE(candidates.empty());

        // Repeats the draws in the same order as the system: one double, then one integer only in
        // the uniform branch. An extra or reordered draw in findRandomMove would break the match.
        SeededRandom replay(seed);
        const double r = replay.nextDouble();
        Position expected;
        if (r >= 0.7) {
            expected = candidates[static_cast<std::size_t>(replay.nextInt(static_cast<int64_t>(candidates.size())))];
            sawUniform = true;
        } else {
            // The reachable cell nearest the centre (7, 7), the first in row order among equals.
            expected = candidates.front();
            for (const auto& cell : candidates) {
                // Strictly less keeps the earlier cell on a tie. From (2, 2) the cells (2, 4), (3,
                // 3) and (4, 2) are all 8 away from the centre, so (2, 4) wins.
                if (cell.distanceTo({7, 7}) < expected.distanceTo({7, 7})) {
                    expected = cell;
                }
            }
            sawCentre = true;
        }
        EXPECT_EQ(f.system.findRandomMove(*rager, *f.state), expected) << "seed " << seed;
    }
    // Guards against a run in which one branch was never compared.
    EXPECT_TRUE(sawUniform && sawCentre);
}

} // namespace
} // namespace zd
