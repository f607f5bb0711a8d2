/*
 * Checks how long the controller's overlays stay up, what ends them and how they queue. A show
 * call sets its overlay's fields at once and returns a coroutine task that stays suspended on a
 * wait. The test controller records these waits in `waits` instead of letting time pass, and a
 * test ends one by its index with `endWait`. Resumed tasks need the event loop, so a test then
 * spins until a condition holds, or lets pending steps settle to show that nothing happened. Ended
 * waits stay in the list, so indexes keep counting up through a test.
 */
#include "game/ai_controller.h"
#include "game/unified/controller_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zd {
namespace {

using test::builtMatch;
using test::HeldTimeController;
using test::markWhenDone;
using test::personAgainstComputer;
using test::settleSteps;

// The speed goes into the config before the match is built, so the controller has it from the
// start.
std::unique_ptr<HeldTimeController> matchAtSpeed(double speed) {
    GameModeConfig config = personAgainstComputer();
    config.speed = speed;
    return builtMatch(config);
}

// Without a popup config the notification carries no times of its own, and the controller's
// default length applies (2100 ms at speed 1.0).
DrawVfxInfo drawInfo(const std::string& name, std::optional<NotificationPopupConfig> popup = std::nullopt) {
    DrawVfxInfo info;
    info.vfxId = "card_draw_gold";
    info.cardName = name;
    info.popupConfig = popup;
    return info;
}

// The wait each overlay starts, at the match speed.
TEST(ControllerOverlaysTest, EachOverlayWaitsItsTimeDividedByTheSpeed) {
    // Expected wait lengths in milliseconds, rounded to the nearest whole number rather than cut
    // off: at speed 3.0 the banner's 2000 / 3 = 666.67 gives 667 and the intro's 6800 / 3 =
    // 2266.67 gives 2267.
    struct Case {
        double speed;
        int64_t banner, shift, relic, intro, defaultDraw;
    };
    // NaN compares false with everything, so a test such as `speed <= 0` would not catch it. It
    // needs its own row beside zero and the negative speed.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases{
        {1.0, 2000, 1500, 2000, 6800, 2100},
        {3.0, 667, 500, 667, 2267, 700},
        {2.0, 1000, 750, 1000, 3400, 1050},
        // Not a positive number: as at 1.0.
        {0.0, 2000, 1500, 2000, 6800, 2100},
        {-2.0, 2000, 1500, 2000, 6800, 2100},
        {nan, 2000, 1500, 2000, 6800, 2100},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.speed);
        auto c = matchAtSpeed(test.speed);
        // Without a relic card the activation returns before it starts a wait, and the list below
        // would be one entry short.
        c->gameManager->gameState->player1.relicCard = test::namedCard("relic", "relic");
        // The tasks are detached because no wait ends here. The five overlays are of different
        // kinds, so none queues behind another and their waits are recorded in call order, which
        // must match the order of the expected list.
        detach(c->showPhaseAnnouncement(GamePhase::mainPhase), "banner");
        detach(c->showZerithShift(true), "shift");
        detach(c->showRelicActivation(), "relic");
        detach(c->showPreBattleIntro(), "intro");
        detach(c->showDrawNotification(drawInfo("a"), Player::player1), "draw");
        EXPECT_EQ(c->waitLengths(),
                  (std::vector<int64_t>{test.banner, test.shift, test.relic, test.intro, test.defaultDraw}));
    }

    // A notification's own popup times: (250 + 1000 + 250 + 200) / 2.0.
    auto c = matchAtSpeed(2.0);
    // The 200 in the sum is not set here. With it the total is 1700 ms, and 1700 / 2.0 = 850 takes
    // the place of the default 2100 / 2.0 = 1050.
    NotificationPopupConfig popup;
    popup.fadeInMs = 250;
    popup.holdMs = 1000;
    popup.fadeOutMs = 250;
    detach(c->showDrawNotification(drawInfo("b", popup), Player::player2), "draw");
    EXPECT_EQ(c->waitLengths(), std::vector<int64_t>{850});
}

