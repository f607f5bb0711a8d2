#include "config/app_mode_config.h"
#include "platform/async.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#if defined(ZD_TEST_GUI)
#include <QApplication>
using TestApplication = QApplication;
#elif defined(ZD_TEST_GUI_APP)
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Work a test detached and left waiting on later steps (a closed match's last animations, a
// dialog closed with its match) runs out before the program ends, as the game's own loop would
// run it: otherwise its frames are still held at exit and read as leaks. The loop stops once a
// while passes with none of them ending: what is left then waits on something that never comes.
void runOutDetachedTasks() {
    constexpr qint64 kQuietLimitMs = 200;
    QElapsedTimer quiet;
    quiet.start();
    int running = zd::detachedTasksRunning();
    while (running > 0 && quiet.elapsed() < kQuietLimitMs) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
        const int now = zd::detachedTasksRunning();
        if (now < running) {
            quiet.restart();
        }
        running = now;
    }
}

// Every test starts from the program's own settings: a test that plays at real time or in
// another build mode puts them back itself, but one that forgot (or that started the whole
// application, which takes the build's mode) would hand them to whichever test ran next.
class ProgramDefaults final : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo&) override {
        zd::setTimeScale(kTimeScale);
        zd::AppModeConfig::restore(m_mode);
    }

    // Pauses are instant in tests; only the order of events matters.
    static constexpr double kTimeScale = 0;

private:
    const zd::AppMode m_mode = zd::AppModeConfig::current();
};

} // namespace

int main(int argc, char** argv) {
    // Offscreen unless a run asks for a real display (a grab of the real window under Xvfb).
    const QByteArray platform = qgetenv("ZD_TEST_PLATFORM");
    qputenv("QT_QPA_PLATFORM", platform.isEmpty() ? QByteArray("offscreen") : platform);
    qputenv("SDL_AUDIODRIVER", "dummy");
    TestApplication app(argc, argv);
    zd::setTimeScale(ProgramDefaults::kTimeScale);
    // No test may touch the real user's data: default every store to a throwaway folder.
    QTemporaryDir dataDir;
    zd::setLocalDataFolderOverride(dataDir.path().toStdString());
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ProgramDefaults);
    const int result = RUN_ALL_TESTS();
    runOutDetachedTasks();
    return result;
}
