/*
 * Checks whom a computer-controlled unit attacks and how that pick is scored. Each test puts units
 * on an open board and calls the static functions of AITactics directly: one set picks a target or
 * a damage type, and scoreAttackTarget gives the named terms behind a pick. The score tests turn
 * the term list into a map with termsOf, so they can ask both for a term's value and for its
 * absence. Where the returned target cannot tell which path was taken, the lines logged during the
 * call are searched, which ties those tests to the wording of the log messages.
 */
#include "game/ai/ai_tactics.h"

#include "battle_test_units.h"
#include "game/game_state.h"
#include "platform/log.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zd::test {
namespace {

using Units = std::vector<UnitOnBoardPtr>;

// Matches within a single captured line, so a fragment such as "CHOSEN: " is enough whatever
// stands around it.
bool logged(const LogCapture& capture, const std::string& text) {
    const auto lines = capture.lines();
    return std::any_of(lines.begin(), lines.end(),
                       [&text](const std::string& line) { return line.find(text) != std::string::npos; });
}

// Covers two ways of having nobody to hit: an empty list, and units that are still on the board
// with 0 of 10 hit points. Neither may yield a dead unit, and the variant that also picks a damage
// type leaves that unset along with the target.
TEST(AITacticsAttack, NoLivingTargetGivesNoAttack) {
    auto state = openBoard();
    auto attacker = fighter(*state, {"raider", Player::player2, {7, 7}, 4});
    auto dead = fighter(*state, {"fallen", Player::player1, {7, 8}, 0, 0, 10, 0});
    auto gone = fighter(*state, {"wreck", Player::player1, {8, 7}, 0, 0, 10, 0});
    EXPECT_EQ(AITactics::chooseBestAttackTarget(*attacker, nullptr, {}), nullptr);
    EXPECT_EQ(AITactics::chooseBestAttackTarget(*attacker, nullptr, {dead, gone}), nullptr);
    const AttackChoice choice = AITactics::chooseBestAttackWithManifest(*attacker, nullptr, {dead});
    EXPECT_EQ(choice.target, nullptr);
    EXPECT_FALSE(choice.manifest);
}

// The weakling is listed first, has 1 hit point and an attack of 0, so the soldier's attack of 2
// would kill it at no cost. The champion is still chosen, which shows that neither list order, nor
// an easy kill, nor the soldier's own survival outweighs a champion in reach.
TEST(AITacticsAttack, AnEnemyChampionInReachComesFirstForAnyOtherUnit) {
    auto state = openBoard();
    auto enemyChampion = fighter(*state, {"tyrant", Player::player1, {7, 8}, 9, 0, 20, {}, UnitCategory::champion});
    auto weakling = fighter(*state, {"weakling", Player::player1, {6, 7}, 0, 0, 10, 1});
    // Its answer kills the soldier, which still trades itself for a hit on the champion.
    auto soldier = fighter(*state, {"soldier", Player::player2, {7, 7}, 2, 0, 10, 3});
    EXPECT_EQ(AITactics::chooseBestAttackTarget(*soldier, nullptr, {weakling, enemyChampion}), enemyChampion);
}

// A champion's attack as the engine resolves it: the counter lands on a killed target too unless
// the champion strikes first. An answer that would kill the champion drops that target; a trade
// that kills both is taken only when the champion is cornered.
TEST(AITacticsAttack, AChampionNeverAttacksIntoALethalAnswer) {
    struct Case {
        const char* name;
        int64_t ownHp;
        int64_t enemyHp;
        bool firstStrike;
        bool withOtherTarget;
        bool cornered;
        const char* expected; // null: no attack
        bool blocked;
    };
    // The regent attacks for 2 and the tyrant answers for 9. With 9 hit points the regent drops to
    // 0, with 10 it is left with 1, so a single point separates the first case from the last. The
    // tyrant survives at 20, left with 18, and dies at 2. First strike therefore helps against 2
    // hit points, where nobody is left to answer, and not against 20.
    const std::vector<Case> cases = {
        {"lethal answer, another target", 9, 20, false, true, false, "weakling", true},
        {"lethal answer, no other target", 9, 20, false, false, false, nullptr, true},
        {"lethal answer even when cornered, target survives", 9, 20, false, false, true, nullptr, true},
        {"trade that kills both", 9, 2, false, true, false, "weakling", true},
        {"trade that kills both, no other target", 9, 2, false, false, false, nullptr, true},
        {"trade that kills both while cornered", 9, 2, false, true, true, "tyrant", false},
        {"first strike kills before the answer", 9, 2, true, false, false, "tyrant", false},
        {"first strike does not kill: the answer lands", 9, 20, true, false, false, nullptr, true},
        {"the answer leaves it standing", 10, 20, false, true, false, "tyrant", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = openBoard();
        auto enemyChampion =
            fighter(*state, {"tyrant", Player::player1, {7, 8}, 9, 0, 20, c.enemyHp, UnitCategory::champion});
        auto weakling = fighter(*state, {"weakling", Player::player1, {6, 7}, 0, 0, 10, 1});
        auto ours = fighter(*state, {"regent", Player::player2, {7, 7}, 2, 0, 10, c.ownHp, UnitCategory::champion});
        if (c.firstStrike) {
            ours->addStatusEffect("first_strike");
        }
        Units targets = {enemyChampion};
        // The weakling goes in front, so that choosing the tyrant in the cornered trade and in the
        // last case cannot come from list order.
        if (c.withOtherTarget) {
            targets.insert(targets.begin(), weakling);
        }
        LogCapture capture;
        const UnitOnBoardPtr chosen = AITactics::chooseBestAttackTarget(*ours, nullptr, targets, c.cornered);
        if (c.expected) {
            ASSERT_NE(chosen, nullptr);
            EXPECT_EQ(chosen->card->name, c.expected);
        } else {
            EXPECT_EQ(chosen, nullptr);
        }
        EXPECT_EQ(logged(capture, "[AIController] CHAMPION ATTACK BLOCKED: Attacking tyrant would kill our champion!"),
                  c.blocked);
    }
}

TEST(AITacticsAttack, TheCounterOnAKilledTargetIsScored) {
    auto state = openBoard();
    // The raider kills the guard, whose answer still lands and kills the raider.
    auto guard = fighter(*state, {"guard", Player::player1, {7, 8}, 6, 0, 10, 2});
    // The raider deals 5 to a guard with 2 hit points and takes 6 while it has 4, so the same
    // attack records both a kill and a suicide. Scoring that treated the target's death as the end
    // of the fight would miss the second term.
    auto raider = fighter(*state, {"raider", Player::player2, {7, 7}, 5, 0, 10, 4});
    auto terms = termsOf(AITactics::scoreAttackTarget(*raider, AIPersonality::sharedDefault(), *guard).terms);
    EXPECT_TRUE(terms.count("will_kill"));
    EXPECT_TRUE(terms.count("suicide_attack"));
    // Striking first, the raider kills the guard before it answers.
    raider->addStatusEffect("first_strike");
    terms = termsOf(AITactics::scoreAttackTarget(*raider, AIPersonality::sharedDefault(), *guard).terms);
    EXPECT_TRUE(terms.count("will_kill"));
    EXPECT_FALSE(terms.count("suicide_attack"));
    // A champion that would die of it carries the heavy term.
    auto regent = fighter(*state, {"regent", Player::player2, {8, 8}, 5, 0, 10, 4, UnitCategory::champion});
    auto sentry = fighter(*state, {"sentry", Player::player1, {8, 9}, 6, 0, 10, 2});
    terms = termsOf(AITactics::scoreAttackTarget(*regent, AIPersonality::sharedDefault(), *sentry).terms);
    ASSERT_TRUE(terms.count("champion_suicide_attack"));
    // With a championProtection of 0.5 this would be -1000 * (0.4 + 0.6) = -1000, and the constant
    // 0.6 keeps the penalty at -600 even with a protection of 0. The weight is read from the
    // default personality, so tuning it does not break the test.
    EXPECT_DOUBLE_EQ(terms.at("champion_suicide_attack"),
                     -1000.0 * (AIPersonality::sharedDefault().strategy.championProtection * 0.8 + 0.6));
}

TEST(AITacticsAttack, TheCastleIsTakenWithoutScoringFromHalfPriority) {
    auto state = openBoard();
    auto attacker = fighter(*state, {"ram", Player::player2, {7, 7}, 3});
    auto castle = fighter(*state, {"keep",
                                   Player::player1,
                                   {7, 8},
                                   0,
                                   0,
                                   20,
                                   {},
                                   UnitCategory::building,
                                   "defender",
                                   "stationary",
                                   1,
                                   0,
                                   0,
                                   [](CardModel& card) { card.stats->is_castle = true; }});
    auto killable = fighter(*state, {"scout", Player::player1, {6, 7}, 0, 0, 10, 1});
    struct Case {
        double castlePriority;
        bool prefersCastles;
        UnitOnBoardPtr expected;
        bool scored;
        double isCastle;
    };
    // At 0.5 the castle is returned although it is listed second and the scout could be killed, so
    // the limit itself already counts. At 0.49 it has to compete with 80 * 0.49 = 39.2, or 120 *
    // 0.49 = 58.8 for a card that prefers castles, and the scout wins both times.
    const std::vector<Case> cases = {
        {0.5, false, castle, false, 0.0},
        {0.49, false, killable, true, 80 * 0.49},
        {0.49, true, killable, true, 120 * 0.49},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.castlePriority);
        auto card = std::make_shared<CardModel>(*attacker->card);
        card->ai_tags->target_preference =
            c.prefersCastles ? std::vector<std::string>{"castle"} : std::vector<std::string>{"unit"};
        attacker->card = card;
        const auto personality =
            shapedPersonality([&](AIPersonality& p) { p.targeting.castlePriority = c.castlePriority; });
        LogCapture capture;
        EXPECT_EQ(AITactics::chooseBestAttackTarget(*attacker, personality.get(), {killable, castle}), c.expected);
        // The castle might also have won by score, so the missing line is what shows that scoring
        // was skipped at 0.5.
        EXPECT_EQ(logged(capture, "CHOSEN: "), c.scored);
        const auto terms = termsOf(AITactics::scoreAttackTarget(*attacker, *personality, *castle).terms);
        if (c.scored) {
            EXPECT_DOUBLE_EQ(terms.at("is_castle"), c.isCastle);
            EXPECT_FALSE(terms.count("unit_priority")) << "a castle is not an ordinary unit";
        }
    }
}

TEST(AITacticsAttack, APersonalitySetOnChampionsLeavesHarmlessUnitsAlone) {
    auto state = openBoard();
    auto attacker = fighter(*state, {"lancer", Player::player2, {7, 7}, 3});
    // The peasant has a threat rating of 7 but an attack of 5, and the farmer an attack of 2. Both
    // count as harmless, so that rating alone does not make a unit dangerous, while the attack of
    // 6 set further down does.
    auto first = fighter(
        *state, {"peasant", Player::player1, {7, 8}, 5, 0, 10, {}, UnitCategory::unit, "attacker", "aggressive", 7});
    auto second = fighter(*state, {"farmer", Player::player1, {6, 7}, 2});
    // It takes both weights to hold the attacker back: a high one for champions and a low one for
    // units. The second personality keeps 2.5 and raises the unit weight to 0.8, which is enough
    // to make it attack again.
    const auto focused = shapedPersonality([](AIPersonality& p) {
        p.targeting.championPriority = 2.5;
        p.targeting.unitPriority = 0.5;
    });
    EXPECT_EQ(AITactics::chooseBestAttackTarget(*attacker, focused.get(), {first, second}), nullptr);

    // One dangerous unit among them lifts the rule.
    second->atk = 6;
    EXPECT_NE(AITactics::chooseBestAttackTarget(*attacker, focused.get(), {first, second}), nullptr);
    second->atk = 2;
    const auto caring = shapedPersonality([](AIPersonality& p) {
        p.targeting.championPriority = 2.5;
        p.targeting.unitPriority = 0.8;
    });
    EXPECT_NE(AITactics::chooseBestAttackTarget(*attacker, caring.get(), {first, second}), nullptr)
        << "a personality that values units still attacks them";
}

// The targets differ in name and side alone, so their totals are equal. Swapping the list shows
// that the order decides, not the name or the cell.
TEST(AITacticsAttack, EqualTotalsGoToTheEarlierTarget) {
    auto state = openBoard();
    auto attacker = fighter(*state, {"blade", Player::player2, {7, 7}, 3});
    auto left = fighter(*state, {"left", Player::player1, {7, 6}});
    auto right = fighter(*state, {"right", Player::player1, {7, 8}});
    EXPECT_EQ(AITactics::chooseBestAttackTarget(*attacker, nullptr, {left, right}), left);
    EXPECT_EQ(AITactics::chooseBestAttackTarget(*attacker, nullptr, {right, left}), right);
}

// Each case: the attacker and target, and the terms that must and must not be recorded.
TEST(AITacticsAttack, EachTermIsRecordedOnlyWhenItsConditionHolds) {
    const AIPersonality& p = AIPersonality::sharedDefault();
    const TargetingConfig& t = p.targeting;
    const RiskToleranceConfig& r = p.riskTolerance;
    struct Case {
        const char* name;
        FighterSpec attacker;
        FighterSpec target;
        std::map<std::string, double> present;
        // The absent names mark the limits between terms. A threat rating of 7 earns
        // control_high_threat for a control unit but no must_remove, while 9 earns must_remove. A
        // building with an attack of 9 records no counter term even against a unit with 2 hit
        // points.
        std::vector<std::string> absent;
    };
    // The prey has 3 of 10 hit points, so low_hp_target uses the missing share 0.7. Damage
    // efficiency is the damage over the current hit points times 5, here 5 / 3 * 5 = 8.33, with no
    // cap for overkill. The poker takes 8 of its 10 and lives, which is risky; the fool has 5 and
    // dies, so the suicide term replaces the risky one. With a suicideAttackThreshold of 0.4 that
    // term would be -40 * 0.6 = -24.
    const std::vector<Case> cases = {
        {"a kill of a cheap hurt unit",
         {"hunter", Player::player2, {7, 7}, 5},
         {"prey",
          Player::player1,
          {7, 8},
          0,
          0,
          10,
          3,
          UnitCategory::unit,
          "attacker",
          "aggressive",
          2,
          2,
          1,
          [](CardModel& card) { card.cost = 4; }},
         {{"will_kill", 30 * t.killSecureBonus},
          {"kill_value", 4 * 2 * t.killSecureBonus},
          {"threat_level", 2 * 3 * t.highThreatBonus},
          {"low_hp_target", 0.7 * 15 * t.lowHpBonus},
          {"damage_efficiency", 5.0 / 3.0 * 5},
          {"unit_priority", t.unitPriority * 5}},
         {"is_champion", "risky_counter", "suicide_attack", "must_remove", "finisher_low_hp"}},
        {"a counter that leaves the attacker nearly dead",
         {"poker", Player::player2, {7, 7}, 1},
         {"brute", Player::player1, {7, 8}, 8},
         {{"risky_counter", (1 - r.counterAttackTolerance) * -15}, {"damage_efficiency", 0.5}},
         {"will_kill", "suicide_attack", "low_hp_target"}},
        {"a counter that kills the attacker",
         {"fool", Player::player2, {7, 7}, 1, 0, 10, 5},
         {"brute", Player::player1, {7, 8}, 8},
         {{"suicide_attack", (r.suicideAttackThreshold > 0.5 ? -20 : -40) * (1 - r.suicideAttackThreshold)}},
         {"risky_counter", "champion_suicide_attack"}},
        {"a finisher against a hurt survivor",
         {"reaper", Player::player2, {7, 7}, 1, 0, 10, {}, UnitCategory::unit, "finisher"},
         {"limper", Player::player1, {7, 8}, 0, 0, 10, 3},
         {{"finisher_low_hp", 10}},
         {"will_kill", "risky_counter"}},
        {"control against a big threat and a supporter",
         {"warden", Player::player2, {7, 7}, 1, 0, 10, {}, UnitCategory::unit, "control"},
         {"oracle", Player::player1, {7, 8}, 0, 0, 10, {}, UnitCategory::unit, "support", "defensive", 7},
         {{"control_high_threat", 10}, {"target_support", 8}},
         {"must_remove"}},
        {"a must-remove target",
         {"blade", Player::player2, {7, 7}, 1},
         {"menace", Player::player1, {7, 8}, 0, 0, 10, {}, UnitCategory::unit, "attacker", "aggressive", 9},
         {{"must_remove", 50}, {"threat_level", 9 * 3 * t.highThreatBonus}},
         {"control_high_threat"}},
        {"a champion for an attacker",
         {"blade", Player::player2, {7, 7}, 1},
         {"king", Player::player1, {7, 8}, 0, 0, 10, {}, UnitCategory::champion},
         {{"is_champion", 200 * t.championPriority}},
         {"unit_priority", "target_support"}},
        {"a champion for a defender",
         {"guard", Player::player2, {7, 7}, 1, 0, 10, {}, UnitCategory::unit, "defender"},
         {"king", Player::player1, {7, 8}, 0, 0, 10, {}, UnitCategory::champion},
         {{"is_champion", 160 * t.championPriority}},
         {}},
        {"a building takes no counter terms",
         {"fool", Player::player2, {7, 7}, 1, 0, 10, 2},
         {"tower", Player::player1, {7, 8}, 9, 0, 10, {}, UnitCategory::building},
         {},
         {"suicide_attack", "risky_counter", "unit_priority"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = openBoard();
        auto attacker = fighter(*state, c.attacker);
        auto target = fighter(*state, c.target);
        const ScoreBreakdown score = AITactics::scoreAttackTarget(*attacker, p, *target);
        const auto terms = termsOf(score.terms);
        for (const auto& [name, value] : c.present) {
            ASSERT_TRUE(terms.count(name)) << name;
            EXPECT_NEAR(terms.at(name), value, 1e-9) << name;
        }
        for (const auto& name : c.absent) {
            EXPECT_FALSE(terms.count(name)) << name;
        }
        // The total has to be the plain sum of the recorded terms, so a change to the score that
        // is not recorded is noticed even when no case names it.
        double sum = 0;
        for (const auto& [name, value] : score.terms) {
            sum += value;
        }
        EXPECT_NEAR(score.total, sum, 1e-9);
    }
}

TEST(AITacticsAttack, TheDamageTypeIsTheStrongestTheFirstOfEquals) {
    auto state = openBoard();
    auto target = fighter(*state, {"dummy", Player::player1, {7, 8}, 0, 0, 10});
    struct Case {
        std::vector<std::pair<std::string, int64_t>> manifests;
        std::optional<std::string> expected;
        bool logs;
    };
    // Equal strengths appear in both orders, which rules out a choice by name. 2 against 5 shows
    // that strength comes before order. With a single type there is nothing to choose, so no value
    // is returned and nothing is logged, although the unit does have that type.
    const std::vector<Case> cases = {
        {{{"fire", 4}, {"shock", 4}}, "fire", true},
        {{{"shock", 4}, {"fire", 4}}, "shock", true},
        {{{"fire", 2}, {"shock", 5}}, "shock", true},
        {{{"fire", 4}}, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.manifests.front().first + " first of " + std::to_string(c.manifests.size()));
        auto attacker = fighter(
            *state,
            {"mage" + std::to_string(c.manifests.size()) + c.manifests.front().first, Player::player2, {6, 8}, 3});
        giveManifests(*attacker, c.manifests);
        LogCapture capture;
        EXPECT_EQ(AITactics::chooseBestAttackManifest(*attacker, *target), c.expected);
        EXPECT_EQ(logged(capture, "CHOSEN: "), c.logs);
        // The next attacker is placed on the same cell, so this one has to leave the board first.
        state->removeUnit(attacker);
    }
}

} // namespace
} // namespace zd::test
