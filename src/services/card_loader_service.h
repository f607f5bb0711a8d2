#pragma once

#include "data/database_helper.h"
#include "models/card_model.h"

#include <QCoroTask>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace zd {

// Card counts by type, karma, rarity and cost, each listing its keys in the order first met.
struct CardStatistics {
    int64_t totalCards = 0;
    std::vector<std::pair<std::string, int64_t>> byType;
    std::vector<std::pair<std::string, int64_t>> byKarma;
    std::vector<std::pair<std::string, int64_t>> byRarity;
    std::vector<std::pair<int64_t, int64_t>> byCost;
};

// Copies the card files (assets/cards/major_arcana, minor_arcana, tokens) into the
// local_card_definitions table and reads cards back from it. The rest of the program takes
// its cards from the table, never from the files; a changed version marker
// ("assets/cards/.card_version" against the preference "card_version") rebuilds the table.
class CardLoaderService {
public:
    static constexpr const char* kVersionAsset = "assets/cards/.card_version";
    static constexpr const char* kVersionKey = "card_version";

    explicit CardLoaderService(DatabaseHelper& db = DatabaseHelper::instance()) : m_db(db) {}

    // Number of cards inserted. A card file that fails is logged and skipped; a failure to
    // clear the table or reach the database is thrown.
    QCoro::Task<int64_t> loadAllCards(bool clearExisting = false);
    // The version marker differs from the stored version. Never fails.
    QCoro::Task<bool> needsRefresh();
    // The developer sync: replaces the whole table with the given card texts (file name or
    // card id to JSON text); returns the number stored. The stored version is left alone.
    QCoro::Task<int64_t> loadCardsFromJsonStrings(std::map<std::string, std::string> cardJsons);

    // Every available card, ascending by name; unreadable rows are logged and left out.
    QCoro::Task<std::vector<CardModelPtr>> getAllCards();
    // The card with that id; nothing when there is none or its row cannot be read (logged).
    QCoro::Task<CardModelPtr> getCardById(std::string cardId);
    QCoro::Task<int64_t> getCardCount();
    // Problems found in the stored cards ("<id>: Invalid cost 6"), then one for each stored row
    // the card reader refuses ("<id>: Unreadable card: <error>"); nothing is changed.
    QCoro::Task<std::vector<std::string>> validateCards();
    QCoro::Task<CardStatistics> getCardStatistics();
    // The same two over rows read once (readAllRows), for the check that follows an import:
    // each reads the rows as cards, taking the ones this loader has read already, and logs as
    // the others do.
    std::vector<std::string> validateCards(const std::vector<SqlRow>& rows);
    CardStatistics getCardStatistics(const std::vector<SqlRow>& rows);
    // Every stored row; a failure to read is logged and gives none.
    QCoro::Task<std::vector<SqlRow>> readAllRows();

private:
    // Asset paths of the card files under a folder prefix, sorted.
    static std::vector<std::string> _discoverCardFiles(const std::string& folderPrefix);

    // What one load carries from file to file.
    struct LoadRun {
        // Card id to the asset path it was first read from: a later file with the same id is
        // reported as a clash and skipped.
        std::map<std::string, std::string> sources;
        // The ids in the table, kept up to date as the load inserts.
        std::unordered_set<std::string> storedIds;
        // Each stored card text to the id it is stored under, read once when the load does not
        // clear the table: a file stored unchanged is known without reading it as a card again.
        std::unordered_map<std::string, std::string> storedIdByText;
        // The load's writes go to the file in one sync when it ends; opened at the first write.
        std::unique_ptr<DatabaseWriteBatch> batch;
    };

    QCoro::Task<bool> _loadCardFromFile(std::string assetPath, LoadRun& run);
    QCoro::Task<void> _readStoredCards(LoadRun& run);
    QCoro::Task<void> _clearExistingCards();
    void _updateStoredVersion();
    QCoro::Task<void> insertCard(const CardModel& card, const std::string& jsonText);
    // The readable cards of the rows; each refused row is logged and, when asked, described in
    // unreadable ("<id>: Unreadable card: <error>").
    std::vector<CardModelPtr> _parseCardRows(const std::vector<SqlRow>& rows,
                                             std::vector<std::string>* unreadable = nullptr);

    DatabaseHelper& m_db;
    // Every card text this loader has read as a card, with the card it reads as: a stored row
    // holds the very text of its file, so the check and the count that follow an import take
    // the cards it has just read instead of reading each text twice more. A text the reader
    // refuses is not kept, and is read (and reported) again each time.
    std::unordered_map<std::string, CardModelPtr> m_cardsByText;
};

// "{a: 1, b: 2}", the form the start-up log writes a count map in.
std::string formatCounts(const std::vector<std::pair<std::string, int64_t>>& counts);

} // namespace zd
