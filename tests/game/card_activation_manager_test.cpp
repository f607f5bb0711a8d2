/*
 * Checks how played cards wait their turn, are shown on screen and are resolved one at a time. The
 * first activation becomes current at once and later ones queue; resolving the current one
 * promotes the next. Each activation that becomes current also opens a display handshake, which a
 * waiting coroutine leaves when the screen signals, the time-out passes, the manager is reset or
 * the manager is destroyed. Resolving and displaying are separate: neither one completes the
 * other. The last tests cover what each player may learn about the target cell of a card under fog
 * of war.
 */
#include "game/card_activation_manager.h"

#include "game/core/models/unit_on_board.h"
#include "game/test_board.h"
#include "platform/log.h"
#include "support/test_cards.h"
#include "support/test_support.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zd {
namespace {

// Records the hooks as "started <id>" and "resolved <id>".
struct HookRecorder {
    std::vector<std::string> events;

    // The hooks keep a pointer to this recorder, so it must stay in place for as long as the
    // manager can still call them. Both write to one list, which is what lets the tests check the
    // order between starts and resolutions.
    void install(CardActivationManager& manager) {
        manager.onActivationStarted = [this](const CardActivationPtr& a) {
            events.push_back("started " + a->card->id);
        };
        manager.onActivationResolved = [this](const CardActivationPtr& a) {
            events.push_back("resolved " + a->card->id);
        };
    }
};

// Takes plain pointers, so the flag must outlive the coroutine. The flag turns true only after the
// wait has ended, for whatever reason; telling a signal from a time-out needs the log as well.
QCoro::Task<void> waitAndMark(CardActivationManager* manager, bool* finished) {
    co_await manager->waitForDisplayComplete();
    *finished = true;
}

TEST(CardActivationTest, KeepsTargetsAndKnowsWhenTributeIsPaid) {
    auto unit =
        std::make_shared<UnitOnBoard>(test::namedCard("soldier", "unit"), "soldier_1", Player::player1, Position(3, 4));
    CardActivation swap(Player::player2, test::namedCard("planar_swap"), CardActivationType::spell,
                        CardActivationTargets()
                            .withTargetUnit(unit)
                            .withSwapTargetUnit(unit)
                            .withTargetSocket(Player::player1, 2)
                            .withTargetSocket2(Player::player2, 4)
                            .withDiscardedCardIndices({0, 3}));
    EXPECT_EQ(swap.player, Player::player2);
    EXPECT_EQ(swap.type, CardActivationType::spell);
    EXPECT_EQ(swap.targetUnit, unit);
    EXPECT_EQ(swap.swapTargetUnit, unit);
    EXPECT_EQ(swap.targetSocketOwner, Player::player1);
    EXPECT_EQ(swap.targetSocketSlot, 2);
    EXPECT_EQ(swap.targetSocketOwner2, Player::player2);
    EXPECT_EQ(swap.targetSocketSlot2, 4);
    EXPECT_EQ(swap.discardedCardIndices, (std::vector<int64_t>{0, 3}));
    // No target cell was given, and it must read as absent rather than as some default cell.
    EXPECT_FALSE(swap.targetPosition.has_value());
    EXPECT_FALSE(swap.requiresTribute());

    // An empty tribute list counts the same as none: only a list with at least one unit makes a
    // tribute required.
    CardActivation noTribute(Player::player1, test::namedCard("golem", "unit"), CardActivationType::summon,
                             CardActivationTargets().withTributeUnits({}));
    EXPECT_FALSE(noTribute.requiresTribute());
    CardActivation tribute(Player::player1, test::namedCard("golem", "unit"), CardActivationType::summon,
                           CardActivationTargets().withTributeUnits({unit}).withTargetPosition(Position(12, 7)));
    EXPECT_TRUE(tribute.requiresTribute());
    EXPECT_EQ(tribute.targetPosition, Position(12, 7));
}

TEST(CardActivationManagerTest, QueuesActivationsFirstInFirstOut) {
    CardActivationManager manager;
    HookRecorder hooks;
    hooks.install(manager);

    auto first = manager.startActivation(Player::player1, test::namedCard("a"), CardActivationType::spell);
    auto second = manager.startActivation(Player::player2, test::namedCard("b"), CardActivationType::trap);
    auto third = manager.startActivation(Player::player1, test::namedCard("c"), CardActivationType::summon,
                                         CardActivationTargets().withTargetPosition(Position(1, 2)));
    // Only the first card's hook has run. Queued cards are not started until they become current,
    // so b and c leave no event yet.
    EXPECT_EQ(hooks.events, (std::vector<std::string>{"started a"}));
    EXPECT_EQ(manager.currentActivation(), first);
    ASSERT_EQ(manager.pendingQueue().size(), 2u);
    EXPECT_EQ(manager.pendingQueue().front(), second);
    EXPECT_EQ(third->targetPosition, Position(1, 2));

    // Resolving reports the finished card first and only then starts the next, so a listener sees
    // "resolved a" before "started b".
    manager.resolveCurrentActivation();
    EXPECT_EQ(hooks.events, (std::vector<std::string>{"started a", "resolved a", "started b"}));
    EXPECT_EQ(manager.currentActivation(), second);
    // Two calls drain the queue: the first resolves b and promotes c, the second resolves c and
    // finds nothing left to promote.
    manager.resolveCurrentActivation();
    manager.resolveCurrentActivation();
    EXPECT_EQ(hooks.events, (std::vector<std::string>{"started a", "resolved a", "started b", "resolved b", "started c",
                                                      "resolved c"}));
    EXPECT_EQ(manager.currentActivation(), nullptr);
    EXPECT_TRUE(manager.pendingQueue().empty());

    // Idle: resolving calls nothing.
    manager.resolveCurrentActivation();
    EXPECT_EQ(hooks.events.size(), 6u);
}

// With neither hook set, starting, promoting and resolving must all still go through, so the
// manager cannot count on a listener being there.
TEST(CardActivationManagerTest, WorksWithoutHooks) {
    CardActivationManager manager;
    manager.startActivation(Player::player1, test::namedCard("a"), CardActivationType::spell);
    manager.startActivation(Player::player1, test::namedCard("b"), CardActivationType::spell);
    manager.resolveCurrentActivation();
    EXPECT_EQ(manager.currentActivation()->card->id, "b");
    manager.resolveCurrentActivation();
    EXPECT_EQ(manager.currentActivation(), nullptr);
}

TEST(CardActivationManagerTest, WaitReturnsAtOnceWithoutAPendingDisplay) {
    // The captured log is how a silent time-out would be noticed: an empty log at the end shows
    // that each wait returned by itself.
    LogCapture log;
    CardActivationManager manager;
    // Never started.
    test::runTask(manager.waitForDisplayComplete(), std::chrono::seconds(2));
    // Signalled already.
    manager.startActivation(Player::player2, test::namedCard("a"), CardActivationType::spell);
    manager.signalDisplayComplete();
    EXPECT_FALSE(manager.isDisplayPending());
    test::runTask(manager.waitForDisplayComplete(), std::chrono::seconds(2));
    // Signalling again, or with nothing pending, does nothing.
    manager.signalDisplayComplete();
    // Reset closes the handshake, so the signal after it meets nothing pending and must be
    // harmless.
    manager.reset();
    manager.signalDisplayComplete();
    EXPECT_TRUE(log.lines().empty());
}

TEST(CardActivationManagerTest, WaitEndsWhenTheScreenSignals) {
    LogCapture log;
    CardActivationManager manager;
    manager.startActivation(Player::player2, test::namedCard("a"), CardActivationType::spell);
    EXPECT_TRUE(manager.isDisplayPending());

    // The timer count covers the whole process, so the test compares against a baseline taken
    // before its own waits begin.
    const int timersBefore = OneShotTimer::activeCount();
    bool first = false;
    bool second = false;
    // Two waiters share one display. Each arms its own time-out, hence the two extra timers, and a
    // single signal has to release both.
    auto waiterA = waitAndMark(&manager, &first);
    auto waiterB = waitAndMark(&manager, &second);
    // Still waiting a few steps later, each wait with its time-out armed.
    test::spinUntil([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_FALSE(first);
    EXPECT_EQ(OneShotTimer::activeCount(), timersBefore + 2);

    manager.signalDisplayComplete();
    EXPECT_TRUE(test::spinUntil([&] { return first && second; }, std::chrono::seconds(2)));
    EXPECT_FALSE(log.contains("timed out"));
    // A display shown in time leaves no time-out waiting out its five seconds.
    EXPECT_EQ(OneShotTimer::activeCount(), timersBefore);
}

TEST(CardActivationManagerTest, UnsignalledWaitTimesOutWithOneLogLine) {
    LogCapture log;
    CardActivationManager manager;
    // Shortens the wait to 40 ms so that the test need not sit through the default of five
    // seconds.
    manager.setDisplayTimeoutMs(40);
    manager.startActivation(Player::player2, test::namedCard("a"), CardActivationType::spell);

    QElapsedTimer clock;
    clock.start();
    test::runTask(manager.waitForDisplayComplete(), std::chrono::seconds(5));
    // Only the lower bound is checked, since a timer may fire late on a busy machine but must not
    // fire early.
    EXPECT_GE(clock.elapsed(), 40);
    // Comparing the full list of lines proves that the time-out is reported exactly once and that
    // nothing else is logged.
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"[CardActivationManager] waitForDisplayComplete timed out after 5s"}));
    // The handshake is still open: the screen may signal later.
    EXPECT_TRUE(manager.isDisplayPending());
}

