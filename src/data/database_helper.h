#pragma once

#include <QCoroTask>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace SQLite {
class Database;
}

namespace zd {

// One row of a query: column name to stored value (null, integer, decimal or text), in the
// column order of the table.
using SqlRow = nlohmann::ordered_json;
// Values bound to the "?" placeholders of a statement, in order. Booleans are stored as 1
// and 0; objects and lists as their JSON text.
using SqlArgs = std::vector<nlohmann::ordered_json>;

struct QueryOptions {
    std::string where{};   // a condition with "?" placeholders, written in code
    SqlArgs whereArgs{};   // the values for those placeholders
    std::string orderBy{}; // column names with optional ASC/DESC, written in code
    std::optional<int64_t> limit{};
};

// A deck's cards, card id to count, in the order the deck lists them.
using CardCounts = std::vector<std::pair<std::string, int64_t>>;

// A saved deck as read back from the local_decks table.
struct SavedDeck {
    int64_t deckId = 0;
    std::string deckName;
    std::string kingCardId;
    std::optional<std::string> castleCardId; // nothing when stored empty
    std::optional<std::string> relicCardIds; // nothing when stored empty
    CardCounts cardCounts;
    std::optional<std::vector<std::string>> socketSlots; // nothing when not stored
    int64_t totalCards = 0;
    bool isValid = false;
    std::string createdAt;
    std::string updatedAt;
};

struct SaveDeckRequest {
    std::string deckName{};
    std::string kingCardId{};
    std::optional<std::string> castleCardId{};
    std::optional<std::string> relicCardIds{};
    CardCounts cardCounts{};
    std::optional<std::vector<std::string>> socketSlots{}; // nothing: the column is cleared
};

// A batch of writes to the database that reaches its file together, in one sync when it is
// committed, or not at all: a batch dropped without commit() is rolled back. Each statement of
// the batch is atomic on its own, so one that fails leaves the others standing.
class DatabaseWriteBatch {
public:
    ~DatabaseWriteBatch();
    DatabaseWriteBatch(const DatabaseWriteBatch&) = delete;
    DatabaseWriteBatch& operator=(const DatabaseWriteBatch&) = delete;

    // False once the batch is committed, or once the database has ended it by itself: SQLite
    // rolls back the whole batch on a full disk, an I/O error or a lack of memory, and the
    // writes made in it before are then gone too.
    bool isOpen() const;
    // Makes the batch's writes durable; throws when they cannot be, and then none is kept.
    void commit();

private:
    friend class DatabaseHelper;
    DatabaseWriteBatch(SQLite::Database* db, uint64_t connection) : m_db(db), m_connection(connection) {}
    // The connection the batch was opened on is still the open one.
    bool onItsConnection() const;
    void rollBack() noexcept;

    SQLite::Database* m_db;
    uint64_t m_connection;
    bool m_finished = false;
};

// The program's one local SQLite database: its file, its schema (built by the migration
// scripts shipped under assets/db/migrations), and the card, player and deck rows.
//
// The general SQL operations (database, query, insert, the card rows, ...) throw
// std::exception on a database error; their callers in the engine catch. The deck
// operations, which screens call, report their failures in the log and never throw.
class DatabaseHelper {
public:
    static constexpr int kSchemaVersion = 5;
    static constexpr const char* kDatabaseName = "zerith_dromen.db";
    // The most copies of one card a saved deck row may hold; a stored count outside 1 to this is
    // a damaged row (no deck rule reaches it, and a sum of unchecked counts could overflow).
    static constexpr int64_t kMaxSavedCardCount = 10000;

    static DatabaseHelper& instance();

    // Computes the database folder and readies the SQLite binding; later calls do nothing.
    static void initializeDatabaseFactory();
    // Closes the connection and forgets the folder, as at process start (tests).
    static void resetForTesting();

    // The migration scripts, in the order they build the schema (migration n = entry n).
    static const std::vector<std::string>& migrationScripts();
    // Splits a migration script into statements, line by line.
    static std::vector<std::string> splitSqlStatements(const std::string& script);

