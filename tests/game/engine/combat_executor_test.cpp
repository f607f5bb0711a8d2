/*
 * Tests CombatExecutor through its two entry points: attackAnimated, run to its end as a task, and
 * attack, which returns at once and leaves some steps for later. A test builds a CombatFixture,
 * places units, names the acting one, attacks, and then reads hit points, gold, messages and
 * recorded hitsplats. Many tests loop over both forms and expect the same results from them. Kill
 * rewards are among the delayed steps, so tests that depend on such steps call settle before they
 * check. The later tests also use cards from the shipped set, for on-death effects and for the
 * push of a charge.
 */
#include "game/engine/combat_executor.h"

#include "../core/systems/rule_test_units.h"
#include "../test_board.h"
#include "animation/game_animation_helper.h"
#include "game/chain/chain_controller.h"
#include "game/core/systems/combat_system.h"
#include "game/core/systems/on_death_system.h"
#include "game/core/systems/on_kill_system.h"
#include "game/engine/turn_manager.h"
#include "game/game_state.h"
#include "game/hitsplat/hitsplat_controller.h"
#include "game/log/game_action_log.h"
#include "models/shipped_card_set.h"
#include "platform/async.h"
#include "platform/log.h"
#include "support/hitsplat_recorder.h"
#include "support/settle_loop.h"
#include "support/test_match_context.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::effectOf;
using UnitPtr = std::shared_ptr<UnitOnBoard>;

// One match in its battle phase with the executor over it and nothing on show.
struct CombatFixture {
    // The state comes before the match, which is built from it. The executor is created last and
    // destroyed before the state, the context and the controllers it works with.
    std::unique_ptr<GameState> state = test::openBoard(9);
    test::TestMatchContext match{*state};
    TurnManager& turns = match.turns;
    HitsplatController hitsplats;
    test::HitsplatRecorder shown{hitsplats};
    GameAnimationHelper animations{nullptr};
    std::unique_ptr<CombatExecutor> executor;
    int& gameOverChecks = match.gameOverChecks;

    // Sets two of the conditions an attack is checked against, the phase and the current player,
    // and fills in the context before the executor is built from it. No unit is acting yet: a test
    // has to name one with actingUnit, or the attack is refused.
    CombatFixture() {
        state->phase = GamePhase::battlePhase;
        state->currentPlayer = Player::player1;
        match.context().hitsplatController = &hitsplats;
        match.context().animationHelper = &animations;
        executor = std::make_unique<CombatExecutor>(match.context());
    }

    // The card handed to change already has a stats object, which the stats helper below relies
    // on. In messages a unit goes by its card's name, here its id with _card added, so unit a
    // appears as a_card.
    UnitPtr unit(const std::string& id, std::optional<Player> owner, Position cell,
                 const std::function<void(CardModel&)>& change = nullptr, UnitOptions options = {}) {
        auto unit = test::place(*state, test::UnitSetup{id, owner, cell, change, options});
        return unit;
    }
    // The attacker takes its battle turn.
    void actingUnit(const UnitPtr& unit) { turns.currentBattleUnit = unit; }

    // Returns when the animated attack's task has finished. An empty result means the attack was
    // accepted; a string is the reason it was refused.
    std::optional<std::string> animated(const UnitPtr& attacker, const UnitPtr& defender,
                                        std::optional<std::string> manifest = std::nullopt) {
        return test::runTask(executor->attackAnimated(attacker, defender, manifest));
    }
    // Lets the delayed steps (time scale 0: a step each) run, by loop passes rather than by the clock alone.
    static void settle() { test::settleLoop(200, std::chrono::milliseconds(40)); }
    // Values come in the order in which the hitsplats were recorded. One without a value counts as
    // 0 instead of being skipped, so the size still tells how many were shown.
    std::vector<int64_t> numbers(HitsplatType type, const std::string& unitId) const {
        std::vector<int64_t> values;
        for (const auto& event : shown.events()) {
            if (event.type == type && event.unitId == unitId) {
                values.push_back(event.value.value_or(0));
            }
        }
        return values;
    }
    // Compares whole messages, so a text that is merely part of a longer message does not match;
    // countMessages takes a prefix for that.
    bool hasMessage(const std::string& text) const {
        return std::find(state->messages.begin(), state->messages.end(), text) != state->messages.end();
    }
    // rfind with a start of 0 can match at the very beginning alone, which makes this a
    // starts-with test: the prefix appearing later in a message is not counted.
    int countMessages(const std::string& prefix) const {
        return static_cast<int>(std::count_if(state->messages.begin(), state->messages.end(),
                                              [&](const std::string& m) { return m.rfind(prefix, 0) == 0; }));
    }
};

// Overwrites the three plain stats and leaves manifest stats, level and size as they are. The card
// must already have a stats object, since it is dereferenced without a check.
void stats(CardModel& card, int64_t hp, int64_t atk, int64_t def = 0) {
    card.stats->hp = hp;
    card.stats->atk = atk;
    card.stats->def = def;
}

// Each row spoils one condition of an attack that would otherwise be accepted, so the text
// returned shows which check refused it. A refused attack must leave hit points, hasAttacked and
// the message list untouched, whichever form was called.
TEST(CombatExecutorChecks, RefusalsInOrderChangeNothingInEitherForm) {
    struct Case {
        const char* name;
        std::function<void(CombatFixture&, UnitPtr&, UnitPtr&)> setUp;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {"other side's unit", [](CombatFixture& f, UnitPtr&, UnitPtr&) { f.state->currentPlayer = Player::player2; },
         "Not your unit"},
        {"ally", [](CombatFixture&, UnitPtr&, UnitPtr& d) { d->owner = Player::player1; },
         "Cannot attack allied units"},
        {"main phase", [](CombatFixture& f, UnitPtr&, UnitPtr&) { f.state->phase = GamePhase::mainPhase; },
         "Can only attack during Battle Phase"},
        {"not acting", [](CombatFixture& f, UnitPtr&, UnitPtr&) { f.turns.currentBattleUnit = nullptr; },
         "Not this unit's turn in battle phase"},
    };
    for (const bool animatedForm : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (animatedForm ? " animated" : " immediate"));
            CombatFixture f;
            auto attacker = f.unit("a", Player::player1, Position(4, 4), [](CardModel& k) { stats(k, 10, 5); });
            auto defender = f.unit("d", Player::player2, Position(4, 5), [](CardModel& k) { stats(k, 10, 3); });
            f.actingUnit(attacker);
            // Runs after the acting unit is named, because the last row clears currentBattleUnit
            // again and would otherwise be undone.
            c.setUp(f, attacker, defender);
            const auto result = animatedForm ? f.animated(attacker, defender) : f.executor->attack(attacker, defender);
            EXPECT_EQ(result, c.refusal);
            EXPECT_EQ(defender->currentHp, 10);
            EXPECT_EQ(attacker->currentHp, 10);
            EXPECT_FALSE(attacker->hasAttacked);
            EXPECT_TRUE(f.state->messages.empty());
        }
    }
}

