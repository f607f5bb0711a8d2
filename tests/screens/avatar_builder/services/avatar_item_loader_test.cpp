/*
 * Feeds the avatar item loader good and broken JSON and checks both what survives and which log
 * line explains each loss. The first two tests walk folders of fixture files and hand their text
 * straight to the loader. The others write files into a temporary asset root and run the loading
 * tasks to their end. A LogCapture is made before the call whose lines it is to hold.
 */
#include "screens/avatar_builder/services/avatar_item_loader.h"

#include "data/database_test_support.h"
#include "platform/log.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace zd {
namespace {

// A file that does not open is reported here and gives an empty text. The check is EXPECT because
// ASSERT returns without a value and so does not fit a function that returns a string.
std::string avatarLoaderFixtureText(const QString& file) {
    QFile in(file);
    EXPECT_TRUE(in.open(QIODevice::ReadOnly)) << file.toStdString();
    return in.readAll().toStdString();
}

// Must start with its brace: a test below skips that one character to put another key in front.
// Slots not named here get z order 0.
const char* kLoaderConfig = R"({"body_types": [], "default_slot_z_order": {"hat": 90, "hair": 80}})";

TEST(AvatarItemLoader, EveryBrokenConfigGivesTheDefaultWithALine) {
    const QDir folder(QString::fromStdString(test::fixturePath("avatar_config/fail")));
    const QStringList files = folder.entryList(QDir::Files);
    // Without this check an empty or misnamed fixture folder would run the loop zero times and
    // pass.
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        LogCapture log;
        const AvatarConfigPtr config = AvatarItemLoader::readConfigText(avatarLoaderFixtureText(folder.filePath(name)));
        EXPECT_EQ(*config, AvatarConfig()) << name.toStdString();
        // The line names the asset path although the text came from a fixture, so the fixture's
        // name is added to the failure message.
        EXPECT_TRUE(log.contains("[AvatarItemLoader] Avatar config not loaded, the built-in one stands in: "
                                 "assets/avatar/avatar_config.json: "))
            << name.toStdString();
    }
}

// Each broken manifest loses only its bad item, with a line naming the file and the item.
TEST(AvatarItemLoader, EveryBrokenManifestKeepsTheItemsAroundItsBadElement) {
    const QDir folder(QString::fromStdString(test::fixturePath("avatar_manifest/fail")));
    const QStringList files = folder.entryList(QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    const AvatarConfig config = AvatarConfig::fromJson(nlohmann::ordered_json::parse(kLoaderConfig));
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        AvatarItemRegistry registry;
        LogCapture log;
        AvatarItemLoader::readManifestText(avatarLoaderFixtureText(folder.filePath(name)), config, registry,
                                           name.toStdString());
        // Each fixture needs good_first, then the broken element at index 1, then good_last.
        // ASSERT guards the indexing below.
        ASSERT_EQ(registry.size(), 2u);
        EXPECT_EQ(registry.entries()[0].first, "good_first");
        EXPECT_EQ(registry.entries()[1].first, "good_last");
        // 90 is the hat value of kLoaderConfig.
        EXPECT_EQ(registry.entries()[0].second->defaultZOrder, 90);
        EXPECT_TRUE(log.contains("[AvatarItemLoader] Skipped " + name.toStdString() + " items[1]: "));
    }
}

class AvatarItemLoaderAssets : public ::testing::Test {
protected:
    test::TempAssetRoot assets;
};

TEST_F(AvatarItemLoaderAssets, WithoutAConfigFileTheDefaultStandsIn) {
    const AvatarConfigPtr config = test::runTask(AvatarItemLoader::loadConfig());
    EXPECT_EQ(*config, AvatarConfig());
    // Skipping the first character drops the second opening brace, so both parts join into one
    // object. The width 600.9 loses its fraction and becomes 600.
    assets.write("assets/avatar/avatar_config.json", "{\"canvas_width\": 600.9, " + std::string(kLoaderConfig + 1));
    EXPECT_EQ(test::runTask(AvatarItemLoader::loadConfig())->canvasWidth, 600);
}

TEST_F(AvatarItemLoaderAssets, ManifestsAreReadInListingOrderAndTheFirstOfAnIdStays) {
    // The third element has no name, so it is the one lost as items[2]; "never" after it shows
    // that reading goes on.
    assets.write("assets/avatar/a/first_manifest.json",
                 R"([{"id": "crown", "name": "Old Crown", "slot": "hat", "asset_path": "x.png", "default_z_order": 5},
                     {"id": "wig", "name": "Wig", "slot": "hair", "asset_path": "w.png"},
                     {"id": "bad", "slot": "hair", "asset_path": "w.png"},
                     {"id": "never", "name": "Never", "slot": "hair", "asset_path": "w.png"}])");
    // "Hair" with a capital is no slot name, so this item lands in accessory1 with order 0.
    assets.write("assets/avatar/b/second_manifest.json",
                 R"([{"id": "crown", "name": "New Crown", "slot": "hat", "asset_path": "y.png"},
                     {"id": "odd", "name": "Odd", "slot": "Hair", "asset_path": "o.png"}])");
    // A valid item in a file without the _manifest ending: its id must not turn up in the list.
    assets.write("assets/avatar/c/notes.json", R"([{"id": "skipped", "name": "S", "slot": "hat", "asset_path": "s"}])");
    assets.write("assets/avatar/d/broken_manifest.json", "{not json");
    const auto config =
        std::make_shared<const AvatarConfig>(AvatarConfig::fromJson(nlohmann::ordered_json::parse(kLoaderConfig)));
    LogCapture log;
    const AvatarItemRegistryPtr registry = test::runTask(AvatarItemLoader::loadAllItems(config));
    std::vector<std::string> ids;
    for (const auto& [id, item] : *registry) {
        ids.push_back(id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"crown", "wig", "never", "odd"}));
    EXPECT_EQ((*registry->find("crown"))->name, "Old Crown");
    EXPECT_TRUE(log.contains("[AvatarItemLoader] Skipped assets/avatar/b/second_manifest.json items[0]: its id crown "
                             "is already used by assets/avatar/a/first_manifest.json; the first is kept"));
    EXPECT_TRUE(log.contains("[AvatarItemLoader] Skipped assets/avatar/a/first_manifest.json items[2]: "));
    EXPECT_TRUE(log.contains("[AvatarItemLoader] Skipped assets/avatar/d/broken_manifest.json: "));
    EXPECT_EQ((*registry->find("crown"))->defaultZOrder, 90) << "the slot's order replaces the file's";
    EXPECT_EQ((*registry->find("odd"))->slot, AvatarSlot::accessory1);
    EXPECT_EQ((*registry->find("odd"))->defaultZOrder, 0);
}

} // namespace
} // namespace zd
