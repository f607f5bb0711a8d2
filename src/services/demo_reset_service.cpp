/*
 * Compares the running build's stamp with the two stored copies and clears the local data when a
 * known stamp names another build. maybeReset drives it: it reads both copies, refreshes a missing
 * or differing one when the other matches, and otherwise awaits the notice before saved data is
 * deleted. The notice and the database deleter sit in function-local statics, so a setter must run
 * before the reset that should use it. The new stamp is written last, because the wipe removes
 * both places that hold it.
 */
#include "services/demo_reset_service.h"

#include "config/app_mode_config.h"
#include "config/build_config.h"
#include "config/demo_build_stamp.h"
#include "data/database_helper.h"
#include "platform/log.h"
#include "platform/preferences.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace zd {

namespace fs = std::filesystem;

namespace {

void logReset(const std::string& message) { logLine("[DemoReset] " + message); }

// Handed out by reference from a function-local static, so the setter and deleteDatabase work on
// the same object. It starts empty, which selects the real deletion.
std::function<QCoro::Task<void>()>& databaseDeleter() {
    static std::function<QCoro::Task<void>()> deleter;
    return deleter;
}

DemoResetService::Notice& resetNotice() {
    static DemoResetService::Notice notice;
    return notice;
}

constexpr int kStampBusyTimeoutMs = 5000;

// A sibling of the database directory, worked out from the path text alone: "/data/x/../db"
// normalises to "/data/db", its parent is "/data", and the result is "/data/story_saves".
fs::path savesFolder() {
    return fs::path(DatabaseHelper::databaseDirectory()).lexically_normal().parent_path() / "story_saves";
}

// Whether a wipe would delete anything the player made: the database file or a saves folder that
// holds something.
bool holdsSavedData() {
    std::error_code error;
    if (fs::exists(fs::path(DatabaseHelper::mainDatabasePath()), error)) {
        return true;
    }
    const fs::path folder = savesFolder();
    // A folder that cannot be listed counts as holding something, because is_empty answers false
    // on an error. Doubt therefore leads to the notice, not to a silent deletion.
    return fs::is_directory(folder, error) && !fs::is_empty(folder, error);
}

// Why no stamp was found, for the line that says the reset is skipped.
std::string whyNoStamp(const Preferences& preferences) {
    std::error_code error;
    // Tested before the file's existence: an unreadable file does exist and would otherwise be
    // reported as merely holding no stamp.
    if (preferences.startedFromUnreadableFile()) {
        return "the preferences file is unreadable";
    }
    if (!fs::exists(fs::path(preferences.filePath()), error)) {
        return "there is no preferences file";
    }
    return "the preferences hold none";
}

QCoro::Task<void> deleteDatabase() {
    if (databaseDeleter()) {
        co_await databaseDeleter()();
    } else {
        co_await DatabaseHelper::instance().deleteDatabase();
    }
}

} // namespace

void setDemoResetDatabaseDeleter(std::function<QCoro::Task<void>()> deleter) { databaseDeleter() = std::move(deleter); }

std::string DemoResetService::buildStamp() { return build_config::demoBuildStamp; }

void DemoResetService::setResetNotice(Notice notice) { resetNotice() = std::move(notice); }

