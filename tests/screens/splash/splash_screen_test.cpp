/*
 * Walks a real splash page through loading, readiness, exit and removal by moving a hand-set
 * clock, and compares its states, routes, log lines and pixels at chosen moments. The fixture puts
 * that clock under the shared Ticker, then pushes the page onto a navigator inside a full-screen
 * handler, so a test only has to reach a moment with advanceTo, send input and read the result.
 * The page can disappear while a test still runs, which is why it is held through a pointer that
 * clears itself. The ticker and the app mode belong to the whole process, so they are put back
 * after each test.
 */
#include "screens/splash/splash_screen.h"

#include "config/app_mode_config.h"
#include "navigation/navigator.h"
#include "platform/localization.h"
#include "platform/log.h"
#include "support/manual_clock.h"
#include "support/recorded_management_log.h"
#include "support/test_support.h"
#include "widgets/fullscreen_handler.h"
#include "widgets/ticker.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace zd {
namespace {

// A splash screen on the route "/splash" of a navigator, on a manual ticker, with a seeded scene
// and a management log that records its lines.
class SplashScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The texts come from the shipped translations beside the test program.
        Localization::instance().initialize("en");
        // The ticker gets the manual clock before the page is pushed; a page that began its waits
        // on real time would not follow advanceTo.
        Ticker::instance().useTimeSource(clock, [this] { return clock.now(); });
        managementLog = std::make_unique<test::RecordedManagementLog>(clock);

        navigator = new Navigator();
        navigator->setRoutes({
            {"/splash", [this] { return makeSplash(); }},
            {"/main-menu", [] { return new QLabel("menu"); }},
        });
        handler = std::make_unique<FullscreenHandler>(navigator, [this] { ++toggles; });
        // Small while the clocks run, so frames paint quickly; the grab test takes the full size.
        handler->resize(160, 90);
        handler->show();
        // The push below is reported here as well, so the list is cleared after it and holds only
        // the route changes a test causes itself.
        QObject::connect(navigator, &Navigator::routeChanged,
                         [this](const QString& name) { navigations.push_back(name.toStdString()); });
        navigator->pushNamed("/splash");
        navigations.clear();
        // The cast gives null if the route built some other kind of page. The fatal check then
        // keeps the test body from running, so tests may use splash without asking.
        splash = qobject_cast<SplashScreen*>(navigator->currentPage());
        ASSERT_NE(splash, nullptr);
    }
    // The handler and the log go while the manual clock still drives the ticker; only then does
    // the ticker return to real time. The app mode is set back because the rendering test changes
    // it to demo.
    void TearDown() override {
        handler.reset();
        managementLog.reset();
        Ticker::instance().useRealTime();
        AppModeConfig::initialize("debug");
    }

    // The random source has a fixed seed, so the scene is the same in every run. The hook is
    // handed over when the page is built, so a test that sets it must push a new page afterwards.
    QWidget* makeSplash() {
        auto* page = new SplashScreen(nullptr, std::make_unique<SeededUniformSource>(SeededRandom(7)));
        page->initializationHook = hook;
        return page;
    }
    // Takes a moment, not a length: going from 500 to 1490 moves the clock by 990 ms. Targets must
    // therefore rise through a test.
    void advanceTo(int64_t ms) { clock.advance(ms - clock.now()); }
    void click() { QTest::mouseClick(splash, Qt::LeftButton, {}, QPoint(640, 360)); }
    // True for exactly one such line, so a line logged twice fails the check just like a missing
    // one.
    bool logs(const std::string& line) const { return managementLog->count(line) == 1; }

    test::ManualClock clock;
    std::unique_ptr<test::RecordedManagementLog> managementLog;
    std::vector<std::string> navigations;
    std::function<void()> hook;
    Navigator* navigator = nullptr;
    std::unique_ptr<FullscreenHandler> handler;
    // Becomes null by itself when the page is deleted, which is how the tests see that it is gone
    // and avoid touching it.
    QPointer<SplashScreen> splash;
    // Counts the calls of the handler's toggle callback, which does nothing else here.
    int toggles = 0;
};

