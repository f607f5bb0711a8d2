/*
 * Checks when a start wipes a player's local data and what goes with it. maybeReset compares the
 * running build's stamp with the one in the preferences, or with the one in the database when the
 * preferences have none. In demo mode a different stamp leads to the notice, then the deletion,
 * then the new stamp in both places. The fixture records the notice, fills the local data and
 * imitates a new run; it also puts back the mode, the notice and the database deleter, which
 * outlive a single test.
 */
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
    // The callback captures this and is held outside the fixture, so the destructor has to remove
    // it before the object is gone.
    DemoResetTest() : m_mode(AppModeConfig::current()) {
        // The screen's notice, recorded with what was still there when it was shown.
        DemoResetService::setResetNotice([this](std::string text) -> QCoro::Task<void> {
            m_notices.push_back(text);
            m_dataAtNotice = databaseExists() && fs::exists(savesFolder() / "story_autosave.json");
            // Nothing is awaited here, but co_return makes the lambda a coroutine and so gives the
            // service a task to await.
            co_return;
        });
    }
    ~DemoResetTest() override {
        AppModeConfig::restore(m_mode);
        // Clearing the deleter here and not in the test that sets it keeps its failure from
        // reaching later tests, even if that test stops early.
        setDemoResetDatabaseDeleter({});
        DemoResetService::setResetNotice({});
    }
    // Local data as a player leaves it: preferences, an open database with a saved deck, story saves.
    void fillLocalData() {
        Preferences::instance().setString("avatar_loadout", "{}");
        runTask(m_db.db().database());
        SaveDeckRequest deck;
        deck.deckName = "Kept";
        deck.kingCardId = "king";
        deck.cardCounts = {{"c1", 2}};
        ASSERT_TRUE(runTask(m_db.db().saveDeck(deck)).has_value());
        writeStorySaveNow("story_autosave.json", "{}");
        writeStorySaveNow("story_autosave.json", "{}"); // and a backup
    }
    fs::path savesFolder() const { return fs::path(appDataFolder()) / "story_saves"; }
    bool databaseExists() const { return fs::exists(DatabaseHelper::mainDatabasePath()); }
    bool deckKept() { return runTask(m_db.db().loadDeck("Kept")).has_value(); }
    // The start of the next run: the preferences are read again from their file.
    void restart() {
        // The files on disk stay; only what the process holds in memory is dropped, so the next
        // calls see what a new process would find.
        DatabaseHelper::resetForTesting();
        DatabaseHelper::initializeDatabaseFactory();
        Preferences::resetInstance();
    }
    std::string preferencesPath() const { return appDataFolder() + "/preferences.json"; }

    std::vector<std::string> m_notices;
    bool m_dataAtNotice = false;
    // The mode the test found, put back after it.
    AppMode m_mode;

    test::TempDatabase m_db;
};

// Crosses three modes with three stored stamps: none, another build's and the running build's.
// Only demo with "1" wipes; a missing stamp does not count as a new build.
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
        {"demo", std::nullopt, false},    {"demo", "1", true},     {"demo", stamp, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.stored.value_or("null"));
        // The case release without a stamp follows debug with one and expects none to be stored,
        // so a case must not inherit the preferences of the one before.
        test::TempDatabase db;
        AppModeConfig::initialize(c.mode);
        fillLocalData();
        if (c.stored) {
            Preferences::instance().setString("demo_build_id", *c.stored);
        }
        LogCapture log;
        EXPECT_EQ(runTask(DemoResetService::maybeReset()), c.wipes);
        EXPECT_EQ(fs::exists(savesFolder()), !c.wipes);
        EXPECT_EQ(deckKept(), !c.wipes);
        EXPECT_EQ(Preferences::instance().getString("avatar_loadout").has_value(), !c.wipes);
        EXPECT_EQ(m_notices.size(), c.wipes ? 1u : 0u);
        m_notices.clear();
        // Outside demo mode the call must leave no trace: the stamp is as the case set it and
        // nothing is logged.
        if (std::string(c.mode) != "demo") {
            EXPECT_EQ(Preferences::instance().getString("demo_build_id"), c.stored);
            EXPECT_TRUE(log.lines().empty());
        } else {
            EXPECT_EQ(Preferences::instance().getString("demo_build_id"), stamp);
            EXPECT_EQ(DemoResetService::databaseStamp(), stamp);
        }
        if (c.wipes) {
            EXPECT_TRUE(log.contains("[DemoReset] New demo build detected (" + c.stored.value_or("null") + " → " +
                                     stamp + ") — clearing local data"));
            EXPECT_TRUE(log.contains("[DemoReset] Deleted story_saves folder: " + savesFolder().string()));
            EXPECT_TRUE(log.contains("[DemoReset] Demo reset complete for build " + stamp));
        }
    }
}

