/*
 * Tests how the response manager opens, offers, passes and closes response windows, and how chain
 * links of the effects it handles change the game state. The fixture wires one manager to a small
 * board and records each opened window, each close and each reported line, so a test checks these
 * records and the board rather than internals. A typical test places units, opens a window at a
 * phase point, puts effects on the chain directly, then passes priority twice to resolve them. The
 * window has to be open before anything is put on the chain, and it stays open between links as
 * long as an offered effect remains. A subclass that throws during collection covers the error
 * path.
 */
#include "game/response_manager.h"

#include "game/core/models/unit_on_board.h"
#include "game/game_state.h"
#include "game/test_board.h"
#include "platform/log.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zd {
namespace {

// Without a target or value the optionals stay empty. An effect with no target, such as the
// "apply_shield" ones below, is offered with no other unit on the board, while one aimed at
// "enemy_unit" needs such a unit.
CardEffect cardEffect(const std::string& trigger, const std::string& action,
                      std::optional<std::string> target = std::nullopt, std::optional<Json> value = std::nullopt) {
    CardEffect effect;
    effect.trigger = trigger;
    effect.effect = action;
    effect.target = std::move(target);
    effect.value = std::move(value);
    return effect;
}

// The id doubles as the name, so offered effects of this card read as id, dash, action title:
// "flash - Deal Damage". The "spell" type matters because quick effects in hand are offered for
// spells only.
CardModelPtr spellCard(const std::string& id, std::vector<CardEffect> effects) {
    auto card = std::make_shared<CardModel>();
    card->id = id;
    card->name = id;
    card->type = "spell";
    card->effects = std::move(effects);
    return card;
}

class ResponseManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The callbacks below capture this fixture and write to its members, so they are valid
        // only while the fixture lives. A test that replaces one has to keep the recording itself
        // if it still reads the record.
        state = test::openBoard(15);
        manager.gameState = state.get();
        manager.onWindowOpened = [this](const ResponseWindowPtr& window) { opened.push_back(window); };
        manager.onWindowClosed = [this] { ++closed; };
        manager.onLog = [this](const std::string& line) { reported.push_back(line); };
    }

    // The id is also the card's name, which is what the offered names and log lines begin with.
    // Tests rely on this when they compare whole strings such as "smith - Heal".
    UnitOnBoardPtr unit(const std::string& id, Player owner, Position cell, std::vector<CardEffect> effects = {}) {
        return test::place(*state, {.id = id, .owner = owner, .position = cell, .card = [&](CardModel& card) {
                                        card.name = id;
                                        card.effects = effects;
                                    }});
    }

    // The names offered to each side of the window that opens at the point; empty when none opens.
    std::pair<std::vector<std::string>, std::vector<std::string>> offeredAt(PhaseResponsePoint point) {
        // Closes any window left from an earlier call and empties the record, so that an empty
        // record afterwards means this very call opened nothing. It also raises the closed count
        // when a window was open.
        manager.reset();
        opened.clear();
        test::runTask(manager.openPhaseResponseWindow(point));
        if (opened.empty()) {
            return {};
        }
        auto names = [](const std::vector<ActivatableEffectPtr>& effects) {
            std::vector<std::string> out;
            for (const auto& effect : effects) {
                out.push_back(effect->name);
            }
            return out;
        };
        return {names(opened.back()->turnPlayerEffects), names(opened.back()->opponentEffects)};
    }

    // Puts one link of the effect on the open window's chain and lets both sides pass.
    void resolveOne(const ActivatableEffectPtr& effect, UnitOnBoardPtr target = nullptr) {
        // A failed assertion here returns from this helper only, not from the calling test, which
        // then goes on with its own checks.
        ASSERT_TRUE(manager.hasActiveWindow());
        // The link goes straight to the chain manager, so the effect need not be among those the
        // window offers. Two passes in a row then resolve the chain.
        manager.chainManager.activateEffect(effect->owner, effect, std::move(target));
        manager.passPriority();
        manager.passPriority();
    }

    // Opens a window at the main phase start that offers player1's "ward" a fast effect.
    void openWindowWithWard() {
        // The unit is placed once and kept, so a test can open several windows without putting a
        // second unit on the same cell. Its offered effect is what keeps the window open after a
        // chain has resolved.
        if (!ward) {
            ward = unit("ward", Player::player1, Position(0, 0), {cardEffect("quick_guard", "apply_shield")});
        }
        test::runTask(manager.openPhaseResponseWindow(PhaseResponsePoint::mainPhaseStart));
        ASSERT_TRUE(manager.hasActiveWindow());
    }

    // Builds an effect that belongs to no card, for use on the chain. The name appears in the
    // resolution report, for example "Test destroy" in "Chain Link 1: Test destroy resolves". The
    // trigger is left at its default; a test that needs one sets it afterwards.
    static ActivatableEffectPtr effect(const std::string& action, Player owner, std::optional<Json> value,
                                       UnitOnBoardPtr source = nullptr) {
        auto made = std::make_shared<ActivatableEffect>();
        made->id = "test_" + action;
        made->name = "Test " + action;
        made->action = action;
        made->owner = owner;
        made->value = std::move(value);
        made->sourceUnit = std::move(source);
        return made;
    }

    // Matches a whole line exactly, prefix included; a part of a line is not found.
    bool logged(const std::string& line) const {
        return std::find(capture.lines().begin(), capture.lines().end(), line) != capture.lines().end();
    }

    // Members are built in this order and destroyed in reverse. The manager therefore goes before
    // the state it points to, and the log capture outlasts both.
    LogCapture capture;
    std::unique_ptr<GameState> state;
    ResponseManager manager;
    std::vector<ResponseWindowPtr> opened;
    // Counts closings by passes as well as by reset, since both run the same callback.
    int closed = 0;
    std::vector<std::string> reported;
    // Null until the first call of openWindowWithWard.
    UnitOnBoardPtr ward;
};