// Most changes are caught between two close rows: 1490 and 1510 enclose the end of the 1.5 s
// loading wait, and 2590 and 2610 enclose the replacement, about 600 ms after the click at 2000.
// The rows build on each other, so moving the accepted click moves every later time with it.
TEST_F(SplashScreenTest, TimelineFromStartToTheMainMenu) {
    struct Step {
        int64_t at;     // ms on the ticker's clock
        bool clickHere; // a click at this moment
        bool ready;     // expected after the step
        bool exiting;
        std::vector<std::string> routes;
        bool splashAlive;
    };
    const std::vector<Step> steps{
        {500, true, false, false, {"/splash"}, true},     // too early: nothing happens
        {1490, false, false, false, {"/splash"}, true},   // still loading
        {1510, false, true, false, {"/splash"}, true},    // ready
        {2000, true, true, true, {"/splash"}, true},      // the exit starts
        {2590, false, true, true, {"/splash"}, true},     // just before the replacement
        {2610, false, true, true, {"/main-menu"}, true},  // replaced; the splash fades beneath
        {3580, false, true, true, {"/main-menu"}, true},  // the fade still runs
        {3700, false, true, true, {"/main-menu"}, false}, // the fade has ended
    };
    EXPECT_TRUE(logs("Splash screen initializing")) << "logged at once";
    for (const auto& step : steps) {
        advanceTo(step.at);
        if (step.clickHere) {
            click();
        }
        // In the last row the page no longer exists, so that row's ready and exiting values are
        // not compared.
        if (splash) {
            EXPECT_EQ(splash->isReady(), step.ready) << step.at;
            EXPECT_EQ(splash->isExiting(), step.exiting) << step.at;
        }
        // The route list changes at the replacement, but the old page lives on for its fade, so
        // the two are checked apart: at 2610 the list holds only the menu while splash is not yet
        // null.
        EXPECT_EQ(navigator->routeNames(), step.routes) << step.at;
        EXPECT_EQ(!splash.isNull(), step.splashAlive) << step.at;
        if (step.at == 1510) {
            EXPECT_TRUE(logs("Initialization complete, ready for input"));
            EXPECT_FALSE(logs("Input detected, starting exit animation")) << "the early click did nothing";
        }
        if (step.at == 2590) {
            // 300 ms into the exit the prompt has faded out.
            EXPECT_EQ(splash->promptOpacity(), 0.0);
            EXPECT_TRUE(logs("Input detected, starting exit animation"));
        }
    }
}

TEST_F(SplashScreenTest, TheTwinkleCountsOnPastEachCycleAndTheOtherClocksRepeat) {
    // The twinkle clock repeats every 3 s; the scene hears it counting on, so what turns at other
    // than a whole number of turns a cycle does not jump back when the clock starts again.
    struct Step {
        int64_t at; // ms on the ticker's clock
        double twinkle;
    };
    const std::vector<Step> steps{{2970, 0.99}, {3030, 1.01}, {6030, 2.01}};
    for (const auto& step : steps) {
        advanceTo(step.at);
        const SplashSceneTimes times = splash->sceneTimes();
        // 3030 ms is 1.01 cycles of 3000 ms. A clock that started over would give 0.01 and miss by
        // a whole turn, while the tolerance of 0.011 allows 33 ms for the last frame lying a
        // little behind.
        EXPECT_NEAR(times.twinkle, step.twinkle, 0.011) << step.at;
        // These clocks start over instead of counting on, so they stay below 1 even at 6030 ms.
        EXPECT_GE(times.planet, 0.0) << step.at;
        EXPECT_LT(times.planet, 1.0) << step.at;
        EXPECT_LT(times.shootingStar, 1.0) << step.at;
    }
}

// The second click follows with no time between, the third comes 100 ms into the exit while the
// page is still there. A second exit begun at 1700 would navigate at about 2300, so running on to
// 4000 gives it ample time to show.
TEST_F(SplashScreenTest, TwoQuickClicksGiveOneExitAndOneNavigation) {
    advanceTo(1600);
    click();
    click();
    advanceTo(1700);
    click();
    advanceTo(4000);
    EXPECT_EQ(managementLog->count("Input detected, starting exit animation"), 1);
    EXPECT_EQ(navigations, std::vector<std::string>{"/main-menu"});
    EXPECT_EQ(navigator->routeNames(), std::vector<std::string>{"/main-menu"});
}

TEST_F(SplashScreenTest, KeysBeforeReadinessTravelOnAndFullScreenKeysNeverLeave) {
    // Qt offers an ignored key press to the parent widgets in turn, so false means that neither
    // the page nor a parent took the key.
    auto send = [&](int key, Qt::KeyboardModifiers modifiers = {}) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(splash, &event);
        return event.isAccepted();
    };
    advanceTo(1000);
    EXPECT_FALSE(send(Qt::Key_Space)) << "ignored before readiness, so it travels on";
    advanceTo(1600);
    ASSERT_TRUE(splash->isReady());
    // F11 and Alt+Enter toggle full screen through the handler, and the splash stays.
    QTest::keyClick(splash, Qt::Key_F11);
    QTest::keyClick(splash, Qt::Key_Return, Qt::AltModifier);
    EXPECT_EQ(toggles, 2);
    // Alt pressed alone, as it is first in every Alt+Enter, is no key press of its own either.
    EXPECT_FALSE(send(Qt::Key_Alt, Qt::AltModifier));
    EXPECT_FALSE(send(Qt::Key_Enter, Qt::AltModifier));
    // An exit wrongly begun by one of these keys at 1600 would have replaced the route at about
    // 2200, so its effect would be visible by now.
    advanceTo(3000);
    EXPECT_FALSE(splash->isExiting());
    EXPECT_EQ(navigator->routeNames(), std::vector<std::string>{"/splash"});
    // Any other key starts the exit.
    EXPECT_TRUE(send(Qt::Key_A));
    EXPECT_TRUE(splash->isExiting());
    EXPECT_FALSE(send(Qt::Key_B)) << "once exiting, keys travel on";
}

