// Runs the real program offscreen and talks to it as the management service would.

#include "platform/files.h"
#include "platform/log.h"
#include "screens/start_up.h"
#include "services/demo_reset_service.h"
#include "support/test_support.h"
#include "widgets/confirm_dialog.h"
#include "widgets/widget_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLockFile>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtGlobal>

#include <SQLiteCpp/SQLiteCpp.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace zd {
namespace {

class ProgramRun : public ::testing::Test {
protected:
    void SetUp() override {
        // Every start of the program reaches for the management service's fixed loopback port:
        // the runs of these tests, in this test program or another one, take turns. A turn held
        // by a program that has ended is free at once; a long one is never taken over.
        turn.setStaleLockTime(0);
        ASSERT_TRUE(turn.tryLock(120000)) << "another program run holds " << turn.fileName().toStdString();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("LOCALAPPDATA", data.path());
        env.insert("XDG_RUNTIME_DIR", data.path());
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        env.remove("AUTO_TEST_USERNAME");
        env.remove("AUTO_TEST_PASSWORD");
        env.remove("WINDOW_MONITOR");
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.setProgram(QString::fromStdString(executableFolder() + "/zerith_dromen"));
    }
    void TearDown() override {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
    }
    void setEnv(const char* name, const char* value) {
        auto env = program.processEnvironment();
        env.insert(name, value);
        program.setProcessEnvironment(env);
    }
    bool waitForOutput(const std::string& fragment, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        return test::spinUntil(
            [&] {
                output += program.readAll().toStdString();
                return output.find(fragment) != std::string::npos;
            },
            limit);
    }

    // Starts the program, waits until it has started, and ends it.
    std::string startAndEnd() {
        output.clear();
        program.start();
        if (!program.waitForStarted(10000)) {
            return "did not start";
        }
        const bool started = waitForOutput("[GameClient] Application started");
        program.kill();
        program.waitForFinished(5000);
        output += program.readAll().toStdString();
        return started ? std::string() : "never started: " + output;
    }