    // The open connection; opens (creating or upgrading the schema) on first use.
    QCoro::Task<SQLite::Database*> database();

    QCoro::Task<std::vector<SqlRow>> query(std::string table, QueryOptions options = {});
    // Inserts a row, replacing a row with a conflicting key; returns the new row id.
    QCoro::Task<int64_t> insert(std::string table, SqlRow values);
    // Updates the local_player rows "player_id = ?"; returns the number of rows changed.
    QCoro::Task<int> update(SqlRow values, SqlArgs whereArgs);
    // Deletes every row of local_card_definitions; returns the number deleted.
    QCoro::Task<int> deleteAll();
    // Opens a write batch on the connection, waiting out another program's lock like any
    // write; one batch at a time.
    QCoro::Task<std::unique_ptr<DatabaseWriteBatch>> beginWriteBatch();

    QCoro::Task<std::optional<SqlRow>> getLocalPlayer();
    QCoro::Task<void> upsertLocalPlayer(SqlRow values);
    QCoro::Task<std::vector<std::string>> listTables();
    QCoro::Task<bool> databaseExists();
    QCoro::Task<int64_t> getDatabaseSize();
    // Row counts and file size, keys in a fixed order (see the initializer's log).
    QCoro::Task<nlohmann::ordered_json> getDatabaseStats();
    QCoro::Task<void> deleteDatabase();

    // Card rows.
    QCoro::Task<std::optional<SqlRow>> getCardById(std::string cardId);
    QCoro::Task<std::vector<SqlRow>> getAllCards();
    // The number of rows getAllCards answers, counted without reading them.
    QCoro::Task<int64_t> countAvailableCards();
    // Every stored card row as its id and its stored card text (card_data), in no order.
    QCoro::Task<std::vector<std::pair<std::string, std::string>>> getCardTexts();

    // Saved decks. saveDeck answers the deck id, or nothing when the row could not be written.
    QCoro::Task<std::optional<int64_t>> saveDeck(SaveDeckRequest deck);
    QCoro::Task<std::optional<SavedDeck>> loadDeck(std::string deckName);
    QCoro::Task<std::optional<SavedDeck>> loadDeckById(int64_t deckId);
    // The saved deck of that name, or nothing when no row has it. Unlike loadDeck it reports
    // nothing itself: a database error or a row of the wrong shape is thrown (std::exception),
    // for callers that tell the player why.
    QCoro::Task<std::optional<SavedDeck>> readDeck(std::string deckName);
    // The raw rows, newest updated_at first.
    QCoro::Task<std::vector<SqlRow>> getAllDecks();
    QCoro::Task<int> deleteDeck(std::string deckName);

    // Decodes one local_decks row; throws std::exception when its stored lists are malformed or a
    // card count lies outside 1 to kMaxSavedCardCount.
    static SavedDeck parseDeckRow(const SqlRow& row);

    // The database folder and the main file (the factory must be installed).
    static std::string databaseDirectory();
    static std::string mainDatabasePath();
    // The file of the open connection, or "" when none is open.
    static std::string openDatabasePath();

private:
    DatabaseHelper() = default;
    QCoro::Task<std::optional<SavedDeck>> loadDeckWhere(std::string where, nlohmann::ordered_json arg,
                                                        std::string what);
    // The first local_decks row matching; throws on a database error.
    QCoro::Task<std::optional<SqlRow>> findDeckRow(std::string where, nlohmann::ordered_json arg);
};

// The current local time as ISO-8601 text without a zone: milliseconds, or microseconds when
// the microsecond part is not zero ("2026-05-01T14:03:22.125", "2026-05-01T14:03:22.125042").
std::string currentLocalIsoTime();

// File-system helpers beside the database.
bool ensureDatabaseDirectory(const std::string& folder);
bool fileExists(const std::string& path);
int64_t getFileSize(const std::string& path);
// The per-process fallback files ("zerith_dromen_<n>.db") lying in the folder, sorted.
std::vector<std::string> findFallbackDatabaseFiles(const std::string& folder);

} // namespace zd