// The first page is deleted at 1000, before its loading wait ends. The second starts at 2000, is
// ready at 3500, is clicked at 3600 and is deleted at 3900, about 300 ms before its replacement is
// due. In both cases the clock then runs past the missed moment, so a callback left behind would
// show up.
TEST_F(SplashScreenTest, ClosingBeforeEitherWaitEndsChangesNothing) {
    advanceTo(1000);
    delete splash.data();
    advanceTo(2000);
    EXPECT_FALSE(logs("Initialization complete, ready for input"));
    EXPECT_TRUE(navigations.empty());

    navigator->pushNamed("/splash");
    splash = qobject_cast<SplashScreen*>(navigator->currentPage());
    advanceTo(3600);
    click();
    advanceTo(3900);
    delete splash.data();
    advanceTo(6000);
    // The single entry is this test's own push of the second page.
    EXPECT_EQ(navigations, std::vector<std::string>{"/splash"}) << "no navigation after the page went";
}

TEST_F(SplashScreenTest, AFailedInitializationOffersARetry) {
    int failures = 1;
    hook = [&failures] {
        // Only the first call throws: 1 > 0 is true and leaves 0, and the call made by the retry
        // finds 0 > 0 false.
        if (failures-- > 0) {
            throw std::runtime_error("assets unreadable");
        }
    };
    // The page from the setup was built with an empty hook, so it is replaced by one that carries
    // this hook. The clock has not moved yet, so the new page's wait also starts at the beginning.
    navigator->pushReplacementNamed("/splash");
    splash = qobject_cast<SplashScreen*>(navigator->currentPage());
    LogCapture capture;
    advanceTo(1600);
    EXPECT_TRUE(capture.contains("[SplashScreen] ERROR: assets unreadable"));
    EXPECT_TRUE(capture.contains("[SplashScreen] Stack trace: (not available)"));
    EXPECT_TRUE(logs("Initialization failed: assets unreadable"));
    ASSERT_EQ(navigator->dialogCount(), 1);
    // A failure leaves the page loading rather than ready, so input cannot start the exit behind
    // the dialog.
    EXPECT_TRUE(splash->isLoading());
    auto* title = navigator->findChild<QLabel*>("SplashErrorTitle");
    auto* text = navigator->findChild<QLabel*>("SplashErrorText");
    ASSERT_TRUE(title && text);
    EXPECT_EQ(title->text(), "Something went wrong");
    EXPECT_EQ(text->text(), "Something went wrong: assets unreadable");
    // A click beside the dialog does not close it.
    QTest::mouseClick(title->parentWidget()->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(navigator->dialogCount(), 1);
    auto* retry = navigator->findChild<QPushButton*>("SplashErrorRetry");
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->text(), "Retry");
    retry->click();
    EXPECT_EQ(navigator->dialogCount(), 0);
    // The wait starts again.
    advanceTo(1700);
    EXPECT_TRUE(splash->isLoading());
    advanceTo(3000);
    // The retry came at 1600, so readiness is due at 3100: not yet at 3000, but reached at 3200.
    EXPECT_FALSE(splash->isReady()) << "1.5 s after the retry, not after the first start";
    advanceTo(3200);
    EXPECT_TRUE(splash->isReady());
}

TEST_F(SplashScreenTest, TheUiBlockScalesWithTheHeight) {
    // The factor is the height divided by 300, held between 1 and 2, applied to a logo of 60 and a
    // font of 22. A height of 450 gives 1.5, hence 90 and 33; 200 is held at 1 and 900 at 2.
    const std::vector<std::tuple<int, double, double>> cases{
        {300, 60, 22}, {200, 60, 22}, {450, 90, 33}, {600, 120, 44}, {900, 120, 44}};
    handler->hide();
    for (const auto& [height, logo, font] : cases) {
        splash->resize(1280, height);
        EXPECT_DOUBLE_EQ(splash->logoSize(), logo) << height;
        EXPECT_DOUBLE_EQ(splash->titleFontSize(), font) << height;
    }
}

