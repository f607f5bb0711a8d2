/*
 * Keeps story progress as values: each changing operation copies the state, edits the copy and
 * answers it, so the state it was called on stays as it was. Starting and completing an episode
 * both fetch the record with getEpisodeProgress, derive a new one with EpisodeProgress::copyWith,
 * file it with withEpisodeProgress and then adjust the position on that copy. Reading from JSON
 * carries a path down through the nested records so that an error can name the key, and writing
 * uses the same key names. getVar turns whatever kind of value a script stored into a number, for
 * conditions and arithmetic in the variable language.
 */
#include "game/story/story_state.h"

#include "game/story/story_json.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <limits>

namespace zd {

namespace {

// Both directions use this table, and the names go into saves. A changed name makes records saved
// under the old one read as locked, because EpisodeProgress::fromJson falls back to that.
constexpr std::array<std::pair<EpisodeStatus, std::string_view>, 4> kStatusNames = {{
    {EpisodeStatus::locked, "locked"},
    {EpisodeStatus::unlocked, "unlocked"},
    {EpisodeStatus::inProgress, "inProgress"},
    {EpisodeStatus::completed, "completed"},
}};

// The episodes a new story starts with, in this order.
constexpr std::array<std::string_view, 3> kInitialEpisodes = {"ep_00_test", "ep_01_awakening", "ep_demo_tutorial"};

Json dateTimeOrNull(const std::optional<LocalDateTime>& time) {
    return time ? Json(formatLocalIsoTime(*time)) : Json(nullptr);
}

LocalDateTime readDateTime(const Json& value, const std::string& path) {
    const std::string text = storyjson::readText(value, path);
    const std::optional<LocalDateTime> time = parseIsoDateTime(text);
    if (!time) {
        storyjson::fail(path, "expected a date-time, found \"" + text + "\"");
    }
    return *time;
}

std::optional<LocalDateTime> optionalDateTime(const storyjson::StoryFields& fields, std::string_view key) {
    const auto found = fields.find(key);
    return found ? std::optional(readDateTime(*found.value, found.path)) : std::nullopt;
}

InsertionOrderedSet textSet(const storyjson::StoryFields& fields, std::string_view key) {
    InsertionOrderedSet set;
    for (std::string& entry : fields.texts(key).value_or(std::vector<std::string>{})) {
        set.insert(std::move(entry));
    }
    return set;
}

Json textList(const InsertionOrderedSet& set) { return Json(set.entries()); }

// A JSON number as the story holds it: an unsigned integer beyond the signed range becomes a
// decimal.
StoryNumber numberOf(const Json& value) {
    if (value.is_number_float()) {
        return value.get<double>();
    }
    // get<int64_t> would wrap such a value to a negative number. 9223372036854775808, one past the
    // largest int64_t, becomes about 9.22e18 instead, exact only as far as a double goes.
    if (value.is_number_unsigned() &&
        value.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        return static_cast<double>(value.get<uint64_t>());
    }
    return value.get<int64_t>();
}

bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A text in integer notation ("-12") or decimal notation ("2.5", ".5", "3.", "1e5"), blanks
// around it allowed; an integer too long for 64 bits reads as a decimal.
std::optional<StoryNumber> parseNumberText(std::string_view text) {
    // std::isspace is undefined for negative values, which a plain char can hold for bytes of
    // non-ASCII text, hence the cast.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::string_view body = text;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        body.remove_prefix(1);
    }
    // std::from_chars takes a minus but no plus, so "+12" is handed on as "12" while "-12" keeps
    // its sign. The copy also gives strtod the terminating zero that a string_view does not
    // promise.
    const std::string plain(text.front() == '+' ? text.substr(1) : text);
    if (allDigits(body)) {
        int64_t integer = 0;
        const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), integer);
        if (error == std::errc() && end == plain.data() + plain.size()) {
            return integer;
        }
        // Only digits got here, so from_chars can have failed only for range:
        // "9223372036854775808" comes out as a double of about 9.22e18.
        return std::strtod(plain.c_str(), nullptr);
    }
    // Mantissa digits with at most one point, then an optional exponent.
    std::string_view mantissa = body;
    std::string_view exponent;
    if (const auto e = body.find_first_of("eE"); e != std::string_view::npos) {
        mantissa = body.substr(0, e);
        exponent = body.substr(e + 1);
        if (!exponent.empty() && (exponent.front() == '+' || exponent.front() == '-')) {
            exponent.remove_prefix(1);
        }
        if (!allDigits(exponent)) {
            return std::nullopt;
        }
    }
    // Without a point, find gives npos and substr then takes the whole mantissa. "1.2.3" fails
    // because its fraction would be "2.3", and a lone "." or sign fails because both sides are
    // empty.
    const auto point = mantissa.find('.');
    const std::string_view whole = mantissa.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : mantissa.substr(point + 1);
    const bool wholeOk = whole.empty() || allDigits(whole);
    const bool fractionOk = fraction.empty() || allDigits(fraction);
    if (!wholeOk || !fractionOk || (whole.empty() && fraction.empty())) {
        return std::nullopt;
    }
    // The checks above matter because strtod alone would also take forms such as "0x10", "inf" and
    // "nan", or stop early at trailing text.
    return std::strtod(plain.c_str(), nullptr);
}

} // namespace

