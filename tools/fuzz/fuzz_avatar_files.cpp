// The input read as each of the avatar's three files: the avatar config, an item manifest and a
// stored loadout. Each must give a value or its fallback (the default config, the items before
// the first bad element, no loadout), and whatever it gives must write back and read again.

#include "fuzz_support.h"
#include "screens/avatar_builder/models/avatar_loadout.h"
#include "screens/avatar_builder/services/avatar_item_loader.h"

#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(zd::fuzz::textOf(data, size));
    const zd::AvatarConfigPtr config = zd::AvatarItemLoader::readConfigText(text);
    if (zd::AvatarConfig::fromJson(config->toJson()) != *config) {
        __builtin_trap();
    }
    zd::AvatarItemRegistry registry;
    zd::AvatarItemLoader::readManifestText(text, *config, registry);
    for (const auto& [id, item] : registry) {
        if (zd::AvatarItem::fromJson(item->toJson()) != *item) {
            __builtin_trap();
        }
    }
    zd::fuzz::readCatchingRefusals([&] {
        const zd::AvatarLoadout loadout = zd::AvatarLoadout::fromJsonString(text);
        if (zd::AvatarLoadout::fromJsonString(loadout.toJsonString()) != loadout) {
            __builtin_trap();
        }
    });
    return 0;
}