TEST(CardActivationManagerTest, DefaultTimeOutIsFiveSeconds) {
    EXPECT_EQ(CardActivationManager::kDisplayTimeoutMs, 5000);
}

TEST(CardActivationManagerTest, ResetEndsAPendingWaitAtOnceAndKeepsTheHooks) {
    LogCapture log;
    CardActivationManager manager;
    HookRecorder hooks;
    hooks.install(manager);
    manager.startActivation(Player::player2, test::namedCard("a"), CardActivationType::spell);
    // b sits in the queue while a is current and on display, so the reset has all three things to
    // clear: the current card, the queue and the open handshake.
    manager.startActivation(Player::player2, test::namedCard("b"), CardActivationType::spell);

    const int timersBefore = OneShotTimer::activeCount();
    bool finished = false;
    auto waiter = waitAndMark(&manager, &finished);
    manager.reset();
    // The default 5 s time-out is in force: the wait ends long before it, and calls it off.
    EXPECT_TRUE(test::spinUntil([&] { return finished; }, std::chrono::seconds(2)));
    EXPECT_EQ(OneShotTimer::activeCount(), timersBefore);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(manager.currentActivation(), nullptr);
    EXPECT_TRUE(manager.pendingQueue().empty());
    EXPECT_FALSE(manager.isDisplayPending());
    // Reset resolves nothing.
    EXPECT_EQ(hooks.events, (std::vector<std::string>{"started a"}));

    // Starting a card after the reset shows two things at once: the manager is usable again, and
    // the hooks installed before the reset are still called.
    manager.startActivation(Player::player1, test::namedCard("c"), CardActivationType::spell);
    EXPECT_EQ(hooks.events.back(), "started c");
}

