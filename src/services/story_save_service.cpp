/*
 * Turns a story state into save text and back, and decides what happens when a file is missing,
 * blank or damaged. Writing goes through encode and reading through decodeState, while
 * slotMetaFrom reads just the summary a slot listing needs. Loading the autosave runs the demo
 * split first, then tries the file, then for the demo profile the SQLite import, and at last
 * begins a fresh story. Marker files record that a migration is over. A slot's number lives in its
 * file name, so listing and creating slots both start from the names in the folder.
 */
#include "services/story_save_service.h"

#include "data/database_helper.h"
#include "game/story/story_json.h"
#include "platform/json_text.h"
#include "platform/log.h"
#include "services/story_save_io.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <set>
#include <stdexcept>

namespace zd {

namespace {

void logSave(const std::string& message) { logLine("[StorySave] " + message); }

// Empty text counts as blank too, since all_of holds for an empty range. The character is taken as
// unsigned because std::isspace is undefined for negative values, which the bytes of UTF-8 text
// can be.
bool isBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

std::string trimmedText(const std::string& text) {
    const auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
    const auto first = std::find_if_not(text.begin(), text.end(), isSpace);
    // The backward search gives, through base(), the place just after the last character that is
    // not a space. For text made of spaces alone, first is the end and last the beginning, so the
    // test below yields an empty text instead of a reversed range.
    const auto last = std::find_if_not(text.rbegin(), text.rend(), isSpace).base();
    return first < last ? std::string(first, last) : std::string();
}

std::string defaultSlotName(int64_t n) { return "Save " + std::to_string(n); }

// A slot that is not offered is told once per process for each reason, not at every listing.
void reportSlotNotOffered(const std::string& name, const std::string& reason) {
    static std::set<std::string> told;
    std::string key;
    try {
        // Folder, name and reason together make the key, so a slot that later fails for another
        // reason, or one of the same name in another saves folder, is told again. When the folder
        // cannot be had, the name and reason must do.
        key = storySavesDir() + "/" + name + "\n" + reason;
    } catch (const std::exception&) {
        key = name + "\n" + reason;
    }
    if (told.insert(key).second) {
        logSave("Slot " + name + " not offered: " + reason);
    }
}

// A date-time value that is absent, null or does not read gives none; one of another kind is an
// error of the slot file.
std::optional<LocalDateTime> readOptionalDateTime(const Json& object, const char* key, const std::string& path) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return std::nullopt;
    }
    return parseIsoDateTime(storyjson::readText(*it, storyjson::childPath(path, key)));
}

} // namespace

std::string StorySaveService::encode(const StoryState& state, const std::optional<std::string>& slotName,
                                     const std::optional<LocalDateTime>& createdAt) {
    // One reading of the clock serves both savedAt and a missing createdAt, so the two are equal
    // in a new save.
    const std::string now = formatLocalIsoTime(currentLocalDateTime());
    // The count is stored in the meta so that a listing can show it without working it out from
    // the progress records.
    int64_t completed = 0;
    for (const auto& [id, record] : state.episodeProgress) {
        if (record.status == EpisodeStatus::completed) {
            ++completed;
        }
    }
    Json meta = Json::object();
    meta["slotName"] = slotName ? Json(*slotName) : Json(nullptr);
    meta["currentEpisodeId"] = state.currentPosition ? Json(state.currentPosition->episodeId) : Json(nullptr);
    meta["episodesCompleted"] = completed;
    meta["createdAt"] = createdAt ? formatLocalIsoTime(*createdAt) : now;
    meta["lastPlayedAt"] = formatLocalIsoTime(state.lastPlayedAt);
    Json envelope = Json::object();
    envelope["schemaVersion"] = kEnvelopeVersion;
    envelope["savedAt"] = now;
    envelope["meta"] = std::move(meta);
    envelope["state"] = state.toJson();
    return envelope.dump(2);
}

StoryState StorySaveService::decodeState(const std::string& text) {
    const Json root = parseJsonText(text, "story save");
    if (!root.is_object()) {
        throw std::runtime_error("a story save must hold an object, found " + storyjson::describe(root));
    }
    const auto state = root.find("state");
    // The envelope is told by an object under "state", not by its schema version, which is not
    // looked at here. With "state" absent or of another kind, the root itself is read as the
    // state.
    if (state != root.end() && state->is_object()) {
        return StoryState::fromJson(*state, "state");
    }
    return StoryState::fromJson(root);
}

std::string StorySaveService::slotFile(int64_t n) { return "slot_" + std::to_string(n) + ".json"; }

