/*
 * Runs the spell effect executor against a small match and checks what a spell leaves behind:
 * changed state, player messages, diagnostic log lines and portrait pulses. Most tests describe
 * effects as JSON, cast them through the fixture's helpers, which run the spell to its end, and
 * then read the results. A few hold the task themselves to look at the match while a spell is
 * paused, or call the pulse method directly. Pulses arrive in a later posted step, so a test has
 * to drain those steps before it reads them.
 */
#include "game/spells/spell_effect_executor.h"

#include "game/log/game_action_log.h"
#include "game/spells/spell_test_support.h"
#include "platform/async.h"
#include "support/posted_steps.h"
#include "vfx/player_portrait_vfx_controller.h"

#include <gtest/gtest.h>

namespace zd::test {
namespace {

class SpellEffectExecutorTest : public SpellTest {
protected:
    // Filled by the subscription below. It is declared first so that it outlives the subscription,
    // whose callback writes into it.
    std::vector<PlayerPulseEvent> pulses;
    BroadcastSubscription<PlayerPulseEvent> subscription = PlayerPortraitVfxController::instance().events().listen(
        [this](const PlayerPulseEvent& pulse) { pulses.push_back(pulse); });

    // The pulses emitted so far, once their later-step delivery has run.
    const std::vector<PlayerPulseEvent>& deliveredPulses() {
        // Without this drain the vector would still lack pulses whose delivery is only posted. The
        // returned reference is to pulses itself, so after one call a test can read or clear the
        // member directly.
        drainPostedSteps();
        return pulses;
    }

