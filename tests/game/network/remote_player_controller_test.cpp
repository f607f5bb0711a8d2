/*
 * Checks how the remote side of a networked match applies, refuses, delays or queues the actions
 * its peer sends. Messages go in through handleGameAction; those that come too early wait until a
 * test opens the matching turn or phase with processRemoteBattleUnit or processRemoteMainPhase.
 * What comes out is read from the lists of RemoteBench and from the log. Much of the work needs
 * the event loop, so tests call spinUntil, settle or runTask before they look, and time moves only
 * by clock.advance. Units and phases have to be set up on the twin before a battle turn is opened.
 */
#include "game/network/remote_player_controller.h"

#include "game/engine/summon_executor.h"
#include "game/network/remote_twin_match.h"
#include "game/sim/match_state_digest.h"
#include "platform/log.h"
#include "support/manual_clock.h"
#include "support/test_socket_cards.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::RemoteTwinMatch;

// The remote player of the replaying program (player 1 is the peer's side), its timers on a
// manual clock; every message it sends and every action it settles is written down in one
// list, in the order it happened.
struct RemoteBench {
    std::unique_ptr<RemoteTwinMatch> twin = test::remoteTwinMatch();
    test::ManualClock clock;
    std::vector<Json> sent;
    std::vector<std::string> events;
    // The actions that changed the match, as the screen hears of them to draw it again.
    std::vector<std::string> applied;
    // Declared last so that it is destroyed first: it was given the manager of twin and a pointer
    // to clock, and its callbacks write to the lists above.
    std::unique_ptr<RemotePlayerController> remote;

    // The callbacks capture this, so a bench has to stay where it was built; a moved one would
    // leave them writing to the old object.
    RemoteBench() {
        remote = std::make_unique<RemotePlayerController>(
            twin->replayingManager(), Player::player1,
            [this](const GameMessage& message) {
                sent.push_back(message.toJson());
                const Json body = message.toJson();
                // One text serves both kinds of message. An answer gives its action and result,
                // such as "sent action_result summon success"; a unit_turn has no action and falls
                // back to its unit_id, and its empty result leaves a space at the end.
                events.push_back("sent " + body.value("type", std::string()) + " " +
                                 body.value("action", body.value("unit_id", std::string())) + " " +
                                 body.value("result", std::string()));
            },
            &clock);
        remote->onActionSettled = [this](const GameActionMessage& message, const RemoteActionOutcome& outcome) {
            events.push_back("settled " + message.action() + (outcome.refusal ? " refused: " + *outcome.refusal : ""));
        };
        remote->onActionApplied = [this](const GameActionMessage& message) { applied.push_back(message.action()); };
    }
    GameState& state() const { return twin->replayingState(); }
    // The id has to be on the replaying board, since the entry found is dereferenced at once.
    std::shared_ptr<UnitOnBoard> unit(const std::string& id) const { return *state().unitsById.get(id); }
    // The condition never holds, so the loop runs for the full 5 ms. It stands before checks that
    // something has not happened: without it they could pass merely because queued work had had no
    // turn yet.
    void settle() {
        test::spinUntil([] { return false; }, std::chrono::milliseconds(5));
    }
    // Leaves out the unit_turn notices, so an index or a count here refers to answers alone. The
    // list is built anew on each call, so a spinUntil condition that calls it sees what was sent
    // since the last look.
    std::vector<Json> results() const {
        std::vector<Json> out;
        std::copy_if(sent.begin(), sent.end(), std::back_inserter(out),
                     [](const Json& body) { return body.value("type", std::string()) == "action_result"; });
        return out;
    }
};

CardModelPtr benchSpell(const std::string& id) { return test::costedCard(id, "spell", 1); }

// Runs a turn part of the remote player in the background; done once it returned.
struct Awaited {
    bool done = false;
    QCoro::Task<void> task;
};

std::unique_ptr<Awaited> awaitMainPhase(RemotePlayerController& remote) {
    auto awaited = std::make_unique<Awaited>();
    // The pointers come in as parameters and not as captures: parameters are copied into the
    // coroutine frame, while captures belong to the lambda object, which is gone once this
    // statement ends. done points into the heap object, so it stays valid when the unique_ptr goes
    // to the caller.
    awaited->task = [](RemotePlayerController* r, bool* done) -> QCoro::Task<void> {
        co_await r->processRemoteMainPhase();
        *done = true;
    }(&remote, &awaited->done);
    return awaited;
}

