/*
 * Checks how an ability's effect becomes an intent and how that intent becomes a score on a given
 * board. Effects are built from small JSON texts; the fixture then scores them through battle,
 * which is handed its targets and placements, or activated, which is handed none, so the outcome
 * rests on the board itself. Both read the fixture's shared state, goals and caster at the moment
 * of the call, so a test changes the situation first and scores afterwards. A score of -1 marks an
 * ability that cannot or should not be used, whereas 0 from an activated ability means that it has
 * no use right now.
 */
#include "game/ai/ai_effect_evaluator.h"

#include "game/ai/ai_personality.h"
#include "game/ai/ai_unit_goals.h"
#include "game/core/systems/activated_ability_system.h"
#include "game/test_board.h"
#include "support/test_cards.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zd {
namespace {

CardEffect effectFrom(const std::string& json) { return CardEffect::fromJson(Json::parse(json)); }

// "{"trigger": "battle_ability", "effect": key}" with the extra keys of rest (a JSON fragment
// starting with a comma, or empty).
CardEffect ability(const std::string& key, const std::string& rest = "") {
    return effectFrom(R"({"trigger": "battle_ability", "effect": ")" + key + "\"" + rest + "}");
}

TEST(AIEffectEvaluator, IntentFromHintOrByTheFirstMatchingKeyRule) {
    struct Case {
        const char* key;
        const char* intent;
    };
    // Many keys match more than one word, so these cases pin the order of the rules.
    // Heal_Damage_Over_Time is heal although it also contains damage, and its capitals do not
    // matter; prevent_damage and the socket keys are control before damage or destroy can claim
    // them; stealth_vision is detection, not stealth. The key freeze has to match as a whole,
    // since freeze_all falls through to utility.
    const Case cases[] = {
        {"heal_target", "heal"},
        {"Heal_Damage_Over_Time", "heal"},
        {"prevent_damage", "control"},
        {"destroy_zerith_socket", "control"},
        {"destroy_two_zerith_sockets", "control"},
        {"destroy_unit", "damage"},
        {"line_aoe_damage", "damage"},
        {"thorns", "damage"},
        {"apply_debuff", "debuff"},
        {"poison", "debuff"},
        {"curse", "debuff"},
        {"freeze", "debuff"},
        {"freeze_all", "utility"},
        {"buff_stealth", "buff"},
        {"grant_stats", "buff"},
        {"apply_shield", "buff"},
        {"aura_manifest_def", "buff"},
        {"aura_damage_reduction", "damage"},
        {"rally", "buff"},
        {"summon_token", "summon"},
        {"gain_flow", "resource"},
        {"draw_cards", "resource"},
        {"discard_for_flow", "resource"},
        {"cost_reduction", "resource"},
        {"sacrifice_hp_draw", "resource"},
        {"negate_spell", "control"},
        {"push_back", "control"},
        {"swap_positions", "control"},
        {"return_to_hand", "control"},
        {"immobilize", "control"},
        {"disarm_trap", "control"},
        {"stealth_vision", "detection"},
        {"invisibility_vision", "detection"},
        {"become_invisible", "stealth"},
        {"enter_stealth", "stealth"},
        {"trap_detection", "detection"},
        {"reveal_area", "detection"},
        {"builder", "utility"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AIEffectEvaluator::inferIntent(ability(c.key)), c.intent) << c.key;
    }
    // The hint wins over the key, which alone would give damage, as the last check of this test
    // shows.
    EXPECT_EQ(AIEffectEvaluator::inferIntent(ability("deal_damage", R"(, "ai_hint": {"intent": "resource"})")),
              "resource");
    EXPECT_EQ(AIEffectEvaluator::inferIntent(ability("deal_damage", R"(, "ai_hint": {"intent": "ambush"})")), "ambush")
        << "any hinted text is taken";
    EXPECT_EQ(AIEffectEvaluator::inferIntent(ability("deal_damage", R"(, "ai_hint": {"intent": 3})")), "damage")
        << "an intent that is not text is ignored";
}