// A missing file, a missing table, an empty table and a failed read all give none, and maybeReset
// then relies on the preferences alone.
std::optional<std::string> DemoResetService::databaseStamp() {
    try {
        DatabaseHelper::initializeDatabaseFactory();
        const std::string path = DatabaseHelper::mainDatabasePath();
        std::error_code error;
        if (!fs::is_regular_file(fs::path(path), error)) {
            return std::nullopt;
        }
        SQLite::Database db(path, SQLite::OPEN_READONLY, kStampBusyTimeoutMs);
        // The table is looked up first because preparing a SELECT on a missing table throws, and a
        // database without a stamp is an ordinary case that needs no log line.
        SQLite::Statement table(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
        table.bind(1, kStampTable);
        if (!table.executeStep()) {
            return std::nullopt;
        }
        SQLite::Statement query(db, std::string("SELECT stamp FROM ") + kStampTable + " LIMIT 1");
        if (query.executeStep() && query.getColumn(0).isText()) {
            return query.getColumn(0).getString();
        }
    } catch (const std::exception& error) {
        logReset(std::string("Could not read the build stamp from the database (non-fatal): ") + error.what());
    }
    return std::nullopt;
}

bool DemoResetService::storeDatabaseStamp(const std::string& stamp) {
    try {
        DatabaseHelper::initializeDatabaseFactory();
        // SQLite creates a missing database file but not the directory around it.
        ensureDatabaseDirectory(DatabaseHelper::databaseDirectory());
        SQLite::Database db(DatabaseHelper::mainDatabasePath(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE,
                            kStampBusyTimeoutMs);
        // The delete and the insert form one transaction, which keeps the table at one row. If a
        // step throws before the commit, the transaction rolls back and the previous stamp stays.
        SQLite::Transaction transaction(db);
        db.exec(std::string("CREATE TABLE IF NOT EXISTS ") + kStampTable + " (stamp TEXT NOT NULL)");
        db.exec(std::string("DELETE FROM ") + kStampTable);
        SQLite::Statement insert(db, std::string("INSERT INTO ") + kStampTable + " (stamp) VALUES (?)");
        insert.bind(1, stamp);
        insert.exec();
        transaction.commit();
        return true;
    } catch (const std::exception& error) {
        logReset(std::string("Could not store the build stamp in the database (non-fatal): ") + error.what());
        return false;
    }
}

// The two steps have separate try blocks, so a database that cannot be deleted does not keep the
// saves folder from being removed.
QCoro::Task<void> wipeDesktopSaveData() {
    try {
        DatabaseHelper::initializeDatabaseFactory();
        co_await deleteDatabase();
    } catch (const std::exception& error) {
        logReset(std::string("Failed to delete SQLite DB (non-fatal): ") + error.what());
    }
    try {
        // Exactly the saves folder inside this program's own data folder; it is not created here.
        // A symbolic link in its place goes as a link, and remove_all never follows links inside.
        const fs::path folder = savesFolder();
        // The link test comes first because exists follows links: a link whose target is gone
        // would count as missing and be left behind.
        if (fs::is_symlink(folder)) {
            fs::remove(folder);
            logReset("Deleted story_saves folder: " + folder.string());
        } else if (fs::exists(folder)) {
            fs::remove_all(folder);
            logReset("Deleted story_saves folder: " + folder.string());
        }
    } catch (const std::exception& error) {
        logReset(std::string("Failed to delete story_saves folder (non-fatal): ") + error.what());
    }
}

QCoro::Task<bool> DemoResetService::maybeReset() {
    if (!AppModeConfig::isDemo()) {
        co_return false;
    }
    try {
        Preferences& preferences = Preferences::instance();
        const std::string stamp = buildStamp();
        const std::optional<std::string> stored = preferences.getString(kBuildIdKey);
        DatabaseHelper::initializeDatabaseFactory();
        const std::optional<std::string> recorded = databaseStamp();
        // Each place that lacks the running build's stamp gets it, so losing one keeps the other.
        const auto keepStamp = [&] {
            // An empty optional differs from every string, so a missing stamp is written just like
            // an outdated one.
            if (stored != stamp && !preferences.setString(kBuildIdKey, stamp)) {
                logReset("Could not store the build stamp in the preferences (non-fatal)");
            }
            if (recorded != stamp) {
                storeDatabaseStamp(stamp);
            }
        };
        // One match is enough. With "A" in the preferences, "B" in the database and "B" running,
        // the data stays and the preferences are brought up to "B".
        if (stored == stamp || recorded == stamp) {
            keepStamp();
            co_return false;
        }
        // Neither copy matches at this point, so whichever is taken names another build; the
        // preferences' copy goes first when both exist.
        const std::optional<std::string> known = stored ? stored : recorded;
        if (!known) {
            // Nothing tells which build the local data belongs to: a damaged or lost preferences
            // file is not a new build, and the data stays.
            logReset("No stored demo build stamp (" + whyNoStamp(preferences) + ") — keeping local data for build " +
                     stamp);
            keepStamp();
            co_return false;
        }
        logReset("New demo build detected (" + *known + " → " + stamp + ") — clearing local data");
        if (holdsSavedData()) {
            if (!resetNotice()) {
                logReset("Reset skipped: saved decks and story saves are never deleted before the screen says so");
                // Leaves before anything is cleared or stamped, so the next start finds the same
                // old stamp and decides again.
                co_return false;
            }
            // A copy, because setResetNotice may replace the shared one while this coroutine is
            // suspended inside the call.
            const Notice notice = resetNotice();
            co_await notice(kResetNotice);
        }
        // Goes before the database: if the run ends between the two steps, an old stamp in the
        // database still names the other build and the next start resets again.
        if (!preferences.clear()) {
            throw std::runtime_error("the preferences could not be cleared");
        }
        co_await wipeDesktopSaveData();
        // Has to follow clear(), which would erase it.
        if (!preferences.setString(kBuildIdKey, stamp)) {
            throw std::runtime_error("the build stamp could not be stored");
        }
        // Creates the database file again after the wipe, holding just the stamp table. The result
        // may be ignored, since keepStamp fills in a missing copy on the next start.
        storeDatabaseStamp(stamp);
        logReset("Demo reset complete for build " + stamp);
        co_return true;
    } catch (const std::exception& error) {
        logReset(std::string("Reset failed (non-fatal): ") + error.what());
        co_return false;
    }
}

} // namespace zd
