/*
 * Checks how socketed trigger cards answer game events through the chain controller. An event such
 * as an attack, summon, spell, death or champion damage makes the controller collect the ready
 * sockets whose trigger matches and whose owner can pay; these become chain links that resolve
 * newest first. A socket that resolves pays its Flow, turns face-up, plays an effect, raises a
 * notification and leaves its slot, while one that is skipped or negated stays face-down and
 * unpaid. The fixture shares one game state, controller, effect recorder and log capture, and the
 * controller must be pointed at the state again whenever a test replaces it.
 */
#include "game/chain/chain_controller.h"

#include "config/app_mode_config.h"
#include "game/ai/ai_decision_logger.h"
#include "game/core/models/unit_on_board.h"
#include "game/game_state.h"
#include "game/log/game_action_log.h"
#include "game/test_board.h"
#include "platform/log.h"
#include "support/test_support.h"
#include "vfx/vfx_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

// Records what it is asked to play.
class RecordingVfx : public VfxController {
public:
    // Returns no instance, so the controller has to carry on resolving without a running effect.
    // The request is reduced to its effect id and target cell, which is all that the tests
    // compare.
    std::optional<VfxInstance> playEffect(const VfxPlayRequest& request) override {
        played.emplace_back(request.effectId, request.target);
        return std::nullopt;
    }
    std::vector<std::pair<std::string, Position>> played;
};

struct Notification {
    std::string name;
    std::string karma;
    Position cell;
    std::optional<std::string> text;
};

// The defaults describe a free socket that gains 3 gold, so one that fired shows as 3 gold more
// for its owner and an empty slot.
struct SocketCardSetup {
    std::string name;
    std::string trigger;
    std::string action = "gain_gold";
    int64_t cost = 0;
    std::string karma = "neutral";
    std::optional<Json> value = Json(3);
};

CardModelPtr socketCardOf(const SocketCardSetup& spec) {
    auto card = std::make_shared<CardModel>();
    card->id = spec.name;
    card->name = spec.name;
    card->type = "zerith_socket";
    card->karma = spec.karma;
    card->cost = spec.cost;
    // An empty config is enough to make the card a socket; a test that needs a limit fills it in
    // on a copy.
    card->socket_config = ZerithSocketConfig{};
    CardEffect effect;
    effect.trigger = spec.trigger;
    effect.effect = spec.action;
    effect.value = spec.value;
    // The effect's description is the text that comes back in the notification, as in "Ambush
    // text".
    effect.description = spec.name + " text";
    card->effects.push_back(effect);
    return card;
}

class ChainControllerSocketsTest : public ::testing::Test {
protected:
    void SetUp() override {
        state = test::openBoard(15);
        state->player1.currentFlow = 10;
        state->player1.maxFlow = 10;
        state->player2.currentFlow = 10;
        state->player2.maxFlow = 10;
        // The controller gets a bare pointer while the fixture keeps ownership. Replacing the
        // state leaves the controller with a dangling pointer until this is called again.
        controller.setGameState(state.get());
        controller.vfxController = &vfx;
        controller.onSocketNotification = [this](const std::string& name, const std::string& karma,
                                                 const Position& cell, const std::optional<std::string>& text,
                                                 const CardModelPtr&) {
            notifications.push_back({name, karma, cell, text});
        };
    }

    // Puts a ready (out of cooldown) trigger socket into the side's slot.
    SocketedCard& socket(Player side, int slot, const SocketCardSetup& spec) {
        PlayerState& owner = side == Player::player1 ? state->player1 : state->player2;
        auto& entry = owner.socketSlots[slot];
        // The two flags are enabled and face-up, and the last argument is the turn it was
        // socketed; the log shows them as enabled=true, faceUp=false, socketedTurn=1. Whatever was
        // in the slot before is replaced.
        entry.emplace(socketCardOf(spec), spec.name + "_socket_" + std::to_string(slot) + "_1", true, false, side, slot,
                      1);
        entry->isInCooldown = false;
        // The reference points into the slot, so it is good only until the socket fires and the
        // slot is emptied.
        return *entry;
    }

