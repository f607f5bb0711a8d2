/*
 * Runs the AI's card socketing and socket trigger switching on small hand-built matches and
 * compares the results with exact log lines, slots, messages and numbers. A test fills the hand,
 * slots and board of one side, runs a single controller step to its end, then reads back the
 * captured decision log and the changed player state. Cards have to be in the hand before they are
 * socketed, and the turn number has to be set before the step, because both decide the outcome.
 * Where a random draw matters, a seed is searched for that forces the wanted branch. The last two
 * tests skip the steps and question the underlying judgements directly through tables of cases.
 */
#include "game/ai_controller.h"

#include "game/log/game_action_log.h"
#include "main_phase_match.h"
#include "spell_test_cards.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zd::test {
namespace {

// Changes the aggression level alone. The chance test shows its effect: 0.5 leaves the chance as
// it is, 0.8 takes 0.1 off and 0.2 adds 0.2.
AIPersonalityPtr aggressive(double level) {
    return personalityWith([level](AIPersonality& p) { p.strategy.aggressionLevel = level; });
}

// Fills the first slots of the side with plain continuous cards.
void fillSlots(PlayerState& side, int64_t count) {
    // Slots fill from 0 upwards, so after a count of 2 the next free slot is 2, which the
    // full-hand test relies on.
    for (int64_t slot = 0; slot < count; ++slot) {
        const CardModelPtr card = aiSocketCard("filler" + std::to_string(slot), std::nullopt, false);
        // The card passes through the hand first, and socketing takes it out again. The card
        // indices and hand sizes checked later count on no filler staying behind.
        side.hand.push_back(card);
        // A failed ASSERT returns from this helper only; the calling test carries on with fewer
        // slots filled. The last two arguments are the turn of socketing, 1, and face up.
        ASSERT_TRUE(side.socketCard(card, slot, 1, true));
    }
}

// Spells are not socket cards, yet they count as "Other socketable cards" in the log. That makes
// them fit to push a hand over the limit, which units would do without being candidates for a
// slot.
CardModelPtr spellOfCost(const std::string& id, int64_t cost) {
    auto card = namedCard(id, "spell");
    card->cost = cost;
    return card;
}

// The chance of the first "Decided not to socket" line; none without one.
std::optional<double> refusedChance(const Lines& lines) {
    const std::string prefix = "  -> Decided not to socket (";
    for (const std::string& line : lines) {
        if (line.rfind(prefix, 0) == 0) {
            const auto at = line.find(" > ");
            // The number starts 3 characters after the " > " is found and ends before the closing
            // bracket, hence the length of size - at - 4. From "(0.9 > 0.8)" this reads 0.8, the
            // chance, and not the draw of 0.9.
            return std::stod(line.substr(at + 3, line.size() - at - 4));
        }
    }
    // No such line means that the card was not refused by a draw, which the socketed half of the
    // chance test checks for.
    return std::nullopt;
}

// Tries seeds from 1 upwards until the first draw falls on the wanted side of the bound. The loop
// has no other end, so the bound must leave room on that side, as 0.4 and 0.8 do. It works only
// while the draw under test is the first one the controller takes from its generator.
uint32_t seedWithFirstDraw(double bound, bool above) {
    for (uint32_t seed = 1;; ++seed) {
        SeededRandom probe(seed);
        const double draw = probe.nextDouble();
        if (above ? draw > bound : draw <= bound) {
            return seed;
        }
    }
}

TEST(AIControllerSockets, AFullHandSocketsItsSocketCardsAndShedsTheRest) {
    // The two hands show where shedding stops. From 7 cards the two sockets leave 5, under the
    // limit of 6, and no plain card follows. From 9 they leave 7, so one plain card goes too and
    // the hand ends at 6 with three messages sent.
    struct Case {
        const char* name;
        int64_t others;
        Lines expected;
        std::size_t handAfter;
        std::size_t messages;
    };
    const std::vector<Case> cases = {
        {"a hand of 7",
         5,
         {"Socket cards in hand: 2", "Other socketable cards: 5", "Empty socket slots: 3", "Hand size: 7/6",
          "Sorted socket cards by AI value:", "  snare: 12.0", "  ward: 10.5",
          "Considering socketing snare (zerith_socket, cost: 2)...", "  -> Over hand limit, must socket",
          "  -> Trigger socket, increased chance", "  -> SOCKETED snare in slot 2", "  -> SOCKETED ward in slot 3",
          "Still over hand limit, socketing non-zerith cards...", "Socket phase complete. Sockets occupied: 4/5"},
         5,
         2},
        // The dearest cards it cannot pay come first, the cheapest of them first: c4.
        {"a hand of 9",
         7,
         {"Hand size: 9/6", "  -> SOCKETED snare in slot 2", "  -> SOCKETED ward in slot 3",
          "Still over hand limit, socketing non-zerith cards...", "Socketing c4 for hand management...",
          "  -> SOCKETED c4 in slot 4 (hand management)", "Socket phase complete. Sockets occupied: 5/5"},
         6,
         3},
    };
    for (const auto& c : cases) {
        MainPhaseMatch match;
        fillSlots(match.own(), 2);
        // Flow of 3 pays for c1 to c3 but not for c4 to c7, which splits the plain cards for the
        // choice of what to shed.
        match.own().currentFlow = 3;
        for (int64_t i = 1; i <= c.others; ++i) {
            match.inHand(spellOfCost("c" + std::to_string(i), i));
        }
        match.inHand(aiSocketCard("ward", "when_opponent_plays_spell"));
        // Added last but worth more (12.0 against 10.5), so snare goes before ward. This shows
        // that value and not hand position sets the order.
        match.inHand(aiSocketCard("snare", "when_opponent_attacks"));
        auto controller = match.controller(aggressive(0.5));
        SentMessages messages;
        messages.attach(*controller);
        LogCapture capture;
        runTask(controller->_trySocketCards(match.own()));
        const Lines lines = decisionLines(capture);
        EXPECT_TRUE(inOrder(lines, c.expected)) << c.name;
        EXPECT_EQ(match.own().hand.size(), c.handAfter) << c.name;
        // Has to stop the test on a mismatch, since the checks below call front(), which needs at
        // least one message.
        ASSERT_EQ(messages.sent.size(), c.messages) << c.name;
        // The first was the last card of the hand; each goes face down into its slot.
        EXPECT_EQ(messages.sent.front().action(), "socket") << c.name;
        EXPECT_EQ(messages.sent.front().cardId(), std::optional<std::string>("snare")) << c.name;
        // The index is the place in the hand before the card left it: the plain cards take 0 to
        // others - 1, ward has others and snare others + 1. With 5 plain cards that is 6.
        EXPECT_EQ(messages.sent.front().cardIndex(), std::optional<int64_t>(c.others + 1)) << c.name;
        EXPECT_EQ(messages.sent.front().slotIndex(), std::optional<int64_t>(2)) << c.name;
        const SocketedCard& snare = *match.own().socketSlots[2];
        EXPECT_FALSE(snare.isFaceUp) << c.name;
        // Just socketed: switched off until the next main phase.
        EXPECT_FALSE(snare.isEnabled) << c.name;
    }
}

TEST(AIControllerSockets, TheChanceAddsTheKindTheTriggerAndTheAggression) {
    // The chance starts at 0.3 and gains 0.3 for a trigger or 0.2 for a continuous card. A spell
    // condition adds another 0.2, and the aggression then moves the sum up or down.
    struct Case {
        const char* name;
        CardModelPtr card;
        double aggression;
        double chance;
        Lines expected;
    };
    const std::vector<Case> cases = {
        {"a spell trigger at 0.5: 0.3 + 0.3 + 0.2",
         aiSocketCard("ward", "when_opponent_plays_spell"),
         0.5,
         0.8,
         {"  -> Trigger socket, increased chance", "  -> Trigger type \"when_opponent_plays_spell\" bonus: +20%"}},
        {"a continuous socket at 0.8: 0.3 + 0.2 - 0.1",
         aiSocketCard("aura", std::nullopt, false),
         0.8,
         0.4,
         {"  -> Continuous socket, moderate increase"}},
        {"a trigger without a condition at 0.2: 0.3 + 0.3 + 0.2",
         aiSocketCard("plain", std::nullopt),
         0.2,
         0.8,
         {"  -> Trigger socket, increased chance"}},
    };
    for (const auto& c : cases) {
        // Runs each card twice, once with a draw that refuses it and once with one that accepts
        // it. The refusal is the run that reveals the exact chance, because only its log line is
        // parsed for the number.
        for (const bool socketed : {false, true}) {
            MainPhaseMatch match;
            // Three units and the card make a hand of 4, under the limit of 6. Over the limit the
            // card would have to be socketed and the draw would not decide.
            for (int i = 0; i < 3; ++i) {
                match.inHand(unitCardOf("u" + std::to_string(i), 1));
            }
            match.inHand(c.card);
            auto controller = std::make_unique<StepController>(
                match.side, match.manager, SeededRandom(seedWithFirstDraw(c.chance + 1e-9, !socketed)), AIConfig{},
                aggressive(c.aggression));
            std::vector<std::pair<std::string, Player>> played;
            // The closure is a coroutine that reads its capture through the stored function
            // object, so that object must live until the task ends. Here the controller holds it,
            // and runTask finishes before the controller or the vector goes away.
            controller->onPlayFaceUpSocket = [&played](CardModelPtr card, Player owner) -> QCoro::Task<void> {
                played.emplace_back(card->id, owner);
                co_return;
            };
            LogCapture capture;
            runTask(controller->_trySocketCards(match.own()));
            const Lines lines = decisionLines(capture);
            EXPECT_TRUE(inOrder(lines, c.expected)) << c.name;
            // One-shot cards are the triggers, which go in face down and do not reach the hook.
            // Continuous cards are revealed at once and reported to it exactly once.
            const bool continuous = !c.card->socket_config->one_shot;
            if (socketed) {
                EXPECT_FALSE(refusedChance(lines)) << c.name;
                // Stops the test if the slot is empty, as the next check dereferences it.
                ASSERT_TRUE(match.own().socketSlots[0]) << c.name;
                EXPECT_EQ(match.own().socketSlots[0]->isFaceUp, continuous) << c.name;
                EXPECT_EQ(hasLine(lines, "  -> SOCKETED " + c.card->name + " in slot 0 (face-up/ACTIVATE)"), continuous)
                    << c.name;
                EXPECT_EQ(played.size(), continuous ? 1u : 0u) << c.name;
            } else {
                const auto chance = refusedChance(lines);
                ASSERT_TRUE(chance) << c.name;
                EXPECT_NEAR(*chance, c.chance, 1e-9) << c.name;
                EXPECT_FALSE(match.own().socketSlots[0]) << c.name;
            }
        }
    }
}

TEST(AIControllerSockets, ThePlayersLogShowsWhatWasSocketed) {
    MainPhaseMatch match;
    GameActionLog actionLog;
    match.state->structuredLog = &actionLog;
    // Five spells and two socket cards make 7, one over the limit, so the step begins with a card
    // it must socket.
    for (int i = 0; i < 5; ++i) {
        match.inHand(spellOfCost("filler" + std::to_string(i), 1));
    }
    match.inHand(aiSocketCard("aura", std::nullopt, false));
    match.inHand(aiSocketCard("snare", "when_opponent_attacks"));
    // No face-up hook: the auras are recomputed instead.
    auto controller = match.controller();
    runTask(controller->_trySocketCards(match.own()));
    const std::vector<GameAction> actions = actionLog.actions();
    ASSERT_EQ(actions.size(), 2u);
    for (const GameAction& action : actions) {
        EXPECT_EQ(action.category, ActionCategory::socket);
        // The acting side is the second player, and the log entry has to carry that side.
        EXPECT_FALSE(action.isPlayer1);
    }
    // The trigger (worth more, so socketed first) is not named; the revealed aura is.
    EXPECT_EQ(actions[0].message.find("snare"), std::string::npos) << actions[0].message;
    EXPECT_NE(actions[1].message.find("activated aura"), std::string::npos) << actions[1].message;
    EXPECT_TRUE(match.own().socketSlots[1]->isFaceUp);
}

TEST(AIControllerSockets, NothingToDoEndsTheStepEarly) {
    // Five full slots: the triggers already there are left as they are.
    {
        MainPhaseMatch match;
        fillSlots(match.own(), 4);
        // A trigger for dying units with no own unit on the board is the kind that the trigger
        // pass switches off, as a later test shows. That it is still enabled at the end proves
        // that the early return does not touch the slots.
        const CardModelPtr dirge = aiSocketCard("dirge", "when_your_unit_dies");
        match.own().hand.push_back(dirge);
        ASSERT_TRUE(match.own().socketCard(dirge, 4, 1));
        match.state->turnNumber = 3;
        match.inHand(aiSocketCard("more", "when_opponent_attacks"));
        auto controller = match.controller();
        LogCapture capture;
        runTask(controller->_trySocketCards(match.own()));
        // Compares the whole log, so the step must stop before it even counts the hand.
        EXPECT_EQ(decisionLines(capture), Lines{"No empty socket slots available"});
        EXPECT_TRUE(match.own().socketSlots[4]->isEnabled);
    }
    // Only units in hand.
    MainPhaseMatch match;
    match.inHand(unitCardOf("grunt", 1));
    auto controller = match.controller();
    LogCapture capture;
    runTask(controller->_trySocketCards(match.own()));
    EXPECT_TRUE(
        inOrder(decisionLines(capture), {"Socket cards in hand: 0", "Other socketable cards: 0",
                                         "Empty socket slots: 5", "Hand size: 1/6", "No cards available to socket"}));
}

// With both cards at 12.0 the sort has to be stable: the one drawn into the hand earlier takes the
// lower slot.
TEST(AIControllerSockets, EqualValuesKeepHandOrder) {
    MainPhaseMatch match;
    for (int i = 0; i < 5; ++i) {
        match.inHand(spellOfCost("filler" + std::to_string(i), 1));
    }
    match.inHand(aiSocketCard("first", "when_opponent_attacks"));
    match.inHand(aiSocketCard("second", "when_opponent_attacks"));
    auto controller = match.controller();
    LogCapture capture;
    runTask(controller->_trySocketCards(match.own()));
    EXPECT_TRUE(inOrder(decisionLines(capture), {"  first: 12.0", "  second: 12.0", "  -> SOCKETED first in slot 0",
                                                 "  -> SOCKETED second in slot 1"}));
}

TEST(AIControllerSockets, TriggersAreSwitchedByWhetherTheyAreWanted) {
    MainPhaseMatch match;
    const UnitOnBoardPtr lord = match.unit(
        "lord", match.side, {1, 7}, [](CardModel& card) { card.name = "lord"; },
        UnitOptions().withCategory(UnitCategory::champion));
    match.own().championUnit = lord;
    // A champion and a castle stand on the board to show that neither counts as a unit whose death
    // the trigger waits for. The plain walker added later does.
    match.unit(
        "keep", match.side, {0, 7}, [](CardModel& card) { card.stats->is_castle = true; },
        UnitOptions().withCategory(UnitCategory::building));
    const CardModelPtr dirge = aiSocketCard("dirge", "when_your_unit_dies");
    const CardModelPtr aura = aiSocketCard("aura", std::nullopt, false);
    for (const auto& card : {dirge, aura}) {
        match.own().hand.push_back(card);
    }
    // Socketed on turn 1 and judged from turn 2 on, because a card socketed in the current turn is
    // not wanted whatever its condition.
    ASSERT_TRUE(match.own().socketCard(dirge, 0, 1));
    ASSERT_TRUE(match.own().socketCard(aura, 1, 1, true));
    match.state->turnNumber = 2;
    auto controller = match.controller();
    {
        LogCapture capture;
        runTask(controller->_manageSocketTriggers(match.own()));
        EXPECT_EQ(decisionLines(capture), (Lines{"Managing 1 socket triggers...", "  dirge: disabling (was true)"}));
        EXPECT_FALSE(match.own().socketSlots[0]->isEnabled);
    }
    {
        LogCapture capture;
        runTask(controller->_manageSocketTriggers(match.own()));
        EXPECT_EQ(decisionLines(capture), (Lines{"Managing 1 socket triggers...", "  dirge: keeping disabled"}));
    }
    match.walker("squire", {2, 7});
    match.state->turnNumber = 4;
    {
        LogCapture capture;
        runTask(controller->_manageSocketTriggers(match.own()));
        EXPECT_EQ(decisionLines(capture), (Lines{"Managing 1 socket triggers...", "  dirge: enabling (was false)"}));
        EXPECT_TRUE(match.own().socketSlots[0]->isEnabled);
    }
}

// The cases come in pairs that differ in one fact, such as attack 2 against 0 or distance 2
// against 3, so a failure points at the rule that moved. Without a champion there is nothing to
// measure the distance from, and the damage trigger is not wanted even with an enemy near. Unknown
// conditions are wanted.
TEST(AIControllerSockets, WhetherATriggerIsWantedDependsOnItsCondition) {
    struct Case {
        const char* name;
        std::string condition;
        // An enemy of the attack at this distance from the own champion at (1, 7); none without.
        std::optional<int> enemyDistance;
        int64_t enemyAtk;
        bool champion;
        bool socketedThisTurn;
        bool wanted;
    };
    const std::vector<Case> cases = {
        {"an enemy that can attack", "when_opponent_attacks", 6, 2, true, false, true},
        {"an enemy without attack", "when_opponent_attacks", 6, 0, true, false, false},
        {"no enemy", "when_opponent_attacks", std::nullopt, 0, true, false, false},
        {"summons", "when_opponent_summons", std::nullopt, 0, true, false, true},
        {"spells", "when_opponent_plays_spell", std::nullopt, 0, true, false, true},
        {"socketed this turn", "when_opponent_plays_spell", std::nullopt, 0, true, true, false},
        {"an enemy 2 from the champion", "when_champion_takes_damage", 2, 1, true, false, true},
        {"an enemy 3 from the champion", "when_champion_takes_damage", 3, 1, true, false, false},
        {"the older name", "when_king_takes_damage", 2, 1, true, false, true},
        {"no champion", "when_champion_takes_damage", 1, 1, false, false, false},
        {"any other condition", "when_moon_rises", std::nullopt, 0, false, false, true},
    };
    for (const auto& c : cases) {
        MainPhaseMatch match;
        match.state->turnNumber = 3;
        if (c.champion) {
            match.own().championUnit =
                match.unit("lord", match.side, {1, 7}, nullptr, UnitOptions().withCategory(UnitCategory::champion));
        }
        if (c.enemyDistance) {
            // The enemy shares the champion's row, so the distance is the difference in x alone:
            // distance 6 puts it at (7, 7).
            match.unit("foe", Player::player1, {1 + *c.enemyDistance, 7},
                       [&](CardModel& card) { card.stats->atk = c.enemyAtk; });
        }
        const CardModelPtr card = aiSocketCard("trap", c.condition);
        match.own().hand.push_back(card);
        // The match stands at turn 3, so 3 means socketed just now and 2 means the turn before.
        // Only the first blocks a spell trigger that is otherwise wanted.
        ASSERT_TRUE(match.own().socketCard(card, 0, c.socketedThisTurn ? 3 : 2));
        EXPECT_EQ(match.controller()->_shouldEnableTrigger(*match.own().socketSlots[0], c.condition), c.wanted)
            << c.name;
    }
}

// Value orders the cards, while relevance is the bonus on the chance; the 0.2 for spells is the
// "+20%" in the chance test's log. They change at different points: for summons the value drops
// between turns 5 and 6, the relevance between 3 and 5 and again between 6 and 7. Strikers give
// 0.1 for one, 0.2 for two and 0.3 for four, so the bonus does not keep growing with them. A
// champion counts as hurt at 5 of 10 hit points but not at 6.
TEST(AIControllerSockets, SocketValuesAndTriggerRelevance) {
    struct Case {
        const char* name;
        CardModelPtr card;
        int64_t turn;
        // Own units besides the champion; the champion's hit points (out of 10), none without one.
        int ownUnits;
        std::optional<int64_t> championHp;
        // Enemies that can strike, 2 cells from the champion's cell.
        int strikers;
        double value;
        std::optional<double> relevance;
    };
    const auto trigger = [](const std::string& condition) { return aiSocketCard("t", condition); };
    const std::vector<Case> cases = {
        {"no socket settings", namedCard("bare", "zerith_socket"), 1, 0, std::nullopt, 0, 5.0, std::nullopt},
        {"a trigger without condition", aiSocketCard("t", std::nullopt), 1, 0, std::nullopt, 0, 8.0, std::nullopt},
        {"attacks, two strikers", trigger("when_opponent_attacks"), 1, 0, std::nullopt, 2, 12.0, 0.2},
        {"attacks, four strikers", trigger("when_opponent_attacks"), 1, 0, std::nullopt, 4, 12.0, 0.3},
        {"summons on turn 3", trigger("when_opponent_summons"), 3, 0, std::nullopt, 0, 11.0, 0.25},
        {"summons on turn 5", trigger("when_opponent_summons"), 5, 0, std::nullopt, 0, 11.0, 0.15},
        {"summons on turn 6", trigger("when_opponent_summons"), 6, 0, std::nullopt, 0, 9.5, 0.15},
        {"summons on turn 7", trigger("when_opponent_summons"), 7, 0, std::nullopt, 0, 9.5, 0.1},
        {"spells", trigger("when_opponent_plays_spell"), 1, 0, std::nullopt, 0, 10.5, 0.2},
        {"champion damage without a champion", trigger("when_champion_takes_damage"), 1, 0, std::nullopt, 1, 8.0, 0.0},
        {"a hurt champion", trigger("when_champion_takes_damage"), 1, 0, 5, 1, 12.0, 0.1},
        {"a sound champion", trigger("when_king_takes_damage"), 1, 0, 6, 4, 9.5, 0.3},
        {"deaths with three units", trigger("when_your_unit_dies"), 1, 3, std::nullopt, 0, 9.5, 0.1},
        {"deaths with six units", trigger("when_your_unit_dies"), 1, 6, std::nullopt, 0, 10.5, 0.1},
        {"another condition", trigger("when_moon_rises"), 1, 0, std::nullopt, 0, 8.0, 0.1},
        {"a continuous socket with passive gains",
         aiSocketCard("aura", std::nullopt, false,
                      [](CardModel& card) {
                          card.effects = {aiEffect("passive", "gain_flow"), aiEffect("start_of_turn", "modify_stat"),
                                          aiEffect("on_play", "grant_ability"), aiEffect("passive", "grant_ability")};
                      }),
         1, 0, std::nullopt, 0, 12.5, std::nullopt},
    };
    for (const auto& c : cases) {
        MainPhaseMatch match;
        match.state->turnNumber = c.turn;
        for (int i = 0; i < c.ownUnits; ++i) {
            match.walker("own" + std::to_string(i), {0, i});
        }
        if (c.championHp) {
            auto lord =
                match.unit("lord", match.side, {5, 7}, nullptr, UnitOptions().withCategory(UnitCategory::champion));
            lord->currentHp = *c.championHp;
            match.own().championUnit = lord;
        }
        for (int i = 0; i < c.strikers; ++i) {
            // Strikers stand in columns of three: the first three at x 7 with y 6, 7 and 8, the
            // fourth at (8, 6). No two share a cell, and the own units at x 0 stay clear of them.
            match.unit("foe" + std::to_string(i), Player::player1, {7 + i / 3, 6 + i % 3},
                       [](CardModel& card) { card.stats->atk = 2; });
        }
        auto controller = match.controller();
        EXPECT_DOUBLE_EQ(controller->_evaluateSocketCardValue(*c.card), c.value) << c.name;
        // Cards without a condition have no relevance to ask for, so their rows leave it empty and
        // check the value alone.
        if (c.relevance) {
            const auto condition = StepController::_getCardTriggerCondition(*c.card);
            ASSERT_TRUE(condition) << c.name;
            // Tenths have no exact binary form and may be summed in steps, hence the tolerance;
            // the values above are multiples of 0.5 and compare as they are.
            EXPECT_NEAR(controller->_evaluateTriggerRelevance(*condition), *c.relevance, 1e-12) << c.name;
        }
    }
}

} // namespace
} // namespace zd::test