TEST(CardActivationManagerTest, EachPromotedActivationGetsItsOwnDisplay) {
    CardActivationManager manager;
    manager.startActivation(Player::player2, test::namedCard("a"), CardActivationType::spell);
    manager.startActivation(Player::player2, test::namedCard("b"), CardActivationType::spell);
    // This signal answers for a alone. b is still queued and has no display of its own yet.
    manager.signalDisplayComplete();
    EXPECT_FALSE(manager.isDisplayPending());

    // b's display has not been shown yet, whatever was signalled for a.
    manager.resolveCurrentActivation();
    EXPECT_TRUE(manager.isDisplayPending());
    bool finished = false;
    auto waiter = waitAndMark(&manager, &finished);
    // The condition never comes true, so this simply runs the event loop for 20 ms and gives a
    // wait that would end wrongly the chance to do so.
    test::spinUntil([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_FALSE(finished);
    manager.signalDisplayComplete();
    EXPECT_TRUE(test::spinUntil([&] { return finished; }, std::chrono::seconds(2)));
}

TEST(CardActivationManagerTest, ResolvingTheLastActivationLeavesItsDisplayOpen) {
    CardActivationManager manager;
    manager.startActivation(Player::player2, test::namedCard("a"), CardActivationType::spell);
    bool finished = false;
    auto waiter = waitAndMark(&manager, &finished);
    // Nothing is queued, so no new display replaces a's. The card is gone from the manager while
    // its handshake stays open, and the waiter is freed only by the signal below.
    manager.resolveCurrentActivation();
    EXPECT_EQ(manager.currentActivation(), nullptr);
    EXPECT_TRUE(manager.isDisplayPending());
    manager.signalDisplayComplete();
    EXPECT_TRUE(test::spinUntil([&] { return finished; }, std::chrono::seconds(2)));
}

TEST(CardActivationManagerTest, AStartedHookMaySignalTheDisplayAtOnce) {
    CardActivationManager manager;
    // A driver that shows nothing answers inside the hook.
    manager.onActivationStarted = [&manager](const CardActivationPtr&) { manager.signalDisplayComplete(); };
    manager.startActivation(Player::player2, test::namedCard("a"), CardActivationType::spell);
    EXPECT_FALSE(manager.isDisplayPending());
    test::runTask(manager.waitForDisplayComplete(), std::chrono::seconds(2));

    manager.startActivation(Player::player2, test::namedCard("b"), CardActivationType::spell);
    // b was queued without its hook running, so its display is opened and answered during this
    // call, when it is promoted.
    manager.resolveCurrentActivation();
    EXPECT_EQ(manager.currentActivation()->card->id, "b");
    EXPECT_FALSE(manager.isDisplayPending());
}

TEST(CardActivationManagerTest, AResolvedHookThatStartsAnotherCardQueuesIt) {
    CardActivationManager manager;
    HookRecorder hooks;
    hooks.install(manager);
    bool startedFollowUp = false;
    // Replaces the recorder's resolved hook, so it has to log the event itself; the recorder's
    // started hook stays installed.
    manager.onActivationResolved = [&](const CardActivationPtr& a) {
        hooks.events.push_back("resolved " + a->card->id);
        // Without this guard every resolution, including that of follow_up, would start another
        // card.
        if (!startedFollowUp) {
            startedFollowUp = true;
            manager.startActivation(Player::player1, test::namedCard("follow_up"), CardActivationType::spell);
        }
    };
    manager.startActivation(Player::player1, test::namedCard("a"), CardActivationType::spell);
    manager.resolveCurrentActivation();
    // follow_up is started exactly once and after a is resolved, although it was requested from
    // inside the resolving call.
    EXPECT_EQ(hooks.events, (std::vector<std::string>{"started a", "resolved a", "started follow_up"}));
    EXPECT_EQ(manager.currentActivation()->card->id, "follow_up");
}

TEST(CardActivationManagerTest, AWaitOutlivingItsManagerEndsAtOnceWithoutATimeOutLine) {
    // The match that would have shown the card is gone: nothing will ever signal the display,
    // and the waiting computer must not report a late screen.
    LogCapture log;
    // The flag and the task are declared outside the block because the coroutine finishes, and
    // writes the flag, after the manager has been destroyed.
    bool finished = false;
    QCoro::Task<void> waiter;
    {
        CardActivationManager manager;
        manager.startActivation(Player::player2, test::namedCard("a"), CardActivationType::spell);
        waiter = waitAndMark(&manager, &finished);
    }
    // The default 5 s time-out is in force: the wait ends long before it.
    EXPECT_TRUE(test::spinUntil([&] { return finished; }, std::chrono::seconds(2)));
    EXPECT_FALSE(log.contains("timed out"));
}

// A scout of player1 at (12, 7) sees 3 cells around it: (10, 7) is in its sight, (2, 7) is not.
TEST(CardActivationDisplayTest, OnlyTheOtherSidesSummonCellCanBeHidden) {
    auto state = test::openBoard();
    // (10, 7) is 2 cells from the scout and within its range of 3, while (2, 7) is 10 cells away.
    test::place(*state, {"scout", Player::player1, {12, 7}, [](CardModel& c) { c.stats->visionRange = 3; }});
    state->calculateVision(Player::player1);
    // player2's vision is worked out too, although no unit was placed for it here. Its own summon
    // at (2, 7) is visible to it because it is its own, not because a unit sees the cell.
    state->calculateVision(Player::player2);

    struct Case {
        const char* what;
        Player player;
        CardActivationType type;
        std::optional<Position> cell;
        Player viewer;
        bool visible;
    };
    const Case cases[] = {
        {"enemy summon in fog", Player::player2, CardActivationType::summon, Position(2, 7), Player::player1, false},
        {"enemy summon in sight", Player::player2, CardActivationType::summon, Position(10, 7), Player::player1, true},
        {"own summon in fog", Player::player2, CardActivationType::summon, Position(2, 7), Player::player2, true},
        {"enemy summon without a cell", Player::player2, CardActivationType::summon, std::nullopt, Player::player1,
         false},
        {"enemy spell in fog", Player::player2, CardActivationType::spell, Position(2, 7), Player::player1, true},
        {"enemy trap in fog", Player::player2, CardActivationType::trap, Position(2, 7), Player::player1, true},
    };
    for (const auto& c : cases) {
        CardActivationManager manager;
        EXPECT_FALSE(manager.getDisplayInfo(*state, c.viewer)) << "nothing is current yet";
        CardActivationTargets targets;
        // Set directly as an optional so that the case without a cell takes the same path as the
        // others.
        targets.targetPosition = c.cell;
        manager.startActivation(c.player, test::namedCard("played"), c.type, targets);
        const auto info = manager.getDisplayInfo(*state, c.viewer);
        ASSERT_TRUE(info) << c.what;
        EXPECT_EQ(info->card->id, "played") << c.what << ": the card itself is always shown";
        EXPECT_EQ(info->type, c.type) << c.what;
        EXPECT_EQ(info->targetVisible, c.visible) << c.what;
        // A hidden cell is left out of the info altogether, not merely flagged as hidden, so the
        // screen has nothing it could show by mistake.
        EXPECT_EQ(info->targetPosition, c.visible ? c.cell : std::nullopt) << c.what;
    }
}

TEST(CardActivationDisplayTest, TheOpponentAnswersWhatItCanSee) {
    auto state = test::openBoard();
    test::place(*state, {"scout", Player::player2, {2, 7}, [](CardModel& c) { c.stats->visionRange = 3; }});
    state->calculateVision(Player::player2);

    // The summon at (4, 7) is 2 cells from player2's scout and within its range of 3; the one at
    // (12, 7) is 10 away and unseen.
    const CardActivation seenSummon(Player::player1, test::namedCard("a", "unit"), CardActivationType::summon,
                                    CardActivationTargets{}.withTargetPosition({4, 7}));
    const CardActivation hiddenSummon(Player::player1, test::namedCard("b", "unit"), CardActivationType::summon,
                                      CardActivationTargets{}.withTargetPosition({12, 7}));
    // A summon with no cell counts as unseen, so the opponent gets no chance to respond. A spell
    // without a target is the opposite case: it is always visible and can be answered.
    const CardActivation cellless(Player::player1, test::namedCard("c", "unit"), CardActivationType::summon);
    const CardActivation spell(Player::player1, test::namedCard("d"), CardActivationType::spell);
    EXPECT_TRUE(seenSummon.canOpponentSeeTarget(*state));
    EXPECT_TRUE(seenSummon.canOpponentRespond(*state));
    EXPECT_FALSE(hiddenSummon.canOpponentRespond(*state));
    EXPECT_FALSE(cellless.canOpponentSeeTarget(*state));
    EXPECT_FALSE(cellless.canOpponentRespond(*state));
    EXPECT_TRUE(spell.canOpponentSeeTarget(*state));
    EXPECT_TRUE(spell.canOpponentRespond(*state));
}

} // namespace
} // namespace zd
