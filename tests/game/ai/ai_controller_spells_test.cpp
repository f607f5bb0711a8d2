/*
 * Runs the controller's spell phase from hand to result. The phase lists the spells in hand, sorts
 * them, vets each one, rolls for it, finds a target of the kind it needs, and then activates it
 * and waits. The first half of the tests drives this whole path and judges it by the log lines,
 * the hand and the messages sent out. The second half calls the unit choosers directly, with
 * candidates or a board set up for each case. Log capture and message recording have to be in
 * place before the phase runs, or their lines and messages would be missed.
 */
#include "game/ai_controller.h"

#include "game/core/models/buff_debuff_instance.h"

#include "main_phase_match.h"
#include "models/effect_cost.h"
#include "platform/number_format.h"
#include "spell_test_cards.h"
#include "support/posted_steps.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zd::test {
namespace {

// A personality whose every spell roll passes (the chance is at least 1.3) unless changed.
AIPersonalityPtr sureCaster(const std::function<void(AIPersonality&)>& change = nullptr) {
    // The caller's change is applied last, so it can override the priority set here as well as any
    // other trait.
    return personalityWith([&](AIPersonality& p) {
        p.cardPreferences.spellPriority = 10.0;
        if (change) {
            change(p);
        }
    });
}

// Builds the controller by hand instead of through the match, so that the test picks the seed and
// with it the outcome of the roll. The settings are the defaults.
std::unique_ptr<StepController> seededController(MainPhaseMatch& match, uint32_t seed, AIPersonalityPtr personality) {
    return std::make_unique<StepController>(match.side, match.manager, SeededRandom(seed), AIConfig{},
                                            std::move(personality));
}

// The first seed whose first draw is above (or, for below = true, at most) the bound.
uint32_t spellSeedWithFirstDraw(double bound, bool above) {
    // The loop has no upper limit and ends only when a draw fits, so the bound must lie where both
    // sides can be hit, as 0.35 does.
    for (uint32_t seed = 1;; ++seed) {
        SeededRandom probe(seed);
        const double draw = probe.nextDouble();
        // A draw equal to the bound counts as not above it, in line with the controller, whose
        // failure line reads "draw > chance".
        if (above ? draw > bound : draw <= bound) {
            return seed;
        }
    }
}

// Looks for this very card object, not for one with the same id. The match's own function of the
// same name does something else: it adds a card to the hand and returns it.
bool inHand(MainPhaseMatch& match, const CardModelPtr& card) {
    return std::find(match.own().hand.begin(), match.own().hand.end(), card) != match.own().hand.end();
}

// Each case trips one rule, with the roll certain to pass, so a refusal can only come from the
// vetting. The values sit right at the bounds: aggression 0.39 is refused and 0.4 is enough, and
// an ally at 7 of 10 hit points is not yet hurt while one at 6 is.
TEST(AIControllerSpells, EachVettingRuleRefusesWithItsLine) {
    struct Case {
        const char* name;
        // A maker rather than a finished card, so the spell is built when its case runs.
        std::function<CardModelPtr()> spell;
        // Changes the board before the step runs.
        std::function<void(MainPhaseMatch&)> setup;
        std::function<void(AIPersonality&)> shape;
        // Lines that must appear in this order. Others may stand between them, so most cases name
        // only the deciding line and the end of the phase.
        Lines expected;
        bool casts;
    };
    // Returns a maker that holds its own copy of the change. A reference would dangle, since the
    // argument is gone once this call returns. The spell has no target, so no chooser can
    // interfere with the rule being tested.
    const auto bolt = [](const std::function<void(CardModel&)>& change = nullptr) {
        return [change] { return aiSpell("bolt", "gain_flow", std::nullopt, 1, "attacker", 10, change); };
    };
    const std::vector<Case> cases = {
        {"too dear",
         bolt([](CardModel& card) { card.cost = 5; }),
         [](MainPhaseMatch& m) { m.own().currentFlow = 4; },
         nullptr,
         {"Spell cards in hand: 1", "Sorted spells by (AI priority + synergy) * personality.spellPriority",
          "Considering bolt (cost: 5, effective: 5, role: attacker, priority: 10, timing: proactive)...",
          "  -> Cannot afford", "Spell phase complete"},
         false},
        {"gold it lacks",
         bolt([](CardModel& card) {
             // The cost has to exist before its fields can be set. A fresh match leaves the player
             // with less than the 3 gold asked for, so no setup is needed.
             card.effects.front().cost_config = EffectCost{};
             card.effects.front().cost_config->type = "pay_gold";
             card.effects.front().cost_config->amount = 3;
         }),
         nullptr,
         nullptr,
         {"  -> Cannot pay extra effect cost (e.g. Gold)", "Spell phase complete"},
         false},
        {"conditions that fail",
         bolt([](CardModel& card) {
             // The player starts with 10 flow, so a minimum of 20 fails although the spell itself,
             // at cost 1, is affordable.
             card.ai_tags->conditions = AIConditions{};
             card.ai_tags->conditions->min_flow = 20;
         }),
         nullptr,
         nullptr,
         {"  -> Conditions not met", "Spell phase complete"},
         false},
        {"karmic balance over two empty piles",
         [] { return aiSpell("balance", "karmic_balance", "any_non_champion_unit"); },
         nullptr,
         nullptr,
         {"  -> Both scrap piles empty, skip Karmic Balance"},
         false},
        {"a gamble with a thin deck",
         [] { return aiSpell("gamble", "poker_gambit"); },
         [](MainPhaseMatch& m) { m.state->player1.deck.resize(4); },
         nullptr,
         {"  -> Not enough cards in deck(s), skip Poker Gambit"},
         false},
        {"a reactive spell, even alone",
         bolt([](CardModel& card) { card.ai_tags->cast_timing = "reactive"; }),
         nullptr,
         nullptr,
         {"Considering bolt (cost: 1, effective: 1, role: attacker, priority: 10, timing: reactive)...",
          "  -> Reactive spell, saving for response window", "Spell phase complete"},
         false},
        {"an attacker at aggression 0.39",
         bolt(),
         nullptr,
         [](AIPersonality& p) { p.strategy.aggressionLevel = 0.39; },
         {"  -> Offensive spell but aggression too low (0.39)", "Spell phase complete"},
         false},
        {"an attacker at aggression 0.4",
         bolt(),
         nullptr,
         [](AIPersonality& p) { p.strategy.aggressionLevel = 0.4; },
         {"  -> CASTING bolt", "  -> SUCCESS! Spell cast"},
         true},
        {"support with nobody hurt",
         bolt([](CardModel& card) { card.ai_tags->role = "support"; }),
         [](MainPhaseMatch& m) {
             // Exactly 70 % of the walker's 10 hit points, which does not count as injured; one
             // point less does.
             m.walker("squire", {1, 1})->currentHp = 7;
         },
         nullptr,
         {"  -> Support spell but no injured allies"},
         false},
        {"support with an ally below 70 %",
         bolt([](CardModel& card) { card.ai_tags->role = "support"; }),
         [](MainPhaseMatch& m) {
             m.walker("squire", {1, 1})->currentHp = 6;
         },
         nullptr,
         {"  -> CASTING bolt", "  -> SUCCESS! Spell cast"},
         true},
        {"support that builds needs nobody hurt",
         bolt([](CardModel& card) {
             card.ai_tags->role = "support";
             // The second effect makes the difference: a support spell that also puts up a
             // structure is useful without an injured ally, so that check is skipped for it.
             card.effects.push_back(aiEffect("on_play", "summon_structure"));
         }),
         nullptr,
         nullptr,
         {"  -> CASTING bolt", "  -> SUCCESS! Spell cast"},
         true},
    };
    for (const auto& c : cases) {
        MainPhaseMatch match;
        const CardModelPtr spell = match.inHand(c.spell());
        if (c.setup) {
            c.setup(match);
        }
        auto controller = match.controller(sureCaster(c.shape));
        LogCapture capture;
        // Runs the whole phase to its end, so the log and the hand are final when they are read
        // below.
        runTask(controller->_tryCastSpells(match.own()));
        const Lines lines = decisionLines(capture);
        EXPECT_TRUE(inOrder(lines, c.expected)) << c.name;
        // A refused spell must stay in hand and a cast one must leave it, so the log is not the
        // only witness.
        EXPECT_EQ(inHand(match, spell), !c.casts) << c.name;
        EXPECT_EQ(hasLine(lines, "  -> CASTING bolt"), c.casts) << c.name;
    }
}

TEST(AIControllerSpells, HeldReactiveSpellsAndTheRandomModeSkipOnlyTheirRules) {
    // Not held: the reactive spell is cast.
    {
        MainPhaseMatch match;
        const CardModelPtr spell =
            match.inHand(aiSpell("ward", "gain_flow", std::nullopt, 1, "attacker", 10,
                                 [](CardModel& card) { card.ai_tags->cast_timing = "reactive"; }));
        auto controller = match.controller(sureCaster());
        // The setting is read during the phase, so changing it after the controller is built still
        // takes effect.
        controller->config.holdReactiveSpells = false;
        LogCapture capture;
        runTask(controller->_tryCastSpells(match.own()));
        EXPECT_TRUE(hasLine(decisionLines(capture), "  -> SUCCESS! Spell cast"));
        EXPECT_FALSE(inHand(match, spell));
    }
    // The random mode neither sorts nor vets by role: a timid attacker goes on to the roll, and
    // the hand's first spell is tried first.
    {
        MainPhaseMatch match;
        // The weaker spell enters the hand first. Sorting would bring the one with priority 9
        // forward, so casting "low" proves that the order of the hand was kept.
        const CardModelPtr low = match.inHand(aiSpell("low", "gain_flow", std::nullopt, 1, "attacker", 2));
        const CardModelPtr high = match.inHand(aiSpell("high", "gain_flow", std::nullopt, 1, "attacker", 9));
        // Just below the 0.4 an attacker needs in the normal mode, so a cast here shows that the
        // role check was left out.
        auto controller = match.controller(sureCaster([](AIPersonality& p) { p.strategy.aggressionLevel = 0.39; }));
        controller->config.mode = AIMode::random;
        LogCapture capture;
        runTask(controller->_tryCastSpells(match.own()));
        const Lines lines = decisionLines(capture);
        EXPECT_FALSE(hasLineStarting(lines, "Sorted spells"));
        EXPECT_FALSE(hasLineStarting(lines, "  -> Offensive spell"));
        EXPECT_TRUE(inOrder(
            lines, {"  -> CASTING low", "Only one spell per turn for basic AI - stopping", "Spell phase complete"}));
        EXPECT_FALSE(inHand(match, low));
        EXPECT_TRUE(inHand(match, high));
    }
}

TEST(AIControllerSpells, TheChanceGrowsWithPriorityAggressionAndSpellPriority) {
    // Sets the aggression for the early, middle and late game alike, so the result does not depend
    // on which stage the match's turn falls into.
    const auto shapedBy = [](double turnAggression) {
        return personalityWith([turnAggression](AIPersonality& p) {
            p.timing.earlyGameAggression = turnAggression;
            p.timing.midGameAggression = turnAggression;
            p.timing.lateGameAggression = turnAggression;
        });
    };
    // Priority 10 at aggression 1.0: a chance of 1.3, which every roll passes.
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        // These controllers are seeded by hand and keep the default spell priority. Trying 20
        // seeds shows that no draw can stop a chance above 1. Both chances in this test fit 0.3 +
        // 0.1 x priority x aggression: 0.3 + 0.1 x 10 x 1.0 = 1.3 and 0.3 + 0.1 x 1 x 0.5 = 0.35.
        MainPhaseMatch match;
        match.inHand(aiSpell("surge", "gain_flow", std::nullopt, 1, "attacker", 10));
        auto controller = seededController(match, seed, shapedBy(1.0));
        LogCapture capture;
        runTask(controller->_tryCastSpells(match.own()));
        EXPECT_TRUE(hasLine(decisionLines(capture), "  -> CASTING surge")) << seed;
    }
    // Priority 1 at aggression 0.5: 0.35, so a draw above it fails and one below it casts.
    const auto attempt = [&](uint32_t seed) {
        // Every attempt gets a new match, because a successful cast uses up the card and its flow.
        MainPhaseMatch match;
        match.inHand(aiSpell("spark", "gain_flow", std::nullopt, 1, "attacker", 1));
        auto controller = seededController(match, seed, shapedBy(0.5));
        LogCapture capture;
        runTask(controller->_tryCastSpells(match.own()));
        return decisionLines(capture);
    };
    const uint32_t failing = spellSeedWithFirstDraw(0.35, true);
    const Lines failed = attempt(failing);
    // Replays the seed to learn the number the controller must have rolled, so it can be expected
    // in the log. This works only while the roll is the controller's first draw; any earlier use
    // of its generator would break the test.
    SeededRandom probe(failing);
    EXPECT_TRUE(inOrder(
        failed, {"  -> Roll failed (" + formatNumber(probe.nextDouble()) + " > 0.35)", "Spell phase complete"}));
    EXPECT_FALSE(hasLineStarting(failed, "  -> CASTING"));
    // The counterpart: the same spell and personality, with a first draw of at most 0.35, goes
    // through.
    EXPECT_TRUE(hasLine(attempt(spellSeedWithFirstDraw(0.35, false)), "  -> CASTING spark"));
}