std::string_view toString(EpisodeStatus value) {
    for (const auto& [status, name] : kStatusNames) {
        if (status == value) {
            return name;
        }
    }
    return "locked";
}

std::optional<EpisodeStatus> episodeStatusFromName(std::string_view name) {
    for (const auto& [status, statusName] : kStatusNames) {
        if (statusName == name) {
            return status;
        }
    }
    return std::nullopt;
}

double toDouble(const StoryNumber& number) {
    return std::visit([](auto value) { return static_cast<double>(value); }, number);
}

// ---- StoryPosition

StoryPosition StoryPosition::fromJson(const Json& json, const std::string& path) {
    const storyjson::StoryFields fields(json, path);
    StoryPosition position;
    position.episodeId = fields.requiredText("episodeId");
    position.sceneIndex = fields.integer("sceneIndex").value_or(0);
    position.beatIndex = fields.integer("beatIndex").value_or(0);
    position.inBattle = fields.flag("inBattle").value_or(false);
    return position;
}

Json StoryPosition::toJson() const {
    return Json{{"episodeId", episodeId}, {"sceneIndex", sceneIndex}, {"beatIndex", beatIndex}, {"inBattle", inBattle}};
}

// ---- EpisodeProgress

EpisodeProgress EpisodeProgress::copyWith(EpisodeStatus newStatus, std::optional<LocalDateTime> newStartedAt,
                                          std::optional<LocalDateTime> newCompletedAt,
                                          std::optional<int64_t> newPlayCount,
                                          std::optional<bool> newVictoryAchieved) const {
    // None means keep, so this cannot clear a time. startEpisode counts on it: the completion time
    // of an earlier run survives a replay.
    EpisodeProgress copy = *this;
    copy.status = newStatus;
    if (newStartedAt) {
        copy.startedAt = newStartedAt;
    }
    if (newCompletedAt) {
        copy.completedAt = newCompletedAt;
    }
    if (newPlayCount) {
        copy.playCount = *newPlayCount;
    }
    if (newVictoryAchieved) {
        copy.victoryAchieved = *newVictoryAchieved;
    }
    return copy;
}

EpisodeProgress EpisodeProgress::fromJson(const Json& json, const std::string& path) {
    const storyjson::StoryFields fields(json, path);
    EpisodeProgress progress;
    progress.episodeId = fields.requiredText("episodeId");
    const std::optional<std::string> status = fields.text("status");
    // Absent and unknown both give locked, although a record made in code starts as unlocked.
    progress.status = status ? episodeStatusFromName(*status).value_or(EpisodeStatus::locked) : EpisodeStatus::locked;
    progress.startedAt = optionalDateTime(fields, "startedAt");
    progress.completedAt = optionalDateTime(fields, "completedAt");
    progress.playCount = fields.integer("playCount").value_or(0);
    progress.victoryAchieved = fields.flag("victoryAchieved").value_or(false);
    return progress;
}

