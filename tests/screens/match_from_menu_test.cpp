// A person's whole road through the program with the mouse: the splash, the main menu, the game
// setup dialog, a match against the computer to its result banner, and back to the menu.
//
// The program starts as its entry starts it (the start-up steps, the application root, the first
// route), offscreen at 1280 × 800 and at time scale 0, with the frame ticker on a manual clock the
// script moves between its inputs. Every input is a mouse press and release at a point of the
// window; the script reads the screen (what is shown, highlighted and enabled) and the match's
// state to decide, but never calls an operation of the match or a slot of a widget. Each build
// mode is run once per test program process; the tests below read what that run recorded.

#include "config/app_mode_config.h"
#include "game/core/models/player_state.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/unified/unified_game_controller.h"
#include "navigation/navigator.h"
#include "platform/async.h"
#include "platform/localization.h"
#include "platform/log.h"
#include "screens/debug/debug_gameplay_screen.h"
#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/widgets/game_mode_dialog.h"
#include "screens/debug/widgets/unified_game_screen_body.h"
#include "screens/my_app.h"
#include "screens/start_up.h"
#include "support/coarse_frames.h"
#include "support/loopback_port.h"
#include "support/manual_clock.h"
#include "support/scripted_match_person.h"
#include "support/test_support.h"
#include "support/ui_driver.h"
#include "widgets/material_colors.h"
#include "widgets/ticker.h"
#include "widgets/widget_test_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QScreen>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::clickableNamed;
using test::clickNamed;
using test::freeLoopbackPort;

// The match's seed: the computer's personality is the list's first, the person plays Sun.
constexpr uint32_t kSeed = 5;
// The longest the whole road may take on the clock on the wall: a guard against a stalled match,
// not a speed check, so it leaves room for a loaded machine under the sanitizers. CTest's own
// limit for the roads is longer still, so this one is the one that reports.
constexpr auto kWallLimit = std::chrono::seconds(1380);
constexpr int kStepMs = 50;

const char* const kTimeOutLines[] = {"[CardActivationManager] waitForDisplayComplete timed out after 5s",
                                     "[UnifiedGameController] WARNING: Animation wait timed out after 15s"};

// What one run of the road found; the tests read it.
struct RoadRecord {
    bool ran = false;
    // Why the road stopped before its end, with the seed; empty when it went all the way.
    std::string failure;
    std::vector<std::string> routesAtMenu;
    QString dialogTitle;
    bool reachedGameOver = false;
    // What the scripted person saw and did in the match.
    test::MatchPlayRecord match;
    std::vector<std::string> routesAfterBack;
    std::vector<std::string> console;
    QImage firstTurn, moonTurn;
    // Where the probes look, in window coordinates, at the first turn.
    QRect boardFrame, handFrame, endTurn;
};

// The whole program in this process, driven by a scripted person.
class ScriptedProgramRun {
public:
    ScriptedProgramRun(const char* appMode, bool playsMatch, RoadRecord& record)
        : m_mode(appMode), m_playsMatch(playsMatch), m_record(record), m_log(false) {}

    // Plays at this size and stops once the first turn is over, grabbing the screen itself into
    // the file (a real display's picture of the real window).
    void grabScreenAfterFirstTurn(QSize size, QString file) {
        m_size = size;
        m_screenShot = std::move(file);
    }

    void run() {
        m_wall.start();
        m_record.ran = true;
        setTimeScale(0);
        MyApp::applyTheme(*qApp);
        Ticker::instance().useTimeSource(m_clock, [this] { return m_clock.now(); });
        // Coarse frames: every frame repaints the animated pages, and the script needs only their ends.
        Ticker::instance().setFrameIntervalMs(100);
        m_clock.setLongestStepMs(100);
        DebugGameplayScreen::setSeedForTesting(kSeed);
        StartUpOptions options;
        options.appMode = m_mode;
        // Not the management service's port: the test that runs the program as its own process
        // serves that one, and this program's frames must not reach it.
        options.managementPort = freeLoopbackPort();
        test::runTask(startUp(&m_window, options), std::chrono::seconds(120));
        m_window.resize(m_size);
        m_window.show();
        road();
        m_record.console = m_log.lines();
        DebugGameplayScreen::setSeedForTesting(std::nullopt);
    }

