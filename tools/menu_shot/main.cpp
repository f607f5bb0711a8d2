// Shows the real main window on the main menu and grabs it from the screen after a while, to
// look at: menu_shot OUT.png [build-mode [delay-ms]]. Meant for a virtual X display:
//   xvfb-run -a -s "-screen 0 1280x720x24" zd_menu_shot menu.png demo 2000
#include "config/app_mode_config.h"
#include "navigation/navigator.h"
#include "platform/localization.h"
#include "screens/my_app.h"
#include "widgets/fullscreen_handler.h"
#include "widgets/stream_cursor_overlay.h"

#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.png [debug|demo|release [delay-ms]]\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    zd::AppModeConfig::initialize(argc > 2 ? argv[2] : "demo");
    const int delayMs = argc > 3 ? std::atoi(argv[3]) : 2000;
    if (delayMs < 0 || delayMs > 60000) {
        std::fprintf(stderr, "the delay must lie within 0 .. 60000 ms\n");
        return 2;
    }
    zd::Localization::instance().initialize("en");
    zd::MyApp::applyTheme(app);
    zd::FullscreenHandler* root = zd::MyApp::build();
    auto* overlay = qobject_cast<zd::StreamCursorOverlay*>(root->child());
    auto* navigator = overlay != nullptr ? qobject_cast<zd::Navigator*>(overlay->child()) : nullptr;
    if (navigator == nullptr) {
        std::fprintf(stderr, "no navigator in the application root\n");
        return 1;
    }
    navigator->pushReplacementNamed("/main-menu");
    root->resize(1280, 720);
    root->show();
    const QString out = QString::fromLocal8Bit(argv[1]);
    int status = 0;
    QTimer::singleShot(delayMs, &app, [&] {
        QScreen* screen = root->windowHandle() != nullptr ? root->windowHandle()->screen() : app.primaryScreen();
        // From the screen, as the window system shows it, not a render of the widgets.
        const QPixmap shot = screen->grabWindow(root->winId());
        if (shot.isNull() || !shot.save(out)) {
            std::fprintf(stderr, "could not write %s\n", argv[1]);
            status = 1;
        }
        app.quit();
    });
    app.exec();
    delete root;
    return status;
}
