// The program's entry: the toolkit, the window, and the start of the services and the
// application root.

#include "audio/sdl_audio_engine.h"
#include "platform/log.h"
#include "screens/my_app.h"
#include "screens/start_up.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCoreApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    // The console lines go out together, not one write each: whenever the event loop is about
    // to wait (below), at the first page, at exit and when a signal ends the program.
    zd::holdPrintedLines(true);
    // Toolkit errors are reported from the very first step, the making of the application
    // object included.
    zd::installToolkitErrorHandler();
    // The audio libraries open on a worker thread while the toolkit and the services start.
    zd::SdlAudioEngine::preloadLibraries();
    QApplication app(argc, argv);
    QApplication::setApplicationName("Zerith Dromen");
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &zd::flushLog);
    zd::MyApp::applyTheme(app);

    QMainWindow window;
    window.setWindowTitle("Zerith Dromen");

    int status = 0;
    bool failed = false;
    auto startup = [](QMainWindow* w, bool* f) -> QCoro::Task<void> {
        try {
            zd::StartUpOptions options;
#ifdef ZD_DEV_CARD_SYNC
            options.devCardSync = true;
#endif
            co_await zd::startUp(w, options);
        } catch (...) {
            *f = true;
            QCoreApplication::exit(1);
        }
    }(&window, &failed);
    status = QApplication::exec();
    return failed ? 1 : status;
}