std::optional<int64_t> StorySaveService::slotIdOf(const std::string& name) {
    constexpr std::string_view prefix = "slot_";
    constexpr std::string_view suffix = ".json";
    // Prefix and suffix take five characters each, so a name must be longer than ten: "slot_.json"
    // has no digits and is refused here.
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix)) {
        return std::nullopt;
    }
    const std::string_view digits(name.data() + prefix.size(), name.size() - prefix.size() - suffix.size());
    // Checking the digits first keeps out a sign: from_chars would accept the minus of
    // "slot_-3.json" for a signed type.
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt; // more digits than a 64-bit integer holds
    }
    return value;
}

SaveSlot StorySaveService::slotMetaFrom(int64_t n, const Json& json) {
    const Json& root = storyjson::readObject(json, "slot");
    // A missing or null meta leaves this empty object, so the fields below take their defaults:
    // slot 3 is then called "Save 3" with no episodes completed.
    Json meta = Json::object();
    if (const auto it = root.find("meta"); it != root.end() && !it->is_null()) {
        meta = storyjson::readObject(*it, "meta");
    }
    // Stands in for a missing lastPlayedAt below. When savedAt is missing as well, the moment of
    // reading is used, so such a slot shows a new time at each listing.
    const LocalDateTime savedAt = readOptionalDateTime(root, "savedAt", "").value_or(currentLocalDateTime());
    SaveSlot slot;
    slot.id = n;
    const storyjson::StoryFields fields(meta, "meta");
    slot.slotName = fields.text("slotName").value_or(defaultSlotName(n));
    slot.currentEpisodeId = fields.text("currentEpisodeId");
    if (const auto completed = meta.find("episodesCompleted"); completed != meta.end() && !completed->is_null()) {
        slot.episodesCompleted = storyjson::readTruncatedInteger(*completed, "meta.episodesCompleted");
    }
    readOptionalDateTime(meta, "createdAt", "meta"); // read for its kind only
    slot.lastPlayedAt = readOptionalDateTime(meta, "lastPlayedAt", "meta").value_or(savedAt);
    return slot;
}

QCoro::Task<StoryState> StorySaveService::loadAutosave() {
    storySavesDir(); // a saves folder that cannot be used fails the load, as promised
    // The split must come before the read: it may create the demo autosave out of the older file,
    // and a read made earlier would find nothing there.
    co_await ensureDemoSplit();
    const std::string name = m_autosaveFile;
    std::optional<std::string> text;
    try {
        text = readStorySaveNow(name);
    } catch (const std::exception& error) {
        // Not a readable file (a folder, a link outside, no permission): it goes aside, so the
        // story starts afresh and the old entry stays for whoever wants to look at it.
        const std::optional<std::string> aside = moveStorySaveAside(name, ".unreadable");
        logSave(name + " cannot be read (" + error.what() + ") — " +
                (aside ? "moved aside as " + *aside : std::string("it could not be moved aside")) +
                ", starting a fresh story");
    }
    // Missing or blank text goes on to the import or the fresh story without a backup. Text that
    // fails to decode is copied aside first, because the writes further down replace the file.
    if (text && !isBlank(*text)) {
        try {
            co_return decodeState(*text);
        } catch (const std::exception& error) {
            logSave(name + " unreadable (" + error.what() + ") — reseeding");
            // Kept where no later write of the autosave replaces it.
            copyStorySaveToBackup(name, ".unreadable");
        }
    }
    // Only the demo profile takes over the old database save, and only when its own autosave gave
    // no state.
    if (name == kDemoAutosave) {
        if (std::optional<StoryState> imported = co_await importLegacyIfPresent()) {
            co_return std::move(*imported);
        }
    }
    StoryState fresh = StoryState::initial();
    try {
        writeStorySaveNow(m_autosaveFile, encode(fresh));
    } catch (const std::exception& error) {
        // The story still starts; the next autosave tries again.
        logSave("The fresh story could not be saved as " + name + ": " + error.what());
    }
    co_return fresh;
}

// The state is taken by value, so the coroutine owns it while the write is suspended. A failed
// write is not caught here and reaches whoever awaits the task.
QCoro::Task<void> StorySaveService::saveAutosave(StoryState state) {
    co_await writeStorySave(m_autosaveFile, encode(state));
}

QCoro::Task<std::vector<SaveSlot>> StorySaveService::listSlots() {
    std::vector<SaveSlot> found;
    for (const std::string& name : listStorySaveNamesNow()) {
        const std::optional<int64_t> id = slotIdOf(name);
        if (!id) {
            continue;
        }
        try {
            const std::optional<std::string> text = readStorySaveNow(name);
            // The file can vanish between the listing of names and this read; it is then passed
            // over without a log line.
            if (!text) {
                continue;
            }
            SaveSlot slot = slotMetaFrom(*id, parseJsonText(*text, name));
            decodeState(*text); // a slot is offered only when it loads
            found.push_back(std::move(slot));
        } catch (const std::exception& error) {
            // Loading it would fail the same way; its number stays taken (see createSlot).
            reportSlotNotOffered(name, error.what());
        }
    }
    // Sorted by number, because an order by name would put slot_10.json before slot_2.json.
    std::sort(found.begin(), found.end(), [](const SaveSlot& a, const SaveSlot& b) { return a.id < b.id; });
    co_return found;
}