TEST_F(DemoResetTest, ACleanMachineKeepsItsStampInBothPlacesAndDeletesNothing) {
    AppModeConfig::initialize("demo");
    LogCapture log;
    // With no stamp in either place there is nothing to compare, so the data is kept and the stamp
    // written; the second call below then finds a match.
    EXPECT_FALSE(runTask(DemoResetService::maybeReset()));
    EXPECT_TRUE(log.contains("[DemoReset] No stored demo build stamp (there is no preferences file) — keeping local "
                             "data for build " +
                             DemoResetService::buildStamp()));
    EXPECT_FALSE(log.contains("New demo build detected"));
    EXPECT_EQ(Preferences::instance().getString("demo_build_id"), DemoResetService::buildStamp());
    EXPECT_EQ(DemoResetService::databaseStamp(), DemoResetService::buildStamp());
    EXPECT_FALSE(runTask(DemoResetService::maybeReset()));
    // The database the stamp made is a database like any other for the start that follows.
    restart();
    runTask(m_db.db().database());
    EXPECT_TRUE(m_notices.empty());
}

// A damaged or lost preferences file is not a new build: the decks and story saves stay, whatever
// the database remembers of the running build; only a stamp of another build resets, after the notice.
TEST_F(DemoResetTest, ADamagedOrLostPreferencesFileKeepsTheSavedData) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> damage;
        bool databaseKnowsTheBuild;
        const char* reason;
    };
    // Two kinds of damage, each with and without a stamp in the database, which can answer for the
    // lost preferences.
    const std::vector<Case> cases = {
        {"cut in half",
         [](const std::string& path) {
             const auto size = fs::file_size(path);
             fs::resize_file(path, size / 2);
         },
         true, "the preferences file is unreadable"},
        {"cut in half, no stamp in the database",
         [](const std::string& path) { fs::resize_file(path, fs::file_size(path) / 2); }, false,
         "the preferences file is unreadable"},
        {"removed", [](const std::string& path) { fs::remove(path); }, true, "there is no preferences file"},
        {"removed, no stamp in the database", [](const std::string& path) { fs::remove(path); }, false,
         "there is no preferences file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDatabase db;
        AppModeConfig::initialize("demo");
        fillLocalData();
        Preferences::instance().setString("demo_build_id", DemoResetService::buildStamp());
        if (c.databaseKnowsTheBuild) {
            ASSERT_TRUE(DemoResetService::storeDatabaseStamp(DemoResetService::buildStamp()));
        }
        // Must come after the last write to the preferences and before restart(): the old instance
        // still holds the values in memory, and only a new one reads the damaged file.
        c.damage(preferencesPath());
        restart();
        LogCapture log;
        EXPECT_FALSE(runTask(DemoResetService::maybeReset()));
        EXPECT_TRUE(deckKept());
        EXPECT_TRUE(fs::exists(savesFolder() / "story_autosave.json"));
        EXPECT_FALSE(log.contains("New demo build detected"));
        EXPECT_FALSE(log.contains("Deleted"));
        // Compares two booleans: the message has to appear exactly when the database has no stamp
        // either.
        EXPECT_EQ(log.contains(std::string("No stored demo build stamp (") + c.reason), !c.databaseKnowsTheBuild);
        EXPECT_TRUE(m_notices.empty());
        EXPECT_EQ(Preferences::instance().getString("demo_build_id"), DemoResetService::buildStamp());
        EXPECT_EQ(DemoResetService::databaseStamp(), DemoResetService::buildStamp());
    }
}