Json EpisodeProgress::toJson() const {
    return Json{{"episodeId", episodeId},
                {"status", std::string(zd::toString(status))},
                {"startedAt", dateTimeOrNull(startedAt)},
                {"completedAt", dateTimeOrNull(completedAt)},
                {"playCount", playCount},
                {"victoryAchieved", victoryAchieved}};
}

// ---- StoryState

StoryState StoryState::initial() {
    // lastPlayedAt takes the clock's time from its default, so two fresh states made at different
    // moments can compare unequal.
    StoryState state;
    for (const std::string_view id : kInitialEpisodes) {
        EpisodeProgress progress;
        progress.episodeId = std::string(id);
        progress.status = EpisodeStatus::unlocked;
        state.episodeProgress.set(progress.episodeId, progress);
    }
    return state;
}

StoryState StoryState::copyWith(Changes changes) const {
    // Given and empty differ from not given: an empty set in changes.flags wipes the flags, a none
    // leaves them. Changes arrives by value, so its containers can be moved out.
    StoryState copy = *this;
    if (changes.currentPosition) {
        copy.currentPosition = std::move(changes.currentPosition);
    }
    if (changes.episodeProgress) {
        copy.episodeProgress = std::move(*changes.episodeProgress);
    }
    if (changes.flags) {
        copy.flags = std::move(*changes.flags);
    }
    if (changes.variables) {
        copy.variables = *changes.variables;
    }
    if (changes.triggeredBattleBeats) {
        copy.triggeredBattleBeats = std::move(*changes.triggeredBattleBeats);
    }
    if (changes.unlockedAchievements) {
        copy.unlockedAchievements = std::move(*changes.unlockedAchievements);
    }
    if (changes.unlockedGallery) {
        copy.unlockedGallery = std::move(*changes.unlockedGallery);
    }
    if (changes.lastPlayedAt) {
        copy.lastPlayedAt = *changes.lastPlayedAt;
    }
    return copy;
}

StoryState StoryState::withFlag(const std::string& flag) const {
    StoryState copy = *this;
    copy.flags.insert(flag);
    return copy;
}

StoryState StoryState::withVariable(const std::string& name, const Json& value) const {
    StoryState copy = *this;
    // Adds the variable or overwrites it, whatever kind it had. The value goes in as given; the
    // bounds of the variable catalogue are not applied here.
    copy.variables.get()[name] = value;
    return copy;
}

StoryState StoryState::withEpisodeProgress(const EpisodeProgress& progress) const {
    StoryState copy = *this;
    copy.episodeProgress.set(progress.episodeId, progress);
    return copy;
}

EpisodeProgress StoryState::getEpisodeProgress(const std::string& episodeId) const {
    if (const EpisodeProgress* stored = episodeProgress.find(episodeId)) {
        return *stored;
    }
    EpisodeProgress fresh;
    fresh.episodeId = episodeId;
    fresh.status = EpisodeStatus::unlocked;
    return fresh;
}

StoryState StoryState::startEpisode(const std::string& episodeId) const {
    // A third start takes playCount from 2 to 3 but keeps the first startedAt. The none in third
    // place keeps completedAt, and victoryAchieved is not passed, so an earlier win survives. The
    // old status plays no part, and lastPlayedAt stays as it was.
    const EpisodeProgress old = getEpisodeProgress(episodeId);
    const EpisodeProgress started = old.copyWith(
        EpisodeStatus::inProgress, old.startedAt.value_or(currentLocalDateTime()), std::nullopt, old.playCount + 1);
    StoryState next = withEpisodeProgress(started);
    next.currentPosition = StoryPosition{episodeId, 0, 0, false};
    // One-shot beats count as fired by being in this set; without the reset, those from an earlier
    // run would stay silent in a replay.
    next.triggeredBattleBeats = InsertionOrderedSet();
    return next;
}

