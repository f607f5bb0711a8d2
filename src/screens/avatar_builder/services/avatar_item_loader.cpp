#include "screens/avatar_builder/services/avatar_item_loader.h"

#include "models/card_json.h"
#include "platform/asset_bundle.h"
#include "platform/json_text.h"

#include <nlohmann/json.hpp>

#include <exception>

namespace zd {

namespace {

constexpr std::string_view kAvatarManifestSuffix = "_manifest.json";

bool isAvatarManifest(const std::string& path) {
    return path.size() >= kAvatarManifestSuffix.size() &&
           path.compare(path.size() - kAvatarManifestSuffix.size(), kAvatarManifestSuffix.size(),
                        kAvatarManifestSuffix) == 0;
}

} // namespace

AvatarConfigPtr AvatarItemLoader::readConfigText(const std::string& text) {
    try {
        const Json json = parseJsonText(text, kConfigPath);
        return std::make_shared<const AvatarConfig>(AvatarConfig::fromJson(json));
    } catch (const std::exception&) {
        return defaultAvatarConfig();
    }
}

void AvatarItemLoader::readManifestText(const std::string& text, const AvatarConfig& config,
                                        AvatarItemRegistry& registry) {
    try {
        const Json json = parseJsonText(text, "avatar manifest");
        if (!json.is_array()) {
            return;
        }
        for (std::size_t i = 0; i < json.size(); ++i) {
            const AvatarItem item = AvatarItem::fromJson(json[i], cardjson::elementPath("items", i));
            const int64_t z = config.getDefaultZOrder(item.slot);
            registry.set(item.id, std::make_shared<const AvatarItem>(item.copyWithDefaultZOrder(z)));
        }
    } catch (const std::exception&) {
        // The items read before the bad element stay; the rest of the file is lost.
    }
}

QCoro::Task<AvatarConfigPtr> AvatarItemLoader::loadConfig() {
    const std::optional<std::string> text = AssetBundle::instance().loadString(kConfigPath);
    co_return text ? readConfigText(*text) : defaultAvatarConfig();
}

QCoro::Task<AvatarItemRegistryPtr> AvatarItemLoader::loadAllItems(AvatarConfigPtr config) {
    auto registry = std::make_shared<AvatarItemRegistry>();
    const AvatarConfig& canvas = config ? *config : *defaultAvatarConfig();
    try {
        for (const std::string& path : AssetBundle::instance().list("assets/avatar/")) {
            if (!isAvatarManifest(path)) {
                continue;
            }
            if (const std::optional<std::string> text = AssetBundle::instance().loadString(path)) {
                readManifestText(*text, canvas, *registry);
            }
        }
    } catch (const std::exception&) {
        // Without a listing the registry keeps what was read.
    }
    co_return registry;
}

} // namespace zd
