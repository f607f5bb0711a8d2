/*
 * Checks how the controller picks a target when a spell aims at a cell, a socket slot or a pair of
 * units. Each test builds its own match, puts units, tiles or sockets into it, and then calls one
 * chooser directly, so no spell is cast and nothing is paid. For choices made on the board, the
 * cells in sight are set before the call, because they decide what the chooser may consider. The
 * result is compared with a hand-computed score, and for strikes, sockets and swaps the logged
 * decision lines are compared as well.
 */
#include "game/ai_controller.h"

#include "main_phase_match.h"
#include "spell_test_cards.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zd::test {
namespace {

// A 15 by 15 board of plain cells, one string per row and one character per column, so both
// coordinates run from 0 to 14.
const std::vector<std::string> kOpen(15, std::string(15, '.'));

// The open board with some cells drawn over: '~' river, 'b' bush.
std::vector<std::string> drawn(const std::vector<std::pair<Position, char>>& cells) {
    // Works on a copy, so the shared open board stays plain for the next case.
    std::vector<std::string> rows = kOpen;
    for (const auto& [cell, tile] : cells) {
        // The row picks the string and the column the character. Neither is range-checked, so
        // cells must lie on the board; a cell listed twice keeps the later tile.
        rows[static_cast<std::size_t>(cell.row)][static_cast<std::size_t>(cell.col)] = tile;
    }
    return rows;
}

// Places a unit for player1, the side opposing the controller in these tests. The id doubles as
// the card name, so a test can tell the units apart by either.
UnitOnBoardPtr enemyAt(MainPhaseMatch& match, const std::string& id, Position cell, int64_t hp = 10,
                       UnitCategory category = UnitCategory::unit) {
    return match.unit(
        id, Player::player1, cell,
        [&](CardModel& card) {
            card.name = id;
            card.stats->hp = hp;
        },
        UnitOptions().withCategory(category));
}

// The upgrade's name travels in the value of the spell's first effect. The rest of the spell is
// the same for a watchtower, a bridge and a bush, so different results for them come from that
// value alone.
CardModelPtr placing(const std::string& what) {
    return aiSpell("build", "place_tile_upgrade", "empty_tile_deploy_or_builder", 0, "support", 10,
                   [&](CardModel& card) { card.effects.front().value = Json(what); });
}

// Two cells from the nearest enemy is the best distance, and a cell right next to it still beats
// one far away. With a fighting neighbour, (0, 5) rises from 1 to 3 and ties with (2, 7). It wins
// although the case lists it second, so ties go by row order and not by the order of the list.
TEST(AIControllerSpellTargets, AGeneralPlacementScoresByTheNearestEnemy) {
    struct Case {
        const char* name;
        std::vector<Position> seen;
        // An own unit beside the cell at distance 5, a structure or not; none without.
        std::optional<bool> besideIsStructure;
        Position expected;
    };
    // The enemy stands at (3, 7): (1, 7) is 2 away (8), (2, 7) 1 away (3), (0, 5) 5 away (1).
    const std::vector<Case> cases = {
        {"distance 2 beats 1 and 5", {{2, 7}, {1, 7}, {0, 5}}, std::nullopt, {1, 7}},
        {"distance 1 beats 5", {{2, 7}, {0, 5}}, std::nullopt, {2, 7}},
        {"an own unit beside lifts 1 to 3, the earlier of equals", {{2, 7}, {0, 5}}, false, {0, 5}},
        {"a structure beside lifts nothing", {{2, 7}, {0, 5}}, true, {2, 7}},
    };
    for (const auto& c : cases) {
        MainPhaseMatch match;
        enemyAt(match, "raider", {3, 7});
        // Tests whether a helper is wanted at all, not whether it is a structure: an optional
        // holding false still places one. The value inside is read only when the card is shaped.
        if (c.besideIsStructure) {
            match.unit("helper", match.side, {0, 4},
                       [&](CardModel& card) { card.stats->is_structure = *c.besideIsStructure; });
        }
        std::vector<Position> seen = c.seen;
        // The enemy's own cell has to be in sight too. Otherwise the enemy would not count, and
        // the rule for a board without visible enemies would decide.
        seen.push_back({3, 7});
        seeOnly(match, seen);
        auto controller = match.controller();
        EXPECT_EQ(controller->_selectStructurePlacement(*placing("watchtower")), std::optional<Position>(c.expected))
            << c.name;
    }
}

TEST(AIControllerSpellTargets, WithoutEnemiesInSightAPlacementGoesBesideTheOwnCastle) {
    // The same building stands at (2, 10) in both rounds and only its castle flag changes. As a
    // castle it draws the placement to (1, 9), which touches it diagonally and comes before (2, 9)
    // in row order. Without the flag nothing draws it, and the first visible cell, (0, 5), is
    // taken.
    for (const bool castle : {true, false}) {
        MainPhaseMatch match;
        match.unit(
            "keep", match.side, {2, 10}, [&](CardModel& card) { card.stats->is_castle = castle; },
            UnitOptions().withCategory(UnitCategory::building));
        seeOnly(match, {{0, 5}, {0, 6}, {2, 9}, {1, 9}});
        auto controller = match.controller();
        EXPECT_EQ(controller->_selectStructurePlacement(*placing("watchtower")),
                  std::optional<Position>(castle ? Position(1, 9) : Position(0, 5)))
            << castle;
    }
    // Nothing in sight: no cell.
    MainPhaseMatch match;
    // An empty list of cells must give an empty optional, not some default position.
    seeOnly(match, {});
    EXPECT_FALSE(match.controller()->_selectStructurePlacement(*placing("watchtower")));
}

// Both upgrades need a cell touching an own unit, diagonals included, but differ in the tile they
// accept: a bridge wants river and a bush wants grass. River at (5, 7) is two columns from the
// builder and so gives no bridge cell. In the last case all eight neighbours are river, which
// leaves no cell for a bush.
TEST(AIControllerSpellTargets, BridgesAndBushesGoBesideOwnUnits) {
    struct Case {
        const char* name;
        std::vector<std::pair<Position, char>> tiles;
        // Selects the placement rule, since the cases otherwise differ only in tiles and enemies.
        std::string upgrade;
        std::vector<Position> enemies;
        // Empty where no cell qualifies. With no enemy in sight the bridge cells tie, and (4, 5)
        // wins over (5, 6) by row order although the case draws it second.
        std::optional<Position> expected;
    };
    // The own unit stands at (5, 5).
    const std::vector<Case> cases = {
        {"no river beside", {{{5, 7}, '~'}}, "wood_bridge", {}, std::nullopt},
        // (5, 6) is 4 from the enemy (6 + 3), (4, 5) is 6 away (1 + 3).
        {"the bridge toward the enemy", {{{4, 5}, '~'}, {{5, 6}, '~'}}, "wood_bridge", {{5, 10}}, Position(5, 6)},
        {"the first bridge cell with nobody in sight",
         {{{5, 6}, '~'}, {{4, 5}, '~'}},
         "wood_bridge",
         {},
         Position(4, 5)},
        // Five cells lie 2 to 4 from the enemy and touch the builder (5 + 3); (6, 6) also touches a bush.
        {"the bush beside another bush", {{{7, 7}, 'b'}}, "bush", {{5, 8}}, Position(6, 6)},
        {"a bush cell must be grass",
         {{{4, 4}, '~'},
          {{4, 5}, '~'},
          {{4, 6}, '~'},
          {{5, 4}, '~'},
          {{5, 6}, '~'},
          {{6, 4}, '~'},
          {{6, 5}, '~'},
          {{6, 6}, '~'}},
         "bush",
         {},
         std::nullopt},
    };
    for (const auto& c : cases) {
        // The tiles are handed over when the match is built, so every case gets a board of its
        // own.
        MainPhaseMatch match(Player::player2, drawn(c.tiles));
        match.walker("builder", {5, 5});
        for (const Position& cell : c.enemies) {
            // The cell is worked into the id, so several enemies in one case would still have
            // distinct ids.
            enemyAt(match, "enemy" + cell.toString(), cell);
        }
        seeEverything(match);
        auto controller = match.controller();
        EXPECT_EQ(controller->_selectStructurePlacement(*placing(c.upgrade)), c.expected) << c.name;
    }
}

TEST(AIControllerSpellTargets, AFireTotemGoesAmongTheEnemies) {
    // The totem goes in through the same entry as the watchtower, but its summoning effect leads
    // to a different scoring. Under the watchtower's rule (6, 8), two cells from the left enemy,
    // would score 8 and come earlier in row order than (7, 9).
    auto totem = aiSpell("totem", "summon_structure", "empty_tile_in_vision");
    {
        MainPhaseMatch match;
        enemyAt(match, "left", {8, 8});
        enemyAt(match, "right", {8, 10});
        seeEverything(match);
        // (7, 9), (8, 9) and (9, 9) each touch both (5 + 5) within 3 of them (3): the first in row order.
        EXPECT_EQ(match.controller()->_selectStructurePlacement(*totem), std::optional<Position>(Position(7, 9)));
    }
    // With nobody in sight, the first dry free cell in row order.
    MainPhaseMatch match(Player::player2, drawn({{{3, 3}, '~'}}));
    // Only these two cells can be chosen, and the river cell comes first, so the answer (3, 4)
    // shows that water is passed over.
    seeOnly(match, {{3, 3}, {3, 4}});
    EXPECT_EQ(match.controller()->_selectFireTotemPlacement(*match.state), std::optional<Position>(Position(3, 4)));
}

// The best score starts at 0 with no cell, and a cell must beat that to replace it. An own unit
// alone yields only negative scores, so the log reads "score 0 at null". A lone score of 3 does
// name its cell but stays below the threshold, and the strike is held.
TEST(AIControllerSpellTargets, AnAreaStrikeNeedsAScoreOfFive) {
    struct Case {
        const char* name;
        std::function<void(MainPhaseMatch&)> setup;
        int64_t damage;
        // Extra damage that counts towards a kill in the centre: the brute has 4 hit points, so 3
        // alone would leave it standing, while 3 + 2 kills it.
        int64_t crush;
        std::optional<Position> expected;
        // The whole decision log of the call, compared for equality, so any additional line fails
        // the case.
        std::string line;
    };
    const std::vector<Case> cases = {
        {"5 + 3 for a kill",
         [](MainPhaseMatch& m) {
             enemyAt(m, "brute", {6, 6}, 4);
         },
         3, 2, Position(6, 6), "  -> Best meteor target: Position(6, 6) (score: 8)"},
        {"3 against 9 hit points is held",
         [](MainPhaseMatch& m) {
             enemyAt(m, "giant", {6, 6}, 9);
         },
         3, 0, std::nullopt, "  -> Best meteor score 3 at Position(6, 6) — below threshold 5, holding"},
        {"a champion adds 5",
         [](MainPhaseMatch& m) {
             enemyAt(m, "king", {6, 6}, 20, UnitCategory::champion);
         },
         3, 0, Position(6, 6), "  -> Best meteor target: Position(6, 6) (score: 8)"},
        {"an own unit in the centre starts at -8",
         [](MainPhaseMatch& m) {
             m.walker("squire", {6, 6});
         },
         3, 0, std::nullopt, "  -> Best meteor score 0 at null — below threshold 5, holding"},
        // The centre on the ally: -8 + 1; beside it on the enemy: 8 - 2.
        {"an own unit beside costs 2",
         [](MainPhaseMatch& m) {
             m.walker("squire", {6, 6});
             enemyAt(m, "brute", {6, 7}, 4);
         },
         3, 2, Position(6, 7), "  -> Best meteor target: Position(6, 7) (score: 6)"},
    };
    for (const auto& c : cases) {
        MainPhaseMatch match;
        c.setup(match);
        seeEverything(match);
        // The spell is built anew for each case because both of its numbers vary. The area damage
        // is the effect's plain value, while the crush damage is looked up by key in the value
        // map.
        const CardModelPtr meteor = aiSpell("meteor", "damage_tile_area", "target_visible_tile", c.damage, "attacker",
                                            10, [&](CardModel& card) {
                                                card.effects.front().value_map = Json{{"crush_damage", c.crush}};
                                            });
        auto controller = match.controller();
        LogCapture capture;
        EXPECT_EQ(controller->_selectMeteorTarget(*meteor), c.expected) << c.name;
        EXPECT_EQ(decisionLines(capture), Lines{c.line}) << c.name;
    }
}

// One socketed card in a slot of the player, shaped after it is socketed.
void socketInto(PlayerState& side, int64_t slot, const CardModelPtr& card,
                const std::function<void(SocketedCard&)>& shape = nullptr) {
    // The card joins the player's hand before it is socketed, so the socketing call gets a card
    // the player holds.
    side.hand.push_back(card);
    // The last argument is true only for a card whose socket configuration is not one-shot. On
    // failure the assertion returns from this helper, before the slot below is dereferenced; the
    // calling test itself carries on.
    ASSERT_TRUE(side.socketCard(card, slot, 1, card->socket_config && !card->socket_config->one_shot));
    if (shape) {
        shape(*side.socketSlots[static_cast<std::size_t>(slot)]);
    }
}

// A revealed trigger scores 40, a hidden one 60, one that is ready to fire 80 and a working
// continuous socket 100. The three sockets stand together in each round, so the same board gives
// slot 2 when everything counts and slot 0 when only revealed cards do.
TEST(AIControllerSpellTargets, SocketSpellsAimAtTheMostUsefulSlot) {
    const auto revealed = [](SocketedCard& s) { s.isFaceUp = true; };
    // Without this step a newly socketed trigger scores as merely hidden, as slot 1 does with 60.
    const auto ready = [](SocketedCard& s) { s.isInCooldown = false; };
    struct Case {
        const char* name;
        bool faceUpOnly;
        std::optional<int64_t> expected;
        Lines expectedLines;
    };
    const std::vector<Case> cases = {
        {"the ready trigger",
         false,
         2,
         {"  Socket target candidate: slot 0 shown score=40", "  Socket target candidate: slot 1 hidden score=60",
          "  Socket target candidate: slot 2 armed score=80"}},
        {"face-up only", true, 0, {"  Socket target candidate: slot 0 shown score=40"}},
    };
    for (const auto& c : cases) {
        MainPhaseMatch match;
        PlayerState& opponent = match.state->player1;
        socketInto(opponent, 0, aiSocketCard("shown", "when_opponent_attacks"), revealed);
        socketInto(opponent, 1, aiSocketCard("hidden", "when_opponent_attacks"));
        socketInto(opponent, 2, aiSocketCard("armed", "when_opponent_attacks"), ready);
        auto controller = match.controller();
        LogCapture capture;
        const auto chosen = controller->_selectZerithSocketTarget(c.faceUpOnly);
        // Stops the test on an empty result, because the next lines dereference it.
        ASSERT_TRUE(chosen) << c.name;
        EXPECT_EQ(chosen->owner, Player::player1) << c.name;
        EXPECT_EQ(chosen->slot, *c.expected) << c.name;
        EXPECT_EQ(decisionLines(capture), c.expectedLines) << c.name;
    }
    // A working continuous socket scores highest; nothing of the opponent's: nothing.
    {
        MainPhaseMatch match;
        socketInto(match.state->player1, 4, aiSocketCard("aura", std::nullopt, false));
        auto controller = match.controller();
        LogCapture capture;
        const auto chosen = controller->_selectZerithSocketTarget();
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->slot, 4);
        EXPECT_EQ(decisionLines(capture), Lines{"  Socket target candidate: slot 4 aura score=100"});
    }
    MainPhaseMatch match;
    // The caster's own socket is no candidate here, so the chooser reports nothing to aim at,
    // whereas the chooser for two sockets does take own slots into account.
    socketInto(match.own(), 0, aiSocketCard("mine", "when_opponent_attacks"));
    auto controller = match.controller();
    LogCapture capture;
    EXPECT_FALSE(controller->_selectZerithSocketTarget());
    EXPECT_EQ(decisionLines(capture), Lines{"  No opponent sockets to target"});
}

