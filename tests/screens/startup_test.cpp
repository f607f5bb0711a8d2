// Runs the real program offscreen and talks to it as the management service would.

#include "platform/files.h"
#include "platform/log.h"
#include "screens/start_up.h"
#include "services/demo_reset_service.h"
#include "support/test_support.h"
#include "widgets/confirm_dialog.h"
#include "widgets/widget_test_support.h"

#include <QLabel>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtGlobal>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace zd {
namespace {

// Each test starts the program itself as a separate process, after any changes with setEnv, and
// follows it through the text gathered in output.
class ProgramRun : public ::testing::Test {
protected:
    void SetUp() override {
        // Starts from the caller's environment and overrides what would tie a run to this machine:
        // the data folders point into a temporary directory, and login or monitor settings from
        // the shell are dropped.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("LOCALAPPDATA", data.path());
        env.insert("XDG_RUNTIME_DIR", data.path());
        // In a sanitizer build, leaks reported at exit would change the exit code, which the stop
        // test expects to be 0.
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        env.remove("AUTO_TEST_USERNAME");
        env.remove("AUTO_TEST_PASSWORD");
        env.remove("WINDOW_MONITOR");
        program.setProcessEnvironment(env);
        // Both channels arrive as one stream, so the tests can compare the positions of lines
        // wherever they were written.
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.setProgram(QString::fromStdString(executableFolder() + "/zerith_dromen"));
    }
    // A failed assertion can end a test with the program still running, so it is stopped here.
    void TearDown() override {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
    }
    // processEnvironment returns a copy, so the changed copy has to be set again. It applies to
    // the next start, not to a program already running.
    void setEnv(const char* name, const char* value) {
        auto env = program.processEnvironment();
        env.insert(name, value);
        program.setProcessEnvironment(env);
    }
    // Searches everything gathered since output was last cleared, so a fragment split over two
    // reads is found, and one that arrived earlier succeeds at once. To wait for a line to come
    // again, clear output first.
    bool waitForOutput(const std::string& fragment, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        return test::spinUntil(
            [&] {
                output += program.readAll().toStdString();
                return output.find(fragment) != std::string::npos;
            },
            limit);
    }

