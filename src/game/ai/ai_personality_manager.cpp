/*
 * Turns the JSON assets of a fixed id list into shared, read-only personalities and answers
 * lookups on them. loadAll walks the list; for each path _loadPersonalityFromAsset fetches the
 * text, readPersonality parses it, and store appends the result and its source to two lists that
 * share their indexes. The lookups only scan what is stored, so they find nothing until loadAll
 * has run. A failure in one file is logged and the walk goes on, while a failure around the walk
 * leaves the built-in personality alone in the store.
 */
#include "game/ai/ai_personality_manager.h"

#include "platform/asset_bundle.h"
#include "platform/json_text.h"
#include "platform/log.h"
#include "utils/text.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace zd {

namespace {

constexpr std::string_view kTag = "[AIPersonalityManager]";

void report(const std::string& message) { logLine(std::string(kTag) + " " + message); }

// The stack of an error is not kept on this platform; the line stays so the report reads the
// same as the other loaders'.
void reportError(const std::string& message) {
    report(message);
    report("Stack trace: (not available)");
}

} // namespace

// The order matters beyond the log: when two files carry the same id, the one listed earlier here
// is kept. The list is built on the first call and the same object is returned from then on.
const std::vector<std::string>& AIPersonalityManager::personalityIds() {
    static const std::vector<std::string> ids{
        "arcana_00_the_fool",
        "arcana_01_the_magician",
        "arcana_02_the_high_priestess",
        "arcana_03_the_empress",
        "arcana_04_the_emperor",
        "arcana_05_the_hierophant",
        "arcana_06_the_lovers",
        "arcana_07_the_chariot",
        "arcana_08_strength",
        "arcana_09_the_hermit",
        "arcana_10_wheel_of_fortune",
        "arcana_11_justice",
        "arcana_12_the_hanged_man",
        "arcana_13_death",
        "arcana_14_temperance",
        "arcana_15_the_devil",
        "arcana_16_the_tower",
        "arcana_17_the_star",
        "arcana_18_the_moon",
        "arcana_19_the_sun",
        "arcana_20_judgement",
        "arcana_21_the_world",
        "arcana_eris",
        "balanced_standard",
    };
    return ids;
}

std::string AIPersonalityManager::assetPathFor(const std::string& id) {
    return std::string(kAssetFolder) + "/" + id + ".json";
}

namespace {
// A function-local static is created on first use, so the holder is ready even for a caller that
// runs during static initialization.
std::unique_ptr<AIPersonalityManager>& globalManager() {
    static std::unique_ptr<AIPersonalityManager> manager;
    return manager;
}
} // namespace

AIPersonalityManager& AIPersonalityManager::instance() {
    auto& manager = globalManager();
    if (!manager) {
        // The constructor is private, which std::make_unique could not reach; hence the plain new.
        manager.reset(new AIPersonalityManager());
    }
    return *manager;
}

// The manager object itself stays, so references obtained from instance() remain valid. With the
// flag down, the next loadAll reads the files again.
void AIPersonalityManager::resetForTesting() {
    auto& manager = instance();
    manager.m_personalities.clear();
    manager.m_loaded = false;
}

AIPersonality AIPersonalityManager::readPersonality(std::string_view text, const std::string& source) {
    const auto json = parseJsonText(text, source);
    // Valid JSON can still be a list or a bare number, so the shape is checked before the fields
    // are read.
    if (!json.is_object()) {
        throw std::runtime_error("the personality is not a JSON object");
    }
    return AIPersonality::fromJson(json);
}

// The path is taken by value so that the coroutine frame owns its copy and does not depend on the
// caller's string.
QCoro::Task<void> AIPersonalityManager::_loadPersonalityFromAsset(std::string path) {
    std::string unreadable;
    const auto text = AssetBundle::instance().loadString(path, &unreadable);
    if (!text) {
        throw std::runtime_error(unreadable);
    }
    // The file has to be parsed before duplicates can be looked for, because the id comes from its
    // content and not from its name.
    auto personality = std::make_shared<const AIPersonality>(readPersonality(*text, path));
    const auto same = std::ranges::find_if(
        m_personalities, [&](const AIPersonalityPtr& stored) { return stored->id == personality->id; });
    if (same != m_personalities.end()) {
        // The first file of an id keeps it; the later one is named beside it and set aside.
        report("ERROR skipping duplicate personality \"" + personality->id + "\": " + path + " has the id of " +
               m_sources[static_cast<std::size_t>(same - m_personalities.begin())] + "; the first is kept");
        // A duplicate ends the coroutine normally, so loadAll does not count it as a failed file.
        co_return;
    }
    // This line has to come before store: the move leaves the local pointer null.
    report("Loaded: " + personality->id + " (" + personality->character.name + ")");
    store(std::move(personality), path);
    co_return;
}

