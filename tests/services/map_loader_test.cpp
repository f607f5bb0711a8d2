#include "services/map_loader.h"

#include "data/database_test_support.h"
#include "platform/asset_bundle.h"
#include "platform/files.h"

#include <QDir>

#include <gtest/gtest.h>

namespace zd {
namespace {

using test::runTask;

class MapLoaderTest : public ::testing::Test {
protected:
    void SetUp() override { MapLoader::resetForTesting(); }
    void TearDown() override { MapLoader::resetForTesting(); }
};

TEST_F(MapLoaderTest, LoadsTheShippedMapOnce) {
    const auto text = AssetBundle::instance().loadString(MapLoader::kMapAsset);
    ASSERT_TRUE(text);
    const auto tiles = nlohmann::ordered_json::parse(*text)["tiles"].size();
    LogCapture log;
    runTask(MapLoader::instance().initialize());
    ASSERT_TRUE(MapLoader::instance().currentMap());
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"[MapLoader] Loaded map: default_pvp (" + std::to_string(tiles) + " tiles)"}));
    runTask(MapLoader::instance().initialize());
    EXPECT_EQ(log.lines().size(), 1u) << "a second call does nothing";
}

TEST_F(MapLoaderTest, MapWithoutTilesListUsesTheBuiltInCells) {
    test::TempAssetRoot assets;
    assets.write(MapLoader::kMapAsset, R"({"name": "default_pvp", "width": 15})");
    LogCapture log;
    runTask(MapLoader::instance().initialize());
    ASSERT_TRUE(MapLoader::instance().currentMap());
    EXPECT_EQ((*MapLoader::instance().currentMap())["width"], 15);
    EXPECT_TRUE(log.contains("[MapLoader] Loaded map: default_pvp (0 tiles)"));
}

TEST_F(MapLoaderTest, BrokenMapsFallBackToTheBuiltInBoard) {
    const QDir fails(QString::fromStdString(test::fixturePath("map_loader/fail")));
    const auto names = fails.entryList({"*.json"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(names.isEmpty());
    for (const auto& name : names) {
        SCOPED_TRACE(name.toStdString());
        MapLoader::resetForTesting();
        test::TempAssetRoot assets;
        const auto text = readWholeFile(fails.filePath(name).toStdString());
        ASSERT_TRUE(text);
        assets.write(MapLoader::kMapAsset, *text);
        LogCapture log;
        runTask(MapLoader::instance().initialize());
        EXPECT_TRUE(MapLoader::instance().isLoaded());
        EXPECT_FALSE(MapLoader::instance().currentMap());
        ASSERT_EQ(log.lines().size(), 2u);
        EXPECT_EQ(log.lines()[0].rfind("[MapLoader] Warning: Failed to load map \"default_pvp\": ", 0), 0u)
            << log.lines()[0];
        EXPECT_EQ(log.lines()[1], "[MapLoader] Falling back to hardcoded board layout");
    }
}

TEST_F(MapLoaderTest, MissingMapAssetFallsBack) {
    test::TempAssetRoot assets;
    LogCapture log;
    runTask(MapLoader::instance().initialize());
    EXPECT_FALSE(MapLoader::instance().currentMap());
    EXPECT_TRUE(log.contains("[MapLoader] Falling back to hardcoded board layout"));
}

} // namespace
} // namespace zd
