#pragma once

// The avatar builder's tests: the avatar service over a small catalogue in a temporary assets
// folder (the service fixture's items and a manifest of hats for the search and the order), a
// temporary preferences file, and a store whose folder is a regular file for the failures.

#include "data/database_test_support.h"
#include "platform/files.h"
#include "platform/preferences.h"
#include "screens/avatar_builder/services/avatar_service.h"
#include "screens/avatar_builder/widgets/avatar/avatar_image_cache.h"
#include "support/test_support.h"

#include <QFile>

#include <string>

namespace zd::test {

// Hats whose names, ids and tags the search and the sort tell apart: "Straw hat" by its name,
// "Crown" by its tag "Hat", "Band" by its id, "Zebra" before "apple", and the two "Twin" in
// manifest order.
inline constexpr const char* kAvatarHatManifest = R"([
  {"id": "straw", "name": "Straw hat", "slot": "hat", "asset_path": "avatar/items/hat_blue.png"},
  {"id": "zebra", "name": "Zebra", "slot": "hat", "asset_path": "avatar/items/hat_blue.png", "tags": ["stripes"]},
  {"id": "twin_a", "name": "Twin", "slot": "hat", "asset_path": "avatar/items/hat_blue.png"},
  {"id": "crown", "name": "Crown", "slot": "hat", "asset_path": "avatar/items/hat_blue.png", "tags": ["gold", "Hat"]},
  {"id": "apple", "name": "apple", "slot": "hat", "asset_path": "avatar/items/hat_blue.png"},
  {"id": "hatpin_band", "name": "Band", "slot": "hat", "asset_path": "avatar/items/missing_band.png"},
  {"id": "cap", "name": "Cap", "slot": "hat", "asset_path": "avatar/items/hat_blue.png", "tags": []},
  {"id": "twin_b", "name": "Twin", "slot": "hat", "asset_path": "avatar/items/hat_blue.png"},
  {"id": "hair_second", "name": "Second Hair", "slot": "hair", "asset_path": "avatar/items/hair_red.png"}
])";

class AvatarBuilderFixture : public ::testing::Test {
protected:
    AvatarBuilderFixture() {
        AvatarService::resetInstance();
        AvatarImageCache::resetInstance();
        assets.copyFixture("avatar/assets");
        assets.write("assets/avatar/items/hats_manifest.json", kAvatarHatManifest);
    }
    ~AvatarBuilderFixture() override {
        AvatarService::resetInstance();
        AvatarImageCache::resetInstance();
        setLocalDataFolderOverride(data.path());
        Preferences::resetInstance();
    }

    // Saves the loadout as the player's (through the preferences, as a start would find it), then
    // starts the service.
    void startService(const std::optional<AvatarLoadout>& saved = std::nullopt) {
        if (saved) {
            ASSERT_TRUE(Preferences::instance().setString(AvatarService::kLoadoutKey, saved->toJsonString()));
        }
        runTask(AvatarService::instance().initialize());
        ASSERT_TRUE(AvatarService::instance().isInitialized());
    }

    // From now on every preferences write fails: the store's folder is a regular file.
    void blockTheStore() {
        const std::string blocked = data.path() + "/blocked";
        QFile file(QString::fromStdString(blocked));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.close();
        setLocalDataFolderOverride(blocked);
        Preferences::resetInstance();
    }

    TempDataFolder data;
    TempAssetRoot assets;
};

} // namespace zd::test
