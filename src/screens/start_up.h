#pragma once

#include <QCoroTask>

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

// Brings the process-wide services up in their fixed order, then builds the application root
// into the window. Only a failure to build the root is thrown; every other step reports its
// failure and the start goes on.
QCoro::Task<void> startUp(QMainWindow* window, StartUpOptions options = {});

} // namespace zd