    QLockFile turn{QDir::tempPath() + "/zerith_dromen_program_run.lock"};
    QTemporaryDir data;
    QProcess program;
    std::string output;
};

// One test, run in order: a second program started in parallel would race for the
// service's fixed loopback port.
TEST_F(ProgramRun, StartsAloneThenObeysTheManagementStopCommand) {
    {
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
        EXPECT_NE(output.find("[ManagementLogClient] Failed to connect"), std::string::npos);
        EXPECT_NE(output.find("[GameClient] Building MyApp widget"), std::string::npos);
        // The order of the start.
        EXPECT_LT(output.find("App mode"), output.find("WINDOW_MONITOR"));
        EXPECT_NE(output.find("[GameClient] Database initialization complete"), std::string::npos) << output;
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
    output.clear();

    QWebSocketServer server("management", QWebSocketServer::NonSecureMode);
    if (!server.listen(QHostAddress::LocalHost, 9000)) {
        GTEST_SKIP() << "port 9000 on the loopback is taken";
    }
    QWebSocket* peer = nullptr;
    std::vector<nlohmann::json> frames;
    QObject::connect(&server, &QWebSocketServer::newConnection, [&] {
        peer = server.nextPendingConnection();
        QObject::connect(peer, &QWebSocket::textMessageReceived, [&](const QString& text) {
            frames.push_back(nlohmann::json::parse(text.toStdString(), nullptr, false));
        });
    });
    program.start();
    ASSERT_TRUE(program.waitForStarted(10000));
    ASSERT_TRUE(test::spinUntil([&] { return !frames.empty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(frames.front().value("type", ""), "register");
    ASSERT_TRUE(waitForOutput("[GameClient] Application started")) << output;

    peer->sendTextMessage(R"({"type":"command","command":"Stop"})");
    ASSERT_TRUE(waitForOutput("[GameClient] Received command from Management GUI: Stop"));
    peer->sendTextMessage(R"({"type":"command","command":"stop"})");
    // Keep serving while the program shuts down, so its closing frames are answered.
    ASSERT_TRUE(test::spinUntil([&] { return program.state() == QProcess::NotRunning; }, std::chrono::seconds(15)));
    output += program.readAll().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_NE(output.find("[GameClient] Executing stop command..."), std::string::npos);
    EXPECT_NE(output.find("[GameClient] Exiting gracefully..."), std::string::npos);
    const auto first = output.find("Executing stop command");
    EXPECT_EQ(output.find("Executing stop command", first + 1), std::string::npos)
        << "a command in another letter case is only logged";
    test::spinUntil([] { return false; }, std::chrono::milliseconds(50));
    int stopped = 0;
    for (const auto& frame : frames) {
        stopped += frame.value("type", "") == "status" && frame.value("status", "") == "stopped" ? 1 : 0;
    }
    EXPECT_EQ(stopped, 2);
}

// A demo build started after its preferences file was cut in half or lost keeps the decks and story
// saves of its data folder: the build stamp the database keeps still names this build, and where
// neither place holds a stamp nothing tells of another build.
TEST_F(ProgramRun, ADemoWhosePreferencesAreBrokenOrGoneKeepsItsDecksAndStorySaves) {
    const QString first = data.filePath("ZerithDromen");
    ASSERT_EQ(startAndEnd(), "");
    if (output.find("[GameClient] App mode: Demo") == std::string::npos) {
        GTEST_SKIP() << "not a demo build";
    }
    ASSERT_TRUE(QFileInfo::exists(first + "/preferences.json"));
    // A saved deck and two story saves, as a person would have left them.
    {
        SQLite::Database db((first + "/databases/zerith_dromen.db").toStdString(), SQLite::OPEN_READWRITE);
        db.exec("INSERT INTO local_decks (deck_name, king_card_id, deck_contents, total_cards, is_valid, created_at,"
                " updated_at) VALUES ('Kept Deck', 'hero_x', '[]', 0, 0, '2026-01-01', '2026-01-01')");
    }
    const std::map<QString, std::string> saves = {{"demo_autosave.json", R"({"version": 1, "autosave": true})"},
                                                  {"slot_1.json", R"({"version": 1, "slot": "Dawn"})"}};
    QDir().mkpath(first + "/story_saves");
    for (const auto& [name, text] : saves) {
        ASSERT_EQ(writeFileAtomically((first + "/story_saves/" + name).toStdString(), text), std::nullopt);
    }

    const struct {
        const char* name;
        bool cutInHalf;
        bool dropDatabaseStamp;
    } rows[] = {
        {"cut in half", true, false},
        {"removed", false, false},
        {"removed, with no stamp in the database either", false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir folder;
        const QString local = folder.filePath("ZerithDromen");
        ASSERT_TRUE(QDir().mkpath(local + "/databases") && QDir().mkpath(local + "/story_saves"));
        ASSERT_TRUE(QFile::copy(first + "/databases/zerith_dromen.db", local + "/databases/zerith_dromen.db"));
        for (const auto& [name, text] : saves) {
            ASSERT_TRUE(QFile::copy(first + "/story_saves/" + name, local + "/story_saves/" + name));
        }
        const std::optional<std::string> preferences = readWholeFile((first + "/preferences.json").toStdString());
        ASSERT_TRUE(preferences);
        if (row.cutInHalf) {
            ASSERT_EQ(writeFileAtomically((local + "/preferences.json").toStdString(),
                                          preferences->substr(0, preferences->size() / 2)),
                      std::nullopt);
        }
        if (row.dropDatabaseStamp) {
            SQLite::Database db((local + "/databases/zerith_dromen.db").toStdString(), SQLite::OPEN_READWRITE);
            db.exec(std::string("DROP TABLE ") + DemoResetService::kStampTable);
        }
        setEnv("LOCALAPPDATA", folder.path().toUtf8().constData());
        ASSERT_EQ(startAndEnd(), "");
        EXPECT_EQ(output.find("New demo build detected"), std::string::npos) << output;
        EXPECT_EQ(output.find("Database deleted"), std::string::npos);
        EXPECT_EQ(output.find("Deleted story_saves folder"), std::string::npos);
        if (row.dropDatabaseStamp) {
            EXPECT_NE(output.find("[DemoReset] No stored demo build stamp (there is no preferences file) — keeping "
                                  "local data"),
                      std::string::npos);
        }
        // The folder after the start: the deck, both saves as they were, the broken file kept aside.
        SQLite::Database db((local + "/databases/zerith_dromen.db").toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement decks(db, "SELECT deck_name FROM local_decks");
        ASSERT_TRUE(decks.executeStep());
        EXPECT_EQ(decks.getColumn(0).getString(), "Kept Deck");
        EXPECT_FALSE(decks.executeStep());
        for (const auto& [name, text] : saves) {
            EXPECT_EQ(readWholeFile((local + "/story_saves/" + name).toStdString()), text) << name.toStdString();
        }
        EXPECT_EQ(QFileInfo::exists(local + "/preferences.json.unreadable"), row.cutInHalf);
        // Both places hold this build's stamp again.
        SQLite::Statement stamp(db, std::string("SELECT stamp FROM ") + DemoResetService::kStampTable);
        ASSERT_TRUE(stamp.executeStep());
        EXPECT_EQ(stamp.getColumn(0).getString(), DemoResetService::buildStamp());
    }
}

// The handler is the entry's first step: a toolkit error raised while the application object
// is made (here no display platform can be loaded) is already reported as the program's own.
TEST_F(ProgramRun, AToolkitErrorWhileTheApplicationObjectIsMadeIsReported) {
    setEnv("QT_QPA_PLATFORM", "no_such_platform");
    program.start();
    ASSERT_TRUE(program.waitForStarted(10000));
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
    const QRect button = dialog->buttons().front()->geometry().translated(dialog->pos());
    EXPECT_GT(test::countPixels(shot, button, [](QColor c) { return c.blue() > 180 && c.red() < 120; }), 50);
    EXPECT_FALSE(done);
    QTest::mouseClick(dialog->buttons().front(), Qt::LeftButton);
    for (int i = 0; i < 5 && !done; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(done);
}

} // namespace
} // namespace zd