TEST(AIControllerSpells, OnlyTheBestSpellThatPassesIsCastAndHandedOn) {
    MainPhaseMatch match;
    const UnitOnBoardPtr enemy =
        match.unit("raider", Player::player1, {4, 4}, [](CardModel& card) { card.name = "raider"; });
    match.walker("scout", {3, 4});
    seeEverything(match);
    // The weaker spell sits at hand index 0 and the stronger one at index 1, so the sorted order
    // is the reverse of the hand's order.
    const CardModelPtr low = match.inHand(aiSpell("zap", "damage", "target_enemy_unit", 2, "attacker", 3));
    const CardModelPtr high = match.inHand(aiSpell("blast", "damage", "target_enemy_unit", 4, "attacker", 9));
    auto controller = match.controller(sureCaster());
    SentMessages messages;
    // Attached before the phase runs, so that the message for the cast is recorded.
    messages.attach(*controller);
    LogCapture capture;
    runTask(controller->_tryCastSpells(match.own()));
    // Carries out the steps the cast has left posted, so the hand, the hit points and the messages
    // are settled before they are checked.
    drainPostedSteps();
    const Lines lines = decisionLines(capture);
    EXPECT_TRUE(inOrder(
        lines,
        {"Spell cards in hand: 2", "Sorted spells by (AI priority + synergy) * personality.spellPriority",
         "Considering blast (cost: 1, effective: 1, role: attacker, priority: 9, timing: proactive)...",
         "  -> CASTING blast", "  -> Visible enemy targets for spell: 1",
         "  -> Selected target: raider at Position(4, 4)", "  -> Activation started, waiting...",
         "  -> SUCCESS! Spell cast", "Only one spell per turn for basic AI - stopping", "Spell phase complete"}));
    // The phase stops after its first success, so the second spell is not even looked at.
    EXPECT_FALSE(hasLineStarting(lines, "Considering zap"));
    EXPECT_TRUE(inHand(match, low));
    EXPECT_FALSE(inHand(match, high));
    // The raider starts with 10 hit points and takes 4 from the blast.
    EXPECT_EQ(enemy->currentHp, 6);
    ASSERT_EQ(messages.sent.size(), 1u);
    const GameActionMessage& sent = messages.sent.front();
    EXPECT_EQ(sent.action(), "cast_spell");
    EXPECT_EQ(sent.cardId(), std::optional<std::string>("blast"));
    // The position the card had in the hand when it was cast, behind the other spell, although the
    // card has left the hand by now.
    EXPECT_EQ(sent.cardIndex(), std::optional<int64_t>(1));
    // The message names the unit by the id of its instance on the board, not by its card.
    EXPECT_EQ(sent.unitId(), std::optional<std::string>(enemy->instanceId));
}