// An opponent's hidden trigger scores 260, which is the usual 60 with 200 on top, so it outranks
// even an own continuous socket at 100. The second place then goes to the best of the remaining
// slots: own slot 1 with 100 over own slot 0 with 60.
TEST(AIControllerSpellTargets, TwoSocketsPutTheOpponentsFirst) {
    MainPhaseMatch match;
    socketInto(match.state->player1, 2, aiSocketCard("theirs", "when_opponent_attacks"));
    socketInto(match.own(), 0, aiSocketCard("hidden", "when_opponent_attacks"));
    socketInto(match.own(), 1, aiSocketCard("aura", std::nullopt, false));
    auto controller = match.controller();
    LogCapture capture;
    const auto chosen = controller->_selectDualZerithSocketTargets();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->first.owner, Player::player1);
    EXPECT_EQ(chosen->first.slot, 2);
    EXPECT_EQ(chosen->second.owner, Player::player2);
    EXPECT_EQ(chosen->second.slot, 1);
    // The extra parentheses keep the commas inside the braces from being read as separators
    // between macro arguments.
    EXPECT_EQ(decisionLines(capture), (Lines{"  Dual socket candidate: opponent slot 2 theirs score=260",
                                             "  Dual socket candidate: own slot 0 hidden score=60",
                                             "  Dual socket candidate: own slot 1 aura score=100"}));

    MainPhaseMatch lone;
    socketInto(lone.own(), 3, aiSocketCard("only", "when_opponent_attacks"));
    LogCapture loneCapture;
    EXPECT_FALSE(lone.controller()->_selectDualZerithSocketTargets());
    // Only the refusal is looked for, which leaves open what else is logged before it.
    EXPECT_TRUE(hasLine(decisionLines(loneCapture), "  Not enough sockets to target (need 2, found 1)"));
}

