/*
 * Checks that the launcher puts its layers above the navigator's pages and that the awaiting
 * caller gets an answer in every case tried: the layer finishes, its window closes early, or there
 * is no navigator to hold it. Two kinds of time are involved. Animation and simulation follow the
 * manual clock, moved by play(), while a finished coroutine is waited for by spinning the real
 * event loop. overlayActive() is state shared by the whole process, so the tests check that it is
 * cleared again after each layer.
 */
#include "screens/soul/soul_attack_launcher.h"

#include "navigation/navigator.h"
#include "platform/log.h"
#include "screens/soul/soul_attack_overlay.h"
#include "support/soul_attack_builders.h"
#include "support/test_support.h"
#include "widgets/widget_test_support.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace zd::soul_launcher_test {
namespace {

using test::soulAttack;
using test::soulPhase;

// A task's answer once it has one.
template <typename T> struct Pending {
    std::optional<T> value;
    std::exception_ptr error;
    bool finished = false;
    // Declared last on purpose. A QCoro task starts running as soon as it is created and writes
    // through pointers to the members above, so they must already be initialised. For the same
    // reason the object has to stay in place until finished is true.
    QCoro::Task<void> runner;

    explicit Pending(QCoro::Task<T> task) : runner(test::detail::capture(std::move(task), &value, &error, &finished)) {}
};

// The same holder for tasks that return nothing, with the same rule that runner comes after the
// members it writes to.
struct PendingVoid {
    std::exception_ptr error;
    bool finished = false;
    QCoro::Task<void> runner;

    explicit PendingVoid(QCoro::Task<void> task)
        : runner(test::detail::captureVoid(std::move(task), &error, &finished)) {}
};

class SoulAttackLauncherTest : public test::ManualFrames {
protected:
    SoulAttackLauncherTest() {
        navigator = std::make_unique<Navigator>();
        navigator->resize(1280, 720);
        navigator->setRoutes({{"/page", [] { return new QLabel("page"); }}});
        navigator->pushNamed("/page");
        navigator->show();
        page = navigator->currentPage();
    }
    // Closes the window while the rest of the fixture is still alive. It does nothing in the test
    // that has already closed it.
    ~SoulAttackLauncherTest() override { navigator.reset(); }

    // Frames of 10 ms for the time given, the event loop turned after each.
    void play(int ms) {
        // Small steps let the layer draw and tick as it would in use, and work posted by one frame
        // runs before the next. play(700) makes 70 steps; a time that is not a multiple of 10 is
        // rounded up.
        for (int t = 0; t < ms; t += 10) {
            clock.advance(10);
            QCoreApplication::processEvents();
        }
    }
    void settle() {
        test::spinUntil([] { return false; }, std::chrono::milliseconds(5));
    }
    // Both lookups give null when no such layer is up, which the tests also use to see that it has
    // gone.
    SoulAttackOverlay* attackLayer() const { return navigator->findChild<SoulAttackOverlay*>(); }
    SoulGameOverOverlay* gameOverLayer() const { return navigator->findChild<SoulGameOverOverlay*>(); }

    std::unique_ptr<Navigator> navigator;
    QWidget* page = nullptr;
};

TEST_F(SoulAttackLauncherTest, ARunGoesUpAboveThePagesAndAnswersWithItsResultOnceItIsDown) {
    EXPECT_FALSE(SoulAttackLauncher::overlayActive());
    Pending<SoulAttackResult> run(SoulAttackLauncher::run(page, soulAttack({soulPhase("heart", 0.3)}), 12));
    // The layer is already up when the call returns, before the event loop has turned.
    EXPECT_TRUE(SoulAttackLauncher::overlayActive());
    EXPECT_EQ(navigator->overlayCount(), 1);
    SoulAttackOverlay* layer = attackLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->geometry(), navigator->rect()) << "it fills the window";
    // Qt paints later children over earlier ones, so being last in the child list means being on
    // top.
    navigator->showSnackBar("above the pages");
    EXPECT_EQ(navigator->children().last(), layer) << "even a later snack bar stays beneath it";
    ASSERT_NE(layer->sim(), nullptr);
    EXPECT_EQ(layer->sim()->maxHp, 12) << "no maxHp: the maximum is the starting hit points";

