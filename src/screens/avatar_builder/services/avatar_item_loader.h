#pragma once

// Reads the avatar config and the item manifests from the assets. Every failure falls back and is
// told once per process with the file and the reason ("[AvatarItemLoader] ..."): a bad config
// gives the built-in default, a bad manifest or item is skipped and the others stay, and an item
// whose id an earlier manifest gave is skipped, naming both files.

#include "screens/avatar_builder/models/avatar_config.h"
#include "screens/avatar_builder/models/avatar_item.h"

#include <QCoroTask>

#include <map>
#include <string>

namespace zd {

class AvatarItemLoader {
public:
    static constexpr const char* kConfigPath = "assets/avatar/avatar_config.json";

    // The config file, or the built-in default when it cannot be read in full.
    static QCoro::Task<AvatarConfigPtr> loadConfig();
    // Every item of every "assets/avatar/..._manifest.json", in the bundle's sorted listing, with
    // its slot's z order from the config. The first item of an id stays.
    static QCoro::Task<AvatarItemRegistryPtr> loadAllItems(AvatarConfigPtr config);

    // The same, without waiting: the readers the tasks and the fuzz target share.
    static AvatarConfigPtr readConfigText(const std::string& text);
    // Adds the items of one manifest's text that read and whose id is new; source names the file
    // in the lines, and firstSources (when given) records which file gave each id.
    static void readManifestText(const std::string& text, const AvatarConfig& config, AvatarItemRegistry& registry,
                                 const std::string& source = "avatar manifest",
                                 std::map<std::string, std::string>* firstSources = nullptr);
};

} // namespace zd
