/*
 * Fills the card table from JSON texts and turns stored rows back into card models. A load from
 * the assets walks the card folders in order, passes one LoadRun from file to file, commits its
 * write batch after the last file and, if the table was rebuilt, stores the version marker after
 * that commit. Reading goes the other way: rows come from the database and _parseCardRows turns
 * them into shared, read-only cards. The raw JSON text links both halves, since it is stored
 * unchanged and is also the key of the loader's card cache. A bad file or row is logged and left
 * out, while a lost batch ends the import.
 */
#include "services/card_loader_service.h"

#include "platform/asset_bundle.h"
#include "platform/json_text.h"
#include "platform/log.h"
#include "platform/number_format.h"
#include "platform/preferences.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace zd {

namespace {

void logLoader(const std::string& message) { logLine("[CardLoader] " + message); }

const std::string kLoaderSeparator = "====================================";
const std::string kSyncSeparator = "========================================";

struct CardFolder {
    const char* prefix;
    const char* logName;
};
// The order matters when two files carry the same id: the first one read wins, so a major arcana
// file beats a minor arcana file, which beats a token file.
constexpr CardFolder kFolders[] = {
    {"assets/cards/major_arcana", "Major Arcana"},
    {"assets/cards/minor_arcana", "Minor Arcana"},
    {"assets/cards/tokens", "Token"},
};

// Works from both ends: base() turns the reverse iterator into the position just after the last
// non-space, so " 12 \n" gives the range 1 to 3 and "12". For blank text first is the end and last
// the beginning, so the comparison fails and the result is empty.
std::string trimmed(const std::string& text) {
    // The unsigned char parameter is needed because std::isspace is undefined for negative values,
    // which the bytes of non-ASCII text can be where char is signed.
    const auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
    auto first = std::find_if_not(text.begin(), text.end(), isSpace);
    auto last = std::find_if_not(text.rbegin(), text.rend(), isSpace).base();
    return first < last ? std::string(first, last) : std::string();
}

std::string fileNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Both the comparison in needsRefresh and the write in _updateStoredVersion take the marker from
// here, so both sides are trimmed alike. Were one of them to use the raw text, a trailing line
// break in the asset would make the versions differ at each start and rebuild the table each time.
std::optional<std::string> readMarker() {
    const auto text = AssetBundle::instance().loadString(CardLoaderService::kVersionAsset);
    if (!text) {
        return std::nullopt;
    }
    return trimmed(*text);
}

// A card document: a JSON object read by the card reader, which throws on any problem.
CardModel readCard(const std::string& text, const std::string& source) { return CardModel::fromJsonText(text, source); }

// The reason a card file failed, for a logLoader line that already names the file.
std::string failureText(const std::exception& error) {
    if (const auto* refused = dynamic_cast<const JsonTextError*>(&error)) {
        return refused->problem();
    }
    return error.what();
}

// The database threw the whole batch away (a full disk, an I/O error): the cards counted as
// loaded before are not stored either, so the load fails instead of reporting them.
void throwWhenBatchLost(const DatabaseWriteBatch* batch, const std::string& failure) {
    // A null batch means this load has written nothing yet, and an open one means that just the
    // current card failed; in both cases the import may go on.
    if (batch != nullptr && !batch->isOpen()) {
        throw std::runtime_error("the database rolled back the card import: " + failure);
    }
}

// A linear search over a vector rather than a map, so that keys stay in the order first met: costs
// 2, 0, 2 give (2, 2), (0, 1). The key type is a template because costs are numbers and the other
// counts use text.
template <typename Key> void countInto(std::vector<std::pair<Key, int64_t>>& counts, const Key& key) {
    auto found = std::find_if(counts.begin(), counts.end(), [&](const auto& pair) { return pair.first == key; });
    if (found == counts.end()) {
        counts.emplace_back(key, 1);
    } else {
        ++found->second;
    }
}

} // namespace