    // Appends to the deck without clearing it, and ids restart at deck_0 on each call. A test that
    // needs an exact deck size must empty the deck first.
    void fillDeck(Player player, int count) {
        auto& side = player == Player::player1 ? state->player1 : state->player2;
        for (int i = 0; i < count; ++i) {
            side.deck.push_back(plainCard("deck_" + std::to_string(i)));
        }
    }
};

TEST_F(SpellEffectExecutorTest, EffectsWithAnotherTriggerAreSkippedSilently) {
    auto target = unit("Target", Player::player2, {5, 5});
    // Had the trigger matched, 3 damage would take the unit from 10 to 7. The hp staying at 10
    // shows the skip, and the reason goes to the log but not to the player messages.
    castOn({{{"trigger", "on_summon"}, {"effect", "damage"}, {"target", "target_unit"}, {"value", 3}}}, target);
    EXPECT_TRUE(state->messages.empty());
    EXPECT_EQ(target->currentHp, 10);
    EXPECT_TRUE(logged("[SpellEffect]   -> Skipped (trigger != on_play)"));
}

TEST_F(SpellEffectExecutorTest, AWaitingEffectFinishesBeforeTheNextBegins) {
    std::vector<std::string> order;
    // Stands in for an effect handled outside the executor. The 300 pause leaves a gap between the
    // two entries, so "finished" is recorded only if the executor waits for the returned task. The
    // name is a reference read again after the pause, so the caller has to keep that string alive
    // until then.
    executor.onSpecialEffect = [&order](const std::string& name, const CardEffect&,
                                        const CardActivation&) -> QCoro::Task<void> {
        order.push_back(name + " started");
        co_await pause(300);
        order.push_back(name + " finished");
    };
    fillDeck(Player::player1, 3);
    state->player1.maxFlow = 10;
    auto target = unit("Target", Player::player2, {5, 5});
    auto card = spellCard({
        {{"trigger", "on_play"}, {"effect", "draw_cards"}, {"value", 2}},
        {{"trigger", "on_play"}, {"effect", "swap_positions"}},
        {{"trigger", "on_play"}, {"effect", "damage"}, {"target", "target_unit"}, {"value", 3}},
    });
    // The task is kept rather than run to its end here, so the checks below see the match at the
    // spell's first pause.
    auto task = executor.executeSpellEffects(CardActivation(Player::player1, card, CardActivationType::spell,
                                                            CardActivationTargets{}.withTargetUnit(target)));
    // Up to its first pause the draw runs at once; nothing after it has started.
    EXPECT_EQ(state->player1.hand.size(), 1u);
    EXPECT_TRUE(order.empty());
    runTask(std::move(task));
    EXPECT_EQ(state->player1.hand.size(), 2u);
    EXPECT_EQ(order, (std::vector<std::string>{"swap_positions started", "swap_positions finished"}));
    // The draw reports once, after both cards, and still comes before the damage line (10 - 3 =
    // 7). The special effect adds no message of its own.
    EXPECT_EQ(state->messages,
              (std::vector<std::string>{"  → One drew 2 cards", "  → Dealt 3 damage to Target (10 → 7)"}));
}

// With 4 gold and two effects costing 3, the first leaves 1 and the second finds 1 < 3. That
// second effect takes nothing and gives no Flow, so Flow ends at 1 and the gold callback runs
// once.
TEST_F(SpellEffectExecutorTest, EachEffectPaysItsOwnGoldAndTooLittleSkipsOnlyThatOne) {
    state->player1.gold = 4;
    state->player1.maxFlow = 10;
    int goldChanges = 0;
    state->player1.onGoldChanged = [&goldChanges] { ++goldChanges; };
    const Json paid = {{"trigger", "on_play"},
                       {"effect", "gain_flow"},
                       {"value", 1},
                       {"cost_config", {{"type", "pay_gold"}, {"amount", 3}}}};
    cast({paid, paid});
    EXPECT_EQ(state->player1.gold, 1);
    EXPECT_EQ(state->player1.currentFlow, 1);
    EXPECT_EQ(goldChanges, 1);
    // A paid gain reports its cost and its result in one line, unlike the plain "gained" line of
    // an unpaid one.
    EXPECT_EQ(state->messages,
              (std::vector<std::string>{"  → One spent 3 Gold to gain 1 Flow", "  → Spell fizzled: not enough Gold"}));
    EXPECT_TRUE(logged("[SpellEffect]   -> Paid 3 Gold (now 1)"));
    EXPECT_TRUE(logged("[SpellEffect]   -> Skipped (insufficient gold: 1 < 3)"));
    // Guards front() below. The Flow gain may pulse too, so the test looks at the first pulse,
    // which is the payment's.
    ASSERT_FALSE(deliveredPulses().empty());
    EXPECT_EQ(pulses.front().caption, "-3 Gold");
    EXPECT_EQ(pulses.front().color, QColor::fromRgba(0xFFFFD700));
    EXPECT_EQ(pulses.front().durationMs, 700);
}

// The cost is taken before the effect name is found to be unknown, and it is not given back: 5 - 2
// = 3.
TEST_F(SpellEffectExecutorTest, GoldIsPaidEvenForAnUnknownEffectName) {
    state->player1.gold = 5;
    cast({{{"trigger", "on_play"}, {"effect", "mystery"}, {"cost_config", {{"type", "pay_gold"}, {"amount", 2}}}}});
    EXPECT_EQ(state->player1.gold, 3);
    EXPECT_TRUE(logged("[SpellEffect] Unknown spell effect: mystery"));
}

// The number reported is the smaller of deck size and requested value: 2 cards with a request for
// 3 gives "2 cards". The cases also cover the singular "1 card" and an empty deck, which still
// reports "0 cards".
TEST_F(SpellEffectExecutorTest, DrawCountsOnlyTheCardsActuallyDrawn) {
    struct Case {
        int deck;
        int64_t value;
        std::string line;
    };
    for (const Case& c :
         {Case{2, 3, "  → One drew 2 cards"}, Case{1, 1, "  → One drew 1 card"}, Case{0, 2, "  → One drew 0 cards"}}) {
        // The cases share one fixture, so messages, deck and hand left by the previous case would
        // spoil the exact comparisons.
        state->messages.clear();
        state->player1.deck.clear();
        state->player1.hand.clear();
        fillDeck(Player::player1, c.deck);
        cast({{{"trigger", "on_play"}, {"effect", "draw_cards"}, {"value", c.value}}});
        EXPECT_EQ(state->messages, std::vector<std::string>{c.line}) << c.value;
        EXPECT_EQ(state->player1.hand.size(), static_cast<size_t>(std::min<int64_t>(c.deck, c.value)));
    }
}

TEST_F(SpellEffectExecutorTest, DrawAndFlowGoToTheActionLogAsTheirOwnLines) {
    GameActionLog actionLog;
    // This points at a local, so casts that write to it must finish within this test body.
    state->structuredLog = &actionLog;
    fillDeck(Player::player2, 1);
    state->player2.maxFlow = 3;
    // The draw gives no value, and the deck holds one card, so one is the most it can draw.
    // Casting as player2 lets the entries show that the caster's name and side are used.
    cast({{{"trigger", "on_play"}, {"effect", "draw_cards"}},
          {{"trigger", "on_play"}, {"effect", "gain_flow"}, {"value", 2}}},
         {}, Player::player2);
    const auto entries = actionLog.actions();
    ASSERT_EQ(entries.size(), 2u);
    // The action log text has no arrow prefix, unlike the lines in state->messages.
    EXPECT_EQ(entries[0].message, "Two drew 1 card");
    EXPECT_EQ(entries[0].category, ActionCategory::card);
    EXPECT_FALSE(entries[0].isPlayer1);
    EXPECT_EQ(entries[1].message, "Two gained 2 Flow");
    EXPECT_EQ(entries[1].category, ActionCategory::effect);
}

// 8 + 5 would be 13, so the cap of 10 leaves a gain of 2. The message and the caption give the
// real gain of 2, while the diagnostic log gives the requested 5 next to the real change.
TEST_F(SpellEffectExecutorTest, GainFlowStopsAtTheMaximum) {
    state->player1.currentFlow = 8;
    state->player1.maxFlow = 10;
    cast({{{"trigger", "on_play"}, {"effect", "gain_flow"}, {"value", 5}}});
    EXPECT_EQ(state->player1.currentFlow, 10);
    EXPECT_EQ(state->messages, std::vector<std::string>{"  → One gained 2 Flow"});
    EXPECT_TRUE(logged("[SpellEffect] Gained 5 Flow (8 → 10)"));
    ASSERT_EQ(deliveredPulses().size(), 1u);
    EXPECT_EQ(pulses[0].caption, "+2 Flow");
    EXPECT_EQ(pulses[0].color, QColor::fromRgba(0xFF6CC4FF));
    EXPECT_EQ(pulses[0].durationMs, 900);
}

// Calls the pulse method directly with fixed defaults: player1, amount 3, gold, 700 and "-3 Gold".
// A setting that is missing or unusable falls back to its default, so each case shows which fields
// its config really changes.
TEST_F(SpellEffectExecutorTest, PlayerVfxSettingsChangeThePulse) {
    struct Case {
        Json config;
        Player player;
        QColor color;
        std::optional<std::string> caption;
        int64_t duration;
    };
    const QColor gold = QColor::fromRgba(0xFFFFD700);
    // Case one replaces both {amount} marks with 3 and rejects the three-digit colour. Case two
    // forces the alpha of #AB102030 to FF and cuts 1250.7 to 1250. Case three has non-hex digits
    // and a text duration, which fall back, while a false label removes the caption. A numeric
    // label, as in the last case, keeps the default caption.
    const std::vector<Case> cases{
        {{{"target", "opponent"}, {"label", "lost {amount} ({amount})"}, {"color", "#FFF"}},
         Player::player2,
         gold,
         "lost 3 (3)",
         700},
        {{{"color", "#AB102030"}, {"duration_ms", 1250.7}},
         Player::player1,
         QColor::fromRgba(0xFF102030),
         "-3 Gold",
         1250},
        {{{"color", "#zz0000"}, {"label", false}, {"duration_ms", "long"}}, Player::player1, gold, std::nullopt, 700},
        {{{"label", ""}}, Player::player1, gold, std::nullopt, 700},
        {{{"label", 7}}, Player::player1, gold, "-3 Gold", 700},
    };
    for (const auto& c : cases) {
        pulses.clear();
        executor.firePlayerVfx(effectOf({{"trigger", "on_play"}, {"effect", "x"}, {"player_vfx", c.config}}),
                               Player::player1, 3, gold, 700, "-3 Gold");
        // Stops the test before pulses[0] is read from an empty vector. The dumped config names
        // the failing case.
        ASSERT_EQ(deliveredPulses().size(), 1u) << c.config.dump();
        EXPECT_EQ(pulses[0].player, c.player) << c.config.dump();
        EXPECT_EQ(pulses[0].color, c.color) << c.config.dump();
        EXPECT_EQ(pulses[0].caption, c.caption) << c.config.dump();
        EXPECT_EQ(pulses[0].durationMs, c.duration) << c.config.dump();
    }
    // The last case left its pulse here, which would hide whether the disabled config sent one.
    pulses.clear();
    executor.firePlayerVfx(effectOf({{"trigger", "on_play"}, {"effect", "x"}, {"player_vfx", {{"enabled", false}}}}),
                           Player::player1, 3, gold, 700, "-3 Gold");
    EXPECT_TRUE(deliveredPulses().empty());
}

TEST_F(SpellEffectExecutorTest, TileAreaDamageWithoutACellFizzles) {
    auto target = unit("Target", Player::player2, {5, 5});
    // castOn supplies a unit but no cell. The effect doesn't fall back to the unit's own position
    // at {5, 5}, so it fizzles and the hp stays at 10.
    castOn({{{"trigger", "on_play"}, {"effect", "damage_tile_area"}, {"value", 3}}}, target);
    EXPECT_EQ(state->messages, std::vector<std::string>{"  → Spell fizzled: no target position"});
    EXPECT_TRUE(logged("[SpellEffect] damage_tile_area fizzled: no target position"));
    EXPECT_EQ(target->currentHp, 10);
}

TEST_F(SpellEffectExecutorTest, DestroyNeedsTheTargetUnitKey) {
    auto target = unit("Target", Player::player2, {5, 5});
    // An unsupported target key does nothing and tells the player nothing. The unit therefore
    // survives for the second cast, where only the key differs.
    castOn({{{"trigger", "on_play"}, {"effect", "destroy"}, {"target", "target_enemy"}}}, target);
    EXPECT_TRUE(state->unitsById.contains("Target"));
    EXPECT_TRUE(state->messages.empty());

    castOn({{{"trigger", "on_play"}, {"effect", "destroy"}, {"target", "target_unit"}}}, target);
    EXPECT_FALSE(state->unitsById.contains("Target"));
    EXPECT_EQ(state->messages, std::vector<std::string>{"  → Destroyed Target!"});
    // The destroyed unit's card goes to its owner's discard pile, not the caster's. As it isn't a
    // champion, the match goes on.
    EXPECT_EQ(state->player2.discardPile.size(), 1u);
    EXPECT_NE(state->phase, GamePhase::gameOver);
}

// Destroying a champion through a spell also runs the defeat check. The defeat message follows the
// destroy message, and the phase changes within the same cast.
TEST_F(SpellEffectExecutorTest, DestroyingTheLastEnemyChampionEndsTheGame) {
    state->player1.championUnit = unit("Hero", Player::player1, {10, 7});
    state->player2.championUnit = unit("Villain", Player::player2, {3, 7});
    castOn({{{"trigger", "on_play"}, {"effect", "destroy"}, {"target", "target_unit"}}}, state->player2.championUnit);
    EXPECT_EQ(state->messages, (std::vector<std::string>{"  → Destroyed Villain!", "Two's Champion was defeated!"}));
    EXPECT_EQ(state->phase, GamePhase::gameOver);
}

// Neither odd name stops the spell, so the gains on both sides of them add up: 1 + 2 = 3. The two
// names log differently, one as unknown and one as a special effect that was not handled.
TEST_F(SpellEffectExecutorTest, UnknownAndUnhandledNamesLeaveTheOthersCarriedOut) {
    state->player1.maxFlow = 10;
    cast({{{"trigger", "on_play"}, {"effect", "gain_flow"}, {"value", 1}},
          {{"trigger", "on_play"}, {"effect", "transmogrify"}},
          {{"trigger", "on_play"}, {"effect", "poker_gambit"}},
          {{"trigger", "on_play"}, {"effect", "gain_flow"}, {"value", 2}}});
    EXPECT_EQ(state->player1.currentFlow, 3);
    EXPECT_TRUE(logged("[SpellEffect] Unknown spell effect: transmogrify"));
    EXPECT_TRUE(logged("[SpellEffect] Special spell effect not handled: poker_gambit"));
}

TEST_F(SpellEffectExecutorTest, AnExecutorDestroyedMidSpellStopsAtItsNextStep) {
    // A second context on the same state gives this test an executor it can destroy while the
    // fixture's own stays intact. withSeams isn't applied to it, so the checks read the state
    // rather than the recorded log.
    TestMatchContext bare(*state);
    auto own = std::make_unique<SpellEffectExecutor>(bare.context());
    fillDeck(Player::player1, 3);
    auto task = own->executeSpellEffects(
        CardActivation(Player::player1, spellCard({{{"trigger", "on_play"}, {"effect", "draw_cards"}, {"value", 3}}}),
                       CardActivationType::spell));
    // The task is paused after the first of three draws. When it resumes it must notice that its
    // executor is gone: the hand stays at 1 and the summary message is not written.
    own.reset();
    runTask(std::move(task));
    EXPECT_EQ(state->player1.hand.size(), 1u);
    EXPECT_TRUE(state->messages.empty());
}

TEST_F(SpellEffectExecutorTest, TheStartLinesNameTheCardAndItsTarget) {
    auto target = unit("Target", Player::player2, {5, 5});
    castOn({{{"trigger", "on_play"}, {"effect", "heal"}, {"target", "target_unit"}, {"value", 1}}}, target);
    EXPECT_TRUE(logged("[SpellEffect] executeSpellEffects called for Test Spell"));
    EXPECT_TRUE(logged("[SpellEffect]   Effects count: 1"));
    EXPECT_TRUE(logged("[SpellEffect]   Target unit: Target"));
    // spellCard sets no impact effect, so the line prints null.
    EXPECT_TRUE(logged("[SpellEffect]   Card impactVfxId: null"));
    EXPECT_TRUE(logged("[SpellEffect]   Processing effect: trigger=on_play, effect=heal, target=target_unit"));
}

} // namespace
} // namespace zd::test