    // Declared before program so that it is destroyed after it: the folder outlives the process
    // that writes into it.
    QTemporaryDir data;
    QProcess program;
    std::string output;
};

// One test, run in order: a second program started in parallel would race for the
// service's fixed loopback port.
TEST_F(ProgramRun, StartsAloneThenObeysTheManagementStopCommand) {
    {
        // The offscreen platform offers one display, so asking for the third must end in the
        // default placement with a notice.
        setEnv("WINDOW_MONITOR", "3");
        program.start();
        ASSERT_TRUE(program.waitForStarted(10000));
        ASSERT_TRUE(waitForOutput("[GameClient] Application started")) << output;
        EXPECT_NE(output.find("[GameClient] App mode: "), std::string::npos);
        EXPECT_NE(output.find("[GameClient] WINDOW_MONITOR=3 requested but only 1 display(s) detected — using default "
                              "placement"),
                  std::string::npos)
            << output;
        EXPECT_NE(output.find("[GameClient] Opening at primary display work area: "), std::string::npos);
        // The test's own server does not exist yet in this first run: a failed connection is
        // logged, and the start goes on regardless.
        EXPECT_NE(output.find("[ManagementLogClient] Failed to connect"), std::string::npos);
        EXPECT_NE(output.find("[GameClient] Building MyApp widget"), std::string::npos);
        // The order of the start.
        EXPECT_LT(output.find("App mode"), output.find("WINDOW_MONITOR"));
        EXPECT_NE(output.find("[GameClient] Database initialization complete"), std::string::npos) << output;
        // A line that is missing has position npos, the largest value, so a comparison fails when
        // its left line is absent but not when only its right one is. Chaining the steps closes
        // that gap, as each right line is the left one of the next comparison and the last line
        // has its own check.
        EXPECT_LT(output.find("Initializing database..."), output.find("Loading UI settings"));
        EXPECT_LT(output.find("Loading UI settings"), output.find("Initializing tile art manager..."));
        EXPECT_LT(output.find("Initializing tile art manager..."), output.find("Loading map data..."));
        EXPECT_LT(output.find("Loading map data..."), output.find("Building MyApp widget"));
        EXPECT_NE(output.find("[GameClient] Audio system initialized: 25 sound spots"), std::string::npos) << output;
        EXPECT_LT(output.find("Initializing VFX database..."), output.find("Initializing audio system..."));
        EXPECT_LT(output.find("Initializing audio system..."), output.find("Building MyApp widget"));
        EXPECT_NE(output.find("[GameClient] Avatar system initialized: 44 items"), std::string::npos) << output;
        EXPECT_LT(output.find("Audio system initialized"), output.find("Initializing avatar system..."));
        EXPECT_LT(output.find("Avatar system initialized"), output.find("Building MyApp widget"));
    }
    program.kill();
    program.waitForFinished(5000);
    // The start-up lines of the first run are still in here, and without this the wait for
    // "Application started" would succeed before the second run had printed it.
    output.clear();

    QWebSocketServer server("management", QWebSocketServer::NonSecureMode);
    // The program uses a fixed port, so the test cannot choose another; if it is taken, the rest
    // is skipped rather than failed.
    if (!server.listen(QHostAddress::LocalHost, 9000)) {
        GTEST_SKIP() << "port 9000 on the loopback is taken";
    }
    QWebSocket* peer = nullptr;
    std::vector<nlohmann::json> frames;
    QObject::connect(&server, &QWebSocketServer::newConnection, [&] {
        peer = server.nextPendingConnection();
        QObject::connect(peer, &QWebSocket::textMessageReceived, [&](const QString& text) {
            // Text that is not JSON becomes a discarded value instead of an exception thrown
            // through Qt's signal delivery.
            frames.push_back(nlohmann::json::parse(text.toStdString(), nullptr, false));
        });
    });
    program.start();
    ASSERT_TRUE(program.waitForStarted(10000));
    // A first frame also proves that peer is set, which the sends below rely on.
    ASSERT_TRUE(test::spinUntil([&] { return !frames.empty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(frames.front().value("type", ""), "register");
    ASSERT_TRUE(waitForOutput("[GameClient] Application started")) << output;

    peer->sendTextMessage(R"({"type":"command","command":"Stop"})");
    // Waiting for this line proves that "Stop" was received before "stop" is sent, so the single
    // execution found later belongs to the second command.
    ASSERT_TRUE(waitForOutput("[GameClient] Received command from Management GUI: Stop"));
    peer->sendTextMessage(R"({"type":"command","command":"stop"})");
    // Keep serving while the program shuts down, so its closing frames are answered.
    ASSERT_TRUE(test::spinUntil([&] { return program.state() == QProcess::NotRunning; }, std::chrono::seconds(15)));
    // The process can print more between the last read and its end, so the rest is fetched before
    // the checks.
    output += program.readAll().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_NE(output.find("[GameClient] Executing stop command..."), std::string::npos);
    EXPECT_NE(output.find("[GameClient] Exiting gracefully..."), std::string::npos);
    const auto first = output.find("Executing stop command");
    EXPECT_EQ(output.find("Executing stop command", first + 1), std::string::npos)
        << "a command in another letter case is only logged";
    // The condition is never true, so this simply runs the event loop for 50 ms and lets frames
    // still on their way reach the list.
    test::spinUntil([] { return false; }, std::chrono::milliseconds(50));
    int stopped = 0;
    for (const auto& frame : frames) {
        stopped += frame.value("type", "") == "status" && frame.value("status", "") == "stopped" ? 1 : 0;
    }
    EXPECT_EQ(stopped, 2);
}

// The handler is the entry's first step: a toolkit error raised while the application object
// is made (here no display platform can be loaded) is already reported as the program's own.
TEST_F(ProgramRun, AToolkitErrorWhileTheApplicationObjectIsMadeIsReported) {
    // Replaces the offscreen platform from the setup with a name for which no plugin exists.
    setEnv("QT_QPA_PLATFORM", "no_such_platform");
    program.start();
    ASSERT_TRUE(program.waitForStarted(10000));
    // Only the end of the process is awaited, not its exit code: Qt ends the program with a fatal
    // message when it finds no platform plugin.
    ASSERT_TRUE(test::spinUntil([&] { return program.state() == QProcess::NotRunning; }, std::chrono::seconds(30)));
    output += program.readAll().toStdString();
    EXPECT_NE(output.find("[GameClient] QT TOOLKIT ERROR: "), std::string::npos) << output;
    EXPECT_NE(output.find("[GameClient] Stack trace: "), std::string::npos) << output;
    EXPECT_EQ(output.find("[GameClient] App mode: "), std::string::npos) << "nothing else started";
}

// Installing the handler again (every start-up of a test program does) keeps the one handler: a
// second one would hand each message on to itself for ever.
TEST(ToolkitErrorHandler, IsInstalledOnceAndReportsEachCriticalMessageOnce) {
    installToolkitErrorHandler();
    installToolkitErrorHandler();
    LogCapture capture;
    qCritical("the toolkit broke");
    qWarning("a plain warning");
    int reported = 0;
    // Whole lines are compared and counted, so a message reported by two handlers would give 2.
    for (const std::string& line : capture.lines()) {
        reported += line == "[GameClient] QT TOOLKIT ERROR: the toolkit broke" ? 1 : 0;
        EXPECT_EQ(line.find("a plain warning"), std::string::npos) << "warnings go to the toolkit alone";
    }
    EXPECT_EQ(reported, 1);
}

// The demo reset's notice fills the window with what is about to go and waits for Continue.
TEST(DemoResetNotice, ShowsWhatWillBeDeletedAndWaitsForContinue) {
    QMainWindow window;
    window.resize(1280, 720);
    window.show();
    bool done = false;
    // The lambda captures nothing and takes its pointers as parameters: parameters are copied into
    // the coroutine's frame, while captures would live in the lambda object, which is gone after
    // this statement. The task is kept in a variable while it waits for the button.
    [[maybe_unused]] auto notice = [](QMainWindow* w, bool* finished) -> QCoro::Task<void> {
        co_await showDemoResetNotice(w, DemoResetService::kResetNotice);
        *finished = true;
    }(&window, &done);
    QCoreApplication::processEvents();
    QWidget* page = window.centralWidget();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->objectName(), "DemoResetNotice");
    auto* dialog = page->findChild<ConfirmDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->spec().text.toStdString(), DemoResetService::kResetNotice);
    const QImage shot = test::renderWidget(*page);
    test::saveShot(shot, "demo_reset_notice");
    // A dark page with the lighter dialog in its middle and the blue Continue button.
    EXPECT_LT(shot.pixelColor(20, 20).lightness(), 40);
    // The button's geometry is relative to the dialog and the dialog's position to the page, so
    // their sum gives the rectangle in the page's image.
    const QRect button = dialog->buttons().front()->geometry().translated(dialog->pos());
    EXPECT_GT(test::countPixels(shot, button, [](QColor c) { return c.blue() > 180 && c.red() < 120; }), 50);
    EXPECT_FALSE(done);
    QTest::mouseClick(dialog->buttons().front(), Qt::LeftButton);
    // The waiting coroutine may need a few rounds of events to resume after the click. The limit
    // of five makes a notice that never finishes fail instead of hanging.
    for (int i = 0; i < 5 && !done; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(done);
}

} // namespace
} // namespace zd