    // The fade-in takes 600 ms, the phase 300 ms and the pause after the result 600 ms, 1500 in
    // all. This stops at 1400, inside the pause, and the 200 ms below pass its end.
    play(600 + 300 + 500);
    EXPECT_FALSE(run.finished) << "the result pause is still running";
    EXPECT_TRUE(SoulAttackLauncher::overlayActive());
    play(200);
    ASSERT_TRUE(test::spinUntil([&] { return run.finished; }, std::chrono::seconds(5)));
    EXPECT_EQ(run.value->outcome, SoulOutcome::survived);
    EXPECT_EQ(run.value->hp, 12);
    EXPECT_FALSE(SoulAttackLauncher::overlayActive());
    EXPECT_EQ(navigator->overlayCount(), 0);
    EXPECT_EQ(attackLayer(), nullptr) << "the layer is gone";
}

TEST_F(SoulAttackLauncherTest, ARunPassesItsSettingsOn) {
    Pending<SoulAttackResult> run(
        SoulAttackLauncher::run(page, soulAttack({soulPhase("heart", 30)}), 8, 40, false, true, 5));
    ASSERT_NE(attackLayer(), nullptr);
    EXPECT_EQ(attackLayer()->sim()->maxHp, 40);
    EXPECT_EQ(attackLayer()->sim()->hp, 8);
    // Passes the 600 ms fade-in, so that Escape reaches a running simulation. The second 700 ms
    // cover the pause before the result is handed on.
    play(700);
    QTest::keyPress(navigator.get(), Qt::Key_Escape);
    play(700);
    ASSERT_TRUE(test::spinUntil([&] { return run.finished; }, std::chrono::seconds(5)));
    EXPECT_EQ(run.value->outcome, SoulOutcome::aborted) << "abort was allowed";
    EXPECT_EQ(navigator->currentRouteName(), "/page") << "Escape left the page beneath alone";
}

TEST_F(SoulAttackLauncherTest, TheGameOverNoticeAndMenuAnswerThroughTheirLayers) {
    PendingVoid notice(SoulAttackLauncher::showGameOver(page));
    EXPECT_TRUE(SoulAttackLauncher::overlayActive());
    ASSERT_NE(gameOverLayer(), nullptr);
    EXPECT_FALSE(gameOverLayer()->isMenu());
    play(1500);
    QTest::keyClick(navigator.get(), Qt::Key_X);
    ASSERT_TRUE(test::spinUntil([&] { return notice.finished; }, std::chrono::seconds(5)));
    EXPECT_FALSE(SoulAttackLauncher::overlayActive());
    EXPECT_EQ(navigator->overlayCount(), 0);

    // Started only after the notice is down, so that each layer is seen to set and clear the
    // active flag by itself.
    Pending<SoulGameOverChoice> menu(SoulAttackLauncher::showGameOverMenu(page));
    EXPECT_TRUE(SoulAttackLauncher::overlayActive());
    ASSERT_NE(gameOverLayer(), nullptr);
    EXPECT_TRUE(gameOverLayer()->isMenu());
    play(2000);
    // Right moves the selection and Return confirms it, which has to yield withdraw. A menu that
    // closes early or cannot go up gives the same answer.
    QTest::keyClick(navigator.get(), Qt::Key_Right);
    QTest::keyClick(navigator.get(), Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return menu.finished; }, std::chrono::seconds(5)));
    EXPECT_EQ(*menu.value, SoulGameOverChoice::withdraw);
    EXPECT_FALSE(SoulAttackLauncher::overlayActive());
    EXPECT_EQ(navigator->overlayCount(), 0);
}