    UnitOnBoardPtr unit(const std::string& id, std::optional<Player> owner, Position cell,
                        UnitCategory category = UnitCategory::unit) {
        return test::place(
            *state, {.id = id, .owner = owner, .position = cell, .options = UnitOptions{}.withCategory(category)});
    }

    // An attack the defender's side can see.
    bool attack(const UnitOnBoardPtr& attacker, const UnitOnBoardPtr& defender) {
        // Vision is worked out for the defender's owner before each attack, so a unit that has
        // moved or was just placed is taken into account. The defender must have an owner, since
        // the optional is read without a check.
        state->calculateVision(*defender->owner);
        return test::runTask(controller.onAttackDeclared(attacker, defender));
    }

    // Matches whole lines only, so the indentation inside the expected text counts.
    bool logged(const std::string& line) const {
        const auto& lines = capture.lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    static bool slotEmpty(const PlayerState& side, int slot) { return !side.socketSlots[slot].has_value(); }

    // Declared first so that it is built before, and destroyed after, the state and controller
    // whose lines it captures.
    LogCapture capture;
    std::unique_ptr<GameState> state;
    ChainController controller;
    RecordingVfx vfx;
    std::vector<Notification> notifications;
};

TEST_F(ChainControllerSocketsTest, EachConditionAnswersOnlyTheSideItNames) {
    struct Case {
        std::string trigger;
        Player socketSide;
        bool fires;
    };
    // The events below are all raised by player1 against player2's units, or happen to player1's.
    const std::vector<Case> cases = {
        {"when_opponent_attacks", Player::player2, true},
        {"when_opponent_attacks", Player::player1, false},
        {"when_ally_attacked", Player::player2, true},
        {"when_ally_attacked", Player::player1, false},
        {"when_opponent_summons", Player::player2, true},
        {"when_opponent_summons", Player::player1, false},
        {"when_opponent_plays_spell", Player::player2, true},
        {"when_opponent_plays_spell", Player::player1, false},
        {"when_your_unit_dies", Player::player1, true},
        {"when_your_unit_dies", Player::player2, false},
        {"when_champion_takes_damage", Player::player1, true},
        {"when_champion_takes_damage", Player::player2, false},
        {"when_king_takes_damage", Player::player1, true},
        {"when_zerith_socket_destroyed", Player::player1, true},
        {"when_zerith_socket_destroyed", Player::player2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trigger + (c.socketSide == Player::player1 ? " P1" : " P2"));
        // Each case gets a new state, because a socket that fired would leave gold, a spent slot
        // and a discarded card behind for the next one.
        state = test::openBoard(15);
        state->player1.currentFlow = 10;
        state->player2.currentFlow = 10;
        controller.setGameState(state.get());
        socket(c.socketSide, 0, {.name = "Watcher", .trigger = c.trigger});
        auto attacker = unit("attacker", Player::player1, Position(5, 5));
        auto defender = unit("defender", Player::player2, Position(5, 6));
        auto champion = unit("champion", Player::player1, Position(10, 7), UnitCategory::champion);

        // One attack raises both triggers, and both are answered by the defending side: to player2
        // the attacker is an opponent and the defender an ally.
        if (c.trigger == "when_opponent_attacks" || c.trigger == "when_ally_attacked") {
            attack(attacker, defender);
        } else if (c.trigger == "when_opponent_summons") {
            test::runTask(controller.onUnitSummoned(attacker, attacker->card));
        } else if (c.trigger == "when_opponent_plays_spell") {
            test::runTask(controller.onSpellCast(attacker->card, Player::player1));
        } else if (c.trigger == "when_your_unit_dies") {
            // The first argument is the unit that died. It belongs to player1, so only player1's
            // socket may answer.
            test::runTask(controller.onUnitDied(attacker, defender));
        } else if (c.trigger == "when_zerith_socket_destroyed") {
            test::runTask(controller.onZerithSocketDestroyed(attacker->card, Player::player2, Player::player1));
        } else {
            // The remaining triggers are the champion and king ones. Damage to a champion raises
            // both, so the king trigger needs no event of its own.
            test::runTask(controller.onChampionDamage(champion, 4, defender));
        }
        const PlayerState& side = c.socketSide == Player::player1 ? state->player1 : state->player2;
        // Slot and gold are checked together: a socket that left without acting, or acted without
        // leaving, fails one of the two.
        EXPECT_EQ(slotEmpty(side, 0), c.fires);
        EXPECT_EQ(side.gold, c.fires ? 3 : 0);
    }
}

TEST_F(ChainControllerSocketsTest, AResolvedSocketPaysFlipsPlaysItsVisualsAndLeavesForTheDiscardPile) {
    socket(Player::player2, 1, {.name = "Ambush", .trigger = "when_opponent_summons", .cost = 2, .karma = "black"});
    auto summoned = unit("herald", Player::player1, Position(6, 4));
    // Drops the lines logged while the board was set up, so that the checks below see only this
    // one event.
    capture.clear();

    test::runTask(controller.onUnitSummoned(summoned, summoned->card));

    // Starting from 10 Flow the card's cost of 2 leaves 8, and its effect adds the default 3 gold.
    EXPECT_EQ(state->player2.currentFlow, 8);
    EXPECT_EQ(state->player2.gold, 3);
    EXPECT_TRUE(slotEmpty(state->player2, 1));
    ASSERT_EQ(state->player2.discardPile.size(), 1u);
    EXPECT_EQ(state->player2.discardPile[0]->name, "Ambush");
    ASSERT_EQ(vfx.played.size(), 1u);
    // The card names no effect of its own, so the id is built from its karma: "socket_trigger_"
    // followed by "black".
    EXPECT_EQ(vfx.played[0].first, "socket_trigger_black");
    EXPECT_EQ(vfx.played[0].second, Position(6, 4));
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications[0].name, "Ambush");
    EXPECT_EQ(notifications[0].karma, "black");
    EXPECT_EQ(notifications[0].cell, Position(6, 4));
    EXPECT_EQ(notifications[0].text, "Ambush text");
    EXPECT_TRUE(logged("[SOCKET] === COLLECTING SOCKET TRIGGERS ==="));
    EXPECT_TRUE(logged("[SOCKET]   Condition: when_opponent_summons"));
    EXPECT_TRUE(logged("[SOCKET]   Event Player: P1"));
    EXPECT_TRUE(logged("[SOCKET]   Affected Player: N/A"));
    EXPECT_TRUE(logged("[SOCKET]   P2: 1 sockets, 1 ready triggers, Flow: 10"));
    EXPECT_TRUE(logged("[SOCKET]     Slot 1: Ambush | trigger=when_opponent_summons | cost=2 | enabled=true | "
                       "faceUp=false | ready=true | socketedTurn=1"));
    EXPECT_TRUE(logged("[SOCKET]     >>> TRIGGER FOUND: Ambush (when_opponent_summons) - cost=2, affordable"));
    EXPECT_TRUE(logged("[SOCKET]   Total triggers found: 1"));
    EXPECT_TRUE(logged("[SOCKET] Socket trigger Ambush paid 2 Flow (remaining: 8)"));
    EXPECT_TRUE(logged("[SOCKET] Socket trigger Ambush flipped face-up"));
    EXPECT_TRUE(logged("[SOCKET] Playing socket trigger VFX: socket_trigger_black at " + Position(6, 4).toString() +
                       " for Ambush"));
    EXPECT_TRUE(logged("[SOCKET] One-shot socket Ambush removed and sent to scrap pile"));
}