TEST(AIControllerSpells, ADiscardCostTakesTheCheapestOtherCards) {
    const auto purge = [](int64_t count) {
        return aiSpell("purge", "gain_flow", std::nullopt, 1, "attacker", 10, [count](CardModel& card) {
            // Creates the cost first, since its type and count can be set only on an existing one.
            // It comes on top of the flow the spell costs.
            card.cast_cost = CastCost{};
            card.cast_cost->type = "discard_cards";
            card.cast_cost->count = count;
        });
    };
    const auto costing = [](const std::string& id, int64_t cost) {
        // Items rather than spells, so they can pay for the cast but are not tried as casts
        // themselves.
        auto card = namedCard(id, "item");
        card->cost = cost;
        return card;
    };
    {
        // The hand becomes dear, purge, cheapest, cheap, at indices 0 to 3. Of the three other
        // cards the two lowest costs are 1 and 2, so indices 2 and 3 are given up and the card
        // costing 4 is kept.
        MainPhaseMatch match;
        const CardModelPtr dear = match.inHand(costing("dear", 4));
        const CardModelPtr spell = match.inHand(purge(2));
        const CardModelPtr cheapest = match.inHand(costing("cheapest", 1));
        const CardModelPtr cheap = match.inHand(costing("cheap", 2));
        auto controller = match.controller(sureCaster());
        SentMessages messages;
        messages.attach(*controller);
        LogCapture capture;
        runTask(controller->_tryCastSpells(match.own()));
        drainPostedSteps();
        EXPECT_TRUE(inOrder(decisionLines(capture),
                            {"  -> CASTING purge", "  -> Activation started (discarding 2 card(s)), waiting...",
                             "  -> SUCCESS! Cast purge (discarding 2 card(s))"}));
        EXPECT_EQ(match.own().hand, std::vector<CardModelPtr>{dear});
        // Each discarded card is searched for separately, which leaves open their order and
        // whatever else lies in the pile.
        const auto& pile = match.own().discardPile;
        EXPECT_NE(std::find(pile.begin(), pile.end(), cheapest), pile.end());
        EXPECT_NE(std::find(pile.begin(), pile.end(), cheap), pile.end());
        ASSERT_EQ(messages.sent.size(), 1u);
        // Like the card index, these are positions in the hand as it was before anything left it.
        EXPECT_EQ(messages.sent.front().discardedCardIndices(), std::optional<std::vector<int64_t>>({2, 3}));
        EXPECT_EQ(messages.sent.front().cardIndex(), std::optional<int64_t>(1));
        EXPECT_FALSE(messages.sent.front().unitId());
    }
    // Two to discard and one other card: refused before anything is paid.
    {
        // The spell cannot be discarded for its own cost, so of the two cards in hand only one is
        // available.
        MainPhaseMatch match;
        const CardModelPtr spell = match.inHand(purge(2));
        match.inHand(costing("lone", 1));
        auto controller = match.controller(sureCaster());
        LogCapture capture;
        runTask(controller->_tryCastSpells(match.own()));
        EXPECT_TRUE(inOrder(decisionLines(capture), {"  -> CASTING purge", "  -> Not enough cards to discard for purge",
                                                     "Spell phase complete"}));
        EXPECT_EQ(match.own().hand.size(), 2u);
        // The full starting flow shows that the refusal came before the payment, not after it with
        // a refund.
        EXPECT_EQ(match.own().currentFlow, 10);
        EXPECT_TRUE(match.own().discardPile.empty());
    }
}

