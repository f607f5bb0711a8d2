#include "services/demo_reset_service.h"

#include "config/app_mode_config.h"
#include "data/database_test_support.h"
#include "platform/preferences.h"
#include "services/story_save_io.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace zd {
namespace {

namespace fs = std::filesystem;
using test::runTask;

class DemoResetTest : public ::testing::Test {
protected:
    ~DemoResetTest() override {
        AppModeConfig::initialize();
        setDemoResetDatabaseDeleter({});
    }
    // Local data as a player leaves it: preferences, an open database, story saves.
    void fillLocalData() {
        Preferences::instance().setString("avatar_loadout", "{}");
        runTask(m_db.db().database());
        writeStorySaveNow("story_autosave.json", "{}");
        writeStorySaveNow("story_autosave.json", "{}"); // and a backup
    }
    fs::path savesFolder() const { return fs::path(appDataFolder()) / "story_saves"; }
    bool databaseExists() const { return fs::exists(DatabaseHelper::mainDatabasePath()); }

    test::TempDatabase m_db;
};

TEST_F(DemoResetTest, OnlyDemoBuildsLookAtTheStamp) {
    struct Case {
        const char* mode;
        std::optional<std::string> stored;
        bool wipes;
    };
    const std::string stamp = DemoResetService::buildStamp();
    const std::vector<Case> cases = {
        {"debug", std::nullopt, false},   {"debug", "1", false},   {"debug", stamp, false},
        {"release", std::nullopt, false}, {"release", "1", false}, {"release", stamp, false},
        {"demo", std::nullopt, true},     {"demo", "1", true},     {"demo", stamp, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.stored.value_or("null"));
        test::TempDatabase db;
        AppModeConfig::initialize(c.mode);
        fillLocalData();
        if (c.stored) {
            Preferences::instance().setString("demo_build_id", *c.stored);
        }
        LogCapture log;
        EXPECT_EQ(runTask(DemoResetService::maybeReset()), c.wipes);
        EXPECT_EQ(fs::exists(savesFolder()), !c.wipes);
        EXPECT_EQ(databaseExists(), !c.wipes);
        EXPECT_EQ(Preferences::instance().getString("avatar_loadout").has_value(), !c.wipes);
        if (std::string(c.mode) != "demo") {
            EXPECT_EQ(Preferences::instance().getString("demo_build_id"), c.stored);
            EXPECT_TRUE(log.lines().empty());
        } else {
            EXPECT_EQ(Preferences::instance().getString("demo_build_id"), stamp);
        }
        if (c.wipes) {
            EXPECT_TRUE(log.contains("[DemoReset] New demo build detected (" + c.stored.value_or("null") + " → " +
                                     stamp + ") — clearing local data"));
            EXPECT_TRUE(log.contains("[DemoReset] Deleted story_saves folder: " + savesFolder().string()));
            EXPECT_TRUE(log.contains("[DemoReset] Demo reset complete for build " + stamp));
        }
    }
}

TEST_F(DemoResetTest, TheSecondStartOfACleanMachineDoesNothing) {
    AppModeConfig::initialize("demo");
    LogCapture log;
    EXPECT_TRUE(runTask(DemoResetService::maybeReset()));
    EXPECT_TRUE(log.contains("(null → "));
    EXPECT_FALSE(log.contains("Deleted story_saves folder"));
    EXPECT_FALSE(runTask(DemoResetService::maybeReset()));
}

TEST_F(DemoResetTest, AFailingDatabaseDeleteStillWipesTheSaves) {
    AppModeConfig::initialize("demo");
    fillLocalData();
    setDemoResetDatabaseDeleter([]() -> QCoro::Task<void> {
        throw std::runtime_error("database is locked");
        co_return;
    });
    LogCapture log;
    EXPECT_TRUE(runTask(DemoResetService::maybeReset()));
    EXPECT_TRUE(log.contains("[DemoReset] Failed to delete SQLite DB (non-fatal): database is locked"));
    EXPECT_FALSE(fs::exists(savesFolder()));
    EXPECT_EQ(Preferences::instance().getString("demo_build_id"), DemoResetService::buildStamp());
}

TEST_F(DemoResetTest, ALinkInPlaceOfTheSavesFolderGoesAsALink) {
    const fs::path elsewhere = fs::path(appDataFolder()).parent_path() / "kept";
    fs::create_directories(elsewhere);
    std::ofstream(elsewhere / "precious.txt") << "keep";
    fs::create_directories(savesFolder().parent_path());
    fs::create_directory_symlink(elsewhere, savesFolder());
    runTask(wipeDesktopSaveData());
    EXPECT_FALSE(fs::exists(fs::symlink_status(savesFolder())));
    EXPECT_TRUE(fs::exists(elsewhere / "precious.txt"));
}

} // namespace
} // namespace zd
