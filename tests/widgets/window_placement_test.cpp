/*
 * Checks where the program's window opens and how fullscreen is toggled. Placement runs from the
 * text of WINDOW_MONITOR to a display number, from there to a rectangle out of a display list, and
 * on to the window; the plain functions are tested alone, then the whole path through
 * WindowManager with a made-up display list. The fullscreen tests send keys to a handler and count
 * the repaints it requests after a fullscreen change, on a clock moved by hand. WindowManager and
 * the environment outlive a test, so the placement fixture clears what it set in them.
 */
#include "support/manual_clock.h"
#include "support/test_support.h"
#include "widgets/fullscreen_handler.h"
#include "widgets/window_placement.h"

#include <QKeyEvent>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace zd {
namespace {

TEST(WindowPlacement, ParseMonitorIndex) {
    EXPECT_EQ(parseMonitorIndex("1"), std::optional<int>(1));
    EXPECT_EQ(parseMonitorIndex("12"), std::optional<int>(12));
    // The whole text must be a positive whole number: a leading space or a trailing letter is
    // refused rather than skipped.
    for (const char* bad : {"0", "-1", "two", "", "2x", " 2", "1.5"}) {
        EXPECT_EQ(parseMonitorIndex(bad), std::nullopt) << bad;
    }
}

// The first display has a work area 40 pixels shorter than its full height. The second has none
// and starts at x = 1920, so a result at 0, 0 shows that its own position is not used.
std::vector<DisplayInfo> twoDisplays() {
    return {
        {QRect(0, 0, 1920, 1080), QPoint(0, 0), QSize(1920, 1040)},
        {QRect(1920, 0, 2560, 1440), std::nullopt, std::nullopt},
    };
}

TEST(WindowPlacement, BoundsForMonitorUsesTheWorkAreaOrTheFullSize) {
    const auto displays = twoDisplays();
    EXPECT_EQ(boundsForMonitor(1, displays), std::optional<QRect>(QRect(0, 0, 1920, 1040)));
    // No visible values: the full size from position 0, 0.
    EXPECT_EQ(boundsForMonitor(2, displays), std::optional<QRect>(QRect(0, 0, 2560, 1440)));
    // Display numbers count from 1, so with two displays both 3 and 0 are out of range and give no
    // bounds.
    EXPECT_EQ(boundsForMonitor(3, displays), std::nullopt);
    EXPECT_EQ(boundsForMonitor(0, displays), std::nullopt);
    // The log lines checked below contain this exact text, with one decimal on every number.
    EXPECT_EQ(rectText(QRect(0, 0, 1920, 1040)), "Rect.fromLTRB(0.0, 0.0, 1920.0, 1040.0)");
}

class WindowMonitorEnv : public ::testing::Test {
protected:
    void SetUp() override { WindowManager::instance().setDisplayProvider(twoDisplays); }
    // A test's window is a local of its body and already destroyed by now, so the manager is told
    // to let go of it.
    void TearDown() override {
        qunsetenv("WINDOW_MONITOR");
        WindowManager::instance().setDisplayProvider(nullptr);
        WindowManager::instance().setWindow(nullptr);
    }
    // A null value removes the variable, while "" sets it to an empty text; both cases are tested.
    std::optional<QRect> resolve(const char* value) {
        if (value == nullptr) {
            qunsetenv("WINDOW_MONITOR");
        } else {
            qputenv("WINDOW_MONITOR", value);
        }
        return test::runTask(WindowManager::instance().resolveTargetBounds());
    }
};

TEST_F(WindowMonitorEnv, ResolvesTheRequestedDisplayOrExplainsWhyNot) {
    {
        // Each block has its own capture, so it compares the complete list of lines from its own
        // calls. A variable that is unset or empty is no mistake and logs nothing.
        LogCapture log;
        EXPECT_EQ(resolve(nullptr), std::nullopt);
        EXPECT_EQ(resolve(""), std::nullopt);
        EXPECT_TRUE(log.lines().empty());
    }
    {
        LogCapture log;
        EXPECT_EQ(resolve("0"), std::nullopt);
        EXPECT_EQ(log.lines(),
                  std::vector<std::string>{
                      "[GameClient] WINDOW_MONITOR=\"0\" is not a positive integer — using default placement"});
    }
    {
        LogCapture log;
        // A valid number, unlike "0", so it fails only against the display count and gets a
        // different message.
        EXPECT_EQ(resolve("3"), std::nullopt);
        EXPECT_EQ(log.lines(), std::vector<std::string>{"[GameClient] WINDOW_MONITOR=3 requested but only 2 "
                                                        "display(s) detected — using default placement"});
    }
    {
        LogCapture log;
        EXPECT_EQ(resolve("2"), std::optional<QRect>(QRect(0, 0, 2560, 1440)));
        EXPECT_EQ(log.lines(), std::vector<std::string>{"[GameClient] WINDOW_MONITOR=2 → bounds "
                                                        "Rect.fromLTRB(0.0, 0.0, 2560.0, 1440.0) across 2 display(s)"});
    }
}

TEST_F(WindowMonitorEnv, WithoutATargetTheWindowCoversThePrimaryWorkArea) {
    QWidget window;
    WindowManager::instance().setWindow(&window);
    LogCapture log;
    // With no display requested, start-up goes on to the primary display's work area.
    qunsetenv("WINDOW_MONITOR");
    test::runTask(WindowManager::instance().initializeWindowManager());
    // The window need not be visible as soon as the task ends, so events are run until it is.
    ASSERT_TRUE(test::spinUntil([&] { return window.isVisible(); }));
    EXPECT_TRUE(log.contains("[GameClient] Opening at primary display work area: 0.0,0.0 1920.0x1040.0"));
    // The offscreen platform adds a small frame offset; the size is the work area's.
    EXPECT_EQ(window.size(), QSize(1920, 1040));
}

TEST_F(WindowMonitorEnv, UnreadableDisplaysFallBackToTheDefaultPlacement) {
    WindowManager::instance().setDisplayProvider(
        []() -> std::vector<DisplayInfo> { throw std::runtime_error("display server went away"); });
    {
        LogCapture log;
        EXPECT_EQ(resolve("2"), std::nullopt);
        EXPECT_EQ(log.lines(), std::vector<std::string>{"[GameClient] Failed to enumerate displays for "
                                                        "WINDOW_MONITOR: display server went away"});
    }
    // The whole start-up goes on: the window opens at its initial size.
    QWidget window;
    WindowManager::instance().setWindow(&window);
    LogCapture log;
    // WINDOW_MONITOR is still "2" from the block above, so start-up asks for the displays twice,
    // first for the requested one and then for the primary one. Both attempts fail and each logs
    // its own line.
    test::runTask(WindowManager::instance().initializeWindowManager());
    ASSERT_TRUE(test::spinUntil([&] { return window.isVisible(); }));
    EXPECT_TRUE(log.contains("[GameClient] Failed to enumerate displays for WINDOW_MONITOR: display server went away"));
    EXPECT_TRUE(log.contains("[GameClient] Failed to size to primary display: display server went away"));
    EXPECT_EQ(window.size(), QSize(1280, 720));
}

struct KeyCase {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool autoRepeat;
    bool toggles;
};

TEST(FullscreenHandler, KeysThatToggle) {
    int toggles = 0;
    FullscreenHandler handler(new QLabel("app"), [&] { ++toggles; });
    // F11 toggles with or without Control, Return only with Alt, and the separate Enter key not
    // even then. Auto-repeat is ignored, as holding F11 down would otherwise flip the window back
    // and forth.
    const KeyCase cases[] = {
        {Qt::Key_F11, Qt::NoModifier, false, true},
        {Qt::Key_F11, Qt::ControlModifier, false, true},
        {Qt::Key_F11, Qt::NoModifier, true, false},
        {Qt::Key_Return, Qt::NoModifier, false, false},
        {Qt::Key_Return, Qt::AltModifier, false, true},
        {Qt::Key_Enter, Qt::AltModifier, false, false},
        {Qt::Key_Enter, Qt::KeypadModifier | Qt::AltModifier, false, false},
        {Qt::Key_A, Qt::AltModifier, false, false},
    };
    for (const auto& c : cases) {
        const int before = toggles;
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, QString(), c.autoRepeat);
        EXPECT_EQ(handler.handleKey(&press), c.toggles) << c.key;
        // The counter runs on across the cases, so each one checks only its own increase.
        EXPECT_EQ(toggles - before, c.toggles ? 1 : 0) << c.key;
        QKeyEvent release(QEvent::KeyRelease, c.key, c.modifiers);
        // Releases are left alone, so pressing and letting go of a key toggles once, not twice.
        EXPECT_FALSE(handler.handleKey(&release));
    }
}

