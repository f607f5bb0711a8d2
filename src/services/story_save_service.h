#pragma once

// The story's save files: the autosave of the active profile, the numbered save slots, and two
// one-time migrations (the split of the single autosave of earlier versions into the demo
// profile, and the import of the story tables earlier versions kept in the local database). Each
// file holds an envelope: a schema version, the time of writing, what the save-slots screen lists,
// and the saved `StoryState`.

#include "data/local_date_time.h"
#include "game/story/story_state.h"
#include "models/json_value.h"

#include <QCoroTask>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace SQLite {
class Database;
}

namespace zd {

// What the slot listing tells of one slot.
struct SaveSlot {
    int64_t id = 0;
    std::string slotName;
    std::optional<std::string> currentEpisodeId;
    int64_t episodesCompleted = 0;
    LocalDateTime lastPlayedAt{};

    bool operator==(const SaveSlot&) const = default;
};

class StorySaveService {
public:
    static constexpr int64_t kEnvelopeVersion = 2;
    static constexpr const char* kStoryAutosave = "story_autosave.json";
    static constexpr const char* kDemoAutosave = "demo_autosave.json";
    static constexpr const char* kLegacyAutosave = "autosave.json";
    static constexpr const char* kDemoSplitMarker = ".demo_split_done";
    static constexpr const char* kLegacyImportMarker = ".migrated_from_sqlite";

    // The autosave file of the active profile.
    const std::string& autosaveFile() const { return m_autosaveFile; }
    void setAutosaveFile(std::string name) { m_autosaveFile = std::move(name); }

    // The active profile's saved state; a missing, blank or undecodable file gives a fresh story
    // (saved at once), or for the demo profile an imported old save. An entry that is not a
    // readable file (a folder, a link leading outside the folder, no permission) is moved aside
    // into ".backup/<name>.unreadable" first, with a line. Never none; throws only when the saves
    // folder itself cannot be used.
    QCoro::Task<StoryState> loadAutosave();
    QCoro::Task<void> saveAutosave(StoryState state);

    // The slots that read, ascending by id; a slot file that does not read is left out, and told
    // once with its name and the reason ("[StorySave] Slot slot_2.json not offered: ...").
    QCoro::Task<std::vector<SaveSlot>> listSlots();
    // None when the slot does not exist; throws when its file does not read.
    QCoro::Task<std::optional<StoryState>> loadSlot(int64_t n);
    // Keeps the slot's name (unless one is given) and its creation time.
    QCoro::Task<void> saveToSlot(int64_t n, StoryState state, std::optional<std::string> slotName = std::nullopt);
    // A new slot numbered one above every slot file present (listed or not), read back.
    QCoro::Task<SaveSlot> createSlot(std::optional<std::string> slotName, StoryState state);
    // A missing slot is not created.
    QCoro::Task<void> renameSlot(int64_t n, std::string slotName);
    QCoro::Task<void> deleteSlot(int64_t n);

    // The envelope text; no creation time means the moment of writing.
    static std::string encode(const StoryState& state, const std::optional<std::string>& slotName = std::nullopt,
                              const std::optional<LocalDateTime>& createdAt = std::nullopt);
    // The state of a save file's text: the object under "state", else the root itself (files
    // written before the envelope). Throws with the reason.
    static StoryState decodeState(const std::string& text);
    static std::string slotFile(int64_t n);
    // The slot number of a file name "slot_<digits>.json"; none for any other name and for digits
    // that do not fit a 64-bit integer.
    static std::optional<int64_t> slotIdOf(const std::string& name);
    // The listing entry of a decoded slot file; throws when a value has the wrong kind.
    static SaveSlot slotMetaFrom(int64_t n, const Json& json);

private:
    QCoro::Task<void> ensureDemoSplit();
    QCoro::Task<std::optional<StoryState>> importLegacyIfPresent();
    static std::vector<std::string> unlockedIds(SQLite::Database& database, const std::string& table,
                                                const std::string& column);

    std::string m_autosaveFile = kStoryAutosave;
};

} // namespace zd
