#pragma once

#include <QCoroTask>
#include <QPointer>

#include <optional>
#include <string>

class QMainWindow;

namespace zd {

struct StartUpOptions {
    // The build mode text ("debug", "demo", "release"); none takes the one the program was
    // built with.
    std::optional<std::string> appMode;
    // The developer card sync exists only in debug builds of the program.
    bool devCardSync = false;
    // The loopback port of the management service. A test that starts the program inside its
    // own process names one that no other test's service listens on.
    int managementPort = 9000;
};

// Makes the start-up's handler of the errors the toolkit reports the toolkit's message handler,
// once per process: it prints and logs critical and fatal messages, then hands every message on
// to the handler it replaced. The program's entry calls it before the application object
// exists; startUp calls it too (it does nothing the second time).
void installToolkitErrorHandler();

// The demo reset's notice: the window's page becomes the text with a Continue button, and the task
// finishes once the player presses it (at once when there is no window). startUp gives it to the
// demo reset, which deletes nothing before it has finished.
QCoro::Task<void> showDemoResetNotice(QPointer<QMainWindow> window, std::string text);

// Brings the process-wide services up in their fixed order, then builds the application root
// into the window. Only a failure to build the root is thrown; every other step reports its
// failure and the start goes on.
QCoro::Task<void> startUp(QMainWindow* window, StartUpOptions options = {});

} // namespace zd