    ~ScriptedProgramRun() {
        m_person.reset();
        Ticker::instance().useRealTime();
    }

private:
    // --- Time ---
    void step(int ms = kStepMs) { m_clock.advance(ms); }
    bool outOfTime() const { return m_wall.elapsed() > std::chrono::milliseconds(kWallLimit).count(); }
    // Steps until the condition holds, at most limitMs of the manual clock.
    bool stepUntil(const std::function<bool()>& done, int limitMs = 10000) {
        for (int waited = 0; waited <= limitMs; waited += kStepMs) {
            if (done()) {
                return true;
            }
            step();
        }
        return done();
    }
    void fail(const std::string& why) {
        if (m_record.failure.empty()) {
            m_record.failure = why + " (seed " + std::to_string(kSeed) + ")";
            // The match's last lines say where it stood (the music and the management link go
            // on whatever happens).
            std::vector<std::string> lines;
            for (const std::string& line : m_log.lines()) {
                if (line.rfind("[ManagementLogClient]", 0) != 0 && line.rfind("[MusicController]", 0) != 0) {
                    lines.push_back(line);
                }
            }
            for (size_t i = lines.size() > 60 ? lines.size() - 60 : 0; i < lines.size(); ++i) {
                std::fprintf(stderr, "   | %s\n", lines[i].c_str());
            }
            const QImage last = test::grabWindow(&m_window);
            test::saveShot(last, "match_from_menu_last_grab");
        }
    }

    Navigator* navigator() const { return m_window.findChild<Navigator*>(); }
    std::vector<std::string> routes() const {
        Navigator* nav = navigator();
        return nav ? nav->routeNames() : std::vector<std::string>{};
    }

    // --- The road ---
    void road() {
        if (!stepUntil([&] { return routes() == std::vector<std::string>{"/splash"}; })) {
            return fail("the program did not open on the splash");
        }
        // The splash takes a click once it is ready.
        if (!test::passSplash(
                m_clock, m_window, [&](int ms) { step(ms); },
                [&](const std::function<bool()>& done) { return stepUntil(done); },
                [&] { return routes() == std::vector<std::string>{"/main-menu"}; })) {
            return fail("the splash did not give way to the main menu");
        }
        m_record.routesAtMenu = routes();

        const QString entry =
            QString::fromStdString(tr(AppModeConfig::isDemo() ? "main_menu.gameplay_demo" : "debug.gameplay"));
        if (!stepUntil([&] { return clickableNamed(entry) != nullptr; }) || !clickNamed(entry)) {
            return fail("no menu entry \"" + entry.toStdString() + "\" to click");
        }
        GameModeDialog* dialog = nullptr;
        if (!stepUntil([&] { return (dialog = m_window.findChild<GameModeDialog*>()) && dialog->isVisible(); })) {
            return fail("the game setup dialog did not open");
        }
        m_record.dialogTitle = dialog->accessibleName();
        if (!m_playsMatch) {
            return;
        }
        startPerson();
        if (!m_person->chooseOpponentAndStart()) {
            return;
        }
        if (!stepUntil([&] { return routes() == std::vector<std::string>{"/main-menu", "/debug-gameplay"}; })) {
            return fail("START GAME did not open the match");
        }
        playMatch();
        if (!m_record.failure.empty()) {
            return;
        }
        leaveMatch();
    }

    // --- The match ---
    void startPerson() {
        test::ScriptedMatchPerson::Hooks hooks;
        hooks.fail = [this](const std::string& why) { fail(why); };
        hooks.outOfTime = [this] { return outOfTime(); };
        hooks.onOwnMainPhase = [this](int64_t turn) { grabMainPhase(turn); };
        hooks.introShot = "match_from_menu_intro";
        hooks.resultShot = "match_from_menu_result";
        m_person.emplace(m_window, m_clock, m_log, m_record.match, std::move(hooks));
    }

    void playMatch() {
        if (!m_person->playToResult()) {
            return;
        }
        m_record.reachedGameOver = m_record.match.reachedGameOver;
    }

    void grabMainPhase(int64_t turn) {
        UnifiedGameScreenBody* body = m_person->body();
        if (turn == 1 && m_record.firstTurn.isNull()) {
            // Wait for the hand and the fade-in before the picture.
            step(1200);
            m_record.firstTurn = test::grabWindow(&m_window);
            test::saveShot(m_record.firstTurn, "match_from_menu_first_turn");
            m_record.boardFrame = windowRect(body, body->frameRect(BodyPanel::gameBoard));
            m_record.handFrame = windowRect(body, body->frameRect(BodyPanel::handArea));
            if (QWidget* endTurn = clickableNamed("END TURN", false)) {
                m_record.endTurn = windowRect(endTurn, endTurn->rect());
            }
        }
        if (turn == 2 && !m_screenShot.isEmpty()) {
            step(1200);
            QApplication::primaryScreen()->grabWindow(0).save(m_screenShot);
            fail("stopped after the first turn for the screen grab");
            return;
        }
        if (turn == 4 && m_record.moonTurn.isNull()) {
            step(600);
            m_record.moonTurn = test::grabWindow(&m_window);
            test::saveShot(m_record.moonTurn, "match_from_menu_moon_turn");
        }
    }