std::unique_ptr<Awaited> awaitBattleTurn(RemotePlayerController& remote, std::shared_ptr<UnitOnBoard> unit) {
    auto awaited = std::make_unique<Awaited>();
    // The shared_ptr is taken by value, so the coroutine frame has its own hold on the unit until
    // it passes it on.
    awaited->task = [](RemotePlayerController* r, std::shared_ptr<UnitOnBoard> u, bool* done) -> QCoro::Task<void> {
        co_await r->processRemoteBattleUnit(std::move(u));
        *done = true;
    }(&remote, std::move(unit), &awaited->done);
    return awaited;
}

bool logged(const LogCapture& log, const std::string& line) {
    return std::find(log.lines().begin(), log.lines().end(), line) != log.lines().end();
}

// With no main phase awaited, the end of the phase sets a flag instead of being lost. The next
// processRemoteMainPhase uses the flag up and returns without waiting, which is why runTask can
// run it to its end here. end_phase is settled but not answered, so sent stays empty.
TEST(RemotePlayerControllerTest, AnEarlyEndOfPhaseIsRememberedForTheNextMainPhase) {
    LogCapture log;
    RemoteBench bench;
    bench.remote->handleGameAction(GameActionMessage::endPhase());
    EXPECT_TRUE(test::spinUntil([&] { return bench.remote->isEndPhasePending(); }));
    EXPECT_TRUE(logged(log, "[RemotePlayer] end_phase received before main phase active — flagging as pending"));
    test::runTask(bench.remote->processRemoteMainPhase());
    EXPECT_FALSE(bench.remote->isEndPhasePending());
    EXPECT_TRUE(logged(log, "[RemotePlayer] end_phase already received (pending), completing immediately"));
    EXPECT_TRUE(logged(log, "[RemotePlayer] Remote player main phase complete"));
    EXPECT_EQ(bench.events, std::vector<std::string>{"settled end_phase"});
    EXPECT_TRUE(bench.sent.empty());
}

TEST(RemotePlayerControllerTest, ActionsApplyInArrivalOrderAndTheEndOfPhaseWaitsForThem) {
    LogCapture log;
    RemoteBench bench;
    // Over the hand limit once the summon has left it: the end of the phase asks one discard.
    bench.state().player1.hand = {test::costedCard("u_new", "unit", 0), benchSpell("junk")};
    // The unit, junk and six kept cards make a hand of 8; the summon leaves 7 and the discard 6,
    // the number checked at the end.
    for (int i = 0; i < 6; ++i) {
        bench.state().player1.hand.push_back(benchSpell("kept" + std::to_string(i)));
    }
    const auto cells = bench.twin->replayingManager().summonExecutor()->getValidPlacementPositions(
        *bench.state().player1.hand.front(), Player::player1);
    ASSERT_FALSE(cells.empty());
    const Position cell = cells.front();
    auto mainPhase = awaitMainPhase(*bench.remote);
    bench.remote->handleGameAction(GameActionMessage::summon("u_new", 0, cell.row, cell.col));
    // A fast action behind the slow one, and the end of the phase behind both.
    bench.remote->handleGameAction(GameActionMessage({.action = "discard", .cardId = "junk"}));
    bench.remote->handleGameAction(GameActionMessage::endPhase());
    // Checked before the test runs the loop again: end_phase finds the two actions unfinished as
    // soon as it comes in. If it closed the phase there and then, the discard would come up after
    // its phase was over.
    EXPECT_TRUE(logged(log, "[RemotePlayer] end_phase waiting for pending activation to finish..."));
    ASSERT_TRUE(test::spinUntil([&] { return mainPhase->done; }));
    // Each action is answered first and settled second, and the discard starts only when the
    // summon has settled. The clock never moves here, so the spacing after a slow action does not
    // hold back a fast one.
    EXPECT_EQ(bench.events,
              (std::vector<std::string>{"sent action_result summon success", "settled summon",
                                        "sent action_result discard success", "settled discard", "settled end_phase"}));
    EXPECT_TRUE(logged(log, "[RemotePlayer] Pending activation finished, completing end_phase"));
    EXPECT_EQ(bench.applied, (std::vector<std::string>{"summon", "discard"}));
    EXPECT_EQ(bench.state().player1.hand.size(), 6U);
    EXPECT_NE(bench.state().unitsByCell.get(cell), nullptr);
}