TEST(ControllerOverlaysTest, BannerShowsUntilItsTimeEndsThenClears) {
    auto c = matchAtSpeed(1.0);
    int notifications = 0;
    // Connected before the banner is asked for, so the count covers both changes: one when the
    // banner appears and one when it clears.
    QObject::connect(c.get(), &UnifiedGameController::changed, [&] { ++notifications; });
    bool done = false;
    auto banner = markWhenDone(c->showPhaseAnnouncement(GamePhase::mainPhase), &done);

    // No event loop has run yet, so these checks also show that the fields are set before the task
    // first suspends.
    EXPECT_EQ(c->announcingPhase, GamePhase::mainPhase);
    EXPECT_EQ(c->announcingPlayerName, "Player");
    EXPECT_TRUE(c->isAnyAnimationActive());
    EXPECT_EQ(notifications, 1);
    // Pending steps get their chance to run first. Otherwise `done` could be false just because
    // the task had not been resumed yet.
    settleSteps();
    EXPECT_FALSE(done);

    c->endWait(0);
    ASSERT_TRUE(test::spinUntil([&] { return done; }));
    EXPECT_EQ(c->announcingPhase, std::nullopt);
    EXPECT_EQ(c->announcingPlayerName, std::nullopt);
    EXPECT_EQ(notifications, 2);
}

TEST(ControllerOverlaysTest, BannerOfAComputerTurnNamesItsCharacter) {
    auto c = matchAtSpeed(1.0);
    GameState& state = *c->gameManager->gameState;
    // The banner takes its name from the side whose turn it is, so changing the current player is
    // enough; no turn has to be played.
    state.currentPlayer = Player::player2;
    ASSERT_NE(c->player2AI, nullptr);
    const std::string character = c->player2AI->personality().character.name;
    detach(c->showPhaseAnnouncement(GamePhase::battlePhase), "banner");
    // A personality may have a character without a name, and the banner then falls back to the
    // player's own name.
    EXPECT_EQ(c->announcingPlayerName, character.empty() ? state.player2.name : character);
}

// The online bot test's viewer: this program's computer plays player 1 of a networked match, whose
// banner names it as the peer knows it, not by its personality's character.
TEST(ControllerOverlaysTest, BannerOfANetworkedSideNamesItsPlayerEvenWhenTheComputerPlaysIt) {
    auto personality = std::make_shared<const AIPersonality>(AIPersonality::defaultPersonality());
    auto c = builtMatch(GameModeConfig::onlineBotTest(personality, 1, std::string("ws://127.0.0.1:1")));
    c->letComputerPlayLocalSide();
    // Without a computer player on side 1 the loop below would pass for the wrong reason, as an
    // ordinary person's side.
    ASSERT_NE(c->player1AI, nullptr);
    GameState& state = *c->gameManager->gameState;
    ASSERT_EQ(state.player1.name, "Bot 1 (Viewer)");
    for (const auto& [side, name] :
         {std::pair{Player::player1, "Bot 1 (Viewer)"}, std::pair{Player::player2, "Bot 2 (Headless)"}}) {
        state.currentPlayer = side;
        detach(c->showPhaseAnnouncement(GamePhase::mainPhase), "banner");
        EXPECT_EQ(c->announcingPlayerName, name);
        // Ended waits stay in the list, so this pass's banner is the last entry. It has to clear
        // before the next pass, because announcing the main phase while its banner shows returns
        // at once and would leave the old name.
        c->endWait(c->waits.size() - 1);
        ASSERT_TRUE(test::spinUntil([&] { return !c->announcingPhase; }));
    }
}

TEST(ControllerOverlaysTest, PhasesWithoutABannerAndTheBannerOnScreenReturnAtOnce) {
    auto c = matchAtSpeed(1.0);
    for (GamePhase phase : {GamePhase::drawPhase, GamePhase::standbyPhase, GamePhase::endPhase,
                            GamePhase::preCombatPhase, GamePhase::postCombatPhase}) {
        // A finished task and an empty `waits` list together show that these phases return without
        // a wait, not merely with a short one.
        bool done = false;
        auto quiet = markWhenDone(c->showPhaseAnnouncement(phase), &done);
        ASSERT_TRUE(test::spinUntil([&] { return done; })) << toString(phase);
        EXPECT_EQ(c->announcingPhase, std::nullopt);
    }
    EXPECT_TRUE(c->waits.empty());

    // The main phase announced twice while its banner shows: one banner, the second call returns.
    detach(c->showPhaseAnnouncement(GamePhase::mainPhase), "first");
    bool secondDone = false;
    auto second = markWhenDone(c->showPhaseAnnouncement(GamePhase::mainPhase), &secondDone);
    ASSERT_TRUE(test::spinUntil([&] { return secondDone; }));
    EXPECT_EQ(c->waits.size(), 1u);
    EXPECT_EQ(c->announcingPhase, GamePhase::mainPhase);
}

