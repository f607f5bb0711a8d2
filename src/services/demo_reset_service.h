#pragma once

// A demo build starts every player from clean local data the first time it runs on a machine, and
// again whenever a newer demo build is installed: the preferences, the local database and the
// story saves go. The login token in the secure store stays.

#include <QCoroTask>

#include <functional>
#include <string>

namespace zd {

class DemoResetService {
public:
    // The preference holding the stamp of the demo build that last reset the data.
    static constexpr const char* kBuildIdKey = "demo_build_id";

    // The running build's stamp.
    static std::string buildStamp();
    // True when it wiped the data. Outside demo builds it answers false without touching the
    // preferences. Never fails: a failure is printed and answers false, so the next start tries
    // again.
    static QCoro::Task<bool> maybeReset();
};

// Deletes the local database and the story saves folder; each failure is printed and passed over.
QCoro::Task<void> wipeDesktopSaveData();

// The database step of the wipe, replaceable so a test can make it fail; empty restores the real
// one (`DatabaseHelper::deleteDatabase`).
void setDemoResetDatabaseDeleter(std::function<QCoro::Task<void>()> deleter);

} // namespace zd