// The boards hold no units or sockets, so whichever chooser the target kind leads to comes back
// empty. The refusal text differs by kind, which shows that the right chooser was asked.
TEST(AIControllerSpells, EachKindRefusesWithItsLineWhenItsChooserFindsNothing) {
    struct Case {
        const char* name;
        // Decides which chooser is asked. A face-up socket and any socket share one effect, so
        // only this text tells them apart.
        std::optional<std::string> target;
        std::string effect;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {"swap", "target_two_non_champion_units", "swap_units", "  -> No valid swap pair found"},
        {"face-up socket", "target_face_up_zerith_socket", "destroy_socket",
         "  -> No valid face-up zerith socket target found"},
        {"socket", "target_zerith_socket", "destroy_socket", "  -> No valid zerith socket target found"},
        {"two sockets", "target_two_zerith_sockets", "swap_sockets", "  -> No valid dual socket targets found"},
        {"strike", "target_visible_tile", "damage_tile_area",
         "  -> No good meteor target (holding for better opportunity)"},
        {"bridge", "river_tile_unit_adjacent", "place_tile_upgrade", "  -> No valid placement position found"},
        {"unit", "target_enemy_unit", "damage", "  -> No valid target found for targeted spell"},
    };
    for (const auto& c : cases) {
        MainPhaseMatch match;
        // The bridge value is there for the placement case. All the spells carry it, so one
        // construction serves every case.
        const CardModelPtr spell =
            match.inHand(aiSpell("odd", c.effect, c.target, 3, "attacker", 10,
                                 [](CardModel& card) { card.effects.front().value = Json("wood_bridge"); }));
        auto controller = match.controller(sureCaster());
        LogCapture capture;
        runTask(controller->_tryCastSpells(match.own()));
        // "CASTING" is logged once the roll has passed, before a target is sought. It therefore
        // does not mean that the spell was cast, and the hand is checked as well.
        EXPECT_TRUE(inOrder(decisionLines(capture), {"  -> CASTING odd", c.refusal, "Spell phase complete"})) << c.name;
        EXPECT_TRUE(inHand(match, spell)) << c.name;
    }
}