TEST(CombatExecutorChecks, FeralAttackerMayStrikeAnAllyAndTheImmediateFormTestsRange) {
    CombatFixture f;
    auto feral = f.unit("wolf", Player::player1, Position(4, 4), [](CardModel& k) { stats(k, 10, 4); });
    // This is what lifts the ban on striking allies, which the table above shows for a unit
    // without it.
    feral->feralBehavior = FeralBehavior::hostile;
    auto ally = f.unit("ally", Player::player1, Position(4, 5), [](CardModel& k) { stats(k, 10, 0); });
    f.actingUnit(feral);
    // The ally has no DEF, so the wolf's 4 takes it from 10 to 6, and with 0 ATK it has nothing to
    // strike back with.
    EXPECT_EQ(f.animated(feral, ally), std::nullopt);
    EXPECT_EQ(ally->currentHp, 6);

    auto archer = f.unit("far", Player::player1, Position(0, 0), [](CardModel& k) { stats(k, 10, 4); });
    auto target = f.unit("target", Player::player2, Position(8, 8), [](CardModel& k) { stats(k, 10, 0); });
    f.actingUnit(archer);
    // Owner, phase and acting unit are all in order here, so the distance from (0, 0) to (8, 8) is
    // what is left to refuse the attack.
    EXPECT_EQ(f.executor->attack(archer, target), "Cannot attack");
    EXPECT_EQ(target->currentHp, 10);
}