QCoro::Task<std::optional<StoryState>> StorySaveService::loadSlot(int64_t n) {
    const std::optional<std::string> text = co_await readStorySave(slotFile(n));
    if (!text) {
        co_return std::nullopt;
    }
    co_return decodeState(*text);
}

QCoro::Task<void> StorySaveService::saveToSlot(int64_t n, StoryState state, std::optional<std::string> slotName) {
    const std::string name = slotFile(n);
    std::optional<LocalDateTime> createdAt;
    // The old file is read before it is replaced, for its name and creation time. This read stands
    // outside the try, so an entry that cannot be read ends the save with an error, whereas text
    // that does not parse is written over.
    if (const std::optional<std::string> text = readStorySaveNow(name)) {
        try {
            const Json root = parseJsonText(*text, name);
            // Points into root, so it may be used only while root lives, which is to the end of
            // this try block.
            const Json* meta = nullptr;
            if (root.is_object()) {
                if (const auto it = root.find("meta"); it != root.end() && it->is_object()) {
                    meta = &*it;
                }
            }
            if (meta) {
                // A name given by the caller wins; only without one is the stored name taken over.
                if (!slotName) {
                    if (const auto it = meta->find("slotName"); it != meta->end() && it->is_string()) {
                        slotName = it->get<std::string>();
                    }
                }
                if (const auto it = meta->find("createdAt"); it != meta->end() && it->is_string()) {
                    createdAt = parseIsoDateTime(it->get<std::string>());
                }
            }
        } catch (const std::exception&) {
            // Without a creation time encode writes the present moment. A stored name already
            // taken over above is kept even then.
            createdAt.reset();
        }
    }
    // The text is encoded in full before the write begins, so a state that fails to encode leaves
    // the old file as it was.
    writeStorySaveNow(name, encode(state, slotName.value_or(defaultSlotName(n)), createdAt));
    // Nothing above awaits, so this statement is what makes the function a coroutine, as its Task
    // return type requires.
    co_return;
}

QCoro::Task<SaveSlot> StorySaveService::createSlot(std::optional<std::string> slotName, StoryState state) {
    // Above every slot file present, offered or not, so a broken slot is never written over.
    int64_t highest = 0;
    for (const std::string& present : listStorySaveNamesNow()) {
        // Gaps are not filled: with slots 1, 2 and 5 present the new one is 6, and with none it is
        // 1. Names that are not slot files count as 0.
        highest = std::max(highest, slotIdOf(present).value_or(0));
    }
    // Tested before the addition, since adding one to the largest int64_t would be signed
    // overflow.
    if (highest == std::numeric_limits<int64_t>::max()) {
        throw std::runtime_error("no slot number is left after slot " + std::to_string(highest));
    }
    const int64_t n = highest + 1;
    const std::string name = slotFile(n);
    writeStorySaveNow(name, encode(state, slotName, std::nullopt));
    // The entry returned is made from the file just written, in the way listSlots makes its own,
    // rather than from the arguments.
    const std::optional<std::string> text = readStorySaveNow(name);
    if (!text) {
        throw std::runtime_error("the new slot " + name + " cannot be read back");
    }
    co_return slotMetaFrom(n, parseJsonText(*text, name));
}

QCoro::Task<void> StorySaveService::renameSlot(int64_t n, std::string slotName) {
    // Renaming loads the whole state and saves it again under the new name, which also renews
    // savedAt but keeps createdAt. A slot that does not decode throws here, before anything is
    // written.
    std::optional<StoryState> state = co_await loadSlot(n);
    if (state) {
        co_await saveToSlot(n, std::move(*state), std::move(slotName));
    }
}

QCoro::Task<void> StorySaveService::deleteSlot(int64_t n) { co_await deleteStorySave(slotFile(n)); }

