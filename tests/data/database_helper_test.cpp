/*
 * Runs DatabaseHelper against real SQLite files in a temporary data folder and checks what it
 * logs, what it returns and what is on disk. Cases mostly follow one path: set up a file or
 * scripts, make the first call that opens the database, then compare the log and the stored rows.
 * The helper is one process-wide instance, so a restart is played by resetForTesting followed by
 * initializeDatabaseFactory, in that order. Where the state of the file itself matters, a second
 * SQLite connection reads it, independent of what the helper holds in memory.
 */
#include "data/database_helper.h"
#include "data/database_test_support.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <chrono>
#include <future>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zd {
namespace {

using test::runTask;
using ::testing::ElementsAre;

// Searching backwards from position 0 can match only at the start of a line, so this is a prefix
// test. Lines keep their log order, which lets callers check the sequence of migrations as well as
// their number.
std::vector<std::string> migrationLines(const LogCapture& log) {
    std::vector<std::string> lines;
    for (const auto& line : log.lines()) {
        if (line.rfind("[DatabaseHelper] Running migration ", 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

// Opens its own connection, so the result is the version committed to the file. Read-only mode
// does not create a file: a wrong path throws instead of reporting version 0.
int userVersionOf(const std::string& path) {
    SQLite::Database db(path, SQLite::OPEN_READONLY);
    return db.execAndGet("PRAGMA user_version").getInt();
}

// A statement ends only at a line whose semicolon is followed by nothing but the line break, with
// or without a carriage return. "CREATE TABLE a (x); -- trailing" therefore runs on into the next
// line, and both come back as one string.
TEST(SqlStatementSplitter, SplitsScriptsLineByLine) {
    struct Case {
        const char* name;
        std::string script;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"line comments before two one-line statements",
         "-- first\nCREATE TABLE a (x INTEGER);\n-- second\nCREATE TABLE b (y TEXT);\n",
         {"CREATE TABLE a (x INTEGER);\n", "CREATE TABLE b (y TEXT);\n"}},
        {"a statement over three lines keeps its breaks and indentation",
         "CREATE TABLE t (\n    a INTEGER,\n    b TEXT);\n",
         {"CREATE TABLE t (\n    a INTEGER,\n    b TEXT);\n"}},
        {"a last statement without its semicolon is dropped",
         "CREATE TABLE a (x);\nCREATE TABLE b (y)",
         {"CREATE TABLE a (x);\n"}},
        {"a one-line block comment is dropped", "/* note */\nCREATE TABLE a (x);\n", {"CREATE TABLE a (x);\n"}},
        {"a block comment drops every line up to its end, code included",
         "/* start\nCREATE TABLE hidden (x);\nend */\nCREATE TABLE a (x);\n",
         {"CREATE TABLE a (x);\n"}},
        {"a comment after the semicolon does not end the statement",
         "CREATE TABLE a (x); -- trailing\nCREATE TABLE b (y);\n",
         {"CREATE TABLE a (x); -- trailing\nCREATE TABLE b (y);\n"}},
        {"a carriage return stays on its line",
         "CREATE TABLE a (x);\r\nCREATE TABLE b (y);\r\n",
         {"CREATE TABLE a (x);\r\n", "CREATE TABLE b (y);\r\n"}},
        {"empty script", "", {}},
    };
    for (const auto& c : cases) {
        // The comparison is exact, so the line breaks kept inside and after each statement count
        // too. The case name tells which row of the table failed.
        EXPECT_EQ(DatabaseHelper::splitSqlStatements(c.script), c.expected) << c.name;
    }
}

// Uses the bare data folder because TempDatabase would register the factory in its constructor,
// and the missing factory is the very condition under test.
TEST(DatabaseHelper, OperationsNeedTheFactory) {
    test::TempDataFolder data;
    DatabaseHelper::resetForTesting();
    EXPECT_THROW(runTask(DatabaseHelper::instance().database()), std::exception);
}

TEST(DatabaseHelper, NewFileRunsAllFiveMigrationsAndStatsAreZero) {
    test::TempDatabase temp;
    LogCapture log;
    // Asked before the first open: database() creates the file, so a later call could not show the
    // false answer.
    EXPECT_FALSE(runTask(temp.db().databaseExists()));
    runTask(temp.db().database());
    EXPECT_TRUE(runTask(temp.db().databaseExists()));
    EXPECT_THAT(migrationLines(log),
                ElementsAre("[DatabaseHelper] Running migration 1: assets/db/migrations/001_initial_schema.sql",
                            "[DatabaseHelper] Running migration 2: assets/db/migrations/002_add_socket_slots.sql",
                            "[DatabaseHelper] Running migration 3: assets/db/migrations/003_story_state.sql",
                            "[DatabaseHelper] Running migration 4: assets/db/migrations/004_fix_deck_schema.sql",
                            "[DatabaseHelper] Running migration 5: assets/db/migrations/005_add_relic_column.sql"));
    EXPECT_TRUE(log.contains("[DatabaseHelper] Creating database (version 5)"));
    EXPECT_TRUE(log.contains("[DatabaseHelper] Database version: 5"));
    EXPECT_EQ(userVersionOf(DatabaseHelper::mainDatabasePath()), 5);

    const auto tables = runTask(temp.db().listTables());
    // Only looks for these names, in any order; a further table added by a later migration would
    // not fail here.
    for (const char* required :
         {"local_player", "local_decks", "local_card_definitions", "story_progress", "local_match_history",
          "card_collection", "story_state", "story_achievements", "story_gallery", "story_save_slots"}) {
        EXPECT_NE(std::find(tables.begin(), tables.end(), required), tables.end()) << required;
    }

    const auto stats = runTask(temp.db().getDatabaseStats());
    std::vector<std::string> keys;
    // Keys are gathered in iteration order, so the check below fixes their order as well. It is
    // not alphabetical: database_version comes before database_size_bytes.
    for (const auto& [key, value] : stats.items()) {
        keys.push_back(key);
    }
    EXPECT_THAT(keys, ElementsAre("database_name", "database_version", "database_size_bytes", "database_size_mb",
                                  "player_count", "deck_count", "card_count", "match_count", "story_chapter_count"));
    EXPECT_EQ(stats["database_name"], "zerith_dromen.db");
    EXPECT_EQ(stats["database_version"], 5);
    EXPECT_GT(stats["database_size_bytes"].get<int64_t>(), 0);
    EXPECT_EQ(stats["player_count"], 0);
    EXPECT_EQ(stats["card_count"], 0);
}

TEST(DatabaseHelper, ReopeningRunsOnlyTheMissingMigrations) {
    test::TempDatabase temp;
    const std::string path = DatabaseHelper::mainDatabasePath();
    // SQLite can create a missing file but not a missing folder, and here the file is made without
    // the helper.
    QDir().mkpath(QString::fromStdString(temp.folder()));
    {
        // A file from a program that knew only the first two migrations.
        SQLite::Database db(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // The list of scripts counts from 0 and the versions from 1: indexes 0 and 1 are
        // migrations 1 and 2.
        for (int i = 0; i < 2; ++i) {
            const auto script = AssetBundle::instance().loadString(DatabaseHelper::migrationScripts()[i]);
            ASSERT_TRUE(script);
            db.exec(*script);
        }
        // Running the scripts by hand does not set the version. With this value the helper starts
        // at migration 3; left at 0, the file would not count as one at version 2.
        db.exec("PRAGMA user_version = 2");
        // The deck has no castle card, so the row also shows that a NULL castle_card_id comes
        // through migrations 3 to 5 and is loaded as an empty optional.
        db.exec("INSERT INTO local_decks (deck_name, king_card_id, castle_card_id, deck_contents, total_cards, "
                "is_valid, created_at, updated_at) VALUES ('Old', 'k', NULL, '[]', 0, 0, 't', 't')");
    }
    {
        LogCapture log;
        runTask(temp.db().database());
        EXPECT_THAT(migrationLines(log),
                    ElementsAre("[DatabaseHelper] Running migration 3: assets/db/migrations/003_story_state.sql",
                                "[DatabaseHelper] Running migration 4: assets/db/migrations/004_fix_deck_schema.sql",
                                "[DatabaseHelper] Running migration 5: assets/db/migrations/005_add_relic_column.sql"));
        EXPECT_TRUE(log.contains("[DatabaseHelper] Upgrading database from v2 to v5"));
    }
    const auto old = runTask(temp.db().loadDeck("Old"));
    ASSERT_TRUE(old) << "the upgrade keeps existing decks";
    EXPECT_EQ(old->castleCardId, std::nullopt);

    // Without the reset the next call could use the connection already open, and the empty list of
    // migrations would say nothing about reopening a file at version 5.
    DatabaseHelper::resetForTesting();
    DatabaseHelper::initializeDatabaseFactory();
    LogCapture again;
    runTask(temp.db().database());
    EXPECT_TRUE(migrationLines(again).empty());
}

TEST(DatabaseHelper, FailingMigrationRollsBackAndTheNextOpenRetries) {
    test::TempDatabase temp;
    test::TempAssetRoot assets;
    // The first statement succeeds and the second fails, so there is a created table for the
    // rollback to undo.
    assets.write("assets/db/migrations/003_story_state.sql",
                 "CREATE TABLE story_state (state_id INTEGER PRIMARY KEY, state_data TEXT);\n"
                 "INSERT INTO no_such_table VALUES (1);\n");
    {
        LogCapture log;
        EXPECT_THROW(runTask(temp.db().database()), std::exception);
        EXPECT_TRUE(log.contains("[DatabaseHelper] ERROR: Migration 3 failed: no such table: no_such_table"));
    }
    EXPECT_EQ(DatabaseHelper::openDatabasePath(), "") << "no connection is kept";
    // Each migration is committed together with its version number: 1 and 2 are kept, 3 leaves no
    // trace, and the next open resumes at 3.
    EXPECT_EQ(userVersionOf(DatabaseHelper::mainDatabasePath()), 2) << "the first two migrations stand";
    {
        SQLite::Database db(DatabaseHelper::mainDatabasePath(), SQLite::OPEN_READONLY);
        EXPECT_FALSE(db.tableExists("story_state")) << "the failed migration is rolled back whole";
    }

    // A script that is absent is a different failure from one with bad SQL. It must also throw,
    // not be passed over, or the version would move on without its tables.
    assets.remove("assets/db/migrations/003_story_state.sql");
    {
        LogCapture log;
        EXPECT_THROW(runTask(temp.db().database()), std::exception);
        EXPECT_TRUE(log.contains("failed: migration script not found: assets/db/migrations/003_story_state.sql"));
    }

    // The new root holds fresh copies of the shipped scripts and becomes the process-wide one, so
    // script 3 is back. Migrations 3, 4 and 5 remain to be run, which gives the three lines.
    test::TempAssetRoot fixed;
    LogCapture log;
    runTask(temp.db().database());
    EXPECT_THAT(migrationLines(log).size(), 3u);
    EXPECT_EQ(userVersionOf(DatabaseHelper::mainDatabasePath()), 5);
}

TEST(DatabaseHelper, UnopenableMainFileUsesAKeptFallback) {
    test::TempDatabase temp;
    // A folder where the main file should be cannot be opened as a database.
    QDir().mkpath(QString::fromStdString(DatabaseHelper::mainDatabasePath()));
    // The process id is part of the name: for process 4321 the file is zerith_dromen_4321.db, next
    // to the main one.
    const std::string fallback =
        temp.folder() + "/zerith_dromen_" + std::to_string(QCoreApplication::applicationPid()) + ".db";
    {
        LogCapture log;
        runTask(temp.db().database());
        EXPECT_TRUE(log.contains("[DatabaseHelper] Primary database locked, using fallback: " + fallback));
        EXPECT_EQ(DatabaseHelper::openDatabasePath(), fallback);
        // The fallback starts as a new file, so it goes through all five migrations.
        EXPECT_EQ(migrationLines(log).size(), 5u);
    }
    const auto stats = runTask(temp.db().getDatabaseStats());
    EXPECT_EQ(stats["database_size_bytes"], 0) << "the size is that of the main file";
    EXPECT_EQ(stats["database_size_mb"], "0.00");
    ASSERT_TRUE(runTask(temp.db().saveDeck({.deckName = "Saved meanwhile", .kingCardId = "k"})));

    // The next start can open the main file again: the fallback and its deck are kept.
    const std::string mainPath = DatabaseHelper::mainDatabasePath();
    // The reset has to come first, as it closes the fallback. Removing the folder then frees the
    // main path, so the next open can create a real file there.
    DatabaseHelper::resetForTesting();
    QDir(QString::fromStdString(mainPath)).removeRecursively();
    DatabaseHelper::initializeDatabaseFactory();
    LogCapture log;
    runTask(temp.db().database());
    EXPECT_EQ(DatabaseHelper::openDatabasePath(), DatabaseHelper::mainDatabasePath());
    EXPECT_TRUE(log.contains("[DatabaseHelper] Kept fallback database from an earlier run: zerith_dromen_"));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(fallback)));
    // Reads the fallback directly, since the helper now has the main file open. Finding the deck
    // shows that the file was kept with its contents, not just its name.
    SQLite::Database kept(fallback, SQLite::OPEN_READONLY);
    EXPECT_EQ(kept.execAndGet("SELECT deck_name FROM local_decks").getString(), "Saved meanwhile");
}

TEST(DatabaseHelper, ShortLockByAnotherProgramIsWaitedOut) {
    test::TempDatabase temp;
    runTask(temp.db().saveDeck({.deckName = "Kept", .kingCardId = "k"}));
    const std::string path = DatabaseHelper::mainDatabasePath();
    // Closes the helper's connection, so that its next open meets the lock held by the other
    // thread.
    DatabaseHelper::resetForTesting();
    DatabaseHelper::initializeDatabaseFactory();

    // Another program holds the file exclusively for a second. Only a second thread can
    // release it while this one waits inside SQLite.
    std::promise<void> locked;
    // The promise is fulfilled only after BEGIN EXCLUSIVE has succeeded. Without that signal this
    // thread could read the deck before the lock exists, and the case would pass without any
    // waiting.
    std::thread holder([&] {
        SQLite::Database other(path, SQLite::OPEN_READWRITE);
        other.exec("BEGIN EXCLUSIVE");
        locked.set_value();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        other.exec("COMMIT");
    });
    locked.get_future().wait();
    LogCapture log;
    std::optional<SavedDeck> deck;
    // An exception must not leave the test here: holder would be destroyed while still joinable,
    // and that calls std::terminate, ending the whole run. The macro catches it, so join is
    // reached.
    EXPECT_NO_THROW(deck = runTask(temp.db().loadDeck("Kept")));
    holder.join();
    EXPECT_TRUE(deck) << "the deck is read once the lock is gone";
    EXPECT_EQ(DatabaseHelper::openDatabasePath(), path) << "the main file, not a fallback";
    EXPECT_FALSE(log.contains("database is locked"));
    EXPECT_FALSE(log.contains("fallback"));
}

TEST(DatabaseHelper, EmptiedFileIsRebuiltWithAWarning) {
    test::TempDatabase temp;
    const std::string path = DatabaseHelper::mainDatabasePath();
    QDir().mkpath(QString::fromStdString(temp.folder()));
    // An empty optional is the success result of the write. The zero-byte file must be there
    // before the helper opens anything.
    ASSERT_EQ(writeFileAtomically(path, ""), std::nullopt);
    LogCapture log;
    runTask(temp.db().database());
    EXPECT_TRUE(log.contains("[DatabaseHelper] WARNING: Database file " + path +
                             " was empty (0 bytes): its saved data (decks, progress) is gone; building a new empty "
                             "database"));
    EXPECT_EQ(migrationLines(log).size(), 5u);
    EXPECT_EQ(userVersionOf(path), 5);

    // A new file (none there yet) and a file with data are opened without the warning.
    runTask(temp.db().saveDeck({.deckName = "A", .kingCardId = "k"}));
    DatabaseHelper::resetForTesting();
    DatabaseHelper::initializeDatabaseFactory();
    LogCapture again;
    runTask(temp.db().database());
    EXPECT_FALSE(again.contains("WARNING"));
    // A deleted file is missing, not empty, so the rebuild runs five migrations again but gives no
    // warning.
    runTask(temp.db().deleteDatabase());
    LogCapture fresh;
    runTask(temp.db().database());
    EXPECT_FALSE(fresh.contains("WARNING"));
    EXPECT_EQ(migrationLines(fresh).size(), 5u);
}

TEST(DatabaseHelper, DeleteDatabaseStartsAfresh) {
    test::TempDatabase temp;
    runTask(temp.db().saveDeck({.deckName = "A", .kingCardId = "k"}));
    LogCapture log;
    runTask(temp.db().deleteDatabase());
    EXPECT_TRUE(log.contains("[DatabaseHelper] Database deleted: " + DatabaseHelper::mainDatabasePath()));
    // Existence and size are asked before getAllDecks, because reading the decks opens the
    // database and so creates the file again.
    EXPECT_FALSE(runTask(temp.db().databaseExists()));
    EXPECT_EQ(runTask(temp.db().getDatabaseSize()), 0);
    EXPECT_TRUE(runTask(temp.db().getAllDecks()).empty());
    // The capture began after the first build, so these five lines belong to the rebuild alone.
    EXPECT_EQ(migrationLines(log).size(), 5u) << "the next use builds a new file";
}

TEST(DatabaseHelper, LocalPlayerUpsertAndCardRows) {
    test::TempDatabase temp;
    auto& db = temp.db();
    EXPECT_EQ(runTask(db.getLocalPlayer()), std::nullopt);
    SqlRow player = {
        {"player_id", "p1"}, {"player_name", "Ada"}, {"created_at", currentLocalIsoTime()}, {"preferences", "{}"}};
    // Both writes carry player_id p1. The second changes the name in place, so the player count
    // below stays at 1.
    runTask(db.upsertLocalPlayer(player));
    player["player_name"] = "Bea";
    runTask(db.upsertLocalPlayer(player));
    const auto stored = runTask(db.getLocalPlayer());
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["player_name"], "Bea");
    EXPECT_EQ(runTask(db.getDatabaseStats())["player_count"], 1);

    const auto card = [](const char* id, const char* name, int available) {
        return SqlRow{{"card_id", id},     {"card_name", name},        {"card_type", "unit"},
                      {"karma", "light"},  {"flow_cost", 2},           {"rarity", "common"},
                      {"card_data", "{}"}, {"is_major_arcana", false}, {"is_available", available},
                      {"created_at", "t"}, {"updated_at", "t"}};
    };
    // Rows go in out of name order to show that getAllCards sorts. Four inserts leave three rows,
    // c1 to c3; c3 is unavailable and left out, so the result is Ace, then Zed.
    runTask(db.insert("local_card_definitions", card("c2", "Zed", 1)));
    runTask(db.insert("local_card_definitions", card("c1", "Abe", 1)));
    runTask(db.insert("local_card_definitions", card("c3", "Hidden", 0)));
    runTask(db.insert("local_card_definitions", card("c1", "Ace", 1))); // replaces the row of c1
    const auto all = runTask(db.getAllCards());
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]["card_name"], "Ace");
    EXPECT_EQ(all[1]["card_name"], "Zed");
    EXPECT_EQ(all[0]["is_major_arcana"], 0) << "booleans are stored as integers";
    EXPECT_EQ(runTask(db.countAvailableCards()), 2) << "the rows getAllCards reads";
    // A lookup by id does not filter on is_available, so the hidden card is still found.
    EXPECT_EQ(runTask(db.getCardById("c3")).value()["card_name"], "Hidden");
    EXPECT_EQ(runTask(db.getCardById("nope")), std::nullopt);
    // The count covers the three card rows, hidden one included, but not the player stored above.
    EXPECT_EQ(runTask(db.deleteAll()), 3);
    // Table names and sort orders cannot be bound as SQL parameters, so their text is checked and
    // anything beyond the accepted form is refused with invalid_argument.
    EXPECT_THROW(runTask(db.query("local_decks; DROP TABLE local_player")), std::invalid_argument);
    EXPECT_THROW(runTask(db.query("local_decks", {.orderBy = "deck_name; DROP TABLE x"})), std::invalid_argument);
}

