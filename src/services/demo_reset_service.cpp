#include "services/demo_reset_service.h"

#include "config/app_mode_config.h"
#include "config/build_config.h"
#include "config/demo_build_stamp.h"
#include "data/database_helper.h"
#include "platform/log.h"
#include "platform/preferences.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace zd {

namespace fs = std::filesystem;

namespace {

void logReset(const std::string& message) { logLine("[DemoReset] " + message); }

std::function<QCoro::Task<void>()>& databaseDeleter() {
    static std::function<QCoro::Task<void>()> deleter;
    return deleter;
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
        const fs::path folder =
            fs::path(DatabaseHelper::databaseDirectory()).lexically_normal().parent_path() / "story_saves";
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
        if (stored == stamp) {
            co_return false;
        }
        logReset("New demo build detected (" + stored.value_or("null") + " → " + stamp + ") — clearing local data");
        if (!preferences.clear()) {
            throw std::runtime_error("the preferences could not be cleared");
        }
        co_await wipeDesktopSaveData();
        if (!preferences.setString(kBuildIdKey, stamp)) {
            throw std::runtime_error("the build stamp could not be stored");
        }
        logReset("Demo reset complete for build " + stamp);
        co_return true;
    } catch (const std::exception& error) {
        logReset(std::string("Reset failed (non-fatal): ") + error.what());
        co_return false;
    }
}

} // namespace zd