// An empty list gives "{}"; the separator goes before each entry but the first.
std::string formatCounts(const std::vector<std::pair<std::string, int64_t>>& counts) {
    std::string text = "{";
    for (size_t i = 0; i < counts.size(); ++i) {
        text += (i == 0 ? "" : ", ") + counts[i].first + ": " + formatNumber(counts[i].second);
    }
    return text + "}";
}

std::vector<std::string> CardLoaderService::_discoverCardFiles(const std::string& folderPrefix) {
    std::vector<std::string> files;
    for (const auto& path : AssetBundle::instance().list(folderPrefix)) {
        // The length is tested first because size() - 5 is unsigned and would wrap to a huge
        // position for a shorter path.
        const bool json = path.size() >= 5 && path.compare(path.size() - 5, 5, ".json") == 0;
        if (json && path.find(".card_version") == std::string::npos) {
            files.push_back(path);
        }
    }
    // Sorting fixes the order within a folder, so which of two files with the same id counts as
    // the first does not depend on how the bundle lists them.
    std::sort(files.begin(), files.end());
    return files;
}

QCoro::Task<bool> CardLoaderService::needsRefresh() {
    try {
        const auto marker = readMarker();
        if (!marker) {
            // Thrown to reach the handler below, so a missing marker and a failed read end alike:
            // logged, answered with false, and the stored cards stay.
            throw std::runtime_error("no marker");
        }
        const auto stored = Preferences::instance().getString(kVersionKey);
        // With no stored version, as on a first start, this test fails and the answer is true, so
        // the first load takes the rebuild path.
        if (stored && *stored == *marker) {
            co_return false;
        }
        logLoader("Version changed: " + stored.value_or("null") + " -> " + *marker);
        co_return true;
    } catch (const std::exception&) {
        logLoader("No version file found, skipping version check");
    }
    co_return false;
}

void CardLoaderService::_updateStoredVersion() {
    try {
        const auto marker = readMarker();
        if (!marker) {
            return;
        }
        Preferences::instance().setString(kVersionKey, *marker);
        logLoader("Stored version updated: " + *marker);
    } catch (const std::exception&) {
        // The version is only a hint for the next start; a failure here changes nothing else.
    }
}

QCoro::Task<void> CardLoaderService::_clearExistingCards() {
    logLoader("Clearing existing cards...");
    co_await m_db.deleteAll();
    logLoader("All cards cleared");
}

// The parameters are references held by a coroutine, so card and jsonText must outlive it. Both
// callers await the call at once with values living in their own frames; a task kept for later
// would need copies.
QCoro::Task<void> CardLoaderService::insertCard(const CardModel& card, const std::string& jsonText) {
    SqlRow row = SqlRow::object();
    row["card_id"] = card.id;
    row["card_name"] = card.name;
    row["card_type"] = card.type;
    row["karma"] = card.karma;
    row["flow_cost"] = card.cost;
    row["rarity"] = card.rarity;
    // The text goes in exactly as read, not written out again from the card. storedIdByText and
    // m_cardsByText compare whole texts, so any reformatting here would make unchanged files miss
    // both and be parsed again.
    row["card_data"] = jsonText;
    // An unset flag counts as not major arcana, as it does in validateCards.
    row["is_major_arcana"] = card.is_major_arcana.value_or(false) ? 1 : 0;
    row["is_available"] = 1;
    const std::string now = currentLocalIsoTime();
    row["created_at"] = now;
    row["updated_at"] = now;
    co_await m_db.insert("local_card_definitions", std::move(row));
}

QCoro::Task<void> CardLoaderService::_readStoredCards(LoadRun& run) {
    // Named, not a temporary of the co_await: g++ 12 mishandles those.
    auto stored = co_await m_db.getCardTexts();
    for (auto& [id, text] : stored) {
        // The id is copied here and moved on the next line, so these two statements cannot change
        // places. If two rows hold the same text, the first one's id is kept.
        run.storedIdByText.emplace(std::move(text), id);
        run.storedIds.insert(std::move(id));
    }
}