TEST(AIControllerSpells, CellAndSocketKindsCastWithTheirTargets) {
    // An area strike on the one enemy in sight.
    {
        MainPhaseMatch match;
        // With 4 hit points the brute dies to 3 + 2 in the centre. That gives the strike 8 points,
        // clear of the threshold of 5.
        match.unit("brute", Player::player1, {6, 6}, [](CardModel& card) { card.stats->hp = 4; });
        seeEverything(match);
        match.inHand(
            aiSpell("meteor", "damage_tile_area", "target_visible_tile", 3, "attacker", 10, [](CardModel& card) {
                card.effects.front().value_map = Json{{"crush_damage", 2}};
            }));
        auto controller = match.controller(sureCaster());
        SentMessages messages;
        messages.attach(*controller);
        LogCapture capture;
        runTask(controller->_tryCastSpells(match.own()));
        EXPECT_TRUE(
            inOrder(decisionLines(capture), {"  -> Best meteor target: Position(6, 6) (score: 8)",
                                             "  -> Meteor target: Position(6, 6)", "  -> SUCCESS! Meteor Call cast"}));
        ASSERT_EQ(messages.sent.size(), 1u);
        // For a spell aimed at a cell the message carries the position; no unit is named by the
        // test.
        EXPECT_EQ(messages.sent.front().position(), std::optional<MessagePosition>(messagePosition(6, 6)));
    }
    // A spell on one of the opponent's sockets.
    {
        MainPhaseMatch match;
        PlayerState& opponent = match.state->player1;
        const CardModelPtr socketed = aiSocketCard("snare", "when_opponent_attacks");
        opponent.hand.push_back(socketed);
        // The socket is neither revealed nor made ready, so it is a hidden trigger worth 60, and
        // as the only one it is chosen.
        ASSERT_TRUE(opponent.socketCard(socketed, 3, 1));
        match.inHand(aiSpell("shatter", "destroy_socket", "target_zerith_socket"));
        auto controller = match.controller(sureCaster());
        SentMessages messages;
        messages.attach(*controller);
        LogCapture capture;
        runTask(controller->_tryCastSpells(match.own()));
        EXPECT_TRUE(inOrder(decisionLines(capture),
                            {"  Socket target candidate: slot 3 snare score=60",
                             "  -> Selected socket target: P1 slot 3", "  -> SUCCESS! Socket-targeting spell cast"}));
        ASSERT_EQ(messages.sent.size(), 1u);
        // The message spells the owner out, while the log shortens the same player to "P1". Owner
        // and slot are both needed, since each player has slots with the same numbers.
        EXPECT_EQ(messages.sent.front().targetSocketOwner(), std::optional<std::string>("player1"));
        EXPECT_EQ(messages.sent.front().slotIndex(), std::optional<int64_t>(3));
    }
}

// --- Unit targets ---

TEST(AIControllerSpells, TheDamageTargetIsTheChampionThenTheCastleThenAKillThenEfficiency) {
    // The ranking is strict: a champion goes before a castle, a castle before a kill, and a kill
    // before the best use of damage. The champion with 20 hit points is thus taken over a weak
    // unit that 3 damage would finish.
    struct Unit {
        std::string id;
        int64_t hp;
        int64_t threatLevel;
        UnitCategory category = UnitCategory::unit;
        bool castle = false;
    };
    struct Case {
        const char* name;
        std::vector<Unit> units;
        // The castle is singled out from a value of 0.5 upwards. At 0.4 it is judged like any
        // other unit and loses to the one that can be killed.
        double castlePriority;
        // In the last case 3 damage is a larger share of 5 hit points than of 9, yet the threat of
        // 6 against 2 decides. With equal threat the share does.
        std::string chosen;
        std::string line;
    };
    // The spell deals 3.
    const std::vector<Case> cases = {
        {"a champion before a kill",
         {{"weak", 2, 5}, {"hero", 20, 1, UnitCategory::champion}},
         1.0,
         "hero",
         "  -> Spell target: Champion (highest priority, 3 perceived dmg)"},
        {"the castle for a personality that cares",
         {{"weak", 2, 5}, {"keep", 30, 1, UnitCategory::building, true}},
         0.5,
         "keep",
         "  -> Spell target: Castle"},
        {"no castle for one that does not",
         {{"keep", 30, 1, UnitCategory::building, true}, {"weak", 2, 5}},
         0.4,
         "weak",
         "  -> Spell target: Killable weak (3 dmg vs 2 HP)"},
        {"the more threatening of two kills",
         {{"mild", 3, 2}, {"grim", 1, 7}},
         1.0,
         "grim",
         "  -> Spell target: Killable grim (3 dmg vs 1 HP)"},
        {"of equal threat, the one with fewer hit points",
         {{"stout", 9, 4}, {"frail", 5, 4}},
         1.0,
         "frail",
         "  -> Spell target: Best efficiency frail (3 perceived dmg)"},
        {"threat outweighs a better share",
         {{"frail", 5, 2}, {"stout", 9, 6}},
         1.0,
         "stout",
         "  -> Spell target: Best efficiency stout (3 perceived dmg)"},
    };
    for (const auto& c : cases) {
        MainPhaseMatch match;
        std::vector<UnitOnBoardPtr> candidates;
        int col = 0;
        for (const Unit& u : c.units) {
            // The column grows by 2 with each unit, so the units stand at columns 2, 4 and so on
            // and none share a cell.
            auto placed = match.unit(
                u.id, Player::player1, {5, col += 2},
                [&](CardModel& card) {
                    threat(u.threatLevel)(card);
                    card.name = u.id;
                    card.stats->hp = u.hp;
                    card.stats->is_castle = u.castle;
                },
                UnitOptions().withCategory(u.category));
            // The candidates are handed to the chooser directly, in the order of the case, so no
            // sight has to be set up for this test.
            candidates.push_back(placed);
        }
        auto controller =
            match.controller(personalityWith([&](AIPersonality& p) { p.targeting.castlePriority = c.castlePriority; }));
        const CardModelPtr spell = aiSpell("bolt", "damage", "target_enemy_unit", 3);
        LogCapture capture;
        const UnitOnBoardPtr chosen = controller->_chooseSpellDamageTarget(candidates, *spell);
        ASSERT_TRUE(chosen) << c.name;
        EXPECT_EQ(chosen->card->name, c.chosen) << c.name;
        EXPECT_EQ(decisionLines(capture), Lines{c.line}) << c.name;
    }
    MainPhaseMatch match;
    // No candidates must give no target, rather than a failure.
    EXPECT_FALSE(match.controller()->_chooseSpellDamageTarget({}, *aiSpell("bolt", "damage", "target_enemy_unit")));
}

