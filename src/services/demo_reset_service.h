#pragma once

// A demo build starts every player from clean local data whenever a newer demo build is
// installed: the preferences, the local database and the story saves go. The login token in the
// secure store stays. The stamp of the build that last ran is kept twice, in the preferences and
// in the database, so a lost or damaged preferences file never passes for a new build: a reset
// runs only when a stamp is known and names another build, and never deletes saved data before
// the player has been told so on the screen.

#include <QCoroTask>

#include <functional>
#include <optional>
#include <string>

namespace zd {

class DemoResetService {
public:
    // The preference holding the stamp of the demo build that last ran.
    static constexpr const char* kBuildIdKey = "demo_build_id";
    // The database table holding the same stamp (one row, one text column "stamp").
    static constexpr const char* kStampTable = "demo_build_stamp";
    // What the screen shows before a reset deletes anything.
    static constexpr const char* kResetNotice =
        "A new demo build has been installed. The saved decks, story saves and settings of the "
        "previous demo build on this computer will now be deleted.";

    // The running build's stamp.
    static std::string buildStamp();
    // True when it wiped the data. Outside demo builds it answers false without touching the
    // preferences. Never fails: a failure is printed and answers false, so the next start tries
    // again.
    static QCoro::Task<bool> maybeReset();

    // Shows the notice text to the player and finishes once it has been read. Without one, a
    // reset that would delete saved data does not run.
    using Notice = std::function<QCoro::Task<void>(std::string text)>;
    static void setResetNotice(Notice notice);

    // The stamp the database holds, or none when it has no database file or no stamp.
    static std::optional<std::string> databaseStamp();
    // Stores the stamp in the database, creating its file when missing; false, printed, on failure.
    static bool storeDatabaseStamp(const std::string& stamp);
};

// Deletes the local database and the story saves folder; each failure is printed and passed over.
QCoro::Task<void> wipeDesktopSaveData();

// The database step of the wipe, replaceable so a test can make it fail; empty restores the real
// one (`DatabaseHelper::deleteDatabase`).
void setDemoResetDatabaseDeleter(std::function<QCoro::Task<void>()> deleter);

} // namespace zd