QCoro::Task<void> StorySaveService::ensureDemoSplit() {
    try {
        if (readStorySaveNow(kDemoSplitMarker)) {
            co_return;
        }
        const std::optional<std::string> legacy = readStorySaveNow(kLegacyAutosave);
        const std::optional<std::string> demo = readStorySaveNow(kDemoAutosave);
        // A demo autosave that already exists is not replaced, and the older file then stays where
        // it is.
        if (legacy && !isBlank(*legacy) && !demo) {
            // Written before the older file is deleted, so a failed write leaves the player's save
            // in its old place.
            writeStorySaveNow(kDemoAutosave, *legacy);
            deleteStorySaveNow(kLegacyAutosave);
            logSave("split pre-existing autosave → demo profile");
        }
    } catch (const std::exception& error) {
        logSave(std::string("demo split skipped: ") + error.what());
    }
    // Reached also when the split was not needed or failed, so it is not attempted again once the
    // marker is there.
    try {
        writeStorySaveNow(kDemoSplitMarker, "done");
    } catch (const std::exception& error) {
        logSave(std::string("demo split marker not written: ") + error.what());
    }
}

std::vector<std::string> StorySaveService::unlockedIds(SQLite::Database& database, const std::string& table,
                                                       const std::string& column) {
    // The table and column names are this file's own constants, never outside text.
    std::vector<std::string> ids;
    // All or nothing: a failing query, such as one on a table that does not exist, or an id that
    // is not text gives an empty list instead of an error, and the import goes on without these
    // ids. Repeated ids are kept once, in the order of their first row.
    try {
        SQLite::Statement query(database, "SELECT " + column + " FROM " + table + " WHERE is_unlocked = ?");
        query.bind(1, 1);
        while (query.executeStep()) {
            const SQLite::Column value = query.getColumn(0);
            if (!value.isText()) {
                return {};
            }
            const std::string id = value.getString();
            if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
                ids.push_back(id);
            }
        }
    } catch (const std::exception&) {
        return {};
    }
    return ids;
}

QCoro::Task<std::optional<StoryState>> StorySaveService::importLegacyIfPresent() {
    try {
        if (readStorySaveNow(kLegacyImportMarker)) {
            co_return std::nullopt;
        }
        SQLite::Database* database = co_await DatabaseHelper::instance().database();
        std::optional<std::string> stateData;
        {
            SQLite::Statement query(*database, "SELECT state_data FROM story_state WHERE state_id = ? LIMIT 1");
            query.bind(1, 1);
            if (query.executeStep() && query.getColumn(0).isText()) {
                stateData = query.getColumn(0).getString();
            }
        }
        // Blank text or a bare "{}" means no story was begun. The marker is written here too, so
        // later calls return without asking the database.
        if (!stateData || isBlank(*stateData) || trimmedText(*stateData) == "{}") {
            writeStorySaveNow(kLegacyImportMarker, "no legacy save");
            co_return std::nullopt;
        }
        const Json legacy = storyjson::parseObjectText(*stateData, "story_state.state_data");
        StoryState imported = StoryState::fromJson(legacy, "story_state.state_data");
        InsertionOrderedSet achievements;
        for (std::string& id : unlockedIds(*database, "story_achievements", "achievement_id")) {
            achievements.insert(std::move(id));
        }
        InsertionOrderedSet gallery;
        for (std::string& id : unlockedIds(*database, "story_gallery", "gallery_id")) {
            gallery.insert(std::move(id));
        }
        imported = imported.copyWith({.unlockedAchievements = std::move(achievements)});
        imported = imported.copyWith({.unlockedGallery = std::move(gallery)});
        writeStorySaveNow(m_autosaveFile, encode(imported));

        SQLite::Statement found(*database, "SELECT slot_id, slot_name, state_data FROM story_save_slots");
        while (found.executeStep()) {
            const SQLite::Column id = found.getColumn(0);
            const SQLite::Column slotName = found.getColumn(1);
            const SQLite::Column data = found.getColumn(2);
            if (id.isNull() || data.isNull()) {
                continue;
            }
            if (!id.isInteger() || !data.isText() || !(slotName.isNull() || slotName.isText())) {
                // Thrown to the catch below, which logs it and gives no state. A row with a null
                // id or null data is merely passed over.
                throw std::runtime_error("story_save_slots holds a row of the wrong kind");
            }
            const int64_t n = id.getInt64();
            // Names the row in error messages, for instance story_save_slots[3].state_data.
            const std::string source = "story_save_slots[" + std::to_string(n) + "].state_data";
            const StoryState slotState =
                StoryState::fromJson(storyjson::parseObjectText(data.getString(), source), source);
            writeStorySaveNow(slotFile(n),
                              encode(slotState, slotName.isNull() ? defaultSlotName(n) : slotName.getString()));
        }
        // Written last, so the marker stands for an import whose autosave and slots were all
        // written.
        writeStorySaveNow(kLegacyImportMarker, "imported");
        logSave("imported legacy SQLite save → " + m_autosaveFile);
        co_return imported;
    } catch (const std::exception& error) {
        logSave(std::string("legacy import skipped: ") + error.what());
        co_return std::nullopt;
    }
}

} // namespace zd