// GoogleTest builds a new fixture for each test, so units, goals and hands do not leak between
// tests. Within one test they stay on the board and can change later scores.
class EffectScoring : public testing::Test {
protected:
    std::unique_ptr<GameState> state = test::openBoard(15);
    AIGoalManager goals;
    // Has to stay declared after state: members are initialized in declaration order, and this one
    // places a unit on that board. Tests may point it at another unit, which battle and activated
    // then score for.
    UnitOnBoardPtr caster = test::place(*state, {"caster", Player::player1, {10, 7}});

    UnitOnBoardPtr add(const std::string& id, Player owner, Position at, std::function<void(CardModel&)> card = nullptr,
                       UnitCategory category = UnitCategory::unit) {
        return test::place(*state, {id, owner, at, std::move(card), UnitOptions{}.withCategory(category)});
    }
    // Scores for player1 with the caster as the source. Without a personality the default weights
    // apply, which is why the same castle gives 60 without one and 120 with a castlePriority of
    // 2.0.
    double battle(const CardEffect& effect, const std::vector<UnitOnBoardPtr>& targets = {},
                  const AIPersonality* personality = nullptr, const std::vector<Position>& placements = {}) {
        return AIEffectEvaluator::scoreBattleAbility(targets, Player::player1, effect, goals, personality, placements,
                                                     *state, *caster);
    }
    // The ability is derived from the same effect that is passed along, so its costs and its key
    // cannot disagree.
    double activated(const CardEffect& effect, const AIPersonality* personality = nullptr) {
        return AIEffectEvaluator::scoreActivatedAbility(ActivatedAbility::fromEffect(effect), Player::player1, effect,
                                                        goals, personality, *state, *caster);
    }
    // Replaces the hand instead of adding to it, so a loop can go from 3 cards to 2.
    void handOf(int count) { state->player1.hand = test::namedCards(count, "hand"); }
};