TEST(ControllerOverlaysTest, EarlyCompletionClearsAtOnceAndTheLateTimerTouchesNothing) {
    // One row per overlay that can be ended early. The banner and the shift share
    // `onAnnouncementComplete`; the intro and the draw notification have commands of their own.
    struct Case {
        std::string name;
        std::function<QCoro::Task<void>(UnifiedGameController&)> show;
        std::function<void(UnifiedGameController&)> complete;
        std::function<bool(const UnifiedGameController&)> shown;
    };
    const std::vector<Case> cases{
        {"banner", [](UnifiedGameController& c) { return c.showPhaseAnnouncement(GamePhase::mainPhase); },
         [](UnifiedGameController& c) { c.onAnnouncementComplete(); },
         [](const UnifiedGameController& c) { return c.announcingPhase.has_value(); }},
        {"shift", [](UnifiedGameController& c) { return c.showZerithShift(false); },
         [](UnifiedGameController& c) { c.onAnnouncementComplete(); },
         [](const UnifiedGameController& c) { return c.showingZerithShift.has_value(); }},
        {"intro", [](UnifiedGameController& c) { return c.showPreBattleIntro(); },
         [](UnifiedGameController& c) { c.onPreBattleIntroComplete(); },
         [](const UnifiedGameController& c) { return c.showingPreBattleIntro; }},
        {"draw", [](UnifiedGameController& c) { return c.showDrawNotification(drawInfo("a"), Player::player1); },
         [](UnifiedGameController& c) { c.onDrawNotificationComplete(); },
         [](const UnifiedGameController& c) { return c.activeDrawNotification.has_value(); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto c = matchAtSpeed(1.0);
        bool firstDone = false;
        auto first = markWhenDone(test.show(*c), &firstDone);
        ASSERT_TRUE(test.shown(*c));
        test.complete(*c);
        // The first wait has not been ended, so the task can finish here only because the
        // completion command resumed it.
        ASSERT_TRUE(test::spinUntil([&] { return firstDone; }));
        EXPECT_FALSE(test.shown(*c));

        // The next item of the kind shows; the first item's timer, firing now, leaves it alone.
        detach(test.show(*c), "second");
        // Entry 0 is the first item's wait, still open after the early end, and entry 1 is the
        // second item's. Ending 0 now plays the late timer.
        ASSERT_EQ(c->waits.size(), 2u);
        c->endWait(0);
        settleSteps();
        EXPECT_TRUE(test.shown(*c));
        c->endWait(1);
        ASSERT_TRUE(test::spinUntil([&] { return !test.shown(*c); }));

        // With nothing on screen the command does nothing.
        test.complete(*c);
        EXPECT_FALSE(test.shown(*c));
    }
}

TEST(ControllerOverlaysTest, TheRelicActivationRunsOnlyWithARelicAndHasNoEarlyEnd) {
    auto c = matchAtSpeed(1.0);
    bool skipped = false;
    auto none = markWhenDone(c->showRelicActivation(), &skipped);
    ASSERT_TRUE(test::spinUntil([&] { return skipped; }));
    EXPECT_TRUE(c->waits.empty());
    EXPECT_FALSE(c->relicActivationActive);

    // A relic on player 2's side is enough, while the timing test above gives it to player 1.
    c->gameManager->gameState->player2.relicCard = test::namedCard("relic", "relic");
    bool done = false;
    auto shown = markWhenDone(c->showRelicActivation(), &done);
    EXPECT_TRUE(c->relicActivationActive);
    // The three early-end commands in turn; none of them may touch the relic overlay, which stays
    // until its own wait ends.
    c->onAnnouncementComplete();
    c->onPreBattleIntroComplete();
    c->onDrawNotificationComplete();
    settleSteps();
    EXPECT_TRUE(c->relicActivationActive);
    EXPECT_FALSE(done);
    c->endWait(0);
    ASSERT_TRUE(test::spinUntil([&] { return done; }));
    EXPECT_FALSE(c->relicActivationActive);
}

TEST(ControllerOverlaysTest, NotificationsOfOneKindFollowEachOtherEachForItsFullTime) {
    auto c = matchAtSpeed(1.0);
    GameState& state = *c->gameManager->gameState;
    std::vector<std::string> done;
    // The lambda captures nothing and takes what it needs as parameters. Parameters are copied
    // into the coroutine's frame, while captures would stay in the lambda object and be lost if it
    // went before the task finished.
    auto track = [](QCoro::Task<void> task, std::vector<std::string>* out, std::string name) -> QCoro::Task<void> {
        co_await std::move(task);
        out->push_back(std::move(name));
    };
    auto first = track(c->showDrawNotification(drawInfo("first"), Player::player1), &done, "first");
    auto second = track(c->showDrawNotification(drawInfo("second"), Player::player2), &done, "second");
    auto third = track(c->showDrawNotification(drawInfo("third"), Player::player1), &done, "third");
    // A banner is another kind: it shows at the same time.
    detach(c->showPhaseAnnouncement(GamePhase::mainPhase), "banner");
    EXPECT_EQ(c->announcingPhase, GamePhase::mainPhase);

    // At this point `waits` holds the first notification at 0 and the banner at 1. The second and
    // third notifications have no entry until their turn comes, so they appear later at 2 and 3.
    ASSERT_TRUE(c->activeDrawNotification);
    EXPECT_EQ(c->activeDrawNotification->cardName, "first");
    EXPECT_EQ(c->drawNotificationPlayerName, state.player1.name);
    // Only the shown notification's time runs (and the banner's).
    EXPECT_EQ(c->waits.size(), 2u);

    // Ended early: the next one starts its own full wait.
    c->onDrawNotificationComplete();
    ASSERT_TRUE(test::spinUntil([&] { return c->waits.size() == 3; }));
    EXPECT_EQ(c->activeDrawNotification->cardName, "second");
    EXPECT_EQ(c->drawNotificationPlayerName, state.player2.name);
    // The full 2100 ms, not what was left of the first one's time.
    EXPECT_EQ(c->waits[2].ms, 2100);

    c->endWait(2);
    ASSERT_TRUE(test::spinUntil([&] { return c->waits.size() == 4; }));
    EXPECT_EQ(c->activeDrawNotification->cardName, "third");
    c->endWait(3);
    ASSERT_TRUE(test::spinUntil([&] { return done.size() == 3; }));
    EXPECT_EQ(done, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_FALSE(c->activeDrawNotification);
    // Entry 1, the banner's wait, was not ended, so the queue of draw notifications ran through
    // without clearing the banner.
    EXPECT_EQ(c->announcingPhase, GamePhase::mainPhase);
}

TEST(ControllerOverlaysTest, TimersThatFireAfterTheControllerIsGoneTouchNothing) {
    auto c = matchAtSpeed(1.0);
    c->gameManager->gameState->player1.relicCard = test::namedCard("relic", "relic");
    detach(c->showPhaseAnnouncement(GamePhase::mainPhase), "banner");
    detach(c->showRelicActivation(), "relic");
    detach(c->showDrawNotification(drawInfo("a"), Player::player1), "draw");
    detach(c->showDrawNotification(drawInfo("b"), Player::player1), "queued draw");

    // Disposed: the overlays stay as they were and nothing is notified.
    c->dispose();
    int notifications = 0;
    // Connected after `dispose`, so a notification sent by the disposal itself would not be
    // counted.
    QObject::connect(c.get(), &UnifiedGameController::changed, [&] { ++notifications; });
    // The list of waits goes away with the controller, so the completers are copied out while it
    // still exists.
    std::vector<Completer<void>> ends;
    for (const auto& wait : c->waits) {
        ends.push_back(wait.end);
    }
    c->endWait(0);
    settleSteps();
    EXPECT_EQ(c->announcingPhase, GamePhase::mainPhase);
    EXPECT_EQ(notifications, 0);

    // Destroyed: the remaining timers fire into nothing.
    c.reset();
    for (auto& end : ends) {
        end.complete();
    }
    // Nothing is left to compare. The check is that tasks resumed here run to their end without
    // reaching into the destroyed controller.
    settleSteps();
}

} // namespace
} // namespace zd