TEST_F(ResponseManagerTest, NothingToOfferOpensNoWindow) {
    test::runTask(manager.openPhaseResponseWindow(PhaseResponsePoint::drawPhaseEnd));
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(manager.hasActiveWindow());
    EXPECT_TRUE(logged("[ResponseManager] openPhaseResponseWindow: PhaseResponsePoint.drawPhaseEnd"));
    EXPECT_TRUE(logged("[ResponseManager] Collecting effects for turn player: Player.player1"));
    EXPECT_TRUE(logged("[ResponseManager] No effects, skipping response window"));

    // A manager with no game state ignores both calls and logs nothing. The capture is cleared
    // first because the checks above have already filled it.
    ResponseManager idle;
    capture.clear();
    test::runTask(idle.openPhaseResponseWindow(PhaseResponsePoint::drawPhaseEnd));
    idle.passPriority();
    EXPECT_TRUE(capture.lines().empty());
}

// A manager whose collection fails for one side.
class FailingCollection : public ResponseManager {
public:
    // Collection throws for this side only; the other side goes through the real implementation,
    // so one run can mix a failure with a real result.
    Player failingSide = Player::player2;
    // Selects a thrown int instead of a standard exception. It has no message or type name to
    // report, so it reaches the "unknown error" wording.
    bool throwUnknown = false;

protected:
    Effects _collectPhaseEffects(Player player, PhaseResponsePoint point) override {
        if (player == failingSide) {
            if (throwUnknown) {
                throw 7;
            }
            throw std::out_of_range("no such card");
        }
        return ResponseManager::_collectPhaseEffects(player, point);
    }
};

