#include "game/story/catalogue_files.h"

#include "game/story/story_json.h"
#include "platform/asset_bundle.h"
#include "platform/log.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <map>
#include <set>

namespace zd {

namespace {

// Told once per process for each file and reason: the catalogues are read again at each use.
void reportSkipped(const AssetBundle& bundle, const std::string& path, const std::string& reason) {
    static std::set<std::string> told;
    if (told.insert(bundle.root() + "\n" + path + "\n" + reason).second) {
        logLine("[Catalogue] Skipped " + path + ": " + reason);
    }
}

} // namespace

void forEachCatalogueFile(const std::string& folder, const std::function<std::string(const Json& root)>& read) {
    const AssetBundle& bundle = AssetBundle::instance();
    std::map<std::string, std::string> sources; // id to the file that gave it
    for (const std::string& path : bundle.list(folder)) {
        if (!path.ends_with(".json")) {
            continue;
        }
        try {
            std::string error;
            const std::optional<std::string> text = bundle.loadString(path, &error);
            if (!text) {
                reportSkipped(bundle, path, error);
                continue;
            }
            const std::string id = read(storyjson::parseObjectText(*text, path));
            if (const auto first = sources.find(id); first != sources.end()) {
                reportSkipped(bundle, path,
                              "its id " + id + " is already used by " + first->second + "; the first is kept");
                continue;
            }
            sources.emplace(id, path);
        } catch (const std::exception& error) {
            // A catalogue leaves out what it cannot read; the rest still serves.
            reportSkipped(bundle, path, error.what());
        }
    }
}

} // namespace zd