TEST(RemotePlayerControllerTest, ASecondSlowActionStartsThreeHundredMillisecondsAfterTheFirstFinished) {
    RemoteBench bench;
    bench.state().player1.hand = {benchSpell("s1"), benchSpell("s2")};
    bench.remote->handleGameAction(GameActionMessage::castSpell("s1", 0));
    // As its sender saw its hand once the first had left it.
    bench.remote->handleGameAction(GameActionMessage::castSpell("s2", 0));
    // Each cast adds two events, its answer and its settling: a count of 2 means that only the
    // first ran, 4 that both did.
    ASSERT_TRUE(test::spinUntil([&] { return !bench.events.empty(); }));
    bench.settle();
    EXPECT_EQ(bench.events.back(), "settled cast_spell");
    EXPECT_EQ(bench.events.size(), 2U) << "the second waits its spacing";
    // One millisecond short of the spacing nothing may start, and the next millisecond releases
    // the second spell. The settle between the two gives a start that came too early the chance to
    // show.
    bench.clock.advance(RemotePlayerController::kSlowActionSpacingMs - 1);
    bench.settle();
    EXPECT_EQ(bench.events.size(), 2U);
    bench.clock.advance(1);
    ASSERT_TRUE(test::spinUntil([&] { return bench.events.size() == 4; }));
    EXPECT_EQ(bench.events.back(), "settled cast_spell");
    EXPECT_EQ(bench.state().player1.discardPile.size(), 2U);
}