void AIPersonalityManager::store(AIPersonalityPtr personality, std::string source) {
    m_personalities.push_back(std::move(personality));
    m_sources.push_back(std::move(source));
}

QCoro::Task<void> AIPersonalityManager::loadAll() {
    if (m_loaded) {
        report("Already loaded " + std::to_string(m_personalities.size()) + " personalities");
        co_return;
    }
    // The asset bundle reads synchronously, so a load runs to its end without yielding: a
    // second call can never find one half done.
    try {
        report("Loading AI personalities...");
        // Both lists are emptied together so that their indexes start level again.
        m_personalities.clear();
        m_sources.clear();
        std::vector<std::string> paths;
        for (const auto& id : personalityIds()) {
            paths.push_back(assetPathFor(id));
        }
        report("Found " + std::to_string(paths.size()) + " personality files");
        for (const auto& path : paths) {
            // Kept outside the inner try, which covers a single file: whatever that file throws
            // ends up here as text, and the loop moves on to the next path.
            std::optional<std::string> failure;
            try {
                // Named apart from its co_await: g++ 12 mishandles argument temporaries inside one.
                auto loading = _loadPersonalityFromAsset(path);
                co_await std::move(loading);
            } catch (const JsonTextError& error) {
                // The line names the file already.
                failure = error.problem();
            } catch (const std::exception& error) {
                failure = error.what();
            } catch (...) {
                failure = "unknown error";
            }
            if (failure) {
                reportError("ERROR loading " + path + ": " + *failure);
            }
        }
        // Set even when some or all files failed, so a later call does not try them again. Failed
        // files alone do not bring in the built-in personality.
        m_loaded = true;
        report("Loaded " + std::to_string(m_personalities.size()) + " personalities:");
        for (const auto& personality : m_personalities) {
            report("  - " + personality->id + ": " + personality->character.name + " (" +
                   (personality->enabled ? "enabled" : "disabled") + ")");
        }
    } catch (const std::exception& error) {
        reportError(std::string("ERROR loading personalities: ") + error.what());
        m_personalities.clear();
        m_sources.clear();
        store(std::make_shared<const AIPersonality>(AIPersonality::defaultPersonality()), "built-in");
        m_loaded = true;
    }
}

// The result is a new list of shared pointers, so it stays usable if the store changes later; it
// is empty when nothing is loaded or enabled.
std::vector<AIPersonalityPtr> AIPersonalityManager::enabled() const {
    std::vector<AIPersonalityPtr> result;
    for (const auto& personality : m_personalities) {
        if (personality->enabled) {
            result.push_back(personality);
        }
    }
    return result;
}

// The id must match exactly, including case, and disabled personalities are found too. Callers
// have to handle null.
AIPersonalityPtr AIPersonalityManager::getPersonality(std::string_view id) const {
    for (const auto& personality : m_personalities) {
        if (personality->id == id) {
            return personality;
        }
    }
    return nullptr;
}

std::string AIPersonalityManager::mapOpponentToPersonalityId(std::string_view name) {
    static const std::vector<std::pair<std::string_view, std::string_view>> kOpponents{
        {"the_fool", "arcana_00_the_fool"},
        {"fool", "arcana_00_the_fool"},
        {"the_magician", "arcana_01_the_magician"},
        {"magician", "arcana_01_the_magician"},
        {"the_high_priestess", "arcana_02_the_high_priestess"},
        {"high_priestess", "arcana_02_the_high_priestess"},
        {"the_empress", "arcana_03_the_empress"},
        {"empress", "arcana_03_the_empress"},
        {"the_emperor", "arcana_04_the_emperor"},
        {"emperor", "arcana_04_the_emperor"},
        {"eris", "arcana_eris"},
        // The warden of Greywater plays the Grave Legion's deck, whose personality is Death's.
        {"grave_warden", "arcana_13_death"},
    };
    // The table's names are in lower case, so "The_Emperor" is lowered to "the_emperor" and gives
    // "arcana_04_the_emperor". Written with a space it would match no entry and fall through to
    // the fool. The id is not looked up in the store, so getPersonality can still return null for
    // it.
    const std::string lower = lowerCase(name);
    for (const auto& [opponent, id] : kOpponents) {
        if (opponent == lower) {
            return std::string(id);
        }
    }
    return "arcana_00_the_fool";
}

} // namespace zd