TEST_F(ChainControllerSocketsTest, TwoAffordableSocketsBothPayTheSecondClampedAtZero) {
    // Affordability is tested for each socket against the same 3 Flow, before anything is paid, so
    // both costs of 2 pass. Payment then takes 3 to 1, and the second stops at 0 instead of going
    // to -1. Both effects act, giving 3 + 3 = 6 gold.
    state->player2.currentFlow = 3;
    socket(Player::player2, 0, {.name = "First", .trigger = "when_opponent_attacks", .cost = 2});
    socket(Player::player2, 1, {.name = "Second", .trigger = "when_opponent_attacks", .cost = 2});
    auto attacker = unit("attacker", Player::player1, Position(5, 5));
    auto defender = unit("defender", Player::player2, Position(5, 6));

    attack(attacker, defender);

    EXPECT_EQ(state->player2.currentFlow, 0);
    EXPECT_EQ(state->player2.gold, 6);
    EXPECT_TRUE(slotEmpty(state->player2, 0));
    EXPECT_TRUE(slotEmpty(state->player2, 1));
}

TEST_F(ChainControllerSocketsTest, UnreadyOrUnaffordableSocketsStayFaceDownAndUnpaid) {
    // Each of the three sockets is held back for a different reason: one costs 2 with only 1 Flow
    // at hand, one is cooling down and one is disabled.
    state->player2.currentFlow = 1;
    socket(Player::player2, 0, {.name = "Costly", .trigger = "when_opponent_plays_spell", .cost = 2});
    SocketedCard& cooling = socket(Player::player2, 1, {.name = "Cooling", .trigger = "when_opponent_plays_spell"});
    cooling.isInCooldown = true;
    SocketedCard& disabled = socket(Player::player2, 2, {.name = "Off", .trigger = "when_opponent_plays_spell"});
    disabled.isEnabled = false;
    auto caster = unit("caster", Player::player1, Position(5, 5));
    capture.clear();

    test::runTask(controller.onSpellCast(caster->card, Player::player1));

    for (int slot = 0; slot < 3; ++slot) {
        // A failed check stops the test here, before the next line reads the card out of an empty
        // slot.
        ASSERT_FALSE(slotEmpty(state->player2, slot)) << slot;
        EXPECT_FALSE(state->player2.socketSlots[slot]->isFaceUp) << slot;
    }
    EXPECT_EQ(state->player2.currentFlow, 1);
    EXPECT_EQ(state->player2.gold, 0);
    EXPECT_TRUE(logged("[SOCKET]     >>> TRIGGER SKIPPED: Costly - insufficient Flow (cost=2, have=1)"));
    // Being ready is separate from being affordable: Costly is counted as the one ready trigger
    // even though it is then skipped for lack of Flow.
    EXPECT_TRUE(logged("[SOCKET]   P2: 3 sockets, 1 ready triggers, Flow: 1"));
    // With no trigger collected, no chain window is left open.
    EXPECT_FALSE(controller.chainManager.currentWindow);
}

