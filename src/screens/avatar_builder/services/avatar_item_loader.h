#pragma once

// Reads the avatar config and the item manifests from the assets. Every failure falls back
// quietly: a bad config gives the built-in default, a bad manifest loses the rest of that file.

#include "screens/avatar_builder/models/avatar_config.h"
#include "screens/avatar_builder/models/avatar_item.h"

#include <QCoroTask>

namespace zd {

class AvatarItemLoader {
public:
    static constexpr const char* kConfigPath = "assets/avatar/avatar_config.json";

    // The config file, or the built-in default when it cannot be read in full.
    static QCoro::Task<AvatarConfigPtr> loadConfig();
    // Every item of every "assets/avatar/..._manifest.json", in the bundle's sorted listing, with
    // its slot's z order from the config. A later item of an id replaces the earlier in its place.
    static QCoro::Task<AvatarItemRegistryPtr> loadAllItems(AvatarConfigPtr config);

    // The same, without waiting: the readers the tasks and the fuzz target share.
    static AvatarConfigPtr readConfigText(const std::string& text);
    // Adds the items of one manifest's text, up to its first bad element.
    static void readManifestText(const std::string& text, const AvatarConfig& config, AvatarItemRegistry& registry);
};

} // namespace zd
