/*
 * Checks which goal AIGoalManager gives a computer unit that can enter stealth, and how that goal
 * ages, ends and moves through its phases. GoalBoard bundles a board, a personality and a manager:
 * a case places units, calls update() and reads the outcome through goalOf(). The order matters,
 * because an update judges the board and personality as they stand, while the manager keeps its
 * goals from one update to the next. The table tests therefore build a fresh GoalBoard for each
 * row.
 */
#include "game/ai/ai_unit_goals.h"

#include "game/ai/ai_personality.h"
#include "game/test_board.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zd::test {
namespace {

// A battle ability that makes its unit stealthed, for the given Flow (none: free).
CardEffect stealthAbility(std::optional<int64_t> flowCost = std::nullopt) {
    CardEffect effect;
    effect.trigger = "battle_ability";
    effect.effect = "enter_stealth";
    // Only nullopt leaves cost_config unset; a cost of 0 would still attach a pay_flow cost.
    if (flowCost) {
        EffectCost cost;
        cost.type = "pay_flow";
        cost.amount = *flowCost;
        effect.cost_config = cost;
    }
    return effect;
}

// The computer plays player2 on an open 15 x 15 board.
struct GoalBoard {
    std::unique_ptr<GameState> state = openBoard(15);
    AIPersonality personality = AIPersonality::defaultPersonality();
    AIGoalManager goals;

    // Enough Flow that a case turns on it only when it sets its own amount.
    GoalBoard() { state->player2.currentFlow = 10; }