TEST_F(EffectScoring, CostsMustAllBePayableNow) {
    struct Case {
        const char* label;
        const char* costs;
        // Runs after the reset in the loop and sets up what the case needs; null leaves an empty
        // hand, no Flow, no gold and a fresh caster.
        std::function<void(GameState&, UnitOnBoard&)> situation;
        bool affordable;
    };
    // Like the two helpers below, this returns a function that holds its number by value, because
    // it runs long after the helper has returned.
    const auto hand = [](int count) {
        return [count](GameState& s, UnitOnBoard&) { s.player1.hand = test::namedCards(count, "hand"); };
    };
    const auto flow = [](int64_t amount) {
        return [amount](GameState& s, UnitOnBoard&) { s.player1.currentFlow = amount; };
    };
    const auto hp = [](int64_t amount) { return [amount](GameState&, UnitOnBoard& u) { u.currentHp = amount; }; };
    // The pairs sit on either side of each limit. Discarding must leave a card over (2 of 2 fails,
    // 2 of 3 passes) and sacrificing must leave a hit point (5 of 5 fails, 5 of 6 passes), while
    // Flow, gold and mana may be spent to the last point. A variable Flow cost ignores its amount:
    // it needs the minimum cut to a whole number, 2.9 becoming 2, or else 1. Several costs are
    // written both with and without their pay_ prefix, and both spellings count.
    const Case cases[] = {
        {"no cost", "[]", nullptr, true},
        {"discard 2 of 2", R"([{"type": "discard", "amount": 2}])", hand(2), false},
        {"discard 2 of 3", R"([{"type": "discard_card", "amount": 2}])", hand(3), true},
        {"flow 3 with 2", R"([{"type": "pay_flow", "amount": 3}])", flow(2), false},
        {"flow 3 with 3", R"([{"type": "flow", "amount": 3}])", flow(3), true},
        {"variable flow, minimum 2, with 1", R"([{"type": "pay_flow_variable", "params": {"min": 2.9}}])", flow(1),
         false},
        {"variable flow, minimum 2.9 truncated, with 2", R"([{"type": "pay_flow_variable", "params": {"min": 2.9}}])",
         flow(2), true},
        {"variable flow without a minimum, with 0", R"([{"type": "pay_flow_variable"}])", flow(0), false},
        {"variable flow without a minimum, with 1", R"([{"type": "pay_flow_variable", "amount": 5}])", flow(1), true},
        {"gold 4 with 3", R"([{"type": "pay_gold", "amount": 4}])",
         [](GameState& s, UnitOnBoard&) { s.player1.gold = 3; }, false},
        {"gold 4 with 4", R"([{"type": "gold", "amount": 4}])", [](GameState& s, UnitOnBoard&) { s.player1.gold = 4; },
         true},
        {"mana without a mana pool", R"([{"type": "pay_mana", "amount": 0}])", nullptr, false},
        {"mana 2 with 2 of 5", R"([{"type": "mana", "amount": 2}])",
         [](GameState&, UnitOnBoard& u) {
             // The maximum comes from a stat layer, here the equipment. The case without a pool
             // shows that a unit with no maximum cannot pay even 0 mana.
             u.layer(StatLayerId::equipment).mana = 5;
             u.currentMana = 2;
         },
         true},
        {"mana 3 with 2 of 5", R"([{"type": "mana", "amount": 3}])",
         [](GameState&, UnitOnBoard& u) {
             // The cost of 3 fits the maximum of 5 but not the current 2, so this fails unless the
             // current mana decides.
             u.layer(StatLayerId::equipment).mana = 5;
             u.currentMana = 2;
         },
         false},
        {"sacrifice 5 of 5 hit points", R"([{"type": "sacrifice_hp", "amount": 5}])", hp(5), false},
        {"sacrifice 5 of 6 hit points", R"([{"type": "hp", "amount": 5}])", hp(6), true},
        {"tap an untapped unit", R"([{"type": "tap"}])", nullptr, true},
        {"tap a tapped unit", R"([{"type": "tap"}])", [](GameState&, UnitOnBoard& u) { u.isTapped = true; }, false},
        {"an unknown cost", R"([{"type": "blood", "amount": 99}])", nullptr, true},
        {"every cost counts", R"([{"type": "tap"}, {"type": "flow", "amount": 1}])", flow(0), false},
    };
    for (const auto& c : cases) {
        // The board is shared by the whole loop, so what an earlier case put into the hand, Flow
        // or gold has to go before the next one.
        state->player1.hand.clear();
        state->player1.currentFlow = 0;
        state->player1.gold = 0;
        // Pointer arithmetic gives the index, which works because c refers to the array element
        // itself. A loop variable held by value would break it.
        const int index = static_cast<int>(&c - cases);
        // A fresh unit per case keeps tapping, lost hit points and mana from carrying over. The
        // index gives it a free cell in rows of ten: index 13 becomes caster_13 at (3, 2).
        caster = add("caster_" + std::to_string(index), Player::player1, {index % 10, 1 + index / 10});
        if (c.situation) {
            c.situation(*state, *caster);
        }
        const CardEffect effect = ability("buff_ally", std::string(R"(, "costs": )") + c.costs);
        // 15 is the flat score of an activated buff, the same that rally gets further down, so the
        // cost check alone decides between it and -1.
        EXPECT_EQ(activated(effect), c.affordable ? 15.0 : -1.0) << c.label;
        // Just the sign is compared, because a battle buff has a different scale that depends on
        // its target.
        EXPECT_EQ(battle(effect, {caster}) > 0, c.affordable) << c.label;
    }
}

