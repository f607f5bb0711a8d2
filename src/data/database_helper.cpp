/*
 * Keeps the game's local SQLite file: opens it on first use, brings its schema up to date, and
 * reads and writes cards, decks and the player row. Calls go through database(), which needs
 * initializeDatabaseFactory() first and hands out one shared connection held in HelperState.
 * Opening runs the numbered migration scripts that the file's user_version says are still due.
 * Rows travel as ordered JSON objects that are bound to statements and read back column by column.
 * A DatabaseWriteBatch wraps writes on that same connection in one transaction and checks that the
 * connection is still its own before it ends it.
 */
#include "data/database_helper.h"

#include "data/local_date_time.h"
#include "platform/asset_bundle.h"
#include "platform/files.h"
#include "platform/json_text.h"
#include "platform/log.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <unordered_map>

namespace zd {

namespace {

// State shared by the helper and its write batches. folder is filled by
// initializeDatabaseFactory(), while db and openPath are filled by the first database() call.
struct HelperState {
    bool factoryInstalled = false;
    std::string folder;
    std::unique_ptr<SQLite::Database> db;
    // The insert statements of the open file, each prepared once: an import inserts one card row
    // after another through the same statement. Declared after the file, so they go before it
    // (a file closes only once its statements are gone); closeFile() forgets them first too.
    std::unordered_map<std::string, std::unique_ptr<SQLite::Statement>> inserts;
    // The file really in use, which is a fallback file when the main one could not be opened;
    // empty while none is open.
    std::string openPath;
    // Counts the connections opened, so a write batch can tell that its own is gone.
    uint64_t connection = 0;
};

HelperState& state() {
    static HelperState s;
    return s;
}

void log(const std::string& message) { logLine("[DatabaseHelper] " + message); }

// The cached statements belong to the connection, so they are destroyed before it is closed.
void closeFile(HelperState& s) {
    s.inserts.clear();
    s.db.reset();
}

void requireFactory() {
    if (!state().factoryInstalled) {
        throw std::runtime_error(
            "databaseFactory not initialized: call DatabaseHelper::initializeDatabaseFactory first");
    }
}

// For text of nothing but spaces, first ends up at the end and last at the beginning, so the
// comparison yields an empty string. The unsigned char parameter matters because std::isspace is
// undefined for negative values.
std::string trim(const std::string& text) {
    const auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
    auto first = std::find_if_not(text.begin(), text.end(), isSpace);
    auto last = std::find_if_not(text.rbegin(), text.rend(), isSpace).base();
    return first < last ? std::string(first, last) : std::string();
}

// rfind with position 0 can match at the very start only, so the rest of the text is not searched.
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Table and column names are written in code, but they are spliced into statements, so
// anything that is not a plain identifier is refused outright.
void requireIdentifier(const std::string& name) {
    // "deck_name" passes; an empty name, "2nd" and "a-b" are refused.
    const bool ok =
        !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0])) &&
        std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) != 0 || c == '_'; });
    if (!ok) {
        throw std::invalid_argument("not a plain SQL identifier: \"" + name + "\"");
    }
}

