#include "game/story/catalogue_files.h"

#include "game/story/story_json.h"
#include "platform/asset_bundle.h"

#include <nlohmann/json.hpp>

#include <exception>

namespace zd {

void forEachCatalogueFile(const std::string& folder, const std::function<void(const Json& root)>& read) {
    const AssetBundle& bundle = AssetBundle::instance();
    for (const std::string& path : bundle.list(folder)) {
        if (!path.ends_with(".json")) {
            continue;
        }
        try {
            const std::optional<std::string> text = bundle.loadString(path);
            if (!text) {
                continue;
            }
            read(storyjson::parseObjectText(*text, path));
        } catch (const std::exception&) {
            // A catalogue leaves out what it cannot read; the rest still serves.
        }
    }
}

} // namespace zd