// Answers true for an inserted card and false for a skipped one, and throws for a file that cannot
// be read or stored; loadAllCards catches that per file. The run is a reference into the caller's
// frame, so the task must be awaited there.
QCoro::Task<bool> CardLoaderService::_loadCardFromFile(std::string assetPath, LoadRun& run) {
    std::string unreadable;
    const auto text = AssetBundle::instance().loadString(assetPath, &unreadable);
    if (!text) {
        throw std::runtime_error(unreadable);
    }
    // A stored text was read as the card stored under it when it was stored, so a file stored
    // unchanged (every file, on a start with an unchanged version marker) is not read again.
    std::optional<CardModel> card;
    std::string id;
    if (const auto stored = run.storedIdByText.find(*text); stored != run.storedIdByText.end()) {
        id = stored->second;
    } else {
        card = readCard(*text, assetPath);
        id = card->id;
    }
    // Two files of one load with the same id are a mistake in the content, not a card that is
    // already stored: say so, naming both, and keep the first.
    const auto entry = run.sources.emplace(id, assetPath);
    if (!entry.second) {
        logLoader("Duplicate card id \"" + id + "\" in " + assetPath + ", already read from " + entry.first->second +
                  "; keeping the first");
        co_return false;
    }
    // The id alone decides. An edited file whose id is stored is parsed, since its text is new,
    // but still skipped: its new content reaches the table through a rebuild, which needs a
    // changed marker or clearExisting.
    if (run.storedIds.count(id) != 0) {
        logLoader("Skipping " + id + " (already exists)");
        co_return false;
    }
    if (!card) {
        card = readCard(*text, assetPath);
    }
    // Opened late so that a start where all files are already stored begins no write at all. After
    // a clearing load the batch is already open and is reused.
    if (!run.batch) {
        run.batch = co_await m_db.beginWriteBatch();
    }
    co_await insertCard(*card, *text);
    run.storedIds.insert(id);
    logLoader("Loaded: " + card->id + " - " + card->name);
    // Comes last because the card is moved away here; the insert and the log line above still need
    // it.
    m_cardsByText.emplace(*text, std::make_shared<const CardModel>(std::move(*card)));
    co_return true;
}

QCoro::Task<int64_t> CardLoaderService::loadAllCards(bool clearExisting) {
    logLoader("Starting card loading... (web: false)");
    logLoader("Discovering card files from the asset manifest");
    // The marker is not consulted when the caller already asked for a clear. Setting clearExisting
    // also makes the end of the load store the new version.
    if (!clearExisting && co_await needsRefresh()) {
        logLoader("Card version changed, forcing refresh");
        clearExisting = true;
    }
    LoadRun run;
    // In a clearing load the stored ids and texts stay empty, so a file can be skipped just for
    // repeating an id from the same load.
    if (clearExisting) {
        // The table is rebuilt in one batch: a load that fails as a whole keeps the old cards.
        run.batch = co_await m_db.beginWriteBatch();
        co_await _clearExistingCards();
    } else {
        co_await _readStoredCards(run);
    }

    std::vector<std::string> errors;
    // Files that failed go to errors, not to skipped. With 80 files, one repeated id and one
    // unreadable file, the summary shows 80 discovered, 78 loaded, 1 skipped and 1 error.
    int64_t loaded = 0;
    int64_t skipped = 0;
    size_t discovered = 0;
    for (const auto& folder : kFolders) {
        logLoader(std::string("Loading ") + folder.logName + " cards...");
        const auto files = _discoverCardFiles(folder.prefix);
        discovered += files.size();
        logLoader("Discovered " + std::to_string(files.size()) + " " + folder.logName + " files");
        for (const auto& path : files) {
            std::string failure;
            try {
                if (co_await _loadCardFromFile(path, run)) {
                    ++loaded;
                } else {
                    ++skipped;
                }
            } catch (const std::exception& error) {
                failure = failureText(error);
            }
            if (!failure.empty()) {
                const std::string name = fileNameOf(path);
                errors.push_back(name + ": " + failure);
                logLoader("ERROR loading " + name + ": " + failure);
                // Stands outside the try block, so its exception leaves the whole load instead of
                // being logged as one more bad file.
                throwWhenBatchLost(run.batch.get(), failure);
            }
        }
    }
    // No batch means nothing was inserted. The commit comes before the version is stored: if it
    // throws, the old version remains and the next start tries the rebuild again.
    if (run.batch) {
        run.batch->commit();
    }

    logLoader(kLoaderSeparator);
    logLoader("Card loading complete!");
    logLoader("Discovered: " + std::to_string(discovered) + " card files");
    logLoader("Loaded: " + std::to_string(loaded) + " cards");
    logLoader("Skipped: " + std::to_string(skipped) + " cards (already exist)");
    if (!errors.empty()) {
        logLoader("Errors: " + std::to_string(errors.size()));
        for (const auto& error : errors) {
            logLoader("  - " + error);
        }
    }
    logLoader(kLoaderSeparator);
    // A load that merely added missing cards leaves the stored version alone, because rows already
    // in the table were not replaced.
    if (clearExisting) {
        _updateStoredVersion();
    }
    co_return loaded;
}