TEST_F(EffectScoring, HealGoesToTheMostUsefulOwnTarget) {
    auto champion = add("champion", Player::player1, {12, 7}, nullptr, UnitCategory::champion);
    champion->currentHp = 2;
    auto soldier = add("soldier", Player::player1, {11, 7});
    soldier->currentHp = 5;
    auto enemy = add("enemy", Player::player2, {2, 7}, nullptr, UnitCategory::champion);
    // A champion with 1 hit point would be the most urgent target of the lot, so it would win the
    // mixed case below if the owner were not checked.
    enemy->currentHp = 1;
    auto healthy = add("healthy", Player::player1, {11, 6});
    // 8 of 10 is exactly the 80 % limit, which already counts as healthy enough.
    healthy->currentHp = 8;

    const CardEffect heal = ability("heal_target", R"(, "int_value": 3)");
    EXPECT_EQ(battle(heal, {}), -1) << "no targets";
    EXPECT_EQ(battle(heal, {enemy}), -1) << "enemies are skipped";
    EXPECT_EQ(battle(heal, {healthy}), -1) << "a target at 80 % or more is skipped";
    EXPECT_EQ(battle(heal, {soldier}), 24) << "3 x 8";
    // The best target counts, not the sum: the soldier gives 24 and the champion 72 + 20 = 92, so
    // the result is 92 and not 116.
    EXPECT_EQ(battle(heal, {enemy, soldier, champion}), 92) << "3 x 8 x 3 + 20";
    // For a heal the priority is a factor: 10 doubles the champion's 92 to 184.
    EXPECT_EQ(battle(ability("heal_target", R"(, "int_value": 3, "ai_hint": {"priority": 10})"), {champion}), 184);
    EXPECT_EQ(battle(ability("heal_target", R"(, "ai_hint": {"priority": 10})"), {healthy}), -1)
        << "the hint scales only a positive result";
    EXPECT_EQ(battle(ability("heal_target"), {soldier}), 24) << "3 hit points without a value";
    // The soldier has 5 of 10 hit points, so the 9 are cut to 5 and give 5 x 8 = 40 instead of 72.
    EXPECT_EQ(battle(ability("heal_target", R"(, "int_value": 9)"), {soldier}), 40) << "no more than is missing";
}

TEST_F(EffectScoring, DamageByTargetKind) {
    auto champion = add("enemy_champion", Player::player2, {2, 7}, nullptr, UnitCategory::champion);
    auto castle = add(
        "enemy_castle", Player::player2, {0, 7}, [](CardModel& card) { card.stats->is_castle = true; },
        UnitCategory::building);
    // An ordinary unit whose card merely carries a castle-like id. It has to score by its threat,
    // as other units do.
    auto namedLikeACastle = add("fake", Player::player2, {1, 1}, [](CardModel& card) { card.id = "castle_building"; });
    auto brute = add("brute", Player::player2, {3, 3}, [](CardModel& card) { card.stats->atk = 6; });

    AIPersonality personality = AIPersonality::defaultPersonality();
    personality.targeting.championPriority = 1.5;
    personality.targeting.castlePriority = 2.0;
    const CardEffect bolt = ability("damage_target");
    EXPECT_EQ(battle(bolt, {}), -1);
    // The champion's score stands alone here. The brute passed first neither adds to it nor
    // replaces it.
    EXPECT_EQ(battle(bolt, {brute, champion}, &personality), 180);
    EXPECT_EQ(battle(bolt, {castle}, &personality), 120) << "the castle is known by its card's castle mark";
    EXPECT_EQ(battle(bolt, {castle}), 60) << "the default castle priority";
    EXPECT_EQ(battle(bolt, {namedLikeACastle}), 30) << "threat 5 x 3 + 15: the card id proves nothing";
    // The brute gives 7 x 3 + 15 = 36 and the other unit 30; the higher one is returned.
    EXPECT_EQ(battle(bolt, {namedLikeACastle, brute}), 36) << "threat 7 (5 + 2 for high ATK) x 3 + 15";
}