// A throw on one side must not stop the other side's collection. In the first run player2 fails
// and player1's "ward" still opens a window with one effect. In the second run player1 fails and
// player2 has no units, so nothing is left to offer and no window opens.
TEST_F(ResponseManagerTest, AFailedCollectionIsReportedWithItsStackAndCountsAsNothing) {
    unit("ward", Player::player1, Position(0, 0), {cardEffect("quick_guard", "apply_shield")});
    FailingCollection failing;
    // This is a separate manager from the fixture's, so it needs its own state pointer and its own
    // record of windows.
    failing.gameState = state.get();
    std::vector<ResponseWindowPtr> windows;
    failing.onWindowOpened = [&](const ResponseWindowPtr& window) { windows.push_back(window); };

    test::runTask(failing.openPhaseResponseWindow(PhaseResponsePoint::mainPhaseStart));
    EXPECT_TRUE(logged("[ResponseManager] ERROR collecting non-turn player effects: no such card"));
    EXPECT_TRUE(logged("[ResponseManager] Stack: openPhaseResponseWindow(PhaseResponsePoint.mainPhaseStart) > "
                       "_collectPhaseEffects(Player.player2, PhaseResponsePoint.mainPhaseStart) threw "
                       "std::out_of_range"));
    EXPECT_TRUE(logged("[ResponseManager] Non-turn player effects: 0"));
    ASSERT_EQ(windows.size(), 1u) << "the other side's effects still open the window";
    EXPECT_EQ(windows[0]->turnPlayerEffects.size(), 1u);

    // The first run left its window open; it is cleared away before the next point is tried.
    failing.reset();
    failing.failingSide = Player::player1;
    failing.throwUnknown = true;
    capture.clear();
    test::runTask(failing.openPhaseResponseWindow(PhaseResponsePoint::endPhaseEnd));
    EXPECT_TRUE(logged("[ResponseManager] ERROR collecting turn player effects: unknown error"));
    EXPECT_TRUE(logged("[ResponseManager] Stack: openPhaseResponseWindow(PhaseResponsePoint.endPhaseEnd) > "
                       "_collectPhaseEffects(Player.player1, PhaseResponsePoint.endPhaseEnd) threw an exception of "
                       "unknown type"));
    EXPECT_TRUE(logged("[ResponseManager] No effects, skipping response window"));
}

// The archer's effect is collected but then filtered out, because the board holds no enemy: one
// collected, none valid, hence "0/1". Once an enemy stands on the board the same call opens a
// window. The enemy is placed far off, at (14, 14) against (0, 0), and still counts as a target.
TEST_F(ResponseManagerTest, EffectsWithoutATargetOnTheBoardAreDroppedBeforeAWindowOpens) {
    unit("archer", Player::player1, Position(0, 0), {cardEffect("quick_shot", "deal_damage", "enemy_unit")});

    test::runTask(manager.openPhaseResponseWindow(PhaseResponsePoint::mainPhaseStart));
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(logged("[ResponseManager] Filtering out archer - Deal Damage - no valid targets"));
    EXPECT_TRUE(logged("[ResponseManager] Valid turn player effects: 0/1"));
    EXPECT_TRUE(logged("[ResponseManager] No valid activatable effects, auto-passing response window"));

    unit("target", Player::player2, Position(14, 14));
    test::runTask(manager.openPhaseResponseWindow(PhaseResponsePoint::mainPhaseStart));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]->trigger, ResponseTrigger::phaseStart);
    EXPECT_TRUE(logged("[ResponseManager] Opening response window with 1 total valid effects"));
}

