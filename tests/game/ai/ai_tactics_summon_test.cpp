/*
 * Tests how the computer picks a cell to summon on: first the list of cells where the whole
 * footprint fits, then the scoring of those cells, and finally the lookups for a structure spell's
 * token and the exit of a zone. The scoring tests set up a MainPhaseMatch, capture the log around
 * a choice and compare the logged total and its named terms, so they depend on the log's wording
 * and rounding as well as on the chosen cell. Several pass a single candidate, which forces the
 * choice and leaves the score as the thing tested.
 */
#include "game/ai/ai_tactics.h"

#include "game/ai/threat_heatmap.h"
#include "main_phase_match.h"
#include "platform/number_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zd::test {
namespace {

TEST(AITacticsSummon, ValidCellsAreWholeFootprintsInsideTheFreeZone) {
    struct Case {
        const char* name;
        Player player;
        int64_t width;
        int64_t height;
        std::vector<Position> taken;
        std::vector<Position> expected;
    };
    // The comparison below is ordered, so the zones are built in the order the list must have, row
    // by row and left to right: rows 12 to 14 for player1, rows 0 to 2 for player2, columns 5 to 9
    // for both.
    std::vector<Position> player1Zone;
    std::vector<Position> player2Zone;
    for (int row = 0; row < 3; ++row) {
        for (int col = 5; col <= 9; ++col) {
            player2Zone.emplace_back(row, col);
            player1Zone.emplace_back(row + 12, col);
        }
    }
    std::vector<Position> zoneWithoutCentre = player1Zone;
    std::erase(zoneWithoutCentre, Position(13, 7));
    // An anchor counts if its whole footprint lies in the zone and touches no unit. Two by two
    // leaves rows 12 and 13 with columns 5 to 8, eight anchors; a unit on (13, 7) removes the four
    // that would cover it: (12, 6), (12, 7), (13, 6) and (13, 7).
    const std::vector<Case> cases = {
        {"one cell, row by row", Player::player1, 1, 1, {}, player1Zone},
        {"player2's rows", Player::player2, 1, 1, {}, player2Zone},
        {"a taken cell", Player::player1, 1, 1, {{13, 7}}, zoneWithoutCentre},
        // A 2 x 2 footprint covers its anchor, the cell right of it and the two below.
        {"two by two",
         Player::player1,
         2,
         2,
         {},
         {{12, 5}, {12, 6}, {12, 7}, {12, 8}, {13, 5}, {13, 6}, {13, 7}, {13, 8}}},
        {"two by two around a taken cell", Player::player1, 2, 2, {{13, 7}}, {{12, 5}, {12, 8}, {13, 5}, {13, 8}}},
        {"one wide, two high",
         Player::player2,
         1,
         2,
         {},
         {{0, 5}, {0, 6}, {0, 7}, {0, 8}, {0, 9}, {1, 5}, {1, 6}, {1, 7}, {1, 8}, {1, 9}}},
    };
    for (const auto& c : cases) {
        MainPhaseMatch match(c.player);
        for (const Position& cell : c.taken) {
            match.unit("taken" + cell.toString(), c.player, cell);
        }
        // Height is passed before width, the reverse of the fields above. The case of one wide and
        // two high would fail if they were swapped; square footprints would not show it.
        EXPECT_EQ(AITactics::getValidSummonPositions(*match.state, c.player, c.height, c.width), c.expected) << c.name;
    }

    // Past the board's edge nothing is offered, whatever the zone's fixed numbers say.
    MainPhaseMatch small(Player::player1, std::vector<std::string>(13, std::string(13, '.')));
    EXPECT_TRUE(AITactics::getValidSummonPositions(*small.state, Player::player1, 2, 2).empty())
        << "a 2 x 2 footprint at row 12 needs row 13, which a 13-row board lacks";
    // Of the zone's rows this board has just row 12, which leaves the five cells in columns 5 to
    // 9.
    EXPECT_EQ(AITactics::getValidSummonPositions(*small.state, Player::player1, 1, 1).size(), 5u);
}

// The logged choice: "CHOSEN: ..." and its breakdown line, if any.
Lines choiceLines(const LogCapture& capture) {
    Lines chosen;
    for (const auto& line : decisionLines(capture)) {
        // Searching backwards from position 0 can match at the start of the line alone. Log order
        // is kept, so the breakdown follows the choice, which the tests that read chosen[1] rely
        // on.
        if (line.rfind("CHOSEN: ", 0) == 0 || line.rfind("  Breakdown: ", 0) == 0) {
            chosen.push_back(line);
        }
    }
    return chosen;
}

TEST(AITacticsSummon, AnEmptyZoneIsFilledFromTheSidesOwnEdge) {
    struct Case {
        Player player;
        Position expected;
        Lines log;
    };
    // The bias is 0.3 a row and grows towards the side's own edge: 14 x 0.3 = 4.2 on row 14 for
    // player1 and on row 0 for player2. The five cells of that row tie, and the first one listed
    // is expected.
    const std::vector<Case> cases = {
        {Player::player1, {14, 5}, {"CHOSEN: Position(14, 5) (score: 4.2)", "  Breakdown: forward_bias: +4.2"}},
        {Player::player2, {0, 5}, {"CHOSEN: Position(0, 5) (score: 4.2)", "  Breakdown: forward_bias: +4.2"}},
    };
    for (const auto& c : cases) {
        MainPhaseMatch match(c.player);
        const CardModelPtr card = unitCardOf("scout", 1);
        const auto cells = AITactics::getValidSummonPositions(*match.state, c.player, 1, 1);
        LogCapture capture;
        EXPECT_EQ(AITactics::chooseBestSummonPosition(c.player, *card, nullptr, nullptr, cells, *match.state),
                  c.expected);
        EXPECT_EQ(choiceLines(capture), c.log);
    }
    MainPhaseMatch match;
    // Without candidates the result is empty, so a caller has to check it before using the cell.
    EXPECT_EQ(AITactics::chooseBestSummonPosition(Player::player2, *unitCardOf("scout", 1), nullptr, nullptr, {},
                                                  *match.state),
              std::nullopt);
}

TEST(AITacticsSummon, AFoggedChampionCountsByHowLongAgoItWasSeen) {
    struct Case {
        int64_t seenTurnsAgo;
        Lines log;
    };
    // The champion was last seen at (9, 7), seven cells from the cell scored.
    const std::vector<Case> cases = {
        {11, {"CHOSEN: Position(2, 7) (score: 3.6)", "  Breakdown: forward_bias: +3.6"}},
        {10, {"CHOSEN: Position(2, 7) (score: 5.0)", "  Breakdown: champion_proximity: +1.4, forward_bias: +3.6"}},
        // (10 - 7) x 2 for an attacker x 1.2 x 0.8
        {2, {"CHOSEN: Position(2, 7) (score: 9.4)", "  Breakdown: champion_proximity: +5.8, forward_bias: +3.6"}},
        {0, {"CHOSEN: Position(2, 7) (score: 10.8)", "  Breakdown: champion_proximity: +7.2, forward_bias: +3.6"}},
    };
    for (const auto& c : cases) {
        MainPhaseMatch match(Player::player2);
        // Turn 12 puts the oldest sighting, eleven turns back, on turn 1.
        match.state->turnNumber = 12;
        auto champion = match.unit("enemy_champion", Player::player1, {9, 7}, nullptr,
                                   UnitOptions().withCategory(UnitCategory::champion));
        match.state->player1.championUnit = champion;
        // Out of sight now: only the memory of it is left.
        match.state->visiblePositions.erase(Player::player2);
        // The memory is spread over three stores keyed by the same instance id: the snapshot, its
        // position and, for each viewing player, the turn it was last seen.
        match.state->lastKnownUnits.insert_or_assign(champion->instanceId, std::make_shared<UnitOnBoard>(*champion));
        match.state->lastKnownPositions.insert_or_assign(champion->instanceId, Position(9, 7));
        OrderedHashMap<std::string, int64_t> seen;
        seen.insert_or_assign(champion->instanceId, match.state->turnNumber - c.seenTurnsAgo);
        match.state->lastSeenTurns.insert_or_assign(Player::player2, seen);
        // Both checks guard the setup: the age of the memory can matter only if the champion is
        // out of sight and still remembered.
        ASSERT_EQ(match.state->getVisibleEnemyChampion(Player::player2), nullptr);
        ASSERT_NE(match.state->getLastKnownEnemyChampion(Player::player2), nullptr);
        LogCapture capture;
        AITactics::chooseBestSummonPosition(Player::player2, *unitCardOf("raider", 2), nullptr, nullptr, {{2, 7}},
                                            *match.state);
        EXPECT_EQ(choiceLines(capture), c.log) << c.seenTurnsAgo << " turns ago";
    }
}

// In these cases the first candidate leads on forward_bias alone, 4.2 against 3.9 or 3.6, so the
// term under test has to turn the choice to the second.
TEST(AITacticsSummon, TermsFollowTheCardAndTheBoard) {
    struct Case {
        const char* name;
        Player player;
        std::vector<std::string> rows;
        std::function<void(CardModel&)> card;
        std::function<void(MainPhaseMatch&)> prepare;
        std::vector<Position> candidates;
        Position expected;
        Lines log;
    };
    std::vector<std::string> withRiver(15, std::string(15, '.'));
    // The row index comes first, so this is the cell (13, 6) offered as a candidate below.
    withRiver[13][6] = '~';
    const std::vector<Case> cases = {
        {"a Flow gainer takes the river",
         Player::player1,
         withRiver,
         [](CardModel& card) {
             CardEffect gain;
             gain.trigger = "on_turn_start";
             gain.effect = "flow_gain";
             card.effects.push_back(gain);
         },
         nullptr,
         {{14, 5}, {13, 6}},
         {13, 6},
         {"CHOSEN: Position(13, 6) (score: 18.9)", "  Breakdown: forward_bias: +3.9, river_flow_bonus: +15.0"}},
        {"a defender keeps close to its own champion",
         Player::player1,
         std::vector<std::string>(15, std::string(15, '.')),
         [](CardModel& card) { card.ai_tags->role = "defender"; },
         [](MainPhaseMatch& m) {
             m.state->player1.championUnit = m.unit("own_champion", Player::player1, {12, 9});
         },
         {{14, 5}, {12, 8}},
         {12, 8},
         // (10 - 1) x 1.5 x 1.0, then 12 x 0.3
         {"CHOSEN: Position(12, 8) (score: 17.1)", "  Breakdown: our_champion_defense: +13.5, forward_bias: +3.6"}},
        {"an attacker closes on known enemy units",
         Player::player2,
         std::vector<std::string>(15, std::string(15, '.')),
         nullptr,
         [](MainPhaseMatch& m) {
             m.unit("enemy", Player::player1, {4, 9});
             // Stands beside the enemy so that player2 knows of it, as the engagement term counts
             // known units.
             m.unit("lookout", Player::player2, {4, 8});
         },
         {{0, 5}, {2, 9}},
         {2, 9},
         // (10 - 2) x 0.3 x 0.5, then 12 x 0.3
         {"CHOSEN: Position(2, 9) (score: 4.8)", "  Breakdown: enemy_engagement: +1.2, forward_bias: +3.6"}},
    };
    for (const auto& c : cases) {
        MainPhaseMatch match(c.player, c.rows);
        // A case without board setup holds an empty function, and calling that would throw.
        if (c.prepare) {
            c.prepare(match);
        }
        // The card starts as an attacker; the defender case overwrites the role through its own
        // change.
        const CardModelPtr card = unitCardOf("piece", 2, 5, "attacker", c.card);
        LogCapture capture;
        EXPECT_EQ(AITactics::chooseBestSummonPosition(c.player, *card, nullptr, nullptr, c.candidates, *match.state),
                  c.expected)
            << c.name;
        EXPECT_EQ(choiceLines(capture), c.log) << c.name;
    }
}

TEST(AITacticsSummon, ThreatenedCellsLoseByTheHeatmap) {
    MainPhaseMatch match(Player::player2);
    // The brute is two rows from the scored cell and can move 2, which puts that cell in danger;
    // the lookout next to it lets player2 know it is there.
    match.unit("brute", Player::player1, {4, 5}, [](CardModel& card) {
        card.stats->atk = 6;
        card.stats->move = 2;
    });
    match.unit("lookout", Player::player2, {3, 5});
    const ThreatHeatmap heatmap =
        ThreatHeatmap::compute(15, Player::player2, AIPersonality::sharedDefault(), *match.state);
    const double danger = heatmap.getThreat({2, 5}) + heatmap.getSuspicion({2, 5});
    // With no danger the expected term would be zero, and the comparison below could not show that
    // the heatmap counts.
    ASSERT_GT(danger, 0.0);
    const CardModelPtr card = unitCardOf("piece", 2, 5, "defender");
    // Runs the same choice with and without a heatmap, which is optional. The cast gives both
    // entries one type, without which the braced list would not compile.
    for (const ThreatHeatmap* given : {&heatmap, static_cast<const ThreatHeatmap*>(nullptr)}) {
        LogCapture capture;
        AITactics::chooseBestSummonPosition(Player::player2, *card, given, nullptr, {{2, 5}}, *match.state);
        const Lines chosen = choiceLines(capture);
        ASSERT_EQ(chosen.size(), 2u);
        // The penalty is the danger x 0.5 x 1.5, so a danger of 4 would be logged as -3.0. Without
        // a heatmap this entry has to be missing from the breakdown.
        EXPECT_EQ(chosen[1].find("threat_heatmap: " + formatFixed(-danger * 0.5 * 1.5, 1)) != std::string::npos,
                  given != nullptr)
            << chosen[1];
    }
}

TEST(AITacticsSummon, AnImmobilePieceIsKeptOutOfTheZonesOnlyWayOut) {
    // The zone's walls, and own buildings on row 12 but for column 7: the only way from the gap
    // to the two walkers behind is through (12, 7).
    MainPhaseMatch match(Player::player1);
    match.state->placeStartingWalls();
    for (int col : {5, 6, 8, 9}) {
        match.blocker("tower" + std::to_string(col), {12, col});
    }
    match.walker("walker_a", {13, 7});
    match.walker("walker_b", {14, 7});

    EXPECT_EQ(AITactics::deployZoneBlockingPenalty({12, 7}, *match.state, Player::player1), -30.0);
    // This cell is off the walkers' way: filling it leaves the gap open, so it costs nothing.
    EXPECT_EQ(AITactics::deployZoneBlockingPenalty({13, 5}, *match.state, Player::player1), 0.0);
    EXPECT_EQ(AITactics::deployZoneBlockingPenalty({12, 7}, *match.state, Player::player2), 0.0)
        << "no units of that side in its zone";

    // Having no movement is what brings the penalty in; the runner further down takes the same
    // cell without it.
    const CardModelPtr totem = unitCardOf("totem", 2, 5, "support", [](CardModel& card) { card.stats->move = 0; });
    LogCapture capture;
    AITactics::chooseBestSummonPosition(Player::player1, *totem, nullptr, nullptr, {{12, 7}}, *match.state);
    const Lines chosen = choiceLines(capture);
    ASSERT_EQ(chosen.size(), 2u);
    // The total is 3.6 - 30 = -26.4, yet the cell is still chosen. The penalty lowers a cell's
    // rank but does not forbid it, so a lone candidate wins even with a negative score.
    EXPECT_EQ(chosen[1], "  Breakdown: forward_bias: +3.6, exit_blocking: -30.0");
    // Given the choice, it stands behind the walkers instead.
    const auto cells = AITactics::getValidSummonPositions(*match.state, Player::player1, 1, 1);
    // The gap itself is free and therefore among these cells, so avoiding it is a real choice.
    // Which other cell wins is left open.
    EXPECT_NE(AITactics::chooseBestSummonPosition(Player::player1, *totem, nullptr, nullptr, cells, *match.state),
              Position(12, 7));

    // A walker of its own is never penalised.
    capture.clear();
    AITactics::chooseBestSummonPosition(Player::player1, *unitCardOf("runner", 2), nullptr, nullptr, {{12, 7}},
                                        *match.state);
    // The capture had to be cleared before this call, because it still held the lines of the two
    // totem choices.
    EXPECT_EQ(choiceLines(capture), (Lines{"CHOSEN: Position(12, 7) (score: 3.6)", "  Breakdown: forward_bias: +3.6"}));
}

// The role's standing with the personality is the same for both cells, so it cannot change their
// order: 14 x 0.3 = 4.2 beats 12 x 0.3 = 3.6 with no personality, a preferring one and an avoiding
// one. The logged score has to stay 4.2 in all three runs.
TEST(AITacticsSummon, TheRoleFactorRanksButTheLogShowsTheTotal) {
    const auto cells = std::vector<Position>{{12, 5}, {14, 9}};
    // These two locals own the personalities, and the loop works on bare pointers to them, so they
    // have to outlive it.
    const auto preferring = personalityWith([](AIPersonality& p) { p.cardPreferences.preferredRoles = {"attacker"}; });
    const auto avoiding = personalityWith([](AIPersonality& p) { p.cardPreferences.avoidedRoles = {"attacker"}; });
    for (const AIPersonality* shape : {static_cast<const AIPersonality*>(nullptr), preferring.get(), avoiding.get()}) {
        MainPhaseMatch match(Player::player1);
        LogCapture capture;
        EXPECT_EQ(AITactics::chooseBestSummonPosition(Player::player1, *unitCardOf("raider", 2), nullptr, shape, cells,
                                                      *match.state),
                  Position(14, 9));
        EXPECT_EQ(choiceLines(capture),
                  (Lines{"CHOSEN: Position(14, 9) (score: 4.2)", "  Breakdown: forward_bias: +4.2"}));
    }
}

// The effect's name is checked as well as its value: a text on deal_damage is ignored, and a
// summon_structure effect holding a number does not end the search, which goes on to the next
// effect. With no match the result is empty.
TEST(AITacticsSummon, TheStructureTokenIsTheFirstTextOfASummonStructureEffect) {
    const auto effect = [](const std::string& name, Json value) {
        CardEffect made;
        made.trigger = "on_play";
        made.effect = name;
        made.value = JsonValue(std::move(value));
        return made;
    };
    struct Case {
        const char* name;
        std::vector<CardEffect> effects;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"none", {}, std::nullopt},
        {"a text", {effect("summon_structure", "token_watchtower")}, "token_watchtower"},
        {"another effect first", {effect("deal_damage", "token_x"), effect("summon_structure", "token_y")}, "token_y"},
        {"a number is passed over", {effect("summon_structure", 3), effect("summon_structure", "token_z")}, "token_z"},
    };
    for (const auto& c : cases) {
        // Works on a copy, so replacing the effects leaves the card that namedCard returned as it
        // was.
        CardModel card = *namedCard("spell");
        card.effects = c.effects;
        EXPECT_EQ(AITactics::getTokenIdFromStructureSpell(card), c.expected) << c.name;
    }
}

// The gap is the cell just outside the zone on the side facing the board's middle, in the zone's
// centre column 7: row 11 in front of rows 12 to 14, and row 3 in front of rows 0 to 2.
TEST(AITacticsSummon, TheExitGapFollowsTheDeploymentZone) {
    EXPECT_EQ(AITactics::deploymentExitGap(Player::player1), Position(11, 7));
    EXPECT_EQ(AITactics::deploymentExitGap(Player::player2), Position(3, 7));
    EXPECT_EQ(AITactics::deploymentExitGap(Player::player3), Position(11, 7)) << "its zone is at rows 12 to 14";
}

} // namespace
} // namespace zd::test