// "col", "col DESC", "a ASC, b" — nothing else.
void requireOrderBy(const std::string& orderBy) {
    // Checks the clause part by part between commas. "a ASC, b" gives the parts "a ASC" and "b";
    // "a," fails, as its second part is empty. An empty clause fails as well, so query() calls
    // this for a non-empty one only.
    size_t start = 0;
    while (start <= orderBy.size()) {
        const size_t comma = orderBy.find(',', start);
        const std::string part =
            trim(orderBy.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        // The text up to the first space is the column, and what follows must be one direction
        // word in upper or lower case. Mixed case such as "Desc" is refused.
        const size_t space = part.find(' ');
        requireIdentifier(part.substr(0, space));
        if (space != std::string::npos) {
            const std::string direction = trim(part.substr(space + 1));
            if (direction != "ASC" && direction != "DESC" && direction != "asc" && direction != "desc") {
                throw std::invalid_argument("not a plain ORDER BY clause: \"" + orderBy + "\"");
            }
        }
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
}

// Maps a JSON value to an SQLite type. Booleans become 1 or 0, since SQLite has no boolean type,
// and lists or objects are stored as their JSON text.
void bindValue(SQLite::Statement& statement, int index, const nlohmann::ordered_json& value) {
    if (value.is_null()) {
        // bind with an index and no value binds NULL.
        statement.bind(index);
    } else if (value.is_boolean()) {
        statement.bind(index, static_cast<int64_t>(value.get<bool>() ? 1 : 0));
    } else if (value.is_number_integer()) {
        statement.bind(index, value.get<int64_t>());
    } else if (value.is_number_float()) {
        statement.bind(index, value.get<double>());
    } else if (value.is_string()) {
        statement.bind(index, value.get_ref<const std::string&>());
    } else {
        statement.bind(index, value.dump());
    }
}

// SQLite counts parameters from 1, hence the default for firstIndex.
void bindAll(SQLite::Statement& statement, const SqlArgs& args, int firstIndex = 1) {
    int index = firstIndex;
    for (const auto& arg : args) {
        bindValue(statement, index++, arg);
    }
}

// Steps through the result and builds one ordered object per row, keyed by column name. Two result
// columns of the same name would share one key, the later one winning.
std::vector<SqlRow> readRows(SQLite::Statement& statement) {
    std::vector<SqlRow> rows;
    while (statement.executeStep()) {
        SqlRow row = SqlRow::object();
        for (int i = 0; i < statement.getColumnCount(); ++i) {
            const SQLite::Column column = statement.getColumn(i);
            const std::string name = statement.getColumnName(i);
            switch (column.getType()) {
            case SQLITE_INTEGER:
                row[name] = column.getInt64();
                break;
            case SQLITE_FLOAT:
                row[name] = column.getDouble();
                break;
            case SQLITE_NULL:
                row[name] = nullptr;
                break;
            // Text lands here, and so does a blob, which is read as a string of its bytes.
            default:
                row[name] = column.getString();
                break;
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Builds the statement from the row's keys and binds the values in the same order, so the two
// loops over values must agree. Example: the keys deck_name and total_cards give "(deck_name,
// total_cards) VALUES (?, ?)". With replace set, a row that conflicts on a unique key is replaced;
// without it the insert throws. Returns the new row's id.
int64_t insertRow(SQLite::Database& db, const std::string& table, const SqlRow& values, bool replace) {
    requireIdentifier(table);
    std::string columns;
    std::string marks;
    for (const auto& [column, value] : values.items()) {
        requireIdentifier(column);
        columns += (columns.empty() ? "" : ", ") + column;
        marks += marks.empty() ? "?" : ", ?";
    }
    const std::string sql = std::string(replace ? "INSERT OR REPLACE" : "INSERT") + " INTO " + table + " (" + columns +
                            ") VALUES (" + marks + ")";
    // The row's values are bound where they are, not copied first (a card's text is kilobytes).
    const auto bindRow = [&values](SQLite::Statement& statement) {
        int index = 1;
        for (const auto& entry : values.items()) {
            bindValue(statement, index++, entry.value());
        }
    };
    auto& s = state();
    // The statement cache belongs to the shared connection. Any other connection gets a statement
    // of its own, which ends with this call.
    if (&db != s.db.get()) {
        SQLite::Statement statement(db, sql);
        bindRow(statement);
        statement.exec();
        return db.getLastInsertRowid();
    }
    // The SQL text is the key, so rows with the same table, columns, column order and mode share
    // one prepared statement.
    auto found = s.inserts.find(sql);
    if (found == s.inserts.end()) {
        found = s.inserts.emplace(sql, std::make_unique<SQLite::Statement>(db, sql)).first;
    }
    SQLite::Statement& statement = *found->second;
    // Left ready for the next row, whether this one is stored or refused; every value is bound
    // again then, as the statement names the same columns.
    struct ReadyAgain {
        SQLite::Statement& statement;
        ~ReadyAgain() { statement.tryReset(); }
    } readyAgain{statement};
    bindRow(statement);
    statement.exec();
    return db.getLastInsertRowid();
}

// The placeholders of SET come before those of WHERE, so the arguments are joined in that order:
// two columns and one where value bind as 1, 2 and 3. The where text enters the statement
// unchecked and must be written in code. Returns the number of rows changed.
int updateRows(SQLite::Database& db, const std::string& table, const SqlRow& values, const std::string& where,
               const SqlArgs& whereArgs) {
    requireIdentifier(table);
    std::string assignments;
    SqlArgs args;
    for (const auto& [column, value] : values.items()) {
        requireIdentifier(column);
        assignments += (assignments.empty() ? "" : ", ") + column + " = ?";
        args.push_back(value);
    }
    args.insert(args.end(), whereArgs.begin(), whereArgs.end());
    SQLite::Statement statement(db, "UPDATE " + table + " SET " + assignments + " WHERE " + where);
    bindAll(statement, args);
    return statement.exec();
}

// The schema version is a number in the file's own header, and a new file has 0 there.
int userVersion(SQLite::Database& db) { return db.execAndGet("PRAGMA user_version").getInt(); }

// Runs one migration under a savepoint of the migrations' transaction: a failing one is rolled
// back whole, and the ones before it stay.
void runMigration(SQLite::Database& db, const std::string& path, int number) {
    log("Running migration " + std::to_string(number) + ": " + path);
    try {
        // Loaded before the savepoint is set, so a missing script leaves nothing to undo.
        const auto script = AssetBundle::instance().loadString(path);
        if (!script) {
            throw std::runtime_error("migration script not found: " + path);
        }
        db.exec("SAVEPOINT migration");
        try {
            for (const auto& statement : DatabaseHelper::splitSqlStatements(*script)) {
                const std::string sql = trim(statement);
                // splitSqlStatements() has already dropped comment lines; this skips whatever is
                // still empty or begins as a comment.
                if (sql.empty() || startsWith(sql, "--")) {
                    continue;
                }
                db.exec(sql);
            }
            // Each migration records its own number, so a later failure leaves a file that the
            // next open upgrades from the last migration that went through.
            db.exec("PRAGMA user_version = " + std::to_string(number));
        } catch (const std::exception&) {
            // The database may have ended the whole transaction itself (a full disk, an I/O
            // error): then there is no savepoint left to go back to.
            if (sqlite3_get_autocommit(db.getHandle()) == 0) {
                // ROLLBACK TO undoes the work, the user_version change included, but leaves the
                // savepoint in place; RELEASE then removes it.
                db.exec("ROLLBACK TO migration");
                db.exec("RELEASE migration");
            }
            throw;
        }
        db.exec("RELEASE migration");
    } catch (const std::exception& error) {
        log("ERROR: Migration " + std::to_string(number) + " failed: " + error.what());
        throw;
    }
    log("Migration " + std::to_string(number) + " completed successfully");
}

// Migrations first (counted from 1) to last, all in one transaction, so that the file is synced
// once for them all rather than once each: when one fails, the ones before it are committed and
// the failure goes on to the caller.
void runMigrations(SQLite::Database& db, int first, int last) {
    const auto& scripts = DatabaseHelper::migrationScripts();
    SQLite::Transaction transaction(db);
    try {
        // i is the version number that a script leads to, and its script sits at i - 1. A file at
        // version 3 going to 5 runs the scripts at positions 3 and 4. The second bound stops at
        // the end of the list if last is higher.
        for (int i = first; i <= last && i <= static_cast<int>(scripts.size()); ++i) {
            runMigration(db, scripts[static_cast<size_t>(i - 1)], i);
        }
    } catch (const std::exception&) {
        // The failure is what the caller hears about, even when the ones before cannot be kept.
        try {
            // An autocommit value of 0 means the transaction is still open. The failed migration
            // has been undone to its savepoint by now, so this commit keeps the ones before it.
            if (sqlite3_get_autocommit(db.getHandle()) == 0) {
                transaction.commit();
            }
        } catch (const std::exception&) {
        }
        throw;
    }
    transaction.commit();
}

// A new file takes the same path as an old one: it starts at migration 1 and runs up to the given
// version.
void onCreate(SQLite::Database& db, int version) {
    log("Creating database (version " + std::to_string(version) + ")");
    runMigrations(db, 1, version);
    log("Database created successfully");
}

void onUpgrade(SQLite::Database& db, int oldVersion, int newVersion) {
    log("Upgrading database from v" + std::to_string(oldVersion) + " to v" + std::to_string(newVersion));
    runMigrations(db, oldVersion + 1, newVersion);
    log("Database upgraded successfully");
}

void onOpen(SQLite::Database& db) {
    log("Database opened");
    db.exec("PRAGMA foreign_keys = ON");
    log("Database version: " + std::to_string(userVersion(db)));
}

// How long a statement waits for another program's lock on the file before it fails with
// "database is locked"; a short lock (a backup tool, a second copy starting) is waited out.
constexpr int kBusyTimeoutMs = 5000;

// A missing file answers false, so a first start is not mistaken for a file that lost its
// contents.
bool isEmptyFile(const std::string& path) {
    const QFileInfo info(QString::fromStdString(path));
    return info.isFile() && info.size() == 0;
}

// Opens or creates the file and compares its version with kSchemaVersion: 0 builds the schema from
// the first migration, a lower version runs the missing ones, and an equal or higher one runs
// none. A failure throws and closes the file through the unique_ptr.
std::unique_ptr<SQLite::Database> openWithSchema(const std::string& path) {
    // Asked before the open, which may itself create a file of no bytes and would make a new
    // database look like an emptied one.
    const bool wasEmpty = isEmptyFile(path);
    auto db = std::make_unique<SQLite::Database>(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, kBusyTimeoutMs);
    const int current = userVersion(*db);
    if (current == 0) {
        // A file of no bytes opens as a new, empty database and is rebuilt like one; whatever
        // it held (a full disk or a killed copy can leave it so) is gone, and the player is
        // told why their decks are missing.
        if (wasEmpty) {
            log("WARNING: Database file " + path +
                " was empty (0 bytes): its saved data (decks, progress) is gone; building a new empty database");
        }
        onCreate(*db, DatabaseHelper::kSchemaVersion);
    } else if (current < DatabaseHelper::kSchemaVersion) {
        onUpgrade(*db, current, DatabaseHelper::kSchemaVersion);
    }
    onOpen(*db);
    return db;
}

// Tells "the file cannot be opened" from other failures, since that alone sends database() to a
// fallback file.
bool isCannotOpen(const std::exception& error) {
    if (const auto* sqlError = dynamic_cast<const SQLite::Exception*>(&error)) {
        // The low byte of an extended SQLite code is its primary code: 526 & 0xff is 14, which is
        // SQLITE_CANTOPEN.
        if ((sqlError->getErrorCode() & 0xff) == SQLITE_CANTOPEN) {
            return true;
        }
    }
    const std::string text = error.what();
    return text.find("unable to open database file") != std::string::npos || text.find("code 14") != std::string::npos;
}

// Gives this process its own fallback name, so two copies running at once do not share one. The
// clock value stands in when there is no process id.
std::string processTag() {
    const qint64 pid = QCoreApplication::applicationPid();
    if (pid > 0) {
        return std::to_string(pid);
    }
    return std::to_string(QDateTime::currentMSecsSinceEpoch() % 100000);
}

// A fallback file holds whatever a process saved while the main file could not be opened
// (decks, player rows), so it is never deleted behind the player's back: each one is named
// in the log and left where it is.
void reportFallbackDatabases(const std::string& folder) {
    // Runs as a courtesy after a successful open, so an error here is logged and does not spoil
    // that open.
    try {
        for (const auto& name : findFallbackDatabaseFiles(folder)) {
            log("Kept fallback database from an earlier run: " + name + " (its data was not merged into " +
                DatabaseHelper::kDatabaseName + ")");
        }
    } catch (const std::exception& error) {
        log(std::string("Fallback check error (non-fatal): ") + error.what());
    }
}

// The returned reference points into row, so the row has to outlive it.
const std::string& requireText(const SqlRow& row, const char* column) {
    const auto it = row.find(column);
    if (it == row.end() || !it->is_string()) {
        throw std::runtime_error(std::string("column ") + column + " is not text");
    }
    return it->get_ref<const std::string&>();
}

// A missing column, NULL and a decimal all throw; parseDeckRow() relies on this to refuse a
// damaged row.
int64_t requireInteger(const SqlRow& row, const char* column) {
    const auto it = row.find(column);
    if (it == row.end() || !it->is_number_integer()) {
        throw std::runtime_error(std::string("column ") + column + " is not an integer");
    }
    return it->get<int64_t>();
}

// Missing, NULL and empty text all count as "not set", which matches saveDeck() writing "" for a
// deck without a castle or relics. A value of another type throws.
std::optional<std::string> optionalText(const SqlRow& row, const char* column) {
    const auto it = row.find(column);
    if (it == row.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_string()) {
        throw std::runtime_error(std::string("column ") + column + " is not text");
    }
    const auto& text = it->get_ref<const std::string&>();
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

} // namespace

DatabaseHelper& DatabaseHelper::instance() {
    static DatabaseHelper helper;
    return helper;
}

// Sets the folder and opens nothing; the file is opened by the first database() call. Repeated
// calls do nothing until resetForTesting().
void DatabaseHelper::initializeDatabaseFactory() {
    auto& s = state();
    if (s.factoryInstalled) {
        return;
    }
    // The local data folder rule of the whole program (LOCALAPPDATA, else the platform's
    // per-user data folder) also places the database.
    s.folder = QDir::cleanPath(QString::fromStdString(appDataFolder() + "/databases")).toStdString();
    s.factoryInstalled = true;
    log(std::string("Using SQLite ") + sqlite3_libversion() + " through SQLiteCpp");
    log("Database directory: " + s.folder);
}

// The connection counter is left as it is, so a write batch from before the reset still finds a
// different number after the next open.
void DatabaseHelper::resetForTesting() {
    auto& s = state();
    closeFile(s);
    s.openPath.clear();
    s.folder.clear();
    s.factoryInstalled = false;
}

// The position in this list is the schema version, which files on players' machines have recorded.
// A new script therefore goes at the end; moving or removing one would make existing files skip or
// repeat a migration.
const std::vector<std::string>& DatabaseHelper::migrationScripts() {
    static const std::vector<std::string> scripts = {
        "assets/db/migrations/001_initial_schema.sql",   "assets/db/migrations/002_add_socket_slots.sql",
        "assets/db/migrations/003_story_state.sql",      "assets/db/migrations/004_fix_deck_schema.sql",
        "assets/db/migrations/005_add_relic_column.sql",
    };
    return scripts;
}

std::vector<std::string> DatabaseHelper::splitSqlStatements(const std::string& script) {
    std::vector<std::string> statements;
    std::string buffer;
    bool inBlockComment = false;
    size_t start = 0;
    while (start <= script.size()) {
        const size_t end = script.find('\n', start);
        const std::string line = script.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // One past the size ends the loop after the last line, with or without a final line break.
        start = end == std::string::npos ? script.size() + 1 : end + 1;

        const std::string t = trim(line);
        if (startsWith(t, "/*")) {
            inBlockComment = true;
        }
        // A comment that opens and closes on one line sets the flag and clears it again here, and
        // the line is skipped either way.
        if (inBlockComment) {
            if (endsWith(t, "*/")) {
                inBlockComment = false;
            }
            continue;
        }
        if (t.empty() || startsWith(t, "--")) {
            continue;
        }
        // The untrimmed line is kept, so text literals and indentation reach SQLite as written; t
        // serves the tests only.
        buffer += line;
        buffer += '\n';
        if (endsWith(t, ";")) {
            statements.push_back(std::move(buffer));
            // A moved-from string has an unspecified value, so it is cleared before the next
            // statement is gathered.
            buffer.clear();
        }
    }
    return statements;
}

// Throws until initializeDatabaseFactory() has run, and through it so do mainDatabasePath() and a
// first database() call.
std::string DatabaseHelper::databaseDirectory() {
    requireFactory();
    return state().folder;
}

std::string DatabaseHelper::mainDatabasePath() { return databaseDirectory() + "/" + kDatabaseName; }

std::string DatabaseHelper::openDatabasePath() { return state().openPath; }

// Returns the open connection, or opens it on the first call. The pointer stays owned by the
// shared state and is valid until deleteDatabase() or resetForTesting() closes the file.
QCoro::Task<SQLite::Database*> DatabaseHelper::database() {
    auto& s = state();
    if (s.db) {
        co_return s.db.get();
    }
    const std::string folder = databaseDirectory();
    ensureDatabaseDirectory(folder);
    const std::string mainPath = mainDatabasePath();
    log("Initializing database at: " + mainPath);
    std::unique_ptr<SQLite::Database> db;
    std::string openedPath = mainPath;
    try {
        db = openWithSchema(mainPath);
    } catch (const std::exception& error) {
        // A failed migration or a damaged file goes to the caller. Switching to a fallback then
        // would show the player an empty game instead of the error.
        if (!isCannotOpen(error)) {
            throw;
        }
    }
    if (db) {
        reportFallbackDatabases(folder);
    } else {
        openedPath = folder + "/zerith_dromen_" + processTag() + ".db";
        log("Primary database locked, using fallback: " + openedPath);
        db = openWithSchema(openedPath);
    }
    // The state is filled after a complete open, so a failure above leaves no half-opened
    // connection and the next call tries again.
    s.db = std::move(db);
    s.openPath = openedPath;
    ++s.connection;
    co_return s.db.get();
}

// The arguments are taken by value, so they live in the coroutine's frame even if the caller's own
// objects go away. The table and orderBy are checked as plain identifiers, while the where text is
// used as given: values belong in whereArgs.
QCoro::Task<std::vector<SqlRow>> DatabaseHelper::query(std::string table, QueryOptions options) {
    requireIdentifier(table);
    if (!options.orderBy.empty()) {
        requireOrderBy(options.orderBy);
    }
    auto* db = co_await database();
    std::string sql = "SELECT * FROM " + table;
    if (!options.where.empty()) {
        sql += " WHERE " + options.where;
    }
    if (!options.orderBy.empty()) {
        sql += " ORDER BY " + options.orderBy;
    }
    if (options.limit) {
        sql += " LIMIT ?";
    }
    SQLite::Statement statement(*db, sql);
    bindAll(statement, options.whereArgs);
    if (options.limit) {
        // The limit's placeholder is last in the statement, so its index is one past the where
        // arguments: with one argument it is 2.
        statement.bind(static_cast<int>(options.whereArgs.size()) + 1, *options.limit);
    }
    co_return readRows(statement);
}

// Replaces a row that has the same unique key, so inserting a card again overwrites it.
QCoro::Task<int64_t> DatabaseHelper::insert(std::string table, SqlRow values) {
    auto* db = co_await database();
    co_return insertRow(*db, table, values, true);
}

// Works on the local_player table alone; whereArgs holds the one player_id to match.
QCoro::Task<int> DatabaseHelper::update(SqlRow values, SqlArgs whereArgs) {
    auto* db = co_await database();
    co_return updateRows(*db, "local_player", values, "player_id = ?", whereArgs);
}

// Empties the card definitions only; decks, the player row and the match history stay. Returns the
// number of rows removed.
QCoro::Task<int> DatabaseHelper::deleteAll() {
    auto* db = co_await database();
    co_return db->exec("DELETE FROM local_card_definitions");
}

// From here until commit() or rollBack(), writes made through the other methods belong to this
// batch, as they use the same connection. SQLite refuses a transaction inside another, so starting
// a second batch before the first has ended throws.
QCoro::Task<std::unique_ptr<DatabaseWriteBatch>> DatabaseHelper::beginWriteBatch() {
    auto* db = co_await database();
    // Immediate: the write lock is taken (or waited for) now, not halfway through the batch,
    // where a lock another program holds could no longer be waited out.
    db->exec("BEGIN IMMEDIATE");
    co_return std::unique_ptr<DatabaseWriteBatch>(new DatabaseWriteBatch(db, state().connection));
}

// The pointer alone is not enough: after a close and reopen the new connection may sit at the same
// address, but its number differs.
bool DatabaseWriteBatch::onItsConnection() const {
    return state().db.get() == m_db && state().connection == m_connection;
}

bool DatabaseWriteBatch::isOpen() const {
    // The connection is compared before m_db is used, because m_db dangles once the file has been
    // closed. An autocommit value of 0 means SQLite still has the transaction open; after some
    // errors it ends one by itself.
    return !m_finished && onItsConnection() && sqlite3_get_autocommit(m_db->getHandle()) == 0;
}

// Throws when the batch has already ended, so a caller cannot take a lost batch for a stored one.
void DatabaseWriteBatch::commit() {
    if (!isOpen()) {
        throw std::runtime_error(m_finished ? "the write batch is already finished"
                                            : "the write batch was rolled back by the database");
    }
    try {
        m_db->exec("COMMIT");
    } catch (const std::exception&) {
        // A commit that could not take the file (another program kept reading it past the
        // busy timeout) leaves the batch open: it is ended here, not at some later write.
        rollBack();
        throw;
    }
    m_finished = true;
}

void DatabaseWriteBatch::rollBack() noexcept {
    // Set first, so the batch counts as ended even if the rollback fails and the destructor does
    // not try again.
    m_finished = true;
    // Nothing is left to undo when the connection has been replaced or SQLite has already ended
    // the transaction; a ROLLBACK would then fail or hit someone else's work.
    if (!onItsConnection() || sqlite3_get_autocommit(m_db->getHandle()) != 0) {
        return;
    }
    try {
        m_db->exec("ROLLBACK");
    } catch (const std::exception& error) {
        log(std::string("ERROR: Failed to roll back a write batch: ") + error.what());
    }
}

// A batch that goes out of scope without commit(), for example through an exception, loses its
// writes.
DatabaseWriteBatch::~DatabaseWriteBatch() {
    if (!m_finished) {
        rollBack();
    }
}

// Takes the first row SQLite returns, with no order asked for, as the table is meant for one
// player.
QCoro::Task<std::optional<SqlRow>> DatabaseHelper::getLocalPlayer() {
    QueryOptions options;
    options.limit = 1;
    auto rows = co_await query("local_player", std::move(options));
    if (rows.empty()) {
        co_return std::nullopt;
    }
    co_return std::move(rows.front());
}

QCoro::Task<void> DatabaseHelper::upsertLocalPlayer(SqlRow values) {
    const auto existing = co_await getLocalPlayer();
    if (!existing) {
        co_await insert("local_player", values);
    } else {
        SqlArgs args;
        // The update looks for the player_id carried in values. Without one NULL is bound, and
        // "player_id = NULL" matches no row.
        args.push_back(values.contains("player_id") ? values["player_id"] : nlohmann::ordered_json());
        co_await update(values, std::move(args));
    }
}

QCoro::Task<std::vector<std::string>> DatabaseHelper::listTables() {
    auto* db = co_await database();
    SQLite::Statement statement(*db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name");
    std::vector<std::string> names;
    while (statement.executeStep()) {
        names.push_back(statement.getColumn(0).getString());
    }
    co_return names;
}

// Looks at the main file, as getDatabaseSize() does, even while a fallback file is open; neither
// opens the database.
QCoro::Task<bool> DatabaseHelper::databaseExists() { co_return fileExists(mainDatabasePath()); }

QCoro::Task<int64_t> DatabaseHelper::getDatabaseSize() { co_return getFileSize(mainDatabasePath()); }

QCoro::Task<nlohmann::ordered_json> DatabaseHelper::getDatabaseStats() {
    auto* db = co_await database();
    // Runs one fixed COUNT query and gives 0 if it yields no integer. A missing table throws
    // instead.
    const auto count = [db](const char* sql) -> int64_t {
        SQLite::Statement statement(*db, sql);
        if (statement.executeStep() && statement.getColumn(0).getType() == SQLITE_INTEGER) {
            return statement.getColumn(0).getInt64();
        }
        return 0;
    };
    const int64_t players = count("SELECT COUNT(*) FROM local_player");
    const int64_t decks = count("SELECT COUNT(*) FROM local_decks");
    const int64_t cards = count("SELECT COUNT(*) FROM local_card_definitions");
    const int64_t matches = count("SELECT COUNT(*) FROM local_match_history");
    const int64_t chapters = count("SELECT COUNT(*) FROM story_progress");
    const int64_t size = co_await getDatabaseSize();
    char megabytes[64];
    // Bytes divided by 1024 * 1024, kept as text with two decimals: 1572864 becomes "1.50".
    std::snprintf(megabytes, sizeof megabytes, "%.2f", static_cast<double>(size) / 1048576.0);

    nlohmann::ordered_json stats = nlohmann::ordered_json::object();
    stats["database_name"] = kDatabaseName;
    stats["database_version"] = kSchemaVersion;
    stats["database_size_bytes"] = size;
    stats["database_size_mb"] = megabytes;
    stats["player_count"] = players;
    stats["deck_count"] = decks;
    stats["card_count"] = cards;
    stats["match_count"] = matches;
    stats["story_chapter_count"] = chapters;
    co_return stats;
}

// Returns early, with the current connection left open, when there is no main file. Otherwise the
// next database() call builds a new, empty database.
QCoro::Task<void> DatabaseHelper::deleteDatabase() {
    const std::string path = mainDatabasePath();
    if (!fileExists(path)) {
        co_return;
    }
    auto& s = state();
    // Closed before the removal, since Windows does not delete a file that SQLite holds open.
    // Pointers from earlier database() calls are invalid from here on.
    closeFile(s);
    s.openPath.clear();
    if (!QFile::remove(QString::fromStdString(path))) {
        throw std::runtime_error("cannot delete " + path);
    }
    // A journal left beside a deleted file would be taken for the new file's.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        QFile::remove(QString::fromStdString(path + suffix));
    }
    log("Database deleted: " + path);
}

QCoro::Task<std::optional<SqlRow>> DatabaseHelper::getCardById(std::string cardId) {
    QueryOptions options;
    options.where = "card_id = ?";
    options.whereArgs.push_back(cardId);
    options.limit = 1;
    auto rows = co_await query("local_card_definitions", std::move(options));
    if (rows.empty()) {
        co_return std::nullopt;
    }
    co_return std::move(rows.front());
}

QCoro::Task<std::vector<SqlRow>> DatabaseHelper::getAllCards() {
    QueryOptions options;
    options.where = "is_available = ?";
    options.whereArgs.push_back(1);
    options.orderBy = "card_name ASC";
    co_return co_await query("local_card_definitions", std::move(options));
}

// Uses the same filter as getAllCards(), but lets SQLite count instead of reading each card's
// text.
QCoro::Task<int64_t> DatabaseHelper::countAvailableCards() {
    auto* db = co_await database();
    SQLite::Statement statement(*db, "SELECT COUNT(*) FROM local_card_definitions WHERE is_available = ?");
    statement.bind(1, static_cast<int64_t>(1));
    co_return statement.executeStep() ? statement.getColumn(0).getInt64() : 0;
}

// Reads two columns directly instead of going through query(), which would build a JSON object of
// every column. Cards marked as not available are included.
QCoro::Task<std::vector<std::pair<std::string, std::string>>> DatabaseHelper::getCardTexts() {
    auto* db = co_await database();
    SQLite::Statement statement(*db, "SELECT card_id, card_data FROM local_card_definitions");
    std::vector<std::pair<std::string, std::string>> texts;
    while (statement.executeStep()) {
        texts.emplace_back(statement.getColumn(0).getString(), statement.getColumn(1).getString());
    }
    co_return texts;
}

// Stores a deck under its name: an existing name is updated and keeps its deck_id and created_at,
// a new one is inserted. Returns the deck's id, or no value after logging an error, so callers
// need no exception handling.
QCoro::Task<std::optional<int64_t>> DatabaseHelper::saveDeck(SaveDeckRequest deck) {
    try {
        auto contents = nlohmann::ordered_json::array();
        int64_t total = 0;
        for (const auto& [cardId, count] : deck.cardCounts) {
            nlohmann::ordered_json entry = nlohmann::ordered_json::object();
            entry["card_id"] = cardId;
            entry["quantity"] = count;
            contents.push_back(std::move(entry));
            total += count;
        }
        const std::string now = currentLocalIsoTime();

        SqlRow row = SqlRow::object();
        row["deck_name"] = deck.deckName;
        row["king_card_id"] = deck.kingCardId;
        row["castle_card_id"] = deck.castleCardId.value_or("");
        row["relic_card_ids"] = deck.relicCardIds.value_or("");
        row["deck_contents"] = contents.dump();
        // No slots are stored as NULL and an empty list as "[]", so parseDeckRow() can tell the
        // two apart.
        if (deck.socketSlots) {
            row["socket_slots"] = nlohmann::ordered_json(*deck.socketSlots).dump();
        } else {
            row["socket_slots"] = nullptr;
        }
        row["total_cards"] = total;
        // Both ends count: 60 and 100 cards are valid, 59 and 101 are not. A deck outside the
        // range is saved all the same, with the flag at 0.
        row["is_valid"] = total >= 60 && total <= 100 ? 1 : 0;
        row["updated_at"] = now;

        QueryOptions byName;
        byName.where = "deck_name = ?";
        byName.whereArgs.push_back(deck.deckName);
        const auto existing = co_await query("local_decks", std::move(byName));
        auto* db = co_await database();
        if (!existing.empty()) {
            updateRows(*db, "local_decks", row, "deck_name = ?", {deck.deckName});
            co_return requireInteger(existing.front(), "deck_id");
        }
        // Added after the update branch has returned, so an update leaves the original creation
        // time untouched.
        row["created_at"] = now;
        co_return insertRow(*db, "local_decks", row, false);
    } catch (const std::exception& error) {
        log("ERROR: Failed to save deck \"" + deck.deckName + "\": " + error.what());
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<SqlRow>> DatabaseHelper::findDeckRow(std::string where, nlohmann::ordered_json arg) {
    QueryOptions options;
    options.where = where;
    options.whereArgs.push_back(arg);
    auto rows = co_await query("local_decks", std::move(options));
    if (rows.empty()) {
        co_return std::nullopt;
    }
    co_return std::move(rows.front());
}

// Gives no value for a missing deck, a failed query and an unreadable row alike; the last two
// leave a log line. The what text names the deck in that line.
QCoro::Task<std::optional<SavedDeck>> DatabaseHelper::loadDeckWhere(std::string where, nlohmann::ordered_json arg,
                                                                    std::string what) {
    std::optional<SqlRow> row;
    try {
        row = co_await findDeckRow(where, arg);
    } catch (const std::exception& error) {
        log("ERROR: Failed to load deck " + what + ": " + error.what());
        co_return std::nullopt;
    }
    if (!row) {
        co_return std::nullopt;
    }
    // Kept apart from the query above so the log tells a database failure from a row whose
    // contents are damaged.
    try {
        co_return parseDeckRow(*row);
    } catch (const std::exception& error) {
        log("ERROR: Skipping unreadable deck " + what + ": " + error.what());
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<SavedDeck>> DatabaseHelper::loadDeck(std::string deckName) {
    co_return co_await loadDeckWhere("deck_name = ?", deckName, "\"" + deckName + "\"");
}

QCoro::Task<std::optional<SavedDeck>> DatabaseHelper::loadDeckById(int64_t deckId) {
    co_return co_await loadDeckWhere("deck_id = ?", deckId, "#" + std::to_string(deckId));
}

// Unlike loadDeck(), lets failures through: no value means the deck does not exist, while a query
// error or a damaged row throws.
QCoro::Task<std::optional<SavedDeck>> DatabaseHelper::readDeck(std::string deckName) {
    const std::string where = "deck_name = ?";
    const nlohmann::ordered_json name = deckName;
    const std::optional<SqlRow> row = co_await findDeckRow(where, name);
    if (!row) {
        co_return std::nullopt;
    }
    co_return parseDeckRow(*row);
}

// Returns raw rows, most recently updated first. They are not parsed here, so one damaged deck
// does not hide the others. An empty list can mean no decks or a logged failure.
QCoro::Task<std::vector<SqlRow>> DatabaseHelper::getAllDecks() {
    try {
        QueryOptions options;
        options.orderBy = "updated_at DESC";
        co_return co_await query("local_decks", std::move(options));
    } catch (const std::exception& error) {
        log(std::string("ERROR: Failed to list decks: ") + error.what());
    }
    co_return std::vector<SqlRow>{};
}

// Returns the number of rows removed; 0 stands for an unknown name as well as for a logged
// failure.
QCoro::Task<int> DatabaseHelper::deleteDeck(std::string deckName) {
    try {
        auto* db = co_await database();
        SQLite::Statement statement(*db, "DELETE FROM local_decks WHERE deck_name = ?");
        statement.bind(1, deckName);
        co_return statement.exec();
    } catch (const std::exception& error) {
        log("ERROR: Failed to delete deck \"" + deckName + "\": " + error.what());
    }
    co_return 0;
}

// Turns a stored row into a SavedDeck and throws at the first field that does not fit, so a caller
// gets a whole deck or none. The total and the validity come from their columns and are not worked
// out again from the contents.
SavedDeck DatabaseHelper::parseDeckRow(const SqlRow& row) {
    SavedDeck deck;
    deck.deckId = requireInteger(row, "deck_id");
    deck.deckName = requireText(row, "deck_name");
    deck.kingCardId = requireText(row, "king_card_id");
    deck.castleCardId = optionalText(row, "castle_card_id");
    deck.relicCardIds = optionalText(row, "relic_card_ids");

    const auto contents = parseJsonText(requireText(row, "deck_contents"), "deck_contents");
    if (!contents.is_array()) {
        throw std::runtime_error("deck_contents is not a JSON list");
    }
    for (const auto& entry : contents) {
        // contains() comes before each lookup because operator[] on a const JSON object must not
        // be used with a missing key.
        if (!entry.is_object() || !entry.contains("card_id") || !entry["card_id"].is_string() ||
            !entry.contains("quantity") || !entry["quantity"].is_number_integer()) {
            throw std::runtime_error("deck_contents entry is not {\"card_id\": text, \"quantity\": integer}: " +
                                     entry.dump());
        }
        const auto& cardId = entry["card_id"].get_ref<const std::string&>();
        const auto quantity = entry["quantity"].get<int64_t>();
        if (quantity < 1 || quantity > kMaxSavedCardCount) {
            throw std::runtime_error("deck_contents entry holds a count outside 1.." +
                                     std::to_string(kMaxSavedCardCount) + ": " + entry.dump());
        }
        auto found = std::find_if(deck.cardCounts.begin(), deck.cardCounts.end(),
                                  [&](const auto& pair) { return pair.first == cardId; });
        // A card listed twice keeps its first position and takes the last count: a 2, b 1, a 3
        // gives a 3, b 1.
        if (found != deck.cardCounts.end()) {
            found->second = quantity;
        } else {
            deck.cardCounts.emplace_back(cardId, quantity);
        }
    }

    // NULL or empty text leaves socketSlots unset, while "[]" gives a list with no entries.
    if (const auto slotsText = optionalText(row, "socket_slots")) {
        const auto slotList = parseJsonText(*slotsText, "socket_slots");
        if (!slotList.is_array()) {
            throw std::runtime_error("socket_slots is not a JSON list");
        }
        std::vector<std::string> list;
        for (const auto& entry : slotList) {
            if (!entry.is_string()) {
                throw std::runtime_error("socket_slots holds a value that is not text: " + entry.dump());
            }
            list.push_back(entry.get<std::string>());
        }
        deck.socketSlots = std::move(list);
    }

    deck.totalCards = requireInteger(row, "total_cards");
    deck.isValid = requireInteger(row, "is_valid") == 1;
    deck.createdAt = optionalText(row, "created_at").value_or("");
    deck.updatedAt = optionalText(row, "updated_at").value_or("");
    return deck;
}

std::string currentLocalIsoTime() { return formatLocalIsoTime(currentLocalDateTime()); }

// Creates missing parent folders too. Returns true if the folder was there already, and false if
// it could not be made.
bool ensureDatabaseDirectory(const std::string& folder) {
    const QString path = QString::fromStdString(folder);
    if (QDir(path).exists()) {
        return true;
    }
    const bool made = QDir().mkpath(path);
    if (made) {
        log("Created database directory: " + folder);
    }
    return made;
}

bool fileExists(const std::string& path) { return QFileInfo(QString::fromStdString(path)).isFile(); }

// Gives 0 for a missing file or a folder, the same as for an empty file.
int64_t getFileSize(const std::string& path) {
    const QFileInfo info(QString::fromStdString(path));
    return info.isFile() ? static_cast<int64_t>(info.size()) : 0;
}

// Finds the files that database() names when it falls back, sorted by name and hidden ones
// included. "zerith_dromen_4120.db" matches, while its "zerith_dromen_4120.db-journal" does not. A
// missing folder gives an empty list.
std::vector<std::string> findFallbackDatabaseFiles(const std::string& folder) {
    std::vector<std::string> names;
    const QDir dir(QString::fromStdString(folder));
    if (!dir.exists()) {
        return names;
    }
    for (const auto& info : dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
        const std::string name = info.fileName().toStdString();
        if (startsWith(name, "zerith_dromen_") && endsWith(name, ".db")) {
            names.push_back(name);
        }
    }
    return names;
}

} // namespace zd
