/*
 * Finds, reads and keeps soul attack definitions from the asset bundle. load() serves the
 * process-wide cache and otherwise goes through readSoulAttack, whose exceptions it turns into a
 * log line and a null result. ids() scans the folder once and peeks into each definition file for
 * a declared id, so that two files cannot claim the same one. Both results stay until
 * clearCache().
 */
#include "services/soul_attack_library.h"

#include "platform/asset_bundle.h"
#include "platform/json_text.h"
#include "platform/log.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>

namespace zd {

namespace {

// Must match the length of kFolder; ids() cuts paths by these two counts.
constexpr std::size_t kSoulFolderLength = 20;   // "assets/soul_attacks/"
constexpr std::size_t kSoulExtensionLength = 5; // ".json"

// Holds successful reads only, by the id asked for. Being a function's static, it is built on
// first use.
std::map<std::string, std::shared_ptr<const SoulAttackDef>>& soulDefCache() {
    static std::map<std::string, std::shared_ptr<const SoulAttackDef>> cache;
    return cache;
}

std::optional<std::vector<std::string>>& soulIdList() {
    static std::optional<std::vector<std::string>> list;
    return list;
}

bool soulIdCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Reports each failure by throwing; load() does the catching and logging.
std::shared_ptr<const SoulAttackDef> readSoulAttack(const std::string& id) {
    // The id becomes part of a path and comes from story scripts and world data: it is judged
    // before any file is touched.
    if (!SoulAttackLibrary::isValidId(id)) {
        throw std::runtime_error("invalid soul attack id");
    }
    const std::string path = SoulAttackLibrary::kFolder + id + ".json";
    std::string error;
    const std::optional<std::string> text = AssetBundle::instance().loadString(path, &error);
    if (!text) {
        throw std::runtime_error(error);
    }
    const nlohmann::ordered_json json = parseJsonText(*text, path);
    if (!json.is_object()) {
        throw std::runtime_error("the definition is not a JSON object");
    }
    return std::make_shared<const SoulAttackDef>(SoulAttackDef::fromJson(json));
}

// The id a definition file declares, when it reads and declares one; the reading errors are told
// when the attack is loaded.
std::optional<std::string> declaredSoulId(const std::string& path) {
    try {
        const std::optional<std::string> text = AssetBundle::instance().loadString(path);
        if (!text) {
            return std::nullopt;
        }
        const nlohmann::ordered_json json = parseJsonText(*text, path);
        // Anything but an object yields end(), so a list or a plain value counts as declaring no
        // id.
        if (const auto it = json.is_object() ? json.find("id") : json.end(); it != json.end() && it->is_string()) {
            return it->get<std::string>();
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

} // namespace

bool SoulAttackLibrary::isValidId(const std::string& id) {
    if (id.empty() || id.front() == '/' || id.back() == '/') {
        return false;
    }
    // Starting as if after a slash lets one test catch empty segments: "fire/burst" passes,
    // "fire//burst" fails at its second slash. Dots are not allowed characters, so ".." cannot
    // climb out of the folder.
    char previous = '/';
    for (const char c : id) {
        if (c == '/' ? previous == '/' : !soulIdCharacter(c)) {
            return false;
        }
        previous = c;
    }
    return true;
}

QCoro::Task<std::shared_ptr<const SoulAttackDef>> SoulAttackLibrary::load(std::string id) {
    auto& cache = soulDefCache();
    if (const auto kept = cache.find(id); kept != cache.end()) {
        // A copy of the pointer, so the cached one stays in place when the result is handed out.
        std::shared_ptr<const SoulAttackDef> def = kept->second;
        co_return def;
    }
    try {
        std::shared_ptr<const SoulAttackDef> def = readSoulAttack(id);
        // Reached only after a full read, so a failed id leaves no entry behind.
        cache[id] = def;
        co_return def;
    } catch (const std::exception& error) {
        logLine("[SoulAttackLibrary] failed to load \"" + id + "\": " + error.what());
    }
    co_return std::shared_ptr<const SoulAttackDef>();
}

QCoro::Task<std::vector<std::string>> SoulAttackLibrary::ids() {
    auto& list = soulIdList();
    if (!list) {
        std::vector<std::string> found;
        try {
            std::vector<std::string> paths = AssetBundle::instance().list(kFolder);
            // Byte by byte: the same order as comparing the texts code unit by code unit.
            std::sort(paths.begin(), paths.end());
            std::map<std::string, std::string> sources; // the id a file gives to the file
            for (const std::string& path : paths) {
                // A path of exactly 25 characters would leave an empty id.
                // "assets/soul_attacks/fire/burst.json" has 35, which leaves the 10 of
                // "fire/burst".
                if (path.size() <= kSoulFolderLength + kSoulExtensionLength || !path.ends_with(".json")) {
                    continue;
                }
                const std::string id =
                    path.substr(kSoulFolderLength, path.size() - kSoulFolderLength - kSoulExtensionLength);
                // The declared id serves only to find duplicates; the list gets the id from the
                // path, which is what load() turns back into a file name. If a.json and b.json
                // both declare "x", the list holds "a" and b.json is skipped.
                const std::string given = declaredSoulId(path).value_or(id);
                if (const auto first = sources.find(given); first != sources.end()) {
                    logLine("[SoulAttackLibrary] skipped " + path + ": its id \"" + given + "\" is already used by " +
                            first->second + "; the first is kept");
                    continue;
                }
                sources.emplace(given, path);
                found.push_back(id);
            }
            // Sorted again because ".json" took part in the path order: "a-b.json" comes before
            // "a.json", but "a" comes before "a-b".
            std::sort(found.begin(), found.end());
        } catch (const std::exception& error) {
            logLine(std::string("[SoulAttackLibrary] asset scan failed: ") + error.what());
            // A scan that breaks off gives no ids at all, not a part of them.
            found.clear();
        }
        list = std::move(found);
    }
    // Returned as a copy, so that the kept list is not moved out.
    std::vector<std::string> result = *list;
    co_return result;
}

// Definitions already handed out stay alive through their shared pointers; a later load() makes a
// new object.
void SoulAttackLibrary::clearCache() {
    soulDefCache().clear();
    soulIdList().reset();
    AssetBundle::instance().refresh();
}

} // namespace zd
