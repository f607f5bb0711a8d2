#pragma once

// The player's progress through the story: each episode's record, the episode in play, the
// story's flags and variables, the one-shot battle beats that have fired, the unlocked
// achievements and gallery entries, and when the story was last played. An immutable value:
// every operation answers a new state, so a holder can keep an older one and compare.

#include "data/local_date_time.h"
#include "game/story/insertion_ordered.h"
#include "models/json_value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace zd {

enum class EpisodeStatus { locked, unlocked, inProgress, completed };

// The value name ("inProgress").
std::string_view toString(EpisodeStatus value);
// The value whose name equals the text; nothing for any other text.
std::optional<EpisodeStatus> episodeStatusFromName(std::string_view name);

// A story variable's number, an integer or a decimal as it was stored.
using StoryNumber = std::variant<int64_t, double>;
double toDouble(const StoryNumber& number);
// The lookup the variable language reads numbers through: a name and a fallback in, the number
// out.
using StoryVarLookup = std::function<StoryNumber(const std::string& name, StoryNumber fallback)>;

// Where play stands. Made when an episode starts and when a save is read.
struct StoryPosition {
    std::string episodeId;
    int64_t sceneIndex = 0;
    int64_t beatIndex = 0;
    bool inBattle = false;

    // Throws StoryScriptError naming the key's path.
    static StoryPosition fromJson(const Json& json, const std::string& path = {});
    // All four keys.
    Json toJson() const;
    bool operator==(const StoryPosition&) const = default;
};

// One episode's record.
struct EpisodeProgress {
    std::string episodeId;
    EpisodeStatus status = EpisodeStatus::unlocked;
    // The first start.
    std::optional<LocalDateTime> startedAt;
    // The last completion.
    std::optional<LocalDateTime> completedAt;
    // The number of starts.
    int64_t playCount = 0;
    // True once the episode has ever been completed with a victory.
    bool victoryAchieved = false;

    // The record with the new status; what is not given stays.
    EpisodeProgress copyWith(EpisodeStatus newStatus, std::optional<LocalDateTime> newStartedAt = std::nullopt,
                             std::optional<LocalDateTime> newCompletedAt = std::nullopt,
                             std::optional<int64_t> newPlayCount = std::nullopt,
                             std::optional<bool> newVictoryAchieved = std::nullopt) const;

    // A status that names no status reads locked. Throws StoryScriptError naming the key's path.
    static EpisodeProgress fromJson(const Json& json, const std::string& path = {});
    Json toJson() const;
    bool operator==(const EpisodeProgress&) const = default;
};

struct StoryState {
    static constexpr int64_t schemaVersion = 2;

    // None when no episode is in play.
    std::optional<StoryPosition> currentPosition;
    // Episode id to its record. An id without a record counts as unlocked.
    InsertionOrderedMap<EpisodeProgress> episodeProgress;
    InsertionOrderedSet flags;
    // Variable name to its value as the script stored it (a number, a text, whatever else), an
    // object.
    JsonValue variables = JsonValue::object();
    // The one-shot battle beats that have fired in the current episode.
    InsertionOrderedSet triggeredBattleBeats;
    InsertionOrderedSet unlockedAchievements;
    // Filled only by the import of old saves; carried and saved like the rest.
    InsertionOrderedSet unlockedGallery;
    LocalDateTime lastPlayedAt = currentLocalDateTime();

    // A fresh story: the first episodes unlocked, nothing else.
    static StoryState initial();

    // What copyWith replaces; a field left empty stays. A position or time of none keeps the
    // old one: copyWith never clears the position.
    struct Changes {
        std::optional<StoryPosition> currentPosition;
        std::optional<InsertionOrderedMap<EpisodeProgress>> episodeProgress;
        std::optional<InsertionOrderedSet> flags;
        OptionalJson variables;
        std::optional<InsertionOrderedSet> triggeredBattleBeats;
        std::optional<InsertionOrderedSet> unlockedAchievements;
        std::optional<InsertionOrderedSet> unlockedGallery;
        std::optional<LocalDateTime> lastPlayedAt;
    };
    StoryState copyWith(Changes changes = {}) const;

    // A flag already held keeps its place.
    StoryState withFlag(const std::string& flag) const;
    StoryState withVariable(const std::string& name, const Json& value) const;
    // Stored under its episode id, replacing any old record.
    StoryState withEpisodeProgress(const EpisodeProgress& progress) const;
    // The stored record, else an unlocked one that has never been played (not stored).
    EpisodeProgress getEpisodeProgress(const std::string& episodeId) const;
    // The episode in progress and played once more, a new position at its beginning and no
    // battle beat fired yet.
    StoryState startEpisode(const std::string& episodeId) const;
    // The episode completed now (a victory once won stays), no position, played now.
    StoryState completeEpisode(const std::string& episodeId, bool victory) const;
    // An equal state when the id is already unlocked.
    StoryState withUnlockedAchievement(const std::string& id) const;
    bool isAchievementUnlocked(const std::string& id) const;

    // A number as stored; a text that reads as an integer or a decimal; else the fallback.
    StoryNumber getVar(const std::string& name, StoryNumber fallback = int64_t{0}) const;
    // getVar as a function value, for the variable language; it reads this state, which must
    // outlive it.
    StoryVarLookup varLookup() const;

    // The nine keys in order; "schemaVersion" 2.
    Json toJson() const;
    // Absent and null keys take their defaults; a present key of the wrong kind, a record
    // without its episode id or a date-time that does not read throws StoryScriptError naming
    // the key's path, and nothing is half-read.
    static StoryState fromJson(const Json& json, const std::string& path = {});

    bool operator==(const StoryState&) const = default;
};

} // namespace zd
