#include "data/database_initializer.h"

#include "platform/log.h"
#include "platform/number_format.h"
#include "services/card_loader_service.h"

#include <algorithm>

namespace zd {

namespace {

void log(const std::string& message) { logLine("[DatabaseInitializer] " + message); }

const std::string kSeparator = "====================================";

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
        log("Starting database initialization...");
        DatabaseHelper::initializeDatabaseFactory();
        if (co_await m_db.databaseExists()) {
            log("Database already exists");
        } else {
            log("Creating new database...");
        }
        co_await m_db.database();
        log("Database initialized successfully");
        co_await _verifyTables();
        co_await _ensureLocalPlayerExists();
        co_await _printDatabaseStats();
        co_await _loadCardsIfNeeded();
        log("Initialization complete!");
    } catch (const std::exception& error) {
        log("ERROR: Failed to initialize database");
        log(std::string("Error: ") + error.what());
        throw;
    }
}

QCoro::Task<void> DatabaseInitializer::_verifyTables() {
    const auto tables = co_await m_db.listTables();
    std::string names;
    for (const auto& name : tables) {
        names += (names.empty() ? "" : ", ") + name;
    }
    log("Found " + std::to_string(tables.size()) + " tables: " + names);
    for (const char* required : {"local_player", "local_decks", "local_card_definitions", "story_progress",
                                 "local_match_history", "card_collection"}) {
        if (std::find(tables.begin(), tables.end(), required) == tables.end()) {
            log(std::string("WARNING: Missing table: ") + required);
        }
    }
}

QCoro::Task<void> DatabaseInitializer::_ensureLocalPlayerExists() {
    const auto player = co_await m_db.getLocalPlayer();
    if (player) {
        log("Local player exists: " + textOf(player->value("player_name", nlohmann::ordered_json())));
        co_return;
    }
    log("Creating default local player...");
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
    row["preferences"] = preferences.dump();
    co_await m_db.upsertLocalPlayer(std::move(row));
    log("Default player created");
}

QCoro::Task<void> DatabaseInitializer::_printDatabaseStats() {
    const auto stats = co_await m_db.getDatabaseStats();
    log(kSeparator);
    log("Database Statistics:");
    log("  Name: " + textOf(stats["database_name"]));
    log("  Version: " + textOf(stats["database_version"]));
    log("  Size: " + textOf(stats["database_size_mb"]) + " MB");
    log("  Players: " + textOf(stats["player_count"]));
    log("  Decks: " + textOf(stats["deck_count"]));
    log("  Cards: " + textOf(stats["card_count"]));
    log("  Matches: " + textOf(stats["match_count"]));
    log("  Story Chapters: " + textOf(stats["story_chapter_count"]));
    log(kSeparator);
}

QCoro::Task<void> DatabaseInitializer::_loadCardsIfNeeded() {
    CardLoaderService loader(m_db);
    const int64_t count = co_await loader.getCardCount();
    if (count == 0) {
        log("No cards found, loading all cards...");
    } else {
        log("Found " + std::to_string(count) + " cards in database, checking for new cards...");
    }
    const int64_t loaded = co_await loader.loadAllCards();
    if (loaded == 0) {
        log("All cards up to date");
        co_return;
    }
    log("Loaded " + std::to_string(loaded) + " new cards");
    const auto problems = co_await loader.validateCards();
    if (!problems.empty()) {
        log("WARNING: Card validation found " + std::to_string(problems.size()) + " errors");
    }
    const auto stats = co_await loader.getCardStatistics();
    log("Card Statistics:");
    log("  Total: " + std::to_string(stats.totalCards));
    log("  By Type: " + formatCounts(stats.byType));
    log("  By Karma: " + formatCounts(stats.byKarma));
    log("  By Rarity: " + formatCounts(stats.byRarity));
}

} // namespace zd