// The row depends on the app mode alone, so no page is needed. Each case sets that process-wide
// mode, and the last line returns it to debug for the tests that follow.
TEST(SplashVersionRow, ByBuildMode) {
    const std::vector<std::pair<const char*, std::vector<QString>>> cases{
        {"demo", {"DEMO", "v0.1.59-alpha"}},
        {"debug", {"v0.1.59-alpha"}},
        {"release", {"v0.1.59-alpha"}},
    };
    for (const auto& [mode, row] : cases) {
        AppModeConfig::initialize(mode);
        EXPECT_EQ(SplashScreen::versionRow(), row) << mode;
    }
    AppModeConfig::initialize("debug");
}

// The area must lie inside the image and must not be empty, or n would be 0. QRect's bottom and
// right are inclusive, so both loops use <=: an 8 by 8 area at the origin covers 0 to 7 each way,
// 64 pixels. Channel means are cut to whole numbers, not rounded.
QColor average(const QImage& image, const QRect& area) {
    double r = 0, g = 0, b = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            r += c.red();
            g += c.green();
            b += c.blue();
        }
    }
    const double n = static_cast<double>(area.width()) * area.height();
    return QColor(static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(b / n));
}

// Whether some pixel of the area passes the test.
bool anyPixel(const QImage& image, const QRect& area, const std::function<bool(QColor)>& test) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (test(image.pixelColor(x, y))) {
                return true;
            }
        }
    }
    // Also the answer for an empty area, where neither loop runs.
    return false;
}

TEST_F(SplashScreenTest, RendersTheSceneLogoTitlePromptAndVersion) {
    // The badge appears in the demo row only, and the checks below look for it.
    AppModeConfig::initialize("demo");
    // Painted only when grabbed.
    handler->hide();
    splash->resize(1280, 720);
    // The grabs are kept beside the other test output, for a person to look at.
    const QString folder = QDir::temp().filePath("zd_splash_screen_test");
    QDir().mkpath(folder);
    const QString out = QDir(folder).filePath("splash_screen_%1.png");
    // Colours are judged by which channel leads and by rough brightness, because gradients,
    // blending and smoothed text edges do not give exact values.
    auto violet = [](QColor c) { return c.blue() > c.red() && c.blue() > c.green() && c.blue() > 0x60; };
    auto pale = [](QColor c) { return c.red() > 0xA0 && c.green() > 0xA0 && c.blue() > 0xA0; };
    // One moment lies before the loading wait ends at 1500 and one after it, so the same slot is
    // seen once with the indicator and once with the prompt.
    for (const auto& [at, name] : std::vector<std::pair<int64_t, QString>>{{1000, "1s"}, {2500, "2_5s"}}) {
        advanceTo(at);
        const QImage shot = splash->grab().toImage().convertToFormat(QImage::Format_RGB32);
        shot.save(out.arg(name));
        // The corner stands for the dark sky and is also the measure that the planet must
        // outshine.
        const QColor corner = average(shot, QRect(0, 0, 8, 8));
        EXPECT_LT(std::max({corner.red(), corner.green(), corner.blue()}), 0x20) << name.toStdString();
        // The mean over 200 by 200 pixels keeps single bright points from deciding; red and blue
        // both above green make it a purple tint.
        const QColor planet = average(shot, QRect(0, 520, 200, 200));
        EXPECT_GT(planet.red(), planet.green()) << name.toStdString();
        EXPECT_GT(planet.blue(), planet.green()) << name.toStdString();
        EXPECT_GT(planet.red() + planet.green() + planet.blue(), corner.red() + corner.green() + corner.blue());
        EXPECT_TRUE(anyPixel(shot, splash->logoBox().toRect(), violet)) << name.toStdString();
        EXPECT_TRUE(anyPixel(shot, splash->titleBox().toRect(), pale)) << name.toStdString();
        // The lower right strip, from x 1060 and y 680, holds both the badge and the version, so
        // the two are told apart by colour: blue well ahead of green for the one, nearly equal
        // channels for the other.
        const QRect badge(1280 - 220, 720 - 40, 220, 40);
        EXPECT_TRUE(anyPixel(shot, badge, [](QColor c) { return c.blue() > 0x80 && c.blue() > c.green() + 0x30; }))
            << "the badge";
        // Dark background can be nearly neutral too, so the red channel must also exceed 0x48
        // before a pixel counts as grey text.
        EXPECT_TRUE(anyPixel(shot, badge, [](QColor c) {
            return std::abs(c.red() - c.green()) < 12 && std::abs(c.green() - c.blue()) < 12 && c.red() > 0x48;
        })) << "the grey version";
        const QRect slot = splash->promptSlot().toRect();
        if (at == 1000) {
            EXPECT_TRUE(anyPixel(shot, slot, violet)) << "the loading indicator";
        } else {
            EXPECT_TRUE(anyPixel(shot, slot, pale)) << "the prompt";
        }
    }
}

} // namespace
} // namespace zd