TEST_F(ResponseManagerTest, WhatEachPointOffers) {
    // A fast effect that is not a mandatory trigger, so the window lists it as offered.
    unit("sentinel", Player::player2, Position(9, 9), {cardEffect("quick_guard", "apply_shield")});
    // One effect for each kind of phase, so each point has to pick the right one. The
    // "activated_ability" effect would show up as "smith - Gain Gold" in the main phase, and the
    // table expects it not to.
    unit("smith", Player::player1, Position(1, 1),
         {cardEffect("main_phase", "buff_stats"), cardEffect("activated_ability", "gain_gold"),
          cardEffect("on_standby_phase", "heal"), cardEffect("after_draw", "draw"),
          cardEffect("on_end_phase", "gain_gold")});
    unit("rival_smith", Player::player2, Position(9, 10), {cardEffect("main_phase", "buff_stats")});
    // Fast as well, but a mandatory trigger: the window keeps it apart from the offered effects.
    unit("lookout", Player::player2, Position(9, 11), {cardEffect("when_opponent_attacks", "apply_shield")});

    using Names = std::vector<std::string>;
    // An offered name is the card name, a dash and the action in title form: "apply_shield"
    // becomes "Apply Shield".
    const Names fast = {"sentinel - Apply Shield"};
    struct Case {
        PhaseResponsePoint point;
        Names turnPlayer;
    };
    // Start and end of the same phase offer the same effect; the draw phase is tried at its end
    // only. The lists are compared whole, so an extra effect fails the case too.
    const std::vector<Case> cases = {
        {PhaseResponsePoint::drawPhaseEnd, {"smith - Draw"}},
        {PhaseResponsePoint::standbyPhaseStart, {"smith - Heal"}},
        {PhaseResponsePoint::standbyPhaseEnd, {"smith - Heal"}},
        {PhaseResponsePoint::mainPhaseStart, {"smith - Buff Stats"}},
        {PhaseResponsePoint::mainPhaseEnd, {"smith - Buff Stats"}},
        {PhaseResponsePoint::endPhaseStart, {"smith - Gain Gold"}},
        {PhaseResponsePoint::endPhaseEnd, {"smith - Gain Gold"}},
    };
    for (const Case& c : cases) {
        const auto [turnPlayer, other] = offeredAt(c.point);
        EXPECT_EQ(turnPlayer, c.turnPlayer) << toString(c.point);
        // The fast effect of the other side is offered at every point; its ignition effect never.
        EXPECT_EQ(other, fast) << toString(c.point);
        // Asserted rather than expected, because the next line indexes the list.
        ASSERT_EQ(opened.back()->mandatoryTriggers.size(), 1u) << toString(c.point);
        EXPECT_EQ(opened.back()->mandatoryTriggers[0]->name, "lookout - Apply Shield");
        EXPECT_EQ(opened.back()->trigger,
                  isPhaseStartPoint(c.point) ? ResponseTrigger::phaseStart : ResponseTrigger::phaseEnd);
    }
    // On the other side's turn the fast effect is still offered, to the turn player now.
    state->currentPlayer = Player::player2;
    // The comparison also fixes the order, with "sentinel" placed before "rival_smith". The
    // ignition effect of player2 is now offered since it is that side's turn, while player1's
    // "smith" has nothing fast and drops out.
    const auto [turnPlayer, other] = offeredAt(PhaseResponsePoint::mainPhaseStart);
    EXPECT_EQ(turnPlayer, (Names{"sentinel - Apply Shield", "rival_smith - Buff Stats"}));
    EXPECT_TRUE(other.empty());
}

TEST_F(ResponseManagerTest, OnlyTheFastEffectsOfQuickSpellsInHandAreOffered) {
    // Copies the card before changing its effects, so the card returned by the helper is not
    // altered.
    auto quickUnit = std::make_shared<CardModel>(*test::plainCard("quick_unit"));
    quickUnit->effects = {cardEffect("quick_cast", "deal_damage")};
    state->player1.hand = {
        spellCard("flash", {cardEffect("quick_cast", "deal_damage"), cardEffect("on_play", "draw")}),
        // Fast ("counter"), but no quick trigger: not offered.
        spellCard("rebuke", {cardEffect("counter", "negate_attack")}),
        // Not a spell.
        quickUnit,
    };
    const auto [turnPlayer, other] = offeredAt(PhaseResponsePoint::mainPhaseEnd);
    EXPECT_EQ(turnPlayer, std::vector<std::string>{"flash - Deal Damage"});
    EXPECT_TRUE(other.empty());
    ASSERT_FALSE(opened.empty());
    // A card in hand has no unit on the board, so code that reads the source unit has to accept
    // null.
    EXPECT_EQ(opened.back()->turnPlayerEffects[0]->sourceUnit, nullptr);
}

// With no link on the chain, two passes in a row close the window. After a link has resolved, the
// window stays open because "ward" can still respond, and reset has to close it. Reset also
// empties the chain history, which held the one resolved chain.
TEST_F(ResponseManagerTest, TwoPassesCloseTheWindowAndResetClosesItToo) {
    openWindowWithWard();
    manager.passPriority();
    EXPECT_TRUE(manager.hasActiveWindow());
    manager.passPriority();
    EXPECT_FALSE(manager.hasActiveWindow());
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(reported, (std::vector<std::string>{"One passes priority", "Two passes priority"}));

    openWindowWithWard();
    resolveOne(effect("draw", Player::player1, Json(0)));
    EXPECT_EQ(manager.chainManager.chainHistory.size(), 1u);
    EXPECT_TRUE(manager.hasActiveWindow()) << "the offered effect is still there";
    manager.reset();
    EXPECT_FALSE(manager.hasActiveWindow());
    EXPECT_EQ(closed, 2);
    EXPECT_TRUE(manager.chainManager.chainHistory.empty());
}