// The less accurate the personality, the more it overlooks the defence. The perceived damage is
// effective x accuracy + base x (1 - accuracy), so the same spell looks like a kill to a careless
// player and like a weak hit to an exact one.
TEST(AIControllerSpells, ThePerceivedDamageBlendsBaseAndEffectiveByAccuracy) {
    struct Case {
        double accuracy;
        std::string line;
    };
    // 6 fire damage against a fire defence of 4: 6 at accuracy 0, 2 at 1, 4 at 0.5.
    const std::vector<Case> cases = {
        {0.0, "  -> Spell target: Killable ward (6 dmg vs 5 HP)"},
        {1.0, "  -> Spell target: Best efficiency ward (2 perceived dmg)"},
        {0.5, "  -> Spell target: Best efficiency ward (4 perceived dmg)"},
        // 2 * 0.25 + 6 * 0.75 = 5: a kill.
        {0.25, "  -> Spell target: Killable ward (5 dmg vs 5 HP)"},
    };
    for (const auto& c : cases) {
        MainPhaseMatch match;
        auto ward = match.unit("ward", Player::player1, {5, 5}, [](CardModel& card) {
            card.name = "ward";
            card.stats->hp = 5;
        });
        // The defence belongs to the unit on the board, not to its card, so it is set after
        // placing. Any entry already there for fire is replaced.
        ward->manifestDef.insert_or_assign("fire", 4);
        auto controller =
            match.controller(personalityWith([&](AIPersonality& p) { p.meta.statAccuracy = c.accuracy; }));
        const CardModelPtr spell =
            aiSpell("flame", "damage", "target_enemy_unit", 6, "attacker", 10, [](CardModel& card) {
                // The damage type is what ties the spell to the fire defence: 6 - 4 leaves 2
                // effective.
                card.effects.front().value_map = Json{{"damage_type", "fire"}};
            });
        LogCapture capture;
        // The result is left unused, because with a single candidate only the log line can show
        // what damage was perceived.
        controller->_chooseSpellDamageTarget({ward}, *spell);
        EXPECT_EQ(decisionLines(capture), Lines{c.line}) << c.accuracy;
    }
}