// The same attack run both ways ends in the same state.
TEST(CombatExecutorForms, ImmediateAndAnimatedAttacksEndAlike) {
    // attacker and defender edit the cards; prepare works on the placed units, for what sits on a
    // unit instead of its card, such as a status effect, a shield or lowered hit points. A null
    // prepare is skipped.
    struct Case {
        const char* name;
        std::function<void(CardModel&)> attacker;
        std::function<void(CardModel&)> defender;
        std::function<void(UnitOnBoard&, UnitOnBoard&)> prepare;
    };
    const std::vector<Case> cases = {
        {"both survive with counter", [](CardModel& k) { stats(k, 10, 4, 1); },
         [](CardModel& k) { stats(k, 10, 3, 1); }, nullptr},
        {"defender dies", [](CardModel& k) { stats(k, 10, 9); }, [](CardModel& k) { stats(k, 5, 2); }, nullptr},
        {"counter kills the attacker", [](CardModel& k) { stats(k, 2, 1); }, [](CardModel& k) { stats(k, 20, 6); },
         nullptr},
        {"double strike", [](CardModel& k) { stats(k, 10, 4); }, [](CardModel& k) { stats(k, 20, 1); },
         [](UnitOnBoard& a, UnitOnBoard&) { a.addStatusEffect("double_strike"); }},
        {"first strike kill takes no counter", [](CardModel& k) { stats(k, 10, 6); },
         [](CardModel& k) { stats(k, 5, 8); }, [](UnitOnBoard& a, UnitOnBoard&) { a.addStatusEffect("first_strike"); }},
        {"shielded defender", [](CardModel& k) { stats(k, 10, 6); }, [](CardModel& k) { stats(k, 10, 1); },
         [](UnitOnBoard&, UnitOnBoard& d) {
             // A hit of 6 against a shield of 4 leaves 2 for the hit points, so shield and hit
             // points both change in this row.
             ShieldInstance shield;
             shield.id = "shield_1";
             shield.currentValue = 4;
             shield.maxValue = 4;
             d.addShield(shield);
         }},
        {"hero kills and gains experience",
         [](CardModel& k) {
             // A hit of 9 kills a defender of 3 hit points. The reward ends up in exp and level,
             // which is why both are part of the outcome compared below.
             stats(k, 10, 9);
             k.stats->isHeroUnit = true;
             k.stats->level = 1;
         },
         [](CardModel& k) {
             stats(k, 3, 1);
             k.stats->isHeroUnit = true;
             k.stats->level = 2;
         },
         nullptr},
        {"a charge pushes the defender out of its reach, so no counter",
         [](CardModel& k) {
             // The push moves the defender from (4, 5) to (4, 6), two cells from the attacker. Its
             // counter of 4 must then be missing in both forms, and both must leave it in the same
             // cell.
             stats(k, 10, 3);
             k.effects.push_back(effectOf("on_attack", "push_back", 1));
         },
         [](CardModel& k) { stats(k, 10, 4); }, nullptr},
        {"a curse on attack and poison on hit",
         [](CardModel& k) {
             // Two effects with different triggers in one attack. The defender's debuff count in
             // the outcome is there to show a form that applies them differently.
             stats(k, 10, 3);
             k.effects.push_back(effectOf("on_attack", "curse", 1));
             k.effects.push_back(effectOf("on_hit", "poison", 2));
         },
         [](CardModel& k) { stats(k, 10, 1); }, nullptr},
        {"lifesteal and thorns",
         [](CardModel& k) {
             // prepare lowers the attacker to 10 of its 20 hit points, which leaves room for the
             // heal to show: 10 + 4 from lifesteal - 2 from the counter - 3 from thorns = 9.
             stats(k, 20, 4);
             k.effects.push_back(effectOf("passive", "lifesteal"));
         },
         [](CardModel& k) {
             stats(k, 20, 2);
             k.effects.push_back(effectOf("when_attacked", "thorns", 3));
         },
         [](UnitOnBoard& a, UnitOnBoard&) { a.currentHp = 10; }},
        {"thorns kill the attacker", [](CardModel& k) { stats(k, 2, 1); },
         [](CardModel& k) {
             // With 0 ATK the defender's counter does nothing, so the 3 damage from thorns has to
             // kill the attacker of 2 hit points by itself.
             stats(k, 20, 0);
             k.effects.push_back(effectOf("when_attacked", "thorns", 3));
         },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Plain copies of what an attack left behind, needed because the fixture and its state are
        // gone at the end of each pass. The fields are filled by position, so a new one must go in
        // the same place here and in the push_back below.
        struct Outcome {
            int64_t attackerHp, defenderHp, attackerExp, attackerLevel;
            bool attackerOnBoard, defenderOnBoard, attacked;
            size_t discard1, discard2;
            Position defenderCell;
            size_t defenderDebuffs;
        };
        std::vector<Outcome> outcomes;
        // The animated form runs first, so outcomes[0] belongs to it and outcomes[1] to the
        // immediate form.
        for (const bool animatedForm : {true, false}) {
            CombatFixture f;
            auto attacker = f.unit("a", Player::player1, Position(4, 4), c.attacker);
            auto defender = f.unit("d", Player::player2, Position(4, 5), c.defender);
            if (c.prepare) {
                c.prepare(*attacker, *defender);
            }
            f.actingUnit(attacker);
            const auto result = animatedForm ? f.animated(attacker, defender) : f.executor->attack(attacker, defender);
            // A failed ASSERT leaves the whole test, so the comparison below is reached with both
            // entries present.
            ASSERT_EQ(result, std::nullopt);
            // The immediate form returns before its delayed steps have run. Reading the state
            // without this wait would show differences of timing, not of outcome.
            CombatFixture::settle();
            outcomes.push_back({attacker->currentHp, defender->currentHp, attacker->exp, attacker->level,
                                f.state->unitsById.contains("a"), f.state->unitsById.contains("d"),
                                attacker->hasAttacked, f.state->player1.discardPile.size(),
                                f.state->player2.discardPile.size(), defender->position, defender->debuffs.size()});
            // One attack asks for one game-over check, whether both units live, one dies or the
            // counter kills the attacker.
            EXPECT_EQ(f.gameOverChecks, 1);
        }
        const Outcome& a = outcomes[0];
        const Outcome& b = outcomes[1];
        EXPECT_EQ(a.attackerHp, b.attackerHp);
        EXPECT_EQ(a.defenderHp, b.defenderHp);
        EXPECT_EQ(a.attackerExp, b.attackerExp);
        EXPECT_EQ(a.attackerLevel, b.attackerLevel);
        EXPECT_EQ(a.attackerOnBoard, b.attackerOnBoard);
        EXPECT_EQ(a.defenderOnBoard, b.defenderOnBoard);
        // Equality would not be enough here, since two forms that both forgot to mark the unit
        // would also agree.
        EXPECT_TRUE(a.attacked && b.attacked);
        EXPECT_EQ(a.discard1, b.discard1);
        EXPECT_EQ(a.discard2, b.discard2);
        EXPECT_EQ(a.defenderCell, b.defenderCell);
        EXPECT_EQ(a.defenderDebuffs, b.defenderDebuffs);
    }
}

// The forecast and both forms of the attack read one plan, so they agree on what each unit takes
// and on the numbers shown for it.
TEST(CombatExecutorForms, TheForecastAndBothFormsDealTheSameDamage) {
    struct Case {
        const char* name;
        std::function<void(CardModel&)> attacker;
        std::function<void(CardModel&)> defender;
        std::function<void(UnitOnBoard&, UnitOnBoard&)> prepare;
        // Both amounts are hit points lost, after DEF, shields and reductions, so what a shield
        // absorbs is not part of them.
        int64_t toDefender;
        int64_t toAttacker;
        Position defenderCell = Position(4, 5);
        // When set, the same manifest goes to the forecast and to the attack. When empty, the
        // forecast comes from predictCombat and the attack gets no choice.
        std::optional<std::string> manifest = std::nullopt;
    };
    // Rows below capture this lambda by reference, so it has to be declared before cases and live
    // as long as the table does.
    const auto shieldOf = [](UnitOnBoard& unit, int64_t value) {
        ShieldInstance shield;
        shield.id = "shield_1";
        shield.currentValue = value;
        shield.maxValue = value;
        unit.addShield(shield);
    };
    // Fire ATK 5 that reaches one cell, on a unit whose attack range is 2.
    const auto shortFire = [](CardModel& k) {
        // Plain ATK is 0, so any damage this unit deals comes from its fire.
        stats(k, 10, 0);
        k.stats->fireAtk = 5;
        k.stats->basicAttackManifests = {"fire"};
        ManifestAttackConfig reach;
        reach.range = 1;
        k.stats->manifestAttackConfigs = OrderedStringMap<ManifestAttackConfig>{};
        k.stats->manifestAttackConfigs->set("fire", reach);
        // The unit may attack at 2 cells although its fire reaches 1. An attack from 2 cells away
        // is therefore accepted and yet deals 0, which the row with the defender at (4, 6) relies
        // on.
        k.stats->attackRange = 2;
    };
    // The first row is ATK less DEF both ways: 4 - 1 = 3 and 3 - 1 = 2. In the second, 3 - 5 would
    // fall below zero, but a hit that had damage keeps 1. In the third the fire falls short, and
    // the same floor must not turn that 0 into 1.
    const std::vector<Case> cases = {
        {"plain exchange", [](CardModel& k) { stats(k, 10, 4, 1); }, [](CardModel& k) { stats(k, 10, 3, 1); }, nullptr,
         3, 2},
        {"a reduction above the hit leaves 1", [](CardModel& k) { stats(k, 10, 3); },
         [](CardModel& k) { stats(k, 20, 0); },
         [](UnitOnBoard&, UnitOnBoard& d) { d.layer(StatLayerId::aura).damageReduction = 5; }, 1, 0},
        {"a reduction leaves a hit of 0 at 0", shortFire, [](CardModel& k) { stats(k, 20, 0); },
         [](UnitOnBoard&, UnitOnBoard& d) { d.layer(StatLayerId::aura).damageReduction = 2; }, 0, 0, Position(4, 6)},
        {"double strike, reduced once after doubling", [](CardModel& k) { stats(k, 10, 4); },
         [](CardModel& k) { stats(k, 20, 0); },
         [](UnitOnBoard& a, UnitOnBoard& d) {
             // The reduction is taken from the doubled total: 4 x 2 - 1 = 7. Taken from each
             // strike it would give (4 - 1) x 2 = 6.
             a.addStatusEffect("double_strike");
             d.layer(StatLayerId::aura).damageReduction = 1;
         },
         7, 0},
        {"double strike printed on the card",
         [](CardModel& k) {
             // The same ability as a passive effect of the card instead of a status on the unit.
             // With no reduction the result is 4 x 2 = 8.
             stats(k, 10, 4);
             k.effects.push_back(effectOf("passive", "double_strike"));
         },
         [](CardModel& k) { stats(k, 20, 0); }, nullptr, 8, 0},
        {"shields take part of the hit", [](CardModel& k) { stats(k, 10, 6); }, [](CardModel& k) { stats(k, 10, 1); },
         [&shieldOf](UnitOnBoard&, UnitOnBoard& d) { shieldOf(d, 4); }, 2, 1},
        {"double strike into a shield", [](CardModel& k) { stats(k, 10, 5); }, [](CardModel& k) { stats(k, 20, 0); },
         [&shieldOf](UnitOnBoard& a, UnitOnBoard& d) {
             // The doubled hit is 5 x 2 = 10; the shield takes 3 and 7 reach the hit points. In
             // the next row the attacker's own reduction works on the counter: 5 - 2 = 3.
             a.addStatusEffect("double_strike");
             shieldOf(d, 3);
         },
         7, 0},
        {"the attacker's reduction cuts the counter", [](CardModel& k) { stats(k, 10, 1); },
         [](CardModel& k) { stats(k, 20, 5); },
         [](UnitOnBoard& a, UnitOnBoard&) { a.layer(StatLayerId::aura).damageReduction = 2; }, 1, 3},
        {"first strike printed on the card kills before the counter",
         [](CardModel& k) {
             // A hit of 6 on 6 hit points is just enough to kill. The expected 0 for the attacker
             // shows that the counter of 8 was held back, in the forecast as well as in the
             // attack.
             stats(k, 10, 6);
             k.effects.push_back(effectOf("passive", "first_strike"));
         },
         [](CardModel& k) { stats(k, 6, 8); }, nullptr, 6, 0},
        // A socket's "+1 ATK" reaches a manifest fighter's basic attack: 8 + 1 - 2; the
        // defender's counter of 5 - 1 gets nothing from it.
        {"a flat socket ATK on a manifest fighter",
         [](CardModel& k) {
             // Plain ATK and DEF are 0 on both cards, so the expected 7 and 4 come from the slash
             // stats and the socket alone.
             stats(k, 20, 0);
             k.stats->slashAtk = 8;
             k.stats->slashDef = 1;
             k.stats->basicAttackManifests = {"slash"};
         },
         [](CardModel& k) {
             stats(k, 20, 0);
             k.stats->slashAtk = 5;
             k.stats->slashDef = 2;
             k.stats->basicAttackManifests = {"slash"};
         },
         [](UnitOnBoard& a, UnitOnBoard&) { a.layer(StatLayerId::socket).atk = 1; }, 7, 4},
        {"a chosen manifest", shortFire, [](CardModel& k) { stats(k, 20, 0); },
         [](UnitOnBoard&, UnitOnBoard& d) { d.layer(StatLayerId::aura).damageReduction = 1; }, 4, 0, Position(4, 5),
         "fire"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<int64_t>> shown;
        for (const bool animatedForm : {true, false}) {
            SCOPED_TRACE(animatedForm ? "animated" : "immediate");
            CombatFixture f;
            auto attacker = f.unit("a", Player::player1, Position(4, 4), c.attacker);
            auto defender = f.unit("d", Player::player2, c.defenderCell, c.defender);
            if (c.prepare) {
                c.prepare(*attacker, *defender);
            }
            // The forecast has to be taken before the attack, because the attack changes the hit
            // points and shields that it reads.
            const CombatResult forecast = c.manifest ? predictCombatWithManifest(*attacker, *defender, *c.manifest)
                                                     : predictCombat(*attacker, *defender);
            EXPECT_EQ(forecast.toDefender, c.toDefender);
            EXPECT_EQ(forecast.toAttacker, c.toAttacker);
            // Losses are measured from here and not from the card, so the checks hold for whatever
            // hit points the units have at this moment.
            const int64_t attackerHp = attacker->currentHp;
            const int64_t defenderHp = defender->currentHp;
            f.actingUnit(attacker);
            const auto result = animatedForm ? f.animated(attacker, defender, c.manifest)
                                             : f.executor->attack(attacker, defender, c.manifest);
            ASSERT_EQ(result, std::nullopt);
            CombatFixture::settle();
            EXPECT_EQ(defenderHp - defender->currentHp, c.toDefender);
            EXPECT_EQ(attackerHp - attacker->currentHp, c.toAttacker);
            // Keeps the single numbers and their order. Two forms that deal the same total but
            // show it in different pieces would pass the hit point checks and fail the comparison
            // after the loop.
            shown.push_back(f.numbers(HitsplatType::damage, "d"));
        }
        EXPECT_EQ(shown[0], shown[1]) << "the numbers over the defender";
    }
}

// Gives player2 a ready one-use socket that strikes down every unit attacking one of its own.
void reflectingWard(GameState& state) {
    auto card = std::make_shared<CardModel>();
    card->id = "reflecting_ward";
    card->name = "Reflecting Ward";
    card->type = "zerith_socket";
    card->socket_config = ZerithSocketConfig{};
    CardEffect effect;
    effect.trigger = "when_opponent_attacks";
    effect.effect = "destroy_all_attacking_units";
    card->effects.push_back(effect);
    auto& slot = state.player2.socketSlots[0];
    // The slot is filled directly, without playing the card, so no message or chain comes from
    // setting it up.
    slot.emplace(card, "reflecting_ward_socket", true, false, Player::player2, 0, 1);
    // Takes the socket off cooldown, so that it can answer the first attack of the test.
    slot->isInCooldown = false;
}

// The attack is declared, the chain it opens removes the attacker, and the executor has to notice
// this and stop. The caller still gets an empty result, because the attack was not refused; the
// stop is told by a message and a log entry instead.
TEST(CombatExecutorForms, AnAttackerStruckDownByTheDeclarationsChainEndsTheAttack) {
    const std::string stopped = "a_card's attack on d_card was stopped: a_card is no longer on the board";
    for (const bool animatedForm : {true, false}) {
        SCOPED_TRACE(animatedForm ? "animated" : "immediate");
        CombatFixture f;
        LogCapture log;
        GameActionLog matchLog;
        f.state->structuredLog = &matchLog;
        // The counter alone would kill the attacker, and the defender is a hero that would earn the kill.
        auto attacker = f.unit("a", Player::player1, Position(4, 4), [](CardModel& k) { stats(k, 2, 5); });
        auto defender = f.unit("d", Player::player2, Position(4, 5), [](CardModel& k) {
            stats(k, 10, 3);
            k.stats->isHeroUnit = true;
            k.stats->level = 1;
        });
        reflectingWard(*f.state);
        // Done after both units are placed, so that the vision of the ward's side takes them into
        // account when the attack is declared.
        f.state->calculateVision(Player::player2);
        f.actingUnit(attacker);

        const auto result = animatedForm ? f.animated(attacker, defender) : f.executor->attack(attacker, defender);
        EXPECT_EQ(result, std::nullopt) << "the attack was declared; the chain stopped it";
        CombatFixture::settle();

        EXPECT_FALSE(f.state->unitsById.contains("a")) << "the ward took the attacker off the board";
        EXPECT_FALSE(f.state->player2.socketSlots[0].has_value()) << "the one-use ward is spent";
        EXPECT_EQ(defender->currentHp, 10) << "no damage to the defender";
        // The test's own pointer keeps the attacker readable after it has left the board. A
        // counter of 3 would have brought it below its 2 hit points.
        EXPECT_EQ(attacker->currentHp, 2) << "no counter-damage";
        EXPECT_TRUE(f.numbers(HitsplatType::damage, "d").empty());
        EXPECT_TRUE(f.numbers(HitsplatType::damage, "a").empty());
        EXPECT_EQ(defender->exp, 0) << "no kill experience";
        // Checks for exactly one copy: 0 would mean the card was lost, and 2 that the death was
        // handled twice.
        EXPECT_EQ(std::count(f.state->player1.discardPile.begin(), f.state->player1.discardPile.end(), attacker->card),
                  1);
        EXPECT_FALSE(log.contains("Unit died: a_card")) << "no second death";
        EXPECT_FALSE(f.hasMessage("a_card attacked d_card"));
        EXPECT_TRUE(f.hasMessage(stopped));
        std::vector<std::string> entries;
        for (const GameAction& entry : matchLog.actions()) {
            entries.push_back(entry.message);
        }
        // The whole list is compared, so an extra entry fails the test as well as a missing one.
        EXPECT_EQ(entries, std::vector<std::string>{stopped}) << "the match log tells the attack stopped, and no death";
        EXPECT_EQ(f.gameOverChecks, 1) << "a champion struck down would end the game";
    }
}

TEST(CombatExecutorAnimated, DoubleStrikeSplitsItsNumbersAndAuraReductionLeavesOne) {
    CombatFixture f;
    auto attacker = f.unit("a", Player::player1, Position(4, 4), [](CardModel& k) { stats(k, 10, 4); });
    auto defender = f.unit("d", Player::player2, Position(4, 5), [](CardModel& k) { stats(k, 20, 0); });
    attacker->addStatusEffect("double_strike");
    defender->layer(StatLayerId::aura).damageReduction = 1;
    f.actingUnit(attacker);
    ASSERT_EQ(f.animated(attacker, defender), std::nullopt);
    // 4 x 2 = 8, less the aura's 1: 7, shown as 3 and 4.
    EXPECT_EQ(defender->currentHp, 13);
    // The two numbers add up to the damage dealt, and the odd point goes to the second: 7 is
    // halved to 3, which leaves 4.
    EXPECT_EQ(f.numbers(HitsplatType::damage, "d"), (std::vector<int64_t>{3, 4}));
    EXPECT_TRUE(f.hasMessage("a_card attacked d_card"));

    // A second fixture, because the first attacker has already used its attack and the first
    // defender is hurt.
    CombatFixture g;
    auto weak = g.unit("a", Player::player1, Position(4, 4), [](CardModel& k) { stats(k, 10, 3); });
    auto warded = g.unit("d", Player::player2, Position(4, 5), [](CardModel& k) { stats(k, 20, 0); });
    warded->layer(StatLayerId::aura).damageReduction = 5;
    g.actingUnit(weak);
    ASSERT_EQ(g.animated(weak, warded), std::nullopt);
    // 3 less 5 would be negative, but the hit keeps 1, so 20 becomes 19.
    EXPECT_EQ(warded->currentHp, 19);
}

// The shield of 10 takes the hit of 3 whole. A hit that is fully absorbed still triggers on_hit,
// so the poison lands, while lifesteal goes by the damage done to hit points, which is 0 here.
TEST(CombatExecutorAnimated, ShieldsTakeTheHitButOnHitStillRunsAndLifestealGetsNothing) {
    CombatFixture f;
    auto attacker = f.unit("a", Player::player1, Position(4, 4), [](CardModel& k) {
        stats(k, 10, 3);
        k.effects.push_back(effectOf("passive", "lifesteal"));
        k.effects.push_back(effectOf("on_hit", "poison", 2));
    });
    // Below the card's 10 hit points, so a heal given by mistake would show. The defender has 0
    // ATK, so no counter can hide it either.
    attacker->currentHp = 5;
    auto defender = f.unit("d", Player::player2, Position(4, 5), [](CardModel& k) { stats(k, 10, 0); });
    ShieldInstance shield;
    shield.id = "shield_1";
    shield.currentValue = 10;
    shield.maxValue = 10;
    defender->addShield(shield);
    f.actingUnit(attacker);
    ASSERT_EQ(f.animated(attacker, defender), std::nullopt);
    EXPECT_EQ(defender->currentHp, 10);
    EXPECT_TRUE(f.numbers(HitsplatType::damage, "d").empty());
    // The blocked number is the part of the hit the shield took, 3, and not the shield's size of
    // 10.
    EXPECT_EQ(f.numbers(HitsplatType::blocked, "d"), (std::vector<int64_t>{3}));
    EXPECT_FALSE(defender->debuffs.empty());
    EXPECT_EQ(attacker->currentHp, 5);
}

TEST(CombatExecutorAnimated, LifestealThornsAndFirstStrikeCounters) {
    CombatFixture f;
    auto attacker = f.unit("a", Player::player1, Position(4, 4), [](CardModel& k) {
        stats(k, 20, 4);
        k.effects.push_back(effectOf("passive", "lifesteal"));
    });
    // Lowered from 20 to make room for the heal, so that the sum checked below contains the full
    // 4.
    attacker->currentHp = 10;
    auto defender = f.unit("d", Player::player2, Position(4, 5), [](CardModel& k) {
        stats(k, 20, 2);
        k.effects.push_back(effectOf("when_attacked", "thorns", 3));
    });
    f.actingUnit(attacker);
    ASSERT_EQ(f.animated(attacker, defender), std::nullopt);
    // +4 lifesteal, -2 counter, -3 thorns.
    EXPECT_EQ(attacker->currentHp, 9);
    EXPECT_TRUE(f.hasMessage("a_card healed 4 HP (lifesteal)"));
    // Thorns are shown as raw damage and the counter as plain damage, which lets the test tell the
    // 3 from the 2.
    EXPECT_EQ(f.numbers(HitsplatType::rawDamage, "a"), (std::vector<int64_t>{3}));
    // Order of the numbers: the defender's, the heal, the counter, the thorns.
    std::vector<HitsplatType> order;
    for (const auto& e : f.shown.events()) {
        order.push_back(e.type);
    }
    EXPECT_EQ(order, (std::vector<HitsplatType>{HitsplatType::damage, HitsplatType::healing, HitsplatType::damage,
                                                HitsplatType::rawDamage}));

    // Without first strike a defender killed on impact still strikes back; with it, not.
    for (const bool firstStrike : {false, true}) {
        CombatFixture g;
        auto striker = g.unit("a", Player::player1, Position(4, 4), [](CardModel& k) { stats(k, 10, 9); });
        if (firstStrike) {
            striker->addStatusEffect("first_strike");
        }
        auto victim = g.unit("d", Player::player2, Position(4, 5), [](CardModel& k) { stats(k, 3, 4); });
        g.actingUnit(striker);
        ASSERT_EQ(g.animated(striker, victim), std::nullopt);
        // The victim has 3 hit points and dies from the hit of 9 in both passes. Its counter of 4
        // takes the striker from 10 to 6 unless first strike holds it back.
        EXPECT_EQ(striker->currentHp, firstStrike ? 10 : 6);
        EXPECT_FALSE(g.state->unitsById.contains("d"));
    }
}

// The giant covers (4, 3), (5, 3), (4, 4) and (5, 4). A push of 2 takes it clear of all four, to
// columns 5 and 6 of the same rows, so the cell map has to drop each old cell and gain each new
// one.
TEST(CombatExecutorAnimated, PushBackMovesEveryCellOfALargeDefender) {
    CombatFixture f;
    auto attacker = f.unit("a", Player::player1, Position(4, 2), [](CardModel& k) {
        stats(k, 10, 1);
        k.effects.push_back(effectOf("on_attack", "push_back", 2));
    });
    auto giant = f.unit("giant", Player::player2, Position(4, 3), [](CardModel& k) {
        stats(k, 30, 0);
        k.stats->width = 2;
        k.stats->height = 2;
    });
    ASSERT_EQ(giant->getOccupiedPositions().size(), 4u);
    f.actingUnit(attacker);
    ASSERT_EQ(f.animated(attacker, giant), std::nullopt);
    EXPECT_EQ(giant->position, Position(4, 5));
    for (const Position& cell : giant->getOccupiedPositions()) {
        // get returns a pointer to the map's entry, or null for an empty cell, so the ASSERT has
        // to come before the dereference.
        const UnitPtr* entry = f.state->unitsByCell.get(cell);
        ASSERT_NE(entry, nullptr) << cell.toString();
        EXPECT_EQ(entry->get(), giant.get());
    }
    // A cell left behind in the map would still name the giant there, although its position has
    // changed.
    for (const Position& old : {Position(4, 3), Position(5, 3), Position(4, 4), Position(5, 4)}) {
        EXPECT_FALSE(f.state->unitsByCell.contains(old)) << old.toString();
    }
}

// The death effect and the discard step both lay claim to the same card. It must end up in exactly
// one place, the hand, in both forms.
TEST(CombatExecutorDeaths, UnitReturnedToHandByItsDeathIsNeverAlsoDiscarded) {
    for (const bool animatedForm : {true, false}) {
        SCOPED_TRACE(animatedForm ? "animated" : "immediate");
        CombatFixture f;
        auto attacker = f.unit("a", Player::player1, Position(4, 4), [](CardModel& k) { stats(k, 10, 9); });
        auto defender = f.unit("d", Player::player2, Position(4, 5), [](CardModel& k) {
            stats(k, 3, 0);
            k.effects.push_back(effectOf("on_death", "return_to_hand"));
        });
        // Taken before the attack, so that the checks look for this very card object and not for
        // another one like it.
        const CardModelPtr card = defender->card;
        const auto handBefore = f.state->player2.hand.size();
        f.actingUnit(attacker);
        const auto result = animatedForm ? f.animated(attacker, defender) : f.executor->attack(attacker, defender);
        ASSERT_EQ(result, std::nullopt);
        CombatFixture::settle();
        EXPECT_FALSE(f.state->unitsById.contains("d"));
        // Removal has to clear both maps, by id and by cell; a leftover cell entry would keep the
        // place occupied by a unit that is gone.
        EXPECT_FALSE(f.state->unitsByCell.contains(Position(4, 5)));
        EXPECT_EQ(f.state->player2.hand.size(), handBefore + 1);
        EXPECT_EQ(f.state->player2.hand.back(), card);
        EXPECT_EQ(std::count(f.state->player2.discardPile.begin(), f.state->player2.discardPile.end(), card), 0);
    }
}

TEST(CombatExecutorDeaths, HoardTransferMovesHalfOfSevenAsThree) {
    CombatFixture f;
    auto attacker = f.unit("a", Player::player1, Position(4, 4), [](CardModel& k) { stats(k, 10, 9); });
    auto defender = f.unit("d", Player::player2, Position(4, 5), [](CardModel& k) {
        stats(k, 3, 0);
        CardEffect hoard = effectOf("on_death", "transfer_owner_gold_to_killer");
        // 50 percent of 7 is 3.5, which is rounded down to 3. The owner keeps the other 4, so the
        // two sides still hold 7 together.
        hoard.value_map = Json{{"percent", 50}};
        k.effects.push_back(hoard);
    });
    f.state->player1.gold = 0;
    f.state->player2.gold = 7;
    f.actingUnit(attacker);
    ASSERT_EQ(f.animated(attacker, defender), std::nullopt);
    EXPECT_EQ(f.state->player2.gold, 4);
    EXPECT_EQ(f.state->player1.gold, 3);
    EXPECT_TRUE(f.hasMessage("One gained 3 Gold from d_card's hoard"));
}

TEST(CombatExecutorDeaths, TwoLevelsInOneKillWriteTwoLinesAndOneNumberOnlyTheViewerSeesTheExperience) {
    for (const bool viewed : {true, false}) {
        SCOPED_TRACE(viewed ? "viewed" : "other viewer");
        CombatFixture f;
        // The viewer decides whether the experience number is shown: it appears when player1, the
        // hero's owner, is viewing. The experience, the messages and the level-up number are the
        // same for both viewers.
        f.executor->getViewingPlayer = [viewed]() -> std::optional<Player> {
            return viewed ? Player::player1 : Player::player2;
        };
        auto hero = f.unit("a", Player::player1, Position(4, 4), [](CardModel& k) {
            stats(k, 10, 9);
            k.stats->isHeroUnit = true;
            k.stats->level = 1;
        });
        auto victim = f.unit("d", Player::player2, Position(4, 5), [](CardModel& k) {
            stats(k, 3, 0);
            k.stats->isHeroUnit = true;
            k.stats->level = 3;
        });
        f.actingUnit(hero);
        ASSERT_EQ(f.animated(hero, victim), std::nullopt);
        // The rewards of the kill come in delayed steps, so exp, level and their numbers are read
        // after these have run.
        CombatFixture::settle();
        EXPECT_EQ(hero->exp, 30);
        EXPECT_EQ(hero->level, 3);
        EXPECT_TRUE(f.hasMessage("a_card gained 30 EXP"));
        // Going from level 1 to 3 writes one line for level 2 and one for level 3, while a single
        // hitsplat stands for both.
        EXPECT_EQ(f.countMessages("a_card leveled up to Level "), 2);
        EXPECT_TRUE(f.hasMessage("a_card leveled up to Level 3!"));
        EXPECT_EQ(f.numbers(HitsplatType::levelUp, "a").size(), 1u);
        EXPECT_EQ(f.numbers(HitsplatType::expGain, "a").size(), viewed ? 1u : 0u);
    }
}

// The dagger takes the smaller of its amount, 2, and what the owner has: from 5 it takes 2, from 1
// it takes 1 and from 0 nothing. In the last case no line about stealing may be written.
TEST(CombatExecutorItems, CounterfeitDaggerStealsWhatTheOwnerHas) {
    struct Case {
        int64_t gold;
        int64_t stolen;
    };
    for (const Case c : {Case{5, 2}, Case{1, 1}, Case{0, 0}}) {
        SCOPED_TRACE(c.gold);
        CombatFixture f;
        auto attacker = f.unit("a", Player::player1, Position(4, 4), [](CardModel& k) { stats(k, 10, 1); });
        // A copy is made so that its type and effects can be changed without touching the card
        // that plainCard returned.
        auto dagger = std::make_shared<CardModel>(*test::plainCard("dagger"));
        dagger->type = "item";
        CardEffect steal = effectOf("on_equipped_unit_attacks", "steal_gold");
        steal.value_map = Json{{"amount", 2}};
        dagger->effects.push_back(steal);
        attacker->equippedItems.insert_or_assign(0, EquippedItem(dagger));
        auto champion = f.unit(
            "d", Player::player2, Position(4, 5), [](CardModel& k) { stats(k, 30, 0); },
            UnitOptions().withCategory(UnitCategory::champion));
        f.state->player1.gold = 0;
        f.state->player2.gold = c.gold;
        f.actingUnit(attacker);
        ASSERT_EQ(f.animated(attacker, champion), std::nullopt);
        EXPECT_EQ(f.state->player1.gold, c.stolen);
        // What the thief gains the owner loses, and the owner's gold cannot fall below 0.
        EXPECT_EQ(f.state->player2.gold, c.gold - c.stolen);
        EXPECT_EQ(f.countMessages("One's Counterfeiter's Dagger steals "), c.stolen > 0 ? 1 : 0);
    }
}

// One kill is offered to two equipped items with the same effect. The one at its maximum must stay
// as it is and write nothing, while the one without a maximum gains a stack and a line.
TEST(CombatExecutorDeaths, KillStacksStopAtTheirMaximumAndGrowWithoutOne) {
    CombatFixture f;
    auto killer = f.unit("a", Player::player1, Position(4, 4), [](CardModel& k) { stats(k, 10, 9); });
    const auto stackItem = [](const std::string& id, std::optional<int64_t> max) {
        auto card = std::make_shared<CardModel>(*test::plainCard(id));
        card->type = "item";
        CardEffect effect = effectOf("on_equipped_unit_kills", "permanent_buff");
        effect.value_map = Json{{"slashAtk", 1}};
        // An empty maximum means no limit. The message shows it as -1, hence the [8/-1] expected
        // below.
        effect.max_stacks = max;
        card->effects.push_back(effect);
        return card;
    };
    // The last argument is the number of stacks the item starts with: capped is already at its
    // maximum of 1, and endless starts at 7 and goes to 8.
    killer->equippedItems.insert_or_assign(1, EquippedItem(stackItem("capped", 1), 0, 1));
    killer->equippedItems.insert_or_assign(0, EquippedItem(stackItem("endless", std::nullopt), 0, 7));
    auto victim = f.unit("d", Player::player2, Position(4, 5), [](CardModel& k) { stats(k, 3, 0); });
    f.actingUnit(killer);
    ASSERT_EQ(f.animated(killer, victim), std::nullopt);
    EXPECT_EQ(killer->equippedItems.get(1)->killStacks, 1);
    EXPECT_EQ(killer->equippedItems.get(0)->killStacks, 8);
    EXPECT_EQ(f.countMessages("  → capped absorbed essence"), 0);
    EXPECT_TRUE(f.hasMessage("  → endless absorbed essence (+1 Slash ATK) [8/-1]"));
}

// After an immediate kill the victim leaves the board at once, but the reward waits in a delayed
// step. That step belongs to the executor, so destroying the executor must cancel it, and the hero
// must end with no experience.
TEST(CombatExecutorDeaths, PendingRewardsOfAnImmediateKillAreDroppedWithTheExecutor) {
    CombatFixture f;
    auto hero = f.unit("a", Player::player1, Position(4, 4), [](CardModel& k) {
        stats(k, 10, 9);
        k.stats->isHeroUnit = true;
        k.stats->level = 1;
    });
    auto victim = f.unit("d", Player::player2, Position(4, 5), [](CardModel& k) { stats(k, 3, 0); });
    f.actingUnit(hero);
    ASSERT_EQ(f.executor->attack(hero, victim), std::nullopt);
    EXPECT_FALSE(f.state->unitsById.contains("d"));
    // Rewards come later; the victim, off the board, is still held by the pending step.
    EXPECT_EQ(hero->exp, 0);
    // A weak pointer watches the victim without keeping it alive. Once the test's own pointer is
    // reset and the unit is off the board, the pending step is what still owns it.
    std::weak_ptr<UnitOnBoard> held = victim;
    victim.reset();
    EXPECT_FALSE(held.expired());
    // Has to come before settle, which would otherwise let the pending step run and pay the
    // reward.
    f.executor.reset();
    CombatFixture::settle();
    EXPECT_EQ(hero->exp, 0);
}

// Two stat keys turn into display names. A key without a display name, such as crushAtk, comes
// back unchanged, so a kill stack line still has something to print.
TEST(CombatExecutorText, StatNamesForKillStackLines) {
    EXPECT_EQ(CombatExecutor::formatStatName("slashAtk"), "Slash ATK");
    EXPECT_EQ(CombatExecutor::formatStatName("magicDef"), "Magic DEF");
    EXPECT_EQ(CombatExecutor::formatStatName("crushAtk"), "crushAtk");
}

// A shipped card on the board: its own card, with the hit points the test gives it.
std::function<void(CardModel&)> shipped(const std::string& id, int64_t hp) {
    // Captures by value, because the returned function outlives this call.
    return [id, hp](CardModel& card) {
        // Replaces the whole card, name and effects included, so messages then use the shipped
        // name. It is a copy, which leaves the shared set unchanged; an unknown id makes at throw.
        card = *test::shippedCardsById().at(id);
        card.stats->hp = hp;
    };
}

// The same, with no blow to strike back with.
std::function<void(CardModel&)> harmless(const std::string& id, int64_t hp) {
    return [id, hp](CardModel& card) {
        // Has to run first, since it overwrites the whole card and would bring back the attack
        // values cleared below.
        shipped(id, hp)(card);
        card.stats->atk = 0;
        card.stats->basicAttackManifests.clear();
    };
}

// Looks for a fragment anywhere in a line, because log lines may carry more text around it.
bool anyLineHas(const LogCapture& log, const std::string& fragment) {
    return std::any_of(log.lines().begin(), log.lines().end(),
                       [&](const std::string& line) { return line.find(fragment) != std::string::npos; });
}

// For each row and in both forms, a killer with 5 ATK strikes down a unit of 1 hit point built
// from the shipped card, and the row's check reads what the on-death effect did. The fallen unit
// is harmless, so the killer's lost hit points can be put down to the effect and not to a counter.
TEST(CombatExecutorDeaths, EveryShippedOnDeathEffectResolvesFromTheFallenUnit) {
    // The fallen unit (player 2) stands at (4, 4), its killer at (4, 3), a second enemy beside it
    // at (5, 5) and a third far off at (8, 8); player 2 keeps a watcher at (6, 6).
    struct Board {
        UnitPtr fallen, killer, near, far;
    };
    struct Case {
        const char* card;
        std::function<void(CombatFixture&, const Board&)> check;
    };
    const auto unitAtFallenCell = [](CombatFixture& f) {
        const UnitOnBoardPtr* at = f.state->unitsByCell.get(Position(4, 4));
        // Gives null for an empty cell, which one row expects and the others rule out before using
        // the unit.
        return at ? *at : nullptr;
    };
    const std::vector<Case> cases = {
        {"unit_black_052",
         [&](CombatFixture& f, const Board&) {
             const UnitPtr zombie = unitAtFallenCell(f);
             // An ASSERT in a lambda leaves just the lambda, so the test goes on with the log
             // checks and the next row. Here it protects the dereferences that follow.
             ASSERT_NE(zombie, nullptr) << "no Zombie rose";
             EXPECT_EQ(zombie->card->id, "token_zombie");
             EXPECT_EQ(zombie->owner, Player::player2);
             EXPECT_TRUE(f.hasMessage("Zombie rises where Grave Caller fell"));
         }},
        {"unit_black_001",
         [&](CombatFixture& f, const Board&) {
             ASSERT_NE(unitAtFallenCell(f), nullptr) << "a combat death raises it";
         }},
        {"unit_black_064",
         [&](CombatFixture& f, const Board&) {
             EXPECT_EQ(unitAtFallenCell(f), nullptr);
             const auto& hand = f.state->player2.hand;
             EXPECT_TRUE(std::any_of(hand.begin(), hand.end(),
                                     [](const CardModelPtr& card) { return card->id == "unit_black_064"; }));
         }},
        {"unit_black_062",
         [](CombatFixture&, const Board& b) {
             // The blast takes 2 from 10. It reaches the killer next to the fallen unit and the
             // enemy diagonal to it, so a diagonal cell counts as near.
             EXPECT_EQ(b.near->currentHp, 8);
             EXPECT_EQ(b.killer->currentHp, 8);
             EXPECT_EQ(b.far->currentHp, 10) << "outside the blast";
         }},
        {"unit_neutral_greedy_goblin",
         [](CombatFixture& f, const Board&) {
             EXPECT_EQ(f.state->player2.gold, 5);
             // The bounty is read from the card, so a change to its value does not break the
             // check. Half of player 2's 10 gold is 5, which is added to the 10 player 1 had.
             const int64_t bounty = test::shippedCardsById().at("unit_neutral_greedy_goblin")->stats->gold_on_kill;
             EXPECT_EQ(f.state->player1.gold, 10 + 5 + bounty) << "half the hoard, besides the kill's own gold";
         }},
        {"unit_white_008", [](CombatFixture& f, const Board&) { EXPECT_EQ(f.state->player2.hand.size(), 1u); }},
        {"unit_black_063", [](CombatFixture&, const Board& b) { EXPECT_EQ(b.near->currentHp, 9); }},
        {"unit_black_026", [](CombatFixture&, const Board& b) { EXPECT_EQ(b.killer->currentHp, 9); }},
        {"unit_black_030",
         [](CombatFixture&, const Board& b) {
             // Distance plays no part in this effect: the enemy at (5, 5) and the one at (8, 8)
             // both lose 1.
             EXPECT_EQ(b.near->currentHp, 9);
             EXPECT_EQ(b.far->currentHp, 9);
         }},
    };
    // Every shipped card with an on-death effect has its row.
    for (const auto& entry : test::shippedCards()) {
        // Guards the table itself. Adding a card with an on_death effect to the shipped set fails
        // here until a row with its check is added above.
        const auto& effects = entry.card.effects;
        if (std::any_of(effects.begin(), effects.end(), [](const CardEffect& e) { return e.trigger == "on_death"; })) {
            EXPECT_TRUE(std::any_of(cases.begin(), cases.end(), [&](const Case& c) { return c.card == entry.card.id; }))
                << entry.card.id << " has no row";
        }
    }
    for (const bool animatedForm : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.card) + (animatedForm ? " animated" : " immediate"));
            CombatFixture f;
            // Supplies the card for a unit that a death effect creates, such as the Zombie token.
            // It hands out a copy, so the unit on the board does not share the set's card, and
            // gives null for an unknown id.
            f.executor->tokenLookup = [](const std::string& id) -> CardModelPtr {
                const auto& byId = test::shippedCardsById();
                const auto found = byId.find(id);
                return found == byId.end() ? nullptr : std::make_shared<CardModel>(*found->second);
            };
            Board b;
            b.fallen = f.unit("fallen", Player::player2, Position(4, 4), harmless(c.card, 1));
            b.killer = f.unit("killer", Player::player1, Position(4, 3), [](CardModel& k) { stats(k, 10, 5); });
            b.near = f.unit("near", Player::player1, Position(5, 5), [](CardModel& k) { stats(k, 10, 0); });
            b.far = f.unit("far", Player::player1, Position(8, 8), [](CardModel& k) { stats(k, 10, 0); });
            f.unit("watcher", Player::player2, Position(6, 6), [](CardModel& k) { stats(k, 10, 0); });
            f.state->player1.gold = 10;
            f.state->player2.gold = 10;
            // An empty hand and a deck of one card make the counts exact: a card that draws one on
            // death leaves a hand of 1.
            f.state->player2.hand.clear();
            f.state->player2.deck = {test::plainCard("drawn")};
            // Worked out once all five units stand on the board, so that both sides' vision
            // includes them.
            f.state->calculateVisionForBothSides();
            f.actingUnit(b.killer);
            // Capture starts after the setup, so the log checks further down judge the attack and
            // its effects alone.
            const LogCapture log;
            const auto result = animatedForm ? f.animated(b.killer, b.fallen) : f.executor->attack(b.killer, b.fallen);
            ASSERT_EQ(result, std::nullopt);
            CombatFixture::settle();
            // Asks for the fallen unit's own instance. The cell would not do, because in some rows
            // a newly raised unit already stands there.
            EXPECT_EQ(f.state->unitsById.get(b.fallen->instanceId), nullptr);
            c.check(f, b);
            // These two lines would mean that the effect did nothing, because its source was gone
            // from the board or because its action had no handler. A row's check might miss that;
            // the log does not.
            EXPECT_FALSE(anyLineHas(log, "no longer exists - effect fizzles"));
            EXPECT_FALSE(anyLineHas(log, "No handler for effect action"));
        }
    }
}