TEST_F(ResponseManagerTest, AWindowWithNoPossibleResponsePassesAutomaticallyInALaterStep) {
    // The only offered effect belongs to player2, a computer side; player1 has nothing to use.
    unit("sentinel", Player::player2, Position(9, 9), {cardEffect("quick_guard", "apply_shield")});
    auto isPlayerAI = [](Player player) { return player == Player::player2; };
    // Replaces the fixture's callback, so it has to record the window itself before it schedules
    // the pass.
    manager.onWindowOpened = [&](const ResponseWindowPtr& window) {
        opened.push_back(window);
        manager.scheduleAutoPass(isPlayerAI);
    };

    test::runTask(manager.openPhaseResponseWindow(PhaseResponsePoint::mainPhaseStart));
    ASSERT_EQ(opened.size(), 1u);
    // runTask spins the loop: the pass ran after the opening call had returned.
    EXPECT_TRUE(test::spinUntil([&] { return closed == 1; }));
    EXPECT_FALSE(manager.hasActiveWindow());
    // Each side passes for its own reason: player1 has nothing to use, while player2 passes as a
    // computer side although "sentinel" is on offer.
    EXPECT_TRUE(logged("[TurnManager] Auto-passing for player1 (no available effects)"));
    EXPECT_TRUE(logged("[TurnManager] Auto-passing for player2 (AI player)"));
}

TEST_F(ResponseManagerTest, ALocalPlayerWithAnOfferedEffectKeepsPriority) {
    openWindowWithWard();
    // Called directly, so it takes effect before it returns and no loop has to be spun. Neither
    // side is a computer here, and player1 keeps priority because "ward" has an effect to use.
    manager.autoPassResponseWindowIfNeeded([](Player) { return false; });
    EXPECT_TRUE(manager.hasActiveWindow());
    EXPECT_EQ(manager.chainManager.currentWindow->priorityPlayer, Player::player1);
    EXPECT_TRUE(reported.empty());

    // The same player as a computer side is passed, and so is the other side with nothing.
    manager.autoPassResponseWindowIfNeeded([](Player player) { return player == Player::player1; });
    EXPECT_FALSE(manager.hasActiveWindow());
    EXPECT_EQ(closed, 1);
}

// Units start with 10 hit points here: 3 damage leaves 7, and 20 more is lethal. Both ways of
// leaving the board put the card on its owner's discard pile, which ends with two cards, one for
// each unit. A second "destroy" on a unit already gone must not add a third.
TEST_F(ResponseManagerTest, DestroyAndLethalDamageTakeTheUnitOffTheBoard) {
    auto doomed = unit("doomed", Player::player2, Position(5, 5));
    auto bruised = unit("bruised", Player::player2, Position(5, 6));
    openWindowWithWard();

    resolveOne(effect("destroy", Player::player1, std::nullopt), doomed);
    EXPECT_FALSE(state->unitsById.contains(doomed->instanceId));
    EXPECT_EQ(state->player2.discardPile.back(), doomed->card);
    EXPECT_EQ(reported.back(), "Chain Link 1: Test destroy resolves");

    resolveOne(effect("deal_damage", Player::player1, Json(3)), bruised);
    EXPECT_EQ(bruised->currentHp, 7);
    EXPECT_TRUE(state->unitsById.contains(bruised->instanceId));
    resolveOne(effect("deal_damage", Player::player1, Json(20)), bruised);
    EXPECT_FALSE(state->unitsById.contains(bruised->instanceId));

    // A target that already left the board is left alone.
    resolveOne(effect("destroy", Player::player1, std::nullopt), doomed);
    EXPECT_EQ(state->player2.discardPile.size(), 2u);
}