    static QRect windowRect(QWidget* widget, QRect local) {
        return test::ScriptedMatchPerson::windowRect(widget, local);
    }

    void leaveMatch() {
        if (!m_person->leave()) {
            return;
        }
        m_record.routesAfterBack = routes();
    }

    const char* m_mode;
    bool m_playsMatch;
    QSize m_size{1280, 800};
    QString m_screenShot;
    RoadRecord& m_record;
    LogCapture m_log;
    test::ManualClock m_clock;
    QMainWindow m_window;
    QElapsedTimer m_wall;
    std::optional<test::ScriptedMatchPerson> m_person;
};

// The road in each build mode: a demo build plays a whole match; a debug build stops once its
// DEV entry has opened the setup dialog.
struct Road {
    const char* appMode;
    bool playsMatch;
};

// One run per build mode and process, kept for the tests that read it.
const RoadRecord& roadOf(const Road& road) {
    static std::map<std::string, RoadRecord> runs;
    auto [it, fresh] = runs.try_emplace(road.appMode);
    if (fresh) {
        ScriptedProgramRun run(road.appMode, road.playsMatch, it->second);
        run.run();
        if (road.playsMatch) {
            const test::MatchPlayRecord& match = it->second.match;
            std::printf("[DemoBuildRoad] seed %u, the match %s in turn %lld, digest=%016llx\n",
                        static_cast<unsigned>(kSeed), it->second.reachedGameOver ? "ended" : "did not end",
                        static_cast<long long>(match.finalTurn),
                        static_cast<unsigned long long>(match.finalDigest.value_or(0)));
        }
    }
    return it->second;
}

const Road kDemo{"demo", true};
const Road kDebug{"debug", false};

QColor shade(const MaterialSwatch& color, int level) { return QColor::fromRgba(color.shade(level)); }

// A pixel on the left border of a frame, half way down.
QPoint borderPixel(const QRect& frame) { return QPoint(frame.left() + 1, frame.center().y()); }

double meanLightness(const QImage& image, const QRect& area, const QRect& except) {
    double sum = 0;
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); y += 4) {
        for (int x = area.left(); x <= area.right(); x += 4) {
            if (!except.contains(x, y)) {
                sum += image.pixelColor(x, y).lightnessF();
                ++count;
            }
        }
    }
    return count ? sum / count : 0;
}

// --- A demo build: the whole match ---

class DemoBuildRoad : public ::testing::Test {
protected:
    const RoadRecord& record() { return roadOf(kDemo); }
    void SetUp() override { ASSERT_TRUE(record().failure.empty()) << record().failure; }
};

TEST_F(DemoBuildRoad, TheSplashGivesWayToTheMenuAndItsDemoEntryOpensTheDemoSetup) {
    EXPECT_EQ(record().routesAtMenu, std::vector<std::string>{"/main-menu"});
    EXPECT_EQ(record().dialogTitle, "DEMO MODE");
}

TEST_F(DemoBuildRoad, TheMatchReachesGameOverWithTheRightBanner) {
    ASSERT_TRUE(record().reachedGameOver);
    ASSERT_TRUE(record().match.winnerText.has_value());
    const QString title = *record().match.winnerText == record().match.personSideName
                              ? QString::fromStdString(record().match.personSideName) + " WINS!"
                              : QStringLiteral("DEFEAT");
    EXPECT_TRUE(record().match.bannerTexts.contains(title)) << record().match.bannerTexts.join(" | ").toStdString();
    EXPECT_TRUE(
        record().match.bannerTexts.contains((record().match.finalTurn == 1 ? QStringLiteral("Completed in %1 turn")
                                                                           : QStringLiteral("Completed in %1 turns"))
                                                .arg(record().match.finalTurn)))
        << record().match.bannerTexts.join(" | ").toStdString();
}

TEST_F(DemoBuildRoad, ACardWasCastThroughTheHandAndABattleActionTakenThroughThePopup) {
    EXPECT_GE(record().match.cardsCast, 1);
    EXPECT_GE(record().match.battlePopupActions, 1);
}

TEST_F(DemoBuildRoad, BackReturnsToTheMenuBeneathAndLeavesNothingRunning) {
    EXPECT_EQ(record().routesAfterBack, std::vector<std::string>{"/main-menu"});
    EXPECT_TRUE(record().match.screenDestroyed);
    EXPECT_TRUE(record().match.controllerDisposed);
    EXPECT_TRUE(record().match.linesAfterBack.empty()) << record().match.linesAfterBack.front();
}