    // A computer unit of speed 2 with the stealth ability.
    UnitOnBoardPtr stalker(Position cell, std::optional<int64_t> flowCost = std::nullopt,
                           const std::string& id = "stalker") {
        return place(*state, {id, Player::player2, cell, [&](CardModel& card) {
                                  card.name = "Stalker";
                                  card.stats->speed = 2;
                                  // Replaces the whole list, so the stealth ability is the card's
                                  // only effect and cases can edit it through effects.front().
                                  card.effects = {stealthAbility(flowCost)};
                              }});
    }
    UnitOnBoardPtr enemy(const std::string& id, Position cell, UnitCategory category = UnitCategory::unit,
                         bool castle = false) {
        auto unit = place(*state, {id, Player::player1, cell, [&](CardModel& card) {
                                       card.name = id;
                                       card.stats->is_castle = castle;
                                   }});
        unit->category = category;
        return unit;
    }
    void update() { goals.updateGoals(Player::player2, personality, *state); }
    // Returns a copy, so a test can hold the goal without depending on the manager's storage after
    // a later update.
    std::optional<AIUnitGoal> goalOf(const std::string& id) const {
        const AIUnitGoal* goal = goals.getGoal(id);
        return goal ? std::optional<AIUnitGoal>(*goal) : std::nullopt;
    }
};

TEST(AIGoalManager, AnApproachTargetsTheEnemyWorthMostWithinReach) {
    struct Target {
        std::string id;
        Position cell;
        UnitCategory category = UnitCategory::unit;
        bool castle = false;
    };
    struct Case {
        const char* name;
        std::vector<Target> targets;
        // Empty: no goal.
        std::string chosen;
    };
    // Distance is the larger of the row and column differences: the keep at {5, 5} is 5 away from
    // {0, 0} and within reach, although its rows and columns add up to 10.
    const std::vector<Case> cases = {
        // Reach 2 x 4 = 8: the champion at 8 is worth 200, the unit at 1 30 + 14 = 44.
        {"the champion at the edge of reach over a unit next to it",
         {{"grunt", {1, 1}}, {"king", {0, 8}, UnitCategory::champion}},
         "king"},
        {"a champion beyond reach does not count",
         {{"king", {0, 9}, UnitCategory::champion}, {"grunt", {1, 1}}},
         "grunt"},
        {"the castle over a plain unit", {{"grunt", {2, 2}}, {"keep", {5, 5}, UnitCategory::building, true}}, "keep"},
        {"of equal worth the nearer", {{"far", {0, 6}}, {"near", {0, 3}}}, "near"},
        {"of equal worth and distance the first", {{"first", {0, 3}}, {"second", {3, 0}}}, "first"},
        {"nothing in reach", {{"grunt", {14, 14}}}, ""},
        {"no enemy at all", {}, ""},
    };
    for (const auto& c : cases) {
        GoalBoard board;
        board.stalker({0, 0});
        // Enemies go onto the board in listed order, which the row with equal worth and distance
        // relies on.
        for (const auto& target : c.targets) {
            board.enemy(target.id, target.cell, target.category, target.castle);
        }
        board.update();
        const auto goal = board.goalOf("stalker");
        if (c.chosen.empty()) {
            EXPECT_FALSE(goal) << c.name;
            continue;
        }
        // ASSERT rather than EXPECT, since the checks below dereference the goal; a failure here
        // also skips the remaining rows.
        ASSERT_TRUE(goal) << c.name;
        EXPECT_EQ(goal->targetUnitId, c.chosen) << c.name;
        EXPECT_EQ(goal->type, AIGoalType::stealthApproach) << c.name;
        EXPECT_EQ(goal->stealthPhase, StealthApproachPhase::activateStealth) << c.name;
        // The update that creates a goal does not age it, so all four turns are left and the age
        // is 0.
        EXPECT_EQ(goal->turnsRemaining, 4) << c.name;
        EXPECT_EQ(goal->age, 0) << c.name;
    }
}

TEST(AIGoalManager, WhoMayStartAnApproach) {
    struct Case {
        const char* name;
        std::optional<int64_t> abilityCost;
        int64_t flow;
        // Changes the stalker before the update.
        std::function<void(UnitOnBoard&)> change;
        bool assigned;
    };
    // A priced ability needs more Flow than it costs: 3 Flow for a cost of 3 is refused, 4 is
    // accepted. A free one works even at 0 Flow.
    const std::vector<Case> cases = {
        {"a free stealth ability", std::nullopt, 0, nullptr, true},
        {"a cost of 3 with 3 Flow", 3, 3, nullptr, false},
        {"a cost of 3 with 4 Flow", 3, 4, nullptr, true},
        {"no stealth ability", std::nullopt, 10,
         [](UnitOnBoard& u) {
             // The unit holds its card through a shared pointer, so the row edits a copy and swaps
             // it in; other holders of the card see no change.
             auto card = std::make_shared<CardModel>(*u.card);
             card->effects.clear();
             u.card = card;
         },
         false},
        {"an ability hinted as stealth", std::nullopt, 10,
         [](UnitOnBoard& u) {
             auto card = std::make_shared<CardModel>(*u.card);
             // The effect is renamed as well, so that the result rests on the hint and not on
             // enter_stealth.
             card->effects.front().effect = "shroud";
             card->effects.front().ai_hint = Json{{"intent", "stealth"}};
             u.card = card;
         },
         true},
        {"an invisibility ability", std::nullopt, 10,
         [](UnitOnBoard& u) {
             auto card = std::make_shared<CardModel>(*u.card);
             card->effects.front().effect = "become_invisible";
             u.card = card;
         },
         true},
        {"a stealth effect that is not a battle ability", std::nullopt, 10,
         [](UnitOnBoard& u) {
             auto card = std::make_shared<CardModel>(*u.card);
             // The effect stays enter_stealth, so the trigger alone rules the unit out.
             card->effects.front().trigger = "activated_ability";
             u.card = card;
         },
         false},
    };
    for (const auto& c : cases) {
        GoalBoard board;
        board.state->player2.currentFlow = c.flow;
        auto stalker = board.stalker({0, 0}, c.abilityCost);
        // Rows without a change hold an empty std::function, and calling one would throw.
        if (c.change) {
            c.change(*stalker);
        }
        // Four cells away is well within the reach of 8, so only the stalker and its Flow decide
        // the row.
        board.enemy("grunt", {0, 4});
        board.update();
        EXPECT_EQ(board.goalOf("stalker").has_value(), c.assigned) << c.name;
    }
}

TEST(AIGoalManager, AStealthedUnitStrikesAtTheBestEnemyTwoOrThreeAway) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, Position>> enemies;
        std::string chosen;
    };
    // From {5, 5} the cells lie 1, 4, 2 and 3 away. Four would be within reach of an approach, so
    // that row also shows that a unit already stealthed is not given one.
    const std::vector<Case> cases = {
        {"an enemy next to it is too near", {{"grunt", {5, 6}}}, ""},
        {"an enemy four away is too far", {{"grunt", {5, 9}}}, ""},
        {"the castle at 3 over a unit at 2", {{"grunt", {5, 7}}, {"keep", {8, 8}}}, "keep"},
    };
    for (const auto& c : cases) {
        GoalBoard board;
        auto lurker = board.stalker({5, 5});
        // Has to be set before the update, which picks a strike instead of an approach because of
        // it.
        lurker->statusEffects.push_back("Stealthed");
        for (const auto& [id, cell] : c.enemies) {
            board.enemy(id, cell, id == "keep" ? UnitCategory::building : UnitCategory::unit, id == "keep");
        }
        board.update();
        const auto goal = board.goalOf("stalker");
        if (c.chosen.empty()) {
            EXPECT_FALSE(goal) << c.name;
            continue;
        }
        ASSERT_TRUE(goal) << c.name;
        EXPECT_EQ(goal->targetUnitId, c.chosen) << c.name;
        EXPECT_EQ(goal->stealthPhase, StealthApproachPhase::readyToStrike) << c.name;
        // A strike goal gets two turns, against four for an approach.
        EXPECT_EQ(goal->turnsRemaining, 2) << c.name;
    }
}

