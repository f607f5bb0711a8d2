/*
 * Runs healing, Gold, Flow, immobilize and trap actions one at a time and compares the numbers
 * left on units, players and tiles with the messages returned. Units are placed on the board first
 * and then wounded by lowering currentHp, so their maximum stays known. Hit points, Gold and
 * statuses carry over from one action to the next, which is why the table tests call SetUp for
 * each row. Elsewhere the order of the steps is part of the case.
 */
#include "game/chain/resolver_fixture.h"

namespace zd::test {
namespace {

using UnitPtr = UnitOnBoardPtr;
using ResolverEconomyTest = ResolverFixture;

TEST_F(ResolverEconomyTest, HealTargetIsCappedUnlessItMayOverheal) {
    struct Case {
        int64_t hpBefore;
        std::optional<Json> value;
        bool overheal;
        int64_t hpAfter;
    };
    // The unit's maximum is 10. Healing 8 by 5 stops at 10, while overheal lets 10 plus 2 reach
    // 12. Without a value nothing is healed, and the action still reports 0 HP.
    const std::vector<Case> cases = {
        {4, Json(3), false, 7},  {8, Json(5), false, 10},     {10, Json(2), false, 10},
        {10, Json(2), true, 12}, {4, std::nullopt, false, 4},
    };
    for (const Case& c : cases) {
        SetUp();
        UnitPtr target = unit("monk", Position(5, 5));
        target->currentHp = c.hpBefore;
        EffectResolutionResult result =
            run({.action = "heal_target", .value = c.value, .target = target, .overheal = c.overheal});
        EXPECT_EQ(target->currentHp, c.hpAfter);
        // The message gives the hit points gained, not those asked for: from 8 with a heal of 5 it
        // says 2.
        EXPECT_EQ(result.message, "Healed monk for " + std::to_string(c.hpAfter - c.hpBefore) + " HP");
    }
    // The pointer stays valid after the unit leaves the board, so the resolver has to check that
    // the unit is still in play, not just that a target was given.
    UnitPtr gone = unit("gone", Position(1, 1));
    state->removeUnit(gone);
    EXPECT_EQ(run({.action = "heal_target", .value = Json(2), .target = gone}).message,
              "Effect fizzled: Target no longer exists");
    EXPECT_EQ(run({.action = "heal_equipped_unit", .value = Json(2), .target = gone}).message,
              "Effect fizzled: Equipped unit no longer exists");
}

TEST_F(ResolverEconomyTest, HealAllAndHealLowestChooseAmongTheSidesUnits) {
    UnitPtr source = unit("cleric", Position(7, 7), Player::player1);
    source->currentHp = 1;
    UnitPtr small = unit("small", Position(1, 1), Player::player1, 2);
    UnitPtr big = unit("big", Position(1, 3), Player::player1, 10);
    big->currentHp = 5;
    // A building with 1 hit point, lower than the units that may be chosen. Neither kind of heal
    // below may touch it.
    UnitPtr tower =
        unit("tower", Position(3, 3), Player::player1, 10, nullptr, UnitOptions{}.withCategory(UnitCategory::building));
    tower->currentHp = 1;
    UnitPtr foe = unit("foe", Position(12, 12), Player::player2);
    foe->currentHp = 1;

    // Lowest current hit points, not the most missing: the 2-HP unit at its maximum gains nothing.
    EXPECT_EQ(run({.action = "heal_lowest_ally", .value = Json(3), .source = source}).message,
              "Healed small (lowest HP ally) for 0 HP");
    // Both action names make the same choice. The amount does not show here, because the chosen
    // unit is already at its maximum.
    EXPECT_EQ(run({.action = "heal_lowest_hp_ally", .source = source}).message,
              "Healed small (lowest HP ally) for 0 HP");
    // The source had 1 hit point against the chosen unit's 2, so it is left out of the search for
    // the lowest ally.
    EXPECT_EQ(source->currentHp, 1);

    // No source is given this time, so the cleric is healed like the others: 1 to 4, and big from
    // 5 to 8. The message counts 2 because small was already full and the building is skipped.
    EffectResolutionResult result = run({.action = "heal_all_allies", .value = Json(3)});
    EXPECT_EQ(result.message, "Healed 2 allies for 3 HP");
    EXPECT_EQ(source->currentHp, 4);
    EXPECT_EQ(big->currentHp, 8);
    EXPECT_EQ(tower->currentHp, 1);
    EXPECT_EQ(foe->currentHp, 1);

    // Player3 has no units on this board, so there is nobody to choose.
    EXPECT_EQ(run({.action = "heal_lowest_ally", .player = Player::player3}).message, "No ally to heal");
}

TEST_F(ResolverEconomyTest, HealAdjacentHealsAllyCellsWithoutMergingThem) {
    UnitPtr source = unit("druid", Position(5, 5), Player::player1);
    source->currentHp = 3;
    // Placed at (3, 4) and 2 by 2, the ally touches the druid's cell at (5, 5) both from the side
    // and from the corner.
    UnitPtr big = unit("treant", Position(3, 4), Player::player1, 10, [](CardModel& card) {
        card.stats->width = 2;
        card.stats->height = 2;
    });
    big->currentHp = 1;
    // Also on a neighbouring cell, but an enemy, so it must keep its 1 hit point.
    UnitPtr foe = unit("foe", Position(6, 6), Player::player2);
    foe->currentHp = 1;

    // The 2 x 2 ally covers (4, 4) and (4, 5): it is healed once for each cell.
    EffectResolutionResult result = run({.action = "heal_adjacent", .source = source});
    // The count of 2 is of cells, not units. With no value given each cell heals 2, so the one
    // ally goes from 1 to 5.
    EXPECT_EQ(result.message, "druid healed 2 adjacent allies for 2 HP");
    EXPECT_EQ(big->currentHp, 5);
    EXPECT_EQ(source->currentHp, 3);
    EXPECT_EQ(foe->currentHp, 1);

    // A full ally no longer counts as healed. The druid itself is still at 3, which does not
    // matter because this action leaves its source out.
    big->currentHp = 10;
    EXPECT_EQ(run({.action = "heal_adjacent", .source = source}).message,
              "druid heal resolved but no adjacent allies to heal");
}

TEST_F(ResolverEconomyTest, HealSelfAndAdjacentNamesOnlyThoseWhoWereHealed) {
    struct Case {
        std::string label;
        int64_t sourceHp;
        std::vector<int64_t> neighbourHps;
        std::string message;
        std::optional<std::string> line;
    };
    // With no value the heal is 1. A unit at 10 is full and is left out of the count: in the first
    // row the source and one neighbour are full, so one ally is named. The wording also switches
    // between "ally" and "allies" with that count.
    const std::vector<Case> cases = {
        {"only a neighbour",
         10,
         {4, 10},
         "sage healed 1 adjacent ally for 1 HP",
         "  → sage Flow Resonance: healed 1 adjacent ally for 1 HP"},
        {"self and two",
         5,
         {4, 4},
         "sage healed self and 2 adjacent allies for 1 HP",
         "  → sage Flow Resonance: healed self and 2 adjacent allies for 1 HP"},
        {"only self", 5, {10}, "sage healed self for 1 HP", "  → sage Flow Resonance: healed self for 1 HP"},
        {"nobody", 10, {10}, "sage heal resolved but no units needed healing", std::nullopt},
    };
    for (const Case& c : cases) {
        SetUp();
        UnitPtr source = unit("sage", Position(5, 5), Player::player1);
        source->currentHp = c.sourceHp;
        const std::vector<Position> cells = {Position(4, 5), Position(6, 5)};
        // Only two cells are laid out, so a row may list at most two neighbours.
        for (std::size_t i = 0; i < c.neighbourHps.size(); ++i) {
            unit("ally" + std::to_string(i), cells[i], Player::player1)->currentHp = c.neighbourHps[i];
        }
        EffectResolutionResult result = run({.action = "heal_self_and_adjacent", .source = source});
        EXPECT_TRUE(result.success) << c.label;
        EXPECT_EQ(result.message, c.message) << c.label;
        // A row without a line expects no entry in the match messages at all, although the action
        // still succeeds. The other rows compare the whole list, so a second line would fail them
        // too.
        if (c.line) {
            EXPECT_EQ(state->messages, std::vector<std::string>{*c.line}) << c.label;
        } else {
            EXPECT_TRUE(state->messages.empty()) << c.label;
        }
    }
}

TEST_F(ResolverEconomyTest, GoldAndFlowMoveBetweenTheTwoSides) {
    struct Case {
        std::string key;
        std::optional<Json> value;
        int64_t ownGold, enemyGold, ownFlow;
        std::string message;
    };
    // Each row starts with 5 Gold against 2, and 3 Flow. Draining 5 removes only the 2 that are
    // there and gives the acting side nothing. Stealing 3 also takes 2, but adds them, so 5
    // becomes 7. A missing value gains 1, and steal_gold also reads its number from an "amount"
    // key.
    const std::vector<Case> cases = {
        {"gain_gold", Json(4), 9, 2, 3, "One gained 4 Gold"},
        {"gain_gold", std::nullopt, 6, 2, 3, "One gained 1 Gold"},
        {"drain_gold", Json(5), 5, 0, 3, "Drained 2 Gold from Two"},
        {"steal_gold", Json(3), 7, 0, 3, "One stole 2 Gold"},
        {"steal_gold", Json{{"amount", 1}}, 6, 1, 3, "One stole 1 Gold"},
        {"refund_flow", Json(2), 5, 2, 5, "One refunded 2 Flow"},
    };
    for (const Case& c : cases) {
        SetUp();
        state->player1.gold = 5;
        state->player2.gold = 2;
        state->player1.currentFlow = 3;
        state->player1.maxFlow = 3;
        EffectResolutionResult result = run({.action = c.key, .value = c.value});
        EXPECT_TRUE(result.success);
        EXPECT_EQ(result.message, c.message) << c.key;
        EXPECT_EQ(state->player1.gold, c.ownGold) << c.key;
        EXPECT_EQ(state->player2.gold, c.enemyGold) << c.key;
        // A refund may lift Flow above the maximum.
        EXPECT_EQ(state->player1.currentFlow, c.ownFlow) << c.key;
    }
    SetUp();
    state->player1.gold = 3;
    // With player2 acting the direction turns round: player1 falls from 3 to 1 and player2 rises
    // from 0 to 2.
    run({.action = "steal_gold", .value = Json(2), .player = Player::player2});
    EXPECT_EQ(state->player2.gold, 2);
    EXPECT_EQ(state->player1.gold, 1);
    EXPECT_TRUE(logged("[EffectResolver] Two stole 2 Gold from One"));
}

TEST_F(ResolverEconomyTest, ImmobilizeMarksTheTriggeringUnitOnce) {
    UnitPtr intruder = unit("intruder", Position(8, 8), Player::player2);
    UnitPtr target = unit("target", Position(2, 2), Player::player2);
    // The unit named in the context comes before the target passed along with it, so the intruder
    // is caught and the target stays free.
    const ContextMap trap{{"triggeringUnitId", std::string("intruder")}};
    // Run twice on the same unit: the second call reports success again but must not add the
    // status a second time.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(run({.action = "immobilize", .target = target, .context = trap}).message, "intruder immobilized");
    }
    EXPECT_EQ(std::count(intruder->statusEffects.begin(), intruder->statusEffects.end(), "immobilized"), 1);
    EXPECT_FALSE(target->hasStatus("immobilized"));

