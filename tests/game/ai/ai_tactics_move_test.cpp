/*
 * Checks how a computer-controlled unit weighs the cells it may move to and which one it takes.
 * Each test builds a MoveBoard, adds units, and then asks score for the named terms of each cell
 * or choose for the final cell; where other units matter, see runs in between. The options come
 * back in the order of the cells passed in, and the tests index them on that basis. Units made by
 * idle bring no terms of their own role, so the term under test stands out, and personalities are
 * shaped to fixed weights where a threshold or product must be known.
 */
#include "game/ai/ai_tactics.h"

#include "battle_test_units.h"
#include "game/ai/ai_decision_logger.h"
#include "game/ai/ai_unit_goals.h"
#include "game/ai/territory_scoring.h"
#include "game/core/systems/combat_system.h"
#include "game/game_state.h"
#include "platform/log.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zd::test {
namespace {

using Cells = std::vector<Position>;

// The computer plays player2, whose base is rows 0 to 2; the board is the standard 15 x 15.
struct MoveBoard {
    std::unique_ptr<GameState> state = openBoard();
    AIGoalManager goals;

    // A champion is also entered in its owner's player state, so that code asking there for a
    // side's champion finds the one just added. A second champion of the same side would replace
    // the first in that entry.
    UnitOnBoardPtr add(FighterSpec spec) {
        auto unit = fighter(*state, spec);
        if (spec.category == UnitCategory::champion && spec.owner) {
            state->playerStateOrNull(*spec.owner)->championUnit = unit;
        }
        return unit;
    }
    // Vision is computed from where the units stand at the time of the call, so it belongs after
    // the last add. The zone and bridge tests have no enemies on the board and leave it out.
    void see() {
        state->calculateVision(Player::player1);
        state->calculateVision(Player::player2);
    }
    std::vector<ScoredOption> score(const UnitOnBoard& unit, const Cells& cells, const AIPersonality& personality,
                                    StrategicStance stance = StrategicStance::advancing) {
        return AITactics::scoreMovePositions(Player::player2, goals, nullptr, personality, cells, stance, *state, unit);
    }
    std::optional<Position> choose(const UnitOnBoard& unit, const Cells& cells, const AIPersonality* personality,
                                   StrategicStance stance = StrategicStance::advancing) {
        return AITactics::chooseBestMovePosition(Player::player2, goals, nullptr, personality, cells, stance, *state,
                                                 unit);
    }
};

// A unit that neither presses nor guards: no term of its role or movement style applies.
FighterSpec idle(const std::string& id, Position at) {
    FighterSpec spec{id, Player::player2, at};
    spec.role = "utility";
    spec.movement = "cautious";
    return spec;
}

// The callback replaces one already in the spec and is itself lost if the caller assigns card
// afterwards. A sight of 8 covers the distances used below, so a missing term cannot be put down
// to an enemy out of view.
FighterSpec wideSight(FighterSpec spec) {
    spec.card = [](CardModel& card) { card.stats->visionRange = 8; };
    return spec;
}

// An empty result means the term was not recorded, which is not the same as a recorded 0.0. The
// tests use both: a retreating champion records closer_to_champion as 0.0, while its
// aggressive_advance must be missing altogether.
std::optional<double> term(const ScoredOption& option, const std::string& name) {
    for (const auto& [key, value] : option.breakdown) {
        if (key == name) {
            return value;
        }
    }
    return std::nullopt;
}

TEST(AITacticsMove, TheOwnCellCostsOneAndTheEarlierOfEqualCellsWins) {
    MoveBoard board;
    board.state->turnNumber = 5;
    auto unit = board.add(idle("wanderer", {7, 4}));
    board.see();
    const auto& p = AIPersonality::sharedDefault();
    // Column 4 has no bridge and is not the middle column, rows 6 to 8 lie in one zone and no
    // enemy is present, so moving earns nothing and the totals are -1, 0 and 0. Comparing the
    // whole breakdown of the own cell also shows that no other term was recorded there.
    const auto options = board.score(*unit, {{7, 4}, {6, 4}, {8, 4}}, p);
    ASSERT_EQ(options.size(), 3u);
    EXPECT_EQ(options[0].description, "Position(7, 4)");
    EXPECT_EQ(options[0].breakdown, (ScoreTerms{{"stay_still", -1.0}}));
    EXPECT_DOUBLE_EQ(options[1].score, 0.0);
    EXPECT_DOUBLE_EQ(options[2].score, 0.0);
    EXPECT_EQ(board.choose(*unit, {{7, 4}, {6, 4}, {8, 4}}, nullptr), Position(6, 4));
    EXPECT_EQ(board.choose(*unit, {{7, 4}, {8, 4}, {6, 4}}, nullptr), Position(8, 4));
    EXPECT_EQ(board.choose(*unit, {}, nullptr), std::nullopt);
}

// In turn 5, a far-sighted archer of range 3 at (5, 5) and a brawler of the other side at (5, 8),
// both seen; the archer is returned.
auto archerFacingABrawler(MoveBoard& board) {
    board.state->turnNumber = 5;
    FighterSpec archer = wideSight(idle("archer", {5, 5}));
    archer.range = 3;
    auto unit = board.add(archer);
    board.add({"brawler", Player::player1, {5, 8}, 3});
    board.see();
    return unit;
}

TEST(AITacticsMove, ARangedUnitKeepsMeleeEnemiesAtArmsLength) {
    MoveBoard board;
    auto unit = archerFacingABrawler(board);
    const auto personality = shapedPersonality([](AIPersonality& p) { p.positioning.safetyWeight = 0.8; });
    struct Case {
        Position cell;
        std::optional<double> kiting;
        std::optional<double> adjacent;
    };
    // The brawler stands at (5, 8), so the distances are 1, 1, 2, 3 and 4. Next to it the penalty
    // is -25 * 0.8 = -20. At 2 and 3, still within the archer's range, the bonus is 35 * 0.8 = 28,
    // and the archer's own cell earns it too. At 4 the brawler is out of range and neither term
    // applies.
    const std::vector<Case> cases = {
        {{5, 7}, std::nullopt, -25 * 0.8}, {{4, 8}, std::nullopt, -25 * 0.8},    {{5, 6}, 35 * 0.8, std::nullopt},
        {{5, 5}, 35 * 0.8, std::nullopt},  {{5, 4}, std::nullopt, std::nullopt},
    };
    Cells cells;
    for (const auto& c : cases) {
        cells.push_back(c.cell);
    }
    const auto options = board.score(*unit, cells, *personality);
    ASSERT_EQ(options.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(options[i].description);
        EXPECT_EQ(term(options[i], "ranged_kiting_bonus"), cases[i].kiting);
        EXPECT_EQ(term(options[i], "ranged_melee_adjacent_penalty"), cases[i].adjacent);
    }
}

// The choice is the earliest of the highest totals scoreMovePositions gives, and its log line
// names that cell with that candidate's terms.
TEST(AITacticsMove, TheChoiceAndItsLogLineAreThoseOfTheBestScoredCell) {
    MoveBoard board;
    auto unit = archerFacingABrawler(board);
    const auto personality = shapedPersonality([](AIPersonality& p) { p.positioning.safetyWeight = 0.8; });
    for (const Cells& cells : {Cells{{5, 7}, {5, 6}, {5, 5}, {5, 4}}, Cells{{5, 4}, {5, 5}, {5, 6}, {5, 7}}}) {
        SCOPED_TRACE(cells.front().toString());
        const auto options = board.score(*unit, cells, *personality);
        ASSERT_EQ(options.size(), cells.size());
        std::size_t best = 0;
        for (std::size_t i = 1; i < options.size(); ++i) {
            // The strict comparison keeps the earliest of equal totals, the rule the choice is
            // held to.
            best = options[i].score > options[best].score ? i : best;
        }
        ASSERT_FALSE(options[best].breakdown.empty());
        std::vector<std::string> expected;
        {
            // This capture has a scope of its own that ends before the second one starts, so the
            // two logs do not mix. Logging just the winning option gives the text that the choice
            // has to reproduce.
            LogCapture capture;
            AIDecisionLogger::logPositionScores(&options[best], {}, {});
            expected = capture.lines();
        }
        LogCapture chosen;
        EXPECT_EQ(board.choose(*unit, cells, personality.get()), cells[best]);
        EXPECT_EQ(chosen.lines(), expected);
        // Two empty logs would also compare equal, so something must have been written.
        EXPECT_FALSE(expected.empty());
    }
}

TEST(AITacticsMove, TheBridgesAndTheMiddleColumnAreWorthHolding) {
    MoveBoard board;
    auto unit = board.add(idle("runner", {7, 5}));
    const auto& p = AIPersonality::sharedDefault();
    const double weight = p.territory.centerControlWeight;
    struct Case {
        int64_t turn;
        Position cell;
        std::optional<double> bridge;
        std::optional<double> centre;
    };
    // With a weight of 1, a bridge at column 2, 7 or 12 of row 7 gives 20 * 1.5 = 30 at turn 3 and
    // 20 at turn 7. The middle column gives 8 * 1.3 = 10.4 and later 8. The cell (7, 7) lies on
    // both but records the bridge alone, and (7, 6), one step beside it, records neither.
    const std::vector<Case> cases = {
        {3, {7, 7}, weight * 20 * 1.5, std::nullopt},  {3, {7, 2}, weight * 20 * 1.5, std::nullopt},
        {3, {7, 12}, weight * 20 * 1.5, std::nullopt}, {3, {6, 7}, std::nullopt, weight * 8 * 1.3},
        {7, {7, 7}, weight * 20, std::nullopt},        {7, {8, 7}, std::nullopt, weight * 8},
        {3, {7, 6}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell.toString() + " turn " + std::to_string(c.turn));
        board.state->turnNumber = c.turn;
        const auto options = board.score(*unit, {c.cell}, p);
        ASSERT_EQ(options.size(), 1u);
        EXPECT_EQ(term(options[0], "bridge_control"), c.bridge);
        EXPECT_EQ(term(options[0], "center_control"), c.centre);
    }
}

TEST(AITacticsMove, ZonesPushUnitsOutOfTheirBaseAndTowardTheMiddle) {
    struct Case {
        const char* name;
        Position from;
        Position to;
        int64_t turn;
        int64_t cost;
        std::map<std::string, double> present;
        std::vector<std::string> absent;
    };
    // The first number of a position is its row. Entering the middle is worth 20 at turn 3 and 10
    // at turn 10; entering enemy territory costs 10 and later 5. Staying in the base costs 7.5
    // times the turn number, so 7 * 7.5 = 52.5 at turn 7. Leaving the base is rewarded early, and
    // at turn 6 still for a unit of cost 7 but not for one of cost 1. first_advance also needs the
    // move to end in the own territory, so going from row 2 to row 6 misses it.
    const std::vector<Case> cases = {
        {"own territory into the middle, early", {4, 3}, {6, 3}, 3, 1, {{"territory_value", 20}}, {"leave_base"}},
        {"own territory into the middle, late", {4, 3}, {6, 3}, 10, 1, {{"territory_value", 10}}, {}},
        {"the middle into enemy territory, early", {8, 3}, {9, 3}, 3, 1, {{"territory_value", -10}}, {}},
        {"the middle into enemy territory, late", {8, 3}, {9, 3}, 10, 1, {{"territory_value", -5}}, {}},
        {"within one zone", {6, 3}, {8, 3}, 3, 1, {}, {"territory_value"}},
        {"staying in the base at turn 7", {1, 3}, {2, 3}, 7, 1, {{"base_stagnation", -52.5}}, {"leave_base"}},
        {"staying in the base at turn 1", {1, 3}, {0, 3}, 1, 1, {{"base_stagnation", -7.5}}, {}},
        {"out of the base into the own territory, early",
         {2, 3},
         {4, 3},
         3,
         1,
         {{"leave_base", 25}, {"first_advance", 10}, {"territory_value", 10}},
         {"base_stagnation"}},
        {"out of the base past the own territory", {2, 3}, {6, 3}, 3, 1, {{"leave_base", 25}}, {"first_advance"}},
        {"a costly unit leaving late", {2, 3}, {4, 3}, 6, 7, {{"leave_base", 25}, {"first_advance", 10}}, {}},
        {"a cheap unit leaving late", {2, 3}, {4, 3}, 6, 1, {}, {"leave_base", "first_advance"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MoveBoard board;
        board.state->turnNumber = c.turn;
        FighterSpec spec = idle("settler", c.from);
        const int64_t cost = c.cost;
        spec.card = [cost](CardModel& card) { card.cost = cost; };
        auto unit = board.add(spec);
        const auto options = board.score(*unit, {c.to}, AIPersonality::sharedDefault());
        ASSERT_EQ(options.size(), 1u);
        for (const auto& [name, value] : c.present) {
            EXPECT_EQ(term(options[0], name), value) << name;
        }
        for (const auto& name : c.absent) {
            EXPECT_EQ(term(options[0], name), std::nullopt) << name;
        }
    }

    // For player1 the zones are mirrored: row 12 belongs to its base and row 2 to the enemy's. Row
    // 20 does not exist on a 15 x 15 board and still counts as the enemy base of player2, because
    // the zones are not shares of the board's size.
    EXPECT_EQ(TerritoryScoring::zoneOf(12, Player::player1), BoardZone::ownBase);
    EXPECT_EQ(TerritoryScoring::zoneOf(11, Player::player1), BoardZone::ownTerritory);
    EXPECT_EQ(TerritoryScoring::zoneOf(2, Player::player1), BoardZone::enemyBase);
    EXPECT_EQ(TerritoryScoring::zoneOf(9, Player::player2), BoardZone::enemyTerritory);
    EXPECT_EQ(TerritoryScoring::zoneOf(20, Player::player2), BoardZone::enemyBase) << "fixed rows, any board";
    EXPECT_DOUBLE_EQ(TerritoryScoring::movementTerritoryBonus({10, 0}, {7, 0}, Player::player1, 5, 2.0), 30.0);
}

TEST(AITacticsMove, AHurtChampionFallsBackAndStopsChasing) {
    struct Case {
        // Of 20 hit points, 5 is a share of 0.25 and 7 is 0.35, both below the threshold of 0.4. 8
        // is exactly 0.4 and no longer retreats, so the share has to be below the threshold, not
        // equal to it.
        int64_t hp;
        bool retreats;
    };
    const auto personality = shapedPersonality([](AIPersonality& p) {
        p.strategy.retreatHealthThreshold = 0.2;
        p.strategy.championProtection = 0.5;
    });
    // The threshold is max(0.2 + 0.05 + 0.1, 0.3 + 0.1) = 0.4.
    for (const Case c : {Case{5, true}, Case{7, true}, Case{8, false}}) {
        SCOPED_TRACE(c.hp);
        MoveBoard board;
        board.state->turnNumber = 6;
        FighterSpec regent = wideSight(idle("regent", {5, 7}));
        regent.category = UnitCategory::champion;
        regent.hp = 20;
        regent.currentHp = c.hp;
        auto champion = board.add(regent);
        board.add({"usurper", Player::player1, {8, 8}, 1, 0, 10, {}, UnitCategory::champion});
        board.see();
        // (4, 7) is one row nearer the own base and (6, 7) one row nearer the enemy champion at
        // (8, 8), so one call offers both a retreat and a pursuit.
        const auto options = board.score(*champion, {{4, 7}, {6, 7}}, *personality);
        ASSERT_EQ(options.size(), 2u);
        if (c.retreats) {
            EXPECT_EQ(term(options[0], "champion_retreat_to_base"), 15.0);
            EXPECT_EQ(term(options[1], "closer_to_champion"), 0.0) << "no pursuit while retreating";
        } else {
            EXPECT_EQ(term(options[0], "champion_retreat_to_base"), std::nullopt);
            ASSERT_TRUE(term(options[1], "closer_to_champion"));
            EXPECT_GT(*term(options[1], "closer_to_champion"), 0.0);
        }
    }
}

// A champion's press toward the enemy (the pull to the enemy champion and the advance) follows
// its pursuit factor like the other pursuit terms, so a striker champion that falls back is not
// drawn forward at full weight; an ordinary striker presses whatever its health. A champion's
// health is a share of its own maximum, bonus hit points included.
TEST(AITacticsMove, AChampionPressesOnlyAsFarAsItsPursuitFactorLetsIt) {
    struct Case {
        const char* name;
        UnitCategory category;
        int64_t currentHp;
        int64_t bonusHp;
        bool presses;
    };
    const auto personality = shapedPersonality([](AIPersonality& p) {
        p.strategy.retreatHealthThreshold = 0.2;
        p.strategy.championProtection = 0.5;
    });
    // The champion's threshold is 0.4 (as above); a plain attacker's is 0.2.
    const Case cases[] = {
        {"a healthy striker champion", UnitCategory::champion, 20, 0, true},
        {"a striker champion that falls back", UnitCategory::champion, 7, 0, false},
        // 9 of 25 is below 0.4; of the printed 20 it would not be.
        {"a champion hurt below its threshold of a raised maximum", UnitCategory::champion, 9, 5, false},
        {"a hurt striker that is no champion", UnitCategory::unit, 7, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MoveBoard board;
        board.state->turnNumber = 6;
        // Not built from idle, because the two terms checked below come from the role and movement
        // style of an attacker that presses forward.
        FighterSpec striker = wideSight({"striker", Player::player2, {5, 7}});
        striker.category = c.category;
        striker.hp = 20;
        striker.currentHp = c.currentHp;
        auto unit = board.add(striker);
        // The bonus is added after the unit is placed, so the maximum grows while the current hit
        // points keep the value of the case.
        unit->layer(StatLayerId::permanent).hp += c.bonusHp;
        board.add({"usurper", Player::player1, {10, 7}, 1, 0, 10, {}, UnitCategory::champion});
        board.see();
        const auto options = board.score(*unit, {{6, 7}}, *personality);
        ASSERT_EQ(options.size(), 1u);
        for (const char* name : {"aggro_champion_proximity", "aggressive_advance"}) {
            if (c.presses) {
                ASSERT_TRUE(term(options[0], name)) << name;
                EXPECT_GT(*term(options[0], name), 0.0) << name;
            } else {
                EXPECT_EQ(term(options[0], name), std::nullopt) << name;
            }
        }
    }
}

TEST(AITacticsMove, AChampionWeighsTheDamageThatCanReachItAndStaysOutOfALethalZone) {
    struct Case {
        int64_t enemyAtk;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // The regent has 10 hit points, so attacks of 10, 7, 4 and 2 threaten 100, 70, 40 and 20
    // percent of them. These fall into lethal, high, moderate and no danger. The absent lists name
    // the other bands, so a cell may carry one danger term but not two.
    const std::vector<Case> cases = {
        {10, {"champion_lethal_danger"}, {"champion_high_danger", "champion_mod_danger"}},
        {7, {"champion_high_danger"}, {"champion_lethal_danger", "champion_mod_danger"}},
        {4, {"champion_mod_danger"}, {"champion_high_danger", "champion_lethal_danger"}},
        {2, {}, {"champion_high_danger", "champion_mod_danger", "champion_lethal_danger", "champion_swarmed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.enemyAtk);
        MoveBoard board;
        FighterSpec regent = wideSight(idle("regent", {5, 7}));
        regent.category = UnitCategory::champion;
        auto champion = board.add(regent);
        board.add({"slayer",
                   Player::player1,
                   {7, 7},
                   c.enemyAtk,
                   0,
                   10,
                   {},
                   UnitCategory::unit,
                   "attacker",
                   "aggressive",
                   1,
                   3});
        board.see();
        // The slayer moves 3 and strikes at 1, a reach of 4. These cells are 2, 3 and 3 steps from
        // it, so the danger has to show on each of them.
        const Cells cells = {{5, 7}, {4, 7}, {5, 6}};
        const auto options = board.score(*champion, cells, AIPersonality::sharedDefault());
        ASSERT_EQ(options.size(), cells.size());
        for (const auto& option : options) {
            SCOPED_TRACE(option.description);
            for (const auto& name : c.present) {
                EXPECT_TRUE(term(option, name)) << name;
            }
            for (const auto& name : c.absent) {
                EXPECT_FALSE(term(option, name)) << name;
            }
        }
        // The list includes the regent's own cell, which is as deadly as the others. Moving gains
        // nothing here, so totals below -10 lead to no move.
        if (c.enemyAtk == 10) {
            EXPECT_EQ(board.choose(*champion, cells, nullptr), std::nullopt) << "every cell is below -10: it stays";
        }
    }
}

// The danger of a cell is what each threat deals the mover standing there, reach measured from
// the threat to the cell: a fighter with damage types two cells from the mover's own cell, out of
// its range there, still threatens every cell it can walk to.
TEST(AITacticsMove, TheDangerOfACellCountsAThreatThatMustStillWalkToIt) {
    struct Case {
        const char* name;
        bool manifests;
        int64_t range;
        bool champion;
        Position current;
        Position cell;
        const char* expected;
    };
    // In the first two cases the cell is 2 steps from the slayer, beyond its range of 1, so it has
    // to walk before it can strike. In the third its range of 3 just covers (4, 7), but not the
    // mover's present cell (2, 7), which is 5 steps away. Damage worked out from where the mover
    // stands now would miss the threat.
    const std::vector<Case> cases = {
        {"plain fighter against a champion", false, 1, true, {5, 7}, {5, 7}, "champion_lethal_danger"},
        {"fighter with damage types against a champion", true, 1, true, {5, 7}, {5, 7}, "champion_lethal_danger"},
        {"shooter with damage types, in range of the cell only", true, 3, false, {2, 7}, {4, 7}, "fortified_kill_zone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MoveBoard board;
        FighterSpec mover = wideSight(idle("mover", c.current));
        mover.move = 0;
        if (c.champion) {
            mover.category = UnitCategory::champion;
        }
        auto unit = board.add(mover);
        auto threat = board.add({"slayer",
                                 Player::player1,
                                 {7, 7},
                                 10,
                                 0,
                                 10,
                                 {},
                                 UnitCategory::unit,
                                 "attacker",
                                 "aggressive",
                                 1,
                                 3,
                                 c.range});
        if (c.manifests) {
            giveManifests(*threat, {{"fire", 10}});
            // Confirms the premise: as the two stand now, a basic attack deals nothing, so the
            // danger found below has to come from measuring the reach to the cell.
            ASSERT_EQ(calculateBasicAttackDamage(*threat, *unit), 0) << "out of its range from the mover's own cell";
        }
        board.see();
        const auto options = board.score(*unit, {c.cell}, AIPersonality::sharedDefault());
        ASSERT_EQ(options.size(), 1U);
        EXPECT_TRUE(term(options.front(), c.expected)) << c.expected;
    }
}

TEST(AITacticsMove, AChampionLeavesAWorseCellEvenWhenEveryCellIsCostly) {
    MoveBoard board;
    FighterSpec regent = wideSight(idle("regent", {5, 7}));
    regent.category = UnitCategory::champion;
    auto champion = board.add(regent);
    // Both reach the champion's own cell; only the slayer reaches (4, 7).
    board.add({"slayer", Player::player1, {7, 7}, 12, 0, 10, {}, UnitCategory::unit, "attacker", "aggressive", 1, 3});
    board.add({"guard", Player::player1, {5, 8}, 12, 0, 10, {}, UnitCategory::unit, "attacker", "aggressive", 1, 0});
    board.see();
    const auto options = board.score(*champion, {{4, 7}}, AIPersonality::sharedDefault());
    ASSERT_EQ(options.size(), 1U);
    // The own cell lies within reach of two attacks of 12 and (4, 7) within reach of one. The
    // check on -10 makes sure the candidate falls under the limit at which the champion stayed in
    // the lethal zone test, so the move rests on the comparison with the cell it leaves.
    ASSERT_LT(options.front().score, -10.0);
    EXPECT_EQ(board.choose(*champion, {{4, 7}}, nullptr), Position(4, 7));
}

TEST(AITacticsMove, AChampionIsCorneredWhenEveryCellItMayTakeIsWithinLethalReach) {
    MoveBoard board;
    FighterSpec regent = wideSight(idle("regent", {5, 7}));
    regent.category = UnitCategory::champion;
    auto champion = board.add(regent);
    auto slayer = board.add(
        {"slayer", Player::player1, {7, 7}, 12, 0, 10, {}, UnitCategory::unit, "attacker", "aggressive", 1, 3});
    giveManifests(*slayer, {{"fire", 12}});
    board.see();
    // Reach 4 (move 3, range 1): (5,7) and (4,7) are in it, (1,7) is not.
    EXPECT_FALSE(AITactics::championCanStayAlive(Player::player2, *board.state, *champion, {{5, 7}, {4, 7}}));
    // One cell out of reach is enough: (1, 7) is 6 steps from the slayer.
    EXPECT_TRUE(AITactics::championCanStayAlive(Player::player2, *board.state, *champion, {{5, 7}, {1, 7}}));
    slayer->atk = 3;
    // The attack and the fire strength were both 12, so both have to drop. At 3 the regent, with
    // 10 hit points, survives a hit even though its cell is still in reach.
    slayer->setManifestAtk("fire", 3);
    EXPECT_TRUE(AITactics::championCanStayAlive(Player::player2, *board.state, *champion, {{5, 7}}));
}

// The own units beside a cell count for it however far they stand from the moving unit: next to
// it for the crowding, within two steps of it for a retreating champion's escort. Each case has a
// far candidate three steps off at (7, 7), and an own unit five steps off on the far side of it.
TEST(AITacticsMove, OwnUnitsBesideAFarCandidateCountForIt) {
    struct Case {
        const char* name;
        bool champion;
        std::vector<Position> own;
        const char* term;
        // The term at the unit's own cell (7, 4) and at (7, 7), in units of its weight.
        std::optional<double> atOwnCell;
        std::optional<double> atFarCell;
    };
    const auto personality = shapedPersonality([](AIPersonality& p) {
        p.strategy.retreatHealthThreshold = 0.2;
        p.strategy.championProtection = 0.5;
        p.positioning.safetyWeight = 0.8;
        p.positioning.clusterPenalty = 1.0;
    });
    // In the third case (7, 9) and (5, 7) are 2 steps from (7, 7) and (7, 10) is 3, so two escorts
    // count: 2 * 8 * 0.8 = 12.8. None of the three is within two steps of (7, 4), which gets
    // nothing. In the last case each candidate has one escort of its own, worth 6.4. For the
    // crowding, two neighbours cost 5 and a single one costs nothing.
    const std::vector<Case> cases = {
        {"crowded beside the far cell", false, {{6, 7}, {7, 8}}, "crowded_position", std::nullopt, -5.0},
        {"one beside it is no crowd", false, {{7, 8}, {7, 10}}, "crowded_position", std::nullopt, std::nullopt},
        {"an escort two steps past the far cell",
         true,
         {{7, 9}, {5, 7}, {7, 10}},
         "champion_ally_protection",
         std::nullopt,
         2 * 8.0 * 0.8},
        {"an escort beside the own cell", true, {{7, 2}, {7, 9}}, "champion_ally_protection", 8.0 * 0.8, 8.0 * 0.8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MoveBoard board;
        board.state->turnNumber = 6;
        FighterSpec mover = wideSight(idle("mover", {7, 4}));
        if (c.champion) {
            // A quarter of its hit points: it retreats.
            mover.category = UnitCategory::champion;
            mover.hp = 20;
            mover.currentHp = 5;
        }
        auto unit = board.add(mover);
        for (std::size_t i = 0; i < c.own.size(); ++i) {
            board.add(idle("own" + std::to_string(i), c.own[i]));
        }
        board.see();
        const auto options = board.score(*unit, {{7, 4}, {7, 7}}, *personality);
        ASSERT_EQ(options.size(), 2u);
        EXPECT_EQ(term(options[0], c.term), c.atOwnCell);
        EXPECT_EQ(term(options[1], c.term), c.atFarCell);
    }
}

TEST(AITacticsMove, AStationaryUnitWakesOnlyForAnEnemyInSightWithinTwoCells) {
    // The turret sees 8 cells, so the intruder is in sight both times and the distance alone
    // decides. At 2 the cells are scored; at 3 the result is empty, without even the own cell, and
    // there is no move to choose.
    for (const int distance : {2, 3}) {
        SCOPED_TRACE(distance);
        MoveBoard board;
        FighterSpec turret = wideSight(idle("turret", {5, 5}));
        turret.movement = "stationary";
        auto unit = board.add(turret);
        board.add({"intruder", Player::player1, {5, 5 + distance}});
        board.see();
        const auto options = board.score(*unit, {{5, 5}, {4, 5}}, AIPersonality::sharedDefault());
        EXPECT_EQ(options.empty(), distance == 3);
        if (distance == 3) {
            EXPECT_EQ(board.choose(*unit, {{5, 5}, {4, 5}}, nullptr), std::nullopt);
        }
    }
}

TEST(AITacticsMove, AStealthedUnitKeepsItsDistanceAndFollowsItsApproach) {
    MoveBoard board;
    FighterSpec shade = wideSight(idle("shade", {2, 5}));
    auto unit = board.add(shade);
    unit->addStatusEffect("Stealthed");
    board.add({"mark", Player::player1, {5, 5}});
    board.see();
    const auto& p = AIPersonality::sharedDefault();
    const double bonus = p.positioning.stealthPositionBonus;
    const double planning = p.strategy.stealthPlanningWeight;

    // (3, 5) is 2 steps from the mark, close enough to strike from, and gains bonus * 6. (4, 4)
    // touches the mark at a corner, which already breaks stealth and costs bonus * 8. (2, 4) stays
    // clear of that penalty.
    auto options = board.score(*unit, {{3, 5}, {4, 4}, {2, 4}}, p);
    ASSERT_EQ(options.size(), 3u);
    EXPECT_EQ(term(options[0], "stealth_striking_range"), bonus * 6);
    EXPECT_EQ(term(options[1], "stealth_broken"), bonus * -8) << "diagonal to the enemy";
    EXPECT_FALSE(term(options[2], "stealth_broken"));
    EXPECT_FALSE(term(options[0], "stealth_goal_approach")) << "no goal yet";

    AIUnitGoal goal;
    goal.targetPosition = {5, 5};
    // Each round stores its goal under the same unit id, so the unit is scored with the phase just
    // set. The goal terms belong to the advancing phase: neither the phase before it nor the one
    // after it may record them.
    for (const auto phase : {StealthApproachPhase::activateStealth, StealthApproachPhase::advancing,
                             StealthApproachPhase::readyToStrike}) {
        SCOPED_TRACE(toString(phase));
        goal.stealthPhase = phase;
        board.goals.setGoal(unit->instanceId, goal);
        options = board.score(*unit, {{3, 5}}, p);
        if (phase == StealthApproachPhase::advancing) {
            // The distance to the target shrinks from 3 at (2, 5) to 2 at (3, 5). That one step is
            // worth 6 * planning, and ending 2 steps away adds planning * 10.
            EXPECT_EQ(term(options[0], "stealth_goal_approach"), (3 - 2) * 6 * planning);
            EXPECT_EQ(term(options[0], "stealth_goal_striking_pos"), planning * 10);
        } else {
            EXPECT_FALSE(term(options[0], "stealth_goal_approach"));
            EXPECT_FALSE(term(options[0], "stealth_goal_striking_pos"));
        }
    }
}

} // namespace
} // namespace zd::test