// Runs the same charge twice, with the cell behind the target free and then taken. The blow must
// land both times; the push, its message and the missing counter depend on the free cell.
TEST(CombatExecutorTriggers, TheChargeLandsPushesTheTargetAndNeverReachesTheChainsResolver) {
    // A target that would strike back at the lancer's side, and one with a wall behind it.
    struct Case {
        const char* what;
        bool blocked;
    };
    for (const Case& c : {Case{"room behind", false}, Case{"a unit behind", true}}) {
        SCOPED_TRACE(c.what);
        CombatFixture f;
        // The lancer keeps the attack and effects of its shipped card, with 8 hit points so that a
        // counter of 2 gives a plain 6.
        auto lancer = f.unit("lancer", Player::player1, Position(4, 3), shipped("unit_white_024", 8));
        auto target = f.unit("target", Player::player2, Position(4, 4), [](CardModel& k) { stats(k, 20, 2); });
        if (c.blocked) {
            f.unit("behind", Player::player2, Position(4, 5));
        }
        f.actingUnit(lancer);
        const LogCapture log;
        ASSERT_EQ(f.animated(lancer, target), std::nullopt);
        // The push goes straight away from the lancer, from (4, 4) to (4, 5). When another unit
        // holds that cell the target stays where it is.
        EXPECT_EQ(target->position, c.blocked ? Position(4, 4) : Position(4, 5));
        EXPECT_EQ(target->currentHp, 17) << "the blow lands where the target stood: 3 ATK against no DEF";
        EXPECT_EQ(lancer->currentHp, c.blocked ? 6 : 8) << "a pushed target is out of reach to strike back";
        EXPECT_EQ(f.hasMessage("Sunspear Lancer pushed target_card back 1 tile(s)"), !c.blocked);
        EXPECT_FALSE(anyLineHas(log, "No handler for effect action"));
        // Such a line would show that the chain had been given the push as well, so the target
        // could be moved by two parts of the code for one charge.
        EXPECT_FALSE(anyLineHas(log, "(action: push_back)")) << "the push is the attack's own";
    }
}