TEST_F(DemoResetTest, AnOlderBuildInTheDatabaseResetsOnlyAfterTheNotice) {
    AppModeConfig::initialize("demo");
    fillLocalData();
    ASSERT_TRUE(DemoResetService::storeDatabaseStamp("1"));
    // With the preferences gone, the "1" in the database is the only sign that another build ran
    // here.
    fs::remove(preferencesPath());
    restart();
    LogCapture log;
    EXPECT_TRUE(runTask(DemoResetService::maybeReset()));
    EXPECT_TRUE(log.contains("[DemoReset] New demo build detected (1 → " + DemoResetService::buildStamp()));
    ASSERT_EQ(m_notices, std::vector<std::string>{DemoResetService::kResetNotice});
    EXPECT_TRUE(m_dataAtNotice);
    EXPECT_FALSE(fs::exists(savesFolder()));
    EXPECT_EQ(DemoResetService::databaseStamp(), DemoResetService::buildStamp());
    restart();
    EXPECT_FALSE(deckKept());
}

TEST_F(DemoResetTest, WithoutAScreenToSaySoNoResetDeletesSavedData) {
    AppModeConfig::initialize("demo");
    DemoResetService::setResetNotice({});
    fillLocalData();
    Preferences::instance().setString("demo_build_id", "1");
    LogCapture log;
    EXPECT_FALSE(runTask(DemoResetService::maybeReset()));
    EXPECT_TRUE(log.contains("[DemoReset] Reset skipped: saved decks and story saves are never deleted before the "
                             "screen says so"));
    EXPECT_TRUE(deckKept());
    EXPECT_TRUE(fs::exists(savesFolder() / "story_autosave.json"));
    // The old stamp stays, so a later start that can show the notice still sees another build and
    // resets then.
    EXPECT_EQ(Preferences::instance().getString("demo_build_id"), "1");
}

TEST_F(DemoResetTest, AFailingDatabaseDeleteStillWipesTheSaves) {
    AppModeConfig::initialize("demo");
    fillLocalData();
    Preferences::instance().setString("demo_build_id", "1");
    // The co_return after the throw is not reached but makes this a coroutine: the exception is
    // kept in the task and comes out where the service awaits it, not at the call.
    setDemoResetDatabaseDeleter([]() -> QCoro::Task<void> {
        throw std::runtime_error("database is locked");
        co_return;
    });
    LogCapture log;
    // The failed delete is logged and passed over. The new stamp is stored all the same, so the
    // next start does not repeat the reset.
    EXPECT_TRUE(runTask(DemoResetService::maybeReset()));
    EXPECT_TRUE(log.contains("[DemoReset] Failed to delete SQLite DB (non-fatal): database is locked"));
    EXPECT_FALSE(fs::exists(savesFolder()));
    EXPECT_EQ(Preferences::instance().getString("demo_build_id"), DemoResetService::buildStamp());
}

TEST_F(DemoResetTest, ALinkInPlaceOfTheSavesFolderGoesAsALink) {
    // Lies beside the app data folder and not inside it, so its file can only be lost if the wipe
    // follows the link.
    const fs::path elsewhere = fs::path(appDataFolder()).parent_path() / "kept";
    fs::create_directories(elsewhere);
    std::ofstream(elsewhere / "precious.txt") << "keep";
    fs::create_directories(savesFolder().parent_path());
    fs::create_directory_symlink(elsewhere, savesFolder());
    runTask(wipeDesktopSaveData());
    // symlink_status looks at the link itself, so a link left behind would count as existing even
    // if its target were gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(savesFolder())));
    EXPECT_TRUE(fs::exists(elsewhere / "precious.txt"));
}

} // namespace
} // namespace zd