TEST_F(ChainControllerSocketsTest, ASkippedTriggerIsToldToItsOwnerInTheMatchLogAndThroughTheHookAlone) {
    struct Row {
        std::optional<Player> viewer;
        bool written;
    };
    for (const Row& row : {Row{Player::player2, true}, Row{Player::player1, false}}) {
        SCOPED_TRACE(row.written ? "owner's log" : "opponent's log");
        // Run again by hand so that the second row starts with a fresh board and an unfired
        // socket.
        SetUp();
        GameActionLog log;
        log.setViewingPlayer(row.viewer);
        state->structuredLog = &log;
        std::vector<std::string> told;
        // The hook runs for both viewers, as it reports to the program and not to a player; only
        // the written log depends on who is viewing.
        controller.onSocketTriggerSkipped = [&](const SocketedCard& skipped, int64_t cost, int64_t flow) {
            told.push_back(skipped.card->name + " " + std::to_string(cost) + "/" + std::to_string(flow));
        };
        state->player2.currentFlow = 0;
        socket(Player::player2, 0, {.name = "Parry Sigil", .trigger = "when_opponent_attacks", .cost = 2});
        auto attacker = unit("attacker", Player::player1, Position(5, 5));
        auto defender = unit("defender", Player::player2, Position(5, 6));

        attack(attacker, defender);

        ASSERT_FALSE(slotEmpty(state->player2, 0));
        EXPECT_FALSE(state->player2.socketSlots[0]->isFaceUp);
        EXPECT_EQ(told, std::vector<std::string>{"Parry Sigil 2/0"});
        if (row.written) {
            ASSERT_EQ(log.actionCount(), 1u);
            EXPECT_EQ(log.actionAt(0).message, "Parry Sigil did not fire: insufficient Flow");
            EXPECT_EQ(log.actionAt(0).details, "Costs 2 Flow, you had 0");
            EXPECT_EQ(log.actionAt(0).category, ActionCategory::socket);
        } else {
            // The log belongs to the attacker here, so even the fact that a trigger was skipped
            // has to stay out of it.
            EXPECT_EQ(log.actionCount(), 0u) << "the opponent learns nothing of a face-down card";
        }
        // The log and the list of told lines end with this pass of the loop, so the state and the
        // controller must let go of them first.
        state->structuredLog = nullptr;
        controller.onSocketTriggerSkipped = nullptr;
    }
}

