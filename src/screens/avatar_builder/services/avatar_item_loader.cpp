/*
 * Loads the avatar config and collects the wearable items of all manifests into one registry,
 * turning read and parse failures into log lines instead of exceptions for the caller. The config
 * comes first, because each item takes the drawing order of its slot from it. The two tasks fetch
 * text from the asset bundle and pass it to the plain readers, which do the parsing and can be
 * called without the bundle's files. While manifests are read, a side map remembers which file
 * gave each id, so that a duplicate can be reported with both sources.
 */
#include "screens/avatar_builder/services/avatar_item_loader.h"

#include "models/card_json.h"
#include "platform/asset_bundle.h"
#include "platform/json_text.h"
#include "platform/log.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <set>

namespace zd {

namespace {

constexpr std::string_view kAvatarManifestSuffix = "_manifest.json";

bool isAvatarManifest(const std::string& path) {
    // The size test must come first: for a shorter path the unsigned subtraction would wrap and
    // compare would throw. For "assets/avatar/hats_manifest.json", 32 characters long, the last 14
    // are compared, starting at 18.
    return path.size() >= kAvatarManifestSuffix.size() &&
           path.compare(path.size() - kAvatarManifestSuffix.size(), kAvatarManifestSuffix.size(),
                        kAvatarManifestSuffix) == 0;
}

// What is skipped is told once per process for each file and reason.
void report(const std::string& line) {
    static std::set<std::string> told;
    // insert tells whether the line is new. The bundle's root is part of the key, so the same
    // problem under another root is logged again.
    if (told.insert(AssetBundle::instance().root() + "\n" + line).second) {
        logLine("[AvatarItemLoader] " + line);
    }
}

} // namespace

AvatarConfigPtr AvatarItemLoader::readConfigText(const std::string& text) {
    // Parsing and field reading share one try: a single bad key discards the whole config, and
    // file values are not mixed with the default. The result is never null.
    try {
        const Json json = parseJsonText(text, kConfigPath);
        return std::make_shared<const AvatarConfig>(AvatarConfig::fromJson(json));
    } catch (const std::exception& error) {
        report(std::string("Avatar config not loaded, the built-in one stands in: ") + kConfigPath + ": " +
               error.what());
        return defaultAvatarConfig();
    }
}

void AvatarItemLoader::readManifestText(const std::string& text, const AvatarConfig& config,
                                        AvatarItemRegistry& registry, const std::string& source,
                                        std::map<std::string, std::string>* firstSources) {
    Json json;
    try {
        json = parseJsonText(text, source);
    } catch (const std::exception& error) {
        report("Skipped " + source + ": " + error.what());
        return;
    }
    if (!json.is_array()) {
        report("Skipped " + source + ": expected a list of items, found " + std::string(json.type_name()));
        return;
    }
    // One bad item costs only itself.
    for (std::size_t i = 0; i < json.size(); ++i) {
        try {
            const AvatarItem item = AvatarItem::fromJson(json[i], cardjson::elementPath("items", i));
            // This test must precede set, which would put the later item in place of the first.
            // Without firstSources the line can only name the current source.
            if (registry.contains(item.id)) {
                const std::string first =
                    firstSources != nullptr && firstSources->contains(item.id) ? firstSources->at(item.id) : source;
                report("Skipped " + source + " items[" + std::to_string(i) + "]: its id " + item.id +
                       " is already used by " + first + "; the first is kept");
                continue;
            }
            // The order from the config replaces whatever default_z_order the manifest held, so
            // that items of one slot share one value.
            const int64_t z = config.getDefaultZOrder(item.slot);
            registry.set(item.id, std::make_shared<const AvatarItem>(item.copyWithDefaultZOrder(z)));
            if (firstSources != nullptr) {
                firstSources->emplace(item.id, source);
            }
        } catch (const std::exception& error) {
            report("Skipped " + source + " items[" + std::to_string(i) + "]: " + error.what());
        }
    }
}

QCoro::Task<AvatarConfigPtr> AvatarItemLoader::loadConfig() {
    std::string error;
    const std::optional<std::string> text = AssetBundle::instance().loadString(kConfigPath, &error);
    if (!text) {
        report(std::string("Avatar config not loaded, the built-in one stands in: ") + kConfigPath + ": " + error);
        co_return defaultAvatarConfig();
    }
    co_return readConfigText(*text);
}

QCoro::Task<AvatarItemRegistryPtr> AvatarItemLoader::loadAllItems(AvatarConfigPtr config) {
    auto registry = std::make_shared<AvatarItemRegistry>();
    const AvatarConfig& canvas = config ? *config : *defaultAvatarConfig();
    std::map<std::string, std::string> sources; // item id to the manifest that gave it
    try {
        // The listing order decides which manifest wins a duplicate id: if the first two both
        // define "cap", the item of the first stays.
        for (const std::string& path : AssetBundle::instance().list("assets/avatar/")) {
            if (!isAvatarManifest(path)) {
                continue;
            }
            std::string error;
            if (const std::optional<std::string> text = AssetBundle::instance().loadString(path, &error)) {
                readManifestText(*text, canvas, *registry, path, &sources);
            } else {
                report("Skipped " + path + ": " + error);
            }
        }
    } catch (const std::exception&) {
        // Without a listing the registry keeps what was read.
    }
    // The pointer turns into one to const here, so callers receive a registry they can read but
    // not change.
    co_return registry;
}

} // namespace zd