// Each cell nearer the enemy champion is worth 15, the enemy's threat counts three times, and two
// weak units cost 20. Moving away earns nothing but is not charged: from row 6 to row 4 the sum is
// 0 - 20 + 2 x 3 = -14. The best score starts at 0, so -14 is reported as 0, while a score of 1
// replaces it.
TEST(AIControllerSpellTargets, ASwapMustBeWorthTen) {
    struct Case {
        const char* name;
        std::function<void(MainPhaseMatch&)> setup;
        bool chosen;
        Lines expected;
    };
    const auto squad = [](Position own, int64_t ownThreat, Position enemy, int64_t enemyThreat) {
        // Captures by value, because the returned setup runs long after the parameters of the
        // outer call are gone.
        return [=](MainPhaseMatch& m) {
            m.unit("mine", m.side, own, [&](CardModel& card) {
                threat(ownThreat)(card);
                card.name = "mine";
            });
            m.unit("theirs", Player::player1, enemy, [&](CardModel& card) {
                threat(enemyThreat)(card);
                card.name = "theirs";
            });
            // The champion at row 12 is the mark the gain is measured against, so a higher row in
            // column 7 means nearer.
            m.unit(
                "tyrant", Player::player1, {12, 7}, [](CardModel& card) { card.name = "tyrant"; },
                UnitOptions().withCategory(UnitCategory::champion));
        };
    };
    const std::vector<Case> cases = {
        // 2 cells nearer the enemy champion: 30, plus 4 x 3.
        {"two cells nearer the champion",
         squad({4, 7}, 5, {6, 7}, 4),
         true,
         {"  Swap candidate: mine <-> theirs score=42"}},
        {"two weak units and no gain",
         squad({6, 7}, 1, {4, 7}, 2),
         false,
         {"  Swap candidate: mine <-> theirs score=-14",
          "  Swap: Best score 0 below threshold 10 — not worth casting"}},
        // 1 cell nearer: 15 - 20 + 3 x 2 = 1.
        {"one cell and weak units",
         squad({5, 7}, 1, {6, 7}, 2),
         false,
         {"  Swap candidate: mine <-> theirs score=1", "  Swap: Best score 1 below threshold 10 — not worth casting"}},
        {"one swappable unit",
         [](MainPhaseMatch& m) {
             m.walker("mine", {4, 7});
             // The champion is not swappable, so it does not add to the count, and only one unit
             // is left.
             m.unit("tyrant", Player::player1, {12, 7}, nullptr, UnitOptions().withCategory(UnitCategory::champion));
         },
         false,
         {"  Swap: Not enough valid units (1)"}},
        {"an own structure cannot swap",
         [](MainPhaseMatch& m) {
             // Two enemies are enough for the overall count, so the refusal comes from the own
             // side being empty once the structure is left out.
             m.unit("tower", m.side, {4, 7}, [](CardModel& card) { card.stats->is_structure = true; });
             enemyAt(m, "a", {6, 7});
             enemyAt(m, "b", {6, 8});
         },
         false,
         {"  Swap: Need at least 1 visible enemy and 1 AI unit"}},
    };
    for (const auto& c : cases) {
        MainPhaseMatch match;
        c.setup(match);
        seeEverything(match);
        auto controller = match.controller();
        LogCapture capture;
        const auto pair = controller->_selectSwapTargets();
        EXPECT_EQ(pair.has_value(), c.chosen) << c.name;
        // The pair is opened only when there is one; a wrong presence has been reported just
        // above. The own unit must come first and the enemy second.
        if (pair) {
            EXPECT_EQ(pair->first->card->name, "mine") << c.name;
            EXPECT_EQ(pair->second->card->name, "theirs") << c.name;
        }
        EXPECT_EQ(decisionLines(capture), c.expected) << c.name;
    }
}

} // namespace
} // namespace zd::test