TEST_F(ChainControllerSocketsTest, OutsideDebugBuildsTheConsoleNamesNoFaceDownSocketOrComputerCard) {
    // Neither socket can fire on the spell: the first costs 20 against 10 Flow, and the second
    // waits for a summon. Both therefore stay face-down through all three modes, and one board
    // serves the whole loop.
    socket(Player::player2, 0, {.name = "Requiem Bell", .trigger = "when_opponent_plays_spell", .cost = 20});
    socket(Player::player2, 1, {.name = "Quiet Ward", .trigger = "when_opponent_summons"});
    auto caster = unit("caster", Player::player1, Position(5, 5));
    const std::vector<CardModelPtr> hand = {socketCardOf({.name = "Hidden Gambit", .trigger = "on_play"})};
    const auto namesAHiddenCard = [this] {
        return std::any_of(capture.lines().begin(), capture.lines().end(), [](const std::string& line) {
            return line.find("Requiem Bell") != std::string::npos || line.find("Quiet Ward") != std::string::npos ||
                   line.find("Hidden Gambit") != std::string::npos;
        });
    };
    // The mode is global to the process, so it is saved here and put back at the end to keep it
    // from changing what later tests log.
    const AppMode before = AppModeConfig::current();
    for (const char* mode : {"demo", "release", "debug"}) {
        SCOPED_TRACE(mode);
        AppModeConfig::initialize(mode);
        capture.clear();
        test::runTask(controller.onSpellCast(caster->card, Player::player1));
        AIDecisionLogger::logHandContents(hand);
        AIDecisionLogger::logError("choosing a target", "bad data");
        // All three names are searched for at once: the skipped socket, the one that did not match
        // and the card in the computer's hand. None may appear in demo or release, and at least
        // one must in debug.
        EXPECT_EQ(namesAHiddenCard(), std::string(mode) == "debug") << "only debug builds trace them";
        EXPECT_TRUE(logged("[AIController] ERROR: choosing a target")) << "faults are printed in every build";
        EXPECT_FALSE(state->player2.socketSlots[0]->isFaceUp);
    }
    AppModeConfig::restore(before);
}

TEST_F(ChainControllerSocketsTest, ATriggerLimitReachedThisTurnHoldsTheSocketBack) {
    auto card = socketCardOf({.name = "Limited", .trigger = "when_opponent_attacks"});
    // The limit is set on a copy of the card before it goes into the slot.
    auto limited = std::make_shared<CardModel>(*card);
    limited->socket_config->triggers_per_turn = 1;
    auto& slot = state->player2.socketSlots[0];
    slot.emplace(limited, "Limited_socket_0_1", true, false, Player::player2, 0, 1);
    slot->isInCooldown = false;
    // One trigger already counted against a limit of 1 means that the socket may not fire again
    // this turn, although it is ready and free.
    slot->triggersThisTurn = 1;
    auto attacker = unit("attacker", Player::player1, Position(5, 5));
    auto defender = unit("defender", Player::player2, Position(5, 6));

    attack(attacker, defender);
    EXPECT_FALSE(slotEmpty(state->player2, 0));

    // Clears the per-turn count, after which the very same attack fires the socket. This shows
    // that the limit alone had held it back.
    state->player2.resetSocketsTurnState();
    attack(attacker, defender);
    EXPECT_TRUE(slotEmpty(state->player2, 0));
    EXPECT_EQ(state->player2.gold, 3);
}