// Both actions come in during the battle phase while no turn of the remote side is awaited, so
// they go into the queue. Opening the turn takes the queued action in place of a new wait, and
// that action alone has to end the turn, as no further message follows. The attack is answered
// when it runs; a skip is only settled, without an action_result.
TEST(RemotePlayerControllerTest, BattleActionsBeforeTheirTurnWaitAndEndTheNextRemoteTurn) {
    struct Case {
        std::string name;
        GameActionFields early;
        std::string queuedLine;
        std::vector<std::string> events;
    };
    const std::vector<Case> cases{
        {"an early attack",
         {.action = "attack", .attackerId = "p1_striker", .defenderId = "p2_target"},
         "[RemotePlayer] Queuing attack (battle completer not ready)",
         {"sent action_result attack success", "settled attack"}},
        {"a skip between two turns",
         {.action = "skip_battle", .unitId = "p1_striker"},
         "[RemotePlayer] Queuing skip_battle (battle completer not ready)",
         {"settled skip_battle"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        LogCapture log;
        RemoteBench bench;
        bench.twin->place(Player::player1, "p1_striker", "striker", {8, 7}, [](CardModel& c) { c.stats->atk = 3; });
        bench.twin->place(Player::player2, "p2_target", "target", {7, 7});
        // Comes after the units are placed, because battleTurnOf looks the unit up by id and
        // dereferences the result. It sets the phase and the current unit of both matches but does
        // not open the controller's wait, which is what makes the next action early.
        bench.twin->battleTurnOf("p1_striker");
        bench.remote->handleGameAction(GameActionMessage(test.early));
        ASSERT_TRUE(test::spinUntil([&] { return bench.remote->pendingBattleActionCount() == 1; }));
        EXPECT_TRUE(logged(log, test.queuedLine));
        EXPECT_TRUE(bench.events.empty()) << "a queued action is not answered yet";
        test::runTask(bench.remote->processRemoteBattleUnit(bench.unit("p1_striker")));
        EXPECT_EQ(bench.events, test.events) << "no unit_turn is sent when a queued action is replayed";
        EXPECT_EQ(bench.remote->pendingBattleActionCount(), 0U);
        // The log names the unit by its card id, striker, and not by the instance id p1_striker
        // that the messages carry.
        EXPECT_TRUE(
            logged(log, "[RemotePlayer] Processing queued battle action: " + test.early.action + " for striker"));
        EXPECT_TRUE(logged(log, "[RemotePlayer] Battle action received for striker"));
    }
}

// Reaching the limit writes a warning and leaves the wait open, so the turn goes on until the peer
// acts. The warning comes once per turn: a further 15 seconds add no second line.
TEST(RemotePlayerControllerTest, ABattleTurnWaitsPastItsLimitWithoutSkippingTheUnit) {
    LogCapture log;
    RemoteBench bench;
    bench.twin->place(Player::player1, "p1_slow", "slowpoke", {10, 7});
    bench.twin->battleTurnOf("p1_slow");
    auto turn = awaitBattleTurn(*bench.remote, bench.unit("p1_slow"));
    bench.settle();
    ASSERT_EQ(bench.sent.size(), 1U);
    EXPECT_EQ(bench.sent.front(), UnitTurnMessage("p1_slow").toJson());
    const std::string timeout = "[RemotePlayer] ⚠ TIMEOUT: No battle action received for slowpoke (p1_slow) after 30 "
                                "seconds. unitOwner=player1, remotePlayer=player1, pendingActions=0. Still waiting "
                                "for the opponent.";
    // The warning is written inside advance, at the exact millisecond: at kBattleTimeoutMs - 1 the
    // line is absent, and 1 more brings it without a loop turn between.
    bench.clock.advance(RemotePlayerController::kBattleTimeoutMs - 1);
    EXPECT_FALSE(logged(log, timeout));
    bench.clock.advance(1);
    EXPECT_TRUE(logged(log, timeout));
    EXPECT_FALSE(turn->done) << "the unit is not skipped";
    bench.clock.advance(15000);
    // A skip that names no unit ends whichever turn is open.
    bench.remote->handleGameAction(GameActionMessage({.action = "skip_battle"}));
    ASSERT_TRUE(test::spinUntil([&] { return turn->done; }));
    EXPECT_EQ(std::count(log.lines().begin(), log.lines().end(), timeout), 1);
    EXPECT_EQ(bench.clock.pendingTimers(), 0) << "the limit stops with the turn";
}

// suppressResults holds back action_result and leaves unit_turn alone, so two discards, a battle
// turn and a skip put a single message into sent. A refusal then shows in the log, marked as
// suppressed.
TEST(RemotePlayerControllerTest, SuppressedResultsLeaveOnlyTheUnitTurn) {
    LogCapture log;
    RemoteBench bench;
    bench.remote->suppressResults = true;
    bench.state().player1.hand = {benchSpell("keep")};
    bench.remote->handleGameAction(GameActionMessage({.action = "discard", .cardId = "keep"}));
    bench.remote->handleGameAction(GameActionMessage({.action = "discard", .cardId = "gone"}));
    bench.twin->place(Player::player1, "p1_unit", "unit", {10, 7});
    bench.twin->battleTurnOf("p1_unit");
    bench.settle();
    auto turn = awaitBattleTurn(*bench.remote, bench.unit("p1_unit"));
    bench.settle();
    bench.remote->handleGameAction(GameActionMessage({.action = "skip_battle"}));
    ASSERT_TRUE(test::spinUntil([&] { return turn->done; }));
    ASSERT_EQ(bench.sent.size(), 1U);
    EXPECT_EQ(bench.sent.front().value("type", std::string()), "unit_turn");
    EXPECT_TRUE(logged(log, "[RemotePlayer] Action error (suppressed): Not allowed now"));
}

TEST(RemotePlayerControllerTest, ResultsEchoTheActionOrCarryOnlyTheReason) {
    RemoteBench bench;
    bench.state().player1.hand = {benchSpell("s_cost"), benchSpell("fodder")};
    // Index 1 is fodder in the hand as it stands before the cast, with the spell itself still at
    // 0. The answer returns that index unchanged, not renumbered for the smaller hand.
    bench.remote->handleGameAction(
        GameActionMessage::castSpell("s_cost", 0, {.discardedCardIndices = std::vector<int64_t>{1}}));
    bench.remote->handleGameAction(GameActionMessage({.action = "discard", .cardId = "nothing"}));
    ASSERT_TRUE(test::spinUntil([&] { return bench.results().size() == 2; }));
    const Json success = bench.results()[0];
    EXPECT_EQ(success.value("result", std::string()), "success");
    EXPECT_EQ(success.value("player", 0), 1);
    EXPECT_EQ(success.value("card_id", std::string()), "s_cost");
    EXPECT_EQ(success.at("discarded_card_indices"), Json::array({1}));
    EXPECT_FALSE(success.contains("reason"));
    const Json invalid = bench.results()[1];
    std::vector<std::string> keys;
    // Json gives its keys in the order they were put in, so this fixes the order of the message as
    // well as its contents. The action's card_id is missing from the refusal although the discard
    // had one.
    for (const auto& [key, value] : invalid.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"type", "player", "action", "result", "reason"}));
    EXPECT_EQ(invalid.value("reason", std::string()), "Not allowed now");
}