TEST_F(EffectScoring, DebuffPrefersChampionsStrongUnitsAndThreatsToTheOwnChampion) {
    auto ownChampion = add("own_champion", Player::player1, {12, 7}, nullptr, UnitCategory::champion);
    state->player1.championUnit = ownChampion;
    auto enemyChampion = add("enemy_champion", Player::player2, {2, 7}, nullptr, UnitCategory::champion);
    auto strong = add("strong", Player::player2, {5, 5});
    // The smallest whole attack above the limit of 4. The threat stays at 5, so the last term is
    // still 5 x 2 = 10.
    strong->atk = 5;
    auto close = add("close", Player::player2, {11, 8});
    auto cursed = add("cursed", Player::player2, {12, 9});
    // The effect is matched against the display name Weakness; the other text of this instance,
    // weak, differs from it.
    cursed->addDebuff(BuffDebuffInstance("weak", BuffDebuffType::debuff, BuffDebuffCategory::curse, "Weakness",
                                         DurationMode::permanent, 1, 0));

    const CardEffect weaken = ability("apply_debuff", R"(, "value": {"name": "Weakness"})");
    EXPECT_EQ(battle(weaken, {}), -1);
    EXPECT_EQ(battle(weaken, {enemyChampion}), 90) << "80 + threat 5 x 2";
    EXPECT_EQ(battle(weaken, {strong}), 70) << "40 + 20 for a base attack above 4 + 10";
    EXPECT_EQ(battle(weaken, {close}), 80) << "40 + 30 within 2 of the own champion + 10";
    EXPECT_EQ(battle(weaken, {cursed}), -1) << "already carries the debuff";
    // The unit stands two rows from the own champion, so it still earns the guard bonus: 40 + 30 +
    // 10 = 80.
    EXPECT_EQ(battle(ability("apply_debuff"), {cursed}), 80) << "an unnamed debuff skips nobody (distance 2)";
    // The cursed unit drops out with -1, and the better of the other two, 80 against 70, is the
    // result.
    EXPECT_EQ(battle(weaken, {cursed, strong, close}), 80);

    ownChampion->currentHp = 0;
    // Without the guard bonus of 30 the same unit falls from 80 to 50.
    EXPECT_EQ(battle(weaken, {close}), 50) << "a dead champion needs no guard";
}

TEST_F(EffectScoring, SummonAndBuff) {
    const CardEffect summon = ability("summon_token");
    EXPECT_EQ(battle(summon, {}, nullptr, {}), -1) << "no placements";
    // The caster counts as well, so this is the second unit. The third one below costs the summon
    // its bonus of 10, from 35 down to 25.
    add("second", Player::player1, {10, 8});
    EXPECT_EQ(battle(summon, {}, nullptr, {{9, 7}}), 35) << "two units on the board";
    add("third", Player::player1, {10, 9});
    EXPECT_EQ(battle(summon, {}, nullptr, {{9, 7}}), 25) << "more than two";

    auto champion = add("champion", Player::player1, {12, 7}, nullptr, UnitCategory::champion);
    const CardEffect buff = ability("apply_buff_self");
    EXPECT_EQ(battle(buff, {}), -1);
    EXPECT_EQ(battle(buff, {caster}), 20);
    // The champion's 35 is taken alone and not added to the caster's 20.
    EXPECT_EQ(battle(buff, {caster, champion}), 35);
}

TEST_F(EffectScoring, OtherIntentsScoreTheirHintOrTen) {
    EXPECT_EQ(battle(ability("negate_spell")), 10);
    // Here the priority is the score itself and not a factor as it is for a heal. One that is not
    // a number leaves the base of 10.
    EXPECT_EQ(battle(ability("negate_spell", R"(, "ai_hint": {"priority": 3.5})")), 3.5);
    EXPECT_EQ(battle(ability("negate_spell", R"(, "ai_hint": {"priority": "high"})")), 10);
    // An intent without scoring rules of its own ends up here too, even though the key speaks of
    // damage and a target is given.
    EXPECT_EQ(battle(ability("deal_damage", R"(, "ai_hint": {"intent": "ambush", "priority": 7})"), {caster}), 7);
}