QCoro::Task<int64_t> CardLoaderService::loadCardsFromJsonStrings(std::map<std::string, std::string> cardJsons) {
    logLoader(kSyncSeparator);
    logLoader("DEV SYNC - Loading " + std::to_string(cardJsons.size()) + " cards from disk");
    logLoader(kSyncSeparator);
    // Opened before the clear, so the deletion and the inserts belong to the same batch.
    const auto batch = co_await m_db.beginWriteBatch();
    co_await _clearExistingCards();
    int64_t count = 0;
    // The map key serves just to name the text in messages; the stored id comes from the JSON
    // itself. A text that fails is left out, and its former row is gone with the clear.
    for (const auto& [name, text] : cardJsons) {
        std::string failure;
        try {
            const CardModel card = readCard(text, name);
            co_await insertCard(card, text);
            ++count;
        } catch (const std::exception& error) {
            failure = failureText(error);
        }
        if (!failure.empty()) {
            logLoader("ERROR loading " + name + ": " + failure);
            throwWhenBatchLost(batch.get(), failure);
        }
    }
    batch->commit();
    logLoader("DEV SYNC complete: " + std::to_string(count) + " cards loaded from disk");
    co_return count;
}

// Keeps the order of the rows. Rows with the same text share one card object, which is safe to
// hand out repeatedly because the cards are const.
std::vector<CardModelPtr> CardLoaderService::_parseCardRows(const std::vector<SqlRow>& rows,
                                                            std::vector<std::string>* unreadable) {
    std::vector<CardModelPtr> cards;
    for (const auto& row : rows) {
        const std::string id = row.contains("card_id") && row["card_id"].is_string() ? row["card_id"].get<std::string>()
                                                                                     : std::string("?");
        try {
            const auto found = row.find("card_data");
            if (found == row.end() || !found->is_string()) {
                throw std::runtime_error("card_data is not text");
            }
            const auto& text = found->get_ref<const std::string&>();
            auto known = m_cardsByText.find(text);
            if (known == m_cardsByText.end()) {
                // The card is parsed before emplace runs, so when the reader throws, the cache is
                // left as it was.
                known = m_cardsByText.emplace(text, std::make_shared<const CardModel>(readCard(text, id))).first;
            }
            cards.push_back(known->second);
        } catch (const std::exception& error) {
            logLoader("ERROR parsing card " + id + ": " + failureText(error));
            if (unreadable != nullptr) {
                unreadable->push_back(id + ": Unreadable card: " + failureText(error));
            }
        }
    }
    return cards;
}