TEST_F(ResponseManagerTest, HealAdjacentReachesDiagonalAlliesOnly) {
    auto healer = unit("healer", Player::player1, Position(5, 5));
    auto diagonal = unit("diagonal", Player::player1, Position(6, 6));
    auto beside = unit("beside", Player::player1, Position(5, 4));
    auto far = unit("far", Player::player1, Position(5, 7));
    auto foe = unit("foe", Player::player2, Position(4, 5));
    // Lowered to 2 so that a heal of 3 is visible as 5, and an untouched unit still shows 2.
    for (const auto& u : {healer, diagonal, beside, far, foe}) {
        u->currentHp = 2;
    }
    openWindowWithWard();
    // The healer is given as the source and no target is set, as the neighbours are found around
    // the source. The units at (6, 6) and (5, 4) are both healed, diagonal or straight. The healer
    // itself, the ally two cells away and the adjacent enemy at (4, 5) stay at 2.
    resolveOne(effect("heal_adjacent", Player::player1, Json(3), healer));
    EXPECT_EQ(diagonal->currentHp, 5);
    EXPECT_EQ(beside->currentHp, 5);
    EXPECT_EQ(healer->currentHp, 2);
    EXPECT_EQ(far->currentHp, 2);
    EXPECT_EQ(foe->currentHp, 2);

    // Plain heal acts on the link's target and stops at its maximum.
    resolveOne(effect("heal", Player::player1, Json(50)), foe);
    EXPECT_EQ(foe->currentHp, foe->maxHp());
}

TEST_F(ResponseManagerTest, DrawBuffNegateAndUnknownActions) {
    state->player1.deck = {test::plainCard("a"), test::plainCard("b")};
    auto target = unit("target", Player::player1, Position(3, 3));
    openWindowWithWard();

    // The draw asks for 5 but the deck holds 2, so it stops there, and the turn's count records
    // the cards really drawn, not the number asked for.
    resolveOne(effect("draw", Player::player1, Json(5)));
    EXPECT_EQ(state->player1.hand.size(), 2u);
    EXPECT_TRUE(state->player1.deck.empty());
    EXPECT_EQ(state->player1.cardsDrawnThisTurn, 2);

    // Copied as plain numbers, since the buffs below change the unit itself.
    const int64_t atk = target->atk;
    const int64_t def = target->def;
    // An object value raises only the stats it names, whereas a plain number raises both. Together
    // that gives attack 2 + 1 = 3 and defence 0 + 1 = 1.
    resolveOne(effect("buff_stats", Player::player1, Json{{"atk", 2}}), target);
    resolveOne(effect("buff_stats", Player::player1, Json(1)), target);
    EXPECT_EQ(target->atk, atk + 3);
    EXPECT_EQ(target->def, def + 1);

    // Negation marks the first attack link of the same chain.
    auto attack = effect("gain_gold", Player::player2, std::nullopt);
    // The trigger is what marks the link as an attack for the negation to find. The pointer is to
    // const, but the object was created non-const, so writing through the cast is well defined.
    std::const_pointer_cast<ActivatableEffect>(attack)->trigger = "on_attack";
    // The attack is link 1 and the negation link 2. The chain resolves from the last link back, so
    // the attack is already negated when its turn comes.
    manager.chainManager.activateEffect(Player::player2, attack);
    manager.chainManager.activateEffect(Player::player1, effect("negate_attack", Player::player1, std::nullopt));
    // Cleared so that the exact comparison below sees only the two passes and the resolution.
    // Player2 passes first, because priority goes to the other side after player1 adds a link.
    reported.clear();
    manager.passPriority();
    manager.passPriority();
    // The attack link is skipped, so nothing reports it.
    EXPECT_EQ(reported, (std::vector<std::string>{"Two passes priority", "One passes priority",
                                                  "Chain Link 2: Test negate_attack resolves"}));

    // An action the manager does not know is reported and otherwise does nothing here; it does not
    // throw. The whole record is searched, so the test does not depend on where the line falls
    // among the others.
    resolveOne(effect("summon_dragon", Player::player1, std::nullopt));
    EXPECT_NE(std::find(reported.begin(), reported.end(), "Effect summon_dragon not implemented"), reported.end());
}

} // namespace
} // namespace zd