TEST_F(EffectScoring, StealthFollowsTheUnitsPlan) {
    AIPersonality planner = AIPersonality::defaultPersonality();
    planner.strategy.stealthPlanningWeight = 0.5;
    const CardEffect hide = ability("enter_stealth");

    EXPECT_EQ(battle(hide, {}, &planner), 8) << "no plan";
    AIUnitGoal approach;
    approach.stealthPhase = StealthApproachPhase::activateStealth;
    // Plans are stored by the unit's instance id, so the evaluator finds this one through the
    // caster it is given.
    goals.setGoal(caster->instanceId, approach);
    EXPECT_EQ(battle(hide, {}, &planner), 40) << "0.5 x 80";
    EXPECT_EQ(activated(hide, &planner), 40);
    // The plan still exists after this step. It is the move past activateStealth that takes the
    // score from 40 back to 8.
    goals.getGoal(caster->instanceId)->advanceStealthPhase();
    EXPECT_EQ(battle(hide, {}, &planner), 8) << "the stealth phase of the approach is over";
    // The plan is already past its stealth phase, so the drop from 8 to 2 comes from the status
    // alone.
    caster->addStatusEffect("Stealthed");
    EXPECT_EQ(battle(hide, {}, &planner), 2) << "already stealthed";
}

TEST_F(EffectScoring, StealthForAnAmbushWithATargetInReach) {
    AIPersonality planner = AIPersonality::defaultPersonality();
    planner.strategy.stealthPlanningWeight = 0.5;
    // Builds a card whose battle-phase buff works just while enemies cannot see the unit, so
    // hiding pays off even without a plan.
    const auto ambusher = [](int64_t speed) {
        return [speed](CardModel& card) {
            card.stats->speed = speed;
            card.effects.push_back(CardEffect::fromJson(Json::parse(
                R"({"trigger": "on_battle_phase_start", "effect": "buff_stats",
                    "effect_condition": {"type": "not_visible_to_enemies"}})")));
        };
    };
    // Speed 2 gives a reach of 3 x 2 = 6. Distance is the larger of the two coordinate
    // differences: from (10, 10) to the champion at (4, 7) that is max(6, 3) = 6, just within
    // reach.
    caster = add("ambusher", Player::player1, {10, 10}, ambusher(2));
    auto enemyChampion = add("enemy_champion", Player::player2, {4, 7}, nullptr, UnitCategory::champion);
    // Stands right beside the ambusher, so the 8 below can only mean that its kind does not count,
    // not that it is too far away.
    add("near_plain", Player::player2, {9, 10});
    const CardEffect hide = ability("enter_stealth");

    EXPECT_EQ(battle(hide, {}, &planner), 17.5) << "the champion is 6 away, within 3 x speed 2";
    enemyChampion->currentHp = 0;
    EXPECT_EQ(battle(hide, {}, &planner), 8) << "a dead champion is no target, nor is a plain unit";
    auto castle = add(
        "enemy_castle", Player::player2, {3, 10}, [](CardModel& card) { card.stats->is_castle = true; },
        UnitCategory::building);
    EXPECT_EQ(battle(hide, {}, &planner), 8) << "the castle is 7 away";
    // Speed 3 stretches the reach to 9, and the castle is max(6, 1) = 6 away. The earlier ambusher
    // stays on the board but is no longer the one being scored.
    caster = add("slow_ambusher", Player::player1, {9, 11}, ambusher(3));
    EXPECT_EQ(battle(hide, {}, &planner), 17.5) << "6 away, within 3 x speed 3";
    (void)castle;
}

TEST_F(EffectScoring, ActivatedResourceAbilities) {
    const CardEffect draw = ability("draw_cards");
    const struct {
        int hand;
        double score;
    } draws[] = {{0, 18}, {3, 18}, {4, 10}, {5, 10}, {6, 0}};
    // The fuller the hand, the less a draw is worth: 18 up to 3 cards, 10 for 4 or 5, and nothing
    // at 6.
    for (const auto& c : draws) {
        handOf(c.hand);
        EXPECT_EQ(activated(draw), c.score) << c.hand << " cards";
    }

    struct Case {
        const char* label;
        int64_t flow;
        int64_t maxFlow;
        int hand;
        bool lowFlowHint;
        double score;
    };
    // Without a hint the Flow may be at most half the cap: 2 of 4 passes, 3 of 5 does not. With
    // the low_flow hint the plain amount decides, so 2 of 3 passes although it is above half, and
    // 3 fails. Both ways need at least 3 cards in hand, so 1 of 1 with 2 cards gives 0.
    const Case cases[] = {
        {"at half the cap", 2, 4, 3, false, 15}, {"above half the cap", 3, 5, 3, false, 0},
        {"too few cards", 1, 6, 2, false, 0},    {"low Flow by hint", 2, 3, 3, true, 20},
        {"not low enough", 3, 5, 3, true, 0},    {"low Flow needs cards too", 1, 1, 2, true, 0},
    };
    for (const auto& c : cases) {
        state->player1.currentFlow = c.flow;
        state->player1.maxFlow = c.maxFlow;
        handOf(c.hand);
        const CardEffect gain =
            ability("gain_flow", c.lowFlowHint ? R"(, "ai_hint": {"prefer_when": "low_flow"})" : "");
        EXPECT_EQ(activated(gain), c.score) << c.label;
    }
    // A preference that is not recognized rules the ability out with -1, which differs from the 0
    // of a gain that is merely not needed.
    EXPECT_EQ(activated(ability("gain_flow", R"(, "ai_hint": {"prefer_when": "never"})")), -1);
}

TEST_F(EffectScoring, ActivatedAbilitiesByIntent) {
    EXPECT_EQ(activated(ability("heal_all")), 0) << "nobody is hurt";
    auto wounded = add("wounded", Player::player1, {11, 7});
    wounded->currentHp = 7;
    EXPECT_EQ(activated(ability("heal_all")), 0) << "7 of 10 is not below 70 %";
    wounded->currentHp = 6;
    EXPECT_EQ(activated(ability("heal_all")), 20);

    EXPECT_EQ(activated(ability("rally")), 15);
    EXPECT_EQ(activated(ability("deal_damage")), 0) << "no enemy in sight";
    EXPECT_EQ(activated(ability("apply_debuff")), 0);
    EXPECT_EQ(activated(ability("summon_token")), 10);
    EXPECT_EQ(activated(ability("summon_wolf")), 12);
    EXPECT_EQ(activated(ability("negate_spell")), 5);
    EXPECT_EQ(activated(ability("builder")), 5);
    EXPECT_EQ(activated(ability("enter_stealth")), 8);

    add("far_enemy", Player::player2, {1, 1});
    // Sight is recalculated after placing a unit so that the visible cells are up to date. The
    // enemy at (1, 1) stays out of sight, while the later one beside the caster is seen.
    state->calculateVision(Player::player1);
    EXPECT_EQ(activated(ability("deal_damage")), 0) << "an enemy out of sight does not count";
    add("seen_enemy", Player::player2, {9, 7});
    state->calculateVision(Player::player1);
    EXPECT_EQ(activated(ability("deal_damage")), 15);
    EXPECT_EQ(activated(ability("apply_debuff")), 18);
    // A seen enemy raises the token from 10 to 18, while the wolf keeps its 12 in both situations.
    EXPECT_EQ(activated(ability("summon_token")), 18);
    EXPECT_EQ(activated(ability("summon_wolf")), 12);
}

TEST_F(EffectScoring, DetectionByTerritoryAwareness) {
    struct Case {
        double stealth;
        double invisibility;
        double score;
    };
    // The scores fit 15 times the mean of both weights, with the mean held between 0.3 and 1.5.
    // The first case has a mean of 2.0, cut to 1.5 for 22.5; the third has 0.15, raised to 0.3 for
    // 4.5. The last one shows that the weights are averaged: 1.0 and 0.0 give 7.5, the same as two
    // halves.
    const Case cases[] = {{2.0, 2.0, 22.5}, {0.5, 0.5, 7.5}, {0.1, 0.2, 4.5}, {1.0, 0.0, 7.5}};
    for (const auto& c : cases) {
        AIPersonality personality = AIPersonality::defaultPersonality();
        personality.territory.stealthAwareness = c.stealth;
        personality.territory.invisibilityAwareness = c.invisibility;
        EXPECT_DOUBLE_EQ(activated(ability("stealth_vision"), &personality), c.score) << c.stealth;
    }
    EXPECT_DOUBLE_EQ(activated(ability("reveal_area")), 7.5) << "the default personality";
}

} // namespace
} // namespace zd
