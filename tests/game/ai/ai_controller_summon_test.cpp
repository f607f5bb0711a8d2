/*
 * Runs the AI controller's summon step and wall demolition step against prepared matches, then
 * checks what they leave behind: the decision log, the board, the counters and the messages to the
 * peer. The step tests share one path: build a MainPhaseMatch, fill its hand or board, make the
 * controller, then run the step to its end with runTask. A LogCapture opened just before that run
 * collects the log lines. These are compared as literal text, so rewording a log message in the
 * controller breaks tests here even when its choices stay the same. The last test skips the
 * controller object and calls the static path search directly.
 */
#include "game/ai_controller.h"

#include "game/ai/ai_tactics.h"
#include "game/core/board/board_queries.h"
#include "main_phase_match.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zd::test {
namespace {

// The ids of the computer's units on the board, in the order they came.
std::vector<std::string> unitIdsOf(const MainPhaseMatch& match) {
    std::vector<std::string> ids;
    for (const auto& unit : match.state->getPlayerUnits(match.side)) {
        ids.push_back(unit->card->id);
    }
    return ids;
}

// Summons never hold back on Flow efficiency.
void spendFreely(AIPersonality& p) { p.economy.flowEfficiencyTarget = 0.0; }

// Each case sets a hand, an amount of Flow and a personality, runs one summon step, and checks
// log, board and counter together. The saving cases fix the border: with 2 Flow against a
// threshold of 3 the step saves, while with 3 against 3 it does not.
TEST(AIControllerSummon, TheStepSummonsByTheRulesOfItsPersonality) {
    // A null shape gives the controller no personality, and the efficiency target of 0.85 in the
    // log then comes from its fallback. The expected lines must appear in order but may have
    // others between them, the absent lines must not appear, and onBoard is the exact list of
    // summoned ids in order of arrival.
    struct Case {
        const char* name;
        std::vector<CardModelPtr> hand;
        std::function<void(AIPersonality&)> shape;
        int64_t flow = 10;
        int64_t summonedBefore = 0;
        Lines expected;
        Lines absent;
        std::vector<std::string> onBoard;
    };
    CardEffect damage;
    damage.trigger = "on_play";
    damage.effect = "deal_damage";
    const std::vector<Case> cases = {
        {"no unit cards",
         {namedCard("bolt")},
         nullptr,
         10,
         0,
         {"Unit cards in hand: 0", "No unit cards to summon"},
         {"Summon phase complete. Units summoned this turn: 0"},
         {}},
        {"the limit of two",
         {unitCardOf("a", 1), unitCardOf("b", 1), unitCardOf("c", 1)},
         spendFreely,
         10,
         0,
         {"Unit cards in hand: 3", "Sorted units by AI priority + personality preferences + synergies",
          "Considering a (cost: 1)...", "  -> Valid positions: 15", "CHOSEN: Position(0, 5) (score: 4.2)",
          "  -> Best position: Position(0, 5)", "  -> SUMMONING a at Position(0, 5)",
          "  -> Activation started, waiting for display...", "  -> SUCCESS! Summoned 1/2", "Considering b (cost: 1)...",
          "  -> Best position: Position(0, 6)", "  -> SUCCESS! Summoned 2/2", "Considering c (cost: 1)...",
          "  -> Max units per turn reached (2)", "Summon phase complete. Units summoned this turn: 2"},
         {},
         {"a", "b"}},
        {"saving Flow with only cheap units",
         {unitCardOf("a", 2), unitCardOf("b", 2)},
         [](AIPersonality& p) {
             // Both units cost 2 and the match has 2 Flow, so they could be paid for. The step
             // still ends early, because Flow is below the threshold of 3 and neither unit counts
             // as expensive.
             p.economy.saveForBigUnits = true;
             p.economy.maxFlowToHold = 3;
         },
         2,
         0,
         {"Unit cards in hand: 2", "Saving flow for big units (current: 2, threshold: 3)",
          "No expensive units affordable, skipping summon phase"},
         {"Considering a (cost: 2)..."},
         {}},
        {"saving Flow, a big one affordable: all are considered",
         {unitCardOf("small", 1, 9), unitCardOf("big", 4, 1)},
         [](AIPersonality& p) {
             // The 5 Flow is below the threshold of 6, but big costs 4 and can be paid for, so the
             // phase goes on. Saving does not filter the hand: small, with priority 9, is still
             // summoned first, and the remaining 4 Flow pays for big exactly.
             p.economy.saveForBigUnits = true;
             p.economy.maxFlowToHold = 6;
             spendFreely(p);
         },
         5,
         0,
         {"Saving flow for big units (current: 5, threshold: 6)", "Considering small (cost: 1)...",
          "  -> SUCCESS! Summoned 1/2", "Considering big (cost: 4)...", "  -> SUCCESS! Summoned 2/2"},
         {"No expensive units affordable, skipping summon phase"},
         {"small", "big"}},
        {"enough Flow: no saving",
         {unitCardOf("a", 2)},
         [](AIPersonality& p) {
             // Flow equals the threshold here, which is enough to switch saving off, so not even
             // the saving message is logged.
             p.economy.saveForBigUnits = true;
             p.economy.maxFlowToHold = 3;
         },
         3,
         0,
         {"Considering a (cost: 2)...", "  -> SUCCESS! Summoned 1/2"},
         {"Saving flow for big units (current: 3, threshold: 3)"},
         {"a"}},
        {"past the first summon, Flow is not left idle",
         {unitCardOf("cheap", 1, 9), unitCardOf("dear", 7, 2)},
         nullptr,
         8,
         1,
         {"Considering cheap (cost: 1)...", "  -> Would leave too much flow (efficiency target: 0.85)",
          "Considering dear (cost: 7)...", "  -> SUCCESS! Summoned 2/2"},
         {},
         {"dear"}},
        {"the first summon is never held back",
         {unitCardOf("cheap", 1)},
         nullptr,
         8,
         0,
         {"Considering cheap (cost: 1)...", "  -> SUCCESS! Summoned 1/2"},
         {"  -> Would leave too much flow (efficiency target: 0.85)"},
         {"cheap"}},
        {"too dear",
         {unitCardOf("dear", 5), namedCard("bolt")},
         nullptr,
         3,
         0,
         {"Unit cards in hand: 1", "Considering dear (cost: 5)...", "  -> Cannot afford (need 5, have 3)",
          "Summon phase complete. Units summoned this turn: 0"},
         {},
         {}},
        {"a full zone",
         {unitCardOf("giant", 2, 5, "attacker",
                     [](CardModel& card) {
                         // Nothing else stands on the board in this case. A one-cell unit finds 15
                         // positions in the empty zone, as the case with the limit of two shows,
                         // but a footprint 7 cells wide does not fit, so the count is 0 although
                         // Flow would allow the play.
                         card.stats->width = 7;
                         card.stats->height = 1;
                     })},
         nullptr,
         10,
         0,
         {"Considering giant (cost: 2)...", "  -> Valid positions: 0", "  -> No valid positions available"},
         {},
         {}},
    };
    for (const auto& c : cases) {
        MainPhaseMatch match;
        for (const auto& card : c.hand) {
            match.inHand(card);
        }
        match.own().currentFlow = c.flow;
        // The shape is tested before use because an empty std::function throws when it is called.
        auto controller = match.controller(c.shape ? personalityWith(c.shape) : nullptr);
        // Set before the run so that the step believes it is partway through its turn. Starting
        // from 1, a single success is logged as 2/2 and reaches the limit.
        controller->unitsSummonedThisTurn = c.summonedBefore;
        LogCapture capture;
        runTask(controller->_trySummonUnits(match.own()));
        const Lines lines = decisionLines(capture);
        // A gap between expected lines is accepted: one case names every line of a summon, others
        // jump from "Considering" straight to "SUCCESS!".
        EXPECT_TRUE(inOrder(lines, c.expected)) << c.name;
        for (const auto& line : c.absent) {
            EXPECT_FALSE(hasLine(lines, line)) << c.name << ": " << line;
        }
        EXPECT_EQ(unitIdsOf(match), c.onBoard) << c.name;
        // The counter must grow by exactly the units that reached the board, so refused or skipped
        // cards may not count. With 1 summoned before and dear placed, it has to read 2.
        EXPECT_EQ(controller->unitsSummonedThisTurn, c.summonedBefore + static_cast<int64_t>(c.onBoard.size()))
            << c.name;
    }
}

TEST(AIControllerSummon, TheBasicOrderWeighsPriorityRoleAndThenCost) {
    struct Case {
        const char* name;
        std::function<void(AIPersonality&)> shape;
        std::vector<CardModelPtr> hand;
        Lines order;
    };
    const std::vector<Case> cases = {
        {"priority first",
         nullptr,
         {unitCardOf("low", 1, 2), unitCardOf("high", 1, 8)},
         {"  high: priority=8, role=attacker", "  low: priority=2, role=attacker"}},
        {"a preferred role gains two, an avoided one loses two",
         [](AIPersonality& p) {
             // The sums reverse the raw priorities: guard 4 + 2 = 6, helper 5, striker 6 - 2 = 4.
             p.cardPreferences.preferredRoles = {"defender"};
             p.cardPreferences.avoidedRoles = {"attacker"};
         },
         {unitCardOf("striker", 1, 6, "attacker"), unitCardOf("guard", 1, 4, "defender"),
          unitCardOf("helper", 1, 5, "support")},
         {"  guard: priority=4, role=defender (PREFERRED)", "  helper: priority=5, role=support",
          "  striker: priority=6, role=attacker (AVOIDED)"}},
        {"a role in both lists counts as preferred and shows both",
         [](AIPersonality& p) {
             // Striker has to reach 6 + 2 = 8 to pass helper's 7. If the two lists cancelled out,
             // it would stay at 6 and come second.
             p.cardPreferences.preferredRoles = {"attacker"};
             p.cardPreferences.avoidedRoles = {"attacker"};
         },
         {unitCardOf("helper", 1, 7, "support"), unitCardOf("striker", 1, 6, "attacker")},
         {"  striker: priority=6, role=attacker (PREFERRED) (AVOIDED)", "  helper: priority=7, role=support"}},
        {"equal scores: the dearer first",
         nullptr,
         {unitCardOf("cheap", 1, 5), unitCardOf("dear", 3, 5)},
         {"  dear: priority=5, role=attacker", "  cheap: priority=5, role=attacker"}},
        {"equal scores: the cheaper first for a cheap personality",
         [](AIPersonality& p) { p.economy.preferCheapUnits = true; },
         {unitCardOf("dear", 3, 5), unitCardOf("cheap", 1, 5)},
         {"  cheap: priority=5, role=attacker", "  dear: priority=5, role=attacker"}},
        {"synergy with a unit on the board",
         nullptr,
         {unitCardOf("loner", 1, 6),
          unitCardOf("partner", 1, 5, "attacker",
                     [](CardModel& card) { card.ai_tags->synergies = std::vector<std::string>{"friend_card"}; })},
         {"  partner: priority=5, role=attacker, synergy=+1.5", "  loner: priority=6, role=attacker"}},
    };
    for (const auto& c : cases) {
        MainPhaseMatch match;
        // The friend stands on the board in every case, but just the partner card lists
        // friend_card as a synergy, so the other orders are not affected. Partner then reaches 5 +
        // 1.5 = 6.5 and passes loner's 6.
        match.unit("friend", Player::player2, {5, 5});
        for (const auto& card : c.hand) {
            match.inHand(card);
        }
        // Every card costs at least 1, so with no Flow nothing is summoned. The sorted list is
        // logged before cost is looked at, which lets the test see the order alone.
        match.own().currentFlow = 0;
        auto controller = match.controller(c.shape ? personalityWith(c.shape) : nullptr);
        LogCapture capture;
        runTask(controller->_trySummonUnits(match.own()));
        const Lines lines = decisionLines(capture);
        // The heading goes in front of the case's own lines so that the comparison also proves the
        // list follows it directly.
        Lines expected = {"Sorted units by AI priority + personality preferences + synergies"};
        expected.insert(expected.end(), c.order.begin(), c.order.end());
        const auto at = std::find(lines.begin(), lines.end(), expected.front());
        // An ASSERT leaves the whole test, so a missing heading also stops the cases after it.
        ASSERT_NE(at, lines.end()) << c.name;
        // Unlike inOrder, this compares a run of adjacent lines, so an extra line in the middle
        // fails. The length is cut to what is left of the log, so a log that ends early gives a
        // mismatch instead of reading past the end.
        EXPECT_EQ(Lines(at, at + static_cast<std::ptrdiff_t>(std::min<std::size_t>(expected.size(), lines.end() - at))),
                  expected)
            << c.name;
    }
}

// Two fresh matches with the same hand and settings must give the same summons in the same cells.
// This holds only while the shuffle and the choice of cell draw from a generator that starts again
// with each controller.
TEST(AIControllerSummon, TheRandomModeShufflesAndDrawsCellsWithoutScoring) {
    std::vector<std::vector<std::string>> runs;
    for (int run = 0; run < 2; ++run) {
        MainPhaseMatch match;
        for (const char* id : {"a", "b", "c", "d"}) {
            match.inHand(unitCardOf(id, 1));
        }
        AIConfig config;
        config.mode = AIMode::random;
        // Raised to the size of the hand so that all four cards are played and the comparison
        // covers four draws, not two.
        config.maxUnitsPerTurn = 4;
        // So much Flow to come that nothing is held back for efficiency.
        match.own().maxFlow = 100;
        // A new controller for each run puts its generator back at the seed. Reusing one would
        // carry on the sequence, and the runs could differ.
        auto controller = match.controller(nullptr, config);
        LogCapture capture;
        runTask(controller->_trySummonUnits(match.own()));
        const Lines lines = decisionLines(capture);
        EXPECT_TRUE(inOrder(lines, {"Unit cards in hand: 4", "Shuffled units randomly"}));
        EXPECT_TRUE(hasLineStarting(lines, "  -> Random position: Position("));
        // The "CHOSEN: " line belongs to the scoring of cells and the "Sorted units" line to the
        // ordering of cards, so their absence shows that both were skipped.
        EXPECT_FALSE(hasLineStarting(lines, "CHOSEN: "));
        EXPECT_FALSE(hasLineStarting(lines, "Sorted units"));
        std::vector<std::string> placed;
        for (const auto& unit : match.state->getPlayerUnits(Player::player2)) {
            // Joining id and cell in one string makes the final comparison cover the order, the
            // card and the place at once.
            placed.push_back(unit->card->id + "@" + unit->position.toString());
            EXPECT_TRUE(isInDeploymentZone(unit->position, Player::player2));
        }
        EXPECT_EQ(placed.size(), 4u);
        runs.push_back(placed);
    }
    EXPECT_EQ(runs[0], runs[1]) << "the controller's own generator repeats from its seed";
}

// A summon can fail at two points: when the activation is refused, and later when it resolves
// after being shown. Both must end with the cost returned, the counter at 0 and no message to the
// peer.
TEST(AIControllerSummon, AFailedPlayCostsNothingButThePause) {
    struct Case {
        const char* name;
        std::function<void(MainPhaseMatch&, const CardModelPtr&)> prepare;
        std::string failure;
    };
    const std::vector<Case> cases = {
        {"the activation is refused",
         [](MainPhaseMatch& m, const CardModelPtr& card) {
             // A hero of the kind already stands on the board.
             m.unit("first", Player::player2, {5, 5}, [&](CardModel& own) {
                 // The unit on the board takes over the id of the card in hand, and both carry the
                 // hero flag, so the rules see a second copy of a hero already controlled.
                 own.id = card->id;
                 own.stats->isHeroUnit = true;
             });
         },
         "  -> Activation failed: You already control a hero"},
        {"the cell is taken while the summon is shown",
         [](MainPhaseMatch& m, const CardModelPtr&) {
             // The hook runs between the accepted activation and its resolution. Putting an enemy
             // unit on the target cell there makes a position that was valid when chosen fail when
             // the unit should arrive.
             m.onShown = [&m](const CardActivationPtr& activation) {
                 m.unit("intruder", Player::player1, *activation->targetPosition);
             };
         },
         "  -> Resolution failed: "},
    };
    for (const auto& c : cases) {
        MainPhaseMatch match;
        const CardModelPtr hero =
            match.inHand(unitCardOf("hero", 2, 5, "attacker", [](CardModel& card) { card.stats->isHeroUnit = true; }));
        // Must follow inHand, because the first case copies the id of the card that inHand
        // returned.
        c.prepare(match, hero);
        auto controller = match.controller();
        std::vector<GameActionMessage> sent;
        controller->onAction = [&](const GameActionMessage& message) { sent.push_back(message); };
        LogCapture capture;
        runTask(controller->_trySummonUnits(match.own()));
        const Lines lines = decisionLines(capture);
        EXPECT_TRUE(hasLineStarting(lines, c.failure)) << c.name;
        EXPECT_FALSE(hasLineStarting(lines, "  -> SUCCESS!")) << c.name;
        EXPECT_EQ(controller->unitsSummonedThisTurn, 0) << c.name;
        EXPECT_TRUE(sent.empty()) << c.name;
        // The hero costs 2, so a payment that was kept would leave 8 here instead of 10.
        EXPECT_EQ(match.own().currentFlow, 10) << c.name << ": the Flow comes back";
        // The closing line is still written after a failure, so the step finishes normally instead
        // of breaking off.
        EXPECT_EQ(lines.back(), "Summon phase complete. Units summoned this turn: 0") << c.name;
    }
}

// The builder stands on row 5, away from player2's zone at the top edge, so the two positions
// found come from the builder and not from normal deployment.
TEST(AIControllerSummon, ATerrainBoundUnitGoesNextToItsBuilder) {
    std::vector<std::string> rows(15, std::string(15, '.'));
    // Rows are indexed by row, then column. These two river cells lie directly left and right of
    // the builder at {5, 6} and are the whole set of legal places.
    rows[5][7] = '~';
    rows[5][5] = '~';
    MainPhaseMatch match(Player::player2, rows);
    match.unit("shipwright", Player::player2, {5, 6}, [](CardModel& card) {
        CardEffect builder;
        builder.trigger = "passive";
        builder.effect = "builder";
        // The builder's materials must contain the raft's material, wood, for the raft to be
        // placed beside it.
        builder.value_map = Json{{"materials", Json::array({"wood"})}};
        card.effects.push_back(builder);
    });
    match.inHand(unitCardOf("raft", 1, 5, "attacker", [](CardModel& card) {
        card.material = "wood";
        card.stats->placementTerrain = std::vector<std::string>{"river"};
    }));
    auto controller = match.controller();
    LogCapture capture;
    runTask(controller->_trySummonUnits(match.own()));
    EXPECT_TRUE(inOrder(decisionLines(capture), {"  -> Terrain-restricted positions (river): 2",
                                                 "  -> Valid positions: 2", "  -> SUCCESS! Summoned 1/2"}));
    // Either river cell is accepted, since the test does not fix which one scores higher. The
    // lookup gives a null pointer for an empty cell, hence the check before each dereference.
    const UnitOnBoardPtr* raft = match.state->unitsByCell.get({5, 7});
    const UnitOnBoardPtr* other = match.state->unitsByCell.get({5, 5});
    EXPECT_TRUE((raft && (*raft)->card->id == "raft") || (other && (*other)->card->id == "raft"));
}

// The bolt stays at hand index 0 throughout, which makes the indexes in the messages differ from a
// plain count of units.
TEST(AIControllerSummon, EachSummonIsToldToThePeerOnceItStands) {
    MainPhaseMatch match;
    match.inHand(namedCard("bolt"));
    match.inHand(unitCardOf("a", 1, 6));
    match.inHand(unitCardOf("b", 1, 4));
    // Without this the second summon could be held back for leaving Flow idle, and one message
    // would be missing.
    auto controller = match.controller(personalityWith(spendFreely));
    std::vector<GameActionMessage> sent;
    controller->onAction = [&](const GameActionMessage& message) {
        // Told only once the unit stands on the cell the message names.
        const auto units = match.state->getPlayerUnits(Player::player2);
        // Checked inside the callback because after the run both units stand on the board anyway,
        // and a message sent too early would go unnoticed.
        EXPECT_TRUE(std::any_of(units.begin(), units.end(), [&](const UnitOnBoardPtr& unit) {
            return unit->card->id == message.cardId() &&
                   message.position() == messagePosition(unit->position.row, unit->position.col);
        }));
        sent.push_back(message);
    };
    runTask(controller->_trySummonUnits(match.own()));
    // Stops the test when the count is wrong, so the indexing below cannot run past the end.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].action(), "summon");
    EXPECT_EQ(sent[0].cardIndex(), 1) << "the hand index before the play";
    EXPECT_EQ(sent[0].cardId(), "a");
    EXPECT_EQ(sent[0].position(), messagePosition(0, 5));
    // The hand starts as bolt, a, b. Once a is played, b moves from index 2 to 1, so a peer that
    // replays the messages in order finds the right card.
    EXPECT_EQ(sent[1].cardIndex(), 1) << "a has left the hand";
    EXPECT_EQ(sent[1].cardId(), "b");
    EXPECT_EQ(sent[1].position(), messagePosition(0, 6));
}

// --- Wall demolition ---

TEST(AIControllerWalls, AUnitWalledIntoTheZoneIsFreedNearestTheGapFirst) {
    // The front walls stand at columns 4 to 10 with a gap at 7, on row 11 for player1 and row 3
    // for player2. Walls fall by distance from the gap, the left one first at equal distance,
    // which gives columns 6, 8, 5, 9 when the gap is plugged.
    struct Case {
        const char* name;
        Player side;
        std::function<void(MainPhaseMatch&)> prepare;
        Lines expected;
        // The walls of the row in front of the zone still standing, by column.
        std::vector<int> standing;
    };
    const std::vector<Case> cases = {
        {"the gap is open",
         Player::player1,
         [](MainPhaseMatch& m) {
             m.walker("runner", {13, 7});
         },
         {},
         {4, 5, 6, 8, 9, 10}},
        {"a building in the gap",
         Player::player1,
         [](MainPhaseMatch& m) {
             m.blocker("plug", {11, 7});
             m.walker("runner", {13, 7});
         },
         {"[AI] Unit runner at Position(13, 7) is trapped in deployment zone",
          "[AI] Demolished wall at Position(11, 6) to free trapped unit runner",
          "[AI] Demolished wall at Position(11, 8) to free trapped unit runner",
          "[AI] Demolished wall at Position(11, 5) to free trapped unit runner",
          "[AI] Demolished wall at Position(11, 9) to free trapped unit runner"},
         {4, 10}},
        {"player2's side",
         Player::player2,
         [](MainPhaseMatch& m) {
             m.blocker("plug", {3, 7});
             m.walker("runner", {1, 7});
         },
         {"[AI] Unit runner at Position(1, 7) is trapped in deployment zone",
          "[AI] Demolished wall at Position(3, 6) to free trapped unit runner",
          "[AI] Demolished wall at Position(3, 8) to free trapped unit runner",
          "[AI] Demolished wall at Position(3, 5) to free trapped unit runner",
          "[AI] Demolished wall at Position(3, 9) to free trapped unit runner"},
         {4, 10}},
        {"a big unit cannot pass the gap a small one could",
         Player::player1,
         [](MainPhaseMatch& m) {
             // The ogre covers two columns and the gap is one wide, so it is trapped with nothing
             // in the gap. Here columns 6 and 8 fall, while 5 and 9 stay.
             m.walker("ogre", {13, 6}, 2, 2);
         },
         {"[AI] Unit ogre at Position(13, 6) is trapped in deployment zone",
          "[AI] Demolished wall at Position(11, 6) to free trapped unit ogre",
          "[AI] Demolished wall at Position(11, 8) to free trapped unit ogre"},
         {4, 5, 9, 10}},
        {"its own neighbouring walls keep their place among equals",
         Player::player1,
         [](MainPhaseMatch& m) {
             m.blocker("plug", {11, 7});
             // At {12, 5} the runner touches the side walls at column 4 on rows 11 to 13, so these
             // fall as well. They are equally far from the gap, 3 columns, and come after the
             // nearer walls at columns 5 and 9.
             m.walker("runner", {12, 5});
         },
         {"[AI] Unit runner at Position(12, 5) is trapped in deployment zone",
          "[AI] Demolished wall at Position(11, 6) to free trapped unit runner",
          "[AI] Demolished wall at Position(11, 8) to free trapped unit runner",
          "[AI] Demolished wall at Position(11, 5) to free trapped unit runner",
          "[AI] Demolished wall at Position(11, 9) to free trapped unit runner",
          "[AI] Demolished wall at Position(12, 4) to free trapped unit runner",
          "[AI] Demolished wall at Position(11, 4) to free trapped unit runner",
          "[AI] Demolished wall at Position(13, 4) to free trapped unit runner"},
         {10}},
    };
    for (const auto& c : cases) {
        MainPhaseMatch match(c.side);
        // The walls go up first, and the cases then place their plug in the gap left at column 7.
        match.state->placeStartingWalls();
        c.prepare(match);
        auto controller = match.controller();
        LogCapture capture;
        runTask(controller->_tryDemolishWalls());
        // The whole log is compared here, so an extra demolition or a repeated message fails the
        // case.
        EXPECT_EQ(decisionLines(capture), c.expected) << c.name;
        const int wallRow = AITactics::deploymentExitGap(c.side).row;
        std::vector<int> standing;
        for (int col = 0; col < 15; ++col) {
            const UnitOnBoardPtr* unit = match.state->unitsByCell.get({wallRow, col});
            // The id check keeps out the plug, which stands in the same row as the walls.
            if (unit && (*unit)->card->id == "token_wall") {
                standing.push_back(col);
            }
        }
        EXPECT_EQ(standing, c.standing) << c.name;
        // The first expected line reports the trapped unit and the rest are demolitions, so five
        // lines mean four pauses. The empty case is split off because subtracting 1 from an
        // unsigned 0 would wrap round to a huge number.
        EXPECT_EQ(controller->sleeps.size(), c.expected.empty() ? 0u : c.expected.size() - 1)
            << c.name << ": a pause after each demolition";
    }
}

// The two runs stop at different points. Outside the main phase the step ends before it looks at
// units, so the log is empty. On the wrong side's turn the trapped runner is still reported, but
// the demolition is refused and nothing more is logged.
TEST(AIControllerWalls, NothingFallsOutsideTheMainPhaseOrWhenRefused) {
    for (bool refused : {false, true}) {
        MainPhaseMatch match(Player::player1);
        match.state->placeStartingWalls();
        match.blocker("plug", {11, 7});
        match.walker("runner", {13, 7});
        if (refused) {
            // Only the side whose turn it is may take its walls down.
            match.state->currentPlayer = Player::player2;
        } else {
            match.state->phase = GamePhase::battlePhase;
        }
        auto controller = match.controller();
        std::vector<GameActionMessage> sent;
        controller->onAction = [&](const GameActionMessage& message) { sent.push_back(message); };
        LogCapture capture;
        runTask(controller->_tryDemolishWalls());
        EXPECT_EQ(decisionLines(capture),
                  refused ? Lines{"[AI] Unit runner at Position(13, 7) is trapped in deployment zone"} : Lines{});
        // Six walls in front and six at the sides, plus the two units placed above, make 14, so
        // one fallen wall would show.
        EXPECT_EQ(match.state->getPlayerUnits(Player::player1).size(), 14u) << "twelve walls, the plug and the runner";
        EXPECT_TRUE(sent.empty());
    }
}

TEST(AIControllerWalls, EachDemolitionIsToldToThePeerOnceTheWallIsGone) {
    MainPhaseMatch match(Player::player1);
    match.state->placeStartingWalls();
    match.walker("ogre", {13, 6}, 2, 2);
    auto controller = match.controller();
    std::vector<GameActionMessage> sent;
    controller->onAction = [&](const GameActionMessage& message) {
        // The check has to happen while the message is being sent. After the run the walls are
        // gone in any case, and the order of removal and message could no longer be seen.
        EXPECT_FALSE(match.state->unitsById.contains(*message.unitId())) << "told once it is gone";
        sent.push_back(message);
    };
    // Both walls are fetched before the run because their cells no longer hold them afterwards,
    // and the ids are needed to compare with the messages.
    const UnitOnBoardPtr first = *match.state->unitsByCell.get({11, 6});
    const UnitOnBoardPtr second = *match.state->unitsByCell.get({11, 8});
    runTask(controller->_tryDemolishWalls());
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].action(), "demolish_wall");
    EXPECT_EQ(sent[0].position(), messagePosition(11, 6));
    EXPECT_EQ(sent[0].unitId(), first->instanceId);
    EXPECT_EQ(sent[1].position(), messagePosition(11, 8));
    EXPECT_EQ(sent[1].unitId(), second->instanceId);
}