// One insert after another goes through a statement the helper keeps for the open file: a row
// the database refuses leaves it ready for the next, a row naming fewer columns is not bound to
// a longer statement, and a file closed and opened again (or deleted and built anew) gets the
// rows, not the connection that is gone.
TEST(DatabaseHelper, InsertsReachTheOpenFileAfterARefusalAReopenAndADelete) {
    test::TempDatabase temp;
    auto& db = temp.db();
    const auto card = [](const std::string& id, const std::string& name) {
        return SqlRow{{"card_id", id},     {"card_name", name},  {"card_type", "unit"}, {"karma", "light"},
                      {"flow_cost", 2},    {"rarity", "common"}, {"card_data", "{}"},   {"is_major_arcana", false},
                      {"is_available", 1}, {"created_at", "t"},  {"updated_at", "t"}};
    };
    // A missing row becomes "(none)", so a failed comparison prints readable text instead of
    // throwing on an empty optional.
    const auto nameOf = [&](const std::string& id) -> std::string {
        const auto row = runTask(db.getCardById(id));
        return row ? (*row)["card_name"].get<std::string>() : "(none)";
    };
    // The trigger makes SQLite itself refuse card_id 'bad' while the statement runs, after its
    // values were bound. It lives in this file and goes when the database is deleted.
    runTask(db.database())
        ->exec("CREATE TRIGGER refuse_bad BEFORE INSERT ON local_card_definitions WHEN NEW.card_id = 'bad' "
               "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");

    runTask(db.insert("local_card_definitions", card("c1", "Abe")));
    EXPECT_THROW(runTask(db.insert("local_card_definitions", card("bad", "Bad"))), std::exception);
    runTask(db.insert("local_card_definitions", card("c2", "Bea")));
    // Fewer columns: the rest take the table's defaults, not the last row's values.
    SqlRow shorter = card("c3", "Cy");
    // Leaves 9 of the 11 columns. The row before had flow_cost 2 and karma "light"; c3 must show 0
    // and NULL instead.
    shorter.erase("flow_cost");
    shorter.erase("karma");
    runTask(db.insert("local_card_definitions", shorter));
    const auto c3 = runTask(db.getCardById("c3"));
    ASSERT_TRUE(c3);
    EXPECT_EQ((*c3)["flow_cost"], 0);
    EXPECT_TRUE((*c3)["karma"].is_null());
    {
        // Inserts must also work while a write batch is open. The commit comes before the batch
        // goes out of scope, and c4 is read back only afterwards.
        auto batch = runTask(db.beginWriteBatch());
        runTask(db.insert("local_card_definitions", card("c4", "Di")));
        batch->commit();
    }
    EXPECT_EQ(nameOf("c1"), "Abe");
    EXPECT_EQ(nameOf("c2"), "Bea");
    EXPECT_EQ(nameOf("c4"), "Di");
    EXPECT_EQ(nameOf("bad"), "(none)");

    // A prepared statement belongs to its connection and cannot outlive it, so the insert of c5
    // needs one made for the reopened file.
    DatabaseHelper::resetForTesting();
    DatabaseHelper::initializeDatabaseFactory();
    runTask(db.insert("local_card_definitions", card("c5", "Ed")));
    EXPECT_EQ(nameOf("c5"), "Ed");

    runTask(db.deleteDatabase());
    runTask(db.insert("local_card_definitions", card("c6", "Flo")));
    EXPECT_EQ(nameOf("c6"), "Flo");
    EXPECT_EQ(nameOf("c1"), "(none)") << "the new file holds only what was inserted into it";
    // A separate connection sees only committed data, so a count of 1 also shows that c6 was not
    // left in an open transaction.
    SQLite::Database reader(DatabaseHelper::mainDatabasePath(), SQLite::OPEN_READONLY);
    EXPECT_EQ(reader.execAndGet("SELECT COUNT(*) FROM local_card_definitions").getInt(), 1);
}

TEST(DatabaseHelper, IsoTimesHaveMillisecondsOrMicroseconds) {
    const std::string now = currentLocalIsoTime();
    // The part up to the seconds takes 19 characters, so the dot is at index 19; three or six
    // digits after it give 23 or 26. A fatal check, because the lines below index into the string.
    ASSERT_TRUE(now.size() == 23u || now.size() == 26u) << now;
    EXPECT_EQ(now[10], 'T');
    EXPECT_EQ(now[19], '.');
    // The time is local and carries no UTC mark.
    EXPECT_EQ(now.find('Z'), std::string::npos);
}

} // namespace
} // namespace zd