    // Without a triggering unit in the context the action falls back to its target.
    EXPECT_EQ(run({.action = "immobilize", .target = target}).message, "target immobilized");
    EXPECT_TRUE(target->hasStatus("immobilized"));
    state->removeUnit(target);
    // The target still carries the status from the step before, yet it is off the board, so the
    // action fizzles.
    EXPECT_EQ(run({.action = "immobilize", .target = target}).message, "Effect fizzled: No target unit for immobilize");
}

TEST_F(ResolverEconomyTest, DisarmTrapTakesOnlyTheOtherSidesTrap) {
    Tile* tile = state->getTile(Position(4, 4));
    ASSERT_NE(tile, nullptr);
    TileTrap own;
    own.id = "own";
    own.cardName = "Own Snare";
    own.owner = Player::player1;
    ASSERT_TRUE(tile->addTrap(own));

    // The tile does hold a trap, but it belongs to the acting player and so does not count.
    EXPECT_EQ(run({.action = "disarm_trap", .position = Position(4, 4)}).message,
              "Effect fizzled: No enemy trap at target position");
    // A copy of the own trap with its id, name and owner replaced. It is added second, so the
    // disarm has to choose by owner and not simply take the first trap on the tile.
    TileTrap enemy = own;
    enemy.id = "enemy";
    enemy.cardName = "Spike Pit";
    enemy.owner = Player::player2;
    ASSERT_TRUE(tile->addTrap(enemy));
    EXPECT_EQ(run({.action = "disarm_trap", .position = Position(4, 4)}).message, "Disarmed Spike Pit");
    EXPECT_TRUE(logged("[EffectResolver] Disarmed trap \"Spike Pit\" at (4, 4)"));
    // Stops the test if the tile is empty, since front() needs an element.
    ASSERT_EQ(tile->traps.size(), 1u);
    EXPECT_EQ(tile->traps.front().id, "own");

    EXPECT_EQ(run({.action = "disarm_trap"}).message, "Effect fizzled: No target position for disarm_trap");
    EXPECT_EQ(run({.action = "disarm_trap", .position = Position(40, 4)}).message,
              "Effect fizzled: Invalid tile position");
}

// A snare holds until the end of the next battle phase: caught outside a battle phase, through the
// coming one; caught during one, through the one after it too. Turns passing do not end it, a
// cleanse of physical debuffs does.
TEST_F(ResolverEconomyTest, ImmobilizedLastsUntilTheEndOfTheNextBattlePhase) {
    struct Case {
        GamePhase caught;
        // Counts the ends of battle phases until the unit is free, including the phase it was
        // caught in.
        int battlePhasesHeld;
    };
    for (const Case c : {Case{GamePhase::mainPhase, 1}, Case{GamePhase::battlePhase, 2}}) {
        SCOPED_TRACE(std::string(toString(c.caught)));
        SetUp();
        // The phase has to be set before the action runs, because how long the snare holds is
        // settled when the unit is caught.
        state->phase = c.caught;
        UnitPtr intruder = unit("intruder", Position(8, 8), Player::player2);
        run({.action = "immobilize", .target = intruder});
        for (int held = 0; held < c.battlePhasesHeld; ++held) {
            EXPECT_TRUE(intruder->hasStatus("immobilized")) << "before battle phase " << held + 1;
            // The turn tick runs in every round as well, so a snare that counted turns would end
            // too early and fail the check at the start of the next round.
            intruder->tickBuffsDebuffsTurn();
            // For a unit caught during a battle phase, the first of these ticks ends that same
            // phase and the second ends the one after it, which sets it free.
            intruder->tickBuffsDebuffsBattlePhase();
        }
        EXPECT_FALSE(intruder->hasStatus("immobilized"));
        // The status and the debuff behind it must go together; a debuff left in the list would
        // mean the two had come apart.
        EXPECT_TRUE(intruder->debuffs.empty());
    }
    SetUp();
    UnitPtr intruder = unit("intruder", Position(8, 8), Player::player2);
    run({.action = "immobilize", .target = intruder});
    // No battle phase has ended since the catch, so the cleanse alone removes the status.
    intruder->cleanseDebuffs(BuffDebuffCategory::physical);
    EXPECT_FALSE(intruder->hasStatus("immobilized"));
}

} // namespace
} // namespace zd::test