TEST_F(ChainControllerSocketsTest, ANegatedSocketLinkStaysFaceDownAndUnpaid) {
    // Collected in slot order, so the second socket's link is newer and negates the first.
    socket(Player::player2, 0, {.name = "Victim", .trigger = "when_opponent_summons", .cost = 2});
    socket(Player::player2, 1,
           {.name = "Canceller", .trigger = "when_opponent_summons", .action = "negate_effect", .cost = 1});
    auto summoned = unit("herald", Player::player1, Position(6, 4));

    // The chain resolves the newest link first, so Canceller acts before Victim gets its turn.
    // Victim then neither pays nor flips nor gains gold, and stays in its slot for a later event.
    test::runTask(controller.onUnitSummoned(summoned, summoned->card));

    ASSERT_FALSE(slotEmpty(state->player2, 0));
    EXPECT_FALSE(state->player2.socketSlots[0]->isFaceUp);
    EXPECT_TRUE(slotEmpty(state->player2, 1));
    // Only Canceller's cost of 1 has been taken from the 10 Flow. Victim's cost of 2 is charged on
    // resolving, not when the link is added.
    EXPECT_EQ(state->player2.currentFlow, 9);
    EXPECT_EQ(state->player2.gold, 0);
}

TEST_F(ChainControllerSocketsTest, ChampionDamagePlaysOnTheChampionButPopsUpOnTheFallbackCell) {
    SocketCardSetup spec{.name = "Ward",
                         .trigger = "when_champion_would_take_damage",
                         .action = "prevent_damage",
                         .karma = "white",
                         .value = std::nullopt};
    SocketedCard& ward = socket(Player::player1, 0, spec);
    // The effect is set on a copy, and the slot's pointer is then switched to that copy, so the
    // socket itself keeps its place and state.
    auto configured = std::make_shared<CardModel>(*ward.card);
    configured->vfx_config = Json{{"trigger", {{"vfx_id", "holy_barrier"}}}};
    ward.card = configured;
    auto champion = unit("champion", Player::player1, Position(11, 3), UnitCategory::champion);
    auto source = unit("raider", Player::player2, Position(10, 3));

    // The true result tells the caller that the damage was prevented.
    EXPECT_TRUE(test::runTask(controller.onChampionDamage(champion, 5, source)));

    ASSERT_EQ(vfx.played.size(), 1u);
    // An effect id in the card's own config takes precedence over the one built from karma, which
    // would have been "socket_trigger_white".
    EXPECT_EQ(vfx.played[0].first, "holy_barrier");
    EXPECT_EQ(vfx.played[0].second, Position(11, 3));
    ASSERT_EQ(notifications.size(), 1u);
    // The effect plays on the champion at (11, 3), but the notification goes to player1's fixed
    // cell (13, 7), so the two positions must not be taken from one shared value.
    EXPECT_EQ(notifications[0].cell, Position(13, 7));
    EXPECT_EQ(state->player1.currentFlow, 10);
}

TEST_F(ChainControllerSocketsTest, WithoutUnitsInTheContextTheVisualsUseTheOwnersFallbackCells) {
    socket(Player::player2, 0, {.name = "Echo", .trigger = "when_zerith_socket_destroyed", .karma = "white"});
    auto card = socketCardOf({.name = "Broken", .trigger = "when_opponent_attacks"});

    // The event carries a card and two players but no unit, so there is no cell to take from it.
    // For player2 the effect falls back to (2, 7) and the notification to (1, 7).
    test::runTask(controller.onZerithSocketDestroyed(card, Player::player1, Player::player2));

    ASSERT_EQ(vfx.played.size(), 1u);
    EXPECT_EQ(vfx.played[0].first, "socket_trigger_white");
    EXPECT_EQ(vfx.played[0].second, Position(2, 7));
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications[0].cell, Position(1, 7));
}