StoryState StoryState::completeEpisode(const std::string& episodeId, bool victory) const {
    const EpisodeProgress old = getEpisodeProgress(episodeId);
    // Won first and lost later still gives true || false, so the victory stays. startedAt and
    // playCount are passed as none and keep their values, while completedAt moves to this
    // completion.
    const EpisodeProgress completed = old.copyWith(EpisodeStatus::completed, std::nullopt, currentLocalDateTime(),
                                                   std::nullopt, old.victoryAchieved || victory);
    StoryState next = withEpisodeProgress(completed);
    // Cleared directly, because StoryState::copyWith reads a none as keep. The position goes
    // whichever episode it names.
    next.currentPosition.reset();
    next.lastPlayedAt = currentLocalDateTime();
    return next;
}

StoryState StoryState::withUnlockedAchievement(const std::string& id) const {
    StoryState copy = *this;
    copy.unlockedAchievements.insert(id);
    return copy;
}

bool StoryState::isAchievementUnlocked(const std::string& id) const { return unlockedAchievements.contains(id); }

StoryNumber StoryState::getVar(const std::string& name, StoryNumber fallback) const {
    const Json& all = variables.get();
    const auto it = all.find(name);
    // find gives end() for an absent name. A stored null, list or object does not match a kind
    // below and also ends in the fallback.
    if (it == all.end()) {
        return fallback;
    }
    if (it->is_number()) {
        return numberOf(*it);
    }
    if (it->is_boolean()) {
        // A soul attack's outcome (survived or not) reads as 1 or 0 in a condition.
        return int64_t{it->get<bool>() ? 1 : 0};
    }
    if (it->is_string()) {
        return parseNumberText(it->get_ref<const std::string&>()).value_or(fallback);
    }
    return fallback;
}

StoryVarLookup StoryState::varLookup() const {
    // The lambda holds only the pointer: taken from a temporary such as the result of withFlag, it
    // would dangle once that full expression ends.
    return [this](const std::string& name, StoryNumber fallback) { return getVar(name, fallback); };
}

Json StoryState::toJson() const {
    Json progress = Json::object();
    for (const auto& [id, record] : episodeProgress) {
        progress[id] = record.toJson();
    }
    Json json = Json::object();
    json["schemaVersion"] = schemaVersion;
    json["currentPosition"] = currentPosition ? currentPosition->toJson() : Json(nullptr);
    json["episodeProgress"] = std::move(progress);
    json["flags"] = textList(flags);
    json["variables"] = variables.get();
    json["triggeredBattleBeats"] = textList(triggeredBattleBeats);
    json["unlockedAchievements"] = textList(unlockedAchievements);
    json["unlockedGallery"] = textList(unlockedGallery);
    json["lastPlayedAt"] = formatLocalIsoTime(lastPlayedAt);
    return json;
}

StoryState StoryState::fromJson(const Json& json, const std::string& path) {
    const storyjson::StoryFields fields(json, path);
    // Built in a local from default members, not from initial(): a save without records has none,
    // yet getEpisodeProgress still answers unlocked for each id.
    StoryState state;
    if (const auto position = fields.find("currentPosition")) {
        state.currentPosition = StoryPosition::fromJson(*position.value, position.path);
    }
    if (const auto progress = fields.find("episodeProgress")) {
        const Json& records = storyjson::readObject(*progress.value, progress.path);
        for (const auto& [id, record] : records.items()) {
            // The object's key decides where the record is filed; the record must carry its own
            // episodeId as well. childPath extends the path with the id, so an error names the
            // exact record.
            state.episodeProgress.set(id, EpisodeProgress::fromJson(record, storyjson::childPath(progress.path, id)));
        }
    }
    state.flags = textSet(fields, "flags");
    if (const OptionalJson variables = fields.object("variables")) {
        state.variables = *variables;
    }
    state.triggeredBattleBeats = textSet(fields, "triggeredBattleBeats");
    state.unlockedAchievements = textSet(fields, "unlockedAchievements");
    state.unlockedGallery = textSet(fields, "unlockedGallery");
    if (const auto played = fields.find("lastPlayedAt")) {
        state.lastPlayedAt = readDateTime(*played.value, played.path);
    }
    return state;
}

} // namespace zd