TEST_F(DemoBuildRoad, NoWaitOfTheMatchTimedOut) {
    for (const char* line : kTimeOutLines) {
        for (const std::string& logged : record().console) {
            EXPECT_EQ(logged.find(line), std::string::npos) << logged;
        }
    }
}

TEST_F(DemoBuildRoad, TheIntroShowsTheVersusBadgeOnBlack) {
    const QImage& shot = record().match.intro;
    ASSERT_FALSE(shot.isNull());
    for (const QPoint corner : {QPoint(2, 2), QPoint(shot.width() - 3, 2), QPoint(2, shot.height() - 3),
                                QPoint(shot.width() - 3, shot.height() - 3)}) {
        EXPECT_LT(shot.pixelColor(corner).lightness(), 20) << test::describePixel(shot, corner);
    }
    const QPoint centre = shot.rect().center();
    const QColor c = shot.pixelColor(centre);
    EXPECT_TRUE(c.red() > 150 && c.red() > 2 * c.green() && c.red() > 2 * c.blue())
        << test::describePixel(shot, centre);
}

TEST_F(DemoBuildRoad, TheFirstTurnShowsTheSunFrameTheEndTurnButtonAndTheHand) {
    const QImage& shot = record().firstTurn;
    ASSERT_FALSE(shot.isNull());
    const QPoint border = borderPixel(record().boardFrame);
    EXPECT_LE(test::colorDistance(shot.pixelColor(border), shade(MaterialColors::amber, 600)), 12)
        << test::describePixel(shot, border);
    ASSERT_FALSE(record().endTurn.isEmpty());
    const QColor green = shade(MaterialColors::green, 700);
    EXPECT_GT(test::countPixels(shot, record().endTurn, [&](QColor c) { return test::colorDistance(c, green) <= 12; }),
              record().endTurn.width() * record().endTurn.height() / 4);
    EXPECT_GT(test::countPixels(shot, record().handFrame.adjusted(8, 8, -8, -8),
                                [](QColor c) { return c.saturation() > 60 && c.lightness() > 50; }),
              2000)
        << "no card faces in the hand band";
}

TEST_F(DemoBuildRoad, TheFirstMoonTurnShowsTheMoonFrame) {
    const QImage& shot = record().moonTurn;
    ASSERT_FALSE(shot.isNull()) << "the match ended before turn 4";
    const QPoint border = borderPixel(record().boardFrame);
    EXPECT_LE(test::colorDistance(shot.pixelColor(border), shade(MaterialColors::blue, 400)), 12)
        << test::describePixel(shot, border);
}

TEST_F(DemoBuildRoad, TheResultCardSitsOverADarkenedBoard) {
    const QImage& shot = record().match.result;
    ASSERT_FALSE(shot.isNull());
    ASSERT_FALSE(record().match.resultCard.isEmpty());
    const QPoint centre = record().match.resultCard.center();
    const QColor c = shot.pixelColor(centre);
    const bool green = c.green() > c.red() + 30 && c.green() > c.blue();
    const bool red = c.red() > c.green() + 30 && c.red() > c.blue();
    EXPECT_TRUE(green || red) << test::describePixel(shot, centre);
    const QImage& before = record().moonTurn.isNull() ? record().firstTurn : record().moonTurn;
    EXPECT_LT(meanLightness(shot, record().boardFrame, record().match.resultCard),
              meanLightness(before, record().boardFrame, QRect()) * 0.8);
}

// --- A debug build: its DEV entry ---

TEST(DebugBuildRoad, TheDevEntryOpensTheDebugSetup) {
    const RoadRecord& record = roadOf(kDebug);
    ASSERT_TRUE(record.failure.empty()) << record.failure;
    EXPECT_EQ(record.routesAtMenu, std::vector<std::string>{"/main-menu"});
    EXPECT_EQ(record.dialogTitle, "DEBUG GAME SETUP");
}

// --- The real window under a virtual display (scripts/match-shot.sh) ---

// Runs only when a file is named for the picture: the script starts this test on Xvfb at
// 1920 × 1080 with the real display platform, for a person to look at the result.
TEST(RealWindowRoad, GrabsTheScreenAfterTheFirstTurn) {
    const QString file = qEnvironmentVariable("ZD_REAL_WINDOW_SHOT");
    if (file.isEmpty()) {
        GTEST_SKIP() << "set ZD_REAL_WINDOW_SHOT (scripts/match-shot.sh does)";
    }
    RoadRecord record;
    {
        ScriptedProgramRun run("demo", true, record);
        run.grabScreenAfterFirstTurn(QSize(1920, 1080), file);
        run.run();
    }
    EXPECT_EQ(record.failure.rfind("stopped after the first turn", 0), 0u) << record.failure;
    const QImage shot(file);
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), QSize(1920, 1080));
}

} // namespace
} // namespace zd