TEST_F(ChainControllerSocketsTest, OnlyTheFirstWhenEffectActsAndACardWithoutEffectsGivesNone) {
    auto card = std::make_shared<CardModel>(*socketCardOf({.name = "Twofold", .trigger = "passive"}));
    CardEffect second;
    second.trigger = "when_opponent_attacks";
    second.effect = "gain_gold";
    second.value = Json(5);
    // The third effect shares the second's trigger and differs only in its action, so it would
    // match as well if the search did not stop at the first hit.
    CardEffect third = second;
    third.effect = "draw_cards";
    card->effects.push_back(second);
    card->effects.push_back(third);
    auto& slot = state->player2.socketSlots[0];
    slot.emplace(card, "Twofold_socket_0_1", true, false, Player::player2, 0, 1);
    slot->isInCooldown = false;
    // The card in the second slot has no effects at all: it must be passed over without failing,
    // and it stays in its slot.
    auto empty = std::make_shared<CardModel>(*card);
    empty->effects.clear();
    auto& blank = state->player2.socketSlots[1];
    blank.emplace(empty, "Blank_socket_1_1", true, false, Player::player2, 1, 1);
    blank->isInCooldown = false;
    auto attacker = unit("attacker", Player::player1, Position(5, 5));
    auto defender = unit("defender", Player::player2, Position(5, 6));

    attack(attacker, defender);

    // The 5 gold come from the second effect. The first one is passive and worth 3, so a total of
    // 3 or 8 would mean that it had acted too.
    EXPECT_EQ(state->player2.gold, 5);
    EXPECT_TRUE(slotEmpty(state->player2, 0));
    EXPECT_FALSE(slotEmpty(state->player2, 1));
}

TEST_F(ChainControllerSocketsTest, ATriggerSocketPaysThePrintedCostThatItsOwnersSpellDiscountsLeaveAlone) {
    // A spell set as a trigger; its owner's unit takes 2 off every spell that is played.
    SocketedCard& snare = socket(Player::player2, 0, {.name = "Snare", .trigger = "when_opponent_attacks", .cost = 3});
    auto spell = std::make_shared<CardModel>(*snare.card);
    spell->type = "spell";
    snare.card = spell;
    CardEffect discount;
    discount.trigger = "passive";
    discount.effect = "spell_cost_reduction";
    discount.value = Json(2);
    test::place(*state, {.id = "sage", .owner = Player::player2, .position = Position(9, 9), .card = [&](CardModel& c) {
                             c.effects.push_back(discount);
                         }});
    // Confirms that the discount is really in force, 3 - 2 = 1, since otherwise the rest of the
    // test would prove nothing.
    ASSERT_EQ(state->getEffectiveCost(*spell, Player::player2), 1);
    auto attacker = unit("attacker", Player::player1, Position(5, 5));
    auto defender = unit("defender", Player::player2, Position(5, 6));

    // 2 Flow lies between the discounted cost of 1 and the printed cost of 3, so whether the
    // socket fires tells which of the two is used.
    state->player2.currentFlow = 2;
    attack(attacker, defender);
    EXPECT_FALSE(slotEmpty(state->player2, 0)) << "2 Flow covers the discounted cost, not the printed one";
    EXPECT_TRUE(logged("[SOCKET]     >>> TRIGGER SKIPPED: Snare - insufficient Flow (cost=3, have=2)"));

    // With 5 Flow the printed cost can be met, and 5 - 3 leaves 2; paying the discounted cost
    // would have left 4.
    state->player2.currentFlow = 5;
    attack(attacker, defender);
    EXPECT_TRUE(slotEmpty(state->player2, 0));
    EXPECT_EQ(state->player2.currentFlow, 2);
    EXPECT_TRUE(logged("[SOCKET] Socket trigger Snare paid 3 Flow (remaining: 2)"));
}

} // namespace
} // namespace zd