// The search moves in eight directions and places the whole footprint at each step. In the gap
// cases row 2 is free at column 2 alone: a one-cell unit passes there, a 2 x 2 unit does not.
TEST(AIControllerWalls, ReachabilityStepsOverWhatDoesNotBlockAndStaysOnTheBoard) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        std::vector<Position> blockers;
        Position from;
        Position goal;
        int64_t width;
        int64_t height;
        bool expected;
    };
    // Builds a square board of plain cells, so the size of the board is the one thing that changes
    // with the argument.
    const auto open = [](int size) { return std::vector<std::string>(size, std::string(size, '.')); };
    // In the diagonal case the cells above and to the left of the start are blocked, yet the step
    // between them is allowed. In the edge cases column 2 is free on row 4 alone, which lets a
    // one-cell unit round the end but leaves no two free rows for the big one.
    const std::vector<Case> cases = {
        {"the same cell", open(5), {}, {2, 2}, {2, 2}, 1, 1, true},
        {"a diagonal squeeze", open(5), {{1, 2}, {2, 1}}, {2, 2}, {1, 1}, 1, 1, true},
        {"a closed ring",
         open(5),
         {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 3}, {3, 1}, {3, 2}, {3, 3}},
         {2, 2},
         {0, 0},
         1,
         1,
         false},
        // A larger board between two small ones: each walk starts from clean flags of its own board.
        {"across a larger board", open(9), {{7, 7}, {7, 8}, {8, 7}}, {0, 0}, {8, 8}, 1, 1, false},
        {"a one-cell gap for a small unit", open(5), {{2, 0}, {2, 1}, {2, 3}, {2, 4}}, {4, 2}, {0, 2}, 1, 1, true},
        {"but not for a big one", open(5), {{2, 0}, {2, 1}, {2, 3}, {2, 4}}, {3, 2}, {0, 2}, 2, 2, false},
        // Along the last column a 2 x 2 footprint would hang off the board.
        {"a big unit at the edge", open(5), {{0, 2}, {1, 2}, {2, 2}, {3, 2}}, {0, 0}, {0, 3}, 2, 2, false},
        {"a small unit at the edge", open(5), {{0, 2}, {1, 2}, {2, 2}, {3, 2}}, {0, 0}, {0, 4}, 1, 1, true},
    };
    for (const auto& c : cases) {
        MainPhaseMatch match(Player::player1, c.rows);
        for (const Position& cell : c.blockers) {
            match.blocker("block" + cell.toString(), cell);
        }
        // The function takes height before width, the reverse of the order in Case.
        EXPECT_EQ(StepController::_canReachPosition(c.from, c.goal, *match.state, c.height, c.width), c.expected)
            << c.name;
    }
    // Units that do not block movement are no obstacle.
    MainPhaseMatch crowd(Player::player1, open(5));
    // The row is filled from edge to edge, so there is no way round, and the walk from row 4 to
    // row 0 succeeds only by passing over these units.
    for (int col = 0; col < 5; ++col) {
        crowd.unit("bystander" + std::to_string(col), Player::player2, {2, col});
    }
    EXPECT_TRUE(StepController::_canReachPosition({4, 2}, {0, 2}, *crowd.state, 1, 1));
}

} // namespace
} // namespace zd::test