QCoro::Task<std::vector<SqlRow>> CardLoaderService::readAllRows() {
    std::vector<SqlRow> rows;
    try {
        rows = co_await m_db.getAllCards();
    } catch (const std::exception& error) {
        logLoader(std::string("ERROR reading cards: ") + error.what());
    }
    co_return rows;
}

QCoro::Task<std::vector<CardModelPtr>> CardLoaderService::getAllCards() {
    co_return _parseCardRows(co_await readAllRows());
}

QCoro::Task<CardModelPtr> CardLoaderService::getCardById(std::string cardId) {
    std::optional<SqlRow> row;
    try {
        row = co_await m_db.getCardById(cardId);
    } catch (const std::exception& error) {
        logLoader("ERROR reading card " + cardId + ": " + error.what());
    }
    if (!row) {
        co_return CardModelPtr();
    }
    // Wrapped as a one-row list so that a single card goes through the same cache and error
    // logging as a full read.
    std::vector<SqlRow> rows;
    rows.push_back(std::move(*row));
    auto cards = _parseCardRows(rows);
    co_return cards.empty() ? CardModelPtr() : cards.front();
}

// Counts in the database without parsing, so rows the reader refuses are not subtracted here.
// Unlike the reads above, it catches nothing, and a database failure reaches the caller.
QCoro::Task<int64_t> CardLoaderService::getCardCount() { co_return co_await m_db.countAvailableCards(); }

QCoro::Task<std::vector<std::string>> CardLoaderService::validateCards() {
    co_return validateCards(co_await readAllRows());
}

QCoro::Task<CardStatistics> CardLoaderService::getCardStatistics() {
    co_return getCardStatistics(co_await readAllRows());
}

// The checks are independent, so one card can add several lines: a unit with neither stats nor
// effects gives two.
std::vector<std::string> CardLoaderService::validateCards(const std::vector<SqlRow>& rows) {
    logLoader("Validating cards...");
    std::vector<std::string> problems;
    // A stored row the reader refuses (say, a footprint below one cell, stored by an older
    // build) is a problem too, not a card that silently goes missing.
    std::vector<std::string> unreadable;
    const auto cards = _parseCardRows(rows, &unreadable);
    for (const auto& card : cards) {
        if (card->name.empty()) {
            problems.push_back(card->id + ": Missing name");
        }
        // Costs 0 to 5 are valid, both ends included; -1 and 6 are reported.
        if (card->cost < 0 || card->cost > 5) {
            problems.push_back(card->id + ": Invalid cost " + formatNumber(card->cost));
        }
        if (card->isUnit() && !card->stats) {
            problems.push_back(card->id + ": Unit missing stats");
        }
        if (card->effects.empty()) {
            problems.push_back(card->id + ": No effects defined");
        }
        if (card->is_major_arcana.value_or(false) && !card->special_condition) {
            problems.push_back(card->id + ": Major Arcana missing special condition");
        }
    }
    problems.insert(problems.end(), unreadable.begin(), unreadable.end());
    if (problems.empty()) {
        logLoader("✓ All cards valid");
    } else {
        logLoader("✗ Found " + std::to_string(problems.size()) + " validation errors");
        for (const auto& problem : problems) {
            logLoader("  - " + problem);
        }
    }
    return problems;
}

// Unreadable rows are logged but not counted, so the total can be lower than the number of rows.
// The counts in each of the four lists add up to totalCards.
CardStatistics CardLoaderService::getCardStatistics(const std::vector<SqlRow>& rows) {
    CardStatistics stats;
    const auto cards = _parseCardRows(rows);
    for (const auto& card : cards) {
        ++stats.totalCards;
        countInto(stats.byType, card->type);
        countInto(stats.byKarma, card->karma);
        countInto(stats.byRarity, card->rarity);
        countInto(stats.byCost, card->cost);
    }
    return stats;
}

} // namespace zd