TEST_F(SoulAttackLauncherTest, ALayerThatGoesBeforeItAnswersCompletesItsCallerAtOnce) {
    {
        Pending<SoulAttackResult> run(SoulAttackLauncher::run(page, soulAttack({soulPhase("heart", 30)}), 20));
        play(600 + 500);
        // Copied now, because the simulation goes with the layer when the window closes. About 0.5
        // s have been simulated by this point: 1100 ms less the fade-in.
        const double elapsed = attackLayer()->sim()->elapsed;
        EXPECT_GT(elapsed, 0.3);
        navigator.reset(); // the window closes
        ASSERT_TRUE(test::spinUntil([&] { return run.finished; }, std::chrono::seconds(5)));
        EXPECT_EQ(run.value->outcome, SoulOutcome::aborted);
        EXPECT_NEAR(run.value->timeSec, elapsed, 1e-9) << "the counters so far";
        EXPECT_EQ(run.value->hp, 20);
        EXPECT_FALSE(SoulAttackLauncher::overlayActive());
    }
    // The fixture's page belonged to the closed window, so each round builds a navigator and a
    // page of its own.
    for (bool menuForm : {false, true}) {
        navigator = std::make_unique<Navigator>();
        navigator->resize(640, 360);
        navigator->show();
        auto* context = new QLabel("page");
        navigator->push(context, "/page");
        // Wraps the menu in a task without a value, so that both forms fit one PendingVoid. The
        // answer is checked inside, once the coroutine resumes after the window has closed.
        const auto menuWithdraws = [](QWidget* c) -> QCoro::Task<void> {
            const SoulGameOverChoice choice = co_await SoulAttackLauncher::showGameOverMenu(c);
            EXPECT_EQ(choice, SoulGameOverChoice::withdraw);
        };
        PendingVoid notice(menuForm ? menuWithdraws(context) : SoulAttackLauncher::showGameOver(context));
        EXPECT_TRUE(SoulAttackLauncher::overlayActive());
        navigator.reset();
        EXPECT_TRUE(test::spinUntil([&] { return notice.finished; }, std::chrono::seconds(5))) << menuForm;
        EXPECT_FALSE(SoulAttackLauncher::overlayActive()) << menuForm;
    }
}

TEST_F(SoulAttackLauncherTest, WithNoPageStackAboveTheCallerNothingGoesUp) {
    // A widget without a parent has no navigator above it, so the launcher finds nowhere to put a
    // layer.
    QWidget loose;
    LogCapture log;
    Pending<SoulAttackResult> run(SoulAttackLauncher::run(&loose, soulAttack({soulPhase("heart", 3)}), 9));
    ASSERT_TRUE(test::spinUntil([&] { return run.finished; }, std::chrono::seconds(5)));
    EXPECT_EQ(run.value->outcome, SoulOutcome::aborted);
    EXPECT_EQ(run.value->hp, 9);
    EXPECT_FALSE(SoulAttackLauncher::overlayActive());
    Pending<SoulGameOverChoice> menu(SoulAttackLauncher::showGameOverMenu(&loose));
    // A null context is handled like a loose widget: the task still completes and the same line is
    // logged. With the run and the menu that makes the three lines counted below.
    PendingVoid notice(SoulAttackLauncher::showGameOver(nullptr));
    ASSERT_TRUE(test::spinUntil([&] { return menu.finished; }, std::chrono::seconds(5)));
    EXPECT_EQ(*menu.value, SoulGameOverChoice::withdraw);
    EXPECT_TRUE(test::spinUntil([&] { return notice.finished; }, std::chrono::seconds(5)));
    EXPECT_FALSE(SoulAttackLauncher::overlayActive());
    EXPECT_EQ(std::count(log.lines().begin(), log.lines().end(), "[SoulAttackLauncher] No page stack above the caller"),
              3);
}

} // namespace
} // namespace zd::soul_launcher_test
