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

} // namespace

int main(int argc, char** argv) {
    // Offscreen unless a run asks for a real display (a grab of the real window under Xvfb).
    const QByteArray platform = qgetenv("ZD_TEST_PLATFORM");
    qputenv("QT_QPA_PLATFORM", platform.isEmpty() ? QByteArray("offscreen") : platform);
    qputenv("SDL_AUDIODRIVER", "dummy");
    TestApplication app(argc, argv);
    // Pauses are instant in tests; only the order of events matters.
    zd::setTimeScale(0);
    // No test may touch the real user's data: default every store to a throwaway folder.
    QTemporaryDir dataDir;
    zd::setLocalDataFolderOverride(dataDir.path().toStdString());
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    runOutDetachedTasks();
    return result;
}