TEST(AIGoalManager, GoalsAgeAndEndWhenTheirTimeOrTheirUnitsRunOut) {
    {
        // With planning switched off after the first update, the goal lasts its four turns.
        GoalBoard board;
        board.stalker({0, 0});
        board.enemy("grunt", {0, 4});
        board.update();
        // Keeps the manager from assigning a new goal once the old one expires, which would hide
        // the expiry.
        board.personality.strategy.stealthPlanningWeight = 0.1;
        std::vector<int64_t> turnsLeft;
        for (int update = 0; update < 4; ++update) {
            board.update();
            const auto goal = board.goalOf("stalker");
            // A missing goal is recorded as 0: the four updates leave 3, 2 and 1 turns, then no
            // goal.
            turnsLeft.push_back(goal ? goal->turnsRemaining : 0);
            if (goal) {
                EXPECT_EQ(goal->age, update + 1);
            }
        }
        EXPECT_EQ(turnsLeft, (std::vector<int64_t>{3, 2, 1, 0}));
    }
    {
        GoalBoard board;
        board.personality.strategy.stealthPlanningWeight = 0.1;
        board.stalker({0, 0});
        board.enemy("grunt", {0, 4});
        board.update();
        EXPECT_FALSE(board.goalOf("stalker")) << "a weight of 0.1 assigns nothing";
    }
    struct Case {
        const char* name;
        std::function<void(GoalBoard&)> change;
    };
    // The rows find the units by the cells used in the loop below, the stalker at {0, 0} and the
    // grunt at {0, 4}.
    const std::vector<Case> gone = {
        {"its unit died",
         [](GoalBoard& b) {
             (*b.state->unitsByCell.get({0, 0}))->currentHp = 0;
         }},
        {"its target died",
         [](GoalBoard& b) {
             (*b.state->unitsByCell.get({0, 4}))->currentHp = 0;
         }},
        {"its unit left the board",
         [](GoalBoard& b) {
             b.state->removeUnit(*b.state->unitsByCell.get({0, 0}));
         }},
        {"its unit changed sides",
         [](GoalBoard& b) {
             (*b.state->unitsByCell.get({0, 0}))->owner = Player::player1;
         }},
    };
    for (const auto& c : gone) {
        GoalBoard board;
        board.stalker({0, 0});
        board.enemy("grunt", {0, 4});
        board.update();
        // Without a goal to begin with, the final check would pass without showing anything.
        ASSERT_TRUE(board.goalOf("stalker")) << c.name;
        c.change(board);
        board.update();
        const auto goal = board.goalOf("stalker");
        // Planning is still on, so the same update may assign a new goal after pruning. A new one
        // has age 0, while a surviving one would have reached 1.
        EXPECT_FALSE(goal && goal->targetUnitId == "grunt" && goal->age > 0) << c.name << ": pruned, not aged";
    }
}

TEST(AIGoalManager, StealthPhasesAdvanceInOrderAndStopAtTheStrike) {
    AIUnitGoal goal;
    EXPECT_EQ(goal.stealthPhase, StealthApproachPhase::activateStealth);
    goal.advanceStealthPhase();
    EXPECT_EQ(goal.stealthPhase, StealthApproachPhase::advancing);
    goal.advanceStealthPhase();
    EXPECT_EQ(goal.stealthPhase, StealthApproachPhase::readyToStrike);
    // A further call in the last phase changes nothing; it neither wraps round nor runs past the
    // end.
    goal.advanceStealthPhase();
    EXPECT_EQ(goal.stealthPhase, StealthApproachPhase::readyToStrike);
}

} // namespace
} // namespace zd::test