TEST(AIControllerSpells, TheSpellTargetComesFromTheTargetKindAndTheFilters) {
    struct Case {
        const char* name;
        CardModelPtr spell;
        // The expected unit's id; empty for none.
        std::string chosen;
        // The count of 3 stays the same whatever the filter, so visible enemies are counted before
        // the filters drop any.
        Lines expected;
    };
    // Keeps a copy of the filter for as long as the returned change lives, and puts it on the
    // first effect only.
    const auto withFilter = [](Json filter) {
        return [filter](CardModel& card) { card.effects.front().target_filter = filter; };
    };
    const std::vector<Case> cases = {
        {"structures dropped",
         aiSpell("bolt", "damage", "target_enemy_unit", 3, "attacker", 10,
                 withFilter(Json{{"exclude_structures", true}})),
         "archer",
         {"  -> Visible enemy targets for spell: 3", "  -> Spell target: Killable archer (3 dmg vs 3 HP)"}},
        {"manifest required",
         aiSpell("bolt", "damage", "enemy_unit", 3, "attacker", 10,
                 withFilter(Json{{"require_manifest", Json::array({"magic"})}})),
         "mage",
         {"  -> Visible enemy targets for spell: 3", "  -> Spell target: Best efficiency mage (3 perceived dmg)"}},
        {"a manifest nobody has",
         aiSpell("bolt", "damage", "target_unit", 3, "attacker", 10,
                 withFilter(Json{{"require_manifest", Json::array({"void"})}})),
         "",
         {"  -> Visible enemy targets for spell: 3", "  -> No valid visible targets for spell"}},
        {"a debuff goes to the most threatening",
         aiSpell("curse", "apply_debuff", "target_enemy_unit", 1, "control"),
         "mage",
         {"  -> Visible enemy targets for spell: 3"}},
        {"support on allies takes the lowest share", aiSpell("mend", "heal", "target_ally", 3, "support"), "medic", {}},
        {"a socket spell aims at no unit", aiSpell("shatter", "destroy_socket", "target_zerith_socket"), "", {}},
        {"no targeted effect", aiSpell("surge", "gain_flow"), "", {}},
    };
    for (const auto& c : cases) {
        MainPhaseMatch match;
        // With 2 hit points the tower would fall to the 3 damage, so it is a real temptation that
        // only the filter for structures takes away.
        match.unit("tower", Player::player1, {6, 2}, [](CardModel& card) {
            card.name = "tower";
            card.stats->hp = 2;
            card.stats->is_structure = true;
        });
        match.unit("archer", Player::player1, {6, 4}, [](CardModel& card) {
            card.name = "archer";
            card.stats->hp = 3;
        });
        auto mage = match.unit("mage", Player::player1, {6, 6}, [](CardModel& card) {
            // High threat makes the mage the choice for a debuff, although the tower and the
            // archer are easier to kill: a debuff is not weighed by damage.
            threat(8)(card);
            card.name = "mage";
            card.stats->hp = 9;
        });
        // The requirement for a manifest is checked against the unit on the board, and of the
        // three enemies only this one is given "magic".
        mage->basicAttackManifests = {"magic"};
        // Own units: one at 8 of 10, one at 4 of 8, one unhurt.
        match.walker("knight", {1, 1})->currentHp = 8;
        auto medic = match.unit("medic", match.side, {1, 3}, [](CardModel& card) {
            card.name = "medic";
            card.stats->hp = 8;
        });
        // Half of its hit points are left, against 80 % for the knight, so the medic has the
        // lowest share and gets the support spell.
        medic->currentHp = 4;
        match.walker("page", {1, 5});
        seeEverything(match);
        auto controller = match.controller();
        LogCapture capture;
        const UnitOnBoardPtr chosen = controller->_selectSpellTarget(*c.spell);
        // A missing target is turned into an empty name, which lets one comparison cover both a
        // chosen unit and none.
        EXPECT_EQ(chosen ? chosen->card->name : std::string(), c.chosen) << c.name;
        EXPECT_TRUE(inOrder(decisionLines(capture), c.expected)) << c.name;
    }
}

// A support spell looks after units that fight, and a cleanse or a dispel needs something to take.
TEST(AIControllerSpells, SupportSpellsLeaveOutWallsAndNeedSomethingToRemove) {
    // One maker for both kinds of record; the type passed in tells a curse from a blessing.
    const auto record = [](const std::string& id, BuffDebuffType type) {
        return BuffDebuffInstance(id, type, BuffDebuffCategory::magical, id, DurationMode::endOfTurn, 1, 0);
    };
    struct Case {
        const char* name;
        CardModelPtr spell;
        // These two flags are the whole difference between a spell that finds something to remove
        // and one that does not. The units on the board stay the same.
        bool pageCursed;
        bool archerBlessed;
        // The expected unit's id; empty for none.
        std::string chosen;
    };
    const std::vector<Case> cases = {
        {"a buff with nobody hurt goes to the first ally that fights",
         aiSpell("ward", "apply_buff", "target_ally", 3, "support"), false, false, "knight"},
        {"a heal with nobody hurt skips the wall too", aiSpell("mend", "heal", "ally_unit", 3, "support"), false, false,
         "knight"},
        {"a cleanse with no debuff anywhere", aiSpell("purify", "cleanse_debuffs", "target_ally", 3, "support"), false,
         false, ""},
        {"a cleanse goes to the one carrying a debuff",
         aiSpell("purify", "cleanse_debuffs", "target_ally", 3, "support"), true, false, "page"},
        {"a dispel with no buffed enemy", aiSpell("unravel", "dispel_buffs", "target_enemy_unit", 3, "control"), false,
         false, ""},
        {"a dispel goes to the enemy carrying a buff",
         aiSpell("unravel", "dispel_buffs", "target_enemy_unit", 3, "control"), false, true, "archer"},
    };
    for (const Case& c : cases) {
        // Names the case in every failure below, so the checks need no text of their own.
        SCOPED_TRACE(c.name);
        MainPhaseMatch match;
        // The wall stands first in row order and is the only hurt unit on its side. A chooser that
        // did not leave out structures would pick it, both for a heal and as the first ally.
        auto wall = match.unit("wall", match.side, {1, 0}, [](CardModel& card) {
            card.name = "wall";
            card.stats->is_structure = true;
        });
        wall->currentHp = 4;
        match.walker("knight", {1, 1});
        // Unhurt and placed after the knight, so it is chosen only for the curse it may carry.
        auto page = match.walker("page", {1, 5});
        if (c.pageCursed) {
            page->addDebuff(record("curse", BuffDebuffType::debuff));
        }
        // The mage never gets a buff, so a dispel must pass it over and go to the archer, or to
        // nobody.
        match.unit("mage", Player::player1, {6, 6}, [](CardModel& card) { card.name = "mage"; });
        auto archer = match.unit("archer", Player::player1, {6, 4}, [](CardModel& card) { card.name = "archer"; });
        if (c.archerBlessed) {
            archer->addBuff(record("blessing", BuffDebuffType::buff));
        }
        seeEverything(match);
        auto controller = match.controller();
        LogCapture capture;
        const UnitOnBoardPtr chosen = controller->_selectSpellTarget(*c.spell);
        EXPECT_EQ(chosen ? chosen->card->name : std::string(), c.chosen);
        if (c.chosen.empty()) {
            // An empty result has to be explained in the log, the same way as when filters remove
            // every candidate.
            EXPECT_TRUE(inOrder(decisionLines(capture), {"  -> No valid visible targets for spell"}));
        }
    }
}

