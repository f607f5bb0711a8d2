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

#include <QTemporaryDir>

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
    return RUN_ALL_TESTS();
}
