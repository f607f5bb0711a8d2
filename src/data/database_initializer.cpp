/*
 * Brings the local database to a usable state at start-up and logs each stage. initialize() runs
 * the private steps strictly one after another, all on the same m_db: the table check, the default
 * player, the statistics, then the cards. The table check only logs what it misses, while an
 * exception from any step ends the sequence and reaches the caller after being logged. The
 * statistics are read before the cards are loaded, so they show the card count from before this
 * run's additions.
 */
#include "data/database_initializer.h"

#include "platform/log.h"
#include "platform/number_format.h"
#include "services/card_loader_service.h"

#include <algorithm>

namespace zd {

namespace {

void logInitializer(const std::string& message) { logLine("[DatabaseInitializer] " + message); }

const std::string kSeparator = "====================================";

// Strings are returned as they are, because dump() would put quotes around them. Whatever is
// neither a string nor an integer is written as JSON, so a player row without a name logs as null.
std::string textOf(const nlohmann::ordered_json& value) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_number_integer()) {
        return formatNumber(value.get<int64_t>());
    }
    return value.dump();
}

} // namespace

QCoro::Task<void> DatabaseInitializer::initialize() {
    try {
        logInitializer("Starting database initialization...");
        DatabaseHelper::initializeDatabaseFactory();
        // The answer only picks the log line; database() is awaited either way. It has to be asked
        // first, since opening may create the database.
        if (co_await m_db.databaseExists()) {
            logInitializer("Database already exists");
        } else {
            logInitializer("Creating new database...");
        }
        co_await m_db.database();
        logInitializer("Database initialized successfully");
        co_await _verifyTables();
        co_await _ensureLocalPlayerExists();
        co_await _printDatabaseStats();
        co_await _loadCardsIfNeeded();
        logInitializer("Initialization complete!");
    } catch (const std::exception& error) {
        logInitializer("ERROR: Failed to initialize database");
        logInitializer(std::string("Error: ") + error.what());
        throw;
    }
}

QCoro::Task<void> DatabaseInitializer::_verifyTables() {
    const auto tables = co_await m_db.listTables();
    std::string names;
    for (const auto& name : tables) {
        names += (names.empty() ? "" : ", ") + name;
    }
    logInitializer("Found " + std::to_string(tables.size()) + " tables: " + names);
    for (const char* required : {"local_player", "local_decks", "local_card_definitions", "story_progress",
                                 "local_match_history", "card_collection"}) {
        // The match is on the exact name. A missing table costs a warning and nothing more, and
        // the later steps still run.
        if (std::find(tables.begin(), tables.end(), required) == tables.end()) {
            logInitializer(std::string("WARNING: Missing table: ") + required);
        }
    }
}

// Writes a row only when no player is found, so an existing player's progress and preferences are
// left alone on later starts.
QCoro::Task<void> DatabaseInitializer::_ensureLocalPlayerExists() {
    const auto player = co_await m_db.getLocalPlayer();
    if (player) {
        logInitializer("Local player exists: " + textOf(player->value("player_name", nlohmann::ordered_json())));
        co_return;
    }
    logInitializer("Creating default local player...");
    nlohmann::ordered_json preferences = nlohmann::ordered_json::object();
    preferences["theme"] = "dark";
    preferences["sound_enabled"] = true;
    preferences["music_enabled"] = true;
    preferences["animations_enabled"] = true;
    SqlRow row = SqlRow::object();
    row["player_id"] = "local_player_001";
    row["player_name"] = "Player";
    row["created_at"] = currentLocalIsoTime();
    row["story_chapter_completed"] = 0;
    row["total_story_wins"] = 0;
    row["practice_wins"] = 0;
    row["practice_losses"] = 0;
    // Preferences go into the row as one JSON text, not as nested values; the ordered object keeps
    // the keys in the order set above.
    row["preferences"] = preferences.dump();
    co_await m_db.upsertLocalPlayer(std::move(row));
    logInitializer("Default player created");
}

// The stats object is const, so operator[] cannot add a missing key: each key read here has to be
// present in what getDatabaseStats() returns.
QCoro::Task<void> DatabaseInitializer::_printDatabaseStats() {
    const auto stats = co_await m_db.getDatabaseStats();
    logInitializer(kSeparator);
    logInitializer("Database Statistics:");
    logInitializer("  Name: " + textOf(stats["database_name"]));
    logInitializer("  Version: " + textOf(stats["database_version"]));
    logInitializer("  Size: " + textOf(stats["database_size_mb"]) + " MB");
    logInitializer("  Players: " + textOf(stats["player_count"]));
    logInitializer("  Decks: " + textOf(stats["deck_count"]));
    logInitializer("  Cards: " + textOf(stats["card_count"]));
    logInitializer("  Matches: " + textOf(stats["match_count"]));
    logInitializer("  Story Chapters: " + textOf(stats["story_chapter_count"]));
    logInitializer(kSeparator);
}

// The load runs on every start, whatever the count; the count only chooses the message. When
// nothing new was loaded, the validation and the card statistics are skipped too.
QCoro::Task<void> DatabaseInitializer::_loadCardsIfNeeded() {
    CardLoaderService loader(m_db);
    const int64_t count = co_await loader.getCardCount();
    if (count == 0) {
        logInitializer("No cards found, loading all cards...");
    } else {
        logInitializer("Found " + std::to_string(count) + " cards in database, checking for new cards...");
    }
    const int64_t loaded = co_await loader.loadAllCards();
    if (loaded == 0) {
        logInitializer("All cards up to date");
        co_return;
    }
    logInitializer("Loaded " + std::to_string(loaded) + " new cards");
    // The check and the count read the stored rows once: nothing changes the table between them.
    const std::vector<SqlRow> rows = co_await loader.readAllRows();
    const auto problems = loader.validateCards(rows);
    // Problems are only counted in the log; the cards stay in the table and start-up goes on.
    if (!problems.empty()) {
        logInitializer("WARNING: Card validation found " + std::to_string(problems.size()) + " errors");
    }
    const auto stats = loader.getCardStatistics(rows);
    logInitializer("Card Statistics:");
    logInitializer("  Total: " + std::to_string(stats.totalCards));
    logInitializer("  By Type: " + formatCounts(stats.byType));
    logInitializer("  By Karma: " + formatCounts(stats.byKarma));
    logInitializer("  By Rarity: " + formatCounts(stats.byRarity));
}

} // namespace zd