// The trigger and the target kind must both fit. An enemy unit as target does not count when the
// effect fires at the start of a turn. A cell does not count either, even with the right trigger,
// as cells are picked by choosers of their own.
TEST(AIControllerSpells, OnlyOnPlayEffectsOfTheUnitAndSocketKindsNeedATarget) {
    struct Case {
        std::string trigger;
        std::optional<std::string> target;
        bool needs;
    };
    const std::vector<Case> cases = {
        {"on_play", "target_unit", true},           {"on_play", "ally_unit", true},
        {"on_play", "target_zerith_socket", true},  {"on_play", "target_two_non_champion_units", true},
        {"on_play", "any_non_champion_unit", true}, {"on_play", "target_visible_tile", false},
        {"on_play", std::nullopt, false},           {"on_turn_start", "target_enemy_unit", false},
    };
    for (const auto& c : cases) {
        // The card gets exactly one effect, so the answer depends on that effect alone.
        auto spell = namedCard("spell");
        spell->effects.push_back(aiEffect(c.trigger, "damage", c.target));
        EXPECT_EQ(StepController::_spellNeedsTarget(*spell), c.needs) << c.trigger << " " << c.target.value_or("none");
    }
}

// White cards count their cost as plus, black ones as minus and neutral ones as 0, and both piles
// are added up. The sign chooses between healing and damage and the size is the strength: black 3
// and neutral 4 give -3, which kills the imp with its 3 hit points but not the ogre with 9. At -9
// both would die, and the greater threat is struck. Below a strength of 2 the spell is skipped.
TEST(AIControllerSpells, KarmicBalanceStrikesOrHealsByTheScrapPiles) {
    // Cards of the karma and cost for a scrap pile.
    const auto karmic = [](const std::string& karma, int64_t cost) {
        // Karma and cost together form the id, for example "white3", so differing cards get
        // differing ids.
        auto card = namedCard(karma + std::to_string(cost), "spell");
        card->karma = karma;
        card->cost = cost;
        return card;
    };
    struct Case {
        const char* name;
        std::vector<CardModelPtr> pile1;
        std::vector<CardModelPtr> pile2;
        std::string chosen;
        Lines expected;
    };
    const std::vector<Case> cases = {
        {"a balance of 0 fizzles",
         {karmic("white", 3)},
         {karmic("black", 3)},
         "",
         {"  -> Karmic Balance: p1=3, p2=-3, remainder=0", "  -> Karmic Balance: remainder=0, would fizzle, skip"}},
        {"a balance of 1 is too little",
         {karmic("white", 2)},
         {karmic("black", 1)},
         "",
         {"  -> Karmic Balance: |remainder|=1 < 2, too low value"}},
        {"a dark balance kills what it can",
         {karmic("black", 3)},
         {karmic("neutral", 4)},
         "imp",
         {"  -> Karmic Balance: p1=-3, p2=0, remainder=-3", "  -> Karmic Balance: damage target (killable) imp"}},
        {"a deep dark balance strikes the most threatening of the kills",
         {karmic("black", 9)},
         {},
         "ogre",
         {"  -> Karmic Balance: damage target (killable) ogre"}},
        {"a light balance heals the most hurt non-champion",
         {karmic("white", 2)},
         {},
         "medic",
         {"  -> Karmic Balance: heal target medic (missing 5 HP)"}},
    };
    for (const auto& c : cases) {
        MainPhaseMatch match;
        // The piles of both players are replaced, since the balance is taken over the two together
        // and not just over the caster's.
        match.state->player1.discardPile = c.pile1;
        match.state->player2.discardPile = c.pile2;
        match.unit("imp", Player::player1, {6, 2}, [](CardModel& card) {
            threat(2)(card);
            card.name = "imp";
            card.stats->hp = 3;
        });
        match.unit("ogre", Player::player1, {6, 4}, [](CardModel& card) {
            threat(6)(card);
            card.name = "ogre";
            card.stats->hp = 9;
        });
        // With 1 hit point left, the enemy champion would be the easiest kill on the board. It is
        // there to show that champions are passed over.
        match
            .unit(
                "tyrant", Player::player1, {6, 6}, [](CardModel& card) { card.name = "tyrant"; },
                UnitOptions().withCategory(UnitCategory::champion))
            ->currentHp = 1;
        match.walker("knight", {1, 1})->currentHp = 8;
        // Missing 5 hit points against the knight's 2, so the medic is the one to heal.
        match.walker("medic", {1, 3})->currentHp = 5;
        // The own champion is hurt worst of all, and still the healing goes to the medic.
        match
            .unit(
                "lord", match.side, {1, 5}, [](CardModel& card) { card.name = "lord"; },
                UnitOptions().withCategory(UnitCategory::champion))
            ->currentHp = 1;
        seeEverything(match);
        auto controller = match.controller();
        LogCapture capture;
        // Takes no spell: the piles and the visible units are all the choice depends on, so both
        // must be set up before this call.
        const UnitOnBoardPtr chosen = controller->_selectKarmicBalanceTarget();
        EXPECT_EQ(chosen ? chosen->card->name : std::string(), c.chosen) << c.name;
        EXPECT_TRUE(inOrder(decisionLines(capture), c.expected)) << c.name;
    }
}

} // namespace
} // namespace zd::test
