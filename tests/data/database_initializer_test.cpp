/*
 * Runs DatabaseInitializer from start to finish and judges it mainly by its log, with a few direct
 * reads of the file. A run opens the database through DatabaseHelper, checks the tables, makes
 * sure a player exists and then loads cards. Cases call restart() before each run, so the helper
 * begins unopened while the file on disk carries over; this is how a second start is told from a
 * first.
 */
#include "data/database_initializer.h"

#include "data/database_test_support.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zd {
namespace {

using test::runTask;

// Counts lines that begin with the prefix; a line that merely contains it further on adds 0.
size_t countStarting(const LogCapture& log, const std::string& prefix) {
    size_t n = 0;
    for (const auto& line : log.lines()) {
        n += line.rfind(prefix, 0) == 0 ? 1 : 0;
    }
    return n;
}

// A second start of the program: the process-wide helper starts unopened.
void restart() { DatabaseHelper::resetForTesting(); }

TEST(DatabaseInitializer, FirstAndSecondStartWithoutCardFiles) {
    test::TempDatabase temp;
    // Undoes the factory registration made by TempDatabase, so initialize() has to do it itself,
    // as in a real start.
    restart();
    {
        LogCapture log;
        runTask(DatabaseInitializer().initialize());
        EXPECT_TRUE(log.contains("[DatabaseInitializer] Creating new database..."));
        EXPECT_EQ(countStarting(log, "[DatabaseHelper] Running migration "), 5u);
        // The names are listed alphabetically, and the exact text fixes both the number and the
        // order.
        EXPECT_TRUE(log.contains("[DatabaseInitializer] Found 10 tables: card_collection, local_card_definitions, "
                                 "local_decks, local_match_history, local_player, story_achievements, story_gallery, "
                                 "story_progress, story_save_slots, story_state"));
        EXPECT_FALSE(log.contains("WARNING: Missing table"));
        EXPECT_TRUE(log.contains("[DatabaseInitializer] Default player created"));
        EXPECT_TRUE(log.contains("[DatabaseInitializer]   Version: 5"));
        EXPECT_TRUE(log.contains("[DatabaseInitializer]   Players: 1"));
        EXPECT_TRUE(log.contains("[DatabaseInitializer]   Decks: 0"));
        EXPECT_TRUE(log.contains("[DatabaseInitializer] No cards found, loading all cards..."));
        EXPECT_EQ(log.lines().back(), "[DatabaseInitializer] Initialization complete!");
    }
    {
        // The block closes this second connection before the restart. The preferences are compared
        // as text, so the order of the JSON keys counts.
        SQLite::Database db(DatabaseHelper::mainDatabasePath(), SQLite::OPEN_READONLY);
        EXPECT_EQ(db.execAndGet("PRAGMA user_version").getInt(), 5);
        EXPECT_EQ(db.execAndGet("SELECT preferences FROM local_player").getString(),
                  R"({"theme":"dark","sound_enabled":true,"music_enabled":true,"animations_enabled":true})");
    }
    restart();
    LogCapture log;
    runTask(DatabaseInitializer().initialize());
    EXPECT_TRUE(log.contains("[DatabaseInitializer] Database already exists"));
    EXPECT_EQ(countStarting(log, "[DatabaseHelper] Running migration "), 0u);
    EXPECT_TRUE(log.contains("[DatabaseInitializer] Local player exists: Player"));
    EXPECT_TRUE(log.contains("[DatabaseInitializer] All cards up to date"));
}

TEST(DatabaseInitializer, LoadsValidatesAndCountsNewCards) {
    test::TempDatabase temp;
    test::TempAssetRoot assets;
    // The card files are added beside the migration scripts already in the temporary root, so the
    // database can still be built.
    assets.copyFixture("card_loader/assets");
    restart();
    {
        LogCapture log;
        runTask(DatabaseInitializer().initialize());
        EXPECT_TRUE(log.contains("[DatabaseInitializer] Loaded 5 new cards"));
        // Validation only reports: all 5 cards stay loaded despite the 2 errors. Each breakdown
        // below adds up to that total, for example 4 + 1 by type and 1 + 1 + 3 by karma.
        EXPECT_TRUE(log.contains("[DatabaseInitializer] WARNING: Card validation found 2 errors"));
        EXPECT_TRUE(log.contains("[DatabaseInitializer]   Total: 5"));
        EXPECT_TRUE(log.contains("[DatabaseInitializer]   By Type: {unit: 4, spell: 1}"));
        EXPECT_TRUE(log.contains("[DatabaseInitializer]   By Karma: {grey: 1, black: 1, white: 3}"));
        EXPECT_TRUE(log.contains("[DatabaseInitializer]   By Rarity: {common: 1, rare: 1, token: 2, legendary: 1}"));
    }
    restart();
    LogCapture log;
    runTask(DatabaseInitializer().initialize());
    // The cards stored by the first start are recognised, so the same files add nothing new.
    EXPECT_TRUE(log.contains("[DatabaseInitializer] Found 5 cards in database, checking for new cards..."));
    EXPECT_TRUE(log.contains("[DatabaseInitializer] All cards up to date"));
}

TEST(DatabaseInitializer, MissingTableIsOnlyAWarning) {
    test::TempDatabase temp;
    // The full schema is built first, so the file stays at version 5. The next start has no
    // migration left to run, and nothing recreates the dropped table.
    runTask(temp.db().database())->exec("DROP TABLE card_collection");
    restart();
    LogCapture log;
    runTask(DatabaseInitializer().initialize());
    EXPECT_EQ(countStarting(log, "[DatabaseInitializer] WARNING: Missing table: "), 1u);
    EXPECT_TRUE(log.contains("[DatabaseInitializer] WARNING: Missing table: card_collection"));
    EXPECT_TRUE(log.contains("[DatabaseInitializer] Initialization complete!"));
}

TEST(DatabaseInitializer, FailingMigrationStopsTheCheck) {
    test::TempDatabase temp;
    test::TempAssetRoot assets;
    // Cards are supplied on purpose: with files waiting to be loaded, the absence of card loader
    // lines shows that the run stopped before that step.
    assets.copyFixture("card_loader/assets");
    assets.write("assets/db/migrations/004_fix_deck_schema.sql", "DROP TABLE no_such_table;\n");
    restart();
    LogCapture log;
    // The failure is logged and also passed on to the caller, so a start cannot go on with a
    // half-migrated database.
    EXPECT_THROW(runTask(DatabaseInitializer().initialize()), std::exception);
    EXPECT_TRUE(log.contains("[DatabaseInitializer] ERROR: Failed to initialize database"));
    EXPECT_TRUE(log.contains("[DatabaseInitializer] Error: no such table: no_such_table"));
    EXPECT_FALSE(log.contains("Default player created"));
    EXPECT_FALSE(log.contains("[CardLoader]"));
    SQLite::Database db(DatabaseHelper::mainDatabasePath(), SQLite::OPEN_READONLY);
    // The table exists because the migrations before the fourth were kept; it is empty because the
    // default player is created only after a successful open.
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM local_player").getInt(), 0);
}

} // namespace
} // namespace zd