TEST(FullscreenHandler, KeyAnywhereInTheProgramReachesIt) {
    int toggles = 0;
    auto* field = new QLabel("field");
    FullscreenHandler handler(field, [&] { ++toggles; });
    handler.resize(200, 100);
    handler.show();
    // The key goes to the inner label, not to the handler, which must still see it.
    QTest::keyClick(field, Qt::Key_F11);
    EXPECT_EQ(toggles, 1);
}

TEST(FullscreenHandler, FramesAreRequestedOnlyAfterTheFirstFrame) {
    test::ManualClock clock;
    FullscreenHandler handler(
        new QLabel("app"), [] {}, nullptr, clock);
    emit WindowManager::instance().enteredFullScreen();
    // 600 ms is beyond the last repaint delay of 500 ms, so a repaint wrongly scheduled before the
    // first frame would show up here.
    clock.advance(600);
    EXPECT_EQ(handler.frameRequests(), 0);

    handler.resize(200, 100);
    handler.show();
    ASSERT_TRUE(test::spinUntil([&] { return handler.firstFrameDrawn(); }));
    emit WindowManager::instance().leftFullScreen();
    // Repaints at 100, 300 and 500 ms while the window's final size arrives.
    const struct {
        // Counted from the signal, the steps end at 99, 100, 299, 300, 500 and 1500 ms: nothing a
        // millisecond early, one request at each due time and none after the third.
        int64_t advance;
        int requests;
    } steps[] = {{99, 0}, {1, 1}, {199, 1}, {1, 2}, {200, 3}, {1000, 3}};
    for (const auto& step : steps) {
        clock.advance(step.advance);
        EXPECT_EQ(handler.frameRequests(), step.requests) << "at " << clock.now() << " ms";
    }
}

TEST(FullscreenHandler, NoFrameIsRequestedOnceTheHandlerIsGone) {
    test::ManualClock clock;
    auto handler = std::make_unique<FullscreenHandler>(
        new QLabel("app"), [] {}, nullptr, clock);
    handler->resize(200, 100);
    handler->show();
    ASSERT_TRUE(test::spinUntil([&] { return handler->firstFrameDrawn(); }));
    emit WindowManager::instance().enteredFullScreen();
    // One timer for each of the three repaints. This proves that there is something left to cancel
    // when the handler is destroyed.
    EXPECT_EQ(clock.pendingTimers(), 3);
    handler.reset();
    // Passes all three due times. A callback that still ran would use the destroyed handler, so
    // getting through this call is the check.
    clock.advance(1000);
    SUCCEED() << "the pending repaints of a destroyed handler never run";
}

} // namespace
} // namespace zd