// A socket on player 2 that prevents the damage its champion would take.
void championsWard(GameState& state) {
    auto card = std::make_shared<CardModel>();
    card->id = "champions_ward";
    card->name = "Champion's Ward";
    card->type = "zerith_socket";
    card->socket_config = ZerithSocketConfig{};
    CardEffect effect;
    effect.trigger = "when_champion_would_take_damage";
    effect.effect = "prevent_damage";
    card->effects.push_back(effect);
    auto& slot = state.player2.socketSlots[0];
    // This is the slot that reflectingWard fills too. emplace replaces what it holds, so one state
    // can carry just one of the two wards.
    slot.emplace(card, "champions_ward_socket", true, false, Player::player2, 0, 1);
    slot->isInCooldown = false;
}

// What the animated attack does at impact besides the damage, the immediate one does too: a feral
// defender turns hostile, a stealthed one is revealed, the champion's chain may prevent its damage,
// and a gold-stealing item steals from the champion's side.
TEST(CombatExecutorForms, BothFormsTurnAFeralDefenderRevealItAskTheChampionsChainAndStealGold) {
    for (const bool animatedForm : {true, false}) {
        SCOPED_TRACE(animatedForm ? "animated" : "immediate");
        {
            CombatFixture f;
            auto attacker = f.unit("a", Player::player1, Position(4, 4), [](CardModel& k) { stats(k, 10, 3); });
            auto beast = f.unit("d", Player::player2, Position(4, 5), [](CardModel& k) { stats(k, 10, 1); });
            // The behaviour value itself is not checked afterwards. What records the attack is the
            // status has_been_attacked on the unit.
            beast->feralBehavior = FeralBehavior::hostileAfterAttacked;
            beast->addStatusEffect("Stealthed");
            f.actingUnit(attacker);
            ASSERT_EQ(animatedForm ? f.animated(attacker, beast) : f.executor->attack(attacker, beast), std::nullopt);
            CombatFixture::settle();
            // A plain hit of 3 takes the beast from 10 to 7, so the two status changes are checked
            // on an attack that did damage.
            EXPECT_EQ(beast->currentHp, 7);
            EXPECT_TRUE(beast->hasStatus("has_been_attacked")) << "the feral unit turns hostile";
            EXPECT_FALSE(beast->hasStatus("Stealthed")) << "the blow gives the defender away";
        }
        {
            CombatFixture f;
            auto attacker = f.unit("a", Player::player1, Position(4, 4), [](CardModel& k) { stats(k, 10, 4); });
            auto dagger = std::make_shared<CardModel>(*test::plainCard("dagger"));
            dagger->type = "item";
            CardEffect steal = effectOf("on_equipped_unit_attacks", "steal_gold");
            steal.value_map = Json{{"amount", 2}};
            dagger->effects.push_back(steal);
            // The stealing effect sits on the item, so the attacker's own card stays plain and any
            // gold that moves is the dagger's doing.
            attacker->equippedItems.insert_or_assign(0, EquippedItem(dagger));
            auto champion = f.unit(
                "d", Player::player2, Position(4, 5), [](CardModel& k) { stats(k, 30, 0); },
                UnitOptions().withCategory(UnitCategory::champion));
            // The theft does not depend on damage. The ward keeps the champion at 30 against a hit
            // of 4, while 2 gold still change sides: 5 becomes 3 and 0 becomes 2.
            championsWard(*f.state);
            f.state->player1.gold = 0;
            f.state->player2.gold = 5;
            f.actingUnit(attacker);
            ASSERT_EQ(animatedForm ? f.animated(attacker, champion) : f.executor->attack(attacker, champion),
                      std::nullopt);
            CombatFixture::settle();
            EXPECT_EQ(champion->currentHp, 30) << "the ward prevented the champion's damage";
            EXPECT_TRUE(f.hasMessage("d_card's damage was prevented!"));
            // Prevented damage shows no number at all. A hitsplat of 0 would appear in this list
            // and fail the check.
            EXPECT_TRUE(f.numbers(HitsplatType::damage, "d").empty());
            EXPECT_EQ(f.state->player1.gold, 2);
            EXPECT_EQ(f.state->player2.gold, 3);
        }
    }
}

} // namespace
} // namespace zd