// The queue takes a battle action without checking whose it is; the check comes on replay, against
// the unit whose turn is open. Such a refusal is also reported through onUnappliableAction, which
// a summon refused for coming out of turn is not.
TEST(RemotePlayerControllerTest, AQueuedActionForAnotherUnitIsRefusedWhenReplayed) {
    RemoteBench bench;
    std::vector<std::string> unappliable;
    bench.remote->onUnappliableAction = [&](const std::string& text) { unappliable.push_back(text); };
    bench.twin->place(Player::player1, "p1_first", "first", {10, 7});
    bench.twin->place(Player::player1, "p1_second", "second", {10, 9});
    bench.twin->battleTurnOf("p1_second");
    bench.remote->handleGameAction(GameActionMessage::move("p1_first", 9, 7));
    ASSERT_TRUE(test::spinUntil([&] { return bench.remote->pendingBattleActionCount() == 1; }));
    auto turn = awaitBattleTurn(*bench.remote, bench.unit("p1_second"));
    ASSERT_TRUE(test::spinUntil([&] { return !bench.events.empty(); }));
    EXPECT_EQ(bench.events.back(), "settled move refused: Not this unit's turn in battle phase");
    EXPECT_EQ(unappliable, std::vector<std::string>{"The opponent sent an action this match cannot apply"});
    EXPECT_EQ(bench.unit("p1_first")->position, Position(10, 7));
    EXPECT_FALSE(turn->done) << "a refusal leaves the turn open";
    // No message that would end the turn follows, so the dispose releases the waiting task before
    // the bench goes away.
    bench.remote->dispose();
    ASSERT_TRUE(test::spinUntil([&] { return turn->done; }));
}

// A main-phase action that comes up in the battle phase may be the peer's next main phase,
// reached while this program still plays units: it waits for that phase. An honest peer ends
// every battle turn of its units before it leaves the battle phase, so when a turn of the
// peer's unit opens and nothing that arrived before the action ends it, the action was sent
// too early: it is refused, and what arrived behind it plays the turn.
struct EarlyMainPhaseBench {
    RemoteBench bench;
    Position cell;
    std::vector<std::string> unappliable;

    // The hand is filled before the cells are asked for, since the card is taken from it. The cell
    // is picked while (8,7) is still free, so the tests rely on the first valid cell being a
    // different one from the striker's.
    EarlyMainPhaseBench() {
        bench.remote->onUnappliableAction = [this](const std::string& text) { unappliable.push_back(text); };
        bench.state().player1.hand = {test::costedCard("u_new", "unit", 0)};
        const auto cells = bench.twin->replayingManager().summonExecutor()->getValidPlacementPositions(
            *bench.state().player1.hand.front(), Player::player1);
        cell = cells.front();
        bench.twin->place(Player::player1, "p1_striker", "striker", {8, 7});
        bench.twin->battleTurnOf("p1_striker");
    }
    void summon() const { bench.remote->handleGameAction(GameActionMessage::summon("u_new", 0, cell.row, cell.col)); }
    void skip() const {
        bench.remote->handleGameAction(GameActionMessage({.action = "skip_battle", .unitId = "p1_striker"}));
    }
    // What it settled and answered, without the unit_turn notices.
    std::vector<std::string> outcomes() const {
        std::vector<std::string> out;
        std::copy_if(bench.events.begin(), bench.events.end(), std::back_inserter(out),
                     [](const std::string& event) { return event.rfind("sent unit_turn", 0) != 0; });
        return out;
    }
};

// Without the refusal the parts would wait for each other for good: the turn for the skip, the
// skip behind the summon, and the summon for a main phase that comes only after the turn. A queued
// move from (8,7) to (9,7) in front is applied first, but it does not end the turn, so the summon
// behind it is refused all the same.
TEST(RemotePlayerControllerTest, AMainPhaseActionSentBeforeThePeersBattleTurnEndedIsRefusedWhenTheTurnOpens) {
    const std::vector<std::string> refusedThenTurn{"sent action_result summon invalid",
                                                   "settled summon refused: Not your turn", "settled skip_battle"};
    struct Case {
        std::string name;
        // Before the summon, into the battle queue.
        std::vector<GameActionFields> before;
        std::vector<std::string> outcomes;
    };
    const std::vector<Case> cases{
        {"nothing of the turn before it", {}, refusedThenTurn},
        {"only a move of the turn before it",
         {{.action = "move", .unitId = "p1_striker", .to = messagePosition(9, 7)}},
         {"sent action_result move success", "settled move", "sent action_result summon invalid",
          "settled summon refused: Not your turn", "settled skip_battle"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        LogCapture log;
        EarlyMainPhaseBench early;
        for (const GameActionFields& fields : test.before) {
            early.bench.remote->handleGameAction(GameActionMessage(fields));
        }
        early.summon();
        // The turn's own end comes behind the summon.
        early.skip();
        early.bench.settle();
        EXPECT_TRUE(early.outcomes().empty()) << "the summon waits, and everything behind it";
        auto turn = awaitBattleTurn(*early.bench.remote, early.bench.unit("p1_striker"));
        ASSERT_TRUE(test::spinUntil([&] { return turn->done; })) << "the turn waits behind the early summon";
        EXPECT_EQ(early.outcomes(), test.outcomes);
        EXPECT_TRUE(early.unappliable.empty()) << "an action out of turn says nothing of the two matches";
        // The card still in hand and the empty cell show that the refusal came before the summon
        // had changed the match.
        EXPECT_EQ(early.bench.state().player1.hand.size(), 1U);
        EXPECT_EQ(early.bench.state().unitsByCell.get(early.cell), nullptr);
        EXPECT_TRUE(logged(log, "[RemotePlayer] summon came before the end of the battle turn of p1_striker: "
                                "out of turn"));
    }
}

// The skip stands in front of the summon here, so it ends the turn as soon as that opens, and the
// summon is never reached while the turn is on. The same summon that is refused behind a mere move
// is therefore kept.
TEST(RemotePlayerControllerTest, AMainPhaseActionAfterThePeersLastBattleTurnWaitsForItsMainPhase) {
    EarlyMainPhaseBench early;
    early.skip();
    early.summon();
    // Counts the skip alone: the summon waiting behind it is not part of the battle queue.
    ASSERT_TRUE(test::spinUntil([&] { return early.bench.remote->pendingBattleActionCount() == 1; }));
    auto turn = awaitBattleTurn(*early.bench.remote, early.bench.unit("p1_striker"));
    ASSERT_TRUE(test::spinUntil([&] { return turn->done; }));
    early.bench.settle();
    EXPECT_EQ(early.outcomes(), std::vector<std::string>{"settled skip_battle"}) << "the summon still waits";
    // The peer's main phase.
    early.bench.twin->each([](GameState& s) {
        s.phase = GamePhase::mainPhase;
        s.currentPlayer = Player::player1;
    });
    auto mainPhase = awaitMainPhase(*early.bench.remote);
    ASSERT_TRUE(test::spinUntil([&] { return early.outcomes().size() == 3; }));
    EXPECT_EQ(early.outcomes(),
              (std::vector<std::string>{"settled skip_battle", "sent action_result summon success", "settled summon"}));
    EXPECT_NE(early.bench.state().unitsByCell.get(early.cell), nullptr);
    // A summon leaves the main phase open, so the awaited task finishes only with this message.
    early.bench.remote->handleGameAction(GameActionMessage::endPhase());
    ASSERT_TRUE(test::spinUntil([&] { return mainPhase->done; }));
}

TEST(RemotePlayerControllerTest, DisposeEndsEveryWaitAndDropsWhatWasNotApplied) {
    RemoteBench bench;
    bench.state().player1.hand = {benchSpell("s1"), benchSpell("s2")};
    auto mainPhase = awaitMainPhase(*bench.remote);
    bench.remote->handleGameAction(GameActionMessage::castSpell("s1", 0));
    // As its sender saw its hand once the first had left it.
    bench.remote->handleGameAction(GameActionMessage::castSpell("s2", 0));
    ASSERT_TRUE(test::spinUntil([&] { return bench.events.size() == 2; })) << "the first spell ran";
    // At this point the main phase is awaited and the second spell waits for its spacing. The 1000
    // ms that follow go past that spacing, so a timer left running would still cast the spell and
    // bring the hand from 1 to 0.
    bench.remote->dispose();
    ASSERT_TRUE(test::spinUntil([&] { return mainPhase->done; }));
    bench.clock.advance(1000);
    bench.settle();
    EXPECT_EQ(bench.state().player1.hand.size(), 1U) << "the second spell never ran";
    // The spell lies at index 0 and would be a matching cast, yet a disposed controller takes no
    // new action.
    bench.remote->handleGameAction(GameActionMessage::castSpell("s2", 0));
    bench.settle();
    EXPECT_EQ(bench.state().player1.hand.size(), 1U);
}

// A closed match's waits end without a word of what never came, now or on a later loop turn.
TEST(RemotePlayerControllerTest, AWaitThatTheDisposeEndsTellsOfNothingReceived) {
    for (const bool battle : {false, true}) {
        SCOPED_TRACE(battle ? "battle turn" : "main phase");
        RemoteBench bench;
        bench.twin->place(Player::player1, "p1_unit", "unit", {10, 7});
        if (battle) {
            bench.twin->battleTurnOf("p1_unit");
        }
        auto turn = battle ? awaitBattleTurn(*bench.remote, bench.unit("p1_unit")) : awaitMainPhase(*bench.remote);
        // Starts after the wait has begun, so what it captures comes from the dispose or later.
        LogCapture log;
        bench.remote->dispose();
        ASSERT_TRUE(test::spinUntil([&] { return turn->done; }));
        bench.settle();
        EXPECT_FALSE(log.contains("Battle action received"));
        EXPECT_FALSE(log.contains("main phase complete"));
    }
}

TEST(RemotePlayerControllerTest, DroppingTheControllerWhileItWaitsTouchesNothingFreed) {
    for (const std::string wait : {"main phase", "battle turn", "slow action"}) {
        SCOPED_TRACE(wait);
        RemoteBench bench;
        bench.state().player1.hand = {benchSpell("s1"), benchSpell("s2")};
        bench.twin->place(Player::player1, "p1_unit", "unit", {10, 7});
        bench.twin->battleTurnOf("p1_unit");
        std::unique_ptr<Awaited> awaited;
        if (wait == "main phase") {
            awaited = awaitMainPhase(*bench.remote);
        } else if (wait == "battle turn") {
            awaited = awaitBattleTurn(*bench.remote, bench.unit("p1_unit"));
        } else {
            bench.remote->handleGameAction(GameActionMessage::castSpell("s1", 0));
            // As its sender saw its hand once the first had left it.
            bench.remote->handleGameAction(GameActionMessage::castSpell("s2", 0));
        }
        bench.settle();
        bench.remote.reset();
        // 40 seconds go past both the battle limit and the spacing, so a timer that outlived the
        // controller would fire now and reach into freed memory.
        bench.clock.advance(40000);
        bench.settle();
        if (awaited) {
            // Destroying the controller has to end the wait as well, or the task would stay
            // suspended. The slow action case has no task to check; it passes by running through
            // without touching what was freed.
            EXPECT_TRUE(test::spinUntil([&] { return awaited->done; }));
        }
    }
}

TEST(RemotePlayerControllerTest, ABurstOfRefusedActionsRunsInOrderAndChangesNothing) {
    RemoteBench bench;
    bench.state().player1.hand = {benchSpell("keep")};
    // Compared by hash after the burst, which shows changes that no callback reported. The
    // discards give an index but no card id, so they are refused for the missing id even where the
    // index, 0, does hold a card.
    const MatchStateDigest before = matchStateDigest(bench.state());
    constexpr int kBurst = 1000;
    for (int i = 0; i < kBurst; ++i) {
        bench.remote->handleGameAction(GameActionMessage({.action = "discard", .cardIndex = i}));
    }
    ASSERT_TRUE(test::spinUntil([&] { return bench.results().size() == kBurst; }));
    for (const Json& result : bench.results()) {
        ASSERT_EQ(result.value("reason", std::string()), "Missing cardId for discard");
    }
    EXPECT_EQ(
        std::count(bench.events.begin(), bench.events.end(), "settled discard refused: Missing cardId for discard"),
        kBurst);
    EXPECT_TRUE(bench.applied.empty()) << "a refused action changed nothing to draw";
    EXPECT_EQ(matchStateDigest(bench.state()).hash, before.hash);
}

// An unknown kind is neither answered nor settled, so the peer hears nothing back and no callback
// waits for it. Fields the message lacks are logged as null.
TEST(RemotePlayerControllerTest, AnUnknownKindIsOnlyLogged) {
    LogCapture log;
    RemoteBench bench;
    bench.remote->handleGameAction(GameActionMessage({.action = "teleport", .unitId = "p1_x"}));
    bench.settle();
    EXPECT_TRUE(logged(log, "[RemotePlayer] Received action: teleport (slotIndex=null, faceUp=null, cardId=null)"));
    EXPECT_TRUE(logged(log, "[RemotePlayer] Unknown action: teleport"));
    EXPECT_TRUE(bench.events.empty());
}

// The log of the peer's actions names no card this side may not see: a socket set face down and
// a trap stay unnamed, a socket set face up is named.
TEST(RemotePlayerControllerTest, TheLogNamesNoCardThePeerPutDownUnseen) {
    LogCapture log;
    RemoteBench bench;
    bench.remote->handleGameAction(GameActionMessage::socket("socket_secret", 0, 0, false));
    bench.remote->handleGameAction(GameActionMessage({.action = "place_trap", .cardId = "trap_secret"}));
    bench.remote->handleGameAction(GameActionMessage::socket("socket_open", 0, 1, true));
    bench.settle();
    EXPECT_TRUE(logged(log, "[RemotePlayer] Received action: socket (slotIndex=0, faceUp=false, cardId=hidden)"));
    EXPECT_TRUE(logged(log, "[RemotePlayer] Received action: place_trap (slotIndex=null, faceUp=null, cardId=hidden)"));
    EXPECT_TRUE(logged(log, "[RemotePlayer] Received action: socket (slotIndex=1, faceUp=true, cardId=socket_open)"));
    // Only the lines about received actions are searched, so the rule checked here covers them and
    // no other line. Both hidden ids end in _secret, so one search finds either.
    for (const std::string& line : log.lines()) {
        if (line.find("Received action") != std::string::npos) {
            EXPECT_EQ(line.find("_secret"), std::string::npos) << line;
        }
    }
}

TEST(RemotePlayerControllerTest, OnlyAnAppliedSlowActionSpacesTheNextOne) {
    RemoteBench bench;
    bench.state().player1.hand = {test::costedCard("u_new", "unit", 0)};
    auto mainPhase = awaitMainPhase(*bench.remote);
    // Refused before anything is shown: no spacing follows them, so the manual clock never has
    // to move for all of them to be answered.
    constexpr int kRefused = 20;
    // Index 0 does hold a card, u_new, but the id does not match it: an index alone is not enough
    // to summon whatever lies there.
    for (int i = 0; i < kRefused; ++i) {
        bench.remote->handleGameAction(GameActionMessage::summon("not_in_hand", 0, 13, 7));
    }
    ASSERT_TRUE(test::spinUntil([&] { return bench.results().size() == kRefused; }));
    for (const Json& result : bench.results()) {
        EXPECT_EQ(result.value("reason", std::string()), "Card not found in hand (index: 0, id: not_in_hand)");
    }
    // Twenty refusals in a row leave the phase open; it takes end_phase to close it.
    EXPECT_FALSE(mainPhase->done);
    bench.remote->handleGameAction(GameActionMessage::endPhase());
    ASSERT_TRUE(test::spinUntil([&] { return mainPhase->done; }));
}

} // namespace
} // namespace zd
